"""Ctrl-C during chunk_files: the signal handlers run while the files are still being cut, and a
handler that raises stops the call, which raises that exception once the paths in progress end.

One worker cuts the paths one at a time in path order. A named pipe among them holds the call in
its open and read until the test feeds it, so the test knows that a file of the call is still in
progress when the handler runs; a second pipe further on shows whether the call went on."""

import ast
import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent("""
    import os, signal, sys, threading, time, velmora

    mode, handler, directory = sys.argv[1:]

    def write(name, text):
        path = os.path.join(directory, name)
        with open(path, "w") as file:
            file.write(text)
        return path

    before = [write(f"before{i}.txt", f"before {i}") for i in range(5)]
    after = [write(f"after{i}.txt", f"after {i}") for i in range(5)]
    first_pipe = os.path.join(directory, "first.txt")
    second_pipe = os.path.join(directory, "second.txt")
    os.mkfifo(first_pipe)
    os.mkfifo(second_pipe)
    paths = before + [first_pipe] + after
    if handler == "raises":
        paths += [second_pipe] + after

    handled = threading.Event()

    def on_interrupt(number, frame):
        handled.set()
        if handler == "raises":
            signal.default_int_handler(number, frame)

    signal.signal(signal.SIGINT, on_interrupt)
    handled_while_in_progress = None

    def feed_first_pipe():
        global handled_while_in_progress
        with open(first_pipe, "w") as pipe:  # returns once the call has opened the pipe
            os.kill(os.getpid(), signal.SIGINT)
            # Bounded only so that a call that never runs the handler meanwhile fails, not hangs.
            handled_while_in_progress = handled.wait(timeout=10)
            pipe.write("from the pipe")

    call_over = threading.Event()
    second_pipe_opened = False

    def watch_second_pipe():
        global second_pipe_opened
        while not call_over.is_set():
            try:
                descriptor = os.open(second_pipe, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # no reader yet
                time.sleep(0.005)
                continue
            second_pipe_opened = True
            os.close(descriptor)  # the call reads an empty file and goes on
            return

    threads = [threading.Thread(target=feed_first_pipe), threading.Thread(target=watch_second_pipe)]
    for thread in threads:
        thread.start()
    try:
        outcome = [c.text for c in velmora.chunk_files(paths, 100, on_error=mode)]
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    call_over.set()
    for thread in threads:
        thread.join()
    print(repr((outcome, handled_while_in_progress, second_pipe_opened)))
""")

BEFORE = [f"before {i}" for i in range(5)]
AFTER = [f"after {i}" for i in range(5)]


@pytest.mark.parametrize("mode", ["raise", "skip"])
@pytest.mark.parametrize(
    "handler, outcome",
    [
        # The exception ends the call: no path after the one in progress is opened.
        ("raises", "KeyboardInterrupt"),
        # A handler that returns changes nothing of the result.
        ("returns", BEFORE + ["from the pipe"] + AFTER),
    ],
)
def test_signal_handlers_run_while_files_are_cut(tmp_path, mode, handler, outcome):
    env = dict(os.environ, VELMORA_WORKERS="1")
    done = subprocess.run([sys.executable, "-c", SCRIPT, mode, handler, str(tmp_path)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert ast.literal_eval(done.stdout) == (outcome, True, False)

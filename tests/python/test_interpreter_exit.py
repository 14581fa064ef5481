"""A daemon thread inside a call while the main thread finishes: the finalizing interpreter ends
that thread when it takes the interpreter lock back, and the process must still exit cleanly."""

import subprocess
import sys
import textwrap

import pytest

# The thread is ended at a random point of its loop: a fault shows in most runs, not all.
RUNS = 12

CALLS = {
    "chunk": "velmora.chunk(text, 64)",
    "one path, raise": "velmora.chunk_files([long_file], 64)",
    "one path, skip": "velmora.chunk_files([long_file], 64, on_error='skip')",
    "many paths, raise": "velmora.chunk_files(paths, 64)",
    "many paths, skip": "velmora.chunk_files(paths, 64, on_error='skip')",
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_exit_while_a_daemon_thread_is_inside_a_call(tmp_path, call):
    long_file = tmp_path / "long.txt"
    long_file.write_text("alpha beta gamma " * 20000)
    paths = []
    for i in range(16):
        path = tmp_path / f"f{i}.txt"
        path.write_text("alpha beta gamma")
        paths.append(str(path))
    script = textwrap.dedent(f"""
        import threading, time, velmora
        text = "alpha beta gamma " * 20000
        long_file = {str(long_file)!r}
        paths = {paths!r}
        def loop():
            while True:
                {call}
        threading.Thread(target=loop, daemon=True).start()
        time.sleep(0.1)
    """)
    for run in range(RUNS):
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, f"run {run + 1}: exit status {done.returncode}\n{done.stderr}"

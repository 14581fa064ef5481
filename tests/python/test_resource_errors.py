"""A read that fails because the process ran out of descriptors says nothing about the file:
"skip" must not quietly leave good files out, so such a failure fails the call in both modes."""

import os
import subprocess
import sys
import textwrap

import pytest

# Every descriptor held fails every open, so with one worker the first path is the one reported.
# With three left free, eight workers opening at once mostly run out, and then one of the paths
# is reported; a call that never ran out returns every file.
CASES = {"none free, one worker": (0, 1), "three free, eight workers": (3, 8)}


@pytest.mark.parametrize("free, workers", CASES.values(), ids=CASES.keys())
def test_running_out_of_descriptors_fails_the_call_in_both_modes(tmp_path, free, workers):
    paths = []
    for i in range(400):
        path = tmp_path / f"f{i}.txt"
        path.write_text(f"file {i}")
        paths.append(str(path))
    script = textwrap.dedent(f"""
        import os, resource, velmora
        paths = {paths!r}
        velmora.chunk_files([], 1)  # the pool starts, and reads what it needs, while descriptors are free
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        held = []
        while True:
            try:
                held.append(os.open("/dev/null", os.O_RDONLY))
            except OSError:
                break
        for fd in held[:{free}]:
            os.close(fd)
        for mode in ["skip", "raise"]:
            try:
                print("returned", len(velmora.chunk_files(paths, 1000, on_error=mode)))
            except OSError as error:
                print(error)
    """)
    env = dict(os.environ, VELMORA_WORKERS=str(workers))
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    reason = f"{os.strerror(24)} (os error 24)"  # EMFILE
    lines = done.stdout.splitlines()
    assert len(lines) == 2
    for line in lines:
        if free == 0:
            assert line == f"failed to read '{paths[0]}': {reason}"
        elif line != f"returned {len(paths)}":
            assert line.startswith("failed to read '") and line.endswith(f"': {reason}"), line
            assert line[len("failed to read '"):-len(f"': {reason}")] in paths

# Sourced by scripts/run-tests and scripts/run-fuzz: makes build/venv with the packages of
# requirements-test.txt (CMake, Ninja, pytest, abi3audit) and puts it first in PATH, so that the
# builds use its cmake, ctest and ninja whatever the system has. Sets $venv.
venv="$root/build/venv"
if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
"$venv/bin/pip" install -q --disable-pip-version-check -r "$root/requirements-test.txt"
export PATH="$venv/bin:$PATH"

"""What the generators in tools/ share: reading the Unicode character database's data files, and
the command line that writes a generated source or, with --check, compares it with the
committed one (exit status 1 when they differ)."""

import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def numbered_data_lines(path):
    """Yields (line number, fields) for every data line of a UCD file, comments stripped."""
    with open(ROOT / path, encoding="utf-8") as f:
        for line_number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if line:
                yield line_number, [field.strip() for field in line.split(";")]


def data_lines(path):
    """Yields the fields of every data line of a UCD file, comments stripped."""
    for _, fields in numbered_data_lines(path):
        yield fields


def code_point_range(text):
    """(first, last) of a "XXXX" or "XXXX..YYYY" field."""
    first, _, last = text.partition("..")
    return int(first, 16), int(last or first, 16)


def unicode_version(path):
    """The version that a UCD file names on its first line ("# DerivedCoreProperties-17.0.0.txt")."""
    with open(ROOT / path, encoding="utf-8") as f:
        first_line = f.readline().strip()
    match = re.fullmatch(rf"# {re.escape(Path(path).stem)}-(\d+\.\d+\.\d+)\.txt", first_line)
    if not match:
        sys.exit(f"{path}: the first line names no version: {first_line}")
    return match.group(1)


def run(generator, description, output, generate):
    """The command line of a generator script (`generator` is its __file__, `description` its
    docstring), which writes `output` (relative to the repository) with what generate() returns."""
    command = f"python3 tools/{Path(generator).name}"
    parser = argparse.ArgumentParser(prog=command, description=" ".join(description.strip().split("\n\n")[0].split()))
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead of writing it")
    args = parser.parse_args()
    text = generate()
    path = ROOT / output
    if args.check:
        current = path.read_text(encoding="utf-8") if path.exists() else None
        if current != text:
            print(f"{output} is out of date: run {command}", file=sys.stderr)
            return 1
        return 0
    path.write_text(text, encoding="utf-8")
    return 0

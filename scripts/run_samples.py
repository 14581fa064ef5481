"""Chunks the bundled sample documents and prints what came out."""

import pathlib
import sys

import velmora

SAMPLES = pathlib.Path(__file__).resolve().parent.parent / "samples"


def show(chunks):
    for c in chunks:
        source = c.metadata["source_file"] or "<text>"
        print(f"  {pathlib.Path(source).name:18} #{c.index}/{c.metadata['total_chunks']} "
              f"[{c.start}:{c.end}] {c.text[:60]!r}")


def main():
    text = (SAMPLES / "rivers.txt").read_text(encoding="utf-8")
    print("chunk(rivers.txt, max_tokens=40, overlap=8):")
    show(velmora.chunk(text, 40, overlap=8))
    print("chunk(rivers.txt, max_tokens=60, strategy='sentence'):")
    show(velmora.chunk(text, 60, strategy="sentence"))
    mixed = (SAMPLES / "mixed-scripts.txt").read_text(encoding="utf-8")
    print("chunk(mixed-scripts.txt, max_tokens=6):")
    chunks = velmora.chunk(mixed, 6)
    show(chunks)
    assert all(c.text == mixed[c.start:c.end] for c in chunks)
    paths = sorted(SAMPLES.glob("*.*"))
    print(f"chunk_files({len(paths)} files, max_tokens=30, strategy='sentence'):")
    show(velmora.chunk_files(paths, 30, strategy="sentence"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

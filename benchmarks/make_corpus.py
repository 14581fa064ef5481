#!/usr/bin/env python3
"""Build the benchmark corpus from documentation that Debian packages ship.

  HTML set  the pages of debian-reference-{en,de,fr,ja,zh-cn} and of python3.11-doc
  .txt set  the text of those same pages, one .txt per page and language, extracted with
            Python's own html.parser (a neutral extractor, so the text does not favour any
            library's HTML reader)
  .md set   the Markdown files (*.md, *.markdown, gzipped or not) under /usr/share/doc

Everything is written below benchmarks/corpus/ (not committed) with a manifest.json that
lists every file, its set, language, size and source package, and the packages' versions.

Usage: python3 benchmarks/make_corpus.py [--out DIR] [--python-doc-mb N]
"""

import argparse
import gzip
import hashlib
import html.parser
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

LANGUAGES = ["en", "de", "fr", "ja", "zh-cn"]
DEBIAN_REFERENCE_DIR = Path("/usr/share/debian-reference")
PYTHON_DOC_PACKAGE = "python3.11-doc"
PYTHON_DOC_DIR = Path("/usr/share/doc/python3.11/html")
MARKDOWN_ROOT = Path("/usr/share/doc")

# Elements after which a reader would see a line break; the extractor emits "\n" there so
# that paragraphs stay apart in the .txt set (as a browser's innerText keeps them apart).
BLOCK_ELEMENTS = {
    "address", "article", "aside", "blockquote", "br", "caption", "dd", "div", "dl", "dt",
    "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
    "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "ul",
}
SKIPPED_ELEMENTS = {"script", "style"}


class TextExtractor(html.parser.HTMLParser):
    """Text of an HTML page as a browser lays it out: every text node outside script and
    style, character references decoded, runs of HTML whitespace collapsed to one space
    outside pre, and a line break at the edges of block elements."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []  # (text, verbatim)
        self.skip_depth = 0
        self.pre_depth = 0

    def handle_starttag(self, tag, attrs):
        if tag in SKIPPED_ELEMENTS:
            self.skip_depth += 1
        elif tag in BLOCK_ELEMENTS:
            self.parts.append(("\n", False))
        if tag == "pre":
            self.pre_depth += 1

    def handle_endtag(self, tag):
        if tag in SKIPPED_ELEMENTS:
            self.skip_depth = max(0, self.skip_depth - 1)
        elif tag in BLOCK_ELEMENTS:
            self.parts.append(("\n", False))
        if tag == "pre":
            self.pre_depth = max(0, self.pre_depth - 1)

    def handle_data(self, data):
        if not self.skip_depth:
            self.parts.append((data, self.pre_depth > 0))


HTML_WHITE_SPACE = re.compile(r"[ \t\n\r\f]+")


def extract_text(page: str) -> str:
    extractor = TextExtractor()
    extractor.feed(page)
    extractor.close()
    pieces, flowing = [], []

    def flush():
        if flowing:
            text = "".join(HTML_WHITE_SPACE.sub(" ", part) if part != "\n" else part
                           for part in flowing)
            pieces.append(re.sub(r" *\n *", "\n", text))
            flowing.clear()

    for part, verbatim in extractor.parts:
        if verbatim:
            flush()
            pieces.append(part)
        else:
            flowing.append(part)
    flush()
    text = re.sub(r"\n{3,}", "\n\n", "".join(pieces))
    return text.strip() + "\n"


def package_versions(names):
    out = subprocess.run(
        ["dpkg-query", "-W", "-f=${Package}\t${Version}\n", *names],
        capture_output=True, text=True, check=False,
    )
    versions = {}
    for line in out.stdout.splitlines():
        name, _, version = line.partition("\t")
        if version:
            versions[name] = version
    return versions


def owning_packages(paths):
    """Map each path to the Debian package that ships it (one dpkg -S call per batch)."""
    owners = {}
    paths = [str(p) for p in paths]
    for i in range(0, len(paths), 200):
        batch = paths[i:i + 200]
        out = subprocess.run(["dpkg", "-S", *batch], capture_output=True, text=True, check=False)
        for line in out.stdout.splitlines():
            package, sep, path = line.partition(": ")
            if sep:
                owners[path.strip()] = package.split(":")[0].split(",")[0].strip()
    return owners


def flat_name(relative: Path) -> str:
    return "__".join(relative.parts)


def html_sources(python_doc_cap_bytes):
    """(language, package, source path, flat name) for every page of the HTML set."""
    pages = []
    for language in LANGUAGES:
        for path in sorted(DEBIAN_REFERENCE_DIR.glob(f"*.{language}.html")):
            pages.append((language, f"debian-reference-{language}", path, path.name))
    total = 0
    for path in sorted(PYTHON_DOC_DIR.rglob("*.html")):
        relative = path.relative_to(PYTHON_DOC_DIR)
        if relative.parts[0].startswith("_"):
            continue
        size = path.stat().st_size
        if python_doc_cap_bytes is not None and total + size > python_doc_cap_bytes:
            break
        total += size
        pages.append(("en", PYTHON_DOC_PACKAGE, path, "python-doc__" + flat_name(relative)))
    return pages


def markdown_sources():
    found = []
    for path in sorted(MARKDOWN_ROOT.rglob("*")):
        name = path.name.lower()
        if path.is_symlink() or not path.is_file():
            continue
        if name.endswith((".md", ".markdown", ".md.gz", ".markdown.gz")):
            found.append(path)
    return found


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=here / "corpus")
    parser.add_argument("--python-doc-mb", type=float, default=0.0,
                        help="cap on the python3.11-doc HTML taken, in MB (default 0: all pages)")
    args = parser.parse_args()

    missing = [p for p in [f"debian-reference-{l}" for l in LANGUAGES] + [PYTHON_DOC_PACKAGE]
               if p not in package_versions([p])]
    if missing:
        sys.exit("make_corpus: missing Debian packages: " + " ".join(missing)
                 + " (benchmarks/run installs them)")

    out = args.out
    if out.exists():
        shutil.rmtree(out)
    files = []

    cap = int(args.python_doc_mb * 1e6) if args.python_doc_mb > 0 else None
    for language, package, source, name in html_sources(cap):
        raw = source.read_bytes()
        html_path = out / "html" / language / name
        html_path.parent.mkdir(parents=True, exist_ok=True)
        html_path.write_bytes(raw)
        files.append({"set": "html", "lang": language, "path": str(html_path.relative_to(out)),
                      "bytes": len(raw), "package": package, "source": str(source)})
        text = extract_text(raw.decode("utf-8", errors="replace")).encode("utf-8")
        txt_path = out / "txt" / language / (Path(name).stem + ".txt")
        txt_path.parent.mkdir(parents=True, exist_ok=True)
        txt_path.write_bytes(text)
        files.append({"set": "txt", "lang": language, "path": str(txt_path.relative_to(out)),
                      "bytes": len(text), "package": package, "source": str(source)})

    sources = markdown_sources()
    owners = owning_packages(sources)
    seen = set()
    skipped = {"duplicate": 0, "not UTF-8": 0, "empty": 0}
    for source in sources:
        raw = source.read_bytes()
        if source.name.lower().endswith(".gz"):
            try:
                raw = gzip.decompress(raw)
            except (OSError, EOFError):
                skipped["not UTF-8"] += 1
                continue
        digest = hashlib.sha256(raw).hexdigest()
        if digest in seen:
            skipped["duplicate"] += 1
            continue
        seen.add(digest)
        if not raw.strip():
            skipped["empty"] += 1
            continue
        try:
            raw.decode("utf-8")
        except UnicodeDecodeError:
            skipped["not UTF-8"] += 1
            continue
        relative = source.relative_to(MARKDOWN_ROOT)
        name = flat_name(relative)
        if name.lower().endswith(".gz"):
            name = name[:-3]
        md_path = out / "md" / name
        md_path.parent.mkdir(parents=True, exist_ok=True)
        md_path.write_bytes(raw)
        package = owners.get(str(source), "?")
        files.append({"set": "md", "lang": "", "path": str(md_path.relative_to(out)),
                      "bytes": len(raw), "package": package, "source": str(source)})

    packages = sorted({f["package"] for f in files if f["package"] != "?"})
    manifest = {
        "files": files,
        "packages": package_versions(packages),
        "markdown_skipped": skipped,
        "python_doc_cap_mb": args.python_doc_mb or None,
    }
    (out / "manifest.json").write_text(json.dumps(manifest, indent=1, ensure_ascii=False))

    for kind in ("html", "txt", "md"):
        chosen = [f for f in files if f["set"] == kind]
        print(f"{kind}: {len(chosen)} files, {sum(f['bytes'] for f in chosen) / 1e6:.1f} MB")
    print(f"markdown skipped: {skipped}")


if __name__ == "__main__":
    main()

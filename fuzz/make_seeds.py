#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the tests' data and the samples.

usage: make_seeds.py OUTDIR   (one directory per target, OUTDIR/<target>/, replaced if present)

Seeds come from tests/data (the Unicode sentence-break conformance texts, the html5lib tokenizer
and tree-construction inputs), from samples/, and from the short edge cases listed below.
"""

import hashlib
import json
import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"

EDGE_TEXTS = [
    "", " ", "   ", "\n\n", "a  b", "a b c d e f g", "\u00e9 a", "h\u00e9llo w\u00f6rld",
    "Hello world", "Dr. Smith arrived. He left.", "See Dr. St. John today. Bye.",
    "It was fine. Call Dr.", "Mr.\nSmith", "Ask dr. Smith.", "Call (Dr. Smith) now.", "A?B?C",
    "\u00c7a va. Oui.", "\U0001F600 Hi. Yo.", "One two. Three four five. Six.",
    "Hi there. One two three four five. Bye.", "One two. Three four. Five six.",
    "U.S.A. is big. e.g. this. etc. and Prof. X.", "a\u00a0b\u3000c\u200bd\u2060e\ufefff\u001fg",
    "line\r\nline\rline\u2028x\u2029y\u0085z", "end.\u0301 Next", "\"Quoted.\" Then (this.) \u201cthat.\u201d",
]

EDGE_MARKDOWN = [
    "# Title", "#Title", "#5 on the list", "   ##   Sub  ", "\u00a0# x", "####### x", "#", "\t#", "# # x",
    "  text", "```\n# code\n```", "a\r\nb\r\n", "a\rb", "a\r", "a\n\n\nb", "\n", "\r\n", "\n\n", "a\n\n",
    "**bold** and __under__", "a**b", "**a** **b", "****", "***x***", "snake__case__name", "**a\nb**",
    "a ** b\nc ** d", "[text](u)", "![alt](img.png)", "see [x](y) and [z](w).", "[](u)", "[a](b)![c](d)",
    "!![a](b)", "![x]", "[a] (b)", "[a][b]", "[a](b", "[", "[x] [a](b)", "[]x[a](b)", "[a [b](c) d](e)",
    "[a](f(x))", "[a](b)c)", "****\n______\n***\n___\n---", "# **T**", "[**b**](u)", "[a](x__y__z)",
    "`[a](b)`",
]

EDGE_HTML = [
    "", "<p>", "<html><head><title>T</title></head><body>Body text</body></html>",
    "<p>one </p><p>two</p>", "a&amp;b&lt;c", "a<!-- c -->b", "<b>a</b>c",
    "&lt;script&gt;x&lt;/script&gt;", "<SCRIPT>x</SCRIPT>y", "<scripts>a</script>b", "<!-- <script -->x</script>y",
    "<a title='<script'>x</a></script>y", "<script>x</script >y", "a<style>x", "<style><script></style>x</script>y",
    "<noscript><b>x</b></noscript>", "<template><p>inside</p></template>", "<img alt='alt' title='t'>",
    "<!DOCTYPE html><!-- c --><html>x</html>", "a\r\nb\rc", "\ufeffx", "x\ufeffy",
    "<table><tr><td>a<td>b</table>", "<svg><![CDATA[x]]><foreignObject><p>y</svg>", "<math><mi>x</math>",
    "<select><option>a<option>b</select>", "<frameset><frame></frameset>", "<textarea><b>x</textarea>",
    "<plaintext><b>x", "<b><i>x</b>y</i>", "<p><table><p>x", "<body><body>x", "</br>", "<isindex>",
]

BAD_UTF8 = [
    b"\x80", b"\xbf", b"\xc0\xaf", b"\xc1\xbf", b"\xc2", b"\xe0\x80\xaf", b"\xe0\x9f\xbf", b"\xe1\x80",
    b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf0\x8f\xbf\xbf", b"\xf0\x90\x80", b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80",
    b"\xfe", b"\xff", b"a\xe2\x82", b"\xef\xbb\xbf", b"\xef\xbb\xbf\xef\xbb\xbf", b"\xff\xfeh\x00i\x00", b"a\x00b",
]


# Paths for the file target's path mode, placed under a directory that does not exist.
PATHS = [
    b"README", b".txt", b".bashrc", b"", b"/", b".", b"./", b"docs/..", b"notes.", b"...", b"doc.PDF",
    b"archive.tar.md", b"..txt", b"docs/a.md/", b"docs/a.md/.", b"x.MAR\xe2\x84\xaaDOWN", b"bad\xff.txt",
    b"notes.tx\xff", b"a\x00b.txt", b"n" * 300 + b".txt", b"notes.TXT", b"page.HTM",
]


def sentence_break_texts():
    texts = []
    for line in (DATA / "unicode" / "16.0.0" / "SentenceBreakTest.txt").read_text(encoding="utf-8").splitlines():
        fields = line.split("#", 1)[0].split()
        code_points = [int(f, 16) for f in fields if f not in ("\u00f7", "\u00d7")]
        if code_points:
            texts.append("".join(map(chr, code_points)))
    return texts


def html5lib_tokenizer_inputs():
    inputs = []
    for path in sorted((DATA / "html5lib-tests" / "tokenizer").glob("*.test")):
        tests = json.loads(path.read_text(encoding="utf-8"))
        cases = next(iter(tests.values()))
        if path.name == "namedEntities.test":
            cases = cases[::16]  # thousands of near-copies; a sample is enough
        for case in cases:
            text = case["input"]
            if case.get("doubleEscaped"):
                text = text.encode("ascii", "backslashreplace").decode("unicode_escape")
            inputs.append(text.encode("utf-8", "surrogatepass"))
    return inputs


def html5lib_tree_inputs():
    inputs = []
    directory = DATA / "html5lib-tests" / "tree-construction"
    for path in sorted(directory.glob("*.dat")) if directory.is_dir() else []:
        lines = path.read_text(encoding="utf-8").split("\n")
        for i, line in enumerate(lines):
            if line != "#data":
                continue
            body = []
            for following in lines[i + 1:]:
                if following.startswith("#errors") or following == "#document-fragment":
                    break
                body.append(following)
            inputs.append("\n".join(body).encode("utf-8", "surrogatepass"))
    return inputs


def samples(*suffixes):
    return [p.read_bytes() for p in sorted((ROOT / "samples").iterdir()) if p.suffix in suffixes]


def utf8(texts):
    return [t.encode("utf-8") for t in texts]


# The engine target reads its parameters from the end of the input: the last byte chooses
# max_tokens, the one before it overlap (values 24..35 stand for 0..11), the one before that the
# strategy (3 "sentence", 5 "fixed").
def with_chunk_parameters(texts):
    out = []
    for text in texts:
        for strategy, overlap, max_tokens in ((5, 0, 3), (5, 2, 4), (3, 0, 5), (3, 2, 4), (5, 8, 10)):
            out.append(text + bytes([strategy, 24 + overlap, 24 + max_tokens]))
    return out


# The tokenizer target reads five steering bytes from the end; zeros leave it in the data state.
def with_tokenizer_steering(inputs):
    return [i + bytes(5) for i in inputs]


# The file target reads its first byte as the extension (0 "txt", 1 "md", 3 "html", ..., 0xF0 and
# up: a path instead of content) and its second as max_tokens (low 3 bits), overlap (next 2) and
# the strategy (next 2: 0 "fixed", 2 "sentence", 3 unknown); 13 is 5 tokens, overlap 1, "fixed".
def with_file_kind(inputs, kinds, parameters=(13, 77)):
    return [bytes([k, p]) + i for i in inputs for k in kinds for p in parameters]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    sb = sentence_break_texts()
    texts = utf8(EDGE_TEXTS) + samples(".txt", ".md") + utf8(sb[::4])
    markdown = utf8(EDGE_MARKDOWN) + samples(".md", ".txt")
    html = utf8(EDGE_HTML) + samples(".html") + html5lib_tree_inputs()
    corpora = {
        "fuzz_utf8": BAD_UTF8 + utf8(EDGE_TEXTS) + samples(".txt"),
        "fuzz_sentence_breaks": utf8(sb) + utf8(EDGE_TEXTS) + samples(".txt"),
        "fuzz_sentence_spans": utf8(EDGE_TEXTS) + utf8(sb[::2]) + samples(".txt"),
        "fuzz_chunk_text": with_chunk_parameters(texts),
        "fuzz_markdown": markdown,
        "fuzz_html_tokenizer": with_tokenizer_steering(html5lib_tokenizer_inputs() + utf8(EDGE_HTML)),
        "fuzz_html_tree": html,
        "fuzz_chunk_file": with_file_kind(utf8(EDGE_TEXTS[:8]) + BAD_UTF8, range(0, 12), (13, 77, 0, 96, 15))
        + with_file_kind(markdown, [1]) + with_file_kind(html[::3], [3]) + with_file_kind(samples(".txt"), [0])
        + with_file_kind(PATHS, [0xF0], [13]),
    }
    for target, seeds in corpora.items():
        directory = out / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        for seed in seeds:
            (directory / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())

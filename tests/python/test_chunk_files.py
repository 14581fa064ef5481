"""chunk_files: argument checks in their order, files cut on the pool, "raise" and "skip", paths."""

import errno
import os
import pathlib
import resource
import subprocess
import sys
import textwrap
import threading

import pytest

from support import assert_raises_exactly, run_beside_a_counter

STR_REFUSAL = "a str cannot be extracted into a list of paths; pass a list of paths instead"
SUPPORTED = ".txt, .md, .markdown, .html, .htm"
STRATEGY_ERROR = "unknown strategy '%s'; supported strategies are 'fixed' and 'sentence'"


def fspath_message(item):
    """The interpreter's own message for an item that os.fspath refuses."""
    try:
        os.fspath(item)
    except TypeError as error:
        return str(error)
    raise AssertionError("os.fspath accepted the item")


class BytesPath:
    def __fspath__(self):
        return b"a.txt"


class NoLength:
    """Supports indexing but reports no length."""

    def __init__(self, items):
        self.items = items

    def __getitem__(self, index):
        return self.items[index]


class AbsurdLength(NoLength):
    def __len__(self):
        return 2**62


class FailingIteration(NoLength):
    def __len__(self):
        return 3

    def __getitem__(self, index):
        if index == 1:
            raise RuntimeError("iteration broke")
        return super().__getitem__(index)


class PathText(str):
    pass


def generator():
    yield "a.txt"


# (call, exception type, message, parameter named by the note or None)
ARGUMENT_ERRORS = {
    "no-arguments": (
        lambda f: f(),
        TypeError, "chunk_files() missing 2 required positional arguments: 'paths' and 'max_tokens'", None),
    "no-max_tokens": (
        lambda f: f([]),
        TypeError, "chunk_files() missing 1 required positional argument: 'max_tokens'", None),
    "six-positional": (
        lambda f: f([], 1, 0, "fixed", "raise", 6),
        TypeError, "chunk_files() takes from 2 to 5 positional arguments but 6 were given", None),
    "unexpected-keyword": (
        lambda f: f([], 1, onerror="skip"),
        TypeError, "chunk_files() got an unexpected keyword argument 'onerror'", None),
    "repeated": (
        lambda f: f([], 1, paths=[]),
        TypeError, "chunk_files() got multiple values for argument 'paths'", None),
    "str-paths-before-zero-max_tokens": (
        lambda f: f("a.txt", 0), TypeError, STR_REFUSAL, "paths"),
    "empty-str-paths": (lambda f: f("", 3), TypeError, STR_REFUSAL, "paths"),
    "str-subclass-paths": (lambda f: f(PathText("a.txt"), 3), TypeError, STR_REFUSAL, "paths"),
    "int-paths": (lambda f: f(5, 3), TypeError, "'int' object is not an instance of 'Sequence'", "paths"),
    "none-paths": (lambda f: f(None, 3), TypeError, "'None' is not an instance of 'Sequence'", "paths"),
    "set-paths": (lambda f: f({"a.txt"}, 3), TypeError, "'set' object is not an instance of 'Sequence'", "paths"),
    "dict-paths": (lambda f: f({"a.txt": 1}, 3), TypeError, "'dict' object is not an instance of 'Sequence'", "paths"),
    "generator-paths": (
        lambda f: f(generator(), 3), TypeError, "'generator' object is not an instance of 'Sequence'", "paths"),
    "pathlike-paths": (
        lambda f: f(pathlib.Path("a.txt"), 3),
        TypeError, f"'{type(pathlib.Path()).__qualname__}' object is not an instance of 'Sequence'", "paths"),
    "bytes-paths": (lambda f: f(b"ab", 3), TypeError, fspath_message(97), "paths"),
    "int-item-before-negative-max_tokens": (lambda f: f([1], -1), TypeError, fspath_message(1), "paths"),
    "none-item": (lambda f: f(["a.txt", None], 3), TypeError, fspath_message(None), "paths"),
    "bytes-item": (lambda f: f([b"a.txt"], 3), TypeError, "'bytes' object is not an instance of 'str'", "paths"),
    "pathlike-giving-bytes": (
        lambda f: f([BytesPath()], 3), TypeError, "'bytes' object is not an instance of 'str'", "paths"),
    "failing-iteration": (lambda f: f(FailingIteration(["a.txt"] * 3), 3), RuntimeError, "iteration broke", "paths"),
    "unencodable-path": (
        lambda f: f(["\ud800.txt"], 3),
        UnicodeEncodeError,
        f"'{sys.getfilesystemencoding()}' codec can't encode character '\\ud800' in position 0: surrogates not allowed",
        "paths"),
    "str-max_tokens-before-bad-on_error": (
        lambda f: f([], "3", on_error="never"),
        TypeError, "'str' object cannot be interpreted as an integer", "max_tokens"),
    "negative-overlap": (lambda f: f([], 3, -1), OverflowError, "can't convert negative int to unsigned", "overlap"),
    "none-strategy": (lambda f: f([], 3, strategy=None), TypeError, "'None' is not an instance of 'str'", "strategy"),
    "none-on_error": (lambda f: f([], 3, on_error=None), TypeError, "'None' is not an instance of 'str'", "on_error"),
    "on_error-case": (
        lambda f: f([], 3, on_error="Raise"), ValueError, "unknown on_error 'Raise'; expected 'raise' or 'skip'", None),
    "on_error-blank": (
        lambda f: f([], 3, on_error="skip "), ValueError, "unknown on_error 'skip '; expected 'raise' or 'skip'", None),
    "on_error-empty-before-zero-max_tokens": (
        lambda f: f([], 0, on_error=""), ValueError, "unknown on_error ''; expected 'raise' or 'skip'", None),
    "zero-max_tokens-before-overlap": (
        lambda f: f(["missing.txt"], 0, 5), ValueError, "max_tokens must be greater than 0", None),
    "overlap-equal": (
        lambda f: f(["missing.txt"], 2, 2), ValueError, "overlap must be smaller than max_tokens", None),
    # The strategy is judged once, before any file is opened, in both modes and for no paths too.
    "bad-on_error-before-unknown-strategy": (
        lambda f: f([], 3, strategy="bogus", on_error="never"),
        ValueError, "unknown on_error 'never'; expected 'raise' or 'skip'", None),
    "zero-max_tokens-before-unknown-strategy": (
        lambda f: f([], 0, strategy="bogus"), ValueError, "max_tokens must be greater than 0", None),
    "overlap-before-unknown-strategy": (
        lambda f: f([], 2, 5, "bogus"), ValueError, "overlap must be smaller than max_tokens", None),
    "unknown-strategy-no-paths": (lambda f: f([], 3, strategy="sentense"), ValueError, STRATEGY_ERROR % "sentense", None),
    "unknown-strategy-no-paths-skip": (
        lambda f: f((), 3, strategy="", on_error="skip"), ValueError, STRATEGY_ERROR % "", None),
    "unknown-strategy-before-a-missing-file": (
        lambda f: f(["missing.txt", "missing.pdf"], 3, strategy="Fixed"), ValueError, STRATEGY_ERROR % "Fixed", None),
    "unknown-strategy-skip": (
        lambda f: f(["missing.txt", "missing.md"], 3, 1, " fixed", "skip"), ValueError, STRATEGY_ERROR % " fixed", None),
}


@pytest.mark.parametrize("case", ARGUMENT_ERRORS.values(), ids=ARGUMENT_ERRORS.keys())
def test_argument_errors(native, case):
    call, exception_type, message, note = case
    assert_raises_exactly(exception_type, message, note, call, native.chunk_files)


def write(directory, name, content):
    path = directory / name
    if isinstance(content, str):
        content = content.encode("utf-8")
    path.write_bytes(content)
    return str(path)


def summary(chunks):
    return [(c.text, c.index, c.metadata["source_file"], c.metadata["total_chunks"]) for c in chunks]


@pytest.mark.parametrize("paths", [[], (), b"", range(0), NoLength([])], ids=["list", "tuple", "bytes", "range", "no-length"])
@pytest.mark.parametrize("on_error", ["raise", "skip"])
@pytest.mark.parametrize("strategy", ["fixed", "sentence"])
def test_no_paths_give_an_empty_list(native, paths, on_error, strategy):
    assert native.chunk_files(paths, 3, strategy=strategy, on_error=on_error) == []


def test_files_in_path_order_with_their_own_index_and_count(native, tmp_path):
    large = write(tmp_path, "large.txt", " ".join(f"w{i}" for i in range(200_000)))
    small = write(tmp_path, "small.md", "# Title\n\none two three")
    page = write(tmp_path, "page.HTML", "<p>Hello</p>")
    empty = write(tmp_path, "empty.txt", "   \n")
    chunks = native.chunk_files([large, small, empty, page, small], 100_000, strategy="fixed")
    assert [(c.index, c.metadata["source_file"], c.metadata["total_chunks"]) for c in chunks] == [
        (0, large, 2), (1, large, 2), (0, small, 1), (0, page, 1), (0, small, 1)]
    assert chunks[2].text == "Title\n\none two three"
    assert "Hello" in chunks[3].text
    assert chunks[2] is not chunks[4] and chunks[2].metadata is not chunks[4].metadata
    for c in chunks:
        assert c.metadata["strategy_used"] == "fixed"
        assert list(c.metadata) == ["source_file", "total_chunks", "strategy_used"]


def test_offsets_refer_to_the_text_without_its_byte_order_mark(native, tmp_path):
    once = write(tmp_path, "once.txt", "\ufeffÇa va bien")
    twice = write(tmp_path, "twice.txt", "\ufeff\ufeffÇa va")
    assert [(c.text, c.start, c.end) for c in native.chunk_files([once, twice], 10)] == [
        ("Ça va bien", 0, 10), ("\ufeffÇa va", 0, 6)]


def test_extensions_by_the_unicode_lower_case_mapping(native, tmp_path):
    kelvin = write(tmp_path, "notes.MAR\u212aDOWN", "## Heading **bold**")
    htm = write(tmp_path, "page.Htm", "<p>word</p>")
    chunks = native.chunk_files([kelvin, htm], 10)
    assert chunks[0].text == "Heading bold"
    assert chunks[0].metadata["source_file"] == kelvin
    assert "word" in chunks[1].text


def test_per_file_errors_in_raise_mode(native, tmp_path):
    good = write(tmp_path, "good.txt", "a b c")
    missing = str(tmp_path / "missing.txt")
    directory = tmp_path / "folder.txt"
    directory.mkdir()
    invalid = write(tmp_path, "utf16.txt", "text".encode("utf-16"))
    pdf = write(tmp_path, "doc.PDF", "a b")
    cases = [
        (missing, OSError, f"failed to read '{missing}': {os.strerror(errno.ENOENT)} (os error 2)"),
        (str(directory), OSError, f"failed to read '{directory}': {os.strerror(errno.EISDIR)} (os error 21)"),
        (invalid, OSError, f"failed to read '{invalid}': stream did not contain valid UTF-8"),
        (pdf, ValueError, f"unsupported file extension '.PDF' for '{pdf}'; supported: {SUPPORTED}"),
        (str(tmp_path / "noext"), ValueError, f"file '{tmp_path / 'noext'}' has no recognizable extension"),
    ]
    for path, exception_type, message in cases:
        error = assert_raises_exactly(exception_type, message, None, native.chunk_files, [good, path, good], 2)
        assert error.args == (message,)
        assert summary(native.chunk_files([good, path, good], 2, on_error="skip")) == summary(
            native.chunk_files([good, good], 2))


def test_raise_with_several_failing_files_raises_one_of_them(native, tmp_path):
    good = [write(tmp_path, f"good{i}.txt", "a b c d") for i in range(20)]
    bad = [str(tmp_path / f"bad{i}.txt") for i in range(5)]
    paths = good[:5] + bad[:2] + good[5:15] + bad[2:] + good[15:]
    expected = {f"failed to read '{p}': {os.strerror(errno.ENOENT)} (os error 2)" for p in bad}
    with pytest.raises(OSError) as caught:
        native.chunk_files(paths, 2)
    assert str(caught.value) in expected


def test_skip_leaves_failing_files_out(native, tmp_path):
    good = write(tmp_path, "good.txt", "a b c")
    assert native.chunk_files([str(tmp_path / "x.txt"), str(tmp_path / "y.pdf")], 2, on_error="skip") == []
    assert summary(native.chunk_files(["nope.txt", good, "nope.md"], 5, on_error="skip")) == [("a b c", 0, good, 1)]


@pytest.mark.parametrize("on_error", ["raise", "skip"])
def test_unknown_strategy_fails_the_call_not_each_file(native, tmp_path, on_error):
    good = write(tmp_path, "good.txt", "a b c")
    for paths in ([good], [good, good]):
        assert_raises_exactly(
            ValueError, STRATEGY_ERROR % "Fixed", None, native.chunk_files, paths, 2, strategy="Fixed", on_error=on_error)


def test_sentence_strategy_is_echoed(native, tmp_path):
    path = write(tmp_path, "s.txt", "One two. Three four. Five.")
    chunks = native.chunk_files([path], 4, strategy="sentence")
    assert [c.text for c in chunks] == ["One two. Three four. ", "Five."]  # a sentence keeps its trailing blank
    assert {c.metadata["strategy_used"] for c in chunks} == {"sentence"}


def test_sequences_without_a_usable_length(native, tmp_path):
    path = write(tmp_path, "a.txt", "x y")
    assert len(native.chunk_files(NoLength([path, path]), 5)) == 2
    assert len(native.chunk_files(AbsurdLength([path, path]), 5)) == 2


def test_pathlib_paths_are_shown_as_given(native, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path, "rel.txt", "x y")
    chunks = native.chunk_files([pathlib.Path("./rel.txt"), pathlib.PurePosixPath("rel.txt")], 5)
    assert [c.metadata["source_file"] for c in chunks] == ["rel.txt", "rel.txt"]
    assert native.chunk_files([pathlib.Path(tmp_path, "rel.txt")], 5)[0].metadata["source_file"] == str(
        tmp_path / "rel.txt")


@pytest.mark.skipif(sys.getfilesystemencoding() != "utf-8", reason="needs the UTF-8 file-system encoding")
def test_surrogate_escaped_paths(native, tmp_path):
    undecodable = os.path.join(os.fsencode(tmp_path), b"caf\xe9.txt")
    with open(undecodable, "wb") as f:
        f.write(b"bytes name")
    escaped = os.fsdecode(undecodable)
    assert "\udce9" in escaped
    [chunk] = native.chunk_files([escaped], 5)
    assert chunk.text == "bytes name" and chunk.metadata["source_file"] is None

    write(tmp_path, "\u00e9t\u00e9.txt", "valid name")
    escaped_valid = str(tmp_path) + "/\udcc3\udca9t\udcc3\udca9.txt"  # the UTF-8 bytes of "été", escaped
    [chunk] = native.chunk_files([escaped_valid], 5)
    assert chunk.metadata["source_file"] == str(tmp_path / "\u00e9t\u00e9.txt")

    missing = os.fsdecode(os.path.join(os.fsencode(tmp_path), b"gone\xff.txt"))
    with pytest.raises(OSError) as caught:
        native.chunk_files([missing], 5)
    assert str(caught.value) == f"failed to read '{tmp_path}/gone\ufffd.txt': {os.strerror(errno.ENOENT)} (os error 2)"


def test_nul_in_a_path_fails_in_the_file_pipeline(native, tmp_path):
    path = str(tmp_path / "a\0b.txt")
    assert_raises_exactly(
        OSError, f"failed to read '{path}': file name contained an unexpected NUL byte", None,
        native.chunk_files, [path], 5)
    assert native.chunk_files([path], 5, on_error="skip") == []


def run_python(code, workers):
    env = dict(os.environ, VELMORA_WORKERS=str(workers))
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_one_worker_processes_paths_in_order(tmp_path):
    good = [write(tmp_path, f"g{i}.txt", f"file {i}") for i in range(6)]
    bad = [str(tmp_path / f"b{i}.txt") for i in range(3)]
    paths = [good[0], good[1], bad[0], good[2], bad[1], good[3], bad[2], good[4]]
    output = run_python(
        f"""
        import velmora
        try:
            velmora.chunk_files({paths!r}, 5)
        except OSError as error:
            print(error)
        print([c.text for c in velmora.chunk_files({paths!r}, 5, on_error="skip")])
        """,
        workers=1,
    )
    assert output.splitlines() == [
        f"failed to read '{bad[0]}': {os.strerror(errno.ENOENT)} (os error 2)",
        str(["file 0", "file 1", "file 2", "file 3", "file 4"]),
    ]


def test_the_pool_starts_at_the_first_call_that_passes_the_checks():
    output = run_python(
        """
        import os, velmora
        def threads():
            return len(os.listdir("/proc/self/task"))
        before = threads()
        for refused in ([[], 0], [[], 2, 2], [[], 2, 0, "bogus"], [["a.txt"], 2, 0, "bogus", "skip"]):
            try:
                velmora.chunk_files(*refused)
            except ValueError:
                pass
        velmora.chunk(" ".join(["w"] * 1000), 3)
        after_refused = threads()
        velmora.chunk_files([], 1)
        print(before, after_refused, threads())
        """,
        workers=3,
    )
    before, after_refused, after = map(int, output.split())
    assert after_refused == before
    assert after >= before + 3


THREAD_STACK = resource.getrlimit(resource.RLIMIT_STACK)[0]


# Under an address-space limit the system refuses most of 1024 worker stacks ("some") or every
# one ("none": less room left than one stack): the call still cuts every file, with the workers
# that started or on the calling thread, and no internal failure escapes.
@pytest.mark.parametrize("room", ["some", "none"])
def test_workers_the_system_refuses_change_no_result(native, tmp_path, room):
    if room == "none" and (THREAD_STACK == resource.RLIM_INFINITY or THREAD_STACK < 4 << 20):
        pytest.skip("the size of a thread's stack is not known")
    paths = [write(tmp_path, f"s{i}.txt", f"File {i} has words. And a second sentence {i}.") for i in range(64)]
    output = run_python(
        f"""
        import resource, velmora
        if {room!r} == "some":
            limit = 1536 << 20
        else:
            with open("/proc/self/status") as status:
                used = next(int(line.split()[1]) << 10 for line in status if line.startswith("VmSize:"))
            limit = used + {THREAD_STACK} // 2
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        for on_error in ("raise", "skip"):
            try:
                chunks = velmora.chunk_files({paths!r}, 5, on_error=on_error)
                print([(c.text, c.index, c.metadata["source_file"], c.metadata["total_chunks"]) for c in chunks])
            except BaseException as error:
                print(type(error).__name__, error)
        """,
        workers=1024,
    )
    expected = str(summary(native.chunk_files(paths, 5)))
    assert output.splitlines() == [expected, expected]


def test_several_threads_call_at_once(native, tmp_path):
    paths = [write(tmp_path, f"t{i}.txt", " ".join(f"w{i}_{j}" for j in range(5000))) for i in range(8)]
    expected = summary(native.chunk_files(paths, 300, 10))
    failures = []

    def work():
        for _ in range(5):
            if summary(native.chunk_files(paths, 300, 10)) != expected:
                failures.append("different result")

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_other_threads_run_while_files_are_cut(native, tmp_path):
    paths = [write(tmp_path, f"big{i}.txt", "word " * 1_000_000) for i in range(4)]
    chunks, during = run_beside_a_counter(lambda: native.chunk_files(paths, 1000))
    assert len(chunks) == 4000
    assert during > 1000, f"the counting thread advanced only {during} times"

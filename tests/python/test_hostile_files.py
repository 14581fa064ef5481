"""chunk_files on hostile files: bad bytes, odd file types, vanishing and huge files, many paths.

"raise" must give the exact error of the failing file; "skip" must leave out just the failing files;
nothing may crash, hang or leak.
"""

import errno
import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from support import assert_raises_exactly


def summary(chunks):
    return [(c.text, c.start, c.end, c.index, c.metadata["source_file"], c.metadata["total_chunks"],
             c.metadata["strategy_used"]) for c in chunks]


def expected_chunks(native, text, path, max_tokens, overlap=0, strategy="fixed"):
    """The chunks of one plain-text file: those of its text, marked with its path."""
    return [(c.text, c.start, c.end, c.index, path, c.metadata["total_chunks"], strategy)
            for c in native.chunk(text, max_tokens, overlap, strategy)]


def read_error(path, reason):
    return f"failed to read '{path}': {reason}"


def os_reason(number):
    return f"{os.strerror(number)} (os error {number})"


def write(path, data):
    path.write_bytes(data)
    return str(path)


@pytest.fixture
def good(tmp_path):
    """Two readable plain-text files around which the hostile one is placed."""
    first = write(tmp_path / "first.txt", "alpha beta gamma. Delta!".encode())
    last = write(tmp_path / "last.txt", "épsilon zeta".encode())
    return first, last


def check_hostile(native, good, hostile, exception, message):
    """'raise' gives exactly the hostile file's error; 'skip' gives exactly the good files' chunks."""
    first, last = good
    paths = [first, hostile, last]
    assert_raises_exactly(exception, message, None, native.chunk_files, paths, 2)
    assert_raises_exactly(exception, message, None, native.chunk_files, [hostile], 2, on_error="raise")
    expected = (expected_chunks(native, "alpha beta gamma. Delta!", first, 2)
                + expected_chunks(native, "épsilon zeta", last, 2))
    assert summary(native.chunk_files(paths, 2, on_error="skip")) == expected
    assert native.chunk_files([hostile], 2, on_error="skip") == []


# Ill-formed UTF-8 of every kind, placed at the start, in the middle and at the end of the text.
INVALID_SEQUENCES = {
    "lone-continuation": b"\x80",
    "continuation-run": b"\x80\xbf\x80",
    "truncated-2-byte": b"\xc3",
    "truncated-3-byte": b"\xe2\x82",
    "truncated-4-byte": b"\xf0\x9f\x98",
    "lead-then-ascii": b"\xe2x\x82",
    "overlong-slash-2": b"\xc0\xaf",
    "overlong-c1": b"\xc1\xbf",
    "overlong-3": b"\xe0\x80\xaf",
    "overlong-3-max": b"\xe0\x9f\xbf",
    "overlong-4": b"\xf0\x80\x80\xaf",
    "overlong-4-max": b"\xf0\x8f\xbf\xbf",
    "surrogate-high": b"\xed\xa0\x80",
    "surrogate-low": b"\xed\xbf\xbf",
    "surrogate-pair-cesu": b"\xed\xa0\xbd\xed\xb8\x80",
    "above-10ffff": b"\xf4\x90\x80\x80",
    "lead-f5": b"\xf5\x80\x80\x80",
    "lead-f8-five-bytes": b"\xf8\x88\x80\x80\x80",
    "byte-fe": b"\xfe",
    "byte-ff": b"\xff",
    "utf-16-with-bom": "hi".encode("utf-16"),
}
POSITIONS = {
    "start": lambda bad: bad + b"plain words here",
    "middle": lambda bad: b"plain words " + bad + b" here",
    "end": lambda bad: b"plain words here " + bad,
    "after-bom": lambda bad: b"\xef\xbb\xbf" + bad + b" words",
}


@pytest.mark.parametrize("extension", ["txt", "md", "html"])
@pytest.mark.parametrize("position", POSITIONS.keys())
@pytest.mark.parametrize("sequence", INVALID_SEQUENCES.keys())
def test_invalid_utf8_fails_the_read(native, tmp_path, good, sequence, position, extension):
    hostile = write(tmp_path / f"bad.{extension}", POSITIONS[position](INVALID_SEQUENCES[sequence]))
    check_hostile(native, good, hostile, OSError, read_error(hostile, "stream did not contain valid UTF-8"))


def test_the_largest_valid_sequences_pass(native, tmp_path):
    # The edges of the valid ranges, next to the invalid ones above.
    text = "\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff"
    path = write(tmp_path / "edges.txt", text.encode())
    assert summary(native.chunk_files([path], 1)) == expected_chunks(native, text, path, 1)


def test_a_directory(native, tmp_path, good):
    (tmp_path / "folder.txt").mkdir()
    hostile = str(tmp_path / "folder.txt")
    check_hostile(native, good, hostile, OSError, read_error(hostile, os_reason(errno.EISDIR)))


def test_a_dangling_symlink(native, tmp_path, good):
    (tmp_path / "dangling.txt").symlink_to(tmp_path / "nowhere.txt")
    hostile = str(tmp_path / "dangling.txt")
    check_hostile(native, good, hostile, OSError, read_error(hostile, os_reason(errno.ENOENT)))


def test_a_looping_symlink(native, tmp_path, good):
    (tmp_path / "loop-a.txt").symlink_to(tmp_path / "loop-b.txt")
    (tmp_path / "loop-b.txt").symlink_to(tmp_path / "loop-a.txt")
    hostile = str(tmp_path / "loop-a.txt")
    check_hostile(native, good, hostile, OSError, read_error(hostile, os_reason(errno.ELOOP)))


def test_a_symlink_to_a_good_file_is_read(native, tmp_path, good):
    (tmp_path / "link.md").symlink_to(good[0])
    path = str(tmp_path / "link.md")
    assert [c.text for c in native.chunk_files([path], 2)] == ["alpha beta", "gamma. Delta!"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files without read permission")
def test_a_file_without_read_permission(native, tmp_path, good):
    hostile = write(tmp_path / "secret.txt", b"hidden words")
    os.chmod(hostile, 0)
    try:
        check_hostile(native, good, hostile, OSError, read_error(hostile, os_reason(errno.EACCES)))
    finally:
        os.chmod(hostile, 0o600)


def test_a_path_through_a_file(native, tmp_path, good):
    # A path whose parent is a regular file: ENOTDIR from the operating system.
    hostile = str(tmp_path / "last.txt" / "inner.txt")
    check_hostile(native, good, hostile, OSError, read_error(hostile, os_reason(errno.ENOTDIR)))


def test_a_file_that_vanished_after_listing(native, tmp_path, good):
    gone = write(tmp_path / "gone.txt", b"soon gone")
    os.unlink(gone)
    check_hostile(native, good, gone, OSError, read_error(gone, os_reason(errno.ENOENT)))


def test_files_vanishing_while_the_call_runs(native, tmp_path):
    # A deleter races the workers: each file either comes out whole or not at all in "skip" mode,
    # and "raise" either succeeds or names one of the vanished files.
    texts = {}
    for i in range(400):
        texts[write(tmp_path / f"f{i}.txt", f"file {i} has five tokens".encode())] = f"file {i} has five tokens"
    paths = list(texts)
    stop = threading.Event()

    def delete():
        for path in paths[::2]:
            if stop.is_set():
                return
            os.unlink(path)

    deleter = threading.Thread(target=delete)
    deleter.start()
    try:
        results = [native.chunk_files(paths, 3, on_error="skip") for _ in range(5)]
    finally:
        stop.set()
        deleter.join()
    for chunks in results:
        by_file = {}
        for c in chunks:
            by_file.setdefault(c.metadata["source_file"], []).append(c.text)
        for path, pieces in by_file.items():
            assert " ".join(pieces) == texts[path]
        assert list(by_file) == [p for p in paths if p in by_file]
        assert all(p in by_file for p in paths[1::2])
    try:
        native.chunk_files(paths, 3)
    except OSError as error:
        assert str(error) in {read_error(p, os_reason(errno.ENOENT)) for p in paths[::2]}


def test_a_file_whose_size_says_nothing(native, tmp_path):
    # Files of /proc report size 0 but have content: the size is only a hint for the buffer.
    (tmp_path / "status.txt").symlink_to("/proc/self/status")
    chunks = native.chunk_files([str(tmp_path / "status.txt")], 1000)
    assert chunks and chunks[0].text.startswith("Name:")


def test_a_pipe(native, tmp_path):
    # A named pipe is read to its end like a file that keeps growing.
    path = str(tmp_path / "pipe.md")
    os.mkfifo(path)
    text = "# Piped\n" + "word " * 100_000

    def writer():
        deadline = time.monotonic() + 30
        while True:  # wait for the reader without blocking forever if it never comes
            try:
                fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > deadline:
                    return
                time.sleep(0.01)
        os.set_blocking(fd, True)
        with os.fdopen(fd, "wb") as out:
            out.write(text.encode())

    thread = threading.Thread(target=writer)
    thread.start()
    chunks = native.chunk_files([path], 50_000)
    thread.join()
    assert [len(c.text.split()) for c in chunks] == [50_000, 50_000, 1]
    assert chunks[0].text.startswith("Piped\nword")


def test_an_endless_file_runs_out_of_memory_gracefully(tmp_path):
    # /dev/zero never ends and is valid UTF-8 (NUL characters): with the address space capped, the
    # buffer's growth fails and the read reports "out of memory"; the process goes on. Memory that
    # runs short is the process's state, not the file's fault, so "skip" reports it too instead of
    # returning a result that depends on how many files were read at once.
    (tmp_path / "zeros.txt").symlink_to("/dev/zero")
    (tmp_path / "good.txt").write_text("a b c")
    script = textwrap.dedent(f"""
        import resource, velmora
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        paths = [{str(tmp_path / "good.txt")!r}, {str(tmp_path / "zeros.txt")!r}]
        for mode in ["raise", "skip"]:
            try:
                print(velmora.chunk_files(paths, 3, on_error=mode))
            except OSError as error:
                print(type(error).__name__, error)
        print(len(velmora.chunk_files(paths[:1], 3, on_error="skip")), len(velmora.chunk("a b c d", 2)))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    error = "OSError " + read_error(str(tmp_path / "zeros.txt"), "out of memory")
    assert done.stdout.splitlines() == [error, error, "1 2"]


@pytest.mark.parametrize("extension", ["txt", "md", "markdown", "html", "htm"])
@pytest.mark.parametrize("content", [b"", b"\xef\xbb\xbf"], ids=["empty", "only-bom"])
def test_files_without_text_give_no_chunks(native, tmp_path, content, extension):
    path = write(tmp_path / f"empty.{extension}", content)
    for strategy in ("fixed", "sentence"):
        for mode in ("raise", "skip"):
            assert native.chunk_files([path], 3, 1, strategy, mode) == []


def test_an_empty_file_still_fails_a_bad_strategy(native, tmp_path):
    path = write(tmp_path / "empty.txt", b"")
    message = "unknown strategy 'bogus'; supported strategies are 'fixed' and 'sentence'"
    for mode in ("raise", "skip"):
        assert_raises_exactly(ValueError, message, None, native.chunk_files, [path], 3, 0, "bogus", mode)


def test_a_second_bom_is_text(native, tmp_path):
    path = write(tmp_path / "boms.txt", b"\xef\xbb\xbf\xef\xbb\xbfword next")
    assert summary(native.chunk_files([path], 1)) == expected_chunks(native, "\ufeffword next", path, 1)


def test_nul_bytes_are_ordinary_characters(native, tmp_path):
    text = "a\x00b \x00\x00 c\x00"
    path = write(tmp_path / "nul.txt", text.encode())
    assert summary(native.chunk_files([path], 1)) == expected_chunks(native, text, path, 1)
    markdown = write(tmp_path / "nul.md", b"# \x00head\x00\n**\x00**")
    assert [c.text for c in native.chunk_files([markdown], 5)] == ["\x00head\x00\n\x00"]
    html = write(tmp_path / "nul.html", b"<p>a\x00b</p>")
    # In body the tree builder ignores U+0000 (a parse error), so the two runs join into one text.
    assert [c.text for c in native.chunk_files([html], 5)] == ["ab"]


def test_control_and_unassigned_characters(native, tmp_path):
    text = "\x01\x1f\x7f \ufdd0\ufffe\U000effff \U0010fffd\u200b\u2028x"
    path = write(tmp_path / "controls.txt", text.encode())
    assert summary(native.chunk_files([path], 2, 1)) == expected_chunks(native, text, path, 2, 1)


def test_a_200_megabyte_file(native, tmp_path):
    line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Ça va très bien.\n"
    block = (line * 1000).encode()
    repeats = 200 * 2**20 // len(block) + 1
    path = tmp_path / "huge.txt"
    with open(path, "wb") as out:
        for _ in range(repeats):
            out.write(block)
    size = path.stat().st_size
    assert size >= 200 * 2**20
    chars = len(line) * 1000 * repeats
    chunks = native.chunk_files([str(path)], 100_000)
    tokens = 12 * 1000 * repeats
    assert len(chunks) == -(-tokens // 100_000)
    assert chunks[0].start == 0 and chunks[-1].end == chars - 1  # the last line feed is no token
    assert all(a.end < b.start for a, b in zip(chunks, chunks[1:]))
    # One White_Space character between every two chunks, and the final line feed, belong to none.
    assert sum(len(c.text) for c in chunks) == chars - len(chunks)
    del chunks
    # The same file with one bad byte at its very end fails as a whole.
    with open(path, "ab") as out:
        out.write(b"\xff")
    assert_raises_exactly(OSError, read_error(str(path), "stream did not contain valid UTF-8"), None,
                          native.chunk_files, [str(path)], 100_000)
    assert native.chunk_files([str(path)], 100_000, on_error="skip") == []


@pytest.mark.parametrize("extension", ["txt", "md", "html"])
def test_very_long_lines(native, tmp_path, extension):
    # One 20 MB line that is a single token, one of 2 million short tokens, and a line of markers.
    token = "x" * (20 * 2**20)
    words = " ".join(["wörd"] * 2_000_000)
    markers = "*" * 1_000_001 + "[" * 100_000 + "#" * 10
    path = write(tmp_path / f"long.{extension}", "\n".join([token, words, markers]).encode())
    chunks = native.chunk_files([path], 500_000, strategy="sentence")
    assert [len(c.text.split()) <= 500_000 for c in chunks] == [True] * len(chunks)
    joined = "".join(c.text for c in chunks)
    assert token in joined and joined.count("wörd") == 2_000_000
    fixed = native.chunk_files([path], 1000, 10)
    assert fixed[0].text.split("\n")[0] == token
    assert all(len(c.text.split()) <= 1000 for c in fixed)
    assert all(a.end < b.end for a, b in zip(fixed, fixed[1:]))


def test_path_bytes_that_are_not_utf8(native, tmp_path):
    # A file name with an undecodable byte: read normally, reported with source_file None.
    name = os.fsdecode(b"caf\xe9.txt")
    (tmp_path / name).write_bytes(b"one two")
    path = str(tmp_path / name)
    chunks = native.chunk_files([path], 1)
    assert [(c.text, c.metadata["source_file"]) for c in chunks] == [("one", None), ("two", None)]
    # An undecodable extension: no file is touched, the path is shown with U+FFFD.
    bad_extension = str(tmp_path / os.fsdecode(b"notes.tx\xff"))
    shown = str(tmp_path) + "/notes.tx\ufffd"
    assert_raises_exactly(ValueError, f"file '{shown}' has no recognizable extension", None,
                          native.chunk_files, [bad_extension], 1)


def test_paths_with_nul_and_odd_names(native, tmp_path, good):
    message = read_error("a\x00b.txt", "file name contained an unexpected NUL byte")
    check_hostile(native, good, "a\x00b.txt", OSError, message)
    for odd in ("", "/", ".", "./", "docs/..", ".txt"):
        check_hostile(native, good, odd, ValueError, f"file '{odd}' has no recognizable extension")
    long_name = str(tmp_path / ("n" * 300 + ".txt"))
    check_hostile(native, good, long_name, OSError, read_error(long_name, os_reason(errno.ENAMETOOLONG)))


def test_a_hundred_thousand_paths(native, tmp_path):
    directory = tmp_path / "many"
    directory.mkdir()
    files = []
    for i in range(25_000):
        files.append(write(directory / f"{i}.txt", f"w{i} x".encode()))
    missing = str(directory / "missing.txt")
    unsupported = str(directory / "x.pdf")
    paths = []
    for i in range(100_000):
        paths.append(files[i % len(files)] if i % 50 else (missing if i % 100 else unsupported))
    assert len(paths) == 100_000
    chunks = native.chunk_files(paths, 1, on_error="skip")
    good = [p for p in paths if p not in (missing, unsupported)]
    assert len(chunks) == 2 * len(good)
    assert [c.metadata["source_file"] for c in chunks[::2]] == good
    assert [c.text for c in chunks[:4]] == ["w1", "x", "w2", "x"]
    with pytest.raises((OSError, ValueError)) as caught:
        native.chunk_files(paths, 1)
    assert str(caught.value) in {
        read_error(missing, os_reason(errno.ENOENT)),
        f"unsupported file extension '.pdf' for '{unsupported}'; supported: .txt, .md, .markdown, .html, .htm",
    }
    assert native.chunk_files(files * 4, 2)[-1].metadata["source_file"] == files[-1]

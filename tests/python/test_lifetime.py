"""Leaks and lifetimes: memory stays flat over many thousand calls on every path, chunks outlive
everything they came from, and chunks and calls are safe from several threads at once."""

import gc
import importlib.util
import os
import sys
import threading
import tracemalloc

import pytest


def python_growth(call, repeat):
    """Bytes of Python objects still alive after `repeat` calls that follow a warm-up. Tracing
    starts before the warm-up, so caches that the first calls fill count on neither side."""
    tracemalloc.start()
    try:
        for _ in range(200):
            call()
        gc.collect()
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(repeat):
            call()
        gc.collect()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()


def lasting_python_growth(call, repeat):
    """The smaller growth of two measurements: a leak shows in both, a one-time cache in one."""
    return min(python_growth(call, repeat) for _ in range(2))


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def native_growth(call, repeat):
    """Growth of the process's resident memory over `repeat` calls after a warm-up: the chunk
    texts, paths and errors live in native memory, which tracemalloc does not see."""
    for _ in range(20):
        call()
    gc.collect()
    before = resident_bytes()
    for _ in range(repeat):
        call()
    gc.collect()
    return resident_bytes() - before


def swallowing(call, *args, **kwargs):
    def run():
        try:
            call(*args, **kwargs)
        except BaseException:
            pass

    return run


class Path:
    """An os.PathLike object."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


class Unindexable:
    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, i):
        raise IndexError(i)


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    base = tmp_path_factory.mktemp("lifetime")
    contents = {
        "a.txt": "One two three. Four five six seven. Ça va bien.\n" * 20,
        "b.md": "# Title\n\n**Bold** and [a link](http://x) and __under__.\r\nNext line.\n" * 20,
        "c.html": "<html><head><title>T</title><style>x{}</style></head>"
                  "<body><p>Para one.</p><script>no</script><p>Para &amp; two.</p></body></html>" * 5,
        "empty.txt": "",
        "bad.txt": None,
    }
    paths = {}
    for name, text in contents.items():
        path = base / name
        path.write_bytes(b"ok \xff" if text is None else text.encode())
        paths[name] = str(path)
    paths["missing.txt"] = str(base / "missing.txt")
    paths["dir.txt"] = str(base / "dir.txt")
    os.mkdir(paths["dir.txt"])
    return paths


REPEAT = 2000
# A Python object left behind per call would add at least REPEAT * 16 bytes.
PYTHON_BOUND = 16 * REPEAT


def good_files(f):
    return [f["a.txt"], f["b.md"], f["c.html"], f["empty.txt"]]


# Each call takes the module and the files fixture.
CHUNK_FILES_SUCCESSES = {
    "raise": lambda m, f: m.chunk_files(good_files(f), 7, 2),
    "skip-with-failures": lambda m, f: m.chunk_files(
        [f["bad.txt"], f["a.txt"], f["missing.txt"], f["dir.txt"], "x.pdf", f["b.md"]],
        5, 0, "sentence", "skip"),
    "one-path": lambda m, f: m.chunk_files([f["c.html"]], 3),
    "no-paths": lambda m, f: m.chunk_files([], 3),
    "path-objects-and-duplicates": lambda m, f: m.chunk_files((Path(f["a.txt"]), f["a.txt"]), 50),
    "all-fail-skip": lambda m, f: m.chunk_files([f["bad.txt"]] * 3, 5, on_error="skip"),
    "attributes": lambda m, f: [(c.text, c.start, c.end, c.index, dict(c.metadata), repr(c))
                                for c in m.chunk_files([f["b.md"]], 4)],
}


CHUNK_FILES_ERRORS = {
    "missing-arguments": lambda m, f: m.chunk_files(),
    "too-many-arguments": lambda m, f: m.chunk_files([], 1, 0, "fixed", "raise", 6),
    "unexpected-keyword": lambda m, f: m.chunk_files([], 1, size=3),
    "str-paths": lambda m, f: m.chunk_files("a.txt", 3),
    "int-paths": lambda m, f: m.chunk_files(5, 3),
    "none-paths": lambda m, f: m.chunk_files(None, 3),
    "generator-paths": lambda m, f: m.chunk_files((p for p in [f["a.txt"]]), 3),
    "bytes-item": lambda m, f: m.chunk_files([f["a.txt"], b"x.txt"], 3),
    "int-item": lambda m, f: m.chunk_files([f["a.txt"], 7], 3),
    "pathlike-bytes": lambda m, f: m.chunk_files([Path(b"x.txt")], 3),
    "unencodable-item": lambda m, f: m.chunk_files(["\ud800.txt"], 3),
    "failing-iteration": lambda m, f: m.chunk_files(Unindexable(), 3),
    "negative-max_tokens": lambda m, f: m.chunk_files([f["a.txt"]], -1),
    "float-overlap": lambda m, f: m.chunk_files([f["a.txt"]], 3, 1.0),
    "int-strategy": lambda m, f: m.chunk_files([f["a.txt"]], 3, 0, 5),
    "bad-on_error": lambda m, f: m.chunk_files([f["a.txt"]], 3, on_error="Skip"),
    "zero-max_tokens": lambda m, f: m.chunk_files([f["a.txt"]], 0),
    "overlap-too-large": lambda m, f: m.chunk_files([f["a.txt"]], 3, 3),
    "unknown-strategy": lambda m, f: m.chunk_files([f["a.txt"]], 3, 0, "bogus"),
    "invalid-utf8": lambda m, f: m.chunk_files([f["a.txt"], f["bad.txt"]], 3),
    "missing-file": lambda m, f: m.chunk_files([f["missing.txt"], f["a.txt"]], 3),
    "directory": lambda m, f: m.chunk_files([f["dir.txt"]], 3),
    "no-extension": lambda m, f: m.chunk_files(["README"], 3),
    "unsupported-extension": lambda m, f: m.chunk_files([f["a.txt"], "doc.PDF"], 3),
    "nul-in-path": lambda m, f: m.chunk_files(["a\x00.txt"], 3),
}


@pytest.mark.parametrize("name", CHUNK_FILES_SUCCESSES.keys())
def test_chunk_files_successes_leave_memory_flat(native, files, name):
    growth = lasting_python_growth(lambda: CHUNK_FILES_SUCCESSES[name](native, files), REPEAT)
    assert growth < PYTHON_BOUND, f"{growth} bytes of Python objects left behind"


@pytest.mark.parametrize("name", CHUNK_FILES_ERRORS.keys())
def test_chunk_files_errors_leave_memory_flat(native, files, name):
    growth = lasting_python_growth(swallowing(CHUNK_FILES_ERRORS[name], native, files), REPEAT)
    assert growth < PYTHON_BOUND, f"{growth} bytes of Python objects left behind"


def test_every_function_on_every_path_keeps_native_memory_flat(native, files):
    # Thousands of calls of each kind; a leaked chunk text, path copy or error message per call
    # would add far more than the bound.
    text = "Dr. Smith went home. Ça va très bien! " * 200
    calls = list(CHUNK_FILES_SUCCESSES.values()) + list(CHUNK_FILES_ERRORS.values()) + [
        lambda m, f: m.chunk(text, 9, 3, "sentence"),
        lambda m, f: m.chunk(text, 4),
        lambda m, f: m.chunk(text, 4, 9),
        lambda m, f: m.chunk(text, 4, 0, "bogus"),
        lambda m, f: m.chunk(5, 4),
        lambda m, f: m.sentence_boundaries(text),
        lambda m, f: m.sentence_boundaries(),
        lambda m, f: repr(m.chunk(text, 50)[0]),
    ]

    def every_call():
        for call in calls:
            swallowing(call, native, files)()

    growth = native_growth(every_call, 500)
    assert growth < 16 * 2**20, f"resident memory grew by {growth} bytes"


def test_large_chunk_files_results_are_freed(native, tmp_path):
    path = tmp_path / "big.txt"
    path.write_text("wörd " * 400_000)
    growth = native_growth(lambda: native.chunk_files([str(path)] * 4, 100, 50), 30)
    # Each call makes 19 MB of chunk texts (every token in two chunks); keeping them would add 570 MB.
    assert growth < 32 * 2**20, f"resident memory grew by {growth} bytes"


def test_chunks_outlive_the_source_str(native):
    text = "".join(f"word{i} ünïcode{i}. " for i in range(2000))
    chunks = native.chunk(text, 7, 3, "sentence")
    expected = [(text[c.start:c.end], c.start, c.end) for c in chunks]
    del text
    gc.collect()
    noise = ["x" * 1000 + str(i) for i in range(5000)]  # reuse the freed memory
    assert [(c.text, c.start, c.end) for c in chunks] == expected
    del noise


def test_chunks_outlive_their_files_and_paths(native, tmp_path):
    path = tmp_path / "gone.md"
    path.write_text("# Heading\nsome **bold** words here")
    chunks = native.chunk_files([Path(str(path))], 2)
    path.unlink()
    assert [(c.text, c.metadata["source_file"]) for c in chunks] == [
        ("Heading\nsome", str(path)), ("bold words", str(path)), ("here", str(path))]


def test_chunks_outlive_the_calling_frame_and_thread(native):
    made = []

    def caller():
        local_text = "alpha beta gamma delta " * 10
        made.extend(native.chunk(local_text, 3))

    thread = threading.Thread(target=caller)
    thread.start()
    thread.join()
    del thread
    gc.collect()
    assert [c.text for c in made[:2]] == ["alpha beta gamma", "delta alpha beta"]
    assert all(c.metadata["total_chunks"] == len(made) for c in made)


def test_metadata_outlives_its_chunk(native):
    metadata = native.chunk("a b", 1)[0].metadata
    gc.collect()
    assert metadata == {"source_file": None, "total_chunks": 2, "strategy_used": "fixed"}


def test_chunks_outlive_a_second_module_object(native):
    # Every module object made from the definition shares the one Chunk class of the process.
    module_spec = importlib.util.find_spec(native.__name__)
    second = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(second)
    assert second.Chunk is native.Chunk
    chunks = second.chunk("x y z", 1)
    del second, module_spec
    gc.collect()
    assert [type(c) for c in chunks] == [native.Chunk] * 3
    assert [c.text for c in chunks] == ["x", "y", "z"]


def test_chunks_are_read_and_dropped_from_other_threads(native):
    text = "Ünïcode wörds\there, \U0001F600 and \"quotes\" too. " * 300
    chunks = native.chunk(text, 5, 2)
    expected = [(c.text, c.start, c.end, c.index, repr(c), c.metadata["total_chunks"]) for c in chunks]
    errors = []
    start = threading.Barrier(8)

    def reader(own):
        try:
            start.wait()
            for _ in range(20):
                seen = [(c.text, c.start, c.end, c.index, repr(c), c.metadata["total_chunks"]) for c in chunks]
                if seen != expected:
                    errors.append("a chunk changed")
            # Each thread also drops the last references to chunks of its own.
            own.clear()
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(repr(error))

    threads = [threading.Thread(target=reader, args=(native.chunk(text, 3),)) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []


def test_chunk_files_from_several_threads_while_others_allocate(native, files):
    good = [files["a.txt"], files["b.md"], files["c.html"], files["empty.txt"]] * 5
    mixed = [files["a.txt"], files["bad.txt"], files["b.md"], files["missing.txt"], files["c.html"]] * 4

    def summary(chunks):
        return [(c.text, c.start, c.end, c.index, c.metadata["source_file"], c.metadata["total_chunks"])
                for c in chunks]

    expected_good = summary(native.chunk_files(good, 6, 2, "sentence"))
    expected_skip = summary(native.chunk_files(mixed, 4, 0, "fixed", "skip"))
    expected_errors = {
        f"failed to read '{files['bad.txt']}': stream did not contain valid UTF-8",
        f"failed to read '{files['missing.txt']}': {os.strerror(2)} (os error 2)",
    }
    long_text = "Sentence number one. " * 20_000
    expected_chunk = summary(native.chunk(long_text, 11, 4, "sentence"))
    errors = []
    stop = threading.Event()

    def cutter(kind):
        try:
            for _ in range(25):
                if kind == 0 and summary(native.chunk_files(good, 6, 2, "sentence")) != expected_good:
                    errors.append("raise-mode result differs")
                if kind == 1 and summary(native.chunk_files(mixed, 4, 0, "fixed", "skip")) != expected_skip:
                    errors.append("skip-mode result differs")
                if kind == 2:
                    try:
                        native.chunk_files(mixed, 4)
                        errors.append("a failing file raised nothing")
                    except OSError as error:
                        if str(error) not in expected_errors:
                            errors.append(f"unexpected error {error}")
                if kind == 3 and summary(native.chunk(long_text, 11, 4, "sentence")) != expected_chunk:
                    errors.append("chunk result differs")
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(repr(error))

    def allocator():
        while not stop.is_set():
            garbage = [{"k": str(i) * 10, "v": [i] * 5} for i in range(2000)]
            garbage.append(native.chunk("some small text " * 50, 3))
            del garbage

    allocators = [threading.Thread(target=allocator) for _ in range(2)]
    cutters = [threading.Thread(target=cutter, args=(k % 4,)) for k in range(6)]
    for thread in allocators + cutters:
        thread.start()
    for thread in cutters:
        thread.join()
    stop.set()
    for thread in allocators:
        thread.join()
    assert errors == []

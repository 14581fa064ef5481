"""No reference or memory leaks: repeated calls, on success and on every error path, leave memory flat."""

import gc
import sys
import tracemalloc

import pytest

from test_arguments import CHUNK_ERRORS, SENTENCE_BOUNDARIES_ERRORS, Index, Text
from test_chunk_files import ARGUMENT_ERRORS as CHUNK_FILES_ERRORS


def python_memory_growth(call, repeat=1000):
    """Bytes of Python objects still alive after `repeat` more calls than a warm-up already made."""
    for _ in range(100):
        call()
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(repeat):
            call()
        gc.collect()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def swallowing(call, *args, **kwargs):
    """A call that may raise; the exception is dropped at once, with its traceback."""

    def run():
        try:
            call(*args, **kwargs)
        except BaseException:
            pass

    return run


# A leaked object per call would add at least 1000 * 16 bytes; this bound leaves room for the
# interpreter's own caches.
BOUND = 8_000


def check_flat(call):
    # The interpreter fills some caches of its own once (type caches, interned texts), which can
    # show in a first round; a leak shows in every round.
    growths = []
    for _ in range(3):
        growths.append(python_memory_growth(call))
        if growths[-1] < BOUND:
            return
    raise AssertionError(f"bytes of Python objects left behind in each round: {growths}")


SUCCESSES = {
    "chunk-fixed": lambda m: m.chunk("a b c d e f g h", 3),
    "chunk-sentence-overlap": lambda m: m.chunk("One two. Three four five. Six.", 3, 1, strategy="sentence"),
    "chunk-non-ascii": lambda m: [c.text for c in m.chunk("Ça va \U0001F600 bien", 2)],
    "chunk-no-tokens": lambda m: m.chunk("   ", 3),
    "chunk-subclasses": lambda m: m.chunk(Text("a b"), Index(2), Index(1), Text("fixed")),
    "chunk-attributes": lambda m: [(c.text, c.start, c.end, c.index, c.metadata, repr(c)) for c in m.chunk("a b", 1)],
    "sentence-boundaries": lambda m: m.sentence_boundaries("Dr. Smith arrived. He left. Ça va."),
    "sentence-boundaries-empty": lambda m: m.sentence_boundaries(""),
}


@pytest.mark.parametrize("call", SUCCESSES.values(), ids=SUCCESSES.keys())
def test_successful_calls_leave_memory_flat(native, call):
    check_flat(lambda: call(native))


ERRORS = {f"chunk-{name}": (case[0], "chunk") for name, case in CHUNK_ERRORS.items()}
ERRORS.update({f"sentence_boundaries-{name}": (case[0], "sentence_boundaries")
               for name, case in SENTENCE_BOUNDARIES_ERRORS.items()})
ERRORS.update({f"chunk_files-{name}": (case[0], "chunk_files") for name, case in CHUNK_FILES_ERRORS.items()})


@pytest.mark.parametrize("case", ERRORS.values(), ids=ERRORS.keys())
def test_argument_errors_leave_memory_flat(native, case):
    call, function = case
    check_flat(swallowing(call, getattr(native, function)))


ENGINE_AND_CLASS_ERRORS = {
    "unknown-strategy": lambda m: m.chunk("a b", 3, 0, "bogus"),
    "zero-max_tokens": lambda m: m.chunk("a b", 0),
    "overlap": lambda m: m.chunk("a b", 2, 2),
    "construct-chunk": lambda m: m.Chunk("x"),
    "set-attribute": lambda m: setattr(m.chunk("a", 1)[0], "start", 3),
}


@pytest.mark.parametrize("call", ENGINE_AND_CLASS_ERRORS.values(), ids=ENGINE_AND_CLASS_ERRORS.keys())
def test_value_errors_and_refusals_leave_memory_flat(native, call):
    check_flat(swallowing(call, native))


def test_arguments_keep_no_reference(native):
    text, strategy, max_tokens, overlap = Text("a b c d"), Text("fixed"), Index(3), Index(1)
    objects = (text, strategy, max_tokens, overlap)
    before = [sys.getrefcount(o) for o in objects]
    for _ in range(100):
        native.chunk(text, max_tokens, overlap, strategy)
        swallowing(native.chunk, text, max_tokens, overlap, strategy=5)()  # fails after the first three
        native.sentence_boundaries(text)
    assert [sys.getrefcount(o) for o in objects] == before


def test_native_memory_stays_flat(native):
    # The chunks' texts live in native memory, which tracemalloc does not see: measure the process.
    text = ("Ça va très bien. " * 20_000) + "fin"
    for _ in range(5):
        native.chunk(text, 50, 5)
    gc.collect()
    before = resident_bytes()
    for _ in range(60):
        chunks = native.chunk(text, 50, 5, "sentence")
        [c.text for c in chunks[:10]]
        del chunks
        native.sentence_boundaries(text)
    gc.collect()
    growth = resident_bytes() - before
    # Leaking the chunk texts alone would add 60 * 340 kB here.
    assert growth < 8 * 2**20, f"resident memory grew by {growth} bytes"


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("files")
    good = directory / "good.md"
    good.write_text("# Heading\n\nÇa va. " * 200)
    invalid = directory / "invalid.txt"
    invalid.write_bytes(b"\xff\xfe")
    return {"good": str(good), "missing": str(directory / "missing.txt"), "invalid": str(invalid),
            "unsupported": str(directory / "good.pdf")}


FILE_CALLS = {
    "several-files": lambda m, f: m.chunk_files([f["good"]] * 4, 20, 2),
    "one-file-sentence": lambda m, f: m.chunk_files([f["good"]], 20, strategy="sentence"),
    "no-paths": lambda m, f: m.chunk_files([], 5),
    "skip-failures": lambda m, f: m.chunk_files([f["good"], f["missing"], f["invalid"], f["unsupported"]], 20,
                                                on_error="skip"),
    "raise-missing": lambda m, f: m.chunk_files([f["good"], f["missing"], f["good"]], 20),
    "raise-invalid": lambda m, f: m.chunk_files([f["invalid"]], 20),
    "raise-unsupported": lambda m, f: m.chunk_files([f["unsupported"], f["good"]], 20),
    "raise-strategy": lambda m, f: m.chunk_files([f["good"], f["good"]], 20, strategy="bogus"),
}


@pytest.mark.parametrize("call", FILE_CALLS.values(), ids=FILE_CALLS.keys())
def test_file_calls_leave_memory_flat(native, files, call):
    check_flat(swallowing(call, native, files))


def test_native_memory_stays_flat_with_files(native, files):
    for _ in range(5):
        native.chunk_files([files["good"]] * 8, 5)
    gc.collect()
    before = resident_bytes()
    for _ in range(100):
        native.chunk_files([files["good"]] * 8, 5)
        swallowing(native.chunk_files, [files["good"]] * 8 + [files["missing"]], 5)()
    gc.collect()
    growth = resident_bytes() - before
    # Leaking the chunk texts or the file contents would add 100 * 8 * 3.8 kB at least.
    assert growth < 2 * 2**20, f"resident memory grew by {growth} bytes"

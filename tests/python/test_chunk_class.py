"""Class Chunk as Python sees it: docstring, attributes, repr, immutability, refusal of construction."""

import weakref

import pytest

DOC = (
    "A single chunk of a document. Produced only by `chunk()` and\n"
    "`chunk_files()` -- not constructible directly from Python.\n"
    "\n"
    "`start`/`end` are character offsets into the *source document*\n"
    "(`text == source[start:end]` in Python, including for non-ASCII text).\n"
    "\n"
    "`index` is the chunk's position *within its own source document*\n"
    "(0-based). For `chunk_files`, the returned list concatenates the chunks\n"
    "of every file, so `index` restarts at 0 at each file boundary and is NOT\n"
    "the position in the returned list -- use `metadata[\"source_file\"]` to\n"
    "tell chunks of different files apart, and `metadata[\"total_chunks\"]` for\n"
    "the count within that one file.\n"
    "\n"
    "`frozen`: chunks are immutable outputs, so this is read-only from Python."
)


@pytest.fixture
def chunks(native):
    return native.chunk("alpha beta gamma delta epsilon", 2)


def only_chunk(native, text):
    """The one chunk of a text that holds at most a few tokens."""
    [single] = native.chunk(text, 100)
    return single


def test_class_identity_and_docstring(native):
    cls = native.Chunk
    assert cls.__name__ == "Chunk"
    assert cls.__qualname__ == "Chunk"
    assert cls.__module__ == "builtins"
    assert len(cls.__doc__) == 715
    assert cls.__doc__ == DOC
    for name in ("text", "start", "end", "index", "metadata"):
        assert getattr(cls, name).__doc__ is None


def test_attributes(native, chunks):
    assert [(c.text, c.start, c.end, c.index) for c in chunks] == [
        ("alpha beta", 0, 10, 0),
        ("gamma delta", 11, 22, 1),
        ("epsilon", 23, 30, 2),
    ]
    first = chunks[0]
    assert first.text == first.text and type(first.text) is str
    assert first.metadata is first.metadata
    assert list(first.metadata) == ["source_file", "total_chunks", "strategy_used"]


def test_metadata_is_the_chunks_own_mutable_dict(chunks):
    first, second = chunks[0], chunks[1]
    assert first.metadata is not second.metadata
    first.metadata["extra"] = 1
    assert first.metadata["extra"] == 1
    assert "extra" not in second.metadata


def test_comparison_is_by_identity(native):
    a = only_chunk(native, "same")
    b = only_chunk(native, "same")
    assert (a.text, a.start, a.end, a.index) == (b.text, b.start, b.end, b.index)
    assert a != b and a == a
    assert hash(a) != hash(b) or a is not b
    assert {a, b} == {a, b} and len({a, b}) == 2


@pytest.mark.parametrize(
    "construct",
    [
        lambda cls: cls(),
        lambda cls: cls("text"),
        lambda cls: cls.__new__(cls),
        lambda cls: cls(text="x", start=0, end=1, index=0),
    ],
    ids=["no-arguments", "a-str", "__new__", "keywords"],
)
def test_construction_is_refused(native, construct):
    with pytest.raises(TypeError) as caught:
        construct(native.Chunk)
    assert str(caught.value) == "cannot create 'builtins.Chunk' instances"


def test_instances_are_frozen(chunks):
    chunk = chunks[0]
    with pytest.raises(AttributeError):
        chunk.start = 5
    with pytest.raises(AttributeError):
        del chunk.text
    with pytest.raises(AttributeError):
        chunk.metadata = {}
    with pytest.raises(AttributeError):
        del chunk.metadata
    with pytest.raises(AttributeError):
        chunk.other = 1
    assert (chunk.start, chunk.text) == (0, "alpha beta")


def test_no_subclass_and_no_weak_reference(native, chunks):
    with pytest.raises(TypeError):
        type("Sub", (native.Chunk,), {})
    with pytest.raises(TypeError):
        weakref.ref(chunks[0])


def test_repr_form(native):
    chunk = native.chunk('zero one two three four a"b', 5)[1]
    assert repr(chunk) == 'Chunk(index=1, start=24, end=27, text="a\\"b")'
    assert str(chunk) == repr(chunk)


@pytest.mark.parametrize(
    "text, shown",
    [
        ("a\tb\nc\rd", "a\\tb\\nc\\rd"),
        ("a\x00b", "a\\0b"),
        ("back\\slash", "back\\\\slash"),
        ("it's", "it's"),
        ("a\u00a0b", "a\\u{a0}b"),
        ("a\x7fb", "a\\u{7f}b"),
        ("a\x01b", "a\\u{1}b"),
        ("a\u200bb", "a\\u{200b}b"),
        ("e\u0301", "e\\u{301}"),
        ("\u2764\ufe0f", "\u2764\\u{fe0f}"),
        ("caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"),
        ("a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"),
        ("a\u3000b", "a\\u{3000}b"),
        ("\ue000x", "\\u{e000}x"),
        ("\U000E0001x", "\\u{e0001}x"),
        ("\u0378x", "\\u{378}x"),
    ],
    ids=lambda value: ascii(value),
)
def test_repr_escapes(native, text, shown):
    chunk = only_chunk(native, text)
    assert chunk.text == text
    assert repr(chunk) == f'Chunk(index=0, start=0, end={len(text)}, text="{shown}")'


def test_repr_of_large_offsets(native):
    text = "w " * 60_000 + "last"
    chunk = native.chunk(text, 1)[-1]
    assert repr(chunk) == f'Chunk(index=60000, start={len(text) - 4}, end={len(text)}, text="last")'

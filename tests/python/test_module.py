"""What an import of the extension module gives: its attributes, the three functions, re-running exec."""

import importlib.util

import pytest

import velmora

ALL = ["Chunk", "chunk", "chunk_files", "sentence_boundaries"]


def test_module_attributes(native):
    assert native.__all__ == ALL
    assert native.__doc__ == ""
    own = {name for name in vars(native) if not (name.startswith("__") and name.endswith("__"))}
    assert own == set(ALL)


def test_function_docstrings_and_signatures(native):
    assert native.chunk.__doc__ is None
    assert native.chunk.__text_signature__ == "(text, max_tokens, overlap=0, strategy=...)"
    assert native.chunk_files.__doc__ is None
    assert native.chunk_files.__text_signature__ == "(paths, max_tokens, overlap=0, strategy=..., on_error=...)"
    assert native.sentence_boundaries.__text_signature__ == "(text)"
    for function in (native.chunk, native.chunk_files, native.sentence_boundaries):
        assert function.__self__ is native
        assert function.__module__ == native.__name__ == "velmora._velmora"


def test_sentence_boundaries_documentation(native):
    lines = native.sentence_boundaries.__doc__.split("\n")
    assert len(lines) == 10
    assert lines[0] == "Internal/unstable: exposes velmora's own Unicode sentence-boundary"
    assert lines[4] == "python/velmora/__init__ -- reuses this velmora's already-tested"
    assert lines[6] == '"what counts as a sentence" implementation just for benchmarking.'
    assert lines[7] == ""
    assert lines[9] == "Python string indexing, not the byte offsets used internally."


def test_package_reexports_the_public_api(native):
    assert velmora.__version__ == "0.1.0"
    assert velmora.__all__ == ["Chunk", "chunk", "chunk_files"]
    for name in velmora.__all__:
        assert getattr(velmora, name) is getattr(native, name)


def test_chunk_is_the_class_of_every_result(native):
    chunks = native.chunk("a b c d", 2)
    assert chunks and all(type(c) is native.Chunk for c in chunks)


def fresh_module(native):
    """A new module object made from the same definition, not yet filled by the exec step."""
    return importlib.util.module_from_spec(native.__spec__)


def test_exec_step_fills_a_new_module(native):
    module = fresh_module(native)
    native.__spec__.loader.exec_module(module)
    assert module.__all__ == ALL
    assert module.Chunk is native.Chunk  # one class per process
    assert module.chunk is not native.chunk
    assert module.chunk.__self__ is module
    assert [c.text for c in module.chunk("x y z", 2)] == ["x y", "z"]
    # The interpreter runs the exec step once per module object; a second exec_module is a no-op.
    native.__spec__.loader.exec_module(module)
    assert module.__all__ == ALL


def test_exec_step_appends_to_an_existing_list_without_looking_for_duplicates(native):
    module = fresh_module(native)
    module.__all__ = ["mine"] + ALL
    native.__spec__.loader.exec_module(module)
    assert module.__all__ == ["mine"] + ALL + ALL


def test_exec_step_refuses_a_tuple_all(native):
    module = fresh_module(native)
    module.__all__ = ("mine",)
    with pytest.raises(TypeError) as caught:
        native.__spec__.loader.exec_module(module)
    assert str(caught.value) == "'tuple' object is not an instance of 'list'"
    assert module.__all__ == ("mine",)

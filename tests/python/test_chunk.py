"""The function chunk: results, metadata, the engine's ValueErrors, and the lock released while it cuts."""

import threading

import pytest

from support import assert_raises_exactly, run_beside_a_counter

STRATEGY_ERROR = "unknown strategy '{}'; supported strategies are 'fixed' and 'sentence'"


@pytest.mark.parametrize("strategy", ["fixed", "sentence"])
@pytest.mark.parametrize("text", ["", " \t\n\u3000\u00a0 "], ids=["empty", "white-space-only"])
def test_text_without_tokens_gives_a_new_empty_list(native, text, strategy):
    first = native.chunk(text, 3, strategy=strategy)
    second = native.chunk(text, 3, strategy=strategy)
    assert first == [] and type(first) is list
    assert first is not second


def test_chunks_with_their_metadata(native):
    chunks = native.chunk("a b c d e f g", 3)
    assert [(c.index, c.text) for c in chunks] == [(0, "a b c"), (1, "d e f"), (2, "g")]
    for c in chunks:
        assert c.metadata == {"source_file": None, "total_chunks": 3, "strategy_used": "fixed"}
    assert len({id(c.metadata) for c in chunks}) == 3


def test_strategy_by_keyword_is_echoed(native):
    chunks = native.chunk("One sentence. Another one here.", 10, strategy="sentence")
    assert [c.text for c in chunks] == ["One sentence. Another one here."]
    assert chunks[0].metadata["strategy_used"] == "sentence"


def test_offsets_index_the_source_text(native):
    source = "Ça va? \U0001F600 très bien,  merci.\nÀ demain — au revoir."
    chunks = native.chunk(source, 3, 1)
    assert chunks
    for c in chunks:
        assert source[c.start:c.end] == c.text


@pytest.mark.parametrize(
    "args, message",
    [
        (("", 3, 0, "bogus"), STRATEGY_ERROR.format("bogus")),
        (("a b", 3, 0, "Fixed"), STRATEGY_ERROR.format("Fixed")),
        (("a b", 0), "max_tokens must be greater than 0"),
        (("", 0), "max_tokens must be greater than 0"),
        (("a b", 2, 2), "overlap must be smaller than max_tokens"),
        (("a b", 2, 5, "bogus"), "overlap must be smaller than max_tokens"),
        (("a b", 0, 5, "bogus"), "max_tokens must be greater than 0"),
    ],
    ids=["bogus-on-empty", "case-matters", "zero", "zero-on-empty", "overlap", "overlap-first", "zero-first"],
)
def test_engine_value_errors(native, args, message):
    error = assert_raises_exactly(ValueError, message, None, native.chunk, *args)
    assert error.args == (message,)


def test_other_threads_run_while_a_long_text_is_cut(native):
    text = "word " * 4_000_000
    chunks, during = run_beside_a_counter(lambda: native.chunk(text, 1000))
    assert len(chunks) == 4000
    # With the lock held throughout, the counter could not have moved at all during the call.
    assert during > 1000, f"the counting thread advanced only {during} times"


def test_calls_from_several_threads(native):
    text = " ".join(f"w{i}" for i in range(20_000))
    expected = [c.text for c in native.chunk(text, 7, 2)]
    failures = []

    def work():
        for _ in range(10):
            if [c.text for c in native.chunk(text, 7, 2)] != expected:
                failures.append("different chunks")

    threads = [threading.Thread(target=work) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []

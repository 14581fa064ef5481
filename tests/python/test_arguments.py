"""Argument matching and conversion of chunk and sentence_boundaries: every message and note exactly."""

import pytest

from support import assert_raises_exactly


class Index:
    """An object that is not an int but converts to one through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Text(str):
    pass


# (call, exception type, message, parameter named by the note or None)
CHUNK_ERRORS = {
    "no-arguments": (
        lambda f: f(),
        TypeError, "chunk() missing 2 required positional arguments: 'text' and 'max_tokens'", None),
    "only-max_tokens": (
        lambda f: f(max_tokens=5),
        TypeError, "chunk() missing 1 required positional argument: 'text'", None),
    "only-text": (
        lambda f: f("a b"),
        TypeError, "chunk() missing 1 required positional argument: 'max_tokens'", None),
    "five-positional": (
        lambda f: f("a", 1, 0, "fixed", 9),
        TypeError, "chunk() takes from 2 to 4 positional arguments but 5 were given", None),
    "five-positional-and-unexpected-keyword": (
        lambda f: f("a", 1, 0, "fixed", 9, size=3),
        TypeError, "chunk() takes from 2 to 4 positional arguments but 5 were given", None),
    "unexpected-keyword": (
        lambda f: f("a", 3, size=3),
        TypeError, "chunk() got an unexpected keyword argument 'size'", None),
    "keywords-are-case-sensitive": (
        lambda f: f("a", 3, Overlap=1),
        TypeError, "chunk() got an unexpected keyword argument 'Overlap'", None),
    "unexpected-keyword-before-repeated": (
        lambda f: f("a", 3, size=1, text="b"),
        TypeError, "chunk() got an unexpected keyword argument 'size'", None),
    "repeated-before-unexpected-keyword": (
        lambda f: f("a", 3, text="b", size=1),
        TypeError, "chunk() got multiple values for argument 'text'", None),
    "repeated-max_tokens": (
        lambda f: f("a", 3, max_tokens=3),
        TypeError, "chunk() got multiple values for argument 'max_tokens'", None),
    "keyword-with-lone-surrogate": (
        lambda f: f("a", 3, **{"te\udcffxt": 1}),
        TypeError, "chunk() got an unexpected keyword argument 'te\udcffxt'", None),
    "int-text": (
        lambda f: f(5, 3),
        TypeError, "'int' object is not an instance of 'str'", "text"),
    "bytes-text": (
        lambda f: f(b"a b", 3),
        TypeError, "'bytes' object is not an instance of 'str'", "text"),
    "none-text": (
        lambda f: f(None, 3),
        TypeError, "'None' is not an instance of 'str'", "text"),
    "lone-surrogate-text": (
        lambda f: f("a \ud800", 3),
        UnicodeEncodeError,
        "'utf-8' codec can't encode character '\\ud800' in position 2: surrogates not allowed", "text"),
    "int-text-before-zero-max_tokens": (
        lambda f: f(5, 0),
        TypeError, "'int' object is not an instance of 'str'", "text"),
    "two-wrong-types-report-the-first": (
        lambda f: f(5, "x"),
        TypeError, "'int' object is not an instance of 'str'", "text"),
    "negative-max_tokens": (
        lambda f: f("a", -1),
        OverflowError, "can't convert negative int to unsigned", "max_tokens"),
    "max_tokens-2**64": (
        lambda f: f("a", 2**64),
        OverflowError, "int too big to convert", "max_tokens"),
    "float-max_tokens": (
        lambda f: f("a", 2.0),
        TypeError, "'float' object cannot be interpreted as an integer", "max_tokens"),
    "str-max_tokens": (
        lambda f: f("a", "5"),
        TypeError, "'str' object cannot be interpreted as an integer", "max_tokens"),
    "negative-index-max_tokens": (
        lambda f: f("a", Index(-3)),
        OverflowError, "can't convert negative int to unsigned", "max_tokens"),
    "none-overlap": (
        lambda f: f("a", 3, None),
        TypeError, "'NoneType' object cannot be interpreted as an integer", "overlap"),
    "negative-overlap": (
        lambda f: f("a", 3, overlap=-1),
        OverflowError, "can't convert negative int to unsigned", "overlap"),
    "none-strategy": (
        lambda f: f("a", 3, strategy=None),
        TypeError, "'None' is not an instance of 'str'", "strategy"),
    "int-strategy": (
        lambda f: f("a", 3, 0, 1),
        TypeError, "'int' object is not an instance of 'str'", "strategy"),
    "wrong-overlap-before-wrong-strategy": (
        lambda f: f("a", 3, "0", 1),
        TypeError, "'str' object cannot be interpreted as an integer", "overlap"),
}

SENTENCE_BOUNDARIES_ERRORS = {
    "no-arguments": (
        lambda f: f(),
        TypeError, "sentence_boundaries() missing 1 required positional argument: 'text'", None),
    "two-positional": (
        lambda f: f("a", "b"),
        TypeError, "sentence_boundaries() takes 1 positional arguments but 2 were given", None),
    "unexpected-keyword": (
        lambda f: f(txt="a"),
        TypeError, "sentence_boundaries() got an unexpected keyword argument 'txt'", None),
    "repeated": (
        lambda f: f("a", text="a"),
        TypeError, "sentence_boundaries() got multiple values for argument 'text'", None),
    "int-text": (
        lambda f: f(5),
        TypeError, "'int' object is not an instance of 'str'", "text"),
    "none-text": (
        lambda f: f(text=None),
        TypeError, "'None' is not an instance of 'str'", "text"),
    "lone-surrogate-text": (
        lambda f: f("\udc80"),
        UnicodeEncodeError,
        "'utf-8' codec can't encode character '\\udc80' in position 0: surrogates not allowed", "text"),
}


@pytest.mark.parametrize("case", CHUNK_ERRORS.values(), ids=CHUNK_ERRORS.keys())
def test_chunk_argument_errors(native, case):
    call, exception_type, message, note = case
    assert_raises_exactly(exception_type, message, note, call, native.chunk)


@pytest.mark.parametrize("case", SENTENCE_BOUNDARIES_ERRORS.values(), ids=SENTENCE_BOUNDARIES_ERRORS.keys())
def test_sentence_boundaries_argument_errors(native, case):
    call, exception_type, message, note = case
    assert_raises_exactly(exception_type, message, note, call, native.sentence_boundaries)


def test_argument_errors_are_the_interpreters_own_exceptions(native):
    # The conversion's exception travels unchanged but for the note: same type, same args.
    with pytest.raises(UnicodeEncodeError) as caught:
        native.chunk("\ud800", 3)
    assert (caught.value.encoding, caught.value.start, caught.value.end) == ("utf-8", 0, 1)
    assert caught.value.object == "\ud800"


def texts(chunks):
    return [c.text for c in chunks]


def test_all_parameters_by_keyword_in_any_order(native):
    expected = texts(native.chunk("a b c d e", 3, 1, "fixed"))
    assert texts(native.chunk(strategy="fixed", overlap=1, max_tokens=3, text="a b c d e")) == expected
    assert texts(native.chunk("a b c d e", overlap=1, max_tokens=3)) == expected


@pytest.mark.parametrize(
    "max_tokens, groups",
    [(True, ["a", "b", "c"]), (Index(2), ["a b", "c"]), (2**64 - 1, ["a b c"]), (Index(2**64 - 1), ["a b c"])],
    ids=["True", "__index__", "2**64-1", "__index__-2**64-1"],
)
def test_unsigned_conversions(native, max_tokens, groups):
    assert texts(native.chunk("a b c", max_tokens)) == groups


def test_false_is_zero(native):
    assert_raises_exactly(ValueError, "max_tokens must be greater than 0", None, native.chunk, "a", False)
    assert texts(native.chunk("a b", 2, False)) == ["a b"]


def test_str_subclasses_are_taken_by_their_characters(native):
    [chunk] = native.chunk(Text("sub class"), 5, strategy=Text("fixed"))
    assert chunk.text == "sub class" and type(chunk.text) is str
    strategy = chunk.metadata["strategy_used"]
    assert strategy == "fixed" and type(strategy) is str
    assert native.sentence_boundaries(text=Text("One. Two.")) == [(0, 5), (5, 9)]


def test_empty_strategy_is_a_value_not_the_default(native):
    assert_raises_exactly(
        ValueError, "unknown strategy ''; supported strategies are 'fixed' and 'sentence'", None,
        native.chunk, "a", 3, 0, "")

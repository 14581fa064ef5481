"""sentence_boundaries: sentence spans as character offsets."""

import pytest


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", []),
        ("Hello world", [(0, 11)]),
        ("Dr. Smith arrived. He left.", [(0, 19), (19, 27)]),
        ("Ça va. Oui.", [(0, 7), (7, 11)]),
        ("\U0001F600 Hi. Yo.", [(0, 6), (6, 9)]),
    ],
    ids=["empty", "one", "abbreviation", "two-byte", "four-byte"],
)
def test_boundaries(native, text, expected):
    assert native.sentence_boundaries(text) == expected
    assert native.sentence_boundaries(text=text) == expected


@pytest.mark.parametrize(
    "text",
    [
        "One. Two! Three? Four",
        "Über alles. Ünd dann… weiter.\n\nNeuer Absatz — hier.  ",
        "日本語の文です。二つ目の文。\U0001F600 最後!",
        "   leading blanks. and e.g. abbreviations. U.S.A. is one.",
    ],
)
def test_tuples_tile_the_text(native, text):
    boundaries = native.sentence_boundaries(text)
    assert boundaries[0][0] == 0 and boundaries[-1][1] == len(text)
    for (_, end), (start, _) in zip(boundaries, boundaries[1:]):
        assert end == start
    assert "".join(text[s:e] for s, e in boundaries) == text
    assert all(type(pair) is tuple and len(pair) == 2 for pair in boundaries)


def test_each_call_returns_new_objects(native):
    first = native.sentence_boundaries("A. B.")
    first.append("changed")
    assert native.sentence_boundaries("A. B.") == [(0, 3), (3, 5)]

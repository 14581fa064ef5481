"""Helpers shared by the tests of the velmora module."""

import pytest

# Exceptions take notes from CPython 3.11 on; before that the module raises them without one.
NOTES_SUPPORTED = hasattr(BaseException, "add_note")


def expected_notes(parameter):
    """The __notes__ an argument error carries: the note naming the parameter, where notes exist."""
    if parameter is None or not NOTES_SUPPORTED:
        return None
    return [f"while processing '{parameter}'"]


def assert_raises_exactly(exception_type, message, note_parameter, call, *args, **kwargs):
    """Calls and checks the exception's exact type, its exact message and its notes."""
    with pytest.raises(BaseException) as caught:
        call(*args, **kwargs)
    error = caught.value
    assert type(error) is exception_type, f"{type(error).__name__}: {error}"
    assert str(error) == message
    assert getattr(error, "__notes__", None) == expected_notes(note_parameter)
    return error

"""Helpers shared by the tests of the velmora module."""

import threading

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


def run_beside_a_counter(call):
    """Runs call() while another Python thread counts; returns its result and how far the
    counter got meanwhile. A call that held the interpreter lock throughout leaves it near 0."""
    counted = 0
    started = threading.Event()
    stop = threading.Event()

    def count():
        nonlocal counted
        started.set()
        while not stop.is_set():
            counted += 1

    counter = threading.Thread(target=count)
    counter.start()
    started.wait()
    try:
        before = counted
        result = call()
        during = counted - before
    finally:
        stop.set()
        counter.join()
    return result, during

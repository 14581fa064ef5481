"""Loading the extension module runs none of its code: its tables are constant data, so the
loader's list of initialisers holds the toolchain's frame_dummy at most."""

from elf_init_functions import init_functions, own_initialisers


def test_module_has_no_initialiser_of_its_own(native):
    entries = init_functions(native.__file__)
    if any(entry.name for entry in entries):
        assert own_initialisers(entries) == []
    else:
        # A stripped module names no function; crtbegin's frame_dummy is the one entry it may hold.
        assert len(entries) <= 1, entries

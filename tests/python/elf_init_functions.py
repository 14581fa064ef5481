"""The functions that an ELF shared object or executable has the loader run when it is loaded:
the entries of its .preinit_array, .init_array and .ctors sections.

A small reader of section headers, symbols and relocations, so that no ELF package is needed. In
a position-independent file the slots hold nothing until the loader fills them from relocations
(R_*_RELATIVE: the addend is the address; against a symbol: the symbol's value plus the addend;
with REL or RELR relocations the addend is the slot's own content), so each slot is read through
the relocation that targets it, whatever the architecture. The names come from .symtab and are
None when the file is stripped.

Run as a script with the files to check, it lists every entry and fails when one is not the
toolchain's (TOOLCHAIN_INITIALISERS), or when a file has no symbols to tell.
"""

import struct
import sys
from typing import NamedTuple, Optional

SHT_SYMTAB = 2
SHT_RELA = 4
SHT_REL = 9
SHT_DYNSYM = 11
SHT_INIT_ARRAY = 14
SHT_PREINIT_ARRAY = 16
STT_FUNC = 2
EM_ARM = 40

# The initialisers that the toolchain adds, not code of the library's own: GCC's crtbegin puts
# frame_dummy into every shared object (it registers the frame tables for unwinding), and on
# 64-bit Arm libgcc's outline atomics bring init_have_lse_atomics, which asks the kernel once
# whether the CPU has the LSE atomic instructions.
TOOLCHAIN_INITIALISERS = frozenset({"frame_dummy", "init_have_lse_atomics"})


class InitEntry(NamedTuple):
    section: str
    address: int
    name: Optional[str]


class _Section(NamedTuple):
    name: str
    type: int
    address: int
    offset: int
    size: int
    link: int
    entry_size: int


class _Elf:
    def __init__(self, data: bytes):
        if data[:4] != b"\x7fELF":
            raise ValueError("not an ELF file")
        self.data = data
        self.wide = data[4] == 2
        self.order = "<" if data[5] == 1 else ">"
        self.word = "Q" if self.wide else "I"
        self.word_size = 8 if self.wide else 4
        self.machine = self._unpack("H", 18)[0]
        if self.wide:
            shoff, = self._unpack("Q", 40)
            shentsize, shnum, shstrndx = self._unpack("HHH", 58)
        else:
            shoff, = self._unpack("I", 32)
            shentsize, shnum, shstrndx = self._unpack("HHH", 46)
        raw = []
        for index in range(shnum):
            at = shoff + index * shentsize
            if self.wide:
                name, kind, _, addr, offset, size, link, _, _, entsize = self._unpack("IIQQQQIIQQ", at)
            else:
                name, kind, _, addr, offset, size, link, _, _, entsize = self._unpack("IIIIIIIIII", at)
            raw.append((name, kind, addr, offset, size, link, entsize))
        names_offset = raw[shstrndx][3]
        self.sections = [
            _Section(self._string(names_offset + name), kind, addr, offset, size, link, entsize)
            for name, kind, addr, offset, size, link, entsize in raw
        ]

    def _unpack(self, layout, at):
        return struct.unpack_from(self.order + layout, self.data, at)

    def _string(self, at):
        return self.data[at:self.data.index(b"\0", at)].decode("utf-8", "replace")

    def symbols(self, section):
        """(name, value, type) of each symbol of a symbol table section."""
        strings = self.sections[section.link].offset
        for at in range(section.offset, section.offset + section.size, section.entry_size):
            if self.wide:
                name, info, _, _, value, _ = self._unpack("IBBHQQ", at)
            else:
                name, value, _, info, _, _ = self._unpack("IIIBBH", at)
            yield self._string(strings + name), value, info & 0xF

    def relocations(self):
        """{slot address: (symbol value or None for none, addend or None for the slot's content)}."""
        found = {}
        for section in self.sections:
            if section.type not in (SHT_RELA, SHT_REL):
                continue
            symbols = list(self.symbols(self.sections[section.link])) if section.link else []
            for at in range(section.offset, section.offset + section.size, section.entry_size):
                if section.type == SHT_RELA:
                    offset, info, addend = self._unpack("QQq" if self.wide else "IIi", at)
                else:
                    (offset, info), addend = self._unpack(self.word * 2, at), None
                symbol = info >> 32 if self.wide else info >> 8
                found[offset] = (symbols[symbol][1] if symbol else None, addend)
        return found

    def file_offset(self, section, address):
        return section.offset + address - section.address


def init_functions(path) -> list:
    """The InitEntry of every function that the loader runs when it loads the file, in order."""
    with open(path, "rb") as file:
        elf = _Elf(file.read())
    relocations = elf.relocations()
    names = {}
    for section in elf.sections:
        if section.type == SHT_SYMTAB:
            for name, value, kind in elf.symbols(section):
                if kind == STT_FUNC and name:
                    # An ARM Thumb function's address carries its mode in the lowest bit.
                    names.setdefault(value & ~1 if elf.machine == EM_ARM else value, name)
    all_ones = (1 << (8 * elf.word_size)) - 1
    entries = []
    for section in elf.sections:
        if section.type not in (SHT_INIT_ARRAY, SHT_PREINIT_ARRAY) and section.name != ".ctors":
            continue
        for slot in range(section.address, section.address + section.size, elf.word_size):
            content, = elf._unpack(elf.word, elf.file_offset(section, slot))
            symbol, addend = relocations.get(slot, (None, None))
            address = (symbol or 0) + (content if addend is None else addend)
            address &= all_ones
            if address in (0, all_ones):
                continue  # the start and end markers of a .ctors list
            key = address & ~1 if elf.machine == EM_ARM else address
            entries.append(InitEntry(section.name, address, names.get(key)))
    return entries


def own_initialisers(entries) -> list:
    """The entries that are not the toolchain's own."""
    return [entry for entry in entries if entry.name not in TOOLCHAIN_INITIALISERS]


def main(paths) -> int:
    failed = False
    for path in paths:
        entries = init_functions(path)
        for entry in entries:
            print(f"{path}: {entry.section} 0x{entry.address:x} {entry.name or '(no symbol)'}")
        if own_initialisers(entries):
            print(f"{path}: runs code of its own when loaded", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

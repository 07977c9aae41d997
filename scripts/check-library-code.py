#!/usr/bin/env python3
"""Checks that a test binary runs the library's own machine code, compiled as the library compiles it.

An inline function or template instance is compiled into every object that uses it, and the
linker keeps one copy: a test object compiled with other flags than the library would otherwise
lend its copy to the library's own callers, and a test would call its own copy of product code
that the library inlined everywhere. So two things are checked:

flags  Every object of the test binaries is compiled with the library's optimisation and
       code-generation flags (-O, -f, -m and -g options; warnings, definitions and include
       folders may differ), read from the tree's compile_commands.json. The library's flags are
       those most of its own sources compile with (a few of its files add options of their own).
code   For every function that a member of the library's archive defines with global or weak
       linkage and that the binary holds, the binary's bytes are those of one of the library's
       copies, with the operands the linker fills in masked: a call or reference to another
       address is no difference, any other changed byte is. Where the linker rewrites an
       instruction that reads the global offset table or thread-local storage into a shorter one
       (relaxation), that instruction is masked whole.

Prints what it compared and each difference; exits 1 when anything differs or nothing was compared.

    check-library-code.py BUILD_TREE BINARY...   (a binary by name under BUILD_TREE/tests, or by
                                                  its path in BUILD_TREE: bench/varn_bench)
"""
import collections
import glob
import json
import os
import shlex
import struct
import subprocess
import sys

# ------------------------------------------------------------------------------------------------
# Compile flags


def code_generation_flags(command):
    """(optimisation level, other code-generation options) of one compile command. Of the options
    that choose position-independent code, as of the -O levels, the last one counts."""
    arguments = shlex.split(command)
    level, others, pic = "-O0", set(), None
    skip_next = False
    for argument in arguments[1:]:
        if skip_next:
            skip_next = False
            continue
        if argument in ("-o", "-c", "-include", "-isystem", "-MF", "-MT", "-MQ", "-x"):
            skip_next = True
            continue
        if argument.startswith("-O"):
            level = argument
        elif argument in ("-fPIC", "-fpic", "-fPIE", "-fpie", "-fno-pic", "-fno-PIC", "-fno-pie", "-fno-PIE"):
            pic = argument
        elif argument.startswith(("-f", "-m", "-g")) and not argument.startswith(
                ("-fdiagnostics", "-fmessage-length", "-fpch")):
            others.add(argument)
    if pic is not None:
        others.add(pic)
    return level, frozenset(others)


def target_of(entry):
    """The CMake target an entry of compile_commands.json compiles for (its object folder)."""
    arguments = shlex.split(entry["command"])
    output = entry.get("output") or arguments[arguments.index("-o") + 1]
    for part in output.replace("\\", "/").split("/"):
        if part.endswith(".dir"):
            return part[:-len(".dir")]
    return None


def check_flags(tree, test_targets):
    path = os.path.join(tree, "compile_commands.json")
    if not os.path.exists(path):
        print(f"flags: no {path} (configure with CMAKE_EXPORT_COMPILE_COMMANDS)", file=sys.stderr)
        return 1
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    library = collections.Counter()
    tests = collections.defaultdict(list)
    for entry in entries:
        target = target_of(entry)
        flags = code_generation_flags(entry["command"])
        if target == "VarnAmp":
            if "/juce_" not in os.path.basename(entry["file"]):
                library[flags] += 1
        elif target in test_targets:
            tests[target].append((entry["file"], flags))
    if not library:
        print("flags: compile_commands.json holds no source of the library", file=sys.stderr)
        return 1
    (level, options), count = library.most_common(1)[0]
    print(f"flags: the library compiles {count} of its {sum(library.values())} objects of ours with {level} "
          f"{' '.join(sorted(options))}")
    status = 0
    for target in sorted(test_targets):
        objects = tests.get(target, [])
        unlike = [(file, flags) for file, flags in objects if flags != (level, options)]
        print(f"flags: {target}: {len(objects)} objects, {len(unlike)} compiled otherwise")
        for file, (other_level, other_options) in unlike[:10]:
            missing = sorted(options - other_options)
            extra = sorted(other_options - options)
            print(f"   {os.path.relpath(file, tree)}: {other_level}"
                  + (f", lacks {' '.join(missing)}" if missing else "")
                  + (f", adds {' '.join(extra)}" if extra else ""))
        if unlike or not objects:
            status = 1
    return status


# ------------------------------------------------------------------------------------------------
# ELF reading: just what this check needs (64-bit little-endian x86-64 objects and executables).

SHT_SYMTAB, SHT_RELA, SHT_NOBITS = 2, 4, 8
STT_FUNC = 2
STB_GLOBAL, STB_WEAK = 1, 2
SHN_UNDEF, SHN_LORESERVE = 0, 0xff00


class Elf:
    def __init__(self, data):
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise ValueError("not a 64-bit little-endian ELF file")
        self.data = data
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3a)
        self.sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
        names = self.sections[shstrndx]
        self.section_names = [self._string(names[4], s[0]) for s in self.sections]

    def _string(self, table_offset, index):
        start = table_offset + index
        return self.data[start:self.data.index(b"\0", start)].decode("utf-8", "replace")

    def functions(self):
        """(name, section index, value, size) of every global or weak function defined here."""
        for section in self.sections:
            if section[1] != SHT_SYMTAB:
                continue
            strings = self.sections[section[6]][4]
            for (name, info, _other, shndx, value, size) in struct.iter_unpack("<IBBHQQ", self.data[section[4]:section[4] + section[5]]):
                if info & 0xf == STT_FUNC and info >> 4 in (STB_GLOBAL, STB_WEAK) \
                        and shndx != SHN_UNDEF and shndx < SHN_LORESERVE and size > 0:
                    yield self._string(strings, name), shndx, value, size

    def section_bytes(self, index):
        section = self.sections[index]
        if section[1] == SHT_NOBITS:
            return b""
        return self.data[section[4]:section[4] + section[5]]

    def relocations(self):
        """section index -> sorted [(offset, type)] of the relocations applied to it."""
        applied = collections.defaultdict(list)
        for section in self.sections:
            if section[1] != SHT_RELA:
                continue
            target = section[7]
            for offset, info, _addend in struct.iter_unpack("<QQq", self.data[section[4]:section[4] + section[5]]):
                applied[target].append((offset, info & 0xffffffff))
        for entries in applied.values():
            entries.sort()
        return applied

    def bytes_at(self, address, size):
        """The file's bytes of `size` at virtual `address` (an executable's loaded sections)."""
        for section in self.sections:
            start = section[3]
            if section[1] != SHT_NOBITS and start <= address and address + size <= start + section[5] and start:
                at = section[4] + address - start
                return self.data[at:at + size]
        return None


# The bytes each x86-64 relocation type fills in, as (first, end) around its offset. The types a
# linker may relax rewrite the instruction around the field as well (a load from the global
# offset table becomes a lea or an immediate move, a thread-local access of the general or local
# dynamic model a direct one): those mask the instruction whole.
FIELDS = {
    1: (0, 8), 2: (0, 4), 3: (0, 4), 4: (0, 4), 10: (0, 4), 11: (0, 4), 12: (0, 2), 13: (0, 2),
    14: (0, 1), 15: (0, 1), 21: (0, 4), 23: (0, 4), 24: (0, 8), 25: (0, 8), 26: (0, 4), 32: (0, 4),
    33: (0, 8),
    9: (-3, 4),    # GOTPCREL
    41: (-2, 4),   # GOTPCRELX
    42: (-3, 4),   # REX_GOTPCRELX
    22: (-3, 4),   # GOTTPOFF: initial-exec to local-exec
    19: (-4, 12),  # TLSGD: the 16-byte general-dynamic sequence with its call
    20: (-3, 10),  # TLSLD: the local-dynamic sequence with its call
    34: (-3, 4),   # GOTPC32_TLSDESC
    35: (0, 2),    # TLSDESC_CALL
}


def masked(code, relocations, start, size):
    """`code` with the bytes the relocations in [start, start + size) fill in set to zero, and the
    mask as a list of (first, end) within the function."""
    code = bytearray(code)
    mask = []
    # relocations are sorted by offset: find the first one inside the function by bisection
    lo, hi = 0, len(relocations)
    while lo < hi:
        mid = (lo + hi) // 2
        if relocations[mid][0] < start:
            lo = mid + 1
        else:
            hi = mid
    for offset, kind in relocations[lo:]:
        if offset >= start + size:
            break
        first, end = FIELDS.get(kind, (0, 4))
        first = max(0, offset - start + first)
        end = min(size, offset - start + end)
        code[first:end] = bytes(end - first)
        mask.append((first, end))
    return bytes(code), tuple(mask)


def apply_mask(code, mask):
    code = bytearray(code)
    for first, end in mask:
        code[first:end] = bytes(end - first)
    return bytes(code)


def archive_members(path):
    """(member name, bytes) of every object in a GNU ar archive."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"!<arch>\n":
        raise ValueError(f"{path} is no ar archive")
    at, long_names = 8, b""
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip()
        size = int(header[48:58].decode().strip())
        body = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        if name == "//":
            long_names = body
        elif name in ("/", "/SYM64/"):
            continue
        else:
            if name.startswith("/") and name[1:].isdigit():
                start = int(name[1:])
                name = long_names[start:long_names.index(b"/\n", start)].decode()
            yield name.rstrip("/"), body


def library_copies(archive):
    """name -> [(masked bytes, mask)] of each copy of each global or weak function the library's
    members define, and the names compiled from our own sources (not JUCE's module files)."""
    copies, ours = collections.defaultdict(list), set()
    for member, body in archive_members(archive):
        elf = Elf(body)
        relocations = elf.relocations()
        for name, shndx, value, size in elf.functions():
            code = elf.section_bytes(shndx)[value:value + size]
            copies[name].append(masked(code, relocations.get(shndx, []), value, size))
            if not member.startswith("juce_"):
                ours.add(name)
    return copies, ours


def describe_difference(binary_path, elf, name, address, size, copy):
    """(offset of the first differing byte, the binary's instruction that holds it). The function
    is disassembled from its start, where the instructions begin."""
    code = apply_mask(elf.bytes_at(address, size), copy[1])
    first = next((i for i in range(size) if code[i] != copy[0][i]), size)
    disassembly = subprocess.run(
        ["objdump", "-d", "--no-show-raw-insn", f"--start-address={address}",
         f"--stop-address={min(address + size, address + first + 16)}", binary_path],
        capture_output=True, text=True).stdout.strip().splitlines()
    instructions = [line.strip() for line in disassembly if line[:1] == " " and ":" in line]
    held = [line for line in instructions if int(line.split(":", 1)[0], 16) <= address + first]
    return first, held[-1:]


def check_code(tree, binaries):
    archives = glob.glob(os.path.join(tree, "VarnAmp_artefacts", "*", "*_SharedCode.a"))
    if len(archives) != 1:
        print(f"no single library archive under {tree}: {archives}", file=sys.stderr)
        return 1
    copies, ours = library_copies(archives[0])
    status = 0
    for binary in binaries:
        path = os.path.join(tree, binary if "/" in binary else os.path.join("tests", binary))
        if not os.path.exists(path):
            print(f"{binary}: not built in {tree}", file=sys.stderr)
            status = 1
            continue
        with open(path, "rb") as f:
            elf = Elf(f.read())
        held = held_ours = 0
        differ = []
        for name, _shndx, address, size in elf.functions():
            library = copies.get(name)
            if library is None:
                continue
            held += 1
            held_ours += name in ours
            code = elf.bytes_at(address, size)
            if code is None or not any(len(c) == size and apply_mask(code, mask) == c for c, mask in library):
                differ.append((name, address, size, library))
        print(f"code: {binary}: {held} functions of the library ({held_ours} compiled from our sources), "
              f"{len(differ)} differ from every copy of the library's")
        for name, address, size, library in differ[:20]:
            demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
            same_size = [c for c in library if len(c[0]) == size]
            if not same_size:
                print(f"   {demangled}: {size:#x} bytes, the library's "
                      f"{', '.join(hex(len(c[0])) for c in library)}")
                continue
            first, instructions = describe_difference(path, elf, name, address, size, same_size[0])
            print(f"   {demangled}: differs at byte {first:#x} of {size:#x}: {' | '.join(instructions)}")
        if held == 0 or differ:
            status = 1
    return status


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tree, binaries = sys.argv[1], sys.argv[2:]
    flags = check_flags(tree, {os.path.basename(b) for b in binaries} | {"varn_test_support"})
    code = check_code(tree, binaries)
    return 1 if flags or code else 0


if __name__ == "__main__":
    sys.exit(main())

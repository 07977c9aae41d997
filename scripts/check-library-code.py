#!/usr/bin/env python3
"""Checks that a test binary runs the library's own machine code.

An inline function or template instance is compiled into every object that uses it, and the
linker keeps one copy: a test object compiled at another optimisation level than the library
would otherwise lend its copy to the library's own callers. For every function that a member of
the library's archive defines with global or weak linkage and that the binary holds, the
binary's copy must have the size of one of the library's copies. Prints the counts and each
function that differs; exits 1 when one does.

    check-library-code.py BUILD_TREE BINARY...   (binaries by name, under BUILD_TREE/tests)
"""
import glob
import os
import subprocess
import sys


def text_symbols(*nm_arguments):
    """(where, size, name) of every global or weak function nm lists."""
    out = subprocess.run(["nm", "--defined-only", "-S", *nm_arguments], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.rsplit(None, 3)
        if len(fields) == 4 and fields[2] in ("T", "W"):
            yield fields[0], int(fields[1], 16), fields[3]


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tree, binaries = sys.argv[1], sys.argv[2:]
    archives = glob.glob(os.path.join(tree, "VarnAmp_artefacts", "*", "*_SharedCode.a"))
    if len(archives) != 1:
        print(f"no single library archive under {tree}: {archives}", file=sys.stderr)
        return 2
    sizes, ours = {}, set()
    for where, size, name in text_symbols("-A", archives[0]):
        # nm -A: "<archive>:<member>:<address>"; JUCE's own modules compile as juce_<module>.cpp.
        member = where.rsplit(":", 2)[1]
        sizes.setdefault(name, set()).add(size)
        if not member.startswith("juce_"):
            ours.add(name)

    status = 0
    for binary in binaries:
        path = os.path.join(tree, "tests", binary)
        if not os.path.exists(path):
            print(f"{binary}: not built in {tree}", file=sys.stderr)
            status = 1
            continue
        held = differ = held_ours = 0
        for _, size, name in text_symbols(path):
            if name not in sizes:
                continue
            held += 1
            held_ours += name in ours
            if size not in sizes[name]:
                differ += 1
                if differ <= 20:
                    demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()
                    print(f"   {binary}: {demangled}: {size:#x} bytes, the library's "
                          f"{', '.join(hex(s) for s in sorted(sizes[name]))}")
        print(f"{binary}: {held} functions of the library ({held_ours} compiled from our sources), "
              f"{differ} differ from the library's copy")
        if held == 0 or differ:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())

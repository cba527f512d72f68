#!/usr/bin/env python3
"""Fails when a strong global symbol is defined by more than one of the given shared libraries.

The kernel, the network library and the program's modules are linked apart; a function defined in
two of them links without complaint, and which copy a caller reaches depends on load order. Vague
linkage (inline functions, templates, type information: nm's W, V, u) may be defined in each.
"""
import subprocess
import sys
from collections import defaultdict

STRONG = {"T", "D", "B", "R"}


def defined(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in STRONG:
            names.add(parts[2])
    return names


def main(libraries):
    owners = defaultdict(list)
    for library in libraries:
        for name in defined(library):
            owners[name].append(library)
    twice = sorted(name for name, where in owners.items() if len(where) > 1)
    if not twice:
        print(f"no symbol defined twice in {len(libraries)} libraries")
        return 0
    demangled = subprocess.run(["c++filt"], input="\n".join(twice), capture_output=True, text=True,
                               check=True).stdout.splitlines()
    for name, readable in zip(twice, demangled):
        print(f"{readable}: defined in {', '.join(owners[name])}")
    return 1


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: check_one_definition.py LIBRARY LIBRARY...")
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes the kernel's case tables from the Unicode character data of the running Python.

    tools/unicode_case_tables.py            rewrite Lib/Os/OsCaseTables.h and the test fixture
    tools/unicode_case_tables.py --check    exit 1 when either differs from what would be written

The tables are committed, so that case folding is the same on every machine whatever its
locales. Every code point maps to one code point:
- lower case: the single character of str.lower; where str.lower gives more than one (only
  U+0130, whose full mapping is U+0069 U+0307), its first character, which is the simple mapping;
- upper case: the single character of str.upper; where str.upper gives more than one, the single
  title-case character whose lower case is the code point (the Greek letters with
  ypogegrammeni, U+1F80 to U+1FF3), else the code point itself (U+00DF, the ligatures, ...);
- surrogates map to themselves.

The case classes, one bit per code point in blocks of 256 (surrogates in neither):
- upper case: the Uppercase property (str.isupper of the character) or a lower-case mapping above
  that differs from the code point (the title-case letters);
- lower case: the Lowercase property (str.islower) or an upper-case mapping above that differs.

The fixture Lib/Unicode/test/data/PythonCaseBmp.txt is Python's own str.lower and str.upper of
every unit below 0x10000 that they change, written as they come (more than one character
included): the tests compare the kernel's case functions with it.
"""

import argparse
import os
import sys
import unicodedata

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(TOP, "Lib", "Os", "OsCaseTables.h")
FIXTURE = os.path.join(TOP, "Lib", "Unicode", "test", "data", "PythonCaseBmp.txt")

CODE_POINTS = 0x110000
SHIFT = 8
BLOCK = 1 << SHIFT


def is_surrogate(c):
    return 0xD800 <= c <= 0xDFFF


def to_lower(c):
    if is_surrogate(c):
        return c
    s = chr(c).lower()
    return ord(s[0])


def to_upper(c):
    if is_surrogate(c):
        return c
    ch = chr(c)
    s = ch.upper()
    if len(s) == 1:
        return ord(s)
    t = ch.title()
    if len(t) == 1 and t.lower() == ch:
        return ord(t)
    return c


def is_upper(c):
    return not is_surrogate(c) and (chr(c).isupper() or to_lower(c) != c)


def is_lower(c):
    return not is_surrogate(c) and (chr(c).islower() or to_upper(c) != c)


def shared_blocks(name, block_of):
    """An 8-bit index of every block of BLOCK code points into the distinct blocks (equal blocks
    stored once); the index's lines and the distinct blocks in order."""
    blocks = {}
    index = [blocks.setdefault(block_of(b), len(blocks)) for b in range(CODE_POINTS // BLOCK)]
    if len(blocks) > 256:
        sys.exit("too many distinct blocks for an 8-bit index")
    out = [f"inline constexpr u8 {name}Index[{len(index)}] = {{"]
    for i in range(0, len(index), 32):
        out.append("    " + ", ".join(str(x) for x in index[i:i + 32]) + ",")
    out.append("};")
    return out, sorted(blocks, key=blocks.get)


def two_stage_bits(name, predicate):
    """The predicate as bits in blocks of BLOCK code points (32 to a word)."""
    words = BLOCK // 32

    def block_of(b):
        bits = [0] * words
        for i in range(BLOCK):
            if predicate(b * BLOCK + i):
                bits[i // 32] |= 1 << (i % 32)
        return tuple(bits)

    out, blocks = shared_blocks(name, block_of)
    out.append(f"inline constexpr u32 {name}Bits[{len(blocks)}][{words}] = {{")
    for bits in blocks:
        out.append("    {" + ", ".join(f"0x{w:08X}" for w in bits) + "},")
    out.append("};")
    return out


def two_stage(name, mapping):
    """The mapping as deltas in blocks of BLOCK code points, equal blocks stored once."""
    out, blocks = shared_blocks(name, lambda b: tuple(mapping(c) - c for c in range(b * BLOCK, (b + 1) * BLOCK)))
    out.append(f"inline constexpr s32 {name}Deltas[{len(blocks)}][{BLOCK}] = {{")
    for deltas in blocks:
        out.append("    {")
        for i in range(0, BLOCK, 16):
            out.append("        " + ", ".join(str(x) for x in deltas[i:i + 16]) + ",")
        out.append("    },")
    out.append("};")
    return out


def tables_text():
    lines = [
        "// Case mappings of every Unicode code point as deltas in blocks of 256: the block of c is",
        "// Index[c >> 8], its delta Deltas[block][c & 0xFF]; the upper-case and lower-case classes as",
        "// bits in blocks of 256: bit c & 31 of Bits[Index[c >> 8]][(c & 0xFF) >> 5].",
        "// Written by tools/unicode_case_tables.py from the Unicode "
        f"{unicodedata.unidata_version} character data of Python "
        f"{sys.version_info.major}.{sys.version_info.minor}; do not edit.",
        "#pragma once",
        "",
        '#include "ZamtaBase/ZamtaBase.h"',
        "",
        "namespace OsCaseTables {",
        "",
        f"inline constexpr unsigned BlockShift = {SHIFT};",
        f"inline constexpr u32 CodePoints = 0x{CODE_POINTS:X};",
        "",
    ]
    lines += two_stage("Lower", to_lower)
    lines.append("")
    lines += two_stage("Upper", to_upper)
    lines.append("")
    lines += two_stage_bits("UpperClass", is_upper)
    lines.append("")
    lines += two_stage_bits("LowerClass", is_lower)
    lines += ["", "}  // namespace OsCaseTables", ""]
    return "\n".join(lines)


def fixture_text():
    lines = [
        f"# str.lower (L) and str.upper (U) of Python {sys.version_info.major}.{sys.version_info.minor} "
        f"(Unicode {unicodedata.unidata_version}) for every unit below 0x10000 they change:",
        "# the unit, L or U, the units of the result (hexadecimal).",
    ]
    for c in range(0x10000):
        ch = chr(c)
        for kind, result in (("L", ch.lower()), ("U", ch.upper())):
            if result != ch:
                lines.append(f"{c:04X} {kind} " + " ".join(f"{ord(r):04X}" for r in result))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = []
    for path, text in ((TABLES, tables_text()), (FIXTURE, fixture_text())):
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for path in stale:
        print(f"out of date: {os.path.relpath(path, TOP)}")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())

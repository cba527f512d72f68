#!/usr/bin/env python3
"""Writes the stored system dictionary of the profanity filter.

Reads a word list (UTF-8, one entry a line), keeps the entries that are a single word (a run of
word characters with nothing else on the line but surrounding blanks), and writes them one a line
with their ASCII letters rotated by 13 within A-Z and a-z, under a comment line.

    profanity_dictionary.py <word list> <output file>
"""

import os
import sys

ROTATION = 13


def is_word_char(c):
    o = ord(c)
    return not (o <= 0x2F or 0x3A <= o <= 0x40 or 0x5B <= o <= 0x60 or 0x7B <= o <= 0xA0)


def rotate(text, distance=ROTATION):
    out = []
    for c in text:
        if 'A' <= c <= 'Z':
            out.append(chr(ord('A') + (ord(c) - ord('A') + distance) % 26))
        elif 'a' <= c <= 'z':
            out.append(chr(ord('a') + (ord(c) - ord('a') + distance) % 26))
        else:
            out.append(c)
    return ''.join(out)


def single_words(lines):
    words = []
    for line in lines:
        entry = line.strip()
        if entry and not entry.startswith('#') and all(is_word_char(c) for c in entry):
            words.append(entry)
    return words


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding='utf-8') as f:
        words = single_words(f.read().split('\n'))
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    body = '# System dictionary (letters rotated)\n' + ''.join(rotate(w) + '\n' for w in words)
    temporary = argv[2] + '.tmp'
    with open(temporary, 'w', encoding='utf-8', newline='\n') as f:
        f.write(body)
    os.replace(temporary, argv[2])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

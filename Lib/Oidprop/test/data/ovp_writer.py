#!/usr/bin/env python3
"""An OVP writer with item tables, written separately from the client's code.

Prints 200 messages from a fixed pseudo-random list, one per line:
    <message bytes in hex> TAB type TAB oid TAB subtree TAB node TAB value TAB version TAB flags
    TAB reason TAB makeIfNecessary TAB counter
Texts are the hex of their UTF-8 bytes, "-" for none (null).
"""
import random
import sys

INDEX_LIMIT = 4194304


class Table:
    def __init__(self, limit):
        self.items = []
        self.base = 0
        self.index = {}
        self.limit = limit
        self.additions = 0

    def add(self, item):
        i = self.base + len(self.items)
        self.items.append(item)
        self.index[item] = i
        while self.limit and len(self.items) > self.limit:
            old = self.items.pop(0)
            if self.index.get(old) == self.base:
                del self.index[old]
            self.base += 1
        self.additions += 1

    def find(self, item):
        return self.index.get(item)


class Writer:
    def __init__(self):
        self.strings = Table(1024)
        self.oids = Table(0)
        self.out = bytearray()

    def strings_usable(self):
        return self.strings.additions + 2 < INDEX_LIMIT

    def uint(self, v):
        if v < 64:
            self.out += bytes([v])
        elif v < 16384:
            self.out += bytes([0x40 | (v >> 8), v & 0xFF])
        elif v < 4194304:
            self.out += bytes([0x80 | (v >> 16), (v >> 8) & 0xFF, v & 0xFF])
        elif v < 16777216:
            self.out += bytes([0xC0]) + v.to_bytes(3, 'big')
        else:
            self.out += bytes([0xC1]) + v.to_bytes(4, 'big')

    def oid(self, oid):
        if self.oids.additions < INDEX_LIMIT:
            i = self.oids.find(oid)
            if i is not None:
                self.uint(i)
                return
            self.oids.add(oid)
        n = max(1, (oid.bit_length() + 7) // 8)
        self.out += bytes([0xE0 | (n - 1)]) + oid.to_bytes(n, 'big')

    def literal(self, text):
        b = text.encode('utf-8')
        self.out += bytes([0xE0 | (len(b) - 1)]) + b

    def string_index(self, s):
        if s is None:
            self.out += b'\x00'
            return True
        if s == '':
            self.out += b'\x01'
            return True
        if self.strings_usable():
            i = self.strings.find(s)
            if i is not None:
                self.uint(i + 2)
                return True
        return False

    def add(self, s):
        if self.strings_usable():
            self.strings.add(s)

    def path(self, p):
        if self.string_index(p):
            return
        parts = []
        at = 0
        while at < len(p):
            nxt = p.find('/', at + 1)
            end = len(p) if nxt < 0 else nxt
            parts.append(p[at:end])
            at = end
        found = [self.strings.find(c) if self.strings_usable() else None for c in parts]
        self.out += bytes([0xE0 | (len(parts) - 1)])
        for c, i in zip(parts, found):
            if i is not None:
                self.uint(i + 2)
            else:
                self.add(c)
                self.literal(c)
        if len(parts) > 1:
            self.add(p)

    def value(self, v):
        if self.string_index(v):
            return
        b = v.encode('utf-8')
        if len(b) < 32:
            self.add(v)
            self.literal(v)
        else:
            self.out += bytes([0xFF, len(b) - 1]) + b

    def message(self, m):
        self.out = bytearray([m['type']])
        t = m['type']
        if t == 11:
            self.uint(m['counter'])
        elif t == 12:
            self.path(m['subtree'])
        elif t == 13:
            self.value(m['value'])
        elif t == 14:
            self.oid(m['oid'])
        elif t == 15:
            self.out += bytes([m['flags']])
        elif t == 16:
            self.uint(m['version'])
        else:
            self.oid(m['oid'])
            self.path(m['subtree'])
            if t == 1:
                self.out += bytes([m['make']])
            elif t == 3:
                self.path(m['node'])
                self.value(m['value'])
                self.uint(m['version'])
            elif t == 4:
                self.out += bytes([m['reason']])
            elif t == 6:
                self.uint(m['version'])
                self.out += bytes([m['flags']])
            elif t in (7, 8):
                self.path(m['node'])
            elif t == 9:
                self.out += bytes([m['flags']])
        return bytes(self.out)


def text(s):
    return '-' if s is None else s.encode('utf-8').hex()


def main():
    rng = random.Random(52)
    oids = [0, 1, 42, 255, 256, 9001, 2 ** 40 + 7, 2 ** 64 - 1]
    subtrees = ['/p_preferences', '/n_activob/n_liveSectors', '/n_activob/n_participants', '/p_props',
                '/p_annots', '/p_caf\u00e9', '/']
    nodes = ['ui/color', 'load/depreciation', 'a', 'perf/counters/enabled', 'x/y/z', '', '\u00e9t\u00e9/b']
    values = [None, '', '1', 'blue', '\u00e9' * 10, 'v' * 40, 'w' * 31, 'z' * 256, 'x' * 32]
    types = [3] * 10 + [4, 5, 6, 7, 8, 9, 10, 1, 2, 11, 12, 13, 14, 15, 16]
    w = Writer()
    for _ in range(200):
        m = {'type': rng.choice(types), 'oid': 0, 'subtree': None, 'node': None, 'value': None, 'version': 0,
             'flags': 0, 'reason': 0, 'make': 0, 'counter': 0}
        t = m['type']
        if t <= 10 or t == 14:
            m['oid'] = rng.choice(oids)
        if t <= 10 or t == 12:
            m['subtree'] = rng.choice(subtrees)
        if t in (3, 7, 8):
            m['node'] = rng.choice(nodes)
        if t in (3, 13):
            m['value'] = rng.choice(values)
        if t in (3, 6, 16):
            m['version'] = rng.choice([0, 63, 64, 16383, 16384, 4194304, 5000000, 16777216, 2 ** 32 - 1])
        if t in (6, 9, 15):
            m['flags'] = rng.randrange(256)
        if t == 4:
            m['reason'] = rng.choice([3, 4, 5, 9])
        if t == 1:
            m['make'] = rng.randrange(2)
        if t == 11:
            m['counter'] = rng.choice([0, 300, 70000])
        data = w.message(m)
        fields = [data.hex(), str(t), str(m['oid']), text(m['subtree']), text(m['node']), text(m['value']),
                  str(m['version']), str(m['flags']), str(m['reason']), str(m['make']), str(m['counter'])]
        sys.stdout.write('\t'.join(fields) + '\n')


if __name__ == '__main__':
    main()

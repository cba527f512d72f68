#!/usr/bin/env python3
"""Independent model of an obstacle group's seeded layout: ISAAC (16-word arrays, seeded with
a = b = c = seed and zero result words), values in [a, b] as a + (b - a) * r / 4294967295, up to
50 position tries against the minimum spacing, then tilt X, tilt Z and spin from the first
generator and the tilt iterations from the second. Prints the expected poses as C++ table rows
(the exact bits of every double)."""
import re
import sys

M = 0xFFFFFFFF
SIZEL = 4
SIZE = 1 << SIZEL


class Isaac:
    def __init__(self, seed):
        self.a = self.b = self.c = seed & M
        self.rsl = [0] * SIZE
        self.mem = [0] * SIZE
        self._init()

    @staticmethod
    def _mix(s):
        a, b, c, d, e, f, g, h = s
        a ^= (b << 11) & M; d = (d + a) & M; b = (b + c) & M
        b ^= c >> 2; e = (e + b) & M; c = (c + d) & M
        c ^= (d << 8) & M; f = (f + c) & M; d = (d + e) & M
        d ^= e >> 16; g = (g + d) & M; e = (e + f) & M
        e ^= (f << 10) & M; h = (h + e) & M; f = (f + g) & M
        f ^= g >> 4; a = (a + f) & M; g = (g + h) & M
        g ^= (h << 8) & M; b = (b + g) & M; h = (h + a) & M
        h ^= a >> 9; c = (c + h) & M; a = (a + b) & M
        return [a, b, c, d, e, f, g, h]

    def _init(self):
        s = [0x9E3779B9] * 8
        for _ in range(4):
            s = self._mix(s)
        for src in (self.rsl, None):
            for i in range(0, SIZE, 8):
                for k in range(8):
                    s[k] = (s[k] + (self.rsl[i + k] if src is not None else self.mem[i + k])) & M
                s = self._mix(s)
                for k in range(8):
                    self.mem[i + k] = s[k]
        self._generate()
        self.count = SIZE

    def _generate(self):
        self.c = (self.c + 1) & M
        aa, bb = self.a, (self.b + self.c) & M
        mem = self.mem
        for i in range(SIZE):
            x = mem[i]
            sh = i & 3
            if sh == 0:
                aa ^= (aa << 13) & M
            elif sh == 1:
                aa ^= aa >> 6
            elif sh == 2:
                aa ^= (aa << 2) & M
            else:
                aa ^= aa >> 16
            aa = (aa + mem[(i + SIZE // 2) & (SIZE - 1)]) & M
            y = (mem[(x >> 2) & (SIZE - 1)] + aa + bb) & M
            mem[i] = y
            bb = (mem[(y >> (SIZEL + 2)) & (SIZE - 1)] + x) & M
            self.rsl[i] = bb
        self.a, self.b = aa, bb

    def next(self):
        if self.count == 0:
            self._generate()
            self.count = SIZE
        self.count -= 1
        return self.rsl[self.count]

    def between(self, a, b):
        return a + (b - a) * (self.next() / 4294967295.0)


def apply(v, q):
    """v.x right + v.y up + v.z back of the single-precision quaternion q, in doubles."""
    x, y, z, w = q
    rx, ry, rz = 1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + z * w), 2.0 * (x * z - y * w)
    ux, uy, uz = 2.0 * (x * y - z * w), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + x * w)
    bx, by, bz = 2.0 * (x * z + y * w), 2.0 * (y * z - x * w), 1.0 - 2.0 * (x * x + y * y)
    return (v[0] * rx + v[1] * ux + v[2] * bx, v[0] * ry + v[1] * uy + v[2] * by, v[0] * rz + v[1] * uz + v[2] * bz)


def layout(count, types, seed, wx, wz, min_space, max_tilt, max_spin, iterations, pos, quat):
    hx, hz = float(wx // 2), float(wz // 2)
    g1, g2 = Isaac(seed), Isaac(seed)
    s2 = float(min_space) * float(min_space)
    first = [t * count // types for t in range(types)]
    out = []
    for j in range(count):
        p = pos
        if count > 1:
            best, best_c, placed = pos, -1.0, False
            for _ in range(50):
                x = g1.between(-hx, hx)
                z = g1.between(-hz, hz)
                o = apply((x, 0.0, z), quat)
                cand = (pos[0] + o[0], pos[1] + o[1], pos[2] + o[2])
                close, too = hx * hz, False
                for q in out:
                    d = (cand[0] - q[0][0], cand[1] - q[0][1], cand[2] - q[0][2])
                    d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
                    if d2 < s2:
                        too = True
                        close = min(close, d2)
                if not too:
                    p, placed = cand, True
                    break
                if close >= best_c:
                    best_c, best = close, cand
            if not placed:
                p = best
            tx = g1.between(-max_tilt, max_tilt)
            tz = g1.between(-max_tilt, max_tilt)
            spin = g1.between(-max_spin, max_spin)
            for _ in range(iterations):
                v = g2.between(-max_tilt, max_tilt)
                if abs(v) < abs(tx):
                    tx = v
                v = g2.between(-max_tilt, max_tilt)
                if abs(v) < abs(tz):
                    tz = v
        else:
            tx = tz = spin = 0.0
        mtype = max(t for t in range(types) if first[t] <= j)
        out.append((p, spin, tx, tz, mtype))
    return first, out


def hexd(v):
    return float.hex(v)


CASES = {
    # name: count, types, seed, widthX, widthZ, minSpace, maxTilt, maxSpin, iterations, quaternion
    'Stock': (10, 3, 777, 40, 30, 0, 0, 180, 1, (0.0, float.fromhex('0x1.0907dcp-2'), 0.0, float.fromhex('0x1.ee8dd4p-1'))),
    'Crowded': (12, 2, 4242, 20, 21, 6, 30, 90, 3, (0.0, 0.0, 0.0, 1.0)),
}
POS = (10.0, 6000000.0, -20.0)

def rows(name):
    c = CASES[name]
    first, out = layout(*c[:9], POS, c[9])
    return first, [f'{{{hexd(p[0])}, {hexd(p[1])}, {hexd(p[2])}, {hexd(spin)}, {hexd(tx)}, {hexd(tz)}, {mt}}},'
                   for (p, spin, tx, tz, mt) in out]


def check(path):
    """The tables of the test file are the model's rows, in order."""
    text = open(path).read()
    bad = 0
    for name in CASES:
        m = re.search(r'k' + name + r'Poses\[\] = \{\n(.*?)\n\};', text, re.S)
        # Compared without white space (the formatter may wrap the rows).
        got = re.sub(r'\s+', '', m.group(1)) if m else ''
        want = re.sub(r'\s+', '', ''.join(rows(name)[1]))
        if got != want:
            print(f'{name}: the test table differs from the model', file=sys.stderr)
            bad = 1
    return bad


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        sys.exit(check(sys.argv[2]))
    for name in CASES:
        first, lines = rows(name)
        print(f'// {name}: first instances {first}')
        for line in lines:
            print('    ' + line)

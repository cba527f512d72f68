#!/usr/bin/env python3
"""Independent model of the terrain's block generation, written from the rules alone.

Writes the SHA-256 of the final heights and attributes of the blocks along three paths (levels 1
to 22 on faces 0, 3 and 5), without and with one test modification, to terrain_oracle_table.h.
Run by hand:  python3 terrain_oracle.py > terrain_oracle_table.h
"""

import hashlib
import struct

M32 = 0xFFFFFFFF
SIDE = 19
SEA = 10000000
DEFAULT_HEIGHT = 9800000


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


# --- ISAAC with 16-word arrays --------------------------------------------------------------

class Isaac16:
    SIZL = 4
    SIZE = 16

    def __init__(self, a, b, c):
        self.a, self.b, self.c = a & M32, b & M32, c & M32
        self.rsl = [0] * self.SIZE
        self.mem = [0] * self.SIZE
        s = [0x9E3779B9] * 8
        for _ in range(4):
            self._mix(s)
        for src in (self.rsl, None):
            for i in range(0, self.SIZE, 8):
                for k in range(8):
                    s[k] = (s[k] + (src[i + k] if src is not None else self.mem[i + k])) & M32
                self._mix(s)
                for k in range(8):
                    self.mem[i + k] = s[k]
        self._generate()
        self.count = self.SIZE

    @staticmethod
    def _mix(s):
        a, b, c, d, e, f, g, h = s
        a ^= (b << 11) & M32; d = (d + a) & M32; b = (b + c) & M32
        b ^= c >> 2;          e = (e + b) & M32; c = (c + d) & M32
        c ^= (d << 8) & M32;  f = (f + c) & M32; d = (d + e) & M32
        d ^= e >> 16;         g = (g + d) & M32; e = (e + f) & M32
        e ^= (f << 10) & M32; h = (h + e) & M32; f = (f + g) & M32
        f ^= g >> 4;          a = (a + f) & M32; g = (g + h) & M32
        g ^= (h << 8) & M32;  b = (b + g) & M32; h = (h + a) & M32
        h ^= a >> 9;          c = (c + h) & M32; a = (a + b) & M32
        s[:] = [a, b, c, d, e, f, g, h]

    def _generate(self):
        n, half = self.SIZE, self.SIZE // 2
        self.c = (self.c + 1) & M32
        a, b = self.a, (self.b + self.c) & M32
        m = self.mem
        for i in range(n):
            x = m[i]
            step = i % 4
            if step == 0:
                a ^= (a << 13) & M32
            elif step == 1:
                a ^= a >> 6
            elif step == 2:
                a ^= (a << 2) & M32
            else:
                a ^= a >> 16
            a = (a + m[(i + half) % n]) & M32
            y = (m[(x >> 2) % n] + a + b) & M32
            m[i] = y
            b = (m[(y >> (self.SIZL + 2)) % n] + x) & M32
            self.rsl[i] = b
        self.a, self.b = a, b

    def next(self):
        if self.count == 0:
            self._generate()
            self.count = self.SIZE
        self.count -= 1
        return self.rsl[self.count]


def random_table():
    rnd = Isaac16(38, 38, 38)
    words = []
    for _ in range(1024):
        rnd.next()
        words.append(rnd.next())
    return words


TABLE = random_table()

TYPES = [
    [0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 5, 7, 7, 7, 7, 7, 5],
    [0, 0, 0, 0, 0, 0, 2, 5, 7, 7, 10, 20, 20, 20, 10, 10, 5, 5],
    [0, 0, 0, 0, 0, 0, 10, 20, 20, 30, 40, 50, 60, 50, 40, 30, 20, 10],
    [0, 0, 0, 0, 0, 0, 30, 40, 50, 60, 70, 60, 50, 40, 30, 30, 20, 10],
]


def bump_bytes(t, diameter, grade, weight):
    e, s = 18, 2.0223377466201784
    while diameter < s and e < 26:
        s /= 2.0
        e += 1
    base = [0.5, 0.65, 0.8, 0.9][t]
    out = []
    for k in range(17, 27):
        if k < e:
            f = 1.0
            for _ in range(e - k):
                f *= 0.75
            if k == 17:
                f *= 2.0
        elif k == e:
            f = 1.0
        else:
            f = 1.0
            for _ in range(k - e):
                f *= base
        out.append(min(int(grade * (weight * f) * 127.0), 121))
    return out


BUMPS = bump_bytes(3, 1.12, 0.2, 1.0)  # every flora at its default


def roughness(attr, level):
    t = TYPES[attr & 3]
    if level < 17:
        return t[level]
    if level == 17:
        return (t[17] + BUMPS[0]) >> 1
    return BUMPS[min(level - 17, 9)]


def rem(v, m):
    q = abs(v) // m
    return v - m * q if v >= 0 else v + m * q


def corner_seeds(x, y, level, face):
    d = face + 6 * level
    rx0 = rem(s32(x * 33317), 36643)
    rx1 = rem(s32((x + 1) * 33317), 36643)
    ry0 = rem(s32(y * 25037), 55337)
    ry1 = rem(s32((y + 1) * 25037), 55337)
    return [rx0 + ry0 + d, rx1 + ry0 + d, rx0 + ry1 + d, rx1 + ry1 + d]


def displacement(r, level, w, avg):
    d = (((r * 6928203) & M32) >> 12) * 1000 & M32
    d = ((d >> (level - 1)) * (w & 31) & M32) >> 5
    d = min(d, 2000000)
    if avg < SEA:
        d >>= 2
    return -d if w & 0x20 else d


def asr(v, n):
    return s32(v) >> n


def curv_term(v):
    return s32(v * 70) >> 7


def default_record():
    return {'h': [DEFAULT_HEIGHT] * 361, 'a': [0] * 361, 'cx': [0] * 361, 'cy': [0] * 361}


def refine(parent, x, y, level, face):
    last = (1 << level) - 1
    top, bottom, left, right = y == 0, y == last, x == 0, x == last
    a, b = 8 * (x & 1), 8 * (y & 1)
    seeds = corner_seeds(x, y, level, face)

    def word(i, j):
        q = (1 if i >= 16 else 0) + (2 if j >= 16 else 0)
        return TABLE[(seeds[q] + 16 * (j % 16) + (i % 16)) & 1023]

    P = lambda c, r: r * SIDE + c
    ph, pa, pcx, pcy = parent['h'], parent['a'], parent['cx'], parent['cy']
    h, at, cx, cy = [0] * 361, [0] * 361, [0] * 361, [0] * 361
    for j in range(SIDE):
        for i in range(SIDE):
            c, r = a + i // 2, b + j // 2
            n00, n10, n01, n11 = pa[P(c, r)], pa[P(c + 1, r)], pa[P(c, r + 1)], pa[P(c + 1, r + 1)]
            w = word(i, j)
            s, t = (w >> 1) & 127, (w >> 8) & 127
            io, jo = i % 2 == 1, j % 2 == 1
            if io and jo:
                v = n11
            elif io:
                v = n10 if s < 64 else (n00 if t > 84 else (n01 if t <= 42 else n11))
            elif jo:
                v = n01 if s < 64 else (n00 if t > 84 else (n11 if t <= 42 else n10))
            else:
                v = n00 if s < 64 else (n01 if t > 84 else (n11 if t <= 42 else n10))
            at[P(i, j)] = v

    def keep(avg, value):
        value &= M32
        return avg if avg < SEA and value >= SEA else value

    for j in range(0, SIDE, 2):
        for i in range(0, SIDE, 2):
            if (top and j == 0) or (bottom and j == 18) or (left and i == 0) or (right and i == 18):
                h[P(i, j)] = DEFAULT_HEIGHT
                continue
            c, r = a + i // 2, b + j // 2
            avg = ((ph[P(c, r)] + ph[P(c + 1, r)] + ph[P(c, r + 1)] + ph[P(c + 1, r + 1)]) & M32) >> 2
            rough = roughness(at[P(i, j)], level)
            value = avg + displacement(rough, level, word(i, j), avg) if rough > 0 else avg
            h[P(i, j)] = keep(avg, value)

    for j in range(SIDE):
        for i in range(SIDE):
            c, r = a + i // 2, b + j // 2
            io, jo = i % 2 == 1, j % 2 == 1
            if io and jo:
                h[P(i, j)] = ph[P(c + 1, r + 1)]
            elif io:
                if (top and j == 0) or (bottom and j == 18):
                    h[P(i, j)] = DEFAULT_HEIGHT
                else:
                    avg = ((h[P(i - 1, j)] + h[P(i + 1, j)] + ph[P(c + 1, r)] + ph[P(c + 1, r + 1)]) & M32) >> 2
                    if (j == 0 and b == 0) or (j == 16 and b != 0):
                        term = curv_term(pcy[P(c + 1, r + 1)])
                    else:
                        term = curv_term(pcy[P(c + 1, r)])
                        if not ((j == 2 and b == 0) or (j == 18 and b != 0)):
                            term += curv_term(pcy[P(c + 1, r + 1)])
                    value = avg + term
                    rough = roughness(at[P(i, j)], level)
                    if rough > 0:
                        value += displacement(rough, level, word(i, j), avg)
                    h[P(i, j)] = keep(avg, value)
            elif jo:
                if (left and i == 0) or (right and i == 18):
                    h[P(i, j)] = DEFAULT_HEIGHT
                else:
                    avg = ((h[P(i, j - 1)] + h[P(i, j + 1)] + ph[P(c, r + 1)] + ph[P(c + 1, r + 1)]) & M32) >> 2
                    if (i == 0 and a == 0) or (i == 16 and a != 0):
                        term = curv_term(pcx[P(c + 1, r + 1)])
                    else:
                        term = curv_term(pcx[P(c, r + 1)])
                        if not ((i == 2 and a == 0) or (i == 18 and a != 0)):
                            term += curv_term(pcx[P(c + 1, r + 1)])
                    value = avg + term
                    rough = roughness(at[P(i, j)], level)
                    if rough > 0:
                        value += displacement(rough, level, word(i, j), avg)
                    h[P(i, j)] = keep(avg, value)
            if i >= 2:
                cx[P(i - 1, j)] = asr((h[P(i - 1, j)] - (((h[P(i - 2, j)] + h[P(i, j)]) & M32) >> 1)), 1)
            if j >= 2:
                cy[P(i, j - 1)] = asr((h[P(i, j - 1)] - (((h[P(i, j - 2)] + h[P(i, j)]) & M32) >> 1)), 1)
    return {'h': h, 'a': at, 'cx': cx, 'cy': cy}


# --- The test modification --------------------------------------------------------------------
# Level 12, samples x0..x1, y0..y1 (inclusive) of that level around a point; it raises every
# covered sample by 150 m and makes it Hills with flora 5.

MOD_LEVEL = 12


class TestMod:
    def __init__(self, face, px, py):
        sx, sy = px >> (26 - MOD_LEVEL), py >> (26 - MOD_LEVEL)
        self.face = face
        self.x0, self.x1, self.y0, self.y1 = sx - 20, sx + 20, sy - 20, sy + 20

    def covered(self, bx, by, level, i, j):
        X, Y = 16 * bx + i - 1, 16 * by + j - 1
        if level >= MOD_LEVEL:
            X, Y = X >> (level - MOD_LEVEL), Y >> (level - MOD_LEVEL)
        else:
            X, Y = X << (MOD_LEVEL - level), Y << (MOD_LEVEL - level)
        return self.x0 <= X <= self.x1 and self.y0 <= Y <= self.y1

    def coverage(self, bx, by, level):
        return [self.covered(bx, by, level, k % SIDE, k // SIDE) for k in range(361)]

    def apply(self, rec, bx, by, level):
        for k in range(361):
            if self.covered(bx, by, level, k % SIDE, k // SIDE):
                rec['h'][k] = (rec['h'][k] + 150000) & M32
                rec['a'][k] = 2 | (5 << 2)


def rect_from_blocks(bx, by, wide, high, border):
    r = [16 * bx, 16 * by, 16 * wide, 16 * high]
    if border:
        r = [r[0] - 1, r[1] - 1, r[2] + 3, r[3] + 3]
    return r


def overlap(a, alevel, b, blevel):
    """Overlap of rectangle a at alevel with b at blevel: None or (x0, y0, x1, y1) at b's level."""
    d = alevel - blevel
    out = []
    for start, size in ((a[0], a[2]), (a[1], a[3])):
        end = start + size
        if d >= 0:
            s, e = -((-start) >> d), end >> d
            if s == e and start & ((1 << d) - 1) == 0:
                e += 1
        else:
            s, e = start << -d, end << -d
        out.append((s, e))
    (sx, ex), (sy, ey) = out
    if not (sx <= b[0] + b[2] and ex >= b[0] and sy <= b[1] + b[3] and ey >= b[1]):
        return None
    return (max(sx, b[0]), max(sy, b[1]), min(ex, b[0] + b[2]), min(ey, b[1] + b[3]))


def registration_level(mod):
    """The level of the blocks the modification is registered at."""
    fx, fy = mod.x0 >> 4, mod.y0 >> 4
    ex, ey = (mod.x1 >> 4) - fx, (mod.y1 >> 4) - fy
    a = rect_from_blocks(fx, fy, ex, ey, False)
    level, s = MOD_LEVEL, max(ex, ey)
    while level > 0:
        d = MOD_LEVEL - level
        s = max(s, 1)
        b = rect_from_blocks(fx >> d, fy >> d, s, s, True)
        o = overlap(a, MOD_LEVEL, b, level)
        if o is None or o[2] <= o[0] or o[3] <= o[1]:
            level += 1
            break
        s //= 2
        level -= 1
    return level, a


def blocks_of(mod):
    """The blocks at the registration level that the modification is registered at."""
    level, a = registration_level(mod)
    d = MOD_LEVEL - level
    cx, cy, last = (mod.x0 >> 4) >> d, (mod.y0 >> 4) >> d, (1 << level) - 1
    out = []
    for y in range(cy - 1, cy + 2):
        for x in range(cx - 1, cx + 2):
            if 0 <= x <= last and 0 <= y <= last:
                if overlap(a, MOD_LEVEL, rect_from_blocks(x, y, 1, 1, True), level) is not None:
                    out.append((x, y, level))
    return out


def mod_touches(mod, bx, by, level):
    """Whether the block lists the modification among its candidates (along one path)."""
    reg_level, a = registration_level(mod)
    if level < reg_level:
        return False
    sample_rect = [mod.x0, mod.y0, mod.x1 - mod.x0, mod.y1 - mod.y0]
    return overlap(sample_rect, MOD_LEVEL, rect_from_blocks(bx, by, 1, 1, True), level) is not None


def gather(mod, bx, by, level, base_only):
    """Applied list (0 or 1 modification) and whether its coverage is full."""
    if mod is None or not mod_touches(mod, bx, by, level):
        return False, False
    if base_only and MOD_LEVEL > level:
        return False, False
    if MOD_LEVEL <= level:
        d = level - MOD_LEVEL
        ax, ay = bx >> d, by >> d
        coarse = mod.coverage(ax, ay, MOD_LEVEL)
        cover = []
        for k in range(361):
            i, j = k % SIDE, k // SIDE
            X = ((16 * bx + i - 1) >> d) - 16 * ax + 1
            Y = ((16 * by + j - 1) >> d) - 16 * ay + 1
            cover.append(0 <= X < SIDE and 0 <= Y < SIDE and coarse[Y * SIDE + X])
    else:
        cover = mod.coverage(bx, by, level)
    if not any(cover):
        return False, False
    return True, all(cover)


def build(parent_base, bx, by, level, face, applied, full):
    if level == 0:
        rec = default_record()
    elif full:
        rec = default_record()
    else:
        rec = refine(parent_base, bx, by, level, face)
    if applied:
        mod.apply(rec, bx, by, level)
    return rec


def path_hashes(face, px, py, with_mod):
    global mod
    mod = TestMod(face, px, py) if with_mod else None
    base = default_record()  # the root, level 0
    applied, full = gather(mod, 0, 0, 0, True)
    if applied:
        base = build(None, 0, 0, 0, face, applied, full)
    out = []
    for level in range(1, 23):
        bx, by = px >> (30 - level), py >> (30 - level)
        if bx == 1 << level:
            bx -= 1
        if by == 1 << level:
            by -= 1
        applied, full = gather(mod, bx, by, level, True)
        child_base = build(base, bx, by, level, face, applied, full)
        final_applied, final_full = gather(mod, bx, by, level, False)
        if final_applied and MOD_LEVEL > level:
            final = build(base, bx, by, level, face, final_applied, final_full)
        else:
            final = child_base
        blob = struct.pack('<361I', *final['h']) + struct.pack('<361H', *final['a'])
        out.append(hashlib.sha256(blob).hexdigest())
        base = child_base
    return out


PATHS = [(0, 0x12345678 & 0x3FFFFFFF, 0x0ABCDEF1), (3, 0x3FFFFFFF, 0x20000000 + 12345), (5, 5, 7)]

mod = None

if __name__ == '__main__':
    print('// Written by terrain_oracle.py (run by hand); SHA-256 of the final heights (361 x u32 LE)')
    print('// and attributes (361 x u16 LE) of the blocks at levels 1 to 22 along each path.')
    print('#pragma once')
    print()
    print('struct OraclePath')
    print('{')
    print('    int face;')
    print('    int x;')
    print('    int y;')
    print('    bool withMod;')
    print('    const char* sha[22];')
    print('};')
    print()
    print('inline const OraclePath OraclePaths[] = {')
    for face, px, py in PATHS:
        for with_mod in (False, True):
            hashes = path_hashes(face, px, py, with_mod)
            print('    {%d, 0x%08X, 0x%08X, %s, {' % (face, px, py, 'true' if with_mod else 'false'))
            for h in hashes:
                print('        "%s",' % h)
            print('    }},')
    print('};')

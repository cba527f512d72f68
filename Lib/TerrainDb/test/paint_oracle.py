#!/usr/bin/env python3
"""Independent model of terrain texture colours, written from the painting rules alone.

Computes sample colours (snow, shore, water, land lit by slope), their 16-bit and 32-bit texels,
colour ramps resampled from a generated image, the palettising of a generated 128 x 128 image,
and art map texels chosen by the tile hash, into paint_oracle_table.h.
Run by hand:  python3 paint_oracle.py > paint_oracle_table.h
"""

import hashlib
import struct

from terrain_oracle import TABLE, s32

M32 = 0xFFFFFFFF
SEA = 10000000


def ch(c, i):
    return (c >> (16 - 8 * i)) & 0xFF


def rgb(r, g, b):
    return (r << 16) | (g << 8) | b


# --- ramps ----------------------------------------------------------------------------------

RAMP_LENGTHS = [5, 128, 7, 3]


def ramp_pixel(row, i):
    c = rgb((row * 50 + i * 37) & 0xFF, (i * 91 + 13) & 0xFF, (row * 17 + i * 5) & 0xFF)
    assert c != 0xFFFFFF
    return c


def ramp(row):
    n = RAMP_LENGTHS[row]
    out = []
    for v in range(128):
        w = v * n / 128.0
        i = int(w)
        f = int((w - i) * 256)
        a = ramp_pixel(row, i)
        b = ramp_pixel(row, 0 if i == n - 1 else i + 1)
        out.append(rgb(*[((ch(a, k) * (256 - f) + ch(b, k) * f) >> 8) for k in range(3)]))
    return out


RAMPS = [ramp(r) for r in range(len(RAMP_LENGTHS))]

# --- sample colours -------------------------------------------------------------------------

# flora index: (min slope, max slope, ambient, diffuse, opacity, ramp row, height range)
FLORA = {
    0: (4, 225, (20, 20, 20), (235, 235, 235), 128, 0, 1000.0),
    1: (0, 255, (10, 40, 70), (200, 150, 100), 0, 2, 50.0),
}


def height_shift(range_m):
    v = int(range_m * 1000)
    s = 0
    while v > 128:
        v >>= 1
        s += 1
    return s


def slope(h00, h10, h01, h11, level):
    m = ((h00 + h10 + h01 + h11) & M32) >> 2
    d = lambda a, b: s32(a - b)
    g = (max(d(h10, h00), 0) >> 1) + abs(d(h11, m)) + abs(d(h01, m)) + abs(d(h10, m)) + abs(d(h00, m))
    return g << (level - 24) if level > 24 else g >> (24 - level)


def water_color(L, water, level):
    if not water:
        return 0x206080
    if level < 19:
        return 0x7FADE0
    if L >= 0:
        return 0xE8D0A8
    if L < -32768:
        return 0x898869
    k = (-L) >> 7
    return rgb((0xE800 - 95 * k) >> 8, (0xD000 - 72 * k) >> 8, (0xA800 - 63 * k) >> 8)


def colour(flora, h, level, water, art=0xFFFFFF):
    mn, mx, amb, dif, o, row, rng = FLORA[flora]
    g = max(min(slope(*h, level), mx), mn)
    L = s32(h[0] - SEA)
    if L > 7300000:
        return rgb((255 - g // 2) & 0xFF, (255 - (g // 2) * 3 // 4) & 0xFF, (255 - g // 4) & 0xFF)
    if L < 500:
        p = water_color(L, water, level)
        return rgb(*[(ch(p, k) * (255 - g // 2)) >> 8 for k in range(3)])
    r0 = RAMPS[row][(L >> height_shift(rng)) & 127] if row < len(RAMPS) else 0xFFFFFF
    out = []
    for k in range(3):
        light = min(amb[k] * 256 + dif[k] * (255 - g), 65535)
        out.append((((ch(r0, k) * (256 - o) + ch(art, k) * o) * light) >> 24) & 0xFF)
    return rgb(*out)


def texel16(c):
    r, g, b = ch(c, 0), ch(c, 1), ch(c, 2)
    return ((r & 0xF8) << 8) | ((g & 0xF8) << 3) | ((b | 4) >> 2)


def texel32(c):
    return (0xFF << 24) | (ch(c, 2) << 16) | (ch(c, 1) << 8) | ch(c, 0)


def flat(h):
    return (h, h, h, h)


SAMPLES = [
    # name, flora, heights (h00, h10, h01, h11), level, water flag
    ("snow", 0, flat(SEA + 7300001), 20, True),
    ("not snow at 7300 m", 0, flat(SEA + 7300000), 20, True),
    ("shore at 0.499 m", 0, flat(SEA + 499), 19, True),
    ("land at 0.5 m", 0, flat(SEA + 500), 19, True),
    ("water at level 18", 0, flat(SEA - 1000), 18, True),
    ("water fading 1 m deep", 0, flat(SEA - 1000), 19, True),
    ("water fading 20 m deep", 0, flat(SEA - 20000), 21, True),
    ("water past 32.768 m", 0, flat(SEA - 40000), 19, True),
    ("no water flag", 0, flat(SEA - 1000), 20, False),
    ("steep snow", 0, (SEA + 7400000, SEA + 7400000 + 90000, SEA + 7400000 - 30000, SEA + 7400000 + 5000), 24, True),
    ("sloped land at level 22", 0, (SEA + 120000, SEA + 150000, SEA + 100000, SEA + 180000), 22, True),
    ("sloped land at level 26", 1, (SEA + 30000, SEA + 30400, SEA + 29800, SEA + 30100), 26, True),
    ("steep land held at max slope", 1, (SEA + 30000, SEA + 900000, SEA + 10000, SEA + 600000), 23, True),
    ("pure ramp, opacity 0", 1, flat(SEA + 2345678), 20, True),
    ("land below sea level shift", 1, flat(SEA + 77777), 17, False),
]

# --- palettising ----------------------------------------------------------------------------

SEED = [0x102030, 0xF0E0D0, 0x808080, 0x00FF00, 0x7A8B9C]


def image_pixel(x, y):
    return rgb((x * 2) & 0xFF, (y * 2) & 0xFF, ((x * y) >> 6) & 0xFF)


def dist(a, b):
    return sum((ch(a, k) - ch(b, k)) ** 2 for k in range(3))


def palettise():
    palette = list(SEED)
    entries = sorted([(c, i) for i, c in enumerate(palette)], key=lambda e: e[0])
    out = bytearray()
    for y in range(128):
        for x in range(128):
            p = image_pixel(x, y)
            exact = [e for e in entries if e[0] == p]
            if exact:
                out.append(exact[0][1])
                continue
            best, best_d = None, 0
            for c, i in entries:
                d = dist(c, p)
                if best is None or d < best_d:
                    best, best_d = i, d
            if len(palette) == 256 or best_d <= len(palette) // 4:
                out.append(best)
            else:
                palette.append(p)
                entries.append((p, len(palette) - 1))
                entries.sort(key=lambda e: e[0])
                out.append(len(palette) - 1)
    return bytes(out), palette


# --- art texels -----------------------------------------------------------------------------

ART_WIDTH, ART_MIPS, ART_SHIFT = 32, 6, 5
ART_AVERAGE = 0xABCDEF  # the first art map's average colour, used past its mips


def art_index(m, x, y):
    return (m * 40 + x * 7 + y * 3) & 0xFF


def art_color(a, m, x, y):
    # palette entry i of art map a is a << 16 | i
    return (a << 16) | art_index(m, x, y)


def art_texel(u, t, level, bx, by, mip_base):
    m = mip_base - level
    if m >= ART_MIPS:
        return ART_AVERAGE
    s = ART_SHIFT
    mask = (1 << s) - 1
    X = u + 16 * bx - 1
    Y = t + 16 * by - 1
    if m > 0:
        tx, ty = (X << m) >> s, (Y << m) >> s
        cx, cy = ((X << m) & mask) >> m, ((Y << m) & mask) >> m
    else:
        X >>= -m
        Y >>= -m
        m = 0
        tx, ty = X >> s, Y >> s
        cx, cy = X & mask, Y & mask
    d, e = tx & M32, ty & M32
    h = (d + (((e * e * 35) & M32) ^ ((d * d) & M32)) + e * ((e * d * 37 + 1) & M32)) & M32
    a = TABLE[h & 127] & 15
    return art_color(a, m, cx, cy)


ART_CASES = [
    # u, t, level, block x, block y, mip base
    (1, 1, 20, 5, 9, 24),
    (0, 0, 20, 0, 0, 24),
    (17, 5, 21, 123456, 654321, 24),
    (3, 16, 24, 7, 11, 24),
    (9, 2, 18, 40000, 3, 24),
    (4, 4, 23, 1 << 20, 77, 26),
    (12, 8, 26, 1 << 22, (1 << 22) + 5, 23),
    (2, 2, 17, 1000, 1000, 22),
]


def main():
    print("// Written by paint_oracle.py (run by hand): texture colours computed from the painting rules.")
    print("#pragma once\n")
    print("#include <cstdint>\n")
    print("struct OracleSample\n{\n    const char* name;\n    int flora;\n    uint32_t heights[4];\n"
          "    int level;\n    bool water;\n    uint32_t rgb;\n    uint16_t texel16;\n    uint32_t texel32;\n};\n")
    print("inline const OracleSample OracleSamples[] = {")
    for name, flora, h, level, water in SAMPLES:
        c = colour(flora, h, level, water)
        print('    {"%s", %d, {%du, %du, %du, %du}, %d, %s, 0x%06Xu, 0x%04Xu, 0x%08Xu},' %
              (name, flora, *h, level, "true" if water else "false", c, texel16(c), texel32(c)))
    print("};\n")
    print("inline const int OracleRampLengths[] = {%s};" % ", ".join(str(n) for n in RAMP_LENGTHS))
    print("inline const uint32_t OracleRamps[%d][128] = {" % len(RAMPS))
    for r in RAMPS:
        print("    {" + ", ".join("0x%06Xu" % c for c in r) + "},")
    print("};\n")
    indexes, palette = palettise()
    print("inline const uint32_t OraclePaletteSeed[] = {%s};" % ", ".join("0x%06Xu" % c for c in SEED))
    print("inline const int OraclePaletteCount = %d;" % len(palette))
    print('inline const char* const OraclePaletteIndexesSha = "%s";' % hashlib.sha256(indexes).hexdigest())
    print('inline const char* const OraclePaletteSha = "%s";\n' %
          hashlib.sha256(struct.pack("<%dI" % len(palette), *palette)).hexdigest())
    print("struct OracleArtTexel\n{\n    int u, t, level, blockX, blockY, mipBase;\n    uint32_t rgb;\n};\n")
    print("inline const OracleArtTexel OracleArtTexels[] = {")
    for u, t, level, bx, by, mb in ART_CASES:
        c = art_texel(u, t, level, bx, by, mb)
        print("    {%d, %d, %d, %d, %d, %d, 0x%06Xu}," % (u, t, level, bx, by, mb, c))
    print("};")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reference decodes of the DXT fixture blocks used by GraDdsTest.cpp, written from the block
rules alone (standard library only). Prints each block's 16 pixels for both decoders: the render
cores' words (0xAARRGGBB) and the raster decoder's bytes (R, G, B, A)."""
import struct

BLOCKS = {
    # name: (kind, bytes)
    "dxt1_white_black": ("DXT1", struct.pack("<HHBBBB", 0xFFFF, 0x0000, 0xE4, 0xE4, 0xE4, 0xE4)),
    "dxt1_equal": ("DXT1", struct.pack("<HHBBBB", 0x1234, 0x1234, 0xE4, 0x1B, 0x00, 0xFF)),
    "dxt1_less": ("DXT1", struct.pack("<HHBBBB", 0x8410, 0xF81F, 0xE4, 0x4E, 0xB1, 0x1B)),
    "dxt1_more": ("DXT1", struct.pack("<HHBBBB", 0xF81F, 0x07E0, 0x1B, 0xE4, 0x39, 0x93)),
    "dxt3_f0f0": ("DXT3", struct.pack("<HHHH", 0xF0F0, 0x1234, 0xFEDC, 0x0F0F)
                  + struct.pack("<HHBBBB", 0x1234, 0xF00F, 0xE4, 0x4E, 0xB1, 0x1B)),
    "dxt5_0_255": ("DXT5", bytes([0, 255]) + (int("".join(format(i % 8, "03b") for i in reversed(range(16))), 2)
                                             ).to_bytes(6, "little")
                   + struct.pack("<HHBBBB", 0x0000, 0xFFFF, 0xE4, 0xE4, 0xE4, 0xE4)),
    "dxt5_255_0": ("DXT5", bytes([255, 0]) + (int("".join(format(i % 8, "03b") for i in reversed(range(16))), 2)
                                             ).to_bytes(6, "little")
                   + struct.pack("<HHBBBB", 0xFFFF, 0x0000, 0x1B, 0x1B, 0x1B, 0x1B)),
    "dxt5_200_200": ("DXT5", bytes([200, 200]) + (int("".join(format(i % 8, "03b") for i in reversed(range(16))), 2)
                                                 ).to_bytes(6, "little")
                     + struct.pack("<HHBBBB", 0x1234, 0x1234, 0xE4, 0xE4, 0xE4, 0xE4)),
}


def e6(v):
    return ((v << 2) | (v >> 4)) & 0xFF


def render_core(kind, b):
    """Words of the render cores' decoder."""
    alpha = [0] * 16
    if kind == "DXT3":
        rows = struct.unpack("<4H", b[:8])
        alpha = [((rows[p // 4] >> (4 * (p % 4))) & 15) * 0x11 for p in range(16)]
    elif kind == "DXT5":
        a0, a1 = b[0], b[1]
        a = [a0, a1]
        if a1 < a0:
            w = [(28086, 4682), (23406, 9362), (18724, 14044), (14044, 18724), (9362, 23406), (4682, 28086)]
            a += [(a0 * x + a1 * y) >> 15 for x, y in w]
        else:
            w = [(26214, 6554), (19661, 13107), (13107, 19661), (6554, 26214)]
            a += [(a0 * x + a1 * y) >> 15 for x, y in w] + [0, 255]
        bits = int.from_bytes(b[2:8], "little")
        alpha = [a[(bits >> (3 * p)) & 7] for p in range(16)]
    cb = b if kind == "DXT1" else b[8:]
    c0, c1 = struct.unpack("<HH", cb[:4])
    four = kind != "DXT1" or c0 > c1

    def entry(i, j):
        x, y = e6(i), e6(j)
        if four:
            return [x, y, (x * 21846 + y * 10922) >> 15, (x * 10922 + y * 21846) >> 15]
        return [x, y, (x + y) >> 1, 0]

    red = entry(2 * (c0 >> 11), 2 * (c1 >> 11))
    green = entry((c0 >> 5) & 63, (c1 >> 5) & 63)
    blue = entry(2 * (c0 & 31), 2 * (c1 & 31))
    pal = [(red[k] << 16) | (green[k] << 8) | blue[k] for k in range(4)]
    out = []
    for p in range(16):
        idx = (cb[4 + p // 4] >> (2 * (p % 4))) & 3
        out.append(pal[idx] | (alpha[p] << 24))
    return out


def raster(kind, b):
    """RGBA bytes of the raster decoder."""
    cb = b if kind == "DXT1" else b[8:]
    c0, c1 = struct.unpack("<HH", cb[:4])

    def ep(c):
        return [(c >> 11) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3, 255]

    e0, e1 = ep(c0), ep(c1)
    if kind != "DXT1" or c0 > c1:
        col2 = [(2 * e0[k] + e1[k]) // 3 for k in range(3)] + [255]
        col3 = [(e0[k] + 2 * e1[k]) // 3 for k in range(3)] + [255]
    else:
        col2 = [(e0[k] + e1[k]) // 2 for k in range(3)] + [255]
        col3 = [0, 255, 255, 0]
    pal = [e0, e1, col2, col3]
    px = [list(pal[(cb[4 + p // 4] >> (2 * (p % 4))) & 3]) for p in range(16)]
    if kind == "DXT3":
        rows = struct.unpack("<4H", b[:8])
        for p in range(16):
            px[p][3] = ((rows[p // 4] >> (4 * (p % 4))) & 15) * 17
    elif kind == "DXT5":
        a0, a1 = b[0], b[1]
        t = [a0, a1]
        if a0 > a1:
            t += [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)]
        else:
            t += [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255]
        for g in range(2):
            bits = int.from_bytes(b[2 + 3 * g:5 + 3 * g], "little")
            for k in range(8):
                px[8 * g + k][3] = t[(bits >> (3 * k)) & 7]
    return [(p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3] for p in px]


for name, (kind, b) in BLOCKS.items():
    print(f'    {{"{name}", "{kind}", {{{", ".join(f"0x{x:02X}" for x in b)}}},')
    print("     {" + ", ".join(f"0x{w:08X}" for w in render_core(kind, b)) + "},")
    print("     {" + ", ".join(f"0x{w:08X}" for w in raster(kind, b)) + "}},")

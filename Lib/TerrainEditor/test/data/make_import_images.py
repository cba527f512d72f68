#!/usr/bin/env python3
"""Writes the PNG images of the import tests (RGBA, 8 bits per channel) with zlib alone."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# Row 0 of the 16 x 16 image: red, green, blue, alpha of the cases; every other pixel transparent.
ROW0 = [(200, 0, 0, 255), (200, 255, 0, 128), (200, 254, 0, 0), (0, 84, 0, 255), (0, 85, 0, 255), (0, 254, 0, 255),
        (0, 255, 0, 255)]
png("pixels16.png", 16, 16, lambda x, y: ROW0[x] if y == 0 and x < len(ROW0) else (0, 0, 0, 0))
# Flora colours 0x112233 and 0x445566 and one no flora has.
FLORA = [(0x11, 0x22, 0x33, 255), (0x44, 0x55, 0x66, 255), (0x77, 0x77, 0x77, 255), (0x11, 0x22, 0x33, 0)]
png("flora16.png", 16, 16, lambda x, y: FLORA[x] if y == 0 and x < len(FLORA) else (0, 0, 0, 0))
png("square256.png", 256, 256, lambda x, y: (10, 0, 0, 255))
png("square64.png", 64, 64, lambda x, y: (10, 0, 0, 255))
png("square48.png", 48, 48, lambda x, y: (10, 0, 0, 255))
png("wide32x16.png", 32, 16, lambda x, y: (10, 0, 0, 255))
png("square2064.png", 2064, 2064, lambda x, y: (0, 0, 0, 255))
with open(os.path.join(HERE, "broken.png"), "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\nnot an image at all")

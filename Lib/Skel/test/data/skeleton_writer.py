#!/usr/bin/env python3
"""Writes skeleton.bin: the skeleton records of a small model, packed from their field tables.

Layout: the joint count n (one byte), then n + 1 parent records (16 bits each; record 0 is the
master root), n positions relative to the master root (three 32-bit coordinates over
+-2,000,000), n + 1 orientation records (2-bit rejected axis, 24-bit w, two 23-bit components over
[-1, 1]; all identity here) and n + 1 name records (6-bit length, 7 bits per character, padded)."""
import struct

JOINTS = [("master", 0, None), ("Pelvis", 0, (0.0, 1.0, 0.0)), ("Spine", 1, (0.0, 1.5, 0.0)),
          ("Neck", 2, (0.0, 2.0, 0.25)), ("LeftArm", 2, (0.5, 1.75, 0.0))]


def bits(fields):
    s = "".join(format(v, "0%db" % n) for v, n in fields)
    s += "0" * (-len(s) % 8)
    return bytes(int(s[i:i + 8], 2) for i in range(0, len(s), 8))


def coordinate(v):
    return int((v + 2000000.0) * 1073.7418237499992 + 0.5)


def main():
    n = len(JOINTS) - 1
    out = bytes([n])
    out += b"".join(struct.pack(">H", parent) for _, parent, _ in JOINTS)
    for _, _, p in JOINTS[1:]:
        out += b"".join(struct.pack(">I", coordinate(c)) for c in p)
    # Identity: rejected axis 0, w 1 (all 24 bits), the other components 0 (step 4,194,304).
    identity = bits([(0, 2), ((1 << 24) - 1, 24), (1 << 22, 23), (1 << 22, 23)])
    out += identity * len(JOINTS)
    for name, _, _ in JOINTS:
        out += bits([(len(name), 6)] + [(ord(c), 7) for c in name])
    with open("skeleton.bin", "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Independent packer of the activity zone's records, written from their byte tables: writes
data/ActivityWire.txt (see TestSupport/record_wire.py)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402
from record_wire import code_bytes, write_cases  # noqa: E402


def rec(code, *fields):
    """The code bytes, then (value, width) fields most significant bit first, padded."""
    b = Bits()
    for value, width in fields:
        b.put(value, width)
    return code_bytes(code) + (b.data() if fields else b"")


DOID = 0x0102030405060708
OTHER = 0x1122334455667788

CASES = [
    ("daspMegaphone", rec(16, (1, 1))),
    ("daspConversation", rec(17, (DOID, 64))),
    ("daspEntryGroup", rec(18, (OTHER, 64))),
    ("daspCapacity100", rec(32, (100, 7))),
    ("daspCapacity127", rec(32, (127, 7))),
    ("daspConfigFull", rec(33, (7, 4), (1, 1), (1, 1))),
    ("daspConfigInfoOnly", rec(33, (0, 4), (1, 1), (0, 1))),
    ("daspManipulate", rec(34, (DOID, 64))),
    ("daspBase133", rec(133 * 256 + 32, (100, 7))),
    ("deveEntry", rec(16, (DOID, 64), (5, 3))),
    ("deveExit", rec(17, (DOID, 64), (7, 3))),
    ("deveSummon", rec(18, (DOID, 64), (OTHER, 64))),
    ("danimRejectFull", rec(16, (DOID, 64), (1, 1))),
    ("danimRejectPermission", rec(16, (DOID, 64), (0, 1))),
    ("danimAdmit3Teleport", rec(17, (DOID, 64), (3, 3), (1, 1))),
    ("danimExit", rec(18, (OTHER, 64), (6, 3))),
    ("dummy", rec(0, (1, 1))[1:]),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ActivityWire.txt"), CASES,
                         sys.argv))

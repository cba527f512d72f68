#!/usr/bin/env python3
"""Expected bytes of the race kit's blocks and message payloads, built independently of the C++ code.

Writes data/RaceKitBlocks.txt (one case a line: its name and its bytes in hex); with --check, only
compares the file with what it would write.

Blocks go through the format-string marshaller's bit stream (TestSupport/marshal_bits.py): fields in
format order, ranged unsigned fields in the bit length of their span, D fields in 64 bits. Payloads
are little-endian structs (Python's struct module).
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from marshal_bits import Bits, put_u  # noqa: E402

CONFIG = [("mode", 2), ("attModeNumLaps", 63), ("attModeMaxRacers", 31), ("opModeNumLaps", 63),
          ("opModeMaxRacers", 31), ("racerSortMethod", 7), ("racerSortReverse", 1), ("pickupObjects", 1),
          ("leagueReport", 1), ("courseLength", 32767)] + [("vehiclesAllowed%d" % i, 7) for i in range(6)]
RUNTIME = [("courseMode", 15), ("lastGate", 255)] + [("pos%d" % i, 255) for i in range(8)] + \
          [("raceStartStep", None), ("firstFinishStep", None), ("raceOverStep", None)]
PLAYER = [("doid", None), ("vehicleDoid", None), ("lapStartStep", None), ("totalRaceSteps", 65535),
          ("lapNum", 255), ("rating", 8191), ("disqualified", 1), ("joinStep", None)]


def pack(fields, values):
    b = Bits()
    assert [f for f, _ in fields] == list(values.keys()), "values must follow the format"
    for name, hi in fields:
        if hi is None:
            b.put(values[name], 64)
        else:
            put_u(b, values[name], 0, hi)
    return b.data()


def times(n, entries, raceid=None):
    fields, values = [], {}
    entries = entries + [(0, 0)] * (n - len(entries))
    for i, (d, s) in enumerate(entries):
        fields += [("doid%d" % i, None), ("steps%d" % i, 65535)]
        values["doid%d" % i] = d
        values["steps%d" % i] = s
    if raceid is not None:
        fields.append(("raceid", None))
        values["raceid"] = raceid
    return pack(fields, values)


def cases():
    defaults = dict(mode=0, attModeNumLaps=3, attModeMaxRacers=8, opModeNumLaps=3, opModeMaxRacers=8,
                    racerSortMethod=0, racerSortReverse=0, pickupObjects=1, leagueReport=1, courseLength=0,
                    vehiclesAllowed0=0, vehiclesAllowed1=7, vehiclesAllowed2=7, vehiclesAllowed3=7,
                    vehiclesAllowed4=7, vehiclesAllowed5=7)
    config = dict(mode=2, attModeNumLaps=63, attModeMaxRacers=12, opModeNumLaps=5, opModeMaxRacers=31,
                  racerSortMethod=3, racerSortReverse=1, pickupObjects=0, leagueReport=1, courseLength=32767,
                  vehiclesAllowed0=6, vehiclesAllowed1=2, vehiclesAllowed2=7, vehiclesAllowed3=0,
                  vehiclesAllowed4=5, vehiclesAllowed5=1)
    runtime = dict(courseMode=5, lastGate=17)
    for i, p in enumerate([146, 144, 254] + [255] * 5):
        runtime["pos%d" % i] = p
    runtime.update(raceStartStep=0x0123456789AB, firstFinishStep=0, raceOverStep=987654321)
    runtime_defaults = dict(courseMode=0, lastGate=255)
    for i in range(8):
        runtime_defaults["pos%d" % i] = 255
    runtime_defaults.update(raceStartStep=0, firstFinishStep=0, raceOverStep=0)
    player = dict(doid=30100003, vehicleDoid=301000004, lapStartStep=123456, totalRaceSteps=65535, lapNum=4,
                  rating=8191, disqualified=1, joinStep=120000)
    return [
        ("configDefaults", pack(CONFIG, defaults)),
        ("config", pack(CONFIG, config)),
        ("runtimeDefaults", pack(RUNTIME, runtime_defaults)),
        ("runtime", pack(RUNTIME, runtime)),
        ("piece", pack([("nextGate", 255)], dict(nextGate=18))),
        ("pieceNone", pack([("nextGate", 255)], dict(nextGate=255))),
        ("player", pack(PLAYER, player)),
        ("targetGate", pack([("targetGate", 255)], dict(targetGate=16))),
        ("results", times(8, [(30100003, 5400), (30100004, 65535), (30100005, 7)], raceid=0xFEDCBA9876)),
        ("fastestLaps", times(10, [(30100003, 300), (30100004, 301), (30100005, 65535)])),
        # Payloads.
        ("startRequest", struct.pack("<Q", 1000750)),
        ("leagueOff", struct.pack("<I", 0)),
        ("fullCourse", bytes([4, 16, 18, 17, 16]) + bytes(123)),
        ("announced", struct.pack("<QQII", 1000750, 30100003, 1, 0)),
        ("joined", struct.pack("<QQ", 30100004, 999999)),
        ("left", struct.pack("<Q", 30100004)),
        ("positions", bytes([144, 146, 148, 255, 255, 255, 255, 255, 144, 148, 255, 255, 255, 255, 255, 255]) +
         struct.pack("<I", 2)),
        ("recordNotice", struct.pack("<BBBBI", 3, 1, 2, 1, 412)),
        ("disqualified", bytes([54])),
    ]


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "RaceKitBlocks.txt")
    text = "".join("%s %s\n" % (name, data.hex()) for name, data in cases())
    if "--check" in sys.argv:
        with open(path) as f:
            if f.read() != text:
                print("data/RaceKitBlocks.txt is out of date; run race_blocks_model.py")
                return 1
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

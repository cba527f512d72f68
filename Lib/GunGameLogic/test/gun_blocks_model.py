#!/usr/bin/env python3
"""Expected packed bytes of the gun kit's five blocks, packed independently of the C++ marshaller.

Writes data/GunKitBlocks.txt (one case a line: its name and its bytes in hex); with --check, only
compares the file with what it would write.

Packing: every field's bits follow one another, least significant bit first, filling each byte from
its lowest bit; the last byte is padded with zero bits. A ranged unsigned field carries value - min
in the fewest bits that cover max - min; a D field carries 64 bits; a ranged double with a step
carries round((x - min) / step) in the fewest bits that cover (max - min) / step.
"""

import math
import os
import re
import sys

CONFIG = ("%{mode}0,2u%{maxPlayers}0,31u%{numTeams}0,31u%{matchMinutes}0,31u%{startingHP}0,255u"
          "%{pointsPerHit}0,31u%{pointsPerKill}0,31u%{penaltyPerHit}0,31u%{penaltyPerFrag}0,31u"
          "%{penaltyPerDeath}0,31u%{survivorPoints}0,31u%{respawn}0,1u%{soloGoalZone}0,1u%{pickupObjects}0,1u"
          "%{leagueReport}0,1u%{winBonus}0,255u%{zoneCaptureBonus}0,255u%{zonePointsPerMin}0,255u"
          "%{debugFlags}0,255u%{ruleIndex}0,255u%{fragAllowed}0,1u%{zoneEnding}0,1u")
RUNTIME = ("%{courseMode}0,15u" + "".join("%%{pos%d}0,255u" % i for i in range(10)) +
           "%{gameStartStep}D%{firstFinishStep}D%{gameOverStep}D")
HISTORY = "".join("%%{doid%d}D%%{score%d}-10000,55535,1f" % (i, i) for i in range(10))
RECORD = ("%{doid}D%{weaponDoid}D%{totalGameSteps}D%{joinStep}D%{numShotsFired}0,65535u%{numPlayersHit}0,65535u"
          "%{numTimesHit}0,65535u%{numFrags}0,65535u%{numKills}0,65535u%{numDeaths}0,65535u"
          "%{numSurvivals}0,65535u%{rating}0,8191u%{disqualified}0,1u%{teamIndex}0,7u%{numZoneCaptures}0,65535u"
          "%{isWinner}0,1u%{zoneCapPts}0,65535u")
SCORES = "%{score}0,65535u%{hitPoints}0,255u%{inGoalZone}0,1u"

FIELD = re.compile(r"%\{(\w+)\}(?:(-?\d+),(-?\d+)(?:,(\d+))?)?([uDf])")


def fields(fmt):
    out = []
    pos = 0
    for m in FIELD.finditer(fmt):
        assert m.start() == pos, fmt[pos:]
        pos = m.end()
        name, lo, hi, step, kind = m.groups()
        out.append((name, kind, int(lo) if lo else None, int(hi) if hi else None, int(step) if step else None))
    assert pos == len(fmt)
    return out


def width(span):
    return span.bit_length()


def pack(fmt, values):
    bits = []

    def put(v, n):
        assert 0 <= v < (1 << n) or n == 0, (v, n)
        bits.extend((v >> i) & 1 for i in range(n))

    parsed = fields(fmt)
    assert [s[0] for s in parsed] == list(values.keys()), "values must follow the format"
    for name, kind, lo, hi, step in parsed:
        v = values[name]
        if kind == "u":
            put(v - lo, width(hi - lo))
        elif kind == "D":
            put(v, 64)
        else:
            put(math.floor((v - lo) / step + 0.5), width((hi - lo) // step))
    while len(bits) % 8:
        bits.append(0)
    return bytes(sum(bits[i + k] << k for k in range(8)) for i in range(0, len(bits), 8))


def cases():
    config = dict(mode=2, maxPlayers=10, numTeams=2, matchMinutes=15, startingHP=200, pointsPerHit=3,
                  pointsPerKill=17, penaltyPerHit=1, penaltyPerFrag=5, penaltyPerDeath=10, survivorPoints=4,
                  respawn=1, soloGoalZone=0, pickupObjects=1, leagueReport=1, winBonus=250,
                  zoneCaptureBonus=60, zonePointsPerMin=100, debugFlags=0x5A, ruleIndex=7, fragAllowed=1,
                  zoneEnding=0)
    defaults = dict(mode=0, maxPlayers=10, numTeams=0, matchMinutes=15, startingHP=10, pointsPerHit=2,
                    pointsPerKill=10, penaltyPerHit=1, penaltyPerFrag=0, penaltyPerDeath=10, survivorPoints=0,
                    respawn=1, soloGoalZone=0, pickupObjects=1, leagueReport=1, winBonus=0, zoneCaptureBonus=0,
                    zonePointsPerMin=100, debugFlags=0, ruleIndex=0, fragAllowed=0, zoneEnding=1)
    runtime = dict(courseMode=4)
    for i, p in enumerate([144, 146, 150] + [255] * 7):
        runtime["pos%d" % i] = p
    runtime.update(gameStartStep=0x0123456789AB, firstFinishStep=0, gameOverStep=987654321)
    history = {}
    entries = [(30100003, 1234), (30100004, -10000), (30100005, 55535), (30100006, -250)] + [(0, 0)] * 6
    for i, (d, s) in enumerate(entries):
        history["doid%d" % i] = d
        history["score%d" % i] = s
    record = dict(doid=30100003, weaponDoid=301000004, totalGameSteps=0, joinStep=123456, numShotsFired=40,
                  numPlayersHit=12, numTimesHit=7, numFrags=1, numKills=3, numDeaths=2, numSurvivals=5,
                  rating=8191, disqualified=1, teamIndex=2, numZoneCaptures=4, isWinner=1, zoneCapPts=65535)
    return [
        ("config", pack(CONFIG, config)),
        ("configDefaults", pack(CONFIG, defaults)),
        ("runtime", pack(RUNTIME, runtime)),
        ("history", pack(HISTORY, history)),
        ("record", pack(RECORD, record)),
        ("scores", pack(SCORES, dict(score=9000, hitPoints=10, inGoalZone=1))),
        ("scoresLowest", pack(SCORES, dict(score=0, hitPoints=0, inGoalZone=0))),
        ("scoresHighest", pack(SCORES, dict(score=65535, hitPoints=255, inGoalZone=1))),
    ]


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "GunKitBlocks.txt")
    text = "".join("%s %s\n" % (name, data.hex()) for name, data in cases())
    if "--check" in sys.argv:
        with open(path) as f:
            if f.read() != text:
                print("data/GunKitBlocks.txt is out of date; run gun_blocks_model.py")
                return 1
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

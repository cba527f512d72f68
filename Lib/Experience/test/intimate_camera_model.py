#!/usr/bin/env python3
"""Independent model of the intimate camera, written from its description: for a few scripted
scenes it writes, per step, the camera position, the focus and the smoothed distance to
data/IntimateCamera.txt. With --check it only says whether that file is current."""
import math
import os
import sys

HEAD_LAG = 0.05
HEAD_RAISE = 0.7
FOLLOW = 0.08


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def length(a):
    return math.sqrt(sum(x * x for x in a))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    return scale(a, 1.0 / length(a))


def zoom_for(fov):
    return 2.0 * math.tan(math.radians(35.0)) / math.tan(math.radians(fov / 2.0))


def run(name, steps, left_head, right_head, right_seat=None, fov=70.0, up=(0.0, 1.0, 0.0)):
    """left_head(t), right_head(t): the Head joints at step t (None: missing)."""
    zoom = zoom_for(fov) if fov != 70.0 else 2.0
    rows = []
    left_s = right_s = focus = None
    distance = 0.0
    for t in range(steps):
        targets = []
        for head, seat in ((left_head(t), None), (right_head(t), right_seat)):
            if head is None:
                head = add(seat, scale(up, HEAD_RAISE))
            targets.append(head)
        first = t == 0
        if first:
            left_s, right_s = targets
        else:
            moved = []
            for s, target in ((left_s, targets[0]), (right_s, targets[1])):
                lag = length(sub(target, s))
                if lag > HEAD_LAG:
                    s = add(s, scale(sub(target, s), (lag - HEAD_LAG) / lag))
                moved.append(s)
            left_s, right_s = moved
        d = sub(left_s, right_s)
        h = length(d)
        mid = add(right_s, scale(d, 0.5))
        focus = mid if first else add(focus, scale(sub(mid, focus), FOLLOW))
        back = unit(cross(unit(d), up))
        want = max(h * zoom - 0.4, 0.7)
        distance = want if first else distance + (want - distance) * FOLLOW
        lift = min(max(0.8 - h, 0.0), 0.4)
        position = add(add(focus, scale(back, distance)), scale(up, lift * 0.3 + 0.1))
        rows.append((name, t, position, focus, distance))
    return rows


def scenes():
    rows = []
    # Two heads 0.5 apart, still: the nearest distance, 0.7, and a lift of 0.19.
    rows += run("still", 3, lambda t: (0.25, 1.5, 0.0), lambda t: (-0.25, 1.5, 0.0))
    # One head leans away and back; the other drifts toward the viewer.
    rows += run("moving", 12,
                lambda t: (0.3 + 0.04 * min(t, 6) - 0.04 * max(t - 6, 0), 1.5, 0.0),
                lambda t: (-0.3, 1.5, 0.02 * t))
    # The right avatar has no head joint from step 4 on: its seat, raised, stands in.
    rows += run("seat", 8, lambda t: (0.4, 1.4, 0.0),
                lambda t: (-0.4, 1.45, 0.0) if t < 4 else None, right_seat=(-0.5, 0.8, 0.1))
    # A narrower view (fov 40) zooms further out.
    rows += run("narrow", 4, lambda t: (0.6, 1.5, 0.2), lambda t: (-0.6, 1.5, -0.2), fov=40.0)
    return rows


def text():
    out = []
    for name, t, p, f, dist in scenes():
        values = " ".join(f"{v:.9f}" for v in (*p, *f, dist))
        out.append(f"{name} {t} {values}\n")
    return "".join(out)


def main(argv):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "IntimateCamera.txt")
    body = text()
    if "--check" in argv[1:]:
        with open(path, encoding="ascii") as f:
            if f.read() != body:
                print(f"{path} is not current: run {argv[0]}", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="ascii") as f:
        f.write(body)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Expected trick scores of the hovercraft's scorer with its default parameters.

Run it to print the values the scoring tests compare with.
"""


def curve(x0, x1, y0, y1, x, n):
    if x <= x0:
        return y0
    t = min((x - x0) / (x1 - x0), 1.0)
    tn = t ** n
    if tn >= 1.0:
        return y1
    if tn <= 0.0:
        return y0
    return y0 + (y1 - y0) * tn


def pose(held, steps_min=15, steps_max=45):
    return 0.0 if held < steps_min else curve(steps_min, steps_max, 1.0, 5.0, held, 1.2)


def rotation(turns):
    return 0.0 if turns < 0.5 else curve(0.5, 5.0, 0.5, 4.0, turns, 1.4)


def finish(turns, arc=0.25):
    r = turns % (2 * arc)
    d = r if r < arc else 2 * arc - r
    return curve(0, arc, 1.0, 0.02, d, 3.0) if d <= arc else 0.0


def no_land(countdown, m=20):
    if countdown == 0 or countdown > m:
        return 0.0
    return curve(0, m, 0.5, 0.05, m - countdown, 1.0)


if __name__ == "__main__":
    print("pose held 30: %.17g, halves %.17g %.17g" % (pose(30), 0.5 * pose(30), 0.25 * pose(30)))
    print("pose held 14: %.17g, held 15: %.17g" % (pose(14), pose(15)))
    print("pose held 30 airborne: %.17g" % (0.75 * pose(30)))
    for turns in (1.0, 1.25, 0.75, 0.4):
        print("rotation %.2f turns: %.17g finish %.17g" % (turns, rotation(turns), finish(turns)))
    for steps in (10, 19, 20):
        print("no-land %d steps before the end: %.17g" % (steps, no_land(20 - steps)))

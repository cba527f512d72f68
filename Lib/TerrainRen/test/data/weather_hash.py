#!/usr/bin/env python3
"""Reference model of the weather's lightning hash and schedule, for the weather tests' expected values.

H(a, seed): x = (K - seed*M) ^ a; y = (K - x*M) ^ -237234; z = K - y*M; (z & 0xFFFFF) / 2^20,
all in unsigned 32-bit arithmetic, M = 432627, K = -68769.
"""
import math
import sys

MASK = 0xFFFFFFFF
M = 432627
K = -68769 & MASK


def h(a, seed):
    x = ((K - seed * M) & MASK) ^ (a & MASK)
    y = ((K - x * M) & MASK) ^ (-237234 & MASK)
    z = (K - y * M) & MASK
    return (z & 0xFFFFF) / 1048576.0


def schedule(t, seconds, variance_percent, delay_min, delay_max):
    r1, r2 = h(t, 1234), h(t, 4321)
    v = variance_percent / 100.0
    interval = max(seconds + (2 * r1 - 1) * v * seconds, 0.2)
    delay = delay_min + math.trunc(r2 * (max(delay_max, delay_min) - delay_min))
    step = math.trunc(interval * 30)
    out, prev = [], t
    while len(out) < 20 and prev < t + 256:
        prev += step
        out.append(prev)
    return out, delay


if __name__ == "__main__":
    for t in (256 * 1000, 256 * 4321):
        print("t", t, "H1234", h(t, 1234), "H4321", h(t, 4321), schedule(t, 1, 0, 30, 90))
    # The first 256-tick boundaries where r1 < 0.1 (the 0.2-second floor with 100 % variance).
    found = [t for t in range(256, 256 * 4000, 256) if h(t, 1234) < 0.1][:3]
    for t in found:
        print("floor t", t, "H1234", h(t, 1234), schedule(t, 1, 100, 0, 0))
    t = 256 * 1000
    print("variance t", t, schedule(t, 1, 100, 0, 0))

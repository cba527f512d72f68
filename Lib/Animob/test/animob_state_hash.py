#!/usr/bin/env python3
"""Independent model of the convergence test's counting product: the state hash over steps 101..700.

custom = [counter, mix], private = count, all from step 100's initial state {0, 1} and {0}.
Each step s: a = R(s, 0) mod 1000, b = R(s, 1) mod 7 (R: the low 32 bits of splitmix64 of
s * 0x9E3779B97F4A7C15 + draw counter); counter + 1, mix = (mix * 31 + a + b) mod 1e6, count + 1.
At step 400 the source writes count = 777 after computing the step. The hash is FNV-1a 64 over the
little-endian words counter, mix, count of every step.

With --root the draws are the animated-object root's instead: while step s is computed the call
context has step value s - 1 and its counter numbers the draws; R(s, c) = the low 20 bits of
h = K - (h XOR x) * 0x699F3 (K = 0xFFFEF35F, unsigned 32-bit words) over x = counter, the step's
low word and the seed 0, starting from h = K - counter * 0x699F3. The physics root starts its log
at the oldest step of the window (clock step 100, window low -20: the initial states are step 80's),
so steps 81 to 100 are computed before the hashed ones.
"""
import struct
import sys

M64 = (1 << 64) - 1
MOD = 1000000


def rand(step, counter):
    z = (step * 0x9E3779B97F4A7C15 + counter) & M64
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
    return (z ^ (z >> 31)) & M64


def root_rand(step, counter, seed=0):
    k, m, w = 0xFFFEF35F, 0x699F3, 0xFFFFFFFF
    h = (k - counter * m) & w
    h = (k - (h ^ (step & w)) * m) & w
    h = (k - (h ^ seed) * m) & w
    return h & 0xFFFFF


def main():
    root = '--root' in sys.argv
    draw = (lambda s, c: root_rand(s - 1, c)) if root else rand
    counter, mix, count = 0, 1, 0
    h = 0xCBF29CE484222325
    for s in range(81 if root else 101, 701):
        a = (draw(s, 0) & 0xFFFFFFFF) % 1000
        b = (draw(s, 1) & 0xFFFFFFFF) % 7
        counter = (counter + 1) % MOD
        mix = (mix * 31 + a + b) % MOD
        count = (count + 1) % MOD
        if s == 400:
            count = 777
        if s <= 100:
            continue
        for byte in struct.pack('<III', counter, mix, count):
            h = ((h ^ byte) * 0x100000001B3) & M64
    print('0x%016x' % h)


if __name__ == '__main__':
    main()

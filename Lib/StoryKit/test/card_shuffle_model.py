#!/usr/bin/env python3
"""Reference model of a card table's shuffle and deal, for the expected card orders of the tests.

ISAAC as Bob Jenkins published it (rngstep, mix, randinit with the result words as seed),
with 16-word arrays; seeding sets the accumulators a, b and c to the seed and clears the result
words. Each output is taken from the result words downwards. A number below n is
floor(output * n / 2^32).

The shuffle unlinks the cards head first into a[0..n-1], swaps a[j-1] with a[k] for j = n down to
2 (k below j), then pushes a[0], a[1], ... onto the head of the list.

Usage: card_shuffle_model.py   (prints the orders the tests commit)
"""

M = 0xFFFFFFFF
SIZEL = 4
SIZE = 1 << SIZEL


class Isaac:
    def __init__(self, seed):
        self.a = self.b = self.c = seed & M
        self.rsl = [0] * SIZE
        self.mem = [0] * SIZE
        self._init()

    @staticmethod
    def _mix(s):
        a, b, c, d, e, f, g, h = s
        a ^= (b << 11) & M; d = (d + a) & M; b = (b + c) & M
        b ^= c >> 2;        e = (e + b) & M; c = (c + d) & M
        c ^= (d << 8) & M;  f = (f + c) & M; d = (d + e) & M
        d ^= e >> 16;       g = (g + d) & M; e = (e + f) & M
        e ^= (f << 10) & M; h = (h + e) & M; f = (f + g) & M
        f ^= g >> 4;        a = (a + f) & M; g = (g + h) & M
        g ^= (h << 8) & M;  b = (b + g) & M; h = (h + a) & M
        h ^= a >> 9;        c = (c + h) & M; a = (a + b) & M
        return [a, b, c, d, e, f, g, h]

    def _init(self):
        s = [0x9E3779B9] * 8
        for _ in range(4):
            s = self._mix(s)
        for src in (self.rsl, None):
            words = self.rsl if src is not None else self.mem
            for i in range(0, SIZE, 8):
                s = [(s[k] + words[i + k]) & M for k in range(8)]
                s = self._mix(s)
                self.mem[i:i + 8] = s
        self._generate()
        self.count = SIZE

    def _generate(self):
        self.c = (self.c + 1) & M
        a, b = self.a, (self.b + self.c) & M
        mm = self.mem
        for i in range(SIZE):
            x = mm[i]
            if i % 4 == 0:
                a ^= (a << 13) & M
            elif i % 4 == 1:
                a ^= a >> 6
            elif i % 4 == 2:
                a ^= (a << 2) & M
            else:
                a ^= a >> 16
            a = (a + mm[(i + SIZE // 2) % SIZE]) & M
            y = (mm[(x >> 2) % SIZE] + a + b) & M
            mm[i] = y
            b = (mm[(y >> (SIZEL + 2)) % SIZE] + x) & M
            self.rsl[i] = b
        self.a, self.b = a, b

    def next(self):
        if self.count == 0:
            self._generate()
            self.count = SIZE
        self.count -= 1
        return self.rsl[self.count]

    def below(self, n):
        return (self.next() * n) >> 32


def deck():
    return [r + s for s in "shdc" for r in "23456789tjqka"]


def shuffle(cards, rng):
    a = list(cards)
    for j in range(len(a), 1, -1):
        k = rng.below(j)
        a[j - 1], a[k] = a[k], a[j - 1]
    return list(reversed(a))


def deal(source, targets, n):
    """Each target in turn takes n cards from the source's tail, in the order taken."""
    for t in targets:
        for _ in range(n):
            t.append(source.pop())


if __name__ == "__main__":
    rng = Isaac(12345)
    first = shuffle(deck(), rng)
    print("seed 12345, first shuffle:", "".join(first))
    second = shuffle(first, rng)
    print("second shuffle:", "".join(second))
    hand1, hand2 = [], []
    deal(second, [hand1, hand2], 5)
    print("deal 5 to hand1, hand2:", "".join(hand1), "".join(hand2), "deck left", len(second))
    big = [r + s for _ in range(2) for s in "shdc" for r in "23456789tjqka"][:70]
    rng = Isaac(7)
    print("seed 7, 70 cards:", "".join(shuffle(big, rng)))

// A second, independent ISAAC written the way the algorithm's authors publish it: pointer walks,
// two half loops and the eight-word mix as a macro. Parameterised by the size exponent.
#pragma once

#include <cstdint>

template <int SizeLog>
struct IsaacReference
{
    using ub4 = std::uint32_t;
    static constexpr int RANDSIZ = 1 << SizeLog;

    // Outputs of the current batch not yet handed out.
    ub4 randcnt = 0;
    ub4 randrsl[RANDSIZ] = {};
    ub4 randmem[RANDSIZ] = {};
    ub4 randa = 0, randb = 0, randc = 0;

    // Uses x as a byte offset cut to a whole word: with 16 words the mask is 60, so x = 45 gives
    // offset 44, which is word 11.
    static ub4 ind(const ub4* mm, ub4 x)
    {
        return *reinterpret_cast<const ub4*>(reinterpret_cast<const unsigned char*>(mm) +
                                             (x & ((RANDSIZ - 1) << 2)));
    }

    void isaac()
    {
        ub4 a, b, x, y, *m, *mm, *m2, *r, *mend;
        mm = randmem;
        r = randrsl;
        a = randa;
        // The counter goes up before it is added, so the first batch after a zero seed already
        // adds 1.
        b = randb + (++randc);
// One output step. The old word is saved in x because the store overwrites it and b still needs
// it. The second lookup comes after the store and may read the new word.
#define REF_STEP(mixv)                      \
    {                                       \
        x = *m;                             \
        a = (a ^ (mixv)) + *(m2++);         \
        *(m++) = y = ind(mm, x) + a + b;    \
        *(r++) = b = ind(mm, y >> SizeLog) + x; \
    }
        // m walks the lower half while m2 walks the upper; the second loop swaps the halves. Word
        // i is thus paired with the word half an array away. Each round takes four steps, so half
        // the size must be a multiple of four.
        for (m = mm, mend = m2 = m + (RANDSIZ / 2); m < mend;) {
            REF_STEP(a << 13);
            REF_STEP(a >> 6);
            REF_STEP(a << 2);
            REF_STEP(a >> 16);
        }
        for (m2 = mm; m2 < mend;) {
            REF_STEP(a << 13);
            REF_STEP(a >> 6);
            REF_STEP(a << 2);
            REF_STEP(a >> 16);
        }
#undef REF_STEP
        randb = b;
        randa = a;
    }

#define REF_MIX(a, b, c, d, e, f, g, h) \
    {                                   \
        a ^= b << 11; d += a; b += c;   \
        b ^= c >> 2;  e += b; c += d;   \
        c ^= d << 8;  f += c; d += e;   \
        d ^= e >> 16; g += d; e += f;   \
        e ^= f << 10; h += e; f += g;   \
        f ^= g >> 4;  a += f; g += h;   \
        g ^= h << 8;  b += g; h += a;   \
        h ^= a >> 9;  c += h; a += b;   \
    }

    // The published initialisation with the result words as seed, except that the accumulators
    // are left as the caller set them.
    void randinit()
    {
        ub4 a, b, c, d, e, f, g, h;
        ub4* m = randmem;
        ub4* r = randrsl;
        a = b = c = d = e = f = g = h = 0x9e3779b9u;
        for (int i = 0; i < 4; ++i)
            REF_MIX(a, b, c, d, e, f, g, h);
        // The first pass folds the seed words into memory, and the second runs over that memory so
        // that late seed words also affect the early ones.
        for (int i = 0; i < RANDSIZ; i += 8) {
            a += r[i]; b += r[i + 1]; c += r[i + 2]; d += r[i + 3];
            e += r[i + 4]; f += r[i + 5]; g += r[i + 6]; h += r[i + 7];
            REF_MIX(a, b, c, d, e, f, g, h);
            m[i] = a; m[i + 1] = b; m[i + 2] = c; m[i + 3] = d;
            m[i + 4] = e; m[i + 5] = f; m[i + 6] = g; m[i + 7] = h;
        }
        for (int i = 0; i < RANDSIZ; i += 8) {
            a += m[i]; b += m[i + 1]; c += m[i + 2]; d += m[i + 3];
            e += m[i + 4]; f += m[i + 5]; g += m[i + 6]; h += m[i + 7];
            REF_MIX(a, b, c, d, e, f, g, h);
            m[i] = a; m[i + 1] = b; m[i + 2] = c; m[i + 3] = d;
            m[i + 4] = e; m[i + 5] = f; m[i + 6] = g; m[i + 7] = h;
        }
        // A first batch is made at once, so next() can hand out results directly.
        isaac();
        randcnt = RANDSIZ;
    }
#undef REF_MIX

    void seed(ub4 abc)
    {
        // Set before randinit, whose closing isaac() call already uses the accumulators.
        randa = randb = randc = abc;
        for (ub4& w : randrsl)
            w = 0;
        randinit();
    }

    ub4 next()
    {
        // At zero the decrement wraps, but the count is then set afresh. Words leave from the last
        // index down to 0.
        if (!randcnt--) {
            isaac();
            randcnt = RANDSIZ - 1;
        }
        return randrsl[randcnt];
    }
};

// ISAAC state and its generator step, for arrays of 2^SizeLog words. The generator objects use
// SizeLog 4 (16 words); 8 (256 words) is the common size of the algorithm.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

template <int SizeLog>
struct IsaacState
{
    static constexpr int Size = 1 << SizeLog;

    u32 rsl[Size];   // results of the last batch
    u32 mem[Size];   // internal memory
    u32 count;       // results of the batch not yet handed out
    u32 a, b, c;     // accumulators

    // Accumulators set to a = b = c = value, result words cleared, then initialised.
    void seedAll(u32 value)
    {
        a = b = c = value;
        for (int i = 0; i < Size; ++i)
            rsl[i] = 0;
        init();
    }

    // Initialisation from the result words as seed. The accumulators keep their values.
    void init()
    {
        u32 s[8];
        for (u32& v : s)
            v = 0x9E3779B9u;
        for (int i = 0; i < 4; ++i)
            mix(s);
        for (int i = 0; i < Size; i += 8) {
            for (int k = 0; k < 8; ++k)
                s[k] += rsl[i + k];
            mix(s);
            for (int k = 0; k < 8; ++k)
                mem[i + k] = s[k];
        }
        for (int i = 0; i < Size; i += 8) {
            for (int k = 0; k < 8; ++k)
                s[k] += mem[i + k];
            mix(s);
            for (int k = 0; k < 8; ++k)
                mem[i + k] = s[k];
        }
        generate();
        count = Size;
    }

    // One batch of Size results.
    void generate()
    {
        constexpr int half = Size / 2;
        u32 aa = a;
        u32 bb = b + (++c);
        for (int i = 0; i < Size; ++i) {
            const u32 x = mem[i];
            switch (i & 3) {
            case 0: aa ^= aa << 13; break;
            case 1: aa ^= aa >> 6; break;
            case 2: aa ^= aa << 2; break;
            default: aa ^= aa >> 16; break;
            }
            aa += mem[(i + half) & (Size - 1)];
            const u32 y = mem[(x >> 2) & (Size - 1)] + aa + bb;
            mem[i] = y;
            bb = mem[(y >> (SizeLog + 2)) & (Size - 1)] + x;
            rsl[i] = bb;
        }
        a = aa;
        b = bb;
    }

    // Next output, taken from the result array from its last word downwards.
    u32 next()
    {
        if (count == 0) {
            generate();
            count = Size;
        }
        return rsl[--count];
    }

private:
    static void mix(u32 (&s)[8])
    {
        s[0] ^= s[1] << 11; s[3] += s[0]; s[1] += s[2];
        s[1] ^= s[2] >> 2;  s[4] += s[1]; s[2] += s[3];
        s[2] ^= s[3] << 8;  s[5] += s[2]; s[3] += s[4];
        s[3] ^= s[4] >> 16; s[6] += s[3]; s[4] += s[5];
        s[4] ^= s[5] << 10; s[7] += s[4]; s[5] += s[6];
        s[5] ^= s[6] >> 4;  s[0] += s[5]; s[6] += s[7];
        s[6] ^= s[7] << 8;  s[1] += s[6]; s[7] += s[0];
        s[7] ^= s[0] >> 9;  s[2] += s[7]; s[0] += s[1];
    }
};

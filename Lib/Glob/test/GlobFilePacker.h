// Packs glob files of versions 1 to 5 bit by bit, most significant bit first, without the record
// code: counts sit in the high bits of their byte, names are a 7-bit length and 7-bit units padded
// to a byte, joint elements are 24-bit fixed point (rotations -100..100, translations
// -1000..1000), numbers are big-endian.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cmath>
#include <string>
#include <vector>

class GlobFilePacker
{
public:
    void bits(u64 value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (bit_ % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= u8(0x80 >> (bit_ % 8));
            ++bit_;
        }
    }
    void align() { bit_ = (bit_ + 7) / 8 * 8; }
    void byte(u32 v) { bits(v, 8); }
    void count(u32 v, int n)
    {
        bits(v, n);
        align();
    }
    void word(u32 v) { bits(v, 32); }
    void name(const std::u16string& s)
    {
        bits(s.size(), 7);
        for (char16_t c : s)
            bits(c, 7);
        align();
    }
    // Rows (r0 r1 r2 | 12 13 14): nine rotation elements then three translations.
    void joint(const double e[12])
    {
        for (int i = 0; i < 12; ++i) {
            const double lo = i < 9 ? -100.0 : -1000.0;
            const double span = i < 9 ? 200.0 : 2000.0;
            bits(u64(std::floor((e[i] - lo) * (16777215.0 / span) + 0.5)), 24);
        }
        align();
    }

    void header(u32 version, u32 type = 0x474C4F42)
    {
        word(type);
        word(version);
    }
    // The version 1 part: no obsolete textures, the bubl names, the block count and the ranges.
    void preBlocks(const std::vector<std::u16string>& bubls, u32 blocks, const u32 ranges[4])
    {
        count(0, 6);
        count(u32(bubls.size()), 5);
        for (const std::u16string& b : bubls)
            name(b);
        byte(blocks);
        for (int i = 0; i < 4; ++i)
            word(ranges[i]);
    }

    struct Block
    {
        u32 flags = 2;
        u32 bublIndex = 0;
        u32 family = 0;
        std::vector<std::vector<double>> joints{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
        std::vector<u8> texSubs;
        std::vector<u8> groups;
        u32 sku = 0xFFFF;
        std::vector<u16> attributes;
        std::vector<u32> groupAttributes;
    };
    void block(const Block& b, u32 version)
    {
        bits(b.flags, 8);
        bits(b.joints.size(), 2);
        bits(b.bublIndex, 5);
        bits(b.family, 16);
        align();
        for (const std::vector<double>& j : b.joints)
            joint(j.data());
        count(u32(b.texSubs.size()), 5);
        for (u8 s : b.texSubs)
            byte(s);
        count(u32(b.groups.size()), 3);
        for (u8 g : b.groups)
            byte(g);
        if (version >= 3) {
            bits(b.sku, 16);
            count(u32(b.attributes.size()), 5);
            for (u16 a : b.attributes)
                bits(a, 16);
        }
        if (version >= 5) {
            count(u32(b.groupAttributes.size()), 3);
            for (u32 a : b.groupAttributes)
                word(a);
        }
    }

    std::vector<u8> bytes;

private:
    u64 bit_ = 0;
};

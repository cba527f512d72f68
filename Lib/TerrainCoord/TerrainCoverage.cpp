/*
 * Tests, fills and merges the bit set of a block's samples, word by word.
 */
#include "TerrainCoord/PixTerrainDb.h"

namespace {
// 361 bits fill 11 words and 9 bits of the twelfth, giving 0x1FF.
constexpr uint32_t LastWordMask = (1u << (361 - 11 * 32)) - 1;
}

bool TerrainCoverage::empty() const
{
    for (uint32_t w : bits)
        if (w)
            return false;
    return true;
}

bool TerrainCoverage::full() const
{
    for (int i = 0; i < 11; ++i)
        if (bits[i] != 0xFFFFFFFFu)
            return false;
    return (bits[11] & LastWordMask) == LastWordMask;
}

void TerrainCoverage::setAll()
{
    for (int i = 0; i < 11; ++i)
        bits[i] = 0xFFFFFFFFu;
    bits[11] = LastWordMask;
}

void TerrainCoverage::add(const TerrainCoverage& other)
{
    for (int i = 0; i < 12; ++i)
        bits[i] |= other.bits[i];
}

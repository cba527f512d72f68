// DDS file images built in memory for tests: the "DDS " magic, a 124-byte header with the sides,
// the level count and the four-cc, then every block of every level (at least one level) a copy of
// the given block.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstring>
#include <string>

inline std::string DdsTestImage(int width, int height, const char* fourCc, int levels, const std::string& block)
{
    std::string out(128, '\0');
    std::memcpy(&out[0], "DDS ", 4);
    auto put32 = [&out](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, 124);
    put32(12, static_cast<u32>(height));
    put32(16, static_cast<u32>(width));
    put32(28, static_cast<u32>(levels));
    std::memcpy(&out[84], fourCc, 4);
    int w = width, h = height;
    for (int level = 0; level < (levels < 1 ? 1 : levels); ++level) {
        for (int i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); ++i)
            out += block;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return out;
}

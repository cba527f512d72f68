// DDS images built in memory for the texture tests.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstring>
#include <string>

// A DDS file image: "DDS " magic, a 124-byte header with the sides, level count and four-cc, then
// the blocks of each level (filled with the level number) for blockBytes-per-block formats.
inline std::string MakeDds(int width, int height, const char* fourCc, int levels, int blockBytes = 8)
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
    for (int level = 0; level < (levels == 0 ? 1 : levels); ++level) {
        out.append(static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4) * blockBytes,
                   static_cast<char>(level));
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return out;
}

// DDS images for the texture tests: blocks of zeros, blockBytes long.
#pragma once

#include "DdsTestImage.h"

inline std::string MakeDds(int width, int height, const char* fourCc, int levels, int blockBytes = 8)
{
    return DdsTestImage(width, height, fourCc, levels, std::string(static_cast<size_t>(blockBytes), '\0'));
}

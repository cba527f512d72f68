// Choosing a pixel format for the window or for pbuffers from the formats a window system offers
// (GLX frame-buffer configurations, EGL configurations, or one synthetic record), as a function of
// the records and the platform flags.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

enum class RenAcceleration
{
    None,
    Generic,  // a slow (software) configuration
    Full,
};

enum class RenSwapMethod
{
    Exchange,
    Copy,
    Undefined,
};

struct RenPixelFormatRecord
{
    int id;
    RenAcceleration acceleration;
    bool drawToWindow;
    bool drawToPbuffer;
    bool doubleBuffer;
    bool rgba;
    int colorBits;
    int depthBits;
    RenSwapMethod swapMethod;
};

// At most this many formats are looked at.
constexpr int RenMaxPixelFormats = 32;

// The id of the chosen format, or -1 (logged). With the 32-bit colour (0x04) or 24-bit depth
// (0x08) flags, 24 colour and 24 depth bits are asked first, then 16 and 16; otherwise 16 and 16.
// The first format with full acceleration that has the bits wins; when none does, every matching
// format is logged.
int RenChoosePixelFormat(const std::vector<RenPixelFormatRecord>& formats, u32 flags, bool forPbuffer);

// The texture asset's answers a test double does not care about: a file texture of 32 bits per
// texel that refuses to be set from rasters or bytes. A double derives from it and answers the
// rest (its settings, core texture, load state, name, size and release).
#pragma once

#include "Tex/PixTexAsset.h"

class StubTexAsset : public PixTexAsset
{
public:
    void touch() override {}
    bool setFromTexGrasterSource(const WChar*, PixTexGrasterSource*, int, int, int, int, int) override { return false; }
    bool updateFromGraster(const WChar*, const GrasterDesc*, int, int, int, int) override { return false; }
    bool setGraster(const WChar*, const GrasterDesc*) override { return false; }
    bool setFromDds(const WChar*, const u8*, u32) override { return false; }
    int bitsPerPixel() override { return 32; }
};

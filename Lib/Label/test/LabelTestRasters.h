// Rasters for the label tests: a block of one RGBA word (0xAABBGGRR) and a pixel read back.
#pragma once

#include "Gra/GraPixels.h"
#include "Gra/Graster.h"

#include <cstring>

class LabelTestBlock
{
public:
    LabelTestBlock(int width, int height, u32 rgba)
        : raster_(NewGraster(width, height, GraFormatRgba, GetStringId(u"test")))
    {
        GraFillRectRaw(raster_->desc(), 0, 0, width, height, rgba);
    }
    ~LabelTestBlock() { raster_->deleteMe(); }
    LabelTestBlock(const LabelTestBlock&) = delete;
    LabelTestBlock& operator=(const LabelTestBlock&) = delete;
    const GrasterDesc& desc() const { return raster_->desc(); }

private:
    PoGraster* raster_;
};

inline u32 LabelTestPixel(const GrasterDesc& d, int x, int y)
{
    u32 word;
    std::memcpy(&word, d.pixel(x, y), 4);
    return word;
}

// ASCII maps of rasters for GUI tests: each pixel becomes the character of the palette entry whose
// raw pixel value it holds ('?' for none), one string per row.
#pragma once

#include "Gra/GraPixels.h"

#include <map>
#include <string>
#include <vector>

class RasterMap
{
public:
    explicit RasterMap(int format) : format_(format) {}

    // A 0xRRGGBB colour as the format stores it.
    RasterMap& rgb(char c, u32 color) { return raw(c, rawOf(GraRgbToRgba(color))); }
    // An RGBA word (0xAABBGGRR) as the format stores it.
    RasterMap& rgba(char c, u32 word) { return raw(c, rawOf(word)); }
    RasterMap& raw(char c, u32 value)
    {
        palette_[value] = c;
        return *this;
    }

    u32 rawOf(u32 word) const
    {
        u8 pixel[4] = {};
        GrasterDesc one;
        one.width = one.height = 1;
        one.setFormat(format_);
        one.stride = 4;
        one.data = pixel;
        one.dataSize = 4;
        GraFillRectRaw(one, 0, 0, 1, 1, word);
        return read(one, 0, 0);
    }
    static u32 read(const GrasterDesc& raster, int x, int y)
    {
        const u8* p = raster.pixel(x, y);
        return raster.bytesPerPixel == 2 ? GraLoad16(p) : GraLoad32(p);
    }
    std::vector<std::string> map(const GrasterDesc& raster) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < raster.height; ++y) {
            std::string row;
            for (int x = 0; x < raster.width; ++x) {
                auto it = palette_.find(read(raster, x, y));
                row += it == palette_.end() ? '?' : it->second;
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Fills the raster with the palette entry's value.
    void fill(GrasterDesc& raster, char c) const
    {
        for (auto& [value, ch] : palette_)
            if (ch == c)
                for (int y = 0; y < raster.height; ++y)
                    for (int x = 0; x < raster.width; ++x) {
                        u8* p = raster.pixel(x, y);
                        if (raster.bytesPerPixel == 2)
                            GraStore16(p, static_cast<u16>(value));
                        else
                            GraStore32(p, value);
                    }
    }

private:
    int format_;
    std::map<u32, char> palette_;
};

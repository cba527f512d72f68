#include "UiWin32/Win32UiDragImage.h"

#include "Gra/GraPixels.h"

#include <algorithm>

namespace {

// Transparent pixels of a drag source: alpha 64 or less in format 5, bit 0 clear in format 7.
bool Transparent(const GrasterDesc& source, int x, int y)
{
    const u8* p = source.pixel(x, y);
    if (source.format == GraFormatRgba)
        return p[3] <= 64;
    if (source.format == GraFormat5551)
        return (p[0] & 1) == 0;
    return false;
}

} // namespace

bool CreateDibSectionForRaster(GrasterDesc& raster, std::vector<u8>& pixels)
{
    if (raster.width <= 0 || raster.height <= 0)
        return false;
    raster.setFormat(GraFormat1555);
    const int evenWidth = (raster.width + 1) & ~1;
    raster.stride = evenWidth * raster.bytesPerPixel;
    raster.dataSize = evenWidth * GraFormatBytesPerPixel(raster.format) * raster.height;
    pixels.assign(static_cast<size_t>(raster.dataSize), 0);
    raster.data = pixels.data();
    return true;
}

void MyWin32UiDragImage::makeImages(const GrasterDesc* rasters, int count)
{
    releaseImages();
    for (int i = 0; rasters && i < count; ++i) {
        const GrasterDesc& source = rasters[i];
        UiDragCursor cursor;
        cursor.color = NewGraster(UiDragImageSize, UiDragImageSize, GraFormat1555, StringIdNull);
        if (!cursor.color)
            continue;
        GraFillRaw(cursor.color->desc(), 0);
        cursor.mask.assign(UiDragImageSize * UiDragImageSize, 1);
        if (source.data && source.width > 0 && source.height > 0) {
            PoGraster* converted = NewGraster(source.width, source.height, GraFormat1555, StringIdNull);
            if (converted) {
                if (source.format == GraFormat1555)
                    GraBlit(source, converted->desc(), 0, 0);
                else
                    GraConvert(source, converted->desc(), 0, 0, -1);
                GraBlit(converted->desc(), cursor.color->desc(), 0, 0);
                converted->deleteMe();
            }
            const int w = std::min(source.width, UiDragImageSize), h = std::min(source.height, UiDragImageSize);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (Transparent(source, x, y))
                        GraStore16(cursor.color->desc().pixel(x, y), 0);
                    else
                        cursor.mask[static_cast<size_t>(y) * UiDragImageSize + x] = 0;
                }
        }
        cursors_.push_back(std::move(cursor));
    }
}

void MyWin32UiDragImage::releaseImages()
{
    current_ = static_cast<int>(UiDragImageIndexNull);
    for (UiDragCursor& c : cursors_)
        if (c.color)
            c.color->deleteMe();
    cursors_.clear();
}

void MyWin32UiDragImage::maxImageSize(int* width, int* height)
{
    if (width)
        *width = UiDragImageSize;
    if (height)
        *height = UiDragImageSize;
}

const UiDragCursor* MyWin32UiDragImage::cursor(int index) const
{
    return index >= 0 && index < static_cast<int>(cursors_.size()) ? &cursors_[index] : nullptr;
}

MyWin32UiDragImage* Win32DefaultUiDragImage()
{
    static MyWin32UiDragImage* image = [] {
        auto* made = new MyWin32UiDragImage;
        made->setRunMode(RunModeOperating);
        return made;
    }();
    return image;
}

PixUiDragImage* PlatformDefaultUiDragImage() { return Win32DefaultUiDragImage(); }

// Rasters: the view GrasterDesc over pixels in one of eight formats, the owning raster Graster,
// the registry of live system rasters, rectangles and their clipping, and the colour tables.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Pixel formats: 1 to 4 plain channels; 5 RGBA bytes (word 0xAABBGGRR); 6 BGRX bytes (word
// 0x00RRGGBB); 7 16-bit 5-5-5-1 (alpha in bit 0); 8 16-bit 1-5-5-5.
enum GraFormat
{
    GraFormatNone = 0,
    GraFormat1 = 1,
    GraFormat2 = 2,
    GraFormat3 = 3,
    GraFormat4 = 4,
    GraFormatRgba = 5,
    GraFormatBgrx = 6,
    GraFormat5551 = 7,
    GraFormat1555 = 8,
};

// Bytes per pixel of a format (0 for unknown formats).
int GraFormatBytesPerPixel(int format);
// The format number for the plain channel formats 1 to 4, else 0.
int GraFormatChannelBytes(int format);
// 8 for format 5, 1 for format 7, else 0.
int GraFormatAlphaBits(int format);

// A view of pixels; owns nothing.
class GrasterDesc
{
public:
    int width = 0;
    int height = 0;
    int format = 0;
    int bytesPerPixel = 0;
    int stride = 0;
    u8* data = nullptr;
    int dataSize = 0;

    void setFormat(int f)
    {
        format = f;
        bytesPerPixel = GraFormatBytesPerPixel(f);
    }
    // Address of pixel (x, y).
    u8* pixel(int x, int y) const
    {
        return data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    }
    u8* row(int y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
};

struct GraPointRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A raster owning its pixels.
class PoGraster
{
public:
    virtual const GrasterDesc& desc() const = 0;
    virtual GrasterDesc& desc() = 0;
    virtual size_t memorySize() const = 0;
    virtual void deleteMe() = 0;
    virtual int kind() const = 0;
    virtual void hook(void* argument) = 0;
    virtual void setFileName(const WChar* name) = 0;
    virtual const StringId& fileName() const = 0;

protected:
    ~PoGraster() = default;
};

// A new raster (stride rounded up to 8 bytes, pixels not cleared), registered when made under the
// system domain. Null, with a log line, for negative sizes or a pixel block above 2^31 bytes.
PoGraster* NewGraster(int width, int height, int format, const StringId& tag);
// A raster of the view's size and format holding a copy of its pixels.
PoGraster* NewGrasterCopy(const GrasterDesc& view, const StringId& tag);

// out = the given rectangle inside source (no clipping); source and out may be the same view.
void GraSubDesc(const GrasterDesc& source, GrasterDesc& out, int x, int y, int width, int height);
void GraRectOffset(const GraPointRect& rect, int dx, int dy, GraPointRect& out);
// out = rect clipped to [0, width) x [0, height); all zeros when nothing overlaps.
void GraRectClip(const GraPointRect& rect, int width, int height, GraPointRect& out);
bool GraRectOutside(const GrasterDesc& view, const GraPointRect& rect);
void GraClipSubDesc(const GrasterDesc& view, const GraPointRect& rect, GrasterDesc& out, int& outX, int& outY);
void GraClippedSubDesc(const GrasterDesc& view, GrasterDesc& out, int x, int y, int width, int height);

// Colours picked for a world object by its doid: every client shows the same object alike.
u32 GraColorForDoid(u64 doid);
const WChar* GraColorNameForDoid(u64 doid);
u32 GraColorRgbaForDoid(u64 doid);
// The muted table's entry at index modulo 16.
u32 GraColorForIndex(int index);
// Index of the named table entry for a doid.
int GraDoidColorIndex(u64 doid);

// Writes the registry of system rasters to the "Graphics" log.
void GraDumpGrasterList();
// Number of registered rasters, and whether the raster is registered.
int GraGrasterListCount();
bool GraGrasterListed(const PoGraster* raster);

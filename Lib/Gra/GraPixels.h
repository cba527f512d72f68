// Pixel conversion between the raster formats, blits with clipping, colour keys and blending,
// and fills of rectangles, lines and triangles. Colours are RGB colours (0x00RRGGBB) or RGBA
// words (0xAABBGGRR, the format-5 pixel) as each function says.
#pragma once

#include "Gra/Graster.h"

// Blend-mode codes of GraBlitRgbaMode and GraDrawSupersampledMask.
constexpr int GraColorModeReplace = 0x01000001;
constexpr int GraColorModeBlend = 0x01000003;
constexpr int GraAlphaModeCopy = 257;
constexpr int GraAlphaModeKeep = 258;
constexpr int GraAlphaModeMax = 261;

// Converts source's pixels into destination and retags it with the target format. A destination
// smaller than the source, or a pair without a rule, is left unchanged.
void GraConvert(const GrasterDesc& source, GrasterDesc& destination, int ignored, int alphaThreshold, int key);
void GraApplyColorKey(const GrasterDesc& source, GrasterDesc& destination, u32 key);
void GraSetPixel(GrasterDesc& raster, int x, int y, u32 rgb);
u32 GraGetPixel(const GrasterDesc& raster, int x, int y);

void GraBlit(const GrasterDesc& source, GrasterDesc& destination, int x, int y);
void GraBlitColorKeyed(const GrasterDesc& source, GrasterDesc& destination, int x, int y, u32 key);
void GraBlitTransparent(const GrasterDesc& source, GrasterDesc& destination, int x, int y);
void GraBlitRgbaMode(const GrasterDesc& source, GrasterDesc& destination, int x, int y, int colorMode,
                     int alphaMode);
void GraBlitAlphaBlend(const GrasterDesc& source, GrasterDesc& destination, int x, int y);
void GraTile(const GrasterDesc& source, GrasterDesc& destination, int x, int y, int width, int height);

void GraFillRectRaw(GrasterDesc& raster, int x, int y, int width, int height, u32 rgba);
void GraFillRect(GrasterDesc& raster, int x, int y, int width, int height, u32 rgb);
void GraFillRaw(GrasterDesc& raster, u32 rgba);
void GraFill(GrasterDesc& raster, u32 rgb);
inline void GraFillRgb(GrasterDesc& raster, u32 rgb) { GraFill(raster, rgb); }
void GraFillRectInRect(GrasterDesc& raster, const GraPointRect& rect, u32 rgb);
void GraFillRoundRectRaw(GrasterDesc& raster, int x, int y, int width, int height, int, int, u32 rgba);
void GraFillRoundRect(GrasterDesc& raster, int x, int y, int width, int height, int, int, u32 rgb);
void GraDrawLine(GrasterDesc& raster, int x0, int y0, int x1, int y1, u32 rgb);
void GraFillPolygon(GrasterDesc& raster, int x0, int y0, int x1, int y1, int x2, int y2, u32 rgb);

// Channel packing shared by the raster code.
inline u16 GraRgbaTo5551(u32 rgba, bool alpha)
{
    return static_cast<u16>((((rgba >> 3) & 31) << 11) | (((rgba >> 11) & 31) << 6) | (((rgba >> 19) & 31) << 1) |
                            (alpha ? 1 : 0));
}
inline u16 GraRgbaTo1555(u32 rgba)
{
    return static_cast<u16>((((rgba >> 3) & 31) << 10) | (((rgba >> 11) & 31) << 5) | ((rgba >> 19) & 31));
}
// The 1-5-5-5 value of an RGB colour.
inline u16 GraRgbToRgb555(u32 rgb)
{
    return static_cast<u16>((((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31));
}
// An RGB colour as an RGBA word with alpha 255.
inline u32 GraRgbToRgba(u32 rgb)
{
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
inline u16 GraLoad16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline void GraStore16(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline u32 GraLoad32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline void GraStore32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

// The visible part of a blit of source at (x, y) into a destination of width by height: false
// when nothing shows; else clipped is the sub-view of source and (x, y) its target.
bool GraClipBlit(const GrasterDesc& source, int width, int height, int& x, int& y, GrasterDesc& clipped);

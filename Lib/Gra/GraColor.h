// Colour arithmetic on single colours, resampling of whole rasters, rotation, the alpha blur and
// the drawing of three-times supersampled coverage masks (anti-aliased text).
#pragma once

#include "Gra/GraPixels.h"

u32 GraBlendRgb(u32 a, u32 b, int weight);
u32 GraScaleRgb(u32 color, double factor);
u32 GraLightenRgb(u32 color, double factor);
void GraHighlightShades(u32 color, u32& light, u32& lighter);
void GraShadowShades(u32 color, u32& dark, u32& darker);
u32 GraModulateRgb(u32 a, u32 b);
u8 GraModulateByte(u8 a, u8 b);
u32 GraSwapRedBlue(u32 pixel);
u32 GraSwapRedBlueOpaque(u32 pixel);
int GraNearestPaletteIndex(u32 color, const u32* palette, int count);

// Resamples source into destination's width and height (same pixel size).
void GraScale(const GrasterDesc& source, GrasterDesc& destination);
// Replaces the view's pixels by a scaled copy of width by height (stride width x bytes per pixel).
void GraResize(GrasterDesc& view, int width, int height);
// A raster with power-of-two sides and view = its top-left width by height.
PoGraster* NewGrasterPow2(int width, int height, GrasterDesc& view, int format, int& paddedWidth,
                          int& paddedHeight);
// Rotates a 16-bit or 32-bit raster about its centre into a destination of the same size; key -1:
// none. Pixels nothing maps to keep their values.
void GraRotate(const GrasterDesc& source, GrasterDesc& destination, double angle, int key);
void GraAddRgbaSaturated(const GrasterDesc& source, GrasterDesc& destination, int add0, int add1, int add2,
                         int add3);

// Softens the alpha channel of a format-5 raster by the given number of passes.
void GraBlurAlpha(GrasterDesc& raster, int passes);
// Draws a format-8 coverage mask made at three times the resolution at (x, y).
void GraDrawSupersampledMask(const GrasterDesc& mask, GrasterDesc& destination, int x, int y, u32 rgb, int ignored,
                             int colorMode, int alphaMode);

// Overlays on top of the scene: lines, triangles, quads, rectangles and meshes, plain or textured,
// queued as items on the sorter's overlay list and drawn last in the frame, lowest priority first.
//
// Coordinates are in units of the viewport width: x from 0 (left) to 1 (right), y from 0 (top)
// to aspect() (bottom), so a pixel is 1 / W on both axes. Kinds: 1 plain, 2 blended, 3 filter,
// 4 alpha test (textured only). A draw returns the queued item, or null when the sorter has no
// room or the kind does not apply.
#pragma once

#include "Ren/PixRenderCore.h"

constexpr int TwodPlain = 1;
constexpr int TwodBlended = 2;
constexpr int TwodFilter = 3;
constexpr int TwodAlphaTest = 4;

class TwodRenderer
{
public:
    TwodRenderer(PixRenderSorter* sorter, PixRenderCore* core);

    void setLineWidth(float width) { lineWidth_ = width; }
    float lineWidth() const { return lineWidth_; }
    void setColorRgb(u8 red, u8 green, u8 blue);
    // 0xRRGGBB.
    void setColor(u32 rgb);
    u32 color() const { return rgb_; }
    void setAlpha(u8 alpha);
    u8 alpha() const { return alpha_; }
    // alpha << 24 | blue << 16 | green << 8 | red.
    u32 packedColor() const { return packed_; }
    // Viewport height / width.
    float aspect() const;

    RenOp* drawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float priority,
                        int kind = TwodPlain);
    RenOp* drawQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float priority,
                    int kind = TwodPlain);
    RenOp* drawRect(float x1, float y1, float x2, float y2, float priority, int kind = TwodPlain);
    RenOp* drawMesh(PixRenBbuf* mesh, float priority, int kind = TwodPlain);
    RenOp* drawLine(float x1, float y1, float x2, float y2, float priority, int kind = TwodPlain);

    RenOp* drawTexturedRect(PixRenTexture* texture, float x1, float y1, float x2, float y2, float priority,
                            int kind = TwodPlain);
    RenOp* drawTexturedQuad(PixRenTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3,
                            float x4, float y4, float priority, int kind = TwodPlain);
    // Shows only the top-left part of the texture, uExtent x vExtent of its width and height (a
    // picture held in a larger texture of power-of-two sides).
    RenOp* drawTexturedQuadPart(PixRenTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3,
                                float x4, float y4, float uExtent, float vExtent, float priority,
                                int kind = TwodPlain);
    RenOp* drawTexturedMesh(PixRenTexture* texture, PixRenBbuf* mesh, float priority, int kind = TwodPlain);

    // Reads the viewport size from the core (every item shares it).
    void refreshScreenSize();
    static int screenWidth();
    static int screenHeight();

private:
    RenOp* queue(int shape, const float* points, int count, PixRenTexture* texture, PixRenBbuf* mesh,
                 float priority, int kind);

    PixRenderSorter* sorter_;
    PixRenderCore* core_;
    u32 rgb_ = 0x808080;
    u8 alpha_ = 255;
    float lineWidth_ = 1.0f;
    u32 packed_ = 0;
};

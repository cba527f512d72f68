// The object highlights' one draw per frame: quads of textured, coloured vertices (position in
// units of the screen width, colour, atlas coordinates) gathered into one 1,024-vertex buffer with
// its 1,536-index triangle list, drawn as one bundle with the atlas texture.
//
//     LabelHighlightBatch batch;
//     batch.open(vbufFactory);
//     batch.clear();
//     batch.addQuad(corners, 0xFF0099FF, atlasRect);
//     twod->drawTexturedMesh(atlasTexture, batch.bundle(), 0.8f, TwodBlended);
#pragma once

#include "Label/LabelHighlightAtlas.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixRenBbuf;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

struct LabelHighlightVertex
{
    float x, y, z;
    u32 colour;  // 0xAABBGGRR
    float u, v;
};
static_assert(sizeof(LabelHighlightVertex) == 24);

constexpr int LabelBatchVertices = 1024;
constexpr int LabelBatchIndexes = 1536;

// 0xAARRGGBB in the vertex colour's byte order.
u32 LabelVertexColour(u32 argb);

struct LabelQuadCorner
{
    float x, y;
};

class LabelHighlightBatch
{
public:
    LabelHighlightBatch() = default;
    ~LabelHighlightBatch() { release(); }
    LabelHighlightBatch(const LabelHighlightBatch&) = delete;
    LabelHighlightBatch& operator=(const LabelHighlightBatch&) = delete;

    // Makes the buffers and the bundle; without a factory the batch only gathers vertices.
    void open(PixRenVbufFactory* factory);
    void release();
    bool opened() const { return bbuf_ != nullptr; }
    void clear() { vertices_.clear(); }
    int used() const { return static_cast<int>(vertices_.size()); }
    const std::vector<LabelHighlightVertex>& vertices() const { return vertices_; }

    // A quad through the corners in order around it, sampling the atlas rectangle from its
    // top-left at the first corner to its bottom-right at the third (flipped: bottom-left at the
    // first); false when the buffer is full.
    bool addQuad(const LabelQuadCorner corners[4], u32 argb, const LabelAtlasRect& atlas, bool flipped = false);
    // An upright rectangle, in units of the screen width.
    bool addRect(float x0, float y0, float x1, float y1, u32 argb, const LabelAtlasRect& atlas, bool flipped = false);

    // Copies the gathered quads into the buffers: the bundle to draw, or null when there is
    // nothing to draw or no buffers.
    PixRenBbuf* bundle();

private:
    std::vector<LabelHighlightVertex> vertices_;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
};

/*
 * Collects textured quads in a vector on the CPU and turns them into a single indexed triangle
 * list for the renderer. The index pattern is the same for any set of quads, so open writes it
 * once for the full capacity; afterwards bundle copies just the vertices and sets how many indexes
 * count. The vector works without buffers, in which case bundle returns null. A frame runs clear,
 * then the add calls, then bundle.
 */
#include "Label/LabelHighlightBatch.h"

#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

#include <cstring>

namespace {

constexpr u32 kFormat = RenVertexPosition | RenVertexColor | RenVertexTexCoord0;

}  // namespace

u32 LabelVertexColour(u32 argb)
{
    // Alpha and green keep their places while red and blue trade theirs: 0xFF0099FF becomes
    // 0xFFFF9900.
    return (argb & 0xFF00FF00u) | (argb & 0xFFu) << 16 | (argb >> 16 & 0xFFu);
}

void LabelHighlightBatch::open(PixRenVbufFactory* factory)
{
    // Opening again first gives back the earlier buffers, so a second call does not leak them.
    release();
    vertices_.reserve(LabelBatchVertices);
    if (factory == nullptr)
        return;
    vbuf_ = factory->newVbuf(LabelBatchVertices, kFormat, __FILE__, __LINE__);
    ibuf_ = factory->newIbuf(LabelBatchIndexes, __FILE__, __LINE__);
    // One buffer without the other is of no use; releasing both keeps opened() false.
    if (vbuf_ == nullptr || ibuf_ == nullptr) {
        release();
        return;
    }
    ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = ibuf_->beginUpdate();
    // Quad k uses vertices 4k to 4k+3 as two triangles sharing the diagonal from first to third
    // corner: k = 2 gives 8 9 10 and 8 10 11. 256 quads fill the 1536 indexes exactly.
    for (int k = 0; k < LabelBatchVertices / 4; ++k) {
        const auto b = static_cast<RenVertexIndex>(4 * k);
        const RenVertexIndex quad[6] = {b, RenVertexIndex(b + 1), RenVertexIndex(b + 2),
                                        b, RenVertexIndex(b + 2), RenVertexIndex(b + 3)};
        std::memcpy(out + 6 * k, quad, sizeof quad);
    }
    ibuf_->setNumIndexes(LabelBatchIndexes);
    ibuf_->endUpdate();
    bbuf_ = factory->newBbuf();
    bbuf_->addVbuf(vbuf_->asVbuf());
    bbuf_->addIbuf(ibuf_->asIbuf());
}

void LabelHighlightBatch::release()
{
    // The bundle lets go of the buffers before they are released themselves.
    if (bbuf_ != nullptr) {
        bbuf_->clearVbufs();
        bbuf_->clearIbufs();
        bbuf_->release();
    }
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    bbuf_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
    vertices_.clear();
}

bool LabelHighlightBatch::addQuad(const LabelQuadCorner corners[4], u32 argb, const LabelAtlasRect& atlas,
                                  bool flipped)
{
    // A quad goes in whole or not at all; the 257th is refused.
    if (used() + 4 > LabelBatchVertices)
        return false;
    const u32 colour = LabelVertexColour(argb);
    const float u0 = static_cast<float>(atlas.x) / LabelAtlasWidth;
    const float u1 = static_cast<float>(atlas.x + atlas.width) / LabelAtlasWidth;
    float v0 = static_cast<float>(atlas.y) / LabelAtlasHeight;
    float v1 = static_cast<float>(atlas.y + atlas.height) / LabelAtlasHeight;
    if (flipped)
        std::swap(v0, v1);
    const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i)
        vertices_.push_back({corners[i].x, corners[i].y, 0.0f, colour, u[i], v[i]});
    return true;
}

bool LabelHighlightBatch::addRect(float x0, float y0, float x1, float y1, u32 argb, const LabelAtlasRect& atlas,
                                  bool flipped)
{
    const LabelQuadCorner c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return addQuad(c, argb, atlas, flipped);
}

PixRenBbuf* LabelHighlightBatch::bundle()
{
    // bbuf_ is made last in open, so a bundle implies that vbuf_ and ibuf_ exist too.
    if (vertices_.empty() || bbuf_ == nullptr)
        return nullptr;
    const int n = used();
    void* out = vbuf_->beginUpdate();
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(LabelHighlightVertex));
    vbuf_->setNumVertices(n);
    vbuf_->endUpdate();
    ibuf_->beginUpdate();
    // Six indexes per four vertices: 8 vertices give 12. The index values written by open stay as
    // they are.
    ibuf_->setNumIndexes(n * 3 / 2);
    ibuf_->endUpdate();
    return bbuf_->asBbuf();
}

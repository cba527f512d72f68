/*
 * Collects coloured, textured quads in a CPU-side list and copies them into one vertex buffer when
 * a bundle is asked for. The index pattern is the same for every quad, so it is written once when
 * the set is opened, and later only the index count changes. Opening must succeed before a bundle
 * can be had.
 */
#include "Acc/AccBalloonDrawSet.h"

#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"

#include <algorithm>
#include <cstring>

// Swaps the red and blue bytes and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
u32 AccPackVertexColour(u32 argb)
{
    return (argb & 0xFF00FF00u) | (argb & 0xFFu) << 16 | (argb >> 16 & 0xFFu);
}

void AccBalloonDrawSet::open(PixRenVbufFactory* factory)
{
    // Lets an open set be opened again without leaking its buffers.
    release();
    vertices_.reserve(AccDrawSetVertices);
    if (factory == nullptr)
        return;
    vbuf_ = factory->newVbuf(AccDrawSetVertices, AccBalloonVertexFormat, __FILE__, __LINE__);
    ibuf_ = factory->newIbuf(AccDrawSetIndexes, __FILE__, __LINE__);
    // Either buffer may have been created alone, so release frees whichever exists.
    if (vbuf_ == nullptr || ibuf_ == nullptr) {
        release();
        return;
    }
    ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = ibuf_->beginUpdate();
    for (int q = 0; q < AccDrawSetVertices / 4; ++q) {
        const auto b = static_cast<RenVertexIndex>(4 * q);
        // Two triangles sharing the diagonal from the first to the third corner; quad 1 gets 4, 5,
        // 6 and 4, 6, 7.
        const RenVertexIndex quad[6] = {b, RenVertexIndex(b + 1), RenVertexIndex(b + 2),
                                        b, RenVertexIndex(b + 2), RenVertexIndex(b + 3)};
        std::memcpy(out + 6 * q, quad, sizeof quad);
    }
    ibuf_->setNumIndexes(AccDrawSetIndexes);
    ibuf_->endUpdate();
    bbuf_ = factory->newBbuf();
    bbuf_->addVbuf(vbuf_->asVbuf());
    bbuf_->addIbuf(ibuf_->asIbuf());
}

void AccBalloonDrawSet::release()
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

bool AccBalloonDrawSet::addQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d, u32 argb,
                                float u0, float v0, float u1, float v1)
{
    // A quad goes in whole or not at all, which keeps the vertex count a multiple of four.
    if (freeVertices() < 4)
        return false;
    const u32 colour = AccPackVertexColour(argb);
    const float s = 1.0f / AccSheetPixels;
    auto put = [&](const Triple& p, float u, float v) {
        vertices_.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()), colour,
                             u * s, v * s});
    };
    // Corners must run around the outline, as the indices expect; texture positions are given in
    // sheet pixels and scaled here.
    put(a, u0, v0);
    put(b, u1, v0);
    put(c, u1, v1);
    put(d, u0, v1);
    return true;
}

bool AccBalloonDrawSet::addRect(float x0, float y0, float x1, float y1, float z, u32 argb, float u0, float v0,
                                float u1, float v1)
{
    return addQuad(Triple(x0, y0, z), Triple(x1, y0, z), Triple(x1, y1, z), Triple(x0, y1, z), argb, u0, v0, u1, v1);
}

PixRenBbuf* AccBalloonDrawSet::bundle()
{
    // The bundle is created only after both buffers exist, so checking it covers them too.
    if (vertices_.empty() || bbuf_ == nullptr)
        return nullptr;
    const int n = static_cast<int>(vertices_.size());
    void* out = vbuf_->beginUpdate();
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(AccBalloonVertex));
    vbuf_->setNumVertices(n);
    vbuf_->endUpdate();
    ibuf_->beginUpdate();
    // Six indexes per four vertices: two quads give 8 vertices and 12 indexes.
    ibuf_->setNumIndexes(n * 3 / 2);
    ibuf_->endUpdate();
    return bbuf_->asBbuf();
}

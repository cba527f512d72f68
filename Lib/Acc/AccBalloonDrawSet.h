// One of the balloons' four vertex streams: quads of textured, coloured vertices (position,
// colour, sheet coordinates) gathered for a frame and handed to the renderer as one bundle of a
// 900-vertex buffer and its triangle list.
#pragma once

#include "Math/Triple.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixRenBbuf;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

struct AccBalloonVertex
{
    float x, y, z;
    u32 colour;  // 0xAABBGGRR
    float u, v;
};
static_assert(sizeof(AccBalloonVertex) == 24);
constexpr u32 AccBalloonVertexFormat = RenVertexPosition | RenVertexColor | RenVertexTexCoord0;
constexpr int AccDrawSetVertices = 900;
constexpr int AccDrawSetIndexes = AccDrawSetVertices * 3 / 2;
// A balloon is only started while this many vertices are still free.
constexpr int AccBalloonVerticesNeeded = 44;
constexpr int AccSheetPixels = 512;

// 0xAARRGGBB as the vertex colour's byte order.
u32 AccPackVertexColour(u32 argb);

class AccBalloonDrawSet
{
public:
    AccBalloonDrawSet() = default;
    ~AccBalloonDrawSet() { release(); }
    AccBalloonDrawSet(const AccBalloonDrawSet&) = delete;
    AccBalloonDrawSet& operator=(const AccBalloonDrawSet&) = delete;

    // Makes the vertex and index buffers; without a factory the set only gathers vertices.
    void open(PixRenVbufFactory* factory);
    void release();
    void clear() { vertices_.clear(); }
    int freeVertices() const { return AccDrawSetVertices - static_cast<int>(vertices_.size()); }
    int quadCount() const { return static_cast<int>(vertices_.size()) / 4; }
    const std::vector<AccBalloonVertex>& vertices() const { return vertices_; }

    // A quad through the corners a, b, c, d (in order around it) sampling the sheet rectangle from
    // (u0, v0) at a to (u1, v1) at c, in sheet pixels; false when the set is full.
    bool addQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d, u32 argb, float u0, float v0,
                 float u1, float v1);
    // An upright rectangle from (x0, y0) to (x1, y1) at depth z.
    bool addRect(float x0, float y0, float x1, float y1, float z, u32 argb, float u0, float v0, float u1, float v1);

    // Copies the gathered quads into the buffers: the bundle to draw, or null when there is
    // nothing to draw or no buffers.
    PixRenBbuf* bundle();

private:
    std::vector<AccBalloonVertex> vertices_;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
};

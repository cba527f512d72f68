/*
 * Turns 2D draw calls into overlay items that the sorter draws later in the frame. Each public
 * draw call packs its corners and ends in queue(), which checks the kind, takes memory from the
 * sorter, copies the current colour and line width into the item and adds it to the overlay list.
 * When the item is drawn it snaps its points to the pixel grid and calls the core. The screen size
 * is shared by all renderers and items and is read at draw time, so refreshScreenSize() must run
 * after a viewport change.
 */
#include "Ren/TwodRenderer.h"

#include "Math/Triple.h"

#include <cmath>
#include <new>

namespace {

// Both start at 1 and are never set below it, so the divisions in aspect() and TwodItem::draw are
// valid even before the first refresh.
int sWidth = 1;
int sHeight = 1;

enum Shape
{
    ShapeLine,
    ShapeTriangle,
    ShapeQuad,
    ShapeMesh,
};

// Holds its own copy of up to four points as x, y pairs, so the caller's array may go away once
// the item is queued. A mesh item has count 0 and leaves the points unused.
class TwodItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override
    {
        // Meshes are drawn from their buffer as they are, without the pixel snap.
        if (shape == ShapeMesh) {
            core->drawBbuf(bbuf, nullptr);
            return;
        }
        // Moves the first point onto a pixel edge; a pixel is 1 / W on both axes.
        const double w = sWidth;
        // With a width of 800, x = 0.1009 is pixel 80.72, which rounds to 81, or 0.10125, so dx is
        // 0.00035. The same shift goes to every point, which keeps the shape's size. The y axis
        // also uses the width, since both axes share that unit.
        const double dx = std::floor(w * points[0] + 0.5) / w - points[0];
        const double dy = std::floor(w * points[1] + 0.5) / w - points[1];
        Triple p[4];
        for (int i = 0; i < count; ++i)
            p[i] = Triple(points[2 * i] + dx, points[2 * i + 1] + dy, 0.0);
        switch (shape) {
        case ShapeLine:
            core->setLineWidth(lineWidth);
            core->drawLine(&p[0], &p[1]);
            break;
        case ShapeTriangle:
            core->drawTriangle(&p[0], &p[1], &p[2]);
            break;
        default:
            core->drawQuad(&p[0], &p[1], &p[2], &p[3]);
            break;
        }
    }

    int shape = ShapeQuad;
    int count = 0;
    float lineWidth = 1.0f;
    float points[8] = {};
};

u8 kindFlags(int kind)
{
    switch (kind) {
    case TwodBlended:
        return RenOpAlphaBlend;
    case TwodFilter:
        return RenOpMultiplyBlend;
    case TwodAlphaTest:
        return RenOpAlphaTest;
    default:
        return 0;
    }
}

}  // namespace

TwodRenderer::TwodRenderer(PixRenderSorter* sorter, PixRenderCore* core) : sorter_(sorter), core_(core)
{
    // Run through the setter so that packed_ is filled in: with the starting alpha of 255 it
    // becomes 0xFF808080.
    setColor(0x808080);
}

void TwodRenderer::setColorRgb(u8 red, u8 green, u8 blue)
{
    setColor(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

void TwodRenderer::setColor(u32 rgb)
{
    rgb_ = rgb & 0xFFFFFF;
    // Red and blue trade places: 0x112233 with alpha 255 packs to 0xFF332211.
    packed_ = static_cast<u32>(alpha_) << 24 | (rgb_ & 0xFF) << 16 | (rgb_ & 0xFF00) | (rgb_ >> 16);
}

void TwodRenderer::setAlpha(u8 alpha)
{
    alpha_ = alpha;
    // Repacks the unchanged colour, as packed_ carries the alpha too.
    setColor(rgb_);
}

float TwodRenderer::aspect() const
{
    return static_cast<float>(sHeight) / static_cast<float>(sWidth);
}

void TwodRenderer::refreshScreenSize()
{
    const int width = core_->viewportWidth();
    const int height = core_->viewportHeight();
    sWidth = width > 0 ? width : 1;
    sHeight = height > 0 ? height : 1;
}

int TwodRenderer::screenWidth()
{
    return sWidth;
}

int TwodRenderer::screenHeight()
{
    return sHeight;
}

RenOp* TwodRenderer::queue(int shape, const float* points, int count, PixRenTexture* texture, PixRenBbuf* mesh,
                           float priority, int kind)
{
    // An alpha test needs a texture, so the untextured calls return null for TwodAlphaTest.
    if (kind < TwodPlain || kind > TwodAlphaTest || (kind == TwodAlphaTest && texture == nullptr))
        return nullptr;
    void* memory = sorter_->allocate(sizeof(TwodItem));
    if (memory == nullptr)
        return nullptr;
    auto* item = new (memory) TwodItem();
    item->shape = shape;
    item->count = count;
    // Width and colour are fixed at queue time; later setter calls affect only later items.
    item->lineWidth = lineWidth_;
    for (int i = 0; i < 2 * count; ++i)
        item->points[i] = points[i];
    item->texture = texture;
    item->bbuf = mesh;
    // A textured filter uses opaque white, so the current colour and alpha do not tint it. An
    // untextured filter keeps the current colour.
    item->color = texture != nullptr && kind == TwodFilter ? 0xFFFFFFFF : packed_;
    item->flags = kindFlags(kind);
    item->sortKey = priority;
    sorter_->addOverlay(item);
    return item;
}

RenOp* TwodRenderer::drawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float priority,
                                  int kind)
{
    const float points[] = {x1, y1, x2, y2, x3, y3};
    return queue(ShapeTriangle, points, 3, nullptr, nullptr, priority, kind);
}

RenOp* TwodRenderer::drawQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              float priority, int kind)
{
    const float points[] = {x1, y1, x2, y2, x3, y3, x4, y4};
    return queue(ShapeQuad, points, 4, nullptr, nullptr, priority, kind);
}

RenOp* TwodRenderer::drawRect(float x1, float y1, float x2, float y2, float priority, int kind)
{
    // The corners go round the rectangle, down the left side and up the right, rather than
    // crossing it.
    return drawQuad(x1, y1, x1, y2, x2, y2, x2, y1, priority, kind);
}

RenOp* TwodRenderer::drawMesh(PixRenBbuf* mesh, float priority, int kind)
{
    return queue(ShapeMesh, nullptr, 0, nullptr, mesh, priority, kind);
}

RenOp* TwodRenderer::drawLine(float x1, float y1, float x2, float y2, float priority, int kind)
{
    const float points[] = {x1, y1, x2, y2};
    return queue(ShapeLine, points, 2, nullptr, nullptr, priority, kind);
}

RenOp* TwodRenderer::drawTexturedRect(PixRenTexture* texture, float x1, float y1, float x2, float y2,
                                      float priority, int kind)
{
    return drawTexturedQuad(texture, x1, y1, x1, y2, x2, y2, x2, y1, priority, kind);
}

RenOp* TwodRenderer::drawTexturedQuad(PixRenTexture* texture, float x1, float y1, float x2, float y2, float x3,
                                      float y3, float x4, float y4, float priority, int kind)
{
    const float points[] = {x1, y1, x2, y2, x3, y3, x4, y4};
    return queue(ShapeQuad, points, 4, texture, nullptr, priority, kind);
}

RenOp* TwodRenderer::drawTexturedQuadPart(PixRenTexture* texture, float x1, float y1, float x2, float y2, float x3,
                                          float y3, float x4, float y4, float uExtent, float vExtent,
                                          float priority, int kind)
{
    RenOp* item = drawTexturedQuad(texture, x1, y1, x2, y2, x3, y3, x4, y4, priority, kind);
    // The item is already on the overlay list, but it can still be changed through the pointer
    // until it is drawn. A 640 x 480 picture in a 1024 x 512 texture has extents 0.625 and 0.9375;
    // full extents need no transform.
    if (item != nullptr && (uExtent != 1.0f || vExtent != 1.0f)) {
        item->textureTransform[0] = uExtent;
        item->textureTransform[1] = vExtent;
        item->flags |= RenOpTextureTransform;
    }
    return item;
}

RenOp* TwodRenderer::drawTexturedMesh(PixRenTexture* texture, PixRenBbuf* mesh, float priority, int kind)
{
    return queue(ShapeMesh, nullptr, 0, texture, mesh, priority, kind);
}

/*
 * Turns draw calls into items that are drawn later. A call is first checked against the draw mode,
 * then an item is built in memory taken from the sorter and given the colour, flags, texture and
 * matrix in force at that moment. The sorter receives it either by sort key or grouped, and the
 * item's draw() later replays it on the render core. Because of the delay, an item may hold
 * nothing that a later state change would alter, which is why matrices are copied. When the sorter
 * has no room for an item, that item is dropped silently.
 */
#include "Ren/DeferredRenderer.h"

#include "Gra/GraColor.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenModelView.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenderSystem.h"

#include <cmath>
#include <new>

namespace {

// Compared with squared lengths, so it stands for a distance of 1e-6.
constexpr double kDegenerate = 1e-12;

// Tells whether the corners, given relative to the first point, all lie away from it. Two other
// corners on the same spot, or all on one line, still pass.
bool drawable(const Triple* corners, int count)
{
    for (int i = 0; i < count; ++i)
        if (corners[i].lengthSquared() <= kDegenerate)
            return false;
    return true;
}

// The line runs from the origin of its own matrix, which is placed at the start point; end is
// relative to that.
class LineItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override
    {
        const Triple origin(0, 0, 0);
        core->setLineWidth(width);
        core->drawLine(&origin, &end);
    }
    float width = 1.0f;
    Triple end;
};

// The first corner is the origin of the item's matrix, so a triangle fills two of the corners and
// a quad three. With canDraw false the item is still queued but draws nothing.
class PolygonItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override
    {
        if (!canDraw)
            return;
        const Triple origin(0, 0, 0);
        if (count == 3)
            core->drawTriangle(&origin, &corners[0], &corners[1]);
        else
            core->drawQuad(&origin, &corners[0], &corners[1], &corners[2]);
    }
    int count = 3;
    Triple corners[3];
    bool canDraw = false;
};

class MeshItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override
    {
        // With this flag the texture field holds the material, which makes the cast valid;
        // drawBbuf() sets the two together. Width is then not used.
        if ((flags & RenOpOwnState) != 0) {
            core->drawBbuf(bbuf, static_cast<PixMaterial*>(texture));
            return;
        }
        core->setLineWidth(width);
        core->drawBbuf(bbuf, nullptr);
    }
    float width = 1.0f;
};

class SphereItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override
    {
        const Triple zero(0, 0, 0);
        core->drawSphere(&zero, radius, first, second);
    }
    float radius = 0.0f;
    int first = 0;
    int second = 0;
};

class DiskItem final : public RenOp
{
public:
    void draw(PixRenderCore* core) override { core->drawDisk(radius, value); }
    float radius = 0.0f;
    int value = 0;
};

}  // namespace

// Puts alpha in the top byte and swaps red and blue, ignoring the top byte of rgb. For example
// 0x112233 with alpha 0x80 becomes 0x80332211.
u32 RenPackColor(u32 rgb, u8 alpha)
{
    return static_cast<u32>(alpha) << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

DeferredRenderer::DeferredRenderer(RenderSystem* system, PixRenderSorter* sorter, PixRenderCore* core)
    : RenRendererCommon(system, core, 0xFF11FF), sorter_(sorter)
{
    identity_.setIdentity();
    recomputeColors();
}

void DeferredRenderer::setTint(u32 rgb)
{
    tint_ = rgb & 0xFFFFFF;
    recomputeColors();
}

// Keeps both packed colours ready so that queuing an item just picks one. It has to run after a
// change of colour, tint or alpha, or new items get the old colour.
void DeferredRenderer::recomputeColors()
{
    untinted_ = RenPackColor(color_, alpha_);
    tinted_ = RenPackColor(GraModulateRgb(color_, tint_) & 0xFFFFFF, alpha_);
}

void DeferredRenderer::beginScene()
{
    inScene_ = true;
    // The usual scene: set up before and the camera unmoved since.
    if (__builtin_expect(!initialised_ || *systemViewGeneration_ != viewGeneration_, 0)) {
        beginFirstOrMovedScene();
        return;
    }
    // Copies of the matrix live in the sorter's memory, so the pointer is not carried into a new
    // scene; the next item makes a fresh copy.
    matrixCopy_ = nullptr;
    texture_ = nullptr;
    textureTransformPresent_ = false;
}

void DeferredRenderer::beginFirstOrMovedScene()
{
    copyViewTransform();
    matrixCopy_ = nullptr;
    // The full reset happens for the first scene alone. A later scene with a moved camera keeps
    // its other state and drops just the texture and its transform.
    if (!initialised_) {
        resetState();
        recomputeColors();
        initialised_ = true;
    }
    texture_ = nullptr;
    textureTransformPresent_ = false;
}

// Saves the current state and resets what keepMask does not keep. If no slot can be had it returns
// null and leaves the state as it was, so the caller must not count on a reset.
RenStateSlot* DeferredRenderer::pushState(int keepMask)
{
    RenStateSlot* slot = saveState(3, matrixCopy_);
    if (slot == nullptr)
        return nullptr;
    resetParts(keepMask);
    return slot;
}

// Matrix and copy are restored as a pair; a copy belonging to another matrix would put the
// following items in the wrong place.
void DeferredRenderer::restoreMatrix(const RenStateSlot* slot)
{
    matrix_ = slot->matrix;
    matrixCopy_ = slot->matrixCopy;
}

// Stages other than 0 are ignored.
void DeferredRenderer::setStageTexture(int stage, PixRenTexture* texture)
{
    if (stage == 0)
        setTexture(texture);
}

// Copies the four floats, so the caller's array may go afterwards; null switches the transform
// off.
void DeferredRenderer::setTextureTransform(const float* transform)
{
    if (transform == nullptr) {
        textureTransformPresent_ = false;
        return;
    }
    for (int i = 0; i < 4; ++i)
        textureTransform_[i] = transform[i];
    textureTransformPresent_ = true;
}

// --- Matrix ---------------------------------------------------------------------------------

void DeferredRenderer::setTransform(const Triple& position, const FastOri& orientation, double sx, double sy,
                                    double sz)
{
    Triple shifted = position;
    shifted.add(originOffset_);
    RenModelViewMatrix(&matrix_, viewTranslation_, viewRotation_, shifted, orientation, sx, sy, sz);
    // The old copy no longer matches the matrix. Items already queued keep pointing to it, which
    // is why it is replaced and not overwritten.
    matrixCopy_ = nullptr;
}

// Returns a copy of the current matrix that outlasts later changes, made at the first need and
// shared by items until the matrix changes. matrixCopy_ is thus either null or equal to matrix_.
// Without room it returns the identity, so an item has no null matrix, and leaves matrixCopy_ null
// so that the next item tries again.
const Mat4Float* DeferredRenderer::matrixCopy()
{
    if (matrixCopy_ != nullptr)
        return matrixCopy_;
    void* room = sorter_->allocate(sizeof(Mat4Float));
    if (room == nullptr)
        return &identity_;
    matrixCopy_ = new (room) Mat4Float(matrix_);
    return matrixCopy_;
}

// --- Queuing --------------------------------------------------------------------------------

bool DeferredRenderer::route(Kind kind, int mode, bool* sorted, bool* tinted, u8* flag)
{
    *sorted = false;
    *tinted = true;
    *flag = 0;
    // Decides whether this kind can be drawn in this mode; on false the caller queues nothing. The
    // results start as unsorted, tinted and without a blend flag, and the cases change just what
    // differs.
    switch (mode) {
    case RenDrawModeOpaque:
        return true;
    case RenDrawModeBlended:
        *sorted = true;
        *flag = RenOpAlphaBlend;
        return true;
    // Filtering tints lines and triangles but not quads or meshes, and spheres and disks are
    // refused.
    case RenDrawModeFilter:
        *sorted = true;
        *tinted = kind == KindLineOrTriangle;
        *flag = RenOpMultiplyBlend;
        return kind != KindSphereOrDisk;
    case RenDrawModeChromakey:
        *flag = RenOpAlphaTest;
        return kind == KindQuad || kind == KindMesh;
    // Quads and meshes go untinted here. Premultiplied differs from additive by carrying the alpha
    // blend flag as well.
    case RenDrawModeAdditive:
    case RenDrawModePremultiplied:
        *sorted = true;
        *tinted = kind == KindLineOrTriangle || kind == KindSphereOrDisk;
        *flag = mode == RenDrawModeAdditive ? RenOpAdditiveBlend : (RenOpAdditiveBlend | RenOpAlphaBlend);
        return true;
    // A mode not listed above draws meshes alone, grouped and tinted like opaque ones.
    default:
        return kind == KindMesh;
    }
}

u8 DeferredRenderer::stateFlags(bool withTexture) const
{
    u8 flags = 0;
    if (withTexture && textureTransformPresent_)
        flags |= RenOpTextureTransform;
    if (cull_)
        flags |= RenOpCullBackFaces;
    if (lightingMode_ == 1)
        flags |= RenOpLighting;
    return flags;
}

// Completes an item and hands it to the sorter. Fields special to the item's type must be filled
// before this call.
bool DeferredRenderer::place(RenOp* item, Kind kind, int mode, u8 flags)
{
    bool sorted = false;
    bool tinted = true;
    u8 flag = 0;
    if (!route(kind, mode, &sorted, &tinted, &flag))
        return false;
    // The transform is copied just for items flagged to use it; a mesh with its own state comes
    // without the flag.
    if (textureTransformPresent_ && (flags & RenOpTextureTransform) != 0)
        for (int i = 0; i < 4; ++i)
            item->textureTransform[i] = textureTransform_[i];
    item->color = tinted ? tinted_ : untinted_;
    item->flags = flags | flag;
    item->modelMatrix = matrixCopy();
    if (sorted) {
        // Taken from the matrix as it stands now, which queueAt() has already moved to the item's
        // own position.
        item->sortKey = matrix_.element(3, 2);
        sorter_->addSorted(item);
    } else {
        sorter_->addGrouped(item);
    }
    return true;
}

// Shared path for lines, polygons, spheres and disks: moves the matrix to the item's position,
// lets fill() set the type's own fields, places the item and puts the matrix back.
template <class Item, class Fill>
void DeferredRenderer::queueAt(Kind kind, const Triple& at, const FastOri* turn, u8 extraFlags, Fill fill)
{
    bool sorted;
    bool tinted;
    u8 flag;
    // Asked before anything is allocated, so a refused item costs no sorter memory and leaves the
    // matrix alone.
    if (!route(kind, drawMode_, &sorted, &tinted, &flag))
        return;
    const Mat4Float saved = matrix_;
    const Mat4Float* savedCopy = matrixCopy_;
    translate(at);
    if (turn != nullptr)
        rotate(*turn);
    if (void* memory = sorter_->allocate(sizeof(Item))) {
        auto* item = new (memory) Item();
        fill(item);
        place(item, kind, drawMode_, static_cast<u8>(stateFlags(true) | extraFlags));
    }
    // Restored whether or not the item found room.
    matrix_ = saved;
    // Bringing the old copy back lets a following mesh share it instead of making another.
    matrixCopy_ = savedCopy;
}

// Stores the corners relative to the first point. With (1,0,0), (3,0,0) and (1,2,0) the matrix
// moves to (1,0,0) and the corners become (2,0,0) and (0,2,0). Triangles share a kind with lines,
// so the two follow the same mode rules, while quads have their own.
void DeferredRenderer::queuePolygon(int count, const Triple* points)
{
    queueAt<PolygonItem>(count == 4 ? KindQuad : KindLineOrTriangle, points[0], nullptr, 0, [&](PolygonItem* item) {
        item->count = count;
        for (int i = 1; i < count; ++i) {
            Triple relative = points[i];
            relative.subtract(points[0]);
            item->corners[i - 1] = relative;
        }
        item->canDraw = drawable(item->corners, count - 1);
        item->texture = texture_;
    });
}

void DeferredRenderer::drawLine(const Triple& a, const Triple& b)
{
    queueAt<LineItem>(KindLineOrTriangle, a, nullptr, 0, [&](LineItem* item) {
        item->width = lineWidth_;
        Triple end = b;
        end.subtract(a);
        item->end = end;
    });
}

void DeferredRenderer::drawSphere(const Triple& centre, double radius, int reserved1, int reserved2)
{
    // Spheres have back faces culled whatever the current cull setting is.
    queueAt<SphereItem>(KindSphereOrDisk, centre, nullptr, RenOpCullBackFaces, [&](SphereItem* item) {
        item->radius = static_cast<float>(radius);
        item->first = reserved1;
        item->second = reserved2;
    });
}

void DeferredRenderer::drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved)
{
    // The disk is drawn in its local frame, so the normal is turned into an orientation that is
    // applied after the move to the centre.
    const FastOri orientation = RenOrientationFromNormal(normal);
    queueAt<DiskItem>(KindSphereOrDisk, centre, &orientation, 0, [&](DiskItem* item) {
        item->radius = static_cast<float>(radius);
        item->value = reserved;
    });
}

void DeferredRenderer::drawTriangle(const Triple& a, const Triple& b, const Triple& c)
{
    const Triple points[] = {a, b, c};
    queuePolygon(3, points);
}

void DeferredRenderer::drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d)
{
    const Triple points[] = {a, b, c, d};
    queuePolygon(4, points);
}


void DeferredRenderer::drawBbuf(PixRenBbuf* bbuf, PixMaterial* material)
{
    Bbuf* bundle = Bbuf::from(bbuf);
    if (bundle == nullptr || bundle->ibufCount() == 0 || bundle->ibuf(0)->numIndexes() == 0)
        return;
    // The core refuses a bundle whose indexes reach past its vertices; so is it never queued.
    if (bundle->vbufCount() == 0 || bundle->ibuf(0)->highestIndex_ >= bundle->vbuf(0)->numVertices())
        return;
    // A material's own draw mode takes the place of the current one, both for this check and for
    // the placing below.
    const int mode = material != nullptr ? material->drawMode() : drawMode_;
    bool sorted;
    bool tinted;
    u8 flag;
    if (!route(KindMesh, mode, &sorted, &tinted, &flag))
        return;
    void* memory = sorter_->allocate(sizeof(MeshItem));
    if (memory == nullptr)
        return;
    auto* item = new (memory) MeshItem();
    item->width = lineWidth_;
    item->bbuf = bbuf;
    if (material != nullptr) {
        item->texture = material;
        // The current culling, lighting and texture transform are left out on purpose of the flag,
        // since the mesh brings its own state.
        place(item, KindMesh, mode, RenOpOwnState);
    } else {
        item->texture = texture_;
        place(item, KindMesh, mode, stateFlags(true));
    }
}



// Draws the x, y and z axes in red, green and blue, opaque and with a white tint so that the
// current tint does not colour them. Alpha and line width stay as set by the caller.
void DeferredRenderer::drawAxes(double length)
{
    const u32 color = color_;
    const u32 tint = tint_;
    const int mode = drawMode_;
    setTint(0xFFFFFF);
    drawMode_ = RenDrawModeOpaque;
    const Triple origin(0, 0, 0);
    setColor(0xFF0000);
    drawLine(origin, Triple(length, 0, 0));
    setColor(0x00FF00);
    drawLine(origin, Triple(0, length, 0));
    setColor(0x0000FF);
    drawLine(origin, Triple(0, 0, length));
    drawMode_ = mode;
    // The tint has to be back before setColor(), the last step, because no recomputeColors() call
    // follows here.
    tint_ = tint;
    setColor(color);
}

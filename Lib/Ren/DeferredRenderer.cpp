#include "Ren/DeferredRenderer.h"

#include "Gra/GraColor.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenderSystem.h"

#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegenerate = 1e-12;

bool drawable(const Triple* corners, int count)
{
    for (int i = 0; i < count; ++i)
        if (corners[i].lengthSquared() <= kDegenerate)
            return false;
    return true;
}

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

u32 RenPackColor(u32 rgb, u8 alpha)
{
    return static_cast<u32>(alpha) << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

DeferredRenderer::DeferredRenderer(RenderSystem* system, PixRenderSorter* sorter, PixRenderCore* core)
    : system_(system), sorter_(sorter), core_(core)
{
    matrix_.setIdentity();
    identity_.setIdentity();
    recomputeColors();
}

void DeferredRenderer::deleteMe()
{
    if (inScene_)
        endScene();
    delete this;
}

void DeferredRenderer::setTintRgb(u8 red, u8 green, u8 blue)
{
    setTint(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

void DeferredRenderer::setTint(u32 rgb)
{
    tint_ = rgb & 0xFFFFFF;
    recomputeColors();
}

void DeferredRenderer::recomputeColors()
{
    untinted_ = RenPackColor(color_, alpha_);
    tinted_ = RenPackColor(GraModulateRgb(color_, tint_) & 0xFFFFFF, alpha_);
}

void DeferredRenderer::beginScene()
{
    inScene_ = true;
    viewTranslation_ = system_->viewTranslation();
    viewRotation_ = system_->viewRotation();
    matrixCopy_ = nullptr;
    if (!initialised_) {
        resetState();
        recomputeColors();
        initialised_ = true;
    }
    texture_ = nullptr;
    textureTransformPresent_ = false;
}

double DeferredRenderer::horizontalFov()
{
    double fov = 0.0;
    float aspect = 1.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    core_->getProjection(&fov, &aspect, &nearPlane, &farPlane);
    return 2.0 * std::atan(std::tan(fov * kPi / 360.0) * aspect) * 180.0 / kPi;
}

double DeferredRenderer::distanceFromCamera(const Triple& point)
{
    Triple camera;
    core_->getCameraPosition(&camera);
    return Triple::distance(camera, point);
}

double DeferredRenderer::distanceSquaredFromCamera(const Triple& point)
{
    Triple camera;
    core_->getCameraPosition(&camera);
    return Triple::distanceSquared(camera, point);
}

RenStateSlot* DeferredRenderer::pushState(int keepMask)
{
    RenStateSlot* slot = system_->pushStateSlot();
    if (slot == nullptr)
        return nullptr;
    slot->drawMode = drawMode_;
    slot->depthMode = 3;
    slot->cull = cull_;
    slot->lineWidth = lineWidth_;
    slot->color = color_;
    slot->alpha = alpha_;
    slot->lightingMode = lightingMode_;
    slot->texture = texture_;
    for (int i = 0; i < 4; ++i)
        slot->textureTransform[i] = textureTransform_[i];
    slot->textureTransformPresent = textureTransformPresent_;
    slot->matrix = matrix_;
    slot->matrixCopy = matrixCopy_;
    resetParts(keepMask);
    return slot;
}

void DeferredRenderer::resetState()
{
    resetParts(0);
}

void DeferredRenderer::resetParts(int keepMask)
{
    if ((keepMask & RenKeepDrawMode) == 0)
        drawMode_ = RenDrawModeOpaque;
    if ((keepMask & RenKeepCull) == 0)
        cull_ = true;
    if ((keepMask & RenKeepLineWidth) == 0)
        lineWidth_ = 1.0f;
    if ((keepMask & RenKeepLighting) == 0)
        lightingMode_ = 1;
    if ((keepMask & RenKeepTransform) == 0)
        setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
    if ((keepMask & RenKeepColor) == 0) {
        color_ = 0xFFFFFF;
        alpha_ = 255;
    }
    if ((keepMask & RenKeepTexture) == 0) {
        texture_ = nullptr;
        const float unit[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 4; ++i)
            textureTransform_[i] = unit[i];
        textureTransformPresent_ = false;
    }
    recomputeColors();
}

void DeferredRenderer::popState(RenStateSlot* slot)
{
    if (slot == nullptr)
        return;
    setDrawMode(slot->drawMode);
    setCullBackFaces(slot->cull);
    setLineWidth(slot->lineWidth);
    setColor(slot->color);
    setAlpha(slot->alpha);
    setLightingMode(slot->lightingMode);
    setTexture(slot->texture);
    setTextureTransform(slot->textureTransformPresent ? slot->textureTransform : nullptr);
    matrix_ = slot->matrix;
    matrixCopy_ = slot->matrixCopy;
    system_->popStateSlot(slot);
}

void DeferredRenderer::setColorRgb(u8 red, u8 green, u8 blue)
{
    setColor(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

void DeferredRenderer::setColor(u32 rgb)
{
    color_ = rgb & 0xFFFFFF;
    recomputeColors();
}

void DeferredRenderer::setAlpha(u8 alpha)
{
    alpha_ = alpha;
    recomputeColors();
}

void DeferredRenderer::setPackedColor(u32 packed)
{
    color_ = GraSwapRedBlue(packed) & 0xFFFFFF;
    alpha_ = static_cast<u8>(packed >> 24);
    recomputeColors();
}

void DeferredRenderer::setStageTexture(int stage, PixRenTexture* texture)
{
    if (stage == 0)
        setTexture(texture);
}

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

bool DeferredRenderer::textureTransform(float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = textureTransform_[i];
    return textureTransformPresent_;
}

void* DeferredRenderer::nativeDevice()
{
    PixRenPlatform* platform = core_->platform();
    return platform != nullptr ? platform->direct3DDevice() : nullptr;
}

// --- Matrix ---------------------------------------------------------------------------------

void DeferredRenderer::setTransform(const RenTransform& t)
{
    setTransform(t.position, t.orientation, t.scaleX, t.scaleY, t.scaleZ);
}

void DeferredRenderer::setTransform(const Triple& position, const FastOri& orientation, double sx, double sy,
                                    double sz)
{
    // The camera comes off in double precision before anything becomes a float, so far-off world
    // coordinates stay exact near the camera.
    Triple relative = position;
    relative.add(originOffset_);
    relative.add(viewTranslation_);
    Triple t;
    FastOri::apply(relative, viewRotation_, &t);
    FastOri combined;
    FastOri::apply(orientation, viewRotation_, &combined);
    combined.mat4Float(&matrix_, t, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
    matrixCopy_ = nullptr;
}

void DeferredRenderer::setTransform(const Triple& position, const FastOri& orientation, double s)
{
    setTransform(position, orientation, s, s, s);
}

void DeferredRenderer::setMatrix(const RenMatrixHolder* holder)
{
    matrix_ = holder->matrix;
    matrixCopy_ = nullptr;
}

void DeferredRenderer::translate(const Triple& v)
{
    for (int c = 0; c < 3; ++c) {
        const double moved = matrix_.element(3, c) + v.x() * matrix_.element(0, c) +
                             v.y() * matrix_.element(1, c) + v.z() * matrix_.element(2, c);
        matrix_.setElement(3, c, static_cast<float>(moved));
    }
    matrixCopy_ = nullptr;
}

void DeferredRenderer::rotate(const FastOri& orientation)
{
    Mat4Float turn;
    orientation.mat4Float(&turn, Triple(0, 0, 0), 1.0f, 1.0f, 1.0f);
    Mat4Float::mult(turn, matrix_, &matrix_);
    matrixCopy_ = nullptr;
}

void DeferredRenderer::rotateHpr(double heading, double pitch, double roll)
{
    FastOri orientation;
    orientation.setHpr(heading, pitch, roll);
    rotate(orientation);
}

void DeferredRenderer::scale(double sx, double sy, double sz)
{
    matrix_.scaleRows(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
    matrixCopy_ = nullptr;
}

void DeferredRenderer::multiplyMatrix(const Mat4Float& m)
{
    Mat4Float::mult(m, matrix_, &matrix_);
    matrixCopy_ = nullptr;
}

void DeferredRenderer::translateRotate(const Triple& v, const FastOri& orientation)
{
    translate(v);
    rotate(orientation);
}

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
    switch (mode) {
    case RenDrawModeOpaque:
        return true;
    case RenDrawModeBlended:
        *sorted = true;
        *flag = RenOpAlphaBlend;
        return true;
    case RenDrawModeFilter:
        *sorted = true;
        *tinted = kind == KindLineOrTriangle;
        *flag = RenOpMultiplyBlend;
        return kind != KindSphereOrDisk;
    case RenDrawModeChromakey:
        *flag = RenOpAlphaTest;
        return kind == KindQuad || kind == KindMesh;
    case RenDrawModeAdditive:
    case RenDrawModePremultiplied:
        *sorted = true;
        *tinted = kind == KindLineOrTriangle || kind == KindSphereOrDisk;
        *flag = mode == RenDrawModeAdditive ? RenOpAdditiveBlend : (RenOpAdditiveBlend | RenOpAlphaBlend);
        return true;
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

bool DeferredRenderer::place(RenOp* item, Kind kind, int mode, u8 flags)
{
    bool sorted = false;
    bool tinted = true;
    u8 flag = 0;
    if (!route(kind, mode, &sorted, &tinted, &flag))
        return false;
    if (textureTransformPresent_ && (flags & RenOpTextureTransform) != 0)
        for (int i = 0; i < 4; ++i)
            item->textureTransform[i] = textureTransform_[i];
    item->color = tinted ? tinted_ : untinted_;
    item->flags = flags | flag;
    item->modelMatrix = matrixCopy();
    if (sorted) {
        item->sortKey = matrix_.element(3, 2);
        sorter_->addSorted(item);
    } else {
        sorter_->addGrouped(item);
    }
    return true;
}

template <class Item, class Fill>
void DeferredRenderer::queueAt(Kind kind, const Triple& at, const FastOri* turn, u8 extraFlags, Fill fill)
{
    bool sorted;
    bool tinted;
    u8 flag;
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
    matrixCopy_ = savedCopy;
}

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
    queueAt<SphereItem>(KindSphereOrDisk, centre, nullptr, RenOpCullBackFaces, [&](SphereItem* item) {
        item->radius = static_cast<float>(radius);
        item->first = reserved1;
        item->second = reserved2;
    });
}

void DeferredRenderer::drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved)
{
    const double heading = std::atan2(normal.x(), normal.z()) * 180.0 / kPi;
    const double pitch =
        -std::atan2(normal.y(), std::sqrt(normal.x() * normal.x() + normal.z() * normal.z())) * 180.0 / kPi;
    FastOri orientation;
    orientation.setHpr(heading, pitch, 0.0);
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
        place(item, KindMesh, mode, RenOpOwnState);
    } else {
        item->texture = texture_;
        place(item, KindMesh, mode, stateFlags(true));
    }
}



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
    tint_ = tint;
    setColor(color);
}

bool DeferredRenderer::sphereVisible(double x, double y, double z, double radius)
{
    const Triple centre(x, y, z);
    return system_->isSphereVisible(&centre, radius);
}

bool DeferredRenderer::sphereVisible(const Triple& centre, double radius)
{
    return system_->isSphereVisible(&centre, radius);
}

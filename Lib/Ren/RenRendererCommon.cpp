/*
 * Holds the drawing settings, model-view matrix and view copy that concrete renderers share.
 * Changes to colour or matrix are stored first and then reported through colorChanged() or
 * matrixChanged(), which the derived class supplies. saveState() copies the settings into a slot
 * taken from the render system; popState() plays them back through the setters and returns the
 * slot. Camera and viewport queries go to the core, visibility tests to the render system.
 */
#include "Ren/RenRendererCommon.h"

#include "Gra/GraColor.h"
#include "Ren/DeferredRenderer.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/RenModelView.h"
#include "Ren/RenderSystem.h"

// viewGeneration() yields a pointer to a counter, kept so that later checks can read the counter
// without a call.
RenRendererCommon::RenRendererCommon(RenderSystem* system, PixRenderCore* core, u32 tint)
    : system_(system), systemViewGeneration_(system->viewGeneration()), tint_(tint), core_(core)
{
    matrix_.setIdentity();
}

void RenRendererCommon::deleteMe()
{
    // The virtual endScene() has to run while the object still exists. The object then deletes
    // itself, so it must come from new and must not be used afterwards.
    if (inScene_)
        endScene();
    delete this;
}

void RenRendererCommon::setTintRgb(u8 red, u8 green, u8 blue)
{
    // Packs as 0xRRGGBB: (255, 128, 0) becomes 0xFF8000.
    setTint(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

void RenRendererCommon::cameraPosition(Triple* out)
{
    core_->getCameraPosition(out);
}

void RenRendererCommon::cameraOrientation(FastOri* out)
{
    core_->getCameraOrientation(out);
}

double RenRendererCommon::horizontalFov()
{
    return RenHorizontalFov(core_);
}

int RenRendererCommon::viewportWidth()
{
    return core_->viewportWidth();
}

int RenRendererCommon::viewportHeight()
{
    return core_->viewportHeight();
}

double RenRendererCommon::distanceFromCamera(const Triple& point)
{
    Triple camera;
    core_->getCameraPosition(&camera);
    return Triple::distance(camera, point);
}

double RenRendererCommon::distanceSquaredFromCamera(const Triple& point)
{
    Triple camera;
    core_->getCameraPosition(&camera);
    // Avoids the square root, which is enough for comparing against a squared limit.
    return Triple::distanceSquared(camera, point);
}

void RenRendererCommon::setColorRgb(u8 red, u8 green, u8 blue)
{
    setColor(static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 | blue);
}

bool RenRendererCommon::textureTransform(float out[4])
{
    // All four values are written even when the result is false, so the caller's array is filled
    // either way.
    for (int i = 0; i < 4; ++i)
        out[i] = textureTransform_[i];
    return textureTransformPresent_;
}

void* RenRendererCommon::nativeDevice()
{
    PixRenPlatform* platform = core_->platform();
    return platform != nullptr ? platform->direct3DDevice() : nullptr;
}

bool RenRendererCommon::sphereVisible(double x, double y, double z, double radius)
{
    const Triple centre(x, y, z);
    return system_->isSphereVisible(&centre, radius);
}

bool RenRendererCommon::sphereVisible(const Triple& centre, double radius)
{
    return system_->isSphereVisible(&centre, radius);
}

void RenRendererCommon::setTransform(const RenTransform& t)
{
    setTransform(t.position, t.orientation, t.scaleX, t.scaleY, t.scaleZ);
}

void RenRendererCommon::setTransform(const Triple& position, const FastOri& orientation, double s)
{
    setTransform(position, orientation, s, s, s);
}

void RenRendererCommon::rotateHpr(double heading, double pitch, double roll)
{
    FastOri orientation;
    orientation.setHpr(heading, pitch, roll);
    rotate(orientation);
}

void RenRendererCommon::translateRotate(const Triple& v, const FastOri& orientation)
{
    // The move comes first, so v is measured along the axes as they were before the turn.
    translate(v);
    rotate(orientation);
}

void RenRendererCommon::setMatrix(const RenMatrixHolder* holder)
{
    matrix_ = holder->matrix;
    matrixChanged();
}

void RenRendererCommon::translate(const Triple& v)
{
    RenTranslateMatrix(&matrix_, v);
    matrixChanged();
}

void RenRendererCommon::rotate(const FastOri& orientation)
{
    RenRotateMatrix(&matrix_, orientation);
    matrixChanged();
}

void RenRendererCommon::scale(double sx, double sy, double sz)
{
    matrix_.scaleRows(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
    matrixChanged();
}

void RenRendererCommon::multiplyMatrix(const Mat4Float& m)
{
    // m is the left factor: with row vectors it acts on a point before the existing matrix does.
    Mat4Float::mult(m, matrix_, &matrix_);
    matrixChanged();
}

RenStateSlot* RenRendererCommon::saveState(int depthMode, const Mat4Float* matrixCopy)
{
    RenStateSlot* slot = system_->pushStateSlot();
    if (slot == nullptr)
        return nullptr;
    slot->drawMode = drawMode_;
    // Passed in by the caller because this class keeps no depth mode of its own.
    slot->depthMode = depthMode;
    slot->cull = cull_;
    slot->lineWidth = lineWidth_;
    slot->color = color_;
    slot->alpha = alpha_;
    slot->lightingMode = lightingMode_;
    slot->texture = texture_;
    // Without a transform the slot gets 1, 1, 0, 0 instead of leftover values.
    for (int i = 0; i < 4; ++i)
        slot->textureTransform[i] = textureTransformPresent_ ? textureTransform_[i] : (i < 2 ? 1.0f : 0.0f);
    slot->textureTransformPresent = textureTransformPresent_;
    slot->matrix = matrix_;
    slot->matrixCopy = matrixCopy;
    return slot;
}

void RenRendererCommon::takeViewTransform()
{
    // Storing the counter with the copy lets copyViewTransform() skip the work until the counter
    // changes again.
    viewGeneration_ = *systemViewGeneration_;
    viewTranslation_ = system_->viewTranslation();
    viewRotation_ = system_->viewRotation();
}

void RenRendererCommon::setColor(u32 rgb)
{
    // Only the low 24 bits are colour: 0xFF102030 is stored as 0x102030, and alpha stays as it
    // was.
    color_ = rgb & 0xFFFFFF;
    colorChanged();
}

void RenRendererCommon::setAlpha(u8 alpha)
{
    alpha_ = alpha;
    colorChanged();
}

void RenRendererCommon::setPackedColor(u32 packed)
{
    // The top byte is alpha, so 0x80 there gives 128. Both parts are stored before the single
    // colorChanged() call.
    color_ = GraSwapRedBlue(packed) & 0xFFFFFF;
    alpha_ = static_cast<u8>(packed >> 24);
    colorChanged();
}

u32 RenRendererCommon::packedColor()
{
    return RenPackColor(color_, alpha_);
}

void RenRendererCommon::popState(RenStateSlot* slot)
{
    // saveState() can return null; popping that leaves the current settings as they are.
    if (slot == nullptr)
        return;
    // Going through the setters, not the fields, lets derived overrides and change notifications
    // run for each restored value.
    setDrawMode(slot->drawMode);
    setDepthMode(slot->depthMode);
    setCullBackFaces(slot->cull);
    setLineWidth(slot->lineWidth);
    setColor(slot->color);
    setAlpha(slot->alpha);
    setLightingMode(slot->lightingMode);
    setTexture(slot->texture);
    setTextureTransform(slot->textureTransformPresent ? slot->textureTransform : nullptr);
    restoreMatrix(slot);
    // Comes last, because the lines above still read the slot.
    system_->popStateSlot(slot);
}

void RenRendererCommon::resetParts(int keepMask)
{
    if ((keepMask & RenKeepDrawMode) == 0)
        setDrawMode(RenDrawModeOpaque);
    // Depth mode is reset whatever keepMask says.
    setDepthMode(3);
    if ((keepMask & RenKeepCull) == 0)
        setCullBackFaces(true);
    if ((keepMask & RenKeepLineWidth) == 0)
        setLineWidth(1.0f);
    if ((keepMask & RenKeepLighting) == 0)
        setLightingMode(1);
    if ((keepMask & RenKeepTransform) == 0)
        setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
    // Colour and alpha share one keep bit, so they are kept or reset together.
    if ((keepMask & RenKeepColor) == 0) {
        setColorRgb(255, 255, 255);
        setAlpha(255);
    }
    if ((keepMask & RenKeepTexture) == 0) {
        setTexture(nullptr);
        const float unit[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        // The stored values go back to the defaults first; the null argument then means no
        // transform, as in popState().
        for (int i = 0; i < 4; ++i)
            textureTransform_[i] = unit[i];
        setTextureTransform(nullptr);
    }
}

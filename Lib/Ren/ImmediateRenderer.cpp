/*
 * Draws at once: each setter records its value in a member and forwards it to the core, so the
 * members can be saved, restored and read back while the core holds the same state. Position works
 * the same way through matrix_, which takes effect only when loadMatrix follows a change.
 * beginScene has to come first, since it fetches the view and, the first time, sends the defaults.
 */
#include "Ren/ImmediateRenderer.h"

#include "Gra/GraColor.h"
#include "Ren/DeferredRenderer.h"
#include "Ren/RenModelView.h"
#include "Ren/RenderSystem.h"

ImmediateRenderer::ImmediateRenderer(RenderSystem* system, PixRenderCore* core)
    : RenRendererCommon(system, core, 0xFF44FF)
{
}

void ImmediateRenderer::beginScene()
{
    inScene_ = true;
    copyViewTransform();
    // Only the first scene sends the defaults; later ones inherit settings such as draw mode and
    // line width from the scene before.
    if (!initialised_) {
        // Every setter forwards, so the reset sends the whole default state to the core.
        resetParts(0);
        initialised_ = true;
    }
    texture_ = nullptr;
    loadMatrix();
}

void ImmediateRenderer::clipDistances(double* nearDistance, double* farDistance)
{
    double fov = 0.0;
    float aspect = 1.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // The core reports all four values together, so field of view and aspect are fetched and
    // dropped.
    core_->getProjection(&fov, &aspect, &nearPlane, &farPlane);
    *nearDistance = nearPlane;
    *farDistance = farPlane;
}

RenStateSlot* ImmediateRenderer::pushState(int keepMask)
{
    RenStateSlot* slot = saveState(depthMode_, nullptr);
    // Without a slot nothing is reset, so the current state stays as it was; callers must expect
    // null.
    if (slot == nullptr)
        return nullptr;
    resetParts(keepMask);
    return slot;
}

void ImmediateRenderer::restoreMatrix(const RenStateSlot* slot)
{
    matrix_ = slot->matrix;
    loadMatrix();
}

void ImmediateRenderer::colorChanged()
{
    // Colour and alpha travel as one packed value, so a change to either sends both.
    core_->setColor(RenPackColor(color_, alpha_));
}

void ImmediateRenderer::setDrawMode(int mode)
{
    drawMode_ = mode;
    core_->setBlendPreset(mode);
}

void ImmediateRenderer::setDepthMode(int mode)
{
    depthMode_ = mode;
    core_->setDepthMode(mode);
}

void ImmediateRenderer::setCullBackFaces(bool cull)
{
    cull_ = cull;
    core_->setCullBackFaces(cull);
}

void ImmediateRenderer::setLineWidth(float width)
{
    lineWidth_ = width;
    core_->setLineWidth(width);
}

void ImmediateRenderer::setStageTexture(int stage, PixRenTexture* texture)
{
    if (stage == 0)
        setTexture(texture);
    else
        core_->setTexture(1, texture);
}

void ImmediateRenderer::setTexture(PixRenTexture* texture)
{
    texture_ = texture;
    core_->setTexture(0, texture);
}

void ImmediateRenderer::setTextureTransform(const float* transform)
{
    if (transform == nullptr) {
        textureTransformPresent_ = false;
        core_->clearTextureTransform();
        return;
    }
    // Copies the four floats, so the caller's array need not outlive the call.
    for (int i = 0; i < 4; ++i)
        textureTransform_[i] = transform[i];
    textureTransformPresent_ = true;
    core_->setTextureTransform(textureTransform_);
}

void ImmediateRenderer::setLightingMode(int mode)
{
    lightingMode_ = mode;
    core_->setLightingMode(mode);
}

void ImmediateRenderer::drawSphere(const Triple& centre, double radius, int reserved1, int reserved2)
{
    // The core draws the sphere at the origin, so the centre goes into the matrix instead. Only
    // the matrix changes, so a local copy does for restoring it, without a state slot.
    const Mat4Float saved = matrix_;
    translate(centre);
    const Triple zero(0, 0, 0);
    core_->drawSphere(&zero, radius, reserved1, reserved2);
    matrix_ = saved;
    loadMatrix();
}

void ImmediateRenderer::drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved)
{
    RenStateSlot* slot = pushState(0xFF);
    // Comes after the push, so that popState also undoes this move.
    translateRotate(centre, RenOrientationFromNormal(normal));
    core_->drawDisk(radius, reserved);
    popState(slot);
}

void ImmediateRenderer::drawAxes(double length)
{
    // Mode and colour are the only settings changed here and are put back at the end; X is drawn
    // red, Y green and Z blue, with the other settings, line width included, as the caller left
    // them.
    const u32 color = color_;
    const int mode = drawMode_;
    setDrawMode(RenDrawModeOpaque);
    const Triple origin(0, 0, 0);
    setColor(0xFF0000);
    drawLine(origin, Triple(length, 0, 0));
    setColor(0x00FF00);
    drawLine(origin, Triple(0, length, 0));
    setColor(0x0000FF);
    drawLine(origin, Triple(0, 0, length));
    setDrawMode(mode);
    setColor(color);
}

void ImmediateRenderer::setTransform(const Triple& position, const FastOri& orientation, double sx, double sy,
                                     double sz)
{
    // Works from the stored view and the arguments, so a second call replaces the first transform
    // and does not add to it.
    RenModelViewMatrix(&matrix_, viewTranslation_, viewRotation_, position, orientation, sx, sy, sz);
    loadMatrix();
}


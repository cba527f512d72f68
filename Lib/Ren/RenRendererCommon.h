// What the deferred and immediate renderers share: their render system and core, the stored
// settings with their getters, the camera queries and the operations defined by others.
#pragma once

#include "Ren/PixRenderer.h"

class RenderSystem;

class RenRendererCommon : public PixRenderer, public PixRenSceneContext
{
public:
    RenRendererCommon(RenderSystem* system, PixRenderCore* core, u32 tint);
    RenRendererCommon(const RenRendererCommon&) = delete;
    RenRendererCommon& operator=(const RenRendererCommon&) = delete;

    // PixRenSceneContext
    PixRenderer* renderer() override { return this; }
    void deleteMe() override;
    void setTintRgb(u8 red, u8 green, u8 blue) override;
    u32 tint() override { return tint_; }
    void endScene() override { inScene_ = false; }
    bool inScene() override { return inScene_; }

    // PixRenderer
    void cameraPosition(Triple* out) override;
    void cameraOrientation(FastOri* out) override;
    double horizontalFov() override;
    int viewportWidth() override;
    int viewportHeight() override;
    double distanceFromCamera(const Triple& point) override;
    double distanceSquaredFromCamera(const Triple& point) override;
    int drawMode() override { return drawMode_; }
    bool cullBackFaces() override { return cull_; }
    float lineWidth() override { return lineWidth_; }
    u32 tintColor() override { return tint_; }
    void setColorRgb(u8 red, u8 green, u8 blue) override;
    void setColor(u32 rgb) override;
    u32 color() override { return color_; }
    void setAlpha(u8 alpha) override;
    void setPackedColor(u32 packed) override;
    u32 packedColor() override;
    // Restores the settings through the setters, then the matrix, and gives the record back.
    void popState(RenStateSlot* slot) override;
    void resetState() override { resetParts(0); }
    u8 alpha() override { return alpha_; }
    PixRenTexture* texture() override { return texture_; }
    bool textureTransform(float out[4]) override;
    int lightingMode() override { return lightingMode_; }
    void* nativeDevice() override;
    void drawBbuf(PixRenBbuf* bbuf) override { drawBbuf(bbuf, nullptr); }
    using PixRenderer::drawBbuf;
    bool sphereVisible(double x, double y, double z, double radius) override;
    bool sphereVisible(const Triple& centre, double radius) override;
    void setTransform(const RenTransform& transform) override;
    void setTransform(const Triple& position, const FastOri& orientation, double scale) override;
    using PixRenderer::setTransform;
    void getMatrix(RenMatrixHolder* holder) override { holder->matrix = matrix_; }
    void translate(double x, double y, double z) override { translate(Triple(x, y, z)); }
    using PixRenderer::translate;
    void rotateHpr(double heading, double pitch, double roll) override;
    void scale(double s) override { scale(s, s, s); }
    using PixRenderer::scale;
    void translateRotate(const Triple& v, const FastOri& orientation) override;
    void setMatrix(const RenMatrixHolder* holder) override;
    void translate(const Triple& v) override;
    void rotate(const FastOri& orientation) override;
    void scale(double sx, double sy, double sz) override;
    void multiplyMatrix(const Mat4Float& m) override;

protected:
    virtual ~RenRendererCommon() = default;
    // Takes a record from the render system and saves the settings into it; null when the
    // frame's records are all taken.
    RenStateSlot* saveState(int depthMode, const Mat4Float* matrixCopy);
    // Takes the render system's view unless this renderer has it already.
    void copyViewTransform()
    {
        if (*systemViewGeneration_ != viewGeneration_)
            takeViewTransform();
    }
    void takeViewTransform();
    // Back to the defaults through the setters, but for the parts named in keepMask.
    void resetParts(int keepMask);
    // After colour or alpha changed.
    virtual void colorChanged() = 0;
    virtual void restoreMatrix(const RenStateSlot* slot) = 0;
    // After the model-view matrix changed.
    virtual void matrixChanged() = 0;

    // What beginning and ending a scene touch, kept together at the front of the object so that a
    // walk over many renderers brings in one cache line of each: the view copy below is taken
    // again only when the render system's view changed since this renderer last took it.
    RenderSystem* system_;
    const u64* systemViewGeneration_;
    u64 viewGeneration_ = 0;
    PixRenTexture* texture_ = nullptr;
    // The deferred renderer's copy of the matrix that its queued items share (null: none yet).
    const Mat4Float* matrixCopy_ = nullptr;
    bool inScene_ = false;
    bool initialised_ = false;
    bool textureTransformPresent_ = false;
    u32 tint_;
    PixRenderCore* core_;
    int drawMode_ = RenDrawModeOpaque;
    bool cull_ = true;
    float lineWidth_ = 1.0f;
    u32 color_ = 0xFFFFFF;
    u8 alpha_ = 255;
    int lightingMode_ = 1;
    float textureTransform_[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    Triple viewTranslation_ = Triple(0, 0, 0);
    FastOri viewRotation_ = FastOri::identity();
    Mat4Float matrix_;
};

// The renderer behind every normal scene: each primitive becomes an item with a copy of the
// model-view matrix and the state that applies to it, queued on the sorter's grouped list (opaque)
// or depth-sorted list (translucent) and drawn when the render system ends the frame.
#pragma once

#include "Ren/PixRenderer.h"

class RenderSystem;

class DeferredRenderer final : public PixRenderer, public PixRenSceneContext
{
public:
    DeferredRenderer(RenderSystem* system, PixRenderSorter* sorter, PixRenderCore* core);
    DeferredRenderer(const DeferredRenderer&) = delete;
    DeferredRenderer& operator=(const DeferredRenderer&) = delete;

    // PixRenSceneContext
    PixRenderer* renderer() override { return this; }
    void deleteMe() override;
    void setTintRgb(u8 red, u8 green, u8 blue) override;
    void setTint(u32 rgb) override;
    u32 tint() override { return tint_; }
    void beginScene() override;
    void endScene() override { inScene_ = false; }
    bool inScene() override { return inScene_; }
    void setOriginOffset(const Triple& offset) override { originOffset_ = offset; }

    // PixRenderer
    void cameraPosition(Triple* out) override { core_->getCameraPosition(out); }
    void cameraOrientation(FastOri* out) override { core_->getCameraOrientation(out); }
    void clipDistances(double*, double*) override {}
    double horizontalFov() override;
    int viewportWidth() override { return core_->viewportWidth(); }
    int viewportHeight() override { return core_->viewportHeight(); }
    double distanceFromCamera(const Triple& point) override;
    double distanceSquaredFromCamera(const Triple& point) override;
    RenStateSlot* pushState(int keepMask) override;
    void popState(RenStateSlot* slot) override;
    void resetState() override;
    void setDrawMode(int mode) override { drawMode_ = mode; }
    int drawMode() override { return drawMode_; }
    void setDepthMode(int) override {}
    int depthMode() override { return 3; }
    void setCullBackFaces(bool cull) override { cull_ = cull; }
    bool cullBackFaces() override { return cull_; }
    void setLineWidth(float width) override { lineWidth_ = width; }
    float lineWidth() override { return lineWidth_; }
    u32 tintColor() override { return tint_; }
    void setColorRgb(u8 red, u8 green, u8 blue) override;
    void setColor(u32 rgb) override;
    u32 color() override { return color_; }
    void setAlpha(u8 alpha) override;
    u8 alpha() override { return alpha_; }
    void setPackedColor(u32 packed) override;
    u32 packedColor() override { return untinted_; }
    void setStageTexture(int stage, PixRenTexture* texture) override;
    void setTexture(PixRenTexture* texture) override { texture_ = texture; }
    PixRenTexture* texture() override { return texture_; }
    void setTextureTransform(const float* transform) override;
    bool textureTransform(float out[4]) override;
    void setLightingMode(int mode) override { lightingMode_ = mode; }
    int lightingMode() override { return lightingMode_; }
    void* nativeDevice() override;
    void drawTriangle(const Triple& a, const Triple& b, const Triple& c) override;
    void drawLine(const Triple& a, const Triple& b) override;
    void drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d) override;
    void drawBbuf(PixRenBbuf* bbuf, PixMaterial* material) override;
    void drawBbuf(PixRenBbuf* bbuf) override { drawBbuf(bbuf, nullptr); }
    void drawSphere(const Triple& centre, double radius, int reserved1, int reserved2) override;
    void drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved) override;
    void drawAxes(double length) override;
    bool sphereVisible(double x, double y, double z, double radius) override;
    bool sphereVisible(const Triple& centre, double radius) override;
    void setTransform(const RenTransform& transform) override;
    void setTransform(const Triple& position, const FastOri& orientation, double sx, double sy, double sz) override;
    void setTransform(const Triple& position, const FastOri& orientation, double scale) override;
    void getMatrix(RenMatrixHolder* holder) override { holder->matrix = matrix_; }
    void setMatrix(const RenMatrixHolder* holder) override;
    void translate(const Triple& v) override;
    void translate(double x, double y, double z) override { translate(Triple(x, y, z)); }
    void rotate(const FastOri& orientation) override;
    void rotateHpr(double heading, double pitch, double roll) override;
    void scale(double sx, double sy, double sz) override;
    void scale(double s) override { scale(s, s, s); }
    void multiplyMatrix(const Mat4Float& m) override;
    void translateRotate(const Triple& v, const FastOri& orientation) override;

    const Mat4Float& matrix() const { return matrix_; }

private:
    ~DeferredRenderer() = default;

    enum Kind
    {
        KindLineOrTriangle,
        KindQuad,
        KindMesh,
        KindSphereOrDisk,
    };
    void recomputeColors();
    const Mat4Float* matrixCopy();
    // Fills the shared head fields and puts the item on its list; false when the mode does not
    // queue the kind.
    bool place(RenOp* item, Kind kind, int mode, u8 flags);
    static bool route(Kind kind, int mode, bool* sorted, bool* tinted, u8* flag);
    u8 stateFlags(bool withTexture) const;
    void queuePolygon(int count, const Triple* points);
    // Queues an item of the kind at a point (turned by turn when given), keeping the matrix.
    template <class Item, class Fill>
    void queueAt(Kind kind, const Triple& at, const FastOri* turn, u8 extraFlags, Fill fill);
    void resetParts(int keepMask);

    RenderSystem* system_;
    PixRenderSorter* sorter_;
    PixRenderCore* core_;
    u32 tint_ = 0xFF11FF;
    bool inScene_ = false;
    bool initialised_ = false;
    Triple originOffset_ = Triple(0, 0, 0);
    int drawMode_ = RenDrawModeOpaque;
    bool cull_ = true;
    float lineWidth_ = 1.0f;
    int lightingMode_ = 1;
    PixRenTexture* texture_ = nullptr;
    float textureTransform_[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    bool textureTransformPresent_ = false;
    u32 color_ = 0xFFFFFF;
    u8 alpha_ = 255;
    u32 untinted_ = 0xFFFFFFFF;
    u32 tinted_ = 0xFFFFFFFF;
    Triple viewTranslation_ = Triple(0, 0, 0);
    FastOri viewRotation_ = FastOri::identity();
    Mat4Float matrix_;
    const Mat4Float* matrixCopy_ = nullptr;
    Mat4Float identity_;
};

// 0x00RRGGBB with alpha as the core's 0xAABBGGRR.
u32 RenPackColor(u32 rgb, u8 alpha);

// The renderer behind every normal scene: each primitive becomes an item with a copy of the
// model-view matrix and the state that applies to it, queued on the sorter's grouped list (opaque)
// or depth-sorted list (translucent) and drawn when the render system ends the frame.
#pragma once

#include "Ren/RenRendererCommon.h"

class DeferredRenderer final : public RenRendererCommon
{
public:
    DeferredRenderer(RenderSystem* system, PixRenderSorter* sorter, PixRenderCore* core);

    // PixRenSceneContext
    void setTint(u32 rgb) override;
    void beginScene() override;
    void setOriginOffset(const Triple& offset) override { originOffset_ = offset; }

    // PixRenderer
    void clipDistances(double*, double*) override {}
    RenStateSlot* pushState(int keepMask) override;
    void setDrawMode(int mode) override { drawMode_ = mode; }
    void setDepthMode(int) override {}
    int depthMode() override { return 3; }
    void setCullBackFaces(bool cull) override { cull_ = cull; }
    void setLineWidth(float width) override { lineWidth_ = width; }
    void setStageTexture(int stage, PixRenTexture* texture) override;
    void setTexture(PixRenTexture* texture) override { texture_ = texture; }
    void setTextureTransform(const float* transform) override;
    void setLightingMode(int mode) override { lightingMode_ = mode; }
    void drawTriangle(const Triple& a, const Triple& b, const Triple& c) override;
    void drawLine(const Triple& a, const Triple& b) override;
    void drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d) override;
    void drawBbuf(PixRenBbuf* bbuf, PixMaterial* material) override;
    using RenRendererCommon::drawBbuf;
    void drawSphere(const Triple& centre, double radius, int reserved1, int reserved2) override;
    void drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved) override;
    void drawAxes(double length) override;
    void setTransform(const Triple& position, const FastOri& orientation, double sx, double sy, double sz) override;
    using RenRendererCommon::setTransform;

    const Mat4Float& matrix() const { return matrix_; }

private:
    ~DeferredRenderer() override = default;

    enum Kind
    {
        KindLineOrTriangle,
        KindQuad,
        KindMesh,
        KindSphereOrDisk,
    };
    void recomputeColors();
    // What beginning a scene does when the renderer is new or the camera moved.
    [[gnu::noinline]] void beginFirstOrMovedScene();
    void colorChanged() override { recomputeColors(); }
    void matrixChanged() override { matrixCopy_ = nullptr; }
    void restoreMatrix(const RenStateSlot* slot) override;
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

    PixRenderSorter* sorter_;
    Triple originOffset_ = Triple(0, 0, 0);
    u32 untinted_ = 0xFFFFFFFF;
    u32 tinted_ = 0xFFFFFFFF;
    Mat4Float identity_;
};

// 0x00RRGGBB with alpha as the core's 0xAABBGGRR.
u32 RenPackColor(u32 rgb, u8 alpha);

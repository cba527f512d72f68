// A renderer that draws at once: every state change reaches the core straight away and every
// primitive is drawn during the call, for drawing that must happen at a known moment of the frame.
#pragma once

#include "Ren/RenRendererCommon.h"

class ImmediateRenderer final : public RenRendererCommon
{
public:
    ImmediateRenderer(RenderSystem* system, PixRenderCore* core);

    // PixRenSceneContext
    // Stored and reported only.
    void setTint(u32 rgb) override { tint_ = rgb & 0xFFFFFF; }
    void beginScene() override;
    // No effect: positions are used as given.
    void setOriginOffset(const Triple&) override {}

    // PixRenderer
    void clipDistances(double* nearDistance, double* farDistance) override;
    RenStateSlot* pushState(int keepMask) override;
    void setDrawMode(int mode) override;
    void setDepthMode(int mode) override;
    int depthMode() override { return depthMode_; }
    void setCullBackFaces(bool cull) override;
    void setLineWidth(float width) override;
    void setStageTexture(int stage, PixRenTexture* texture) override;
    void setTexture(PixRenTexture* texture) override;
    void setTextureTransform(const float* transform) override;
    void setLightingMode(int mode) override;
    void drawTriangle(const Triple& a, const Triple& b, const Triple& c) override { core_->drawTriangle(&a, &b, &c); }
    void drawLine(const Triple& a, const Triple& b) override { core_->drawLine(&a, &b); }
    void drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d) override
    {
        core_->drawQuad(&a, &b, &c, &d);
    }
    void drawBbuf(PixRenBbuf* bbuf, PixMaterial* material) override { core_->drawBbuf(bbuf, material); }
    using RenRendererCommon::drawBbuf;
    void drawSphere(const Triple& centre, double radius, int reserved1, int reserved2) override;
    void drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved) override;
    void drawAxes(double length) override;
    void setTransform(const Triple& position, const FastOri& orientation, double sx, double sy, double sz) override;
    using RenRendererCommon::setTransform;

private:
    ~ImmediateRenderer() override = default;
    void colorChanged() override;
    void matrixChanged() override { loadMatrix(); }
    void restoreMatrix(const RenStateSlot* slot) override;
    void loadMatrix() { core_->loadModelMatrix(&matrix_); }

    int depthMode_ = 3;
};

// A render core that draws nothing and offers a given allocation policy.
#pragma once

#include "Ren/PixRenderCore.h"

class StubRenderCore final : public PixRenderCore
{
public:
    explicit StubRenderCore(VbufAllocationPolicy* policy) : policy_(policy) {}

    PixRenderSorter* createRenderSorter() override { return nullptr; }
    void deleteRenderSorter() override {}
    VbufAllocationPolicy* vbufAllocationPolicy() override { return policy_; }
    PixRenTextureFactory* textureFactory() override { return nullptr; }
    void setVbufFactory(PixRenVbufFactory*) override {}
    PixRenderSorter* renderSorter() override { return nullptr; }
    bool beginFrame() override { return true; }
    int beginFrameToTarget(GrasterDesc*, int, bool) override { return 1; }
    void endFrame() override {}
    void abortFrame() override {}
    void swapBuffers() override {}
    PixRenPlatform* platform() override { return nullptr; }
    void getCameraPosition(Triple*) override {}
    void getCameraOrientation(FastOri*) override {}
    void getProjection(double*, float*, float*, float*) override {}
    void setPerspective(double, float, float, float) override {}
    void setOrthographic(double, float, double, double) override {}
    void setCamera(const Triple*, const FastOri*) override {}
    void setViewport(int, int, int, int) override {}
    void pushViewport(int) override {}
    void restoreViewPort() override {}
    int viewportWidth() override { return 0; }
    int viewportHeight() override { return 0; }
    void enableFog(bool) override {}
    bool fogEnabled() override { return false; }
    void setFogColor(u8, u8, u8) override {}
    void setFogColorRgb(u32) override {}
    void setFogStart(double) override {}
    double fogStart() override { return 0; }
    void setFogEnd(double) override {}
    double fogEnd() override { return 0; }
    int maxLights() override { return 0; }
    void getLight(int, LightDesc*) override {}
    void setLight(int, const LightDesc*, int) override {}
    void clearColorAndDepth(u32) override {}
    void clearColor(u32) override {}
    void clearDepth() override {}
    void setLineWidth(float) override {}
    void setColor(u32) override {}
    void setTexture(int, PixRenTexture*) override {}
    void setBlendPreset(int) override {}
    void setDepthMode(int) override {}
    void setCullBackFaces(bool) override {}
    void setTextureTransform(const float[4]) override {}
    void clearTextureTransform() override {}
    void setLightingMode(int) override {}
    int lightingMode() override { return 0; }
    void setFillMode(int) override {}
    void setBlendMode(int, bool) override {}
    void setTextureEnvMode(int, u8) override {}
    void loadModelMatrix(const Mat4Float*) override {}
    void setModelTransform(const RenTransform*) override {}
    void loadIdentityModelView() override {}
    void setOrthographicRect(float, float, float, float, float, float) override {}
    void drawLine(const Triple*, const Triple*) override {}
    void drawTriangle(const Triple*, const Triple*, const Triple*) override {}
    void drawQuad(const Triple*, const Triple*, const Triple*, const Triple*) override {}
    void drawSphere(const Triple*, double, int, int) override {}
    void drawDisk(double, int) override {}
    int drawBbuf(PixRenBbuf*, PixMaterial*) override { return 0; }

private:
    VbufAllocationPolicy* policy_;
};

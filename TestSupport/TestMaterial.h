// A material that names its draw mode, counts its holds, releases and configurations, and sets
// the renderer's draw mode when configuring it. It holds no properties: getters answer absent.
#pragma once

#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"

class TestMaterial final : public PixMaterial
{
public:
    explicit TestMaterial(int mode) : mode_(mode) {}
    int drawMode() override { return mode_; }
    void configureRenderer(PixRenderer* renderer) override
    {
        ++configured;
        renderer->setDrawMode(mode_);
    }
    void holdMaterial() override { ++holds; }
    void releaseMaterial() override { ++releases; }
    const WChar* name() override { return u"TestMaterial"; }
    bool boolProp(int) override { return false; }
    int getBoolProp(int, bool*) override { return 1; }
    void setBoolProp(int, bool) override {}
    int intProp(int) override { return 0; }
    int getIntProp(int, int*) override { return 1; }
    void setIntProp(int, int) override {}
    float floatProp(int) override { return 0.0f; }
    int getFloatProp(int, float*) override { return 1; }
    void setFloatProp(int, float) override {}
    u32 colorProp(int) override { return 0x00FFFFFF; }
    int getColorProp(int, u32*) override { return 1; }
    void setColorProp(int, u32) override {}
    const WChar* mapProp(int) override { return u""; }
    int getMapProp(int, const WChar**) override { return 1; }
    void setMapProp(int, const WChar*) override {}
    int getMapSize(int, int*, int*) override { return 1; }
    int lockMapGrasterDesc(int, GrasterDesc*) override { return 1; }
    void unlockMapGrasterDesc(int) override {}
    int updateMaterial() override { return 0; }
    bool isLoaded() override { return true; }
    bool anyPropSet() override { return false; }
    void copyValues(PixMaterial*) override {}
    int addReferenceResolver(PixMaterialReferenceResolver*) override { return 1; }
    int removeReferenceResolver(PixMaterialReferenceResolver*) override { return 1; }
    u32 marshal(u8*, u32) override { return 0; }
    int demarshal(const u8*, u32, int*) override { return 1; }
    PixMaterialAnimation* animation() override { return nullptr; }
    int numPasses() override { return 1; }
    RenRenderState* fillRenderState(RenRenderState* record, int) override { return record; }
    int referenceCount() override { return holds - releases + 1; }
    void onRenTextureUpdateComplete() override {}

    int configured = 0;
    int holds = 0;
    int releases = 0;

private:
    int mode_;
};

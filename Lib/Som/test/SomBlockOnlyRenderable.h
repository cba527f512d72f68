// The base of test renderables that only draw glob blocks: drawing the model by level answers
// nothing and draws nothing.
#pragma once

#include "Som/SomRenderable.h"

// Answers the by-level calls with constants that agree with each other: empty bodies, null
// pointers and zero counts, so a caller looping over levels, materials or vertices finds nothing
// to do. It keeps no state, so the order of calls does not matter.
class SomBlockOnlyRenderable : public PixSomRenderable
{
public:
    bool materialsLoaded() override { return true; }
    // The count is set as well as the null result, so a caller that loops by count never reaches
    // the pointer.
    const RenLodEntry* lodSet(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    void describe(SomModelDescription*) override {}
    bool isLarge() override { return false; }
    void renderPosed(PixRenderer*, const SomDrawParams&, const Triple*, const FastOri*) override {}
    void render(PixRenderer*, const SomDrawParams&) override {}
    void renderWithMaterial(PixRenderer*, const SomDrawParams&, PixMaterial*) override {}
    u32 vertexCountForComponents(const SomComponentEntry*, u32) override { return 0; }
    void renderComponents(PixRenderer*, PixMaterial* const*, const Mat4Float*, const SomComponentEntry*, u32) override {}
    // Writes zero through bufferCount for the same reason; the pointer must therefore be valid.
    int describeComponent(PixMaterial* const*, const SomComponentEntry&, u32* bufferCount, SomDrawItem*, u32) override
    {
        *bufferCount = 0;
        return 0;
    }
    void renderInstances(PixRenderer*, const SomDrawParams*, const Mat4Float*, u32) override {}
    u32 materialCount() override { return 0; }
    PixMaterial* material(u32) override { return nullptr; }
    void setMaterial(u32, PixMaterial*) override {}
    PixMaterial* materialByName(const WChar*) override { return nullptr; }
    PixMaterial* editableMaterial(u32) override { return nullptr; }
    PixMaterial* mainMaterial() override { return nullptr; }
};

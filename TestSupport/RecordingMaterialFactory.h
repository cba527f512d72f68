// A material factory for tests of objects that make materials: every material it makes records the
// properties set on it, its updates and its releases, and stays alive until the factory goes.
#pragma once

#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Keeps the properties set on a material in maps by index, one map per type, and counts updates,
// holds and releases without acting on them. The factory below makes these materials: its various
// creation methods all end in newMaterial, which stores the material and its model at the same
// position in two vectors. The factory owns every material, so a test can inspect one even after
// its last release.
class RecordingMaterial final : public PixMaterial
{
public:
    explicit RecordingMaterial(std::u16string n) : materialName(std::move(n)) {}
    void holdMaterial() override { ++holds; }
    void releaseMaterial() override { ++releases; }
    const WChar* name() override { return materialName.c_str(); }
    // Checks for the entry first, because indexing a map would insert it and make an unset
    // property look set to anyPropSet and configureRenderer.
    bool boolProp(int i) override { return bools.count(i) && bools[i]; }
    // Returns 1 and leaves the output untouched, as the other getters of this form do, so callers
    // need a value of their own beforehand.
    int getBoolProp(int, bool*) override { return 1; }
    void setBoolProp(int i, bool v) override { bools[i] = v; }
    int intProp(int i) override { return ints.count(i) ? ints[i] : 0; }
    int getIntProp(int, int*) override { return 1; }
    void setIntProp(int i, int v) override { ints[i] = v; }
    float floatProp(int i) override { return floats.count(i) ? floats[i] : 0.0f; }
    int getFloatProp(int, float*) override { return 1; }
    void setFloatProp(int i, float v) override { floats[i] = v; }
    u32 colorProp(int) override { return 0; }
    int getColorProp(int, u32*) override { return 1; }
    void setColorProp(int, u32) override {}
    // The pointer is into the stored string, so it holds until that map property is set again or
    // the material goes.
    const WChar* mapProp(int i) override { return maps.count(i) ? maps[i].c_str() : u""; }
    int getMapProp(int, const WChar**) override { return 1; }
    // Null is stored as an empty string, and the entry still counts as set.
    void setMapProp(int i, const WChar* v) override { maps[i] = v ? v : u""; }
    int getMapSize(int, int*, int*) override { return 1; }
    int lockMapGrasterDesc(int, GrasterDesc*) override { return 1; }
    void unlockMapGrasterDesc(int) override {}
    int updateMaterial() override
    {
        ++updates;
        return 0;
    }
    // As a material hands its "lit" and "twosided" properties to the renderer when they are set.
    void configureRenderer(PixRenderer* renderer) override
    {
        // A property that was never set isn't passed on, so the renderer keeps its current mode.
        // Two-sided is inverted on the way: true turns back-face culling off.
        if (bools.count(MaterialLit))
            renderer->setLightingMode(bools[MaterialLit] ? 1 : 0);
        if (bools.count(MaterialTwoSided))
            renderer->setCullBackFaces(!bools[MaterialTwoSided]);
    }
    int drawMode() override { return 0; }
    bool isLoaded() override { return loaded; }
    // Looks at flags and maps; integers and floats don't count here.
    bool anyPropSet() override { return !bools.empty() || !maps.empty(); }
    void copyValues(PixMaterial*) override {}
    int addReferenceResolver(PixMaterialReferenceResolver*) override { return 1; }
    int removeReferenceResolver(PixMaterialReferenceResolver*) override { return 1; }
    u32 marshal(u8*, u32) override { return 0; }
    int demarshal(const u8*, u32, int* used) override
    {
        *used = 0;
        return 0;
    }
    PixMaterialAnimation* animation() override { return nullptr; }
    int numPasses() override { return 1; }
    RenRenderState* fillRenderState(RenRenderState* record, int) override { return record; }
    // The 1 stands for the creator's reference: two holds and one release give 2. Reaching 0 frees
    // nothing.
    int referenceCount() override { return 1 + holds - releases; }
    void onRenTextureUpdateComplete() override {}

    std::u16string materialName;
    std::map<int, bool> bools;
    std::map<int, int> ints;
    std::map<int, float> floats;
    std::map<int, std::u16string> maps;
    bool loaded = true;
    int updates = 0;
    int holds = 0;
    int releases = 0;
};

class RecordingMaterialFactory final : public PixMaterialFactory
{
public:
    void destroy() override {}
    PixMaterial* newMaterial(const WChar* name, const StringId& model) override
    {
        // The vector holds pointers, so its growth leaves the materials where they are and
        // pointers returned earlier stay valid.
        made.push_back(std::make_unique<RecordingMaterial>(name ? name : u"mat$anon"));
        models.push_back(model);
        return made.back().get();
    }
    PixMaterial* newMaterialFromModelRecord(const ModelMaterialRecord*, const StringId& model) override
    {
        // The null name makes the material "mat$anon"; the record isn't read.
        return newMaterial(nullptr, model);
    }
    // Recorded as (file, element); a resolver the material refuses is released, as the factory does.
    PixMaterial* newMaterialFromDescription(const WChar* fileName, const WChar* elementName, const StringId& model,
                                            PixMaterialReferenceResolver* resolver) override
    {
        // The element name may be null and is then logged as empty, but the file name must not be.
        descriptions.push_back({fileName, elementName ? elementName : u""});
        PixMaterial* material = newMaterial(fileName, model);
        // RecordingMaterial refuses every resolver by returning 1, so a non-null one is released
        // once, before this method returns.
        if (resolver != nullptr && material->addReferenceResolver(resolver) != 0)
            resolver->release();
        return material;
    }
    PixMaterial* newMaterialFromTextureFile(const WChar* path, int, const StringId& model) override
    {
        return newMaterial(path, model);
    }
    PixMaterial* newMaterialFromTexture(const WChar* path, bool, bool, const StringId& model) override
    {
        return newMaterial(path, model);
    }
    PixMaterial* newMaterialWithTextureProvider(const WChar* name, PixMaterialTextureProvider*,
                                                const StringId& model) override
    {
        return newMaterial(name, model);
    }
    // Copies the name alone: properties start empty and the model is a default StringId.
    PixMaterial* newMaterialCopy(PixMaterial* other) override { return newMaterial(other->name(), StringId()); }
    bool rendersTextures() override { return false; }

    std::vector<std::unique_ptr<RecordingMaterial>> made;
    std::vector<StringId> models;
    std::vector<std::pair<std::u16string, std::u16string>> descriptions;
};

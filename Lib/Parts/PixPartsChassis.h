// What the parts framework asks of its vehicle's chassis: the skeleton's nodes, and the chassis
// model's materials, levels of detail and model settings. The vehicle implements them over its
// own model and skeleton.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class ScriptValue;

class PixPartsChassisSkeleton
{
public:
    virtual u32 nodeCount() = 0;
    virtual const WChar* nodeName(u32 node) = 0;
    virtual Triple nodePosition(u32 node) = 0;
    virtual FastOri nodeOrientation(u32 node) = 0;

protected:
    ~PixPartsChassisSkeleton() = default;
};

// The texture maps a material may name, in the order the chassis report lists them.
enum class PartsChassisMap
{
    Color,
    Opacity,
    Cutout,
    Detail,
    Reflect,
};

class PixPartsChassisModel
{
public:
    // Whether the model and its geometry are ready.
    virtual bool isReady() = 0;
    // Whether the model has its material list, and whether that list reports itself ready.
    virtual bool hasMaterialList() = 0;
    virtual bool materialListReady() = 0;
    // Material slots; a slot without a material has a null name.
    virtual u32 materialCount() = 0;
    virtual const WChar* materialName(u32 material) = 0;
    // The texture's name, or null when the material names none for that map.
    virtual const WChar* textureName(u32 material, PartsChassisMap map) = 0;
    virtual u32 lodCount() = 0;
    virtual double lodDistance(u32 lod) = 0;
    virtual u32 lodVertexCount(u32 lod) = 0;
    // The vehicle script's model settings table (a list of material tables).
    virtual void applyModelSettings(const ScriptValue& settings) = 0;

protected:
    ~PixPartsChassisModel() = default;
};

// A material as the renderers, the geometry aggregator and scripts see it: its typed properties
// (each absent until set), the draw mode its passes use, the renderer state it sets before a bundle
// is drawn with it, the render-core state it fills as a pass source, and the references that keep
// it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PixMaterialAnimation;
class PixMaterialReferenceResolver;
class PixRenderer;
struct RenRenderState;

// Property indexes.
enum MaterialBoolIndex
{
    MaterialLit = 0,
    MaterialTwoSided = 1,
    MaterialZTest = 2,
    MaterialZWrite = 3,
    MaterialFog = 4,
    MaterialToon = 5,
    MaterialLightMap = 6,
    MaterialBool7 = 7,  // unnamed: only the render state's 0x1000 flag
    MaterialBoolCount = 8,
};
enum MaterialIntIndex
{
    MaterialDrawModeProp = 0,
    MaterialAnimType = 1,
    MaterialAnimLoop = 2,
    MaterialNumFrames = 3,
    MaterialNumStrips = 4,
    MaterialFilterMode = 5,
    MaterialIntCount = 6,
};
enum MaterialFloatIndex
{
    MaterialAlpha = 0,
    MaterialAnimSpeed = 1,
    MaterialAnimArg = 2,
    MaterialAnimArg2 = 3,
    MaterialFloatCount = 4,
};
enum MaterialColorIndex
{
    MaterialAmbient = 0,
    MaterialDiffuse = 1,
    MaterialSpecular = 2,
    MaterialEmissive = 3,
    MaterialColorCount = 4,
};
enum MaterialMapIndex
{
    MaterialColorMap = 0,
    MaterialOpacityMap = 1,
    MaterialCutoutMap = 2,
    MaterialDetailMap = 3,
    MaterialReflectivityMap = 4,
    MaterialMapCount = 5,
};

class PixMaterial
{
public:
    virtual void holdMaterial() = 0;
    virtual void releaseMaterial() = 0;
    virtual const WChar* name() = 0;

    // Getters answer the value, or false, 0, 0.0, 0x00FFFFFF and "" when absent; the get forms
    // answer 1 when absent (out untouched) and 0 with *out set (out may be null).
    virtual bool boolProp(int index) = 0;
    virtual int getBoolProp(int index, bool* out) = 0;
    virtual void setBoolProp(int index, bool value) = 0;
    virtual int intProp(int index) = 0;
    virtual int getIntProp(int index, int* out) = 0;
    virtual void setIntProp(int index, int value) = 0;
    virtual float floatProp(int index) = 0;
    virtual int getFloatProp(int index, float* out) = 0;
    virtual void setFloatProp(int index, float value) = 0;
    virtual u32 colorProp(int index) = 0;
    virtual int getColorProp(int index, u32* out) = 0;
    virtual void setColorProp(int index, u32 value) = 0;
    virtual const WChar* mapProp(int index) = 0;
    virtual int getMapProp(int index, const WChar** out) = 0;
    // An empty or null name clears the map; the map counts as changed either way.
    virtual void setMapProp(int index, const WChar* name) = 0;
    // 0 with the sides of the map's texture once built; 1 otherwise.
    virtual int getMapSize(int index, int* width, int* height) = 0;
    virtual int lockMapGrasterDesc(int index, GrasterDesc* out) = 0;
    virtual void unlockMapGrasterDesc(int index) = 0;

    // Applies changed maps and the draw-mode rules; 0.
    virtual int updateMaterial() = 0;
    // Sets the renderer's state for drawing with this material.
    virtual void configureRenderer(PixRenderer* renderer) = 0;
    // A draw mode (RenDrawMode...).
    virtual int drawMode() = 0;
    virtual bool isLoaded() = 0;
    virtual bool anyPropSet() = 0;
    // Sets every property present in other.
    virtual void copyValues(PixMaterial* other) = 0;
    // 0 when taken; 1 when already held or both slots are taken (the caller keeps it).
    virtual int addReferenceResolver(PixMaterialReferenceResolver* resolver) = 0;
    virtual int removeReferenceResolver(PixMaterialReferenceResolver* resolver) = 0;
    // Writes the material's wire form: the bytes written, 0 when capacity is below 2 or the form
    // does not fit.
    virtual u32 marshal(u8* buffer, u32 capacity) = 0;
    // Reads a wire form: 0, 1 for a form of a version this reader does not read, or the record
    // codec's error; *used is the size of the last record read.
    virtual int demarshal(const u8* bytes, u32 length, int* used) = 0;
    // The material's texture animation face (never null for a real material).
    virtual PixMaterialAnimation* animation() = 0;
    virtual int numPasses() = 0;
    // Fills the render core's state of a pass; returns record.
    virtual RenRenderState* fillRenderState(RenRenderState* record, int pass) = 0;
    virtual int referenceCount() = 0;
    virtual void onRenTextureUpdateComplete() = 0;

protected:
    ~PixMaterial() = default;
};

// Answers a symbolic map reference (":name") of a material.
class PixMaterialReferenceResolver
{
public:
    // 0 with the map name in out (at most capacity characters with the terminator); 1 when not
    // (yet) resolved.
    virtual int resolveMaterialMapReference(PixMaterial* material, int mapIndex, const WChar* name, WChar* out,
                                            int capacity) = 0;
    virtual void release() = 0;
    // The material is going away: drop its waiting requests.
    virtual void forgetMaterial(PixMaterial* material) = 0;

protected:
    ~PixMaterialReferenceResolver() = default;
};

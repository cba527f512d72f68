// A model file turned into what the client draws and collides with: render buffers per component,
// the level-of-detail table, materials, settings and colour map, while the skeleton and collision
// meshes go to the model's asset. Every count and index of the file is checked before use; a file
// that breaks one is refused whole.
#pragma once

#include "Som/SomSettings.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class Mat4Float;
class PixEnvironment;
class PixLoadedSkeletonAsset;
class PixMaterial;
class PixMaterialFactory;
class PixMaterialSet;
class PixRenBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PoTbufChain;
class PoxLoadedCollisionAsset;
class Triple;

// What the loaded model needs from the model asset that owns it.
class PixSomAssetOwner
{
public:
    virtual StringId ownerName() = 0;
    virtual bool graphicsEnabled() = 0;
    virtual PixRenVbufFactory* vbufFactory() = 0;
    virtual PixMaterialFactory* materialFactory() = 0;
    virtual bool hasSkeletonAsset() = 0;
    virtual PixLoadedSkeletonAsset* skeletonAsset() = 0;
    virtual bool hasCollisionAssetTable() = 0;
    // A table of count empty entries the loaded model fills.
    virtual PoxLoadedCollisionAsset** makeCollisionAssetTable(u32 count) = 0;
    virtual void setCollisionSectionAbsent(bool absent) = 0;

protected:
    ~PixSomAssetOwner() = default;
};

// Limits the file must keep.
constexpr u32 SomMaxTextures = 256;
constexpr u32 SomMaxMaterials = 256;
constexpr u32 SomMaxIndexesPerBuffer = 32767;
constexpr u32 SomMaxColorMapPairs = 8;

// One level of detail: its distance and the vertices of its components (0 without graphics).
struct RenLodEntry
{
    double lodDistance;
    u32 numVertices;
};

// One vertex and index buffer pair of a component.
struct SomVbufIbufDesc1
{
    PixRenUpdatableVbuf* vbuf = nullptr;
    PixRenUpdatableIbuf* ibuf = nullptr;
    PixRenBbuf* bbuf = nullptr;
    PixRenVbufFactory* factory = nullptr;
    u32 fileIbufType = 0;
    u32 renVertexFormat = 0;
    s32 materialIndex = -1;
    u32 numVertices = 0;
    u32 numIndexes = 0;
    u32 numJointIndexes = 0;
    u32 numTextureIndexes = 0;
    u8 textureIndex[8] = {};
    u8 jointIndex[8] = {};
    u8 alphaModulator = 255;
    u32 colorModulator = 0xFFFFFF;
    u32 drawMode = 0;
    u32 lightingMode = 0;
    bool provideMaterialProperties = false;
    u32 ambient = 0, diffuse = 0, specular = 0, emissive = 0;
    float shininess = 0;
    bool oneSided = false;
    u8 materialSlot = 4;
};

struct SomComponentDesc1
{
    u32 numVbufIbufs = 0;
    u32 vertexTotal = 0;
    u32 firstVbufIbuf = 0;  // index into the model's pair array
    u8 scale = 0;
    float lowestHeight = 0, highestHeight = 0;
};

class PixSomGeometry
{
public:
    virtual double boundingRadius() = 0;
    virtual bool materialsLoaded() = 0;
    virtual void settings(SomSettings* out) = 0;
    virtual u32 fileSize() = 0;
    virtual u32 numGeometryFamilies() = 0;
    virtual u32 numGeometriesPerGeometryFamily() = 0;
    // The component index, or -1 when absent or geometry is not below the per-family count.
    virtual s32 geometryIndex(u32 family, u32 geometry) = 0;
    virtual u32 totalVertices(const u32* codes, u32 count) = 0;
    virtual bool graphicsEnabled() = 0;
    virtual u32 numComponents() = 0;
    virtual u32 totalVertexCount() = 0;
    virtual u32 numVbufIbufs(u32 component) = 0;
    virtual u32 componentVertexCount(u32 component) = 0;
    virtual u32 componentIndexCount(u32 component) = 0;
    virtual const SomVbufIbufDesc1* vbufIbuf(u32 component, u32 pair) = 0;
    virtual u32 numJoints() = 0;
    virtual const Triple* rootPositions() = 0;
    virtual bool isLarge() = 0;
    virtual u32 lodCount() = 0;
    virtual const RenLodEntry* lodSet() = 0;
    // Moves level index's distance (every user of the model sees it); nothing past the table.
    virtual void setLodDistance(u32 index, double distance)
    {
        (void)index;
        (void)distance;
    }
    virtual u32 numTextures() = 0;
    virtual void componentBounds(u32 component, Triple* min, Triple* max) = 0;
    // The largest distance from the origin of the listed components' vertices (8-byte entries, the
    // geometry code first), entry k's vertices placed by first[k]; with bit 0 of the code and
    // weighted vertices, blended as w x first[k] + (1 - w) x second[k]. 0 without buffers.
    virtual double maxTransformedRadius(const Mat4Float* first, const Mat4Float* second, const u32* codes,
                                        u32 count) = 0;
    // The component's box as a matrix of the unit box, followed by transform.
    virtual void transformedBounds(u32 component, const Mat4Float& transform, Mat4Float* out) = 0;
    virtual u32 colorMap(u32* from, u32* to) = 0;  // the pairs' count; 8 entries each

protected:
    ~PixSomGeometry() = default;
};

class PixLoadedSomAsset
{
public:
    virtual PixSomGeometry* geometry() = 0;  // null unless loaded
    virtual bool graphicsEnabled() = 0;
    virtual void deleteMe() = 0;
    virtual u32 fileSize() = 0;
    virtual const Triple* rootPositions() = 0;
    virtual bool isLoaded() = 0;
    virtual s32 selectLod(double distance) = 0;
    virtual void geometryTables(const s32** table, u32* perFamily, const SomComponentDesc1** components) = 0;
    virtual PixMaterialSet* materials() = 0;  // null without materials
    // The file's version and whether the last load was refused (and why, one line).
    virtual u32 version() = 0;
    virtual const char* refusal() = 0;

protected:
    ~PixLoadedSomAsset() = default;
};

// Loads the chain (consumed) for owner. The result is loaded unless the file was refused; a
// refused file leaves nothing behind in the owner (no skeleton or collision meshes made).
PixLoadedSomAsset* NewLoadedSomAsset1(PixSomAssetOwner* owner, PoTbufChain* chain, PixEnvironment* env);

// Bytes of a packed index list of count indexes (the smallest width w from 4 with 2^w > count);
// 0 above 32,767.
u32 SomIndexArrayBytes(u32 count);
u32 SomIndexWidth(u32 count);

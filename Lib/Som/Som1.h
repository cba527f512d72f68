// Model instances: what users of a model hold. Many share one model asset; each has its own
// reference count, its material overrides over the model's materials and a ready callback.
#pragma once

#include "Collision/CollisionModelGeometryInstance.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixMaterialSet;
class PixSkeletonAssetQuery;
class PixSom;
class PixSomAsset;
class PixSomGeometry;
class PixSomViewable;
class PixSomRenderable;
class ScriptValue;

// The editable sub-objects (obstaclettes) of a model.
class PixSomObstaclettes
{
public:
    virtual u32 count() = 0;
    virtual const WChar* name(u32 n) = 0;
    virtual const WChar* kind(u32 n) = 0;

protected:
    ~PixSomObstaclettes() = default;
};

class PixSomReadyListener
{
public:
    virtual void somReady(PixSom* som, u32 argument) = 0;

protected:
    ~PixSomReadyListener() = default;
};

// The tag of a written override buffer.
constexpr u8 SomMaterialOverrideTag = 251;

// A model instance is also the collision model its world placement reads.
class PixSom : public PixCollisionModel
{
public:
    virtual void requestDetail(double distance, int size) = 0;
    virtual bool isLoaded() = 0;
    virtual PixSomGeometry* loadedGeometry() = 0;
    virtual StringId name() = 0;
    // true when this was the last reference and the instance is gone.
    virtual bool releaseSom() = 0;
    virtual void holdSom() = 0;
    virtual PixSkeletonAssetQuery* skeleton(int ignored) = 0;
    virtual bool collisionSectionAbsent() = 0;
    virtual void setReadyCallback(PixSomReadyListener* listener, u32 argument) = 0;
    // 0 done, 1 when a material did not fit.
    virtual int extractMaterialOverrides(u8* buffer, u32 capacity, u32* length) = 0;
    virtual void clearMaterialOverrides() = 0;
    // 0 done, 1 failed; names the model lacks are logged and skipped.
    virtual int applyMaterialOverridesFromBuffer(const u8* buffer, u32 length) = 0;
    // Overrides from a script table of material descriptions: 0 done, 1 when one could not be read
    // (those before it stay); names the model lacks are skipped.
    virtual int applyMaterialOverridesFromScriptValue(const ScriptValue& value) = 0;
    virtual bool readyToDraw() = 0;
    virtual bool isComplete() = 0;
    virtual u32 numGeometriesPerGeometryFamily() = 0;
    // The instance's overrides (null before the instance is ready).
    virtual PixMaterialSet* overrides() = 0;
    // The components a draw at this distance would draw, visible or not: none beyond the last
    // level or when not visible; the row's absent (-1) entries are skipped.
    virtual u32 componentsToDraw(double distance, bool visible, u32* components, u32 capacity) = 0;
    // What draws the model for the viewer; null while the instance has no drawing face.
    virtual PixSomViewable* viewable() { return nullptr; }
    // Draws blocks of a glob; none when the model cannot.
    virtual PixSomRenderable* renderable() { return nullptr; }
    // The suffix its user gives the instance's name in listings, and whether the user operates.
    virtual void setNameSuffix(const WChar* suffix) { (void)suffix; }
    virtual void setOperating(bool operating) { (void)operating; }
    // The editable sub-objects the model carries, known once it is ready; null for none.
    virtual PixSomObstaclettes* obstaclettes() { return nullptr; }
    // Whether the editable materials changed since the last call; the change state is taken.
    virtual bool takeMaterialChanges() { return false; }
    // True while the model's name was refused or its file is missing or not a loadable model: the
    // instance is not ready and will not be until a later read succeeds.
    virtual bool fileUnusable() { return false; }

protected:
    ~PixSom() = default;
};

// Null for a null asset.
PixSom* NewSom1(PixSomAsset* asset);

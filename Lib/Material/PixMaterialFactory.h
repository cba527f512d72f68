// The material factory: makes every material, keeps them per fault-isolation domain, and owns the
// texture caches materials draw with (combined colour-and-alpha textures and detail textures).
#pragma once

#include "Ren/PixMaterial.h"
#include "ZamtaCore/StringId.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixAvManSessionFactory;
class PixEnvironment;
class PixRenTextureFactory;
class PixTexAsset;
class PixTexAssetManager;

// An object that supplies a material's texture itself.
class PixMaterialTextureProvider
{
public:
    virtual PixTexAsset* materialTexAsset() = 0;

protected:
    ~PixMaterialTextureProvider() = default;
};

// A model file's material record: the name, three flag bytes and five map names.
struct ModelMaterialRecord
{
    WChar name[32];
    u8 lit;
    u8 twoSided;
    u8 lightMap;
    WChar maps[MaterialMapCount][48];
};

class PixMaterialFactory
{
public:
    virtual void destroy() = 0;
    // A new material of the calling domain ("mat$anon" when name is null).
    virtual PixMaterial* newMaterial(const WChar* name, const StringId& model) = 0;
    // Named by the record (its first 32 units at most); lit, two-sided and light map from its
    // flags, its non-empty maps; updated.
    virtual PixMaterial* newMaterialFromModelRecord(const ModelMaterialRecord* record, const StringId& model) = 0;
    // Named after the file; configured from the file's element once read (XML for ".xml" and
    // ".txt" from the first '.', else a script whose global of that name is the table). One load
    // per (file, element, kind); the resolver, when given, is added (released when refused).
    virtual PixMaterial* newMaterialFromDescription(const WChar* fileName, const WChar* elementName,
                                                    const StringId& model, PixMaterialReferenceResolver* resolver) = 0;
    // Named after the path's last component; colour map the path, opacity map too unless ".jpg".
    virtual PixMaterial* newMaterialFromTextureFile(const WChar* path, int ignored, const StringId& model) = 0;
    virtual PixMaterial* newMaterialFromTexture(const WChar* path, bool lit, bool twoSided, const StringId& model) = 0;
    virtual PixMaterial* newMaterialWithTextureProvider(const WChar* name, PixMaterialTextureProvider* provider,
                                                        const StringId& model) = 0;
    // Named like the other, with its present properties.
    virtual PixMaterial* newMaterialCopy(PixMaterial* other) = 0;
    // True when a render-texture factory is configured.
    virtual bool rendersTextures() = 0;

protected:
    ~PixMaterialFactory() = default;
};

class PoxMaterialFactory
{
public:
    virtual void setRootPath(const WChar* root) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    virtual void setRenTextureFactory(PixRenTextureFactory* factory) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void start() = 0;
    virtual PixMaterialFactory* factory() = 0;
    // The diagnostic service "material" ("Materials Statistics") for the local service host.
    virtual PixAvManSessionFactory* serviceProvider() = 0;
    // Once per frame: reclaims released materials, steps materials, builds arrived textures.
    virtual void step() = 0;
    // Destroys every idle texture ("purgeCachedAssets").
    virtual void purgeCachedAssets() = 0;
    // Statistics.
    virtual int materialCount() = 0;
    virtual int steppableCount() = 0;
    virtual int idleDiffuseAlphaCount() = 0;
    virtual int idleDetailCount() = 0;
    virtual int diffuseAlphaCount() = 0;
    virtual int releasedCount() = 0;
    virtual int descriptionCount() = 0;
};

PoxMaterialFactory* NewImpMaterialFactory1();

// The factory in the environment (MaterialFactoryEnvName).
void SetMaterialFactory(PoxMaterialFactory* factory, PixEnvironment* env);
PixMaterialFactory* GetMaterialFactory(PixEnvironment* env);

// A script file (or another text asset that scripts read) held for one fault-isolation domain,
// with the scripts it required as children. Made by PixScriptAssetManager::getAsset in the
// calling domain and given back with release().
#pragma once

#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class NonPurgableAsset;
class PixScriptAssetManager;
class ScriptAsset;

// One required script, keyed by its name.
struct ScriptDependencyEntry
{
    StringId name;
    ScriptAsset* child;
};

class ZAMTA_KERNEL_API ScriptAsset
{
public:
    // An asset without a cache asset (it reports failed) owned by the active domain.
    explicit ScriptAsset(const StringId& name);
    ScriptAsset(const ScriptAsset&) = delete;
    ScriptAsset& operator=(const ScriptAsset&) = delete;

    // The cached file and every child, recursively, are loaded.
    virtual bool isLoaded();
    // The first state found that is not "loaded" (own file first, then the children depth first)
    // is "not loaded": the file was missing, refused or could not be decoded.
    virtual bool isFailed();
    // 1 when the file was reported missing (or the name was refused), else 0.
    virtual int failureDetail();
    // The loaded text, zero-terminated; null while not loaded.
    virtual const char* text();
    virtual const StringId& name();
    // Bytes of text, without the terminator; 0 while not loaded.
    virtual u32 size();
    // Takes the child. A child of the same name already present is kept and the new one released.
    virtual void addChild(ScriptAsset* child);
    // The child of that name, or null.
    virtual ScriptAsset* findChild(const StringId& name);
    // Releases the children and the cached file and frees the asset (inside its own domain).
    virtual void release();
    // Gets the asset of the name from the manager and adds it as a child.
    virtual void addChildFrom(PixScriptAssetManager* manager, const StringId& name);
    // The cached file, with one reference of this asset's domain that release() gives back.
    virtual void setCacheAsset(NonPurgableAsset* asset);

    NonPurgableAsset* cacheAsset() const { return asset_; }
    unsigned numChildren() const { return children_.members(); }

protected:
    virtual ~ScriptAsset();

private:
    int loadState();

    StringId name_;
    NonPurgableAsset* asset_ = nullptr;
    HashTableTemplate<ScriptDependencyEntry> children_;
    unsigned fidId_;
    bool refused_ = false;

    friend class PoScriptAssetManager;
};

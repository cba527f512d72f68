// The service that loads script files and the text assets scripts read ("zs", "aconf", "kconf",
// "mat") below "Resources/", found in the environment under ScriptAssetManagerEnvName.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class ScriptAsset;

class ZAMTA_KERNEL_API PixScriptAssetManager
{
public:
    // A new script asset of the name for the calling domain (never null). The name is relative to
    // "Resources/" and looked up without regard to case; a name that would leave that tree (an
    // absolute name, a ".." component, a NUL) gives an asset that reports failed.
    virtual ScriptAsset* getAsset(const StringId& name) = 0;
    // Drops the cached files that no domain references any more.
    virtual void purgeNonReferencedCache() = 0;

protected:
    ~PixScriptAssetManager() = default;
};

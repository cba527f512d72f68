// The texture asset manager: file textures by name through the asset cache (root "Resources/"),
// provided textures uploaded from rasters, the grey placeholder shown until a file has loaded, the
// eight preset settings, movie textures, and the purge of released textures and cached files.
#pragma once

#include "Tex/PixTexAsset.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PixEnvironment;
class PixRenTextureFactory;
class PixTexTextureFactory;

// Environment pointer variables.
constexpr const WChar* TexAssetManagerEnvVariable = u"texAssetManager";
constexpr const WChar* TexMovieManagerEnvVariable = u"MovieManager";

// The configuration and run-mode face. Configure while frozen; operating makes the asset cache.
class PoxTexAssetManager : public RunModeMixIn
{
public:
    // At most 128 characters ("TexAssetManagerGeneric" at first).
    virtual void setName(const WChar* name) = 0;
    virtual const WChar* name() = 0;
    virtual void setPresetSize(int size) = 0;
    virtual void setPlaceholderSize(int size) = 0;
    virtual void setPlaceholderColor(u32 rgb) = 0;
    virtual u32 placeholderColor() = 0;
    // A new factory releases the placeholder the old one made.
    virtual void setTextureFactory(PixRenTextureFactory* factory) = 0;
    virtual PixRenTextureFactory* textureFactory() = 0;
    // Also registers the manager face as "texAssetManager".
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setCacheContext(void* context) = 0;
    virtual void* cacheContext() = 0;
    // The asset cache drops every file nobody references.
    virtual void purgeAll() = 0;
    // Deletes released provided textures; every 3 s or more acts on the "<name>PurgeAll" variable.
    virtual void checkPurge() = 0;
    // Reporting.
    virtual const WChar* reportName() = 0;
    virtual bool reporting() = 0;

    virtual PixTexAssetManager* manager() = 0;
    // Provided textures alive and released ones waiting for checkPurge.
    virtual int providedCount() = 0;
    virtual int waitingCount() = 0;
    // The placeholder texture (made on first use).
    virtual PixRenTexture* placeholder() = 0;
    // Textures made at once over the render factory.
    virtual PixTexTextureFactory* texTextureFactory() = 0;
};

PoxTexAssetManager* NewTexAssetManager();

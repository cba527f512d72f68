#include "Asset/AvatarAssetManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"

PoxNonPurgableAssetManager* NewAvatarAssetCache(PixEnvironment* env, PiNonPurgableAssetLoader* loader,
                                                const WChar* name, const WChar* extension)
{
    FidSystemScope system;
    PoxNonPurgableAssetManager* cache = NewNonPurgableAssetManager();
    cache->setEventQueue(env ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr);
    cache->setFileSystem(env ? static_cast<PiTfsFileSystem*>(env->variable(FileSystemResourcesEnvName)) : nullptr);
    cache->setRoot(u"Resources/", false);
    cache->setEnvironment(env);
    cache->setAssetLoader(loader);
    cache->setName(name);
    const WChar* const extensions[] = {extension};
    cache->setExtensions(extensions, 1);
    cache->setRunMode(RunModeOperating);
    cache->preloadDirectory(u"Av/ft0/");
    cache->preloadDirectory(u"Av/mt0/");
    return cache;
}

void EndAvatarAssetCache(PoxNonPurgableAssetManager* cache)
{
    if (cache == nullptr)
        return;
    cache->setRunMode(RunModeFrozen);
    cache->deleteMe();
}

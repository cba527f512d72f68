/*
 * Forwards one requester's skute requests to the factory, naming this loader in every queue or
 * cancel call. Without a factory each call does nothing, or returns null when decoding.
 */
#include "Skute/SkuteAssetLoader1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"

void SkuteAssetLoader1::stopOperating()
{
    // Needs factory_ still set: clearConfiguredState nulls it, and after that there is nothing to
    // cancel through.
    if (factory_)
        factory_->cancelAllSkuteRequests(this);
}

void SkuteAssetLoader1::clearConfiguredState()
{
    env_ = nullptr;
    fs_ = nullptr;
    factory_ = nullptr;
}

void SkuteAssetLoader1::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    fs_ = env ? static_cast<PiTfsFileSystem*>(env->variable(FileSystemResourcesEnvName)) : nullptr;
}

void SkuteAssetLoader1::requestSkute(const WChar* name, u32 key, PixSkuteLoadUser* user)
{
    // The request is dropped here, and the user gets neither a skin nor an error.
    if (!factory_)
        return;
    if (SkuteStaticSkin1* skin = factory_->lookupCachedSkin(StringId(name))) {
        user->onSkuteLoaded(key, skin);
        return;
    }
    factory_->addSkuteAssetRequest(name, key, user, this);
}

void SkuteAssetLoader1::cancelSkuteRequest(u32 key)
{
    if (factory_)
        factory_->cancelSkuteRequests(key, this);
}

SkuteStaticSkin1* SkuteAssetLoader1::decodeSkute(PoTbufChain* chain, u32 offset)
{
    return factory_ ? factory_->decodeUnnamedSkute(chain, offset) : nullptr;
}

SkuteAssetLoader1* NewSkuteAssetLoader1()
{
    FidSystemScope system;
    return new SkuteAssetLoader1();
}

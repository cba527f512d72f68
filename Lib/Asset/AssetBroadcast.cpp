#include "Asset/AssetBroadcast.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "ZamtaCore/HashFunctions.h"

void AssetBroadcastRegistration::add(PixEnvironment* env, PixBroadcastListener* listener)
{
    remove();
    if (env == nullptr || listener == nullptr)
        return;
    broadcaster_ = static_cast<PoxBroadcaster1*>(env->variable(BroadcasterEnvName));
    if (broadcaster_ != nullptr)
        node_ = broadcaster_->addListener(listener);
}

void AssetBroadcastRegistration::remove()
{
    if (broadcaster_ != nullptr && node_ != nullptr)
        broadcaster_->removeListener(node_);
    broadcaster_ = nullptr;
    node_ = nullptr;
}

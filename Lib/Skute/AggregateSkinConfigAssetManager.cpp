/*
 * Adapts the generic never-purging asset manager to aggregate skin configurations. The inner
 * manager finds and keeps the files and calls back into convertChain to parse one and freeData to
 * drop it, while callers receive a small wrapper per request. A wrapper remembers the domain that
 * asked for it, and releaseAsset gives the handle back in that domain's name. The environment has
 * to be set before startOperating, which takes the event queue and the file system from it.
 */
#include "Skute/AggregateSkinConfigAssetManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"

namespace {

class AggregateSkinConfigAsset final : public PixAggregateSkinConfigAsset
{
public:
    AggregateSkinConfigAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}

    bool isLoaded() override { return handle_ && handle_->state() == NonPurgableAssetLoaded; }
    const SkuteAggregateSkinConfig* aggregateSkinConfig() override
    {
        if (!isLoaded())
            return nullptr;
        u32 length = 0;
        return static_cast<const SkuteAggregateSkinConfig*>(handle_->data(&length));
    }
    void releaseAsset() override
    {
        // Enters the wrapper's own domain first, so that the release and the delete run there
        // whoever calls.
        FidObjectScope entry(this);
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }
    void setAsset(NonPurgableAsset* handle) override { handle_ = handle; }

private:
    NonPurgableAsset* handle_;
    unsigned fid_;
};

}  // namespace

void AggregateSkinConfigAssetManager::startOperating()
{
    FidSystemScope system;
    inner_ = NewNonPurgableAssetManager();
    inner_->setEventQueue(env_ ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr);
    inner_->setFileSystem(env_ ? static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName)) : nullptr);
    inner_->setRoot(u"Resources/", false);
    inner_->setEnvironment(env_);
    inner_->setAssetLoader(this);
    inner_->setName(u"SkuteAssetManager");
    static const WChar* const extensions[] = {u"agsc"};
    inner_->setExtensions(extensions, 1);
    // The inner manager is fully configured before it starts running, and the preload comes last
    // because it needs a running manager.
    inner_->setRunMode(RunModeOperating);
    inner_->preloadDirectory(u"Av/");
}

void AggregateSkinConfigAssetManager::releaseResources()
{
    if (inner_) {
        inner_->setRunMode(RunModeFrozen);
        inner_->deleteMe();
    }
    inner_ = nullptr;
}

void AggregateSkinConfigAssetManager::clearConfiguredState()
{
    env_ = nullptr;
    memoryBudget_ = 0;
}

PixAggregateSkinConfigAsset* AggregateSkinConfigAssetManager::getAggregateSkinConfigAsset(const StringId& name)
{
    const unsigned fid = FidActiveFidId();
    // Avatars name theirs "/av/<skeleton>.agsc": below the root all the same.
    const WChar* relative = name.isNull() ? u"" : name.chars();
    // "/av/x.agsc" becomes "av/x.agsc". A null name becomes an empty path.
    while (*relative == u'/' || *relative == u'\\')
        ++relative;
    // Without an inner manager the handle is null; the caller still gets a wrapper, which reports
    // that it is not loaded.
    NonPurgableAsset* handle = inner_ ? inner_->getAsset(relative, fid) : nullptr;
    return new AggregateSkinConfigAsset(handle, fid);
}

int AggregateSkinConfigAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    u32 size = 0;
    SkuteAggregateSkinConfig* config = SkuteAggregateSkinConfigLoad(chain, &size);
    if (!config)
        return 1;
    // The chain is consumed on success only. On failure it is left as it is and 1 is returned.
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = config;
    *length = size;
    return 0;
}

void AggregateSkinConfigAssetManager::freeData(void* data, u32)
{
    SkuteAggregateSkinConfigFree(static_cast<SkuteAggregateSkinConfig*>(data));
}

AggregateSkinConfigAssetManager* NewAggregateSkinConfigAssetManager()
{
    FidSystemScope system;
    return new AggregateSkinConfigAssetManager();
}

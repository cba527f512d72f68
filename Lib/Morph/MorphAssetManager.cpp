/*
 * Joins two kernel pieces, an asset manager that reads the files and a skute loader that decodes
 * them. The asset manager calls back into convertChain when a file has arrived and into freeData
 * when its data goes; the skin produced there is what the wrappers later read through their
 * handle. A wrapper holds no morph data of its own and looks the skin up on each call, so it
 * answers with zeros, nulls or -1 until the load completes. Both inner objects live just between
 * startOperating and stopOperating.
 */
#include "Morph/MorphAssetManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Skute/SkuteAssetLoader1.h"
#include "Tbuf/PoTbufChain.h"

namespace {

class MorphAsset final : public PixMorphAsset
{
public:
    // The handle may be null; the wrapper then behaves like an asset that never loads.
    MorphAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}

    bool isLoaded() override { return handle_ && handle_->state() == NonPurgableAssetLoaded; }
    // Zero also while the file is still loading, so a caller has to ask isLoaded to tell that from
    // a skin without levels.
    u32 numLods() override
    {
        FidObjectScope entry(this);
        const SkuteStaticSkin1* s = skin();
        return s ? s->numLods() : 0;
    }
    u32 numMorphs(u32 lod) override
    {
        FidObjectScope entry(this);
        const SkuteMorphSet* set = morphs(lod);
        return set ? set->numMorphs() : 0;
    }
    // The pointer leads into the loaded skin, not to a copy, so it must not be used once the asset
    // has been released.
    const SkuteDeltaData* morphDeltaData(u32 index, u32 lod) override
    {
        FidObjectScope entry(this);
        const SkuteMorphSet* set = morphs(lod);
        const SkuteMorph* m = set ? set->morphAt(index) : nullptr;
        return m ? &m->deltaData_ : nullptr;
    }
    const WChar* morphName(u32 index, u32 lod) override
    {
        FidObjectScope entry(this);
        const SkuteMorphSet* set = morphs(lod);
        return set ? set->morphName(index) : nullptr;
    }
    const SkuteDeltaData* morphDeltaDataByName(const WChar* name, u32 lod) override
    {
        FidObjectScope entry(this);
        const SkuteMorphSet* set = morphs(lod);
        const SkuteMorph* m = set ? set->morphByName(name) : nullptr;
        return m ? &m->deltaData_ : nullptr;
    }
    int indexOfMorph(const WChar* name, u32 lod) override
    {
        FidObjectScope entry(this);
        const SkuteMorphSet* set = morphs(lod);
        return set ? set->indexOfMorph(name) : -1;
    }
    u32 numMorphGroups() override
    {
        FidObjectScope entry(this);
        const SkuteStaticSkin1* s = skin();
        return s && s->numLods() > 0 ? s->lod(0).numMorphGroups_ : 0;
    }
    const SkuteMorphGroupInfo* morphGroup(u32 i) override
    {
        FidObjectScope entry(this);
        const SkuteStaticSkin1* s = skin();
        // The level count is tested before lod(0) is touched, and i is unsigned, so this one
        // comparison covers the whole range.
        if (!s || s->numLods() == 0 || i >= s->lod(0).numMorphGroups_)
            return nullptr;
        return &s->lod(0).morphGroups[i];
    }
    void releaseAsset() override
    {
        FidObjectScope entry(this);
        // The handle is released under the same fid it was requested with in getMorphAsset.
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }

private:
    // The cast relies on convertChain having stored a SkuteStaticSkin1 as the asset's data. The
    // length is asked for because the call takes it, but is not needed.
    const SkuteStaticSkin1* skin()
    {
        if (!isLoaded())
            return nullptr;
        u32 length = 0;
        return static_cast<const SkuteStaticSkin1*>(handle_->data(&length));
    }
    // A level past the end gives null: in a file with two levels, lod 3 fails the comparison and
    // s->lod is not called.
    const SkuteMorphSet* morphs(u32 lod)
    {
        const SkuteStaticSkin1* s = skin();
        return s && lod < s->numLods() ? s->lod(lod).morphs : nullptr;
    }

    NonPurgableAsset* handle_;
    unsigned fid_;
};

}  // namespace

// The asset manager gets all its settings, with this object as its loader, before it is set
// operating. The environment has to be set beforehand, since the queue and the file system are
// taken from it here once.
void MorphAssetManager::startOperating()
{
    FidSystemScope system;
    inner_ = NewNonPurgableAssetManager();
    inner_->setEventQueue(env_ ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr);
    inner_->setFileSystem(env_ ? static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName)) : nullptr);
    inner_->setRoot(u"Resources/", false);
    inner_->setEnvironment(env_);
    inner_->setAssetLoader(this);
    inner_->setName(u"MorphAssetManager");
    static const WChar* const extensions[] = {u"morph"};
    inner_->setExtensions(extensions, 1);
    inner_->setRunMode(RunModeOperating);
    loader_ = NewSkuteAssetLoader1();
    loader_->setEnvironment(env_);
    // The skin cache comes from the aggregate skin factory found in the environment; with no
    // factory the loader gets a null one.
    PixSkuteAggregateSkinFactory* factory = GetSkuteAggregateSkinFactory(env_);
    loader_->setSkuteFactory(factory ? factory->skinCache() : nullptr);
    loader_->setRunMode(RunModeOperating);
}

// The asset manager is shut down while loader_ still exists, because its callbacks land in this
// object. Both pointers are nulled, so a second call does nothing and getMorphAsset hands out
// wrappers without a handle.
void MorphAssetManager::stopOperating()
{
    if (inner_) {
        inner_->setRunMode(RunModeFrozen);
        inner_->deleteMe();
    }
    inner_ = nullptr;
    if (loader_) {
        loader_->setRunMode(RunModeFrozen);
        loader_->deleteMe();
    }
    loader_ = nullptr;
}

void MorphAssetManager::clearConfiguredState()
{
    env_ = nullptr;
    memoryBudget_ = 0;
}

// Never returns null: a null name or a manager that is not operating gives a wrapper that stays
// unloaded. The caller ends it with releaseAsset.
PixMorphAsset* MorphAssetManager::getMorphAsset(const StringId& name)
{
    const unsigned fid = FidActiveFidId();
    NonPurgableAsset* handle = inner_ && !name.isNull() ? inner_->getAsset(name.chars(), fid) : nullptr;
    return new MorphAsset(handle, fid);
}

// Returns 0 on success and 1 on failure. On failure the chain is not deleted here and neither
// output is written.
int MorphAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    SkuteStaticSkin1* skin = loader_ && chain ? loader_->decodeSkute(chain, 0) : nullptr;
    if (!skin)
        return 1;
    *length = chain->chainLength();
    // The length had to be read before this, as the chain is gone afterwards.
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = skin;
    return 0;
}

void MorphAssetManager::freeData(void* data, u32)
{
    // The skin is given back through releaseSkin and not deleted directly.
    static_cast<SkuteStaticSkin1*>(data)->releaseSkin();
}

MorphAssetManager* NewMorphAssetManager()
{
    FidSystemScope system;
    return new MorphAssetManager();
}

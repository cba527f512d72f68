/*
 * Parses emotion files for a non-purging asset cache and wraps the cache's handles for reading.
 * startOperating creates the cache with this object as its loader, so raw file bytes arrive
 * through convertChain and the parsed data leaves through freeData. Both getEmotionAsset overloads
 * return a new wrapper even with no cache or handle, so callers must ask isLoaded rather than test
 * for null, and finish with releaseEmotionAsset.
 */
#include "Emotion/EmotionAssetManager.h"

#include "Asset/AvatarAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"

#include <vector>

namespace {

// A null or unfinished handle reads as an empty emotion: the readers go through data(), which
// yields null until the handle's state is loaded, and turn that into 0, false or null.
class EmotionAsset final : public PixEmotionAsset
{
public:
    EmotionAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}

    bool isLoaded() override
    {
        FidObjectScope entry(this);
        return handle_ && handle_->state() == NonPurgableAssetLoaded;
    }
    u32 numGroups() override
    {
        const EmotionAssetData* d = data();
        return d ? d->numGroups : 0;
    }
    bool autoReplay() override
    {
        const EmotionAssetData* d = data();
        return d && d->autoReplay;
    }
    const EmotionAssetGroupData* group(u32 index) override
    {
        const EmotionAssetData* d = data();
        return d && index < d->numGroups ? &d->groups[index] : nullptr;
    }
    // *count is written even when the result is null, so a caller may loop on it without checking
    // the pointer.
    const EmotionGestureBlendData* gestures(u32 index, u32* count) override
    {
        const EmotionAssetGroupData* g = group(index);
        *count = g ? static_cast<u32>(g->gestures.size()) : 0;
        return g && !g->gestures.empty() ? g->gestures.data() : nullptr;
    }
    const EmotionExpressionData* expressions(u32 index, u32* count) override
    {
        const EmotionAssetGroupData* g = group(index);
        *count = g ? static_cast<u32>(g->expressions.size()) : 0;
        return g && !g->expressions.empty() ? g->expressions.data() : nullptr;
    }
    const EmotionMoodicloudData* moodiclouds(u32 index, u32* count) override
    {
        const EmotionAssetGroupData* g = group(index);
        *count = g ? static_cast<u32>(g->moodiclouds.size()) : 0;
        return g && !g->moodiclouds.empty() ? g->moodiclouds.data() : nullptr;
    }
    void releaseEmotionAsset() override
    {
        // The handle is given back with the fid it was acquired under, not the one active now.
        FidObjectScope entry(this);
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }

private:
    const EmotionAssetData* data()
    {
        if (!isLoaded())
            return nullptr;
        u32 length = 0;
        return static_cast<const EmotionAssetData*>(handle_->data(&length));
    }

    NonPurgableAsset* handle_;
    unsigned fid_;
};

const WChar* Chars(const StringId& name)
{
    return name.isNull() ? u"" : name.chars();
}

}  // namespace

void EmotionAssetManager::startOperating()
{
    inner_ = NewAvatarAssetCache(env_, this, u"EmotionAssetManager", u"emotion");
}

void EmotionAssetManager::releaseResources()
{
    EndAvatarAssetCache(inner_);
    inner_ = nullptr;
}

void EmotionAssetManager::clearConfiguredState()
{
    env_ = nullptr;
}

PixEmotionAsset* EmotionAssetManager::getEmotionAsset(const StringId& name)
{
    const unsigned fid = FidActiveFidId();
    NonPurgableAsset* handle = inner_ ? inner_->getAsset(Chars(name), fid) : nullptr;
    return new EmotionAsset(handle, fid);
}

PixEmotionAsset* EmotionAssetManager::getEmotionAsset(const StringId& name, const StringId& fallback)
{
    const unsigned fid = FidActiveFidId();
    NonPurgableAsset* handle = inner_ ? inner_->getAssetPair(Chars(name), Chars(fallback), fid) : nullptr;
    return new EmotionAsset(handle, fid);
}

// A chain that fails to parse returns 1 with the chain undeleted and the outputs untouched, so it
// stays the caller's. On success the chain is deleted here and the tree in *data lives until
// freeData. A null chain counts as zero bytes.
int EmotionAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    const u32 size = chain ? chain->chainLength() : 0;
    std::vector<u8> bytes(size);
    if (size)
        chain->copyChainData(0, bytes.data(), size);
    u32 loaded = 0;
    EmotionAssetData* emotion = EmotionFileRead(bytes.data(), size, &loaded);
    if (!emotion)
        return 1;
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = emotion;
    *length = loaded;
    return 0;
}

void EmotionAssetManager::freeData(void* data, u32)
{
    // Must name the type that convertChain hands out, since the cache holds only a void pointer.
    delete static_cast<EmotionAssetData*>(data);
}

const StringId& EmotionAssetManagerEnvName()
{
    static const StringId name(u"emotionAssetManager");
    return name;
}

EmotionAssetManager* NewEmotionAssetManager()
{
    FidSystemScope system;
    return new EmotionAssetManager();
}

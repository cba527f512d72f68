/*
 * Turns emoticon table files into parsers that are kept by a shared asset cache, and gives callers
 * small wrappers around the cached handles. The cache calls back into convertChain to build a
 * parser from a file's text and into freeData to destroy it. A wrapper looks up its handle's state
 * on each query, so it can be handed out before the file has loaded. The cache exists between
 * startOperating and releaseResources.
 */
#include "Emoticon/EmoticonAssetManager.h"

#include "Asset/AvatarAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

namespace {

// Units of a table name, the terminator included.
constexpr int NameUnits = 64;

class EmoticonAsset final : public PixEmoticonAsset
{
public:
    EmoticonAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}

    bool isLoaded() override
    {
        FidObjectScope entry(this);
        return handle_ && handle_->state() == NonPurgableAssetLoaded;
    }
    const AccEmoticonNode* findEmoticon(const WChar* text, int unused, bool restricted) override
    {
        FidObjectScope entry(this);
        PoxAccEmotionParser* p = parser();
        return p ? p->findEmoticon(text, unused, restricted) : nullptr;
    }
    const AccEmotionSlot* emoticonTable(u32* count) override
    {
        FidObjectScope entry(this);
        *count = 0;
        PoxAccEmotionParser* p = parser();
        return p ? p->emotionSlots(count) : nullptr;
    }
    // Gives the handle back under the fid it was obtained with, then deletes the wrapper, so the
    // pointer must not be used afterwards.
    void releaseEmoticonAsset() override
    {
        FidObjectScope entry(this);
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }

private:
    // The data is the parser that convertChain stored, so wrappers of one table share it. Null
    // covers both a missing handle and a table that has not loaded.
    PoxAccEmotionParser* parser()
    {
        if (!handle_ || handle_->state() != NonPurgableAssetLoaded)
            return nullptr;
        u32 length = 0;
        return static_cast<PoxAccEmotionParser*>(const_cast<void*>(handle_->data(&length)));
    }

    NonPurgableAsset* handle_;
    unsigned fid_;
};

}  // namespace

void EmoticonAssetManager::startOperating()
{
    inner_ = NewAvatarAssetCache(env_, this, u"EmoticonAssetManager", u"smi");
}

void EmoticonAssetManager::releaseResources()
{
    EndAvatarAssetCache(inner_);
    inner_ = nullptr;
}

void EmoticonAssetManager::clearConfiguredState()
{
    env_ = nullptr;
}

PixEmoticonAsset* EmoticonAssetManager::getEmoticonAsset(const WChar* name)
{
    // Taken before the scope below is entered, so that it is the caller's fid and not the
    // manager's.
    const unsigned fid = FidActiveFidId();
    FidObjectScope entry(this);
    WChar cut[NameUnits];
    int n = 0;
    // A null name is treated as empty. At most 63 units are copied, leaving room for the
    // terminator: a name of 70 units loses its last 7.
    for (const WChar* c = name ? name : u""; *c && n < NameUnits - 1; ++c)
        cut[n++] = *c;
    cut[n] = 0;
    // Without a cache the caller still gets a wrapper, one that never reports itself loaded.
    NonPurgableAsset* handle = inner_ ? inner_->getAsset(cut, fid) : nullptr;
    return new EmoticonAsset(handle, fid);
}

int EmoticonAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    FidObjectScope entry(this);
    PoxAccEmotionParser* parser = NewAccEmotionParser();
    if (chain) {
        // The conversion consumes the file's chain.
        PoTbufChain* text = ConvertUtf8ToUcs2(chain);
        if (text) {
            parser->parseEmoticons(text);
            TbufChainDelete(text, __FILE__, __LINE__);
        }
    }
    parser->setRunMode(RunModeOperating);
    *data = parser;
    *length = 4;
    return 0;
}

// Undoes convertChain: the parser was left operating there and is frozen before it is deleted.
void EmoticonAssetManager::freeData(void* data, u32)
{
    PoxAccEmotionParser* parser = static_cast<PoxAccEmotionParser*>(data);
    parser->setRunMode(RunModeFrozen);
    parser->deleteMe();
}

EmoticonAssetManager* NewEmoticonAssetManager()
{
    FidSystemScope system;
    return new EmoticonAssetManager();
}

const StringId& EmoticonAssetManagerEnvName()
{
    static const StringId name(u"emoticonAssetManager");
    return name;
}

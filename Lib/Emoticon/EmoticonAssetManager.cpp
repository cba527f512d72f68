#include "Emoticon/EmoticonAssetManager.h"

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
    void releaseEmoticonAsset() override
    {
        FidObjectScope entry(this);
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }

private:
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
    FidSystemScope system;
    inner_ = NewNonPurgableAssetManager();
    inner_->setEventQueue(env_ ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr);
    inner_->setFileSystem(env_ ? static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName)) : nullptr);
    inner_->setRoot(u"Resources/", false);
    inner_->setAssetLoader(this);
    inner_->setEnvironment(env_);
    inner_->setName(u"EmoticonAssetManager");
    static const WChar* const extensions[] = {u"smi"};
    inner_->setExtensions(extensions, 1);
    inner_->setRunMode(RunModeOperating);
    inner_->preloadDirectory(u"Av/ft0/");
    inner_->preloadDirectory(u"Av/mt0/");
}

void EmoticonAssetManager::releaseResources()
{
    if (inner_) {
        inner_->setRunMode(RunModeFrozen);
        inner_->deleteMe();
    }
    inner_ = nullptr;
}

void EmoticonAssetManager::clearConfiguredState()
{
    env_ = nullptr;
}

PixEmoticonAsset* EmoticonAssetManager::getEmoticonAsset(const WChar* name)
{
    const unsigned fid = FidActiveFidId();
    FidObjectScope entry(this);
    WChar cut[NameUnits];
    int n = 0;
    for (const WChar* c = name ? name : u""; *c && n < NameUnits - 1; ++c)
        cut[n++] = *c;
    cut[n] = 0;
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

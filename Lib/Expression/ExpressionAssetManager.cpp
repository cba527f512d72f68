/*
 * Serves expression files by name through a shared asset cache that calls back here to turn file
 * bytes into ExpressionData and to free it. Each request returns its own small wrapper around a
 * cache handle and the requesting fid. The cache exists only between startOperating and
 * releaseResources, so the environment must be set before operating.
 */
#include "Expression/ExpressionAssetManager.h"

#include "Asset/AvatarAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"

#include <vector>

namespace {

constexpr int NameMax = 63;

class ExpressionAsset final : public PixExpressionAsset
{
public:
    ExpressionAsset(NonPurgableAsset* handle, unsigned fid) : handle_(handle), fid_(fid) {}

    bool isLoaded() override { return handle_ && handle_->state() == NonPurgableAssetLoaded; }
    const ExpressionData* expressionData() override
    {
        // The loaded state is checked first, so the handle's data is asked for only once it is
        // there, and a wrapper without a handle gives null.
        if (!isLoaded())
            return nullptr;
        u32 length = 0;
        return static_cast<const ExpressionData*>(handle_->data(&length));
    }
    void releaseAsset() override
    {
        FidObjectScope entry(this);
        if (handle_)
            handle_->releaseAsset(fid_);
        delete this;
    }

private:
    NonPurgableAsset* handle_;
    unsigned fid_;
};

}  // namespace

void ExpressionAssetManager::startOperating()
{
    inner_ = NewAvatarAssetCache(env_, this, u"ExpressionAssetManager", u"expression");
}

void ExpressionAssetManager::releaseResources()
{
    EndAvatarAssetCache(inner_);
    inner_ = nullptr;
}

void ExpressionAssetManager::clearConfiguredState()
{
    env_ = nullptr;
    memoryBudget_ = 0;
}

PixExpressionAsset* ExpressionAssetManager::getExpressionAsset(const StringId& name)
{
    const unsigned fid = FidActiveFidId();
    WChar cut[NameMax + 1];
    const WChar* text = name.isNull() ? u"" : name.chars();
    int n = 0;
    // Stops at 63 units or at the terminator, leaving room for the zero written after the loop.
    for (; n < NameMax && text[n]; ++n)
        cut[n] = text[n];
    cut[n] = 0;
    // Without a cache the caller still gets a wrapper, one that never reports loaded and still has
    // to be released.
    NonPurgableAsset* handle = inner_ ? inner_->getAsset(cut, fid) : nullptr;
    return new ExpressionAsset(handle, fid);
}

int ExpressionAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    const u32 size = chain ? chain->chainLength() : 0;
    // The chain is copied into one vector because the reader needs contiguous bytes.
    std::vector<u8> bytes(size);
    if (size)
        chain->copyChainData(0, bytes.data(), size);
    u32 loaded = 0;
    ExpressionData* expression = ExpressionFileRead(bytes.data(), size, &loaded);
    // On refusal the chain is not deleted here and neither output is written; on success the chain
    // is used up.
    if (!expression)
        return 1;
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = expression;
    *length = loaded;
    return 0;
}

void ExpressionAssetManager::freeData(void* data, u32)
{
    delete static_cast<ExpressionData*>(data);
}

ExpressionAssetManager* NewExpressionAssetManager()
{
    FidSystemScope system;
    return new ExpressionAssetManager();
}

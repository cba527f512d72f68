/*
 * Keeps script texts in a cache that exists between startOperating and stopOperating, and makes a
 * new asset object for each successful lookup. The setters store configuration; the start reads
 * it, builds the cache and registers the manager itself as the cache's decoder. The cache then
 * hands loaded buffer chains to convertChain, which turns them into text, and gives that text back
 * to freeData. Lookups enter the manager's own domain but allocate the returned asset in the
 * caller's, and one that cannot be served still yields an asset, marked as refused. Configuration
 * must therefore come before the start: a later setter call changes the stored field, not the
 * running cache.
 */
#include "Script/PoxScriptAssetManager.h"

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/ScriptAsset.h"
#include "Script/ScriptAssetDomain.h"
#include "Tbuf/PoTbufChain.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/StringId.h"

static LogFacilityHandle sLog(u"Script");

namespace {

constexpr const WChar* CacheRoot = u"Resources/";
// Script names are looked up in the lower-case resource tree.
constexpr const WChar* PreloadDirectory = u"script/";
// The cache keys names by their first 1023 units; longer names would share a key.
constexpr int NameMax = 1023;

// Made once for the process, for managers given no environment.
PixEnvironment* PrivateEnvironment()
{
    // The static runs its initialiser once, on the first call, and the store is brought to
    // Operating before its environment is handed out.
    static PixEnvironment* env = [] {
        FidSystemScope system;
        PoxHashingEnvironment* store = NewHashingEnvironment();
        if (store->runMode() != RunModeOperating)
            store->setRunMode(RunModeOperating);
        return store->environment();
    }();
    return env;
}

}  // namespace

class PoScriptAssetManager final : public PoxScriptAssetManager, public PiNonPurgableAssetLoader
{
public:
    // --- PoxScriptAssetManager ---
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setPoolSize(u32 bytes) override { poolSize_ = bytes; }
    PixScriptAssetManager* myScriptAssetManager() override { return this; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setNoPreload(bool noPreload) override { noPreload_ = noPreload; }
    u32 poolSize() override { return poolSize_; }
    PoxNonPurgableAssetManager* cache() override { return cache_; }

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // --- PixScriptAssetManager ---
    ScriptAsset* getAsset(const StringId& name) override;
    void purgeNonReferencedCache() override;

    // --- PiNonPurgableAssetLoader: the decoder ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32 length) override;

private:
    // A new asset without a file, owned by the caller's domain.
    ScriptAsset* failedAsset(const StringId& name, unsigned fidId)
    {
        // By now getAsset has switched to the manager's domain, so the caller's is entered again
        // before the allocation.
        ScriptAssetDomainScope caller(fidId);
        auto* asset = ZAMTA_NEW(ScriptAsset)(name);
        asset->refused_ = true;
        return asset;
    }

    PoxNonPurgableAssetManager* cache_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    u32 poolSize_ = 0;
    bool noPreload_ = false;
};

void PoScriptAssetManager::startOperating()
{
    PixEnvironment* env = env_ != nullptr ? env_ : PrivateEnvironment();
    // A queue found in the environment replaces one given to setEventQueue. The file system below
    // goes the other way: the environment is asked only when none was set.
    if (auto* queue = static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)))
        queue_ = queue;
    if (fs_ == nullptr)
        fs_ = static_cast<PiTfsFileSystem*>(env->variable(FileSystemResourcesEnvName));
    if (fs_ == nullptr)
        ZLOG(sLog, 2, u"ScriptAssetManager: no file system; script files cannot be read\n");

    static const WChar* const extensions[] = {u"zs", u"aconf", u"kconf", u"mat"};
    cache_ = NewNonPurgableAssetManager();
    cache_->setEventQueue(queue_);
    cache_->setFileSystem(fs_);
    cache_->setEnvironment(env);
    // Names are always taken below the root: an absolute name from a script is refused.
    cache_->setRoot(CacheRoot, false);
    cache_->setAssetLoader(this);
    cache_->setName(u"ScriptAssetManager");
    cache_->setExtensions(extensions, 4);
    cache_->setRunMode(RunModeOperating);
    // Comes last because the loads depend on the loader, root and extensions given above.
    if (!noPreload_)
        cache_->preloadDirectory(PreloadDirectory);
}

void PoScriptAssetManager::stopOperating()
{
    if (cache_ != nullptr) {
        // The member is cleared before the deletion, so a getAsset that arrives meanwhile finds
        // null and returns a refused asset instead of using a cache being torn down.
        PoxNonPurgableAssetManager* cache = cache_;
        cache_ = nullptr;
        cache->deleteMe();
    }
}

void PoScriptAssetManager::clearConfiguredState()
{
    env_ = nullptr;
    queue_ = nullptr;
    fs_ = nullptr;
    poolSize_ = 0;
    noPreload_ = false;
}

ScriptAsset* PoScriptAssetManager::getAsset(const StringId& name)
{
    ScriptAssetDomainScope own(this);
    const unsigned caller = own.callingFid();
    if (cache_ == nullptr) {
        ZLOG(sLog, 2, u"ScriptAssetManager: getAsset '%s' while not operating\n", name.isNull() ? u"" : name.chars());
        return failedAsset(name, caller);
    }
    // The null test comes first because the length is taken from the name itself. A name of 1023
    // units passes; one of 1024 is refused.
    if (name.isNull() || StringLength(name) > NameMax) {
        ZLOG(sLog, 3, u"ScriptAssetManager: refused script name of %d characters\n",
             name.isNull() ? 0 : static_cast<int>(StringLength(name)));
        return failedAsset(name, caller);
    }
    // The cache refuses (null) a name that would leave "Resources/".
    NonPurgableAsset* cached = cache_->getAsset(name.chars(), caller);
    if (cached == nullptr)
        return failedAsset(name, caller);
    ScriptAssetDomainScope callerDomain(caller);
    auto* asset = ZAMTA_NEW(ScriptAsset)(name);
    asset->setCacheAsset(cached);
    return asset;
}

void PoScriptAssetManager::purgeNonReferencedCache()
{
    ScriptAssetDomainScope own(this);
    if (cache_ != nullptr)
        cache_->purgeNonReferencedCache(false);
}

int PoScriptAssetManager::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    const u32 n = chain->chainLength();
    // This length must be turned away before the allocation: n + 1 would wrap to 0 and the
    // terminator would be written outside the array. The chain and both outputs are left as they
    // were.
    if (n == 0xFFFFFFFFu)
        return 1;
    // One extra byte holds the terminator, which the reported length leaves out: a script of 5
    // bytes takes 6 and reports 5.
    char* text = ZAMTA_NEW_ARRAY(char, n + 1);
    chain->copyChainData(0, text, n);
    text[n] = 0;
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = text;
    *length = n;
    return 0;
}

void PoScriptAssetManager::freeData(void* data, u32)
{
    delete[] static_cast<char*>(data);
}

PoxScriptAssetManager* NewScriptAssetManager()
{
    return ZAMTA_NEW(PoScriptAssetManager);
}

#include "Asset/PoxNonPurgableAssetManager.h"

#include "Asset/PoAssetSimple.h"
#include "Causality/CausalityScopes.h"
#include "Event/PiEventQueue.h"
#include "Fid/PoxFidRefCounter.h"
#include "Log/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PiTfsFileSystem.h"
#include "Time/PiTimeClock.h"
#include "Zamta/LocalPath.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Asset");

namespace {

class Manager;

constexpr size_t NameMax = 1023;

class Npa final : public NonPurgableAsset, public PiAssetLoader, public PixFidRefCounterOwner
{
public:
    Npa(Manager* m, std::u16string name, std::u16string given) : manager(m), key(std::move(name)), given_(std::move(given))
    {
        refs = NewFidRefCounter();
        refs->setOwner(this);
    }
    ~Npa()
    {
        refs->deleteMe();
    }

    const WChar* name() override { return key.c_str(); }
    const WChar* givenName() override { return given_.c_str(); }
    int state() override { return state_; }
    bool failed() override { return failed_; }
    const void* data(u32* length) override
    {
        if (length != nullptr)
            *length = length_;
        return data_;
    }
    void releaseAsset(unsigned fidId) override
    {
        ZLOG(sLog, 5, u"NonPurgableAsset: releaseAsset %s\n", key.c_str());
        refs->release(fidId);
    }
    int references() override { return refs->totalRefs(); }

    void addFidReference(unsigned fidId)
    {
        ZLOG(sLog, 5, u"NonPurgableAsset: addFidReference %s\n", key.c_str());
        refs->addRef(fidId, StringId());
    }

    // PiAssetLoader (the simple asset's callbacks)
    void assetNotFound(PiAsset*) override;
    int assetLoaded(PiAsset*, PoTbufChain* chain) override;
    void purgeAsset(PiAsset*) override;
    int assetSize(PiAsset*) override { return static_cast<int>(length_); }
    int nonPurgableSize(PiAsset*) override { return 0; }

    // PixFidRefCounterOwner
    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}

    void deleteSimple()
    {
        if (simple != nullptr) {
            PiAsset* s = simple;
            simple = nullptr;
            s->deleteMe();
        }
    }

    Manager* manager;
    std::u16string key;
    PoxFidRefCounter* refs;
    PiAsset* simple = nullptr;
    bool referenced = true;
    double unreferencedSince = 0.0;
    unsigned long long cacheOrder = 0;
    int state_ = NonPurgableAssetNotLoaded;
    bool failed_ = false;
    void* data_ = nullptr;
    u32 length_ = 0;

private:
    std::u16string given_;
};

struct Pair
{
    std::u16string first;
    std::u16string second;
    std::u16string winner;
    std::vector<unsigned> fids;
    bool pending = false;
};

class Manager final : public PoxNonPurgableAssetManager
{
public:
    ~Manager() { stop(); }

    void setCacheLimit(u32 bytes) override
    {
        cacheLimit_ = bytes;
        armEviction();
    }
    u32 cacheLimit() override { return cacheLimit_; }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setRoot(const WChar* root, bool absolute) override
    {
        root_ = root != nullptr ? root : u"";
        absolute_ = absolute;
    }
    void setAssetLoader(PiNonPurgableAssetLoader* l) override { loader_ = l; }
    void setCheckExtensions(bool c) override { checkExtensions_ = c; }
    void setExtensions(const WChar* const* names, int count) override
    {
        extensions_.clear();
        for (int i = 0; i < count; ++i)
            extensions_.push_back(Lower(names[i]));
    }
    void setName(const WChar* name) override { name_ = name != nullptr ? name : u""; }
    void setRunMode(int mode) override
    {
        if (mode == 3)
            runMode_ = 3;
        else {
            stop();
            runMode_ = 1;
        }
    }
    void deleteMe() override { delete this; }

    NonPurgableAsset* getAsset(const WChar* name, unsigned fidId) override;
    NonPurgableAsset* getAssetPair(const WChar* first, const WChar* second, unsigned fidId) override;
    void preloadDirectory(const WChar* directory) override;
    void purgeNonReferencedCache(bool verbose) override;
    u32 referencedBytes() override { return referencedBytes_; }
    u32 cachedBytes() override { return cachedBytes_; }
    int referencedCount() override { return static_cast<int>(referenced_.size()); }
    int cachedCount() override { return static_cast<int>(cache_.size()); }
    NonPurgableAsset* findAsset(const WChar* name) override
    {
        std::u16string k = name != nullptr ? name : u"";
        if (auto it = referenced_.find(k); it != referenced_.end())
            return it->second;
        if (auto it = cache_.find(k); it != cache_.end())
            return it->second;
        return nullptr;
    }

    // --- Used by assets ---
    void onLoaded(Npa* a, PoTbufChain* chain)
    {
        void* data = nullptr;
        u32 length = 0;
        if (loader_ != nullptr && loader_->convertChain(chain, a->givenName(), &data, &length) == 0) {
            a->data_ = data;
            a->length_ = length;
            a->state_ = NonPurgableAssetLoaded;
            count(a, static_cast<long long>(length));
        } else {
            TbufChainDelete(chain, __FILE__, __LINE__);
            a->data_ = nullptr;
            a->length_ = 0;
            a->state_ = NonPurgableAssetNotLoaded;
            a->deleteSimple();
        }
        resolvePairs();
    }
    void onPurged(Npa* a)
    {
        if (a->state_ == NonPurgableAssetLoaded) {
            count(a, -static_cast<long long>(a->length_));
            if (loader_ != nullptr)
                loader_->freeData(a->data_, a->length_);
            a->data_ = nullptr;
            a->length_ = 0;
            a->state_ = NonPurgableAssetNotLoaded;
        } else {
            a->state_ = NonPurgableAssetNotLoaded;
            resolvePairs();
        }
    }
    void onNotFound(Npa* a)
    {
        ZLOG(sLog, 3, u"File %s not found.\n", a->key.c_str());
        a->failed_ = true;
        a->state_ = NonPurgableAssetNotLoaded;
        a->deleteSimple();
        resolvePairs();
    }
    void onNoRefs(Npa* a)
    {
        auto it = referenced_.find(a->key);
        if (it == referenced_.end() || it->second != a)
            return;
        referenced_.erase(it);
        a->referenced = false;
        a->unreferencedSince = now();
        a->cacheOrder = ++cacheSeq_;
        cache_[a->key] = a;
        referencedBytes_ -= a->length_;
        cachedBytes_ += a->length_;
        armEviction();
    }
    void evict()
    {
        evictionEvent_ = EventIdNull;
        while (cachedBytes_ > cacheLimit_ && !cache_.empty()) {
            auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& x, const auto& y) {
                if (x.second->unreferencedSince != y.second->unreferencedSince)
                    return x.second->unreferencedSince < y.second->unreferencedSince;
                return x.second->cacheOrder < y.second->cacheOrder;
            });
            Npa* a = oldest->second;
            cache_.erase(oldest);
            destroy(a);
        }
    }

private:
    struct Eviction final : PiEventHandler
    {
        explicit Eviction(Manager* m) : manager(m) {}
        void onEvent(unsigned) override { manager->evict(); }
        Name name() override { return Name(u"NonPurgableAssetManager"); }
        Manager* manager;
    };
    struct Lister final : PixTfsDirUser
    {
        Manager* manager = nullptr;
        std::vector<std::u16string> files;
        std::vector<std::u16string> folders;
        bool missing = false;
        void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
        void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
        void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 n) override
        {
            for (u32 i = 0; i < n; ++i) {
                if (entries[i].hasStat && entries[i].stat.isDir)
                    folders.push_back(entries[i].name);
                else
                    files.push_back(entries[i].name);
            }
        }
        void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override { missing = true; }
        void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
        void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    };

    static std::u16string Lower(const WChar* s)
    {
        std::u16string r = s != nullptr ? s : u"";
        for (char16_t& c : r)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return r;
    }
    bool extensionOk(const std::u16string& name) const
    {
        size_t dot = name.rfind(u'.');
        if (dot == std::u16string::npos)
            return false;
        std::u16string ext = Lower(name.substr(dot + 1).c_str());
        return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
    }
    // Lower case, '/' separators, at most 1023 units; false for a name that leaves the root.
    bool normalise(const WChar* given, std::u16string& out)
    {
        if (given == nullptr)
            return false;
        std::u16string name = given;
        if (checkExtensions_ && !extensionOk(name))
            ZLOG(sLog, 3, u"Invalid extension on nonpurgable asset: '%s'\n", given);
        out = Lower(name.c_str());
        std::replace(out.begin(), out.end(), u'\\', u'/');
        if (out.size() > NameMax)
            out.resize(NameMax);
        std::u16string check = (absolute_ && !out.empty() && out[0] == u'/') ? out.substr(1) : out;
        if (!LocalPathNameStaysBelow(check.c_str(), check.size())) {
            ZLOG(sLog, 3, u"Refused asset name outside the resources: '%s'\n", given);
            return false;
        }
        return true;
    }
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }
    void count(Npa* a, long long delta)
    {
        if (a->referenced)
            referencedBytes_ = static_cast<u32>(referencedBytes_ + delta);
        else
            cachedBytes_ = static_cast<u32>(cachedBytes_ + delta);
        armEviction();
    }
    void armEviction()
    {
        if (evictionEvent_ != EventIdNull || queue_ == nullptr || runMode_ != 3)
            return;
        SuspendCausalityIf suspend(true);
        evictionEvent_ = queue_->addEventWithDelay(&eviction_, 0.0);
    }
    void load(Npa* a)
    {
        a->state_ = NonPurgableAssetLoading;
        a->failed_ = false;
        PoAssetSimple* s = NewAssetSimple();
        s->setFileSystem(fs_);
        s->setEventQueue(queue_);
        std::u16string path = (absolute_ && !a->key.empty() && a->key[0] == u'/') ? a->key.substr(1) : root_ + a->key;
        a->simple = s->asset();
        a->simple->setName(path.c_str());
        a->simple->setLoader(a);
        a->simple->start();
    }
    void destroy(Npa* a)
    {
        a->deleteSimple();
        if (a->state_ == NonPurgableAssetLoaded)
            onPurged(a);
        delete a;
    }
    Npa* get(const std::u16string& key, const WChar* given, unsigned fidId, bool reference)
    {
        if (auto it = referenced_.find(key); it != referenced_.end()) {
            Npa* a = it->second;
            if (reference)
                a->addFidReference(fidId);
            if (a->state_ == NonPurgableAssetNotLoaded && a->simple == nullptr)
                load(a);
            return a;
        }
        if (auto it = cache_.find(key); it != cache_.end()) {
            Npa* a = it->second;
            if (reference) {
                cache_.erase(it);
                a->referenced = true;
                referenced_[key] = a;
                cachedBytes_ -= a->length_;
                referencedBytes_ += a->length_;
                a->addFidReference(fidId);
            }
            if (a->state_ == NonPurgableAssetNotLoaded && a->simple == nullptr)
                load(a);
            return a;
        }
        Npa* a = new Npa(this, key, given);
        if (reference) {
            referenced_[key] = a;
            a->addFidReference(fidId);
        } else {
            a->referenced = false;
            a->unreferencedSince = now();
            a->cacheOrder = ++cacheSeq_;
            cache_[key] = a;
        }
        load(a);
        return a;
    }
    void resolvePairs()
    {
        for (auto& [k, p] : pairs_) {
            if (!p.pending)
                continue;
            NonPurgableAsset* first = findAsset(p.first.c_str());
            if (first == nullptr)
                continue;
            if (static_cast<Npa*>(first)->failed_) {
                p.pending = false;
                p.winner = p.second;
                for (unsigned fid : p.fids) {
                    get(p.second, p.second.c_str(), fid, true);
                    first->releaseAsset(fid);
                }
            } else if (first->state() == NonPurgableAssetLoaded) {
                p.pending = false;
                p.winner = p.first;
            }
        }
    }
    void stop()
    {
        runMode_ = 1;
        pairs_.clear();
        for (auto* table : {&referenced_, &cache_}) {
            std::vector<Npa*> all;
            for (auto& kv : *table)
                all.push_back(kv.second);
            table->clear();
            for (Npa* a : all)
                destroy(a);
        }
        referencedBytes_ = cachedBytes_ = 0;
        if (evictionEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(evictionEvent_);
        evictionEvent_ = EventIdNull;
    }

    std::map<std::u16string, Npa*> referenced_;
    std::map<std::u16string, Npa*> cache_;
    std::map<std::u16string, Pair> pairs_;
    u32 referencedBytes_ = 0;
    u32 cachedBytes_ = 0;
    u32 cacheLimit_ = 100000000;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    std::u16string root_;
    bool absolute_ = false;
    PiNonPurgableAssetLoader* loader_ = nullptr;
    bool checkExtensions_ = true;
    std::vector<std::u16string> extensions_;
    std::u16string name_;
    unsigned evictionEvent_ = EventIdNull;
    unsigned long long cacheSeq_ = 0;
    int runMode_ = 1;
    Eviction eviction_{this};

    friend struct Lister;
};

void Npa::assetNotFound(PiAsset*) { manager->onNotFound(this); }
int Npa::assetLoaded(PiAsset*, PoTbufChain* chain)
{
    manager->onLoaded(this, chain);
    return 0;
}
void Npa::purgeAsset(PiAsset*) { manager->onPurged(this); }
void Npa::onNoFidRefs() { manager->onNoRefs(this); }

NonPurgableAsset* Manager::getAsset(const WChar* name, unsigned fidId)
{
    std::u16string key;
    if (!normalise(name, key))
        return nullptr;
    return get(key, name, fidId, true);
}

NonPurgableAsset* Manager::getAssetPair(const WChar* first, const WChar* second, unsigned fidId)
{
    std::u16string k1, k2;
    if (!normalise(first, k1) || !normalise(second, k2))
        return nullptr;
    std::u16string key = k1 + u"**" + k2;
    auto it = pairs_.find(key);
    if (it != pairs_.end()) {
        Pair& p = it->second;
        if (!p.winner.empty())
            return get(p.winner, p.winner == k1 ? first : second, fidId, true);
        ZLOG(sLog, 5, u"AssetNamePair: addFidReference %s\n", key.c_str());
        p.fids.push_back(fidId);
        return get(k1, first, fidId, true);
    }
    Pair& p = pairs_[key];
    p.first = k1;
    p.second = k2;
    NonPurgableAsset* known = findAsset(k1.c_str());
    if (known != nullptr && known->state() == NonPurgableAssetLoaded) {
        p.winner = k1;
        return get(k1, first, fidId, true);
    }
    if (known != nullptr && known->failed()) {
        p.winner = k2;
        return get(k2, second, fidId, true);
    }
    p.pending = true;
    p.fids.push_back(fidId);
    NonPurgableAsset* a = get(k1, first, fidId, true);
    resolvePairs();
    // A read that ended at once may already have decided the pair.
    if (p.winner == k2)
        return findAsset(k2.c_str());
    return a;
}

void Manager::preloadDirectory(const WChar* directory)
{
    std::u16string dir = directory != nullptr ? directory : u"";
    std::replace(dir.begin(), dir.end(), u'\\', u'/');
    if (!dir.empty() && !LocalPathNameStaysBelow(dir.c_str(), dir.size())) {
        ZLOG(sLog, 3, u"Refused preload directory outside the resources: '%s'\n", dir.c_str());
        return;
    }
    if (fs_ == nullptr)
        return;
    std::u16string prefix = u"/" + root_;
    std::vector<std::u16string> todo{prefix + dir};
    bool first = true;
    while (!todo.empty()) {
        std::u16string folder = todo.back();
        todo.pop_back();
        Lister lister;
        lister.manager = this;
        PixTfsDirListRequest* req = fs_->newTfsDirListRequest(__FILE__, __LINE__);
        req->setName(folder.c_str());
        req->setUser(&lister);
        req->setStatFiles(true);
        {
            SuspendCausalityIf suspend(true);
            req->request()->startRequest();
        }
        if (lister.missing && first)
            ZLOG(sLog, 4, u"NonPurgableAssetManager could not find directory for preloading: %s\n", folder.c_str());
        first = false;
        for (const std::u16string& f : lister.folders)
            todo.push_back(f);
        for (const std::u16string& path : lister.files) {
            if (path.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::u16string rel = path.substr(prefix.size());
            if (checkExtensions_ && !extensionOk(rel))
                continue;
            ZLOG(sLog, 5, u"NonPurgableAssetManager preloading: %s\n", rel.c_str());
            std::u16string key;
            if (normalise(rel.c_str(), key))
                get(key, rel.c_str(), 0, false);
        }
    }
}

void Manager::purgeNonReferencedCache(bool verbose)
{
    if (fs_ != nullptr)
        fs_->cacheInvalidate((u"/" + root_).c_str());
    ZLOG(sLog, 4, u"NonPurgableAssetManager::purgeNonReferencedCache begin\n");
    if (verbose) {
        int i = 0;
        for (auto& [k, a] : referenced_)
            ZLOG(sLog, 3, u" (%d) Not purged: %s (%d refs)\n", ++i, k.c_str(), a->references());
    }
    std::vector<Npa*> drop;
    for (auto& [k, a] : cache_)
        if (a->state_ == NonPurgableAssetLoaded)
            drop.push_back(a);
    for (Npa* a : drop) {
        cache_.erase(a->key);
        destroy(a);
    }
    ZLOG(sLog, 4, u"NonPurgableAssetManager::purgeNonReferencedCache end\n");
}

} // namespace

PoxNonPurgableAssetManager* NewNonPurgableAssetManager()
{
    return new Manager();
}

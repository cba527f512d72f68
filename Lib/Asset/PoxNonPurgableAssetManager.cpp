/*
 * Hands out file assets by name, counts their references per fid and keeps unreferenced ones in a
 * cache trimmed by size. getAsset() turns the name into a key, looks in both tables and, if
 * needed, starts a read through a PoAssetSimple, whose callbacks return through Npa to Manager,
 * where the loader converts the bytes and their length is counted. The last release moves an asset
 * to the cache, and an event evicts the oldest above the limit. Pairs of names settle on a winner
 * when the first name's read ends. A stop leaves assets still referenced to their holders, without
 * data.
 */
#include "Asset/PoxNonPurgableAssetManager.h"

#include "Asset/AssetBroadcast.h"
#include "Asset/PoAssetSimple.h"
#include "Causality/CausalityScopes.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/WobClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

static LogFacilityHandle sLog(u"Asset");

namespace {

class Manager;

constexpr size_t NameMax = 1023;
constexpr double StatisticsInterval = 3600.0;

// One file's asset, in three roles: the handle its holders get, the loader its PoAssetSimple
// reports to, and the owner told when its fid counter runs empty. While the manager operates it
// sits in one of two tables, and the referenced flag says which.
class Npa final : public NonPurgableAsset, public PiAssetLoader, public PixFidRefCounterOwner
{
public:
    Npa(Manager* m, std::u16string name, std::u16string given) : manager(m), key(std::move(name)), given_(std::move(given))
    {
        refs = NewFidRefCounter();
        refs->setOwner(this);
    }
    ~Npa() { refs->deleteMe(); }

    const WChar* name() override { return key.c_str(); }
    // The name as the first caller wrote it; key is the lower-case form used for lookup and
    // reading.
    const WChar* givenName() override { return given_.c_str(); }
    int state() override { return state_; }
    bool failed() override { return failed_; }
    const void* data(u32* length) override
    {
        if (length != nullptr)
            *length = length_;
        return data_;
    }
    void releaseAsset(unsigned fidId) override;
    int references() override { return refs->totalRefs(); }
    unsigned referenceFid(unsigned index) override
    {
        unsigned fid = 0;
        refs->nthRef(index, &fid, nullptr);
        return fid;
    }

    void addFidReference(unsigned fidId)
    {
        ZLOG(sLog, 5, u"NonPurgableAsset: addFidReference %s\n", key.c_str());
        refs->addRef(fidId, StringId());
    }
    void dropFidReference(unsigned fidId)
    {
        ZLOG(sLog, 5, u"NonPurgableAsset: releaseAsset %s\n", key.c_str());
        refs->release(fidId);
    }

    // PiAssetLoader (the simple asset's callbacks)
    void assetNotFound(PiAsset*) override;
    int assetLoaded(PiAsset*, PoTbufChain* chain) override;
    void purgeAsset(PiAsset*) override;
    int assetSize(PiAsset*) override { return static_cast<int>(length_); }
    int nonPurgableSize(PiAsset*) override { return 0; }

    // PixFidRefCounterOwner: the last reference went, by release or with its fid.
    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}

    void deleteSimple()
    {
        // The pointer is cleared first because deleteMe() comes back through purgeAsset() when the
        // simple asset counts as loaded. Not loaded and without a simple asset is the state from
        // which get() starts a new read.
        if (simple != nullptr) {
            PiAsset* s = simple;
            simple = nullptr;
            s->deleteMe();
        }
    }

    // Null once the manager has stopped while the asset was still referenced.
    Manager* manager;
    std::u16string key;
    PoxFidRefCounter* refs;
    PiAsset* simple = nullptr;
    bool referenced = true;
    double unreferencedSince = 0.0;
    // Breaks ties in the eviction order between assets released at the same clock time.
    unsigned long long cacheOrder = 0;
    int state_ = NonPurgableAssetNotLoaded;
    bool failed_ = false;
    void* data_ = nullptr;
    u32 length_ = 0;

private:
    std::u16string given_;
};

// Assets whose manager stopped while they were referenced: no data, freed by their last release
// (by the holder or with the holder's domain). Kept reachable here until then.
std::unordered_set<Npa*>& Orphans()
{
    static std::unordered_set<Npa*>* orphans = [] {
        FidSystemScope system;
        return new std::unordered_set<Npa*>();
    }();
    return *orphans;
}

struct PairWinnerPending;

// A first name that is preferred and a second that replaces it when the first is missing.
struct AssetNamePair final : public PixFidRefCounterOwner
{
    AssetNamePair(Manager* m, std::u16string k, std::u16string f, std::u16string s)
        : manager(m), key(std::move(k)), first(std::move(f)), second(std::move(s))
    {
        refs = NewFidRefCounter();
        refs->setOwner(this);
    }
    ~AssetNamePair() { refs->deleteMe(); }

    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}

    Manager* manager;
    std::u16string key;
    std::u16string first;
    std::u16string second;
    std::u16string winner;
    bool decided = false;
    PoxFidRefCounter* refs;
    PairWinnerPending* pending = nullptr;
};

// A pair waiting for its first asset to load, purge or fail.
struct PairWinnerPending
{
    AssetNamePair* pair;
};

// Owns the assets in referenced_ and cache_ and the pairs. referencedBytes_ and cachedBytes_ are
// the sums of length_ over the two tables, so a move between tables has to move the length as
// well, and loaded data is freed through onPurged(), which subtracts it.
class Manager final : public PoxNonPurgableAssetManager, public PixBroadcastListener
{
public:
    ~Manager() override
    {
        if (operating_)
            stopOperating();
        freeExtensions();
    }

    // RunModeMixIn
    void startOperating() override
    {
        operating_ = true;
        evictionEvent_ = EventIdNull;
        localFs_ = env_ != nullptr ? GetLocalFileSystem(env_) : nullptr;
        worldClock_ = env_ != nullptr ? GetWobClock(env_) : nullptr;
        broadcast_.add(env_, this);
        armEviction();
    }
    void stopOperating() override
    {
        // Cleared first: freeing the data below goes through count(), which would otherwise arm a
        // new eviction event.
        operating_ = false;
        // Waiting pairs go before the assets, so a purge below finds no pair to decide and starts
        // no new read.
        for (PairWinnerPending* p : pending_)
            delete p;
        pending_.clear();
        for (auto& kv : pairs_)
            delete kv.second;
        pairs_.clear();
        for (auto* table : {&referenced_, &cache_}) {
            // The table is emptied before its assets go, so callbacks during their deletion find
            // no entry and cannot disturb the loop.
            std::vector<Npa*> all;
            for (auto& kv : *table)
                all.push_back(kv.second);
            table->clear();
            for (Npa* a : all) {
                if (a->refs->totalRefs() > 0)
                    orphan(a);
                else
                    destroy(a);
            }
        }
        referencedBytes_ = cachedBytes_ = 0;
        if (evictionEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(evictionEvent_);
        evictionEvent_ = EventIdNull;
        broadcast_.remove();
        localFs_ = nullptr;
        worldClock_ = nullptr;
    }
    void clearConfiguredState() override
    {
        cacheLimit_ = 100000000;
        queue_ = nullptr;
        fs_ = nullptr;
        env_ = nullptr;
        root_.clear();
        absolute_ = false;
        loader_ = nullptr;
        checkExtensions_ = true;
        freeExtensions();
        name_.clear();
        lastStatistics_ = 0.0;
    }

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
        FidInnerScope fid(this);
        freeExtensions();
        if (names == nullptr || count <= 0)
            return;
        numExtensionNames_ = count;
        extensionNames_ = ZAMTA_NEW_TAG("wchar_t *[ numExtensionNames_ ]", SystemNew, false) WChar*[count];
        // Each string is copied, so the caller's array may go after the call. Entries are to be
        // given without the dot, as extensionOk() compares the text after it; a null entry becomes
        // an empty string.
        for (int i = 0; i < count; ++i) {
            size_t numChars = 0;
            while (names[i] != nullptr && names[i][numChars] != 0)
                ++numChars;
            extensionNames_[i] = ZAMTA_NEW_TAG("wchar_t[ numChars ]", SystemNew, false) WChar[numChars + 1];
            std::copy(names[i], names[i] + numChars, extensionNames_[i]);
            extensionNames_[i][numChars] = 0;
        }
    }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setName(const WChar* name) override { name_ = name != nullptr ? name : u""; }

    NonPurgableAsset* getAsset(const WChar* name, unsigned fidId) override;
    NonPurgableAsset* getAssetPair(const WChar* first, const WChar* second, unsigned fidId) override;
    void preloadDirectory(const WChar* directory) override;
    void purgeNonReferencedCache(bool verbose) override;
    u32 referencedBytes() override { return referencedBytes_; }
    u32 cachedBytes() override { return cachedBytes_; }
    int referencedCount() override { return static_cast<int>(referenced_.size()); }
    int cachedCount() override { return static_cast<int>(cache_.size()); }
    int pairCount() override { return static_cast<int>(pairs_.size()); }
    int pendingPairCount() override { return static_cast<int>(pending_.size()); }
    // The name must already be in key form, lower case with '/', because it is not normalised
    // here. No reference is added and no read started.
    NonPurgableAsset* findAsset(const WChar* name) override { return find(name != nullptr ? name : u""); }

    // PixBroadcastListener
    void onBroadcastMessage(u32 a, u32) override
    {
        if (a == BroadcastTextWord(u"purgeCachedAssets") && operating_)
            purgeNonReferencedCache(true);
    }

    // --- Used by assets and pairs, inside the manager's fid ---
    void onLoaded(Npa* a, PoTbufChain* chain)
    {
        void* data = nullptr;
        u32 length = 0;
        // A converter that returns 0 has consumed the chain and handed over the data; on any other
        // result the chain is freed here.
        if (loader_ != nullptr && loader_->convertChain(chain, a->givenName(), &data, &length) == 0) {
            a->data_ = data;
            a->length_ = length;
            a->state_ = NonPurgableAssetLoaded;
            count(a, static_cast<long long>(length));
        } else {
            TbufChainDelete(chain, __FILE__, __LINE__);
            // Reset before deleteSimple(): the simple asset counts as loaded by now, so its
            // deletion calls onPurged(), which must find nothing to free or subtract. failed_
            // stays false, and the next get() reads the file again.
            a->data_ = nullptr;
            a->length_ = 0;
            a->state_ = NonPurgableAssetNotLoaded;
            a->deleteSimple();
        }
        resolvePending(a);
    }
    void onPurged(Npa* a)
    {
        // Loaded data is subtracted before it is freed, while length_ is still known. An asset
        // purged without data may have pairs waiting on it, and they are decided now.
        if (a->state_ == NonPurgableAssetLoaded) {
            count(a, -static_cast<long long>(a->length_));
            if (loader_ != nullptr)
                loader_->freeData(a->data_, a->length_);
            a->data_ = nullptr;
            a->length_ = 0;
            a->state_ = NonPurgableAssetNotLoaded;
        } else {
            a->state_ = NonPurgableAssetNotLoaded;
            resolvePending(a);
        }
    }
    void onNotFound(Npa* a)
    {
        ZLOG(sLog, 3, u"File %s not found.\n", a->key.c_str());
        // Reached on hard errors only; after a soft one the simple asset retries by itself and the
        // state stays Loading. Deleting the simple asset here also stops its retry, so the next
        // read comes with the next get().
        a->failed_ = true;
        a->state_ = NonPurgableAssetNotLoaded;
        a->deleteSimple();
        resolvePending(a);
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
        // The length changes sides with the asset: one of 500 bytes turns 2000 referenced and 0
        // cached into 1500 and 500. An asset still loading moves with length 0, and count() books
        // its bytes on the cache side later.
        referencedBytes_ -= a->length_;
        cachedBytes_ += a->length_;
        armEviction();
    }
    // A pair whose references all ended without a winner is forgotten.
    void onPairNoRefs(AssetNamePair* pair)
    {
        // A decided pair is kept, so that later requests go straight to the winner.
        if (pair->decided)
            return;
        auto it = pairs_.find(pair->key);
        if (it == pairs_.end() || it->second != pair)
            return;
        pairs_.erase(it);
        dropPending(pair);
        delete pair;
    }
    void evict()
    {
        // Cleared first, so that armEviction() works again. Destroying a loaded asset below arms
        // one more pass, which does nothing if the cache is within its limit by then.
        evictionEvent_ = EventIdNull;
        // With a limit of 100 and cached assets of 60, 30 and 40 bytes, released in that order,
        // the total of 130 is too high; the 60 goes, 70 is left and the loop ends. An asset
        // without data can be dropped on the way though it lowers nothing, and an empty cache also
        // ends the loop.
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
    // Runs the eviction from the event queue, so an asset released to the cache outlives the call
    // that released it.
    struct Eviction final : PiEventHandler
    {
        explicit Eviction(Manager* m) : manager(m) {}
        void onEvent(unsigned) override
        {
            FidInnerScope fid(manager);
            manager->evict();
        }
        Name name() override { return Name(u"NonPurgableAssetManager"); }
        Manager* manager;
    };
    struct Lister final : PixTfsDirUser
    {
        std::vector<std::u16string> files;
        std::vector<std::u16string> folders;
        bool missing = false;
        void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
        void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
        void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 n) override
        {
            for (u32 i = 0; i < n; ++i) {
                // Without a stat an entry counts as a file, which is why preloadDirectory() asks
                // for stats.
                if (entries[i].hasStat && entries[i].stat.isDir) {
                    // A disk lists the folder itself and its parent: walking them would never end.
                    if (!IsDotFolder(entries[i].name))
                        folders.push_back(entries[i].name);
                }
                else {
                    files.push_back(entries[i].name);
                }
            }
        }
        static bool IsDotFolder(const WChar* name)
        {
            std::u16string_view path(name);
            const size_t slash = path.rfind(u'/');
            const std::u16string_view leaf = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
            return leaf == u"." || leaf == u"..";
        }
        void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override { missing = true; }
        void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
        void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    };

    static std::u16string Lower(const WChar* s)
    {
        std::u16string r = s != nullptr ? s : u"";
        // Only A to Z change; other letters keep their case, so keys do not depend on the locale.
        for (char16_t& c : r)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return r;
    }
    void freeExtensions()
    {
        for (int i = 0; i < numExtensionNames_; ++i)
            delete[] extensionNames_[i];
        delete[] extensionNames_;
        extensionNames_ = nullptr;
        numExtensionNames_ = 0;
    }
    bool extensionOk(const std::u16string& name) const
    {
        // Only the text after the last dot counts: "map.old.BIN" is checked as "bin". A name
        // without a dot fails, and so does every name while no extensions are set.
        size_t dot = name.rfind(u'.');
        if (dot == std::u16string::npos)
            return false;
        std::u16string ext = Lower(name.substr(dot + 1).c_str());
        for (int i = 0; i < numExtensionNames_; ++i)
            if (Lower(extensionNames_[i]) == ext)
                return true;
        return false;
    }
    // Lower case, '/' separators, at most 1023 units; false for a name that leaves the root.
    bool normalise(const WChar* given, std::u16string& out)
    {
        if (given == nullptr)
            return false;
        std::u16string name = given;
        // A wrong extension is only logged here; the name is still accepted.
        if (checkExtensions_ && !extensionOk(name))
            ZLOG(sLog, 3, u"Invalid extension on nonpurgable asset: '%s'\n", given);
        out = Lower(name.c_str());
        std::replace(out.begin(), out.end(), u'\\', u'/');
        if (out.size() > NameMax)
            out.resize(NameMax);
        // The check runs on the finished key, after backslashes became slashes, so that it sees
        // the name as load() will use it. In absolute mode load() drops one leading slash, and so
        // does this.
        std::u16string check = (absolute_ && !out.empty() && out[0] == u'/') ? out.substr(1) : out;
        if (!LocalPathNameStaysBelow(check.c_str(), check.size())) {
            ZLOG(sLog, 3, u"Refused asset name outside the resources: '%s'\n", given);
            return false;
        }
        return true;
    }
    Npa* find(const std::u16string& key)
    {
        if (auto it = referenced_.find(key); it != referenced_.end())
            return it->second;
        if (auto it = cache_.find(key); it != cache_.end())
            return it->second;
        return nullptr;
    }
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }
    void count(Npa* a, long long delta)
    {
        // The delta is signed and wider than u32, so a purge of 500 bytes takes 1500 to 1000. The
        // referenced flag has to match the asset's table at this point, or the wrong sum changes.
        if (a->referenced)
            referencedBytes_ = static_cast<u32>(referencedBytes_ + delta);
        else
            cachedBytes_ = static_cast<u32>(cachedBytes_ + delta);
        armEviction();
    }
    void armEviction()
    {
        if (evictionEvent_ != EventIdNull || queue_ == nullptr || !operating_)
            return;
        SuspendCausalityIf suspend(true);
        evictionEvent_ = queue_->addEventWithDelay(&eviction_, 0.0);
    }
    // Once per hour of the world clock: bytes and items of both tables.
    void statistics()
    {
        if (worldClock_ == nullptr)
            return;
        const double t = static_cast<double>(worldClock_->currentStepNumber) / WobClockStepsPerSecond;
        if (t - lastStatistics_ < StatisticsInterval)
            return;
        lastStatistics_ = t;
        const WChar* name = name_.empty() ? u"NPAM" : name_.c_str();
        const std::pair<const std::map<std::u16string, Npa*>*, const WChar*> tables[] = {
            {&referenced_, u"Referenced"}, {&cache_, u"Unreferncd"}};
        for (const auto& [table, label] : tables) {
            long long bytes = 0;
            int empty = 0;
            for (const auto& kv : *table) {
                bytes += kv.second->length_;
                empty += kv.second->simple == nullptr ? 1 : 0;
            }
            ZLOG(sLog, 4, u"Npam:%23s:%s - %9lld totalBytes %4d items %d mt", name, label, bytes,
                 static_cast<int>(table->size()), empty);
        }
    }
    void load(Npa* a, bool viaLocal)
    {
        // State and simple are set before start(), because the read may end inside it and its
        // callbacks change both.
        a->state_ = NonPurgableAssetLoading;
        a->failed_ = false;
        PoAssetSimple* s = NewAssetSimple();
        s->setFileSystem(viaLocal && localFs_ != nullptr ? localFs_ : fs_);
        s->setEventQueue(queue_);
        // With the root "Resources/" the key "a.bin" is read as "Resources/a.bin"; in absolute
        // mode "/data/a.bin" is read as "data/a.bin", without the root.
        std::u16string path = (absolute_ && !a->key.empty() && a->key[0] == u'/') ? a->key.substr(1) : root_ + a->key;
        a->simple = s->asset();
        a->simple->setName(path.c_str());
        a->simple->setLoader(a);
        a->simple->start();
    }
    void destroy(Npa* a)
    {
        // The caller has already taken the asset out of its table. Deleting a loaded simple asset
        // frees the data through onPurged(); the check below covers data still held after that.
        a->deleteSimple();
        if (a->state_ == NonPurgableAssetLoaded)
            onPurged(a);
        delete a;
    }
    // A referenced asset at the stop: its data freed while the loader is still there, the asset
    // left to its holders.
    void orphan(Npa* a)
    {
        // The manager pointer is cleared only after this, since the purge callback enters the
        // manager through it.
        a->deleteSimple();
        if (a->state_ == NonPurgableAssetLoaded)
            onPurged(a);
        a->state_ = NonPurgableAssetNotLoaded;
        a->manager = nullptr;
        FidSystemScope system;
        Orphans().insert(a);
    }
    // Finds or creates the asset for a key and starts a read when one is due. With reference
    // false, as in preloading, a new asset goes to the cache without a holder. viaLocal picks the
    // local file system, where there is one, for a read that starts now; it changes nothing for an
    // asset already loading or loaded.
    Npa* get(const std::u16string& key, const WChar* given, unsigned fidId, bool reference, bool viaLocal)
    {
        if (auto it = referenced_.find(key); it != referenced_.end()) {
            Npa* a = it->second;
            if (reference)
                a->addFidReference(fidId);
            // True after a missing file or a failed conversion: asking again is what repeats the
            // read.
            if (a->state_ == NonPurgableAssetNotLoaded && a->simple == nullptr)
                load(a, viaLocal);
            return a;
        }
        if (auto it = cache_.find(key); it != cache_.end()) {
            Npa* a = it->second;
            if (reference) {
                // The asset leaves the cache with its bytes, so it can no longer be evicted;
                // loaded data is reused without a read.
                cache_.erase(it);
                a->referenced = true;
                referenced_[key] = a;
                cachedBytes_ -= a->length_;
                referencedBytes_ += a->length_;
                a->addFidReference(fidId);
            }
            if (a->state_ == NonPurgableAssetNotLoaded && a->simple == nullptr)
                load(a, viaLocal);
            return a;
        }
        Npa* a = ZAMTA_NEW_TAG("NonPurgableAsset", SystemNew, false) Npa(this, key, given);
        if (reference) {
            // Entered in the table and referenced before load(), because a read that ends at once
            // counts its bytes and may move the references of a pair.
            referenced_[key] = a;
            a->addFidReference(fidId);
        } else {
            a->referenced = false;
            a->unreferencedSince = now();
            a->cacheOrder = ++cacheSeq_;
            cache_[key] = a;
        }
        load(a, viaLocal);
        return a;
    }
    void dropPending(AssetNamePair* pair)
    {
        if (pair->pending == nullptr)
            return;
        pending_.erase(std::remove(pending_.begin(), pending_.end(), pair->pending), pending_.end());
        delete pair->pending;
        pair->pending = nullptr;
    }
    // The first asset of pending pairs has loaded, purged or failed: the pairs get their winner.
    void resolvePending(Npa* first)
    {
        // Collected first, because dropPending() and the reads started below can change pending_.
        std::vector<AssetNamePair*> waiting;
        for (PairWinnerPending* p : pending_)
            if (p->pair->first == first->key)
                waiting.push_back(p->pair);
        for (AssetNamePair* pair : waiting) {
            dropPending(pair);
            // Decided before get(), which can finish a read and come back here.
            pair->decided = true;
            // Only a file not found lets the second name win; a first asset that loaded or was
            // purged wins itself.
            if (!first->failed_) {
                pair->winner = pair->first;
                continue;
            }
            pair->winner = pair->second;
            std::vector<unsigned> fids;
            // Each reference held on the pair is moved: if fids 7 and 9 wait, the second asset
            // gains one for each and the first loses one for each. The fids are copied before any
            // reference moves.
            for (int i = 0; i < pair->refs->totalRefs(); ++i) {
                unsigned fid = 0;
                pair->refs->nthRef(static_cast<unsigned>(i), &fid, nullptr);
                fids.push_back(fid);
            }
            for (unsigned fid : fids) {
                get(pair->second, pair->second.c_str(), fid, true, false);
                first->dropFidReference(fid);
            }
        }
    }

    std::map<std::u16string, Npa*> referenced_;
    std::map<std::u16string, Npa*> cache_;
    std::map<std::u16string, AssetNamePair*> pairs_;
    std::vector<PairWinnerPending*> pending_;
    u32 referencedBytes_ = 0;
    u32 cachedBytes_ = 0;
    u32 cacheLimit_ = 100000000;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PiTfsFileSystem* localFs_ = nullptr;
    WobClock* worldClock_ = nullptr;
    PixEnvironment* env_ = nullptr;
    std::u16string root_;
    bool absolute_ = false;
    PiNonPurgableAssetLoader* loader_ = nullptr;
    bool checkExtensions_ = true;
    WChar** extensionNames_ = nullptr;
    int numExtensionNames_ = 0;
    std::u16string name_;
    unsigned evictionEvent_ = EventIdNull;
    double lastStatistics_ = 0.0;
    unsigned long long cacheSeq_ = 0;
    bool operating_ = false;
    AssetBroadcastRegistration broadcast_;
    Eviction eviction_{this};

    friend struct AssetNamePair;
    NonPurgableAsset* pairAsset(const std::u16string& k1, const WChar* first, const std::u16string& k2,
                                const WChar* second, unsigned fidId);
};

void Npa::releaseAsset(unsigned fidId)
{
    // After a stop there is no manager fid to enter. The last release of an orphan deletes this
    // object, so nothing may follow it.
    if (manager == nullptr) {
        dropFidReference(fidId);
        return;
    }
    FidInnerScope fid(manager);
    dropFidReference(fidId);
}
void Npa::assetNotFound(PiAsset*)
{
    FidInnerScope fid(manager);
    manager->onNotFound(this);
}
int Npa::assetLoaded(PiAsset*, PoTbufChain* chain)
{
    FidInnerScope fid(manager);
    manager->onLoaded(this, chain);
    // 0 even when the conversion failed: onLoaded() has then freed the chain, and another result
    // would make the simple asset free it again.
    return 0;
}
void Npa::purgeAsset(PiAsset*)
{
    FidInnerScope fid(manager);
    manager->onPurged(this);
}
void Npa::onNoFidRefs()
{
    if (manager == nullptr) {
        FidSystemScope system;
        Orphans().erase(this);
        delete this;
        return;
    }
    FidInnerScope fid(manager);
    manager->onNoRefs(this);
}
void AssetNamePair::onNoFidRefs()
{
    FidInnerScope fid(manager);
    manager->onPairNoRefs(this);
}

NonPurgableAsset* Manager::getAsset(const WChar* name, unsigned fidId)
{
    FidInnerScope fid(this);
    statistics();
    std::u16string key;
    if (!normalise(name, key))
        return nullptr;
    return get(key, name, fidId, true, false);
}

NonPurgableAsset* Manager::getAssetPair(const WChar* first, const WChar* second, unsigned fidId)
{
    FidInnerScope fid(this);
    std::u16string k1, k2;
    if (!normalise(first, k1) || !normalise(second, k2))
        return nullptr;
    return pairAsset(k1, first, k2, second, fidId);
}

NonPurgableAsset* Manager::pairAsset(const std::u16string& k1, const WChar* first, const std::u16string& k2,
                                     const WChar* second, unsigned fidId)
{
    // Both normalised names form the key: "a.bin" with "b.bin" becomes "a.bin**b.bin", and the
    // reverse order is another pair.
    std::u16string key = k1 + u"**" + k2;
    if (auto it = pairs_.find(key); it != pairs_.end()) {
        AssetNamePair* pair = it->second;
        if (pair->decided)
            return get(pair->winner, pair->winner == k1 ? first : second, fidId, true, false);
        ZLOG(sLog, 5, u"AssetNamePair: addFidReference %s\n", key.c_str());
        pair->refs->addRef(fidId, StringId());
        return get(k1, first, fidId, true, true);
    }
    // A first asset already loaded or known to be missing decides the pair at once. No reference
    // on the pair is needed then, as none will have to move.
    Npa* known = find(k1);
    if (known != nullptr && known->state_ == NonPurgableAssetLoaded) {
        AssetNamePair* pair = ZAMTA_NEW_TAG("AssetNamePair", SystemNew, false) AssetNamePair(this, key, k1, k2);
        pair->decided = true;
        pair->winner = k1;
        pairs_[key] = pair;
        return get(k1, first, fidId, true, false);
    }
    if (known != nullptr && known->failed_) {
        AssetNamePair* pair = ZAMTA_NEW_TAG("AssetNamePair", SystemNew, false) AssetNamePair(this, key, k1, k2);
        pair->decided = true;
        pair->winner = k2;
        pairs_[key] = pair;
        return get(k2, second, fidId, true, false);
    }
    AssetNamePair* pair = ZAMTA_NEW_TAG("AssetNamePair", SystemNew, false) AssetNamePair(this, key, k1, k2);
    pairs_[key] = pair;
    ZLOG(sLog, 5, u"AssetNamePair: addFidReference %s\n", key.c_str());
    // The fid's reference and the waiting entry must be in place before get(): if the read fails
    // inside it, resolvePending() moves the references listed here.
    pair->refs->addRef(fidId, StringId());
    {
        FidSystemScope system;
        pair->pending = ZAMTA_NEW_TAG("NonPurgableAssetPairWinnerPending", SystemNew, false) PairWinnerPending{pair};
    }
    pending_.push_back(pair->pending);
    Npa* a = get(k1, first, fidId, true, true);
    // A read that ended at once may already have decided the pair.
    if (pair->decided && pair->winner == k2)
        return find(k2);
    return a;
}

void Manager::preloadDirectory(const WChar* directory)
{
    FidInnerScope fid(this);
    std::u16string dir = directory != nullptr ? directory : u"";
    std::replace(dir.begin(), dir.end(), u'\\', u'/');
    if (!dir.empty() && !LocalPathNameStaysBelow(dir.c_str(), dir.size())) {
        ZLOG(sLog, 3, u"Refused preload directory outside the resources: '%s'\n", dir.c_str());
        return;
    }
    if (fs_ == nullptr)
        return;
    // Listed paths are expected to start with a slash and the root. For the root "Resources/" and
    // the directory "fonts" the walk starts at "/Resources/fonts", and "/Resources/fonts/a.bin"
    // becomes the name "fonts/a.bin". An empty directory means the whole root.
    std::u16string prefix = u"/" + root_;
    std::vector<std::u16string> todo{prefix + dir};
    bool first = true;
    while (!todo.empty()) {
        std::u16string folder = todo.back();
        todo.pop_back();
        Lister lister;
        PixTfsDirListRequest* req = fs_->newTfsDirListRequest(__FILE__, __LINE__);
        req->setName(folder.c_str());
        req->setUser(&lister);
        req->setStatFiles(true);
        {
            SuspendCausalityIf suspend(true);
            // The lister is on the stack and is read right after, so the listing has to be
            // complete when this returns.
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
            // Here a wrong extension skips the file, while getAsset() only logs it.
            if (checkExtensions_ && !extensionOk(rel))
                continue;
            ZLOG(sLog, 5, u"NonPurgableAssetManager preloading: %s\n", rel.c_str());
            std::u16string key;
            // Without a reference a new asset goes to the cache, where it may be evicted before
            // anyone asks for it.
            if (normalise(rel.c_str(), key))
                get(key, rel.c_str(), 0, false, false);
        }
    }
}

void Manager::purgeNonReferencedCache(bool verbose)
{
    FidInnerScope fid(this);
    // The file system's own cache for the root is invalidated first, so that later reads do not
    // get the old contents from it.
    if (fs_ != nullptr)
        fs_->cacheInvalidate((u"/" + root_).c_str());
    ZLOG(sLog, 4, u"NonPurgableAssetManager::purgeNonReferencedCache begin\n");
    if (verbose) {
        int i = 0;
        for (auto& [k, a] : referenced_)
            ZLOG(sLog, 3, u" (%d) Not purged: %s (%d refs)\n", ++i, k.c_str(), a->references());
    }
    std::vector<Npa*> drop;
    // Assets still loading stay, and their reads go on. The list is built first because erasing
    // from cache_ would break this loop.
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
    return ZAMTA_NEW_TAG("NonPurgableAssetManager", SystemNew, false) Manager();
}

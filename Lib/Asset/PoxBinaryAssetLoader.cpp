/*
 * Serves raw file bytes in two ways on top of one non-purgable asset manager, which exists only
 * between startOperating() and stopOperating(). A caller either gets an asset and polls it, or
 * makes a reference and has the bytes delivered by a timed event. newReference(),
 * releaseReference(), the reload calls and onEvent() work on the linked list references_, where
 * the pending flag marks data still to be delivered. The manager calls back into convertChain()
 * and freeData() for the bytes themselves. The free functions build and start loaders and keep
 * them in environment variables.
 */
#include "Asset/PoxBinaryAssetLoader.h"

#include "Asset/AssetBroadcast.h"
#include "Causality/CausalityScopes.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <string>

// One user's claim on one asset, a node of the loader's list. It ends by releaseReference(), with
// the user's fid or when the loader stops.
class BinaryResourceReference final : public FidTerminationWatch::Context
{
public:
    std::u16string name;
    PixBinaryResourceUser* user = nullptr;
    NonPurgableAsset* asset = nullptr;
    // The fid that asked; the asset's reference is counted on it and has to be given back on it.
    unsigned fidId = 0;
    bool pending = true;
    BinaryResourceReference* next = nullptr;
    PixBinaryResourceLoader* loader = nullptr;
    // Ends the reference when the user's fid ends.
    FidTerminationWatch userWatch;

    void onWatchedFidTerminated() override { loader->releaseReference(this); }
};

namespace {

constexpr double DeliveryInterval = 2.0;

class BinaryLoader final : public PoxBinaryAssetLoader,
                           public PixBinaryAssetLoader,
                           public PixBinaryResourceLoader,
                           public PiNonPurgableAssetLoader,
                           public PiEventHandler,
                           public PixBroadcastListener
{
public:
    BinaryLoader(const WChar* name, bool resources) : name_(name), resources_(resources) {}

    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setRoot(const WChar* root) override { root_ = root != nullptr ? root : u""; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }

    // RunModeMixIn
    void startOperating() override
    {
        // The settings are handed over once, before the manager starts; a setter called on this
        // loader afterwards does not reach it.
        manager_ = NewNonPurgableAssetManager();
        manager_->setEnvironment(env_);
        manager_->setRoot(root_.c_str(), false);
        manager_->setEventQueue(queue_);
        manager_->setFileSystem(fs_);
        manager_->setAssetLoader(this);
        manager_->setName(name_.c_str());
        manager_->setCheckExtensions(false);
        manager_->setRunMode(RunModeOperating);
        if (resources_)
            broadcast_.add(env_, this);
    }
    void stopOperating() override
    {
        // The broadcast goes first, so that no message starts a reload on a list being taken down.
        broadcast_.remove();
        while (references_ != nullptr) {
            BinaryResourceReference* r = references_;
            references_ = r->next;
            r->userWatch.watch(nullptr);
            delete r;
        }
        if (deliveryEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(deliveryEvent_);
        deliveryEvent_ = EventIdNull;
        if (manager_ != nullptr)
            manager_->deleteMe();
        manager_ = nullptr;
    }
    void clearConfiguredState() override
    {
        queue_ = nullptr;
        fs_ = nullptr;
        env_ = nullptr;
        root_.clear();
    }
    PixBinaryAssetLoader* assetLoader() override { return this; }
    PixBinaryResourceLoader* resourceLoader() override { return this; }
    PoxNonPurgableAssetManager* manager() override { return manager_; }

    // PixBroadcastListener: any message reloads every reference.
    void onBroadcastMessage(u32, u32) override { reloadAll(); }

    // PixBinaryAssetLoader
    NonPurgableAsset* getAsset(const WChar* name) override
    {
        // The reference is counted on the caller's active fid. release() has to run under the same
        // fid, as it reads the active one again.
        return manager_ != nullptr ? manager_->getAsset(name, FidActiveFidId()) : nullptr;
    }
    bool isLoaded(NonPurgableAsset* a) override { return a != nullptr && a->state() == NonPurgableAssetLoaded; }
    const void* getData(NonPurgableAsset* a, u32* length) override { return a->data(length); }
    void release(NonPurgableAsset* a) override
    {
        if (a != nullptr)
            a->releaseAsset(FidActiveFidId());
    }

    // PixBinaryResourceLoader
    BinaryResourceReference* newReference(const WChar* name, PixBinaryResourceUser* user) override
    {
        if (manager_ == nullptr)
            return nullptr;
        // Read before the scope below makes this loader's fid the active one; the asset must be
        // charged to the caller.
        unsigned fidId = FidActiveFidId();
        FidInnerScope fid(this);
        NonPurgableAsset* asset = manager_->getAsset(name, fidId);
        if (asset == nullptr)
            return nullptr;
        auto* r = ZAMTA_NEW_TAG("BinaryResourceReference", SystemNew, false) BinaryResourceReference();
        r->name = name;
        r->user = user;
        r->fidId = fidId;
        r->asset = asset;
        r->loader = this;
        r->userWatch.setContext(r);
        r->userWatch.watch(user);
        r->next = references_;
        references_ = r;
        armDelivery();
        return r;
    }
    void releaseReference(BinaryResourceReference* ref) override
    {
        FidInnerScope fid(this);
        // The pointer is only compared, so a reference no longer in the list is ignored without
        // being read. The asset is released on the fid kept in the reference, because this call
        // may come from another fid or from the watch.
        for (BinaryResourceReference** p = &references_; *p != nullptr; p = &(*p)->next) {
            if (*p == ref) {
                *p = ref->next;
                ref->userWatch.watch(nullptr);
                if (ref->asset != nullptr)
                    ref->asset->releaseAsset(ref->fidId);
                delete ref;
                return;
            }
        }
    }
    void reload(const WChar* name) override { reloadMatching(name); }
    void reloadAll() override { reloadMatching(nullptr); }
    int pendingCount() override
    {
        int n = 0;
        for (BinaryResourceReference* r = references_; r != nullptr; r = r->next)
            n += r->pending ? 1 : 0;
        return n;
    }

    // PiNonPurgableAssetLoader: one tracked copy of the bytes.
    int convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length) override
    {
        u32 n = TbufChainLength(chain);
        // An empty file still gets a one-byte block, so its data pointer is not null while its
        // length is 0.
        u32 len = n > 0 ? n : 1;
        u8* bytes = ZAMTA_NEW_TAG("uchar[ len ]", SystemNew, false) u8[len];
        if (chain != nullptr)
            chain->copyChainData(0, bytes, n);
        // The 0 returned below tells the manager that the chain is used up; on another result it
        // would free the chain itself.
        TbufChainDelete(chain, __FILE__, __LINE__);
        *data = bytes;
        *length = n;
        return 0;
    }
    void freeData(void* data, u32) override { delete[] static_cast<u8*>(data); }

    // PiEventHandler: delivery of loaded references.
    void onEvent(unsigned) override
    {
        FidInnerScope fid(this);
        // Cleared first, so that a reference taken during a delivery can arm the next event.
        deliveryEvent_ = EventIdNull;
        // A user may take or release references (others' too) while it is told, or its fid may
        // end: the walk starts again from the head after every delivery.
        for (bool delivered = true; delivered && manager_ != nullptr;) {
            delivered = false;
            for (BinaryResourceReference* r = references_; r != nullptr; r = r->next) {
                if (!r->pending || r->asset == nullptr || r->asset->state() != NonPurgableAssetLoaded)
                    continue;
                // Cleared before the call, so that the restarted walk does not deliver twice and
                // because the user may release r, which is not touched afterwards. Example: with
                // two references pending and one of them loaded, the first round delivers that
                // one, the second finds nothing, and the event is armed again for the other.
                r->pending = false;
                u32 length = 0;
                const void* data = r->asset->data(&length);
                PixBinaryResourceUser* user = r->user;
                FidGuardedCall(user, [user, r, data, length] { user->onBinaryResource(r, data, length); });
                delivered = true;
                break;
            }
        }
        // A reference whose file was not found stays pending too, so the check is repeated until
        // it is released.
        if (pendingCount() > 0)
            armDelivery();
    }
    Name name() override { return Name(name_.c_str()); }

private:
    void armDelivery()
    {
        // One event serves the whole list; a reference added while it is armed is looked at when
        // it runs.
        if (deliveryEvent_ != EventIdNull || queue_ == nullptr)
            return;
        SuspendCausalityIf suspend(true);
        deliveryEvent_ = queue_->addEventWithDelay(this, DeliveryInterval);
    }
    void reloadMatching(const WChar* name)
    {
        if (manager_ == nullptr)
            return;
        FidInnerScope fid(this);
        // All matching references go before the purge: references to the same name share one
        // asset, and it reaches the purgeable cache only when its last reference is gone. The name
        // is compared as given to newReference(), case included.
        for (BinaryResourceReference* r = references_; r != nullptr; r = r->next) {
            if (name == nullptr || r->name == name) {
                if (r->asset != nullptr)
                    r->asset->releaseAsset(r->fidId);
                r->asset = nullptr;
            }
        }
        // Drops the loaded unreferenced assets of every name, so that getAsset() below has to read
        // a dropped one again.
        manager_->purgeNonReferencedCache(false);
        for (BinaryResourceReference* r = references_; r != nullptr; r = r->next) {
            if (r->asset == nullptr) {
                r->asset = manager_->getAsset(r->name.c_str(), r->fidId);
                r->pending = true;
            }
        }
        armDelivery();
    }

    std::u16string name_;
    std::u16string root_;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PoxNonPurgableAssetManager* manager_ = nullptr;
    BinaryResourceReference* references_ = nullptr;
    unsigned deliveryEvent_ = EventIdNull;
    bool resources_;
    AssetBroadcastRegistration broadcast_;
};

} // namespace

PoxBinaryAssetLoader* NewBinaryAssetLoader()
{
    return ZAMTA_NEW_TAG("BinaryAssetLoader", SystemNew, false) BinaryLoader(u"BinaryAssetLoader", false);
}

PoxBinaryAssetLoader* NewBinaryResourceLoader()
{
    return ZAMTA_NEW_TAG("BinaryResourceLoader", SystemNew, false) BinaryLoader(u"BinaryResourceLoader", true);
}

PixBinaryAssetLoader* GetBinaryAssetLoader(PixEnvironment* env)
{
    // The variable holds the address of this interface, so it must be stored as the same type:
    // with several base classes the address of the whole loader can differ.
    return env != nullptr ? static_cast<PixBinaryAssetLoader*>(env->variable(GetStringId(u"binaryAssetLoader")))
                          : nullptr;
}

void PutBinaryAssetLoader(PixBinaryAssetLoader* loader, PixEnvironment* env)
{
    if (env != nullptr)
        env->setVariable(GetStringId(u"binaryAssetLoader"), loader, true);
}

static PoxBinaryAssetLoader* MakeStarted(PoxBinaryAssetLoader* l, PiEventQueue* queue, PiTfsFileSystem* fs,
                                         PixEnvironment* env)
{
    l->setEventQueue(queue);
    l->setFileSystem(fs);
    l->setRoot(u"Resources/");
    l->setEnvironment(env);
    l->setRunMode(RunModeOperating);
    return l;
}

PixBinaryAssetLoader* MakeAndPutBinaryAssetLoader(PiEventQueue* queue, PiTfsFileSystem* fs, PixEnvironment* env)
{
    PixBinaryAssetLoader* l = MakeStarted(NewBinaryAssetLoader(), queue, fs, env)->assetLoader();
    PutBinaryAssetLoader(l, env);
    return l;
}

PixBinaryResourceLoader* GetBinaryResourceLoader(PixEnvironment* env)
{
    return env != nullptr
               ? static_cast<PixBinaryResourceLoader*>(env->variable(GetStringId(u"binaryResourceLoader")))
               : nullptr;
}

PixBinaryResourceLoader* MakeAndPutBinaryResourceLoader(PiEventQueue* queue, PiTfsFileSystem* fs, PixEnvironment* env)
{
    PixBinaryResourceLoader* l = MakeStarted(NewBinaryResourceLoader(), queue, fs, env)->resourceLoader();
    if (env != nullptr)
        env->setVariable(GetStringId(u"binaryResourceLoader"), l, true);
    return l;
}

void DeleteBinaryResourceLoader(PixEnvironment* env)
{
    PixBinaryResourceLoader* face = GetBinaryResourceLoader(env);
    if (face == nullptr)
        return;
    // Cleared before the loader is freed, so that a lookup during the teardown finds null. The
    // cast back relies on the variable holding a loader of the class above.
    env->setVariable(GetStringId(u"binaryResourceLoader"), nullptr, true);
    static_cast<BinaryLoader*>(face)->deleteMe();
}

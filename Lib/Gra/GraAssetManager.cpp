/*
 * Keeps a list of picture assets, finds them by name and target format, and takes each from a file
 * name to a decoded raster. Starting an asset makes it the loader of a kernel asset; the bytes
 * arrive in assetLoaded, pass through a GrasterCreator and return in onGrasterReady, which tells
 * the users. References are counted per domain, and the counter's report that none is left leads
 * to deletion, put off while a user is being called. Entry points push the domain of their own
 * object, so a method that needs the caller's domain reads its id before that.
 */
#include "Gra/GraAssetManager.h"

#include "Asset/PiAssetLoader.h"
#include "Asset/PoAssetSimple.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Gra/GraPixels.h"
#include "Gra/GrasterCreator.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

LogFacilityHandle sLog(u"Graphics");

// Keeps the domain of an object pushed.
class EntryScope
{
public:
    explicit EntryScope(const void* object) : token_(FidPushEntryInner(object)) {}
    ~EntryScope() { FidPopEntry(token_); }
    // A copy would pop the same token a second time.
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    void* token_;
};

class GraAssetManager;

class GraAsset final : public PiGraAsset,
                       public PiGrasterRequester,
                       public PiAssetLoader,
                       public PixFidRefCounterOwner
{
public:
    GraAsset(GraAssetManager* manager, PiEventQueue* queue, PiTfsFileSystem* fs, const StringId& tag, int userValue);

    // --- PiGraAsset ---
    void setSourceKind(int kind) override { sourceKind_ = kind; }
    int sourceKind() override { return sourceKind_; }
    void setTargetFormat(int format) override { format_ = format; }
    int targetFormat() override { return format_; }
    void setAlphaThreshold(u8 threshold) override { threshold_ = threshold; }
    u8 alphaThreshold() override { return threshold_; }
    void setGraster(const GrasterDesc* view) override;
    void setName(const StringId& name) override { name_ = name; }
    const StringId& name() override { return name_; }
    void setSecondText(const StringId& text) override { secondText_ = text; }
    void makeUniqueName() override
    {
        WChar text[40];
        // No two living assets share an address, so the name is unique for as long as the asset
        // lives.
        SnprintfU(text, 40, u"$%Lx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        name_ = GetStringId(text);
    }
    GraAssetUserRecord* addUser(PiGraAssetUser* user) override
    {
        // Read before the scope below makes the asset's domain the active one; onFidRefsTerminated
        // finds the record by this id.
        const unsigned caller = FidActiveFidId();
        EntryScope entry(this);
        GraAssetUserRecord* record =
            ZAMTA_NEW_TAG("GraAssetUserRecord", SystemNew, false) GraAssetUserRecord{user, users_, caller};
        // New records go to the head, behind the position of a running notify, so a user added
        // from within a call is not reached by that round.
        users_ = record;
        return record;
    }
    void removeUser(GraAssetUserRecord* record) override;
    void start() override { setRunMode(RunModeOperating); }
    int runMode() override { return runMode_; }
    const GrasterDesc& grasterDesc() override
    {
        // Static, because a reference is returned and has to outlive the call when there is no
        // raster.
        static const GrasterDesc empty;
        PoGraster* g = graster();
        return g != nullptr ? g->desc() : empty;
    }
    PoGraster* graster() override { return sourceKind_ == GraAssetFromPixels ? ownRaster_ : loadedRaster_; }
    // A file asset still waiting for onGrasterReady also gives 2, although it operates.
    int status() override { return runMode_ != RunModeOperating || graster() == nullptr ? 2 : 1; }
    PiGraAsset* addRef(const StringId& tag) override
    {
        const unsigned caller = FidActiveFidId();
        EntryScope entry(this);
        counter_->addRef(caller, tag);
        return this;
    }
    void release() override;
    void releaseRef() override
    {
        const unsigned caller = FidActiveFidId();
        // The scope keeps its token in the local object, so popping it after the asset has deleted
        // itself reads no member of the asset.
        EntryScope entry(this);
        // A domain holding none has nothing to drop; the last reference deletes the asset.
        counter_->release(caller);
    }
    const StringId& secondText() override { return secondText_; }
    void setUserValue(int value) override { userValue_ = value; }
    int userValue() override { return userValue_; }
    void setRunMode(int mode) override;
    void deleteMe() override;

    // --- PiGrasterRequester ---
    void onGrasterReady(GrasterCreator* creator, PoGraster* raster) override;

    // --- PiAssetLoader ---
    void assetNotFound(PiAsset*) override
    {
        ZLOG(sLog, 3, u"GraAsset::onFileNotFound: '%s'\n", name_);
    }
    int assetLoaded(PiAsset* asset, PoTbufChain* chain) override;
    void purgeAsset(PiAsset*) override;
    // The size of the decoded raster, not of the file: 0 before onGrasterReady and again after a
    // purge.
    int assetSize(PiAsset*) override { return static_cast<int>(memorySize_); }
    int nonPurgableSize(PiAsset*) override { return 0; }

    // --- PixFidRefCounterOwner ---
    void onNoFidRefs() override { deleteMe(); }
    void onFidRefsTerminated(unsigned fidId) override;

    GraAsset* next = nullptr;
    // True while the manager's list holds the asset; it keeps stop from unlinking an asset that
    // the manager has already taken out.
    bool linked = false;

private:
    ~GraAsset() = default;

    void stop();
    void notify(void (PiGraAssetUser::*call)(PiGraAsset*));
    // Deletes now: stops, unlinks and frees.
    void destroy();

    int runMode_ = RunModeReboot;
    PoGraster* ownRaster_ = nullptr;
    GraAssetManager* manager_;
    PoxFidRefCounter* counter_;
    PiEventQueue* queue_;
    PiTfsFileSystem* fs_;
    StringId name_;
    // Folder and name as joined at the start; assetLoaded hands it to NewGrasterCreator.
    StringId path_;
    size_t memorySize_ = 0;
    int sourceKind_ = GraAssetFromFile;
    int format_ = 8;
    u8 threshold_ = 128;
    int userValue_ = 0;
    StringId secondText_;
    StringId tag_;
    // User calls now in progress, nested ones included. Above 0, deleteMe only sets
    // deletePending_, and notify destroys the asset once the count is back to 0.
    int notifyDepth_ = 0;
    bool deletePending_ = false;
    // Set for the whole of destroy, so that calls made from there which lead back to deleteMe do
    // nothing.
    bool destroying_ = false;
    // Owned: deleted on replacement, purge and stop. It is only forgotten when the domain it lives
    // in has ended.
    PoGraster* loadedRaster_ = nullptr;
    GrasterCreator* running_ = nullptr;
    GraAssetUserRecord* users_ = nullptr;
    // The record notify visits next. It is a field so that removeUser can move it on when that
    // very record is deleted.
    GraAssetUserRecord* cursor_ = nullptr;
    PoAssetSimple* kernelAsset_ = nullptr;
};

class GraAssetManager final : public PiGraAssetManager, public PoGraAssetManager
{
public:
    GraAssetManager() : folder_(GetStringId(u"resources")) { SnprintfU(name_, 129, u"GenericGraAssetManager"); }

    // --- PiGraAssetManager ---
    PiGraAsset* newAsset(int userValue, const StringId& tag) override
    {
        const unsigned caller = FidActiveFidId();
        EntryScope entry(this);
        return create(caller, userValue, tag);
    }
    PiGraAsset* findAsset(const StringId& name, int format, int) override
    {
        EntryScope entry(this);
        // link adds at the head, so of two matching assets the younger is returned.
        for (GraAsset* a = assets_; a != nullptr; a = a->next)
            if (a->runMode() == RunModeOperating && a->name() == name && a->targetFormat() == format)
                return a;
        return nullptr;
    }
    PiGraAsset* getAsset(const StringId& name, int format, int userValue, const StringId& tag) override
    {
        const unsigned caller = FidActiveFidId();
        EntryScope entry(this);
        const WChar* text = name.chars() != nullptr ? name.chars() : u"";
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        // Only a message: the lookup and the creation below go on with this name.
        if (length > 0 && (text[length - 1] == u'\\' || text[length - 1] == u'/'))
            ZLOG(sLog, 2, u"tag=78e038ad Invalid attempt to create a graster of name: %s\n", text);
        // A found asset keeps its own user value; userValue counts only for a new one.
        if (PiGraAsset* found = findAsset(name, format, 0)) {
            // addRef counts for the active domain, which is the manager's here, so the caller's is
            // pushed around the call.
            void* token = FidPushEntry(caller);
            found->addRef(tag);
            FidPopEntry(token);
            return found;
        }
        GraAsset* asset = create(caller, userValue, tag);
        asset->setTargetFormat(format);
        asset->setName(name);
        // Comes last, as starting joins folder and name into the path at once.
        asset->start();
        return asset;
    }

    // --- PoGraAssetManager ---
    void setName(const WChar* name) override { SnprintfU(name_, 129, u"%s", name); }
    const WChar* name() override { return name_; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    PiTfsFileSystem* fileSystem() override { return fs_; }
    void setEnvironment(void* environment) override { environment_ = environment; }
    void setFolder(const StringId& folder) override { folder_ = folder; }
    const StringId& folder() override { return folder_; }
    GraAssetBlockDesc* addBlockDesc(void* block) override
    {
        EntryScope entry(this);
        // The descriptor becomes the head and the former head points back to it. Leaving the
        // operating mode deletes the descriptor but not the block it names.
        GraAssetBlockDesc* desc = ZAMTA_NEW_TAG("GraAssetBlockDesc", SystemNew, false) GraAssetBlockDesc{nullptr, block, blocks_};
        if (blocks_ != nullptr)
            blocks_->previous = desc;
        blocks_ = desc;
        return desc;
    }
    PiGraAssetManager* manager() override { return this; }
    void deleteMe() override
    {
        // In an operating manager this first deletes the assets, which hold a plain pointer to it.
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(int mode) override
    {
        EntryScope entry(this);
        if (mode == runMode_)
            return;
        // Outside the operating mode the only change accepted is the one to RunModeOperating;
        // other modes are ignored.
        if (runMode_ != RunModeOperating) {
            runMode_ = mode == RunModeOperating ? RunModeOperating : runMode_;
            return;
        }
        // The head is read anew each time, since ending an asset can change the list. Unlinking
        // first clears linked, so stop leaves the list alone. References still held do not keep an
        // asset alive here.
        while (GraAsset* a = assets_) {
            unlink(a);
            a->setRunMode(RunModeReboot);
            a->deleteMe();
        }
        while (GraAssetBlockDesc* d = blocks_) {
            blocks_ = d->next;
            delete d;
        }
        // Back to the constructor's values: a manager that is started again needs its queue, file
        // system and folder set anew.
        folder_ = GetStringId(u"resources");
        queue_ = nullptr;
        fs_ = nullptr;
        environment_ = nullptr;
        SnprintfU(name_, 129, u"GenericGraAssetManager");
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }

    void link(GraAsset* a)
    {
        a->next = assets_;
        assets_ = a;
        a->linked = true;
    }
    void unlink(GraAsset* a)
    {
        // Walking the links rather than the assets treats the head like any other element. An
        // asset not in the list leaves the list unchanged.
        for (GraAsset** p = &assets_; *p != nullptr; p = &(*p)->next)
            if (*p == a) {
                *p = a->next;
                break;
            }
        a->next = nullptr;
        a->linked = false;
    }

private:
    ~GraAssetManager() = default;

    GraAsset* create(unsigned caller, int userValue, const StringId& tag)
    {
        // The queue and file system are handed over now; a later change in the manager reaches
        // only assets created after it.
        GraAsset* asset = ZAMTA_NEW_TAG("GraAsset", SystemNew, false) GraAsset(this, queue_, fs_, tag, userValue);
        // The first reference belongs to the caller, so whoever gets the asset from newAsset or
        // getAsset already holds one.
        void* token = FidPushEntry(caller);
        asset->addRef(tag);
        FidPopEntry(token);
        link(asset);
        return asset;
    }

    int runMode_ = RunModeReboot;
    StringId folder_;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    void* environment_ = nullptr;
    WChar name_[129];
    GraAsset* assets_ = nullptr;
    GraAssetBlockDesc* blocks_ = nullptr;

    friend class GraAsset;
};

GraAsset::GraAsset(GraAssetManager* manager, PiEventQueue* queue, PiTfsFileSystem* fs, const StringId& tag,
                   int userValue)
    : manager_(manager), counter_(NewFidRefCounter()), queue_(queue), fs_(fs), userValue_(userValue), tag_(tag)
{
    counter_->setOwner(this);
    name_ = GetStringId(u"GraAssetManager (in RunModeReboot)");
}

void GraAsset::setGraster(const GrasterDesc* view)
{
    EntryScope entry(this);
    // With equal width, height and pixel size the pixels are copied into the existing raster, and
    // pointers obtained from graster stay good. Otherwise the old raster is deleted and a copy of
    // the view, or null, takes its place.
    if (ownRaster_ != nullptr && view != nullptr && ownRaster_->desc().width == view->width &&
        ownRaster_->desc().height == view->height && ownRaster_->desc().bytesPerPixel == view->bytesPerPixel) {
        GraBlit(*view, ownRaster_->desc(), 0, 0);
    } else {
        if (ownRaster_ != nullptr)
            ownRaster_->deleteMe();
        ownRaster_ = view != nullptr ? NewGrasterCopy(*view, tag_) : nullptr;
    }
    notify(&PiGraAssetUser::onGraAssetChanged);
}

void GraAsset::removeUser(GraAssetUserRecord* record)
{
    for (GraAssetUserRecord** p = &users_; *p != nullptr; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            // Without this step notify would go on with a deleted record.
            if (cursor_ == record)
                cursor_ = record->next;
            EntryScope entry(this);
            delete record;
            return;
        }
}

void GraAsset::release()
{
    const unsigned caller = FidActiveFidId();
    int own = 0;
    // A fid left at 0 marks the end of the references. With references of domains 5, 7 and 5 and
    // caller 5, own becomes 2 and the one of domain 7 stays.
    for (unsigned i = 0;; ++i) {
        unsigned fid = 0;
        counter_->nthRef(i, &fid, nullptr);
        if (fid == 0)
            break;
        if (fid == caller)
            ++own;
    }
    EntryScope entry(this);
    PoxFidRefCounter* counter = counter_;
    // The last release may delete the asset and its counter.
    for (int i = 0; i < own; ++i)
        counter->release(caller);
}

void GraAsset::setRunMode(int mode)
{
    EntryScope entry(this);
    if (mode == RunModeOperating && runMode_ == RunModeReboot) {
        runMode_ = RunModeOperating;
        // An asset made from pixels has nothing to load; its raster comes from setGraster.
        if (sourceKind_ == GraAssetFromPixels)
            return;
        kernelAsset_ = NewAssetSimple();
        kernelAsset_->setFileSystem(fs_);
        kernelAsset_->setEventQueue(queue_);
        WChar path[1024];
        // Folder "resources" and name "logo" give "resources/logo".
        SnprintfU(path, 1024, u"%s/%s", manager_->folder(), name_);
        path_ = GetStringId(path);
        ZLOG(sLog, 5, u"GraAsset %08p is %s\n", static_cast<const void*>(this), path);
        PiAsset* asset = kernelAsset_->asset();
        if (asset->setName(path) < 0) {
            // The asset stays in the operating mode without a raster, so status gives 2.
            assetNotFound(asset);
            return;
        }
        asset->setLoader(this);
        asset->start();
        return;
    }
    if (runMode_ == RunModeOperating && mode != RunModeOperating)
        stop();
}

// Gives up rasters, creator and kernel asset and resets the settings, but keeps users and
// references, as the object lives on until destroy. It also leaves the manager's list, so
// findAsset no longer returns it, even after another start.
void GraAsset::stop()
{
    if (running_ != nullptr) {
        // The field is cleared before the call, so code reached from release finds no creator
        // here. The kernel asset below is treated the same way.
        GrasterCreator* creator = running_;
        running_ = nullptr;
        creator->release();
    }
    if (ownRaster_ != nullptr)
        ownRaster_->deleteMe();
    ownRaster_ = nullptr;
    if (kernelAsset_ != nullptr) {
        PoAssetSimple* kernel = kernelAsset_;
        kernelAsset_ = nullptr;
        kernel->asset()->deleteMe();
    }
    if (loadedRaster_ != nullptr)
        loadedRaster_->deleteMe();
    loadedRaster_ = nullptr;
    memorySize_ = 0;
    if (linked)
        manager_->unlink(this);
    name_ = GetStringId(u"RunModeReboot");
    sourceKind_ = GraAssetFromFile;
    format_ = 8;
    threshold_ = 128;
    userValue_ = 0;
    secondText_ = StringIdNull;
    runMode_ = RunModeReboot;
}

int GraAsset::assetLoaded(PiAsset*, PoTbufChain* chain)
{
    EntryScope entry(this);
    const u32 length = chain != nullptr ? chain->chainLength() : 0;
    // At least one byte is requested, so an empty or missing chain still gives a block. The
    // creator takes one contiguous piece, hence the copy out of the chain, which is deleted here.
    u8* block = static_cast<u8*>(zamta_malloc(length == 0 ? 1 : length, __FILE__, __LINE__, "uchar[ len ]", 0));
    if (chain != nullptr) {
        chain->copyChainData(0, block, length);
        TbufChainDelete(chain, __FILE__, __LINE__);
    }
    GrasterCreator* creator = NewGrasterCreator(path_.chars());
    // Without a creator the block is still ours to free; otherwise it goes to the creator by
    // setData.
    if (creator == nullptr) {
        zamta_free(block);
        return 0;
    }
    creator->setDataSize(length);
    creator->setData(block);
    creator->setTargetFormat(format_);
    creator->setRequester(this);
    creator->setAlphaThreshold(threshold_);
    // Set before run: should the raster arrive before run returns, onGrasterReady clears the
    // field, and a later assignment would bring back a stale pointer.
    running_ = creator;
    creator->task()->run();
    return 0;
}

void GraAsset::onGrasterReady(GrasterCreator*, PoGraster* raster)
{
    EntryScope entry(this);
    running_ = nullptr;
    // A failed decoding leaves an earlier raster and its size in place, and the users hear
    // nothing.
    if (raster == nullptr)
        return;
    if (loadedRaster_ != nullptr)
        loadedRaster_->deleteMe();
    loadedRaster_ = raster;
    memorySize_ = raster->memorySize();
    notify(&PiGraAssetUser::onGraAssetReady);
}

void GraAsset::purgeAsset(PiAsset*)
{
    EntryScope entry(this);
    // The users are told while the raster still exists, so they can let go of it first.
    notify(&PiGraAssetUser::onGraAssetPurged);
    if (loadedRaster_ != nullptr)
        loadedRaster_->deleteMe();
    loadedRaster_ = nullptr;
    memorySize_ = 0;
}

void GraAsset::notify(void (PiGraAssetUser::*call)(PiGraAsset*))
{
    // Continues from cursor_ and not from record, which the user may have removed during its call.
    for (GraAssetUserRecord* record = users_; record != nullptr; record = cursor_) {
        cursor_ = record->next;
        PiGraAssetUser* user = record->user;
        ++notifyDepth_;
        FidGuardedCall(user, [&] { (user->*call)(this); });
        if (--notifyDepth_ == 0 && deletePending_ && !destroying_) {
            destroy();
            return;
        }
    }
    cursor_ = nullptr;
}

void GraAsset::onFidRefsTerminated(unsigned fidId)
{
    EntryScope entry(this);
    // The raster lived in the ended domain, so its pointer is dropped without a call on it.
    if (loadedRaster_ != nullptr && FidManagerFidIdFromAddress(loadedRaster_) == fidId) {
        loadedRaster_ = nullptr;
        memorySize_ = 0;
    }
    for (GraAssetUserRecord* r = users_; r != nullptr;) {
        // Read ahead, because removeUser deletes r.
        GraAssetUserRecord* next = r->next;
        if (r->fidId == fidId)
            removeUser(r);
        r = next;
    }
}

void GraAsset::deleteMe()
{
    if (destroying_)
        return;
    // For example, a user drops the last reference from within its notification: the counter
    // reports to onNoFidRefs, which arrives here with a depth of 1.
    if (notifyDepth_ > 0) {
        deletePending_ = true;
        return;
    }
    destroy();
}

void GraAsset::destroy()
{
    EntryScope entry(this);
    destroying_ = true;
    ZLOG(sLog, 5, u"GraAsset %08p free\n", static_cast<const void*>(this));
    stop();
    if (linked)
        manager_->unlink(this);
    while (GraAssetUserRecord* r = users_) {
        users_ = r->next;
        delete r;
    }
    PoxFidRefCounter* counter = counter_;
    counter_ = nullptr;
    // Detached first, so the counter cannot report to an asset that is going away.
    counter->setOwner(nullptr);
    counter->deleteMe();
    delete this;
}

// A name of at most 32 characters and a run mode; longer names are cut.
class GraAssetBlock1 final : public PiGraAssetBlock, public RunModeMixIn
{
public:
    GraAssetBlock1() { name_[0] = 0; }
    const WChar* blockName() override { return name_; }
    void setBlockName(const WChar* name) override { SnprintfU(name_, 33, u"%s", name); }
    int blockRunMode() override { return runMode(); }
    void deleteBlock() override { RunModeMixIn::deleteMe(); }

private:
    WChar name_[33];
};

} // namespace

// The manager comes back not yet operating. Its destructor is out of reach, so deleteMe ends it.
PoGraAssetManager* NewGraAssetManager()
{
    return ZAMTA_NEW(GraAssetManager)();
}

PiGraAssetBlock* NewGraAssetBlock1()
{
    return ZAMTA_NEW(GraAssetBlock1)();
}

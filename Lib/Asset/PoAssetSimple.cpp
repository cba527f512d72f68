/*
 * Reads one file, hands its bytes to a PiAssetLoader and tries again later when the read fails.
 * start() and deleteMe() set the desired state; apply() then moves the actual state towards it,
 * and the read callbacks and the retry event finish the move. File system, event queue, name and
 * loader are to be set before start(), since apply() opens nothing without a file system and a
 * name. The object frees itself, at once or when the callback that is running ends.
 */
#include "Asset/PoAssetSimple.h"

#include "Asset/AssetFileRead.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"


static LogFacilityHandle sLog(u"Asset");

namespace {

class AssetSimple final : public PoAssetSimple, public PiAsset, public PiTfsFileUser
{
public:
    AssetSimple() : retry_(this) {}

    // PoAssetSimple
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiAsset* asset() override { return this; }
    void setUserValue(void* value) override { user_ = value; }
    void* userValue() override { return user_; }
    bool retryPending() override { return retryEvent_ != EventIdNull; }

    // PiAsset
    int setName(const WChar* name) override
    {
        const int n = AssetNameLengthBelowRoot(name, u"AssetSimple");
        if (n >= 0)
            name_ = GetStringId(name, n);
        return n;
    }
    const WChar* name() override { return name_.chars(); }
    void setDirectLoad(bool) override {}
    void setLoader(PiAssetLoader* loader) override { loader_ = loader; }
    PiAssetLoader* loader() override { return loader_; }
    void addUsage(double) override {}
    void setPriorityBias(double) override {}
    double priorityBias() override { return 0.0; }
    void start() override
    {
        runMode_ = 3;
        desired_ = AssetStateLoaded;
        apply();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        desired_ = AssetStatePurged;
        apply();
        // Called from inside a read callback, the object is still in use further up the stack. It
        // becomes a zombie, and endCallback() deletes it when the outermost callback ends.
        if (refs_ > 0) {
            actual_ = AssetStateZombie;
            return;
        }
        delete this;
    }
    int actualState() override { return actual_; }
    int desiredState() override { return desired_; }

    // PiTfsFileUser
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // Held until endCallback(), because the loader may call deleteMe() while it is told. The
        // state is Loaded before that call, so such a deleteMe() also has the loader purge its
        // data.
        ++refs_;
        actual_ = AssetStateLoaded;
        releaseFile();
        // Zero means the loader has taken the chain. Otherwise the chain is freed here, and the
        // asset ends purged with no retry planned.
        if (loader_ == nullptr || loader_->assetLoaded(this, data) != 0) {
            TbufChainDelete(data, __FILE__, __LINE__);
            if (loader_ != nullptr && actual_ != AssetStateZombie)
                loader_->purgeAsset(this);
            if (actual_ != AssetStateZombie)
                actual_ = AssetStatePurged;
        }
        endCallback();
    }
    void onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        ++refs_;
        double delay;
        if (result == TfsResultHardError) {
            ZLOG(sLog, 3, u"AssetSimple Hard Error: %s\n", details != nullptr ? details : u"");
            ZLOG(sLog, 2, u"tag=9d7fca80 Asset not found: %s\n", name_.chars());
            // Only a hard error reaches the loader. If it answers with deleteMe(), the state is
            // Zombie below and no retry is added.
            if (loader_ != nullptr)
                loader_->assetNotFound(this);
            delay = 100.0;
        } else {
            ZLOG(sLog, 3, u"AssetSimple Soft Error: %s\n", details != nullptr ? details : u"");
            delay = 10.0;
        }
        if (actual_ != AssetStateZombie) {
            actual_ = AssetStateClosedWithError;
            releaseFile();
            // The event time is absolute: a soft error at clock time 50 is tried again at 60, a
            // hard one at 150. Without a queue the asset stays closed until the next start().
            if (retryEvent_ == EventIdNull && queue_ != nullptr)
                retryEvent_ = queue_->addEvent(&retry_, queue_->timeClock()->time() + delay);
        }
        endCallback();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    void onRetry()
    {
        // The event has run, so its id is cleared before apply() could try to remove it.
        retryEvent_ = EventIdNull;
        apply();
    }

private:
    void apply()
    {
        if (desired_ == AssetStateLoaded) {
            if (actual_ != AssetStatePurged && actual_ != AssetStateClosedWithError)
                return;
            if (fs_ == nullptr || name_.isNull())
                return;
            if (retryEvent_ != EventIdNull) {
                queue_->removeEvent(retryEvent_);
                retryEvent_ = EventIdNull;
            }
            file_ = NewAssetFile(fs_, name_, this, __FILE__, __LINE__);
            actual_ = AssetStateReadingThenLoadMe;
            // The read may end inside StartAssetFileRead(), so file and state are set first and
            // the count keeps this object alive through it. After endCallback() the object may be
            // gone.
            ++refs_;
            StartAssetFileRead(file_);
            endCallback();
            return;
        }
        if (actual_ == AssetStateReadingThenLoadMe) {
            releaseFile();
        } else if (actual_ == AssetStateLoaded) {
            if (loader_ != nullptr)
                loader_->purgeAsset(this);
        }
        if (actual_ != AssetStateZombie)
            actual_ = AssetStatePurged;
        if (retryEvent_ != EventIdNull) {
            queue_->removeEvent(retryEvent_);
            retryEvent_ = EventIdNull;
        }
    }
    void releaseFile()
    {
        if (file_ != nullptr) {
            PiTfsFile* f = file_;
            // Cleared first, so that a call back into this object finds no file to release twice.
            file_ = nullptr;
            f->releaseTfsFile();
        }
    }
    void endCallback()
    {
        if (--refs_ == 0 && actual_ == AssetStateZombie)
            delete this;
    }

    // The event face that runs a retry.
    struct Retry final : PiEventHandler
    {
        explicit Retry(AssetSimple* owner) : owner(owner) {}
        void onEvent(unsigned) override { owner->onRetry(); }
        Name name() override { return Name(u"AssetSimple"); }
        AssetSimple* owner;
    };

    Retry retry_;
    StringId name_;
    PiAssetLoader* loader_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFile* file_ = nullptr;
    int actual_ = AssetStatePurged;
    int desired_ = AssetStatePurged;
    // Nested callbacks and read starts in progress; deletion waits for 0.
    int refs_ = 0;
    unsigned retryEvent_ = EventIdNull;
    void* user_ = nullptr;
    int runMode_ = 1;
};

} // namespace

PoAssetSimple* NewAssetSimple()
{
    return ZAMTA_NEW_TAG("AssetSimple", SystemNew, false) AssetSimple();
}

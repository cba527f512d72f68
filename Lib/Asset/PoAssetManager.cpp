#include "Asset/PoAssetManager.h"

#include "Asset/AssetFileRead.h"
#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Asset");

class AssetManagerRef
{
public:
    PiAssetManagerUser* user = nullptr;
    AssetManagerRef* next = nullptr;
    int buffer = -1;
    bool inUse = false;
    bool told = false;
};

namespace {

constexpr double TimerInterval = 0.25;

struct AssetBuffer
{
    StringId name;
    char* data = nullptr;
    u32 length = 0;
    bool inUse = false;
    bool loaded = false;
    bool noticePending = false;
    int retryCountdown = 0;
    AssetManagerRef* refs = nullptr;
};

class AssetManager final : public PoAssetManager, public PiEventHandler
{
public:
    AssetManager() : root_(ZamtaRootPath()) {}
    ~AssetManager() { stop(); }

    void deleteMe() override
    {
        if (inRun_) {
            deleteAfterRun_ = true;
            return;
        }
        stop();
        delete this;
    }
    void setRunMode(int mode) override
    {
        if (mode == 3) {
            if (runMode_ == 3)
                return;
            runMode_ = 3;
            schedule();
            return;
        }
        stop();
    }
    int runMode() override { return runMode_; }
    void setRootPath(const WChar* rootPath) override { root_ = rootPath != nullptr ? rootPath : u""; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }

    AssetManagerRef* newReference(const WChar* name, PiAssetManagerUser* user) override
    {
        const int n = AssetNameLengthBelowRoot(name, u"AssetManager");
        if (n < 0)
            return nullptr;
        AssetManagerRef* ref = nullptr;
        for (AssetManagerRef& r : refs_) {
            if (!r.inUse) {
                ref = &r;
                break;
            }
        }
        if (ref == nullptr) {
            ZLOG(sLog, 4, u"MaxAssetRefs reached in AssetManager (sound or coll?)\n");
            return nullptr;
        }
        StringId id = GetStringId(name, n);
        int found = -1;
        int free = -1;
        for (int i = 0; i < AssetManagerMaxBuffers; ++i) {
            if (buffers_[i].inUse && buffers_[i].name == id) {
                found = i;
                break;
            }
            if (!buffers_[i].inUse && free < 0)
                free = i;
        }
        if (found < 0) {
            if (free < 0) {
                ZLOG(sLog, 4, u"*\n*\n*\nAssetProblem!\n*\n*\n*\n");
                ZLOG(sLog, 4, u"MaxAssetBuffers reached in AssetManager (sound or coll?)\n");
                return nullptr;
            }
            found = free;
            AssetBuffer& b = buffers_[found];
            b = AssetBuffer();
            b.name = id;
            b.inUse = true;
        }
        AssetBuffer& b = buffers_[found];
        ref->inUse = true;
        ref->told = false;
        ref->user = user;
        ref->buffer = found;
        ref->next = b.refs;
        b.refs = ref;
        if (b.loaded)
            b.noticePending = true;
        return ref;
    }
    void releaseReference(AssetManagerRef* ref) override
    {
        if (ref == nullptr || ref < refs_ || ref >= refs_ + AssetManagerMaxRefs || !ref->inUse)
            return;
        AssetBuffer& b = buffers_[ref->buffer];
        for (AssetManagerRef** p = &b.refs; *p != nullptr; p = &(*p)->next) {
            if (*p == ref) {
                *p = ref->next;
                break;
            }
        }
        *ref = AssetManagerRef();
        if (b.refs == nullptr)
            clearBuffer(b);
    }
    const void* data(AssetManagerRef* ref, u32* length) override
    {
        if (length != nullptr)
            *length = 0;
        if (ref == nullptr || ref < refs_ || ref >= refs_ + AssetManagerMaxRefs || !ref->inUse)
            return nullptr;
        AssetBuffer& b = buffers_[ref->buffer];
        if (!b.loaded)
            return nullptr;
        if (length != nullptr)
            *length = b.length;
        return b.data;
    }
    int buffersInUse() override
    {
        int n = 0;
        for (const AssetBuffer& b : buffers_)
            n += b.inUse ? 1 : 0;
        return n;
    }
    int referencesInUse() override
    {
        int n = 0;
        for (const AssetManagerRef& r : refs_)
            n += r.inUse ? 1 : 0;
        return n;
    }

    // The timer.
    void onEvent(unsigned) override
    {
        timerEvent_ = EventIdNull;
        inRun_ = true;
        for (int i = 0; i < AssetManagerMaxBuffers && runMode_ == 3; ++i) {
            AssetBuffer& b = buffers_[i];
            if (!b.inUse)
                continue;
            if (!b.loaded) {
                if (b.retryCountdown > 0)
                    --b.retryCountdown;
                if (b.retryCountdown == 0 && read(b))
                    tell(i);
            } else if (b.noticePending) {
                tell(i);
            }
        }
        inRun_ = false;
        if (deleteAfterRun_) {
            stop();
            delete this;
            return;
        }
        if (runMode_ == 3)
            schedule();
    }
    Name name() override { return Name(u"AssetManager"); }

private:
    void schedule()
    {
        if (queue_ == nullptr || timerEvent_ != EventIdNull)
            return;
        SuspendCausalityIf suspend(true);
        timerEvent_ = queue_->addEventWithDelay(this, TimerInterval);
    }
    bool read(AssetBuffer& b)
    {
        // The name stays below the root: the one rule for names below a root, links included.
        const std::u16string path = root_ + u"/" + b.name.chars();
        if (!LocalFileExistsBelow(root_.c_str(), b.name.chars())) {
            ZLOG(sLog, 2, u"tag=cb9a0902 Can't find file: %s\n", path.c_str());
            b.retryCountdown = AssetManagerRetryRuns;
            return false;
        }
        u64 length = LocalFileLengthBelow(root_.c_str(), b.name.chars());
        if (length > 0xFFFFFFFFull) {
            ZLOG(sLog, 2, u"AssetManager file too large: %s\n", path.c_str());
            b.retryCountdown = AssetManagerRetryRuns;
            return false;
        }
        char* data = ZAMTA_NEW_TAG("char[ length ]", SystemNew, false) char[length > 0 ? length : 1];
        if (length > 0 && !LocalFileBloadBelow(root_.c_str(), b.name.chars(), data, length)) {
            delete[] data;
            b.retryCountdown = AssetManagerRetryRuns;
            return false;
        }
        b.data = data;
        b.length = static_cast<u32>(length);
        b.loaded = true;
        return true;
    }
    // Tells the buffer's references that have not heard yet. A user may take or release
    // references (this one included) while it is told.
    void tell(int index)
    {
        buffers_[index].noticePending = false;
        std::vector<AssetManagerRef*> waiting;
        for (AssetManagerRef* r = buffers_[index].refs; r != nullptr; r = r->next)
            if (!r->told)
                waiting.push_back(r);
        for (AssetManagerRef* r : waiting) {
            AssetBuffer& b = buffers_[index];
            if (!r->inUse || r->buffer != index || r->told || !b.loaded || runMode_ != 3)
                continue;
            r->told = true;
            if (r->user != nullptr)
                r->user->onAssetLoaded(r, b.data, b.length);
        }
    }
    void clearBuffer(AssetBuffer& b)
    {
        delete[] b.data;
        b = AssetBuffer();
    }
    void stop()
    {
        for (AssetManagerRef& r : refs_)
            r = AssetManagerRef();
        if (timerEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(timerEvent_);
        timerEvent_ = EventIdNull;
        for (AssetBuffer& b : buffers_)
            clearBuffer(b);
        runMode_ = 1;
    }

    AssetBuffer buffers_[AssetManagerMaxBuffers];
    AssetManagerRef refs_[AssetManagerMaxRefs];
    std::u16string root_;
    PiEventQueue* queue_ = nullptr;
    unsigned timerEvent_ = EventIdNull;
    int runMode_ = 1;
    bool inRun_ = false;
    bool deleteAfterRun_ = false;
};

} // namespace

PoAssetManager* NewAssetManager()
{
    return ZAMTA_NEW_TAG("AssetManager", SystemNew, false) AssetManager();
}

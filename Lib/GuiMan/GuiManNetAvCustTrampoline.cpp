/*
 * Applies the download rate and traffic cap at once and keeps the rate in a per-user store that
 * becomes ready later. A rate set before then is held in memory and written when the store reports
 * ready; the cap is then derived from the resulting rate. The object counts its owner, the pending
 * load and each running save, and deletes itself when the last one lets go.
 */
#include "GuiMan/GuiManNetAvCustTrampoline.h"

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"GuiMan");

namespace {

class NetAvCustTrampoline final : public PixGuiManConnectionSettings, public PixAvCustResource1User
{
public:
    NetAvCustTrampoline(const WChar* resource, PixAvCustManager* manager, PixEnvironment* env) : env_(env)
    {
        store_ = manager != nullptr && manager->avCustInterfaces() != nullptr
                     ? manager->avCustInterfaces()->newAvCustResource()
                     : nullptr;
        if (store_ == nullptr) {
            ZLOG(sLog, 2, u"tag=7843e4a8 Cannot create AvCustResource for Connection settings\n");
            refs_ = 1;
            return;
        }
        // One reference is the owner's, the other the load's. Count and user are in place before
        // the store starts operating, so a ready callback arriving inside setRunMode() finds them
        // set.
        refs_ = 2;
        store_->setResourceName(resource);
        store_->setAvCustResourceUser(this);
        store_->setRunMode(RunModeOperating);
    }

    // PixGuiManConnectionSettings
    int tcpBandwidth() override { return tcp_; }
    void setTcpBandwidth(int rate) override
    {
        tcp_ = rate;
        publishRate();
        if (store_ == nullptr)
            return;
        const bool ready = store_->isLoaded();
        ZLOG(sLog, 4, u"NetAvCustTrampoline::setTcpBandwidth( %d ): store is %sready\n", rate, ready ? u"" : u"not ");
        if (!ready)
            return;
        store_->avCustResourceValues()->setIntValue(u"TcpBw", rate);
        if (PixRequest* save = store_->save()) {
            // Counted before the start, so a save that ends inside startRequest() cannot use up
            // another holder's reference.
            ++refs_;
            save->startRequest();
        }
    }
    void setVisBandwidthCap(int cap) override
    {
        cap_ = cap;
        if (PixPerfKnobManagerController* knobs = env_ != nullptr ? GetPerfKnobManagerController(env_) : nullptr)
            knobs->setVisBandwidth(cap);
    }
    void release() override { drop(); }

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* store) override
    {
        if (store != store_)
            return;
        // A rate set during the load beats the stored one: 64000 differs from the default 32000,
        // so it is written first and extractAllValues() then reads it back.
        if (tcp_ != GuiManNetDefaultTcpRate)
            setTcpBandwidth(tcp_);
        extractAllValues();
        drop();
    }
    void onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1*) override { drop(); }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* store) override
    {
        ZLOG(sLog, 2, u"tag=9318f58c NetAvCustTrampoline::onAvCustResourceSaveFailure(): 0x%llx 0x%llx\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(save)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(store)));
        drop();
    }

private:
    ~NetAvCustTrampoline()
    {
        if (store_ != nullptr) {
            store_->setRunMode(RunModeFrozen);
            store_->deleteMe();
        }
    }
    void drop()
    {
        // This may delete the object, so callers must touch no member afterwards.
        if (--refs_ <= 0)
            delete this;
    }
    void publishRate()
    {
        if (env_ != nullptr)
            env_->setIntegerVariable(GetStringId(u"DownloadTfsBandwidthMax"), static_cast<u64>(tcp_));
    }
    void extractAllValues()
    {
        s64 stored = 0;
        if (store_ != nullptr && store_->avCustResourceValues() != nullptr &&
            store_->avCustResourceValues()->intValue(u"TcpBw", &stored)) {
            tcp_ = static_cast<int>(stored);
            ZLOG(sLog, 4, u"NetAvCustTrampoline::extractAllValues(): tcpBytesPerSecond_ = %d\n", tcp_);
        }
        publishRate();
        // The first entry at or above the rate wins, so table order matters; a rate above every
        // entry sends no cap.
        for (const GuiManConnectionSpeed& speed : GuiManConnectionSpeeds)
            if (speed.tcpBytesPerSecond >= tcp_) {
                setVisBandwidthCap(speed.visBytesPerSecondCap);
                return;
            }
    }

    PixEnvironment* env_;
    PixAvCustResource1* store_ = nullptr;
    int tcp_ = GuiManNetDefaultTcpRate;
    int cap_ = GuiManNetDefaultVisCap;
    int refs_ = 1;
};

const bool sRegistered = [] {
    SetGuiManConnectionSettingsFactory(&NewGuiManNetAvCustTrampoline);
    return true;
}();

} // namespace

PixGuiManConnectionSettings* NewGuiManNetAvCustTrampoline(PixEnvironment* env, const WChar* resource)
{
    // Without an environment there is no manager and so no store: the rate then lives in memory
    // only. The caller gives its reference back through release().
    return ZAMTA_NEW(NetAvCustTrampoline)(resource, env != nullptr ? GetAvCustManager(env) : nullptr, env);
}

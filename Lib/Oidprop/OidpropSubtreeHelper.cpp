#include "Oidprop/OidpropSubtreeHelper.h"

#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "UnicodeApi/StdlibU.h"

#include <cstring>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Oidprop");

constexpr unsigned NoEvent = ~0u;

class OidpropSubtreeHelperImpl;

// One load: its requester and the slot the loaded subtree is written to. A started load runs to
// its end (the database's loads cannot be cancelled once started and still write the slot), so a
// load the helper no longer wants is left to end on its own and give back what it brings.
struct SubtreeLoad final : PixRequester
{
    explicit SubtreeLoad(OidpropSubtreeHelperImpl* owner) : owner(owner) {}
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    // Loads whose helper has gone, until they end (a load that never ends stays reachable).
    static std::vector<SubtreeLoad*>& Orphans()
    {
        static auto* orphans = new std::vector<SubtreeLoad*>;
        return *orphans;
    }
    void orphan()
    {
        owner = nullptr;
        Orphans().push_back(this);
    }
    void end()
    {
        std::erase(Orphans(), this);
        delete this;
    }

    OidpropSubtreeHelperImpl* owner;
    PixOidpropSubtree* subtree = nullptr;
    PixTaskRequest* request = nullptr;
    bool started = false;
};

class OidpropSubtreeHelperImpl final : public OidpropSubtreeHelper,
                                       private PixOidpropSubtreeUser,
                                       private PiEventHandler
{
public:
    ~OidpropSubtreeHelperImpl() { drop(); }

    void setEnvironment(PixEnvironment* env) override
    {
        manager_ = env != nullptr ? GetOidpropManager(env) : nullptr;
        setEventQueue(env != nullptr ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr);
        adapter_ = env != nullptr ? GetAutoCausalityTaskRequestAdapter(env) : nullptr;
    }
    void setOidpropManager(PixOidpropManager* manager) override { manager_ = manager; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setTaskRequestAdapter(PixTaskRequestAdapter* adapter) override { adapter_ = adapter; }
    void setLocator(const StringId& locator, bool getOrMake) override
    {
        u64 oid = 0;
        StringId name;
        if (!OidpropSplitLocatorIntoOidAndName(locator, &oid, &name)) {
            oid = 0;
            name = StringIdNull;
        }
        setSubtree(oid, name, getOrMake);
    }
    void setSubtree(u64 oid, const StringId& path, bool getOrMake) override
    {
        oid_ = oid;
        path_ = path;
        getOrMake_ = getOrMake;
    }
    void setRetryDelay(double seconds) override { retryDelay_ = seconds; }
    void setListener(PixOidpropSubtreeHelperListener* listener) override { listener_ = listener; }

    void start() override
    {
        SnprintfU(name_, sizeof name_ / sizeof name_[0], u"OidpropSubtreeHelper(toid=%llu&path=%s)",
                  static_cast<unsigned long long>(oid_), path_.chars() != nullptr ? path_.chars() : u"");
        drop();
        load_ = makeLoad();
    }

    void releaseSubtree() override
    {
        forgetSubtree();
        if (listener_ != nullptr)
            listener_->onOidpropSubtreeReleased(this);
    }

    PixOidpropSubtree* subtree() override { return load_ == nullptr ? subtree_ : nullptr; }

    void deleteMe() override { delete this; }

    // PixTaskRequest
    void startRequest() override
    {
        if (load_ != nullptr && !load_->started) {
            load_->started = true;
            load_->request->startRequest();
        }
    }
    void cancelRequest() override { drop(); }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", name_);
        return buffer.text();
    }

    // The load request ended.
    void onLoadComplete(SubtreeLoad* load)
    {
        subtree_ = load->subtree;
        load_ = nullptr;
        delete load;
        if (subtree_ != nullptr) {
            userId_ = subtree_->addUser(this);
            userSet_ = true;
        }
        if (listener_ != nullptr)
            listener_->onOidpropSubtreeLoaded(this);
        report(true, 0, nullptr);
    }
    void onLoadError(SubtreeLoad* load, int code, const WChar* text)
    {
        ZLOG(sLog, 4, u"OidpropSubtreeHelper: failed to get oidprop (%llu:%s). Error(%u): %s\n",
             static_cast<unsigned long long>(oid_), path_.chars() != nullptr ? path_.chars() : u"",
             static_cast<u32>(code), text != nullptr ? text : u"");
        load_ = nullptr;
        delete load;
        subtree_ = nullptr;
        scheduleRetry();
        report(false, code, text);
    }

private:
    SubtreeLoad* makeLoad()
    {
        if (manager_ == nullptr)
            return nullptr;
        auto* load = new SubtreeLoad(this);
        PixTaskRequest* r = getOrMake_ ? manager_->newGetOrMakeSubtreeRequest(oid_, path_, StringIdNull, &load->subtree)
                                       : manager_->newGetSubtreeRequest(oid_, path_, StringIdNull, &load->subtree);
        if (r != nullptr && adapter_ != nullptr)
            r = adapter_->adaptTaskRequest(r);
        if (r == nullptr) {
            delete load;
            return nullptr;
        }
        load->request = r;
        r->setRequester(load);
        return load;
    }

    void forgetSubtree()
    {
        if (subtree_ != nullptr && userSet_) {
            subtree_->removeUser(userId_);
            subtree_->release();
        }
        subtree_ = nullptr;
        userId_ = nullptr;
        userSet_ = false;
    }

    void scheduleRetry()
    {
        if (retryDelay_ > 0 && queue_ != nullptr && retry_ == NoEvent)
            retry_ = queue_->addEventWithDelay(this, retryDelay_);
    }

    void drop()
    {
        if (retry_ != NoEvent && queue_ != nullptr)
            queue_->removeEvent(retry_);
        retry_ = NoEvent;
        forgetSubtree();
        if (load_ != nullptr) {
            SubtreeLoad* load = load_;
            load_ = nullptr;
            if (load->started) {
                load->orphan();
            } else {
                load->request->cancelRequest();
                delete load;
            }
        }
    }

    void report(bool ok, int code, const WChar* text)
    {
        PixRequester* r = requester_;
        requester_ = nullptr;
        if (r == nullptr)
            return;
        if (ok)
            r->onRequestComplete();
        else
            r->onRequestError(code, text);
    }

    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId& name) override
    {
        if (listener_ != nullptr)
            listener_->onOidpropChildSubtreeAdded(this, name);
    }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId& name) override
    {
        if (listener_ != nullptr)
            listener_->onOidpropChildSubtreeRemoved(this, name);
    }
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
    {
        if (listener_ != nullptr)
            listener_->onOidpropNodeValueChanged(this, node);
    }
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        if (subtree != subtree_)
            return;
        subtree_ = nullptr;
        userId_ = nullptr;
        userSet_ = false;
        if (listener_ != nullptr)
            listener_->onOidpropSubtreeReleased(this);
        scheduleRetry();
    }

    // PiEventHandler: the retry.
    void onEvent(unsigned) override
    {
        retry_ = NoEvent;
        if (load_ != nullptr)
            return;
        load_ = makeLoad();
        startRequest();
    }
    Name name() override { return Name(u"OidpropSubtreeHelper"); }

    PixOidpropManager* manager_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    u64 oid_ = 0;
    StringId path_;
    bool getOrMake_ = false;
    double retryDelay_ = 0;
    PixOidpropSubtreeHelperListener* listener_ = nullptr;
    PixRequester* requester_ = nullptr;
    WChar name_[129] = {};
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId userId_ = nullptr;
    bool userSet_ = false;
    SubtreeLoad* load_ = nullptr;
    unsigned retry_ = NoEvent;
};

void SubtreeLoad::onRequestComplete()
{
    if (owner != nullptr) {
        owner->onLoadComplete(this);
        return;
    }
    if (subtree != nullptr)
        subtree->release();
    end();
}

void SubtreeLoad::onRequestError(int code, const WChar* text)
{
    if (owner != nullptr) {
        owner->onLoadError(this, code, text);
        return;
    }
    end();
}

}  // namespace

OidpropSubtreeHelper* NewOidpropSubtreeHelper() { return new OidpropSubtreeHelperImpl(); }

#include "AvAnnot/AvAnnotClient.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "EventApi/EventHelper.h"
#include "ZamtaRequestApi/Request.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <unordered_set>
#include <vector>

static LogFacilityHandle sLog(u"AvAnnotClient");

namespace {

const std::u16string kPrefix = u"valid_";

// The doid of a "valid_<doid>" name; false for other names. A rest that is not a number gives 0.
bool AnnotatedDoid(const StringId& name, u64* doid)
{
    const WChar* text = name.chars();
    if (text == nullptr || std::u16string_view(text).substr(0, kPrefix.size()) != kPrefix)
        return false;
    u64 n = 0;
    for (const WChar* p = text + kPrefix.size(); *p != 0; ++p) {
        if (*p < u'0' || *p > u'9') {
            n = 0;
            break;
        }
        n = n * 10 + static_cast<u64>(*p - u'0');
    }
    *doid = n;
    return true;
}

bool IsOne(const StringId& value)
{
    return value.chars() != nullptr && std::u16string_view(value.chars()) == u"1";
}

class AvAnnotClient1 final : public AvAnnotClient,
                             public PixAvAnnotClient,
                             public PixAccAvatarTrackerUser,
                             public PixOidpropSubtreeUser
{
public:
    ~AvAnnotClient1()
    {
        // A load still running is cancelled; a started one may still write its answer into the
        // slot, so the slot is kept where it stays reachable.
        Load* load = load_;
        dropSubtree();
        if (load != nullptr)
            load->request->cancelRequest();
    }

    void setAvatarTracker(PixAccAvatarTracker* tracker) override { tracker_ = tracker; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        retry_.setQueue(queue);
    }
    void setAvAnnotListener(PixAvAnnotListener* listener) override { listener_ = listener; }
    void setOidpropManager(PixOidpropManager* manager) override { manager_ = manager; }
    void setUrlGenerator(PixUrlGenerate* urls) override { urls_ = urls; }
    void setWindowSpawner(PixOutZamtaWindowSpawner* spawner) override { spawner_ = spawner; }
    void setTransitionManager(PixOutZamtaTransitionManager* transitions) override { transitions_ = transitions; }

    void setRunMode(int mode) override
    {
        if (mode == RunModeOperating && !registered_ && tracker_ != nullptr) {
            tracker_->addAvatarTrackerUser(this);
            registered_ = true;
        }
    }

    void setPilotDoid(u64 doid) override
    {
        if (doid == pilot_)
            return;
        LogWrite(sLog, 4, u"AvAnnotClient::setPilotDoid - pilotDoid from: %llu to %llu.\n",
                 static_cast<unsigned long long>(pilot_), static_cast<unsigned long long>(doid));
        retry_.cancel();
        pilot_ = doid;
        tracked_.clear();
        annotated_.clear();
        dropSubtree();
        if (doid != 0)
            requestSubtree();
    }

    PixAvAnnotClient* avAnnotClient() override { return this; }

    void deleteMe() override
    {
        if (registered_ && tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        delete this;
    }

    // PixAvAnnotClient
    bool hasValidAvAnnot(u64 doid) override { return annotated_.contains(doid); }
    void addAnnotation(u64 doid) override
    {
        if (hasValidAvAnnot(doid))
            open(u"AvAnnotEditView", doid);
        else
            open(u"AvAnnotCreate", doid);
    }
    void editOrViewAnnotation(u64 doid) override { open(u"AvAnnotEditView", doid); }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        tracked_.insert(doid);
        tell(doid, hasValidAvAnnot(doid));
    }
    void onAvatarNoLongerAvailable(u64 doid) override { tracked_.erase(doid); }

    // The load of the pilot's subtree: its own requester and the slot the answer is written to,
    // so that it can outlive a change of pilot (a started load runs to its end); the answer of a
    // load no longer wanted is released, never applied.
    class Load final : public PixRequester
    {
    public:
        explicit Load(AvAnnotClient1* owner) : owner(owner) {}
        void onRequestComplete() override
        {
            if (owner != nullptr) {
                owner->onLoaded(this);
                return;
            }
            if (subtree != nullptr)
                subtree->release();
            std::erase(LeftLoads(), this);
            delete this;
        }
        void onRequestError(int code, const WChar* text) override
        {
            if (owner != nullptr) {
                owner->onLoadFailed(this, code, text);
                return;
            }
            std::erase(LeftLoads(), this);
            delete this;
        }

        AvAnnotClient1* owner;
        PixOidpropSubtree* subtree = nullptr;
        PixTaskRequest* request = nullptr;
    };

    // Loads no longer wanted whose answer may still arrive (kept past the program's end, since a
    // started load may still write into its slot).
    static std::vector<Load*>& LeftLoads()
    {
        static auto* loads = new std::vector<Load*>;
        return *loads;
    }

    void onLoaded(Load* load)
    {
        subtree_ = load->subtree;
        load_ = nullptr;
        delete load;
        if (subtree_ == nullptr) {
            retry_.schedule(AvAnnotRetrySeconds, &AvAnnotClient1::requestSubtree);
            return;
        }
        user_ = subtree_->addUser(this);
        refresh();
    }

    void onLoadFailed(Load* load, int code, const WChar* text)
    {
        LogWrite(sLog, 3, u"AvAnnotClient::onRequestError - error: %u, ErrorMsg: %s.\n", static_cast<u32>(code),
                 text != nullptr ? text : u"");
        load_ = nullptr;
        delete load;
        retry_.schedule(AvAnnotRetrySeconds, &AvAnnotClient1::requestSubtree);
    }

    void refresh()
    {
        annotated_.clear();
        PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
        const u32 count = root != nullptr ? root->numChildren() : 0;
        for (u32 i = 0; i < count; ++i) {
            StringId name;
            PixOidpropNode* node = nullptr;
            u64 doid = 0;
            if (root->getChild(i, &name, &node) && node != nullptr && AnnotatedDoid(name, &doid) && IsOne(node->value()))
                annotated_.insert(doid);
        }
        for (u64 doid : tracked_)
            tell(doid, hasValidAvAnnot(doid));
    }

    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override { LogWrite(sLog, 5, u"AvAnnotClient::onSubtreeFlagsChanged.\n"); }
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId& name) override
    {
        LogWrite(sLog, 5, u"AvAnnotClient::onChildSubtreeAdded - pathRelativeToSubtree: %s.\n", name.chars());
    }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId& name) override
    {
        LogWrite(sLog, 5, u"AvAnnotClient::onChildSubtreeRemoved - pathRelativeToSubtree: %s.\n", name.chars());
    }
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override
    {
        if (subtree != subtree_ || node == nullptr)
            return;
        const StringId name = node->name();
        LogWrite(sLog, 5, u"AvAnnotClient::onNodeValueChanged - name: %s.\n", name.chars());
        u64 doid = 0;
        if (!AnnotatedDoid(name, &doid))
            return;
        const StringId value = node->value();
        if (value.chars() == nullptr)
            return;
        if (IsOne(value))
            annotated_.insert(doid);
        else
            annotated_.erase(doid);
        tell(doid, IsOne(value));
    }
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        if (subtree != subtree_)
            return;
        LogWrite(sLog, 4, u"AvAnnotClient::onSubtreeReleased.\n");
        subtree_->release();
        subtree_ = nullptr;
        user_ = nullptr;
        retry_.schedule(AvAnnotRetrySeconds, &AvAnnotClient1::requestSubtree);
    }

private:
    void tell(u64 doid, bool annotated)
    {
        if (listener_ != nullptr)
            listener_->onAvAnnotFlag(doid, annotated);
    }

    void requestSubtree()
    {
        LogWrite(sLog, 4, u"AvAnnotClient::requestAvatarAvAnnotSubtree for PilotDoid: %llu\n",
                 static_cast<unsigned long long>(pilot_));
        dropSubtree();
        if (manager_ == nullptr || pilot_ == 0)
            return;
        auto* load = new Load(this);
        PixTaskRequest* request = manager_->newGetSubtreeRequest(pilot_, GetStringId(u"/p_annots"), StringIdNull, &load->subtree);
        if (request == nullptr) {
            delete load;
            return;
        }
        if (environment_ != nullptr)
            if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(environment_))
                request = adapter->adaptTaskRequest(request);
        load->request = request;
        load_ = load;
        request->setRequester(load);
        request->startRequest();
    }

    // A started load keeps running to its end; it is left to release what it brings.
    void dropSubtree()
    {
        if (load_ != nullptr) {
            load_->owner = nullptr;
            LeftLoads().push_back(load_);
            load_ = nullptr;
        }
        if (subtree_ != nullptr) {
            subtree_->removeUser(user_);
            subtree_->release();
            subtree_ = nullptr;
            user_ = nullptr;
        }
    }

    void open(const WChar* page, u64 doid)
    {
        StringId url;
        if (urls_ == nullptr || urls_->getUrl(&url, page, static_cast<unsigned long long>(doid)) != Ok) {
            LogWrite(sLog, 3, u"AvAnnotClient: no address for %s\n", page);
            return;
        }
        if (transitions_ != nullptr)
            transitions_->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
        if (spawner_ != nullptr) {
            const std::u16string id = std::u16string(u"") + AsText(doid);
            spawner_->createOrReuseOutZamtaWindowWithId(id.c_str(), u"Zamta_AvAnnot", url.chars(), true);
        }
    }

    static std::u16string AsText(u64 n)
    {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    }

    PixAccAvatarTracker* tracker_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixAvAnnotListener* listener_ = nullptr;
    PixOidpropManager* manager_ = nullptr;
    PixUrlGenerate* urls_ = nullptr;
    PixOutZamtaWindowSpawner* spawner_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    bool registered_ = false;
    u64 pilot_ = 0;
    std::unordered_set<u64> annotated_;
    std::unordered_set<u64> tracked_;
    Load* load_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    EventHelper<AvAnnotClient1> retry_{nullptr, this};
};

}  // namespace

AvAnnotClient* NewAvAnnotClient()
{
    return new AvAnnotClient1;
}

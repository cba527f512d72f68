/*
 * Keeps the set of avatars the pilot has annotated, answers questions from it and opens the
 * matching web page. setPilotDoid() starts the flow: requestSubtree() makes a helper, its load
 * ends in onOidpropSubtreeLoaded(), and refresh() rebuilds annotated_ from the child nodes. Later
 * value changes patch that set one doid at a time and are passed on through tell(). A failed load
 * or a released subtree goes through retry_ back to requestSubtree(). The collaborators have to be
 * set before setRunMode() and setPilotDoid(), because those two use them at once.
 */
#include "AvAnnot/AvAnnotClient.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "EventApi/EventHelper.h"
#include "Oidprop/OidpropSubtreeHelper.h"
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
    // The null test comes first because a string_view must not be built from a null pointer.
    // substr() clamps, so a name shorter than the prefix simply compares unequal.
    if (text == nullptr || std::u16string_view(text).substr(0, kPrefix.size()) != kPrefix)
        return false;
    u64 n = 0;
    // "valid_123" takes n through 1, 12 and 123. "valid_12x" falls back to 0 but still returns
    // true, since true means that the prefix matched.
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
    // The match is exact: "1" counts, while "0", "01" or a null text do not.
    return value.chars() != nullptr && std::u16string_view(value.chars()) == u"1";
}

// One object serves as client, menu face, tracker user, subtree listener and requester. The
// AvAnnotClient destructor is protected and not virtual, so an owner lets go through deleteMe().
class AvAnnotClient1 final : public AvAnnotClient,
                             public PixAvAnnotClient,
                             public PixAccAvatarTrackerUser,
                             public PixOidpropSubtreeHelperListener,
                             public PixRequester
{
public:
    // Gives the helper back while the listener it points to still exists.
    ~AvAnnotClient1() { dropSubtree(); }

    void setAvatarTracker(PixAccAvatarTracker* tracker) override { tracker_ = tracker; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        // retry_ is built with a null queue and gets the real one here, so this belongs before the
        // first load that could fail.
        retry_.setQueue(queue);
    }
    void setAvAnnotListener(PixAvAnnotListener* listener) override { listener_ = listener; }
    void setOidpropManager(PixOidpropManager* manager) override { manager_ = manager; }
    void setUrlGenerator(PixUrlGenerate* urls) override { urls_ = urls; }
    void setWindowSpawner(PixOutZamtaWindowSpawner* spawner) override { spawner_ = spawner; }
    void setTransitionManager(PixOutZamtaTransitionManager* transitions) override { transitions_ = transitions; }

    void setRunMode(int mode) override
    {
        // registered_ keeps a repeated call from adding this user twice. Without a tracker nothing
        // is registered, so the tracker must be set first; another mode does not unregister.
        if (mode == RunModeOperating && !registered_ && tracker_ != nullptr) {
            tracker_->addAvatarTrackerUser(this);
            registered_ = true;
        }
    }

    void setPilotDoid(u64 doid) override
    {
        // The same doid again leaves the running load and the known annotations alone.
        if (doid == pilot_)
            return;
        LogWrite(sLog, 4, u"AvAnnotClient::setPilotDoid - pilotDoid from: %llu to %llu.\n",
                 static_cast<unsigned long long>(pilot_), static_cast<unsigned long long>(doid));
        // A retry left pending would fire for the new pilot, because requestSubtree() reads pilot_
        // at that time, and would throw away the load started below.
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
        // The tracker holds a plain pointer to this object, so it has to forget it before the
        // delete.
        if (registered_ && tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        delete this;
    }

    // PixAvAnnotClient
    bool hasValidAvAnnot(u64 doid) override { return annotated_.contains(doid); }
    void addAnnotation(u64 doid) override
    {
        // Until the load has finished the set is empty, so the create page opens even for an
        // avatar annotated earlier.
        if (hasValidAvAnnot(doid))
            open(u"AvAnnotEditView", doid);
        else
            open(u"AvAnnotCreate", doid);
    }
    void editOrViewAnnotation(u64 doid) override { open(u"AvAnnotEditView", doid); }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        // The answer comes from the set as it stands now. If the subtree is still loading this
        // says no, and refresh() tells the avatar again because it is in tracked_.
        tracked_.insert(doid);
        tell(doid, hasValidAvAnnot(doid));
    }
    void onAvatarNoLongerAvailable(u64 doid) override { tracked_.erase(doid); }

    // The pilot's subtree through a helper of its own: a helper dropped during its load leaves
    // the load to release its answer, which is never applied. The helper retries nothing; this
    // client asks again 10 s after a failure or a release.
    void onRequestComplete() override {}
    void onRequestError(int code, const WChar* text) override
    {
        LogWrite(sLog, 3, u"AvAnnotClient::onRequestError - error: %u, ErrorMsg: %s.\n", static_cast<u32>(code),
                 text != nullptr ? text : u"");
        // helper_ stays in place until the retry, where requestSubtree() drops it. annotated_ is
        // kept as well, so the last known answers hold during the wait.
        subtree_ = nullptr;
        retry_.schedule(AvAnnotRetrySeconds, &AvAnnotClient1::requestSubtree);
    }
    void onOidpropSubtreeLoaded(OidpropSubtreeHelper* helper) override
    {
        // A helper that has been replaced no longer equals helper_, so its late answer for an
        // earlier pilot stops here.
        if (helper != helper_)
            return;
        subtree_ = helper->subtree();
        if (subtree_ == nullptr) {
            retry_.schedule(AvAnnotRetrySeconds, &AvAnnotClient1::requestSubtree);
            return;
        }
        refresh();
    }

    void refresh()
    {
        // Starting from an empty set drops doids whose nodes have gone since the last load. The
        // set is complete before the loop at the end tells anyone.
        annotated_.clear();
        PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
        const u32 count = root != nullptr ? root->numChildren() : 0;
        for (u32 i = 0; i < count; ++i) {
            StringId name;
            PixOidpropNode* node = nullptr;
            u64 doid = 0;
            // The order matters: name and node are read only after getChild() has succeeded and
            // the node is known not to be null.
            if (root->getChild(i, &name, &node) && node != nullptr && AnnotatedDoid(name, &doid) && IsOne(node->value()))
                annotated_.insert(doid);
        }
        for (u64 doid : tracked_)
            tell(doid, hasValidAvAnnot(doid));
    }

    // PixOidpropSubtreeHelperListener
    void onOidpropChildSubtreeAdded(OidpropSubtreeHelper*, const StringId& name) override
    {
        LogWrite(sLog, 5, u"AvAnnotClient::onChildSubtreeAdded - pathRelativeToSubtree: %s.\n", name.chars());
    }
    void onOidpropChildSubtreeRemoved(OidpropSubtreeHelper*, const StringId& name) override
    {
        LogWrite(sLog, 5, u"AvAnnotClient::onChildSubtreeRemoved - pathRelativeToSubtree: %s.\n", name.chars());
    }
    void onOidpropNodeValueChanged(OidpropSubtreeHelper* helper, PixOidpropNode* node) override
    {
        // Changes before the load has finished can be skipped, since refresh() reads the values
        // from the whole tree.
        if (helper != helper_ || subtree_ == nullptr || node == nullptr)
            return;
        const StringId name = node->name();
        LogWrite(sLog, 5, u"AvAnnotClient::onNodeValueChanged - name: %s.\n", name.chars());
        u64 doid = 0;
        if (!AnnotatedDoid(name, &doid))
            return;
        const StringId value = node->value();
        // A node without a value says nothing either way, so the entry stays as it was.
        if (value.chars() == nullptr)
            return;
        if (IsOne(value))
            annotated_.insert(doid);
        else
            annotated_.erase(doid);
        // tracked_ is not consulted here, so the listener also hears about avatars that are not
        // around.
        tell(doid, IsOne(value));
    }
    // The helper gave the subtree back (it is deleted with the next request, not from inside its
    // own notification).
    void onOidpropSubtreeReleased(OidpropSubtreeHelper* helper) override
    {
        // The null test makes a second release a no-op instead of another scheduled retry.
        if (helper != helper_ || subtree_ == nullptr)
            return;
        LogWrite(sLog, 4, u"AvAnnotClient::onSubtreeReleased.\n");
        subtree_ = nullptr;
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
        // Dropping first keeps it to one helper at a time, also when the retry timer makes this
        // call.
        dropSubtree();
        if (manager_ == nullptr || pilot_ == 0)
            return;
        // The helper is fully set up before start() and startRequest(); only the environment's
        // adapter is optional.
        helper_ = NewOidpropSubtreeHelper();
        helper_->setOidpropManager(manager_);
        if (environment_ != nullptr)
            helper_->setTaskRequestAdapter(GetAutoCausalityTaskRequestAdapter(environment_));
        helper_->setSubtree(pilot_, GetStringId(u"/p_annots"), false);
        helper_->setListener(this);
        helper_->setRequester(this);
        helper_->start();
        helper_->startRequest();
    }

    // The helper gives back what it holds; a load it started ends on its own.
    void dropSubtree()
    {
        subtree_ = nullptr;
        if (helper_ != nullptr) {
            OidpropSubtreeHelper* helper = helper_;
            // The member is cleared before deleteMe(), so a notification sent from inside that
            // call fails the helper != helper_ test and changes nothing.
            helper_ = nullptr;
            helper->deleteMe();
        }
    }

    void open(const WChar* page, u64 doid)
    {
        StringId url;
        // The cast gives the variable argument the type that a %llu in the page's mapping expects.
        // A failure returns before the transition request, so the client state is not changed for
        // a page that cannot open.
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
        // Decimal digits are plain ASCII, so widening them one by one gives valid UTF-16.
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
    // Doids whose node read "1" at the last load or in a change since then.
    std::unordered_set<u64> annotated_;
    // Avatars reported since the last change of pilot and not yet gone; refresh() tells these.
    std::unordered_set<u64> tracked_;
    // Owned, given back with deleteMe(), and compared in the callbacks to recognise the current
    // load.
    OidpropSubtreeHelper* helper_ = nullptr;
    // Borrowed from helper_; it is set from a finished load until a release, an error or a drop.
    PixOidpropSubtree* subtree_ = nullptr;
    EventHelper<AvAnnotClient1> retry_{nullptr, this};
};

}  // namespace

AvAnnotClient* NewAvAnnotClient()
{
    return new AvAnnotClient1;
}

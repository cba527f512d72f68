/*
 * Loads a pilot's preference subtree, answers reads from it with registered defaults behind it,
 * sends writes as update requests and passes changes on to listeners. setPilotDoid starts the
 * load; its completion sets the tree and the loaded flag, then reports readiness and the values. A
 * write leaves local state alone: it goes to the subtree through a ClientPreferencesManagerUpdate,
 * and the new value returns through onNodeValueChanged. Requests may end inside startRequest, so
 * the state they need is stored before each start.
 */
#include "Settings/ClientPreferencesManager.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <list>
#include <memory>
#include <vector>

namespace {

LogFacilityHandle sLog(u"ClientPreferences");

inline unsigned long long Ull(u64 value) { return value; }

class ClientPreferencesManager;

// One registered listener. The watch keeps a pointer to this object, so it must not move; the
// manager's list holds it through a unique_ptr.
struct NotifyEntry final : FidTerminationWatch::Context
{
    NotifyEntry(ClientPreferencesManager* owner, PixClientPreferencesNotify* notify) : owner(owner), notify(notify)
    {
        watch.setContext(this);
        watch.watch(notify);
    }
    ~NotifyEntry() { watch.watch(nullptr); }
    void onWatchedFidTerminated() override;

    ClientPreferencesManager* owner;
    PixClientPreferencesNotify* notify;
    FidTerminationWatch watch;
};

// One write in flight: removes itself from its manager when its request ends.
class ClientPreferencesManagerUpdate final : public PixRequester
{
public:
    explicit ClientPreferencesManagerUpdate(ClientPreferencesManager* owner) : owner_(owner) {}
    // Destroying an update that is still running cancels it, which is how stopOperating ends the
    // writes in flight.
    ~ClientPreferencesManagerUpdate()
    {
        if (request_ != nullptr)
            request_->cancelRequest();
    }
    void start(PixTaskRequest* request)
    {
        request_ = request;
        request->setRequester(this);
        // Must stay the last statement: if the request ends inside this call, dropUpdate has
        // already destroyed this object.
        request->startRequest();
    }
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

private:
    ClientPreferencesManager* owner_;
    PixTaskRequest* request_ = nullptr;
};

// The load request reports straight to this object, while each write has its own requester, so
// several writes can run at the same time.
class ClientPreferencesManager final : public PoxClientPreferencesManager,
                                       public PixClientPreferencesManager,
                                       public PixOidpropSubtreeUser,
                                       public PixRequester
{
public:
    // The class is final, so the virtual call from the destructor reaches this version.
    ~ClientPreferencesManager() override { clearConfiguredState(); }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setOidpropManager(PixOidpropManager* manager) override { oidprops_ = manager; }
    void setPilotDoid(u64 doid) override;
    PixClientPreferencesManager* clientPreferencesManager() override { return this; }

    void startOperating() override
    {
        // A manager given through setOidpropManager beforehand wins over the environment's.
        if (oidprops_ == nullptr && environment_ != nullptr)
            oidprops_ = GetOidpropManager(environment_);
    }
    // Defaults and listeners are dropped too, and no onPreferencesReady(false) is sent. Both have
    // to be registered again afterwards.
    void stopOperating() override
    {
        updates_.clear();
        defaults_.clear();
        cancelLoad();
        notifies_.clear();
        forgetTree();
    }
    void clearConfiguredState() override
    {
        stopOperating();
        oidprops_ = nullptr;
        doid_ = 0;
        environment_ = nullptr;
    }

    // --- PixClientPreferencesManager -----------------------------------------------------------
    void setPreference(const StringId& name, const StringId& value) override;
    void setIntegerPreference(const StringId& name, int value) override
    {
        WChar text[256];
        SnprintfU(text, 256, u"%d", value);
        setPreference(name, GetStringId(text));
    }
    u32 integerPreference(const StringId& name) override
    {
        const StringId value = preference(name);
        if (value.isNull())
            return 0;
        u32 number = 0;
        // "12abc" goes 1, 12 and stops at the "a". "-4" stops at the minus and gives 0. A number
        // beyond 32 bits wraps.
        for (const WChar* p = value.chars(); *p >= u'0' && *p <= u'9'; ++p)
            number = number * 10 + static_cast<u32>(*p - u'0');
        return number;
    }
    // A node without a value counts as absent, so the default still applies to it.
    StringId preference(const StringId& name) override
    {
        const StringId stored = treeValue(name);
        if (!stored.isNull())
            return stored;
        for (const auto& [key, value] : defaults_)
            if (key == name)
                return value;
        return StringId();
    }
    // Replacing in place keeps each name once in defaults_, at its first position. Listeners hear
    // of the default while the tree has no value for the name: with voice=12abc in the tree, a
    // default voice=1 is stored silently.
    void setPreferenceDefault(const StringId& name, const StringId& value) override
    {
        bool replaced = false;
        for (auto& entry : defaults_)
            if (entry.first == name) {
                entry.second = value;
                replaced = true;
            }
        if (!replaced)
            defaults_.push_back({name, value});
        if (treeValue(name).isNull())
            tellAll(name, value, 2);
    }
    void setIntegerPreferenceDefault(const StringId& name, int value) override
    {
        WChar text[256];
        SnprintfU(text, 256, u"%d", value);
        setPreferenceDefault(name, GetStringId(text));
    }
    void addClientPreferencesNotify(PixClientPreferencesNotify* notify) override;
    void removeClientPreferencesNotify(PixClientPreferencesNotify* notify) override
    {
        notifies_.remove_if([&](const std::unique_ptr<NotifyEntry>& e) { return e->notify == notify; });
    }
    bool preferencesLoaded() override { return loaded_; }

    // --- the load request ----------------------------------------------------------------------
    void onRequestComplete() override;
    // loaded_ is still false from forgetTree, so reads go on using the defaults and setPreference
    // keeps turning writes away.
    void onRequestError(int code, const WChar* text) override
    {
        load_ = nullptr;
        ZLOG(sLog, 3, u"ClientPreferencesManager::onRequestError Doid: %llu, Errorcode: %u, Message: %s.\n", Ull(doid_),
             static_cast<unsigned>(code), text != nullptr ? text : u"");
    }

    // --- PixOidpropSubtreeUser ----------------------------------------------------------------
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    // Runs for the manager's own writes as well as for changes made elsewhere. A change at
    // "ui/color" has "ui" as its parent, not the root, and is not reported.
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override
    {
        // Preferences are the root's children.
        if (subtree == tree_ && node != nullptr && node->parent() == tree_->rootNode())
            tellAll(node->name(), node->value(), 2);
    }
    // The subtree is going away by itself, so the pointers are just dropped, without the
    // removeUser and release that forgetTree does.
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        if (subtree == tree_) {
            tree_ = nullptr;
            user_ = nullptr;
            loaded_ = false;
        }
    }

    u64 doid() const { return doid_; }
    void dropUpdate(ClientPreferencesManagerUpdate* update)
    {
        updates_.remove_if([&](const std::unique_ptr<ClientPreferencesManagerUpdate>& u) { return u.get() == update; });
    }

    void dropNotify(NotifyEntry* entry)
    {
        notifies_.remove_if([&](const std::unique_ptr<NotifyEntry>& e) { return e.get() == entry; });
    }

private:
    // Null stands for no tree, no such child or a child without a value; callers fall back to the
    // default in all three cases.
    StringId treeValue(const StringId& name)
    {
        if (tree_ == nullptr || name.isNull())
            return StringId();
        PixOidpropNode* child = tree_->rootNode()->child(name);
        return child != nullptr ? child->value() : StringId();
    }
    // The root's valued children in the tree's order.
    std::vector<std::pair<StringId, StringId>> treeValues()
    {
        std::vector<std::pair<StringId, StringId>> out;
        if (tree_ == nullptr)
            return out;
        PixOidpropNode* root = tree_->rootNode();
        StringId name;
        PixOidpropNode* child = nullptr;
        // getChild returns false past the last child, which ends the loop. The result is a copy,
        // so a listener that changes the tree while being told does not disturb the caller's walk.
        for (u32 i = 0; root->getChild(i, &name, &child); ++i) {
            const StringId value = child != nullptr ? child->value() : StringId();
            if (!value.isNull())
                out.push_back({name, value});
        }
        return out;
    }
    template <class F>
    void forEachNotify(F call)
    {
        // The calls run over a copy because a listener may add or remove listeners from its
        // callback. Before each call the live list is searched again: one that was removed or
        // whose domain ended meanwhile is skipped, and one added meanwhile waits for the next
        // round.
        std::vector<PixClientPreferencesNotify*> targets;
        for (const auto& entry : notifies_)
            targets.push_back(entry->notify);
        for (PixClientPreferencesNotify* notify : targets) {
            bool listed = false;
            for (const auto& entry : notifies_)
                listed = listed || entry->notify == notify;
            if (listed)
                FidGuardedCall(notify, [&] { call(notify); });
        }
    }
    void tellAll(const StringId& name, const StringId& value, int reason)
    {
        forEachNotify([&](PixClientPreferencesNotify* n) { n->onPreferenceChanged(name, value, reason); });
    }
    void cancelLoad()
    {
        if (load_ != nullptr) {
            PixTaskRequest* load = load_;
            // Cleared before the cancel, so a call back into this object finds no load to cancel
            // twice.
            load_ = nullptr;
            load->cancelRequest();
        }
    }
    void forgetTree()
    {
        if (tree_ != nullptr) {
            PixOidpropSubtree* tree = tree_;
            // Cleared before removeUser and release, so an onSubtreeReleased arriving from either
            // no longer matches tree_.
            tree_ = nullptr;
            if (user_ != nullptr)
                tree->removeUser(user_);
            user_ = nullptr;
            tree->release();
        }
        loaded_ = false;
    }

    PixEnvironment* environment_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    u64 doid_ = 0;
    PixOidpropSubtree* tree_ = nullptr;
    // Filled in through the load request and moved to tree_ when that completes.
    PixOidpropSubtree* loading_ = nullptr;
    OidpropUserId user_ = nullptr;
    bool loaded_ = false;
    PixTaskRequest* load_ = nullptr;
    std::list<std::unique_ptr<NotifyEntry>> notifies_;
    std::list<std::unique_ptr<ClientPreferencesManagerUpdate>> updates_;
    std::vector<std::pair<StringId, StringId>> defaults_;
};

void NotifyEntry::onWatchedFidTerminated()
{
    // Destroys this entry, so nothing may follow.
    owner->dropNotify(this);
}

void ClientPreferencesManagerUpdate::onRequestComplete()
{
    // Cleared first, since dropUpdate runs the destructor, which would otherwise cancel a request
    // that has already ended.
    request_ = nullptr;
    owner_->dropUpdate(this);
}

void ClientPreferencesManagerUpdate::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 3, u"ClientPreferencesManagerUpdate::onRequestError Doid: %llu, Errorcode: %u, Message: %s.\n",
         Ull(owner_->doid()), static_cast<unsigned>(code), text != nullptr ? text : u"");
    owner_->dropUpdate(this);
}

// A repeated doid is ignored and starts no second load. Any other value drops the old tree and
// load and reports unready, even if nothing was loaded before. Doid 0 stops there.
void ClientPreferencesManager::setPilotDoid(u64 doid)
{
    if (doid == doid_)
        return;
    doid_ = doid;
    forgetTree();
    cancelLoad();
    forEachNotify([](PixClientPreferencesNotify* n) { n->onPreferencesReady(false); });
    if (doid == 0 || oidprops_ == nullptr)
        return;
    loading_ = nullptr;
    PixTaskRequest* request = oidprops_->newGetSubtreeRequest(doid, GetStringId(PreferencesSubtreeName), StringId(), &loading_);
    if (request == nullptr)
        return;
    if (PixTaskRequestAdapter* adapter = environment_ != nullptr ? GetAutoCausalityTaskRequestAdapter(environment_) : nullptr)
        request = adapter->adaptTaskRequest(request);
    // Set before the start: a load that ends inside startRequest clears load_, and assigning it
    // afterwards would bring back a dead pointer.
    load_ = request;
    request->setRequester(this);
    request->startRequest();
}

void ClientPreferencesManager::onRequestComplete()
{
    load_ = nullptr;
    tree_ = loading_;
    loading_ = nullptr;
    if (tree_ == nullptr)
        return;
    user_ = tree_->addUser(this);
    loaded_ = true;
    // preferencesLoaded already answers true when listeners hear this. Defaults are not repeated,
    // as listeners heard them on joining or when they were registered.
    forEachNotify([](PixClientPreferencesNotify* n) { n->onPreferencesReady(true); });
    for (const auto& [name, value] : treeValues())
        tellAll(name, value, 0);
}

// Adding a listener twice has no effect. A new one first gets the tree's values, then the defaults
// the tree does not override. It gets no onPreferencesReady here and has to ask preferencesLoaded.
void ClientPreferencesManager::addClientPreferencesNotify(PixClientPreferencesNotify* notify)
{
    for (const auto& entry : notifies_)
        if (entry->notify == notify)
            return;
    notifies_.push_back(std::make_unique<NotifyEntry>(this, notify));
    if (loaded_)
        for (const auto& entry : treeValues())
            FidGuardedCall(notify, [&] { notify->onPreferenceChanged(entry.first, entry.second, 1); });
    for (const auto& entry : defaults_)
        if (treeValue(entry.first).isNull())
            FidGuardedCall(notify, [&] { notify->onPreferenceChanged(entry.first, entry.second, 1); });
}

// A write before the load has finished is logged and dropped, not queued for later.
void ClientPreferencesManager::setPreference(const StringId& name, const StringId& value)
{
    if (!loaded_ || load_ != nullptr || tree_ == nullptr) {
        ZLOG(sLog, 3,
             u"ClientPreferencesManager::setPreference name %s, value %s is failing because we have not loaded the oidprop tree yet.\n",
             name.chars(), value.isNull() ? u"" : value.chars());
        return;
    }
    // The subtree reports the stored value back to its users.
    OidpropUpdate update;
    update.type = 2;
    update.path = name;
    update.value = value;
    PixTaskRequest* request = tree_->newUpdateRequest(&update, 1);
    if (request != nullptr) {
        if (PixTaskRequestAdapter* adapter = environment_ != nullptr ? GetAutoCausalityTaskRequestAdapter(environment_) : nullptr)
            request = adapter->adaptTaskRequest(request);
        // Listed before it starts, because an update that ends at once looks for itself in this
        // list.
        updates_.push_back(std::make_unique<ClientPreferencesManagerUpdate>(this));
        updates_.back()->start(request);
    }
    // Logged even when no request was made: it records the attempt, not a success.
    ZLOG(sLog, 5, u"ClientPreferencesManager::setPreference name %s, value %s attempt.\n", name.chars(),
         value.isNull() ? u"" : value.chars());
}

}  // namespace

PoxClientPreferencesManager* NewClientPreferencesManager()
{
    return ZAMTA_NEW_TAG("ClientPreferencesManager", SystemNew, false) ClientPreferencesManager;
}

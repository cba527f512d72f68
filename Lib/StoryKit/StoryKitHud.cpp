// The avatar HUD helper of a story and the card table's 2-D translator.
#include "StoryKit/StoryKitHud.h"

#include "StoryKit/StoryKit.h"
#include "StoryKit/StoryKitScriptFaces.h"
#include "StoryKit/StoryKitScriptList.h"

#include "StoryKit/StoryKitPropertyText.h"
#include "StoryKit/StoryKitTaskHeld.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fiber/Scheduler.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "Pob/MemberTask.h"
#include "Script/PixScriptEngine.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"StoryKit");

inline unsigned long long Ull(u64 v) { return v; }

StringId Format(const WChar* format, const auto&... args) { return StoryKitFormat(format, args...); }
std::u16string Text(const StringId& id) { return StoryKitText(id); }

OidpropUpdate SetValue(const StringId& path, const StringId& value, bool recursive = false)
{
    return StoryKitSetValue(path, value, recursive);
}

// Starts a request that nobody waits for: with no requester set, the outcome is not reported back
// to this code. Null is accepted, so callers can pass the result of a request factory straight in.
void Start(PixTaskRequest* r)
{
    if (r == nullptr) return;
    r->setRequester(nullptr);
    r->startRequest();
}

// ---------------------------------------------------------------- the avatar HUD helper

class StoryKitAvatarHudHelper final : public PoxStoryKitAvatarHudHelper,
                                      public PixStoryKitAvatarHudState,
                                      public PixOidpropSubtreeUser,
                                      public PiEventHandler,
                                      public StoryKitTaskHeld<StoryKitAvatarHudHelper>
{
public:
    // The state handed out is the helper itself, so it lives only as long as the helper does.
    PixStoryKitAvatarHudState* hudState() override { return this; }
    // Caches the adapter and the event queue along with the environment, and a null environment
    // clears both. It has to run before addListener, which queues the first notice only when a
    // queue is known.
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        adapter_ = env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(env_) : nullptr;
        queue_ = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
    }
    void setStoryKitPoid(u64 poid) override { story_ = poid; }
    void setHudName(const StringId& name) override { hudName_ = name; }
    void setHudId(const StringId& id) override { hudId_ = id; }
    void setAvatarDoid(u64 doid) override { avatar_ = doid; }
    void setTaskService(PixScheduler* scheduler) override { tasks_ = scheduler; }
    void activate(PixFiber* fiber) override;
    void deactivate(PixFiber* fiber) override;
    u64 avatarDoid() override { return avatar_; }
    // Listeners are forgotten and the queued event is withdrawn before deletion is requested, so
    // no first notice goes out for a helper that is on its way out.
    void deleteMe() override
    {
        listeners_.clear();
        if (pending_ != EventIdNull && queue_ != nullptr) queue_->removeEvent(pending_);
        pending_ = EventIdNull;
        deleteWhenFree();
    }

    // --- PixStoryKitAvatarHudState ---
    bool isReady() override { return private_ != nullptr; }
    // Adding the same listener twice has no effect. A new one starts with the flag false, meaning
    // that it still has its first notice to come.
    void addListener(PixStoryKitAvatarHudStateListener* listener) override
    {
        for (const auto& l : listeners_)
            if (l.first == listener) return;
        listeners_.emplace_back(listener, false);
        // One event serves the listeners that are waiting: if three are added before it fires,
        // only the first call queues it and onEvent then notifies all three.
        if (pending_ == EventIdNull && queue_ != nullptr) pending_ = queue_->addEventWithDelay(this, 0);
    }
    void removeListener(PixStoryKitAvatarHudStateListener* listener) override
    {
        std::erase_if(listeners_, [listener](const auto& l) { return l.first == listener; });
    }
    // Returns null until activate has fetched the private subtree, so callers must cope with null.
    // Without an adapter the plain request is returned instead.
    PixTaskRequest* newPrivateStateRequest(const OidpropUpdate* records, int count) override
    {
        if (private_ == nullptr) return nullptr;
        PixTaskRequest* r = private_->newUpdateRequest(records, count);
        return r != nullptr && adapter_ != nullptr ? adapter_->adaptTaskRequest(r) : r;
    }

    // --- the avatar's HUD list ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    // Watches for the avatar's entry for this HUD being emptied by someone else and puts it back.
    // Other nodes of the list are ignored; the entry is recognised either by its name within the
    // list or by its full path.
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override
    {
        if (subtree != list_ || node == nullptr) return;
        if (Text(node->nameRelativeToSubtree()) != Text(entryName()) && Text(node->fullName()) != Text(entryPath_)) return;
        const StringId v = node->value();
        // A value with text in it means that the entry still stands, so writing a non-empty HUD
        // name from updateHud does not set off another refresh.
        if (!v.isNull() && v.chars()[0] != 0) return;
        ZLOG(sLog, 4, u"StoryKitAvatarHudHelper[story=%llu,av=%llu]::onNodeValueChanged: starting request to refresh avatar "
                      u"hud state\n",
             Ull(story_), Ull(avatar_));
        // Must be set before the fiber starts, because updateHud returns at once when nothing is
        // marked for pushing.
        needPush_ = true;
        // Iterates over a copy, because a callback may add or remove listeners and that would
        // invalidate iterators into listeners_. The notice goes to each of them, whether or not it
        // has had its first one.
        for (const auto& l : std::vector<std::pair<PixStoryKitAvatarHudStateListener*, bool>>(listeners_))
            l.first->onAvatarHudStateChanged(1);
        // The push waits on a request and so needs a fiber, which this callback does not have.
        // With no scheduler set, the listeners are still told but the entry is not rewritten from
        // here.
        if (tasks_ != nullptr) Start(tasks_->newFiber(NewMemberTask(this, &StoryKitAvatarHudHelper::updateHud)));
    }
    void onSubtreeReleased(PixOidpropSubtree*) override {}

    // --- the listeners' first notice ---
    void onEvent(unsigned) override
    {
        // Cleared first, so that a later addListener can queue a new event.
        pending_ = EventIdNull;
        // While there is no private state the flags stay false, and the listeners remain due for
        // their first notice when a later event runs.
        if (private_ == nullptr) return;
        for (auto& l : listeners_)
            if (!l.second) {
                // Marked before the call, so each listener gets this notice once. The loop runs
                // over the live vector, so a callback made from here must not add or remove
                // listeners.
                l.second = true;
                l.first->onAvatarHudStateChanged(1);
            }
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"StoryKitAvatarHudHelper");
        return n;
    }

private:
    // Key of this HUD in the avatar's list: story 12 with id "x" gives "12_x". The story number
    // keeps equal HUD ids of different stories apart.
    StringId entryName() const { return Format(u"%llu_%s", Ull(story_), hudId_.isNull() ? u"" : hudId_.chars()); }
    // Gets a subtree once and keeps it: a pointer that is already set counts as success, so
    // activate can be repeated after a partial failure. The result goes to a local first, and the
    // caller's pointer changes only when the request completed and delivered something.
    bool fetch(PixFiber* fiber, u64 oid, const StringId& name, PixOidpropSubtree** out)
    {
        if (*out != nullptr) return true;
        PixOidpropManager* manager = env_ != nullptr ? GetOidpropManager(env_) : nullptr;
        PixOidpropSubtree* got = nullptr;
        PixTaskRequest* r = manager != nullptr ? manager->newGetOrMakeSubtreeRequest(oid, name, StringId(), &got) : nullptr;
        if (r == nullptr || fiber->wait(r) != WaitResultCompleted || got == nullptr) return false;
        *out = got;
        return true;
    }
    // Writes the avatar's entry and the locator of the public HUD data in one request. For story
    // 12 and id "x", "12_x" gets the HUD name and "12_x/public" gets "12:/n_huds/n_x", the same
    // subtree that a translator with that story and id opens in startOperating.
    WaitResult updateHud(PixFiber* fiber)
    {
        ZLOG(sLog, 4, u"StoryKitAvatarHudHelper[story=%llu,av=%llu]::updateHud: needPushAvatarHudState_ = %d", Ull(story_),
             Ull(avatar_), needPush_ ? 1 : 0);
        // The list can be gone by the time a fiber started from onNodeValueChanged gets to run,
        // since deactivate may have released it.
        if (!needPush_ || list_ == nullptr) return WaitResultCompleted;
        const StringId entry = entryName();
        const OidpropUpdate records[2] = {
            SetValue(entry, hudName_),
            SetValue(Format(u"%s/%s", entry.chars(), u"public"),
                     Format(u"%llu:/%s/n_%s", Ull(story_), u"n_huds", hudId_.isNull() ? u"" : hudId_.chars())),
        };
        PixTaskRequest* r = list_->newUpdateRequest(records, 2);
        const WaitResult result = r != nullptr ? fiber->wait(r) : WaitResultFailed;
        // Cleared only on success, so a failed or cancelled push stays marked as outstanding.
        if (result == WaitResultCompleted) needPush_ = false;
        return result;
    }
    // A slash would split one name into two path elements, and a colon separates the object number
    // from the path in a locator such as "12:/n_huds/n_x".
    static bool Unsafe(const StringId& text)
    {
        const std::u16string t = Text(text);
        return t.find(u'/') != std::u16string::npos || t.find(u':') != std::u16string::npos;
    }

    u64 story_ = 0;
    u64 avatar_ = 0;
    StringId hudId_;
    StringId hudName_;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixScheduler* tasks_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    // Id of the queued first-notice event, or EventIdNull when none is queued.
    unsigned pending_ = EventIdNull;
    // The avatar's private data for this HUD; isReady reports whether it is held.
    PixOidpropSubtree* private_ = nullptr;
    // The avatar's list of HUDs, which holds this HUD's entry and is the subtree subscribed to.
    PixOidpropSubtree* list_ = nullptr;
    // Held from activate until deactivate, which releases it before anything else; its contents
    // are not read here.
    PixOidpropSubtree* valid_ = nullptr;
    OidpropUserId subscription_ = nullptr;
    StringId entryPath_;
    bool active_ = false;
    bool needPush_ = false;
    // Listeners, not owned, each with a flag that turns true once it has had its first notice.
    std::vector<std::pair<PixStoryKitAvatarHudStateListener*, bool>> listeners_;
};

// Fetches the private data, the list and the validity subtree in that order, then pushes the
// entry. A failure at any step returns with the earlier subtrees still held; a later call picks up
// from there, and deactivate releases them.
void StoryKitAvatarHudHelper::activate(PixFiber* fiber)
{
    // The name and the id become path elements in the avatar's own properties.
    if (Unsafe(hudName_) || Unsafe(hudId_) || hudId_.isNull()) {
        ZLOG(sLog, 2,
             u"StoryKitAvatarHudHelper[story=%llu,av=%llu]::activate: HUD name '%s' or id '%s' is not a property name, no "
             u"HUD",
             Ull(story_), Ull(avatar_), hudName_.isNull() ? u"" : hudName_.chars(), hudId_.isNull() ? u"" : hudId_.chars());
        return;
    }
    // The fetches below wait, and the id could be set anew meanwhile; the copy keeps the paths
    // built here on one id.
    const StringId id = hudId_;
    u64 oid = 0;
    StringId name;
    // For avatar 7, story 12 and id "x" the locator is "7:/p_huds/n_huds/12_x/n_private", split
    // here into the object number and name that fetch takes.
    if (!OidpropSplitLocatorIntoOidAndName(
            Format(u"%llu:/%s/%llu_%s/%s", Ull(avatar_), u"p_huds/n_huds", Ull(story_), id.chars(), u"n_private"), &oid,
            &name) ||
        !fetch(fiber, oid, name, &private_))
        return;
    if (!fetch(fiber, avatar_, Format(u"/%s", u"p_huds/n_huds"), &list_)) return;
    // Guarded so that a repeated activate does not subscribe a second time.
    if (subscription_ == nullptr) subscription_ = list_->addUser(this);
    entryPath_ = Format(u"/%s/%llu_%s", u"p_huds/n_huds", Ull(story_), id.chars());
    if (!fetch(fiber, avatar_, Format(u"/%s/%llu_%s/%s", u"p_huds/n_huds", Ull(story_), id.chars(), u"n_valid"), &valid_))
        return;
    active_ = true;
    needPush_ = true;
    // Runs on the caller's fiber, so activate returns only after the push has ended. The result is
    // dropped; needPush_ tells whether the push is still owed.
    updateHud(fiber);
}

// Undoes activate in stages. The list and the private data are let go only after the close has
// completed, so a failed or cancelled close returns early and a later call can try it again.
void StoryKitAvatarHudHelper::deactivate(PixFiber* fiber)
{
    // Here and below the member is cleared before release is called, so nothing that runs during
    // the release can pick up the old pointer.
    if (PixOidpropSubtree* v = valid_) {
        valid_ = nullptr;
        v->release();
    }
    if (list_ != nullptr) {
        // Unsubscribed before the close, so that the helper does not react to changes it makes
        // itself.
        if (subscription_ != nullptr) list_->removeUser(subscription_);
        subscription_ = nullptr;
        const OidpropUpdate close = SetValue(Format(u"%s/%s", entryName().chars(), u"public"), StringIdNull, true);
        PixTaskRequest* r = list_->newUpdateRequest(&close, 1);
        // A request that could not be made counts as cancelled: it ends the call without a log
        // line, but still keeps the list for another attempt.
        const WaitResult result = r != nullptr ? fiber->wait(r) : WaitResultCanceled;
        if (result == WaitResultFailed) {
            int code = 0;
            ZLOG(sLog, 2, u"Could not close hud: %s\n", fiber->lastError(&code).text());
            // The failure has been logged and is settled here, so the fiber should not carry the
            // error on to its next step.
            fiber->clearError();
            return;
        }
        if (result != WaitResultCompleted) return;
        PixOidpropSubtree* l = list_;
        list_ = nullptr;
        l->release();
    }
    // Also reached directly when activate got the private data but not the list.
    if (PixOidpropSubtree* p = private_) {
        private_ = nullptr;
        p->release();
    }
    active_ = false;
}

// ---------------------------------------------------------------- the 2-D translator

constexpr u32 MessageRing = 12;
// Event slots run from 0 to 7; once all are filled, the next event replaces the one with the
// smallest serial.
constexpr u32 EventRing = 8;

class StoryKitGame2dTranslator;

// One avatar HUD the translator writes the private state of.
struct HudEntry final : public PixStoryKitAvatarHudStateListener
{
    HudEntry(StoryKitGame2dTranslator* t, PixStoryKitAvatarHudState* s, u32 message, u32 event)
        : translator(t), state(s), firstMessage(message), firstEvent(event)
    {
    }
    void onAvatarHudStateChanged(int flag) override;

    // Neither pointer is owned. The translator deletes its entries, and the state must outlive the
    // entry because removal still calls into it.
    StoryKitGame2dTranslator* translator;
    PixStoryKitAvatarHudState* state;
    // Serials of the first message and first event meant for this avatar, fixed when the entry is
    // made and sent by updateAvatarInfo.
    u32 firstMessage;
    u32 firstEvent;
};

class StoryKitGame2dTranslator final : public PoxStoryKitGame2dTranslator,
                                       public PixStoryEventProcessor,
                                       public PixStoryKitGameTableListener,
                                       public PixRequester
{
public:
    StoryKitGame2dTranslator() { setAllowRefCountedDelete(true); }
    // Detaches the entries from their HUD states, which would otherwise keep pointers to deleted
    // listeners.
    ~StoryKitGame2dTranslator() override { dropEntries(); }

    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setStoryKitPoid(u64 poid) override { story_ = poid; }
    PixStoryKitGameTableListener* tableListener() override { return this; }
    void setHudId(const StringId& id) override { hudId_ = id; }
    void setResource(const StringId& resource) override { resource_ = resource; }
    // Keeps one entry per avatar, so a second state for the same avatar is ignored. The entry
    // starts from the serials noted at the start of the latest story event, not from the current
    // ones.
    void addAvatarHudState(PixStoryKitAvatarHudState* state) override
    {
        if (state == nullptr || entry(state->avatarDoid()) != nullptr) return;
        entries_.push_back(new HudEntry(this, state, messageAtStart_, eventAtStart_));
        state->addListener(entries_.back());
        translateTable();
    }
    void removeAvatarHudState(PixStoryKitAvatarHudState* state) override
    {
        // Found by avatar, so the state passed in need not be the registered one; the listener is
        // taken off the state that the entry holds.
        HudEntry* e = state != nullptr ? entry(state->avatarDoid()) : nullptr;
        if (e == nullptr) return;
        e->state->removeListener(e);
        std::erase(entries_, e);
        delete e;
    }
    void setGameTable(PixZsStoryKitGameTable* table) override { table_ = table; }
    PixStoryEventProcessor* storyEventProcessor() override { return this; }
    void setScriptEngine(PixScriptEngine* engine) override { scriptEngine_ = engine; }

    // Asks for the story's public HUD subtree, "/n_huds/n_x" for id "x". The call returns before
    // the subtree is there, and table updates and messages are not written until onRequestComplete
    // has set subtree_.
    void startOperating() override
    {
        ZLOG(sLog, 4, u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::startOperating: ", Ull(story_), hudText());
        manager_ = env_ != nullptr ? GetOidpropManager(env_) : nullptr;
        adapter_ = env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(env_) : nullptr;
        if (manager_ == nullptr) return;
        PixTaskRequest* r = manager_->newGetOrMakeSubtreeRequest(story_, Format(u"/%s/n_%s", u"n_huds", hudText()),
                                                                 StringId(), &fetched_);
        if (r == nullptr) return;
        if (adapter_ != nullptr) r = adapter_->adaptTaskRequest(r);
        // Stored after adapting, so stopOperating cancels the request that was really started, and
        // before starting, so a completion that arrives during startRequest is not overwritten by
        // a stale pointer.
        request_ = r;
        r->setRequester(this);
        r->startRequest();
    }
    void stopOperating() override
    {
        ZLOG(sLog, 4, u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::stopOperating: ", Ull(story_), hudText());
        // Cancels a fetch still under way, then lets go of the subtree, after which send and
        // translateTable do nothing, and finally drops the avatar entries.
        if (PixTaskRequest* r = request_) {
            request_ = nullptr;
            r->cancelRequest();
        }
        if (PixOidpropSubtree* s = subtree_) {
            subtree_ = nullptr;
            s->release();
        }
        dropEntries();
    }

    void onRequestComplete() override
    {
        request_ = nullptr;
        // Publishes the subtree to the rest of the class. The table is not written here; that
        // happens at the next onEventComplete or addAvatarHudState.
        subtree_ = fetched_;
        fetched_ = nullptr;
        if (subtree_ != nullptr) subtree_->setFlags(8);
    }
    void onRequestError(int, const WChar*) override { request_ = nullptr; }

    // --- table listener ---
    void onTableChanged(PixZsStoryKitGameTable*) override {}
    void onMessage(PixZsStoryKitGameTable*, const WChar* text) override;
    void onCardsMoved(PixZsStoryKitGameTable*, PixZsStoryKitCardsetMove*) override {}
    // Card moves are not translated one by one; the whole table is written once the event is
    // complete. The updates are started without waiting, so there is no request to hand back.
    PixTaskRequest* onEventComplete(PixZsStoryKitGameTable*) override
    {
        translateTable();
        return nullptr;
    }

    // --- story events ---
    int onPreProcessStoryEvent(PixFiber*, PixZsStoryEvent*, const ScriptValue&) override
    {
        // Lets a HUD added during an event include that event's messages. If the next serial is 5
        // and the event writes messages 5 and 6 before the HUD is added, its first message is 5,
        // not 7.
        messageAtStart_ = messageSerial_;
        eventAtStart_ = eventSerial_;
        return 0;
    }
    int onPostProcessStoryEvent(PixFiber*, PixZsStoryEvent* event, const ScriptValue& response) override;

    void updateAvatarInfo(u64 avatar);

private:
    const WChar* hudText() const { return hudId_.isNull() ? u"" : hudId_.chars(); }
    HudEntry* entry(u64 avatar)
    {
        for (HudEntry* e : entries_)
            if (e->state->avatarDoid() == avatar) return e;
        return nullptr;
    }
    void dropEntries()
    {
        // The member list is emptied first, so entry() cannot return an entry that is being torn
        // down.
        std::vector<HudEntry*> entries;
        entries.swap(entries_);
        for (HudEntry* e : entries) {
            e->state->removeListener(e);
            delete e;
        }
    }
    template <class T>
    std::vector<T*> listOf(const ScriptValue& list)
    {
        return StoryKitTypedList<T>(scriptEngine_, list, StoryKitBoundName<T>());
    }
    std::vector<PixZsStoryKitCard*> cards(PixZsStoryKitCardset* c) { return listOf<PixZsStoryKitCard>(c->cardList()); }
    // Text of a cardset as the public or its owner may see it. A private set of five cards reads
    // "#5" in public, while the private text, like that of any other set, is the cards' own
    // strings joined without a separator.
    StringId cardsText(PixZsStoryKitCardset* c, bool privately)
    {
        const std::vector<PixZsStoryKitCard*> list = cards(c);
        if (!privately && c->accessType() == StoryKitCardsetAccessTypePrivate)
            return Format(u"#%d", static_cast<int>(list.size()));
        std::u16string text;
        for (PixZsStoryKitCard* card : list) text += Text(card->asString());
        return GetStringId(text.c_str());
    }
    // The avatar seated at the cardset's owner, or 0.
    u64 privateOwner(PixZsStoryKitCardset* c)
    {
        // Sets that are not private also give 0, so callers can treat 0 as having nobody to send
        // hidden cards to.
        if (c->accessType() != StoryKitCardsetAccessTypePrivate || c->player() == nullptr) return 0;
        PixZsStoryAv* av = c->player()->avatar();
        if (av == nullptr) return 0;
        // The id has to be read before the reference to the avatar is released.
        const u64 doid = static_cast<u64>(av->id());
        av->release();
        return doid;
    }
    // No player gives an empty string, which overwrites the previous id when, for example, the
    // table no longer has a dealer.
    static StringId PlayerId(PixZsStoryKitPlayer* p)
    {
        return p != nullptr ? Format(u"%d", static_cast<int>(p->id())) : GetStringId(u"");
    }
    // Appends count properties under the prefix, so key "round" under "game/" becomes
    // "game/round". A null key is skipped, and a null value is sent as an empty string because
    // null is what the callers use to clear a branch.
    static void AddProperties(std::vector<OidpropUpdate>& out, const std::u16string& prefix, u32 count,
                              const std::function<void(int, StringId&, StringId&)>& nth)
    {
        for (u32 i = 0; i < count; ++i) {
            StringId key, value;
            nth(static_cast<int>(i), key, value);
            if (key.isNull()) continue;
            out.push_back(SetValue(GetStringId((prefix + Text(key)).c_str()), value.isNull() ? GetStringId(u"") : value));
        }
    }
    // Sends the collected updates as one request and does not wait for it. Without a subtree or
    // without updates nothing is sent.
    void send(std::vector<OidpropUpdate>& updates)
    {
        if (subtree_ == nullptr || updates.empty()) return;
        PixTaskRequest* r = subtree_->newUpdateRequest(updates.data(), static_cast<int>(updates.size()));
        if (r != nullptr && adapter_ != nullptr) r = adapter_->adaptTaskRequest(r);
        Start(r);
    }
    void translateTable();
    void translateCardsetStateForPlayer(PixZsStoryKitCardset* c, HudEntry* e);
    // The ring slot for the next entry: the first without a serial, else the smallest serial.
    u32 ringSlot(const WChar* ring, u32 size)
    {
        // The caller must have checked subtree_ first. With serials 9, 10, 3, 4, 5, 6, 7, 8 in
        // slots 0 to 7, the result is slot 2, the oldest entry; if slot 5 had no serial, it would
        // be 5 only when reached, so empty slots win over old ones.
        u32 best = 0;
        u64 smallest = ~0ull;
        PixOidpropNode* root = subtree_->rootNode();
        for (u32 i = 0; i < size; ++i) {
            PixOidpropNode* n = root != nullptr ? root->child(Format(u"%s/%u/serialnum", ring, i)) : nullptr;
            if (n == nullptr || n->value().isNull()) return i;
            const u64 serial = StrtoullU(n->value().chars(), nullptr, 10);
            if (serial < smallest) {
                smallest = serial;
                best = i;
            }
        }
        return best;
    }

    PixScriptEngine* scriptEngine_ = nullptr;
    PixEnvironment* env_ = nullptr;
    u64 story_ = 0;
    PixOidpropManager* manager_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    // Filled by the request after startOperating has returned, so it must be a member and not a
    // local.
    PixOidpropSubtree* fetched_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    // Owned here; each entry is registered as a listener on its state until it is removed.
    std::vector<HudEntry*> entries_;
    StringId hudId_;
    StringId resource_;
    // Serial for the next message; it advances only when a message is written, so dropped messages
    // leave no gap.
    u32 messageSerial_ = 1;
    u32 messageAtStart_ = 1;
    u32 eventSerial_ = 1;
    u32 eventAtStart_ = 1;
    PixZsStoryKitGameTable* table_ = nullptr;
};

void HudEntry::onAvatarHudStateChanged(int flag)
{
    if (flag != 0) translator->updateAvatarInfo(state->avatarDoid());
}

void StoryKitGame2dTranslator::translateTable()
{
    // Called whenever an avatar is added, which can be before the subtree or the table is known.
    if (subtree_ == nullptr || table_ == nullptr) return;
    std::vector<OidpropUpdate> u;
    auto set = [&](const StringId& path, const StringId& value) { u.push_back(SetValue(path, value)); };
    set(GetStringId(u"setup/resource"), resource_.isNull() ? GetStringId(u"") : resource_);
    set(GetStringId(u"setup/deck"), GetStringId(u"std"));
    set(GetStringId(u"game/dealer"), PlayerId(table_->dealer()));
    set(GetStringId(u"game/host"), PlayerId(table_->host()));
    set(GetStringId(u"game/leader"), PlayerId(table_->leader()));
    set(GetStringId(u"game/currentPlayer"), PlayerId(table_->currentPlayer()));
    const StringId state = table_->state();
    set(GetStringId(u"game/state"), state.isNull() ? GetStringId(u"") : state);
    // These names share the "game/" prefix with the fixed keys above, such as "game/state".
    AddProperties(u, u"game/", table_->numProperties(), [&](int i, StringId& k, StringId& v) { table_->nthProperty(i, k, v); });
    // Clears the branch before it is filled again, so that teams and players no longer present do
    // not linger. This record must stay ahead of the ones that refill the branch.
    u.push_back(SetValue(GetStringId(u"team"), StringIdNull, true));
    int n = 0;
    for (PixZsStoryKitTeam* t : listOf<PixZsStoryKitTeam>(table_->teamList())) {
        // Teams and their players are numbered from 1 by position, so the second player of the
        // first team is at "team/1/player2".
        const std::u16string prefix = Text(Format(u"team/%d/", ++n));
        set(GetStringId((prefix + u"name").c_str()), t->name());
        AddProperties(u, prefix, t->numProperties(), [&](int i, StringId& k, StringId& v) { t->nthProperty(i, k, v); });
        int m = 0;
        for (PixZsStoryKitPlayer* p : listOf<PixZsStoryKitPlayer>(t->playerList()))
            set(Format(u"%s%s%d", prefix.c_str(), u"player", ++m), PlayerId(p));
    }
    // Cleared for the same reason as the teams, but the entries below are keyed by player id, not
    // by position.
    u.push_back(SetValue(GetStringId(u"player"), StringIdNull, true));
    const ScriptValue players = table_->playerList();
    for (PixZsStoryKitPlayer* p : listOf<PixZsStoryKitPlayer>(players)) {
        const std::u16string prefix = Text(Format(u"player/%d/", static_cast<int>(p->id())));
        PixZsStoryAv* av = p->avatar();
        set(GetStringId((prefix + u"avoid").c_str()),
            av != nullptr ? Format(u"%llu", Ull(static_cast<u64>(av->id()))) : GetStringId(u""));
        if (av != nullptr) av->release();
        AddProperties(u, prefix, p->numProperties(), [&](int i, StringId& k, StringId& v) { p->nthProperty(i, k, v); });
    }
    // Private contents go to other subtrees, so they are set aside here and sent after the public
    // update.
    std::vector<std::pair<PixZsStoryKitCardset*, HudEntry*>> privates;
    for (PixZsStoryKitCardset* c : listOf<PixZsStoryKitCardset>(table_->cardsetList())) {
        const std::u16string prefix = Text(Format(u"cardset/%s/", c->id().isNull() ? u"" : c->id().chars()));
        set(GetStringId((prefix + u"player").c_str()), PlayerId(c->player()));
        set(GetStringId((prefix + u"cards").c_str()), cardsText(c, false));
        AddProperties(u, prefix, c->numProperties(), [&](int i, StringId& k, StringId& v) { c->nthProperty(i, k, v); });
        if (const u64 owner = privateOwner(c))
            if (HudEntry* e = entry(owner)) privates.emplace_back(c, e);
    }
    send(u);
    for (auto& [c, e] : privates) translateCardsetStateForPlayer(c, e);
}

void StoryKitGame2dTranslator::translateCardsetStateForPlayer(PixZsStoryKitCardset* c, HudEntry* e)
{
    const WChar* id = c->id().isNull() ? u"" : c->id().chars();
    // Nothing is queued for later; the cards go out again through updateAvatarInfo when the state
    // notifies its listener.
    if (!e->state->isReady()) {
        ZLOG(sLog, 4,
             u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::translateCardsetStateForPlayer: avatar = %llu, cardset = "
             u"'%s', subtree not available, not sending request",
             Ull(story_), hudText(), Ull(e->state->avatarDoid()), id);
        return;
    }
    const OidpropUpdate u = SetValue(Format(u"%s/%s/%s", u"cardset", id, u"cards"), cardsText(c, true));
    Start(e->state->newPrivateStateRequest(&u, 1));
    ZLOG(sLog, 4,
         u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::translateCardsetStateForPlayer: avatar = %llu, cardset = "
         u"'%s', sending request to update cardset",
         Ull(story_), hudText(), Ull(e->state->avatarDoid()), id);
}

// Brings one avatar's private data up to date in a single request: the full text of each private
// cardset it owns, plus its first serials. HudEntry calls it when the HUD state reports a change.
void StoryKitGame2dTranslator::updateAvatarInfo(u64 avatar)
{
    ZLOG(sLog, 4, u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::updateAvatarInfo: avatar = %llu", Ull(story_),
         hudText(), Ull(avatar));
    HudEntry* e = entry(avatar);
    if (e == nullptr) return;
    std::vector<OidpropUpdate> u;
    if (table_ != nullptr)
        for (PixZsStoryKitCardset* c : listOf<PixZsStoryKitCardset>(table_->cardsetList()))
            if (privateOwner(c) == avatar)
                u.push_back(SetValue(Format(u"%s/%s/%s", u"cardset", c->id().isNull() ? u"" : c->id().chars(), u"cards"),
                                     cardsText(c, true)));
    u.push_back(SetValue(GetStringId(u"message/firstmessage"), Format(u"%u", e->firstMessage)));
    u.push_back(SetValue(GetStringId(u"event/firstevent"), Format(u"%u", e->firstEvent)));
    // Even without a table the two serials are sent. The request is null while the state is not
    // ready, and Start ignores that.
    Start(e->state->newPrivateStateRequest(u.data(), static_cast<int>(u.size())));
}

void StoryKitGame2dTranslator::onMessage(PixZsStoryKitGameTable*, const WChar* text)
{
    if (text == nullptr || *text == 0) return;
    if (subtree_ == nullptr) {
        ZLOG(sLog, 3,
             u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::onMessage: received message before we had a subtree to "
             u"write to, dropping message '%s'",
             Ull(story_), hudText(), text);
        return;
    }
    const u32 slot = ringSlot(u"message", MessageRing);
    // Text and serial travel in one request, so that a reused slot is given its new text together
    // with its new serial.
    std::vector<OidpropUpdate> u = {
        SetValue(Format(u"message/%u/text", slot), GetStringId(text)),
        SetValue(Format(u"message/%u/serialnum", slot), Format(u"%u", messageSerial_)),
    };
    ++messageSerial_;
    send(u);
}

// Tells the HUD about rejected UI events only; other events and other responses pass without
// effect. It returns 0 on every path.
int StoryKitGame2dTranslator::onPostProcessStoryEvent(PixFiber*, PixZsStoryEvent* event, const ScriptValue& response)
{
    const u32 code = response.isNumber() ? static_cast<u32>(static_cast<double>(response)) : 0;
    if (event->id() != static_cast<s64>(StoryKitEventAvatarHudUi) || code != StoryEventResponseCodeAvatarHudUiRejected)
        return 0;
    PixZsStoryAv* source = event->sourceAvatar();
    if (source == nullptr) return 0;
    const u64 doid = static_cast<u64>(source->id());
    source->release();
    if (subtree_ == nullptr) {
        ZLOG(sLog, 3,
             u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::onPostProcessStoryEvent: received event before we had a "
             u"subtree to write to, dropping event.",
             Ull(story_), hudText());
        return 0;
    }
    const ScriptValue args = event->extraArgs();
    // Stays nil when there is no script engine or the arguments are not a table, and is then
    // handled like a missing parameter.
    const ScriptValue uiid = scriptEngine_ != nullptr && args.isTable() ? scriptEngine_->getTableValue(args, ScriptValue("uiid"))
                                                                        : ScriptValue();
    if (uiid.isNil()) {
        ZLOG(sLog, 3,
             u"StoryKitGame2dTranslator[storykit=%llu,hudid=%s]::onPostProcessStoryEvent: got rejected ui event with no "
             u"'uiid' parameter, not sending event.",
             Ull(story_), hudText());
        return 0;
    }
    u32 id = 0;
    if (uiid.isNumber()) {
        // Only the low 32 bits are kept, so 4294967297 becomes 1.
        id = static_cast<u32>(static_cast<u64>(static_cast<double>(uiid)));
    } else if (uiid.isString()) {
        const WChar* t = static_cast<const WChar*>(uiid);
        WChar* end = nullptr;
        const u64 v = t != nullptr ? StrtoullU(t, &end, 10) : 0;
        // The whole string must be a number: "42" gives 42, while "42x" and an empty string give
        // 0. The event is still sent with id 0.
        id = end != nullptr && end != t && *end == 0 ? static_cast<u32>(v) : 0;
    }
    const u32 slot = ringSlot(u"event", EventRing);
    // For id 42 and avatar 7 the query reads "uiRej?uiid=42&avoid=7". The slot is public to the
    // story's HUD, so the avatar number says whose action was rejected.
    std::vector<OidpropUpdate> u = {
        SetValue(Format(u"event/%u/query", slot), Format(u"uiRej?uiid=%u&avoid=%llu", id, Ull(doid))),
        SetValue(Format(u"event/%u/serialnum", slot), Format(u"%u", eventSerial_)),
    };
    ++eventSerial_;
    send(u);
    return 0;
}

}  // namespace

// The helper comes without any settings: environment, story, avatar, name and id have to be set
// before activate, which builds its paths from them. It is disposed of through deleteMe.
PoxStoryKitAvatarHudHelper* NewStoryKitAvatarHudHelper() { return new StoryKitAvatarHudHelper(); }

// The environment, story and HUD id must be set before startOperating, which reads them to find
// the subtree.
PoxStoryKitGame2dTranslator* NewStoryKitGame2dTranslator() { return new StoryKitGame2dTranslator(); }

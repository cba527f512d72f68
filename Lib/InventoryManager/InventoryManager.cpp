// The inventory manager: possessions from the pilot's "/p_inventory" subtree and from the pilot's
// carriable objects, interactions run on possessions that are not in the world yet.
#include "InventoryManager/InventoryManager.h"

#include "AvMan/AvManPageSession.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"InventoryManager");

// A starting size for the hash table and not a limit on the number of possessions.
constexpr size_t PossessionTableBuckets = 512;

// Registers the message on the first call and returns the same handle from then on. startOperating
// calls it early, so the message is registered before an interaction can expire.
_dataDrivenSysMesgHandle* InteractionExpiredMessage()
{
    static _dataDrivenSysMesgHandle* handle = [] {
        static const WChar kText[] = u"InventoryManager Message: Interaction $interaction on object $object has expired";
        _dataDrivenSprintfHandle* body = RegisterDataDrivenSprintfHandle(kText, u"interaction=%s&object=%s");
        return RegisterDataDrivenSysMesg(u"InventoryManagerSysMesgInteractionExpired", kText,
                                         PortableDataDrivenSprintfHandle(body));
    }();
    return handle;
}

std::u16string TextOf(const StringId& id)
{
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

class InventoryManager;

// A timer on the event queue that calls one member of its owner.
template <class Owner>
class MemberTimer final : public PiEventHandler
{
public:
    // Neither the owner nor the label is copied, so both must outlive the timer. Being a member of
    // its owner and taking a literal as label satisfies this.
    MemberTimer(Owner* owner, void (Owner::*fire)(), const WChar* label) : owner_(owner), fire_(fire), label_(label) {}
    // Takes a pending event off the queue, so the queue cannot call a timer that is gone. The
    // queue itself must still exist at this point.
    ~MemberTimer() { stop(); }
    // Starting again replaces the pending event, so at most one is outstanding. With a null queue
    // the timer simply stays idle.
    void start(PiEventQueue* queue, double delay)
    {
        stop();
        queue_ = queue;
        if (queue_ != nullptr) id_ = queue_->addEventWithDelay(this, delay);
    }
    void stop()
    {
        if (running()) queue_->removeEvent(id_);
        id_ = EventIdNull;
    }
    bool running() const { return id_ != EventIdNull && queue_ != nullptr; }
    void onEvent(unsigned) override
    {
        // Cleared before the member runs, so the member sees the timer as stopped and may start it
        // again. Clearing it afterwards would wipe out the id of that new event.
        id_ = EventIdNull;
        (owner_->*fire_)();
    }
    Name name() override { return Name(label_); }

private:
    Owner* owner_;
    void (Owner::*fire_)();
    const WChar* label_;
    PiEventQueue* queue_ = nullptr;
    unsigned id_ = EventIdNull;
};

// One object the pilot owns, known from the property subtree, from a world object, or from both.
// While a world object is watched, the name, status, owner and interactions come from it. Without
// one the subtree's values answer, and running an interaction asks the server to bring the object
// into the world first.
class Possession final : public PixPossession, public PixAvManClientXmlUser, public FidTerminationWatch::Context
{
public:
    Possession(InventoryManager* manager, u64 doid);
    ~Possession();

    // --- PixPossession ---
    u64 doid() override { return doid_; }
    std::u16string name() override
    {
        if (PixPossessionCarriable* c = carriable()) {
            // Stays empty if the guarded call does not complete; the name from the subtree is not
            // used in its place.
            std::u16string out;
            FidGuardedCall(c, [&] { out = c->name(); });
            return out;
        }
        return name_;
    }
    std::u16string statusText() override
    {
        // Starts from the subtree's text, which remains if the world object's call does not set
        // another. With an interaction waiting, "Ready" is shown as "Ready, working...".
        std::u16string text = statusText_;
        if (PixPossessionCarriable* c = carriable()) FidGuardedCall(c, [&] { text = c->statusText(); });
        if (!interaction_.empty()) return text + u", working...";
        return text;
    }
    u64 ownerDoid() override;
    u64 presenceValue() override
    {
        u64 value = 1;
        if (PixPossessionCarriable* c = carriable()) FidGuardedCall(c, [&] { value = c->presenceValue(); });
        return value;
    }
    u64 productId() override { return productId_; }
    std::u16string iconAssetName() override { return iconAssetName_; }
    std::u16string wobInteractions() override { return wobInteractions_; }
    bool inInventory() override { return inInventory_; }
    bool inWorld() override { return carriable() != nullptr; }
    // The actor matters only to a world object. Without one the count is that of the interactions
    // parsed from the subtree, the same for everybody.
    u32 numInteractions(PixPossessionAvatar* actor) override
    {
        u32 n = 0;
        if (forward([&](PixPossessionInteractable* i) { n = i->numInteractions(actor); })) return n;
        return interactions_.count();
    }
    std::u16string interactionName(u32 set, u32 key, PixPossessionAvatar* actor, bool* found) override
    {
        std::u16string out;
        bool seen = false;
        if (!forward([&](PixPossessionInteractable* i) { out = i->interactionName(set, key, actor, &seen); })) {
            // Interactions parsed from the subtree exist only as set 1, so other sets are reported
            // as not found.
            const std::u16string* name = set == 1 ? interactions_.nameOfKey(key) : nullptr;
            seen = name != nullptr;
            if (seen) out = *name;
        }
        // The found pointer is optional, so the result is gathered in a local first and handed out
        // only when asked for.
        if (found != nullptr) *found = seen;
        return out;
    }
    void executeNthInteraction(u32 key, PixPossessionAvatar* actor) override;
    bool executeNamedInteraction(const StringId& name, PixPossessionAvatar* actor) override;

    // --- PixAvManClientXmlUser ---
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override;
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override;

    // --- FidTerminationWatch::Context: the world object's domain ended ---
    void onWatchedFidTerminated() override;

    PixPossessionCarriable* carriable() const
    {
        // The watch holds an untyped pointer, so this cast is valid only because setCarriable
        // stores exactly this type. Passing a pointer to another base class to the watch would
        // break it.
        return static_cast<PixPossessionCarriable*>(const_cast<void*>(carriable_.watched()));
    }
    // Listeners and lookups go by this: a possession counts as present when the subtree lists it
    // or a world object stands for it.
    bool present() const { return inInventory_ || carriable() != nullptr; }
    // A running request also keeps the object alive, because the request reports back to it. Such
    // a possession is in the table but hidden from lookups.
    bool kept() const { return present() || request_ != nullptr; }
    void setCarriable(PixPossessionCarriable* c) { carriable_.watch(c); }
    // Stops both timers together with the watch, so nothing fires for a world object that was
    // taken away.
    void clearCarriable()
    {
        carriable_.watch(nullptr);
        expiry_.stop();
        retry_.stop();
    }
    void setInInventory(bool in) { inInventory_ = in; }
    void readNode(PixOidpropNode* node);
    void runPendingInteraction();
    void expire();
    void retry() { runPendingInteraction(); }
    bool hasPendingInteraction() const { return !interaction_.empty(); }

private:
    // Calls the world object's interactable face inside its domain; false without one.
    template <class F>
    bool forward(F&& call)
    {
        // Two guarded calls are needed: the first asks the carriable for its interactable, the
        // second enters that object. Once an interactable was found the answer is true even if the
        // second call fails, so callers get their initial values, such as 0 interactions, and do
        // not fall back to the subtree.
        PixPossessionCarriable* c = carriable();
        if (c == nullptr) return false;
        PixPossessionInteractable* interactable = nullptr;
        if (!FidGuardedCall(c, [&] { interactable = c->interactable(); }) || interactable == nullptr) return false;
        FidGuardedCall(interactable, [&] { call(interactable); });
        return true;
    }
    void sendInstantiationRequest(const std::u16string& interaction, bool named);

    // The manager's table owns this object, so the manager is there for as long as the object
    // lives.
    InventoryManager* manager_;
    u64 doid_;
    bool inInventory_ = false;
    // The values as last read from the subtree. readNode replaces them together.
    std::u16string name_, statusText_, iconAssetName_, wobInteractions_;
    u64 productId_ = 0;
    u64 ownerDoid_ = 0;
    PossessionInteractions interactions_;
    FidTerminationWatch carriable_;
    // The interaction waiting for the world object to appear; empty means none is waiting.
    std::u16string interaction_;
    // Tells whether the waiting interaction was asked for by name or by key, which decides how
    // runPendingInteraction starts it.
    bool interactionNamed_ = false;
    // Set while an instantiation request is on its way. It limits the possession to one request at
    // a time and keeps it in the table.
    PixRequest* request_ = nullptr;
    MemberTimer<Possession> expiry_{this, &Possession::expire, u"InventoryManagerPossession expiry"};
    MemberTimer<Possession> retry_{this, &Possession::retry, u"InventoryManagerPossession retry"};
};

// The manager's two diagnostic pages; every text is escaped.
class InventoryPages final : public PixAvManSessionFactory
{
public:
    explicit InventoryPages(InventoryManager* manager) : manager_(manager) {}
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"inventoryManager", this); }
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Inventory Manager"; }
    InventoryManager* manager() { return manager_; }

private:
    InventoryManager* manager_;
};

// Owns the possessions and feeds them from two independent sources, the subtree and the avatar's
// carriables. Changes follow one pattern: note present(), change the possession, then call settle,
// which tells the listeners and may delete it.
class InventoryManager final : public PoxInventoryManager,
                               public PixPossessionCarriableListener,
                               public PixOidpropSubtreeUser,
                               public PixRequester
{
public:
    InventoryManager() { table_.rehash(PossessionTableBuckets); }
    ~InventoryManager() override { releaseInventorySubtree(); }

    // --- PoxInventoryManager ---
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void setOidpropManager(PixOidpropManager* oidprop) override { oidprop_ = oidprop; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setPilotDoid(u64 doid) override
    {
        // Setting the same pilot again must not reload, since that would drop the possessions and
        // announce them anew.
        if (doid == pilot_) return;
        if (pilot_ != 0) releaseInventorySubtree();
        pilot_ = doid;
        // Before operation starts the pilot is only remembered, and startOperating does the
        // loading.
        if (pilot_ != 0 && runMode() == RunModeOperating) loadInventorySubtree();
    }
    u64 pilotDoid() override { return pilot_; }
    void setPilotAvatar(PixPossessionAvatar* avatar) override
    {
        if (avatar == avatar_) return;
        // The old avatar is detached first, so it stops reporting to this manager.
        if (PixPossessionAvatar* old = avatar_) FidGuardedCall(old, [&] { old->setCarriableListener(nullptr); });
        // Set before the listener is registered, because onWobCarriableAdded ignores objects while
        // there is no avatar, including any reported during that registration.
        avatar_ = avatar;
        if (avatar != nullptr) FidGuardedCall(avatar, [&] { avatar->setCarriableListener(this); });
    }
    PixPossessionCarriableListener* carriableListener() override { return this; }
    PixPossession* firstPossession() override
    {
        // Takes a sorted list of doids and not of pointers, so possessions may be dropped while a
        // caller walks. The manager holds a single walk, and starting another resets it.
        walk_.clear();
        for (const auto& [doid, p] : table_)
            if (p->present()) walk_.push_back(doid);
        std::sort(walk_.begin(), walk_.end());
        walkAt_ = 0;
        return nextPossession();
    }
    PixPossession* nextPossession() override
    {
        while (walkAt_ < walk_.size()) {
            // Each doid is looked up again, so one that has gone since the walk began is skipped.
            if (PixPossession* p = possession(walk_[walkAt_++])) return p;
        }
        return nullptr;
    }
    PixPossession* possession(u64 doid) override
    {
        auto found = table_.find(doid);
        // A possession kept only for its running request is in the table but answers null here.
        return found != table_.end() && found->second->present() ? found->second.get() : nullptr;
    }
    void addPossessionListener(PixPossessionListener* listener) override
    {
        // Null and repeated listeners are ignored, so each one is told once per change.
        if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            listeners_.push_back(listener);
    }
    void removePossessionListener(PixPossessionListener* listener) override { std::erase(listeners_, listener); }
    PixAvManSessionFactory* avManSessionFactory() override { return &pages_; }

    // Every possession, present or not, in doid order.
    std::vector<Possession*> allPossessions()
    {
        std::vector<Possession*> out;
        for (auto& [doid, p] : table_) out.push_back(p.get());
        std::sort(out.begin(), out.end(), [](Possession* a, Possession* b) { return a->doid() < b->doid(); });
        return out;
    }

    void startOperating() override
    {
        InteractionExpiredMessage();
        table_.rehash(PossessionTableBuckets);
        if (pilot_ != 0) loadInventorySubtree();
    }
    void stopOperating() override { releaseInventorySubtree(); }

    // --- PixPossessionCarriableListener ---
    void onWobCarriableAdded(PixPossessionCarriable* carriable) override;
    void onWobCarriableRemoved(PixPossessionCarriable* carriable) override;

    // --- PixOidpropSubtreeUser ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        // The subtree is already being released, so the user id and pointer are just forgotten.
        // Possessions with a world object stay, and the rest leave the table unless a request
        // keeps them.
        userId_ = nullptr;
        subtree_ = nullptr;
        leaveInventory();
    }

    // --- PixRequester: the subtree load ---
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override
    {
        // The load is not tried again from here. The next one comes with a new pilot or a new
        // start.
        loadRequest_ = nullptr;
        ZLOG(sLog, 2, u"InventoryManager::onRequestError: unable to load inventory subtree, %d, %s\n", code,
             text != nullptr ? text : u"");
    }

    // For the possessions.
    PiEventQueue* queue() { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }
    PoxAvManClientFactory* clients() { return clients_; }
    PixPossessionAvatar* avatar() { return avatar_; }
    PixSysMesgSender* sender() { return sender_; }
    // Tells the listeners when the possession's present state changed, and drops it when nothing
    // keeps it. The possession must not be used after a drop.
    void settle(Possession* p, bool wasPresent)
    {
        // Compared with the state the caller noted before its change, so moving from one source to
        // the other without a gap tells nobody.
        const bool isPresent = p->present();
        if (isPresent != wasPresent) {
            // Works on a copy, because a listener may add or remove listeners in its callback,
            // which would upset a loop over the member itself.
            const std::vector<PixPossessionListener*> told = listeners_;
            for (PixPossessionListener* l : told) {
                if (isPresent)
                    FidGuardedCall(l, [&] { l->onPossessionAdded(p); });
                else
                    FidGuardedCall(l, [&] { l->onPossessionRemoved(p); });
            }
        }
        // Comes after the callbacks, since they still receive the pointer. Erasing destroys the
        // possession, so a caller that is the possession itself must do nothing more.
        if (!p->kept()) table_.erase(p->doid());
    }

private:
    Possession* getOrMake(u64 doid)
    {
        auto& slot = table_[doid];
        // Indexing the table creates an empty slot for an unknown doid, and it is filled at once
        // so that no null entry stays behind.
        if (!slot) slot = std::make_unique<Possession>(this, doid);
        return slot.get();
    }
    void loadInventorySubtree()
    {
        ZLOG(sLog, 4, u"loadInventorySubtree xyzzy pilot %llu starting load request", static_cast<unsigned long long>(pilot_));
        if (oidprop_ == nullptr) return;
        // The result arrives later in loaded_. It becomes subtree_ only in onRequestComplete, so a
        // load still under way is never taken for a usable subtree.
        PixTaskRequest* r = oidprop_->newGetSubtreeRequest(pilot_, StringId(u"/p_inventory"), StringId(), &loaded_);
        if (r == nullptr) return;
        // Stored before the start, so a reply that came during startRequest would find it and
        // clear it.
        loadRequest_ = r;
        r->setRequester(this);
        r->startRequest();
    }
    void releaseInventorySubtree()
    {
        ZLOG(sLog, 4, u"releaseInventorySubtree xyzzy pilot %llu releasing possessions", static_cast<unsigned long long>(pilot_));
        if (PixRequest* r = loadRequest_) {
            // Forgotten before the cancel, so a callback during the cancel finds no load in
            // progress.
            loadRequest_ = nullptr;
            r->cancelRequest();
        }
        if (subtree_ != nullptr) {
            PixOidpropSubtree* s = subtree_;
            // Cleared first, so a change reported while the subtree is being let go no longer
            // matches and is ignored. The user is removed before the release, while the subtree is
            // still held.
            subtree_ = nullptr;
            if (userId_ != nullptr) s->removeUser(userId_);
            userId_ = nullptr;
            s->release();
        }
        // Every possession goes, with its timers and pending request.
        std::vector<std::unique_ptr<Possession>> gone;
        // Moved out of the table before anyone is told, so a listener that looks up a possession
        // finds none. The objects live until this method returns, and their destructors then
        // cancel what is still requested.
        for (auto& [doid, p] : table_) gone.push_back(std::move(p));
        table_.clear();
        for (auto& p : gone) {
            // Noted before the two sources are cleared, because afterwards present() is false for
            // all of them.
            const bool wasPresent = p->present();
            p->setInInventory(false);
            p->clearCarriable();
            if (wasPresent) {
                const std::vector<PixPossessionListener*> told = listeners_;
                for (PixPossessionListener* l : told) FidGuardedCall(l, [&] { l->onPossessionRemoved(p.get()); });
            }
        }
    }
    void leaveInventory()
    {
        std::vector<u64> doids;
        // Collects the doids first, because settle erases entries and would invalidate a loop over
        // the table. Each doid is then looked up again, as a listener may have removed it.
        for (const auto& [doid, p] : table_) doids.push_back(doid);
        for (u64 doid : doids) {
            auto found = table_.find(doid);
            if (found == table_.end()) continue;
            Possession* p = found->second.get();
            const bool was = p->present();
            p->setInInventory(false);
            settle(p, was);
        }
    }
    void updatePossession(u64 doid, PixOidpropNode* node)
    {
        // A missing node, or one with neither value nor children, means the pilot no longer has
        // the possession.
        const bool cleared = node == nullptr || (node->value().isNull() && node->numChildren() == 0);
        if (cleared) {
            // Uses find and not getOrMake, so clearing an unknown doid does not create a
            // possession just to drop it.
            auto found = table_.find(doid);
            if (found == table_.end()) return;
            Possession* p = found->second.get();
            const bool was = p->present();
            p->setInInventory(false);
            settle(p, was);
            return;
        }
        Possession* p = getOrMake(doid);
        const bool was = p->present();
        // The flag and the fields are set before settle, so a listener told of a new possession
        // can already read its name and interactions.
        p->setInInventory(true);
        p->readNode(node);
        settle(p, was);
    }

    PiEventQueue* queue_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    PixOidpropManager* oidprop_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    u64 pilot_ = 0;
    PixPossessionAvatar* avatar_ = nullptr;
    // The load request writes its result here. onRequestComplete moves it on and leaves null
    // behind.
    PixOidpropSubtree* loaded_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId userId_ = nullptr;
    PixRequest* loadRequest_ = nullptr;
    std::unordered_map<u64, std::unique_ptr<Possession>> table_;
    std::vector<PixPossessionListener*> listeners_;
    // The doids of the current walk, with walkAt_ as the index of the next one to return.
    std::vector<u64> walk_;
    size_t walkAt_ = 0;
    InventoryPages pages_{this};
};

std::u16string Cell(const std::u16string& text)
{
    return u"<td>" + HtmlEscape(text.c_str()) + u"</td>";
}

std::u16string Cell(u64 number)
{
    // Digits need no escaping, and widening them one by one is exact because they are ASCII.
    const std::string digits = std::to_string(number);
    return u"<td>" + std::u16string(digits.begin(), digits.end()) + u"</td>";
}

// The names go in as they are, so pass only fixed texts without markup.
std::u16string HeaderRow(std::initializer_list<const WChar*> names)
{
    std::u16string row = u"<tr>";
    for (const WChar* n : names) row += std::u16string(u"<th>") + n + u"</th>";
    return row + u"</tr>\n";
}

// Answers one request by its command: one of the two tables, a list of links for an empty command,
// or a failure for others.
class InventoryPage final : public AvManPageSession
{
public:
    explicit InventoryPage(InventoryPages* pages) : pages_(pages) {}
    void startRequest() override
    {
        if (command_ == u"displayInventoryTable")
            answer(inventoryTable());
        else if (command_ == u"displaySwobInventory")
            answer(swobInventory());
        else if (command_.empty())
            answer(u"<HTML>\n<ul>\n<li><A HREF=/inventoryManager/displayInventoryTable>displayInventoryTable</A>\n"
                   u"<li><A HREF=/inventoryManager/displaySwobInventory>displaySwobInventory</A>\n</ul>\n</HTML>\n");
        else
            fail(u"unknown inventoryManager command");
    }

private:
    // The length is given in bytes and a WChar takes two, so 10 characters are sent as 20 bytes.
    void answer(const std::u16string& text) { answerChain(HttpChainFromBytes(text.data(), text.size() * 2), AvManResultText); }
    std::u16string inventoryTable();
    std::u16string swobInventory();

    InventoryPages* pages_;
};

std::u16string InventoryPage::inventoryTable()
{
    std::u16string text = u"<HTML>\n<table border=1>\n" +
                          HeaderRow({u"Type", u"Doid", u"Name", u"ProductId", u"OwnerDoid", u"StatusText",
                                     u"WobInteractions", u"IconAssetName"});
    for (Possession* p : pages_->manager()->allPossessions()) {
        // The world object wins when both sources know the possession. The type "neither" appears
        // for one that is kept only by its running request.
        const WChar* type = p->inWorld() ? u"PoSwobInventory" : p->inInventory() ? u"InventoryManagerPossession" : u"neither";
        text += u"<tr>" + Cell(type) + Cell(p->doid());
        // A possession that is not present gets six blank cells after its type and doid, which
        // keeps the row at eight columns.
        if (p->present())
            text += Cell(p->name()) + Cell(p->productId()) + Cell(p->ownerDoid()) + Cell(p->statusText()) +
                    Cell(p->wobInteractions()) + Cell(p->iconAssetName());
        else
            text += u"<td></td><td></td><td></td><td></td><td></td><td></td>";
        text += u"</tr>\n";
    }
    return text + u"</table>\n</HTML>\n";
}

// Asks the avatar directly and not the table, so comparing both pages shows where the manager and
// the avatar disagree.
std::u16string InventoryPage::swobInventory()
{
    std::u16string text = u"<HTML>\n<table border=1>\n" +
                          HeaderRow({u"Doid", u"Name", u"ProductId", u"OwnerDoid", u"StatusText", u"WobInteractions",
                                     u"IconAssetName"});
    if (PixPossessionAvatar* avatar = pages_->manager()->avatar()) {
        u32 n = 0;
        FidGuardedCall(avatar, [&] { n = avatar->numCarriables(); });
        for (u32 i = 0; i < n; ++i) {
            PixPossessionCarriable* c = nullptr;
            FidGuardedCall(avatar, [&] { c = avatar->carriableAt(i); });
            // The count was taken in an earlier call, so an index may no longer have an object
            // behind it.
            if (c == nullptr) continue;
            u64 doid = 0;
            std::u16string name, status;
            // A row is written only if all three reads complete, so an object that fails halfway
            // leaves no partial row.
            if (!FidGuardedCall(c, [&] {
                    doid = c->doid();
                    name = c->name();
                    status = c->statusText();
                }))
                continue;
            // The empty cells stand under ProductId, OwnerDoid, WobInteractions and IconAssetName,
            // which this page does not read.
            text += u"<tr>" + Cell(doid) + Cell(name) + u"<td></td><td></td>" + Cell(status) + u"<td></td><td></td></tr>\n";
        }
    }
    return text + u"</table>\n</HTML>\n";
}

PixAvManSession* InventoryPages::newAvManSession()
{
    return new InventoryPage(this);
}

// --- Possession ----------------------------------------------------------------------------------

Possession::Possession(InventoryManager* manager, u64 doid) : manager_(manager), doid_(doid)
{
    // Set here, before a world object can be watched, so the end of a domain always has someone to
    // report to.
    carriable_.setContext(this);
}

Possession::~Possession()
{
    // The watch goes first and the request is cancelled next, so neither can call back into a
    // destroyed object. The timers stop themselves in their own destructors.
    carriable_.watch(nullptr);
    if (PixRequest* r = request_) {
        request_ = nullptr;
        r->cancelRequest();
    }
}

u64 Possession::ownerDoid()
{
    // The pilot is the owner unless a world object names another.
    u64 owner = manager_->pilotDoid();
    if (PixPossessionCarriable* c = carriable()) FidGuardedCall(c, [&] { owner = c->ownerDoid(); });
    return owner;
}

// Replaces each stored field, so a child that has disappeared from the node resets its value to
// empty or 0.
void Possession::readNode(PixOidpropNode* node)
{
    auto text = [&](const WChar* field) {
        PixOidpropNode* child = node->child(StringId(field));
        return child != nullptr ? TextOf(child->value()) : std::u16string();
    };
    auto number = [&](const WChar* field) {
        u64 value = 0;
        const std::u16string t = text(field);
        // Text that is not purely decimal counts as 0, so "12a" gives 0 and not 12.
        return ParseDecimalU64(t.c_str(), &value) ? value : u64(0);
    };
    name_ = text(u"name");
    statusText_ = text(u"statusText");
    iconAssetName_ = text(u"iconAssetName");
    productId_ = number(u"productId");
    ownerDoid_ = number(u"ownerDoid");
    wobInteractions_ = text(u"wobInteractions");
    // The raw text stays available for display, while the parsed form supplies the names and keys
    // used when there is no world object.
    ParseWobInteractions(wobInteractions_.c_str(), doid_, &interactions_);
}

void Possession::executeNthInteraction(u32 key, PixPossessionAvatar* actor)
{
    if (forward([&](PixPossessionInteractable* i) { i->executeNthInteraction(key, actor); })) return;
    const std::u16string* name = interactions_.nameOfKey(key);
    ZLOG(sLog, 4, u"InventoryManagerPossession::executeNthInteraction: %s, %d\n", name_.c_str(), static_cast<int>(key));
    // A key the subtree does not list is dropped without a request or an error.
    if (name == nullptr) return;
    sendInstantiationRequest(*name, false);
}

// With a world object the result is that object's answer. Without one, true means only that the
// interaction was accepted to run later, and it may still expire.
bool Possession::executeNamedInteraction(const StringId& name, PixPossessionAvatar* actor)
{
    bool done = false;
    if (forward([&](PixPossessionInteractable* i) { done = i->executeNamedInteraction(name, actor); })) return done;
    const std::u16string interaction = TextOf(name);
    ZLOG(sLog, 4, u"InventoryManagerPossession::executeNamedInteraction: %s, %s\n", name_.c_str(), interaction.c_str());
    sendInstantiationRequest(interaction, true);
    return true;
}

void Possession::sendInstantiationRequest(const std::u16string& interaction, bool named)
{
    ZLOG(sLog, 4,
         u"InventoryManagerPossession::sendInstantiationRequest: %llu, interaction %s, interactionIsNamed %s, already "
         u"instantiating? %s\n",
         static_cast<unsigned long long>(doid_), interaction.c_str(), named ? u"true" : u"false",
         request_ != nullptr ? u"true" : u"false");
    // The newest interaction replaces one still waiting, and its time to expire starts afresh. If
    // "Open" waits and "Close" is asked for, only "Close" will run.
    interaction_ = interaction;
    interactionNamed_ = named;
    expiry_.start(manager_->queue(), PossessionInteractionExpirySeconds);
    // A request already under way will bring the object for the new interaction too, so no second
    // one is sent. Without a client factory the interaction just waits for the object to appear or
    // for its expiry.
    if (request_ != nullptr || manager_->clients() == nullptr) return;
    PixAvManClient* client = manager_->clients()->newAvManClient(__FILE__, __LINE__);
    client->setService(u"inventory");
    client->setCommand(u"instantiatePossession");
    client->setAuthDoid(manager_->pilotDoid());
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"possession", doid_, true);
    client->httpQuery()->setNumericValue(u"doid", manager_->pilotDoid(), true);
    // Kept before the start, so a reply during startRequest clears the right pointer. Such a reply
    // can also lead settle to delete this object, so no member may be used after the start.
    request_ = client->avManClientRequest();
    request_->startRequest();
}

// The reply only ends the request. The interaction itself runs once the object is reported through
// onWobCarriableAdded.
void Possession::onAvManClientXmlUserResult(PixRequest*, PoXmlElement*)
{
    ZLOG(sLog, 4, u"InventoryManagerPossession::onAvManClientXmlUserResult: %llu\n", static_cast<unsigned long long>(doid_));
    request_ = nullptr;
    // The same state is passed as before and after, so no listener is told, but a possession that
    // only the request kept is dropped. It must stay the last statement, since the object may be
    // gone.
    manager_->settle(this, present());
}

void Possession::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    ZLOG(sLog, 3, u"InventoryManagerPossession::onAvManClientXmlUserResult: %llu, error %s\n",
         static_cast<unsigned long long>(doid_), text != nullptr ? text : u"");
    request_ = nullptr;
    manager_->settle(this, present());
}

void Possession::onWatchedFidTerminated()
{
    // The object went with its domain.
    carriable_.watch(nullptr);
    // Only the retries stop. The expiry keeps running, so a waiting interaction can still run if
    // the object comes back in time.
    retry_.stop();
    // Having a watched object made it present, hence true. Listeners hear of a removal only if the
    // subtree does not list it either.
    manager_->settle(this, true);
}

void Possession::runPendingInteraction()
{
    // A running expiry timer marks the interaction as still valid, so nothing runs after it has
    // expired or been stopped.
    if (interaction_.empty() || !expiry_.running()) return;
    PixPossessionAvatar* actor = manager_->avatar();
    forward([&](PixPossessionInteractable* i) {
        if (interactionNamed_) {
            expiry_.stop();
            i->executeNamedInteraction(StringId(interaction_.c_str()), actor);
            interaction_.clear();
            return;
        }
        // An interaction asked for by key is matched by its text, because the world object may
        // number its interactions differently. If "Open" waits and the object lists "Close" as 0
        // and "Open" as 1, key 1 is run.
        const u32 n = i->numInteractions(actor);
        for (u32 key = 0; key < n && key < PossessionInteractionKeyLimit; ++key) {
            bool found = false;
            // The left side of the && is evaluated first, so found has been filled in by the time
            // it is read.
            if (i->interactionName(1, key, actor, &found) == interaction_ && found) {
                expiry_.stop();
                i->executeNthInteraction(key, actor);
                interaction_.clear();
                return;
            }
        }
    });
    // The object has no interactable yet or does not list the interaction, so it is tried again
    // later. The expiry timer puts an end to these retries.
    if (!interaction_.empty()) retry_.start(manager_->queue(), PossessionInteractionRetrySeconds);
}

void Possession::expire()
{
    retry_.stop();
    if (interaction_.empty()) return;
    // Copied for the message and then cleared, so the status no longer shows it as being worked on
    // while the message goes out.
    const std::u16string interaction = interaction_;
    interaction_.clear();
    if (PixSysMesgSender* sender = manager_->sender()) {
        _dataDrivenSysMesgHandle* message = InteractionExpiredMessage();
        DataDrivenFormatter* f = sender->messageBodyFormatter(message);
        // Without a formatter the arguments are left out, but the message is still sent.
        if (f != nullptr) {
            f->setArg(u"interaction", interaction.c_str());
            f->setArg(u"object", name().c_str());
        }
        sender->sendDataDrivenSysMesg(message, f, manager_->pilotDoid(), 0, SysMesgMessageTypeInformation);
    }
}

// --- InventoryManager ----------------------------------------------------------------------------

void InventoryManager::onRequestComplete()
{
    loadRequest_ = nullptr;
    subtree_ = loaded_;
    loaded_ = nullptr;
    if (subtree_ == nullptr) return;
    // Registered before the children are read, so this manager is already a user of the subtree
    // while it builds the possessions.
    userId_ = subtree_->addUser(this);
    PixOidpropNode* root = subtree_->rootNode();
    const u32 n = root != nullptr ? root->numChildren() : 0;
    for (u32 i = 0; i < n; ++i) {
        StringId name;
        PixOidpropNode* node = nullptr;
        // A child that cannot be read ends the walk, while one whose name is not a number is
        // merely skipped.
        if (!root->getChild(i, &name, &node)) break;
        u64 doid = 0;
        if (!ParseDecimalU64(name.chars(), &doid)) {
            ZLOG(sLog, 3, u"InventoryManager::updatePossessionsTable: error, possession \"%s\" is not a doid, skipping\n",
                 name.isNull() ? u"" : name.chars());
            continue;
        }
        updatePossession(doid, node);
    }
}

void InventoryManager::onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node)
{
    if (subtree != subtree_ || node == nullptr) return;
    const std::u16string path = TextOf(node->nameRelativeToSubtree());
    // The change may lie below the possession, as in "123/name", and the first part, "123", is its
    // doid. A path without a slash is taken whole, because substr then runs to the end.
    const std::u16string first = path.substr(0, path.find(u'/'));
    u64 doid = 0;
    if (!ParseDecimalU64(first.c_str(), &doid)) {
        ZLOG(sLog, 3, u"InventoryManager::possessionDoidFromOidpropNodeName: warning, possession \"%s\" is not a doid, ignoring\n",
             path.c_str());
        return;
    }
    PixOidpropNode* root = subtree_->rootNode();
    // Reads the whole possession again from its own node and not just the changed field. If that
    // node is gone, the null makes updatePossession clear the possession.
    updatePossession(doid, root != nullptr ? root->child(StringId(first.c_str())) : nullptr);
}

void InventoryManager::onWobCarriableAdded(PixPossessionCarriable* carriable)
{
    if (avatar_ == nullptr || carriable == nullptr) return;
    u64 doid = 0;
    // The doid stays 0 if the guarded call fails, so a failed call and an object without a doid
    // are both turned away below.
    FidGuardedCall(carriable, [&] { doid = carriable->doid(); });
    if (doid == 0) {
        ZLOG(sLog, 3, u"InventoryManager::onWobCarriableAdded: unable to determine doid of wobCarriable 0x%x\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(carriable)));
        return;
    }
    ZLOG(sLog, 4, u"InventoryManager::onWobCarriableAdded: %llu\n", static_cast<unsigned long long>(doid));
    // Creates an entry even when the subtree does not list the doid, so a carried object is a
    // possession in its own right.
    Possession* p = getOrMake(doid);
    const bool was = p->present();
    p->setCarriable(carriable);
    settle(p, was);
    // Runs after the listeners know the possession, and starts the interaction that caused the
    // object to be brought into the world.
    p->runPendingInteraction();
}

void InventoryManager::onWobCarriableRemoved(PixPossessionCarriable* carriable)
{
    for (auto& [doid, p] : table_) {
        // Matched by pointer, so the object being removed is not asked for its doid.
        if (p->carriable() != carriable) continue;
        Possession* possession = p.get();
        possession->clearCarriable();
        settle(possession, true);
        // Must leave here, because settle may have erased the entry the loop stands on.
        return;
    }
}

}  // namespace

PoxInventoryManager* NewInventoryManager()
{
    return new InventoryManager();
}

void RegisterInventoryManagerPages(PoxAvMan* host, PoxInventoryManager* manager)
{
    if (host == nullptr || manager == nullptr) return;
    // The factory is a member of the manager, so the manager must outlive its registration with
    // the host.
    host->setAvManSessionFactory(u"inventoryManager", manager->avManSessionFactory());
    // A browser on this machine asks without a login of its own; nobody else is answered.
    host->setAllowDoidNull(u"inventoryManager", true);
    host->setLocalOnly(u"inventoryManager", true);
}

// Accepts nothing but decimal digits: no sign, no space, no empty or null text. On failure the
// output is left untouched, so callers see the value they set before.
bool ParseDecimalU64(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0) return false;
    u64 value = 0;
    for (; *text != 0; ++text) {
        if (*text < u'0' || *text > u'9') return false;
        const u64 digit = static_cast<u64>(*text - u'0');
        // Tests for overflow before multiplying. With value 1844674407370955161 a next digit of 5
        // still fits and gives the largest 64-bit number, while for 6 the limit drops to
        // 1844674407370955160 and the text is rejected.
        if (value > (~u64(0) - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// The story-kit service: fact intake and matching, registration of stories between hosts, and
// the commands of "StoryKitService".
#include "StoryKit/StoryKitService.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManSession/AvManSynchronous.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/DelayTaskRequest.h"
#include "EventApi/PiEventQueue.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "Fiber/Scheduler.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Pob/MemberTask.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/Pob.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PixXmlSource.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Takes in facts from other hosts, matches them against the story event descriptors and hands the
// resulting events to the stories they concern. onFact filters and queues a fact, a repeating
// timer event drains the queue, and processFact runs on a fiber per fact, because it may have to
// wait for another host. Stories live in one table keyed by story oid, which the matching code and
// the registration commands share. A match for a local story is delivered to its pob, while a
// match for a remote one is sent as a forwarded fact to the story's home host, which delivers it
// there. The environment, scheduler, queue and client factory have to be set before stories
// register or facts arrive.
LogFacilityHandle sLog(u"StoryKit");

// The log and form texts print ids with %llu, which reads an unsigned long long. u64 may be a
// different type of the same width on some platforms, so ids pass through here before they reach a
// variadic call.
inline unsigned long long Ull(u64 v) { return v; }

// The identity the hosts use among themselves: requests to other hosts carry it as their authDoid,
// and serversOnly() compares against it.
constexpr u64 ServerIdentity = 1;
constexpr double DrainInterval = 0.1;
constexpr double RebootDelay = 5.0;
const WChar* const kServiceName = u"StoryKitService";
// Marks a fact as already matched by another host. processDescriptors sends under this name and
// onFact compares with it, so the sending and the receiving host must agree on the text.
const WChar* const kForwardedSender = u"StoryEventForwardedFactSender";
const WChar* const kNotAuthorised = u"You are not authorized to get this information.";

class StoryKitService;

// One story the service delivers to (never removed while the service lives). It listens to its
// groups: a change registers a local story again, and a group that goes is no longer used.
struct RegisteredStoryEventSink final : PixGroupUser
{
    void onMemberAdded(PixGroup*, u64) override { groupChanged(); }
    void onMemberRemoved(PixGroup*, u64) override { groupChanged(); }
    void onGroupRemoved(PixGroup* group, u64) override { groupGone(group); }
    void onGroupStopped(PixGroup* group, u64) override { groupGone(group); }
    // Defined below the service, because its body calls registerAgain() and needs the complete
    // class.
    void groupChanged();
    // Clears the pointers without removing this listener, since the group itself is going. The two
    // tests are independent because one group may fill both roles, and then both pointers must go.
    void groupGone(PixGroup* group)
    {
        if (group == participants) participants = nullptr;
        if (group == buoys) buoys = nullptr;
    }
    void listenTo(PixGroup* group)
    {
        if (group != nullptr) group->addGroupUser(this);
    }
    // Stops listening (the service ends).
    void stopListening()
    {
        if (participants != nullptr) participants->removeGroupUser(this);
        // A group that serves both roles was listened to once, so it is removed once.
        if (buoys != nullptr && buoys != participants) buoys->removeGroupUser(this);
        participants = buoys = nullptr;
    }

    StoryKitService* service = nullptr;
    u64 storyOid = 0;
    u64 storyHostDoid = 0;
    PixGroup* participants = nullptr;
    // The group ids stay when groupGone() clears a pointer, so a later RegisterForStoryEvents
    // command can load the group again from them. An id is 0 when a local story was registered
    // without that group.
    u64 participantGroupOid = 0;
    PixGroup* buoys = nullptr;
    u64 buoyGroupOid = 0;
    // Stays 0 until doFindHome succeeds. processDescriptors skips an entry whose home is still 0,
    // even a local one.
    u64 homeAddr = 0;
    // True when the story was registered by a command from another host. Such an entry gets its
    // events forwarded to homeAddr and does not send registrations out when its groups change.
    bool remote = false;
    // Set while a registration command waits for the groups, so that a second command for the same
    // story does not load them at the same time.
    bool loading = false;
};

// A fact waiting for its turn. It holds its own copies of the text and the query, because it is
// processed after the onFact call that brought it has returned.
struct StoryFact
{
    u64 hostAddr = 0;
    // ServerIdentity for a fact from a trusted host, otherwise the nonzero authDoid that the
    // fact's own query claims.
    u64 authDoid = 0;
    std::u16string text;
    PoxHttpQuery query;
    bool forwarded = false;
    // Sent by one of the world's own hosts.
    bool trusted = false;
};

// The unsigned decimal at the start of text; *end gets the position after it.
u64 LeadingNumber(const std::u16string& text, size_t from, size_t* end)
{
    // With no digit at from, the result is 0 and *end equals from. For "123 456" read from 0 the
    // result is 123 and *end is 3.
    u64 v = 0;
    size_t i = from;
    // The largest u64 has 20 digits, so reading stops after 20 even if more follow. A 20-digit
    // number above that maximum wraps around.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - from < 20) {
        v = v * 10 + static_cast<u64>(text[i] - u'0');
        ++i;
    }
    if (end != nullptr) *end = i;
    return v;
}

// Reads a key as a number and gives 0 both when the key is absent and when its value is not a
// number. present separates the two: for "abc" the result is 0 and *present is true.
u64 NumberOf(const PoxHttpQuery& q, const WChar* key, bool* present = nullptr)
{
    u64 v = 0;
    const bool ok = q.value(key) != nullptr;
    if (present != nullptr) *present = ok;
    // Resets v, so that a failed parse yields 0 whatever numericValue may have written to it.
    if (ok && !q.numericValue(key, &v)) v = 0;
    return v;
}

class StoryKitService final : public AvManSynchronousMixInBase,
                              public PoxStoryKitService,
                              public PixStoryEventSource,
                              public PixFactSink,
                              public PiEventHandler
{
public:
    StoryKitService() : AvManSynchronousMixInBase(kServiceName, u"Story kits", false)
    {
        // The second text is the command name in a request. doRegisterForStoryEvents and
        // processFact send "RegisterForStoryEvents" and "RegisterOnHome" to other hosts under
        // these exact names, so a rename here must be made there too.
        addSyncCommand(u"Post a story event", u"PostStoryEvent", &StoryKitService::postStoryEvent);
        addSyncCommand(u"Register a story with a participant's host", u"RegisterForStoryEvents",
                       &StoryKitService::registerForStoryEventsCommand);
        addSyncCommand(u"Status of a story", u"StoryStatus", &StoryKitService::storyStatus);
        addSyncCommand(u"Reload a story", u"Reboot", &StoryKitService::reboot);
        addSyncCommand(u"Register a story again", u"RegisterOnHome", &StoryKitService::registerOnHome);
        addSyncCommand(u"listStaticData", u"listStaticData", &StoryKitService::listStaticData);
        addSyncCommand(u"reloadStaticData", u"reloadStaticData", &StoryKitService::reloadStaticData);
    }
    ~StoryKitService() override
    {
        // A pending drain event would call a deleted handler, so it is taken off the queue first.
        // The queue and the groups must therefore still exist when the service is deleted.
        if (drainId_ != 0 && queue_ != nullptr) queue_->removeEvent(drainId_);
        for (auto& [oid, entry] : sinks_) entry->stopListening();
    }

    // Member tasks hold the service; its creator owns it.
    void lockMe() {}
    void unlockMe() {}

    // --- PoxStoryKitService ---
    void setAvManClientFactory(PoxAvManClientFactory* f) override { clients_ = f; }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        // Publishes the service in the environment as the source of story events, so env must not
        // be null. The pob directory used for delivery also comes from here.
        env->setVariable(StoryEventSourceEnvName(), static_cast<PixStoryEventSource*>(this), true);
        directory_ = GetPobDirectory(env);
    }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    void setTrustedHosts(PixStoryKitTrustedHosts* t) override { trusted_ = t; }
    void setFactSender(PixFactSender* s) override { factSender_ = s; }
    void setRebootPobDirectory(PoxPobDirectory* d) override { rebootDirectory_ = d; }
    void setScheduler(PixScheduler* s) override
    {
        scheduler_ = s;
        configure(s);
    }
    void setStaticDataSource(PixXmlSource* source, const WChar* name) override
    {
        staticSource_ = source;
        staticName_ = StringId(name);
    }
    // Reads the descriptors without a fiber, for use at start-up. The outcome is checked right
    // after startRequest() and lives on this stack frame, so the source has to finish inside that
    // call. On an error, or when there is no request, the document is discarded unread.
    // reloadStaticData does the same work on a fiber and can wait.
    void loadStaticData() override
    {
        if (staticSource_ == nullptr) return;
        PoXmlElement* document = NewXmlElement();
        struct Outcome final : PixRequester
        {
            void onRequestComplete() override { ok = true; }
            void onRequestError(int code, const WChar* text) override
            {
                ZLOG(sLog, 2, u"StaticDataHelperServiceFactory::onRequestError: code: %d message: %s\n", code, text);
            }
            bool ok = false;
        } outcome;
        if (PixTaskRequest* r = staticSource_->configure(staticName_, document)) {
            r->setRequester(&outcome);
            r->startRequest();
        }
        if (outcome.ok) StoryEventTypeDescriptorsReadDocument(document, true);
        document->deleteMe();
    }
    PixAvManSessionFactory* sessionFactory() override { return AvManSynchronousMixInBase::sessionFactory(); }
    PixFactSink* factSink() override { return this; }
    PixStoryEventSource* storyEventSource() override { return this; }
    void deleteMe() override { delete this; }

    // --- PixStoryEventSource ---
    PixTaskRequest* registerForStoryEvents(u64 oid, u64 host, PixGroup* participants, PixGroup* buoys) override
    {
        RegisteredStoryEventSink* entry = sink(oid);
        if (entry == nullptr) {
            entry = addSink(oid, host, participants != nullptr ? participants->groupId() : 0,
                            buoys != nullptr ? buoys->groupId() : 0, false);
            // The home lookup that addSink started uses nothing but the story oid, so the group
            // pointers can be filled in after it.
            entry->participants = participants;
            entry->buoys = buoys;
            entry->listenTo(participants);
            // One group may be passed for both roles, and it must not get this listener twice.
            if (buoys != participants) entry->listenTo(buoys);
        }
        return scheduler_->newFiber(NewMemberTask(this, &StoryKitService::doRegisterForStoryEvents, entry));
    }
    // A group of a local story changed: its participants' hosts hear of it again.
    void registerAgain(RegisteredStoryEventSink* entry)
    {
        // Group changes can come in before the service is fully set up, and without a scheduler or
        // clients there is nobody to tell.
        if (scheduler_ == nullptr || clients_ == nullptr) return;
        PixTaskRequest* r = registerForStoryEvents(entry->storyOid, entry->storyHostDoid, entry->participants,
                                                   entry->buoys);
        // When the environment offers an adapter, r becomes the wrapped request, so the requester
        // and the start below must go to the wrapper and not to the inner request.
        if (PixTaskRequestAdapter* causality = env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(env_) : nullptr)
            r = causality->adaptTaskRequest(r);
        r->setRequester(nullptr);
        r->startRequest();
    }
    const StoryEventTypeDescriptor* nthStoryEventTypeDescriptor(u32 index) override
    {
        const auto& all = StoryEventTypeDescriptors().all();
        // The index counts in the table's own order from 0, so with three descriptors 2 gives the
        // last one and 3 gives null. The entry is reached by stepping from the start, which makes
        // a loop over the indexes slower than walking the table.
        if (index >= all.size()) return nullptr;
        return &std::next(all.begin(), index)->second;
    }
    const StoryEventTypeDescriptor* storyEventTypeDescriptor(u64 id) override
    {
        return StoryEventTypeDescriptors().find(id);
    }

    // --- PixFactSink ---
    void onFact(const WChar* sender, u64 hostAddr, const WChar* text, PoxHttpQuery* query) override
    {
        // The first fact starts the timer, and onEvent starts it again after each drain. A nonzero
        // drainId_ means an event is already pending, which keeps later facts from adding more.
        if (drainId_ == 0 && queue_ != nullptr) drainId_ = queue_->addEventWithDelay(this, DrainInterval);
        const bool trusted = trusted_ != nullptr && trusted_->isTrustedHost(static_cast<u32>(hostAddr));
        const bool forwarded = sender != nullptr && std::u16string(sender) == kForwardedSender;
        if (forwarded && !trusted) {
            // Forwarded facts name the event outright: only the world's own hosts may send them.
            if (untrustedForwarders_.insert(static_cast<u32>(hostAddr)).second)
                ZLOG(sLog, 2, u"StoryKitService::onFact: dropping forwarded facts from untrusted host %s",
                     std::u16string(InetAddrString(static_cast<u32>(hostAddr))).c_str());
            return;
        }
        // A trusted host speaks with the servers' identity. Another host must name an authDoid in
        // the query, and a fact with a missing, unreadable or zero one is dropped here.
        // processDescriptors later compares that claim with the event's source.
        u64 authDoid = ServerIdentity;
        if (!trusted) {
            authDoid = query != nullptr ? NumberOf(*query, u"authDoid") : 0;
            if (authDoid == 0) return;
        }
        auto fact = std::make_unique<StoryFact>();
        fact->hostAddr = hostAddr;
        fact->authDoid = authDoid;
        fact->forwarded = forwarded;
        fact->trusted = trusted;
        fact->text = text != nullptr ? text : u"";
        // Limits how much text a queued fact can hold. What lies beyond the limit is cut off
        // before the ids at the start of the text are read.
        if (fact->text.size() > StoryFactMaxText) fact->text.resize(StoryFactMaxText);
        if (query != nullptr) fact->query = *query;
        if (forwarded)
            ZLOG(sLog, 4, u"StoryKitService::onFact: got forwarded fact, src = %s, fact = %s, query = %s",
                 std::u16string(InetAddrString(static_cast<u32>(hostAddr))).c_str(), fact->text.c_str(),
                 fact->query.queryString());
        facts_.push_back(std::move(fact));
    }

    // --- PiEventHandler (the drain) ---
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is no longer valid to remove.
        drainId_ = 0;
        std::deque<std::unique_ptr<StoryFact>> queued;
        // Moving the queue into a local one lets a fact that arrives while the fibers start go
        // into facts_ for the next drain, without disturbing this loop.
        queued.swap(facts_);
        for (auto& f : queued) {
            // release() gives the fact to the fiber, and processFact takes ownership again in its
            // first statement.
            PixTaskRequest* r = scheduler_->newFiber(NewMemberTask(this, &StoryKitService::processFact, f.release()));
            r->setRequester(nullptr);
            r->startRequest();
        }
        // The timer is set again even when nothing was queued, so draining continues at
        // DrainInterval once it has begun.
        drainId_ = queue_->addEventWithDelay(this, DrainInterval);
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", kServiceName);
        return n;
    }

    // Runs one fact (public for the member task).
    WaitResult processFact(PixFiber* fiber, StoryFact* fact);
    WaitResult doRegisterForStoryEvents(PixFiber* fiber, RegisteredStoryEventSink* entry);
    WaitResult doFindHome(PixFiber* fiber, RegisteredStoryEventSink* entry);

private:
    RegisteredStoryEventSink* sink(u64 oid)
    {
        auto it = sinks_.find(oid);
        return it != sinks_.end() ? it->second.get() : nullptr;
    }
    // A new entry of the sink table, its home being looked up.
    RegisteredStoryEventSink* addSink(u64 oid, u64 host, u64 participantGroup, u64 buoyGroup, bool remote)
    {
        // Callers must first check that sink(oid) is null, since the assignment below would
        // destroy an existing entry that fibers and groups still point to. Each entry has its own
        // allocation, so its address stays the same while the table grows.
        auto made = std::make_unique<RegisteredStoryEventSink>();
        RegisteredStoryEventSink* entry = made.get();
        entry->service = this;
        entry->storyOid = oid;
        entry->storyHostDoid = host;
        entry->participantGroupOid = participantGroup;
        entry->buoyGroupOid = buoyGroup;
        entry->remote = remote;
        sinks_[oid] = std::move(made);
        // Comes after the fields are set and the table owns the entry, because the lookup fiber
        // works on the raw pointer.
        startHomeLookup(entry);
        return entry;
    }
    void startHomeLookup(RegisteredStoryEventSink* entry)
    {
        // Without these the home stays unknown and homeAddr stays 0.
        if (scheduler_ == nullptr || clients_ == nullptr) return;
        PixTaskRequest* r = scheduler_->newFiber(NewMemberTask(this, &StoryKitService::doFindHome, entry));
        r->setRequester(nullptr);
        r->startRequest();
    }
    // A switch in the environment that processForwarded consults. With no environment, or with the
    // variable at 0, facts are not ignored.
    bool ignoringFacts()
    {
        return env_ != nullptr && env_->integerVariable(StringId(u"storyKitIgnoreFacts"), 0) != 0;
    }
    // Hands one event to a local story without waiting for a result. A story whose pob is not in
    // the directory, or whose pob lacks the event interface, is logged and left out, so the
    // caller's loop over the stories carries on.
    void deliver(u64 storyOid, u64 eventId, u64 source, u64 target, u64 buoy, const PoxHttpQuery& extra)
    {
        PiPob* pob = directory_ != nullptr ? directory_->pob(storyOid) : nullptr;
        if (pob == nullptr) {
            ZLOG(sLog, 2, u"Could not deliver story event for story %llu, no such pob", Ull(storyOid));
            return;
        }
        // The interface is asked for by name and then cast, so the string and the cast type must
        // name the same interface.
        auto* events = static_cast<PixStoryEventSink*>(pob->getInterface(StringId(u"PixStoryEventSink"), 0));
        if (events == nullptr) {
            ZLOG(sLog, 2, u"Could not deliver story event for story %llu, pob is not a PixStoryEventSink",
                 Ull(storyOid));
            return;
        }
        events->enqueueStoryEventRequestFireAndForget(eventId, source, target, buoy, &extra);
    }
    // The story pob's event face for a command, or a failure posted to the fiber.
    PixStoryEventSink* storyFor(PixFiber* fiber, u64 oid, PiPob** pobOut)
    {
        PiPob* pob = directory_ != nullptr ? directory_->pob(oid) : nullptr;
        if (pob == nullptr) {
            fiber->postError(u"Could not find pob for story oid", -1);
            return nullptr;
        }
        auto* events = static_cast<PixStoryEventSink*>(pob->getInterface(StringId(u"PixStoryEventSink"), 0));
        if (events == nullptr) fiber->postError(u"pob is not a PixStoryEventSink", -1);
        if (pobOut != nullptr) *pobOut = pob;
        return events;
    }
    // Commands called without arguments answer with an HTML form for those arguments. This test is
    // what separates that first visit from a real request.
    bool noQuery(PixAvManSyncSession* session)
    {
        PoxHttpQuery* q = session->httpQuery();
        return q == nullptr || q->numKeys() == 0;
    }
    PoPrintableTbufChain* beginForm(PixAvManSyncSession* session, const WChar* command)
    {
        PoPrintableTbufChain* out = session->outputText();
        out->print(u"%s", u"<HTML>\n");
        // The form submits to the same command with GET, so the filled-in fields come back as its
        // query and noQuery() is then false.
        out->print(u"  <FORM METHOD=GET ACTION=/%s/%s>\n", kServiceName, command);
        return out;
    }
    static void endForm(PoPrintableTbufChain* out)
    {
        out->print(u"%s", u"    <INPUT TYPE=submit><br>\n");
        out->print(u"%s", u"  </FORM>\n");
        out->print(u"%s", u"</HTML>\n");
    }
    static void storyOidLine(PoPrintableTbufChain* out)
    {
        out->print(u"    story oid? <INPUT NAME=%s><BR>\n", u"StoryOid");
    }
    // The status-contents choices of a form, "No" first when offered.
    static void statusOptions(PoPrintableTbufChain* out, bool offerNo)
    {
        // With 0, postStoryEvent leaves the status out of its answer. storyStatus exists to return
        // the status, so its form does not offer this choice.
        if (offerNo) out->print(u"      <OPTION VALUE=%d>No</OPTION>\n", 0);
        out->print(u"      <OPTION VALUE=%d>Standard</OPTION>\n", 1);
        out->print(u"      <OPTION VALUE=%d>Standard and Avatars</OPTION>\n", 3);
        // The value is later cast to u32, where -1 becomes 4294967295, which has every bit set.
        out->print(u"      <OPTION VALUE=%d>Everything</OPTION>\n", -1);
        out->print(u"%s", u"    </SELECT><br>\n");
    }
    // True for the servers' own identity; otherwise the command fails.
    static bool serversOnly(PixFiber* fiber, PixAvManSyncSession* session)
    {
        if (session->authDoid() == ServerIdentity) return true;
        fiber->postError(kNotAuthorised, -1);
        return false;
    }

    void postStoryEvent(PixFiber* fiber, PixAvManSyncSession* session);
    void registerForStoryEventsCommand(PixFiber* fiber, PixAvManSyncSession* session);
    void storyStatus(PixFiber* fiber, PixAvManSyncSession* session);
    void reboot(PixFiber* fiber, PixAvManSyncSession* session);
    void registerOnHome(PixFiber* fiber, PixAvManSyncSession* session);
    void listStaticData(PixFiber* fiber, PixAvManSyncSession* session);
    void reloadStaticData(PixFiber* fiber, PixAvManSyncSession* session);
    void processForwarded(StoryFact* fact);
    void processDescriptors(StoryFact* fact, u64 factId, size_t sourceAt);

    PixEnvironment* env_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    PixPobDirectory* directory_ = nullptr;
    PixStoryKitTrustedHosts* trusted_ = nullptr;
    PixFactSender* factSender_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PoxPobDirectory* rebootDirectory_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PixXmlSource* staticSource_ = nullptr;
    StringId staticName_;
    // Fibers keep raw pointers to these entries across waits, and groups keep them as listeners,
    // so an entry must not be erased while the service lives.
    std::map<u64, std::unique_ptr<RegisteredStoryEventSink>> sinks_;
    std::deque<std::unique_ptr<StoryFact>> facts_;
    // Hosts whose forwarded facts have already been logged as dropped.
    std::set<u32> untrustedForwarders_;
    // The pending drain event, or 0 when there is none.
    unsigned drainId_ = 0;
};

// ---------------------------------------------------------------- registration between hosts

void RegisteredStoryEventSink::groupChanged()
{
    // The host of a local story tells the others about changes. A remote entry stays quiet,
    // otherwise the hosts of the participants would repeat the same registration.
    if (!remote) service->registerAgain(this);
}

WaitResult StoryKitService::doFindHome(PixFiber* fiber, RegisteredStoryEventSink* entry)
{
    // Finds the host address of a story's home and completes even when the lookup fails. A failure
    // is logged and cleared, and homeAddr keeps the value it had.
    u64 home = 0;
    if (AvManSyncGetObHomeForToid(entry->storyOid, fiber, clients_, &home) == WaitResultCompleted) {
        entry->homeAddr = home;
    } else {
        int code = 0;
        ZLOG(sLog, 2, u"tag=2593d228 RegisteredStoryEventSink::onFindHomeAvManFailure for story oid %llu: %s\n",
             Ull(entry->storyOid), fiber->lastError(&code).text());
        fiber->clearError();
    }
    return WaitResultCompleted;
}

WaitResult StoryKitService::doRegisterForStoryEvents(PixFiber* fiber, RegisteredStoryEventSink* entry)
{
    // Sends the story's ids to the host of each participant at once and then waits for all the
    // answers. With no group or an empty one there is nobody to tell, and that counts as success.
    const u32 n = entry->participants != nullptr ? entry->participants->memberCount() : 0;
    if (n == 0) return WaitResultCompleted;
    PixTodo* todo = fiber->newTodo(StringId(u"doRegisterForStoryEvents"));
    for (u32 i = 0; i < n; ++i) {
        PixAvManClient* c = clients_->newAvManClient(__FILE__, __LINE__);
        // The request is addressed to the participant's doid, so it reaches the host that serves
        // this participant. That host may receive facts about the participant and needs the story
        // in its own table to match them.
        c->setAvManDoid(entry->participants->nthMember(i));
        c->setAuthDoid(ServerIdentity);
        c->setService(kServiceName);
        c->setCommand(u"RegisterForStoryEvents");
        PoxHttpQuery* q = c->httpQuery();
        q->setNumericValue(u"StoryOid", entry->storyOid, false);
        q->setNumericValue(u"StoryHostDoid", entry->storyHostDoid, false);
        q->setNumericValue(u"StoryGroupOid", entry->participantGroupOid, false);
        q->setNumericValue(u"StoryBuoyGroupOid", entry->buoyGroupOid, false);
        // The member's index goes along as the request's tag, so that waitAll can report which one
        // failed.
        todo->addRequest(c->avManClientTaskRequest(), static_cast<int>(i));
    }
    int failed = -1;
    const WaitResult r = todo->waitAll(&failed, true);
    todo->deleteMe();
    if (r != WaitResultCompleted)
        ZLOG(sLog, 2, u"StoryKitService::doRegisterForStoryEvents failed for %dth doid in group, story %llu\n", failed,
             Ull(entry->storyOid));
    // The failure is passed on as well as logged, because registerOnHome turns it into its Result
    // of 0.
    return r;
}

void StoryKitService::registerForStoryEventsCommand(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (noQuery(session)) {
        PoPrintableTbufChain* out = beginForm(session, u"RegisterForStoryEvents");
        for (const WChar* name : {u"StoryGroupOid", u"StoryBuoyGroupOid", u"StoryOid", u"StoryHostDoid"})
            out->print(u"    %s? <INPUT NAME=%s><BR>\n", name, name);
        endForm(out);
        return;
    }
    if (!serversOnly(fiber, session)) return;
    u64 group = 0, buoys = 0, oid = 0, host = 0;
    if (!session->inputValue(u"StoryGroupOid", &group, fiber) || !session->inputValue(u"StoryBuoyGroupOid", &buoys, fiber) ||
        !session->inputValue(u"StoryOid", &oid, fiber) || !session->inputValue(u"StoryHostDoid", &host, fiber))
        return;
    RegisteredStoryEventSink* entry = sink(oid);
    // The story is hosted elsewhere, so a new entry is marked remote. For an entry that already
    // exists, the host and group ids in this request are not used.
    if (entry == nullptr) entry = addSink(oid, host, group, buoys, true);
    // With both groups present there is nothing left to load, and while another command is loading
    // them this one returns at once instead of waiting for it.
    if ((entry->participants != nullptr && entry->buoys != nullptr) || entry->loading) return;
    PixGroupManager* groups = env_ != nullptr ? GetGroupManager(env_) : nullptr;
    if (groups == nullptr) {
        fiber->postError(u"Could not load group", -1);
        return;
    }
    // The loop below waits on the fiber, and other commands can run meanwhile. Each way out from
    // here must reset this flag, or later commands for the story would return early and its groups
    // would stay unloaded.
    entry->loading = true;
    // Participants come first, then buoys. A slot that is already filled is loaded again along
    // with the missing one.
    for (auto [oidOfGroup, slot] : {std::pair{entry->participantGroupOid, &entry->participants},
                                    std::pair{entry->buoyGroupOid, &entry->buoys}}) {
        PixGroup* g = nullptr;
        PixTaskRequest* r = groups->getGroupTaskById(oidOfGroup, &g);
        if (r == nullptr || fiber->wait(r) != WaitResultCompleted) {
            entry->loading = false;
            // A failed wait may have left its own error on the fiber. The general text is posted
            // when the status is still 0, as it is when no request could be made.
            if (fiber->status() == 0) fiber->postError(u"Could not load group", -1);
            return;
        }
        if (g == nullptr) {
            entry->loading = false;
            fiber->postError(u"Could not load PixGroup even though PoxGroupSyn loaded OK", -1);
            return;
        }
        // A group already listened to (kept, or the entry's other group) is not listened to twice.
        const bool listened = g == *slot || g == entry->participants || g == entry->buoys;
        *slot = g;
        // listened is worked out before *slot is assigned. Afterwards g would equal *slot in each
        // case, and a new group would not be listened to.
        if (!listened) entry->listenTo(g);
    }
    entry->loading = false;
}

void StoryKitService::registerOnHome(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (noQuery(session)) {
        PoPrintableTbufChain* out = beginForm(session, u"RegisterOnHome");
        storyOidLine(out);
        endForm(out);
        return;
    }
    // Registering sends requests to every participant's host in the servers' name.
    if (!serversOnly(fiber, session)) return;
    u64 oid = 0;
    if (!session->inputValue(u"StoryOid", &oid, fiber)) return;
    PoXmlElement* answer = session->outputXml();
    answer->setTag(u"Answer");
    RegisteredStoryEventSink* entry = sink(oid);
    // Result is 1 when the story is known here and the registration requests completed, and 0
    // otherwise. processFact on the asking host reads this element and drops its fact unless it
    // finds 1.
    int result = 0;
    if (entry != nullptr) {
        PixTaskRequest* r = registerForStoryEvents(entry->storyOid, entry->storyHostDoid, entry->participants, entry->buoys);
        if (fiber->wait(r) == WaitResultCompleted) {
            result = 1;
        } else {
            ZLOG(sLog, 2, u"%s",
                 u"StoryKit::getStoryInfoCommand: failed to register for story events, aborting initialization");
            // Clearing the error lets the command still answer, with Result 0, instead of failing
            // as a whole.
            fiber->clearError();
        }
    }
    NewXmlElement(answer, u"Result", u"%d", result);
}

// ---------------------------------------------------------------- facts

WaitResult StoryKitService::processFact(PixFiber* fiber, StoryFact* raw)
{
    // Owns the fact from the first statement on, so each return below frees it.
    std::unique_ptr<StoryFact> fact(raw);
    size_t afterId = 0;
    const u64 factId = LeadingNumber(fact->text, 0, &afterId);
    bool present = false;
    // A nonzero storykit oid with no entry here is the one case that sends a question and can end
    // the fact early. The others go on to the matching below, which forwarded facts depend on,
    // because processDescriptors sends them without a storyKitDoid.
    const u64 storyKit = NumberOf(fact->query, u"storyKitDoid", &present);
    if (!present) {
        ZLOG(sLog, 5,
             u"StoryKitService 2 deciding not to process fact with id %llu, because this is not a storyKit fact (fact "
             u"included no storykit oid)\n",
             Ull(factId));
    } else if (storyKit == 0) {
        ZLOG(sLog, 5,
             u"StoryKitService 1 deciding not to process fact with id %llu, because this is not a storyKit fact "
             u"(storykit oid is NULL)\n",
             Ull(factId));
    } else if (sink(storyKit) == nullptr) {
        ZLOG(sLog, 4,
             u"reSyncStoryKit -- StoryKitService fact id %llu (for storykit oid %llu) has no elements in sinktable, "
             u"checking\n",
             Ull(factId), Ull(storyKit));
        ZLOG(sLog, 4, u"reSyncStoryKit -- StoryKitService fact id %llu, storykit %llu is an actual storykit\n",
             Ull(factId), Ull(storyKit));
        // Asks the story's own host to register the story again. That host then sends
        // RegisterForStoryEvents to the participants' hosts, which can put the missing entry into
        // this table before the fact is matched below.
        PixAvManClient* c = clients_->newAvManClient(__FILE__, __LINE__);
        c->setAvManDoid(storyKit);
        c->setAuthDoid(ServerIdentity);
        c->setService(kServiceName);
        c->setCommand(u"RegisterOnHome");
        c->httpQuery()->setNumericValue(u"StoryOid", storyKit, false);
        PoXmlElement* answer = NewXmlElement();
        c->bindXmlElement(answer);
        const WaitResult r = fiber->wait(c->avManClientTaskRequest());
        u64 result = 0;
        const bool ok = r == WaitResultCompleted && answer->searchTreeForNumericValue(u"Result", &result, 3);
        // The result has been copied out by now, so the answer can go before the early returns.
        answer->deleteMe();
        if (!ok) {
            // The fact is dropped, but the fiber ends normally, since there is nobody waiting for
            // this fact's outcome.
            fiber->clearError();
            return WaitResultCompleted;
        }
        if (result != 1) {
            ZLOG(sLog, 4,
                 u"StoryKitService deciding not to process fact with id %llu, for storykit %llu because I have no "
                 u"stories registered 1--\n",
                 Ull(factId), Ull(storyKit));
            return WaitResultCompleted;
        }
    }
    if (fact->forwarded) processForwarded(fact.get());
    else processDescriptors(fact.get(), factId, afterId + 1);
    return WaitResultCompleted;
}

void StoryKitService::processForwarded(StoryFact* fact)
{
    if (ignoringFacts()) {
        ZLOG(sLog, 4, u"%s", u"StoryKitService ignoring forwarded fact because StoryKit fact processing is disabled.\n");
        return;
    }
    bool hasEvent = false, hasSource = false, hasTarget = false, hasBuoy = false;
    const u64 eventId = NumberOf(fact->query, u"StoryEventId", &hasEvent);
    const u64 source = NumberOf(fact->query, u"SourceAvDoid", &hasSource);
    const u64 target = NumberOf(fact->query, u"TargetAvDoid", &hasTarget);
    const u64 buoy = NumberOf(fact->query, u"BuoyDoid", &hasBuoy);
    // Presence is what counts, not the value. processDescriptors sends all four keys and writes 0
    // for a target or buoy it does not have.
    if (!hasEvent || !hasSource || !hasTarget || !hasBuoy) {
        ZLOG(sLog, 2, u"Fact does not have all required arguments: %s\n", fact->text.c_str());
        return;
    }
    PoxHttpQuery extra;
    if (const WChar* args = fact->query.value(u"ExtraArgs")) extra.setQueryString(args);
    for (auto& [oid, entry] : sinks_) {
        // Just the stories hosted here are served. Remote ones are left to their own hosts, so a
        // forwarded fact is not passed on a second time.
        if (entry->remote || entry->participants == nullptr) continue;
        if (!entry->participants->isMember(source)) continue;
        // A target of 0 means the event has none, and then membership is not required.
        if (target != 0 && !entry->participants->isMember(target)) continue;
        if (ignoringFacts()) {
            ZLOG(sLog, 4, u"%s", u"StoryKitService ignoring fact locally because StoryKit fact processing is disabled.\n");
            continue;
        }
        deliver(oid, eventId, source, target, buoy, extra);
    }
}

void StoryKitService::processDescriptors(StoryFact* fact, u64 factId, size_t sourceAt)
{
    for (const auto& [eventId, d] : StoryEventTypeDescriptors().all()) {
        // Several descriptors may share a fact id, so the loop goes on after a match and one fact
        // can raise several events.
        if (static_cast<u64>(static_cast<s64>(d.factId)) != factId) continue;
        ZLOG(sLog, 5, u"StoryEventId %llu found for factId %llu", Ull(d.eventId), Ull(factId));
        // Every descriptor starts from nothing: what an earlier one found does not carry over.
        u64 source = 0, target = 0, buoy = 0;
        PoxHttpQuery extra;
        if (!d.filterKeyName.isNull()) {
            const WChar* v = fact->query.value(d.filterKeyName.chars());
            const WChar* want = d.filterValue.isNull() ? u"" : d.filterValue.chars();
            // A fact without the filter key passes. It is a value that is present and different
            // that rules the descriptor out, and a descriptor with no filter value expects empty
            // text.
            if (v != nullptr && std::u16string(v) != want) continue;
        }
        if (d.allowExtraParams)
            if (const WChar* args = fact->query.value(u"ExtraArgs")) extra.setQueryString(args);
        bool deliverable = true, targetGiven = false, buoyRequired = false;
        // An empty first name means the descriptor takes no parameters. Empty names further on are
        // skipped one by one.
        if (!d.parameterArray[0].parameterName.isNull()) {
            for (const StoryEventParameter& p : d.parameterArray) {
                if (p.parameterName.isNull()) continue;
                const WChar* v = fact->query.value(p.parameterName.chars());
                if (v == nullptr) {
                    // A missing required parameter blocks delivery, but the loop goes on with the
                    // other parameters. A missing optional one leaves its value at 0.
                    if (p.required) deliverable = false;
                    continue;
                }
                u64 n = 0;
                if (!fact->query.numericValue(p.parameterName.chars(), &n)) n = 0;
                switch (p.parameterType) {
                case StoryEventParameterSourceAvatar: source = n; break;
                case StoryEventParameterTargetAvatar:
                    target = n;
                    // Kept apart from the value, so a target that is given but unreadable counts
                    // as 0 and still has to pass the membership test, unlike a target that is
                    // absent.
                    targetGiven = true;
                    break;
                case StoryEventParameterBuoy:
                    buoy = n;
                    // The group test for buoys further down applies to required ones. An optional
                    // buoy is passed on without it.
                    if (p.required) buoyRequired = true;
                    break;
                // Parameters of other types join the extra arguments as text, after ExtraArgs has
                // been read into the same query.
                default: extra.setValue(p.parameterName.chars(), v, false); break;
                }
            }
        }
        if (source == 0) {
            // When no parameter named the source, it is taken from the number after the fact id.
            // The start is held to the text length, so a text of just "123", where sourceAt is 4,
            // reads nothing and gives 0.
            source = LeadingNumber(fact->text, sourceAt <= fact->text.size() ? sourceAt : fact->text.size(), nullptr);
            if (source == 0) {
                ZLOG(sLog, 3, u"sourceAvoid is DoidNull from fact for StoryEvent %llu: the fact sent was: %s\n",
                     Ull(d.eventId), fact->text.c_str());
                deliverable = false;
            }
        }
        // Only the world's own hosts speak for the servers, whatever identity a fact claims.
        if (!fact->trusted && !(d.clientAuthenticated && d.authSourceAvatar && fact->authDoid == source)) continue;
        if (!deliverable) continue;
        // Starts empty for each descriptor, because another event of the same fact has to be
        // forwarded separately.
        std::set<u64> forwardedTo;
        for (auto& [oid, entry] : sinks_) {
            // An entry can lack its groups while they load or after they are gone, and its home
            // address until the lookup ends. This test also protects the pointer uses below.
            if (entry->participants == nullptr || (buoyRequired && entry->buoys == nullptr) || entry->homeAddr == 0) {
                ZLOG(sLog, 4, u"Story oid %llu does not have required groups and home addr loaded, skipping event delivery",
                     Ull(oid));
                continue;
            }
            if (!entry->participants->isMember(source)) continue;
            if (targetGiven && !entry->participants->isMember(target)) continue;
            if (buoyRequired && !entry->buoys->isMember(buoy)) continue;
            if (!entry->remote) {
                deliver(oid, d.eventId, source, target, buoy, extra);
                continue;
            }
            // One forwarded fact per home address is enough, because processForwarded there offers
            // it to each local story that has the source as a member. Two remote stories on the
            // same host therefore cause one send.
            if (!forwardedTo.insert(entry->homeAddr).second || factSender_ == nullptr) continue;
            PoxHttpQuery q;
            q.setNumericValue(u"StoryEventId", d.eventId, false);
            q.setNumericValue(u"SourceAvDoid", source, false);
            q.setNumericValue(u"TargetAvDoid", target, false);
            q.setNumericValue(u"BuoyDoid", buoy, false);
            q.setValue(u"ExtraArgs", extra.queryString(), false);
            // The text goes along unchanged, but the receiving host takes the event and its
            // participants from the query.
            factSender_->sendFact(entry->homeAddr, kForwardedSender, fact->text.c_str(), &q);
        }
    }
}

// ---------------------------------------------------------------- commands

void StoryKitService::postStoryEvent(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (noQuery(session)) {
        PoPrintableTbufChain* out = beginForm(session, u"PostStoryEvent");
        storyOidLine(out);
        // statusOptions is not used for this list, so the SELECT is closed here after the loop.
        // Descriptors that are not enabled are left out of the choices.
        out->print(u"    story event id? <SELECT NAME='%s'><BR>\n", u"StoryEventId");
        for (const auto& [id, d] : StoryEventTypeDescriptors().all())
            if (d.enabled)
                out->print(u"    <OPTION VALUE=%llu>%s</OPTION>\n", Ull(id),
                           HtmlEscape(d.eventName.isNull() ? u"" : d.eventName.chars()).c_str());
        out->print(u"%s", u"    </SELECT><br>\n");
        out->print(u"    source avDoid? <INPUT NAME=%s><BR>\n", u"SourceAvDoid");
        out->print(u"    target avDoid? <INPUT NAME=%s><BR>\n", u"TargetAvDoid");
        out->print(u"    buoy doid? <INPUT NAME=%s><BR>\n", u"BuoyDoid");
        out->print(u"    (optional) extra arguments <INPUT NAME=%s><BR>\n", u"ExtraArgs");
        out->print(u"    wait for result? <INPUT NAME='%s' TYPE='checkbox' value='1' CHECKED><br>\n", u"WaitForResult");
        out->print(u"    return story status with result? <SELECT NAME='%s'><BR>\n", u"StatusContents");
        statusOptions(out, true);
        endForm(out);
        return;
    }
    u64 eventId = 0, oid = 0;
    if (!session->inputValue(u"StoryEventId", &eventId, fiber) || !session->inputValue(u"StoryOid", &oid, fiber)) return;
    const PoxHttpQuery& q = *session->httpQuery();
    // Source, target and buoy are optional here, and a missing or unreadable one becomes 0.
    const u64 source = NumberOf(q, u"SourceAvDoid");
    const StoryEventTypeDescriptor* d = StoryEventTypeDescriptors().find(eventId);
    if (d == nullptr) {
        fiber->postError(u"unknown event id", -1);
        return;
    }
    const u64 target = NumberOf(q, u"TargetAvDoid");
    const u64 buoy = NumberOf(q, u"BuoyDoid");
    PoxHttpQuery extra;
    if (const WChar* args = q.value(u"ExtraArgs")) extra.setQueryString(args);
    const bool wait = q.boolValue(u"WaitForResult");
    PiPob* pob = nullptr;
    PixStoryEventSink* events = storyFor(fiber, oid, &pob);
    if (events == nullptr) return;
    const u64 requester = session->authDoid();
    // A request may come from the event's source avatar, from the story's owner where the
    // descriptor permits it, or from the servers. The tests against 0 matter because a missing
    // source is also 0, and a requester without an identity would otherwise match it.
    const bool allowed = (requester != 0 && requester == source && d->authSourceAvatar) ||
                         (requester != 0 && requester == pob->owner() && d->authStoryHost) || requester == ServerIdentity;
    if (!allowed) {
        fiber->postError(kNotAuthorised, -1);
        return;
    }
    // Stays 0, meaning no status, when the field is absent.
    int contents = 0;
    q.signedNumericValue(u"StatusContents", &contents);
    PoXmlElement* answer = nullptr;
    // An answer document is made when there is something to put in it. Without waiting and without
    // a status, answer stays null and the event is simply queued.
    if (wait || contents != 0) {
        answer = session->outputXml();
        answer->setTag(u"Answer");
        NewXmlElement(answer, u"Result", u"%s", u"1");
    }
    if (wait) {
        PoXmlElement* result = NewXmlElement(answer, u"StoryKitResult", u"");
        // The story writes its outcome into this element while the fiber waits, and a null request
        // means the story takes no events at present.
        PixTaskRequest* r = events->enqueueStoryEventRequest(eventId, source, target, buoy, &extra, result);
        if (r == nullptr) {
            fiber->postError(u"story is not accepting events", -1);
            return;
        }
        if (fiber->wait(r) != WaitResultCompleted) return;
    } else {
        events->enqueueStoryEventRequestFireAndForget(eventId, source, target, buoy, &extra);
    }
    // After a wait the status is read once the event has completed. Without one the event may
    // still be queued, so the status can show the story as it was before it.
    if (answer != nullptr && contents != 0)
        events->storyStatusIntoXml(NewXmlElement(answer, u"StoryStatus", u""), static_cast<u32>(contents));
}

void StoryKitService::storyStatus(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (noQuery(session)) {
        PoPrintableTbufChain* out = beginForm(session, u"StoryStatus");
        storyOidLine(out);
        out->print(u"    contents? <SELECT NAME='%s'><BR>\n", u"StatusContents");
        statusOptions(out, false);
        endForm(out);
        return;
    }
    if (!serversOnly(fiber, session)) return;
    u64 oid = 0;
    if (!session->inputValue(u"StoryOid", &oid, fiber)) return;
    PixStoryEventSink* events = storyFor(fiber, oid, nullptr);
    if (events == nullptr) return;
    int contents = 0;
    if (!session->httpQuery()->signedNumericValue(u"StatusContents", &contents)) {
        // signedNumericValue is not given the fiber, so the same field is read once more through
        // inputValue, which is, and the number it yields is dropped.
        u64 unused = 0;
        session->inputValue(u"StatusContents", &unused, fiber);
        return;
    }
    PoXmlElement* answer = session->outputXml();
    answer->setTag(u"Answer");
    events->storyStatusIntoXml(answer, static_cast<u32>(contents));
}

void StoryKitService::reboot(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (noQuery(session)) {
        PoPrintableTbufChain* out = beginForm(session, u"Reboot");
        out->print(u"%s", u"For debugging only, we remove the live pob from memory and reload it from xml by calling "
                          u"loadPobsOfType.<br>\n");
        storyOidLine(out);
        endForm(out);
        return;
    }
    u64 oid = 0;
    if (!session->inputValue(u"StoryOid", &oid, fiber)) return;
    // Only the servers and the story's owner may drop and reload a story.
    PiPob* pob = directory_ != nullptr ? directory_->pob(oid) : nullptr;
    const u64 requester = session->authDoid();
    // The owner is known from the live pob, so with no pob loaded this passes for the servers
    // alone. They can thus reload a story that is not in memory.
    if (requester != ServerIdentity && (pob == nullptr || requester == 0 || requester != pob->owner())) {
        fiber->postError(kNotAuthorised, -1);
        return;
    }
    // Checked before anything is removed, so a story is not dropped when there is no way to load
    // it again.
    if (rebootDirectory_ == nullptr || queue_ == nullptr) {
        fiber->postError(u"Reboot is not configured", -1);
        return;
    }
    // The pob pointer read above must not be used from here on.
    rebootDirectory_->removePob(oid);
    // Leaves RebootDelay between removing the story and loading it. The delay object has to
    // outlive the wait, as the request belongs to it.
    DelayTaskRequest delay(queue_, RebootDelay, u"StoryKitService::Reboot");
    if (fiber->wait(delay.taskRequest()) != WaitResultCompleted) return;
    // Loading goes by type, not by oid, so the directory is asked for the story-kit pobs as a
    // whole.
    fiber->wait(rebootDirectory_->loadPobsOfType(PobTypeStoryKitPob));
}

void StoryKitService::listStaticData(PixFiber*, PixAvManSyncSession* session)
{
    PoXmlElement* out = session->outputXml();
    out->setTag(u"RegisteredData");
    // Lists the descriptors as they are in memory, including those that are not enabled.
    for (const auto& [id, d] : StoryEventTypeDescriptors().all()) StoryEventTypeDescriptorToXml(d, out);
}

void StoryKitService::reloadStaticData(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (!serversOnly(fiber, session)) return;
    if (staticSource_ == nullptr) {
        fiber->postError(u"This service does not support the reload command.", -1);
        return;
    }
    PoXmlElement* document = NewXmlElement();
    PixTaskRequest* r = staticSource_->configure(staticName_, document);
    if (r == nullptr || fiber->wait(r) != WaitResultCompleted) {
        // A failed load returns before the descriptors are touched, so the ones in use stay in
        // force.
        document->deleteMe();
        return;
    }
    StoryEventTypeDescriptorsReadDocument(document, true);
    // Renamed after the descriptors have been read, so the reader sees the document with its
    // original tag. The new tag appears just in the copy printed as the reply.
    document->setTag(u"LoadedStaticData");
    PoPrintableTbufChain* out = session->outputText();
    out->print(u"%s", u"<StaticData>");
    struct Into final : PixXmlTextSink
    {
        // The text comes with a length, while appendString takes a terminated string, so it is
        // copied into a string of that length first.
        void appendText(const WChar* text, size_t length) override { out->appendString(std::u16string(text, length).c_str()); }
        PoPrintableTbufChain* out;
    } into;
    into.out = out;
    document->printToSink(into, true, true, false);
    out->print(u"%s", u"</StaticData>");
    document->deleteMe();
}

}  // namespace

// The caller owns the service and ends it with deleteMe(). Its dependencies start out null and are
// supplied through the setters.
PoxStoryKitService* NewStoryKitService() { return new StoryKitService(); }

// The activity flag's assistant over the environment's services: a one-second event steps the
// flag's count and checks; the host's listing lives in its "/p_activityflags" object properties,
// held from the first check on; an ending flag settles the listing before "dalloc" destroys it.
// It lives in its obstacle's fault-isolation domain, which the event and the answers enter.
#include "ActivityFlag/ActivityFlagAssistant.h"
#include "ActivityFlag/ActivityFlagListing.h"
#include "ActivityFlag/PoxActivityFlagAssistant.h"

#include "ActivityFlag/ActivityFlagTexts.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"ActivityFlag");

// This and the two registrations below run as static initialisers for their side effect of
// registering a fact type. Nothing here reads the pointers, hence the unused marks.
[[maybe_unused]] RegisteredFactData* const EndedFact =
    RegisterFactType(ActivityFlagAssistant::FactEnded, u"ActivityFlag: ActivityFlag Ended",
                     u"hostdoid=999&flagdoid=999&durationInMinutes=1000&success=999&reason=2&topic=Peaches%20taste%20swell",
                     DataWarehouseFactOriginClient);
[[maybe_unused]] RegisteredFactData* const EnteredFact =
    RegisterFactType(ActivityFlagAssistant::FactEntered, u"ActivityFlag: ActivityFlag Entered",
                     u"hostdoid=999&entererdoid=1000&flagdoid=1001", DataWarehouseFactOriginClient);
[[maybe_unused]] RegisteredFactData* const LeftFact =
    RegisterFactType(ActivityFlagAssistant::FactLeft, u"ActivityFlag: ActivityFlag Left",
                     u"hostdoid=999&flagdoid=1000&leaverdoid=1001&durationInMinutes=1002", DataWarehouseFactOriginClient);

const ActivityFlagMessageRow kMessages[ActivityFlagMessageCount] = {
    {u"ActivityFlagPreempted",
     u"System Message: Activity flag $topic was pre-empted by an older nearby activity flag.", u"topic=%s"},
    {u"ActivityFlagTimedOut", u"System Message: Your Activity Flag and listing were removed because they timed out.",
     u""},
    {u"ActivityFlagEmptyTooLong", u"System Message: Activity flag $topic has ended because it was empty too long.",
     u"topic=%s"},
    {u"ActivityFlagHostAwayWarning",
     u"System Message: first warning: Activity flag $topic will end in $numSecs seconds unless you return to host it.",
     u"topic=%s&numSecs=%d"},
    {u"ActivityFlagHostAwayTooLong", u"System Message: Activity flag $topic has ended because host was away too long.",
     u"topic=%s"},
};

// The table is a function-local static, built on the first call, so a caller running during
// another file's static initialisation still finds it complete.
const ActivityFlagMessageTable<ActivityFlagMessageCount>& Messages()
{
    static const ActivityFlagMessageTable<ActivityFlagMessageCount> messages(kMessages);
    return messages;
}
// Registered when the program starts.
[[maybe_unused]] const auto& sMessagesAtStart = Messages();

constexpr double kCheckSeconds = 1.0;
const WChar* const kListingPath = u"/p_activityflags";

unsigned long long Ull(u64 v) { return static_cast<unsigned long long>(v); }


// The start time of a listing: a plain finite decimal real; 0 for anything else.
double ListedTime(const WChar* text)
{
    // A missing property value counts as an unknown start time, the same as text that doesn't
    // parse.
    if (text == nullptr)
        return 0.0;
    std::string narrow;
    for (const WChar* c = text; *c != 0; ++c) {
        // Characters outside ASCII are refused before the cast, which could otherwise fold one
        // into a digit and make wrong text parse.
        if (*c > 0x7f)
            return 0.0;
        narrow.push_back(static_cast<char>(*c));
    }
    double v = 0.0;
    const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // The whole text must be consumed: "12.5" gives 12.5, while "12.5s" stops at the s and gives
    // 0. Empty text and out-of-range values such as "1e999" fail through the error code. "inf"
    // does parse, which is why the finite test is needed.
    return r.ec == std::errc() && r.ptr == narrow.data() + narrow.size() && std::isfinite(v) ? v : 0.0;
}

}  // namespace

_dataDrivenSysMesgHandle* ActivityFlagAssistantMessage(int message)
{
    return Messages().message(message);
}

namespace {

// Carries out what core_ decides. The core sees the flag, the clock and the outlet interface; this
// class turns outlet calls into requests, facts and messages and passes the answers back. Each
// kind of request has one slot, and a null slot means nothing is under way, so answers are
// recognised by comparing pointers with the slots.
class ActivityFlagAssistant1 final : public PoxActivityFlagAssistant,
                                     private PiEventHandler,
                                     private PixAvManClientXmlUser,
                                     private PixRequester,
                                     private PixActivityFlagAssistantOutlet
{
public:
    // The queued event and the running requests hold pointers to this object, so they are
    // withdrawn before it goes.
    ~ActivityFlagAssistant1() override { stopOperating(); }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setActivityFlag(PixActivityFlag* flag) override
    {
        // Setting the same flag again keeps the core and the state it has gathered.
        if (flag == flag_)
            return;
        flag_ = flag;
        // The core was built around the previous flag's pointer. Until the next startOperating
        // builds another, events step nothing and participantCount answers 0.
        core_.reset();
    }
    void deleteActivityFlag() override
    {
        if (core_ != nullptr)
            core_->deleteActivityFlag(ActivityFlagDeletedOnRequest);
    }
    void refreshHostListing() override
    {
        // The release has to come first: requestListing does nothing while a subtree is held or a
        // request is under way, so without it the old copy would stay.
        releaseListing();
        requestListing();
    }
    int participantCount() override { return core_ != nullptr ? core_->participantCount() : 0; }

    void startOperating() override
    {
        // setEnvironment and setActivityFlag must have been called by now. Without a flag or a
        // clock nothing is started and no event is queued; the other services may be null and are
        // tested where they are used.
        PixEnvironment* env = environment_;
        queue_ = env != nullptr ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr;
        PiTimeClock* clock = queue_ != nullptr ? queue_->timeClock() : nullptr;
        if (flag_ == nullptr || clock == nullptr) {
            ZLOG(sLog, 3, u"ActivityFlagAssistant: operating without %s\n", flag_ == nullptr ? u"a flag" : u"a clock");
            return;
        }
        requests_ = GetAvManClientFactory(env);
        facts_ = GetDataWarehouseFactSender(env);
        messages_ = GetSysMesgSender(env);
        oidprops_ = GetOidpropManager(env);
        // A core left from an earlier run is kept, so stopping and starting again with the same
        // flag continues with its state.
        if (core_ == nullptr)
            core_ = std::make_unique<ActivityFlagAssistant>(flag_, GetWobPresenceDirectory(env), clock,
                                                            static_cast<PixActivityFlagAssistantOutlet*>(this));
        event_ = queue_->addEventWithDelay(this, kCheckSeconds);
    }
    void stopOperating() override
    {
        // Whatever is withdrawn here has its slot cleared as well, so a second call, such as the
        // destructor's, finds nothing left to do. The core itself stays.
        if (queue_ != nullptr && event_ != EventIdNull)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
        releaseListing();
        cancel(&destroy_);
        cancel(&privilege_);
        destroyAfterListing_ = false;
    }

private:
    // --- the event ---
    void onEvent(unsigned) override
    {
        FidInnerScope inside(this);
        // The next event is queued before the step. If the step leads to stopOperating, event_
        // already names the new event and it is removed; queued afterwards, it would start the
        // cycle again.
        event_ = queue_->addEventWithDelay(this, kCheckSeconds);
        if (core_ != nullptr)
            core_->step();
    }
    Name name() override { return Name(u"ActivityFlagAssistant"); }

    // --- what the flag's checks send out ---
    void sendFact(u32 code, u64 subject, const Triple& position, double time, const Query& query) override
    {
        // Without a fact sender the fact is dropped; the checks go on regardless.
        if (facts_ == nullptr)
            return;
        const float at[3] = {static_cast<float>(position.x()), static_cast<float>(position.y()),
                             static_cast<float>(position.z())};
        PoxHttpQuery q;
        for (const auto& [key, value] : query)
            q.setValue(key.c_str(), value.c_str(), true);
        facts_->sendDataWarehouseFact(code, subject, at, time, &q);
    }
    void sendHostMessage(u64 host, int message, const WChar* topic) override
    {
        _dataDrivenSysMesgHandle* handle = ActivityFlagAssistantMessage(message);
        PixSysMesgSender* sender = messages_;
        if (sender == nullptr || handle == nullptr)
            return;
        FidGuardedCall(sender, [&] {
            DataDrivenFormatter* f = sender->messageBodyFormatter(handle);
            // The topic is filled in when there are both a formatter and a topic. The message is
            // sent in either case, with a null formatter if none was made.
            if (f != nullptr && topic != nullptr)
                f->setArg(u"topic", topic);
            sender->sendDataDrivenSysMesg(handle, f, host, 0, SysMesgMessageTypeInformation);
        });
    }
    // The listing read from the held subtree; asked for while not held.
    bool listing(u64* flagDoid, double* startTime) override
    {
        // False means the listing isn't known yet, not that nothing is listed. A held listing
        // without a "flagdoid" child answers true with doid 0.
        PixOidpropNode* root = held_ != nullptr ? held_->rootNode() : nullptr;
        if (root == nullptr) {
            // Repeated checks may come through here while a read is under way, because
            // requestListing then starts no second one. A later call finds the subtree once
            // onRequestComplete has moved it to held_.
            requestListing();
            return false;
        }
        PixOidpropNode* doid = root->child(GetStringId(u"flagdoid"));
        PixOidpropNode* start = root->child(GetStringId(u"flagstarttime"));
        *flagDoid = doid != nullptr ? ActivityFlagListedDoid(doid->value().chars()) : 0;
        *startTime = start != nullptr ? ListedTime(start->value().chars()) : 0.0;
        return true;
    }
    void writeListing(u64 flagDoid, double startTime) override
    {
        // There is one slot for listing requests, so a write is skipped while another request runs
        // or before the subtree is held. The caller isn't told; destroyFlag and onRequestComplete
        // look at listingRequest_ to learn whether something is under way.
        if (held_ == nullptr || listingRequest_ != nullptr)
            return;
        // Doid and start time travel in one request, so a single completion covers both. Writing 0
        // and 0.0 is how onRequestComplete clears a listing.
        OidpropUpdate updates[2];
        updates[0].type = 2;
        updates[0].path = GetStringId(u"flagdoid");
        updates[0].value = GetStringId(ActivityFlagDecimal(flagDoid).c_str());
        updates[1].type = 2;
        updates[1].path = GetStringId(u"flagstarttime");
        updates[1].value = GetStringId(ActivityFlagReal(startTime).c_str());
        startListingRequest(held_->newUpdateRequest(updates, 2), ListingWrite);
    }
    // The listing is settled first: a read or write under way finishes, a listing naming this
    // flag is cleared.
    void destroyFlag(u64) override
    {
        // With the listing held and no request running, the destroy goes out at once. Otherwise
        // the wish is noted in destroyAfterListing_ and taken up by onRequestComplete or
        // onRequestError.
        if (listingRequest_ != nullptr || held_ == nullptr) {
            destroyAfterListing_ = true;
            requestListing();
            // A request that was already running or has just been started will bring the ending
            // forward. If the slot is still null, no read could be started and no callback would
            // come, so the destroy must not wait.
            if (listingRequest_ != nullptr)
                return;
        }
        sendDestroy();
    }
    void checkHostPrivilege() override
    {
        // One check at a time: a second would overwrite the slot, and the first answer would then
        // match nothing.
        if (privilege_ != nullptr || flag_ == nullptr)
            return;
        const u64 host = flag_->hostDoid();
        privilege_ = send(u"AvPriv", u"checkpriv", host, {{u"doid", ActivityFlagDecimal(host)}, {u"avprivid", u"3"}});
    }
    void cancelPrivilegeCheck() override { cancel(&privilege_); }

    void sendDestroy()
    {
        // Cleared first, so that a later listing completion doesn't send a second destroy.
        destroyAfterListing_ = false;
        // An earlier destroy request gives way to this one, leaving a single answer to match.
        cancel(&destroy_);
        const u64 doid = flag_->flagDoid();
        destroy_ = send(u"dalloc", u"deleteOid", doid, {{u"Oid", ActivityFlagDecimal(doid)}, {u"isdob", u"1"}});
        // No request means no answer will arrive, so the core is told of the failure directly.
        if (destroy_ == nullptr)
            core_->destroyFailed(u"no service requests");
    }
    // Starts a request and returns it, or null without a client factory. The caller must store the
    // pointer in its slot, since the result and error handlers tell requests apart by it.
    PixRequest* send(const WChar* service, const WChar* command, u64 addressedTo, const Query& query)
    {
        if (requests_ == nullptr)
            return nullptr;
        PixAvManClient* client = requests_->newAvManClient(__FILE__, __LINE__);
        client->setService(service);
        client->setCommand(command);
        client->setAvManDoid(addressedTo);
        client->setAuthDoid(1);
        for (const auto& [key, value] : query)
            client->httpQuery()->setValue(key.c_str(), value.c_str(), true);
        // The receiver is set before the request starts, so that its answer has somewhere to go.
        client->setXmlUser(this);
        PixRequest* request = client->avManClientRequest();
        request->startRequest();
        return request;
    }
    static void cancel(PixRequest** request)
    {
        // The slot is emptied before the cancel call, so a callback arriving during it matches
        // neither slot and is ignored.
        if (PixRequest* r = *request) {
            *request = nullptr;
            r->cancelRequest();
        }
    }
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override
    {
        FidInnerScope inside(this);
        PiXmlValue* value = nullptr;
        if (request == privilege_) {
            privilege_ = nullptr;
            value = root != nullptr ? GetXmlValueAtPath(root, u"avprivhasbit") : nullptr;
            // Just an explicit 0 counts as a refusal. A missing answer or element leaves the
            // host's standing unchanged.
            if (value != nullptr && value->uint64Value() == 0 && core_ != nullptr)
                core_->privilegeAnswered(false);
        } else if (request == destroy_) {
            // The slot is freed before the core hears the answer, so a new destroy started from
            // there isn't wiped out. An answer without "Success" is passed on as 0.
            destroy_ = nullptr;
            value = root != nullptr ? GetXmlValueAtPath(root, u"Success") : nullptr;
            core_->destroyAnswered(value != nullptr ? value->uint64Value() : 0);
        }
    }
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override
    {
        FidInnerScope inside(this);
        if (request == privilege_) {
            // A failed check is logged and not taken as a refusal, so a service fault doesn't end
            // the flag. A failed destroy, below, does go to the core.
            privilege_ = nullptr;
            ZLOG(sLog, 3, u"Error trying to check host privileges: %s\n", text != nullptr ? text : u"");
        } else if (request == destroy_) {
            destroy_ = nullptr;
            core_->destroyFailed(text);
        }
    }

    // --- the host's listing ---
    enum ListingRequest { ListingRead, ListingWrite };
    void requestListing()
    {
        // These tests let callers ask freely: nothing starts while the subtree is held, a request
        // runs, or the property manager or flag is absent.
        if (held_ != nullptr || listingRequest_ != nullptr || oidprops_ == nullptr || flag_ == nullptr)
            return;
        // The request gets the address of arriving_ to put its subtree in. That stays apart from
        // held_ until the read completes, so listing() doesn't see a subtree still loading. The
        // address also ties the request to this object's lifetime.
        startListingRequest(oidprops_->newGetOrMakeSubtreeRequest(flag_->hostDoid(), GetStringId(kListingPath),
                                                                  StringIdNull, &arriving_),
                            ListingRead);
    }
    void startListingRequest(PixTaskRequest* request, ListingRequest kind)
    {
        // The slot stays null when no request could be made, which is what destroyFlag and
        // onRequestComplete test for.
        if (request == nullptr)
            return;
        // Slot, kind and requester are set before the start, so a completion that comes during it
        // finds them in place.
        listingRequest_ = request;
        listingKind_ = kind;
        request->setRequester(this);
        request->startRequest();
    }
    void releaseListing()
    {
        // The request is cancelled before arriving_ is released, because it holds that member's
        // address.
        if (PixTaskRequest* r = listingRequest_) {
            listingRequest_ = nullptr;
            r->cancelRequest();
        }
        if (arriving_ != nullptr) {
            arriving_->release();
            arriving_ = nullptr;
        }
        if (held_ != nullptr) {
            held_->release();
            held_ = nullptr;
        }
    }
    void onRequestComplete() override
    {
        FidInnerScope inside(this);
        listingRequest_ = nullptr;
        // A finished read hands its subtree, and the duty to release it, over to held_. A finished
        // write leaves held_ as it is.
        if (listingKind_ == ListingRead) {
            held_ = arriving_;
            arriving_ = nullptr;
        }
        if (!destroyAfterListing_)
            return;
        // A listing read for the ending: cleared when it names this flag, then the flag goes.
        u64 listed = 0;
        double start = 0.0;
        // Suppose flag 7001 ends before its listing is held. The read completes naming 7001, a
        // clearing write starts, and this method returns. The write's completion has kind
        // ListingWrite, skips this block and sends the destroy. A listing naming 7002 belongs to
        // another flag and is left alone.
        if (listingKind_ == ListingRead && listing(&listed, &start) && listed == flag_->flagDoid()) {
            writeListing(0, 0.0);
            // If the write couldn't be started, the flag is destroyed without waiting for it.
            if (listingRequest_ != nullptr)
                return;
        }
        sendDestroy();
    }
    void onRequestError(int code, const WChar* text) override
    {
        FidInnerScope inside(this);
        ZLOG(sLog, 3, u"ActivityFlagAssistant::onRequestError Doid: %llu, Errorcode: %u, Message: %s.\n",
             Ull(flag_ != nullptr ? flag_->flagDoid() : 0), static_cast<unsigned>(code), text != nullptr ? text : u"");
        listingRequest_ = nullptr;
        // A subtree delivered before the failure still has to be released. held_ is untouched, so
        // a failed write keeps the copy already loaded.
        if (arriving_ != nullptr) {
            arriving_->release();
            arriving_ = nullptr;
        }
        // A listing that can't be read or cleared doesn't hold up the flag's end.
        if (destroyAfterListing_)
            sendDestroy();
    }

    PixEnvironment* environment_ = nullptr;
    PixActivityFlag* flag_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PoxAvManClientFactory* requests_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    PixSysMesgSender* messages_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    // Built by startOperating, dropped when the flag changes, and null before the first start.
    std::unique_ptr<ActivityFlagAssistant> core_;
    unsigned event_ = EventIdNull;
    PixRequest* destroy_ = nullptr;
    PixRequest* privilege_ = nullptr;
    // The read or write under way, with its kind in listingKind_; null when there is none.
    PixTaskRequest* listingRequest_ = nullptr;
    ListingRequest listingKind_ = ListingRead;
    PixOidpropSubtree* arriving_ = nullptr;
    PixOidpropSubtree* held_ = nullptr;
    // Set while the destroy waits for a listing request to end.
    bool destroyAfterListing_ = false;
};

}  // namespace

// The assistant is made with new and the caller takes ownership.
PoxActivityFlagAssistant* NewActivityFlagAssistant()
{
    return new ActivityFlagAssistant1();
}

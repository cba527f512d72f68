// The profile-match client: one relation per avatar near the user, a queue of requests ordered by
// when each relation is due, and the match icon and message of those that reach the threshold.
#include "ProfilesClient/PixProfilesRelations.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PixObjectHighlighter.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ProfilesCommon/ProfilesMessage.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Tracker callbacks create and delete one relation per avatar, connection callbacks take and drop
// the endpoint, and both feed a list sorted by due time. One timer drives runBatch, which takes
// the front relation, sends its request and queues it again; receiveTbufChain turns the reply into
// a threshold and a score, from which checkForMatch shows or hides the icon. The manager owns the
// relations and each points back to it. The list holds raw pointers, so a relation has to leave it
// before it is deleted or its due time changes.
LogFacilityHandle sLog(u"ProfilesClient");

// The argument name here has to stay the one checkForMatch passes to setArg.
_dataDrivenSprintfHandle* const sMatchMessage =
    RegisterDataDrivenSprintfHandle(u"System Message: You Have a ZamtaMatch.", u"avatarName=%s");

// 365 days of 86400 seconds: the due time given to the pilot's own avatar, which keeps it at the
// back of the list.
constexpr double kYear = 31536000.0;
// Seconds a batch looks ahead. It widens what counts as due and also shifts the mark left in
// lastBatch_.
constexpr double kBatchLead = 3.0;
constexpr size_t kBatchSize = 1;
// Holds until a reply or a setThreshold call brings another value.
constexpr u8 kFirstThreshold = 75;
constexpr size_t kNameUnits = 16;
constexpr size_t kMessageUnits = 256;
constexpr const WChar* kRelationName = u"ProfilesClientRelation::name";
// The position is the meaning: executeNthInteraction takes 0 as the profile, 1 as the IM and 2 as
// hiding, so a reordering here has to be made there too.
constexpr const WChar* kInteractions[] = {u"View Profile", u"IM", u"Hide Match"};
constexpr int kNumInteractions = 3;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// For the %lld formats. A doid with its top bit set appears in the log as a negative number.
long long Sll(u64 v)
{
    return static_cast<long long>(v);
}

class ProfilesClientManager;

class ProfilesClientRelation final : public PixProfilesClientRelation, public PiWobInteractable
{
public:
    ProfilesClientRelation(ProfilesClientManager* manager, u64 subject) : manager_(manager), subject_(subject) {}

    // PixProfilesClientRelation
    u64 pilotDoid() override { return pilot_; }
    u64 subjectDoid() override { return subject_; }
    u8 score() override { return score_; }
    PiWobInteractable* interactable() override { return this; }
    const WChar* iconName() override { return u"ZamtaMatch"; }
    bool position(Triple* out) override;

    // PiWobInteractable
    int numInteractions(PiWobAvatar*) override { return kNumInteractions; }
    // An index outside 0 to 2 clears *shown and gives an empty StringId, so the table is not read
    // past its end.
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        *shown = index >= 0 && index < kNumInteractions;
        return *shown ? StringId(kInteractions[index]) : StringId();
    }
    bool executeNthInteraction(int index, PiWobAvatar*) override;
    // Looks the name up in kInteractions, an exact match including case, and hands its index on.
    // The null test comes first because a string view can't be built from a null pointer.
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override
    {
        for (int i = 0; i < kNumInteractions; ++i)
            if (name.chars() != nullptr && std::u16string_view(name.chars()) == kInteractions[i])
                return executeNthInteraction(i, avatar);
        return false;
    }
    void* interactableQueryInterface(const StringId& name, s32) override
    {
        static const StringId relation = InterfaceStringIdFromTypeInfo(typeid(PixProfilesClientRelation));
        // The result travels as void*, so the cast to the requested base matters: with two bases,
        // the address of the relation face can differ from that of the interactable face.
        return name == relation ? static_cast<PixProfilesClientRelation*>(this) : nullptr;
    }
    char* interactableName(char* buffer, u32 length) override
    {
        if (length == 0)
            return buffer;
        size_t i = 0;
        // Leaves room for the terminator: a length of 5 gives "Prof" and the zero. Narrowing a
        // unit to a char loses nothing because the name is plain ASCII.
        for (; kRelationName[i] != 0 && i + 1 < length; ++i)
            buffer[i] = static_cast<char>(kRelationName[i]);
        buffer[i] = 0;
        return buffer;
    }
    StringId objectName(bool) override { return StringId(kRelationName); }

    void setPilotDoid(u64 pilot, double now)
    {
        // With the same pilot the score and both times survive, so a reopened connection does not
        // ask early about an avatar answered a minute ago.
        if (pilot == pilot_)
            return;
        ZLOG(sLog, 5, u"ProfilesClientRelation::setPilotDoid to %llu\n", Ull(pilot));
        score_ = 0;
        requestTime_ = 0;
        replyTime_ = 0;
        pilot_ = pilot;
        // The icon belonged to the old pilot's score. hiddenByUser_ is not reset, so an avatar
        // hidden by the user stays hidden under the new pilot.
        internalHide();
        recomputeDue(now);
    }
    // Derives due_ from the two times, where 0 means none. A request sent at 1000 makes the
    // relation due at 1180; its answer at 1005 moves that to 1605. An answer with no request
    // before it leaves the relation due now. Call it only while the relation is out of the
    // manager's list, which is sorted by this value.
    void recomputeDue(double now)
    {
        if (pilot_ == subject_)
            due_ = now + kYear;
        else if (requestTime_ != 0 && replyTime_ != 0)
            due_ = replyTime_ + ProfilesClientAnsweredSeconds;
        else if (requestTime_ != 0)
            due_ = requestTime_ + ProfilesClientUnansweredSeconds;
        else
            due_ = now;
    }
    void sent(double now)
    {
        requestTime_ = now;
        // Clears the previous answer, otherwise recomputeDue would count the ten minutes from that
        // old reply and not the three from this request.
        replyTime_ = 0;
        recomputeDue(now);
    }
    void answered(u8 score, double now)
    {
        replyTime_ = now;
        score_ = score;
        recomputeDue(now);
    }
    void checkForMatch(u8 threshold);
    void internalHide();
    void hideIndicator()
    {
        ZLOG(sLog, 5, u"ProfilesClientRelation::hideIndicator for pilot %llu on subject %llu\n", Ull(pilot_),
             Ull(subject_));
        // Nothing sets this back to false; it lasts as long as the relation, which is deleted when
        // the avatar leaves.
        hiddenByUser_ = true;
        internalHide();
    }

    bool hiddenByUser() const { return hiddenByUser_; }
    double due() const { return due_; }

private:
    ProfilesClientManager* manager_;
    u64 pilot_ = 0;
    u64 subject_;
    // Copied from the tracker at the first check that finds a name, then kept. Empty means not
    // known yet, and until then no match is shown.
    WChar name_[kNameUnits + 1] = {};
    bool hiddenByUser_ = false;
    // True between registering with the highlighter and unregistering, so each is done once per
    // showing.
    bool shown_ = false;
    bool messageSent_ = false;
    double due_ = 0;
    double requestTime_ = 0;
    double replyTime_ = 0;
    u8 score_ = 0;
};

class ProfilesClientManager final : public PoxProfilesClientManager,
                                    public PixProfilesRelations,
                                    public PixAccAvatarTrackerUser,
                                    public PixEtpService,
                                    public PixEtpSession,
                                    public PiEventHandler
{
public:
    ProfilesClientManager() { relations_.reserve(128); }
    // Leaves the tracker, the service manager and the timer first, so none of them calls in while
    // the relations are deleted. Hiding an icon goes through the environment's highlighter, so
    // both have to outlive the manager.
    ~ProfilesClientManager() override
    {
        leave();
        for (auto& [doid, relation] : relations_) {
            relation->internalHide();
            delete relation;
        }
    }

    // PoxProfilesClientManager
    void setAvatarTracker(PixAccAvatarTracker* tracker) override { tracker_ = tracker; }
    void setEtpConnectionManager(PixEtpConnectionManager* connections) override { connections_ = connections; }
    void setEtpServiceManager(PixEtpServiceManager* services) override { services_ = services; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixProfilesRelations* profilesRelations() override { return this; }
    // Joins only what has been set by now; a tracker or service manager set later is not joined
    // until this runs again. The two flags keep a repeated start from registering twice.
    void startOperating() override
    {
        if (tracker_ != nullptr && !trackerJoined_) {
            tracker_->addAvatarTrackerUser(this);
            trackerJoined_ = true;
        }
        if (services_ != nullptr && !serviceJoined_) {
            services_->addEtpService(this);
            serviceJoined_ = true;
        }
    }
    void stopOperating() override { leave(); }

    // PixProfilesRelations
    PixProfilesClientRelation* relationFor(u64 pilot, u64 subject) override
    {
        if (pilot != pilot_)
            return nullptr;
        auto it = relations_.find(subject);
        // The manager keeps ownership; the pointer is good until the avatar leaves or the manager
        // is deleted.
        return it != relations_.end() ? it->second : nullptr;
    }
    u8 threshold() override { return threshold_; }
    void setThreshold(u8 value) override
    {
        // A threshold counts only on the pilot's own connection. An unchanged value returns early,
        // as no match could come out differently.
        if (pilot_ != connectionDoid_ || endpoint_ == nullptr || value == threshold_)
            return;
        threshold_ = value;
        for (auto& [doid, relation] : relations_)
            relation->checkForMatch(threshold_);
    }
    void setPilotDoid(u64 doid) override
    {
        ZLOG(sLog, 5, u"ProfilesClientManager::setPilotDoid old pilot=%llu new pilot=%llu etpconndoid=%llu\n",
             Ull(pilot_), Ull(doid), Ull(connectionDoid_));
        if (doid == pilot_)
            return;
        pilot_ = doid;
        // The queued relations still carry the old pilot. They take the new one in
        // queueEveryRelation, now or when the pilot's connection opens.
        emptyQueue();
        if (endpoint_ != nullptr && connectionDoid_ == pilot_)
            queueEveryRelation();
    }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        ZLOG(sLog, 5, u"ProfilesClientManager: new doid %lld seen; pilot currently %lld\n", Sll(doid), Sll(pilot_));
        if (relations_.count(doid) != 0) {
            ZLOG(sLog, 3, u"ProfilesClientManager - got onAvatarNewlyAvailable callback for Doid I already know?!\n");
        } else {
            auto* relation = ZAMTA_NEW_TAG("ProfilesClientRelation", SystemNew, false) ProfilesClientRelation(this, doid);
            relations_[doid] = relation;
            // The pilot has to be set before enqueue, since it decides the due time: now for
            // another avatar, a year ahead for the pilot's own.
            relation->setPilotDoid(pilot_, now());
            enqueue(relation);
        }
        // May send the request at once when the last batch is long enough ago; otherwise it just
        // sets the timer.
        runBatch();
    }
    void onAvatarNoLongerAvailable(u64 doid) override
    {
        auto it = relations_.find(doid);
        if (it != relations_.end()) {
            ProfilesClientRelation* relation = it->second;
            // Unregisters the icon and leaves the list before the delete, because the highlighter
            // and the list both hold raw pointers to the relation.
            relation->internalHide();
            dequeue(relation);
            relations_.erase(it);
            delete relation;
        }
        if (doid != pilot_)
            rearm();
    }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        ZLOG(sLog, 5, u"ProfilesClientManager - etp connection opened, conn doid=%lld pilot=%llu\n",
             Sll(connectionDoid_), Ull(pilot_));
        // One endpoint is held at a time: a newly opened connection replaces the one before,
        // whoever it belongs to.
        releaseEndpoint();
        endpoint_ = connection->newEtpEndpoint(EtpControlIdZamtaMatch, this);
        connectionDoid_ = connection->connectionPointDoid();
        emptyQueue();
        // On another avatar's connection the endpoint is kept but the list stays empty. A later
        // setPilotDoid with that connection's doid starts the requests.
        if (connectionDoid_ == pilot_ && endpoint_ != nullptr)
            queueEveryRelation();
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        ProfilesMessage message;
        message.unpackTbufChain(chain);
        // The receiver frees the chain; the message has been unpacked from it by now and is all
        // that is used below.
        TbufChainDelete(chain, TBUF_HERE);
        if (message.discriminant_ != ProfilesMessageZamtaMatchReply) {
            ZLOG(sLog, 3, u"ProfilesClientManager - invalid incoming ETP message, discriminant %d\n",
                 message.discriminant_);
            return;
        }
        // The threshold belongs to the service, not to one avatar, so it is taken before the
        // relation is looked up and the other relations are checked against it too.
        setThreshold(message.matchResultB_);
        auto it = relations_.find(message.matchDoid_);
        ProfilesClientRelation* relation = it != relations_.end() ? it->second : nullptr;
        if (relation == nullptr || relation->pilotDoid() != message.pilotDoid_ ||
            relation->subjectDoid() != message.matchDoid_) {
            ZLOG(sLog, 3, u"ProfilesClientManager - received bad ProfilesRelations for %lld wrt pilot %lld\n",
                 Sll(message.matchDoid_), Sll(message.pilotDoid_));
            return;
        }
        // Out of the list before answered changes the due time, then back in at the new place;
        // changing it in place would break the order that enqueue relies on.
        dequeue(relation);
        relation->answered(message.matchResultA_, now());
        enqueue(relation);
        relation->checkForMatch(threshold_);
        rearm();
    }
    void onEtpConnectionClosed() override
    {
        connectionDoid_ = 0;
        // The endpoint is forgotten here without a release, unlike in releaseEndpoint.
        endpoint_ = nullptr;
        emptyQueue();
    }

    // PiEventHandler
    void onEvent(unsigned) override
    {
        // This event has fired, so its id must not reach removeEvent when rearm cancels the timer.
        timer_ = EventIdNull;
        runBatch();
    }
    Name name() override { return Name(u"ProfilesClientManager"); }

    PixEnvironment* environment() const { return environment_; }
    PixAccAvatarTracker* tracker() const { return tracker_; }
    PixObjectHighlighter* highlighter()
    {
        // Cached once found. A null result is looked up again at the next call, so a highlighter
        // that arrives late is still picked up.
        if (highlighter_ == nullptr && environment_ != nullptr)
            highlighter_ = static_cast<PixObjectHighlighter*>(environment_->variable(StringId(ObjectHighlighterEnvName)));
        return highlighter_;
    }
    // The timer is left as it is: when it fires, runBatch works on the list without this relation,
    // and rearm sets no timer if the list is empty.
    void hidden(ProfilesClientRelation* relation) { dequeue(relation); }

private:
    double now() const { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }

    void enqueue(ProfilesClientRelation* relation)
    {
        // Without an endpoint nothing is queued; queueEveryRelation fills the list when the
        // pilot's connection opens. A hidden relation is refused here, which is what stops its
        // requests for good.
        if (endpoint_ == nullptr || relation->hiddenByUser())
            return;
        auto at = std::find_if(queue_list_.begin(), queue_list_.end(),
                               [&](ProfilesClientRelation* r) { return r->due() > relation->due(); });
        queue_list_.insert(at, relation);
    }
    void dequeue(ProfilesClientRelation* relation) { std::erase(queue_list_, relation); }
    void emptyQueue()
    {
        queue_list_.clear();
        cancelTimer();
    }
    // Both callers empty the list first; otherwise relations would be queued twice. Those with
    // equal due times end up in the map's order, which is unspecified.
    void queueEveryRelation()
    {
        for (auto& [doid, relation] : relations_) {
            relation->setPilotDoid(pilot_, now());
            enqueue(relation);
        }
        runBatch();
    }

    void runBatch()
    {
        // With the clock at 100, a batch takes relations due up to 103 and marks lastBatch_ as
        // 103. The next can run from 112, when 115 - 103 reaches 12.
        const double t = now() + kBatchLead;
        if (t - lastBatch_ >= ProfilesClientBatchSeconds) {
            lastBatch_ = t;
            size_t taken = 0;
            while (taken < kBatchSize && !queue_list_.empty() && queue_list_.front()->due() <= t) {
                ProfilesClientRelation* relation = queue_list_.front();
                queue_list_.erase(queue_list_.begin());
                ++taken;
                sendRequest(relation);
                // Queued again without waiting for the reply: sent has moved the due time three
                // minutes on, so an unanswered avatar comes round again by itself.
                enqueue(relation);
            }
        }
        rearm();
    }
    void sendRequest(ProfilesClientRelation* relation)
    {
        // Covers relations queued while the open connection is not their pilot's. They are not
        // marked as sent, so their due time does not move.
        if (relation->pilotDoid() == relation->subjectDoid() || relation->pilotDoid() != connectionDoid_ ||
            endpoint_ == nullptr)
            return;
        ProfilesMessage message;
        message.makeZamtaMatchRequest(relation->pilotDoid(), relation->subjectDoid());
        endpoint_->sendTbufChain(MakeTbufChain(message.buildTbuf()));
        relation->sent(now());
    }
    void rearm()
    {
        cancelTimer();
        if (queue_list_.empty() || queue_ == nullptr)
            return;
        const double at = now();
        // The later of two moments: the front relation falling due and the batch interval ending.
        // After a batch at 100 the mark is 103, so an overdue front waits 103 + 12 - 100 = 15
        // seconds.
        double delay = std::max(queue_list_.front()->due() - at, lastBatch_ + ProfilesClientBatchSeconds - at);
        // Negative only if both moments have passed; the event is then set a full interval ahead.
        if (delay < 0)
            delay = ProfilesClientBatchSeconds;
        timer_ = queue_->addEventWithDelay(this, delay);
    }
    void cancelTimer()
    {
        if (timer_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(timer_);
        timer_ = EventIdNull;
    }
    void releaseEndpoint()
    {
        if (endpoint_ == nullptr)
            return;
        PixEtpEndpoint* old = endpoint_;
        // Cleared before the release, so anything called back during it already finds no endpoint.
        endpoint_ = nullptr;
        old->releaseEtpEndpoint();
    }
    // Undoes startOperating and drops the connection; safe to repeat because the flags and the
    // endpoint are cleared. The relations stay and are deleted only when their avatar leaves or in
    // the destructor.
    void leave()
    {
        if (trackerJoined_ && tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        trackerJoined_ = false;
        if (serviceJoined_ && services_ != nullptr)
            services_->removeEtpService(this);
        serviceJoined_ = false;
        releaseEndpoint();
        connectionDoid_ = 0;
        emptyQueue();
    }

    PixEnvironment* environment_ = nullptr;
    PixAccAvatarTracker* tracker_ = nullptr;
    PixEtpConnectionManager* connections_ = nullptr;
    PixEtpServiceManager* services_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixObjectHighlighter* highlighter_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
    bool trackerJoined_ = false;
    bool serviceJoined_ = false;
    u64 pilot_ = 0;
    u64 connectionDoid_ = 0;
    u8 threshold_ = kFirstThreshold;
    std::unordered_map<u64, ProfilesClientRelation*> relations_;
    // Relations by due time; one due at the same time as others goes after them.
    std::vector<ProfilesClientRelation*> queue_list_;
    unsigned timer_ = EventIdNull;
    double lastBatch_ = 0;
};

bool ProfilesClientRelation::position(Triple* out)
{
    PixAccAvatarTracker* tracker = manager_->tracker();
    if (tracker == nullptr)
        return false;
    const AccAvatarInfo& info = tracker->avatarInfo(subject_);
    if (!info.valid)
        return false;
    *out = Triple((info.pos.x() + info.headPos.x()) / 2, (info.pos.y() + info.headPos.y()) / 2,
                  (info.pos.z() + info.headPos.z()) / 2);
    return true;
}

bool ProfilesClientRelation::executeNthInteraction(int index, PiWobAvatar*)
{
    if (index == 2) {
        // Both steps are needed: the first removes the icon and sets the flag, the second takes
        // the relation out of the request list.
        hideIndicator();
        manager_->hidden(this);
        return true;
    }
    if (index < 0 || index > 2)
        return false;
    PixEnvironment* environment = manager_->environment();
    PixGuiManActionFacilitator* actions = environment != nullptr ? GetGuiManActionFacilitator(environment) : nullptr;
    if (actions == nullptr)
        return false;
    PoxHttpQuery query;
    query.setNumericValue(u"av", subject_, true);
    query.setValue(u"action", index == 0 ? u"profile" : u"im", true);
    actions->performQuery(&query);
    return true;
}

void ProfilesClientRelation::checkForMatch(u8 threshold)
{
    if (pilot_ == subject_)
        return;
    if (name_[0] == 0 && manager_->tracker() != nullptr) {
        const AccAvatarInfo& info = manager_->tracker()->avatarInfo(subject_);
        if (info.accName != nullptr) {
            size_t i = 0;
            // Keeps at most 16 units, and the array has one more for the zero: "Annabel
            // Lee-Smithson" becomes "Annabel Lee-Smit".
            for (; info.accName[i] != 0 && i < kNameUnits; ++i)
                name_[i] = info.accName[i];
            name_[i] = 0;
        }
    }
    if (name_[0] == 0)
        return;
    ZLOG(sLog, 5, u"ProfilesClientRelation::checkForZamtaMatch pilot=%llu subject=%llu matchScore=%d threshold=%d\n",
         Ull(pilot_), Ull(subject_), int(score_), int(threshold));
    // A score of 0 means no score, so it is no match even at threshold 0, while a score of 1 is.
    // Equality is enough: 75 at 75 matches.
    if (score_ == 0 || score_ < threshold) {
        internalHide();
        return;
    }
    if (hiddenByUser_)
        return;
    ZLOG(sLog, 5, u"ProfilesClientRelation::signalZamtaMatch score=%d between pilot=%lld and subject=%lld\n",
         int(score_), Sll(pilot_), Sll(subject_));
    PixEnvironment* environment = manager_->environment();
    if (!messageSent_) {
        // Set whether or not a sender exists, so a match found without one gives no message later.
        // internalHide clears it, and a match that is lost and regained is announced again.
        messageSent_ = true;
        if (PixSysMesgSender* sender = environment != nullptr ? GetSysMesgSender(environment) : nullptr) {
            WChar text[kMessageUnits];
            DataDrivenFormatter formatter(sMatchMessage);
            formatter.setArg(u"avatarName", name_[0] != 0 ? name_ : u"<unknown>");
            formatter.format(text, kMessageUnits);
            sender->sendSysMesg(0, 0, text);
        }
    }
    if (!shown_) {
        if (PixObjectHighlighter* highlighter = manager_->highlighter()) {
            // The highlighter gets an untyped pointer, so register and unregister both cast to the
            // same base to pass the same address.
            highlighter->registerInteractable(static_cast<PiWobInteractable*>(this), 0);
            // Set only once registered; without a highlighter the next check tries again.
            shown_ = true;
        }
    }
}

void ProfilesClientRelation::internalHide()
{
    messageSent_ = false;
    if (!shown_)
        return;
    if (PixObjectHighlighter* highlighter = manager_->highlighter())
        highlighter->unregisterInteractable(static_cast<PiWobInteractable*>(this));
    shown_ = false;
}

} // namespace

PoxProfilesClientManager* NewProfilesClientManager()
{
    return ZAMTA_NEW_TAG("ProfilesClientManager", SystemNew, false) ProfilesClientManager();
}

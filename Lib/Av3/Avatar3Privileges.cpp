// The avatar's privileges, suspensions, options, voice permission, and its messages and facts.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Texts.h"

#include "TxmlSources/PoXmlElement.h"

#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/MathFunc.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/WobClock.h"
#include "TxmlSources/PoXmlElement.h"

#include <cstdio>
#include <cstring>
#include <string>

// Works out what the avatar may do and tells listeners, the pilot and the fact service about it.
// effectivePrivileges is the centre: it combines the table's privilege bits, the defaults and the
// suspensions still running, and the music and voice checks and the listeners all take their bits
// from it. With diraType_ 1 the avatar also writes corrected bits back and removes expired
// suspensions; table changes come back through the MemberChanged methods. The message half sends
// texts to the pilot and keeps one message request pending at a time, whose answer can move the
// avatar.
static LogFacilityHandle sLog(u"Avatar3");

// The texts, messages and facts of the avatar, registered when the program starts.
_dataDrivenSprintfHandle* const Avatar3ChatGroupFullText =
    RegisterDataDrivenSprintfHandle(u"System Message: This ChatGroup is currently full.\nTry to join a smaller group.", u"");
_dataDrivenSprintfHandle* const Avatar3OutfitMissingText = RegisterDataDrivenSprintfHandle(
    u"System Message: The Outfit $outfitName refers to items you do not currently own.  The items from this outfit "
    u"that you are missing are: ",
    u"outfitName=%s");
// sendPilotMessageRequest fills in the reason and sends this text with a yes and a no answer.
_dataDrivenSprintfHandle* const Avatar3EntranceQuestionText = RegisterDataDrivenSprintfHandle(
    u"System Message: $reason  Would you like to teleport to the entrance?", u"reason=%s");
_dataDrivenSprintfHandle* const Avatar3NoZoneText =
    RegisterDataDrivenSprintfHandle(u"System Message: You are not allowed in the No Zone.", u"");
_dataDrivenSprintfHandle* const Avatar3FirstVisitText = RegisterDataDrivenSprintfHandle(
    u"System Message: After first visit, what would you like to do next?  Would you like to see what else is "
    u"available?",
    u"");
_dataDrivenSprintfHandle* const Avatar3TryOnText = RegisterDataDrivenSprintfHandle(
    u"System Message: You have $length seconds to try on $name.  After that, you will go back to wearing your "
    u"original clothes.",
    u"length=%u&name=%s");
_dataDrivenSprintfHandle* const Avatar3CrossDressingText =
    RegisterDataDrivenSprintfHandle(u"System Message: Sorry, cross dressing is not currently allowed.", u"");
_dataDrivenSysMesgHandle* const Avatar3ForcefieldOnMessage =
    RegisterDataDrivenSysMesg(u"Forcefield on", u"System Message: Forcefield On.", u"");
_dataDrivenSysMesgHandle* const Avatar3ForcefieldOffMessage =
    RegisterDataDrivenSysMesg(u"Forcefield off", u"System Message: Forcefield Off.", u"");
_dataDrivenSprintfHandle* const Avatar3FirstForcefieldHitText =
    RegisterDataDrivenSprintfHandle(u"System Message: First Forcefield Hit.", u"");
RegisteredFactData* const Avatar3ForcefieldOnFact =
    RegisterFactType(298, u"Avatar turns on forcefield", u"avatardoid=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3ForcefieldOffFact =
    RegisterFactType(299, u"Avatar turns off forcefield", u"avatardoid=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3AutoChatGroupsOnFact =
    RegisterFactType(412, u"Avatar turns on auto chatgroups", u"avatardoid=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3AutoChatGroupsOffFact =
    RegisterFactType(413, u"Avatar turns off auto chatgroups", u"avatardoid=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3EjectedFromTravelZoneFact = RegisterFactType(
    351, u"Av3:EjectedFromTravelZone", u"av3OldTZ=69101&av3NewTZ=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3EnteredNewTravelZoneFact = RegisterFactType(
    352, u"Av3:EnteredNewTravelZone", u"av3OldTZ=69101&av3NewTZ=69101", DataWarehouseFactOriginClient);

// One registered listener; it unlinks itself when the listener's domain ends.
struct Avatar3::NotifyNode final : FidTerminationWatch::Context
{
    // The removal deletes this very node, so nothing may touch its members after the call.
    void onWatchedFidTerminated() override
    {
        if (owner != nullptr)
            owner->removePrivilegesNotify(listener);
    }

    Avatar3* owner = nullptr;
    PixWobAvatarPrivilegesNotify* listener = nullptr;
    NotifyNode* next = nullptr;
    FidTerminationWatch watch;
};

// --- Privileges ----------------------------------------------------------------------------------

double Avatar3::clusterTime()
{
    // Suspension end times are compared with this clock. Without an environment or a cluster
    // clock, the platform's default clock stands in.
    PiTimeClock* clock = environment_ != nullptr ? GetClusterTimeClock(environment_) : nullptr;
    return (clock != nullptr ? clock : PlatformDefaultTimeClock())->time();
}

static bool HackPrivs(PixEnvironment* environment)
{
    return environment != nullptr && environment->integerVariable(AvPrivHackedClientEnvName, 0) != 0;
}

// Returns the 64 privilege bits in force now. It is more than a getter: with diraType_ 1 it can
// change the table and post it.
u64 Avatar3::effectivePrivileges()
{
    // The environment setting grants all 64 bits and skips the table, the suspensions and the
    // write-back.
    if (HackPrivs(environment_))
        return ~0ull;
    // Until the table has privileges the answer is 0; not even the defaults apply.
    if (!table_.privilegesPresent)
        return 0;
    u64 bits = table_.privileges.privilegebits | Avatar3DefaultPrivileges;
    if (table_.suspensionsPresent) {
        const double now = clusterTime();
        // The stored size is capped at 64, the number of entries this file works with, before it
        // bounds a loop.
        const u32 n = table_.suspensions.suspensionsSize < 64 ? table_.suspensions.suspensionsSize : 64;
        for (u32 i = 0; i < n; ++i) {
            const Avatar3DaspSuspension& s = table_.suspensions.suspensions[i];
            // Shifting a 64-bit value by 64 or more is undefined, so larger ids are passed over. A
            // suspension ending exactly now no longer counts.
            if (s.avPrivId < 64 && static_cast<double>(s.time) > now)
                bits &= ~(1ull << s.avPrivId);
        }
    }
    if (diraType_ == 1 && bits != table_.privileges.privilegebits) {
        // The bits are stored before the two calls below, so if either leads back here with the
        // same suspensions running, the comparison finds no difference and posts nothing more.
        table_.privileges.privilegebits = bits;
        removeExpiredSuspensions();
        table_.postPrivileges(tableUser_, 1);
    }
    return bits;
}

void Avatar3::privileges(u32 (&words)[2])
{
    FidInnerScope inside(this);
    const u64 bits = effectivePrivileges();
    // The low word carries bits 0 to 31 and the high word bits 32 to 63, so privilege 45 is bit 13
    // of words[1].
    words[0] = static_cast<u32>(bits);
    words[1] = static_cast<u32>(bits >> 32);
}

// Tells whether a missing privilege is missing because of a suspension. A bit set in the table
// counts as not suspended, whatever the list holds. endTime may be null; it is written only once
// the list has been considered, so read it only after a true result.
bool Avatar3::privilegeSuspended(int bit, double* endTime)
{
    FidInnerScope inside(this);
    if (HackPrivs(environment_) || bit < 0 || bit >= 64)
        return false;
    if (table_.privilegesPresent && ((table_.privileges.privilegebits >> bit) & 1) != 0)
        return false;
    if (table_.suspensionsPresent) {
        const u32 n = table_.suspensions.suspensionsSize < 64 ? table_.suspensions.suspensionsSize : 64;
        for (u32 i = 0; i < n; ++i)
            if (table_.suspensions.suspensions[i].avPrivId == static_cast<u32>(bit)) {
                if (endTime != nullptr)
                    *endTime = static_cast<double>(table_.suspensions.suspensions[i].time);
                return true;
            }
    }
    if (endTime != nullptr)
        *endTime = 0.0;
    return false;
}

// Adds or changes the suspension of a bit, or removes it when endTime is 0. mark chooses between
// posting the change and only flagging the list as present here.
void Avatar3::setSuspension(u32 bit, u64 endTime, bool mark)
{
    FidInnerScope inside(this);
    Avatar3DaspSuspensions& s = table_.suspensions;
    if (!table_.suspensionsPresent)
        s.suspensionsSize = 0;
    u32 n = s.suspensionsSize < 64 ? s.suspensionsSize : 64;
    // An index equal to n means the bit has no entry yet.
    u32 at = n;
    for (u32 i = 0; i < n; ++i)
        if (s.suspensions[i].avPrivId == bit)
            at = i;
    if (endTime != 0) {
        if (at == n) {
            // A full list takes no new entry: the call returns without posting, while existing
            // entries can still be changed.
            if (n == 64)
                return;
            s.suspensions[n].avPrivId = bit;
            s.suspensionsSize = ++n;
        }
        // at still holds the old count for a new entry. With three entries and an unknown bit, at
        // is 3, the size becomes 4 and the time goes into slot 3.
        s.suspensions[at].time = endTime;
    } else {
        if (at == n)
            return;
        // Closes the gap and keeps the order: removing index 1 of four moves entries 2 and 3 down
        // and leaves a size of 3.
        for (u32 i = at; i + 1 < n; ++i)
            s.suspensions[i] = s.suspensions[i + 1];
        s.suspensionsSize = n - 1;
    }
    if (mark)
        table_.postSuspensions(tableUser_, 1);
    else
        table_.suspensionsPresent = 1;
}

void Avatar3::removeExpiredSuspensions()
{
    // Posting below may report the changed list to suspensionsMemberChanged, which calls this
    // method again; the flag ends that inner call at once.
    if (!table_.suspensionsPresent || removingSuspensions_)
        return;
    removingSuspensions_ = true;
    const double clusterNow = clusterTime();
    // The fraction is cut toward zero, so 100.7 becomes 100 and -2.5 becomes -2. An entry ending
    // at 100 therefore stays listed until the clock reaches 101, although effectivePrivileges
    // stops applying it at 100.
    const double now = clusterNow < 0 ? -MathFloor(-clusterNow) : MathFloor(clusterNow);
    Avatar3DaspSuspensions& s = table_.suspensions;
    u32 n = s.suspensionsSize < 64 ? s.suspensionsSize : 64;
    bool removed = false;
    // Running from the end keeps the index valid: a removal shifts only entries that were already
    // checked.
    for (u32 i = n; i-- > 0;) {
        if (static_cast<double>(s.suspensions[i].time) < now) {
            for (u32 j = i; j + 1 < n; ++j)
                s.suspensions[j] = s.suspensions[j + 1];
            --n;
            removed = true;
        }
    }
    s.suspensionsSize = n;
    // An unchanged list is not posted, which avoids an update on each call.
    if (removed)
        table_.postSuspensions(tableUser_, 1);
    removingSuspensions_ = false;
}

// Registers a listener once and tells it the current bits straight away, so it needs no separate
// first query. Null is ignored and a repeated listener is only logged.
void Avatar3::addPrivilegesNotify(PixWobAvatarPrivilegesNotify* listener)
{
    FidInnerScope inside(this);
    if (listener == nullptr)
        return;
    for (NotifyNode* n = notifyList_; n != nullptr; n = n->next)
        if (n->listener == listener) {
            ZLOG(sLog, 1, u"Adding a PixWobAvatarPrivilegesNotify that has already been added.\n");
            return;
        }
    auto* node = new NotifyNode();
    node->owner = this;
    node->listener = listener;
    node->watch.setContext(node);
    node->watch.watch(listener);
    node->next = notifyList_;
    // The node is linked before the listener is called, so a listener that removes itself during
    // that first call is found. The node is not used afterwards.
    notifyList_ = node;
    const u64 bits = effectivePrivileges();
    FidGuardedCall(listener, [&] { listener->privilegesChanged(bits); });
}

void Avatar3::removePrivilegesNotify(PixWobAvatarPrivilegesNotify* listener)
{
    FidInnerScope inside(this);
    // Null removes the first node (the destructor empties the list that way).
    for (NotifyNode** link = &notifyList_; *link != nullptr; link = &(*link)->next) {
        NotifyNode* n = *link;
        if (listener == nullptr || n->listener == listener) {
            *link = n->next;
            // The watch is released before the node is deleted, since the node is the context it
            // would call back.
            n->watch.watch(nullptr);
            delete n;
            return;
        }
    }
    ZLOG(sLog, 1, u"Trying to remove a PixWobAvatarPrivilegesNotify that has not been added.\n");
}

void Avatar3::notifyPrivileges()
{
    const u64 bits = effectivePrivileges();
    for (NotifyNode* n = notifyList_; n != nullptr;) {
        // Read before the call because the listener may remove itself, which deletes n.
        NotifyNode* next = n->next;
        PixWobAvatarPrivilegesNotify* l = n->listener;
        FidGuardedCall(l, [&] { l->privilegesChanged(bits); });
        n = next;
    }
}

// Listeners are told for every diraType_; only the log line is limited to type 1.
void Avatar3::privilegesMemberChanged()
{
    if (diraType_ == 1)
        ZLOG(sLog, 6, u"Privilege for Doid %llu changed to bits %llu.\n", static_cast<unsigned long long>(doid_),
             static_cast<unsigned long long>(table_.privileges.privilegebits));
    notifyPrivileges();
}

void Avatar3::suspensionsMemberChanged()
{
    // Only type 1 cleans the list, as the cleaning posts it back to the table.
    if (diraType_ == 1)
        removeExpiredSuspensions();
}

static u64 DownloadLimit(PixEnvironment* environment)
{
    // A missing environment and an unset variable both give 0, which the type 2 checks below treat
    // as too little bandwidth.
    return environment != nullptr ? environment->integerVariable(GetStringId(u"DownloadTfsBandwidthMax"), 0) : 0;
}

// Needs privilege bit 16 and, for diraType_ 2 alone, a download limit of at least 10000.
bool Avatar3::canHearMusic()
{
    FidInnerScope inside(this);
    if (((effectivePrivileges() >> 16) & 1) == 0)
        return false;
    return diraType_ != 2 || DownloadLimit(environment_) >= 10000;
}

bool Avatar3::voiceAllowed(int kind)
{
    FidInnerScope inside(this);
    // Kind 2 is refused outright, kind 3 passes in any pilot mode, and the remaining kinds need
    // pilotMode_ 2.
    if (kind == 2 || (kind != 3 && pilotMode_ != 2))
        return false;
    const u64 bits = effectivePrivileges();
    // Either of bits 13 and 45 is enough; only the lack of both refuses.
    if (((bits >> 13) & 1) == 0 && ((bits >> 45) & 1) == 0)
        return false;
    if (diraType_ == 2 && DownloadLimit(environment_) < 10000)
        return false;
    // Kind 1 ignores option 0, while the others need it off. Kind 3 with bit 13 set, enough
    // bandwidth and option 0 on is thus refused.
    return kind == 1 || !option(0);
}

// Restarts the voice state with a new value; the counters begin at zero again and a stop left by
// voiceInactive is withdrawn.
void Avatar3::voiceActive(double value)
{
    voiceActive_ = true;
    voiceValue_ = value;
    voiceCounters_[0] = voiceCounters_[1] = 0;
    voiceStop_ = false;
}

void Avatar3::voiceInactive()
{
    voiceActive_ = false;
    voiceValue_ = 0.0;
    voiceCounters_[0] = voiceCounters_[1] = 0;
    voiceStop_ = true;
}

// --- Messages and facts --------------------------------------------------------------------------

void Avatar3::sendMessageToPilot(const WChar* text, int type)
{
    FidInnerScope inside(this);
    if (text == nullptr) {
        ZLOG(sLog, 6, u"skipping sendMessageToPilot empty message\n");
        return;
    }
    // Without a message sender the text is dropped without a log line.
    if (sysMesg_ != nullptr)
        sysMesg_->sendSysMesg(doid_, type, text);
}

// Lets one text through per stretch of more than 100 steps. A swallowed text is lost, not queued,
// and does not lengthen the wait, because only a sent one moves lastThrottledStep_.
void Avatar3::sendThrottledMessage(const WChar* text)
{
    FidInnerScope inside(this);
    const s64 s = worldStep();
    const s64 t = lastThrottledStep_;
    // After a message at step 500, step 600 is still silent and step 601 sends.
    if (s > t + 100) {
        sendMessageToPilot(text, 0);
        lastThrottledStep_ = s;
        return;
    }
    if (s >= t)
        return;
    WobClock* clock = contentVp_->wobClock();
    // Here the step lies before the last message, so the clock has gone back. If the old step is
    // still inside the clock's state window, the throttle holds; otherwise it is out of date and
    // the text goes out. With a window of -200 to 200 and a last step of 500, current step 450
    // gives 50 and silence, while 100 gives 400 and sends.
    const s64 d = t - (clock != nullptr ? clock->currentStepNumber : 0);
    if (clock != nullptr && d >= clock->stateWindowLow && d <= clock->stateWindowHigh)
        return;
    sendMessageToPilot(text, 0);
    lastThrottledStep_ = s;
}

// Asks the message service to show the pilot a text and stores the place to go to on a 0 result.
// While an earlier request is pending the new one is dropped, so the stored place always belongs
// to the pending message.
void Avatar3::sendPilotMessageRequest(const Triple& position, double heading, const WChar* text, bool question,
                                      bool textAsGiven)
{
    FidInnerScope inside(this);
    if (messageRequest_ != nullptr || requests_ == nullptr)
        return;
    messagePosition_ = position;
    messageHeading_ = heading;
    PixAvManClient* client = requests_->newAvManClient(__FILE__, __LINE__);
    client->setAvManDoid(doid_);
    client->setService(u"message");
    client->setCommand(u"add");
    // Makes this avatar the receiver of the result and error callbacks below.
    client->setXmlUser(this);
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"initiatordoid", 1, true);
    q->setNumericValue(u"doid", doid_, true);
    q->setNumericValue(u"timeout", 10, true);
    q->setNumericValue(u"messagetype", 0, true);
    if (question) {
        PoxHttpQuery args;
        args.setValue(u"reason", text != nullptr ? text : u"", true);
        // The 256 characters hold the whole question, the fixed wording included, not just the
        // reason.
        WChar out[256];
        DataDrivenSnprintfU(out, 256, Avatar3EntranceQuestionText, args);
        q->setValue(u"text", out, true);
        // Yes is answer 0, matching the result value that moves the avatar in
        // onAvManClientXmlUserResult.
        q->setValue(u"answer0", GuiConstantsCommonWordYes.text(), true);
        q->setValue(u"answer1", GuiConstantsCommonWordNo.text(), true);
    } else if (textAsGiven) {
        q->setValue(u"text", text != nullptr ? text : u"", true);
    } else {
        PoxHttpQuery none;
        WChar out[DataDrivenFormatBufferSize];
        DataDrivenSnprintfU(out, DataDrivenFormatBufferSize, Avatar3NoZoneText, none);
        q->setValue(u"text", out, true);
    }
    messageRequest_ = client->avManClientRequest();
    // The request is stored before it starts, so an answer arriving during the start is already
    // recognised.
    messageRequest_->startRequest();
}

// Matches the answer to a pending request by pointer. A teleport answer only clears its slot, and
// a request matching neither slot is ignored.
void Avatar3::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidInnerScope inside(this);
    if (request != nullptr && request == teleportRequest_) {
        teleportRequest_ = nullptr;
        return;
    }
    if (request == nullptr || request != messageRequest_)
        return;
    // Cleared before gotoDestination, so a new message can be requested from within the move.
    messageRequest_ = nullptr;
    u64 result = 1;
    // A missing document or Result counts as 1, so a broken answer never moves the avatar.
    if (root == nullptr || !root->searchTreeForNumericValue(u"Result", &result, 1))
        result = 1;
    // Capped at the largest int, since converting a larger unsigned value could give a negative
    // number or a false 0.
    lastMessageResult_ = result > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(result);
    // The first answer sends the avatar to the place stored with the message.
    if (result == 0)
        gotoDestination(messagePosition_, messageHeading_);
}

// Frees the slot so that the next request can start; the avatar stays where it is and
// lastMessageResult_ keeps its earlier value.
void Avatar3::onAvManClientXmlUserError(PixRequest* request, const WChar*)
{
    FidInnerScope inside(this);
    if (request != nullptr && request == teleportRequest_)
        teleportRequest_ = nullptr;
    if (request != nullptr && request == messageRequest_)
        messageRequest_ = nullptr;
}

void Avatar3::sendFact(const RegisteredFactData* fact, PoxHttpQuery* query)
{
    FidInnerScope inside(this);
    if (factSender_ == nullptr || fact == nullptr)
        return;
    // Facts go out with a zero position, not the avatar's place, and with the platform clock's
    // time instead of clusterTime.
    float position[3] = {0, 0, 0};
    factSender_->sendRegisteredFact(fact, doid_, position, PlatformDefaultTimeClock()->time(), query);
}

/*
 * Decides who may enter an activity zone and carries out the decisions. On the deciding side
 * receiveDeve parks a request in pending_, privilegesKnown hands it to handleEntryRequest, and
 * accept, reject or a controller lookup settles it. On the pilot's side receiveDanim acts on the
 * decision, checking an admission again with the pilot's own privileges. allowedIn_ holds admitted
 * doids with their expiry times and doubles as the head count.
 */
#include "Activity/ActivobEntryDecisions.h"

#include "Activity/ActivobTexts.h"

#include "Group/Group.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Activity");

// Selectors and decisions share the values 16 to 18 but travel in different records, so they do
// not clash. Each is added to codeBase_ and recovered with & 0xFF, which works only while the low
// eight bits of codeBase_ are clear: 0x300 + 17 gives 0x311, and the mask gives 17 again.
constexpr u32 SelectorEntry = 16;
constexpr u32 SelectorExit = 17;
constexpr u32 SelectorSummon = 18;
constexpr u32 DecisionReject = 16;
constexpr u32 DecisionAdmit = 17;
constexpr u32 DecisionExit = 18;
constexpr unsigned RecordBytes = 32;

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

bool Bit(u64 set, unsigned bit)
{
    // bit must be below 64, as a larger shift of a 64-bit value is undefined; mayEnter checks the
    // range of the configured bit before calling.
    return ((set >> bit) & 1u) != 0;
}

}  // namespace

bool ActivobIsSelfHandledType(u32 type)
{
    // For these types mayEnter settles a request without a controller. The comparison with the
    // count also keeps unknown type numbers out.
    return type < ActivobPermissionTypeCount && type != ActivobUserSettableCutoff && type != ActivobEvent;
}

bool ActivobIsPrivileged(u64 privileges)
{
    return Bit(privileges, 0) || Bit(privileges, 47);
}

bool ActivobIsModerator(u64 privileges)
{
    // Bit 1 makes a moderator but not a privileged visitor, bit 47 the reverse, and bit 0 makes
    // both.
    return Bit(privileges, 0) || Bit(privileges, 1);
}

std::u16string ActivobRejectionText(u32 type, u32 reason, const std::u16string& zoneName)
{
    if (reason == 1)
        return ActivobFormatText(ActivobText::TooManyPeople, zoneName);
    switch (type) {
    case ActivobOperatorOnly:
        return ActivobFormatText(ActivobText::NotOperator, zoneName);
    case ActivobBuddies:
    case ActivobAnyoneButIgnores:
    case ActivobGroup:
        return ActivobFormatText(ActivobText::NoPermission, zoneName);
    case ActivobNoOne:
        return ActivobFormatText(ActivobText::NoOneAllowed, zoneName);
    case ActivobEveryone:
        return ActivobFormatText(ActivobText::ZoneFull, zoneName);
    case ActivobEvent:
        // The empty text makes receiveDanim ignore the rejection: the pilot is neither told nor
        // moved.
        return {};
    default:
        return ActivobFormatText(ActivobText::UnknownReason, zoneName);
    }
}

ActivobEntryDecisions::ActivobEntryDecisions(u64 zoneDoid, PiTimeClock* clock, PixActivobGroupMembership* groups,
                                             PixActivobEntryOutlet* outlet)
    : zoneDoid_(zoneDoid), clock_(clock), groups_(groups), outlet_(outlet)
{
    for (u32 i = 0; i < AreaCount; ++i) {
        // Each lookup user carries its area number, so an answer that names only the doid still
        // finds its area. owner is a raw pointer to this object, which must therefore stay at its
        // address.
        lookupUsers_[i].owner = this;
        lookupUsers_[i].area = i;
    }
}

void ActivobEntryDecisions::setAreaRegistered(u32 area, bool registered)
{
    if (area < AreaCount)
        registered_[area] = registered;
}

void ActivobEntryDecisions::setAreaPositions(u32 area, const ActivobAreaPositions& positions)
{
    if (area < AreaCount)
        positions_[area] = positions;
}

void ActivobEntryDecisions::setRejectPosition(const Triple& position, double heading)
{
    rejectPosition_ = position;
    rejectHeading_ = heading;
}

void ActivobEntryDecisions::startGracePeriod()
{
    graceEnds_ = clock_->time() + StartupGraceSeconds;
}

bool ActivobEntryDecisions::inGrace()
{
    return clock_->time() < graceEnds_;
}

bool ActivobEntryDecisions::mayEnter(const u64* participantPrivileges, u64 doid, bool moderator,
                                     bool checkEntryPrivilege)
{
    // These passes come before the entry privilege and the type rules and so override them. The
    // owner has no pass in a NoOne zone, where the switch below refuses them, while an
    // administrator or moderator still gets in.
    if (DoidIsAdministrator(doid))
        return true;
    if (doid == owner_ && type_ != ActivobNoOne)
        return true;
    if (moderator)
        return true;
    if (participantPrivileges && ActivobIsPrivileged(*participantPrivileges))
        return true;
    // Runs only for a caller that passes privileges and asks for the test. A half-set or
    // out-of-range setting refuses the visitor rather than opening the zone.
    if (checkEntryPrivilege && participantPrivileges && entryPrivilege_.hasPrivilege) {
        if (!entryPrivilege_.hasValue) {
            ZLOG(sLog, 3, u"tag=09919992 Zone Error: value %s set without %s also being set.\n",
                 u"EntryPrivilege", u"EntryPrivilegeValue");
            return false;
        }
        if (entryPrivilege_.value != 0 && entryPrivilege_.value != 1) {
            ZLOG(sLog, 3, u"tag=d0c0dd9d Zone Error: value %s set to %u, which is an invalid value (should be 1 or 0)\n",
                 u"EntryPrivilegeValue", static_cast<unsigned>(entryPrivilege_.value));
            return false;
        }
        // A bit number outside the 64-bit set names no privilege: refuse rather than shift by it.
        if (entryPrivilege_.privilege < 0 || entryPrivilege_.privilege > 63) {
            ZLOG(sLog, 3, u"Zone Error: value %s set to %lld, which names no privilege bit (should be 0 to 63)\n",
                 u"EntryPrivilege", static_cast<long long>(entryPrivilege_.privilege));
            return false;
        }
        const unsigned bit = static_cast<unsigned>(entryPrivilege_.privilege);
        // Value 1 demands the bit, value 0 forbids it. With privilege 14 and value 0, a visitor
        // holding bit 14 compares true with false and is refused, in this one case with a message.
        if (Bit(*participantPrivileges, bit) != (entryPrivilege_.value == 1)) {
            if (bit == 14 && entryPrivilege_.value == 0)
                outlet_->sendSystemMessage(doid, ActivobFormatText(ActivobText::NoLongerNewbie, zoneName_),
                                           ActivobMessageType::InformationWithAcknowledgement);
            return false;
        }
    }
    switch (type_) {
    case ActivobOperatorOnly:
        return doid == owner_;
    case ActivobBuddies:
        // A buddies group that is not held refuses everyone who gets this far, whereas a missing
        // ignores group below lets them through.
        return groups_->held(ActivobGroupRole::Buddies) && groups_->contains(ActivobGroupRole::Buddies, doid);
    case ActivobAnyoneButIgnores:
        if (owner_ == 0 || owner_ == 1 || !groups_->held(ActivobGroupRole::Ignores))
            return true;
        return !groups_->contains(ActivobGroupRole::Ignores, doid);
    case ActivobGroup:
        return groups_->held(ActivobGroupRole::Entry) && groups_->contains(ActivobGroupRole::Entry, doid);
    case ActivobNoOne:
        return false;
    default:
        // Event and cut-off zones land here too, so the pilot's side does not undo an admission
        // the controller gave.
        return true;
    }
}

bool ActivobEntryDecisions::canEnter(u64 doid)
{
    // Differs from mayEnter: entry group members pass whatever the type, the owner passes even in
    // a NoOne zone, moderators have no pass, and an unknown type refuses.
    const bool entryMember = groups_->held(ActivobGroupRole::Entry) && groups_->contains(ActivobGroupRole::Entry, doid);
    if (DoidIsAdministrator(doid) || doid == owner_ || entryMember)
        return true;
    switch (type_) {
    case ActivobOperatorOnly:
    case ActivobNoOne:
        return false;
    case ActivobBuddies:
        return groups_->held(ActivobGroupRole::Buddies) && groups_->contains(ActivobGroupRole::Buddies, doid);
    case ActivobAnyoneButIgnores:
        return !groups_->held(ActivobGroupRole::Ignores) || !groups_->contains(ActivobGroupRole::Ignores, doid);
    case ActivobGroup:
        return entryMember;
    case ActivobEvent:
    case ActivobEveryone:
        return true;
    default:
        ZLOG(sLog, 3, u"CanEnter (avoid %llu) got unknown permission type %u", Ull(doid), type_);
        return false;
    }
}

void ActivobEntryDecisions::dropExpired()
{
    const double now = clock_->time();
    // erase gives the next valid iterator; stepping on from an erased one would be undefined. An
    // entry whose time equals now is already expired, and an infinite one never is.
    for (auto it = allowedIn_.begin(); it != allowedIn_.end();)
        it = it->second <= now ? allowedIn_.erase(it) : std::next(it);
}

bool ActivobEntryDecisions::isAllowedIn(u64 doid)
{
    dropExpired();
    return allowedIn_.count(doid) != 0;
}

u32 ActivobEntryDecisions::allowedInCount()
{
    dropExpired();
    return static_cast<u32>(allowedIn_.size());
}

void ActivobEntryDecisions::allow(u64 doid, double seconds)
{
    // Overwrites an existing entry: a repeated admission restarts the time, and a finite time
    // replaces the unlimited one set for a controller lookup.
    allowedIn_[doid] = clock_->time() + seconds;
}

void ActivobEntryDecisions::allowWithoutExpiry(u64 doid)
{
    allowedIn_[doid] = std::numeric_limits<double>::infinity();
}

void ActivobEntryDecisions::sendDecision(const ActivobRootDanim& danim)
{
    u8 bytes[RecordBytes];
    const unsigned used = ActivobRootDanimMarshal(danim, bytes, sizeof bytes);
    if (used != 0)
        outlet_->sendDanim(bytes, used);
}

void ActivobEntryDecisions::accept(u64 doid, u32 area, bool teleport)
{
    allow(doid, AllowedInSeconds);
    ActivobRootDanim danim{};
    danim.code = codeBase_ + DecisionAdmit;
    danim.admit = {doid, area, teleport ? 1u : 0u};
    sendDecision(danim);
}

void ActivobEntryDecisions::reject(u64 doid, u32 reason, bool notifyOwner)
{
    ActivobRootDanim danim{};
    danim.code = codeBase_ + DecisionReject;
    danim.reject = {doid, reason};
    sendDecision(danim);
    if (notifyOwner)
        outlet_->notifyOwnerRejected(doid);
}

void ActivobEntryDecisions::handleEntryRequest(u64 doid, u32 area, bool moderator, bool teleport, u64 privileges)
{
    const unsigned long long zone = Ull(zoneDoid_);
    if (!areasReady_) {
        // Until the areas are ready no other rule is consulted, not even the administrator pass:
        // the grace period alone decides.
        if (inGrace()) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - Skeleton not loaded, accepting %llu\n", zone, Ull(doid));
            accept(doid, area, teleport);
        } else {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - Skeleton not loaded, rejecting %llu\n", zone, Ull(doid));
            reject(doid, 0, true);
        }
        return;
    }
    // The area number comes with the request and indexes lookupUsers_ further down, so this test
    // must stay ahead of that use.
    if (!areaRegistered(area))
        return;
    if (DoidIsAdministrator(doid)) {
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - Administrator, accepting %llu\n", zone, Ull(doid));
        accept(doid, area, teleport);
        return;
    }
    if (moderator) {
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - %llu is moderator.  accepting %llu\n", zone, Ull(doid),
             Ull(doid));
        accept(doid, area, teleport);
        return;
    }
    const bool selfHandled = ActivobIsSelfHandledType(type_);
    // Here allowed says whether the head count still has to be checked, not whether entry is
    // granted. It turns false for someone already counted in allowedIn_ and for a zone whose
    // controller does the counting.
    bool allowed = true;
    if (isAllowedIn(doid)) {
        if (selfHandled) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - on allowedInList, accepting %llu\n", zone, Ull(doid));
            accept(doid, area, teleport);
            return;
        }
        allowed = false;
    } else if ((type_ == ActivobUserSettableCutoff || type_ == ActivobEvent) && controller_ &&
               controller_->controlsZone(zoneDoid_)) {
        // A controlled zone's head count is the controller's business.
        allowed = false;
    }
    if (!ActivobIsPrivileged(privileges) && doid != owner_ && allowed) {
        const u32 count = allowedInCount();
        // The smaller limit wins. With a zone capacity of 40 and a user capacity of 25, a newcomer
        // who finds 25 already counted is turned away. Reason 1 selects the "too many people"
        // text, and the owner is not notified.
        const u32 max = std::min(zoneCapacity_, userCapacity_);
        if (count >= max) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - Too many people in zone, rejecting %llu.\n", zone,
                 Ull(doid));
            ZLOG(sLog, 4, u"Current: %u, Zone: %u, User: %u, Max: %u\n", count, zoneCapacity_, userCapacity_, max);
            reject(doid, 1, false);
            return;
        }
    }
    if (selfHandled) {
        // Null privileges leave out the privileged pass and the entry privilege test; the pilot's
        // side applies both in receiveDanim.
        const bool admit = mayEnter(nullptr, doid, moderator, false);
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - self handling entry, %s %llu\n", zone,
             admit ? u"accepting" : u"rejecting", Ull(doid));
        if (admit)
            accept(doid, area, teleport);
        else
            reject(doid, 0, true);
        return;
    }
    if (type_ == ActivobEvent && controller_) {
        // Holds the place without expiry while the controller looks the visitor up. A refusal
        // erases it, and an approval puts a timed entry in its stead through accept. It must be
        // set before the call, or an answer given during the call would be overwritten.
        allowedIn_[doid] = std::numeric_limits<double>::infinity();
        controller_->lookUpParticipant(zoneDoid_, doid, &lookupUsers_[area], teleport);
        return;
    }
    // No rule admits this requester (a cut-off zone, or an event zone with no controller): it is
    // told so rather than left waiting.
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleEntryRequest - no rule admits %llu, rejecting\n", zone, Ull(doid));
    reject(doid, 0, true);
}

void ActivobEntryDecisions::lookUpAgain(u64 doid)
{
    if (controller_)
        controller_->lookUpParticipant(zoneDoid_, doid, &lookupUsers_[0], false);
}

void ActivobEntryDecisions::AreaLookupUser::onParticipantEntryLookupResult(u64 doid, bool allowed, bool teleport)
{
    owner->lookupResult(area, doid, allowed, teleport);
}

void ActivobEntryDecisions::AreaLookupUser::onParticipantEntryLookupFailure(u64 doid)
{
    owner->lookupFailure(area, doid);
}

void ActivobEntryDecisions::lookupResult(u32 area, u64 doid, bool allowed, bool teleport)
{
    if (!areaRegistered(area))
        return;
    if (!allowed) {
        lookupFailure(area, doid);
        return;
    }
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::onParticipantEntryLookupResult - allowing %llu.\n", Ull(zoneDoid_), Ull(doid));
    accept(doid, area, teleport);
}

void ActivobEntryDecisions::lookupFailure(u32 area, u64 doid)
{
    if (!areaRegistered(area))
        return;
    allowedIn_.erase(doid);
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::onParticipantEntryLookupFailure - rejecting %llu.\n", Ull(zoneDoid_), Ull(doid));
    reject(doid, 0, true);
}

void ActivobEntryDecisions::handleExitRequest(u64 doid, u32 area)
{
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleExitRequest - exiting %llu\n", Ull(zoneDoid_), Ull(doid));
    if (!areaRegistered(area))
        return;
    ActivobRootDanim danim{};
    danim.code = codeBase_ + DecisionExit;
    danim.exit = {doid, area};
    sendDecision(danim);
}

void ActivobEntryDecisions::receiveDeve(u64 sender, const ActivobRootDeve& deve)
{
    switch (deve.code & 0xFF) {
    case SelectorEntry:
        // A record that names someone other than its sender as the requester is dropped without an
        // answer.
        if (deve.entryRequest.requester != sender)
            return;
        pending_.insert({sender, {deve.entryRequest.area, true}});
        break;
    case SelectorExit:
        if (deve.exitRequest.requester == sender)
            handleExitRequest(sender, deve.exitRequest.area);
        return;
    case SelectorSummon: {
        const ActivobRootSummonRequest& s = deve.summonRequest;
        if (s.requester != sender || s.summonee == s.requester || s.summonee == 0 || !localPrivileges_.count(sender) ||
            !ActivobIsSelfHandledType(type_))
            return;
        pending_.insert({s.summonee, {0, false}});
        // From here on the summonee takes the sender's place, so the privileges looked up and the
        // rules applied are those of the one who would enter. A summons names no area, hence area
        // 0 and no teleport in the stored request.
        sender = s.summonee;
        break;
    }
    default:
        return;
    }
    const auto local = localPrivileges_.find(sender);
    // The request must be in pending_ by now, because privilegesKnown takes it from there and acts
    // at once.
    if (local != localPrivileges_.end())
        privilegesKnown(sender, local->second);
    else if (privilegeLookup_)
        privilegeLookup_(sender);
    else
        privilegesFailed(sender);
}

void ActivobEntryDecisions::privilegesKnown(u64 doid, u64 privileges)
{
    auto [first, last] = pending_.equal_range(doid);
    // One doid can have several requests waiting, and the first answer serves them all; a later
    // one finds none and does nothing. They are copied and erased before handling, so no iterator
    // into pending_ is in use while handleEntryRequest calls out.
    std::vector<PendingRequest> requests;
    for (auto it = first; it != last; ++it)
        requests.push_back(it->second);
    pending_.erase(first, last);
    for (const PendingRequest& r : requests)
        handleEntryRequest(doid, r.area, ActivobIsModerator(privileges), r.teleport, privileges);
}

void ActivobEntryDecisions::privilegesFailed(u64 doid)
{
    // The waiting requests are dropped without sending the requester a decision.
    pending_.erase(doid);
}

void ActivobEntryDecisions::receiveDanim(const ActivobRootDanim& danim, const ActivobLocalPilot& pilot)
{
    switch (danim.code & 0xFF) {
    case DecisionAdmit: {
        const ActivobRootAdmit& a = danim.admit;
        // A decision about someone else is ignored, as is any while there is no pilot (doid 0).
        // The area indexes positions_ below, so it must be in range.
        if (pilot.doid == 0 || a.participant != pilot.doid || a.area >= AreaCount)
            return;
        const u64 privileges = pilot.privileges;
        if (!mayEnter(&privileges, pilot.doid, ActivobIsModerator(privileges), true))
            return;
        // A pilot already inside stays put, and an admission without teleport, such as one from a
        // summons, moves nobody.
        if (!pilot.insideZone && a.teleport)
            outlet_->teleportPilot(positions_[a.area].entry, positions_[a.area].entryHeading);
        return;
    }
    case DecisionReject: {
        const ActivobRootReject& r = danim.reject;
        if (pilot.doid == 0 || r.participant != pilot.doid)
            return;
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::handleRejectParticipant - rejecting %llu.\n", Ull(zoneDoid_), Ull(pilot.doid));
        const std::u16string text = ActivobRejectionText(type_, r.reason, zoneName_);
        if (text.empty()) {
            ZLOG(sLog, 4, u"rejectParticipant string is NULL ignoring.\n");
            return;
        }
        // Only a pilot inside is moved out, to the reject position; one still outside just gets
        // the text as a message.
        if (pilot.insideZone) {
            outlet_->ejectPilot(rejectPosition_, rejectHeading_, text);
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::rejectParticipant - rejecting %llu.\n", Ull(zoneDoid_), Ull(pilot.doid));
        } else {
            outlet_->sendSystemMessage(pilot.doid, text, ActivobMessageType::Information);
        }
        return;
    }
    case DecisionExit: {
        const ActivobRootExit& e = danim.exit;
        if (pilot.doid == 0 || e.participant != pilot.doid || e.area >= AreaCount || !pilot.insideZone)
            return;
        outlet_->teleportPilot(positions_[e.area].exit, positions_[e.area].exitHeading);
        return;
    }
    default:
        return;
    }
}

unsigned ActivobEntryDecisions::packAreaRequest(u32 selector, u64 pilot, u32 area, u8* out, unsigned size) const
{
    // A return of 0 means nothing was packed and out was not written; otherwise the result is what
    // the marshalling call returns.
    if (pilot == 0 || area >= AreaCount)
        return 0;
    ActivobRootDeve deve{};
    deve.code = codeBase_ + selector;
    (selector == SelectorEntry ? deve.entryRequest : deve.exitRequest) = {pilot, area};
    return ActivobRootDeveMarshal(deve, out, size);
}

unsigned ActivobEntryDecisions::packEntryRequest(u64 pilot, u32 area, u8* out, unsigned size) const
{
    return packAreaRequest(SelectorEntry, pilot, area, out, size);
}

unsigned ActivobEntryDecisions::packExitRequest(u64 pilot, u32 area, u8* out, unsigned size) const
{
    return packAreaRequest(SelectorExit, pilot, area, out, size);
}

unsigned ActivobEntryDecisions::packSummonRequest(u64 pilot, u64 summonee, u8* out, unsigned size) const
{
    if (pilot == 0 || summonee == 0)
        return 0;
    ActivobRootDeve deve{};
    deve.code = codeBase_ + SelectorSummon;
    deve.summonRequest = {pilot, summonee};
    return ActivobRootDeveMarshal(deve, out, size);
}

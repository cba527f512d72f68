/*
 * Turns the hosts' voucher nodes into a set of participants and keeps the two in step. Node
 * changes and sectors turning current run through processNode, which either judges the avatar at
 * once in onVoucherAdded or schedules a re-evaluation; a lost voucher does not remove its avatar
 * directly. reevaluate, run from step when its time has come, removes participants without a
 * voucher in a vouching sector and then judges the remaining vouchers again. Entry questions go to
 * the shared decisions object, results to the outlet and the listeners. Sector ages count world
 * steps, while re-evaluation and entry times come from the clock.
 */
#include "Activity/ActivobParticipants.h"

#include "Activity/ActivobTexts.h"

#include "Group/Group.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZoneApi/PixActivityZone.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Activity");

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

}  // namespace

u64 ActivobNodeNumber(const std::u16string& text)
{
    // Twenty digits is the length of the largest u64, 18446744073709551615, so longer text is
    // refused even when it starts with zeros.
    if (text.empty() || text.size() > 20)
        return 0;
    u64 value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        const u64 digit = static_cast<u64>(c - u'0');
        // Tested before the multiplication, because an unsigned overflow would wrap unnoticed.
        // After 1844674407370955161 a further digit 5 still fits, while a 6 makes the whole text
        // count as 0.
        if (value > (~0ull - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

ActivobParticipants::ActivobParticipants(ActivobEntryDecisions* decisions, PiTimeClock* clock,
                                         PixActivobParticipantOutlet* outlet)
    : decisions_(decisions), clock_(clock), outlet_(outlet)
{
}

void ActivobParticipants::sectorCurrent(u32 host, s64 step)
{
    Sector& sector = sectors_[host];
    sector.current = true;
    sector.oldSince = -1;
    (void)step;
    // An initial pass: avatars who are participants already are not admitted a second time.
    for (const auto& [doid, moderator] : sector.nodes)
        processNode(doid, moderator, true);
}

// The sector stays current and only gets an age, so a host that drops out briefly does not cost
// its avatars their place. An unknown host is ignored, and a repeated call restarts the age.
void ActivobParticipants::sectorGoneOld(u32 host, s64 step)
{
    auto it = sectors_.find(host);
    if (it == sectors_.end())
        return;
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::onChildSubtreeRemoved - Sector 0x%08lx going old\n", Ull(decisions_->zoneDoid()),
         static_cast<unsigned long long>(host));
    it->second.oldSince = step;
}

bool ActivobParticipants::vouches(const Sector& sector, s64 step) const
{
    // A sector that went old at step 5000 vouches up to step 6050 and stops at 6051, the first
    // step at which sweep destroys it.
    return sector.current && (sector.oldSince < 0 || step - sector.oldSince <= StaleSteps);
}

std::vector<u32> ActivobParticipants::sweep(s64 step)
{
    std::vector<u32> destroyed;
    for (auto it = sectors_.begin(); it != sectors_.end();) {
        if (it->second.oldSince >= 0 && step - it->second.oldSince > StaleSteps) {
            destroyed.push_back(it->first);
            it = sectors_.erase(it);
        } else {
            ++it;
        }
    }
    // The destroyed sectors may have held the last voucher of some participants, so these are
    // checked within a second. The caller gets the hosts to drop what it keeps for them.
    if (!destroyed.empty())
        scheduleReevaluation(1.0);
    return destroyed;
}

void ActivobParticipants::removeSector(u32 host)
{
    if (sectors_.erase(host) != 0)
        scheduleReevaluation(1.0);
}

void ActivobParticipants::nodeChanged(u32 host, const std::u16string& name, std::optional<std::u16string> value,
                                      s64 step)
{
    (void)step;
    const u64 doid = ActivobNodeNumber(name);
    std::optional<u32> moderator;
    if (value) {
        const u64 number = ActivobNodeNumber(*value);
        // A flag beyond 32 bits becomes 0, an ordinary avatar, instead of being cut: "4294967297"
        // would otherwise turn into 1, the moderator's value.
        moderator = number > 0xFFFFFFFFull ? 0u : static_cast<u32>(number);
    }
    // The first node of an unknown host creates its sector, not yet current. Nodes are then just
    // collected until sectorCurrent processes them together.
    Sector& sector = sectors_[host];
    if (doid != 0) {
        if (moderator)
            sector.nodes[doid] = moderator;
        else
            sector.nodes.erase(doid);
    }
    if (sector.current)
        processNode(doid, moderator, false);
}

void ActivobParticipants::processNode(u64 doid, const std::optional<u32>& moderator, bool initial)
{
    ZLOG(sLog, 5, u"ActivobRoot[%llu]::processNodeChange - processing %llu.\n", Ull(decisions_->zoneDoid()), Ull(doid));
    if (doid == 0)
        return;
    // A vouched avatar is judged unless this is an initial pass and it is inside already. A
    // missing value only schedules a re-evaluation, since another host's sector may still vouch
    // for the same avatar.
    const bool existing = isParticipant(doid);
    if (moderator) {
        if (!(initial && existing))
            onVoucherAdded(doid, *moderator);
    } else if (!(initial && !existing)) {
        scheduleReevaluation(1.0);
    }
}

void ActivobParticipants::onVoucherAdded(u64 doid, u32 moderator)
{
    const unsigned long long zone = Ull(decisions_->zoneDoid());
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::onVoucherAdded - testing if allowed in %llu\n", zone, Ull(doid));
    const u32 type = decisions_->permissionType();
    PixActivobEventParticipantController* controller = decisions_->eventController();
    // Stays true for types that are neither self-handled nor event zones, which skip the entry
    // request below.
    bool seen = true;
    if (ActivobIsSelfHandledType(type))
        seen = decisions_->isAllowedIn(doid);
    else if (type == ActivobEvent)
        seen = controller && controller->isRegistered(decisions_->zoneDoid(), doid);
    // An avatar the decisions do not know yet gets its entry request handled here first; the check
    // below then asks again and sees the outcome.
    if (!seen)
        decisions_->handleEntryRequest(doid, 0, moderator == 1, false, 0);
    if (moderator != 1 && !DoidIsAdministrator(doid)) {
        // Moderators and administrators skip this check. For the others a type that neither branch
        // covers leaves the flag false, which means rejection.
        bool mayStay = false;
        if (ActivobIsSelfHandledType(type))
            mayStay = decisions_->mayEnter(nullptr, doid, false, false) && decisions_->isAllowedIn(doid);
        else if (type == ActivobEvent)
            mayStay = controller && controller->mayStay(decisions_->zoneDoid(), doid);
        if (!mayStay) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::onVoucherAdded - not allowed in, rejecting %llu\n", zone, Ull(doid));
            decisions_->reject(doid, 0, false);
            // While the voucher stands, the re-evaluation judges the avatar again, so a rejected
            // avatar that stays inside is turned away about once a second.
            scheduleReevaluation(1.0);
            return;
        }
    }
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::onVoucherAdded - allowed in, accepting %llu\n", zone, Ull(doid));
    addParticipant(doid, moderator);
    scheduleReevaluation(1.0);
}

void ActivobParticipants::addParticipant(u64 doid, u32 moderator)
{
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::addParticipant - adding %llu.\n", Ull(decisions_->zoneDoid()), Ull(doid));
    decisions_->allowWithoutExpiry(doid);
    auto it = participants_.find(doid);
    if (it != participants_.end()) {
        // A participant vouched for again keeps its entry time and moderator flag, and no fact,
        // welcome or listener call is repeated.
        it->second.leaving = false;
        it->second.inConversation = false;
        return;
    }
    participants_[doid] = Participant{false, false, doid, clock_->time(), moderator};
    outlet_->sendParticipantFact(FactAdded, doid);
    // During the grace period avatars found inside are taken in quietly, without a welcome or a
    // notice to the owner.
    if (!decisions_->inGrace()) {
        if (ActivobIsSelfHandledType(decisions_->permissionType())) {
            outlet_->welcome(doid, ActivobFormatText(usesConversation_ ? ActivobText::WelcomeWithConversation
                                                                       : ActivobText::Welcome,
                                                     decisions_->zoneName()));
        }
        if (!DoidIsAdministrator(decisions_->ownerDoid()))
            outlet_->notifyOwnerEntered(doid);
    }
    // A listener may remove itself while it is told.
    const std::vector<PixActivityParticipantUser*> listeners = listeners_;
    for (PixActivityParticipantUser* l : listeners)
        l->participantEntered(doid);
}

void ActivobParticipants::removeParticipant(u64 doid, bool leaving)
{
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::removeParticipant - removing %llu.\n", Ull(decisions_->zoneDoid()), Ull(doid));
    if (leaving)
        decisions_->disallow(doid);
    else
        decisions_->allowForAMinute(doid);
    const u32 type = decisions_->permissionType();
    // Told before the lookup below, so the controller hears of the avatar even when it was no
    // participant.
    if ((type == ActivobUserSettableCutoff || type == ActivobEvent) && decisions_->eventController())
        decisions_->eventController()->participantLeft(decisions_->zoneDoid(), doid);
    auto it = participants_.find(doid);
    if (it == participants_.end())
        return;
    const double duration = clock_->time() - it->second.entryTime;
    // Erased before the listeners are told, so one that asks back no longer finds the avatar. The
    // duration had to be read from the entry first.
    participants_.erase(it);
    const std::vector<PixActivityParticipantUser*> listeners = listeners_;
    for (PixActivityParticipantUser* l : listeners)
        l->participantExited(doid);
    outlet_->sendParticipantFact(FactRemoved, doid);
    // Seconds become minutes: a stay of 90 seconds is reported as 1.5.
    outlet_->participantStayed(doid, duration * (1.0 / 60.0));
}

void ActivobParticipants::pollEventParticipants()
{
    const u32 type = decisions_->permissionType();
    PixActivobEventParticipantController* controller = decisions_->eventController();
    if ((type != ActivobUserSettableCutoff && type != ActivobEvent) || controller == nullptr)
        return;
    // Works on a copy, so the loop stays valid if a decision changes the participants; sorting
    // makes the order independent of the hash map.
    std::vector<Participant> all;
    for (const auto& [doid, p] : participants_)
        all.push_back(p);
    std::sort(all.begin(), all.end(), [](const Participant& a, const Participant& b) { return a.doid < b.doid; });
    const u64 zone = decisions_->zoneDoid();
    for (const Participant& p : all) {
        // Comes before the moderator test, so a moderator marked as leaving is rejected too.
        if (p.leaving) {
            decisions_->reject(p.doid, 0, false);
            continue;
        }
        if (p.moderator == 1)
            continue;
        if (!controller->isRegistered(zone, p.doid))
            decisions_->lookUpAgain(p.doid);
        else if (!controller->mayStay(zone, p.doid))
            decisions_->reject(p.doid, 0, false);
    }
}

void ActivobParticipants::markLeaving(u64 doid)
{
    auto it = participants_.find(doid);
    if (it != participants_.end())
        it->second.leaving = true;
}

// The pointer leads into the map and holds until that participant is removed; null for anybody
// else.
const ActivobParticipants::Participant* ActivobParticipants::participant(u64 doid) const
{
    auto it = participants_.find(doid);
    return it == participants_.end() ? nullptr : &it->second;
}

bool ActivobParticipants::voucherPresent(u64 doid, s64 step) const
{
    for (const auto& [host, sector] : sectors_) {
        if (!vouches(sector, step))
            continue;
        auto node = sector.nodes.find(doid);
        if (node != sector.nodes.end() && node->second)
            return true;
    }
    return false;
}

void ActivobParticipants::reevaluate(s64 step)
{
    // Cleared first, so that a re-evaluation scheduled by the work below is kept for a later step.
    reevaluateAt_ = -1.0;
    // Collected before removal, because removeParticipant erases from the map walked here.
    std::vector<std::pair<u64, bool>> gone;
    for (const auto& [doid, p] : participants_)
        if (!voucherPresent(doid, step))
            gone.push_back({doid, p.leaving});
    std::sort(gone.begin(), gone.end());
    for (const auto& [doid, leaving] : gone)
        removeParticipant(doid, leaving);
    for (const auto& [host, sector] : sectors_) {
        if (!vouches(sector, step))
            continue;
        for (const auto& [doid, moderator] : sector.nodes)
            processNode(doid, moderator, true);
    }
}

void ActivobParticipants::scheduleReevaluation(double seconds)
{
    const double now = clock_->time();
    // With one due at 10.5 and the clock at 10.0, a request for 1 second changes nothing, while
    // one for 0 seconds moves it to 10.0.
    if (reevaluateAt_ >= 0.0 && reevaluateAt_ <= now + seconds)
        return;
    reevaluateAt_ = now + seconds;
}

bool ActivobParticipants::reevaluationDue(double* when) const
{
    if (reevaluateAt_ < 0.0)
        return false;
    *when = reevaluateAt_;
    return true;
}

void ActivobParticipants::step(s64 step)
{
    if (reevaluateAt_ >= 0.0 && clock_->time() >= reevaluateAt_)
        reevaluate(step);
}

std::vector<u64> ActivobParticipants::doids() const
{
    std::vector<u64> out;
    for (const auto& [doid, p] : participants_)
        out.push_back(doid);
    std::sort(out.begin(), out.end());
    return out;
}

void ActivobParticipants::addListener(PixActivityParticipantUser* listener)
{
    listeners_.push_back(listener);
    // A new listener hears of everybody already inside, in ascending order, so it needs no
    // separate query to catch up.
    for (u64 doid : doids())
        listener->participantEntered(doid);
}

void ActivobParticipants::removeListener(PixActivityParticipantUser* listener)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

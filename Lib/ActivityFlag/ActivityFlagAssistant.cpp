/*
 * Keeps a list of the avatars around one flag, reports changes to it and decides when the flag has
 * to end. Control comes from step(), which reads the clock and runs checkAge() before sweep() when
 * each is due. The endings decided here go through deleteActivityFlag(), which then waits for
 * destroyAnswered() or destroyFailed(). members_ and order_ hold the same doids, the first for
 * lookup and the second for order of entry, so a change to one needs the same change to the other.
 */
#include "ActivityFlag/ActivityFlagAssistant.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "TimeApi/PiTimeClock.h"
#include "World/PixWobPresenceDirectory.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

LogFacilityHandle sLog(u"ActivityFlag");

// Widens char by char, which is right only for ASCII. Both callers pass the text of a number.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Visits every presence within radius of centre, releasing the query at the end.
template <class F>
void EachPresence(PixWobPresenceDirectory* directory, const Triple& centre, double radius, F&& visit)
{
    // With no directory nothing is visited: a sweep then treats its members as gone, and an age
    // check finds no rival.
    if (directory == nullptr)
        return;
    PixWobPresenceIterator* it = directory->presencesInSphere(centre, radius);
    if (it == nullptr)
        return;
    while (PiWobPresence* p = it->nextPresence())
        visit(p);
    it->releaseIterator();
}

}  // namespace

std::u16string ActivityFlagDecimal(u64 value)
{
    return Wide(std::to_string(value));
}

// to_chars writes no closing zero, so the string is cut at r.ptr. 1.5 gives "1.5", and the
// shortest form of a double fits well within 64 chars.
std::u16string ActivityFlagReal(double value)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Wide(std::string(buffer, r.ptr));
}

// Both checks wait one full interval after construction. The clock is read here, so it must not be
// null.
ActivityFlagAssistant::ActivityFlagAssistant(PixActivityFlag* flag, PixWobPresenceDirectory* directory,
                                             PiTimeClock* clock, PixActivityFlagAssistantOutlet* outlet)
    : flag_(flag), directory_(directory), clock_(clock), outlet_(outlet),
      nextSweep_(clock->time() + SweepSeconds), nextAgeCheck_(clock->time() + AgeCheckSeconds)
{
}

void ActivityFlagAssistant::step()
{
    // Tested apart from deleting_, which goes back to false when a destroy fails; this flag keeps
    // the timers off even then.
    if (checksStopped_)
        return;
    const double now = clock_->time();
    if (!deleting_ && now >= nextAgeCheck_) {
        // The next time counts from now, not from the missed due time, so a late step does not
        // cause a burst. A sweep due at 15 but run at 47 happens once and is next due at 62.
        nextAgeCheck_ = now + AgeCheckSeconds;
        checkAge();
    }
    // deleting_ is tested again because checkAge() may just have ended the flag.
    if (!deleting_ && now >= nextSweep_) {
        nextSweep_ = now + SweepSeconds;
        sweep();
    }
}

PixActivityFlagAssistantOutlet::Query ActivityFlagAssistant::hostAndFlag() const
{
    return {{u"hostdoid", ActivityFlagDecimal(flag_->hostDoid())}, {u"flagdoid", ActivityFlagDecimal(flag_->flagDoid())}};
}

const WChar* ActivityFlagAssistant::topic() const
{
    const WChar* text = flag_->topic();
    // Never null, since deleteActivityFlag() builds a string from the result.
    return text != nullptr ? text : u"";
}

void ActivityFlagAssistant::sweep()
{
    if (deleting_)
        return;
    const double now = clock_->time();
    // Mark everyone unseen, let the query mark those still present, then drop whoever stayed
    // unmarked.
    for (auto& [doid, m] : members_)
        m.seen = false;
    EachPresence(directory_, flag_->position(), flag_->radius(), [&](PiWobPresence* presence) {
        // Starts as null, so a presence that does not answer as an avatar is skipped.
        PiWobAvatar* avatar = nullptr;
        FidGuardedCall(presence, [&] {
            avatar = static_cast<PiWobAvatar*>(presence->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), 0));
        });
        if (avatar == nullptr)
            return;
        const u64 doid = avatar->doid();
        auto it = members_.find(doid);
        // A known avatar keeps its first entryTime and gets no second entered fact, even if the
        // query returns it twice.
        if (it != members_.end()) {
            it->second.seen = true;
            return;
        }
        // Stored as seen, or the pass below would drop it at once. The entry time is that of this
        // sweep, not of the actual crossing.
        members_[doid] = {now, true};
        order_.push_back(doid);
        outlet_->sendFact(FactEntered, doid, flag_->position(), now,
                          {{u"hostdoid", ActivityFlagDecimal(flag_->hostDoid())}, {u"entererdoid", ActivityFlagDecimal(doid)},
                           {u"flagdoid", ActivityFlagDecimal(flag_->flagDoid())}});
    });
    // Walks backwards so that erasing at i shifts only entries already handled. With three entries
    // and the last two gone, i = 2 and i = 1 are erased and i = 0 stays. The test before the
    // decrement stops at zero without wrapping.
    for (size_t i = order_.size(); i-- > 0;) {
        const u64 doid = order_[i];
        const Member m = members_[doid];
        if (m.seen)
            continue;
        PixActivityFlagAssistantOutlet::Query q = hostAndFlag();
        q.push_back({u"leaverdoid", ActivityFlagDecimal(doid)});
        // Seconds to minutes: entered at 30 and missed at 120 gives "1.5".
        q.push_back({u"durationInMinutes", ActivityFlagReal((now - m.entryTime) / 60.0)});
        outlet_->sendFact(FactLeft, doid, flag_->position(), now, q);
        members_.erase(doid);
        order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const int count = participantCount();
    // reported_ starts at 0, so the flag is not told a count until somebody has entered.
    if (count != reported_) {
        flag_->setParticipantCount(static_cast<u32>(count));
        reported_ = count;
    }
    // Asked last, because an answer arriving within the call could delete the flag and clear the
    // lists walked above.
    outlet_->checkHostPrivilege();
}

void ActivityFlagAssistant::privilegeAnswered(bool hasPrivilege)
{
    if (!hasPrivilege)
        deleteActivityFlag(ActivityFlagHostLacksPrivilege);
}

void ActivityFlagAssistant::checkAge()
{
    if (deleting_)
        return;
    const Triple here = flag_->position();
    const double start = flag_->startTime();
    // Starting from this flag's own time means only flags that started earlier or at the same
    // moment can qualify. With a start of 100, one from 120 is passed over, one from 90 is taken,
    // and after that one from 95 is passed over.
    double oldest = start;
    PixActivityFlag* candidate = nullptr;
    EachPresence(directory_, here, PreemptSearch, [&](PiWobPresence* presence) {
        FidGuardedCall(presence, [&] {
            auto* other = static_cast<PixActivityFlag*>(
                presence->presenceQueryInterface(InterfaceStringId<PixActivityFlag>(), 0));
            // Compares doids as well as pointers, as the same flag could answer through another
            // object. Flags of the same host are left to the listing check below.
            if (other == nullptr || other == flag_ || other->flagDoid() == flag_->flagDoid() || !other->isActivityFlag() ||
                other->hostDoid() == flag_->hostDoid())
                return;
            if (other->startTime() > oldest)
                return;
            // Circles that only touch do not overlap: radii 10 and 15 clash at distance 24 but not
            // at 25.
            if (other->radius() + flag_->radius() <= Triple::distance(other->position(), here))
                return;
            oldest = other->startTime();
            candidate = other;
        });
    });
    // On equal start times the higher doid survives. Of doids 5 and 8, flag 8 stays and flag 5
    // ends, so the two do not end each other.
    if (candidate != nullptr && !(candidate->startTime() == start && flag_->flagDoid() > candidate->flagDoid())) {
        outlet_->sendHostMessage(flag_->hostDoid(), ActivityFlagMessagePreempted, topic());
        deleteActivityFlag(ActivityFlagPreempted);
        return;
    }
    u64 listed = 0;
    double listedStart = 0.0;
    // Nothing is written while the listing is not held. With a start of 100, another flag listed
    // with 120 ends this one, while an empty listing or one with 80 is overwritten.
    if (outlet_->listing(&listed, &listedStart) && listed != flag_->flagDoid()) {
        if (listed != 0 && listedStart > start) {
            deleteActivityFlag(ActivityFlagNewerListed);
            return;
        }
        outlet_->writeListing(flag_->flagDoid(), start);
    }
    const double now = clock_->time();
    ZLOG(sLog, 5, u"ActivityFlagAssistant::checkForOldAge, doid %llu, time started %f, lifespan %f, timeNow %f\n",
         static_cast<unsigned long long>(flag_->flagDoid()), start, flag_->lifespan(), now);
    // Strictly later: a start of 100 with a lifespan of 3600 still stands at 3700.
    if (start + flag_->lifespan() < now) {
        outlet_->sendHostMessage(flag_->hostDoid(), ActivityFlagMessageTimedOut, nullptr);
        deleteActivityFlag(ActivityFlagLifespanOver);
    }
}

void ActivityFlagAssistant::deleteActivityFlag(int reason)
{
    const unsigned long long doid = static_cast<unsigned long long>(flag_->flagDoid());
    ZLOG(sLog, 4, u"ActivityFlagAssistant::deleteActivityFlag, doid %llu, reason %d\n", doid, reason);
    outlet_->cancelPrivilegeCheck();
    // A repeated call changes nothing further, so reason_ keeps the first reason.
    if (deleting_) {
        ZLOG(sLog, 4, u"ActivityFlagAssistant::deleteActivityFlag, doid %llu, reason %d, quitting because we're already in state %d\n",
             doid, reason, 1);
        return;
    }
    // Set before any fact goes out, so a call coming back in from the outlet stops at the test
    // above.
    deleting_ = true;
    checksStopped_ = true;
    reason_ = reason;
    const double now = clock_->time();
    // Facts go out in order of entry. members_ must stay filled until the loop is done, because
    // operator[] would insert a missing doid with entry time 0.
    for (u64 member : order_) {
        PixActivityFlagAssistantOutlet::Query q = hostAndFlag();
        q.push_back({u"leaverdoid", ActivityFlagDecimal(member)});
        q.push_back({u"durationInMinutes", ActivityFlagReal((now - members_[member].entryTime) / 60.0)});
        outlet_->sendFact(FactLeft, member, flag_->position(), now, q);
    }
    members_.clear();
    order_.clear();
    PixActivityFlagAssistantOutlet::Query q = hostAndFlag();
    q.push_back({u"durationInMinutes", ActivityFlagReal((now - flag_->startTime()) / 60.0)});
    q.push_back({u"reason", ActivityFlagDecimal(static_cast<u64>(reason))});
    q.push_back({u"topic", topic()});
    outlet_->sendFact(FactEnded, flag_->hostDoid(), flag_->position(), now, q);
    u64 listed = 0;
    double listedStart = 0.0;
    // Cleared only while it still names this flag, so a newer flag's listing survives.
    if (outlet_->listing(&listed, &listedStart) && listed == flag_->flagDoid())
        outlet_->writeListing(0, 0.0);
    // Set before the request, otherwise an answer given within the call would be ignored.
    destroying_ = true;
    outlet_->destroyFlag(flag_->flagDoid());
}

// Accepts one answer per request; late or repeated ones are dropped. After success deleting_ stays
// true, so further deletions return early.
void ActivityFlagAssistant::destroyAnswered(u64 success)
{
    if (!destroying_)
        return;
    destroying_ = false;
    const unsigned long long doid = static_cast<unsigned long long>(flag_->flagDoid());
    if (success != 0) {
        ZLOG(sLog, 4, u"ActivityFlagAssistant::onAvManClientXmlUserResult, doid %llu, reason %d, successfully destroyed\n",
             doid, reason_);
        return;
    }
    ZLOG(sLog, 3, u"ActivityFlagAssistant::onAvManClientXmlUserResult, doid %llu, tried to destroy dob, no success, response is %llx\n",
         doid, static_cast<unsigned long long>(success));
    // Lets deleteActivityFlag() run again, but step() will not call it, as checksStopped_ stays
    // set.
    deleting_ = false;
}

void ActivityFlagAssistant::destroyFailed(const WChar* error)
{
    if (!destroying_)
        return;
    destroying_ = false;
    ZLOG(sLog, 3, u"ActivityFlagAssistant::onAvManClientXmlUserError, doid %llu, Error trying to destroy activityFlag: %s\n",
         static_cast<unsigned long long>(flag_->flagDoid()), error != nullptr ? error : u"");
    deleting_ = false;
}

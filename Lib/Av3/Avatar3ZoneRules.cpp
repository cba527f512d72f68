/*
 * Keeps an avatar out of zones that refuse it by judging each checked position and remembering the
 * last good one. check() lets the activity zone act first, rereads the position that leaves,
 * applies the travel-zone rules, and finally stores or drops the good position. Ejections go
 * through eject(), which does nothing while checkStep_ is 0, so check() sets that field before any
 * point where one may arise. eject() then chooses between a direct move back and a teleport
 * request, using the good position, the ejection window and toInitialPlace_.
 */
#include "Av3/Avatar3ZoneRules.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Avatar3");

// Gives step and id values the exact type that %llu expects, whatever type u64 is an alias of.
unsigned long long U(u64 v) { return static_cast<unsigned long long>(v); }

// Left squared to avoid a root, so compare it only with squared limits: 40 m along one axis gives
// 1600, within Av3LocalRetreatSquared, while 45 m gives 2025, beyond it.
double DistanceSquared(const Triple& a, const Triple& b)
{
    const double x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
    return x * x + y * y + z * z;
}

}  // namespace

// The coordinates in good_ stay as they were; goodSet_ alone says whether they count as a good
// position.
void Avatar3ZoneRules::reset()
{
    checkStep_ = 0;
    goodSet_ = false;
    current_ = nullptr;
    toInitialPlace_ = false;
    windowStart_ = 0;
    ejections_ = 0;
}

void Avatar3ZoneRules::check(u64 s)
{
    const u64 doid = host_->zoneRulesDoid();
    checkStep_ = s;
    Triple p0(0, 0, 0);
    if (!host_->zoneRulesPositionAt(s, &p0)) {
        checkStep_ = 0;
        return;
    }
    // The zone may call eject() from inside this call, which works because checkStep_ is already
    // s. Such an ejection can move the avatar, so p0 may be out of date afterwards.
    host_->activityZoneCheck(p0);
    checkStep_ = 0;
    // Where the activity zone's check left the avatar.
    Triple p1 = p0;
    host_->zoneRulesPositionAt(s, &p1);
    const Av3TravelZone tz = host_->travelZoneAt(p1);
    // The zone of the good position, looked up only where an ejection needs it.
    auto tzGood = [&] { return goodSet_ ? host_->travelZoneAt(good_) : nullptr; };
    toInitialPlace_ = true;
    if (!host_->hasTravelHelper() || !host_->travelCheckDue())
        return;
    const bool ready = tz != nullptr && host_->travelRulesReady(tz);
    const bool admits = ready && host_->travelRulesAdmit(tz);
    const bool nozoneOpen = tz == nullptr && host_->noZoneOpen();
    if (tz == nullptr && !nozoneOpen) {
        ZLOG(sLog, 3,
             u"StepState: avoid %llu not allowed in travelzone 'nozone' (but is) ejecting to beforePos(%0.2f,%0.2f,%0.2f)",
             U(doid), p0.x(), p0.y(), p0.z());
        // A good position that is itself in the no zone must be dropped first, or eject() would
        // send the avatar straight back to a forbidden place.
        if (goodSet_ && tzGood() == nullptr) {
            goodSet_ = false;
            ZLOG(sLog, 3,
                 u"StepState: avoid %llu not allowed in travelzone 'nozone' and lastKNownGoodPos is also in nozone, so "
                 u"clearing lastKnownGoodPosSet_",
                 U(doid));
        }
        checkStep_ = s;
        Triple target = p0;
        // If p0 was inside a travel zone, the activity zone's check moved the avatar out of it,
        // and p0 can serve as the target. Otherwise the emergency place is used, and it also
        // becomes the good position when there is none.
        if (host_->travelZoneAt(p0) == nullptr) {
            target = host_->emergencySafePlace();
            if (!goodSet_)
                setGood(target);
        }
        Av3Ejection e;
        e.point = target;
        e.text = u"You are not allowed to be in the No Zone.";
        e.mayLandInOtherZone = true;
        eject(e);
    } else if (ready && !admits) {
        if (goodSet_ && tzGood() == tz) {
            host_->ejectedFromTravelZoneFact(current_ != nullptr ? host_->travelZoneDoid(current_) : 0,
                                             host_->travelZoneDoid(tz));
            goodSet_ = false;
            ZLOG(sLog, 3,
                 u"StepState: avoid %llu lastKnownGoodPos in travelzone %llu is no longer 'good' (allowed), was "
                 u"(%0.2f,%0.2f,%0.2f), clearing lastKnownGoodPosSet_",
                 U(doid), U(host_->travelZoneDoid(tz)), good_.x(), good_.y(), good_.z());
        }
        // Being refused in the zone it already belonged to means the previous place is no help, so
        // the fallback is the initial place. Refusal in a newly entered zone leaves the fallback
        // at the previous place.
        toInitialPlace_ = tz == current_;
        if (toInitialPlace_)
            ZLOG(sLog, 3,
                 u"StepState: avoid %llu no longer allowed in OLD travelzone %llu (but is),so ejecting to 'safe initial place'",
                 U(doid), U(host_->travelZoneDoid(tz)));
        else
            ZLOG(sLog, 3,
                 u"StepState: avoid %llu not allowed in NEW travelzone %llu (but is),so ejecting to 'undo last teleport'",
                 U(doid), U(host_->travelZoneDoid(tz)));
        checkStep_ = s;
        Av3Ejection e;
        e.point = good_;
        e.text = u"You do not have the correct ticket to enter this Travel Zone.";
        e.question = true;
        e.mayLandInOtherZone = true;
        eject(e);
    } else if (tz != nullptr && !ready && goodSet_) {
        ZLOG(sLog, 4,
             u"StepState: avoid %llu is in travelzone %llu which is not initialized, so holding him at "
             u"lastKnownGoodPos(%0.2f,%0.2f,%0.2f)(%s) until zone is ready",
             U(doid), U(host_->travelZoneDoid(tz)), good_.x(), good_.y(), good_.z(), u"set");
        checkStep_ = s;
        // Holding is not an ejection: it sends no message and does not add to the ejection count,
        // so a zone that is slow to become ready cannot trigger a teleport.
        host_->zoneRulesPlaceAt(s, good_);
    } else if (tz != current_) {
        ZLOG(sLog, 4, u"StepState: avoid %llu is crossing from travelzone %llu to travelzone %llu", U(doid),
             U(current_ != nullptr ? host_->travelZoneDoid(current_) : 0), U(tz != nullptr ? host_->travelZoneDoid(tz) : 0));
        current_ = tz;
    }
    // A good position: allowed by the activity zone and the travel rules there.
    const bool zoneRefuses = host_->activityZoneRefuses(p1);
    // This judges p1, the position before any ejection made above. A refused p1 is therefore never
    // stored as good, even though the avatar may already have been moved.
    const bool allowed = (tz == nullptr ? nozoneOpen : admits) && !zoneRefuses;
    if (allowed) {
        good_ = p1;
        goodSet_ = true;
        current_ = tz;
    } else if (zoneRefuses && goodSet_ && host_->activityZoneRefuses(good_)) {
        // Walking back there would leave the avatar where it is refused.
        goodSet_ = false;
        ZLOG(sLog, 3,
             u"StepState: avoid %llu lastKnownGoodPos (%0.2f,%0.2f,%0.2f) lies in an activity zone that no longer admits it, "
             u"clearing lastKnownGoodPosSet_",
             U(doid), good_.x(), good_.y(), good_.z());
    }
}

void Avatar3ZoneRules::eject(const Av3Ejection& e)
{
    const u64 s = checkStep_;
    if (s == 0)
        return;
    const u64 doid = host_->zoneRulesDoid();
    Triple now(0, 0, 0);
    host_->zoneRulesPositionAt(s, &now);
    bool local = goodSet_ && DistanceSquared(now, good_) <= Av3LocalRetreatSquared;
    // A step earlier than the window start means the step numbers went back. Without this the
    // unsigned subtraction below would wrap to a huge value.
    if (s < windowStart_)
        windowStart_ = 0;
    // The window is fixed at its first ejection and does not slide. One opened at step 1000 still
    // counts an ejection at 1300, while 1301 opens a new window with a count of 1. The sixteenth
    // ejection within a window gives up the local move.
    if (s - windowStart_ > Av3EjectionWindowSteps) {
        ejections_ = 1;
        windowStart_ = s;
    } else if (++ejections_ >= Av3EjectionsBeforeService) {
        local = false;
        host_->cancelPilotMessage();
    }
    Triple target = local ? good_ : e.point;
    bool landingFailed = false;
    if (!local) {
        landingFailed = !e.mayLandInOtherZone && host_->landingRefused(e.point);
        ejections_ = 0;
        windowStart_ = 0;
    }
    if (local) {
        // The avatar walks back by itself: whatever holds it lets go first.
        host_->zoneRulesDetachAt(s);
        // Only the first ejection of a window shows its text, so an avatar pushing against a
        // border is not sent the message at every check.
        if (e.text != nullptr && ejections_ < 2)
            host_->pilotMessage(e.point, e.heading, e.text, e.question, e.textAsGiven);
        host_->zoneRulesPlaceAt(s, target);
        return;
    }
    if (landingFailed) {
        ZLOG(sLog, 1, u"Avatar %llu being returned to safe place since ejectPoint is inside of some other non-NH zone",
             U(doid));
        host_->requestGotoSafePlace();
        if (e.text != nullptr)
            host_->throttledMessage(e.text);
    } else if (goodSet_) {
        // The order of these branches is the priority: a good position wins over the ejection's
        // own point, which wins over the initial or previous place.
        ZLOG(sLog, 3, u"onParticipantEjected from travelzone moving avoid %llu to lastKnownGoodPos (%0.2f,%0.2f,%0.2f)",
             U(doid), good_.x(), good_.y(), good_.z());
        host_->requestGotoDestination(good_, e.heading);
    } else if (e.useEjectionPoint) {
        ZLOG(sLog, 3, u"onParticipantEjected from travelzone moving avoid %llu to ejectPoint (%0.2f,%0.2f,%0.2f)",
             U(doid), e.point.x(), e.point.y(), e.point.z());
        host_->requestGotoDestination(e.point, e.heading);
    } else if (toInitialPlace_) {
        ZLOG(sLog, 3, u"onParticipantEjected from travelzone moving avoid %llu to InitialPlace", U(doid));
        host_->requestGotoInitialPlace();
    } else {
        ZLOG(sLog, 3, u"onParticipantEjected from travelzone moving avoid %llu to PrevPlace", U(doid));
        host_->requestGotoPrevPlace();
    }
    // The teleport is only a request, so the avatar is also put at the ejection point for this
    // step.
    host_->zoneRulesPlaceAt(s, target);
}

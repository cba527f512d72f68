/*
 * Each step turns queued throw messages into a release of the ball and, when the role is 1, into
 * one launch message, a possible leap to the focus target and, on every 16th step, a new choice of
 * catcher. Throw data waits in the pending fields between these stages, and all contact with the
 * object goes through the link. initialize() resets that state and sets the sensing radius.
 */
#include "Hoverball/HoverballBrain.h"

#include "LogApi/Log.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Hoverball");

unsigned long long Id(u64 doid) { return doid; }

}  // namespace

void HoverballBrain::initialize()
{
    stepCounter_ = 0;
    leaping_ = false;
    pendingWindup_ = 0;
    pendingPitch_ = pendingHeading_ = 0.0;
    throwPending_ = false;
    thrower_ = 0;
    link_->setNearbyRadius(300.0);
}

AnimobMessageVerdict HoverballBrain::validateMessage(const AnimobObjectMessage& message,
                                                     AnimobMessageVerdict framework)
{
    // Authorisation comes first, so even a throw naming the carrier as sender is refused when the
    // link rejects it.
    if (!link_->isAuthorizedSender(message))
        return AnimobMessageVerdict::Refused;
    if (message.type == HoverballThrowMessage && message.sender == link_->possessorDoid())
        return AnimobMessageVerdict::Allowed;
    return framework;
}

void HoverballBrain::step()
{
    ++stepCounter_;
    const u64 self = link_->objectDoid();
    const u32 role = link_->role();
    const u64 carrier = link_->possessorDoid();
    const u32 count = link_->messageCount();
    for (u32 i = 0; i < count; ++i) {
        const AnimobObjectMessage* m = link_->message(i);
        if (!m)
            continue;
        if (m->type == HoverballThrowMessage) {
            HoverballThrow t;
            std::memcpy(static_cast<void*>(&t), m->body, sizeof t);
            // The carrier was read before the loop, so the release below cannot erase who threw. A
            // second throw in the same step overwrites the parameters, and one launch results.
            thrower_ = carrier;
            pendingWindup_ = t.windup;
            pendingPitch_ = t.pitch;
            pendingHeading_ = t.heading;
            throwPending_ = true;
            ZLOG(sLog, 3, u"%llu Brain got throw parameters: pitch %1.2f, heading %1.2f, windup %d\n", Id(self), t.pitch,
                 t.heading, static_cast<s32>(t.windup));
            ZLOG(sLog, 3, u"%llu Brain setting carrier doid to DoidNull\n", Id(self));
            if (link_->possessorDoid() != 0)
                link_->setPossessor(0, false);
            setCatcher(0);
        } else if (m->type > HoverballCatcherMessage) {
            ZLOG(sLog, 3, u"%llu Brain got unexpected message code %d\n", Id(self), static_cast<s32>(m->type));
        }
    }
    // Messages are handled in every role. A throw taken in another role stays pending until a step
    // that starts with role 1.
    if (role != 1)
        return;

    if (throwPending_) {
        throwPending_ = false;
        ZLOG(sLog, 3, u"%llu Brain sees completion of drop, passing launch info to newly-initialized simulators\n",
             Id(self));
        HoverballLaunch launch;
        std::memset(static_cast<void*>(&launch), 0, sizeof launch);
        launch.windup = pendingWindup_;
        launch.pitch = pendingPitch_;
        launch.heading = pendingHeading_;
        launch.thrower = thrower_;
        link_->sendMessage(HoverballLaunchMessage, &launch);
    }

    u32 age = 0;
    const u64 target = link_->focusTarget(&age);
    Triple at;
    if (target != 0 && link_->focusTargetLocated() && link_->focusTargetPosition(&at) == 0) {
        at.subtract(link_->position());
        // The thrower at age 120 is still passed over and at 121 qualifies; another target
        // qualifies at once. leaping_ then blocks repeated requests until the target is lost or
        // cannot be located.
        if ((target != thrower_ || age > HoverballThrowerLeapDelay) && at.length() < HoverballLeapDistance &&
            !leaping_) {
            link_->setPossessor(target, true);
            leaping_ = true;
            ZLOG(sLog, 3, u"%llu Brain leaping into arms of %llu\n", Id(self), Id(target));
        }
    } else {
        leaping_ = false;
    }

    if (stepCounter_ % 16 == 0)
        chooseCatcher(target);
}

void HoverballBrain::chooseCatcher(u64 current)
{
    u64 list[3] = {};
    const u32 n = link_->nearbyHumanoids(list);
    const Triple own = link_->position();
    // Compared with squared distances, so candidates beyond about 31,623 units are never chosen.
    // On a tie the earlier entry wins.
    double best = 1e9;
    u64 chosen = 0;
    for (u32 i = 0; i < n && i < 3; ++i) {
        Triple point;
        double distance = 0.0;
        if (link_->closestPointOf(list[i], &point, &distance) != 0)
            continue;
        const double d2 = Triple::distanceSquared(point, own);
        if (d2 < best) {
            best = d2;
            chosen = list[i];
        }
    }
    // With no usable candidate chosen is 0, which clears an existing target; an unchanged choice
    // sends nothing.
    if (chosen != current)
        setCatcher(chosen);
}

void HoverballBrain::setCatcher(u64 doid)
{
    ZLOG(sLog, 3, u"%llu Brain setting new catcher doid to %llu\n", Id(link_->objectDoid()), Id(doid));
    HoverballCatcher c;
    c.catcher = doid;
    link_->sendMessage(HoverballCatcherMessage, &c);
}

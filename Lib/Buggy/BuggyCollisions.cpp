#include "Buggy/BuggyCollisions.h"

#include "Math/MathFunc.h"

namespace {

// The pose's velocity: the mean of the wheels' velocities.
Triple PoseVelocity(const BuggyPose& p)
{
    Triple v(0, 0, 0);
    for (u32 i = BuggyBallFrontLeft; i < BuggyBallCount; ++i)
        v.add(p.velocities[i]);
    v.scale(0.25);
    return v;
}

}  // namespace

bool BuggyCollisions::carriedAt(s64 step)
{
    return controls_ != nullptr && controls_->carriedAt(step);
}

s64 BuggyCollisions::knownThroughStep()
{
    return physics_->root()->clockStep();
}

u64 BuggyCollisions::targetValue()
{
    return doid_;
}

void BuggyCollisions::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    const s64 step = state->step;
    if (carriedAt(step))
        return;
    const BuggyPose pose = physics_->poseAt(step);
    if (!pose.frameValid)
        return;
    Triple d;
    d.setToDifference(state->positionBefore, pose.presence);
    const double distance = d.length();
    if (distance >= BuggyCollisionSphereRadius + state->contactRadius)
        return;
    const Triple velocity = PoseVelocity(pose);
    if (distance < BuggyCollisionSphereRadius) {
        // Inside the sphere and moving out of it: left alone.
        Triple relative;
        relative.setToDifference(state->velocityBefore, velocity);
        if (Triple::dotProduct(relative, d) > 0)
            return;
    }
    Triple normal = distance > 0 ? d : Triple(0, 1, 0);
    normal.normalize();
    Triple point = pose.presence;
    point.addScaled(normal, BuggyCollisionSphereRadius);
    RovivContactSlot* slot = RovivAddContact(state, slots, count, point, MathFabs(distance - BuggyCollisionSphereRadius));
    if (slot == nullptr)
        return;
    slot->normal = normal;
    slot->velocity = velocity;
    slot->corrected = point;
    slot->corrected.addScaled(normal, state->contactRadius);
    slot->staticFriction = BuggyContactStaticFriction;
    slot->kineticFriction = BuggyContactKineticFriction;
    slot->bounce = BuggyContactBounce;
}

bool BuggyCollisions::lineTest(s64 step, const Triple& start, const Triple& end, RovivHitRecord* hit)
{
    if (carriedAt(step))
        return false;
    const BuggyPose pose = physics_->poseAt(step);
    if (!pose.frameValid)
        return false;
    const BuggyDaspPhysProps& body = physics_->tuning().physProps;
    Triple mid(0, 0, 0);
    for (const Triple& b : pose.balls)
        mid.add(b);
    mid.scale(1.0 / static_cast<double>(BuggyBallCount));
    if (Triple::distance(start, mid) < body.width * 0.5)
        return false;
    // Into the chassis frame: right (width), up (height), back (length).
    const Triple* axes[3] = {&pose.chassis.right, &pose.chassis.up, &pose.chassis.back};
    const double half[3] = {body.width * 0.5, body.height * 0.5, body.length * 0.5};
    Triple rel, dir;
    rel.setToDifference(start, mid);
    dir.setToDifference(end, start);
    double s[3], v[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = Triple::dotProduct(rel, *axes[i]);
        v[i] = Triple::dotProduct(dir, *axes[i]);
    }
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (MathFabs(v[i]) < 1e-300) {
            if (s[i] < -half[i] || s[i] > half[i])
                return false;
            continue;
        }
        double t0 = (-half[i] - s[i]) / v[i], t1 = (half[i] - s[i]) / v[i];
        if (t0 > t1) {
            const double t = t0;
            t0 = t1;
            t1 = t;
        }
        enter = t0 > enter ? t0 : enter;
        leave = t1 < leave ? t1 : leave;
        if (enter > leave)
            return false;
    }
    if (hit != nullptr) {
        hit->point = start;
        hit->point.addScaled(dir, enter);
        hit->distance = Triple::distance(hit->point, start);
        hit->normal.setToDifference(hit->point, mid);
        hit->normal.normalize();
        hit->velocity = PoseVelocity(pose);
        hit->staticFriction = BuggyHitStaticFriction;
        hit->kineticFriction = BuggyHitKineticFriction;
        hit->restitution = 0.0;
        hit->flag1 = 0;
        hit->flag2 = 0;
    }
    return true;
}

bool BuggyCollisions::segmentHit(const Triple& start, const Triple& end, double, double, double, RovivHitRecord* hit,
                                 int)
{
    return lineTest(physics_->root()->clockStep(), start, end, hit);
}

int BuggyCollisions::sphereHit(const Triple& position, const Triple& target, double, RovivHitRecord* hit, int)
{
    return lineTest(physics_->root()->clockStep(), position, target, hit) ? 1 : 0;
}

bool BuggyCollisions::hitAtStep(const Triple& position, const Triple& target, double, s64 step, RovivHitRecord* hit)
{
    return lineTest(step, position, target, hit);
}

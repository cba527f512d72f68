/*
 * Answers contact and hit queries about the buggy from its pose at a given step, writing results
 * only into the caller's slots and records. Each test gives up when the buggy is carried at that
 * step or the pose has no valid frame. segmentHit, sphereHit and hitAtStep all end in lineTest,
 * and testBall also uses it to place a penetrating ball. addContacts stands apart: it needs just a
 * sphere around the pose's presence.
 */
#include "Buggy/BuggyCollisions.h"

#include "Math/MathFunc.h"

namespace {

// The pose's velocity: the mean of the wheels' velocities.
Triple PoseVelocity(const BuggyPose& p)
{
    Triple v(0, 0, 0);
    // Starts past the chassis ball, so only wheels are summed. The 0.25 below holds for exactly
    // four wheels up to BuggyBallCount and must change with that number.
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
    // Points from the buggy to the ball, so the normal made from it pushes the ball away.
    d.setToDifference(state->positionBefore, pose.presence);
    const double distance = d.length();
    // With a contact radius of 0.5 the limit is 1.5: a ball at 1.4 gets a contact, one at exactly
    // 1.5 does not.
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
    // A ball exactly at the centre gives no direction to normalize, so straight up is used. Its
    // zero dot product also lets it through the moving-out test above.
    Triple normal = distance > 0 ? d : Triple(0, 1, 0);
    normal.normalize();
    Triple point = pose.presence;
    point.addScaled(normal, BuggyCollisionSphereRadius);
    // The distance is the gap between the ball's centre and the sphere's surface, without sign:
    // 1.4 gives 0.4 and 0.7 gives 0.3.
    RovivContactSlot* slot = RovivAddContact(state, slots, count, point, MathFabs(distance - BuggyCollisionSphereRadius));
    if (slot == nullptr)
        return;
    slot->normal = normal;
    slot->velocity = velocity;
    // Where the ball's centre would just touch: 1 plus the contact radius from the presence, so
    // 1.5 for a radius of 0.5.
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
    // dir is not normalized, so the t values below are fractions of the segment, 0 at start and 1
    // at end.
    double s[3], v[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = Triple::dotProduct(rel, *axes[i]);
        v[i] = Triple::dotProduct(dir, *axes[i]);
    }
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to this pair of faces would divide by almost zero. It can only meet
        // the box if its start already lies between them.
        if (MathFabs(v[i]) < 1e-300) {
            if (s[i] < -half[i] || s[i] > half[i])
                return false;
            continue;
        }
        // With half 1, s -3 and v 4, t0 is 0.5 and t1 is 1. With s 3 and v -4 they come out as 1
        // and 0.5, hence the swap.
        double t0 = (-half[i] - s[i]) / v[i], t1 = (half[i] - s[i]) / v[i];
        if (t0 > t1) {
            const double t = t0;
            t0 = t1;
            t1 = t;
        }
        // The part inside the box is where all three ranges overlap: the latest entry to the
        // earliest exit. Once entry passes exit there is no such part.
        enter = t0 > enter ? t0 : enter;
        leave = t1 < leave ? t1 : leave;
        if (enter > leave)
            return false;
    }
    // hit may be null when only the answer matters. A start already inside the box leaves enter at
    // 0, so the hit point is the start itself.
    if (hit != nullptr) {
        hit->point = start;
        hit->point.addScaled(dir, enter);
        hit->distance = Triple::distance(hit->point, start);
        // Runs from the centre of the balls through the hit point, so it is not the normal of the
        // face that was hit.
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

void* BuggyCollisions::actorQueryInterface(const StringId& name, s32 index)
{
    // The cast to the interface comes before the conversion to void*: with several bases, a plain
    // this could be another base's address.
    if (InterfaceQueryMatches<PixRovivCollidingActor>(name, index))
        return static_cast<PixRovivCollidingActor*>(this);
    return nullptr;
}

u32 BuggyCollisions::testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot)
{
    if (state == nullptr || slot == nullptr || carriedAt(step))
        return BuggyActorNoHit;
    const BuggyPose pose = physics_->poseAt(step);
    if (!pose.frameValid)
        return BuggyActorNoHit;
    const BuggyTuning& t = physics_->tuning();
    struct Sphere
    {
        u32 ball;
        double radius;
        Triple offset;
    };
    // The row number is what testBall answers, so the order of the rows is part of the result.
    // Offsets go through the chassis frame before being added to the ball.
    const Sphere spheres[BuggyBallCount] = {
        {BuggyBallChassis, t.physProps.width * 0.5, Triple(0, 0, -1.0)},
        {BuggyBallFrontLeft, t.frontWheels.radius, Triple(-0.2, -0.2, -1.0)},
        {BuggyBallFrontRight, t.frontWheels.radius, Triple(0.2, -0.2, -1.0)},
        {BuggyBallRearLeft, t.rearWheels.radius, Triple(0, 0, 1.0)},
        {BuggyBallRearRight, t.rearWheels.radius, Triple(0, 0, 1.0)},
    };
    const Triple& other = state->positionBefore;
    const double inner = state->contactRadius, outer = state->hitRadiusCopy;
    Triple centres[BuggyBallCount], points[BuggyBallCount];
    bool hit[BuggyBallCount] = {}, within[BuggyBallCount] = {};
    bool anyWithin = false;
    u32 last = BuggyActorNoHit;
    for (u32 i = 0; i < BuggyBallCount; ++i) {
        centres[i] = pose.balls[spheres[i].ball];
        centres[i].add(pose.chassis.apply(spheres[i].offset));
        Triple towards;
        towards.setToDifference(other, centres[i]);
        const double d = towards.length();
        // The outer radius decides whether a sphere counts at all, the inner one whether it is a
        // close hit that outranks the others.
        hit[i] = d < spheres[i].radius + outer;
        within[i] = d < spheres[i].radius + inner;
        if (!hit[i])
            continue;
        anyWithin = anyWithin || within[i];
        last = i;
        points[i] = centres[i];
        if (d > 0)
            points[i].addScaled(towards, spheres[i].radius / d);
    }
    if (last == BuggyActorNoHit)
        return BuggyActorNoHit;
    Triple point(0, 0, 0), centre(0, 0, 0);
    int n = 0;
    // Close hits shut out the merely outer ones: with one close and two outer hits, only the close
    // one is averaged. At least one sphere was hit, so n is not zero below.
    for (u32 i = 0; i < BuggyBallCount; ++i)
        if (hit[i] && (within[i] || !anyWithin)) {
            point.add(points[i]);
            centre.add(centres[i]);
            ++n;
        }
    point.scale(1.0 / n);
    centre.scale(1.0 / n);
    Triple mid(0, 0, 0);
    for (const Triple& b : pose.balls)
        mid.add(b);
    mid.scale(1.0 / static_cast<double>(BuggyBallCount));
    Triple normal;
    normal.setToDifference(centre, mid);
    if (normal.length() > 0)
        normal.normalize();
    else
        normal = Triple(0, 1, 0);
    const double distance = Triple::distance(other, point);
    slot->point = point;
    slot->distance = distance;
    slot->effectiveDistance = distance;
    slot->normal = normal;
    slot->velocity = PoseVelocity(pose);
    slot->staticFriction = BuggyActorStaticFriction;
    slot->kineticFriction = BuggyActorKineticFriction;
    slot->bounce = BuggyActorBounce;
    slot->flag1 = 0;
    slot->flag2 = 0;
    slot->corrected = point;
    slot->corrected.addScaled(normal, inner);
    // With an inner radius of 0.5 a distance of 0.53 is apart and 0.51 is penetrating.
    if (distance > inner + BuggyActorPenetrationMargin) {
        slot->kind = RovivContactApart;
        return last;
    }
    slot->kind = RovivContactPenetrating;
    // Pushed out to the chassis box along the normal, then by the outer radius.
    Triple from = mid;
    // Starts far out and comes back to the centre, so the line meets the box from outside. If it
    // misses, the corrected position set earlier stands.
    from.addScaled(normal, 1000.0);
    RovivHitRecord box;
    if (lineTest(step, from, mid, &box)) {
        slot->corrected = box.point;
        slot->corrected.addScaled(normal, outer);
    }
    return last;
}

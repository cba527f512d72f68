/*
 * Works out how a moving ball touches the things around it and which media it sits in, and finds
 * surfaces along rays. RovivGatherColliders asks the directory for nearby testers,
 * RovivCollectContacts has them fill the contact and medium slots of a RovivBallContactState, and
 * the apply and resolve functions turn those slots into a new position, velocity and force in that
 * same state. Collection has to come first, because it clears the slots, settles the medium
 * weights and sets the deepest contact that the later steps read. The ray functions keep no state
 * of their own and build on RovivRayCast. Calls into presences and testers run through
 * FidGuardedCall.
 */
#include "Roviv/RovivContact.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathFunc.h"
#include "Rnd/RndIsaac.h"
#include "Roviv/RovivSingleBall.h"
#include "World/PixWobPresenceDirectory.h"

namespace {

Triple Difference(const Triple& a, const Triple& b)
{
    Triple r;
    r.setToDifference(a, b);
    return r;
}

Triple Scaled(const Triple& v, double s)
{
    Triple r;
    r.setToScaled(v, s);
    return r;
}

double Dot(const Triple& a, const Triple& b) { return Triple::dotProduct(a, b); }

// Walks the presences of an iterator, releasing it at the end.
template <class F>
void ForEachPresence(PixWobPresenceIterator* it, F&& visit)
{
    // A null iterator counts as an empty walk, so callers can pass on the result of a directory
    // query that gave nothing.
    if (!it)
        return;
    // A visit that answers false leaves the loop by break, not by return, so the iterator is still
    // released below.
    while (PiWobPresence* p = it->nextPresence()) {
        if (!visit(p))
            break;
    }
    it->releaseIterator();
}


// Walks the presences of an iterator and asks the class-4 target tester of each one that skip
// (asked inside the presence's domain with its doid) keeps for a hit on the segment start-end;
// each hit goes to onHit, which answers whether to go on.
template <class Skip, class OnHit>
void ForEachSegmentHit(PixWobPresenceIterator* it, Skip&& skip, const Triple& start, const Triple& end, double radius,
                       double a, double b, OnHit&& onHit)
{
    ForEachPresence(it, [&](PiWobPresence* presence) {
        // Starts true so that a presence that is skipped, has no tester or is not hit lets the
        // walk go on; only onHit can end it.
        bool goOn = true;
        FidGuardedCall(presence, [&] {
            if (skip(presence->presenceDoid(), presence))
                return;
            auto* t = static_cast<PixRovivTargetTester*>(
                presence->presenceQueryInterface(InterfaceStringId<PixRovivTargetTester>(), 0));
            if (!t)
                return;
            FidGuardedCall(t->targetTesterObject(), [&] {
                RovivHitRecord h;
                if (t->collisionClass() == 4 && t->segmentHit(start, end, radius, a, b, &h, 1))
                    goOn = onHit(h);
            });
        });
        return goOn;
    });
}
} // namespace

double RovivTimesStepRate(double a, double b) { return a * b * 30.0; }

// The table is not symmetric, so the order of the arguments matters: mover 1 meets 4, but mover 4
// does not meet 1. Of the classes listed, only 4 meets its own kind. A mover class outside the
// table meets nothing.
bool RovivCollisionClassesCollide(u32 mover, u32 other)
{
    switch (mover) {
    case 1: return other == 2 || other == 3 || other == 4 || other == 6;
    case 2: return other == 3 || other == 4 || other == 6;
    case 3: return other == 4 || other == 6;
    case 4:
    case 6: return other == 4;
    default: return false;
    }
}

// The three unnamed pointers are ignored, so the medium is the same wherever it is asked for.
void RovivDefaultSurfaceProps(const void*, const void*, const void*, RovivMedium* medium)
{
    medium->density = 1.0;
    medium->factor = 1.0;
    medium->velocity.set(0, 0, 0);
    medium->limit = 20.0;
    medium->gravity = 9.8;
}

// Fills the caller's lists with the testers whose class the mover's class collides with. The
// counts are reset before the directory is checked, so a null directory leaves valid empty lists.
// The capacities and array pointers must be set beforehand.
void RovivGatherColliders(PixWobPresenceDirectory* directory, u64 skipDoid, u32 collisionClass,
                          const Triple& centre, double radius, RovivColliderLists* lists)
{
    lists->colliderCount = 0;
    lists->targetCount = 0;
    lists->class3Count = 0;
    if (!directory)
        return;
    FidSystemScope system;
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = directory->presencesInSphere(centre, radius); });
    ForEachPresence(it, [&](PiWobPresence* presence) {
        // Checked before each presence, which adds at most one entry to each list, so the writes
        // below stay within their arrays. Either list being full ends the whole walk, so a
        // capacity of zero in one of them also leaves the other empty.
        if (lists->colliderCount >= lists->colliderCapacity || lists->targetCount >= lists->targetCapacity)
            return false;
        u64 doid = 0;
        PixRovivCollTester* coll = nullptr;
        PixRovivTargetTester* target = nullptr;
        FidGuardedCall(presence, [&] {
            doid = presence->presenceDoid();
            coll = static_cast<PixRovivCollTester*>(
                presence->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0));
            target = static_cast<PixRovivTargetTester*>(
                presence->presenceQueryInterface(InterfaceStringId<PixRovivTargetTester>(), 0));
        });
        // Leaves out the presence the caller names, normally the mover itself, before its testers
        // are asked anything.
        if (doid == skipDoid)
            return true;
        if (coll) {
            u32 cls = 0;
            if (FidGuardedCall(coll->collTesterObject(), [&] { cls = coll->collisionClass(); })) {
                if (RovivCollisionClassesCollide(collisionClass, cls))
                    lists->colliders[lists->colliderCount++] = coll;
                // This list does not depend on the collision table: a class-3 mover does not
                // collide with class 3, yet such testers are still recorded here. It is optional,
                // and when it is full further entries are dropped without ending the walk.
                if (cls == 3 && lists->class3 && lists->class3Count < lists->class3Capacity)
                    lists->class3[lists->class3Count++] = coll;
            }
        }
        if (target) {
            u32 cls = 0;
            if (FidGuardedCall(target->targetTesterObject(), [&] { cls = target->collisionClass(); }) &&
                RovivCollisionClassesCollide(collisionClass, cls))
                lists->targets[lists->targetCount++] = target;
        }
        return true;
    });
}

// Rebuilds the contact and medium slots for one step. Results of an earlier collection are dropped
// first, since a slot counts as free by its kind and a medium slot by its zero weight, and testers
// look for free ones to fill.
void RovivCollectContacts(RovivBallContactState* state, PixRovivCollTester* const* testers, int count)
{
    for (RovivContactSlot& s : state->slots)
        s.kind = RovivContactFree;
    state->hitRadiusCopy = state->hitRadius;
    for (RovivMediumSlot& m : state->media)
        m.weight = 0.0;
    for (int i = 0; i < count; ++i) {
        PixRovivCollTester* t = testers[i];
        FidGuardedCall(t->collTesterObject(), [&] {
            // A tester that does not yet know its state at this step is left out, so contacts are
            // not mixed from different moments.
            if (t->knownThroughStep() < state->step)
                return;
            t->addContacts(state, state->slots, RovivContactSlotCount);
            t->addMedia(state, state->media, RovivMediumSlotCount);
        });
    }
    // Points into this state's own slots, so it holds only until they are refilled. The smallest
    // distance wins, and on a tie the earlier slot stays. A contact that is apart can be chosen
    // too, which is why RovivApplyDeepestContact checks the kind again.
    state->deepest = nullptr;
    int notApart = 0;
    for (RovivContactSlot& s : state->slots) {
        if (s.kind == RovivContactFree)
            continue;
        if (!state->deepest || s.distance < state->deepest->distance)
            state->deepest = &s;
        if (s.kind != RovivContactApart)
            ++notApart;
    }
    state->severalNotApart = notApart > 1;

    RovivMediumSlot& m0 = state->media[0];
    RovivMediumSlot& m1 = state->media[1];
    const bool used0 = m0.weight != 0.0, used1 = m1.weight != 0.0;
    // With no medium reported, the first slot gets a thin one with zero gravity, so later code
    // finds a total weight of 1. With a single medium, its weight is raised to 1 whatever share it
    // reported.
    if (!used0 && !used1) {
        m0.weight = 1.0;
        m0.distance = RovivUnusedMediumDistance;
        m0.medium = RovivMedium{0.0013, 1.0, Triple(0, 0, 0), 20.0, 0.0};
        m0.source = nullptr;
    } else if (used0 != used1) {
        (used0 ? m0 : m1).weight = 1.0;
    } else {
        bool firstKeeps;
        // With two media, one keeps its weight and the other gets the remainder, so that they add
        // up to 1. The nearer one keeps its own: weights 0.25 at distance 1 and 0.5 at distance 3
        // become 0.25 and 0.75.
        if (m0.distance != m1.distance) {
            firstKeeps = m0.distance < m1.distance;
        } else if (m0.source && !m1.source) {
            firstKeeps = true;
        } else if (m0.source && m1.source) {
            u64 id0 = 0, id1 = 0;
            FidGuardedCall(m0.source->collTesterObject(), [&] { id0 = m0.source->collTesterId(); });
            FidGuardedCall(m1.source->collTesterObject(), [&] { id1 = m1.source->collTesterId(); });
            // At equal distances the larger id decides, so two sources with different ids give the
            // same result whichever slot each one landed in.
            firstKeeps = id0 > id1;
        } else {
            firstKeeps = false;
        }
        if (firstKeeps)
            m1.weight = 1.0 - m0.weight;
        else
            m0.weight = 1.0 - m1.weight;
    }
}

// Claims a slot for a contact point and sorts it into penetrating, touching or apart. Returns null
// when the slots are full and none holds a farther contact. The normal, velocity, friction, bounce
// and corrected position are not written here and may be left from an earlier use, so the caller
// must fill them in.
RovivContactSlot* RovivAddContact(RovivBallContactState* state, RovivContactSlot* slots, int count,
                                  const Triple& point, double distance)
{
    double effective = distance;
    // With an axis, slots are ranked by the squared distance of the point from the line through
    // the ball's position along that axis. For an offset of (3, 4, 0) and the axis (0, 1, 0),
    // along is 4, the rest is (3, 0, 0) and the rank is 9. The axis must have unit length for
    // this. The plain distance still decides the kind.
    if (state->hasAxis) {
        const Triple d = Difference(state->positionBefore, point);
        const double along = Dot(d, state->axis);
        Triple off = d;
        off.subtractScaled(state->axis, along);
        effective = off.lengthSquared();
    }
    RovivContactSlot* slot = nullptr;
    for (int i = 0; i < count && !slot; ++i) {
        if (slots[i].kind == RovivContactFree)
            slot = &slots[i];
    }
    // With no free slot, the contact that ranks farthest behind the new one is replaced. The
    // margin starts at zero, so an equally ranked contact is not pushed out.
    if (!slot) {
        double margin = 0.0;
        for (int i = 0; i < count; ++i) {
            const double m = slots[i].effectiveDistance - effective;
            if (m > margin) {
                margin = m;
                slot = &slots[i];
            }
        }
        if (!slot)
            return nullptr;
    }
    slot->distance = distance;
    slot->effectiveDistance = effective;
    slot->point = point;
    slot->other = nullptr;
    slot->flag2 = 0;
    // The band around the contact radius counts as touching, so a resting ball does not flip
    // between penetrating and apart on tiny changes of distance.
    if (distance < state->contactRadius - RovivContactBand)
        slot->kind = RovivContactPenetrating;
    else if (distance > state->contactRadius + RovivContactBand)
        slot->kind = RovivContactApart;
    else
        slot->kind = RovivContactTouching;
    return slot;
}

// Corrects velocity and force for one contact. It works on the force as summed so far, so a force
// added afterwards gets no support or friction from this surface. The contact's normal must have
// unit length.
void RovivResolveContact(RovivBallContactState* state, RovivContactSlot* slot)
{
    if (slot->kind == RovivContactFree)
        return;
    const Triple& n = slot->normal;
    double vn = Dot(Difference(state->velocityAfter, slot->velocity), n);
    // A ball still moving into the surface and still too close after the move loses its inward
    // speed and is then handled as touching. One that is already separating, or has got clear,
    // stays as it is.
    if (slot->kind == RovivContactPenetrating && vn < 0.0 &&
        Dot(Difference(state->positionAfter, slot->point), n) < state->contactRadius) {
        slot->kind = RovivContactTouching;
        state->velocityAfter.addScaled(n, -vn);
        vn = 0.0;
    }
    // Support and friction apply only to a touching contact with almost no speed along the normal;
    // a faster one is left to move freely.
    if (slot->kind != RovivContactTouching || !(MathFabs(vn) < RovivRestingSpeed))
        return;
    const double fn = Dot(state->force, n);
    double o, m;
    // A force into the surface is the load o that friction is based on, and m is the part of it
    // that remains. A ball moving off slowly keeps just enough to stop it within a thirtieth of a
    // time unit: mass 2, vn 0.01 and fn -5 give m = -0.6. Otherwise the surface cancels the push
    // fully. A force pointing away gives no load, so no friction.
    if (fn < 0.0) {
        o = -fn;
        m = vn > 0.0 ? (-30.0 * state->mass * vn > fn ? -30.0 * state->mass * vn : fn) : 0.0;
        state->force.addScaled(n, m - fn);
    } else {
        o = 0.0;
        m = fn;
    }
    state->velocityAfter.addScaled(n, -vn);
    const Triple rel = Difference(state->velocityAfter, slot->velocity);
    const double u = rel.lengthSquared();
    // The limit is a squared speed, so sliding slower than 0.05 counts as sticking. The ball takes
    // on the surface's velocity, and if the force is weaker than the static grip only its normal
    // part remains, so it stays put.
    if (u < 0.0025) {
        state->velocityAfter = slot->velocity;
        const double grip = o * state->staticFrictionGain * slot->staticFriction;
        if (state->force.lengthSquared() < grip * grip)
            state->force = Scaled(n, m);
    } else {
        // Sliding friction acts against the relative velocity and is capped at 100 times the mass,
        // which limits the slowing under a heavy load. The division by the speed cannot hit zero,
        // because u is at least 0.0025 in this branch.
        double f = o * state->kineticFrictionGain * slot->kineticFriction;
        if (f > state->mass * 100.0)
            f = state->mass * 100.0;
        state->force.subtractScaled(rel, f / MathSqrt(u));
    }
}

// Slots are resolved in order, and each one sees the velocity and force left by those before it,
// so their order can affect the result.
void RovivResolveContacts(RovivBallContactState* state)
{
    for (RovivContactSlot& s : state->slots)
        RovivResolveContact(state, &s);
}

// Sets the position and velocity after the step from the deepest contact alone. With none, or one
// that is apart, the values from before are carried over unchanged.
void RovivApplyDeepestContact(RovivBallContactState* state)
{
    const RovivContactSlot* d = state->deepest;
    if (!d || d->kind == RovivContactApart || d->kind == RovivContactFree) {
        state->positionAfter = state->positionBefore;
        state->velocityAfter = state->velocityBefore;
        return;
    }
    state->positionAfter = d->corrected;
    const Triple vr = Difference(state->velocityBefore, d->velocity);
    const double vn = Dot(vr, d->normal);
    if (d->kind == RovivContactPenetrating) {
        state->velocityAfter = state->velocityBefore;
        // Only a ball moving inward bounces. The added 1 cancels the inward speed and the bounce
        // product sends the ball back: vn = -2 with a product of 0.5 adds 3 along the normal,
        // leaving an outward speed of 1.
        if (vn <= 0.0)
            state->velocityAfter.subtractScaled(d->normal, vn * (state->bounceFactor * d->bounce + 1.0));
        return;
    }
    Triple tangential = vr;
    tangential.subtractScaled(d->normal, vn);
    // A ball that barely slides takes the surface's velocity, plus any outward speed it had. A
    // faster one keeps its sliding and loses only its inward speed. In both cases a touching
    // contact gives no bounce.
    if (tangential.lengthSquared() < 0.0025) {
        state->velocityAfter = Scaled(d->normal, vn > 0.0 ? vn : 0.0);
        state->velocityAfter.add(d->velocity);
    } else {
        state->velocityAfter = state->velocityBefore;
        state->velocityAfter.subtractScaled(d->normal, vn < 0.0 ? vn : 0.0);
    }
}

// Adds drag, buoyancy and lift for each medium in use. Force and buoyancy are added to, not reset,
// so they must hold their starting values before the call. Drag is based on velocityAfter, which
// therefore has to be set already.
void RovivApplyMediumForces(RovivBallContactState* state)
{
    for (const RovivMediumSlot& slot : state->media) {
        const double w = slot.weight;
        if (w == 0.0)
            continue;
        const RovivMedium& md = slot.medium;
        const Triple dv = Difference(md.velocity, state->velocityAfter);
        // Mass over density gives the ball's volume, from which the displaced amount follows.
        double q = state->mass / state->density;
        double gain;
        if (md.density > 0.5) {
            q *= state->denseMediumFactor;
            gain = state->denseDragGain;
            // The cap of 0.7 applies only when drag grows with the square of the speed; a plain
            // dense gain is used as given.
            if (state->quadraticDragGain != 0.0) {
                gain += dv.lengthSquared() * state->quadraticDragGain;
                if (gain > 0.7)
                    gain = 0.7;
            }
        } else {
            gain = w * state->thinDragGain;
        }
        state->force.addScaled(dv, gain);
        state->buoyancy += md.density * q * w;
        // The density difference already includes the ball's own weight, so a ball as dense as its
        // medium floats freely. With mass 2, density 0.5, medium density 1, weight 1, gravity 9.8
        // and a dense factor of 1, q is 4 and the lift is 19.6 along up.
        state->force.addScaled(state->up, (md.density - state->density) * q * w * md.gravity);
    }
}

// Describes a plane between two media by filling free medium slots, those of zero weight. If none
// is free, nothing is written. Heights are measured along the normal, which must have unit length.
void RovivFillPlaneContacts(RovivBallContactState* state, RovivMediumSlot* media, int mode, const Triple& normal,
                            double offset, const RovivMedium& above, const RovivMedium& below)
{
    const double band = state->contactRadius;
    const double h = Dot(state->positionBefore, normal);
    RovivMediumSlot* first = nullptr;
    RovivMediumSlot* second = nullptr;
    for (int i = 0; i < RovivMediumSlotCount; ++i) {
        if (media[i].weight != 0.0)
            continue;
        if (!first)
            first = &media[i];
        else if (!second)
            second = &media[i];
    }
    if (!first)
        return;
    auto fill = [](RovivMediumSlot* s, double weight, const RovivMedium& m) {
        s->weight = weight;
        s->medium = m;
        s->distance = RovivUnusedMediumDistance;
    };
    if (h - band >= offset) {
        fill(first, 1.0, above);
    } else if (h + band <= offset || !second || mode == 1) {
        // A ball across the plane also counts as fully below when mode is 1 or when there is no
        // second slot to hold the other share.
        fill(first, 1.0, below);
    } else {
        // Straddling: the second slot's weight is the share of the ball below the plane. The
        // collection keeps it for the medium below and gives the medium above the rest.
        fill(first, 1.0, above);
        // The share follows the height, not the true volume cut off: with radius 0.5, offset 0 and
        // h = 0.25 the weight is (0 - 0.25 + 0.5) / 1 = 0.25.
        fill(second, (offset - h + band) / (2.0 * band), below);
    }
}

// Finds the medium at a point by running the normal collection with a sphere of radius zero and
// mover class 4. If no tester reports a medium, the caller receives the thin default that the
// collection supplies.
void RovivComputeContactResponse(PixWobPresenceDirectory* directory, s64 step, const Triple& position,
                                 RovivMedium* medium, u32* status)
{
    RovivColliderBuffer<1> gathered;
    RovivGatherColliders(directory, 0, 4, position, 0.0, &gathered.lists);
    RovivBallContactState state;
    state.step = step;
    state.positionBefore = position;
    state.positionAfter = position;
    RovivCollectContacts(&state, gathered.colliders, gathered.lists.colliderCount);
    *medium = state.media[0].medium;
    *status = 0;
}

// Copies a hit into a slot, always as penetrating. The corrected position is not set here, because
// it depends on the direction of the search; FillFromHit adds it.
void RovivSlotFromHit(const RovivHitRecord& hit, double distance, RovivContactSlot* slot)
{
    slot->kind = RovivContactPenetrating;
    slot->distance = distance;
    slot->effectiveDistance = distance;
    slot->point = hit.point;
    slot->normal = hit.normal;
    slot->velocity = hit.velocity;
    slot->staticFriction = hit.staticFriction;
    slot->kineticFriction = hit.kineticFriction;
    slot->bounce = hit.restitution;
    slot->other = hit.other;
}

namespace {

// Fills slot from a hit seen from the position after toward the target.
void FillFromHit(RovivBallContactState* state, const RovivHitRecord& hit, const Triple& u, RovivContactSlot* slot)
{
    RovivSlotFromHit(hit, hit.distance, slot);
    // The ball's centre is placed one hit radius past the surface on the target's side.
    slot->corrected = hit.point;
    slot->corrected.addScaled(u, state->hitRadius);
}

Triple UnitToward(const Triple& from, const Triple& to, double* length)
{
    Triple u = Difference(to, from);
    *length = u.length();
    // Equal points give a zero vector and length 0 instead of a division by zero.
    if (*length > 0.0)
        u.scale(1.0 / *length);
    return u;
}

} // namespace

// Tries the class-4 testers on the way from the position after to the target and describes the
// nearest hit in slot. Without a hit it returns null and the slot is free.
PixRovivTargetTester* RovivNearestTargetHit(RovivBallContactState* state, PixRovivTargetTester* const* testers,
                                            int count, const Triple& target, RovivContactSlot* slot)
{
    *slot = RovivContactSlot{};
    double length = 0.0;
    const Triple u = UnitToward(state->positionAfter, target, &length);
    PixRovivTargetTester* best = nullptr;
    RovivHitRecord bestHit;
    double bestA = 0.0;
    for (int i = 0; i < count; ++i) {
        PixRovivTargetTester* t = testers[i];
        RovivHitRecord hit;
        bool got = false;
        FidGuardedCall(t->targetTesterObject(), [&] {
            got = t->collisionClass() == 4 && t->hitAtStep(state->positionAfter, target, state->hitRadius, state->step, &hit);
        });
        if (!got)
            continue;
        // Hits are compared by how far they lie along the path, not by the distance the tester
        // reports, and those beyond the target are dropped. On a tie the earlier tester stays.
        const double a = Dot(Difference(hit.point, state->positionAfter), u);
        if (a > length)
            continue;
        if (!best || a < bestA) {
            best = t;
            bestA = a;
            bestHit = hit;
        }
    }
    if (best) {
        FillFromHit(state, bestHit, u, slot);
    } else {
        slot->kind = RovivContactFree;
    }
    return best;
}

bool RovivTargetHit(RovivBallContactState* state, PixRovivTargetTester* tester, const Triple& target,
                    RovivContactSlot* slot)
{
    PixRovivTargetTester* const list[1] = {tester};
    return RovivNearestTargetHit(state, list, 1, target, slot) != nullptr;
}

// Unlike RovivTargetHit, this accepts a null tester, does not check its class and asks for a
// sphere hit without a step. It returns the tester's value, or 0 with a free slot if there is no
// hit.
u64 RovivTargetHitWithId(RovivBallContactState* state, PixRovivTargetTester* tester, const Triple& target,
                         RovivContactSlot* slot)
{
    *slot = RovivContactSlot{};
    slot->kind = RovivContactFree;
    if (!tester)
        return 0;
    double length = 0.0;
    const Triple u = UnitToward(state->positionAfter, target, &length);
    RovivHitRecord hit;
    int got = 0;
    u64 id = 0;
    FidGuardedCall(tester->targetTesterObject(), [&] {
        got = tester->sphereHit(state->positionAfter, target, state->hitRadius, &hit, 1);
        if (got == 1)
            id = tester->targetValue();
    });
    if (got != 1)
        return 0;
    FillFromHit(state, hit, u, slot);
    return id;
}

// Intersects a ray with a plane and writes to hit only on success. The distance is counted in
// lengths of direction, so it is a true distance only for a unit vector.
bool RovivRayPlaneHit(const Triple& origin, const void*, const void*, u32 surface, const Triple& direction,
                      RovivHitRecord* hit, bool enabled, const Triple& normal, double offset, double friction)
{
    if (!enabled)
        return false;
    const double dn = Dot(direction, normal);
    // A ray almost parallel to the plane is refused before its slope is used as a divisor.
    if (MathFabs(dn) <= 1e-12)
        return false;
    const double height = Dot(origin, normal);
    // The origin must lie on the side the ray leaves.
    if (dn < 0.0 ? height < offset : height > offset)
        return false;
    // From height 5 to offset 2 with dn = -0.5, t is -3 / -0.5 = 6.
    const double t = (offset - height) / dn;
    if (t >= 1e12)
        return false;
    hit->point = origin;
    hit->point.addScaled(direction, t);
    hit->normal = normal;
    hit->distance = t;
    hit->surface = surface;
    hit->velocity.set(0, 0, 0);
    hit->staticFriction = friction;
    hit->kineticFriction = friction;
    hit->restitution = 0.95;
    hit->flag1 = 0;
    hit->flag2 = 1;
    return true;
}

// Reports the nearest hit on a segment. found is cleared first, and hit is written only when
// something is struck, so callers must check found. A null filter skips nothing. As directory
// order says nothing about distance, all candidates are visited.
void RovivRayCast(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& origin,
                  const Triple& direction, RovivHitRecord* hit, bool* found, double a, double b, double length,
                  double radius)
{
    *found = false;
    if (!directory)
        return;
    Triple end = origin;
    end.addScaled(direction, length);
    double best = 1e20;
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = directory->presencesOnLine(origin, end); });
    ForEachSegmentHit(
        it, [&](u64 doid, PiWobPresence* presence) { return filter && filter->skipObject(doid, presence); }, origin,
        end, radius, a, b, [&](const RovivHitRecord& h) {
            if (h.distance < best) {
                best = h.distance;
                *hit = h;
                *found = true;
            }
            return true;
        });
}

bool RovivRayCastDistance(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& origin,
                          const Triple& direction, double length, double* distance)
{
    RovivHitRecord hit;
    bool found = false;
    RovivRayCast(directory, filter, origin, direction, &hit, &found, 0.0, 0.0, length, 1.0);
    if (found)
        *distance = hit.distance;
    return found;
}

// Looks for a surface behind the point first, then ahead of it, and gives a signed distance:
// positive behind, negative ahead. hit has meaning only when found is true.
void RovivFindSurfaceAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                           const Triple& direction, RovivHitRecord* hit, bool* found, double a, double b,
                           double length, double radius)
{
    Triple start = point;
    // The small step lets the backward ray catch a surface lying exactly at the point. The last
    // line takes it out again: reported distances of 2.001 behind and 1.999 ahead become 2 and -2,
    // given a unit direction.
    start.addScaled(direction, 0.001);
    RovivRayCast(directory, filter, start, Scaled(direction, -1.0), hit, found, a, b, length, radius);
    // A surface behind counts only if it faces along direction; one facing the other way is passed
    // over for the search ahead.
    if (!*found || Dot(hit->normal, direction) < 0.0) {
        RovivRayCast(directory, filter, start, direction, hit, found, a, b, length, radius);
        hit->distance = -hit->distance;
    }
    hit->distance -= 0.001;
}

bool RovivFindSurfacePointAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                                const Triple& direction, double length, Triple* hitPoint)
{
    RovivHitRecord hit;
    bool found = false;
    RovivRayCast(directory, filter, point, Scaled(direction, -1.0), &hit, &found, 0.0, 0.0, length, 1.0);
    if (!found || Dot(hit.normal, direction) < 0.0)
        RovivRayCast(directory, filter, point, direction, &hit, &found, 0.0, 0.0, length, 1.0);
    if (found)
        *hitPoint = hit.point;
    return found;
}

// Positive when a surface facing along direction lies behind the point, negative when one is found
// ahead. The maximum comes back when neither search finds anything.
double RovivSignedDistanceAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                                const Triple& direction, double maximum)
{
    RovivHitRecord hit;
    bool found = false;
    RovivRayCast(directory, filter, point, Scaled(direction, -1.0), &hit, &found, 0.0, 0.0, maximum, 1.0);
    if (found && Dot(hit.normal, direction) >= 0.0)
        return hit.distance - 0.001;
    RovivRayCast(directory, filter, point, direction, &hit, &found, 0.0, 0.0, maximum, 1.0);
    if (found)
        return -(hit.distance + 0.001);
    return maximum;
}

// Drops a sphere from the point against up and, on a hit, moves the point to the surface raised by
// lift. On failure the point is unchanged. Without a compass, up is the y axis.
bool RovivSweptSphereHit(PixRovivCompass* compass, PixWobPresenceDirectory* directory, s64 step, u64 ignoredDoid,
                         double lift, Triple* point, double reach, double radius)
{
    if (!directory || !point)
        return false;
    Triple up(0, 1, 0);
    if (compass && !FidGuardedCall(compass, [&] { compass->upAt(&up, *point, step); }))
        return false;
    const Triple start = *point;
    Triple end = start;
    end.addScaled(up, -reach);
    bool found = false;
    RovivHitRecord hit;
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = directory->presencesInSphere(start, reach); });
    ForEachSegmentHit(
        it, [&](u64 doid, PiWobPresence*) { return doid == ignoredDoid; }, start, end, radius, 0.0, 0.0,
        [&](const RovivHitRecord& h) {
            hit = h;
            found = true;
            // Stops at the first hit reported, which need not be the nearest.
            return false;
        });
    if (!found)
        return false;
    *point = hit.point;
    point->addScaled(up, lift);
    return true;
}

// Gives a value from 0 to 1, both ends included. The seeds are joined by XOR, so their order does
// not matter and equal pairs cancel: 5, 5, 0, 0, 3 acts like 0, 0, 0, 0, 3.
double RovivRandomFromSeeds(u32 a, u32 b, u32 c, u32 d, u32 e)
{
    FidSystemScope system;
    static PoRndIsaac* const generator = NewRndIsaac();
    generator->seed(a ^ b ^ c ^ d ^ e);
    return static_cast<double>(generator->random32()) / 4294967295.0;
}

// The radius must not be zero. Doubling it needs eight times the mass for the same result.
double RovivRelativeDensity(double mass, double radius)
{
    return mass / (radius * radius * radius * RovivWaterBallVolumeFactor);
}

u64 RovivPickRangeObject(PixRovivRangeObject* a, const Triple& vectorA, PixRovivRangeObject* b, const Triple& vectorB)
{
    const double nearA = a ? a->nearLimit() : 1.0, farA = a ? a->farLimit() : 10.0;
    const double nearB = b ? b->nearLimit() : 1.0, farB = b ? b->farLimit() : 10.0;
    const double la = vectorA.length(), lb = vectorB.length();
    // Zero is returned only when both vectors exceed their far limits; one being too long is not
    // enough.
    if (la > farA && lb > farB)
        return 0;
    PixRovivRangeObject* chosen;
    // An object within its near limit gives way to one outside its own. If both or neither are
    // within, the longer vector wins, and b wins a tie. A null choice also gives 0.
    if (la <= nearA)
        chosen = (lb <= nearB && la > lb) ? a : b;
    else if (lb <= nearB)
        chosen = a;
    else
        chosen = la > lb ? a : b;
    return chosen ? chosen->rangeValue() : 0;
}

/*
 * Carries the dog's pose from the chest outward to the model's joints. Each stage takes points and
 * orientations in world space: the hip trails the chest, the neck turns from the body, and the
 * head is placed and aimed from the neck. DogJointWorldState then gathers the results into the
 * joint records, and DogPoseOutput reads those records, so it has to run after them and after
 * whatever fills the chain joints. The hip record and the neck's pitch and target carry over from
 * one call to the next, which makes those stages depend on being run once per frame.
 */
#include "Dog/DogPosePipeline.h"

#include "Dog/DogLegs.h"
#include "Roviv/RovivContact.h"

#include <bit>
#include <cmath>

void DogLevelOnGround(const Triple& up, const Triple& normal, FastOri* o)
{
    // Dropping the part of right along up keeps the dog from rolling on a slope that runs
    // sideways; only its pitch follows the ground.
    Triple r = o->right();
    r.subtractScaled(up, Triple::dotProduct(r, up));
    DogNormalize(&r);
    const Triple b = o->back();
    Triple R = r, U, B;
    // Within about 2.6 degrees of the normal the back axis gives no usable heading, so the else
    // branch takes an arbitrary one around the normal.
    if (std::fabs(Triple::dotProduct(b, normal)) < 0.999) {
        B.setToCrossProduct(r, normal);
        DogNormalize(&B);
        U.setToCrossProduct(B, r);
        DogNormalize(&U);
    } else {
        U = normal;
        B.setToAnyVectorNormalTo(normal);
        R.setToCrossProduct(U, B);
    }
    o->setRightUpBackward(R, U, B);
}

FastOri DogYaw(double degrees)
{
    // Degrees times pi / 360 is half the angle in radians: 90 degrees gives about 0.785, as a
    // quaternion needs.
    const double half = degrees * 3.14159265358979323846 / 360;
    return FastOri(0, float(DogSin(half)), 0, float(DogCos(half)));
}

FastOri DogPitch(double degrees)
{
    const double half = degrees * 3.14159265358979323846 / 360;
    return FastOri(float(DogSin(half)), 0, 0, float(DogCos(half)));
}

// Products of orientations made by value take them field by field (the same sums as
// FastOri::apply): a wide load of a value just stored in narrow parts waits for the stores.
void DogTurn(const FastOri& q, FastOri* o)
{
    FastOri::applyScalar(q, *o, o);
}

void DogHipStage(const DogHipFrame& f, const DogGround& ground, DogHip* hip)
{
    // Saved before anything moves the point, because the new velocity is the distance from here to
    // the point put back at bodyLength.
    const Triple previous = hip->point;
    hip->point.addScaled(f.bodyBack, 0.1);
    hip->point.addScaled(hip->velocity, 0.5);

    Triple d;
    d.setToDifference(hip->point, f.body);
    // A hip lying on the chest has no direction, so the components of up are rotated to make one:
    // up (0, 0, 1) gives (0, 1, 0), which is level.
    if (d.lengthSquared() <= 1e-12)
        d.set(f.up.y(), f.up.z(), f.up.x());
    else
        DogNormalize(&d);
    hip->point.setToScaledSum(f.body, d, f.bodyLength);
    // Taken before the bob and the ground push, so neither is counted in this velocity. Both stay
    // in the point, though, and the next call starts from there. Half of the velocity is used each
    // time, which damps the trailing.
    hip->velocity.setToDifference(hip->point, previous);

    hip->point.addScaled(f.up, f.hipBob);
    const double h = ground.heightAboveGround(hip->point);
    // The push runs along up, the same direction the height is measured in, so one step lands
    // exactly on the clearance: height 0.1 with clearance 0.25 moves the point by 0.15.
    if (h < f.hipClearance)
        hip->point.addScaled(f.up, f.hipClearance - h);

    const Triple front = hip->orientation.front();
    Triple a;
    a.setToDifference(f.body, hip->point);
    DogNormalize(&a);
    // front + 0.5 * (a - front) is the midpoint of the two unit vectors, hence the normalising
    // that follows.
    Triple aim = front;
    a.subtract(front);
    aim.addScaled(a, 0.5);
    DogNormalize(&aim);
    Triple back;
    back.setToInverse(aim);
    Triple right;
    right.setToCrossProduct(f.bodyUp, back);
    DogNormalize(&right);
    Triple upAxis;
    upAxis.setToCrossProduct(back, right);
    hip->orientation.setRightUpBackward(right, upAxis, back);
    FastOri swing;
    swing.setHpr(f.hipSwing, 0, 0);
    DogTurn(swing, &hip->orientation);
    // The turns act in the hip's own frame. They remain in the stored orientation, so the next
    // call's halfway blend starts from the swung facing. DogNeckStage takes off the same 0.9 of
    // the gait yaw.
    DogTurn(DogYaw(-0.9 * f.gaitYaw), &hip->orientation);
}

Triple DogHeadPosition(const Triple& neckBase, const FastOri& neck, double neckLength, double headLength,
                       double hipBob, const Triple& up, const DogGround& ground)
{
    Triple head;
    head.setToScaledSum(neckBase, neck.front(), neckLength);
    // The head moves against the hip's bob: with headLength 0.2 and a bob of 0.01 it sinks by
    // 0.008.
    head.addScaled(up, -4 * headLength * hipBob);
    const double h = ground.heightAboveGround(head);
    if (h < headLength)
        head.addScaled(up, headLength - h);
    return head;
}

FastOri DogAimHead(const Triple& f, const Triple& g, double rate, const Triple& forward, const Triple& up)
{
    Triple aim;
    // Both f and g are directions, and g is not a point to look at. Rate 0 keeps f and rate 1 goes
    // all the way to g.
    aim.setToDifference(g, f);
    aim.scale(rate);
    aim.add(f);
    // Opposite directions at rate 0.5 cancel to nothing, so a direction made from up's components
    // stands in.
    if (aim.lengthSquared() <= 1e-12)
        aim.set(up.z(), up.x(), up.y());
    else
        DogNormalize(&aim);
    const double s = Triple::dotProduct(aim, forward);
    // With s = -0.6 and an upward part of 0.8, the backward 0.6 goes and the upward part shrinks
    // to 0.32, as long as forward is level.
    if (s < 0) {
        aim.subtractScaled(forward, s);
        aim.addScaled(up, s * Triple::dotProduct(aim, up));
    }
    DogNormalize(&aim);
    Triple back;
    back.setToInverse(aim);
    Triple right;
    right.setToCrossProduct(up, back);
    // An aim straight along up leaves no cross product to take right from, so up's rotated
    // components replace it.
    if (right.lengthSquared() <= 1e-24)
        right.set(up.y(), up.z(), up.x());
    else
        DogNormalize(&right);
    Triple upAxis;
    upAxis.setToCrossProduct(back, right);
    FastOri o;
    o.setRightUpBackward(right, upAxis, back);
    return o;
}

namespace {

bool sameBits(const FastOri& a, const FastOri& b)
{
    // Comparing bits rather than values keeps 0 and -0 apart and lets a NaN match itself, which ==
    // would not.
    return std::bit_cast<u32>(a.x) == std::bit_cast<u32>(b.x) && std::bit_cast<u32>(a.y) == std::bit_cast<u32>(b.y) &&
           std::bit_cast<u32>(a.z) == std::bit_cast<u32>(b.z) && std::bit_cast<u32>(a.w) == std::bit_cast<u32>(b.w);
}

// Normalises in place, skipped once an earlier call left this very value unchanged.
void normalizeRest(DogJointRecord& r)
{
    if (r.restSettled && sameBits(r.restOrientation, r.settledRest))
        return;
    const FastOri before = r.restOrientation;
    r.restOrientation.normalize();
    // Normalising can still alter the last bits of an already unit value, so it settles only after
    // a pass that changes nothing. A rest orientation assigned later no longer matches settledRest
    // and is normalised again.
    r.restSettled = sameBits(before, r.restOrientation);
    r.settledRest = r.restOrientation;
}

}  // namespace

void DogPoseOutput(DogSkeleton* s, const DogPoseInput& input, const Triple& tongueOffset, FastOri* orientations,
                   FastTriple* positions)
{
    // Inverses are built field by field, so their products are too.
    FastOri bodyInverse;
    FastOri::invert(input.bodyOrientation, &bodyInverse);
    const int chest = s->jointIndex[DogChest], pelvis = s->jointIndex[DogPelvis], tongue = s->jointIndex[DogTongue1];
    // A separate pass, because the next loop reads the parent's combined orientation and a parent
    // may come after its child in the records. Joints that are not animated are skipped in both
    // passes, and their output entries keep what the caller put there.
    for (int i = 0; i < s->jointCount; ++i) {
        DogJointRecord& r = s->records[i];
        if (!r.animated)
            continue;
        normalizeRest(r);
        FastOri restInverse;
        FastOri::invert(r.restOrientation, &restInverse);
        // The turn away from rest: a joint whose world orientation equals its rest orientation
        // gets the identity.
        FastOri::applyScalar(restInverse, r.worldOrientation, &r.combinedOrientation);
    }
    for (int i = 0; i < s->jointCount; ++i) {
        DogJointRecord& r = s->records[i];
        if (!r.animated)
            continue;
        // A joint without an animated parent is expressed relative to the body instead.
        const bool parented = r.parent != -1 && s->records[r.parent].animated;
        FastOri p;
        if (parented)
            FastOri::invert(s->records[r.parent].combinedOrientation, &p);
        else
            p = bodyInverse;
        FastOri local;
        // Undoing the parent's turn leaves the joint's own share, so a child that turned exactly
        // as its parent did comes out as the identity.
        FastOri::applyScalar(r.combinedOrientation, p, &local);
        r.localOrientation = local;
        // Just these two get an offset from their world positions, turned into the parent's frame.
        // Apart from the tongue, the other joints' positions are not written.
        if (i == chest || i == pelvis) {
            Triple d;
            d.setToDifference(r.worldPosition, parented ? s->records[r.parent].worldPosition : input.bodyPosition);
            FastOri::apply(d, p, &r.localOffset);
        }
        if (i == tongue) {
            orientations[i].setIdentity();
            positions[i] = FastTriple(float(tongueOffset.x()), float(tongueOffset.y()), float(tongueOffset.z()));
            continue;
        }
        orientations[i] = local;
        if (i == chest || i == pelvis)
            positions[i] = FastTriple(float(r.localOffset.x()), float(r.localOffset.y()), float(r.localOffset.z()));
    }
}

FastOri DogAnglesToOrientation(double yaw, double pitch, double roll)
{
    const double half = roll * 3.14159265358979323846 / 360;
    FastOri q(0, 0, float(DogSin(half)), float(DogCos(half)));
    FastOri::applyScalar(q, DogPitch(pitch), &q);
    FastOri::applyScalar(q, DogYaw(yaw), &q);
    return q;
}

FastOri DogNeckStage(const DogNeckFrame& f, const FastOri& body, double* pitch, double* target, double* yaw)
{
    // The target is remembered while neither condition holds, and lying wins when both do.
    if (f.w19 > 0)
        *target = 30;
    if (f.lying)
        *target = -45;
    *pitch += (*target - *pitch) * 0.2;
    // The bark dip and the sneeze factor change the stored pitch, so they build up over the frames
    // they last, while the easing pulls back by a fifth of the gap per call: from 0 toward 30 it
    // goes 6, then 10.8.
    if (f.breed == 3 || f.breed == 5)
        *pitch -= 10 * f.barkCounter;
    *yaw = 60 * f.w21;
    if (!f.hold)
        *yaw += 2 * f.turnChannel;
    *yaw -= 0.9 * f.gaitYaw;
    if (f.sneezeShake)
        *pitch *= 0.7;
    FastOri neck = body;
    DogTurn(DogAnglesToOrientation(*yaw, *pitch, 0), &neck);
    return neck;
}

void DogJointWorldState(const DogKeyPoints& k, const DogLegs& legs, DogSkeleton* s)
{
    auto set = [&](DogJoint j, const Triple& position, const FastOri& orientation) {
        DogJointRecord& r = s->record(j);
        r.worldPosition = position;
        r.worldOrientation = orientation;
    };
    set(DogChest, k.chest, k.body);
    set(DogPelvis, k.hip, k.hipOrientation);
    set(DogNeck, k.neckBase, k.neck);
    set(DogHead, k.head, k.headOrientation);
    set(DogJaw, k.jaw, k.jawOrientation);
    static const DogJoint front[2][3] = {{DogLeftUpperArm, DogLeftForearm, DogLeftFrontPaw},
                                         {DogRightUpperArm, DogRightForearm, DogRightFrontPaw}};
    static const DogJoint hind[2][4] = {{DogLeftThigh, DogLeftShin, DogLeftFoot, DogLeftBackPaw},
                                        {DogRightThigh, DogRightShin, DogRightFoot, DogRightBackPaw}};
    // Side 0 is the left in both tables, so legs.front[0] and legs.hind[0] have to be the left
    // legs.
    for (int side = 0; side < 2; ++side) {
        const DogFrontLeg& fl = legs.front[side];
        set(front[side][0], fl.shoulder, fl.upperArm);
        set(front[side][1], fl.elbow, fl.forearm);
        set(front[side][2], fl.paw, fl.pawOrientation);
        const DogHindLeg& hl = legs.hind[side];
        set(hind[side][0], hl.hipJoint, hl.thigh);
        set(hind[side][1], hl.knee, hl.shin);
        set(hind[side][2], hl.hock, hl.foot);
        set(hind[side][3], hl.paw, hl.pawOrientation);
    }
}

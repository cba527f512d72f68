/*
 * Works out where an aimed gun's barrel is and bends the holder's pose to match. The grab helper
 * tells who carries the gun, the action helper who aims it and in which state. aimRecordAtStep
 * joins that state with the holder's joints and goal orientation in a cache of one step, which the
 * pose, the aim point and the obstruction test read. A shot may name the shooter's step instead,
 * and its barrel is then computed afresh, past the cache. Changing the holder must drop the cached
 * record first. Lookups that test for step 0 take it as no step.
 */
#include "Paintgun/Paintgun4AimHelper.h"

#include "Animation/PixAnimationAsset.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobGrabHelper.h"
#include "Env/PixEnvironment.h"
#include "Graph/GraphAnimationAsset.h"
#include "Dswob/DswobGrabHelperStates.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobHumanoidAim.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSimpleObject.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Paintgun");

constexpr u8 GrabInHand = 2;
// The aiming action's records inside the gun's.
constexpr u32 AimRecordCode = 129;

// The result is cast straight to T, so the id asked for and the cast must name the same interface.
// A null presence gives null, which lets callers pass actorAt(step) untested.
template <class T>
T* FaceOf(PiWobPresence* presence)
{
    return presence != nullptr ? static_cast<T*>(presence->presenceQueryInterface(InterfaceStringId<T>(), -1))
                               : nullptr;
}

}  // namespace

// The geometry starts at the first record so that the barrel can be placed before a skeleton name
// has arrived.
Paintgun4AimHelper::Paintgun4AimHelper(PixPaintgun4AimHelperOwner* owner, DswobGrabHelper* grab,
                                       PoxRovivSimpleObject* body)
    : owner_(owner), grab_(grab), body_(body), action_(NewDswobActionHelper(this)),
      geometry_(&Paintgun4AimGeometry::first())
{
    action_->setCodeBase(AimRecordCode);
}

Paintgun4AimHelper::~Paintgun4AimHelper()
{
    // The fire animations hold references that must be given back; the action is let go through
    // its subthob, not deleted. The owner, grab helper and body are not released here.
    clearFireAnimations();
    action_->subthob()->releaseSubthob();
}

void Paintgun4AimHelper::onHolderSkeletonName(const char16_t* name)
{
    // A null name keeps the geometry in use, whereas forSkeletonName would fall back to the first
    // record.
    if (name != nullptr)
        geometry_ = &Paintgun4AimGeometry::forSkeletonName(name);
}

const char16_t* Paintgun4AimHelper::fireAnimationName(int index)
{
    // The order matters: fireStep plays the entry at index 1.
    static const char16_t* const names[FireAnimationCount] = {u"firel",   u"firer",     u"fireupl",
                                                              u"fireupr", u"firedownl", u"firedownr"};
    return index >= 0 && index < FireAnimationCount ? names[index] : nullptr;
}

void Paintgun4AimHelper::onHolderSkeletonChanged(PixSkuteAssetNameInfo* names)
{
    if (names != nullptr) {
        WChar skeleton[SkuteAssetNameUnits] = {};
        if (names->skeletonFileName(nullptr, skeleton) == 0)
            onHolderSkeletonName(skeleton);
    }
    // The animations are asked for even when names is null or the skeleton's name can't be read;
    // only the geometry then stays as it was.
    PixAnimationAssetManager* assets = owner_->aimAnimationAssets();
    for (int i = 0; i < FireAnimationCount; ++i)
        GetAnimationAssetForSkeleton(&fire_[i], assets, names, u"Paintgun", fireAnimationName(i), 0);
}

void Paintgun4AimHelper::clearFireAnimations()
{
    for (PixAnimationAsset*& a : fire_) {
        if (a != nullptr)
            a->release();
        // Emptying the slot keeps a second call, such as the destructor's, from releasing the same
        // animation twice.
        a = nullptr;
    }
}

bool Paintgun4AimHelper::fireAnimationsLoaded() const
{
    // One animation without data holds back the whole set, including the one fireStep plays.
    for (PixAnimationAsset* a : fire_)
        if (a == nullptr || !a->hasData())
            return false;
    return true;
}

void Paintgun4AimHelper::fireStep(s64 step, u64 t, double weight, SkeletonPose* pose)
{
    PixAnimationAsset* firer = fire_[1];
    if (weight == 0.0 || !fireAnimationsLoaded() || firer->poseSource() == nullptr)
        return;
    constexpr u32 kJoints = 32;
    // The local array holds 32 joints, so joints past that keep the pose they came with.
    const u32 n = std::min(pose->numJoints, kJoints);
    FastOri sampled[kJoints];
    // Sampling starts from a copy of the current pose, so a joint the animation leaves alone
    // blends with itself and does not move.
    std::copy(pose->jointOrientations, pose->jointOrientations + n, sampled);
    SkeletonPose fired = *pose;
    fired.numJoints = n;
    fired.jointOrientations = sampled;
    fired.hasJointPositions = false;
    fired.jointPositions = nullptr;
    // The animation is read 35 into its time. As the overlay weight is 0 at t = 0 and from t = 20
    // on, the times sampled run from 36 to 54.
    firer->poseSource()->setPose(step, static_cast<double>(t + 35), &fired);
    for (u32 j = 0; j < n; ++j) {
        if (!inUpperBody(j))
            continue;
        // The old orientation is copied first because lerp writes its result into the same joint
        // it would be reading.
        const FastOri animated = pose->jointOrientations[j];
        pose->jointOrientations[j].lerp(animated, sampled[j], weight);
    }
}

PiWobPresence* Paintgun4AimHelper::holderAt(s64 step)
{
    // A gun carried in another way than in the hand counts as having no holder here.
    if (step == 0 || grab_->stateAt(step, nullptr) != GrabInHand)
        return nullptr;
    PiWobCarrier* carrier = grab_->carrierAt(step);
    return carrier != nullptr ? carrier->presence() : nullptr;
}

PixAnimatableSkeleton* Paintgun4AimHelper::aimingSkeletonAt(s64 step)
{
    if (step == 0 || action_->stateAt(step, nullptr) == Idle)
        return nullptr;
    return FaceOf<PixAnimatableSkeleton>(action_->actorAt(step));
}

PixWobHumanoidAim* Paintgun4AimHelper::aimingBodyAt(s64 step)
{
    if (step == 0 || action_->stateAt(step, nullptr) == Idle)
        return nullptr;
    return FaceOf<PixWobHumanoidAim>(action_->actorAt(step));
}

void Paintgun4AimHelper::aimAnglesFromShooter(s64 step, double* pitch, double* heading, s64 shooterStep)
{
    *pitch = 0;
    *heading = 0;
    PixWobHumanoidAim* body = aimingBodyAt(step);
    if (body == nullptr)
        return;
    // With a shooter step, joint and goal are both taken for that step; without one, both are
    // taken as the body stands now. Mixing the two would measure the goal against a joint from
    // another moment.
    const s64 jointStep = shooterStep != 0 ? shooterStep : static_cast<s64>(body->poseStepNumber());
    Triple at;
    FastOri joint, goal;
    if (!body->jointAtStep(jointStep, AimJoint, &at, &joint))
        return;
    const bool haveGoal = shooterStep != 0 ? body->goalOrientationAtStep(&goal, shooterStep, step)
                                           : body->currentGoalOrientation(&goal);
    // Without a goal both angles stay 0, which aims straight along the joint.
    if (haveGoal)
        MathRelativePitchHeading(joint, goal, pitch, heading);
}

int Paintgun4AimHelper::gunBarrelPosOriFromAim(s64 step, s64 skeletonStep, double heading, double pitch,
                                               Triple* position, FastOri* orientation, Triple* hand)
{
    PixWobHumanoidAim* body = aimingBodyAt(step);
    Triple h;
    FastOri j;
    // Returns 1 before any output is written, so a caller must not use the position or orientation
    // after a failure; 0 means success.
    if (body == nullptr || !body->jointAtStep(skeletonStep, HandJoint, &h, &j))
        return 1;
    if (hand != nullptr)
        *hand = h;
    FastOri a;
    a.setHpr(heading, pitch, 0);
    Triple v;
    // The offset turns with the aim about the pivot, still in the hand joint's frame. Only after
    // the pivot is added is the sum turned by the joint and added to the hand's position; another
    // order would swing the pivot with the aim.
    FastOri::apply(geometry_->barrelOffset, a, &v);
    v.add(geometry_->pivot);
    // The barrel rises as the gun is pitched up, and turns further as it is swung to the left.
    if (pitch > 0)
        v.z_ += (1 - MathCos(pitch * MathDegToRad)) * 0.8;
    Triple turned;
    FastOri::apply(v, j, &turned);
    *position = h;
    position->add(turned);
    // A heading of 60 becomes 60 + 0.5 * 15 = 67.5, while -60 stays -60. Only the orientation gets
    // this extra turn; the position above was found with the plain heading.
    const double swung = heading > 0 ? heading + (1 - MathCos(heading * MathDegToRad)) * 15 : heading;
    FastOri aim;
    aim.setHpr(swung, pitch, 0);
    FastOri::apply(aim, j, orientation);
    return 0;
}

int Paintgun4AimHelper::gunBarrelPosOriWhileAiming(s64 step, Triple* position, FastOri* orientation,
                                                   s64 shooterStep, Triple* hand)
{
    if (step == 0)
        return 1;
    // A shooter step gives the barrel from that step's joints and goal. Without one, the angles
    // come from the cached record, so callers asking about the same step agree on the aim.
    if (shooterStep != 0) {
        double pitch = 0, heading = 0;
        aimAnglesFromShooter(step, &pitch, &heading, shooterStep);
        return gunBarrelPosOriFromAim(step, shooterStep, heading, pitch, position, orientation, hand);
    }
    const AimRecord* aim = aimRecordAtStep(step);
    s64 skeletonStep = 0;
    if (aim == nullptr || !holderPoseStepAt(step, &skeletonStep))
        return 1;
    return gunBarrelPosOriFromAim(step, skeletonStep, aim->heading, aim->pitch, position, orientation, hand);
}

void Paintgun4AimHelper::gunPoseFromHand(const Triple& handPos, const FastOri& handOri, Triple* position,
                                         FastOri* orientation, const Triple& grip)
{
    Triple turned;
    // The grip is subtracted because the gun's origin is wanted, not the grip's. With no rotation,
    // a hand at (1, 1, 1) and a grip of (0, 0.1, -0.4) give (1, 0.9, 1.4). aimRecordAtStep passes
    // the barrel's position and orientation as the hand's.
    FastOri::apply(grip, handOri, &turned);
    *position = handPos;
    position->subtract(turned);
    FastOri inHand;
    inHand.setAxisAngle(Triple::xUnitVector(), 90);
    FastOri::apply(inHand, handOri, orientation);
}

const Paintgun4AimHelper::AimRecord* Paintgun4AimHelper::aimRecordAtStep(s64 step)
{
    if (step == 0)
        return nullptr;
    // A record without a holder is cached too, and gives null again without being worked out anew.
    // The record is not refreshed within its step, so whatever changes the holder has to clear it.
    if (cache_.step == step)
        return cache_.holder != 0 ? &cache_ : nullptr;
    // Read before the record is reset: lowering keeps the blend of the last record, so a gun
    // lowered halfway through raising stays at about 0.5 instead of jumping to 0 or 1.
    const double lastBlend = cache_.blend;
    AimRecord& r = cache_;
    r = AimRecord();
    r.step = step;
    aimAnglesFromShooter(step, &r.pitch, &r.heading, 0);
    s64 inState = 0;
    r.state = action_->stateAt(step, &inState);
    r.stateTime = inState;
    if (r.state == Raising)
        r.blend = std::clamp(static_cast<double>(r.stateTime) / RaisingSteps, 0.0, 1.0);
    else if (r.state == Aiming)
        r.blend = 1;
    else if (r.state == Lowering)
        r.blend = lastBlend;
    PiWobPresence* holder = action_->actorAt(step);
    r.holder = holder != nullptr ? holder->presenceDoid() : 0;
    if (r.holder == 0)
        return nullptr;
    // error stays apart from the null result: a holder whose joints can't be read still gives a
    // record, with error 1 and no usable barrel or gun pose.
    if (r.state != Idle) {
        s64 skeletonStep = 0;
        r.error = holderPoseStepAt(step, &skeletonStep)
                      ? gunBarrelPosOriFromAim(step, skeletonStep, r.heading, r.pitch, &r.barrelPos, &r.barrelOri)
                      : 1;
        if (r.error == 0)
            gunPoseFromHand(r.barrelPos, r.barrelOri, &r.gunPos, &r.gunOri, grip_);
    }
    // A shot is forgotten once its overlay is over. This runs only when a new step is worked out
    // for a gun with a holder.
    if (lastFireStep_ != 0 && static_cast<u64>(step) >= lastFireStep_ + FireSteps)
        lastFireStep_ = 0;
    return &r;
}

bool Paintgun4AimHelper::switchOn(const char16_t* name)
{
    PixEnvironment* env = owner_->aimEnvironment();
    // Only exactly 1 turns a switch on; an unset variable or a missing environment leaves it off.
    return env != nullptr && env->doubleVariable(GetStringId(name), 0.0) == 1.0;
}

void Paintgun4AimHelper::advisePose(s64 step, SkeletonPose* pose)
{
    if (pose == nullptr)
        return;
    // The pose is flattened before the aim is applied, so an aiming holder still gets spine, head
    // and arm on top of it.
    if (switchOn(u"nopose")) {
        for (u32 i = 0; i < pose->numJoints; ++i)
            pose->jointOrientations[i].setIdentity();
        pose->rootJointPosition = Triple(0, 0, 0);
    }
    const AimRecord* r = aimRecordAtStep(step);
    // The joint count must exceed HeadJoint, as that joint is written below by index.
    if (r == nullptr || r->error != 0 || pose->numJoints <= HeadJoint)
        return;
    FastOri spine;
    // Each spine joint takes three tenths of the aim: heading 60 and pitch 20 at full blend turn
    // each by 18 and 6 degrees.
    spine.setHpr(std::clamp(0.3 * r->blend * r->heading, -80.0, 80.0), 0.3 * r->blend * r->pitch, 0);
    for (u32 j = FirstSpineJoint; j <= LastSpineJoint; ++j)
        pose->jointOrientations[j] = spine;
    // This is the same extra turn the barrel gets to the left. For heading 60 it is 7.5, so the
    // head turns by 7.5 - 12 = -4.5 degrees.
    const double swing = r->heading > 0 ? (1 - MathCos(r->heading * MathDegToRad)) * 15 : 0.0;
    pose->jointOrientations[HeadJoint].setHpr(r->blend * (swing - 0.2 * r->heading), -0.2 * r->blend * r->pitch, 0);
    double weight = 0;
    // Raising and lowering weigh the arm by the record's blend; a steady aim weighs it by how free
    // the barrel is, which drops the arm from the gun pose when something is in the way.
    if (r->state == Raising || r->state == Lowering)
        weight = r->blend;
    else if (r->state == Aiming)
        weight = barrelBlockedBlend(step);
    else
        return;
    PixWobHumanoidAim* body = aimingBodyAt(step);
    if (body != nullptr && !switchOn(u"noik"))
        body->solveArmChain(1, r->gunPos, r->gunOri, 30.0, weight, pose);
    // The fire overlay comes after the arm is solved, because it blends from the joints as they
    // then stand. Testing that step is not before the shot keeps the unsigned difference from
    // wrapping.
    if (r->state == Aiming && lastFireStep_ != 0 && static_cast<u64>(step) >= lastFireStep_ &&
        static_cast<u64>(step) - lastFireStep_ < FireSteps) {
        const u64 t = static_cast<u64>(step) - lastFireStep_;
        fireStep(step, t, Paintgun4FireOverlayWeight(static_cast<s64>(t)), pose);
    }
}

void* Paintgun4AimHelper::PoseSource::queryInterface(const StringId& name, int depth)
{
    return depth <= 0 && name == InterfaceStringId<PixAnimationPoseSource>()
               ? static_cast<PixAnimationPoseSource*>(this)
               : nullptr;
}

void* Paintgun4AimHelper::PoseSource::detailsQueryInterface(const StringId& name, s32)
{
    return name == InterfaceStringId<PixAnimationPoseSource>() ? static_cast<PixAnimationPoseSource*>(this)
                                                                : nullptr;
}

// Limits relative to the holder's body: pitch first, then heading, each upper bound first.
bool Paintgun4AimHelper::GoalAdvisor::goalOrientationAdvice(SuiGoalOrientationOutput* advice)
{
    advice->type_ = SuiGoalOrientationAdviceAvRelativeLimits;
    advice->maxPitchLimit = 45.0;
    advice->minPitchLimit = -45.0;
    advice->maxHeadingLimit = 70.0;
    advice->minHeadingLimit = -70.0;
    return true;
}

bool Paintgun4AimHelper::aimPoint(s64 step, Triple* point)
{
    Triple at;
    FastOri o;
    if (gunBarrelPosOriWhileAiming(step, &at, &o) != 0)
        return false;
    // The barrel looks along its negative z axis, as shotStartAt also assumes; the point lies 80
    // ahead of it.
    FastOri::apply(Triple(0, 0, -80), o, point);
    point->add(at);
    return true;
}

bool Paintgun4AimHelper::isBarrelBlocked(s64 step)
{
    Triple barrel, hand;
    FastOri o;
    if (gunBarrelPosOriWhileAiming(step, &barrel, &o, 0, &hand) != 0) {
        ZLOG(sLog, 3, u"gunBarrelPosOriWhileAiming returns Error at step %llu\n", static_cast<unsigned long long>(step));
        return false;
    }
    PixWobPresenceDirectory* directory = owner_->aimPresenceDirectory();
    if (directory == nullptr)
        return false;
    Triple direction;
    direction.setToDifference(barrel, hand);
    const double length = direction.length();
    if (length > 0)
        direction.scale(1.0 / length);
    WobClock* clock = owner_->aimClock();
    const double now = clock != nullptr ? static_cast<double>(clock->currentStepNumber) : static_cast<double>(step);
    RovivHitRecord hit;
    bool found = false;
    // The ray starts at the hand, so an object the barrel already reaches into is found too, and
    // ends 0.3 past the barrel: 1.2 from hand to barrel gives 1.5. The barrel is posed for step,
    // but the world is tested at the clock's current step.
    RovivRayCast(directory, nullptr, hand, direction, &hit, &found, now, now, length + 0.3, 1.0);
    return found;
}

void Paintgun4AimHelper::updateBarrelBlocked(s64 step, const Triple& viewer)
{
    // The pilot's own gun is tested on each call, without the distance and interval rules that
    // follow.
    if (owner_->aimPilotedAtStep(step)) {
        barrelBlocked_ = isBarrelBlocked(step);
        return;
    }
    PixWobHumanoidAim* body = aimingBodyAt(step);
    Triple root;
    FastOri o;
    if (body == nullptr || !body->jointAtStep(step, 1, &root, &o)) {
        barrelBlocked_ = false;
        return;
    }
    Triple d;
    d.setToDifference(root, viewer);
    const u64 interval = Paintgun4BlockedCheckInterval(d.lengthSquared());
    // Distance is judged before the waiting test, so a gun too far from the viewer becomes free at
    // once rather than keeping an old result.
    if (interval == 0) {
        barrelBlocked_ = false;
        return;
    }
    // Between tests the last result stands, even if the viewer has since come nearer.
    if (static_cast<u64>(step) < nextBlockedCheckStep_)
        return;
    nextBlockedCheckStep_ = Paintgun4NextBlockedCheckStep(owner_->aimGunDoid(), static_cast<u64>(step), interval);
    barrelBlocked_ = isBarrelBlocked(step);
}

void Paintgun4AimHelper::noteFired(u64 step)
{
    // The flag is cleared together with the blend so that the two agree. On the pilot's host the
    // next update may set it again at once; elsewhere it waits for the next test step.
    barrelBlocked_ = false;
    blend_.noteFired(step);
}

void Paintgun4AimHelper::setAimingHolderFromStep(s64 step, u64 holderDoid)
{
    setHolderFromStep(step, holderDoid, true);
}

void Paintgun4AimHelper::setHolderFromStep(s64 step, u64 holderDoid, bool aiming)
{
    // The cached record may name the previous holder for this very step, so it goes before the
    // action changes. Without aiming, the action is forced to doid 0, which is nobody.
    forgetAim();
    action_->forceAction(step, aiming ? holderDoid : 0, false);
}

bool Paintgun4AimHelper::canStartAiming(s64 step, PiWobPresence* presence)
{
    if (presence == nullptr || step == 0)
        return false;
    PiWobCarrier* carrier = grab_->carrierAt(step);
    // The presence must be the one carrying the gun, in carry mode 1. The actor is then looked up
    // one step back: nobody, or the same presence, may start, so aim can't be taken over from
    // another.
    if (carrier == nullptr || FaceOf<PiWobCarrier>(presence) != carrier ||
        DswobGrabCarryMode(grab_->stateAt(step, nullptr)) != 1)
        return false;
    const u64 before = action_->actorDoidAt(step - 1);
    return before == 0 || before == presence->presenceDoid();
}

bool Paintgun4AimHelper::canContinueAiming(s64 step, PiWobPresence* presence)
{
    if (presence == nullptr || action_->actorDoidAt(step - 1) != presence->presenceDoid())
        return false;
    const u8 state = action_->stateAt(step - 1, nullptr);
    // The range test relies on Raising, Aiming and Lowering following one another in the
    // enumeration.
    return state >= Raising && state <= Lowering;
}

u64 Paintgun4AimHelper::holderDoidAtStep(s64 step)
{
    // This is the one with the gun in hand, aiming or not, unlike the holder in the aim record,
    // who is the action's actor.
    PiWobPresence* holder = holderAt(step);
    return holder != nullptr ? holder->presenceDoid() : 0;
}

u64 Paintgun4AimHelper::pilotHostAddrAtStep(s64 step)
{
    return step != 0 ? grab_->pilotHostAddr(step) : 0;
}

int Paintgun4AimHelper::aimStateAtStep(s64 step)
{
    return step != 0 ? action_->stateAt(step, nullptr) : Idle;
}

// The skeleton's own pose step; without one, the holder as its presence is shown, never later than
// the step asked.
bool Paintgun4AimHelper::holderPoseStepAt(s64 step, s64* poseStep)
{
    PixWobHumanoidAim* body = aimingBodyAt(step);
    if (body == nullptr)
        return false;
    const u64 posed = body->poseStepNumber();
    // A body was found above, so the actor is not null here. If the body has no pose step and the
    // presence is shown at 120, asking for step 118 gives 118.
    const u64 shown = action_->actorAt(step)->presenceStep();
    *poseStep = posed != 0 ? static_cast<s64>(posed) : shown != 0 ? std::min(step, static_cast<s64>(shown)) : step;
    return true;
}

bool Paintgun4AimHelper::holderForcefieldOnAt(s64 step)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(action_->actorAt(step));
    return avatar != nullptr && avatar->forcefield();
}

bool Paintgun4AimHelper::holderIsOwnAvatarAt(s64 step)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(action_->actorAt(step));
    return avatar != nullptr && avatar->pilotMode() == 2;
}

bool Paintgun4AimHelper::shotStartAt(s64 step, s64 shooterStep, double muzzleSpeed, Triple* position,
                                     Triple* velocity)
{
    FastOri barrel;
    if (gunBarrelPosOriWhileAiming(step, position, &barrel, shooterStep) != 0)
        return false;
    FastOri::apply(Triple(0, 0, -1), barrel, velocity);
    // Rotation keeps the unit direction's length, so scaling gives exactly the muzzle speed.
    velocity->scale(muzzleSpeed);
    return true;
}

bool Paintgun4AimHelper::gunPositionAt(s64 step, Triple* position)
{
    if (step == 0)
        return false;
    // In the hand, the grab helper's pose counts; otherwise the body's position does, and a body
    // not active at the step means the gun has no place to report.
    if (holderAt(step) != nullptr) {
        FastOri o;
        grab_->carriedPose(step, position, &o);
        return true;
    }
    PixRovivPosVelSource* at = body_->posVelSource();
    if (!at->activeAt(step))
        return false;
    at->positionAt(position, step);
    return true;
}

char* Paintgun4AimHelper::name(char* buffer, u32 length)
{
    if (length > 0)
        std::snprintf(buffer, length, "Paintgun4AimHelper");
    return buffer;
}

void Paintgun4AimHelper::stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config)
{
    config->presenceSkeleton = FaceOf<PixAnimatableSkeleton>(presence);
    config->priority = 2;
    // Raising and aiming pose the holder's spine, head and right arm through skeleton part 1: the
    // grab helper holds part 2 at the same priority while the gun is in the hand.
    if (state == Raising || state == Aiming)
        config->partDetails[1] = &poseSource_;
    // aimRecordAtStep divides by the same constant, so the blend reaches 1 just as raising ends.
    // Two different values would make the pose jump when aiming begins.
    if (state == Raising)
        config->duration = RaisingSteps;
    else if (state == Aiming)
        config->duration = DswobUnlimitedDuration;
    else if (state == Lowering)
        config->duration = 0;
}

StringId Paintgun4AimHelper::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = false;
    // The name is returned whether or not the interaction is offered; shown alone tells if it can
    // be used now.
    const s64 step = owner_->aimCurrentStep();
    if (index == AimInteraction) {
        *shown = step != 0 && canStartAiming(step, actorPresence(avatar));
        return GetStringId(u"Aim");
    }
    if (index == UnaimInteraction) {
        *shown = canContinueAiming(step, actorPresence(avatar));
        return GetStringId(u"Unaim");
    }
    return GetStringId(u"Unknown");
}

bool Paintgun4AimHelper::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    const s64 step = owner_->aimCurrentStep();
    PiWobPresence* actor = actorPresence(avatar);
    // The conditions are checked again, since the state may have changed after the interaction was
    // shown. They are judged at the current step, while the request is made for a later one.
    if (index == AimInteraction && step != 0 && canStartAiming(step, actor)) {
        action_->requestStart(scheduledStep(), actor);
        return true;
    }
    if (index == UnaimInteraction && canContinueAiming(step, actor)) {
        action_->requestStop(scheduledStep(), actor);
        return true;
    }
    return false;
}

bool Paintgun4AimHelper::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    ZLOG(sLog, 3, u"Paintgun4AimHelper::executeNamedInteraction does not take interaction %s\n",
         name.chars() != nullptr ? name.chars() : u"");
    return false;
}

StringId Paintgun4AimHelper::objectName(bool flag)
{
    return flag ? StringId() : GetStringId(u"Paintgun");
}

PiWobPresence* Paintgun4AimHelper::actorPresence(PiWobAvatar* avatar)
{
    return avatar != nullptr ? avatar->avatarMainPresence() : nullptr;
}

s64 Paintgun4AimHelper::scheduledStep()
{
    WobClock* clock = owner_->aimClock();
    // The action starts beyond the lead: step 100 with a lead of 4 gives 105. Without a clock the
    // owner's current step serves.
    return clock != nullptr ? clock->currentStepNumber + clock->uiLead + 1 : owner_->aimCurrentStep();
}

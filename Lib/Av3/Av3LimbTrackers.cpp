/*
 * Gives the avatar's elbows, hands and feet physics balls and bends its arms and legs toward them.
 * setUp wires balls, springs and users together, and placeTrackers then enables the balls and puts
 * them on the body. While the physics runs, a ball asks its user for a force, which forceOf builds
 * from the limb table, the body's placement and any force stored for that step. solveLimb reads a
 * ball's position back, bends the limb to it and can return a correction to the ball or a pull to
 * the elbow. The limb table and the balls are the state these paths share.
 */
#include "Av3/Av3LimbTrackers.h"

#include "Av3/PixAv3BrainUser.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivLocalBall.h"
#include "Roviv/RovivSpring.h"

namespace {

constexpr double TrackerMass = 4.0;
constexpr double FootRadius = 0.3;
constexpr double LimbRadius = 0.2;
constexpr double DragGain = 0.4;
constexpr double ElbowDragGain = 0.8;
constexpr double FrictionGain = 1.0;
constexpr double BounceFactor = 0.1;
constexpr double ElbowBounceFactor = 0.8;
constexpr double FollowGain = 0.1;
constexpr double SpringStiffness = 100.0;
constexpr double SpringMaxForce = 10000.0 * 1.332 - 100.0;

bool IsTracker(int t)
{
    return t >= 0 && t < Av3TrackerCount;
}

// Which ends of which springs each tracker's ball takes when tumbling: (spring, end 1 or 2).
struct SpringEnd
{
    int spring;
    int end;
};
// Must agree with the joins in setUp: end 1 belongs to the spring's ball A and end 2 to its ball
// B. A spring of -1 marks an unused slot. Ends that are not listed, such as the body's, are handed
// to no ball here.
constexpr SpringEnd TrackerEnds[Av3TrackerCount][2] = {
    {{0, 1}, {2, 1}}, {{1, 1}, {2, 2}}, {{3, 2}, {-1, 0}}, {{4, 2}, {-1, 0}}, {{5, 1}, {-1, 0}}, {{6, 1}, {-1, 0}},
};

}  // namespace

Av3LimbTrackers::Av3LimbTrackers()
{
    for (int t = 0; t < Av3TrackerCount; ++t) {
        balls_[t] = NewRovivLocalBall();
        // The user keeps a plain pointer back to this object, so the object must stay at its
        // address; copying is deleted for that reason.
        users_[t].owner = this;
        users_[t].tracker = t;
    }
    for (PoxRovivSpring*& s : springs_)
        s = NewRovivSpring();
}

Av3LimbTrackers::~Av3LimbTrackers()
{
    // The balls must let go of the spring ends before the springs are deleted below, or they would
    // keep force sources that no longer exist.
    setRagdoll(false);
    for (PoxRovivSpring* s : springs_) {
        s->setRunMode(RunModeReboot);
        s->deleteMe();
    }
    for (PoxRovivLocalBall* b : balls_) {
        b->setRunMode(RunModeReboot);
        b->releaseStore();
    }
}

void Av3LimbTrackers::setUp(PixRovivBallRoot* root, PoxRovivBallHelper* body, PixAv3BrainUser* user,
                            const Av3SkeletonDescription* description)
{
    body_ = body;
    user_ = user;
    description_ = description;
    for (int t = 0; t < Av3TrackerCount; ++t) {
        PoxRovivLocalBall* b = balls_[t];
        PoxRovivBallHelper* h = b->helper();
        const bool foot = t == Av3TrackerFootLeg5 || t == Av3TrackerFootLeg1;
        const bool elbow = t == Av3TrackerRightElbow || t == Av3TrackerLeftElbow;
        b->setRoot(root);
        h->setMass(TrackerMass);
        h->setRadius(foot ? FootRadius : LimbRadius);
        h->setThinMediumDragGain(elbow ? ElbowDragGain : DragGain);
        h->setStaticFrictionGain(FrictionGain);
        h->setKineticFrictionGain(FrictionGain);
        // The balls are set up disabled; placeTrackers enables them once there is a place to put
        // them.
        b->setEnabled(false);
        h->setBounceFactor(elbow ? ElbowBounceFactor : BounceFactor);
        h->addForceSource(&users_[t]);
        b->setRunMode(RunModeOperating);
    }
    // The elbows follow the body, the hands their elbows.
    const int followed[Av3TrackerCount] = {-2, -2, Av3TrackerRightElbow, Av3TrackerLeftElbow, -1, -1};
    for (int t = 0; t < Av3TrackerCount; ++t) {
        // In the table above, -2 means the body, -1 nothing to follow (the feet), and other values
        // the tracker whose ball is followed. Without a body the elbows get a null source.
        if (followed[t] == -1)
            continue;
        PoxRovivBallHelper* h = balls_[t]->helper();
        h->setVelocityTargetSource(followed[t] == -2 ? (body ? body->posVelSource() : nullptr)
                                                     : balls_[followed[t]]->posVelSource());
        h->setVelocityTargetGain(FollowGain);
    }
    // The springs: each joins a tracker (A) and the body or another tracker (B).
    struct Join
    {
        int a;
        int b;  // -1: the body
        double first;
        double second;
    };
    const Join joins[Springs] = {
        {Av3TrackerRightElbow, -1, 1000.0, 1000.0},
        {Av3TrackerLeftElbow, -1, 1000.0, 1000.0},
        {Av3TrackerRightElbow, Av3TrackerLeftElbow, 1000.0, 1000.0},
        {Av3TrackerRightElbow, Av3TrackerRightHand, 200.0, SpringStiffness},
        {Av3TrackerLeftElbow, Av3TrackerLeftHand, SpringStiffness, 200.0},
        {Av3TrackerFootLeg5, -1, SpringStiffness, SpringStiffness},
        {Av3TrackerFootLeg1, -1, SpringStiffness, SpringStiffness},
    };
    // The order of the joins fixes the spring numbers used elsewhere: by TrackerEnds, by
    // setBodySpeed for the feet's springs 5 and 6, and by the rest lengths.
    for (int i = 0; i < Springs; ++i) {
        PoxRovivSpring* s = springs_[i];
        s->setStretchStiffness(joins[i].first);
        s->setCompressStiffness(joins[i].second);
        s->setDamping(RovivTimesStepRate(3.0, 0.7));
        s->setMaxForce(SpringMaxForce);
        s->setRunMode(RunModeOperating);
        s->setBallA(balls_[joins[i].a]->posVelQuery());
        s->setBallB(joins[i].b < 0 ? static_cast<PixRovivPosVelQuery*>(body) : balls_[joins[i].b]->posVelQuery());
    }
    if (description_)
        updateLimbLengths();
}

void Av3LimbTrackers::updateLimbLengths()
{
    if (!description_)
        return;
    const std::array<double, Springs> lengths =
        Av3RagdollSpringLengths(description_->positions, description_->offsets);
    for (int i = 0; i < Springs; ++i)
        springs_[i]->setRestLength(lengths[i]);
}

Triple Av3LimbTrackers::anchor(int limb) const
{
    constexpr int AnchorJoint[Av3TrackerCount] = {-1, -1, 24, 14, 5, 1};
    // Elbows have no anchor joint, so their table vectors are measured from the origin, as are
    // those of every limb while no description is set.
    if (!IsTracker(limb) || AnchorJoint[limb] < 0 || !description_)
        return Triple(0, 0, 0);
    return description_->positions[AnchorJoint[limb]];
}

void Av3LimbTrackers::placeTrackers(s64 step, const SkeletonPose* pose)
{
    Triple position(0, 0, 0);
    FastOri orientation;
    orientation.setIdentity();
    // Without a user the bind pose is laid out around the world's origin, unturned.
    if (user_)
        user_->placementAt(step, &position, &orientation);
    Triple velocity(0, 0, 0);
    if (body_)
        body_->velocityAt(&velocity, step);
    const bool restart = !placed_ || step - lastPlaced_ > QuietSteps;
    for (int t = 0; t < Av3TrackerCount; ++t) {
        const int joint = TrackerJoint[t];
        Triple bind(0, 0, 0);
        if (description_)
            FastOri::apply(description_->positions[joint], orientation, &bind);
        bind.add(position);
        if (restart) {
            balls_[t]->setEnabled(true);
            Triple at = bind;
            FastOri unused;
            // The bind place stays in use when the pose is missing or has too few joints to hold
            // this one.
            if (pose && pose->jointOrientations && static_cast<int>(pose->numJoints) > joint)
                pose->jointWorldPosOri(joint, &at, &unused);
            balls_[t]->setPosVel(step, at, velocity);
        }
        // This runs on a restart too, after the ball was put on the pose's joint, so the bind
        // place is the last position given for the step.
        balls_[t]->setPosVel(step, bind, velocity);
    }
    tracking_ = true;
    placed_ = true;
    lastPlaced_ = step;
}

void Av3LimbTrackers::quietStep(s64 step)
{
    // After a placement at step 100, calls up to step 119 do nothing and the call at 120 disables
    // the balls. Clearing tracking_ makes later calls return at once until the next placement.
    if (!tracking_ || step - lastPlaced_ < QuietSteps)
        return;
    for (PoxRovivLocalBall* b : balls_)
        b->setEnabled(false);
    tracking_ = false;
}

void Av3LimbTrackers::springEnds(int tracker, bool attach)
{
    for (const SpringEnd& e : TrackerEnds[tracker]) {
        if (e.spring < 0)
            continue;
        PixRovivForceSource* end = e.end == 1 ? springs_[e.spring]->end1() : springs_[e.spring]->end2();
        if (attach)
            balls_[tracker]->helper()->addForceSource(end);
        else
            balls_[tracker]->helper()->removeForceSource(end);
    }
}

void Av3LimbTrackers::setRagdoll(bool on)
{
    // Repeated calls with the same value must stop here, or the spring ends would be added to the
    // balls a second time.
    if (on == ragdoll_)
        return;
    ragdoll_ = on;
    // Starting to tumble discards the limb targets set so far, so new ones have to be set after
    // this call; stopping leaves the table as it is.
    if (on)
        resetTable();
    for (int t = 0; t < Av3TrackerCount; ++t)
        springEnds(t, on);
}

void Av3LimbTrackers::setBodySpeed(double speed)
{
    const double pull = Av3LegTrackerPull(speed);
    const double setting = Av3LegSpringSetting(speed);
    users_[Av3TrackerFootLeg5].pullScale = pull;
    users_[Av3TrackerFootLeg1].pullScale = pull;
    // These values replace the stiffness setUp gave the feet's springs, so a later setUp would put
    // its own back until the speed is set again.
    for (int i : {5, 6}) {
        springs_[i]->setStretchStiffness(setting);
        springs_[i]->setCompressStiffness(setting);
    }
}

void Av3LimbTrackers::addStoredForce(int tracker, s64 step, const Triple& force)
{
    if (!IsTracker(tracker))
        return;
    User& u = users_[tracker];
    // Forces for the same step add up, and the first one for another step clears the sum: after
    // two calls for step 7, a call for step 8 leaves just its own force.
    if (u.storedStep != step) {
        u.stored.clear();
        u.storedStep = step;
    }
    u.stored.add(force);
}

void Av3LimbTrackers::forceOf(const User& user, s64 step, Triple* force)
{
    const Triple stored = user.storedStep == step ? user.stored : Triple(0, 0, 0);
    // With the hold off, or without a user to give the placement, the stored force is all the ball
    // gets.
    if (!hold_ || !user_) {
        *force = stored;
        return;
    }
    Triple position(0, 0, 0);
    FastOri orientation;
    orientation.setIdentity();
    // Placement, ball and body are read one step back, so the force for step S does not depend on
    // their state at S, which is still being worked out. The stored force is the exception and
    // must carry S itself.
    user_->placementAt(step - 1, &position, &orientation);
    const Triple wanted = Av3TrackerWanted(table_[user.tracker], anchor(user.tracker), position, orientation);
    Triple ballPosition(0, 0, 0), ballVelocity(0, 0, 0);
    balls_[user.tracker]->helper()->posVelAt(step - 1, &ballPosition, &ballVelocity);
    Triple poseVelocity(0, 0, 0);
    if (body_)
        body_->velocityAt(&poseVelocity, step - 1);
    *force = Av3TrackerForce(wanted, ballPosition, ballVelocity, poseVelocity, stored, user.pullScale);
}

void Av3LimbTrackers::User::forceAtStep(Triple* force, s64 step)
{
    owner->forceOf(*this, step, force);
}

void Av3LimbTrackers::solveLimb(int limb, s64 step, SkeletonPose* pose)
{
    if (limb < 2 || limb > 5 || !description_ || !pose)
        return;
    Triple target(0, 0, 0), velocity(0, 0, 0);
    // The ball's place at this step is the limb's target, so the ball must have been moved for the
    // step before the limb is bent.
    balls_[limb]->helper()->posVelAt(step, &target, &velocity);
    const Av3LimbSolve r = Av3SolveLimb(limb, table_[limb], *description_, target, pose);
    if (!r.solved)
        return;
    // moved reports a change of length, so a limb turned by its cone alone leaves the ball where
    // it is. When the ball is moved it keeps its velocity.
    if (r.moved)
        balls_[limb]->setPosVel(step, r.reachableEnd, velocity);
    // An arm's soft pull goes to its elbow as a stored force. It counts only if the elbow's force
    // for this same step is asked for after this call; a leg's pull is not used.
    if (limb == 2 || limb == 3)
        addStoredForce(limb == 2 ? Av3TrackerRightElbow : Av3TrackerLeftElbow, step, r.pull);
}

void Av3LimbTrackers::setLimbTarget(int limb, const Av3LimbTarget& target)
{
    if (!IsTracker(limb))
        return;
    for (int i = 0; i < 3; ++i)
        table_[limb].numbers[i] = target.numbers[i];
    table_[limb].vector = target.position;
    // The table keeps the offset from shoulder or hip, since solveLimb takes this vector as the
    // limb's rest direction. The target is therefore given in the bind pose's space, and the
    // description should be set before it.
    table_[limb].vector.subtract(anchor(limb));
}

void Av3LimbTrackers::setTrackerPosition(int limb, s64 step, const Triple& position, const Triple& velocity)
{
    if (IsTracker(limb))
        balls_[limb]->setPosVel(step, position, velocity);
}

PixRovivPosVelSource* Av3LimbTrackers::trackerSource(int limb)
{
    return IsTracker(limb) ? balls_[limb]->posVelSource() : nullptr;
}

#include "Buggy/BuggyPhysics.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"

namespace {

LogFacilityHandle sLog(u"Buggy");

constexpr double StepRate = 30.0;
constexpr double DegreesToRadians = 0.017453292519943295;

// v turned by the angle about the unit axis.
Triple Turned(const Triple& v, const Triple& axis, double degrees)
{
    const double a = degrees * DegreesToRadians;
    const double c = MathCos(a);
    const double s = MathSin(a);
    Triple cross;
    cross.setToCrossProduct(axis, v);
    Triple out = v;
    out.scale(c);
    out.addScaled(cross, s);
    out.addScaled(axis, Triple::dotProduct(axis, v) * (1.0 - c));
    return out;
}

}  // namespace

BuggyPhysics::BuggyPhysics()
{
    root_ = NewRovivRoot();
    root_->setSubsteps(4);
    root_->setCollisionClass(2);
    root_->setGatherMargin(2.0);
    static const char* const names[BuggyBallCount] = {"Chassis", "Front Left", "Front Right", "Rear Left",
                                                      "Rear Right"};
    for (u32 i = 0; i < BuggyBallCount; ++i) {
        balls_[i] = NewRovivBall();
        balls_[i]->setDebug(0, names[i]);
        root_->addComponent(balls_[i]->component());
    }
    static const char* const wheelNames[4] = {"Front Left Wheel", "Front Right Wheel", "Rear Left Wheel",
                                              "Rear Right Wheel"};
    for (u32 i = 0; i < 4; ++i) {
        wheels_[i].setOwner(this, i < 2);
        wheels_[i].setName(wheelNames[i]);
    }
    chassisUser_.setOwner(this);
    for (u32 i = 0; i < BuggySpringCount; ++i) {
        springs_[i] = NewRovivSpring();
        springs_[i]->setRunMode(RunModeOperating);
    }
    engine_.setOwner(this);
    tuning_ = BuggyDefaultTuning();
    attachBalls();
}

void BuggyPhysics::attachBalls()
{
    // Each ball keeps its place in the root's log; its helper takes the root again.
    for (PoxRovivBall* b : balls_)
        b->setRoot(root_);
    root_->setPlacement(balls_[BuggyBallChassis]->helper());
    for (u32 i = 1; i < BuggyBallCount; ++i)
        balls_[i]->helper()->setMainBodySource(balls_[BuggyBallChassis]->helper()->posVelQuery());
    for (u32 i = 0; i < 4; ++i)
        balls_[i + 1]->helper()->setContactResponder(&wheels_[i]);
    balls_[BuggyBallChassis]->helper()->setContactResponder(&chassisUser_);
    for (u32 i = 0; i < BuggySpringCount; ++i)
        RovivAttachSpringToBalls(balls_[BuggySpringBalls[i][0]]->helper(), balls_[BuggySpringBalls[i][1]]->helper(),
                                 springs_[i]);
    applyTuning();
}

BuggyPhysics::~BuggyPhysics()
{
    root_->deleteMe();
    for (PoxRovivBall* b : balls_)
        b->releaseStore();
    for (PoxRovivSpring* s : springs_)
        s->deleteMe();
}

void BuggyPhysics::setName(const char* name)
{
    root_->setName(name);
}

void BuggyPhysics::setEnvironment(PixEnvironment* environment)
{
    root_->setEnvironment(environment);
    for (PoxRovivBall* b : balls_)
        b->setEnvironment(environment);
}

void BuggyPhysics::setDoid(u64 doid)
{
    doid_ = doid;
    root_->setDoid(doid);
}

void BuggyPhysics::setDiraType(u32 type)
{
    diraType_ = type;
    root_->setDiraType(type);
}

void BuggyPhysics::setPresenceDirectory(PixWobPresenceDirectory* directory)
{
    directory_ = directory;
    root_->setPresenceDirectory(directory);
}

void BuggyPhysics::setTuning(const BuggyTuning& tuning)
{
    tuning_ = tuning;
    applyTuning();
}

void BuggyPhysics::applyTuning()
{
    const BuggyDaspPhysProps& p = tuning_.physProps;
    PoxRovivBallHelper* chassis = balls_[BuggyBallChassis]->helper();
    chassis->setMass(p.mass);
    chassis->setRadius(p.radius + 0.2);
    chassis->setMinHitRadius(p.radius);
    chassis->setThinMediumDragGain(p.mass * p.airFriction * StepRate);
    chassis->setBounceFactor(0.01);
    for (u32 i = 0; i < 4; ++i) {
        const BuggyDaspWheels& w = i < 2 ? tuning_.frontWheels : tuning_.rearWheels;
        PoxRovivBallHelper* h = balls_[i + 1]->helper();
        h->setMass(w.mass);
        h->setRadius(w.radius + w.tractBuff);
        h->setMinHitRadius(w.radius);
        h->setThinMediumDragGain(w.mass * w.airFriction * StepRate);
        h->setBounceFactor(w.restitution);
        wheels_[i].setFrictions(w.lateralStaticFriction, w.lateralDynamicFriction);
    }
    const BuggySpringValues v = BuggySprings(p, &tuning_.frontWheels, &tuning_.rearWheels);
    for (u32 i = 0; i < BuggySpringCount; ++i) {
        springs_[i]->setRestLength(v.restLength[i]);
        springs_[i]->setStretchStiffness(v.force[i]);
        springs_[i]->setCompressStiffness(v.force[i]);
        springs_[i]->setDamping(v.damping[i]);
    }
    root_->setPresenceRadius(p.length * 0.5);
    engine_.setEngine(tuning_.engine);
    engine_.setFrontRadius(tuning_.frontWheels.radius);
}

void BuggyPhysics::setRunMode(RunMode mode)
{
    if (mode == RunModeOperating && !registered_) {
        // A stop reset the balls' helpers: they are given the root, bodies and tuning again.
        if (detached_)
            attachBalls();
        detached_ = false;
        root_->setRunMode(RunModeOperating);
        // The log keeps its users for its life: the engine joins it at the first start only.
        if (engine_.stateManager() != root_->stateMan())
            engine_.setStateManager(root_->stateMan());
        registered_ = true;
        return;
    }
    if (mode != RunModeOperating) {
        registered_ = false;
        detached_ = detached_ || root_->runMode() == RunModeOperating;
        root_->setRunMode(mode);
    }
}

void BuggyPhysics::resetAt(s64 step, const Triple& p, const BuggyFrame& o)
{
    Triple at[BuggyBallCount];
    BuggyPlaceBalls(p, o, tuning_.physProps, at);
    // The source of truth's first placement sets the frame its records are relative to, which it
    // then sends to the clones.
    if (diraType_ == 1 && !framed_) {
        root_->setDobRefFrameOrigin(p, 0);
        framed_ = true;
    }
    // The main body first: placing the others reads it at the step.
    for (u32 i = 0; i < BuggyBallCount; ++i)
        balls_[i]->helper()->setPosVel(step, at[i], Triple(0, 0, 0), -1);
    engine_.resetAt(step);
}

void BuggyPhysics::step()
{
    root_->step();
    if (root_->runMode() != RunModeOperating)
        return;
    if (diraType_ != 1) {
        // A clone computes up to the clock's step, which takes in the source's latest record.
        balls_[BuggyBallChassis]->stateAt(root_->clockStep());
        return;
    }
    const s64 n = root_->clockStep();
    if (n == lastReset_)
        return;
    if (BuggyPeriodicTestStep(n, doid_) && !carriedAt(n)) {
        const BuggyPose pose = poseAt(n);
        BuggyInvertedInputs in;
        in.position = pose.balls[BuggyBallChassis];
        in.velocity = pose.velocities[BuggyBallChassis];
        in.up = pose.chassis.up;
        in.radius = tuning_.physProps.radius;
        if (groundBelow(in.position, &in.groundPoint, &in.groundNormal) && BuggyInverted(in)) {
            ZLOG(sLog, 4, u"%s doid %lld is inverted at step %lld, resetting at step %lld.\n", u"Sob",
                 static_cast<long long>(doid_), static_cast<long long>(n), static_cast<long long>(n));
            const BuggyFrame upright = BuggyUprightFrame(root_->upAt(in.position, n), pose.chassis.back);
            resetAt(n, in.position, upright);
            ++resets_;
            lastReset_ = n;
            // The step went out before the reset: its new state goes to the clones.
            root_->sendAt(n);
            return;
        }
        if (stuckAt(n)) {
            ZLOG(sLog, 4, u"%s doid %lld is stuck at step %lld, resetting at step %lld.\n", u"Sob",
                 static_cast<long long>(doid_), static_cast<long long>(n), static_cast<long long>(n));
            const BuggyPose pose = poseAt(n);
            const Triple from = pose.balls[BuggyBallChassis];
            const Triple spot = BuggyFreeSpot(from, pose.chassis, tuning_.physProps.length, this);
            resetAt(n, spot, BuggyUprightFrame(root_->upAt(spot, n), pose.chassis.back));
            ++resets_;
            lastReset_ = n;
            root_->sendAt(n);
            return;
        }
    }
    if (resetStep_ != 0 && n % resetStep_ == 0) {
        BuggyFrame level;
        level.up = root_->upAt(resetPos_, n);
        level = BuggyUprightFrame(level.up, Triple(0, 0, 1));
        resetAt(n, resetPos_, level);
        ++resets_;
        lastReset_ = n;
        root_->sendAt(n);
    }
}

void BuggyPhysics::gatherAround(const Triple& position, double radius)
{
    RovivGatherColliders(directory_, doid_, 4, position, radius, &near_.lists);
}

bool BuggyPhysics::stuckAt(s64 step)
{
    const RovivBallState* chassis = balls_[BuggyBallChassis]->stateAtIfPresent(step);
    if (!chassis)
        return false;
    const double speed2 = chassis->velocity.lengthSquared();
    if (speed2 > 25.0)
        return false;
    const BuggyPose pose = poseAt(step);
    gatherAround(chassis->position, tuning_.physProps.width * 0.5);
    const Triple* fl = &pose.balls[BuggyBallFrontLeft];
    const Triple* fr = &pose.balls[BuggyBallFrontRight];
    const Triple* rl = &pose.balls[BuggyBallRearLeft];
    const Triple* rr = &pose.balls[BuggyBallRearRight];
    const Triple* sweeps[3][2] = {{fr, fl}, {fl, rr}, {fr, rl}};
    for (int i = 0; i < near_.lists.targetCount; ++i)
        for (const auto& sweep : sweeps) {
            RovivHitRecord hit;
            if (near_.lists.targets[i]->sphereHit(*sweep[0], *sweep[1], 0.5, &hit, 0))
                return true;
        }
    return false;
}

bool BuggyPhysics::sphereFree(const Triple& position, double radius)
{
    Triple nudge = position;
    nudge.incY(1e-3);
    for (int i = 0; i < near_.lists.targetCount; ++i) {
        RovivHitRecord hit;
        if (near_.lists.targets[i]->segmentHit(position, nudge, radius, 0.0, 0.0, &hit, 0))
            return false;
    }
    return true;
}

Triple BuggyPhysics::groundBelow(const Triple& position)
{
    Triple point, normal;
    groundBelow(position, &point, &normal);
    return point;
}

Triple BuggyPhysics::upAt(const Triple& position)
{
    return root_->upAt(position, root_->clockStep());
}

bool BuggyPhysics::groundBelow(const Triple& position, Triple* point, Triple* normal)
{
    RovivColliderBuffer<16> buffer;
    RovivGatherColliders(directory_, doid_, 2, position, 3.0, &buffer.lists);
    Triple down = root_->upAt(position, root_->clockStep());
    down.scale(-20.0);
    Triple end = position;
    end.add(down);
    bool found = false;
    double nearest = 0.0;
    for (int i = 0; i < buffer.lists.targetCount; ++i) {
        RovivHitRecord hit;
        if (!buffer.lists.targets[i]->segmentHit(position, end, 0.0, 0.0, 0.0, &hit, 0))
            continue;
        if (!found || hit.distance < nearest) {
            found = true;
            nearest = hit.distance;
            *point = hit.point;
            *normal = hit.normal;
        }
    }
    if (!found) {
        point->clear();
        normal->clear();
    }
    return found;
}

BuggyPose BuggyPhysics::poseAt(s64 step)
{
    // Computed afresh each time: a correction may change any step of the log.
    BuggyPose p;
    p.step = step;
    p.engine = engine_.stateAt(step);
    for (u32 i = 0; i < BuggyBallCount; ++i) {
        const RovivBallState* s = balls_[i]->stateAt(step);
        if (s) {
            p.balls[i] = s->position;
            p.velocities[i] = s->velocity;
        }
    }
    p.frameValid = BuggyChassisFrame(p.balls[BuggyBallFrontLeft], p.balls[BuggyBallFrontRight],
                                     p.balls[BuggyBallRearLeft], p.balls[BuggyBallRearRight], &p.chassis);
    Triple sum(0, 0, 0);
    for (u32 i = 1; i < BuggyBallCount; ++i)
        sum.add(p.balls[i]);
    sum.scale(0.25);
    p.presence = sum;
    p.forwardSpeed = Triple::dotProduct(p.velocities[BuggyBallChassis], p.chassis.back);
    const double heading = controlsAt(step).heading;
    p.steering.up = p.chassis.up;
    p.steering.back = Turned(p.chassis.back, p.chassis.up, heading * BuggySteeringDegrees);
    p.steering.right = Turned(p.chassis.right, p.chassis.up, heading * BuggySteeringDegrees);
    return p;
}

BuggyUiDasp BuggyPhysics::controlsAt(s64 step)
{
    BuggyUiDasp c{};
    if (controls_ && !controls_->heldAt(step))
        c = controls_->controlsAt(step);
    return c;
}

bool BuggyPhysics::carriedAt(s64 step)
{
    return controls_ && controls_->carriedAt(step);
}

u32 BuggyPhysics::driverSeatStateAt(s64 step)
{
    return controls_ ? controls_->driverSeatStateAt(step) : 0;
}

double BuggyPhysics::forwardSpeedAt(s64 step)
{
    const RovivBallState* s = balls_[BuggyBallChassis]->stateAtIfPresent(step);
    if (!s)
        return 0.0;
    Triple w[4];
    for (u32 i = 0; i < 4; ++i) {
        const RovivBallState* b = balls_[i + 1]->stateAtIfPresent(step);
        if (!b)
            return 0.0;
        w[i] = b->position;
    }
    BuggyFrame f;
    BuggyChassisFrame(w[0], w[1], w[2], w[3], &f);
    return Triple::dotProduct(s->velocity, f.back);
}

void BuggyPhysics::pedalsAt(s64 step, double* brake, double* gasPedal)
{
    const BuggyUiDasp c = controlsAt(step);
    *brake = c.brake;
    *gasPedal = c.gasPedal;
}

void BuggyPhysics::engineInvalidated(s64 step)
{
    if (controls_ != nullptr)
        controls_->invalidatedFrom(step);
}

BuggyWheelInputs BuggyPhysics::wheelInputsAt(s64 step, bool front)
{
    BuggyWheelInputs in;
    const s64 before = step - 1;
    const BuggyUiDasp c = controlsAt(before);
    const bool held = controls_ && controls_->heldAt(before);
    in.brake = BuggyWheelBrake(held, c.brake);
    const BuggyPose pose = poseAt(before);
    const BuggyDaspWheels& w = front ? tuning_.frontWheels : tuning_.rearWheels;
    const double value = BuggyDriveValue(engine_.ratios(), tuning_.engine, engine_.revolutionRatioAt(step), w.radius,
                                         pose.engine.gear, MathFabs(c.gasPedal));
    in.drive = BuggyWheelDrive(pose.engine.engineShiftTimeDelta, value, (c.bits & BuggyControlNitro) != 0,
                               tuning_.engine.nitro, c.gasPedal);
    const BuggyFrame& frame = front ? pose.steering : pose.chassis;
    in.back = frame.back;
    in.up = frame.up;
    return in;
}

BuggyChassisInputs BuggyPhysics::chassisInputsAt(s64 step)
{
    const BuggyPose pose = poseAt(step);
    BuggyChassisInputs in;
    in.up = pose.chassis.up;
    in.front = pose.chassis.back;
    in.front.scale(-1.0);
    in.presence = pose.presence;
    in.radius = tuning_.physProps.radius;
    in.engineState = pose.engine.engineState;
    return in;
}

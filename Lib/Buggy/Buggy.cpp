/*
 * Runs a drivable buggy object: its life from creation to removal, its simulation, its shared
 * state and its drawing. Records arrive through the take functions, which put them in cache_ or
 * pass them to riders_ or the parts framework. step() then announces changed members, advances
 * physics_ and the seats, and flushes posted members. Going operating needs the tuning members
 * first, since setRunMode does nothing until they are present. Script and parts results come back
 * through scriptTuned, which writes both tuning_ and cache_. Drawing starts from a pose of
 * physics_, and updateMotion must run before sounds or wheel turns are worked out.
 */
#include "Buggy/Buggy.h"

#include "ControlPanel/SpeedControlPanelManager.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "HostApi/PiWobSeat.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivStateManImpl.h"
#include "LogApi/PixSysMesgSender.h"
#include "SkillsCommon/SkillsCommon.h"
#include "ZamtaCore/HashFunctions.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "Dira/PoxSubthobMan.h"
#include "Parts/PartsFramework.h"
#include "Script/FidSafeScriptFactory.h"
#include "Parts/PartSlot.h"
#include "Rnd/LxRandom.h"
#include "Ren/PixRenderer.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

LogFacilityHandle sLog(u"Buggy");

// Hands out new Buggy objects together with the type name and heap figures for them. Creation uses
// the non-throwing new, so a failed allocation comes back as null rather than as an exception.
class BuggyFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(BuggyTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x21800; }
    unsigned diraLowWaterFids() override { return 100; }
    PiDira* createDira() override { return new (std::nothrow) Buggy(); }
};

const DiraFactoryRegistrant sBuggyRegistrant(NewBuggyFactory);

// What a rider is told when the owner takes the buggy back.
_dataDrivenSysMesgHandle* BuggyRepossessedMessage()
{
    // The function-local static registers the message once, on the first call, and later calls
    // reuse the handle. The placeholder in the text and the argument name in the third string must
    // match the key that repossessedNotice() gives to setArg.
    static _dataDrivenSysMesgHandle* const handle =
        RegisterDataDrivenSysMesg(u"System Message: The $buggyName has been repossessed by its owner.",
                                  u"System Message: The $buggyName has been repossessed by its owner.",
                                  u"buggyName=%s");
    return handle;
}

}  // namespace

PiDiraFactory* NewBuggyFactory()
{
    return new (std::nothrow) BuggyFactory();
}

// Wires the parts to each other before the fields are reset. physics_ and riders_ keep working
// through pointers into this object, so the object has to stay at one address. The riders are the
// first source of controls; controls_ may later point elsewhere or be null, which is why its users
// test it.
Buggy::Buggy()
{
    physics_.setName("Buggy");
    physics_.setControls(this);
    // The cast picks the PiWobPresence base inside this object, whose address can differ from that
    // of the Buggy itself.
    physics_.root()->setPresence(static_cast<PiWobPresence*>(this));
    controls_ = &riders_;
    riders_.setRecordSinks(context_.events(), context_.broadcasts());
    riders_.setPresences(&context_);
    resetFields();
}

// Teardown goes from the outside in. The script request goes first because it holds this object as
// its callback target. The chassis is released while the framework still exists, so that the
// framework can be told to drop it, and physics_ goes last because the input tunnel is stopped
// through its root.
Buggy::~Buggy()
{
    dropScriptRequest();
    releaseViewable();
    releaseChassis();
    setPartsFramework(nullptr);
    unregisterRepossession();
    riders_.stopInputTunnel(physics_.root());
    physics_.setRunMode(RunModeReboot);
}

// Returns the object to its state before any members arrived, and also serves as the last word on
// runMode_, which becomes BuggyFrozen. setRunMode() starts only from that value. setUp_ is not
// cleared here, so the one-time set-up is not repeated after a stop.
void Buggy::resetFields()
{
    runMode_ = BuggyFrozen;
    diraType_ = 0;
    cache_.clear();
    tuning_ = BuggyDefaultTuning();
    lastOccupied_ = 0;
    occupiedKnown_ = false;
    gaugeOn_ = false;
    zoneCheckPosition_ = Triple(0, 0, 6000000.0);
    // The levels go back to 1.0, the value applyPartsLevels() compares against. A framework that
    // reports 1.0 for a level therefore causes no tuning work on the first pass.
    for (double& level : partsLevels_)
        level = 1.0;
    // The script goes with the members; it is asked for again when they come again.
    dropScriptRequest();
    if (scriptRan_ && partsFramework_ != nullptr)
        partsFramework_->onScriptLoaded(false);
    scriptRan_ = false;
    scriptName_ = StringId();
}

void Buggy::dropScriptRequest()
{
    // The field is emptied before the cancel, so a call that comes back into this object meanwhile
    // finds no request to cancel a second time.
    PixTaskRequest* request = scriptRequest_;
    scriptRequest_ = nullptr;
    if (request != nullptr)
        request->cancelRequest();
}

// Starts over with the script the member names, or with the default when the name is null or
// empty. The old request is dropped and the framework told that no script is loaded before the new
// one is asked for, so results of the two do not mix. Each early return leaves scriptRan_ false,
// which keeps applyPartsLevels() and tellFrameworkScript() idle.
void Buggy::scriptMemberChanged()
{
    dropScriptRequest();
    scriptRan_ = false;
    if (partsFramework_ != nullptr)
        partsFramework_->onScriptLoaded(false);
    const WChar* named = cache_.script.filename.chars();
    scriptName_ = GetStringId(named != nullptr && named[0] != 0 ? named : BuggyDefaultScript);
    // Without the script assets the script cannot be had: the defaults and members stay.
    if (environment_ == nullptr || environment_->variable(ScriptAssetManagerEnvName, nullptr) == nullptr)
        return;
    if (scriptEngine_ == nullptr)
        scriptEngine_ = MyFidScriptEngine(environment_, StringId(u"Buggy"));
    if (scriptEngine_ == nullptr)
        return;
    PixTaskRequest* request = scriptEngine_->newGetAndExecuteScriptRequest(scriptName_, this, nullptr);
    if (request == nullptr)
        return;
    // Stored before the start: if the request completes inside startRequest(), the completion
    // handler clears the field, and storing afterwards would bring back a pointer to a finished
    // request.
    scriptRequest_ = request;
    request->startRequest();
}

void Buggy::onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue)
{
    // An answer for another name belongs to a script that has since been replaced. It must touch
    // neither the current request nor the tuning.
    if (name != scriptName_)
        return;
    scriptRequest_ = nullptr;
    readScript();
}

void Buggy::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    if (name != scriptName_)
        return;
    scriptRequest_ = nullptr;
    // The edprop defaults and the members as they came stay in force.
    ZLOG(sLog, 3, u"Buggy %llu: script %s did not run (%s)\n", static_cast<unsigned long long>(doid_),
         name.chars() != nullptr ? name.chars() : u"", text != nullptr ? text : u"");
}

void Buggy::onScriptReload(StringId name, void*, ScriptValue)
{
    // A reload of a script this buggy no longer names is ignored. A matching one reads the whole
    // tuning again, with the present members as the base.
    if (name == scriptName_)
        readScript();
}

// Starts from the members as they stand and lets the script overwrite them. The returned bits say
// which tables the script supplied, and scriptTuned() posts just those.
void Buggy::readScript()
{
    if (scriptEngine_ == nullptr)
        return;
    riders_.readScriptSettings(scriptEngine_);
    BuggyTuning tuning = memberTuning();
    const u32 tables = BuggyReadScriptTuning(scriptEngine_, &tuning);
    scriptTuned(tuning, tables);
    // Set before the framework is told, because tellFrameworkScript() returns at once while this
    // flag is false.
    scriptRan_ = true;
    tellFrameworkScript();
}

// Script, framework and the use of parts can come in any order, so this is called from each place
// where one of them arrives and does nothing until all are there. The engine is handed over before
// the framework hears that the script is loaded.
void Buggy::tellFrameworkScript()
{
    if (partsFramework_ == nullptr || !partsInUse() || !scriptRan_ || scriptEngine_ == nullptr)
        return;
    partsFramework_->setScriptEngine(scriptEngine_);
    partsFramework_->onScriptLoaded(true);
}

// Turns the framework's boost levels into tuning. Only a level that differs from the last one seen
// is applied: if the engine level goes from 1.0 to 1.2, the engine table is posted once, and the
// next step finds 1.2 equal to 1.2 and skips it.
void Buggy::applyPartsLevels()
{
    if (partsFramework_ == nullptr || !scriptRan_ || scriptEngine_ == nullptr)
        return;
    for (u32 i = 0; i < BuggyPartsLevelCount; ++i) {
        const double level = partsFramework_->boostMultiplier(i);
        if (level == partsLevels_[i])
            continue;
        partsLevels_[i] = level;
        // Built anew for each changed level, so a second change in the same pass starts from what
        // scriptTuned() stored for the first and does not undo it.
        BuggyTuning tuning = memberTuning();
        BuggyApplyTuningLevel(scriptEngine_, i, level, &tuning);
        switch (i) {
        case BuggyLevelEngine:
        case BuggyLevelNitro:
            scriptTuned(tuning, BuggyTuningEngine);
            break;
        case BuggyLevelChassis:
            scriptTuned(tuning, BuggyTuningPhysProps);
            break;
        default:
            // The remaining levels touch front and rear wheels together, so both tables are posted
            // even if one of them came out the same.
            scriptTuned(tuning, BuggyTuningFrontWheels | BuggyTuningRearWheels);
            break;
        }
    }
}

// The gate for going operating: all seven members must have arrived, the script member included,
// although the script itself need not have run.
bool Buggy::tuningPresent() const
{
    return cache_.physPropsPresent && cache_.enginePresent && cache_.resPresent && cache_.frontWheelsPresent &&
           cache_.rearWheelsPresent && cache_.uiPresent && cache_.scriptPresent;
}

// One-time set-up, reached from readyToGoOperating() or from a placement, whichever comes first.
// Once the flag is set, later member changes reach the physics through tuningMemberChanged();
// before that they wait here.
void Buggy::setUp()
{
    if (setUp_)
        return;
    setUp_ = true;
    if (!tuning_.hideAntenna)
        antenna_ = std::make_unique<BuggyAntenna>();
    applyTuning();
}

bool Buggy::readyToGoOperating()
{
    if (!tuningPresent())
        return false;
    setUp();
    return true;
}

void Buggy::loadChassis()
{
    const WChar* named = cache_.res.chassis.chars();
    const StringId name = GetStringId(named != nullptr && named[0] != 0 ? named : BuggyDefaultChassis);
    // The same chassis again is a no-op, so a repeated call neither reloads it nor takes it away
    // from the framework.
    if (chassis_.holds(name))
        return;
    // The framework lets go of the old chassis before it goes.
    if (partsFramework_ != nullptr) {
        partsFramework_->setChassisSkeleton(nullptr);
        partsFramework_->setChassisModel(nullptr);
    }
    if (chassis_.load(environment_ != nullptr ? GetSomAssetManager(environment_) : nullptr, name))
        ++edpropChanges_;
}

// The framework is told to forget the skeleton and the model before they are released, as it was
// given pointers to chassis_.
void Buggy::releaseChassis()
{
    if (partsFramework_ != nullptr) {
        partsFramework_->setChassisSkeleton(nullptr);
        partsFramework_->setChassisModel(nullptr);
    }
    chassis_.release();
}

// Called each operating step, because the skeleton may become ready long after the load was asked
// for. It does its work once; after that jointsBound() ends it early.
void Buggy::bindChassis()
{
    if (chassis_.jointsBound() || !chassis_.skeletonReady())
        return;
    chassis_.bindJoints(doid_);
    ++edpropChanges_;
    handChassisToFramework();
}

// The framework can be made before or after the joints are bound. Both paths call this, and the
// later of the two does the handing over.
void Buggy::handChassisToFramework()
{
    if (partsFramework_ == nullptr || !chassis_.jointsBound())
        return;
    partsFramework_->setChassisModel(&chassis_);
    partsFramework_->setChassisSkeleton(&chassis_);
}

// Draws one frame at the step the viewer sees. The order matters: chassisPose() refreshes motion_,
// framePose() then fills the joint arrays, and effects, antenna, body and parts read them. Step 0
// means the buggy is not operating or has nothing to show, and nothing is drawn.
void Buggy::drawFrame(PixRenderer* renderer, double distance)
{
    const u64 step = presenceCurrentStep();
    if (renderer == nullptr || step == 0)
        return;
    renderer->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
    const BuggyPose pose = physics_.poseAt(static_cast<s64>(step));
    const Triple at = pose.balls[BuggyBallChassis];
    FastOri orientation;
    orientation.setRightUpBackward(pose.chassis.right, pose.chassis.up, pose.chassis.back);
    const BuggyChassisPose joints = chassisPose(static_cast<s64>(step), pose);
    PixSom* model = chassis_.model();
    // Without a drawable chassis the buggy is still heard and its gauge still moves. motion_ is
    // already up to date at this point, since chassisPose() ran above, so the sounds can rely on
    // it.
    if (model == nullptr || !chassis_.skeletonReady() || !chassis_.framePose(joints)) {
        frameSounds(static_cast<s64>(step), pose);
        frameGauge(static_cast<s64>(step));
        return;
    }
    const std::vector<Triple>& positions = chassis_.posePositions();
    const std::vector<FastOri>& orientations = chassis_.poseOrientations();
    if (effects_ != nullptr)
        frameEffects(static_cast<s64>(step), pose, orientation);
    frameAntenna(renderer, pose, orientation);
    // Set again here because frameAntenna() may have left the renderer with an unrotated
    // transform. The joint poses are relative to the chassis, so the body needs the chassis
    // position and orientation.
    renderer->setTransform(at, orientation, 1.0);
    if (PixSomRenderable* drawable = model->renderable()) {
        model->requestDetail(distance, 2);
        SomDrawParams params;
        params.distance = distance;
        params.visible = true;
        drawable->renderPosed(renderer, params, positions.data(), orientations.data());
    }
    if (partsInUse() && partsFramework_ != nullptr) {
        // The framework takes position and orientation side by side in one record per joint, while
        // the chassis keeps them in two arrays. PartsPose gets a bare pointer into this vector,
        // which therefore has to outlive the drawParts() call.
        std::vector<PartsPoseEntry> entries(positions.size());
    for (size_t j = 0; j < entries.size(); ++j) {
        entries[j].position = positions[j];
        entries[j].orientation = orientations[j];
    }
    PartsPose parts;
    parts.entries = entries.data();
    parts.count = static_cast<u32>(entries.size());
    // The wheels, the steering wheel, the engine, the antenna, the driver and the passengers.
    static const int kMapped[PartsPoseMapSize] = {
        BuggyJointWheelFrontLeft, BuggyJointWheelFrontRight, BuggyJointWheelRearLeft, BuggyJointWheelRearRight,
        BuggyJointSteeringWheel,  BuggyJointEngine,          BuggyJointAntenna,       BuggyJointDriver,
        BuggyJointPassenger,      BuggyJointPassenger1,      BuggyJointPassenger2,
    };
    for (u32 i = 0; i < PartsPoseMapSize; ++i)
        parts.map[i] = chassis_.joint(kMapped[i]);
    partsFramework_->drawParts(renderer, 0, 0, at, orientation, distance, parts);
    }
    frameSounds(static_cast<s64>(step), pose);
    frameGauge(static_cast<s64>(step));
}

void Buggy::frameGauge(s64 step)
{
    // Seat 0 is the driver's, and any other value means the local user is not driving. Clearing
    // the flag makes the gauge be enabled afresh when the local user next takes the driver's seat.
    if (riders_.localSeatAt(step) != 0) {
        gaugeOn_ = false;
        return;
    }
    auto* gauge = environment_ != nullptr ? static_cast<PixSpeedControlPanelManager*>(
                                                environment_->variable(SpeedControlPanelManagerEnvName, nullptr))
                                          : nullptr;
    if (gauge == nullptr)
        return;
    // Reverse, standing, then one level a speed.
    const u32 speeds = tuning_.ui.numberOfSpeeds;
    static const WChar* const kLabels[SpeedGaugeMaxLevels] = {u"R", u"N", u"1", u"2", u"3",
                                                              u"4", u"5", u"6", u"7", u"8"};
    // Two levels are added to the speeds for R and N. With 3 speeds the count is 5 and the panel
    // shows R, N, 1, 2, 3; larger numbers are cut to SpeedGaugeMaxLevels so that the label array
    // is not overrun.
    const int count = static_cast<int>(std::min<u32>(speeds + 2, SpeedGaugeMaxLevels));
    SpeedControlPanel* panel = gauge->speedControlPanelOfKind(BuggySpeedPanelKind, count, kLabels);
    if (!gaugeOn_) {
        gauge->setSpeedGaugeEnabled(true);
        gaugeOn_ = true;
    }
    gauge->reportPanelLevel(panel, static_cast<int>(BuggyGaugeLevel(controlsAt(step).gasPedal, speeds)));
}

// Keeps what changed between the last drawn step and this one, for wheel turning, lids and jolts.
// The renderer may ask several times for one step, and the early return keeps those calls from
// adding to the wheel spin again or wiping the changes to zero.
void Buggy::updateMotion(s64 step, const BuggyPose& pose)
{
    if (step == motion_.step && !motion_.first)
        return;
    // On the first frame there is nothing to compare with, so the change is zero. Otherwise a
    // wheel at x = 100 would seem to have rolled 100 units from the origin. When it is next seen
    // at 100.5, the change is 0.5.
    auto changed = [this](const Triple& now, const Triple& before) {
        Triple change = now;
        change.addScaled(before, -1.0);
        return motion_.first ? Triple(0, 0, 0) : change;
    };
    // Wheels are numbered front left, front right, rear left, rear right, in step with the balls
    // from BuggyBallFrontLeft on. Index 0 and 1 are thus the front pair, and 1 and 3 the right
    // side.
    for (u32 w = 0; w < 4; ++w) {
        const Triple position = pose.balls[BuggyBallFrontLeft + w];
        const Triple velocity = pose.velocities[BuggyBallFrontLeft + w];
        motion_.wheelMoved[w] = changed(position, motion_.wheelPosition[w]);
        motion_.wheelChange[w] = changed(velocity, motion_.wheelVelocity[w]);
        motion_.wheelPosition[w] = position;
        motion_.wheelVelocity[w] = velocity;
        // The front wheels roll along the steering frame's back axis, the rear ones the chassis'.
        const bool front = w < 2;
        const Triple& back = front ? pose.steering.back : pose.chassis.back;
        const double radius = front ? tuning_.frontWheels.radius : tuning_.rearWheels.radius;
        const BuggyWheelFlags& flags = physics_.wheel(w).flags();
        // The spin adds up from frame to frame. Only the part of the movement along the back axis
        // counts, so a wheel sliding straight sideways gains no turn from it.
        motion_.wheelSpin[w] = BuggyWheelSpin(motion_.wheelSpin[w], Triple::dotProduct(motion_.wheelMoved[w], back),
                                              radius, flags.spinning, flags.locked);
    }
    motion_.chassisChange = changed(pose.velocities[BuggyBallChassis], motion_.chassisVelocity);
    motion_.chassisVelocity = pose.velocities[BuggyBallChassis];
    motion_.step = step;
    motion_.first = false;
}

BuggyChassisPose Buggy::chassisPose(s64 step, const BuggyPose& pose)
{
    // Has to come first: the wheel spin and the chassis change used below are its results for this
    // step.
    updateMotion(step, pose);
    BuggyChassisPose joints;
    const Triple at = pose.balls[BuggyBallChassis];
    const BuggyUiDasp controls = controlsAt(step);
    const double steering = controls.heading * BuggySteeringDegrees;
    const bool framework = partsFramework_ != nullptr;
    for (u32 w = 0; w < 4; ++w) {
        // Each wheel joint sits at its ball, relative to the chassis ball in the chassis axes.
        Triple d = pose.balls[BuggyBallFrontLeft + w];
        d.addScaled(at, -1.0);
        // This is negative while the wheel hangs below the chassis ball. With a height of 0.8 and
        // a wheel 0.75 below, up is -0.75 and the suspension gets 0.05; a wheel exactly 0.8 below
        // gives 0.
        const double up = Triple::dotProduct(d, pose.chassis.up);
        joints.wheels[w] = Triple(Triple::dotProduct(d, pose.chassis.right), up, Triple::dotProduct(d, pose.chassis.back));
        // The chassis ball's height above the wheel is -up.
        const double roll = BuggySuspensionRoll(tuning_.physProps.height + up, w == 1 || w == 3, framework);
        joints.wheelTurns[w] = BuggyWheelTurn(motion_.wheelSpin[w], w < 2 ? steering : 0.0, roll);
    }
    if (pose.engine.engineState == 2)
        joints.engineShake = BuggyEngineShake(step, controls.gasPedal);
    // The steering wheel turns three times as far as the front wheels, which take the plain
    // steering angle above.
    joints.steeringYaw = 3.0 * steering;
    // The lids are driven by the change of chassis velocity along the back axis, so they respond
    // to speeding up and braking rather than to steady speed. A random source set in random_ takes
    // precedence over the shared one.
    const BuggyLids::Values lids = lids_.at(step, Triple::dotProduct(motion_.chassisChange, pose.chassis.back),
                                            random_ ? random_ : std::function<double()>(LxRandom::getRandomDouble));
    joints.hoodPitch = lids.hood;
    // The doors hinge on opposite sides, so equal opening values need opposite signs to swing both
    // of them outwards or inwards.
    joints.doorLeftYaw = -lids.doorLeft;
    joints.doorRightYaw = lids.doorRight;
    return joints;
}

void Buggy::frameAntenna(PixRenderer* renderer, const BuggyPose& pose, const FastOri& orientation)
{
    const int joint = chassis_.joint(BuggyJointAntenna);
    const std::vector<Triple>& positions = chassis_.posePositions();
    const std::vector<FastOri>& orientations = chassis_.poseOrientations();
    // A chassis may lack an antenna joint, which shows as a negative index. The index is also
    // checked against both arrays, since they belong to the pose last made.
    if (antenna_ == nullptr || !chassis_.jointsBound() || joint < 0 || static_cast<size_t>(joint) >= positions.size() ||
        static_cast<size_t>(joint) >= orientations.size())
        return;
    const Triple& at = pose.balls[BuggyBallChassis];
    Triple anchor, direction;
    // The anchor is a point and the direction is not: both are turned by the chassis orientation,
    // but only the anchor is moved by the chassis position. With no rotation, a joint at (0, 1, 0)
    // on a chassis at (10, 5, 0) gives the anchor (10, 6, 0).
    FastOri::apply(positions[static_cast<size_t>(joint)], orientation, &anchor);
    anchor.add(at);
    FastOri::apply(orientations[static_cast<size_t>(joint)].up(), orientation, &direction);
    renderer->setTransform(at, FastOri::identity(), 1.0);
    antenna_->frame(renderer, anchor, direction, at);
}

// Gathers the frame's facts in world terms for the effects. It needs the joint positions of the
// current pose, so it runs only after framePose() has succeeded.
void Buggy::frameEffects(s64 step, const BuggyPose& pose, const FastOri& orientation)
{
    const std::vector<Triple>& positions = chassis_.posePositions();
    const BuggyUiDasp controls = controlsAt(step);
    BuggyEffectsFrame f;
    f.chassis = pose.balls[BuggyBallChassis];
    f.up = pose.chassis.up;
    const int exhausts[2] = {chassis_.joint(BuggyJointExhaust0), chassis_.joint(BuggyJointExhaust1)};
    for (int i = 0; i < 2; ++i) {
        // An exhaust joint the chassis does not have is placed at the local origin, so its effect
        // comes out at the chassis position instead of reading outside the array.
        const Triple local = exhausts[i] >= 0 && static_cast<size_t>(exhausts[i]) < positions.size()
                                 ? positions[static_cast<size_t>(exhausts[i])]
                                 : Triple(0, 0, 0);
        FastOri::apply(local, orientation, &f.exhausts[i]);
        f.exhausts[i].add(f.chassis);
    }
    f.engineState = pose.engine.engineState;
    f.gasPedal = controls.gasPedal;
    f.revolutionRatio = physics_.engine().revolutionRatioAt(step);
    f.nitro = (controls.bits & BuggyBitNitro) != 0;
    // One sliding wheel is enough to set the skid flag.
    for (u32 w = 0; w < 4; ++w)
        f.skid = f.skid || physics_.wheel(w).flags().sliding;
    f.step = step;
    f.back = pose.chassis.back;
    f.rearRadius = tuning_.rearWheels.radius;
    // Rear right, then rear left.
    const u32 rear[2] = {3, 2};
    for (int i = 0; i < 2; ++i) {
        const BuggyWheelFlags& flags = physics_.wheel(rear[i]).flags();
        f.rearWheels[i] = pose.balls[BuggyBallFrontLeft + rear[i]];
        f.rearVelocities[i] = pose.velocities[BuggyBallFrontLeft + rear[i]];
        f.rearTouches[i] = flags.touching;
        f.rearSpins[i] = flags.spinning;
    }
    effects_->frame(f);
}

void Buggy::frameSounds(s64 step, const BuggyPose& pose)
{
    // Worked out outside the sound branch because the force feedback below needs the same wheel
    // data, even when no sound manager was found and sounds_ is null.
    BuggyFrameWheel wheels[4];
    for (u32 w = 0; w < 4; ++w) {
        const BuggyWheelFlags& flags = physics_.wheel(w).flags();
        wheels[w].touches = flags.touching;
        wheels[w].slides = flags.sliding;
        wheels[w].jolt = BuggyWheelJolt(motion_.wheelChange[w], pose.chassis.right, pose.chassis.up, pose.chassis.back);
    }
    const BuggyUiDasp controls = controlsAt(step);
    const double ratio = physics_.engine().revolutionRatioAt(step);
    if (sounds_ != nullptr) {
        BuggySoundFrame f;
        f.chassis = pose.balls[BuggyBallChassis];
        f.presence = pose.presence;
        f.velocity = pose.velocities[BuggyBallChassis];
        f.backSpeed = Triple::dotProduct(f.velocity, pose.chassis.back);
        f.engineState = pose.engine.engineState;
        f.revolutionRatio = ratio;
        f.gasPedal = controls.gasPedal;
        f.nitro = (controls.bits & BuggyBitNitro) != 0;
        f.horn = (controls.bits & BuggyBitHorn) != 0;
        for (u32 w = 0; w < 4; ++w)
            f.wheels[w] = wheels[w];
        sounds_->frame(f);
    }
    // The last argument is true only when the local user sits in the driver's seat. The call is
    // made every frame either way, so the feedback also learns when that stops being so.
    riders_.forceFeedback().frame(wheels, pose.engine.engineState, ratio, riders_.localSeatAt(step) == 0);
}

// Makes the viewer side of the buggy: the helper, the effects and, where there is a sound manager,
// the sounds. A second call while a helper exists does nothing.
void Buggy::makeViewable()
{
    PixViewer* viewer = environment_ != nullptr ? GetViewer(environment_) : nullptr;
    if (viewer == nullptr || viewableHelper_ != nullptr)
        return;
    PoxViewableHelper1* helper = NewPoxViewableHelper1();
    helper->setName(BuggyTypeName);
    helper->setNumSubviewables(11);
    helper->setViewable(&viewable_);
    helper->setViewer(viewer);
    helper->subthob()->setRunMode(RunModeOperating);
    helper->setSubviewableEnabled(0, 1);
    helper->setSubviewableEnabled(10, 1);
    viewableHelper_ = helper;
    // The effects keep the helper pointer and a callback that captures this object.
    // releaseViewable() therefore destroys them before it lets go of the helper.
    effects_ = std::make_unique<BuggyEffects>(helper, environment_, physics_.presenceDirectory(), [this] {
        return random_ ? random_() : LxRandom::getRandomDouble();
    });
    if (PixSoundManager3* manager = GetSoundManager3(environment_))
        sounds_ = std::make_unique<BuggySounds>(manager, [] { return LxRandom::getRandomDouble(); });
    // A fresh history makes the next frame count as the first, so a gap since the last drawing is
    // not taken for one huge movement.
    motion_ = Motion{};
}

void Buggy::releaseViewable()
{
    // Sounds and effects go before the helper, as the effects were built on it. The field is
    // cleared before the helper is frozen and released, so prepareView() and renderView() called
    // from then on return at once.
    sounds_.reset();
    effects_.reset();
    PoxViewableHelper1* helper = viewableHelper_;
    viewableHelper_ = nullptr;
    if (helper == nullptr)
        return;
    helper->subthob()->setRunMode(RunModeFrozen);
    helper->subthob()->releaseSubthob();
}

// Tells the viewer where the buggy is and how large, ahead of renderView(). When no position is
// known for the step, the node keeps the centre and radius it had.
void Buggy::prepareView()
{
    if (viewableHelper_ == nullptr)
        return;
    const u64 step = presenceCurrentStep();
    Triple at;
    double radius = 0.0;
    if (step == 0 || presencePositionAt(step, &at, &radius) != 0)
        return;
    if (ViewerSubviewableDescNode* node = viewableHelper_->subviewable(0)) {
        node->centre = at;
        node->radius = radius;
    }
    if (effects_ != nullptr) {
        const BuggyPose pose = physics_.poseAt(static_cast<s64>(step));
        FastOri orientation;
        orientation.setRightUpBackward(pose.chassis.right, pose.chassis.up, pose.chassis.back);
        double heading = 0.0, pitch = 0.0, roll = 0.0;
        orientation.hpr(&heading, &pitch, &roll);
        effects_->prepare(static_cast<s64>(step), tuning_.physProps.length, at, heading);
    }
}

void Buggy::renderView()
{
    if (viewableHelper_ == nullptr)
        return;
    RenderSettingsBlock block;
    viewableHelper_->renderSettings(&block);
    ViewerSubviewableDescNode* node = viewableHelper_->subviewable(0);
    drawFrame(block.rendererHandle, node != nullptr ? node->distance : 0.0);
}

// Any mode other than BuggyOperating is a full stop: view, chassis, seats and members are all
// given up and the object ends in BuggyFrozen. Starting works only from BuggyFrozen and only with
// all tuning members present; otherwise the call has no effect and has to be made again later.
void Buggy::setRunMode(int mode)
{
    if (mode != BuggyOperating) {
        unregisterRepossession();
        releaseViewable();
        releaseChassis();
        riders_.setOperating(false);
        riders_.stopInputTunnel(physics_.root());
        resetFields();
        physics_.setRunMode(RunModeReboot);
        context_.setOperating(false);
        if (partsFramework_ != nullptr)
            partsFramework_->setRunMode(RunModeFrozen);
        return;
    }
    if (runMode_ != BuggyFrozen || !readyToGoOperating())
        return;
    physics_.setDiraType(diraType_);
    // The context and the physics are started before the input tunnel, which is attached to the
    // physics root. runMode_ is set before the view and chassis are made, because the step
    // functions answer 0 while the mode is not operating.
    context_.setOperating(true);
    physics_.setRunMode(RunModeOperating);
    riders_.startInputTunnel(physics_.root(), worldStep());
    runMode_ = BuggyOperating;
    makeViewable();
    loadChassis();
    riders_.setOperating(true);
    // A framework made before the start is switched on here. One made later takes its mode from
    // runMode_ in makePartsFramework().
    if (partsFramework_ != nullptr)
        partsFramework_->setRunMode(RunModeOperating);
    registerRepossession();
}

// Registers a command under this object's doid, so that a repossession can be told to the riders.
// The manager is kept beside the command because the command has to be withdrawn from the same
// one, even if the environment changes in between.
void Buggy::registerRepossession()
{
    if (repossessionCommand_ != nullptr || environment_ == nullptr)
        return;
    repossessionXml_ = GetVersionedXmlServiceMan(environment_);
    if (repossessionXml_ == nullptr)
        return;
    static const StringId command(u"onRepossession");
    repossessionCommand_ = repossessionXml_->registerCommand(this, false, command, doid_);
}

void Buggy::unregisterRepossession()
{
    if (repossessionCommand_ != nullptr && repossessionXml_ != nullptr)
        repossessionXml_->unregisterCommand(repossessionCommand_);
    repossessionCommand_ = nullptr;
    repossessionXml_ = nullptr;
}

void Buggy::requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                           u64, PoxHttpQuery*)
{
    // The riders are told first, then the request is answered without any data, so it is completed
    // even if nobody was aboard or the message could not be sent.
    repossessedNotice();
    if (manager != nullptr)
        manager->onRequestedXmlDataReady(request, nullptr);
}

// Sends the notice to each occupied seat, looked up at the current world step. Empty seats answer
// 0 and are skipped, and every rider gets a formatter of its own, so failing to get one for a seat
// does not stop the others.
void Buggy::repossessedNotice()
{
    PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    _dataDrivenSysMesgHandle* handle = BuggyRepossessedMessage();
    if (sender == nullptr || handle == nullptr)
        return;
    const s64 now = worldStep();
    const Name buggyName = name();
    for (int seat = 0; seat < BuggySeatCount; ++seat) {
        const u64 rider = riders_.riderAt(seat, now);
        if (rider == 0)
            continue;
        DataDrivenFormatter* formatter = sender->messageBodyFormatter(handle);
        if (formatter == nullptr)
            continue;
        formatter->setArg(u"buggyName", buggyName.text());
        sender->sendDataDrivenSysMesg(handle, formatter, rider, doid_, SysMesgMessageTypeInformation);
    }
}

void Buggy::retrieveParameters(int* rewardNumber, int* multiplier)
{
    // The id is looked up on the first call and kept in the static for all buggies.
    static const u32 idleReward =
        SharedSkillRewardId(u"Zaruv idle return to inventory (minutes)", SkillRewardReturnTypeInteger);
    *rewardNumber = static_cast<int>(idleReward);
    *multiplier = 1800;
}

// Answers true while there is no step to judge by, and after that as long as the buggy stands in a
// zone its owner may manipulate. The name is filled in on either path when the caller asks for it.
bool Buggy::postpone(s64*, StringId* objectName)
{
    if (objectName != nullptr)
        *objectName = GetStringId(name().text());
    const u64 step = presenceCurrentStep();
    if (step == 0)
        return true;
    Triple at;
    double radius = 0.0;
    presencePositionAt(step, &at, &radius);
    return ownersZoneAt(at);
}

// A missing environment, zone manager or zone all count as not being in the owner's zone.
bool Buggy::ownersZoneAt(const Triple& position)
{
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    auto* zone = zones != nullptr ? static_cast<PixActivityZone*>(zones->interfaceAt(position, "PixActivityZone"))
                                  : nullptr;
    return zone != nullptr && zone->canManipulate(cache_.dStatic.ownerDoid);
}

// Takes over the given framework and releases the one held before. The test for the same pointer
// matters: without it, setting the current framework again would release the one still in use.
void Buggy::setPartsFramework(PartsFramework* framework)
{
    if (partsFramework_ == framework)
        return;
    PartsFramework* previous = partsFramework_;
    partsFramework_ = framework;
    if (previous != nullptr)
        previous->releaseFramework();
    tellFrameworkScript();
    handChassisToFramework();
}

// Returns the framework, making it on first need. It gets its owner, record prefix, environment
// and ids before the script and the chassis are handed over, since those two steps work through
// the stored pointer and may set off loading.
PartsFramework* Buggy::makePartsFramework()
{
    if (partsFramework_ != nullptr)
        return partsFramework_;
    PartsFramework* framework = NewPartsFramework();
    framework->setOwner(cache_.dStatic.ownerDoid);
    framework->setRecordCodePrefix(BuggyPartsRecordCode);
    framework->setEnvironment(environment_);
    framework->setDoid(doid_);
    framework->setDiraType(diraType_);
    if (runMode_ == BuggyOperating)
        framework->setRunMode(RunModeOperating);
    partsFramework_ = framework;
    tellFrameworkScript();
    handChassisToFramework();
    return framework;
}

// Switching parts off leaves the framework in place; drawFrame() and getInterface() check
// partsInUse() themselves and pass over it. Switching them on makes a framework or, if one exists
// without its chassis loaded, tells it about the script again.
void Buggy::usePartsChanged()
{
    if (!partsInUse())
        return;
    if (partsFramework_ == nullptr)
        makePartsFramework();
    else if (!partsFramework_->chassisLoaded())
        tellFrameworkScript();
}

void Buggy::ownerChanged()
{
    if (partsFramework_ != nullptr)
        partsFramework_->setOwner(cache_.dStatic.ownerDoid);
}

// Finds the part that answers for an interface. Each result is cast to the exact interface before
// it becomes a void pointer, because the caller can only cast back to that type, and the bases of
// this object lie at different addresses.
void* Buggy::getInterface(const StringId& name, int index)
{
    if (InterfaceQueryMatches<PiPartsFramework>(name, index))
        return partsInUse() && partsFramework_ != nullptr ? partsFramework_->partsFramework() : nullptr;
    if (InterfaceQueryMatches<PiDira>(name, index))
        return static_cast<PiDira*>(this);
    if (InterfaceQueryMatches<PixEditableObject>(name, index))
        return static_cast<PixEditableObject*>(&editable_);
    if (InterfaceQueryMatches<PixViewable>(name, index))
        return static_cast<PixViewable*>(&viewable_);
    if (InterfaceQueryMatches<PiWobPresence>(name, index))
        return static_cast<PiWobPresence*>(this);
    if (InterfaceQueryMatches<PixWobAutoRepossessable>(name, index))
        return static_cast<PixWobAutoRepossessable*>(this);
    if (InterfaceQueryMatches<PiWobInteractable>(name, index))
        return static_cast<PiWobInteractable*>(&interactions_);
    if (InterfaceQueryMatches<PixWobClickable>(name, index))
        return static_cast<PixWobClickable*>(this);
    if (InterfaceQueryMatches<PixRovivStateMan>(name, index))
        return physics_.root()->stateMan();
    if (InterfaceQueryMatches<PixGameKitVehicleControls>(name, index))
        return static_cast<PixGameKitVehicleControls*>(this);
    if (InterfaceQueryMatches<PixRovivCollTester>(name, index))
        return static_cast<PixRovivCollTester*>(&collisions_);
    if (InterfaceQueryMatches<PixRovivTargetTester>(name, index))
        return static_cast<PixRovivTargetTester*>(&collisions_);
    if (InterfaceQueryMatches<PixRovivCollidingActor>(name, index))
        return static_cast<PixRovivCollidingActor*>(&collisions_);
    // The seats by index: 0 the driver's, 1 to 3 the passengers'; -1 is taken as the driver's.
    if (name == InterfaceStringId<PiWobSeat>()) {
        const int seat = index < 0 ? 0 : index;
        // An index past the last seat gives null, as does a seat whose helper has not been made.
        // With index -1 the seat becomes 0, and with 2 it is the second passenger's.
        DswobSeatHelper* helper = seat < BuggySeatCount ? riders_.seatHelper(seat) : nullptr;
        return helper != nullptr ? static_cast<PiWobSeat*>(helper->seat()) : nullptr;
    }
    return nullptr;
}

// The id is kept here and copied to every part that carries one. The tunnel and the framework may
// not exist yet; a framework made later reads doid_ in makePartsFramework().
void Buggy::setDoid(u64 doid)
{
    doid_ = doid;
    context_.setDoid(doid);
    physics_.setDoid(doid);
    collisions_.setDoid(doid);
    if (PixSubthob* tunnel = riders_.inputTunnelPart())
        tunnel->setDoid(doid);
    if (partsFramework_ != nullptr)
        partsFramework_->setDoid(doid);
}

void Buggy::setDiraType(u32 type)
{
    diraType_ = type;
    physics_.setDiraType(type);
    riders_.setDiraType(type);
    if (PixSubthob* tunnel = riders_.inputTunnelPart())
        tunnel->setDiraType(type);
    if (partsFramework_ != nullptr)
        partsFramework_->setDiraType(type);
}

// Passes the environment to all parts. Seats are made here because they need the world clock,
// which comes from the environment. A null environment is accepted, and then the presence
// directory and the seats are left as they were.
void Buggy::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    context_.setEnvironment(environment);
    physics_.setEnvironment(environment);
    if (PixSubthob* tunnel = riders_.inputTunnelPart())
        tunnel->setEnvironment(environment);
    // The world's directory, where the environment publishes one (the host may give another).
    if (PixWobPresenceDirectory* directory = environment != nullptr ? GetWobPresenceDirectory(environment) : nullptr)
        physics_.setPresenceDirectory(directory);
    if (partsFramework_ != nullptr)
        partsFramework_->setEnvironment(environment);
    if (environment != nullptr)
        riders_.makeSeats(GetWobClock(environment));
}

// Gives 0 when there is no environment or clock, so callers can use the result without a check of
// their own.
s64 Buggy::worldStep()
{
    WobClock* clock =
        environment_ ? GetWobClock(environment_) : nullptr;
    return clock ? clock->currentStepNumber : 0;
}

unsigned Buggy::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    if (!buffer || size <= 0)
        return 0;
    // The text is ended before anything can fail, so a caller who ignores the result of 0 still
    // reads an empty string and not old contents.
    buffer[0] = '\0';
    if (!state)
        return 0;
    BuggyDasp record{};
    unsigned used = 0;
    if (BuggyDaspDemarshal(state, 0, state->length(), &record, &used) != Ok)
        return 0;
    const int n = BuggyDaspPrettyPrintToBuffer(buffer, static_cast<unsigned>(size), &record);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

unsigned Buggy::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    return BuggyDasp::daspPrettyParse(&state, text, static_cast<unsigned>(length));
}

Name Buggy::name()
{
    if (!cache_.namePresent || !cache_.name.name.chars())
        return Name();
    return Name(cache_.name.name.chars());
}

// Decides whether the buggy deserves full simulation. It does while a seat is in use or the
// driver's seat state is not 0, and for BuggyActiveAfterOccupied steps after that. If occupied
// last at step 1000 with a window of 300, it is active up to step 1299 and idle at 1300. The first
// look at an empty buggy starts the window but answers false itself.
bool Buggy::activeAt(s64 step)
{
    if (step == 0)
        return false;
    if (riders_.anySeatInUseAt(step) || (controls_ && controls_->driverSeatStateAt(step) != 0)) {
        lastOccupied_ = step;
        occupiedKnown_ = true;
        return true;
    }
    if (occupiedKnown_)
        return step - lastOccupied_ < BuggyActiveAfterOccupied;
    lastOccupied_ = step;
    occupiedKnown_ = true;
    return false;
}

// One turn of the object. Members that arrived are announced first, and a pending placement is
// applied before the physics moves, so both count in this same step. Changes posted along the way
// leave with the flush at the end.
int Buggy::step()
{
    cache_.notify(&stateUser_);
    if (runMode_ == BuggyOperating) {
        applyPlacement();
        const s64 s = worldStep();
        riders_.stepHelpers(s);
        const bool active = activeAt(viewStep());
        // An idle buggy is simulated on one step in 16. Mixing in the doid spreads the buggies
        // over different steps: with low bits 5, the matching steps are 5, 21, 37 and so on. The
        // seats below are still stepped every time.
        if (active || ((static_cast<u64>(s) ^ doid_) & 15u) == 0) {
            ++partSteps_;
            physics_.step();
            riders_.stepInputTunnel();
            if (partsFramework_ != nullptr)
                partsFramework_->step();
        }
        // The same scheme with five bits, so the zone is looked up once in 32 steps. The position
        // given to the framework further down is the one from that lookup and may be some steps
        // old.
        if (((static_cast<u64>(s) ^ doid_) & 31u) == 0)
            checkOwnerZone(s);
        riders_.stepSeats();
        bindChassis();
        if (diraType_ == 1)
            applyPartsLevels();
        if (partsFramework_ != nullptr)
            partsFramework_->setPosition(zoneCheckPosition_);
    }
    // Stands outside the operating branch, so posted members are also sent while the buggy is
    // frozen. Only an object whose dira type is 1 with a sink to write to sends them.
    if (diraType_ == 1 && stateSink_)
        cache_.flush(stateSink_, &stateUser_, 0);
    return 1;
}

// Takes in one state record. True means the buffer has been used up and deleted here; false means
// it could not be read and still belongs to the caller. Stored members take effect when step()
// next calls notify().
bool Buggy::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    BuggyDasp record{};
    unsigned used = 0;
    if (!buffer || BuggyDaspDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    if (record.code == 2 && runMode_ == BuggyOperating)
        ZLOG(sLog, 5, u"Buggy %llu: rx local dasp at %llu\n", static_cast<unsigned long long>(doid_),
             static_cast<unsigned long long>(record.local.step));
    // The parts framework's items make it on their first arrival; the other helpers' members have
    // no helper here yet: dropped.
    if (record.code == BuggyPartsRecordCode)
        makePartsFramework()->applyDaspRecord(record.parts);
    else if (record.code < 128)
        cache_.store(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

// Takes in one event. The riders are asked first, and what they accept goes no further. As in
// takeDasp(), true means the buffer is gone, even for an event that had no effect, such as a lock
// request from somebody other than the owner.
bool Buggy::takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length)
{
    BuggyDeve record{};
    unsigned used = 0;
    if (!buffer || BuggyDeveDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    if (riders_.takeDeve(sender, record)) {
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    if (record.code == 16) {
        // The event carries a shortened step number, which is completed with the help of the
        // current world step.
        const s64 at = BuggyWidenStep(record.getOff.thrownStep, worldStep());
        if (diraType_ == 1)
            riders_.passOnGetOff(record.getOff, at);
    }
    if (record.code == BuggyPartsRecordCode && partsFramework_ != nullptr)
        partsFramework_->applyDeveRecord(sender, record.parts);
    // A lock request counts only from the owner.
    if (record.code == 33 && diraType_ == 1 && sender != 0 && sender == cache_.dStatic.ownerDoid) {
        cache_.physProps.isLocked = record.isLocked.isLocked;
        cache_.postPhysProps(&stateUser_, 1);
        cache_.postUi(&stateUser_, 1);
    }
    buffer->deleteMe(TBUF_HERE);
    return true;
}

bool Buggy::takeDanim(PoTbuf* buffer, u32 offset, u32 length)
{
    BuggyDanim record{};
    unsigned used = 0;
    if (!buffer || BuggyDanimDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    if (record.code == 32)
        riders_.releaseAt(static_cast<int>(record.getOff.seat), BuggyWidenStep(record.getOff.thrownStep, worldStep()));
    else
        riders_.takeDanim(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

// Stores a script's or a parts level's result. For each table named in the bits, tuning_ and
// cache_ are written together and the member is posted, so later readers of either see the same
// values. The pose, class and antenna settings have no bit and are copied on every call. The
// physics is not touched here; applyTuning() does that.
void Buggy::scriptTuned(const BuggyTuning& tuning, u32 tables)
{
    tuning_.animBuggyPose = tuning.animBuggyPose;
    tuning_.vehicleClass = tuning.vehicleClass;
    tuning_.hideAntenna = tuning.hideAntenna;
    if (tuning_.hideAntenna)
        antenna_.reset();
    if (tables & BuggyTuningPhysProps) {
        tuning_.physProps = tuning.physProps;
        cache_.physProps = tuning.physProps;
        cache_.postPhysProps(&stateUser_, 1);
    }
    if (tables & BuggyTuningEngine) {
        tuning_.engine = tuning.engine;
        cache_.engine = tuning.engine;
        cache_.postEngine(&stateUser_, 1);
    }
    if (tables & BuggyTuningFrontWheels) {
        tuning_.frontWheels = tuning.frontWheels;
        cache_.frontWheels = tuning.frontWheels;
        cache_.postFrontWheels(&stateUser_, 1);
    }
    if (tables & BuggyTuningRearWheels) {
        tuning_.rearWheels = tuning.rearWheels;
        cache_.rearWheels = tuning.rearWheels;
        cache_.postRearWheels(&stateUser_, 1);
    }
    if (tables & BuggyTuningUi) {
        tuning_.ui = tuning.ui;
        cache_.ui = tuning.ui;
        cache_.postUi(&stateUser_, 1);
    }
}

// The tuning in force: each member that has arrived replaces its table, and the rest keep what
// tuning_ holds, which is the default or an earlier script's value.
BuggyTuning Buggy::memberTuning() const
{
    BuggyTuning tuning = tuning_;
    if (cache_.physPropsPresent)
        tuning.physProps = cache_.physProps;
    if (cache_.enginePresent)
        tuning.engine = cache_.engine;
    if (cache_.frontWheelsPresent)
        tuning.frontWheels = cache_.frontWheels;
    if (cache_.rearWheelsPresent)
        tuning.rearWheels = cache_.rearWheels;
    if (cache_.uiPresent)
        tuning.ui = cache_.ui;
    return tuning;
}

void Buggy::applyTuning()
{
    tuning_ = memberTuning();
    physics_.setTuning(tuning_);
    // Without the physics member there is no periodic reset, and step 0 is passed for it.
    physics_.setPeriodicReset(cache_.physPropsPresent ? cache_.physProps.resetStep : 0,
                              Triple(cache_.physProps.resetPos.xPos, cache_.physProps.resetPos.yPos,
                                     cache_.physProps.resetPos.zPos));
}

// Before the set-up there is nothing to do, because setUp() will gather all the members at once.
void Buggy::tuningMemberChanged()
{
    if (setUp_)
        applyTuning();
}

// Places the buggy as the given mode says. Modes 0 and 1 put it at the position, and mode 3 puts
// it at the origin. Mode 2 is handled as 3. An unknown mode returns false and changes nothing.
bool Buggy::setEdpropPosOrDel(const EdpropPosOrDel& position)
{
    u32 mode = position.posMode;
    if (mode == 2) {
        ZLOG(sLog, 4, u"The buggy does not support being carriedAndOut. It is assuming carriedAndHidden.");
        mode = 3;
    }
    const s64 latest = worldStep();
    switch (mode) {
    case 0:
    case 1: {
        setUp();
        BuggyFrame frame;
        // A running buggy keeps the direction it faces and only moves. One that is not running
        // gets the default frame, since it has no current pose worth keeping.
        if (runMode_ == BuggyOperating)
            frame = physics_.poseAt(latest).chassis;
        physics_.resetAt(latest, position.position, frame);
        // Controls from before the move are cleared at the same step, so old steering or throttle
        // does not carry on from the new place.
        riders_.resetControlsAt(latest);
        placedAs_ = position;
        return true;
    }
    case 3:
        setUp();
        physics_.resetAt(latest, Triple(0, 0, 0), BuggyFrame());
        riders_.resetControlsAt(latest);
        placedAs_ = position;
        // Needed for a mode that came in as 2: the copied record still says 2, while the buggy was
        // handled as 3, and edpropPosOrDel() decides by this value.
        placedAs_.posMode = 3;
        return true;
    default:
        ZLOG(sLog, 4, u"Buggy::setEdpropPosOrDel: doid %llu, bad posMode %d\n", static_cast<unsigned long long>(doid_),
             static_cast<int>(position.posMode));
        return false;
    }
}

EdpropPosOrDel Buggy::edpropPosOrDel()
{
    EdpropPosOrDel out = placedAs_;
    // For mode 3 the recorded position is returned as it came, because the physics sits at the
    // origin then. In the other modes the buggy may have driven away, so its present position
    // replaces the recorded one.
    if (out.posMode != 3)
        out.position = presencePosition();
    return out;
}

BuggyUiDasp Buggy::controlsAt(s64 step)
{
    // With no source of controls an all-zero record is used, so drawing and physics go on as if
    // nothing were pressed.
    return controls_ ? controls_->controlsAt(step) : BuggyUiDasp{};
}

u32 Buggy::driverSeatStateAt(s64 step)
{
    return controls_ ? controls_->driverSeatStateAt(step) : 0;
}

bool Buggy::heldAt(s64 step)
{
    if (holdWindowAt(step))
        return true;
    // The riders are not asked here. Only another source of controls, set in their place, can add
    // a hold to the window tested above.
    return controls_ && controls_ != &riders_ && controls_->heldAt(step);
}

void Buggy::setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep)
{
    holdFrom_ = fromStep;
    holdUntil_ = untilStep;
}

void Buggy::setVehicleStepRange(u64 fromStep, u64 untilStep)
{
    noBoardingFrom_ = fromStep;
    noBoardingUntil_ = untilStep;
}

u64 Buggy::vehicleDriver(u64 step)
{
    return riders_.riderAt(0, static_cast<s64>(step));
}

u64 Buggy::vehicleOwner(u64 step)
{
    (void)step;
    return cache_.dStatic.ownerDoid;
}

StringId Buggy::getVehicleClassIndex()
{
    // Widens the class name one character at a time. The temporary string lives until the end of
    // the whole return expression, so its characters are still valid while GetStringId() reads
    // them; storing the pointer in a variable first would leave it dangling.
    return GetStringId(reinterpret_cast<const WChar*>(std::u16string(tuning_.vehicleClass.begin(),
                                                                     tuning_.vehicleClass.end())
                                                          .c_str()));
}

// Only notes the request, and applyPlacement() carries it out from step(). A second call before
// that replaces the first.
void Buggy::setVehiclePosOri(u64 step, const Triple& position, const FastOri& orientation)
{
    placementPending_ = true;
    placementStep_ = static_cast<s64>(step);
    placementPosition_ = position;
    placementOri_ = orientation;
}

void Buggy::applyPlacement()
{
    if (!placementPending_)
        return;
    WobClock* clock =
        environment_ ? GetWobClock(environment_) : nullptr;
    if (!clock)
        return;
    const s64 now = clock->currentStepNumber;
    // The physics is reset only at a step inside the clock's state window. With the clock at 1000
    // and bounds of -60 and 10, steps 940 to 1010 are accepted. A placement meant for step 1020
    // stays pending and is tried again on later steps until the window reaches it.
    if (placementStep_ < now + clock->stateWindowLow || placementStep_ > now + clock->stateWindowHigh)
        return;
    BuggyFrame frame;
    frame.right = placementOri_.right();
    frame.up = placementOri_.up();
    frame.back = placementOri_.back();
    physics_.resetAt(placementStep_, placementPosition_, frame);
    placementPending_ = false;
    teleported_ = static_cast<u64>(placementStep_);
}

// Refreshes the position that step() passes to the parts framework, and then the zone answer.
// Without a zone manager ownerZone_ keeps its last value, while the position is updated all the
// same.
void Buggy::checkOwnerZone(s64 step)
{
    double radius = 0.0;
    presencePositionAt(static_cast<u64>(step), &zoneCheckPosition_, &radius);
    if (environment_ != nullptr && GetZoneMan(environment_) != nullptr)
        ownerZone_ = ownersZoneAt(zoneCheckPosition_);
}

// Changes nothing locally. The request goes out as an event, and the object that takes it checks
// in takeDeve() that the sender is the owner before it sets the member.
void Buggy::requestLock(bool lock)
{
    BuggyDeve r{};
    r.code = 33;
    r.isLocked.isLocked = lock ? 1 : 0;
    riders_.sendEvent(r);
}

s64 Buggy::viewStep()
{
    return runMode_ == BuggyOperating ? physics_.root()->viewStep() : 0;
}

u64 Buggy::presenceCurrentStep()
{
    if (runMode_ != BuggyOperating)
        return 0;
    const s64 step = physics_.root()->visiblePresentationStep();
    // Negative steps become 0 before the conversion; -1 would otherwise turn into a huge unsigned
    // step instead of meaning that there is none.
    return step > 0 ? static_cast<u64>(step) : 0;
}

// Returns 0 on success and 1 when there is no state for the step. The outputs are written either
// way, with zeros on failure, so callers must look at the result to tell a failure from a buggy at
// the origin. The radius is half the body length: a length of 5 gives 2.5.
int Buggy::presencePositionAt(u64 step, Triple* position, double* radius)
{
    const s64 at = static_cast<s64>(step);
    if (step == 0 || physics_.ball(BuggyBallChassis)->stateAtIfPresent(at) == nullptr) {
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    *position = physics_.poseAt(at).presence;
    *radius = tuning_.physProps.length * 0.5;
    return 0;
}

// Follows the same rule as presencePositionAt(): 1 means no state for that step, and the identity
// is written so that the output can still be used.
int Buggy::presenceOrientationAt(u64 step, FastOri* orientation)
{
    const s64 at = static_cast<s64>(step);
    if (step == 0 || physics_.ball(BuggyBallChassis)->stateAtIfPresent(at) == nullptr) {
        *orientation = FastOri::identity();
        return 1;
    }
    const BuggyFrame frame = physics_.poseAt(at).chassis;
    orientation->setRightUpBackward(frame.right, frame.up, frame.back);
    return 0;
}

Triple Buggy::presencePosition()
{
    Triple position(0, 0, 0);
    double radius = 0.0;
    presencePositionAt(presenceCurrentStep(), &position, &radius);
    return position;
}

// Tests the line from a to b against the bounding sphere rather than the body's shape, so a click
// close beside the buggy can count as a hit. On a miss the caller's point is left untouched, and
// it may be null if only the answer is wanted.
bool Buggy::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    Triple centre;
    double radius = 0.0;
    if (presencePositionAt(presenceCurrentStep(), &centre, &radius) != 0)
        return false;
    Triple hit;
    if (!MathLineIntersectsOrContainedBySphere(a, b, centre, radius, &hit))
        return false;
    if (point != nullptr)
        *point = hit;
    return true;
}

bool Buggy::carriedAt(s64 step)
{
    return controls_ && controls_->carriedAt(step);
}

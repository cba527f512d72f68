/*
 * Runs the ball's physics step in two stages: it first applies the step's messages to the
 * replicated state, then, if the ball is free and launched, adds up the forces and sets the next
 * pose. The replicated state and the tuning live with the helper, and this class holds only a
 * pointer to the tuning. setHelper has to come before the other calls, and step() does nothing
 * until initialize() has found the tuning.
 */
#include "Hoverball/HoverballSimulator.h"

#include "Animob/AnimobSimulator.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivContact.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Hoverball");

unsigned long long Id(u64 doid) { return doid; }

}  // namespace

void HoverballSimulator::preinitialize()
{
    // Grab mode 2, mass physics, ball mode 0 and orientation mode 0, as the root's own codes.
    helper_->setSteppingMode(2);
    helper_->enableRootOption(1);
    helper_->setPhysicsMode(3);
    helper_->setSecondaryMode(4);
    HoverballSimState initial;
    std::memset(static_cast<void*>(&initial), 0, sizeof initial);
    // Set after the memset, which wiped the default of 1. The memset gives the record's padding
    // known bytes too.
    initial.launchState = HoverballNotLaunched;
    if (PixMarshaller* m = NewHoverballStateMarshaller()) {
        formats_[0] = m;
        helper_->declareSimulatorState(m, &initial);
    }
    for (u32 code = 0; code < 3; ++code)
        if (PixMarshaller* m = NewHoverballMessageMarshaller(code)) {
            formats_[code + 1] = m;
            helper_->registerRootItem(code, m);
        }
}

HoverballSimulator::~HoverballSimulator()
{
    // When the helper releases the formats itself, deleting them here as well would free them
    // twice.
    if (!ownsFormats_) return;
    for (PixMarshaller* m : formats_)
        if (m != nullptr) m->deleteMe();
}

void HoverballSimulator::initialize()
{
    HoverballTuning t;
    t.rootBall = static_cast<s32>(helper_->ballByName(u"root"));
    // Each default doubles as the fallback, so a key missing from the configuration leaves its
    // field as it was.
    t.antiGravityForce = helper_->configDouble(u"antiGravityForce", t.antiGravityForce);
    t.throwForceMin = helper_->configDouble(u"throwForceMin", t.throwForceMin);
    t.throwForceMax = helper_->configDouble(u"throwForceMax", t.throwForceMax);
    t.trackingSpringConstant = helper_->configDouble(u"trackingSpringConstant", t.trackingSpringConstant);
    t.trackingSpringLength = helper_->configDouble(u"trackingSpringLength", t.trackingSpringLength);
    t.groundSpringConstant = helper_->configDouble(u"groundSpringConstant", t.groundSpringConstant);
    t.groundSpringLength = helper_->configDouble(u"groundSpringLength", t.groundSpringLength);
    helper_->setProductConfig(&t, sizeof t);
    u32 length = 0;
    // t ends with this call, so tuning_ has to point at the block the helper keeps. A missing
    // block or one of another size leaves it null.
    const void* kept = helper_->productConfig(&length);
    tuning_ = kept && length == sizeof(HoverballTuning) ? static_cast<const HoverballTuning*>(kept) : nullptr;
}

void HoverballSimulator::step()
{
    auto* state = static_cast<HoverballSimState*>(helper_->simulatorState());
    if (!state || !tuning_)
        return;
    const u64 self = helper_->contentId();
    bool kick = false;
    double pitch = 0.0, heading = 0.0, force = 0.0;
    const u32 count = messages_ ? messages_->messageCount() : 0;
    for (u32 i = 0; i < count; ++i) {
        const AnimobObjectMessage* m = messages_->message(i);
        if (!m)
            continue;
        switch (m->type) {
        case HoverballThrowMessage:
            helper_->grabCommand(0, false);
            break;
        case HoverballLaunchMessage: {
            HoverballLaunch launch;
            std::memcpy(static_cast<void*>(&launch), m->body, sizeof launch);
            state->throwerDoid = launch.thrower;
            state->launchState = HoverballLaunched;
            pitch = launch.pitch;
            heading = launch.heading;
            force = HoverballKickForce(*tuning_, launch.windup);
            kick = true;
            ZLOG(sLog, 3, u"%llu Simulator got launch params: pitch %1.2f, heading %1.2f, windup %d\n", Id(self), pitch,
                 heading, static_cast<s32>(launch.windup));
            break;
        }
        case HoverballCatcherMessage: {
            HoverballCatcher catcher;
            std::memcpy(&catcher, m->body, sizeof catcher);
            ZLOG(sLog, 3, u"%llu Simulator got new catcher doid: %llu\n", Id(self), Id(catcher.catcher));
            // The doid goes over as its low and high halves: 0x100000009 becomes 9 and 1. The null
            // doid passes 0 instead of 1 as the third argument.
            helper_->setFocus(static_cast<u32>(catcher.catcher), static_cast<u32>(catcher.catcher >> 32),
                              catcher.catcher != 0 ? 1 : 0, 1800);
            break;
        }
        default:
            ZLOG(sLog, 3, u"%llu HoverSimulator got unexpected message %d\n", Id(self), static_cast<s32>(m->type));
            break;
        }
    }

    // Messages have been handled by now, so a launch that arrives while the ball is held still
    // changes the state. Its kick is lost, because kick lives only for this step.
    if (helper_->attachmentStatus() != 1 || helper_->attachedDoid() != 0 || state->launchState != HoverballLaunched ||
        !helper_->trackedBallActive())
        return;
    const RovivBallContactState* live = helper_->ballContactState(static_cast<u32>(tuning_->rootBall));
    if (!live)
        return;
    auto* ball = const_cast<RovivBallContactState*>(live);
    if (kick)
        applyKick(ball, pitch, heading, force);
    applyForces(*state, ball);
    helper_->applyMassPhysics();

    // Ten degrees about the local up a step, in the signed 32-bit arithmetic of the step number.
    const s32 s = static_cast<s32>(static_cast<u32>(helper_->currentStep()));
    // Multiplied as unsigned because signed overflow is undefined. Step 40 gives 400 % 360 = 40; a
    // product that wraps below zero gives a negative angle.
    const s32 angle = static_cast<s32>(static_cast<u32>(s) * 10u) % 360;
    Triple position;
    helper_->ballPositionVelocity(static_cast<u32>(tuning_->rootBall), &position, nullptr);
    const FastOri frame = helper_->compassFourth(position);
    FastOri orientation = FastOri::identity();
    orientation.yaw(angle);
    FastOri::apply(orientation, frame, &orientation);
    helper_->setNextPose(position, orientation);
}

void HoverballSimulator::applyKick(RovivBallContactState* ball, double pitch, double heading, double force)
{
    // The angles are relative to the local frame at the ball, as the interactable's aim() measured
    // them, so this frame turns them back into world space. Forward is -Z: with an identity frame,
    // zero angles and force 15000 the ball gets (0, 0, -15000).
    const FastOri frame = helper_->compassFourth(ball->positionBefore);
    FastOri aim = FastOri::identity();
    aim.setHpr(heading, pitch, 0);
    FastOri::apply(aim, frame, &aim);
    Triple d;
    FastOri::apply(Triple(0, 0, -1), aim, &d);
    ball->force.addScaled(d, force);
    ZLOG(sLog, 3, u"%llu Simulator imparting one-time energy kick for muzzle velocity\n", Id(helper_->contentId()));
}

void HoverballSimulator::applyForces(const HoverballSimState& state, RovivBallContactState* ball)
{
    const Triple position = ball->positionBefore;
    RovivApplyMediumForces(ball);
    if (tuning_->antiGravityForce > 1e-12)
        ball->force.addScaled(helper_->compassSecond(position), tuning_->antiGravityForce * 7.5);

    double age = 0.0;
    const u64 catcher = helper_->focusTarget(&age);
    // The thrower is left out until its focus is more than 300 steps old, so a fresh throw is not
    // pulled straight back.
    if (catcher != 0 && helper_->hasFocus() && (catcher != state.throwerDoid || age > 300.0)) {
        Triple p;
        if (helper_->focusPosition(&p) == 0) {
            Triple v;
            v.setToDifference(p, position);
            const double distance = v.length();
            if (distance > 1e-12) {
                const double stretch = (distance < 10.0 ? distance : 10.0) - tuning_->trackingSpringLength;
                // v is not normalised, hence the division by distance. With the default tuning,
                // distance 12 gives a stretch of 10 - 1 = 9 and a pull of 270; distance 0.5 gives
                // -0.5 and a push away of 15.
                ball->force.addScaled(v, stretch * tuning_->trackingSpringConstant / distance);
            }
        }
    }

    const double x = helper_->groundDistance(20.0, position) - tuning_->groundSpringLength;
    // x is negative below the spring length: 2 above the ground with length 3 gives x = -1 and a
    // push of 100 up. Above that length nothing pulls the ball down.
    if (x < 1e-12)
        ball->force.addScaled(helper_->compassSecond(position), -x * tuning_->groundSpringConstant);

    RovivResolveContacts(ball);
    RovivApplyDeepestContact(ball);
}

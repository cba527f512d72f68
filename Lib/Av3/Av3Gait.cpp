/*
 * Turns the brain's record of a physics step into a skeleton pose. poseAtStep picks the step,
 * copies that state's step rate and count into members, advances the gait once for a new step, and
 * then fills the pose according to the brain mode. The stride and turn phases live in the brain as
 * fractions of an animation cycle in [0, 1); gaitUpdate moves them and playGround reads them back
 * as frames, so the update has to come first. chooseGroundAnimation serves both, which keeps the
 * phase speed and the displayed animation matched.
 */
#include "Av3/Av3Gait.h"

#include "Animation/PixAnimationAsset.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Av3/Av3Brain.h"
#include "Av3/Av3Footsteps.h"
#include "Av3/Av3PoseMixer.h"
#include "Av3/PixAv3BodyPosePasses.h"
#include "Math/MathFunc.h"
#include "Rnd/LxRandom.h"
#include "Skel/Skeleton.h"
#include "TimeApi/WobClock.h"

namespace {

constexpr int PoseJoints = 32;

// Whether a phase moving from `from` to `to` (not wrapped) passes c or a whole turn from it;
// arriving on it counts, leaving it does not.
bool Passes(double from, double to, double c)
{
    // Floor counts a boundary as reached from below, so the backward case mirrors its operands to
    // keep the same arrival rule. From 0.4 to 0.5 with c = 0.5 the floors are -1 and 0: passed.
    // From 0.5 to 0.6 both are 0: not passed.
    if (to >= from)
        return MathFloor(from - c) != MathFloor(to - c);
    return MathFloor(c - from) != MathFloor(c - to);
}

double Wrapped(double phase)
{
    // Floor rather than truncation, so a phase running backward wraps too: -0.1 becomes 0.9.
    return phase - MathFloor(phase);
}

StringId Name(const char16_t* text)
{
    return StringId(text);
}

}  // namespace

void Av3Gait::resetPose(SkeletonPose* pose)
{
    pose->rootJointPosition = Triple(0, 0, 0);
    // Joints past the 32nd are left untouched, and a pose without an orientation array only has
    // its root offset cleared.
    const u32 n = pose->numJoints < PoseJoints ? pose->numJoints : PoseJoints;
    for (u32 j = 0; j < n && pose->jointOrientations != nullptr; ++j)
        pose->jointOrientations[j].setIdentity();
}

void Av3Gait::drawRandomWeight()
{
    randomWeight_ = LxRandom::getRandomDouble();
}

void Av3Gait::footstep(double speed)
{
    if (footsteps_ != nullptr)
        footsteps_->footstep(speed, brain_->groundPoint(), false, gate_);
}

// Tests standing, turning and strafing in that order before slope matters; only forward and
// backward movement gets a hill partner. It reads styles_, stepRate_ and hill_, so poseAtStep must
// have stored those for the step first.
void Av3Gait::chooseGroundAnimation(Av3BrainAnimAssetInfo** main, Av3BrainAnimAssetInfo** partner)
{
    *main = *partner = nullptr;
    const u32 state = brain_->gaitState();
    auto pick = [&](const char16_t* name) { return table_.lookup(Name(name), styles_); };
    if (state == Av3GaitStand) {
        *main = pick(u"Stand");
        return;
    }
    if (state == Av3GaitTurn) {
        *main = pick(brain_->turnDirection() == 1 ? u"TurnLeft" : u"TurnRight");
        return;
    }
    if (brain_->strafeDirection() != 0) {
        *main = pick(brain_->strafeDirection() == 1 ? u"StrafeLeft" : u"StrafeRight");
        return;
    }
    // Sprinting counts as running here because the hill branch has a single running pair; the
    // sprint animation is picked on level ground alone.
    const bool running = state == Av3GaitRun || state == Av3GaitSprint;
    if (!hill_) {
        if (stepRate_ < 0.0)
            *main = pick(u"WalkBackward");
        else if (state == Av3GaitSprint)
            *main = pick(u"SprintForward");
        else if (state == Av3GaitRun)
            *main = pick(u"RunForward");
        else
            *main = pick(u"WalkForward");
        return;
    }
    const bool up = brain_->slope() > 0.0;
    if (stepRate_ < 0.0) {
        *main = pick(up ? u"WalkBackwardUpHill66" : u"WalkBackwardDownHill66");
        *partner = pick(up ? u"WalkBackwardUpHillFlat" : u"WalkBackwardDownHillFlat");
    } else if (running) {
        *main = pick(up ? u"RunForwardUpHill66" : u"RunForwardDownHill66");
        *partner = pick(up ? u"RunForwardUpHillFlat" : u"RunForwardDownHillFlat");
    } else {
        *main = pick(up ? u"WalkForwardUpHill66" : u"WalkForwardDownHill66");
        *partner = pick(up ? u"WalkForwardUpHillFlat" : u"WalkForwardDownHillFlat");
    }
}

void Av3Gait::gaitUpdate(s64 step)
{
    if (!brain_->updateGaitState(step))
        return;
    Av3BrainAnimAssetInfo *main, *partner;
    chooseGroundAnimation(&main, &partner);
    // Without a loaded main entry there is no cycle length to measure against, so the phases stand
    // still, though the brain's gait state has already been updated.
    if (!Av3AnimationTable::ready(main))
        return;
    const u32 state = brain_->gaitState();
    const bool touching = brain_->touchingGround();
    if (state == Av3GaitTurn) {
        if (main->turnAngle == 0.0)
            return;
        // The share of a cycle turned in this step: a turn value of 0.9 with a turnAngle of 45
        // advances the phase by 0.02. The magnitude is enough, since the direction already chose
        // the animation.
        double d = MathFabs(brain_->turnValue()) / main->turnAngle;
        if (main->backward)
            d = -d;
        const double from = brain_->turnPhase(), to = from + d;
        // One new random weight for each whole cycle crossed: 0.95 to 1.05 has floor 1 and draws
        // once, and 0.05 to -0.05 has floor -1 and also draws once.
        for (double w = MathFabs(MathFloor(to)); w > 0.0; w -= 1.0)
            drawRandomWeight();
        brain_->setTurnPhase(Wrapped(to));
        if (touching && Passes(from, to, 0.5))
            footstep(0.05);
        return;
    }
    if (state != Av3GaitWalk && state != Av3GaitRun && state != Av3GaitSprint)
        return;
    // A walk freezes its phase while off the ground; running and sprinting carry on through the
    // air, with their footsteps held back by the touching tests below.
    if (state == Av3GaitWalk && !touching)
        return;
    const bool strafing = brain_->strafeDirection() != 0;
    const double v = strafing ? brain_->lateralSpeed() : brain_->horizontalSpeed();
    if (main->speed == 0.0)
        return;
    // The entry's speed is the distance one cycle covers, so feet keep pace with the ground: 0.5
    // against a speed of 25 advances 0.02 of a cycle.
    double d = v / main->speed;
    if (main->backward)
        d = -d;
    const double from = brain_->stridePhase(), to = from + d;
    brain_->setStridePhase(Wrapped(to));
    // Uses the unwrapped end of the move; the wrapped value just stored would make a step across
    // 1.0 look like a move backward.
    if (Passes(from, to, 0.5)) {
        brain_->strideHalfPassed(step);
        drawRandomWeight();
        // The switch between level and hill animations waits for mid-stride, so hovering around a
        // slope of 0.5 cannot swap them at every step. The blend request hides the change of
        // animation.
        const bool hill = MathFabs(brain_->slope()) >= 0.5;
        if (hill != hill_) {
            hill_ = hill;
            brain_->askBlend(5);
        }
        if (strafing && touching)
            footstep(brain_->groundRelativeSpeed());
    } else if (touching && (Passes(from, to, 0.25) || Passes(from, to, 0.75))) {
        footstep(brain_->groundRelativeSpeed());
    }
}

void Av3Gait::play(Av3BrainAnimAssetInfo* entry, u32 kind, s64 step, SkeletonPose* pose, double weight)
{
    if (!Av3AnimationTable::ready(entry))
        return;
    for (u32 i = 0; i < entry->numFiles && i < Av3AnimationTable::MaxFiles; ++i) {
        PixAnimationAsset* asset = entry->assets[i];
        // The zero-frame test also protects the modulo and the frames - 1 below, both of which
        // need at least one frame.
        if (asset == nullptr || !asset->hasData() || !asset->posesLoaded() || asset->numFrames() == 0)
            continue;
        PixAnimationPoseSource* source = asset->poseSource();
        if (source == nullptr)
            continue;
        const u32 frames = asset->numFrames();
        double frame;
        switch (kind) {
        case Av3PlayByStep:
            // Adding frames before the second modulo keeps negative steps in range: step -3 of 10
            // frames gives frame 7.
            frame = static_cast<double>(((step % frames) + frames) % frames);
            break;
        case Av3PlayByCount:
            // Holds the last frame once the count runs past the end: count 50 of 30 frames gives
            // 29.
            frame = count_ < frames - 1 ? count_ : frames - 1;
            break;
        case Av3PlayByTurnPhase:
            frame = frames * brain_->turnPhase();
            break;
        default:
            frame = frames * brain_->stridePhase();
            break;
        }
        if (i == 0) {
            // Full weight overwrites the pose, while a lower one mixes into what is already there.
            // That is why the main entry has to be played before its partner.
            if (weight >= 1.0)
                source->setPose(step, frame, pose);
            else
                source->blendPose(step, frame, pose, weight);
        } else {
            source->blendPose(step, frame, pose, weight * randomWeight_);
        }
    }
}

void Av3Gait::playGround(s64 step, SkeletonPose* pose)
{
    Av3BrainAnimAssetInfo *main, *partner;
    chooseGroundAnimation(&main, &partner);
    if (!Av3AnimationTable::ready(main)) {
        resetPose(pose);
        return;
    }
    const u32 state = brain_->gaitState();
    const u32 kind = state == Av3GaitStand ? Av3PlayByStep
                     : state == Av3GaitTurn ? Av3PlayByTurnPhase
                                            : Av3PlayByStridePhase;
    play(main, kind, step, pose, 1.0);
    if (partner != nullptr) {
        // The partner fades out as the slope nears acos(0.4), about 1.159: level ground gives it
        // weight 1, a slope of 0.58 about 0.5, and anything steeper than the limit 0, leaving the
        // main entry alone.
        double t = MathFabs(brain_->slope()) / MathAcos(0.4);
        t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
        play(partner, kind, step, pose, 1.0 - t);
    }
}

void Av3Gait::poseAtStep(s64 step, s64, PixAv3AnimationStyleSource* styles, PixAv3FootstepGate* gate,
                         SkeletonPose* pose, Av3PoseMixer* mixer)
{
    const s64 last = brain_->lastPhysicsStep();
    s64 posed = step;
    // A step ahead of the physics shows the last simulated one. If even that lies outside the
    // clock's state window, the pose is reset and neither the gait nor the blend requests are
    // touched.
    if (posed > last) {
        const WobClock* clock = brain_->clock();
        if (clock != nullptr && (last < clock->currentStepNumber + clock->stateWindowLow ||
                                 last > clock->currentStepNumber + clock->stateWindowHigh)) {
            resetPose(pose);
            lastPosed_ = last;
            posedOnce_ = true;
            return;
        }
        posed = last;
    }
    styles_ = styles;
    gate_ = gate;
    const Av3BrainState* state = brain_->stateAt(posed);
    if (state == nullptr) {
        resetPose(pose);
        return;
    }
    const s32 mode = state->mode;
    stepRate_ = state->stepRate;
    count_ = state->count;
    const bool ragdoll = mode == Av3BrainTumbling || mode == Av3BrainGettingUp;
    // Acts on the change of mode only, so tracking starts once for a tumble and the following
    // get-up, and stops once afterwards, with the gait restarting from walking.
    if (ragdoll && !ragdoll_) {
        brain_->setGaitState(Av3GaitRagdoll, posed);
        if (passes_ != nullptr)
            passes_->startRagdollTracking(posed);
    } else if (!ragdoll && ragdoll_) {
        brain_->setGaitState(Av3GaitWalk, posed);
        if (passes_ != nullptr)
            passes_->stopRagdollTracking();
    }
    ragdoll_ = ragdoll;
    // Posing the same step again must not advance the phases or repeat a footstep. With lastPosed_
    // at 100, step 101 updates, steps 60 to 100 do not, and 59 counts as a restart and updates.
    if (!posedOnce_ || posed > lastPosed_ || posed < lastPosed_ - 40) {
        // The range test relies on the order of the mode values.
        if (mode >= Av3BrainOnGround && mode <= Av3BrainFalling)
            gaitUpdate(posed);
        lastPosed_ = posed;
        posedOnce_ = true;
    }

    // Without a mixer (held) the requests wait for the next pose.
    if (mixer != nullptr) {
        const u32 request = brain_->takeBlendRequest();
        if (request != 0)
            mixer->raiseFades(static_cast<int>(request));
        if (brain_->takeSecondBlendStep())
            mixer->setStyle(Av3PoseMixer::GroupLowerBody, 3);
    }

    switch (mode) {
    case Av3BrainOnGround:
    case Av3BrainHeld:
        playGround(posed, pose);
        break;
    case Av3BrainJumping: {
        Av3BrainAnimAssetInfo* jump = table_.lookup(Name(u"Jump"), styles_);
        if (Av3AnimationTable::ready(jump))
            play(jump, Av3PlayByCount, posed, pose, 1.0);
        else
            resetPose(pose);
        break;
    }
    case Av3BrainGettingUp:
    case Av3BrainTumbling:
        // Getting up keeps the ragdoll pose through count 14; from 15 on it falls through to the
        // fall animation.
        if (mode == Av3BrainTumbling || count_ <= 14) {
            pose->rootJointPosition = Triple(0, 0, 0);
            if (passes_ != nullptr)
                passes_->ragdollPose(posed, pose);
            break;
        }
        [[fallthrough]];
    case Av3BrainFalling:
    case Av3BrainLanding: {
        Av3BrainAnimAssetInfo* fall = table_.lookup(Name(u"Fall"), styles_);
        if (Av3AnimationTable::ready(fall))
            play(fall, Av3PlayByStep, posed, pose, 1.0);
        else
            resetPose(pose);
        break;
    }
    default:
        resetPose(pose);
        break;
    }
    // Runs last because it works on the finished body pose. Requests were already taken above, so
    // the blend it asks for reaches the mixer at a later pose.
    if (passes_ != nullptr)
        brain_->askBlend(passes_->armPass(posed, pose));
}

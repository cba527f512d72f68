/*
 * Turns each frame's pose input into the positions and orientations of the dog's joints, its eyes
 * and its sounds. A frame first advances the behaviour and the posture weights, then places body,
 * hip, neck, head, legs and tail in that order, each stage building on members the earlier ones
 * wrote. The body, hip and neck read the gait that the leg stage left in the previous frame. The
 * results end in the skeleton's world records, from which poseOutput() fills the caller's arrays
 * once bind() has succeeded, while drawEyes() takes the eye points directly.
 */
#include "Dog/DogPetAnimator.h"

#include "Dog/DogTuning.h"
#include "Dog/PixDogVoice.h"
#include "Animo/AnimoCob.h"
#include "Roviv/RovivContact.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

FastOri rollOf(double degrees)
{
    const double half = degrees * Pi / 360;
    return FastOri(0, 0, float(DogSin(half)), float(DogCos(half)));
}

// One of the four foot falls by t = (int)(-4r): 0 the first, -1 the second and so on.
DogSound footFall(double r)
{
    // With r = 0.6, int(-2.4) is -2, which gives the third sound. The clamp keeps r = 1, which
    // would give 4, on the fourth.
    return DogSound(DogSoundFootFall1 + std::clamp(-int(-4 * r), 0, 3));
}

// Removes the share of v along up, which must have unit length for the rest to be perpendicular to
// it.
Triple horizontalPart(const Triple& v, const Triple& up)
{
    Triple h = v;
    h.subtractScaled(up, Triple::dotProduct(v, up));
    return h;
}

}  // namespace

// The two local animators keep pointers to behaviour_, input_ and headOrientation_ of this very
// object, so a member-wise copy would go on driving the original.
DogPetAnimator::DogPetAnimator(PixDogVoice* voice, const DogTuning* tuning)
    : voice_(voice),
      tuning_(tuning),
      body_(DogBreedDimensions(0)),
      params_(DogBreedParameters(0)),
      behaviour_(voice, &params_),
      earFlap_(&behaviour_, &input_),
      catchTreat_(&behaviour_, tuning, &headOrientation_)
{
    skeleton_.build(body_);
}

void DogPetAnimator::start()
{
    // A random first frame gives the cycles that depend on frame_ a different phase at each start.
    frame_ = s64(voice_->randomUnit() * 100);
    body_ = DogBreedDimensions(breed_);
    // Marks the breed as built, so the next frameUpdate() doesn't take it for a change and play
    // the breed sound.
    builtBreed_ = breed_;
    // Cleared before breedSetup(), which writes the breed's neck pitch into this state.
    behaviour_.state = DogBehaviourState{};
    forward_ = input_.bodyOrientation.front();
    skeleton_.build(body_);
    resetMotion();
    breedSetup();
}

// Gathers all points at the input's body position and forgets planted paws, so no limb is dragged
// from where the dog was before. The orientations, speed_ and lean_ are kept.
void DogPetAnimator::resetMotion()
{
    bodyPoint_ = previousBody_ = neckBase_ = head_ = jaw_ = input_.bodyPosition;
    hip_ = DogHip{};
    hip_.point = input_.bodyPosition;
    legs_ = DogLegs{};
    tail_ = DogTail{};
    chains_.reset(body_, params_.earStiffness, hip_.point, head_);
}

void DogPetAnimator::breedSetup()
{
    body_ = DogBreedDimensions(breed_);
    resetMotion();
    params_ = DogBreedParameters(breed_);
    // resetMotion() has just built the chains with the previous breed's parameters, so the ears
    // get their stiffness again from the new ones.
    for (DogChainIndex ear : {DogChainLeftEar, DogChainRightEar})
        chains_.setStiffness(ear, params_.earStiffness);
    behaviour_.state.neckRestPitch = params_.neckRestPitch;
    behaviour_.state.neckPitch = params_.neckRestPitch;
    behaviour_.state.neckPitchTarget = params_.neckRestPitch;
}

bool DogPetAnimator::bind(ViewableHelper* host)
{
    bound_ = DogBindSkeleton(host, {&skeleton_, &eyes_, &tongueRest_, &tongueOffset_, &body_,
                                    behaviour_.state.neckRestPitch});
    return bound_;
}

void DogPetAnimator::frameUpdate(const DogPoseInput& input)
{
    // Copied first, because breedSetup() restarts the motion from input_.bodyPosition and the ear
    // flap reads input_ through its pointer.
    input_ = input;
    if (breed_ != builtBreed_) {
        builtBreed_ = breed_;
        breedSetup();
        voice_->play(DogSoundBreedChange, 1.0, 0.0);
    }
    // Counts on in pose mode 0 too, though the pose itself then stays as it was.
    ++frame_;
    if (input_.poseMode == 0)
        return;
    // Speed, hip, head and orientation here are still those of the previous frame, since
    // bodyStage() and headStage() run later.
    const DogFrameContext c{frame_,
                            speed_,
                            ground_.heightAboveGround(hip_.point),
                            body_.hindLegLength,
                            head_,
                            forward_,
                            bodyOrientation_.right()};
    behaviour_.behaviourStages(input_, c);
    DogBehaviourState& s = behaviour_.state;
    // The chance comes up in one frame of 4000 and is taken 12 times in 100, provided the dog
    // stands still and isn't jumping.
    if (!s.sneezeArmed && frame_ % 4000 == 560 && voice_->randomUnit() < 0.12 && speed_ < 0.01 &&
        input_.jumpElapsed == 0)
        behaviour_.armSneeze(frame_);
    bool rising[DogWeightCount];
    behaviour_.poseWeightStages(input_, c, rising);
    for (int w = 0; w < DogWeightCount; ++w) {
        if (!rising[w])
            continue;
        // A planted paw would stay on its old anchor while the body moves into the new posture.
        // The hind paws are freed for every rising weight, the front ones just for the four below.
        legs_.paws[DogPawLeftHind].planted = legs_.paws[DogPawRightHind].planted = false;
        if (w == DogWeight19 || w == DogWeight21 || w == DogWeight22 || w == DogWeight23)
            legs_.paws[DogPawLeftFront].planted = legs_.paws[DogPawRightFront].planted = false;
    }

    bodyStage();
    const Triple& up = input_.up;
    DogHipStage({bodyPoint_, bodyOrientation_.back(), bodyOrientation_.up(), up, body_.bodyLength, body_.hipClearance,
                 legs_.gait.hipBob, legs_.gait.hipSwing, legs_.gait.yaw},
                ground_, &hip_);
    neckBase_ = bodyPoint_;
    // Set right before the neck stage, so that lying overrides the target left by the behaviour
    // stages or an ear flap.
    if (s.lying)
        s.neckPitchTarget = -45;
    neck_ = DogNeckStage({pitchOf(DogWeight19), pitchOf(DogWeight21), s.lying, s.hold, breed_, s.barkCounter,
                          input_.turnChannel, legs_.gait.yaw, s.sneezeArmed && s.sneezeSubCounter > 30},
                         bodyOrientation_, &s.neckPitch, &s.neckPitchTarget, &neckYaw_);
    // Must precede the leg stage, which takes this frame's left ear base and head orientation for
    // the scratching posture.
    headStage();

    const DogLegFrame lf{frame_,
                         bodyPoint_,
                         bodyOrientation_,
                         hip_.orientation,
                         hip_.point,
                         forward_,
                         up,
                         input_.bodyOrientation,
                         input_.turnChannel,
                         speed_,
                         horizontal_,
                         s.walkBobFactor,
                         pitchOf(DogWeight14),
                         pitchOf(DogWeight15And16),
                         pitchOf(DogWeight19),
                         pitchOf(DogWeight20),
                         pitchOf(DogWeight21),
                         pitchOf(DogWeight22),
                         pitchOf(DogWeight23),
                         leftEarBase_,
                         headOrientation_};
    DogLegStage(lf, body_, params_, ground_, &legs_);
    for (int i = 0; i < legs_.footFalls; ++i)
        voice_->play(footFall(voice_->randomUnit()), 1.0, params_.footFallPitch);
    tailAndWorldState();
}

void DogPetAnimator::bodyStage()
{
    DogBehaviourState& s = behaviour_.state;
    const Triple& up = input_.up;
    previousBody_ = bodyPoint_;
    // Starts afresh from the input, so the turns below don't add up from frame to frame.
    bodyOrientation_ = input_.bodyOrientation;
    if (const RovivContactSlot* g = ground_.contact())
        DogLevelOnGround(up, g->normal, &bodyOrientation_);
    // Taken before the gait and posture turns, so the heading given to the head and legs is free
    // of them.
    forward_ = bodyOrientation_.front();
    bodyPoint_ = input_.bodyPosition;
    if (s.panting)
        bodyPoint_.addScaled(up, DogSin(double(frame_) * params_.pantRate) * body_.lyingHeight * 0.04);

    DogTurn(DogYaw(legs_.gait.yaw), &bodyOrientation_);
    // Each pair is a weight and the pitch in degrees at full weight: 0.5 for DogWeight21 pitches
    // the body by 30 degrees.
    const double pitches[][2] = {{pitchOf(DogWeight14), params_.mode14Tilt},
                                 {pitchOf(DogWeight21), 60},
                                 {pitchOf(DogWeight23), -20},
                                 {pitchOf(DogWeight20), 50},
                                 {pitchOf(DogWeight19), 70}};
    for (const auto& p : pitches)
        if (p[0] > 0)
            DogTurn(DogPitch(p[0] * p[1]), &bodyOrientation_);
    // Rolls up to 45 degrees either way, one swing in about 7 frames. The head rolls with the
    // cosine, a quarter swing ahead of the body.
    if (pitchOf(DogWeight22) > 0)
        DogTurn(rollOf(DogSin(0.9 * double(frame_)) * 45 * pitchOf(DogWeight22)), &bodyOrientation_);

    // Full weight takes a chest at front leg length down to the lying height. The cap stops two
    // overlapping postures from lowering it further.
    const double lower = std::min(pitchOf(DogWeight15And16) + pitchOf(DogWeight23), 1.0);
    bodyPoint_.addScaled(up, -(body_.frontLegLength - body_.lyingHeight) * lower);
    bodyPoint_.addScaled(up, legs_.gait.bodyBob);
    if (pitchOf(DogWeight19) > 0)
        bodyPoint_.addScaled(up, 0.5 * body_.lyingHeight * pitchOf(DogWeight19));
    // The hop of the sneeze: nothing at count 30, half the lying height at 35 and back to nothing
    // at 40.
    if (s.sneezeArmed && s.sneezeSubCounter > 30)
        bodyPoint_.addScaled(up, DogSin(double(s.sneezeSubCounter - 30) * 0.1 * Pi) * body_.lyingHeight * 0.5);

    // Measured after all the offsets, so bobbing and crouching count in the vertical part, which
    // is removed again for the speed.
    displacement_.setToDifference(bodyPoint_, previousBody_);
    horizontal_ = horizontalPart(displacement_, up);
    speed_ = horizontal_.length();
    if (speed_ > 0.1) {
        // Closes a tenth of the gap per frame: a turn channel of 4 aims at 20 degrees, and from 0
        // the lean goes 2, 3.8 and so on. At low speed lean_ is held but not applied.
        lean_ = std::clamp(lean_ + (5 * input_.turnChannel - lean_) * 0.1, -60.0, 60.0);
        DogTurn(rollOf(lean_), &bodyOrientation_);
    }
    const double k = Triple::dotProduct(displacement_, up);
    if (ground_.heightAboveGround(bodyPoint_) < body_.frontLegLength && k < 0) {
        // Squaring the downward step makes hard landings stand out. A step of 0.1 gives h = 0.01
        // and half of the extra scalar; from about 0.14 on it gets the full maximum.
        const double h = k * k;
        if (h > 0.001)
            voice_->play(footFall(voice_->randomUnit()), 1 + (tuning_->fallSoundScalarMax - 1) * std::min(50 * h, 1.0),
                         params_.footFallPitch);
    }
}

void DogPetAnimator::headStage()
{
    DogBehaviourState& s = behaviour_.state;
    const Triple& up = input_.up;
    const double hl = body_.headLength;
    head_ = DogHeadPosition(neckBase_, neck_, body_.neckLength, hl, legs_.gait.hipBob, up, ground_);
    if (s.sneezeArmed && s.sneezeSubCounter > 30)
        head_.add(Triple((2 * voice_->randomUnit() - 1) * 0.04, (2 * voice_->randomUnit() - 1) * 0.04,
                         (2 * voice_->randomUnit() - 1) * 0.04));

    // A second context, because the head target stage needs the head position and speed of this
    // frame.
    const DogFrameContext c{frame_, speed_, 0, body_.hindLegLength, head_, forward_, bodyOrientation_.right()};
    behaviour_.headTargetStage(input_, c);
    Triple g;
    g.setToDifference(s.headTarget, head_);
    // With g at unit length the offsets below have a fixed effect: for a level g, a bark counter
    // of 1 raises the aim by 45 degrees.
    DogNormalize(&g);
    if (s.whimpering)
        g.addScaled(up, 5 * s.whimperValue);
    if (s.sneezeArmed && s.sneezeSubCounter < 30)
        g.addScaled(up, double(s.sneezeSubCounter) / 40 * 4);
    g.addScaled(bodyOrientation_.right(), -0.1 * input_.turnChannel);
    g.addScaled(up, s.barkCounter);
    const int a = input_.attitude;
    const double rate = a == 7 || a == 8 ? 0.5 : a == 3 || a == 5 ? 0.1 : 0.2;
    headOrientation_ = DogAimHead(headOrientation_.front(), g, rate, forward_, up);

    // Covers 30 percent of the gap per frame, so a target of 40 degrees is approached as 12, 20.4
    // and so on.
    s.headTilt += (s.headTiltTarget - s.headTilt) * 0.3;
    // Faded only after the neck stage and the head aim have both used this frame's value.
    s.barkCounter *= 0.6;
    DogTurn(rollOf(s.headTilt), &headOrientation_);
    if (pitchOf(DogWeight22) > 0) {
        const double cosine = DogCos(0.9 * double(frame_));
        DogTurn(rollOf(cosine * 45 * pitchOf(DogWeight22)), &headOrientation_);
        if (cosine > 0.5)
            voice_->play(DogSoundNoPose, 1.0, 0.0);
    }
    // Runs between head and jaw: the treat catch pitches the finished head orientation and sets
    // the jaw opening, and both have to be in place before the jaw is hung from the head.
    local_.frame();

    // Whimper and sneeze come after the local animator, so their jaw opening wins over the treat
    // catch.
    if (s.whimpering)
        s.jawOpening = -50 * s.whimperValue;
    if (s.sneezeArmed && s.sneezeSubCounter < 30)
        s.jawOpening = double(s.sneezeSubCounter) / 40 * -50;
    jaw_.setToScaledSum(head_, headOrientation_.up(), -0.6 * hl);
    jawOrientation_ = headOrientation_;
    // Fades before use, so an opening of -50 shows as -45, and the jaw closes gradually once
    // nothing sets it any more.
    s.jawOpening *= 0.9;
    DogTurn(DogPitch(s.jawOpening), &jawOrientation_);

    // Head and jaw are already placed, so what these stages change shows there in the next frame.
    behaviour_.pantStage(frame_);
    behaviour_.whimperStage(frame_);
    behaviour_.sneezeStage(frame_);
    if (s.lying) {
        if (s.panting)
            behaviour_.stopPanting();
        if (voice_->exists(DogSoundSniff) && !voice_->isPlaying(DogSoundPant))
            voice_->play(DogSoundSniff, 1.0, 0.0);
    }

    for (int side = 0; side < 2; ++side) {
        // A copy, so that the scratching motion added for the left ear neither reaches the right
        // one nor builds up in the state.
        Triple shake = s.earShake;
        if (side == 0 && pitchOf(DogWeight21) == 1) {
            const double sine = std::sin(0.9 * double(frame_));
            shake.addScaled(headOrientation_.back(), 10 * sine);
            if (sine > 0.5) {
                const double r1 = voice_->randomUnit(), r2 = voice_->randomUnit();
                voice_->play(DogSoundScratch, 1 + 0.5 * r1, 0.5 + 0.5 * r2);
            }
        }
        const DogChainDrive d = DogEarDrive(side, head_, headOrientation_, up, hl, params_.earChainMode,
                                            s.earTarget[side], shake);
        if (side == 0)
            leftEarBase_ = d.base;
        AnimoCob* cob = chains_.earCollision(side);
        // The spheres are moved to this frame's head and body before the chain is driven,
        // otherwise the ear would collide with where they were.
        if (breed_ == 2) {
            cob->setSphere(cob->itemId(0), head_, 1.2 * hl);
            cob->setSphere(cob->itemId(1), bodyPoint_, 1.4 * body_.lyingHeight);
        } else if (breed_ == 1 || breed_ == 5) {
            cob->setSphere(cob->itemId(1), head_, 1.5 * hl);
        }
        chains_.drive(DogChainIndex(DogChainLeftEar + side), d.base, d.target, d.force);
    }

    // The tongue comes out over ten frames but goes back at once when panting stops.
    s.pantLevel = s.panting ? std::min(s.pantLevel + 0.1, 1.0) : 0;
    const double reach = DogTongueReach(s.pantLevel, DogSin(double(frame_) * params_.pantRate));
    chains_.setStiffness(DogChainTongue, DogTongueStiffness(s.pantLevel));
    const DogChainDrive t = DogTongueDrive(jaw_, jawOrientation_, up, body_.jawLength, reach, s.pantLevel);
    // Rebuilt from the rest offset each frame. The reach uses the same sine as the body's panting
    // bob, so the two move in step.
    tongueOffset_ = tongueRest_;
    tongueOffset_.add(Triple(0, 0.05, 0.05 - reach));
    chains_.drive(DogChainTongue, t.base, t.target, t.force);

    const int m = input_.poseMode;
    // While the eyes are hidden their points keep the last values and no blink stage runs.
    if (m == 16 || m == 22 || s.whimpering || (s.sneezeArmed && s.sneezeSubCounter > 30)) {
        s.eyesShown = false;
    } else {
        for (int side = 0; side < 2; ++side) {
            Triple& eye = side == 0 ? leftEye_ : rightEye_;
            eye.setToScaledSum(head_, headOrientation_.right(), (side == 0 ? -0.4 : 0.4) * hl);
            eye.addScaled(headOrientation_.up(), 0.55 * hl);
            eye.addScaled(headOrientation_.front(), 0.75 * hl);
        }
        behaviour_.blinkStage(input_);
    }
}

void DogPetAnimator::tailAndWorldState()
{
    DogBehaviourState& s = behaviour_.state;
    const int a = input_.attitude;
    // The tail works on its own copy of wag and raise; the values are handed back below, so the
    // behaviour continues from what the oscillator and drive made of them.
    tail_.wag = s.tailWag;
    tail_.raise = s.tailRaise;
    if (a == 1 || a == 2 || a == 3 || a == 4 || a == 6 || a == 7) {
        const double r1 = voice_->randomUnit(), r2 = voice_->randomUnit();
        DogTailOscillator(frame_, r1, r2, &tail_);
    }
    const double raise = 2 * (pitchOf(DogWeight21) + pitchOf(DogWeight20) + pitchOf(DogWeight19)) +
                         0.3 * pitchOf(DogWeight14);
    const DogChainDrive t = DogTailDrive(hip_.point, hip_.orientation, input_.up, body_.hipClearance, raise, &tail_);
    chains_.drive(DogChainTail, t.base, t.target, t.force);
    s.tailWag = tail_.wag;
    s.tailRaise = tail_.raise;

    DogJointWorldState({bodyPoint_, hip_.point, neckBase_, head_, jaw_, bodyOrientation_, hip_.orientation, neck_,
                        headOrientation_, jawOrientation_},
                       legs_, &skeleton_);
    struct Chain
    {
        DogChainIndex chain;
        DogJoint joints[3];
        int count;
        Triple across;
    };
    // The tongue has two joints; its third entry only fills the array and is not read, as count is
    // 2.
    const Chain chains[] = {
        {DogChainTail, {DogTail1, DogTail2, DogTail3}, 3, hip_.orientation.right()},
        {DogChainTongue, {DogTongue1, DogTongue2, DogTongue2}, 2, jawOrientation_.right()},
        {DogChainLeftEar, {DogLeftEar1, DogLeftEar2, DogLeftEar3}, 3, headOrientation_.front()},
        {DogChainRightEar, {DogRightEar1, DogRightEar2, DogRightEar3}, 3, headOrientation_.front()},
    };
    for (const Chain& c : chains)
        for (int i = 0; i < c.count; ++i) {
            DogJointRecord& r = skeleton_.record(c.joints[i]);
            const Triple node = chains_.node(c.chain, unsigned(i));
            r.worldPosition = node;
            // Each joint points from its node to the next, so a chain of three joints needs a
            // fourth node as its tip.
            DogChains::jointOrientation(node, chains_.node(c.chain, unsigned(i + 1)), c.across, &r.worldOrientation);
        }
}

// Leaves both arrays untouched until a skeleton is bound.
void DogPetAnimator::poseOutput(FastOri* orientations, FastTriple* positions)
{
    if (bound_)
        DogPoseOutput(&skeleton_, input_, tongueOffset_, orientations, positions);
}

void DogPetAnimator::drawEyes(DogEyeCanvas* canvas)
{
    DogEyesToDraw e{input_.bodyPosition, input_.bodyOrientation, input_.up, {0, 0, 0}, {0, 0, 0},
                    behaviour_.state.eyesShown, eyes_.eyesBound && bound_, input_.attitude, body_.eyeRadius, {0, 0, 0}};
    const Triple* world[2] = {&leftEye_, &rightEye_};
    Triple* local[2] = {&e.leftEye, &e.rightEye};
    for (int side = 0; side < 2; ++side) {
        Triple d;
        d.setToDifference(*world[side], input_.bodyPosition);
        // Turned back by the input's orientation, not bodyOrientation_, so posture pitch and lean
        // remain visible in the local eye points.
        FastOri::applyInverse(d, input_.bodyOrientation, local[side]);
    }
    DogDrawEyes(canvas, e);
}

void DogPetAnimator::startCatch(s64 throwStep, s64 nowStep)
{
    // The steps since the throw become the animation's length: a throw at 1000 and now at 1060
    // give 60 ticks.
    local_.switchTo(&catchTreat_, int(u32(u64(nowStep - throwStep))));
}

void DogPetAnimator::startEarFlap()
{
    local_.switchTo(&earFlap_, tuning_->trickEarFlapDuration);
}

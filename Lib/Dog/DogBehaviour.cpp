#include "Dog/DogBehaviour.h"

#include "Dog/DogLegs.h"
#include "Dog/PixDogVoice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

double clampPitch(double v)
{
    return std::clamp(v, -90.0, 90.0);
}

bool every(s64 frame, s64 n, s64 phase = 0)
{
    return frame % n == phase;
}

// t = (int)(-n r): 0 the first sound, -1 the second and so on; anything else the last.
DogSound pick(DogSound first, int n, double r)
{
    const int t = int(-n * r);
    return t <= 0 && t > -n ? DogSound(first - t) : DogSound(first + n - 1);
}

}  // namespace

double DogBehaviour::r()
{
    return voice_->randomUnit();
}

void DogBehaviour::stopBreathing()
{
    for (DogSound s : {DogSoundSniff, DogSoundHum, DogSoundPant})
        if (voice_->isPlaying(s))
            voice_->stop(s);
}

void DogBehaviour::stopPanting()
{
    state.panting = false;
    state.pantLevel = 0;
    voice_->stop(DogSoundPant);
}

void DogBehaviour::speak(DogSound first, int count, double jaw, double barks, double pitch)
{
    stopBreathing();
    state.pantLevel = 0;
    state.jawOpening = jaw;
    state.barkCounter += barks;
    voice_->play(pick(first, count, r()), 1.0, pitch);
}

void DogBehaviour::bark()
{
    speak(DogSoundBark1, 3, -50, 2, breed_->barkPitch);
}

void DogBehaviour::growl()
{
    speak(DogSoundGrowl1, 5, -25, 1, breed_->growlPitch);
}

void DogBehaviour::whine()
{
    speak(DogSoundWhine1, 9, -25, 2, breed_->whinePitch);
}

void DogBehaviour::behaviourStages(const DogPoseInput& in, const DogFrameContext& c)
{
    DogBehaviourState& s = state;
    const int m = in.poseMode;
    if (!in.lookTargetFound || m == 8 || m == 10 || m == 17 || m == 18 || m == 21 || s.sneezeArmed) {
        s.hold = false;
    } else {
        s.hold = true;
        s.headTarget = in.lookPoint;
    }
    s.jumpStart = in.jumpStrength != 0 && in.jumpElapsed == 1;
    attitudeStage(in, c);
    if (m == 17 || m == 18) {
        if (!s.lying) {
            stopPanting();
            s.lying = true;
        }
    } else if (s.lying) {
        s.lying = false;
        s.neckPitchTarget = clampPitch(s.neckRestPitch);
        voice_->stop(DogSoundSniff);
    }
}

void DogBehaviour::attitudeStage(const DogPoseInput& in, const DogFrameContext& c)
{
    DogBehaviourState& s = state;
    const s64 f = c.frame;
    const double w14 = s.weights[DogWeight14];
    auto pantingToggle = [&] {
        if (every(f, 80)) {
            if (r() < 0.2)
                s.panting = true;
            if (r() < 0.2)
                s.panting = false;
        }
    };
    auto ears = [&](double left, double right) {
        s.earTarget[0] = left;
        s.earTarget[1] = right;
    };
    const int a = in.attitude;
    if (a < 1 || a > 8 || (a == 2 && in.poseMode == 16) || (a == 6 && in.poseMode == 16) || (a == 8 && in.poseMode == 21))
        return;
    switch (a) {
    case 1:
        s.walkBobFactor = 0.7;
        s.tailRaise += 0.2;
        s.panting = false;
        voice_->stop(DogSoundPant);
        ears(-1, -1);
        s.lookAround = false;
        if (!s.lying) {
            if (in.modeArgument2 == 5) {
                growl();
                s.neckPitchTarget = 0;
            }
            if (every(f, 30, 5) && r() < 0.4) {
                growl();
                s.neckPitchTarget = clampPitch(30 - 30 * r());
            }
        }
        break;
    case 2:
        s.walkBobFactor = 0.5;
        s.tailRaise -= 0.1;
        pantingToggle();
        ears(-1, 0);
        s.lookAround = true;
        if (!s.lying) {
            s.neckPitchTarget = w14 <= 0.5 ? clampPitch(30 - 60 * r()) : 40;
            if (every(f, 50) && r() < 0.4)
                whine();
        }
        break;
    case 3:
        s.walkBobFactor = 0.2;
        s.tailRaise -= 0.1;
        s.panting = false;
        ears(-1, -1);
        s.lookAround = false;
        if (!s.lying) {
            s.neckPitchTarget = w14 <= 0.5 ? 0 : -20;
            if (every(f, 50) && r() < 0.4) {
                s.panting = false;
                whine();
            }
        }
        break;
    case 4:
        s.walkBobFactor = 0.5;
        pantingToggle();
        ears(0, 0);
        s.lookAround = true;
        if (!s.lying) {
            if (every(f, 30) && r() < 0.5)
                s.neckPitchTarget = clampPitch(s.neckRestPitch - 10 + 20 * r());
            if (w14 > 0.5)
                s.neckPitchTarget = 10;
        }
        break;
    case 5: {
        s.walkBobFactor = 0.5;
        s.tailRaise += 0.01;
        ears(0, 0);
        const bool sequence = s.whimpering || s.sneezeArmed;
        if (!s.lying) {
            if (!sequence) {
                if (r() < 0.1)
                    s.panting = true;
                if (r() < 0.05)
                    s.neckPitchTarget = w14 > 0.5 ? -50 : 0;
            }
            if (s.whimpering) {
                s.neckPitchTarget = clampPitch(50 * s.whimperValue + 10);
            } else if (every(f, 600, 1) && r() < 0.25 && c.horizontalSpeed < 0.01) {
                s.panting = false;
                s.whimpering = true;
                s.whimperStart = f;
                s.whimperValue = 0;
            }
        }
        break;
    }
    case 6:
        s.walkBobFactor = 0.6;
        s.tailRaise += 0.01;
        s.panting = false;
        if (every(f, 30))
            s.earTarget[r() >= 0.5 ? 1 : 0] = r();
        s.lookAround = true;
        if (every(f, 40) && r() < 0.5)
            s.headTiltTarget = (2 * r() - 1) * 30;
        if (!s.lying) {
            if (every(f, 20) && r() < 0.3)
                s.neckPitchTarget = w14 > 0.5 ? clampPitch(30 - 60 * r()) : clampPitch(s.neckRestPitch - 40 * r());
            if (every(f, 90) && r() < 0.1) {
                bark();
                s.neckPitchTarget = clampPitch(s.neckRestPitch - 40 * r());
            }
        }
        break;
    case 7:
        s.walkBobFactor = 0.7;
        s.tailRaise += 0.2;
        s.panting = false;
        ears(1, 1);
        if (!s.lying && every(f, 34) && r() < 0.5)
            s.neckPitchTarget = clampPitch(90 - 20 * r());
        break;
    case 8:
        s.walkBobFactor = 0.8;
        s.tailRaise += 0.01;
        s.tailWag = 0.2 * DogSin(double(f) * 0.5);
        ears(1, 1);
        s.lookAround = true;
        if (!s.lying) {
            if (r() < 0.03)
                s.panting = true;
            if (every(f, 30) && r() < 0.5)
                s.neckPitchTarget = w14 <= 0.5 ? clampPitch(s.neckRestPitch - 20 + 40 * r()) : 40;
            if (s.jumpStart && !s.sneezeArmed) {
                bark();
                s.panting = false;
            }
        }
        break;
    }
    if (a != 6)
        s.headTiltTarget = 0;
}

void DogBehaviour::poseWeightStages(const DogPoseInput& in, const DogFrameContext& c, bool rising[DogWeightCount])
{
    struct Stage
    {
        DogPoseWeight weight;
        int mode, mode2;
        double rate;
    };
    static const Stage stages[] = {
        {DogWeight14, 14, 14, 0.14}, {DogWeight15And16, 15, 16, 0.07}, {DogWeight23, 23, 23, 0.14},
        {DogWeight19, 19, 19, 0.1},  {DogWeight20, 20, 20, 0.1},       {DogWeight22, 22, 22, 0.14},
        {DogWeight21, 21, 21, 0.06},
    };
    DogBehaviourState& s = state;
    const bool lowEnough = c.hipHeight < 2 * c.hindLegLength;
    for (const Stage& st : stages) {
        double& w = s.weights[st.weight];
        const bool up = (in.poseMode == st.mode || in.poseMode == st.mode2) && lowEnough;
        rising[st.weight] = up;
        if (up) {
            w += st.rate;
            // Sums of the rate that miss 1 by rounding count as 1.
            if (w > 1 - 1e-9)
                w = 1;
            if (st.weight == DogWeight15And16 && in.poseMode == 16) {
                s.neckPitchTarget = clampPitch(-10 * w);
                s.panting = false;
                s.lookAround = false;
            } else if (st.weight == DogWeight22) {
                s.neckPitchTarget = 0;
                s.panting = false;
                s.lookAround = false;
            } else if (st.weight == DogWeight21) {
                s.neckPitchTarget = 30;
                s.panting = false;
                s.lookAround = false;
                s.headTilt += 20 * w;
            }
        } else {
            w -= st.rate;
            if (w < 1e-9)
                w = 0;
        }
    }
}

void DogBehaviour::armSneeze(s64 frame)
{
    stopPanting();
    state.sneezeArmedAt = frame;
    state.sneezeSubCounter = 0;
    state.sneezeArmed = true;
}

void DogBehaviour::sneezeStage(s64 frame)
{
    DogBehaviourState& s = state;
    if (!s.sneezeArmed)
        return;
    stopPanting();
    s.headTiltTarget = 0;
    s.sneezeSubCounter = frame - s.sneezeArmedAt;
    if (s.sneezeSubCounter == 30)
        voice_->play(DogSoundSneeze, 1.0, breed_->sneezePitch);
    if (s.sneezeSubCounter > 39)
        s.sneezeArmed = false;
}

void DogBehaviour::whimperStage(s64 frame)
{
    DogBehaviourState& s = state;
    if (!s.whimpering)
        return;
    const s64 elapsed = frame - s.whimperStart;
    s.whimperValue = 0.5 - 0.5 * DogCos(double(elapsed) / 60 * Pi);
    if (elapsed == 15)
        voice_->play(DogSoundWhine5, 1.0, breed_->whinePitch);
    if (elapsed >= 60)
        s.whimpering = false;
}

void DogBehaviour::pantStage(s64 frame)
{
    DogBehaviourState& s = state;
    if (!s.panting)
        return;
    const double target = -50 - 3 * DogSin(double(frame) * breed_->pantRate);
    s.jawOpening += (target - s.jawOpening) * 0.4;
    if (!voice_->isPlaying(DogSoundPant))
        voice_->play(DogSoundPant, 1.0, 0.0);
    if (r() < 0.1)
        voice_->setPitch(DogSoundPant, breed_->pantPitch - 0.05 + 0.1 * r());
}

void DogBehaviour::headTargetStage(const DogPoseInput& in, const DogFrameContext& c)
{
    DogBehaviourState& s = state;
    if (s.hold)
        return;
    const s64 f = c.frame;
    if (in.poseMode == 17 || in.poseMode == 18) {
        if (every(f, 10) && r() < 0.5) {
            s.headTarget.setToSum(c.headPosition, c.forward);
            s.headTarget.addScaled(in.up, -0.5);
            s.headTarget.addScaled(c.right, 2 * r() - 1);
        }
    } else if (s.sneezeArmed || in.poseMode == 22 || !s.lookAround) {
        s.headTarget.setToScaledSum(c.headPosition, c.forward, 5);
    } else if (every(f, in.attitude == 7 ? 10 : 20) && r() < 0.2) {
        const double k = in.attitude == 3 || in.attitude == 5 ? 25 : in.attitude == 7 || in.attitude == 8 ? 100 : 50;
        s.headTarget.setToScaledSum(c.headPosition, c.forward, 50);
        s.headTarget.addScaled(c.right, (2 * r() - 1) * k);
    }
}

void DogBehaviour::blinkStage(const DogPoseInput& in)
{
    DogBehaviourState& s = state;
    ++s.blinkCounter;
    if (s.blinkCounter > 3)
        s.eyesShown = true;
    const int a = in.attitude;
    if (a != 1 && a != 2 && a != 7) {
        const int period = in.poseMode == 21 ? 1 : a == 3 || a == 5 ? 5 : 10;
        if (s.blinkCounter % period == 0 && r() < 0.2) {
            s.blinkCounter = 0;
            s.eyesShown = false;
        }
    }
    if (in.poseMode == 16 || in.poseMode == 22 || s.whimpering || (s.sneezeArmed && s.sneezeSubCounter >= 31))
        s.eyesShown = false;
}

// What the dog's animator reads each frame from the dog's state, the ground it stands on, and where
// a thrown treat is aimed.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDogPoseHost;
class ViewableHelper;
struct RovivContactSlot;

struct DogPoseInput
{
    Triple bodyPosition{0, 0, 0};
    FastOri bodyOrientation{0, 0, 0, 1};
    int poseMode = 0;
    int attitude = 0;
    double turnChannel = 0;
    int modeArgument1 = 0;
    int modeArgument2 = 0;
    int stepsInMode = 0;
    bool lookTargetFound = false;
    Triple lookPoint{0, 0, 0};
    Triple up{0, 0, 1};
    double jumpStrength = 0;
    int jumpElapsed = 0;
};

// The animator's pose mode for a simulator mode; modes above 34 keep the previous pose mode. Mode 34
// plays the trick until stepsInMode reaches trickPlayDelay (both unsigned).
int DogPoseModeFor(int simulatorMode, u32 stepsInMode, u32 trickPlayDelay, int previousPoseMode);

// Refreshes the record from the host; a hidden dog's record is left as it was.
void DogFillPoseInput(ViewableHelper* host, PixDogPoseHost* pose, s32 trickPlayDelay, DogPoseInput* input);

// The ground plane under the dog (the locomotion's supporting contact, not owned).
class DogGround
{
public:
    // up: the pose input's. A plane almost parallel to up keeps the previous scale.
    void take(const RovivContactSlot* ground, const Triple& up);
    // Along up from the plane; 100 with no ground.
    double heightAboveGround(const Triple& point) const;
    // Null until a ground was taken.
    const RovivContactSlot* contact() const { return ground_; }

private:
    const RovivContactSlot* ground_ = nullptr;
    double inverseUpDotNormal_ = 1.0;
};

// Where a treat thrown at throwStep is aimed at nowStep: above the head, rising to jumpHeight over the
// first 15 steps. Returns 1 (nothing written) unless the dog is free; startCatch runs when the
// throw is 9 steps old.
template <typename StartCatch>
int DogTreatTarget(int attachmentStatus, s64 throwStep, s64 nowStep, double jumpHeight, const Triple& head,
                   const Triple& upAtHead, Triple* out, StartCatch&& startCatch)
{
    if (attachmentStatus != 1)
        return 1;
    const s64 d = nowStep - throwStep;
    if (d == 9)
        startCatch(throwStep, nowStep);
    double h = jumpHeight;
    if (d < 15)
        h = h * double(d) / 15;
    out->setToScaledSum(head, upAtHead, h);
    return 0;
}

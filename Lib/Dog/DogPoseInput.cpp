/*
 * Turns the host's position, state words and focus into the one pose record, and measures heights
 * over the ground plane along up. The host's answers are gathered in locals before most of the
 * record is written. The record's own pose mode feeds into its next value, so the same record has
 * to be passed from frame to frame.
 */
#include "Dog/DogPoseInput.h"

#include "Animob/AnimobViewableHelper.h"
#include "Dog/PixDogPoseHost.h"
#include "Roviv/RovivContact.h"

int DogPoseModeFor(int m, u32 stepsInMode, u32 trickPlayDelay, int previous)
{
    if (m < 0 || m > 34)
        return previous;
    if (m == 34)
        return stepsInMode < trickPlayDelay ? 33 : 16;
    if (m <= 5)
        return m;
    if (m == 6)
        return 5;
    if (m <= 12)
        return m - 1;
    if (m == 17)
        return 18;
    if (m == 18)
        return 17;
    if (m == 23)
        return 12;
    if (m >= 24)
        return m - 1;
    return m;
}

void DogFillPoseInput(ViewableHelper* host, PixDogPoseHost* pose, s32 trickPlayDelay, DogPoseInput* in)
{
    if (host->attachmentStatus() == AnimobAttachmentHidden)
        return;
    Triple p;
    host->position(&p);
    u32 s[6] = {};
    pose->rootStateValue(s);
    const double tv = pose->turnChannelValue();
    int je = 0;
    const double js = pose->jumpForce(&je);
    const u64 target = pose->focusTarget();

    Triple u;
    host->upAtPosition(p, &u);
    Triple look;
    // Starting look point, ten units along up from the body; lookTargetFound stays false with it.
    look.setToScaledSum(p, u, 10.0);
    bool found = false;
    if (target != 0) {
        static const StringId head(u"Head");
        if (pose->focusJointPosition(head, &look) == 0) {
            found = true;
        } else if (pose->hasFocus()) {
            pose->focusPosition(&look);
            found = true;
        }
    }

    in->bodyPosition = p;
    host->upAtPosition(p, &in->up);
    host->orientation(&in->bodyOrientation);
    in->turnChannel = tv;
    in->attitude = s32(s[3]);
    in->jumpStrength = js;
    in->modeArgument1 = s32(s[4]);
    in->modeArgument2 = s32(s[5]);
    in->stepsInMode = s32(s[2]);
    in->lookPoint = look;
    in->lookTargetFound = found;
    in->jumpElapsed = je;

    u32 again[6] = {};
    // Only mode 34 needs the step count. With a delay of 40, step 39 gives pose mode 33 and step
    // 40 gives 16.
    if (s[0] == 34)
        pose->rootStateValue(again);
    in->poseMode = DogPoseModeFor(s32(s[0]), again[2], u32(trickPlayDelay), in->poseMode);
}

void DogGround::take(const RovivContactSlot* ground, const Triple& up)
{
    ground_ = ground;
    const double k = Triple::dotProduct(up, ground->normal);
    // Height is measured along up, not along the normal: at a dot product of 0.5, a distance of 1
    // from the plane counts as 2.
    if (k * k > 1e-12)
        inverseUpDotNormal_ = 1.0 / k;
}

double DogGround::heightAboveGround(const Triple& q) const
{
    if (ground_ == nullptr)
        return 100.0;
    Triple d;
    d.setToDifference(q, ground_->point);
    return Triple::dotProduct(d, ground_->normal) * inverseUpDotNormal_;
}

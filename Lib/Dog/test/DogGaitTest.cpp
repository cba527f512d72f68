// The dog walking and trotting on level ground for 120 frames from scripted pose inputs keeps
// every paw on or above the ground.
#include "Dog/DogPetAnimator.h"
#include "Dog/DogTuning.h"
#include "Roviv/RovivContact.h"

#include "DogTestModel.h"
#include "RecordingDogVoice.h"

#include <gtest/gtest.h>

namespace {

// 120 frames of one gait, speed along -z a frame (the walk below 0.1, the trot from it).
void Gait(const char* name, double speed)
{
    RecordingDogVoice voice;
    DogTuning tuning;
    DogPetAnimator animator(&voice, &tuning);
    RecordingViewableHelper host;
    host.joints = DogTestModelJoints();
    DogPoseInput input;
    input.up = Triple(0, 1, 0);
    input.poseMode = 1;
    input.attitude = 4;
    input.bodyPosition = Triple(0, 0.55, 0);
    RovivContactSlot ground;
    ground.point = Triple(0, 0, 0);
    ground.normal = Triple(0, 1, 0);
    animator.start();
    animator.setBreed(1);
    ASSERT_TRUE(animator.bind(&host));
    animator.takePoseInput(input);
    animator.takeGround(&ground);
    FastOri orientations[DogJointRecordCapacity];
    FastTriple positions[DogJointRecordCapacity] = {};
    for (int f = 0; f < 120; ++f) {
        input.bodyPosition = Triple(0, 0.55, -speed * f);
        animator.frameUpdate(input);
        animator.poseOutput(orientations, positions);
        for (const DogFrontLeg& leg : animator.legs().front)
            EXPECT_GE(leg.paw.y(), -1e-9) << name << " " << f;
        for (const DogHindLeg& leg : animator.legs().hind)
            EXPECT_GE(leg.paw.y(), -1e-9) << name << " " << f;
    }
}

TEST(DogGait, WalkAndTrotKeepEveryPawOnOrAboveTheGround)
{
    Gait("walk", 0.05);
    Gait("trot", 0.15);
}

}  // namespace

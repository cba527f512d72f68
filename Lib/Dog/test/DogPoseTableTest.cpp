// The dog walking and trotting on level ground for 120 frames from scripted pose inputs: every
// tenth frame's joint table (each dog joint's world position and the orientation the pose output
// hands the model, as exact hexadecimal numbers) equals the committed one, so that a change of the
// pose shows where it begins; the walk and the trot keep their paws on or above the ground.
#include "Dog/DogPetAnimator.h"
#include "Dog/DogTuning.h"
#include "Roviv/RovivContact.h"

#include "DogTestModel.h"
#include "RecordingDogVoice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Frames of one gait, speed along -z a frame (the walk below 0.1, the trot from it).
std::string Gait(const char* name, double speed)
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
    EXPECT_TRUE(animator.bind(&host));
    animator.takePoseInput(input);
    animator.takeGround(&ground);
    FastOri orientations[DogJointRecordCapacity];
    FastTriple positions[DogJointRecordCapacity] = {};
    std::string table;
    char line[512];
    for (int f = 0; f < 120; ++f) {
        input.bodyPosition = Triple(0, 0.55, -speed * f);
        animator.frameUpdate(input);
        animator.poseOutput(orientations, positions);
        for (const DogFrontLeg& leg : animator.legs().front)
            EXPECT_GE(leg.paw.y(), -1e-9) << name << " " << f;
        for (const DogHindLeg& leg : animator.legs().hind)
            EXPECT_GE(leg.paw.y(), -1e-9) << name << " " << f;
        if (f % 10 != 9)
            continue;
        for (int j = 0; j < DogJointTableSize; ++j) {
            const int at = animator.skeleton().jointIndex[j];
            const Triple& p = animator.skeleton().records[at].worldPosition;
            const FastOri& o = orientations[at];
            std::snprintf(line, sizeof line, "%s %d %d %a %a %a %a %a %a %a\n", name, f, j, p.x(), p.y(), p.z(),
                          double(o.x), double(o.y), double(o.z), double(o.w));
            table += line;
        }
    }
    return table;
}

std::string TablePath()
{
    return std::string(ZAMTA_TEST_DATA_DIR) + "/dog_pose_walk_trot.txt";
}

TEST(DogPoseTable, WalkAndTrotEqualTheCommittedJointTables)
{
    const std::string table = Gait("walk", 0.05) + Gait("trot", 0.15);
    if (std::getenv("ZAMTA_WRITE_DOG_POSES")) {
        std::ofstream(TablePath(), std::ios::binary) << table;
        GTEST_SKIP() << "table written";
    }
    std::ifstream in(TablePath(), std::ios::binary);
    std::stringstream committed;
    committed << in.rdbuf();
    ASSERT_FALSE(committed.str().empty());
    // The first line that differs, for the report.
    std::istringstream got(table), want(committed.str());
    std::string a, b;
    int n = 0;
    bool same = true;
    while (same && std::getline(want, b)) {
        ++n;
        same = std::getline(got, a) && a == b;
        if (!same)
            ADD_FAILURE() << "line " << n << ": " << a << " instead of " << b;
    }
    if (same)
        EXPECT_FALSE(std::getline(got, a)) << "more lines than the committed table";
}

}  // namespace

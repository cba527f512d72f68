// Pose data as a pose source: found by interface name, and driving a skeleton through its
// animator, whose world placements then agree with a glm oracle over the same joint hierarchy.
#include "Animation/AnimationFile.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Zamta/InterfaceStringId.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace {

// Eight spine joints plus four limbs of six; the tables are indexed with this count, so it must
// match what TestSkeleton builds.
constexpr u32 kJoints = 32;
constexpr u32 kFrames = 5;

// A 32-joint skeleton from a table: a spine of eight, then two arms and two legs of six each.
std::vector<SkeletonJointTemplate> TestSkeleton()
{
    struct Row
    {
        s32 parent;
        double x, y, z;
    };
    std::vector<Row> rows;
    // Row 0 has parent -1 and starts the tree; the other spine joints each hang from the row
    // before.
    for (int i = 0; i < 8; ++i)
        rows.push_back({i - 1, 0.0, i == 0 ? 1.0 : 0.1, 0.0});
    for (int limb = 0; limb < 4; ++limb) {
        // Arms branch off spine joint 6 and legs off the root, so a pose has to follow several
        // branches and not just one chain.
        const s32 attach = limb < 2 ? 6 : 0;
        const double side = limb % 2 == 0 ? 1.0 : -1.0;
        for (int i = 0; i < 6; ++i) {
            // The first joint of a limb hangs from the attach joint, the rest from the row added
            // last. The second arm starts at row 14 with parent 6, and row 15 then has parent 14.
            // A parent therefore always comes before its children, which the oracle below needs.
            const s32 parent = i == 0 ? attach : static_cast<s32>(rows.size()) - 1;
            if (limb < 2)
                rows.push_back({parent, side * (i == 0 ? 0.2 : 0.25), 0.0, 0.0});
            else
                rows.push_back({parent, i == 0 ? side * 0.1 : 0.0, -0.4, 0.05});
        }
    }
    std::vector<SkeletonJointTemplate> templates(rows.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        // Letter and digit together keep the names distinct beyond 26 joints: joint 25 is Z0,
        // joint 26 is A1 and joint 31 is F1.
        templates[j].name[0] = static_cast<WChar>(u'A' + j % 26);
        templates[j].name[1] = static_cast<WChar>(u'0' + j / 26);
        templates[j].parent = rows[j].parent;
        templates[j].localPosition = Triple(rows[j].x, rows[j].y, rows[j].z);
    }
    return templates;
}

AnimationPoseData TestPoses()
{
    AnimationPoseData data;
    data.frameCount = kFrames;
    data.numNodes = kJoints;
    for (u32 k = 0; k < kFrames; ++k) {
        data.rootOffsets.push_back(FastTriple(0.1f * k, 1.0f, -0.2f * k));
        for (u32 j = 0; j < kJoints; ++j) {
            FastOri o;
            // The axis cycles through x, y and z with the joint number, so neighbouring joints
            // turn about different axes and multiplying the rotations in the wrong order gives
            // another result.
            o.setAxisAngle(Triple(j % 3 == 0 ? 1.0 : 0.0, j % 3 == 1 ? 1.0 : 0.0, j % 3 == 2 ? 1.0 : 0.0),
                           4.0 * j - 11.0 * k);
            data.jointOris.push_back(o);
        }
    }
    return data;
}

// Plays the source at frame step mod its frames, from a fixed world placement.
class SourceAnimator final : public PixSkeletonAnimator
{
public:
    // The source is only borrowed, so it has to outlive the animator.
    explicit SourceAnimator(PixAnimationPoseSource* source) : source_(source) {}
    void animatePose(s64 step, double, SkeletonPose* pose) override
    {
        // The same position and the same 35 degrees about y are written out again in the oracle of
        // the driving test; change both together.
        pose->position = Triple(3.0, 0.0, -4.0);
        pose->orientation.setAxisAngle(Triple(0.0, 1.0, 0.0), 35.0);
        // The source accepts only frames within its data, so the step is wrapped first: with five
        // frames, step 5 plays frame 0 and step 7 plays frame 2.
        source_->setPose(step, static_cast<double>(step % source_->numFrames()), pose);
    }

private:
    PixAnimationPoseSource* source_;
};

glm::dquat Glm(const FastOri& o)
{
    return glm::dquat(o.w, o.x, o.y, o.z);
}

glm::dvec3 Glm(const Triple& t)
{
    return glm::dvec3(t.x(), t.y(), t.z());
}

TEST(AnimationPoseSource, FoundByItsInterfaceName)
{
    AnimationPoseData data = TestPoses();
    PixAnimationPoseSource* source = &data;
    const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixAnimationPoseSource));
    EXPECT_EQ(source, source->queryInterface(name, 0));
    // A negative second argument is accepted like 0, while 1 is refused.
    EXPECT_EQ(source, source->queryInterface(name, -3));
    EXPECT_EQ(nullptr, source->queryInterface(name, 1));
    // The name of another interface gives null, so a caller cannot end up casting the pointer to
    // the wrong type.
    EXPECT_EQ(nullptr, source->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkeletonAnimator)), 0));
    EXPECT_EQ(kFrames, source->numFrames());
    EXPECT_TRUE(source->usesCallerFrame());
}

TEST(AnimationPoseSource, DrivesASkeletonToTheOraclesWorldPlacements)
{
    const std::vector<SkeletonJointTemplate> templates = TestSkeleton();
    // Stops the test here on a mismatch, because the loops below index the tables up to kJoints.
    ASSERT_EQ(templates.size(), kJoints);
    AnimationPoseData data = TestPoses();
    SourceAnimator animator(&data);
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setJoints(templates.data(), kJoints);
    skeleton->setAnimator(&animator, 0);
    // Seven steps over five frames take in the wrap from frame 4 back to frame 0.
    for (s64 step = 1; step <= 7; ++step) {
        const SkeletonPoseResult* world = skeleton->poseSource()->worldPoseAtStep(step);
        ASSERT_NE(world, nullptr);
        ASSERT_EQ(world->count, kJoints);
        const u32 frame = static_cast<u32>(step % kFrames);
        FastOri placement;
        placement.setAxisAngle(Triple(0.0, 1.0, 0.0), 35.0);
        const glm::dquat o = Glm(placement);
        const glm::dvec3 p(3.0, 0.0, -4.0);
        std::vector<glm::dvec3> positions(kJoints);
        std::vector<glm::dquat> rotations(kJoints);
        const FastTriple& root = data.rootOffsets[frame];
        // Builds the hierarchy in a single pass, which works because each parent's entry is
        // finished before a child reads it.
        for (u32 j = 0; j < kJoints; ++j) {
            const glm::dquat local = Glm(data.jointOris[frame * kJoints + j]);
            const s32 parent = templates[j].parent;
            if (parent < 0) {
                // The root joint is placed by the frame's root offset; its local position in the
                // skeleton's table is not used.
                positions[j] = glm::dvec3(root.x, root.y, root.z);
                rotations[j] = local;
            } else {
                // A child's offset is turned by its parent's accumulated rotation, not by its own,
                // and its own rotation is then applied on the right.
                positions[j] = positions[parent] + rotations[parent] * Glm(templates[j].localPosition);
                rotations[j] = rotations[parent] * local;
            }
            // The hierarchy is built in the skeleton's own space and the animator's placement is
            // applied last, to the finished positions and rotations.
            const glm::dvec3 expected = p + o * positions[j];
            EXPECT_NEAR(world->positions[j].x(), expected.x, 1e-5) << step << " " << j;
            EXPECT_NEAR(world->positions[j].y(), expected.y, 1e-5) << step << " " << j;
            EXPECT_NEAR(world->positions[j].z(), expected.z, 1e-5) << step << " " << j;
            const glm::dquat r = o * rotations[j];
            const FastOri& actual = world->orientations[j];
            // Opposite quaternions are the same rotation, so the actual one is flipped when its
            // dot product with the expected one is negative, before parts are compared.
            const double sign = actual.x * r.x + actual.y * r.y + actual.z * r.z + actual.w * r.w < 0.0 ? -1.0 : 1.0;
            EXPECT_NEAR(sign * actual.x, r.x, 1e-5) << step << " " << j;
            EXPECT_NEAR(sign * actual.w, r.w, 1e-5) << step << " " << j;
        }
    }
    // Released while the animator and the pose data still exist, since both are locals destroyed
    // after this line.
    skeleton->release();
}

} // namespace

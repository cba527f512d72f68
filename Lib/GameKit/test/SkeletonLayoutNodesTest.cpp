// A skeleton's joints read as a game kit's layout nodes.
#include "GameKit/SkeletonLayoutNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Value-initialising the template zeroes the name array, and the copy stops one short of the
// capacity. copy() writes no terminator, so that last zero is what ends a name that fills the
// array.
SkeletonJointTemplate Joint(const char16_t* name, s32 parent, double x, double y, double z)
{
    SkeletonJointTemplate t{};
    std::u16string n(name);
    n.copy(t.name, SkeletonJointNameCapacity - 1);
    t.parent = parent;
    t.localPosition = Triple(x, y, z);
    return t;
}

TEST(SkeletonLayoutNodes, JointsAreNamedNodesAtTheirRestPositions)
{
    PixSkeleton* skeleton = NewSkeleton();
    const SkeletonJointTemplate joints[] = {
        Joint(u"root", -1, 0, 0, 0),
        Joint(u"table", 0, 2, 0, 1),
        Joint(u"vase", 1, 0, 0.75, 0),       // on the table: offsets add up the chain
        Joint(u"chair.armchair", 0, -1, 0, 3),
    };
    skeleton->setJoints(joints, 4);
    SkeletonLayoutNodes nodes(skeleton);
    ASSERT_EQ(nodes.nodeCount(), 4u);
    EXPECT_EQ(std::u16string(nodes.nodeName(3)), u"chair.armchair");
    EXPECT_EQ(nodes.nodeName(4), nullptr);
    // The 9s and halves differ from the expected pose, so a nodePose() that returned true without
    // writing would fail below.
    Triple at(9, 9, 9);
    FastOri turn{0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(nodes.nodePose(2, &at, &turn));
    // Vase (0, 0.75, 0) on table (2, 0, 1) on root (0, 0, 0) adds up to (2, 0.75, 1).
    EXPECT_DOUBLE_EQ(at.x(), 2.0);
    EXPECT_DOUBLE_EQ(at.y(), 0.75);
    EXPECT_DOUBLE_EQ(at.z(), 1.0);
    EXPECT_EQ(turn.w, 1.0f) << "the rest pose turns no joint";
    EXPECT_FALSE(nodes.nodePose(4, &at, &turn));
    skeleton->release();

    SkeletonLayoutNodes none(nullptr);
    EXPECT_EQ(none.nodeCount(), 0u);
}

TEST(SkeletonLayoutNodes, AJointListOfItsOwnReadsAsTheSkeletonWould)
{
    const std::vector<SkeletonJointTemplate> joints = {
        Joint(u"root", -1, 0, 0, 0), Joint(u"table", 0, 2, 0, 1), Joint(u"vase", 1, 0, 0.75, 0),
        Joint(u"rug", 0, 4, 0, -4)};
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setJoints(joints.data(), static_cast<u32>(joints.size()));
    SkeletonLayoutNodes fromSkeleton(skeleton);
    SkeletonLayoutNodes own(joints);
    ASSERT_EQ(own.nodeCount(), 4u);
    // The loop runs to 4, one past the last joint, so the two sources must also agree on their
    // answers past the end.
    for (u32 i = 0; i <= 4; ++i) {
        const WChar* a = fromSkeleton.nodeName(i);
        const WChar* b = own.nodeName(i);
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (a != nullptr) {
            EXPECT_EQ(std::u16string(a), std::u16string(b)) << i;
        }
        // The two starting points differ on purpose: if both sources left their outputs untouched,
        // 9 against 8 would show it. Past the end nothing is promised about the outputs, hence the
        // i < 4 test.
        Triple pa(9, 9, 9), pb(8, 8, 8);
        FastOri oa, ob;
        ASSERT_EQ(fromSkeleton.nodePose(i, &pa, &oa), own.nodePose(i, &pb, &ob)) << i;
        if (i < 4) {
            EXPECT_TRUE(pa.x() == pb.x() && pa.y() == pb.y() && pa.z() == pb.z()) << i;
        }
    }
    Triple vase(0, 0, 0);
    FastOri turn;
    ASSERT_TRUE(own.nodePose(2, &vase, &turn));
    EXPECT_DOUBLE_EQ(vase.y(), 0.75) << "offsets add up the chain";
    skeleton->release();

    // An empty list is a case of its own beside the null skeleton: no nodes, and already index 0
    // is past the end.
    SkeletonLayoutNodes empty(std::vector<SkeletonJointTemplate>{});
    EXPECT_EQ(empty.nodeCount(), 0u);
    EXPECT_EQ(empty.nodeName(0), nullptr);
}

}  // namespace

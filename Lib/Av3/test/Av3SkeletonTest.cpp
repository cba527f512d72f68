// The avatar skeleton: the description built from a 32-joint asset with and without given
// proportions, the straight leg, and the assets it refuses. Expected measures were worked out
// with Python's math module (law of cosines for every angle).
#include "Av3/Av3Skeleton.h"

#include "Av3TestJoints.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Joint = Av3TestJoint;

std::vector<Joint> TestJoints() { return Av3TestJoints(); }

class TestJointSource final : public PixAv3SkeletonJointSource
{
public:
    // The names are all built here because joint() hands out raw pointers into names_. The vector
    // no longer grows after this, so those pointers stay valid for as long as the source lives.
    // The names are plain ASCII, so copying them char by char into UTF-16 is exact.
    explicit TestJointSource(std::vector<Joint> joints) : joints_(std::move(joints))
    {
        for (size_t i = 0; i < joints_.size(); ++i) {
            std::string n = "joint" + std::to_string(i);
            names_.emplace_back(n.begin(), n.end());
        }
    }
    int jointCount() override { return static_cast<int>(joints_.size()); }
    void joint(int index, Triple* offset, s32* parent, const WChar** name) override
    {
        *offset = joints_[index].offset;
        *parent = joints_[index].parent;
        *name = names_[index].c_str();
    }

private:
    std::vector<Joint> joints_;
    std::vector<std::u16string> names_;
};

// Releases the skeleton when the scope ends, also when a failed ASSERT returns early from the
// test.
struct SkeletonHolder
{
    Av3Skeleton* skeleton = NewAv3Skeleton();
    ~SkeletonHolder() { skeleton->release(); }
};

void ExpectTriple(const Triple& got, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(got.x(), x, 1e-12) << what;
    EXPECT_NEAR(got.y(), y, 1e-12) << what;
    EXPECT_NEAR(got.z(), z, 1e-12) << what;
}

} // namespace

// The positions are the offsets summed from the root down. The ankle, joint 4, is (0, 1, 0) +
// (0.1, -0.05, 0) + (0, -0.45, 0.05) + (0, -0.42, -0.06) + (0, -0.08, 0.12) = (0.1, 0, 0.11). The
// hand goes through the spine and joints 12 to 17.
TEST(Av3SkeletonTest, DescriptionFromTheAssetsTemplates)
{
    SkeletonHolder h;
    TestJointSource source(TestJoints());
    ASSERT_TRUE(h.skeleton->build(&source));
    const Av3SkeletonDescription& d = h.skeleton->description();
    const std::vector<Joint> joints = TestJoints();
    for (int i = 0; i < 32; ++i)
        ExpectTriple(d.offsets[i], joints[i].offset.x(), joints[i].offset.y(), joints[i].offset.z(), "offset");
    ExpectTriple(d.positions[0], 0, 1.0, 0, "root");
    ExpectTriple(d.positions[4], 0.1, 0, 0.11, "ankle");
    ExpectTriple(d.positions[17], 1.04, 1.72, 0.07, "hand");
    ExpectTriple(d.positions[31], 0.31, 1.61, 0, "last");
    EXPECT_NEAR(d.ankleHeight, 0.08, 1e-12);
    EXPECT_EQ(d.zero, 0.0);
    EXPECT_NEAR(d.footLength, 0.12, 1e-12);
    // The sign is part of the expected value: -0.1 is the x offset of joint 5, while joint 1 has
    // +0.1.
    EXPECT_NEAR(d.stanceHalfWidth, -0.1, 1e-12);
    EXPECT_NEAR(d.rootHeight, 0.0, 1e-12);
    // The leg's triangle has joints 1, 2 and 3 as corners. Offset 2 leans 6.34 degrees from the
    // vertical and the line from joint 1 to joint 3 leans 0.66 the other way, which gives 7.00 at
    // joint 1. Offset 3 leans 8.13, so the angle at joint 2 is 180 - 6.34 - 8.13 = 165.53.
    EXPECT_NEAR(d.legFirstAngle, 6.9987349234734255, 1e-9);
    EXPECT_NEAR(d.legMiddleAngle, 165.52970589993419, 1e-9);
    // The arm's triangle is formed the same way from offsets 16 and 17, so its corners are joints
    // 15, 16 and 17.
    EXPECT_NEAR(d.armFirstAngle, 4.563591372564498, 1e-9);
    EXPECT_NEAR(d.armMiddleAngle, 170.62811176062723, 1e-9);
    // The wrapped skeleton holds the same templates, names cut to the field.
    u32 count = 0;
    const SkeletonJointTemplate* t = h.skeleton->skeleton()->joints(&count);
    ASSERT_EQ(count, 32u);
    EXPECT_EQ(std::u16string(t[17].name), u"joint17");
    EXPECT_EQ(t[17].parent, 16);
}

TEST(Av3SkeletonTest, ProportionsFitBothLegsAndKeepTheAvatarsFields)
{
    SkeletonHolder h;
    Av3SkeletonDescription given;
    given.offsets[1].set(0, 0, 0.2);   // length 0.2
    given.offsets[2].set(0.3, 0.4, 0); // length 0.5
    given.offsets[3].set(0, 0.45, 0);  // length 0.45
    given.offsets[4].set(0.09, 0.12, 0); // length 0.15
    given.bodyRadius = 0.25;
    given.value6 = 55.0;
    // The proportions are given before build(), which fits the asset's offsets to them.
    h.skeleton->setProportions(given);
    std::vector<Joint> joints = TestJoints();
    joints[6].offset.set(0, 0, 0);  // zero length: left as it is
    TestJointSource source(joints);
    ASSERT_TRUE(h.skeleton->build(&source));
    const SkeletonJointTemplate* t = h.skeleton->templates();
    const double lengths[] = {0.2, 0.5, 0.45, 0.15};
    // Segment n covers joint n of one leg and joint n + 4 of the other, so the four given lengths
    // fit eight joints.
    for (int segment = 1; segment <= 4; ++segment)
        for (int joint : {segment, segment + 4}) {
            if (joint == 6) {
                ExpectTriple(t[6].localPosition, 0, 0, 0, "zero-length offset");
                continue;
            }
            const Triple& o = joints[joint].offset;
            // The given offset supplies only a length; the direction is the asset's. Joint 1 has
            // (0.1, -0.05, 0) of length 0.1118, so k = 0.2 / 0.1118 = 1.789 and the result is
            // (0.1789, -0.0894, 0). Joint 6 must be skipped before this line, as its length of 0
            // would be the divisor.
            const double k = lengths[segment - 1] / o.length();
            EXPECT_NEAR(t[joint].localPosition.length(), lengths[segment - 1], 1e-12) << joint;
            ExpectTriple(t[joint].localPosition, o.x() * k, o.y() * k, o.z() * k, "direction kept");
        }
    const Av3SkeletonDescription& d = h.skeleton->description();
    ExpectTriple(d.offsets[2], 0.3, 0.4, 0, "given offsets stay");
    EXPECT_EQ(d.bodyRadius, 0.25);
    EXPECT_EQ(d.value6, 55.0);
    // The ankle height comes from the fitted template 4: (0, -0.08, 0.12) scaled to 0.15.
    EXPECT_NEAR(d.ankleHeight, 0.08 * 0.15 / 0.144222051018559577, 1e-12);
}

// With offsets 2 and 3 parallel the triangle collapses. The comparisons are exact on purpose: a
// cosine rounded just past 1 would turn acos into NaN, which compares equal to nothing.
TEST(Av3SkeletonTest, StraightLegAngles)
{
    SkeletonHolder h;
    std::vector<Joint> joints = TestJoints();
    joints[2].offset.set(0, -0.45, 0);
    joints[3].offset.set(0, -0.42, 0);
    TestJointSource source(joints);
    ASSERT_TRUE(h.skeleton->build(&source));
    EXPECT_EQ(h.skeleton->description().legFirstAngle, 0.0);
    EXPECT_EQ(h.skeleton->description().legMiddleAngle, 180.0);
}

TEST(Av3SkeletonTest, RefusedAssetsChangeNothing)
{
    // A joint of -1 means that no parent is replaced and the case differs only in its joint count.
    struct Case
    {
        const char* what;
        int count;
        int joint;
        s32 parent;
        const char16_t* line;
    };
    const Case cases[] = {
        {"31 joints", 31, -1, 0, u"Av3Skeleton::build: the skeleton has 31 joints, not 32\n"},
        {"33 joints", 33, -1, 0, u"Av3Skeleton::build: the skeleton has 33 joints, not 32\n"},
        {"parent after", 32, 3, 5, u"Av3Skeleton::build: joint 3 has parent 5, which does not come before it\n"},
        {"own parent", 32, 9, 9, u"Av3Skeleton::build: joint 9 has parent 9, which does not come before it\n"},
        {"no parent", 32, 2, -1, u"Av3Skeleton::build: joint 2 has parent -1, which does not come before it\n"},
        {"root parent", 32, 0, 0, u"Av3Skeleton::build: joint 0 has parent 0, which does not come before it\n"},
    };
    for (const Case& c : cases) {
        SkeletonHolder h;
        TestJointSource good(TestJoints());
        // A good build comes first, so that the checks after the refusal have a description and a
        // joint count that could have been damaged.
        ASSERT_TRUE(h.skeleton->build(&good));
        std::vector<Joint> joints = TestJoints();
        // Cuts the list to 31, or appends one joint on the chest to reach 33. With a count of 32
        // it changes nothing.
        joints.resize(c.count, Joint{11, {0, 0.01, 0}});
        if (c.joint >= 0)
            joints[c.joint].parent = c.parent;
        TestJointSource bad(joints);
        TestLogCapture log(u"Avatar");
        EXPECT_FALSE(h.skeleton->build(&bad)) << c.what;
        EXPECT_TRUE(log.has(c.line)) << c.what;
        EXPECT_EQ(h.skeleton->numJoints(), 32) << c.what;
        ExpectTriple(h.skeleton->description().positions[17], 1.04, 1.72, 0.07, c.what);
    }
    SkeletonHolder h;
    EXPECT_FALSE(h.skeleton->build(nullptr));
}

// A description made where other data lay starts with every position and offset at the origin
// (the brain's highest contact is derived from offset 1).
TEST(Av3SkeletonTest, ANewDescriptionHasNoLeftoverPositionsOrOffsets)
{
    alignas(Av3SkeletonDescription) unsigned char storage[sizeof(Av3SkeletonDescription)];
    std::memset(storage, 0x5a, sizeof storage);
    // Without parentheses after the type, a member that has no initializer of its own would keep
    // the 0x5a bytes, so the loop sees any position or offset left unset.
    auto* d = new (storage) Av3SkeletonDescription;
    for (int j = 0; j < Av3SkeletonJointCount; ++j) {
        EXPECT_EQ(d->positions[j].lengthSquared(), 0.0) << j;
        EXPECT_EQ(d->offsets[j].lengthSquared(), 0.0) << j;
    }
    EXPECT_EQ(d->rootHeight, 1.0);
    // The object lives in a local buffer, so its destructor is called by hand; delete would try to
    // free the stack.
    d->~Av3SkeletonDescription();
}

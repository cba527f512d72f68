// Animation instances: members and their limits, frames picked by the user and clamped, poses
// passed to each member's source, and root motion anchored on the reference member, against a glm
// oracle of the same placements.
#include "Animation/AnimationInstance.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "Zamta/InterfaceStringId.h"
#include "TestLogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The glm constructor takes w first, while FastOri is brace-initialised elsewhere in this file
// with w last, so the parts are passed by name.
glm::dquat Q(const FastOri& o)
{
    return glm::dquat(o.w, o.x, o.y, o.z);
}

glm::dvec3 V(const Triple& t)
{
    return glm::dvec3(t.x(), t.y(), t.z());
}

// The axis may have any length but zero, since it is divided by its length here; callers pass
// plain directions such as (0.2, 1.0, -0.1).
FastOri Turn(double x, double y, double z, double degrees)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    FastOri o;
    o.setAxisAngle(Triple(x / n, y / n, z / n), degrees);
    return o;
}

// A master root of its own per frame.
struct TableRoot final : PixRovivOrientedPointSource
{
    // The two values set one root apart from another: shift moves the whole path along x and tilt
    // leans the turning axis, so mixing up two members' roots changes the result.
    TableRoot(double shift, double tilt) : shift(shift), tilt(tilt) {}
    // Public, like orientation, so that a test's oracle can read the same table that pointAt hands
    // to the instance.
    Triple position(s64 frame) const { return Triple(shift + 0.5 * frame, 0.1 * frame, -0.25 * frame); }
    FastOri orientation(s64 frame) const { return Turn(tilt, 1.0, 0.3, 12.0 * frame + 5.0); }
    void pointAt(s64 frame, u32 flags, RovivOrientedPoint* out) override
    {
        // Hands the requested flags straight back, as if all that was asked for had been supplied.
        out->flags = flags;
        out->position = position(frame);
        out->orientation = orientation(frame);
    }
    double shift, tilt;
};

// The reference object's world placement per step.
struct WorldPlacement final : PixRovivOrientedPointSource
{
    Triple position(s64 step) const { return Triple(10.0 + step, 2.0, -3.0 * step); }
    FastOri orientation(s64 step) const { return Turn(0.2, 1.0, -0.1, 30.0 + 4.0 * step); }
    void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override
    {
        ++calls;
        // This source also marks the point valid, which TableRoot does not do.
        out->valid = true;
        out->flags = flags;
        out->position = position(step);
        out->orientation = orientation(step);
    }
    int calls = 0;
};

// Frame = step + offset; member 0 is the reference.
struct User final : PiAnimationInstanceUser
{
    double currentFrame(PixAnimationInstance*, s64 step) override { return static_cast<double>(step) + offset; }
    // Gives out whatever world holds, null included, and names member 0 in either case; one test
    // relies on that to take the reference source away.
    int referenceMember(PixAnimationInstance*, s64, PixRovivOrientedPointSource** source) override
    {
        *source = world;
        return 0;
    }
    // One answer for every step and frame, so clearing played makes any previous frame count as
    // not played.
    bool frameWasPlayed(PixAnimationInstance*, s64, double) override { return played; }
    double offset = 0.0;
    bool played = true;
    PixRovivOrientedPointSource* world = nullptr;
};

// Records the frames it is given.
struct RecordingPoses final : PixAnimationPoseSource
{
    void* queryInterface(const StringId&, int) override { return nullptr; }
    void setPose(s64, double frame, SkeletonPose*) override { frames.push_back(frame); }
    // Each kind of call leaves its own mark in the one list: setPose the plain frame, blendPose
    // the frame plus 1000 times the weight, setFullPose the negated frame. Frame 2.5 at weight
    // 0.25 is stored as 252.5.
    void blendPose(s64, double frame, SkeletonPose*, double weight) override { frames.push_back(frame + weight * 1000.0); }
    void setFullPose(s64, double frame, SkeletonPose*) override { frames.push_back(-frame); }
    // Larger than the counts the rig registers for its members, so a clamp that used the source's
    // own count instead of the registered one would let frame 8.5 through and be noticed.
    u32 numFrames() override { return 99; }
    bool usesCallerFrame() override { return true; }
    std::vector<double> frames;
};

void ExpectPlacement(const RovivOrientedPoint& p, const glm::dvec3& position, const glm::dquat& orientation,
                     const char* what)
{
    EXPECT_NEAR(p.position.x(), position.x, 1e-5) << what;
    EXPECT_NEAR(p.position.y(), position.y, 1e-5) << what;
    EXPECT_NEAR(p.position.z(), position.z, 1e-5) << what;
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts. For unit quaternions it is the cosine of half the angle between them, so a tolerance
    // of 1e-5 admits about half a degree.
    const double dot = std::fabs(p.orientation.w * orientation.w + p.orientation.x * orientation.x +
                                 p.orientation.y * orientation.y + p.orientation.z * orientation.z);
    EXPECT_NEAR(dot, 1.0, 1e-5) << what;
}

struct InstanceRig
{
    InstanceRig()
    {
        // The constructor body runs after all the fields below are built, so the addresses given
        // to the user and the instance here are those of finished objects.
        user.world = &world;
        instance->setUser(&user);
        // Members must be added before anything can be set on them, and the indices 0 and 1 are
        // used as literals from here on.
        EXPECT_EQ(instance->addMember(), 0);
        EXPECT_EQ(instance->addMember(), 1);
        // The frame counts differ on purpose: the last frame is 9 for member 0 and 5 for member 1,
        // so one step can be in range for the first and clamped for the second.
        instance->setMemberPoseSource(0, 10, 3, &poses0);
        instance->setMemberPoseSource(1, 6, 3, &poses1);
        instance->setMemberRootSource(0, &root0);
        instance->setMemberRootSource(1, &root1);
    }
    // The instance goes first: this body runs before the fields are destroyed, so the user, the
    // roots and the pose sources still exist while it is being deleted.
    ~InstanceRig() { instance->deleteMe(); }
    PixAnimationInstance* instance = NewAnimationInstance();
    User user;
    WorldPlacement world;
    TableRoot root0{0.0, 0.0};
    TableRoot root1{2.0, 0.5};
    RecordingPoses poses0, poses1;
};

TEST(AnimationInstance, MembersAndTheirLimits)
{
    TestLogCapture log(u"Animation");
    PixAnimationInstance* instance = NewAnimationInstance();
    // With no member to count, the minimum is the largest signed 32-bit value rather than 0.
    EXPECT_EQ(instance->minNumFrames(), 2147483647u);
    RecordingPoses poses;
    for (int i = 0; i < AnimationInstanceMembersMax; ++i)
        EXPECT_EQ(instance->addMember(), i);
    EXPECT_EQ(instance->addMember(), -1);  // a sixth
    EXPECT_TRUE(log.contains(u"room for 5 members"));
    // Members whose count is still 0 are left out of the minimum; otherwise the result would drop
    // to 0 as soon as the first member was added.
    EXPECT_EQ(instance->minNumFrames(), 2147483647u);  // every count 0
    EXPECT_EQ(instance->memberPoseSource(2), nullptr);  // not ready
    EXPECT_TRUE(instance->setMemberPoseSource(2, 40, 7, &poses));
    EXPECT_TRUE(instance->setMemberPoseSource(4, 12, 7, &poses));
    // The smaller of 40 and 12, although members 0, 1 and 3 still have a count of 0.
    EXPECT_EQ(instance->minNumFrames(), 12u);
    EXPECT_EQ(instance->memberNumNodes(2), 7u);
    EXPECT_NE(instance->memberPoseSource(2), nullptr);
    // One below the range, the first index past the end, and one further on. The setters must
    // answer false and the getters null or 0.
    for (int bad : {-1, 5, 6}) {
        EXPECT_FALSE(instance->setMemberPoseSource(bad, 1, 1, &poses)) << bad;
        EXPECT_FALSE(instance->setMemberAnimation(bad, nullptr, u"a.tani")) << bad;
        EXPECT_FALSE(instance->setMemberRootSource(bad, nullptr)) << bad;
        EXPECT_EQ(instance->memberPoseSource(bad), nullptr) << bad;
        EXPECT_EQ(instance->memberPosOriSource(bad), nullptr) << bad;
        EXPECT_EQ(instance->memberNumNodes(bad), 0u) << bad;
    }
    instance->deleteMe();
}

TEST(AnimationInstance, MemberPosesTakeTheUsersFrameClamped)
{
    InstanceRig rig;
    PixAnimationPoseSource* member0 = rig.instance->memberPoseSource(0);
    PixAnimationPoseSource* member1 = rig.instance->memberPoseSource(1);
    ASSERT_NE(member0, nullptr);
    ASSERT_NE(member1, nullptr);
    // What the instance gives out is its own source for the member, not the recorder that was
    // registered: the recorder answers true here and 99 below.
    EXPECT_FALSE(member0->usesCallerFrame());
    EXPECT_EQ(member0->numFrames(), 1u);
    SkeletonPose pose{};
    // With this offset the frame is always step + 0.5, so neither the bare step nor the 77.0
    // passed in can be mistaken for it.
    rig.user.offset = 0.5;
    member0->setPose(3, 77.0, &pose);   // the given frame is ignored
    member1->setPose(8, 77.0, &pose);   // 8.5 clamped to 5
    member0->blendPose(2, 77.0, &pose, 0.25);
    member0->setFullPose(4, 77.0, &pose);
    // Compared exactly, which is sound because 3.5, 252.5 and -4.5 have exact binary forms. They
    // come from steps 3, 2 and 4, in call order.
    EXPECT_EQ(rig.poses0.frames, (std::vector<double>{3.5, 252.5, -4.5}));
    EXPECT_EQ(rig.poses1.frames, (std::vector<double>{5.0}));

    TestLogCapture log(u"Animation");
    // Step 3 now gives frame -2. The two ends are treated differently: too high is clamped to the
    // last frame, too low never reaches the member's source, so its list stays at three entries.
    rig.user.offset = -5.0;  // a negative frame is refused
    member0->setPose(3, 1.0, &pose);
    EXPECT_EQ(rig.poses0.frames.size(), 3u);
    EXPECT_TRUE(log.contains(u"frame"));
}

// Asked through a member's pose source, the member's context places nothing: the origin, unturned,
// no motion of its own.
TEST(AnimationInstance, AMembersPoseSourceAnswersItsNeutralContext)
{
    InstanceRig rig;
    const StringId context = InterfaceStringIdFromTypeInfo(typeid(PixRovivPosOriContextSource));
    for (int member : {0, 1}) {
        PixAnimationPoseSource* poses = rig.instance->memberPoseSource(member);
        ASSERT_NE(poses, nullptr);
        // queryInterface returns an untyped pointer, so this cast is right only for the very
        // interface whose name was asked for.
        auto* source = static_cast<PixRovivPosOriContextSource*>(poses->queryInterface(context, 0));
        ASSERT_NE(source, nullptr) << member;
        // The second argument matters as well: the same name that is found with 0 gives null with
        // 1, both here and on the context itself.
        EXPECT_EQ(poses->queryInterface(context, 1), nullptr);
        EXPECT_EQ(poses->queryInterface(StringId(u"PixRovivOrientedPointSource"), 0), nullptr);
        EXPECT_EQ(source->queryInterface(context, 0), source);
        EXPECT_EQ(source->queryInterface(context, 1), nullptr);
        for (s64 step : {0, 3, 500}) {
            // Both outputs start with values other than the expected ones, so a call that wrote
            // nothing would fail the checks below.
            Triple position{4.0, 5.0, 6.0};
            FastOri orientation{0.5, 0.5, 0.5, 0.5};
            source->positionAt(&position, step);
            source->orientationAt(&orientation, step);
            EXPECT_EQ(position.x(), 0.0);
            EXPECT_EQ(position.y(), 0.0);
            EXPECT_EQ(position.z(), 0.0);
            EXPECT_EQ(orientation.x, 0.0);
            EXPECT_EQ(orientation.y, 0.0);
            EXPECT_EQ(orientation.z, 0.0);
            EXPECT_EQ(orientation.w, 1.0);
            EXPECT_EQ(source->motionKindAt(step), 0);
            EXPECT_FALSE(source->flagAt(step));
        }
    }
}

TEST(AnimationInstance, RootMotionOfTheOtherMemberIsPlacedByTheAnchor)
{
    InstanceRig rig;
    PixRovivOrientedPointSource* member1 = rig.instance->memberPosOriSource(1);
    ASSERT_NE(member1, nullptr);
    // No step goes past 5, the last frame of member 1, so neither member is clamped and both play
    // the frame equal to the step.
    for (s64 step : {0, 2, 5}) {
        RovivOrientedPoint point;
        // The request is 0xC7, but only the bits of 0x41 come back for a member that is not the
        // reference.
        member1->pointAt(step, 0xC3 | 0x04, &point);
        EXPECT_EQ(point.flags, 0x41u);  // absolute values; the velocity is not asked for
        const s64 f = step;
        // The rotation that carries the reference member's root orientation onto the world
        // orientation; the anchor below is the shift that then brings its position into place.
        const glm::dquat o = Q(rig.world.orientation(step)) * glm::inverse(Q(rig.root0.orientation(f)));
        const glm::dvec3 anchor = V(rig.world.position(step)) - o * V(rig.root0.position(f));
        // Both roots follow the same path 2 apart in x, so the expected position is the world
        // position plus o applied to (2, 0, 0). At step 2 that is (12, 2, -6) plus the turned
        // offset.
        ExpectPlacement(point, o * V(rig.root1.position(f)) + anchor, o * Q(rig.root1.orientation(f)), "member 1");
    }
}

TEST(AnimationInstance, TheReferenceMemberMovesByTheChangeOfItsMasterRoot)
{
    InstanceRig rig;
    PixRovivOrientedPointSource* member0 = rig.instance->memberPosOriSource(0);
    ASSERT_NE(member0, nullptr);
    const s64 step = 4;
    RovivOrientedPoint point;
    member0->pointAt(step, 0xC3, &point);
    EXPECT_EQ(point.flags, 0xC3u);
    // The placement is taken from the previous step, not the current one, and both root positions
    // are then seen through it, so the world's own movement between the steps does not enter.
    const glm::dquat before = Q(rig.world.orientation(step - 1)) * glm::inverse(Q(rig.root0.orientation(step - 1)));
    // Root 0 advances by (0.5, 0.1, -0.25) per frame, so this is that vector turned by the
    // previous placement.
    const glm::dvec3 move = before * V(rig.root0.position(step)) - before * V(rig.root0.position(step - 1));
    // Turning by the new orientation, then back by the old one.
    const glm::dquat turn = glm::normalize(glm::inverse(before * Q(rig.root0.orientation(step - 1))) *
                                           (before * Q(rig.root0.orientation(step))));
    // In turn the factor before cancels out, leaving the root's own change from frame 3 to frame
    // 4: from 41 to 53 degrees about one axis, so 12 degrees.
    ExpectPlacement(point, move, turn, "reference");

    // Frame 0, or a previous frame not played: no motion.
    for (const bool played : {true, false}) {
        rig.user.played = played;
        RovivOrientedPoint still;
        // The first pass asks for step 0, which has no frame before it; the second asks for step
        // 4, which did move above, now with its previous frame reported as not played.
        member0->pointAt(played ? 0 : step, 0xC3, &still);
        ExpectPlacement(still, glm::dvec3(0.0), glm::dquat(1.0, 0.0, 0.0, 0.0), "still");
    }
}

TEST(AnimationInstance, WithoutAReferenceSourceThereIsNoRootMotion)
{
    InstanceRig rig;
    rig.user.world = nullptr;
    RovivOrientedPoint point;
    rig.instance->memberPosOriSource(1)->pointAt(3, 0x41, &point);
    // Even the bits asked for are cleared, so a caller can tell that nothing was supplied from a
    // member that stands still.
    EXPECT_EQ(point.flags, 0u);
    ExpectPlacement(point, glm::dvec3(0.0), glm::dquat(1.0, 0.0, 0.0, 0.0), "none");
}

} // namespace

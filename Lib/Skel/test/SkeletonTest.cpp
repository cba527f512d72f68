// The skeleton over a model's skeleton asset (read from the records of a fixture file written by
// data/skeleton_writer.py): building, names, parameters and blend hints, evaluation per step, and
// pose chains against Eigen's quaternions and affine transforms.
#include "Skel/Skeleton.h"

#include "Math/FastOri.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomDasp.h"
#include "Zamta/InterfaceStringId.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// The fixture model's skeleton asset, read through the model file's record functions.
class FixtureAsset final : public PixSkeletonAssetProvider
{
public:
    // Reads the whole fixture and unpacks four runs of records that lie back to back: parents,
    // positions, orientations and names. Each demarshal call reports the bytes it took in `used`,
    // which moves `at` to the start of the next run, so the calls must keep the file's order.
    FixtureAsset()
    {
        std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/skeleton.bin", std::ios::binary);
        const std::vector<u8> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(b.size(), 1u);
        // The first byte is the joint count n. Parents, orientations and names hold n + 1 records
        // but positions just n; a wrong count in one run would shift the runs after it.
        const u32 n = b.at(0);
        std::vector<SomSkeletonJointParentIndex> parents(n + 1);
        std::vector<SomTriple> positions(n);
        std::vector<SomSkeletonJointMaxWorldOri> oris(n + 1);
        std::vector<SomSkeletonJointName> names(n + 1);
        unsigned at = 1, used = 0;
        // Captures `at` by reference, so each call gives the bytes left at that moment.
        const auto left = [&] { return static_cast<unsigned>(b.size()) - at; };
        EXPECT_EQ(Ok, SomSkeletonJointParentIndexDemarshal(&b[at], left(), parents.data(), 2, n + 1, &used));
        at += used;
        EXPECT_EQ(Ok, SomTripleDemarshal(&b[at], left(), positions.data(), 12, n, &used));
        at += used;
        EXPECT_EQ(Ok, SomSkeletonJointMaxWorldOriDemarshal(&b[at], left(), oris.data(), 9, n + 1, &used));
        at += used;
        EXPECT_EQ(Ok, SomSkeletonJointNameDemarshal(&b[at], left(), names.data(), 35, n + 1, &used));
        at += used;
        // All bytes must be used up; a leftover or a shortfall means that the counts above
        // disagree with the writer.
        EXPECT_EQ(b.size(), at);
        // The one call that passes the joint count; the setters after it take bare pointers, so
        // the arrays must already have the lengths that go with n.
        asset_->setParents(n, false, parents.data());
        asset_->setPositions(positions.data());
        asset_->setNames(names.data());
        asset_->setOrientations(oris.data(), true);
    }
    ~FixtureAsset() { asset_->destroy(); }

    // With `present` off this acts as a provider whose model has no skeleton, a case apart from
    // having no provider at all.
    PixSkeletonAssetQuery* skeletonAsset() override { return present ? asset_->queryFace() : nullptr; }
    bool present = true;

private:
    PixLoadedSkeletonAsset* asset_ = NewLoadedSkeletonAsset1();
};

// Releases the skeleton even when a failed ASSERT leaves the test early. The tests declare it
// after the FixtureAsset, so the skeleton goes before the provider it points to.
struct SkeletonHolder
{
    PixSkeleton* s = NewSkeleton();
    ~SkeletonHolder() { s->release(); }
};

// Plays back a pose set by the test and counts the evaluations, which shows whether the skeleton
// answered from its cache. Joints beyond the end of `orientations` get the identity, so an empty
// list gives unturned joints.
class CountingAnimator final : public PixSkeletonAnimator
{
public:
    void animatePose(s64 step, double timeLimit, SkeletonPose* pose) override
    {
        ++calls;
        lastStep = step;
        // Checked on each evaluation, so a changed time limit fails in whichever test uses this
        // animator.
        EXPECT_EQ(2147483647.0, timeLimit);
        for (u32 i = 0; i < pose->numJoints; ++i)
            pose->jointOrientations[i] = i < orientations.size() ? orientations[i] : FastOri::identity();
        pose->position = position;
        pose->orientation = orientation;
    }
    int calls = 0;
    s64 lastStep = -1;
    std::vector<FastOri> orientations;
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
};

TEST(Skeleton, BuildsFromTheModelsSkeletonAsset)
{
    FixtureAsset asset;
    SkeletonHolder k;
    EXPECT_FALSE(k.s->ensureBuilt());  // no provider
    asset.present = false;
    k.s->setAssetProvider(&asset);
    EXPECT_FALSE(k.s->ensureBuilt());  // no asset
    asset.present = true;
    ASSERT_TRUE(k.s->ensureBuilt());
    u32 n = 0;
    const SkeletonJointTemplate* t = k.s->joints(&n);
    ASSERT_EQ(4u, n);
    EXPECT_EQ(std::u16string(u"Pelvis"), t[0].name);
    EXPECT_EQ(-1, t[0].parent);
    EXPECT_EQ(1, t[3].parent);
    EXPECT_NEAR(0.5, t[3].localPosition.x(), 1e-3);
    EXPECT_NEAR(0.25, t[3].localPosition.y(), 1e-3);

    EXPECT_EQ(2, k.s->jointIndexByName(u"NECK"));
    EXPECT_EQ(3, k.s->jointIndexByName(u"leftarm"));
    // An unknown name gives -1, since 0 is a real joint, the root.
    EXPECT_EQ(-1, k.s->jointIndexByName(u"Tail"));

    // Without an animator the pose is the rest pose: each joint at its place in the model.
    const SkeletonPoseResult* pose = k.s->poseSource()->skeletonPoseAtStep(5);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(5, pose->step);
    PixSkeletonAssetQuery* q = asset.skeletonAsset();
    // The templates hold offsets from the parent while the asset answers in model space, so this
    // checks that adding the offsets up along the parents leads back to the asset's own positions.
    for (u32 i = 0; i < n; ++i) {
        Triple model;
        q->modelPosition(static_cast<int>(i), &model);
        EXPECT_NEAR(model.x(), pose->positions[i].x(), 1e-6) << i;
        EXPECT_NEAR(model.y(), pose->positions[i].y(), 1e-6) << i;
        EXPECT_NEAR(model.z(), pose->positions[i].z(), 1e-6) << i;
    }
    // A new provider resets the built skeleton.
    k.s->setAssetProvider(&asset);
    // The provider is the same one as before, so the reset does not depend on the pointer
    // changing. `n` still holds 4 here and must be overwritten with 0.
    k.s->joints(&n);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, k.s->poseSource()->lastSkeletonPose());
}

TEST(Skeleton, ParametersBlendHintsAndInterfaces)
{
    FixtureAsset asset;
    SkeletonHolder k;
    k.s->setAssetProvider(&asset);
    ASSERT_TRUE(k.s->ensureBuilt());
    PixSkeletonAnimationParams* p = k.s->animationParams();
    for (int i = 0; i < 4; ++i)
        p->setParam(i, static_cast<u32>(10 + i));
    // Indices outside 0 to 3 are ignored when written and read as 0. The neighbouring slots 3 and
    // 0 are read back to show that neither write landed in them.
    p->setParam(4, 99);
    p->setParam(-1, 99);
    EXPECT_EQ(13u, p->param(3));
    EXPECT_EQ(0u, p->param(4));
    EXPECT_EQ(10u, p->param(0));

    const u32 mask[1] = {0x5};  // joints 0 and 2
    p->setBlendHints(mask, 0x1122334455667788ull);
    EXPECT_EQ(0x1122334455667788ull, *p->blendHint(0));
    // Joint 1 has no bit in the mask (0x5 is binary 101), so its record keeps the initial 0.
    EXPECT_EQ(0u, *p->blendHint(1));
    EXPECT_EQ(0x1122334455667788ull, *p->blendHint(2));
    // Joint 4 is one past the last of the four joints: the answer is a null pointer, not a zero
    // record, so callers must check before they read through it.
    EXPECT_EQ(nullptr, p->blendHint(4));

    // The answer depends on the second argument as well as on the type: the pose source is found
    // with -1 but not with 1, and the skeleton's own type is not handed out from here.
    EXPECT_EQ(p, p->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkeletonAnimationParams)), 0));
    EXPECT_EQ(k.s->poseSource(), p->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkeletonPoseSource)), -1));
    EXPECT_EQ(nullptr, p->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkeletonPoseSource)), 1));
    EXPECT_EQ(nullptr, p->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkeleton)), 0));
    // The value is stored even though the animator is null.
    k.s->setAnimator(nullptr, 77);
    EXPECT_EQ(77u, p->animatorValue());
    p->setValue(5);
    EXPECT_EQ(5u, p->value());
}

// The animator finds the skeleton's description in the pose; the joint mask is the caller's.
class DescriptionAnimator final : public PixSkeletonAnimator
{
public:
    // The description is reached through the pose during the evaluation, so the mask noted here is
    // the one in force at that moment.
    void animatePose(s64, double, SkeletonPose* pose) override
    {
        description = pose->description;
        mask = description ? description->jointMask() : nullptr;
        for (u32 i = 0; i < pose->numJoints; ++i)
            pose->jointOrientations[i] = FastOri::identity();
    }
    PixSkeletonAnimationParams* description = nullptr;
    const u32* mask = nullptr;
};

TEST(Skeleton, PosesCarryTheDescriptionWithItsJointMask)
{
    FixtureAsset asset;
    SkeletonHolder k;
    k.s->setAssetProvider(&asset);
    ASSERT_TRUE(k.s->ensureBuilt());
    PixSkeletonAnimationParams* p = k.s->animationParams();
    EXPECT_EQ(nullptr, p->jointMask());
    const u32 first[1] = {0x8};
    const u32 second[1] = {0x3};
    // The setter returns the mask it replaces, null at first and then `first`, so a caller can put
    // the old one back. Pointers are compared, not bits: the array is not copied and must outlive
    // its use.
    EXPECT_EQ(nullptr, p->setJointMask(first));
    EXPECT_EQ(first, p->setJointMask(second));
    EXPECT_EQ(second, p->jointMask());

    DescriptionAnimator animator;
    k.s->setAnimator(&animator, 0);
    // The animator sees the description just while a pose is evaluated, so one step has to be
    // asked for before the checks.
    k.s->poseSource()->skeletonPoseAtStep(1);
    EXPECT_EQ(p, animator.description);
    EXPECT_EQ(second, animator.mask);
}

TEST(Skeleton, OneEvaluationPerStepAndStepZeroEveryTime)
{
    FixtureAsset asset;
    SkeletonHolder k;
    k.s->setAssetProvider(&asset);
    ASSERT_TRUE(k.s->ensureBuilt());
    CountingAnimator animator;
    k.s->setAnimator(&animator, 0);
    PixSkeletonPoseSource* poses = k.s->poseSource();
    EXPECT_EQ(nullptr, poses->lastWorldPose());
    // Both kinds of pose share one evaluation: three requests for step 7 call the animator once,
    // and step 8 makes it two.
    poses->skeletonPoseAtStep(7);
    poses->worldPoseAtStep(7);
    poses->skeletonPoseAtStep(7);
    EXPECT_EQ(1, animator.calls);
    EXPECT_EQ(7, animator.lastStep);
    poses->worldPoseAtStep(8);
    EXPECT_EQ(2, animator.calls);
    // Step 0 is evaluated anew on each request, even twice in a row: 2 calls so far plus 3 gives
    // 5. Its result is still kept as the last pose.
    poses->skeletonPoseAtStep(0);
    poses->skeletonPoseAtStep(0);
    poses->worldPoseAtStep(0);
    EXPECT_EQ(5, animator.calls);
    EXPECT_EQ(0, poses->lastWorldPose()->step);
    // A change of the value or of the animator clears the cached steps.
    poses->worldPoseAtStep(9);
    EXPECT_EQ(6, animator.calls);
    // Step 9 was just evaluated, so the seventh call can come only from the cache having been
    // cleared.
    k.s->setValue(1);
    poses->worldPoseAtStep(9);
    EXPECT_EQ(7, animator.calls);
    CountingAnimator other;
    k.s->setAnimator(&other, 0);
    poses->worldPoseAtStep(9);
    EXPECT_EQ(1, other.calls);
}

TEST(Skeleton, OneJointGivesTheRootPositionAndOrientation)
{
    SkeletonJointTemplate root{};
    root.parent = -1;
    root.localPosition = Triple(1, 2, 3);
    SkeletonHolder k;
    k.s->setJoints(&root, 1);
    CountingAnimator animator;
    FastOri turn;
    turn.setAxisAngle(Triple(0, 1, 0), 90.0);
    animator.orientations = {turn};
    animator.position = Triple(10, 0, 0);
    k.s->setAnimator(&animator, 0);
    const SkeletonPoseResult* local = k.s->poseSource()->skeletonPoseAtStep(1);
    ASSERT_EQ(1u, local->count);
    EXPECT_EQ(1.0, local->positions[0].x());
    EXPECT_EQ(3.0, local->positions[0].z());
    EXPECT_TRUE(FastOri::equal(turn, local->orientations[0]));
    const SkeletonPoseResult* world = k.s->poseSource()->worldPoseAtStep(1);
    // 10 from the pose's position plus 1 from the joint's offset. The joint's own quarter turn
    // must not touch its own offset; turned about y, the offset (1, 2, 3) would bring its z into x
    // and miss 11.
    EXPECT_EQ(11.0, world->positions[0].x());
    EXPECT_TRUE(FastOri::equal(turn, world->orientations[0]));
}

// The four components are not of unit length, while Eigen's rotations expect unit quaternions, so
// the comparison relies on setQuat normalising. C++ leaves the order of the four draws open, so
// the same seed may give other orientations with another compiler.
FastOri randomOri(std::mt19937& random)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    FastOri o;
    o.setQuat(d(random), d(random), d(random), d(random));
    return o;
}

Eigen::Quaterniond eigen(const FastOri& o)
{
    // Eigen's constructor takes w first.
    return Eigen::Quaterniond(o.w, o.x, o.y, o.z);
}

TEST(Skeleton, ChainOfThreeJointsAgreesWithEigen)
{
    std::mt19937 random(12110);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    for (int trial = 0; trial < 20; ++trial) {
        SkeletonJointTemplate t[3] = {};
        for (int i = 0; i < 3; ++i) {
            t[i].parent = i - 1;
            t[i].localPosition = Triple(d(random), d(random), d(random));
        }
        SkeletonHolder k;
        k.s->setJoints(t, 3);
        CountingAnimator animator;
        animator.orientations = {randomOri(random), randomOri(random), randomOri(random)};
        animator.position = Triple(d(random), d(random), d(random));
        animator.orientation = randomOri(random);
        k.s->setAnimator(&animator, 0);
        const SkeletonPoseResult* world = k.s->poseSource()->worldPoseAtStep(trial + 1);

        // The reference starts with the pose's own position and orientation, which act as a parent
        // frame for joint 0.
        Eigen::Affine3d chain = Eigen::Translation3d(animator.position.x(), animator.position.y(),
                                                     animator.position.z()) *
                                eigen(animator.orientation);
        for (int i = 0; i < 3; ++i) {
            const Triple& l = t[i].localPosition;
            // Offset first, then turn: the offset is measured in the parent's frame. The other way
            // round, each joint's turn would swing its own offset and not just those of its
            // descendants.
            chain = chain * Eigen::Translation3d(l.x(), l.y(), l.z()) * eigen(animator.orientations[i]);
            const Eigen::Vector3d p = chain.translation();
            EXPECT_NEAR(p.x(), world->positions[i].x(), 1e-6) << trial << " " << i;
            EXPECT_NEAR(p.y(), world->positions[i].y(), 1e-6) << trial << " " << i;
            EXPECT_NEAR(p.z(), world->positions[i].z(), 1e-6) << trial << " " << i;
            // Multiplied afresh from the pose's orientation down to joint i, parent on the left.
            // The components are compared one by one, so the same rotation with all four signs
            // flipped would fail.
            Eigen::Quaterniond q = eigen(animator.orientation);
            for (int j = 0; j <= i; ++j)
                q = q * eigen(animator.orientations[j]);
            const FastOri& got = world->orientations[i];
            EXPECT_NEAR(q.w(), got.w, 1e-6);
            EXPECT_NEAR(q.x(), got.x, 1e-6);
            EXPECT_NEAR(q.y(), got.y, 1e-6);
            EXPECT_NEAR(q.z(), got.z, 1e-6);
        }
    }
}

TEST(Skeleton, ParentsOutOfOrderCountAsRoots)
{
    SkeletonJointTemplate t[3] = {};
    t[0].parent = -1;
    t[1].parent = 2;  // after it
    t[1].localPosition = Triple(1, 0, 0);
    // Far beyond the three joints, so it must not be used as an index; joint 2 stays at its own
    // offset (0, 1, 0).
    t[2].parent = 500;
    t[2].localPosition = Triple(0, 1, 0);
    SkeletonHolder k;
    k.s->setJoints(t, 3);
    const SkeletonPoseResult* pose = k.s->poseSource()->skeletonPoseAtStep(1);
    EXPECT_EQ(1.0, pose->positions[1].x());
    EXPECT_EQ(1.0, pose->positions[2].y());
}

}  // namespace

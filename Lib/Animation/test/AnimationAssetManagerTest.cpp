// Shared animation assets and their manager: one asset per name and kind with references per
// domain, the file checks of the loader, the cues' order, the permanent layer alone, the audit,
// the budget that drops and reloads the poses, and the asset's pose and master-root sources.
#include "Animation/AnimationAsset.h"
#include "Animation/AnimationAssetManager.h"
#include "Animation/AnimationInstance.h"
#include "Animation/PixAnimationPoseSource.h"
#include "AnimationTestWriter.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Skel/Skeleton.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Copied by range rather than as a C string, so zero bytes inside the file survive.
std::string Bytes(const std::vector<u8>& file)
{
    return std::string(file.begin(), file.end());
}

// Gives each test a manager with its own environment, an in-memory file system and a virtual
// clock. Tests steer it through control and use it as a client through manager, which is the same
// object's user interface. Time passes only when a test advances vq, and the tests drive the
// manager by calling step().
class AnimationAssetManagerTest : public ::testing::Test
{
protected:
    // Wires up the manager but does not start it, so a test can still set the budget or turn off
    // the poses before it calls start().
    AnimationAssetManagerTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        control = NewAnimationAssetManager();
        manager = control->userInterface();
        SetAnimationAssetManager(manager, env);
        control->setEnvironment(env);
        control->setEventQueue(vq.queue());
        control->setFileSystem(&fs);
    }
    // The manager goes before the environment it was given. The file count is checked last, so a
    // file that any test leaves open fails that test.
    ~AnimationAssetManagerTest() override
    {
        control->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }
    void start() { control->setRunMode(RunModeOperating); }
    // Tests name an asset without its folder; the manager looks for it under Resources.
    void put(const std::u16string& name, const std::vector<u8>& file) { fs.putFile(u"/Resources/" + name, Bytes(file)); }
    // Counts the reads of exactly this path, which lets a test tell a reload from data that was
    // kept.
    int reads(const std::u16string& name) const
    {
        return static_cast<int>(std::count(fs.reads().begin(), fs.reads().end(), u"/Resources/" + name));
    }
    // Past the cache's wait, then one step.
    void settle()
    {
        // The clock has to move first, so that the step already finds the wait over.
        vq.advance(1.5);
        control->step();
    }
    // Counts the title line, which stands for one whole audit.
    int audits() const { return log.count(u" Animation Audit\n", 4); }

    // Declared first, so it is capturing before the constructor's body makes the manager, and it
    // is destroyed after the other fields.
    TestLogCapture log{u"Animation"};
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    PoxAnimationAssetManager* control;
    PixAnimationAssetManager* manager;
};

// Follows one name through both kinds of asset, and the shared asset's references through each way
// of taking and dropping them.
TEST_F(AnimationAssetManagerTest, OneSharedAssetPerNameAndOnePerDomainKind)
{
    start();
    put(u"walk.tani", WriteTani(MakeClip(4, 3), 4));
    EXPECT_EQ(GetAnimationAssetManager(env), manager);
    WChar text[AnimationDescribeUnits];
    manager->describe(text);
    EXPECT_EQ(std::u16string(text), u"AnimationAssetManager");

    PixAnimationAsset* a = manager->animationAsset(u"walk.tani");
    PixAnimationAsset* b = manager->animationAsset(u"walk.tani");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    auto* asset = static_cast<PoxAnimationAsset*>(a);
    EXPECT_EQ(asset->refCount(), 2);
    EXPECT_FALSE(asset->perFid());
    EXPECT_EQ(manager->findAnimationAsset(u"walk.tani"), a);
    EXPECT_EQ(manager->findAnimationAsset(u"Walk.tani"), nullptr);  // names compare exactly
    EXPECT_EQ(asset->refCount(), 2);  // finding adds no reference

    // The domain's own asset is a second object under the same name, so lookups by id need the
    // flag to tell the two apart and the manager counts two assets.
    PixAnimationAsset* own = manager->userFidAnimationAsset(u"walk.tani");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, a);
    EXPECT_TRUE(static_cast<PoxAnimationAsset*>(own)->perFid());
    EXPECT_EQ(manager->findAnimationAssetById(GetStringId(u"walk.tani"), false), own);
    EXPECT_EQ(manager->findAnimationAssetById(GetStringId(u"walk.tani"), true), a);
    EXPECT_EQ(control->assetCount(), 2u);

    // The lookup takes a third reference; the two releases, one through each method, bring the
    // count to 1.
    EXPECT_EQ(manager->lookupAsset(GetStringId(u"walk.tani")), a);
    EXPECT_EQ(asset->refCount(), 3);
    a->release();
    b->releaseForCallingFid();
    EXPECT_EQ(asset->refCount(), 1);

    // An asset is handed out before its file is read, so holders must expect it to have no data
    // until the manager has stepped.
    EXPECT_FALSE(a->hasData());
    settle();
    EXPECT_TRUE(a->hasData());
    EXPECT_TRUE(a->posesLoaded());
    EXPECT_EQ(a->numFrames(), 4u);
    EXPECT_EQ(a->numNodes(), 3u);
    EXPECT_TRUE(own->hasData());
    EXPECT_TRUE(own->posesLoaded());
    // One read for the shared asset and one for the domain's own: the second request for the
    // shared asset caused none.
    EXPECT_EQ(reads(u"walk.tani"), 2);
    EXPECT_TRUE(log.has(u"loading name: Resources/walk.tani\n", 4));
    EXPECT_TRUE(log.contains(u"milliseconds to finish loading name: Resources/walk.tani\n", 4));
    EXPECT_TRUE(log.has(u"Base Size: 112\n", 4));  // 4 frames x 28
}

// The same manager is asked before and after start(). A null name still gives null once it
// operates, and neither call leaves an asset behind.
TEST_F(AnimationAssetManagerTest, NothingIsHandedOutBeforeTheManagerOperates)
{
    EXPECT_EQ(manager->animationAsset(u"walk.tani"), nullptr);
    start();
    EXPECT_EQ(manager->animationAsset(nullptr), nullptr);
    EXPECT_EQ(control->assetCount(), 0u);
}

// Each bad file leaves its asset without data, logged, and is read once.
TEST_F(AnimationAssetManagerTest, FilesThatAreNoReadableAnimationLeaveTheAssetWithoutData)
{
    start();
    const TestClip clip = MakeClip(3, 2);
    // Overwrites only the version bytes of a well-formed version 4 file, so nothing else can be
    // the cause of the refusal.
    auto withVersion = [&](u32 version) {
        std::vector<u8> file = WriteTani(clip, 4);
        file[4] = 0;
        file[5] = static_cast<u8>(version);
        return file;
    };
    // Edits the parts before they are assembled, which reaches header fields and counts that would
    // be hard to patch in the finished bytes.
    auto changed = [&](u32 version, void (*change)(TaniParts*)) {
        TaniParts parts = MakeTaniParts(clip, version);
        change(&parts);
        return AssembleTani(parts);
    };
    struct Case
    {
        const char16_t* name;
        std::vector<u8> file;
        const char16_t* message;
    };
    // Each case breaks one thing and expects the message for it. For example, past.tani claims
    // 60000 frames with the data of 3, and inflate.tani announces one byte more than its body
    // holds.
    const Case cases[] = {
        {u"v3.tani", withVersion(3), u"ERROR. discarding animation with old format: Resources/v3.tani\n"},
        {u"v6.tani", withVersion(6), u"ERROR. Attempting to load a file that is not a animation: Resources/v6.tani\n"},
        {u"short.tani", [&] {
             std::vector<u8> file = WriteTani(clip, 4);
             file.resize(12);
             return file;
         }(),
         u"ERROR. discarding animation Resources/short.tani: shorter than its header\n"},
        {u"two.tani", changed(4, [](TaniParts* p) { p->header.numHierarchies = 2; }),
         u"ERROR. discarding animation Resources/two.tani: not exactly one hierarchy\n"},
        {u"joints.tani", changed(4, [](TaniParts* p) { p->hierarchy.numNodes = 129; }),
         u"ERROR. discarding animation Resources/joints.tani: more joints than a skeleton holds\n"},
        {u"past.tani", changed(5, [](TaniParts* p) { p->header.numFrames = 60000; }),
         u"ERROR. discarding animation Resources/past.tani: data offsets or counts past the data\n"},
        {u"inflate.tani", changed(5, [](TaniParts* p) { p->header.uncompressedDataSize += 1; }),
         u"ERROR. discarding animation Resources/inflate.tani: the body does not inflate to uncompressedDataSize bytes\n"},
    };
    std::vector<PixAnimationAsset*> assets;
    for (const Case& c : cases) {
        put(c.name, c.file);
        assets.push_back(manager->animationAsset(c.name));
    }
    // Requested without being put into the file system; the asset itself is still made.
    PixAnimationAsset* missing = manager->animationAsset(u"missing.tani");
    // More rounds than one load needs: a manager that retried a bad file would show up as a second
    // read below.
    for (int i = 0; i < 3; ++i)
        settle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::u16string name(cases[i].name);
        // The names are plain ASCII, so narrowing them character by character for the failure text
        // loses nothing.
        EXPECT_TRUE(log.has(cases[i].message, 3)) << std::string(name.begin(), name.end());
        EXPECT_FALSE(assets[i]->hasData()) << std::string(name.begin(), name.end());
        EXPECT_FALSE(assets[i]->posesLoaded()) << std::string(name.begin(), name.end());
        EXPECT_EQ(assets[i]->numFrames(), 0u) << std::string(name.begin(), name.end());
        EXPECT_EQ(reads(name), 1) << std::string(name.begin(), name.end());
    }
    EXPECT_TRUE(log.has(u"*** Error: Animation file not found: missing.tani\n", 3));
    EXPECT_FALSE(missing->hasData());
}

// The file lists its cues as 7, 3, 7. They come out as 3, 7, 7, with the later cue of frame 7
// ahead of the earlier one.
TEST_F(AnimationAssetManagerTest, CuesAreOrderedByFrameNewerFirstWithinAFrame)
{
    start();
    TestClip clip = MakeClip(10, 2);
    clip.annotations = {{7, u"first", 0}, {3, u"three", 1}, {7, u"second", 1}};
    put(u"cues.tani", WriteTani(clip, 5));
    PixAnimationAsset* a = manager->animationAsset(u"cues.tani");
    settle();
    u32 count = 0;
    const AnimationStringAnnotationData* cues = a->annotations(&count);
    ASSERT_EQ(count, 3u);
    const std::u16string texts[] = {u"three", u"second", u"first"};
    const u32 frames[] = {3, 7, 7};
    for (u32 i = 0; i < count; ++i) {
        EXPECT_EQ(cues[i].frameNumber, frames[i]);
        EXPECT_EQ(std::u16string(cues[i].stringData.chars()), texts[i]);
    }
}

TEST_F(AnimationAssetManagerTest, WithoutPosesSharedAssetsKeepOnlyTheirPermanentLayer)
{
    // Set before start(), so no asset is loaded under the other setting.
    control->setLoadPoses(false);
    start();
    TestClip clip = MakeClip(5, 3);
    clip.annotations = {{1, u"cue", 0}};
    put(u"idle.tani", WriteTani(clip, 4));
    PixAnimationAsset* shared = manager->animationAsset(u"idle.tani");
    PixAnimationAsset* own = manager->userFidAnimationAsset(u"idle.tani");
    settle();
    EXPECT_TRUE(shared->hasData());
    EXPECT_FALSE(shared->posesLoaded());
    EXPECT_EQ(shared->numFrames(), 5u);
    // Starts at 9 so that the 0 checked below must have been written by the call.
    u32 cues = 9;
    shared->annotations(&cues);
    EXPECT_EQ(cues, 0u);  // read with the poses only
    EXPECT_TRUE(log.has(u"Purgable Animation not loaded.\n", 4));
    // The domains' own asset reads its poses all the same.
    EXPECT_TRUE(own->posesLoaded());

    // Audits are off until this variable is set, and 4.5 seconds is past the shortest time between
    // two.
    env->setIntegerVariable(GetStringId(u"auditAssets"), 1);
    vq.advance(4.5);
    control->step();
    ASSERT_EQ(audits(), 1);
    // These counts cover shared assets only: the one without poses is listed as non-purgable, and
    // the domain's own appears on its separate line although its poses are loaded.
    EXPECT_TRUE(log.has(u" Animations fully loaded: 0\n", 4));
    EXPECT_TRUE(log.has(u" Animations non-purgable loaded: 1\n", 4));
    EXPECT_TRUE(log.has(u" Animations unloaded: 0\n", 4));
    EXPECT_TRUE(log.has(u" User FID Animations: 1\n", 4));
    EXPECT_TRUE(log.has(u" Total memory: 140\n", 4));  // 5 frames x 28, the per-domain asset not counted
    EXPECT_TRUE(log.has(u" $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n", 4));
}

TEST_F(AnimationAssetManagerTest, TheAuditComesAtMostEveryFourSecondsAndOnlyWhenAsked)
{
    start();
    // This step and the one 4.5 seconds later give no audit, which shows that elapsed time alone
    // does not trigger it.
    control->step();
    vq.advance(4.5);
    control->step();
    EXPECT_EQ(audits(), 0);  // not asked
    env->setIntegerVariable(GetStringId(u"auditAssets"), 1);
    vq.advance(4.5);
    control->step();
    EXPECT_EQ(audits(), 1);
    // 3 seconds after the last audit is too early; the 1.5 that follow make 4.5, and the second
    // audit comes.
    vq.advance(3.0);
    control->step();
    EXPECT_EQ(audits(), 1);
    vq.advance(1.5);
    control->step();
    EXPECT_EQ(audits(), 2);
    EXPECT_TRUE(log.has(u" Animations unloaded: 0\n", 4));
}

// A 32-joint skeleton in a row, whose description the poses carry.
struct Rig
{
    // The pose points into this object's own vectors and at its skeleton's description. A Rig must
    // therefore not be copied, and the vectors must not be resized while the pose is in use.
    explicit Rig(u32 joints = 32) : oris(joints), offsets(joints)
    {
        std::vector<SkeletonJointTemplate> templates(joints);
        for (u32 j = 0; j < joints; ++j) {
            templates[j].name[0] = u'a';
            // Joint 0 gets parent -1 and so is the root; each other joint hangs on the one before
            // it.
            templates[j].parent = static_cast<s32>(j) - 1;
            // A different height per joint, 1.0 for joint 0 and 2.25 for joint 5, so that an
            // offset written to the wrong joint is noticed.
            templates[j].localPosition = Triple(0.0, 0.25 * j + 1.0, 0.0);
        }
        skeleton->setJoints(templates.data(), joints);
        pose.numJoints = joints;
        pose.jointOrientations = oris.data();
        pose.jointPositions = offsets.data();
        pose.hasJointPositions = true;
        pose.description = skeleton->animationParams();
        pose.doid = 4711;
        // Starts from a rotation other than the identity, so a joint that was never written cannot
        // pass for one in the rest pose.
        std::fill(oris.begin(), oris.end(), Rotation(0.0, 0.0, 1.0, 33.0));
    }
    ~Rig() { skeleton->release(); }
    PixSkeleton* skeleton = NewSkeleton();
    std::vector<FastOri> oris;
    std::vector<FastTriple> offsets;
    SkeletonPose pose{};
};

// q and -q are the same orientation.
bool SameOri(const FastOri& a, const FastOri& b)
{
    // The dot product of two unit quaternions is 1 or -1 when they describe the same orientation,
    // hence the absolute value.
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 1.0f - 1e-6f;
}

// Compares exactly, unlike SameOri: the rest pose is expected as the plain identity, with w at 1
// and not -1.
bool IsIdentity(const FastOri& o)
{
    return o.x == 0.0f && o.y == 0.0f && o.z == 0.0f && o.w == 1.0f;
}

// Loads one, then pushes its poses out by using two, and finally makes room again so that one can
// come back.
TEST_F(AnimationAssetManagerTest, PosesAreDroppedUnderTheBudgetAndReloadedWhenSampledAgain)
{
    // Room for the poses of one 32-joint, 30-frame clip (about 16 KB), not of two.
    control->setMemoryBudget(25000);
    start();
    EXPECT_EQ(control->memoryBudget(), 25000);
    const TestClip clip = MakeClip(30, 32);
    put(u"one.tani", WriteTani(clip, 5));
    put(u"two.tani", WriteTani(clip, 5));
    PixAnimationAsset* one = manager->animationAsset(u"one.tani");
    settle();
    ASSERT_TRUE(one->posesLoaded());
    Rig rig;
    one->poseSource()->setPose(1, 2.0, &rig.pose);
    // Joint 5 of frame 2 in a clip of 32 joints lies at 2 * 32 + 5 = 69.
    EXPECT_TRUE(SameOri(rig.oris[5], clip.jointOris[2 * 32 + 5]));

    PixAnimationAsset* two = manager->animationAsset(u"two.tani");
    // Only two is sampled in these rounds, so one is the asset that goes unused and loses its
    // poses to the budget.
    for (int i = 0; i < 3; ++i) {
        two->poseSource()->setPose(1, 0.0, &rig.pose);
        settle();
    }
    EXPECT_TRUE(two->posesLoaded());
    EXPECT_FALSE(one->posesLoaded());
    EXPECT_TRUE(one->hasData());  // the permanent layer stays
    EXPECT_EQ(one->numFrames(), 30u);
    // Without its poses the asset gives the rest pose.
    one->poseSource()->setPose(1, 2.0, &rig.pose);
    EXPECT_TRUE(IsIdentity(rig.oris[5]));
    // Without poses the source reports a single frame, while the asset above still reports the 30
    // of its permanent layer.
    EXPECT_EQ(one->poseSource()->numFrames(), 1u);

    // Frees the budget that two took up; otherwise the poses of both clips would not fit.
    control->removeAsset(two);
    EXPECT_EQ(control->assetCount(), 1u);
    // Sampling is what asks for the poses again, and settle() gives the manager the time to read
    // them. The first of these samples still gets the rest pose.
    for (int i = 0; i < 3; ++i) {
        one->poseSource()->setPose(1, 2.0, &rig.pose);
        settle();
    }
    ASSERT_TRUE(one->posesLoaded());
    // The first load and the reload.
    EXPECT_EQ(reads(u"one.tani"), 2);
    one->poseSource()->setPose(1, 2.0, &rig.pose);
    EXPECT_TRUE(SameOri(rig.oris[5], clip.jointOris[2 * 32 + 5]));
    EXPECT_EQ(one->poseSource()->numFrames(), 30u);
}

// The clip has 5 joints and the skeleton 6. The source then uses none of the clip's joints and
// writes the rest pose for all 6.
TEST_F(AnimationAssetManagerTest, ASkeletonOfOtherJointsGetsTheRestPoseAndAMessageEvery128Steps)
{
    start();
    put(u"wave.tani", WriteTani(MakeClip(4, 5), 4));
    PixAnimationAsset* a = manager->animationAsset(u"wave.tani");
    settle();
    Rig rig(6);
    PixAnimationPoseSource* source = a->poseSource();
    // 256 is a multiple of 128 and 257 is not, so two mismatched calls leave one message.
    source->setPose(256, 1.0, &rig.pose);
    source->setPose(257, 1.0, &rig.pose);
    EXPECT_EQ(log.count(u"Doid 4711 has incorrect number of joints in animation asset: wave.tani. Expected:6 Got:5\n", 3), 1);
    // The rest pose is the identity for each joint, with the offsets taken from the skeleton's own
    // templates.
    for (u32 j = 0; j < 6; ++j) {
        EXPECT_TRUE(IsIdentity(rig.oris[j])) << j;
        EXPECT_FLOAT_EQ(rig.offsets[j].y, static_cast<float>(0.25 * j + 1.0)) << j;
    }
    EXPECT_DOUBLE_EQ(rig.pose.rootJointPosition.y(), 1.0);  // the root joint's own offset

    // A blend goes halfway towards the rest pose.
    rig.oris[2] = Rotation(0.0, 0.0, 1.0, 90.0);
    source->blendPose(1, 1.0, &rig.pose, 0.5);
    // Builds the expected value with the same lerp, from the 90 turn to the identity. Only z and w
    // are compared, because a turn about the z axis leaves x and y at 0.
    FastOri half;
    half.lerp(Rotation(0.0, 0.0, 1.0, 90.0), FastOri::identity(), 0.5);
    EXPECT_FLOAT_EQ(rig.oris[2].z, half.z);
    EXPECT_FLOAT_EQ(rig.oris[2].w, half.w);
}

TEST_F(AnimationAssetManagerTest, TheFullPoseUsesTheSourcesArraysAndKeepsTheMask)
{
    start();
    const TestClip clip = MakeClip(4, 32);
    put(u"full.tani", WriteTani(clip, 4));
    PixAnimationAsset* a = manager->animationAsset(u"full.tani");
    settle();
    Rig rig;
    // Lets only joint 3 through; an ordinary setPose would leave the other 31 joints alone.
    const u32 mask[1] = {1u << 3};
    rig.pose.description->setJointMask(mask);
    a->poseSource()->setFullPose(1, 1.0, &rig.pose);
    // The pose now points at the source's arrays instead of the Rig's, so those arrays have to
    // outlive its use.
    ASSERT_NE(rig.pose.jointOrientations, rig.oris.data());
    // The caller's mask is still in place after the call, even though all the joints were written.
    EXPECT_EQ(rig.pose.description->jointMask(), mask);
    for (u32 j = 0; j < 32; ++j)  // every joint, not the masked ones only
        EXPECT_TRUE(SameOri(rig.pose.jointOrientations[j], clip.jointOris[32 + j])) << j;

    // A pose with no joints and no description: its orientation pointer is cleared, so it does not
    // keep pointing at the Rig's array.
    SkeletonPose empty{};
    empty.jointOrientations = rig.oris.data();
    a->poseSource()->setFullPose(1, 1.0, &empty);
    EXPECT_EQ(empty.jointOrientations, nullptr);
}

TEST_F(AnimationAssetManagerTest, TheMasterRootSourceAnswersByFrameAndFlags)
{
    start();
    const TestClip clip = MakeClip(4, 2);
    put(u"root.tani", WriteTani(clip, 4));
    PixAnimationAsset* a = manager->animationAsset(u"root.tani");
    settle();
    PixRovivOrientedPointSource* root = a->masterRootSource();
    struct Case
    {
        u32 flags;
        bool position;
        bool orientation;
    };
    // Read from the table, 0x01 asks for the position and 0x40 for the orientation. Adding 0x02
    // withholds the position, as in 0x03, and adding 0x80 withholds the orientation, as in 0xC1.
    const Case cases[] = {
        {0x41, true, true}, {0x01, true, false}, {0x40, false, true}, {0x03, false, false}, {0xC1, true, false},
    };
    for (const Case& c : cases) {
        RovivOrientedPoint point;
        // Filled with values the source would not give, so the checks can tell a field that was
        // written from one that was left: valid must be cleared, and z must stay at -9 when no
        // position is asked for.
        point.valid = true;
        point.position = Triple(-9.0, -9.0, -9.0);
        root->pointAt(2, c.flags, &point);
        EXPECT_FALSE(point.valid);
        EXPECT_EQ(point.flags, c.flags);
        if (c.position)
            EXPECT_NEAR(point.position.z(), 398.0, 1.2e-4) << c.flags;
        else
            EXPECT_EQ(point.position.z(), -9.0) << c.flags;
        if (c.orientation)
            EXPECT_TRUE(SameOri(point.orientation, clip.masterRootOris[2])) << c.flags;
        else
            EXPECT_TRUE(IsIdentity(point.orientation)) << c.flags;
    }
    RovivOrientedPoint past;
    root->pointAt(4, 0x41, &past);  // past the last frame: nothing copied
    EXPECT_EQ(past.position.z(), 0.0);
}

// Member 0 anchors the animation at the world's origin; frames follow the steps.
struct OriginUser final : PiAnimationInstanceUser, PixRovivOrientedPointSource
{
    // Uses the step as the frame, so a test picks the frame through the step it passes to setPose.
    double currentFrame(PixAnimationInstance*, s64 step) override { return static_cast<double>(step); }
    // The user is also the source of the reference member's placement, so it has to outlive the
    // sampling.
    int referenceMember(PixAnimationInstance*, s64, PixRovivOrientedPointSource** source) override
    {
        *source = this;
        return 0;
    }
    bool frameWasPlayed(PixAnimationInstance*, s64, double) override { return true; }
    // Gives a fixed place at height 7, with no turn set, whatever the step; an expected position
    // is then easy to work out.
    void pointAt(s64, u32 flags, RovivOrientedPoint* out) override
    {
        *out = RovivOrientedPoint{};
        out->valid = true;
        out->flags = flags;
        out->position = Triple(0.0, 0.0, 7.0);
    }
};

TEST_F(AnimationAssetManagerTest, ATwoMemberInstanceGivesEachMemberItsPoseAndRootMotion)
{
    start();
    // The two clips differ in both frames and joints, 6 by 32 and 4 by 5, so a count taken from
    // the wrong member is noticed.
    const TestClip driver = MakeClip(6, 32);
    TestClip passenger = MakeClip(4, 5);
    // Moves the passenger's root by 1 along x in each frame, the only offset expected between the
    // two members.
    for (AnimationTriple& p : passenger.masterRootPositions)
        p.x += 1.0f;
    put(u"drive.tani", WriteTani(driver, 5));
    put(u"ride.tani", WriteTani(passenger, 4));
    OriginUser user;
    PixAnimationInstance* instance = NewAnimationInstance();
    instance->setUser(&user);
    ASSERT_EQ(instance->addMember(), 0);
    ASSERT_EQ(instance->addMember(), 1);
    EXPECT_TRUE(instance->setMemberAnimation(0, manager, u"drive.tani"));
    EXPECT_TRUE(instance->setMemberAnimation(1, manager, u"ride.tani"));
    auto* drive = static_cast<PoxAnimationAsset*>(manager->findAnimationAsset(u"drive.tani"));
    // The instance holds the only reference, because finding the asset to inspect it adds none.
    EXPECT_EQ(drive->refCount(), 1);

    // Before the data: no sources and no frame count.
    EXPECT_EQ(instance->memberPoseSource(0), nullptr);
    EXPECT_EQ(instance->minNumFrames(), 2147483647u);
    settle();
    EXPECT_EQ(instance->minNumFrames(), 4u);
    EXPECT_EQ(instance->memberNumNodes(0), 32u);
    EXPECT_EQ(instance->memberNumNodes(1), 5u);

    Rig big;
    Rig small(5);
    // The frame argument 0.0 is ignored: the member asks the user, which answers 2 for step 2.
    instance->memberPoseSource(0)->setPose(2, 0.0, &big.pose);
    instance->memberPoseSource(1)->setPose(9, 0.0, &small.pose);  // clamped to frame 3
    for (u32 j = 0; j < 32; ++j)
        EXPECT_TRUE(SameOri(big.oris[j], driver.jointOris[2 * 32 + j])) << j;
    for (u32 j = 0; j < 5; ++j)
        EXPECT_TRUE(SameOri(small.oris[j], passenger.jointOris[3 * 5 + j])) << j;

    // Both master roots turn alike, so the passenger stands one unit along the driver's x axis
    // turned back by the driver's root: the anchor undoes the reference's own root.
    RovivOrientedPoint point;
    instance->memberPosOriSource(1)->pointAt(2, 0x41, &point);
    EXPECT_EQ(point.flags, 0x41u);
    const FastOri& ro = driver.masterRootOris[2];
    // glm's constructor takes w first, while the orientation lists it last.
    const glm::dquat back = glm::inverse(glm::dquat(ro.w, ro.x, ro.y, ro.z));
    // The reference stands at (0, 0, 7), and the passenger's offset is turned back by the driver's
    // root. If that root were turned 90 degrees about z, the offset (1, 0, 0) would become (0, -1,
    // 0) and the passenger would stand at (0, -1, 7).
    const glm::dvec3 expected = back * glm::dvec3(1.0, 0.0, 0.0) + glm::dvec3(0.0, 0.0, 7.0);
    EXPECT_NEAR(point.position.x(), expected.x, 1e-3);
    EXPECT_NEAR(point.position.y(), expected.y, 1e-3);
    EXPECT_NEAR(point.position.z(), expected.z, 1e-3);
    // Equal root turns cancel out, which leaves the passenger with the reference's own
    // orientation.
    EXPECT_TRUE(SameOri(point.orientation, FastOri::identity()));

    // A new animation gives the previous asset's reference back; deleting gives back the rest.
    EXPECT_TRUE(instance->setMemberAnimation(0, manager, nullptr));
    // The asset can still be read with no references left, because the manager keeps it.
    EXPECT_EQ(drive->refCount(), 0);
    auto* ride = static_cast<PoxAnimationAsset*>(manager->findAnimationAsset(u"ride.tani"));
    EXPECT_EQ(ride->refCount(), 1);
    // Gives back the reference to ride.tani only; the one to drive.tani went with the null name
    // above.
    instance->deleteMe();
    EXPECT_EQ(ride->refCount(), 0);
}

} // namespace

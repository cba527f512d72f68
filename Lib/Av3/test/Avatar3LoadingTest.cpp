// The avatar's skeleton and skin loading over the real model loader, configuration manager, skute
// factory and skin helper, with files written by the writers at test time: ready with its skeleton
// and skin, the body length from its own skeleton, the skins that must be named, skeleton-only
// avatars, a configuration of the wrong size, changes in place and rebuilds, and garments that
// cannot be loaded.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"
#include "Av3/Av3Skeleton.h"

#include "Avatar3LoadRig.h"
#include "NullSoundManager3.h"
#include "RecordingRenderer.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include "Broadcast/PoxBroadcaster1.h"
#include "Camera/PixAnimoCam.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Dswob/DswobCollidingActorHelper.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Emotion/EmotionEngine.h"
#include "Fx/FxShadow.h"
#include "World/PixWobPresenceDirectory.h"
#include "Viewer/ViewableHelper1.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivContact.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Zamta/InterfaceStringId.h"
#include "DummyDira/AveAssetManager.h"
#include "DummyDira/DummyDiraManager.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ScratchFolder.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

constexpr u64 Doid = Avatar3LoadRig::Doid;
// The body length of the test skeleton as stored (see the first test).
constexpr double Avatar3TestBodyLength = 2.0189204923871804;

class Avatar3LoadingTest : public ::testing::Test
{
protected:
    bool dasp(const Avatar3Dasp& r) { return Avatar3LoadRigFeed(rig.avatar, r); }
    static void setFile(Avatar3DaspFile& file, const char16_t* name)
    {
        file.filename = StringIdToStringIdLeaky(GetStringId(name));
    }
    void header(const char16_t* skeleton, float weight0 = 0.0f)
    {
        Avatar3Dasp r{};
        r.code = 50;
        setFile(r.skinHeader.skeletonName, skeleton);
        r.skinHeader.numSiblingWeights = 2;
        r.skinHeader.siblingWeights[0] = weight0;
        ASSERT_TRUE(dasp(r));
    }
    // Skin s with a skute and one texture name (null: none).
    void skin(u32 s, const char16_t* skute, const char16_t* texture = nullptr, float weight0 = 0.0f)
    {
        Avatar3Dasp r{};
        r.code = 51 + s;
        if (skute != nullptr)
            setFile(r.skin.skuteName, skute);
        r.skin.numTextureNames = 1;
        if (texture != nullptr)
            setFile(r.skin.textureNames[0], texture);
        r.skin.numPhenomorphWeights = 1;
        r.skin.phenomorphWeights[0] = weight0;
        ASSERT_TRUE(dasp(r));
    }
    // The members of skins from to to (inclusive) received without names: the header fills the
    // garments' names with the skeleton's default clothes; glasses, earrings and face stay empty.
    void emptySkins(u32 from, u32 to)
    {
        for (u32 s = from; s <= to; ++s)
            skin(s, nullptr);
    }
    void emptyAccessories() { emptySkins(5, 7); }
    // Steps until everything is loaded; false when it is not after the steps.
    bool stepUntilLoaded(int steps = 30)
    {
        for (int i = 0; i < steps && !rig.avatar->everythingLoaded(); ++i)
            rig.step();
        return rig.avatar->everythingLoaded();
    }
    static int count(const TestLogCapture& log, const std::u16string& line)
    {
        int n = 0;
        for (const auto& l : log.lines)
            n += l.message == line;
        return n;
    }

    // The sources of a sound's name the manager made.
    static std::vector<RecordingSoundManager3::Source*> SourcesNamed(RecordingSoundManager3& sounds,
                                                                     const std::u16string& name)
    {
        std::vector<RecordingSoundManager3::Source*> named;
        for (const auto& source : sounds.sources)
            if (source->name == name)
                named.push_back(source.get());
        return named;
    }
    // Ends the rig's avatar and forgets the test's scene and sound manager before they go.
    struct EndAvatar
    {
        Avatar3LoadRig& rig;
        ~EndAvatar()
        {
            delete rig.avatar;
            rig.avatar = nullptr;
            rig.viewer.scene = nullptr;
            SetSoundManager3(rig.env, nullptr);
        }
    };

    Avatar3LoadRig rig;
};

TEST_F(Avatar3LoadingTest, AShownAvatarLoadsItsSkeletonAndSkinAndIsReady)
{
    rig.makeAvatar(true);
    TestLogCapture log(u"Avatar3");
    emptySkins(0, 4);
    header(u"ft0");
    for (int i = 0; i < 12; ++i)
        rig.step();
    // The skeleton is in; the glasses, earrings and face have not been received.
    EXPECT_TRUE(rig.avatar->skeletonLoaded());
    EXPECT_FALSE(rig.avatar->everythingLoaded());
    EXPECT_EQ(rig.avatar->skinHelper(), nullptr);
    EXPECT_TRUE(log.has(u"Avatar 4660 missing skuteName 5\n", 5));
    EXPECT_EQ(rig.admin.labels.back(), GetStringId(u"Loading"));

    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    EXPECT_TRUE(log.has(u"Doid 4660 creates a new SkuteAggregateSkin.\n", 5));
    EXPECT_TRUE(log.has(u"Doid 4660 skeleton name ft0\n", 5));
    EXPECT_TRUE(log.has(u"Doid 4660 skin 2 SKUTe kft0ub01\n", 5));
    EXPECT_TRUE(log.has(u"Doid 4660 skin 2 textures t0030avftub_sk1ltpurple.jpg/\n", 5));
    EXPECT_TRUE(log.has(u"skuteAggregateSkin_ gets set from skin helper doid 4660\n", 5));
    EXPECT_EQ(count(log, u"Doid 4660 creates a new SkuteAggregateSkin.\n"), 1);
    ImpSkuteAggregateSkin* made = rig.avatar->aggregateSkin();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->runMode(), RunModeOperating);
    EXPECT_EQ(made->numComponents(), 8u);
    EXPECT_EQ(rig.avatar->skinHelper(), nullptr);
    EXPECT_EQ(rig.admin.labels.back(), GuiConstantsCommonWordOk.stringId());
    EXPECT_FALSE(rig.avatar->drawState().coverUpForced());
    EXPECT_GE(rig.avatar->hookCalls(Avatar3Hook::EverythingLoaded), 1u);

    // The skeleton is the asset's: its legs give the body length, 2.3 times thigh plus shin, from
    // the joints as the model file stores them (32-bit coordinates over +-2,000,000; Python:
    // q(v) = round((v + 2e6) * 1073.7418237499992) / 1073.7418237499992 - 2e6 per coordinate of the
    // hip (0.1, 0.95, 0), knee (0.1, 0.5, 0.05) and ankle (0.1, 0.08, -0.01), then
    // 2.3 * (|knee - hip| + |ankle - knee|)).
    EXPECT_NEAR(rig.avatar->bodyLength(), Avatar3TestBodyLength, 1e-6);
    EXPECT_EQ(rig.avatar->skeleton()->numJoints(), 32);
    EXPECT_NEAR(rig.avatar->skeletonDescription().positions[4].z(), 0.11, 1e-3);
    EXPECT_EQ(rig.avatar->skeletonDescription().value6, 70.0);
    EXPECT_EQ(rig.avatar->skeletonDescription().bodyRadius, 0.3);
}

TEST_F(Avatar3LoadingTest, WithoutAViewerTheSkeletonAloneMakesTheAvatarReady)
{
    rig.makeAvatar(false);
    header(u"ft0");
    ASSERT_TRUE(stepUntilLoaded());
    EXPECT_TRUE(rig.avatar->skeletonLoaded());
    EXPECT_EQ(rig.avatar->aggregateSkin(), nullptr);
    EXPECT_EQ(rig.avatar->aggregateSkinConfig(), nullptr);
    EXPECT_NEAR(rig.avatar->bodyLength(), Avatar3TestBodyLength, 1e-6);
}

TEST_F(Avatar3LoadingTest, AnUpperBodyNamedSkeletonIsReadyWithoutASkin)
{
    rig.makeAvatar(true);
    TestLogCapture log(u"Avatar3");
    emptySkins(0, 1);
    skin(2, u"skeleton");
    emptySkins(3, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    EXPECT_TRUE(rig.avatar->skeletonOnly());
    EXPECT_EQ(rig.avatar->aggregateSkin(), nullptr);
    for (int i = 0; i < 5; ++i)
        rig.step();
    EXPECT_FALSE(log.has(u"Doid 4660 creates a new SkuteAggregateSkin.\n"));
}

TEST_F(Avatar3LoadingTest, WithoutASkeletonAssetNothingIsReady)
{
    rig.models.files.putFile(u"/Resources/av/mt0.skeleton", "");
    rig.makeAvatar(true);
    header(u"mt0");
    emptyAccessories();
    EXPECT_FALSE(stepUntilLoaded());
    EXPECT_FALSE(rig.avatar->skeletonLoaded());
    EXPECT_EQ(rig.avatar->skinHelper(), nullptr);
    EXPECT_EQ(rig.avatar->bodyLength(), 0.0);
}

TEST_F(Avatar3LoadingTest, SmallChangesApplyInPlaceAndAnotherSkeletonRebuilds)
{
    rig.makeAvatar(true);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    ImpSkuteAggregateSkin* made = rig.avatar->aggregateSkin();
    ASSERT_NE(made, nullptr);

    // A sibling weight and the phenomorph weights of the same garment: the same skin, changed.
    header(u"ft0", 0.5f);
    skin(3, u"kft0lb01", u"t0010avftlb_sk1pureblk.jpg", 0.25f);
    rig.step();
    EXPECT_EQ(rig.avatar->aggregateSkin(), made);
    EXPECT_EQ(rig.avatar->everythingLoadedCountdown(), 0u);
    EXPECT_EQ(made->siblingWeight(0), 0.5f);
    EXPECT_EQ(made->phenomorphWeight(3, 0), 0.25f);
    EXPECT_TRUE(rig.avatar->everythingLoaded());

    // Another skeleton: rebuilt six steps later, under the cover-up; what the skin gives up is kept
    // for the next helper.
    TestLogCapture log(u"Avatar3");
    header(u"mt0");
    for (int i = 0; i < 5; ++i)
        rig.step();
    EXPECT_EQ(rig.avatar->aggregateSkin(), made);
    rig.step();
    EXPECT_EQ(rig.avatar->aggregateSkin(), nullptr);
    EXPECT_NE(rig.avatar->handOverValue(), nullptr);
    EXPECT_EQ(rig.avatar->rememberedSkeleton(), u"mt0");
    EXPECT_FALSE(rig.avatar->skeletonLoaded());
    EXPECT_TRUE(rig.avatar->drawState().coverUpForced());
    EXPECT_EQ(rig.avatar->drawState().coverUpCounter(), 200);
    EXPECT_FALSE(rig.avatar->everythingLoaded());
    EXPECT_TRUE(log.has(u"Avatar 4660 set everythingNecessaryLoaded_ false\n", 5));
}

TEST_F(Avatar3LoadingTest, AReloadAssetsBroadcastRebuildsTheSkinOfAnOperatingAvatar)
{
    rig.makeAvatar(true);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    ImpSkuteAggregateSkin* made = rig.avatar->aggregateSkin();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(rig.avatar->listensToBroadcasts());

    // Another message changes nothing.
    NewBroadcaster1()->broadcastMessage(BroadcastTextWord(u"purgeCachedAssets"), 0);
    EXPECT_EQ(rig.avatar->everythingLoadedCountdown(), 0u);

    // "reloadAssets" schedules the rebuild: six steps later the skin is made again.
    TestLogCapture log(u"Avatar3");
    NewBroadcaster1()->broadcastMessage(BroadcastTextWord(u"reloadAssets"), 0);
    EXPECT_EQ(rig.avatar->everythingLoadedCountdown(), 6u);
    EXPECT_TRUE(log.has(u"Doid 4660 starting to reload skin (Not Sob).\n", 5));
    for (int i = 0; i < 5; ++i)
        rig.step();
    EXPECT_EQ(rig.avatar->aggregateSkin(), made);
    EXPECT_FALSE(log.has(u"Avatar 4660 set everythingNecessaryLoaded_ false\n", 5));
    rig.step();
    EXPECT_TRUE(log.has(u"Avatar 4660 set everythingNecessaryLoaded_ false\n", 5));
    ASSERT_TRUE(stepUntilLoaded());
    EXPECT_EQ(count(log, u"Doid 4660 creates a new SkuteAggregateSkin.\n"), 1);
    EXPECT_NE(rig.avatar->aggregateSkin(), nullptr);

    // A stopped avatar no longer listens.
    rig.avatar->setRunMode(RunModeReboot);
    EXPECT_FALSE(rig.avatar->listensToBroadcasts());
    TestLogCapture after(u"Avatar3");
    NewBroadcaster1()->broadcastMessage(BroadcastTextWord(u"reloadAssets"), 0);
    EXPECT_FALSE(after.has(u"Doid 4660 starting to reload skin (Not Sob).\n", 5));
}

TEST_F(Avatar3LoadingTest, AGarmentThatCannotBeLoadedFallsBackToTheDefault)
{
    rig.makeAvatar(true);
    TestLogCapture log(u"Avatar3");
    emptySkins(0, 2);
    skin(3, u"kft0lb77_lost", u"t0010avftlb_sk1pureblk.jpg");
    emptySkins(4, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded(60));
    EXPECT_TRUE(log.has(u"Cannot find requested clothing for skin index 3 (kft0lb77_lost) -- trying defaults.\n", 3));
    EXPECT_EQ(std::u16string(rig.avatar->stateTable().skin[3].skuteName.filename.chars()), u"kft0lb01");
    EXPECT_EQ(count(log, u"Doid 4660 creates a new SkuteAggregateSkin.\n"), 2);
    ASSERT_NE(rig.avatar->aggregateSkin(), nullptr);
}

// The environment's skin factory counting the skins made through it while installed.
class CountingSkinFactory final : public PixSkuteAggregateSkinFactory
{
public:
    explicit CountingSkinFactory(PixEnvironment* env)
        : env_(env), inner_(static_cast<PixSkuteAggregateSkinFactory*>(env->variable(SkuteAggregateSkinFactoryEnvName)))
    {
        env_->setVariable(SkuteAggregateSkinFactoryEnvName, static_cast<PixSkuteAggregateSkinFactory*>(this), true);
    }
    ~CountingSkinFactory() { env_->setVariable(SkuteAggregateSkinFactoryEnvName, inner_, true); }
    CountingSkinFactory(const CountingSkinFactory&) = delete;
    CountingSkinFactory& operator=(const CountingSkinFactory&) = delete;

    ImpSkuteAggregateSkin* newAggregateSkin() override
    {
        ++made;
        return last = inner_->newAggregateSkin();
    }
    PixSkuteSkinCache* skinCache() override { return inner_->skinCache(); }

    int made = 0;
    ImpSkuteAggregateSkin* last = nullptr;

private:
    PixEnvironment* env_;
    PixSkuteAggregateSkinFactory* inner_;
};

TEST_F(Avatar3LoadingTest, AHelperThatMadeNoSkinHandsNothingOver)
{
    // Without a skute factory the helper starts but makes no skin.
    void* factory = rig.env->variable(SkuteAggregateSkinFactoryEnvName);
    rig.env->setVariable(SkuteAggregateSkinFactoryEnvName, nullptr, true);
    rig.makeAvatar(true);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    for (int i = 0; i < 30 && rig.avatar->skinHelper() == nullptr; ++i)
        rig.step();
    ASSERT_NE(rig.avatar->skinHelper(), nullptr);
    EXPECT_EQ(rig.avatar->skinHelper()->aggregateSkin(), nullptr);
    EXPECT_EQ(rig.avatar->skinHelper()->rasterFormat(), 6);

    rig.env->setVariable(SkuteAggregateSkinFactoryEnvName, factory, true);
    rig.avatar->scheduleSkinRebuild();
    for (int i = 0; i < 6; ++i)
        rig.step();
    EXPECT_EQ(rig.avatar->skinHelper(), nullptr);
    EXPECT_EQ(rig.avatar->handOverValue(), nullptr);
    ASSERT_TRUE(stepUntilLoaded());
    ASSERT_NE(rig.avatar->aggregateSkin(), nullptr);

    // A finished skin hands its feature-colour texture to the next helper: with everything cached
    // the new skin is made on the step that releases the old one.
    // The old skin is freed on that step and its address may be reused: the new one is known by
    // the factory's count.
    ImpSkuteAggregateSkin* first = rig.avatar->aggregateSkin();
    PoxPurgibleTexAssetHelper* texture = first->featureColorTexture();
    ASSERT_NE(texture, nullptr);
    CountingSkinFactory counting(rig.env);
    rig.avatar->scheduleSkinRebuild();
    for (int i = 0; i < 5; ++i)
        rig.avatar->step();
    EXPECT_EQ(rig.avatar->aggregateSkin(), first);
    EXPECT_EQ(counting.made, 0);
    rig.avatar->step();
    ASSERT_EQ(counting.made, 1);
    ASSERT_NE(rig.avatar->aggregateSkin(), nullptr);
    EXPECT_EQ(rig.avatar->aggregateSkin(), counting.last);
    EXPECT_EQ(rig.avatar->aggregateSkin()->featureColorTexture(), texture);
    EXPECT_EQ(rig.avatar->handOverValue(), nullptr);
}

TEST_F(Avatar3LoadingTest, AShownAvatarOwnsAnEmotionInstanceForEachOperatingPeriod)
{
    EmotionEngine* engine = NewEmotionEngine();
    engine->setEnvironment(rig.env);
    engine->setRunMode(RunModeOperating);
    rig.env->setVariable(EmotionInstanceFactoryEnvName(), engine->instanceFactory(), true);
    const StringId sink = InterfaceStringId<PixEmotionSink>();

    rig.makeAvatar(true);
    EmotionInstance* first = rig.avatar->emotionInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.avatar->getInterface(sink, 0), static_cast<void*>(first->emotionSink()));
    EXPECT_EQ(first->assetNameProvider(), static_cast<PixSkuteAssetNameInfo*>(&rig.avatar->assetNames()));
    // Its clouds launch from the avatar's humanoid points; its "blush" weight is the first it knows.
    ASSERT_EQ(first->moodicloudSkeleton(), rig.avatar->controlPoints());
    EXPECT_EQ(first->moodicloudSkeleton()->controlPointIndex(StringId(u"head")), 4);
    EXPECT_EQ(first->moodicloudSkeleton()->controlPointIndex(StringId(u"Chin")), -1);
    EXPECT_EQ(rig.avatar->blushIndex(), 0);
    EXPECT_EQ(first->timeVaryingWeights()->timeVaryingWeightIndex(u"BLUSH"), 0);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());

    // Stopped, the avatar answers no sink; started again, it has a new instance.
    rig.avatar->setRunMode(1);
    EXPECT_EQ(rig.avatar->emotionInstance(), nullptr);
    EXPECT_EQ(rig.avatar->getInterface(sink, 0), nullptr);
    EXPECT_EQ(rig.avatar->blushIndex(), -1);
    rig.avatar->setRunMode(RunModeOperating);
    ASSERT_NE(rig.avatar->emotionInstance(), nullptr);
    EXPECT_EQ(rig.avatar->getInterface(sink, 0), static_cast<void*>(rig.avatar->emotionInstance()->emotionSink()));
    delete rig.avatar;
    rig.avatar = nullptr;

    // A process without a viewer makes none.
    SetViewer(rig.env, nullptr);
    Avatar3* hidden = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    hidden->setEnvironment(rig.env);
    hidden->setDoid(Doid);
    hidden->setRunMode(RunModeOperating);
    EXPECT_EQ(hidden->emotionInstance(), nullptr);
    EXPECT_EQ(hidden->getInterface(sink, 0), nullptr);
    delete hidden;
    rig.env->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
    engine->setRunMode(RunModeReboot);
    engine->deleteMe();
}

TEST_F(Avatar3LoadingTest, AShownAvatarRegistersItsViewableForEachOperatingPeriod)
{
    rig.makeAvatar(true);
    ASSERT_EQ(rig.viewer.registered.size(), 1u);
    EXPECT_EQ(rig.viewer.registered.front().name, "avatar");
    EXPECT_EQ(rig.viewer.registered.front().viewable, rig.avatar->viewable());
    PoxViewableHelper1* helper = rig.avatar->viewableHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->numSubviewables(), 5u);
    // The body and the ground shadow are enabled; the emotion layer is not drawn.
    EXPECT_EQ(helper->renderDesc(0)->enabled, 1);
    EXPECT_EQ(helper->renderDesc(1)->enabled, 1);
    for (unsigned i = 2; i < 5; ++i)
        EXPECT_EQ(helper->renderDesc(i)->enabled, 0) << i;
    EXPECT_EQ(helper->subviewable(0)->radius, 0.27);
    EXPECT_NE(rig.avatar->groundShadow(), nullptr);
    EXPECT_FALSE(rig.avatar->simpleShadow());

    rig.avatar->setRunMode(1);
    EXPECT_TRUE(rig.viewer.registered.empty());
    EXPECT_EQ(rig.viewer.removed, 1);
    EXPECT_EQ(rig.avatar->viewableHelper(), nullptr);
    EXPECT_EQ(rig.avatar->groundShadow(), nullptr);
    rig.avatar->setRunMode(RunModeOperating);
    EXPECT_EQ(rig.viewer.added, 2);
    EXPECT_EQ(rig.viewer.registered.size(), 1u);
    delete rig.avatar;
    rig.avatar = nullptr;
    EXPECT_TRUE(rig.viewer.registered.empty());

    // A process without a viewer registers nothing.
    SetViewer(rig.env, nullptr);
    rig.makeAvatar(false);
    EXPECT_EQ(rig.avatar->viewableHelper(), nullptr);
    EXPECT_EQ(rig.viewer.added, 2);
}

// An avatar that never operated, stopped in a process with a viewer: nothing to release, no status
// text, no line in any log.
TEST_F(Avatar3LoadingTest, StoppingAnAvatarThatNeverStartedReleasesNothingAndLogsNothing)
{
    SetViewer(rig.env, &rig.viewer);
    rig.avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    rig.avatar->setEnvironment(rig.env);
    rig.avatar->setDoid(Avatar3LoadRig::Doid);
    rig.avatar->setDiraType(2);
    TestLogCapture log;
    for (int mode : {RunModeFrozen, RunModeReboot}) {
        rig.avatar->setRunMode(mode);
        EXPECT_EQ(rig.avatar->runMode(), 1) << mode;
    }
    EXPECT_TRUE(log.lines.empty()) << (log.lines.empty() ? "" : NarrowText(log.lines.front().message.c_str()));
    EXPECT_TRUE(rig.admin.labels.empty());
    EXPECT_EQ(rig.viewer.added, 0);
    EXPECT_EQ(rig.viewer.removed, 0);
    EXPECT_EQ(rig.avatar->viewableHelper(), nullptr);
    EXPECT_EQ(rig.avatar->groundShadow(), nullptr);
}

// A vehicle holding the whole avatar at a place and pushing it with a force (its second vector)
// under the marks it is given.
class Pusher final : public PixDinDetailsLookup, public PixDinDetails, public PixRovivOrientedPointSource
{
public:
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixRovivOrientedPointSource>(name, index)
                   ? static_cast<PixRovivOrientedPointSource*>(this)
                   : nullptr;
    }
    void pointAt(s64, u32, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->flags = RovivPointPosition | marks;
        out->position = Triple(3, 1, 4);
        out->second = Triple(5, 0, -7);
    }
    u32 marks = RovivPointSecondVector | RovivPointSecondVectorAdded;
};

TEST_F(Avatar3LoadingTest, AControllersPushActsOnTheBallOnceTheSkeletonIsAccepted)
{
    rig.makeAvatar(false);
    Pusher pusher;
    rig.avatar->setControllerDetails(&pusher);
    const auto ballForce = [&](u32 marks) {
        pusher.marks = marks;
        RovivBallContactState state;
        state.step = static_cast<s64>(rig.avatar->physicsStep()) + 1;
        state.force = Triple(1, 2, 3);
        rig.avatar->collisions().afterCollisions(&state);
        return std::array<double, 3>{state.force.x(), state.force.y(), state.force.z()};
    };
    constexpr u32 Both = RovivPointSecondVector | RovivPointSecondVectorAdded;
    // No skeleton yet: the push waits.
    EXPECT_EQ(ballForce(Both), (std::array<double, 3>{1, 2, 3}));

    header(u"ft0");
    ASSERT_TRUE(stepUntilLoaded());
    ASSERT_TRUE(rig.avatar->skeletonLoaded());
    EXPECT_EQ(ballForce(Both), (std::array<double, 3>{6, 2, -4}));
    // A second vector needs both marks; without it nothing is pushed.
    EXPECT_EQ(ballForce(RovivPointSecondVector), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(ballForce(0), (std::array<double, 3>{1, 2, 3}));
    rig.avatar->setControllerDetails(nullptr);
}

class UpCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(0, 1, 0);
        return out;
    }
};

// A scene context over a renderer that records what it is told.
struct RecordingScene final : PixRenSceneContext
{
    PixRenderer* renderer() override { return &recorder; }
    void deleteMe() override {}
    void setTintRgb(u8, u8, u8) override {}
    void setTint(u32) override {}
    u32 tint() override { return 0; }
    void beginScene() override {}
    void endScene() override {}
    bool inScene() override { return true; }
    void setOriginOffset(const Triple&) override {}
    RecordingRenderer recorder;
};

// Ground 1 below the origin, in simple shadow mode: the shadow effect's square lies on the ground
// centred below the avatar; there is none under a whole-avatar controller or on a hidden frame.
TEST_F(Avatar3LoadingTest, InSimpleShadowModeTheShadowLiesOnTheGroundBelowTheAvatar)
{
    RovivTestPlane ground;
    ground.offset = -1.0;
    RovivTestDirectory directory;
    directory.shapes = {&ground};
    UpCompass compass;
    SetWobPresenceDirectory(rig.env, &directory);
    rig.env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    rig.env->setIntegerVariable(GetStringId(u"simpleShadowMode"), 1);
    RecordingScene scene;
    // The camera 5 behind the avatar's place at the origin.
    scene.recorder.cameraPlaced = true;
    scene.recorder.camera = Triple(0, 1, 5);
    rig.viewer.scene = &scene;
    rig.makeAvatar(true);
    ASSERT_TRUE(rig.avatar->simpleShadow());
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    // Drawn as its bare skeleton: lines on the recording renderer.
    rig.avatar->setAvatarIsBeingIgnore(true);
    auto* shadow = static_cast<FxShadow*>(rig.avatar->groundShadow());
    ASSERT_NE(shadow, nullptr);
    const auto frame = [&] {
        u8 visible = 1;
        rig.avatar->viewable()->prerender(Triple(0, 0, 0));
        rig.avatar->viewable()->render(&visible);
        return shadow->lastVertices();
    };

    Pusher pusher;
    rig.avatar->setControllerDetails(&pusher);
    EXPECT_TRUE(frame().empty());
    rig.avatar->setControllerDetails(nullptr);
    rig.avatar->hideForOneStep();
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());

    Triple position, velocity;
    ASSERT_TRUE(rig.avatar->bodyAt(static_cast<s64>(rig.avatar->physicsStep()), &position, &velocity));
    ASSERT_GT(position.y(), -1.0);
    const std::vector<FxShadow::Vertex> square = frame();
    ASSERT_EQ(square.size(), 4u);
    double x = 0, z = 0;
    for (const FxShadow::Vertex& v : square) {
        x += v.x / 4;
        z += v.z / 4;
        // On the ground below the avatar (lifted toward the camera by at most a little).
        EXPECT_NEAR(v.y, -1.0 - position.y(), 0.2);
        EXPECT_EQ(v.y, square[0].y);
    }
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(z, 0.0, 1e-6);
    // The bare skeleton of the two frames drawn (under the controller and the last): a line from
    // each of the 32 joints but the first and the twelfth to its parent; none on hidden frames.
    ASSERT_EQ(scene.recorder.primitives.size(), 60u);
    for (const RecordingRenderer::Primitive& line : scene.recorder.primitives)
        EXPECT_EQ(line.kind, 'l');

    delete rig.avatar;
    rig.avatar = nullptr;
    rig.viewer.scene = nullptr;
    SetWobPresenceDirectory(rig.env, nullptr);
    rig.env->setVariable(RovivCompassEnvName, nullptr);
}

// Another avatar the camera stands in: hidden while the camera is within 4 of it and its place lies
// less than 0.6 (near 0.1 + 0.5) or its head less than 0.25 (0.1 + 0.15) in front of the camera.
// Another object's colliding actor of a kind.
class KindActor final : public PixRovivCollidingActor
{
public:
    explicit KindActor(u32 kind) : kind_(kind) {}
    void* actorQueryInterface(const StringId&, s32) override { return nullptr; }
    s64 actorCurrentStep() override { return 0; }
    u32 actorKind() override { return kind_; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot*) override { return 255; }
    u64 actorDoid() override { return 77; }

private:
    u32 kind_;
};

// A shown avatar drawn on a recording scene (the camera 5 behind its place) and heard through a
// sound manager.
void MakeShownAndHeard(Avatar3LoadRig& rig, RecordingScene& scene, PixSoundManager3* sounds)
{
    SetSoundManager3(rig.env, sounds);
    scene.recorder.cameraPlaced = true;
    scene.recorder.camera = Triple(0, 1, 5);
    rig.viewer.scene = &scene;
    rig.makeAvatar(true);
}

// The avatar's face to the colliding-actor helper.
PixDswobCollidingActorHelperUser* CollisionUser(Avatar3* avatar)
{
    return static_cast<PixDswobCollidingActorHelperUser*>(
        avatar->getInterface(InterfaceStringId<PixDswobCollidingActorHelperUser>(), 0));
}

// One frame of the viewer through the avatar's viewable.
void DrawFrame(Avatar3* avatar)
{
    u8 visible = 1;
    avatar->viewable()->prerender(Triple(0, 0, 0));
    avatar->viewable()->render(&visible);
}

// A contact with an object of kind 2 is heard in the next frame drawn: "Av/vehicle_hit.ogg" at
// the avatar's place, audible within 50, volume 1 - 0.2 and pitch 0.5 + 0.1 for each hit counted
// since the last sound, never twice within 20 steps and never in a hidden frame.
TEST_F(Avatar3LoadingTest, AContactWithAKindTwoObjectIsHeardInTheNextFrameAtMostOnceIn20Steps)
{
    RecordingSoundManager3 sounds;
    RecordingScene scene;
    EndAvatar end{rig};
    MakeShownAndHeard(rig, scene, &sounds);
    ASSERT_EQ(rig.avatar->soundManager(), &sounds);
    const auto made = SourcesNamed(sounds, u"Av/vehicle_hit.ogg");
    ASSERT_EQ(made.size(), 1u);
    RecordingSoundManager3::Source* hit = made[0];
    EXPECT_EQ(rig.avatar->collisionSoundSource(), hit);
    EXPECT_EQ(hit->mode, SoundMode3d);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    rig.avatar->setAvatarIsBeingIgnore(true);
    PixDswobCollidingActorHelperUser* user = CollisionUser(rig.avatar);
    ASSERT_NE(user, nullptr);
    KindActor vehicle(2), walker(1);
    RovivCollisionOutcome outcome;
    const auto contact = [&](PixRovivCollidingActor* other) {
        outcome.other = other;
        user->collisionApplied(nullptr, outcome);
    };
    const auto frame = [&] {
        DrawFrame(rig.avatar);
        return sounds.played.size();
    };
    const auto stepTo = [&](s64 step) {
        while (rig.clock.currentStepNumber < step) {
            rig.clock.advance();
            rig.step();
        }
    };
    EXPECT_EQ(frame(), 0u) << "no contact";
    contact(&walker);
    EXPECT_EQ(frame(), 0u) << "a walking body is no such contact";

    const s64 first = rig.clock.currentStepNumber + 1;
    stepTo(first);
    ASSERT_EQ(static_cast<s64>(rig.avatar->physicsStep()), first);
    contact(&vehicle);
    ASSERT_EQ(frame(), 1u);
    const RecordingSoundManager3::Played& one = sounds.played[0];
    EXPECT_EQ(one.name, u"Av/vehicle_hit.ogg");
    EXPECT_DOUBLE_EQ(one.volume, 0.8);
    EXPECT_DOUBLE_EQ(hit->bend, 0.6);
    EXPECT_EQ(one.range, 50.0);
    Triple position, velocity;
    ASSERT_TRUE(rig.avatar->bodyAt(first, &position, &velocity));
    EXPECT_NEAR(one.at.x(), position.x(), 1e-9);
    EXPECT_NEAR(one.at.y(), position.y(), 1e-9);
    EXPECT_NEAR(one.at.z(), position.z(), 1e-9);
    EXPECT_EQ(frame(), 1u) << "nothing pending";

    // Two hits within the 20 steps: heard together on the first frame after them.
    contact(&vehicle);
    EXPECT_EQ(frame(), 1u);
    stepTo(first + 20);
    contact(&vehicle);
    EXPECT_EQ(frame(), 1u) << "20 steps after the last";
    stepTo(first + 21);
    ASSERT_EQ(frame(), 2u);
    EXPECT_DOUBLE_EQ(sounds.played[1].volume, 0.6);
    EXPECT_DOUBLE_EQ(hit->bend, 0.7);

    // Hidden frames are silent; the first frame drawn again plays it.
    stepTo(first + 60);
    contact(&vehicle);
    rig.avatar->hideForOneStep();
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(frame(), 3u);

    // Stopped, the avatar lets go of the sound and the manager.
    rig.avatar->setRunMode(RunModeReboot);
    EXPECT_TRUE(hit->released);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), nullptr);
    EXPECT_EQ(rig.avatar->soundManager(), nullptr);
}

// A manager that makes no sources leaves the avatar without its collision sound: contacts and
// frames go on silently.
TEST_F(Avatar3LoadingTest, AManagerThatMakesNoSourcesLeavesTheAvatarSilent)
{
    NullSoundManager3 sounds;
    RecordingScene scene;
    EndAvatar end{rig};
    MakeShownAndHeard(rig, scene, &sounds);
    ASSERT_EQ(rig.avatar->soundManager(), &sounds);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), nullptr);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    PixDswobCollidingActorHelperUser* user = CollisionUser(rig.avatar);
    ASSERT_NE(user, nullptr);
    KindActor vehicle(2);
    RovivCollisionOutcome outcome;
    outcome.other = &vehicle;
    rig.clock.advance();
    rig.step();
    user->collisionApplied(nullptr, outcome);
    DrawFrame(rig.avatar);
    rig.avatar->setRunMode(RunModeReboot);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), nullptr);
    EXPECT_EQ(rig.avatar->soundManager(), nullptr);
}

TEST_F(Avatar3LoadingTest, WithoutAViewerTheSoundManagerIsStillLinked)
{
    RecordingSoundManager3 sounds;
    SetSoundManager3(rig.env, &sounds);
    EndAvatar end{rig};
    rig.makeAvatar(false);
    EXPECT_EQ(rig.avatar->viewableHelper(), nullptr);
    EXPECT_EQ(rig.avatar->soundManager(), &sounds);
    auto made = SourcesNamed(sounds, u"Av/vehicle_hit.ogg");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), made[0]);
    // Each operating period makes its own.
    rig.avatar->setRunMode(RunModeReboot);
    EXPECT_TRUE(made[0]->released);
    rig.avatar->setRunMode(RunModeOperating);
    made = SourcesNamed(sounds, u"Av/vehicle_hit.ogg");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), made[1]);
    delete rig.avatar;
    rig.avatar = nullptr;
    EXPECT_TRUE(made[1]->released);
}

TEST_F(Avatar3LoadingTest, WithoutASoundManagerNoCollisionSoundIsMade)
{
    rig.makeAvatar(true);
    EXPECT_EQ(rig.avatar->soundManager(), nullptr);
    EXPECT_EQ(rig.avatar->collisionSoundSource(), nullptr);
}

// The camera's view as the viewer gives it, and the view asked for.
struct CameraViewAt final : PixViewerViewSource
{
    void updateView(CameraView&) override {}
    void currentView(CameraView* out) override
    {
        askedNear.push_back(out->nearClipDistance);
        out->position = position;
        out->orientation = orientation;
    }
    Triple position{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    std::vector<double> askedNear;
};

// The 3-D sounds' microphone: where it is put.
struct RecordingMic final : PixSoundAssetManager2
{
    struct Placed
    {
        SoundMicId mic;
        Triple position;
        Triple velocity;
        FastOri orientation;
    };
    PixSoundInstance* makeSoundInstance(const StringId&) override { return nullptr; }
    PixSoundInstance* makeSoundInstance2(const StringId&) override { return nullptr; }
    SoundMicId addMic() override { return SoundMicIdNull; }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId mic, const Triple& position, const Triple& velocity,
                          const FastOri& orientation) override
    {
        placed.push_back({mic, position, velocity, orientation});
    }
    PixSoundMic* mic() override { return nullptr; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32, SoundMode, double) override { return nullptr; }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32, float) override { return nullptr; }
    void set3dSoundsSuppressed(bool) override {}
    std::vector<Placed> placed;
};

// The address of this host, which makes an avatar piloted from it the pilot's own.
constexpr u64 ThisHost = 0x7F000001000AULL;

void ExpectPlacedAt(const RecordingMic::Placed& p, const Triple& position, const FastOri& orientation)
{
    EXPECT_EQ(p.mic, SoundMicIdNull);
    EXPECT_EQ(p.position.x(), position.x());
    EXPECT_EQ(p.position.y(), position.y());
    EXPECT_EQ(p.position.z(), position.z());
    EXPECT_EQ(p.velocity.x(), 0.0);
    EXPECT_EQ(p.velocity.y(), 0.0);
    EXPECT_EQ(p.velocity.z(), 0.0);
    EXPECT_EQ(p.orientation.x, orientation.x);
    EXPECT_EQ(p.orientation.y, orientation.y);
    EXPECT_EQ(p.orientation.z, orientation.z);
    EXPECT_EQ(p.orientation.w, orientation.w);
}

// The pilot hears from the camera: each step of the pilot's shown avatar puts the 3-D sounds'
// microphone where the viewer's camera is and as it is turned, standing still, the view asked for
// with the near distance 0.1. Another user's avatar leaves the microphone alone.
TEST_F(Avatar3LoadingTest, ThePilotsStepPutsTheListenerAtTheCamera)
{
    RecordingSoundManager3 sounds;
    RecordingMic mic;
    CameraViewAt camera;
    SetSoundManager3(rig.env, &sounds);
    PutSoundAssetManager2(&mic, rig.env);
    rig.viewer.views = &camera;
    rig.env->setIntegerVariable(GetStringId(u"localHostAddr"), static_cast<s64>(ThisHost));
    EndAvatar end{rig};
    rig.makeAvatar(true);
    ASSERT_NE(rig.avatar->viewableHelper(), nullptr);
    rig.avatar->setPilotMode(ThisHost, nullptr);
    ASSERT_EQ(rig.avatar->pilotMode(), 2);

    // A quarter turn about the up axis.
    const FastOri turned{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    camera.position = Triple(3, 4, -5);
    camera.orientation = turned;
    rig.clock.advance();
    rig.step();
    ASSERT_EQ(mic.placed.size(), 1u);
    ExpectPlacedAt(mic.placed[0], Triple(3, 4, -5), turned);
    ASSERT_EQ(camera.askedNear.size(), 1u);
    EXPECT_EQ(camera.askedNear[0], 0.1);

    // The camera moves: the next step follows it.
    camera.position = Triple(-1.5, 2.25, 8);
    camera.orientation = FastOri{0, 0, 0, 1};
    rig.clock.advance();
    rig.step();
    ASSERT_EQ(mic.placed.size(), 2u);
    ExpectPlacedAt(mic.placed[1], Triple(-1.5, 2.25, 8), FastOri{0, 0, 0, 1});

    // Piloted from elsewhere: not the pilot's ears.
    rig.avatar->setPilotMode(ThisHost + 1, nullptr);
    ASSERT_EQ(rig.avatar->pilotMode(), 1);
    rig.clock.advance();
    rig.step();
    EXPECT_EQ(mic.placed.size(), 2u);

    rig.viewer.views = nullptr;
    PutSoundAssetManager2(nullptr, rig.env);
    SetSoundManager3(rig.env, nullptr);
}

// Without a sound manager, or in a process that shows nothing (no viewable), the pilot's avatar
// places no listener.
TEST_F(Avatar3LoadingTest, WithoutASoundManagerOrAViewableTheListenerStays)
{
    RecordingSoundManager3 sounds;
    RecordingMic mic;
    CameraViewAt camera;
    PutSoundAssetManager2(&mic, rig.env);
    rig.viewer.views = &camera;
    rig.env->setIntegerVariable(GetStringId(u"localHostAddr"), static_cast<s64>(ThisHost));
    EndAvatar end{rig};
    rig.makeAvatar(true);
    rig.avatar->setPilotMode(ThisHost, nullptr);
    rig.clock.advance();
    rig.step();
    EXPECT_EQ(rig.avatar->soundManager(), nullptr);
    EXPECT_TRUE(mic.placed.empty()) << "no sound manager";
    delete rig.avatar;
    rig.avatar = nullptr;

    SetSoundManager3(rig.env, &sounds);
    SetViewer(rig.env, nullptr);
    rig.makeAvatar(false);
    rig.avatar->setPilotMode(ThisHost, nullptr);
    ASSERT_EQ(rig.avatar->viewableHelper(), nullptr);
    ASSERT_EQ(rig.avatar->soundManager(), &sounds);
    rig.clock.advance();
    rig.step();
    EXPECT_TRUE(mic.placed.empty()) << "no viewable";

    rig.viewer.views = nullptr;
    PutSoundAssetManager2(nullptr, rig.env);
    SetSoundManager3(rig.env, nullptr);
}

// A shown avatar is heard leaving where it stands and, in its next frame drawn after the arrival,
// arriving where it is then: each a one-shot of volume 0.15 audible within 15.
TEST_F(Avatar3LoadingTest, AShownAvatarIsHeardLeavingAndArriving)
{
    struct OneShots final : RecordingSoundManager3
    {
        void playOneShot3d(const StringId& name, double volume, double, const Triple& at, double range, s32) override
        {
            shots.push_back({name.chars(), volume, at, Triple(0, 0, 0), range});
        }
        std::vector<Played> shots;
    } sounds;
    RecordingScene scene;
    EndAvatar end{rig};
    MakeShownAndHeard(rig, scene, &sounds);
    emptySkins(0, 4);
    header(u"ft0");
    emptyAccessories();
    ASSERT_TRUE(stepUntilLoaded());
    const auto frame = [&] {
        DrawFrame(rig.avatar);
        return sounds.shots.size();
    };
    const auto feed = [&](u32 code) {
        Avatar3Danim r{};
        r.code = code;
        r.teleportOut.pos = {100.0, 0.0, 100.0};
        PoTbuf* t = Avatar3DanimMarshal(r);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(rig.avatar->danimSink()->takeDanim(t, 0, t->length()));
    };
    Triple here, velocity;
    ASSERT_TRUE(rig.avatar->bodyAt(static_cast<s64>(rig.avatar->physicsStep()), &here, &velocity));
    feed(33);
    ASSERT_EQ(sounds.shots.size(), 1u);
    EXPECT_EQ(sounds.shots[0].name, u"teleporter/teleport_out.ogg");
    EXPECT_EQ(sounds.shots[0].volume, 0.15);
    EXPECT_EQ(sounds.shots[0].range, 15.0);
    EXPECT_NEAR(Triple::distance(sounds.shots[0].at, here), 0.0, 1e-9) << "where it stands, not where it goes";
    EXPECT_EQ(frame(), 1u);
    feed(32);
    EXPECT_EQ(sounds.shots.size(), 1u) << "not before a frame";
    rig.avatar->hideForOneStep();
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(frame(), 1u);
    ASSERT_EQ(frame(), 2u);
    EXPECT_EQ(sounds.shots[1].name, u"teleporter/teleport_in.ogg");
    EXPECT_EQ(sounds.shots[1].volume, 0.15);
    EXPECT_EQ(sounds.shots[1].range, 15.0);
    EXPECT_NEAR(Triple::distance(sounds.shots[1].at, here), 0.0, 1e-9);
    EXPECT_FALSE(rig.avatar->arrivalSoundDue());
    EXPECT_EQ(frame(), 2u) << "once";
}

TEST_F(Avatar3LoadingTest, AnAvatarWithoutAViewerIsNotHeardLeaving)
{
    struct OneShots final : RecordingSoundManager3
    {
        void playOneShot3d(const StringId&, double, double, const Triple&, double, s32) override { ++shots; }
        int shots = 0;
    } sounds;
    SetSoundManager3(rig.env, &sounds);
    EndAvatar end{rig};
    rig.makeAvatar(false);
    rig.step();
    Avatar3Danim r{};
    r.code = 33;
    PoTbuf* t = Avatar3DanimMarshal(r);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(rig.avatar->danimSink()->takeDanim(t, 0, t->length()));
    EXPECT_EQ(sounds.shots, 0);
}

TEST_F(Avatar3LoadingTest, AnAvatarTheCameraIsInsideOfIsNotDrawn)
{
    rig.makeAvatar(false);
    header(u"ft0");
    ASSERT_TRUE(stepUntilLoaded());
    rig.avatar->setAvatarIsBeingIgnore(true);  // drawn as its bare skeleton: 30 lines
    const Triple at(10, 0, -20);
    FastOri leaning;  // the head (1.7 above the root's place) turned toward +z, where the camera is
    leaning.setAxisAngle(Triple(1, 0, 0), 90.0);
    struct Case
    {
        Triple camera;  // from the avatar's place, looking down -z
        bool lean;
        bool drawn;
    };
    const Case cases[] = {
        {{0, 1, 3.0}, false, true},    // 3 in front
        {{0, 1, 0.55}, false, false},  // the place 0.55 in front
        {{0, 1, 0.65}, false, true},   // 0.65 in front
        {{4.5, 0, 0.3}, false, true},  // 4.5 away: never hidden
        {{0, 0, 2.0}, true, true},     // the head 0.3 in front
        {{0, 0, 1.8}, true, false},    // the head 0.1 in front
    };
    for (const Case& c : cases) {
        RecordingRenderer renderer;
        renderer.cameraPlaced = true;
        renderer.camera = at;
        renderer.camera.add(c.camera);
        const bool drawn =
            rig.avatar->drawBody(&renderer, at, c.lean ? leaning : FastOri::identity(), 1, 1.0);
        EXPECT_EQ(drawn, c.drawn) << c.camera.x() << " " << c.camera.z() << " " << c.lean;
        EXPECT_EQ(renderer.primitives.size(), c.drawn ? 30u : 0u);
    }
}

TEST(Avatar3LoadingConfig, AConfigurationOfAnotherSkinCountMakesNoSkin)
{
    TestLogCapture log(u"Avatar3");
    struct Rig : Avatar3LoadRig
    {
        Rig() { models.files.putFile(u"/Resources/av/ft0.agsc", Avatar3TestSkinConfig(3)); }
    } rig;
    rig.makeAvatar(true);
    Avatar3Dasp r{};
    r.code = 50;
    r.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
    ASSERT_TRUE(Avatar3LoadRigFeed(rig.avatar, r));
    for (int i = 0; i < 12; ++i)
        rig.step();
    EXPECT_TRUE(log.has(u"Avatar 4660 missing numSkins (8)\n", 3));
    EXPECT_NE(rig.avatar->aggregateSkinConfig(), nullptr);
    EXPECT_EQ(rig.avatar->skinHelper(), nullptr);
    EXPECT_FALSE(rig.avatar->everythingLoaded());
}

// --- The stand-in's appearance ------------------------------------------------------------------

namespace {

// The dummy palette of 256 greys (entry i is i, i, i) under an installation root of its own, and
// the average-colour manager over the rig's resources.
class GreyPalette
{
public:
    explicit GreyPalette(Avatar3LoadRig& rig) : previous_(ZamtaRootPath())
    {
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = 16;
        tga[14] = 16;
        tga[16] = 32;
        for (int i = 0; i < 256; ++i) {
            tga += static_cast<char>(i);
            tga += static_cast<char>(i);
            tga += static_cast<char>(i);
            tga += static_cast<char>(255);
        }
        folder_.write("Resources/DummyDira/palette.tga", tga);
        const std::string root = folder_.path.string();
        SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str());
        manager_ = NewAveAssetManager();
        manager_->setEnvironment(rig.env);
        manager_->setRunMode(RunModeOperating);
        env_ = rig.env;
        env_->setVariable(StringId(AveAssetManagerEnvName), manager_->aveAssetManager());
    }
    ~GreyPalette()
    {
        env_->setVariable(StringId(AveAssetManagerEnvName), nullptr);
        manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        SetZamtaRootPath(previous_.c_str());
    }

private:
    std::u16string previous_;
    ScratchFolder folder_;
    AveAssetManager* manager_ = nullptr;
    PixEnvironment* env_ = nullptr;
};

class Avatar3StandInTest : public Avatar3LoadingTest
{
protected:
    // Skins 0 to 4 with one texture each ("t<k>.dds"); skins 1 to 4 have an average colour of grey
    // 10 k except those left out; the header's feature colour 0 is grey 80.
    void looks(std::initializer_list<int> without = {})
    {
        for (int k = 1; k <= 4; ++k)
            if (std::find(without.begin(), without.end(), k) == without.end())
                averageColour(k);
        Avatar3Dasp r{};
        r.code = 50;
        setFile(r.skinHeader.skeletonName, u"ft0");
        r.skinHeader.numSiblingWeights = 2;
        r.skinHeader.numFeatureColors = 1;
        r.skinHeader.featureColors[0].color = 0x505050;
        ASSERT_TRUE(dasp(r));
        for (u32 k = 0; k <= 4; ++k)
            skin(k, nullptr, (u"t" + std::u16string(1, static_cast<char16_t>(u'0' + k)) + u".dds").c_str());
    }
    void averageColour(int k)
    {
        const std::string grey = std::to_string(10 * k);
        rig.models.files.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(k)) + u"/t" +
                                     std::u16string(1, static_cast<char16_t>(u'0' + k)) + u".dds.ave",
                                 grey + " " + grey + " " + grey);
    }
    PixOptimisticDummyDiraProvider* standIn()
    {
        return static_cast<PixOptimisticDummyDiraProvider*>(
            rig.avatar->getInterface(InterfaceStringId<PixOptimisticDummyDiraProvider>(), 0));
    }
    // The avatar lets its average colours go before their manager stops.
    ~Avatar3StandInTest() override
    {
        delete rig.avatar;
        rig.avatar = nullptr;
    }
    GreyPalette palette{rig};
};

}  // namespace

TEST_F(Avatar3StandInTest, TheStandInShowsSkinsOneToFourByTheirAverageColoursAndFeatureColourZero)
{
    rig.makeAvatar(false);
    looks();
    PixOptimisticDummyDiraProvider* provider = standIn();
    ASSERT_NE(provider, nullptr);
    EXPECT_TRUE(provider->wantsDummy());
    DummyDiraVisual visual{};
    // The average colours have not loaded yet.
    EXPECT_EQ(provider->fillDummyVisual(&visual), 3);
    for (int i = 0; i < 3; ++i)
        rig.step();
    ASSERT_EQ(provider->fillDummyVisual(&visual), 0);
    EXPECT_EQ(visual.typeIndex, 1u);  // "ft0"
    EXPECT_EQ(visual.objectState, 0u);
    ASSERT_EQ(visual.numColors, 5u);
    const u32 expected[5] = {10, 80, 20, 30, 40};  // skin 1, feature colour 0, skins 2, 3 and 4
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(visual.colors[i], expected[i]) << i;
    // The values travel in the netLod member.
    const Avatar3DaspTable& table = rig.avatar->stateTable();
    ASSERT_TRUE(table.netLodPresent);
    EXPECT_EQ(table.netLod.typeIndex, 1u);
    EXPECT_EQ(table.netLod.numColors, 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(table.netLod.colors[i], expected[i]) << i;
}

TEST_F(Avatar3StandInTest, AMissingAverageColourKeepsTheSourceFromSendingUntilTheLooksChange)
{
    rig.makeAvatar(false);
    rig.avatar->setDiraType(1);
    TestLogCapture log(u"Avatar3");
    looks({3});
    for (int i = 0; i < 70; ++i) {
        rig.clock.advance();
        rig.step();
    }
    EXPECT_TRUE(log.has(u"Avatar 4660 couldn't get .ave file for net lod index 3.\n"));
    EXPECT_TRUE(log.has(u"Can't send a dummythob update since net lod isn't initialized.\n"));
    DummyDiraVisual visual{};
    EXPECT_EQ(standIn()->fillDummyVisual(&visual), 3);
    // The garment's colour arrives with the next change of that skin.
    averageColour(3);
    skin(3, nullptr, u"t3.dds", 0.5f);
    for (int i = 0; i < 70; ++i) {
        rig.clock.advance();
        rig.step();
    }
    ASSERT_EQ(standIn()->fillDummyVisual(&visual), 0);
    EXPECT_EQ(visual.colors[3], 30u);
    // The source of truth's update keeps the heading (facing ahead: 0) and the type.
    const Avatar3DaspTable& table = rig.avatar->stateTable();
    EXPECT_EQ(table.netLod.heading, 0.0);
    EXPECT_EQ(table.netLod.typeIndex, 1u);
}

TEST_F(Avatar3StandInTest, AControllerThatRefusesTheAvatarHidesItsStandIn)
{
    rig.makeAvatar(false);
    rig.avatar->setDiraType(1);
    looks();
    struct Refusing final : PixDinDetailsLookup, PixDinDetails, PixHumanoidPoseAdvisor
    {
        PixDinDetails* detailsAt(s64) override { return this; }
        void* detailsQueryInterface(const StringId& name, s32 index) override
        {
            return InterfaceQueryMatches<PixHumanoidPoseAdvisor>(name, index) ? static_cast<PixHumanoidPoseAdvisor*>(this)
                                                                             : nullptr;
        }
        bool acceptsAvatar(s64) override { return accepts; }
        u32 objectState(s64) override { return 1; }
        bool allowsFeetFitting(s64) override { return true; }
        bool movesRoot(s64) override { return false; }
        bool accepts = false;
    } controller;
    rig.avatar->setControllerDetails(&controller);
    const auto run = [&] {
        for (int i = 0; i < 40; ++i) {
            rig.clock.advance();
            rig.step();
        }
    };
    run();
    EXPECT_FALSE(standIn()->wantsDummy());
    const Avatar3DaspTable& table = rig.avatar->stateTable();
    EXPECT_EQ(table.netLod.typeIndex, 63u);
    EXPECT_EQ(table.netLod.objectState, 0u);
    // A seat that takes the avatar: the stand-in sits (object state 1).
    controller.accepts = true;
    run();
    EXPECT_TRUE(standIn()->wantsDummy());
    EXPECT_EQ(table.netLod.typeIndex, 1u);
    EXPECT_EQ(table.netLod.objectState, 1u);
    DummyDiraVisual visual{};
    ASSERT_EQ(standIn()->fillDummyVisual(&visual), 0);
    EXPECT_EQ(visual.typeIndex, 1u);
    EXPECT_EQ(visual.objectState, 1u);
    rig.avatar->setControllerDetails(nullptr);
}

}  // namespace

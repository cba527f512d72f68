// The art helper: its records keep it from going operating until every announced arm is there,
// the source of truth sends its arms under its code base, a model swap is seen by the ready
// observer, the skin is built once ready and again after "reloadAssets" (the model is kept), a
// failed build waits 300 steps, file names follow the skeleton and model names, and the material
// overrides travel as a large record through the real manager against a loopback peer.
#include "SwobArt/SwobArtHelper.h"

#include "ContentVp/ContentVp1.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Tbuf/PoTbuf.h"

#include "Som/test/SomBlockOnlyRenderable.h"

#include "LargeDaspPeer.h"
#include "RecordingRenderer.h"
#include "RecordingSom.h"
#include "RecordingDiraEntry.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// This number reappears in the expected texts, such as "doid77.undef" and the "/usr/77/public"
// paths.
constexpr u64 kDoid = 77;

// The bit pattern of a double, as the large record's time field holds it: 2.5 becomes
// 0x4004000000000000. Copying the bytes avoids reading the double through a pointer of another
// type.
u64 Bits(double t)
{
    u64 b = 0;
    std::memcpy(&b, &t, 8);
    return b;
}

StringIdLeaky Name(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text)); }
// A null name becomes an empty string, so records without a name can be compared too.
std::u16string Text(const StringIdLeaky& name) { return std::u16string(name.isNull() ? u"" : name.chars()); }

// Keeps one entry for each ready call: the model's name, with " loaded" added once it is loaded,
// or "none" without a model. The order and number of entries therefore show when the helper
// reported.
struct Observer final : PixSwobArtReadyObserver
{
    void onArtReady(SwobArtHelper* helper) override
    {
        PixSom* m = helper->somModel();
        seen.push_back(m != nullptr ? std::u16string(m->name().chars()) + (m->isLoaded() ? u" loaded" : u"")
                                    : std::u16string(u"none"));
    }
    std::vector<std::u16string> seen;
};

// Counts its releases and does not delete itself, so a test can keep it on the stack and still
// look at it after the helper has let go.
struct Skin final : PixSwobArtSkin
{
    void releaseSkin() override { ++released; }
    int released = 0;
};

// Builds skins on request; the test reports success or failure.
class SkinFactory final : public PixSwobArtSkinFactory, public PixSwobArtSkinBuild
{
public:
    bool skinConfigLoaded(const WChar* name) override
    {
        configNames.emplace_back(name);
        return configLoaded;
    }
    // Returns itself as the build, so to the helper the build is running until the test calls
    // onSkinBuilt or onSkinFailed through the stored user.
    PixSwobArtSkinBuild* buildSkin(const SwobArtSkinRequest& request, PixSwobArtSkinUser* u) override
    {
        // The copy holds the request's pointers, not what they point to, so it is only good to
        // read while the helper's records live.
        builds.push_back(request);
        user = u;
        return this;
    }
    void cancelSkinBuild() override { ++cancelled; }
    bool configLoaded = true;
    std::vector<std::u16string> configNames;
    std::vector<SwobArtSkinRequest> builds;
    // The user of the latest build; null until a build has been asked for.
    PixSwobArtSkinUser* user = nullptr;
    int cancelled = 0;
};

// Anything non-null stands for the viewer: the helper only asks whether there is one.
int sViewerToken = 0;

class SwobArtHelperTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        // What the helper sends for kDoid ends up in entry.sent, where the tests read it.
        hostMan.admins[kDoid] = &entry;
    }
    void TearDown() override
    {
        // The helper goes first, while its content and environment still exist. Tests that release
        // the helper themselves must set it to null or replace it, or it would be released twice
        // here.
        if (helper != nullptr)
            helper->subthob()->releaseSubthob();
        if (content != nullptr)
            content->deleteMe();
        if (env != nullptr)
            env->deleteMe();
        // The peer was started on the fixture's stack, so it goes before the base class takes that
        // down.
        peer.reset();
        HttpStackFixture::TearDown();
    }

    // The environment: models, the world clock, the host's records, optionally a viewer, the
    // skin factory and the loopback peer's service requests.
    void MakeEnvironment(bool viewer = true)
    {
        // A test that wants the loopback peer must create it before calling this, because the
        // client factory is only registered when peer is set.
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        e->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
        SetWobClock(e, &clock);
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        e->setVariable(EventQueueEnvName, vq.queue());
        SetClusterTimeClock(e, &vq.clock);
        // Stored as the interface pointer its reader expects. SkinFactory has two bases, and the
        // cast picks the one that is meant.
        e->setVariable(GetStringId(SwobArtSkinFactoryEnvName), static_cast<PixSwobArtSkinFactory*>(&skins));
        if (viewer)
            SetViewer(e, reinterpret_cast<PixViewer*>(&sViewerToken));
        if (peer != nullptr)
            SetAvManClientFactory(e, peer->clients);
        content = NewContentVp1();
        content->setEnvironment(e);
        content->setDoid(kDoid);
    }

    // The tests pass dira type 1 for the source of truth, which sends its records, and 2 for a
    // copy, which receives them. The member is overwritten, so an earlier helper must be released
    // before a second call.
    SwobArtHelper* Helper(u32 diraType, u32 codeBase = 3)
    {
        helper = NewSwobArtHelper();
        helper->setContentVp1(content);
        helper->setReadyObserver(&observer);
        helper->setDaspCodeBase(codeBase);
        PixSubthob* s = helper->subthob();
        s->setEnvironment(env->environment());
        s->setDoid(kDoid);
        s->setDiraType(diraType);
        return helper;
    }

    // Arm 32. The two flags announce which other arms belong to the art, and a copy waits for
    // those before it is ready to go operating.
    static SwobArtHelperDasp HeaderRecord(const WChar* model, bool skinHeader, bool skinComponent)
    {
        SwobArtHelperDasp r{};
        r.code = 32;
        r.header.model.filename = Name(model);
        r.header.hasSkinHeader = skinHeader;
        r.header.hasSkinComponent = skinComponent;
        return r;
    }
    // Arm 33. It sets three colours under a count of two, to show what the helper does with the
    // surplus one. numSkins stays zero.
    static SwobArtHelperDasp SkinHeaderRecord(const WChar* skeleton)
    {
        SwobArtHelperDasp r{};
        r.code = 33;
        r.skinHeader.skeletonName.filename = Name(skeleton);
        r.skinHeader.numFeatureColors = 2;
        r.skinHeader.featureColors[0] = 0x102030;
        r.skinHeader.featureColors[1] = 0x405060;
        r.skinHeader.featureColors[2] = 0x708090;  // beyond the count: cleared
        return r;
    }
    // Arm 34. The texture count is taken from the list, which must fit the record's name array.
    static SwobArtHelperDasp SkinComponentRecord(const WChar* skute, std::vector<const WChar*> textures)
    {
        SwobArtHelperDasp r{};
        r.code = 34;
        r.skinComponent.skuteName.filename = Name(skute);
        r.skinComponent.numTextureNames = u32(textures.size());
        for (size_t i = 0; i < textures.size(); ++i)
            r.skinComponent.textureNames[i].filename = Name(textures[i]);
        return r;
    }

    // A skinned copy, operating, with its model loaded.
    void SkinnedCopy()
    {
        // The header announces both skin arms, so all three records are needed before the helper
        // is ready. The step after going operating asks for the model, and the test then completes
        // its loading by hand. No skin has been requested when this returns.
        MakeEnvironment();
        Helper(2);
        helper->receiveDasp(HeaderRecord(u"Models/hover.som", true, true));
        helper->receiveDasp(SkinHeaderRecord(u"hover"));
        helper->receiveDasp(SkinComponentRecord(u"hoverBody", {u"body.dds"}));
        ASSERT_TRUE(helper->subthob()->readyToGoOperating());
        helper->subthob()->setRunMode(RunModeOperating);
        helper->subthob()->step();
        ASSERT_EQ(models.made.size(), 1u);
        models.made[0]->becomeReady();
    }

    // Null unless a test uses large records.
    std::unique_ptr<LargeDaspPeer> peer;
    PoxHashingEnvironment* env = nullptr;
    ContentVp1* content = nullptr;
    RecordingSomFactory models;
    TestWobClock clock;
    StubDiraMan hostMan;
    RecordingDiraEntry entry;
    SkinFactory skins;
    Observer observer;
    SwobArtHelper* helper = nullptr;
};

// Readiness is checked after each record, so the test shows which one releases the wait.
TEST_F(SwobArtHelperTest, AnnouncedArmsKeepTheCopyWaitingUntilTheyArrive)
{
    MakeEnvironment();
    Helper(2);
    // Without a header the helper cannot know what else to wait for, so it is not ready.
    EXPECT_FALSE(helper->subthob()->readyToGoOperating());
    helper->receiveDasp(HeaderRecord(u"Models/hover.som", false, true));
    EXPECT_FALSE(helper->subthob()->readyToGoOperating());
    // An empty texture list is enough: the arm has to arrive, whatever it contains.
    helper->receiveDasp(SkinComponentRecord(u"hoverBody", {}));
    EXPECT_TRUE(helper->subthob()->readyToGoOperating());

    // A local-only helper expects no records and is ready at once. It is released here because
    // TearDown only knows the helper member.
    SwobArtHelper* local = NewSwobArtHelper();
    local->setLocalOnly(true);
    EXPECT_TRUE(local->subthob()->readyToGoOperating());
    local->subthob()->releaseSubthob();
}

TEST_F(SwobArtHelperTest, TheSourceOfTruthSendsItsArmsUnderItsCodeBase)
{
    MakeEnvironment();
    Helper(1, 3);
    helper->setModelName(GetStringId(u"Models/chair.som"));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    // Only the model name was set, so only the header arm goes out.
    ASSERT_EQ(entry.sent.size(), 1u);
    // 3 * 256 + 32 in two big-endian bytes, then the name's 8-bit length and its 7-bit characters.
    const std::vector<u8>& b = entry.sent[0];
    ASSERT_GE(b.size(), 3u);
    // 3 * 256 + 32 is 800, or 0x0320, whose bytes are 3 and 32.
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 32);
    EXPECT_EQ(b[2], 16);  // "Models/chair.som" has 16 characters
    // The host routes on the first byte; the record reads its arm from the second.
    SwobArtHelperDasp back{};
    unsigned used = 0;
    // Starts one byte in, past the code base, because the demarshaller expects the arm code first.
    ASSERT_EQ(SwobArtHelperDaspDemarshal(b.data() + 1, unsigned(b.size() - 1), &back, &used), Ok);
    EXPECT_EQ(back.code, 32u);
    EXPECT_EQ(std::u16string(back.header.model.filename.chars()), u"Models/chair.som");
    // Nothing further to send.
    helper->subthob()->step();
    // An arm goes out once for a change, not on each step.
    EXPECT_EQ(entry.sent.size(), 1u);

    // A copy neither sends nor takes a local model name.
    SwobArtHelper* first = helper;
    // The member is cleared before the release, so TearDown cannot release the first helper again
    // if the test stops early.
    helper = nullptr;
    first->subthob()->releaseSubthob();
    Helper(2, 3);
    helper->setModelName(GetStringId(u"Models/other.som"));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    EXPECT_EQ(entry.sent.size(), 1u);
    // The call on the copy was ignored: its header still has no model name.
    EXPECT_TRUE(helper->header().model.filename.isNull());
}

TEST_F(SwobArtHelperTest, AModelSwapReachesTheReadyObserver)
{
    MakeEnvironment();
    Helper(2);
    helper->receiveDasp(HeaderRecord(u"Models/a.som", false, false));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    ASSERT_EQ(models.made.size(), 1u);
    EXPECT_EQ(helper->somModel(), models.made[0].get());
    models.made[0]->becomeReady();
    // Two reports for one model: the first when it is asked for, the second when it has loaded.
    EXPECT_EQ(observer.seen, (std::vector<std::u16string>{u"Models/a.som", u"Models/a.som loaded"}));
    EXPECT_TRUE(helper->settled());
    // A step result of 0 means the helper has no more work waiting.
    EXPECT_EQ(helper->subthob()->step(), 0);

    // The same name again keeps the model; another name swaps it.
    helper->receiveDasp(HeaderRecord(u"Models/a.som", false, false));
    // The count of made models stays at one, so the repeated name caused no reload.
    EXPECT_EQ(models.made.size(), 1u);
    helper->receiveDasp(HeaderRecord(u"Models/b.som", false, false));
    ASSERT_EQ(models.made.size(), 2u);
    // Both the reference and the listener must be gone, or the old model could still report to a
    // helper that has moved on.
    EXPECT_EQ(models.made[0]->references, 0);  // the old model was let go
    EXPECT_EQ(models.made[0]->listener, nullptr);
    EXPECT_EQ(helper->somModel(), models.made[1].get());
    models.made[1]->becomeReady();
    EXPECT_EQ(observer.seen.back(), u"Models/b.som loaded");
    // Two reports for each of the two models; the repeated header added none.
    EXPECT_EQ(observer.seen.size(), 4u);
}

// A model's skeleton of n joints.
struct Joints final : PixSkeletonAssetQuery
{
    // Only the joint count matters to these tests. The other answers are neutral: no names, no
    // parents, positions at the origin.
    explicit Joints(u32 n) : count(n) {}
    PixSkeletonAssetNameLookup* nameLookup() override { return nullptr; }
    u32 jointCount() override { return count; }
    void joint(int, Triple* position, int* parent, const WChar** name) override
    {
        *position = Triple(0, 0, 0);
        *parent = -1;
        *name = nullptr;
    }
    void copyJoints(SomSkeletonAssetJoint*, int) override {}
    void modelPosition(int, Triple* position) override { *position = Triple(0, 0, 0); }
    int jointIndex(const WChar*) override { return -1; }
    const WChar* jointName(int) override { return nullptr; }
    void logJoints() override {}
    void drawJoints(PixRenderer*, u32, int, int) override {}
    void orientation(FastOri* result, int, bool) override { *result = FastOri::identity(); }
    u32 count;
};

// Goes through the states in which the answer must be null: no record, a model still loading, a
// skeleton with no joints, and a model without a skeleton.
TEST_F(SwobArtHelperTest, TheLoadedModelsSkeletonIsReportedOnceTheModelLoads)
{
    MakeEnvironment();
    Helper(2);
    EXPECT_EQ(helper->modelSkeleton(), nullptr);
    helper->receiveDasp(HeaderRecord(u"Models/a.som", false, false));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    ASSERT_EQ(models.made.size(), 1u);
    Joints two(2);
    models.made[0]->skeletonAnswer = &two;
    // The model could already answer here, so it is the missing load that keeps the result null.
    EXPECT_EQ(helper->modelSkeleton(), nullptr);  // not loaded yet
    models.made[0]->becomeReady();
    EXPECT_EQ(helper->modelSkeleton(), &two);
    // A model without joints has no skeleton.
    Joints none(0);
    models.made[0]->skeletonAnswer = &none;
    EXPECT_EQ(helper->modelSkeleton(), nullptr);
    // This also leaves the model with no pointer to the local skeletons, which are gone before
    // TearDown runs.
    models.made[0]->skeletonAnswer = nullptr;
    EXPECT_EQ(helper->modelSkeleton(), nullptr);
}

TEST_F(SwobArtHelperTest, TheSkinIsBuiltOnceReadyAndAgainAfterReloadAssets)
{
    SkinnedCopy();
    EXPECT_TRUE(helper->skinned());
    // A result of 1 says the step did some work, here asking for the skin.
    EXPECT_EQ(helper->subthob()->step(), 1);
    ASSERT_EQ(skins.builds.size(), 1u);
    // The configuration name is the model's name with ".som" replaced by ".agsc".
    EXPECT_EQ(skins.configNames.back(), u"Models/hover.agsc");
    const SwobArtSkinRequest& r = skins.builds[0];
    EXPECT_EQ(r.doid, kDoid);
    EXPECT_EQ(r.model, models.made[0].get());
    // The record left numSkins at zero, so this 1 was filled in by the helper.
    EXPECT_EQ(r.header->numSkins, 1u);
    EXPECT_EQ(r.header->featureColors[1], 0x405060u);
    // The record carried 0x708090 here, beyond its count of two.
    EXPECT_EQ(r.header->featureColors[2], 0u);
    // Settled while the build works: nothing more is asked.
    EXPECT_EQ(helper->subthob()->step(), 0);
    Skin skin;
    // From here the helper holds a pointer to a local object. The reload below makes it let go
    // before the object leaves scope.
    skins.user->onSkinBuilt(&skin);
    EXPECT_EQ(helper->skin(), &skin);
    EXPECT_EQ(observer.seen.back(), u"Models/hover.som loaded");

    NewBroadcaster1()->broadcastMessage(BroadcastTextWord(u"reloadAssets"), 0);
    // The release comes with the broadcast itself; the next step only asks for the replacement.
    EXPECT_EQ(skin.released, 1);
    EXPECT_EQ(helper->skin(), nullptr);
    EXPECT_EQ(helper->subthob()->step(), 1);
    EXPECT_EQ(skins.builds.size(), 2u);
    EXPECT_EQ(models.made.size(), 1u);  // the model was not reloaded

    // Another message changes nothing.
    NewBroadcaster1()->broadcastMessage(BroadcastTextWord(u"purgeCachedAssets"), 0);
    // The second build is still running, so a cancel would have been counted had the helper
    // reacted to this message.
    EXPECT_EQ(skins.cancelled, 0);
}

// Covers two reasons for having no skin: a failed build, which is tried again after a pause, and a
// missing skeleton name, which is checked on each step.
TEST_F(SwobArtHelperTest, AFailedSkinWaitsThreeHundredStepsAndNeedsASkeletonName)
{
    SkinnedCopy();
    helper->subthob()->step();
    ASSERT_EQ(skins.builds.size(), 1u);
    skins.user->onSkinFailed();
    // These 300 steps only use up the wait. The build count stays at one, and the step after the
    // loop, the 301st, starts the second build.
    for (int i = 0; i < SwobArtSkinRetrySteps; ++i)
        helper->subthob()->step();
    EXPECT_EQ(skins.builds.size(), 1u);
    helper->subthob()->step();
    EXPECT_EQ(skins.builds.size(), 2u);

    // Without a skeleton name nothing is built and each attempt is logged.
    TestLogCapture log;
    helper->receiveDasp(SkinHeaderRecord(u""));
    // The second build was still running when the new skin header came, so it was cancelled rather
    // than left to finish with outdated data.
    EXPECT_EQ(skins.cancelled, 1);
    helper->subthob()->step();
    helper->subthob()->step();
    EXPECT_EQ(skins.builds.size(), 2u);
    // Two steps give two log lines: the 300-step pause does not apply to a missing name.
    EXPECT_EQ(log.count(u"tag=4f515931 You need to fill in skeleton name in skin edprop"), 2);
}

TEST_F(SwobArtHelperTest, NothingIsBuiltWithoutAViewerOrALoadedConfiguration)
{
    // The factory still answers that its configuration is loaded, so the missing viewer is what
    // stops the build.
    MakeEnvironment(false);
    Helper(2);
    helper->receiveDasp(HeaderRecord(u"Models/hover.som", true, true));
    helper->receiveDasp(SkinHeaderRecord(u"hover"));
    helper->receiveDasp(SkinComponentRecord(u"hoverBody", {}));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    models.made.at(0)->becomeReady();
    // The step asks for no more work either, although the records call for a skin and the model is
    // loaded.
    EXPECT_EQ(helper->subthob()->step(), 0);
    EXPECT_TRUE(skins.builds.empty());
}

// A copy that has no records has nothing to build: its first step settles it and it asks for no
// more. A record that comes later is still shown, and one that asks for a skin has it built, in
// either order of its arms.
TEST_F(SwobArtHelperTest, ACopyWithoutRecordsSettlesAndStillTakesALaterOne)
{
    MakeEnvironment();
    Helper(2);
    helper->subthob()->setRunMode(RunModeOperating);
    // Even with nothing to build, the first step reports work once, because that is the step that
    // settles the helper.
    EXPECT_EQ(helper->subthob()->step(), 1);
    EXPECT_TRUE(helper->settled());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(helper->subthob()->step(), 0);

    helper->receiveDasp(HeaderRecord(u"Models/late.som", false, false));
    // The model was asked for when the record arrived, with no step in between.
    ASSERT_EQ(models.made.size(), 1u);
    EXPECT_EQ(helper->somModel(), models.made[0].get());
    models.made[0]->becomeReady();
    EXPECT_EQ(observer.seen, (std::vector<std::u16string>{u"Models/late.som", u"Models/late.som loaded"}));
    EXPECT_EQ(helper->subthob()->step(), 0);

    // Another copy gets the skin's arms before the header that announces them: it settles while
    // it cannot tell, and the header has the skin built all the same.
    helper->subthob()->releaseSubthob();
    Helper(2);
    helper->subthob()->setRunMode(RunModeOperating);
    // Without the header these two arms do not yet say that the art is skinned, so the step below
    // settles the helper.
    helper->receiveDasp(SkinHeaderRecord(u"hover"));
    helper->receiveDasp(SkinComponentRecord(u"hoverBody", {u"body.dds"}));
    helper->subthob()->step();
    EXPECT_TRUE(helper->settled());
    helper->receiveDasp(HeaderRecord(u"Models/hover.som", true, true));
    EXPECT_TRUE(helper->skinned());
    // The header makes sense of the arms already received and takes the helper out of its settled
    // state, or no build would follow.
    EXPECT_FALSE(helper->settled());
    // The fixture's factory counts across both helpers: the first model is late.som, the second
    // this one.
    ASSERT_EQ(models.made.size(), 2u);
    models.made[1]->becomeReady();
    EXPECT_EQ(helper->subthob()->step(), 1);
    ASSERT_EQ(skins.builds.size(), 1u);
    EXPECT_EQ(skins.builds[0].model, models.made[1].get());
    EXPECT_EQ(helper->subthob()->step(), 0);
}

TEST_F(SwobArtHelperTest, EmptyTextureNamesGetAPerObjectPlaceholder)
{
    TestLogCapture log;
    MakeEnvironment();
    Helper(2);
    helper->receiveDasp(HeaderRecord(u"Models/hover.som", false, true));
    helper->subthob()->setRunMode(RunModeOperating);
    // The count is 3, so the empty name at index 1 lies inside it and gets a placeholder made from
    // the doid. Index 3 is beyond the count and stays empty.
    helper->receiveDasp(SkinComponentRecord(u"hoverBody", {u"a.dds", u"", u"c.dds"}));
    const SwobArtHelperSkinComponent& c = helper->skinComponent();
    EXPECT_EQ(std::u16string(c.textureNames[0].filename.chars()), u"a.dds");
    EXPECT_EQ(std::u16string(c.textureNames[1].filename.chars()), u"doid77.undef");
    EXPECT_EQ(std::u16string(c.textureNames[2].filename.chars()), u"c.dds");
    EXPECT_EQ(std::u16string(c.textureNames[3].filename.chars()), u"");
    // One line for one empty name; the unused entries past the count are not complained about.
    EXPECT_EQ(log.count(u"tag=b52890df Call an artist: Doid 77 seems to have an unconfigured texture"), 1);
}

TEST_F(SwobArtHelperTest, FileNamesFollowTheSkeletonAndModelNames)
{
    SkinnedCopy();
    WChar name[SkuteAssetNameUnits];
    PixSkuteAssetNameInfo* info = helper->skuteAssetNameInfo();
    // Before the skin is refreshed there is no directory.
    EXPECT_EQ(info->animationFileName(nullptr, u"walk", name, false), 3);
    helper->subthob()->step();
    struct Case
    {
        // Lambdas without captures convert to plain function pointers, so lookups with different
        // parameters fit in one table.
        int (*ask)(PixSkuteAssetNameInfo*, WChar*);
        const char16_t* expected;
    };
    // A null directory falls back to the skeleton's name, "hover", while a given one such as "lib"
    // or "hp" replaces it. An empty skute name becomes "missing_resource". The configuration name
    // follows the model's path instead of the skeleton's directory.
    const Case cases[] = {
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->skuteFileName(nullptr, 0, u"body", n); },
         u"/Resources/hover/body.skute"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->skuteFileName(u"lib", 0, u"", n); },
         u"/Resources/lib/missing_resource.skute"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->aggregateSkinConfigName(n); }, u"Models/hover.agsc"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->morphFileName(nullptr, 0, n); }, u"hover/hoverBody.morph"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->animationFileName(u"hp", u"getOn", n, false); },
         u"hp/getOn.animation"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->emoticonFileName(nullptr, u"smile", n); },
         u"hover/smile.smi"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->expressionFileName(nullptr, u"grin", n); },
         u"hover/grin.expression"},
        {[](PixSkuteAssetNameInfo* i, WChar* n) { return i->libraryFileName(nullptr, u"x.lua", n); },
         u"hover/x.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected, c.expected + std::char_traits<char16_t>::length(c.expected)));
        // Filled with marks before each call, so a name left unwritten or without its terminator
        // cannot pass thanks to the previous case.
        std::fill(std::begin(name), std::end(name), u'#');
        EXPECT_EQ(c.ask(info, name), 0);
        EXPECT_EQ(std::u16string(name), c.expected);
    }
    // These two lookups answer 2 instead of giving a name.
    EXPECT_EQ(info->skeletonFileName(nullptr, name), 2);
    EXPECT_EQ(info->textureFileName(nullptr, 0, 0, u"t", name), 2);
    // A name without an extension gets ".agsc" appended; no model name gives 3.
    helper->receiveDasp(HeaderRecord(u"Models.v2/plain", true, true));
    EXPECT_EQ(info->aggregateSkinConfigName(name), 0);
    // The dot in "Models.v2" belongs to the directory, so it is not taken for the start of an
    // extension.
    EXPECT_EQ(std::u16string(name), u"Models.v2/plain.agsc");
    helper->receiveDasp(HeaderRecord(u"", true, true));
    EXPECT_EQ(info->aggregateSkinConfigName(name), 3);
}

TEST_F(SwobArtHelperTest, MaterialOverridesArriveAsALargeRecordFromTheLoopbackPeer)
{
    // Code base 3: the large records' prefix is 3 * 256 + 128, kept shifted by 8 in the file name.
    peer = std::make_unique<LargeDaspPeer>();
    // The file name starts with the shifted prefix: 3 * 256 + 128 is 896, and 896 * 256 is 229376.
    // The 14 after it is the record's code. The peer serves it with time 2.5 and the four bytes 0a
    // 0b 0c 0d.
    ASSERT_TRUE(peer->start(stack, vq.queue(), {"/usr/77/public/largedasp229376-14=2.5:0a0b0c0d"}, {kDoid},
                            [this] { stack->poll(0.005); }));
    MakeEnvironment();
    Helper(2, 3);
    helper->receiveDasp(HeaderRecord(u"Models/a.som", false, false));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    ASSERT_EQ(models.made.size(), 1u);
    SwobArtHelperDasp announce{};
    announce.code = 128;
    announce.largeDaspMan.code = 14;
    // The same time as the served file's, given as its bit pattern.
    announce.largeDaspMan.largeDaspTime = Bits(2.5);
    helper->receiveDasp(announce);
    // The fetch needs both sides to move, so each round steps the helper as well. The loop ends
    // when the file has been fetched once and a further step finds nothing left to do.
    ASSERT_TRUE(pollUntil([&] {
        helper->subthob()->step();
        return peer->gets("/usr/77/public/largedasp229376-14") == 1 && helper->subthob()->step() == 0;
    }));
    // The model is not loaded yet: the data waits, then is applied after the model's reset.
    EXPECT_TRUE(models.made[0]->applied.empty());
    models.made[0]->becomeReady();
    // The reset must come before the data; the other way round it would wipe the overrides just
    // applied.
    EXPECT_EQ(models.made[0]->applied, (std::vector<std::string>{"clear", "\x0a\x0b\x0c\x0d"}));
}

TEST_F(SwobArtHelperTest, ChangedOverridesAreWrittenAtMostEvery128Steps)
{
    peer = std::make_unique<LargeDaspPeer>();
    // The peer starts without files, since this test is about what the helper writes to it.
    ASSERT_TRUE(peer->start(stack, vq.queue(), {}, {kDoid}, [this] { stack->poll(0.005); }));
    MakeEnvironment();
    Helper(1, 3);
    helper->setModelName(GetStringId(u"Models/a.som"));
    helper->subthob()->setRunMode(RunModeOperating);
    clock.currentStepNumber = 1000;  // the first check
    helper->subthob()->step();
    RecordingSom* model = models.made.at(0).get();
    model->becomeReady();
    model->overrideData = "ov";
    model->materialsChanged = true;
    // 1128 - 1000 is exactly 128, and the check needs more than that; 1129 gives 129 and passes.
    clock.currentStepNumber = 1128;  // 128 after the last check: not yet
    helper->subthob()->step();
    // The flag is still set, so the change is kept for the next check and not lost.
    EXPECT_TRUE(model->materialsChanged);
    clock.currentStepNumber = 1129;
    helper->subthob()->step();
    EXPECT_FALSE(model->materialsChanged);
    ASSERT_TRUE(pollUntil([&] {
        helper->subthob()->step();
        // Searching backwards from position 0 can only match at the start, so this tests whether
        // the request line begins with the PUT. The path is built from the same prefix and code as
        // in the test above.
        for (const std::string& line : peer->requests())
            if (line.rfind("PUT /usr/77/public/largedasp229376-14", 0) == 0)
                return true;
        return false;
    }));

    // Overrides that do not fit are logged and not written.
    TestLogCapture log;
    // One byte over the capacity, the smallest size that does not fit.
    model->overrideData.assign(SwobArtMaterialOverrideCapacity + 1, 'x');
    model->materialsChanged = true;
    // The step number now lies before the last check at 1129. That counts as due, so a clock that
    // went back does not hold up the check.
    clock.currentStepNumber = 10;  // any amount before the last check
    helper->subthob()->step();
    EXPECT_EQ(log.count(u"Could not extract material overrides for 'Models/a.som'"), 1);
}

TEST_F(SwobArtHelperTest, TheAppearanceTableConfiguresAllThreeArms)
{
    MakeEnvironment();
    Helper(1, 3);
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(env->environment());
    engine->setName(StringId(u"ArtTest"));
    engine->setRunMode(RunModeOperating);
    ScriptValue settings;
    const char* code = "return { modelName = 'hover.som', modelSettings = { shiny = 1 },"
                       " skuteSettings = { skuteName = 'skins/hoverBody.skute',"
                       "   skinTextureNames = { 'tex/a.dds', 'tex/b.png' }, phenomorphWeights = { 0.5, -1 } } }";
    // Zero means the script ran; its returned table is then in settings.
    ASSERT_EQ(engine->myScriptEngine()->runBufferWithResult(&settings, code, 0, "appearance"), 0);
    helper->configureFromScript(settings, u"Animobs/hover.dir");
    // Drops the test's own hold on the table. The model settings are applied later, so the helper
    // has to keep what it needs by itself.
    settings = ScriptValue();

    // The model name is taken relative to the directory passed in.
    EXPECT_EQ(Text(helper->header().model.filename), u"Animobs/hover.dir/hover.som");
    EXPECT_EQ(helper->header().hasSkinHeader, 1u);
    EXPECT_EQ(helper->header().hasSkinComponent, 1u);
    EXPECT_EQ(std::u16string(helper->skinHeader().skeletonName.filename.chars()), u"hover");
    const SwobArtHelperSkinComponent& c = helper->skinComponent();
    // The skute name loses both its directory and its extension, while the texture names below
    // lose only the directory.
    EXPECT_EQ(std::u16string(c.skuteName.filename.chars()), u"hoverBody");
    ASSERT_EQ(c.numTextureNames, 2u);
    EXPECT_EQ(std::u16string(c.textureNames[0].filename.chars()), u"a.dds");
    EXPECT_EQ(std::u16string(c.textureNames[1].filename.chars()), u"b.png");
    ASSERT_EQ(c.numPhenomorphWeights, 2u);
    EXPECT_EQ(c.phenomorphWeights[0], 0.5f);
    EXPECT_EQ(c.phenomorphWeights[1], -1.0f);

    // Dispatched: the model is asked for, the three arms go out under the code base.
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    ASSERT_EQ(models.made.size(), 1u);
    ASSERT_EQ(entry.sent.size(), 3u);
    // The arms leave in the order header, skin header, skin component, with codes 32, 33 and 34
    // after the code base byte.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(entry.sent[i][0], 3);
        EXPECT_EQ(entry.sent[i][1], 32 + i);
    }
    // The model settings wait for the model.
    EXPECT_TRUE(models.made[0]->applied.empty());
    models.made[0]->becomeReady();
    // As with the overrides, the model is reset before the settings are applied.
    EXPECT_EQ(models.made[0]->applied, (std::vector<std::string>{"clear", "script"}));
    // Released while the script engine still exists, because the helper was configured with values
    // from it. The engine in turn goes before the environment, which TearDown deletes.
    helper->subthob()->releaseSubthob();
    helper = nullptr;
    engine->deleteMe();
}

// This and the two builders below set the type tag along with the matching field. The tag matters:
// a value of the wrong type is refused, as the edprop cases check.
EdpropValue Filename(const WChar* text)
{
    EdpropValue v;
    v.type = EdpropTypeFilename;
    v.filename = Name(text);
    return v;
}

EdpropValue Integer(s32 n)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = n;
    return v;
}

EdpropValue Weight(float w)
{
    EdpropValue v;
    v.type = EdpropTypeFloatRange;
    v.floatRange = w;
    return v;
}

// Records the draws it is asked for: single ones and batches of instances.
struct InstanceRenderable final : SomBlockOnlyRenderable
{
    void render(PixRenderer*, const SomDrawParams& params) override { single.push_back(params.distance); }
    // Row 3 of the matrix holds the translation, so elements (3, 0) and (3, 1) are x and y.
    // Element (0, 0) is the x scale, as the test's instances are not rotated.
    void renderInstances(PixRenderer*, const SomDrawParams* params, const Mat4Float* matrices, u32 count) override
    {
        for (u32 i = 0; i < count; ++i) {
            batch.push_back(params[i].distance);
            visible.push_back(params[i].visible);
            offsets.push_back(matrices[i].element(3, 0));
            heights.push_back(matrices[i].element(3, 1));
            scales.push_back(matrices[i].element(0, 0));
        }
    }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float&, const Mat4Float&, const GlobDrawRecord&,
                   int) override
    {
    }
    std::vector<double> single, batch, offsets, heights, scales;
    std::vector<bool> visible;
};

// Covers the batch and the single path with the same model, then the hidden state for both.
TEST_F(SwobArtHelperTest, InstancesAreDrawnWithDistancesSnappedToTheirLevel)
{
    MakeEnvironment();
    Helper(2);
    helper->receiveDasp(HeaderRecord(u"Models/a.som", false, false));
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    InstanceRenderable renderable;
    RecordingRenderer renderer;
    SwobArtInstance one;
    one.distance = 30;
    EXPECT_FALSE(helper->renderInstances(&renderer, &one, 1, nullptr, 0));  // not loaded yet
    // Set before the model becomes ready, so the draws below have a renderable to go to.
    models.made.at(0)->renderableAnswer = &renderable;
    models.made[0]->becomeReady();

    struct Case
    {
        double distance;
        double scale;
        double drawn;
    };
    // Thresholds 10 and 50: the first not below the distance, less 0.5; beyond the last unchanged;
    // a scale of 2 halves the distance first.
    const Case cases[] = {{5, 1, 9.5}, {10, 1, 9.5}, {30, 1, 49.5}, {80, 1, 80}, {80, 2, 49.5}, {16, 2, 9.5}};
    const double thresholds[] = {10, 50};
    // The camera 6,000 km up: the instances are placed relative to it, a quarter metre above.
    renderer.cameraPlaced = true;
    // Floats near 6,000,000 are 0.5 apart, so a height of 6000000.25 would lose its quarter metre.
    // Subtracting the camera in double precision first keeps it, and the heights below must be
    // exactly 0.25.
    renderer.camera = Triple(0, 6000000.0, 0);
    std::vector<SwobArtInstance> instances;
    for (const Case& c : cases) {
        SwobArtInstance in;
        in.distance = c.distance;
        in.scale = Triple(c.scale, c.scale, c.scale);
        in.position = Triple(double(instances.size()), 6000000.25, 0);
        // The third instance is hidden. It stays in the batch with its flag off, so the indices of
        // the others do not shift.
        in.visible = instances.size() != 2;
        instances.push_back(in);
    }
    ASSERT_TRUE(helper->renderInstances(&renderer, instances.data(), u32(instances.size()), thresholds, 2));
    ASSERT_EQ(renderable.batch.size(), instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(renderable.batch[i], cases[i].drawn);
        EXPECT_EQ(renderable.offsets[i], float(i));
        EXPECT_EQ(renderable.heights[i], 0.25f);
        EXPECT_EQ(renderable.scales[i], float(cases[i].scale));
        EXPECT_EQ(renderable.visible[i], i != 2);
    }
    // One instance is drawn directly; without thresholds its distance is only scaled.
    one.scale = Triple(1, 4, 2);
    ASSERT_TRUE(helper->renderInstances(&renderer, &one, 1, nullptr, 0));
    EXPECT_EQ(renderable.single, (std::vector<double>{7.5}));
    // Hidden, the helper draws neither one nor several; shown again, it draws.
    helper->setHidden(true);
    // The hidden calls must return false and also leave both recorders unchanged, which the counts
    // below check.
    EXPECT_FALSE(helper->renderInstances(&renderer, &one, 1, nullptr, 0));
    EXPECT_FALSE(helper->renderInstances(&renderer, instances.data(), u32(instances.size()), thresholds, 2));
    EXPECT_FALSE(helper->drawModel(&renderer, one.position, one.orientation, one.scale, one.distance));
    EXPECT_EQ(renderable.single.size(), 1u);
    EXPECT_EQ(renderable.batch.size(), instances.size());
    helper->setHidden(false);
    EXPECT_TRUE(helper->renderInstances(&renderer, &one, 1, nullptr, 0));
    EXPECT_EQ(renderable.single.size(), 2u);
}

TEST_F(SwobArtHelperTest, ThirtyEdpropsWithTheirChecksDefaultsAndOverrideChild)
{
    MakeEnvironment();
    Helper(1, 3);
    PixEditableObject* e = helper->editableObject();
    // The layout is three file names at 0 to 2, the colour count at 3 with 16 colours from 4, the
    // texture count at 20 with four names from 21, and the weight count at 25 with four weights
    // from 26.
    ASSERT_EQ(e->numEdprops(), 30u);
    const EdpropTypeDesc* d = e->edpropTypeDescs();
    EXPECT_EQ(std::u16string(d[0].editableId), u"modelName");
    EXPECT_EQ(std::u16string(d[0].name), u"model");
    EXPECT_EQ(std::u16string(d[0].category), u"Art");
    EXPECT_EQ(std::u16string(d[19].editableId), u"featureColors15");
    EXPECT_EQ(std::u16string(d[24].editableId), u"skinTextureNames3");
    EXPECT_EQ(std::u16string(d[29].editableId), u"skinPhenomorphWeights3");
    EXPECT_EQ(std::u16string(d[29].category), u"Skin");
    // File names: the skeleton directory a model file, the skute a skute file, the textures texture
    // files; the weights on the 1/64 grid from -2.
    const auto pattern = [&](u32 i) { return std::u16string(d[i].filename.patternVariable.chars()); };
    EXPECT_EQ(pattern(1), u"somAssetExpectedFilePattern");
    EXPECT_EQ(pattern(2), u"skuteAssetExpectedFilePattern");
    EXPECT_EQ(pattern(21), u"texAssetExpectedFilePattern");
    EXPECT_EQ(d[26].type, EdpropTypeFloatRange);
    EXPECT_EQ(d[26].floatRange.step, 1.0f / 64.0f);
    EXPECT_EQ(d[26].floatRange.minimum, -2.0f);
    EXPECT_EQ(d[3].integerRange.maximum, 16);
    EXPECT_EQ(d[20].integerRange.maximum, 4);
    EdpropValue v;
    ASSERT_TRUE(e->defaultEdpropValue(20, &v));
    EXPECT_EQ(v.integerRange, 1);  // one texture by default
    ASSERT_TRUE(e->defaultEdpropValue(3, &v));
    EXPECT_EQ(v.integerRange, 0);
    EXPECT_EQ(e->numChildren(), 1u);
    EXPECT_EQ(std::u16string(e->childEditableName(0)), u"Override Data");
    // The child is the large record manager's own editable object, not a copy of it.
    EXPECT_EQ(e->child(0), helper->largeDaspMan()->editableObject());

    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // As long as the limit itself, which is already refused: the longest usable name is one
    // character shorter.
    const std::u16string longName(SwobArtEdpropNameLimit, u'n');
    // Each limit is tried from both sides where it matters: 16 colours pass and 17 do not. Index
    // 30 is one past the last edprop and gets its own result, not the one for a bad value.
    const Case cases[] = {
        {0, Filename(u"Models/chair.som"), EdpropSetResultOk},
        {0, Filename(longName.c_str()), EdpropSetResultUnusableValue},  // 192 characters: too long
        {0, Integer(1), EdpropSetResultUnusableValue},                  // wrong type
        {3, Integer(16), EdpropSetResultOk},
        {3, Integer(17), EdpropSetResultUnusableValue},
        {25, Integer(5), EdpropSetResultUnusableValue},
        {26, Weight(1.99f), EdpropSetResultUnusableValue},
        {26, Weight(-2.1f), EdpropSetResultUnusableValue},
        {30, Integer(0), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result);
    }
    // Weights are kept on the records' grid of 1/64 from -2.
    const std::pair<float, float> weights[] = {{1.98f, 1.984375f}, {-2.0f, -2.0f}, {0.3f, 0.296875f}};
    for (const auto& [given, kept] : weights) {
        ASSERT_EQ(e->setEdpropValue(26, Weight(given)), EdpropSetResultOk);
        ASSERT_TRUE(e->getEdpropValue(26, &v));
        EXPECT_EQ(v.floatRange, kept);
    }
}

TEST_F(SwobArtHelperTest, EdpropsAndArmsStayInStep)
{
    MakeEnvironment();
    Helper(1, 3);
    PixEditableObject* e = helper->editableObject();
    ASSERT_EQ(e->setEdpropValue(0, Filename(u"Models/hover.som")), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(1, Filename(u"hover")), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(2, Filename(u"hoverBody")), EdpropSetResultOk);
    EdpropValue red;
    red.type = EdpropTypeRgb8BitColor;
    red.rgb8BitColor = {0x12, 0x34, 0x56};
    // The counts are set along with the entries, since the records only use entries within them.
    ASSERT_EQ(e->setEdpropValue(3, Integer(1)), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(4, red), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(20, Integer(2)), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(21, Filename(u"a.dds")), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(22, Filename(u"b.dds")), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(25, Integer(1)), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(26, Weight(0.5f)), EdpropSetResultOk);
    // True carries the edprops into the records, false the records into the edprops. Setting an
    // edprop alone does not change an arm.
    helper->updateEdprops(true);
    EXPECT_EQ(Text(helper->header().model.filename), u"Models/hover.som");
    EXPECT_EQ(std::u16string(helper->skinHeader().skeletonName.filename.chars()), u"hover");
    EXPECT_EQ(helper->skinHeader().numFeatureColors, 1u);
    // The colour is packed with red highest: 0x12, 0x34 and 0x56 make 0x123456.
    EXPECT_EQ(helper->skinHeader().featureColors[0], 0x123456u);
    EXPECT_EQ(helper->skinComponent().numTextureNames, 2u);
    EXPECT_EQ(std::u16string(helper->skinComponent().textureNames[1].filename.chars()), u"b.dds");
    EXPECT_EQ(helper->skinComponent().phenomorphWeights[0], 0.5f);
    // The three changed arms go out.
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    EXPECT_EQ(entry.sent.size(), 3u);
    // Unchanged edprops change no arm.
    helper->updateEdprops(true);
    helper->subthob()->step();
    // The transfer compares before it marks an arm as changed, so a repeated one sends nothing.
    EXPECT_EQ(entry.sent.size(), 3u);

    // A received arm reaches the edprops the other way.
    helper->receiveDasp(HeaderRecord(u"Models/other.som", true, true));
    helper->updateEdprops(false);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(Text(v.filename), u"Models/other.som");
    ASSERT_TRUE(e->getEdpropValue(4, &v));
    // Only the header arm was received, so the colour set earlier is still in the skin header and
    // comes back unchanged.
    EXPECT_EQ(v.rgb8BitColor.green, 0x34);
}

// The host applies an object's edprops document and then has every editable part take its
// buffered edprops: the model named there is the one the helper asks for. An export reads the
// records back into the edprops first.
TEST_F(SwobArtHelperTest, EdpropsAppliedByPathReachTheRecordsAndLoadTheModel)
{
    MakeEnvironment();
    Helper(1, 3);
    PixEditableObject* e = helper->editableObject();
    // Addresses the edprop by its id instead of its index; the value then waits in the edprop
    // buffer.
    ASSERT_EQ(ApplyEdpropToObject(u"modelName", Filename(u"chatprop/m000ch_auto4p.model"), e, false),
              EdpropSetResultOk);
    // Moves the buffered value into the header record. It has to run before the step that asks for
    // the model.
    RecursiveUpdateCustomTransferEdprops(e, EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(Text(helper->header().model.filename), u"chatprop/m000ch_auto4p.model");
    helper->subthob()->setRunMode(RunModeOperating);
    helper->subthob()->step();
    ASSERT_EQ(models.made.size(), 1u);
    EXPECT_EQ(std::u16string(models.made[0]->name().chars()), u"chatprop/m000ch_auto4p.model");

    // A received header is what an export shows.
    helper->receiveDasp(HeaderRecord(u"Models/other.som", false, false));
    // The opposite direction: without it the edprop would still show the name applied above.
    RecursiveUpdateCustomTransferEdprops(e, EdpropUpdateDirectionMemberToBuffer);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(Text(v.filename), u"Models/other.som");
}

}  // namespace

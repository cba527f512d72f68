// The viewable component of the real root over two copies: made with the parts, stepped with the
// root, fed the root's records under its selector, and released when operation ends. A user's
// emotion trigger on the clone plays there at once, reaches the source of truth as a change
// request, and comes back as a broadcast the clone does not play again.
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobRootObject.h"
#include "Animob/AnimobViewable1.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Emotion/EmotionAssetManager.h"
#include "Emotion/EmotionEngine.h"
#include "Emotion/EmotionInstance.h"
#include "Emotion/PixEmotionAdvisable.h"
#include "Env/EnvAccessors.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Fid/Fid.h"
#include "Marshal/PixMarshaller.h"
#include "Tbuf/PoTbuf.h"

#include "AnimobCountingProduct.h"
#include "AskedEmotionFiles.h"
#include "AnimobRootPhysicsCopy.h"
#include "CountingMoodicloudGroup.h"
#include "DirectDoidDiraMap.h"
#include "RecordingSom.h"
#include "RecordingSoundManager3.h"
#include "RecordingViewer.h"
#include "ShownTestAvatar.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kObject = 0x42;  // the doid both copies are given
constexpr u64 kCloneUser = 0x700;
constexpr u64 kSourceUser = 0x800;

std::string Narrow(const StringId& id)
{
    std::string s;
    for (const WChar* c = id.isNull() ? u"" : id.chars(); *c != 0; ++c)
        s += static_cast<char>(*c);
    return s;
}

// The product's viewable part: counts its release and notes the root's call context of each call
// as "<method> <mode word>".
struct ProductViewable final : PixAnimobProductViewable
{
    ProductViewable(int* released, AnimalRootObject* const* object, std::vector<std::string>* calls,
                    PixAnimobPartLinks** links)
        : released(released), object(object), calls(calls), links(links)
    {
    }
    void setLinks(PixAnimobPartLinks* given) override { *links = given; }
    void note()
    {
        const AnimobCallContext* c = (*object)->root()->callContext();
        calls->push_back(c != nullptr ? std::string(c->method) + " " + std::to_string(c->mode) : "none");
    }
    void initialize() override { note(); }
    void step() override { note(); }
    void productOperation() override {}
    void release() override
    {
        ++*released;
        delete this;
    }
    int* released;
    AnimalRootObject* const* object;
    std::vector<std::string>* calls;
    PixAnimobPartLinks** links;
};

struct Maker final : PixAnimobPartMaker
{
    PixAnimobProductSimulator* newSimulator() override { return new AnimobOwnedCountingProduct; }
    PixAnimobProductBrain* newBrain() override { return nullptr; }
    PixAnimobProductViewable* newViewable() override
    {
        ++*made;
        return new ProductViewable(released, object, calls, links);
    }
    PixAnimobProductInteractable* newInteractable() override { return nullptr; }
    void release() override { delete this; }
    int* made = nullptr;
    int* released = nullptr;
    AnimalRootObject* const* object = nullptr;
    std::vector<std::string>* calls = nullptr;
    PixAnimobPartLinks** links = nullptr;
};

// The host's entry of the object on one copy: the records the copy sends, as bytes.
struct HostEntry final : StubDiraAdmin, PiDobDeveSink, PiDobDanimSink
{
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    static std::vector<u8> Bytes(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> bytes(length);
        const u8* data = buffer->getData(offset, bytes.data(), length);
        std::copy(data, data + length, bytes.begin());
        return bytes;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back({sender, Bytes(buffer, offset, length)});
        return false;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back(Bytes(buffer, offset, length));
        return false;
    }
    std::vector<std::pair<u64, std::vector<u8>>> deves;
    std::vector<std::vector<u8>> danims;
};

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = text;
        return AnimobAconfRead::Done;
    }
    std::string text = "return { object = { productName = 'Counting' } }";
};

// One copy with a viewer, a user, emotion players and a host entry.
struct ViewingCopy
{
    ViewingCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, u64 user)
        : copy(host, Prepare(environment, user), MakeObject(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setName(StringId(u"ViewableRoot"));
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"counting/one.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment, u64 user)
    {
        SetViewer(environment, &viewer);
        environment->setIntegerVariable(GetStringId(u"pilotDoid"), user);
        // The program's emotion engine, over emotion files that are only asked for.
        environment->setVariable(EmotionAssetManagerEnvName(), static_cast<PixEmotionAssetManager*>(&emotionFiles));
        players->setEnvironment(environment);
        players->setMoodicloudGroupMaker(&CountingMoodicloudGroup::make);
        players->setRunMode(RunModeOperating);
        environment->setVariable(EmotionInstanceFactoryEnvName(), players->instanceFactory());
        hosts.admins[kObject] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    AnimalRootObject* MakeObject()
    {
        AnimalRootObject* object = NewAnimalRoot();
        auto* maker = new Maker;
        maker->made = &productsMade;
        maker->released = &productsReleased;
        maker->object = &made;
        maker->calls = &productCalls;
        maker->links = &links;
        made = object;
        object->createParts(maker);
        object->setTypeName(StringId(u"Counting"));
        return object;
    }
    // Broadcasts first, then the object's own records as the host delivers them.
    void takeDanims(const std::vector<std::vector<u8>>& danims, size_t* delivered)
    {
        for (; *delivered < danims.size(); ++*delivered) {
            auto record = std::make_unique<AnimalRootDanim>();
            unsigned used = 0;
            const std::vector<u8>& bytes = danims[*delivered];
            ASSERT_EQ(AnimalRootDanimDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
            PoTbuf* tbuf = AnimalRootDanimMarshal(*record);
            if (!copy.object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        }
    }
    void takeDeves(const std::vector<std::pair<u64, std::vector<u8>>>& deves, size_t* delivered)
    {
        for (; *delivered < deves.size(); ++*delivered) {
            auto record = std::make_unique<AnimalRootDeve>();
            unsigned used = 0;
            const std::vector<u8>& bytes = deves[*delivered].second;
            ASSERT_EQ(AnimalRootDeveDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
            PoTbuf* tbuf = AnimalRootDeveMarshal(*record);
            if (!copy.object->dira()->deveSink()->takeDeve(deves[*delivered].first, tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        }
    }

    RecordingViewer viewer;
    AskedEmotionFiles emotionFiles;
    OwnedEmotionEngine players;  // goes after the copy, whose players it made
    HostEntry entry;
    StubDiraMan hosts;
    Files files;
    int productsMade = 0;
    int productsReleased = 0;
    AnimalRootObject* made = nullptr;
    std::vector<std::string> productCalls;
    PixAnimobPartLinks* links = nullptr;  // the framework's links the product part was given
    AnimobRootPhysicsCopy copy;
};

// The two copies joined on the host: each step the source of truth takes the clone's change
// requests and steps, the clone takes the source's broadcasts and steps.
struct RelayedCopies
{
    RelayedCopies(TwoCopyHost& host, ViewingCopy& sob, ViewingCopy& clone)
    {
        host.setSob([this, &sob, &clone](s64) {
            sob.takeDeves(clone.entry.deves, &toSource);
            sob.copy.object->dira()->step();
        });
        host.setClone([this, &sob, &clone](s64) {
            clone.takeDanims(sob.entry.danims, &toClone);
            clone.copy.object->dira()->step();
        }, [](const TwoCopyRecord&) {});
    }
    size_t toClone = 0;
    size_t toSource = 0;
};

// The user's avatar as a copy's doid map finds it: it takes advised emotions, noted as
// "<emotion> <library> <advisor>" (0: none).
struct AdvisableUser final : DirectDoidDiraMap, PixEmotionAdvisable
{
    explicit AdvisableUser(u64 doid) : id(doid) {}
    void offerIn(PixEnvironment* environment)
    {
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(this), true);
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        return doid == id && index == -1 && name == InterfaceStringId<PixEmotionAdvisable>()
                   ? static_cast<PixEmotionAdvisable*>(this)
                   : nullptr;
    }
    void adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start) override
    {
        started.push_back(Narrow(start.emotionName) + " " + Narrow(start.skeletonName) + " " +
                          (advisor != nullptr ? "advisor" : "0"));
    }
    void adviseEmotionText(u32, const StringId& text) override { started.push_back("text " + Narrow(text)); }
    u64 id;
    std::vector<std::string> started;
};

}  // namespace

TEST(AnimobRootViewableTest, AnEmotionTriggerIsRelayedOncePerCopyAndTheComponentGoesAtStop)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
    ViewingCopy clone(&host, envs.clone(), 2, kCloneUser);
    for (ViewingCopy* c : {&sob, &clone}) {
        EXPECT_EQ(c->copy.object->viewable(), nullptr);
        // Frozen before it ever operates: the object keeps its content provider's environment.
        c->copy.object->dira()->setRunMode(RunModeFrozen);
        c->copy.operate();
        AnimobViewable1* viewable = c->copy.object->viewable();
        ASSERT_NE(viewable, nullptr);
        EXPECT_EQ(viewable->codeBase(), 130u << 8);
        // Registered with the viewer, shown: shadow, emotion player and the product's part.
        ASSERT_EQ(c->viewer.registered.size(), 1u);
        EXPECT_EQ(c->viewer.registered.front().viewable, static_cast<PixViewable*>(viewable));
        EXPECT_NE(viewable->shadow(), nullptr);
        EXPECT_NE(viewable->emotionPlayer(), nullptr);
        EXPECT_EQ(c->viewer.registered.size(), 1u);
        EXPECT_EQ(c->productsMade, 1);
    }
    RelayedCopies relayed(host, sob, clone);
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());

    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"wave"));
    const std::vector<std::string> once{"Counting/wave.emotion"};
    EXPECT_EQ(clone.emotionFiles.names, once);  // at once, on the clone
    EXPECT_TRUE(sob.emotionFiles.names.empty());
    for (int i = 0; i < 4; ++i)
        host.step();
    // The request went under the root's selector with its sender; the source relayed it once.
    ASSERT_EQ(clone.entry.deves.size(), 1u);
    EXPECT_EQ(clone.entry.deves[0].first, kCloneUser);
    EXPECT_EQ(clone.entry.deves[0].second[0], 130u);
    EXPECT_EQ(clone.entry.deves[0].second[1], 16u);
    ASSERT_EQ(sob.entry.danims.size(), 1u);
    auto danim = std::make_unique<AnimalRootDanim>();
    unsigned used = 0;
    ASSERT_EQ(AnimalRootDanimDemarshal(sob.entry.danims[0].data(), unsigned(sob.entry.danims[0].size()), danim.get(),
                                       &used),
              Ok);
    EXPECT_EQ(danim->code, 130u);
    EXPECT_EQ(danim->viewable.code, 32u);
    EXPECT_EQ(danim->viewable.emotionTrigger.target, kCloneUser);
    EXPECT_EQ(relayed.toClone, 1u);
    // Played once on each copy, toward the user who triggered it.
    EXPECT_EQ(clone.emotionFiles.names, once);
    EXPECT_EQ(sob.emotionFiles.names, once);
    for (ViewingCopy* c : {&sob, &clone}) {
        EmotionInstance* player = c->copy.object->viewable()->emotionPlayer();
        ASSERT_NE(player->slot(0), nullptr);
        EXPECT_EQ(Narrow(player->slot(0)->info.emotionName), "wave");
        EXPECT_EQ(player->slot(0)->info.moodicloudTargetDoid, kCloneUser);
    }

    // A request whose target is not its sender is not relayed.
    AnimalRootDeve forged{};
    forged.code = 130;
    forged.viewable.code = 16;
    forged.viewable.emotionTrigger.target = kSourceUser;
    forged.viewable.emotionTrigger.which = StringIdToStringIdLeaky(GetStringId(u"wave"));
    PoTbuf* tbuf = AnimalRootDeveMarshal(forged);
    if (!sob.copy.object->dira()->deveSink()->takeDeve(kCloneUser, tbuf, 0, tbuf->length()))
        tbuf->deleteMe(TBUF_HERE);
    EXPECT_EQ(sob.entry.danims.size(), 1u);
    EXPECT_EQ(sob.emotionFiles.names, once);

    // The end of operation releases the component with its product part and emotion player, and
    // takes the body off the viewer.
    const int groups = CountingMoodicloudGroup::deleted();
    for (ViewingCopy* c : {&sob, &clone}) {
        c->copy.object->dira()->setRunMode(RunModeFrozen);
        EXPECT_EQ(c->copy.object->viewable(), nullptr);
        EXPECT_EQ(c->productsReleased, 1);
        EXPECT_TRUE(c->viewer.registered.empty());
        EXPECT_EQ(c->viewer.removed, 1);
    }
    EXPECT_EQ(CountingMoodicloudGroup::deleted(), groups + 2);  // each copy's player
}

// A trigger toward the user also starts the configuration's pilot trigger of that name on the
// user's avatar, on the clone at once and on the source of truth from the relayed request, with
// the trigger's emotion and library (the object's directory when it names none); a name the pilot
// has no trigger for starts nothing there, and neither does a trigger toward nobody.
TEST(AnimobRootViewableTest, ATriggerTowardTheUserStartsThePilotTriggerOnTheUsersAvatar)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    AdvisableUser sobUser(kCloneUser), cloneUser(kCloneUser);
    sobUser.offerIn(envs.sob());
    cloneUser.offerIn(envs.clone());
    ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
    ViewingCopy clone(&host, envs.clone(), 2, kCloneUser);
    for (ViewingCopy* c : {&sob, &clone}) {
        c->files.text = "return { object = { productName = 'Counting' }, pilot = { animationTriggers = {"
                        " wave = { emotionName = 'waveBack', libName = 'Avatars' }, bow = { emotionName = 'nod' } } } }";
        c->copy.operate();
    }
    RelayedCopies relayed(host, sob, clone);
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_TRUE(clone.copy.object->root()->settingsApplied());

    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"wave"));
    EXPECT_EQ(cloneUser.started, std::vector<std::string>{"waveBack Avatars 0"});
    EXPECT_TRUE(sobUser.started.empty());
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_EQ(sob.entry.danims.size(), 1u);
    EXPECT_EQ(sobUser.started, std::vector<std::string>{"waveBack Avatars 0"});
    EXPECT_EQ(cloneUser.started.size(), 1u);  // the clone skips its own broadcast

    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"bow"));
    EXPECT_EQ(cloneUser.started.back(), "nod counting 0");
    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"jump"));
    EXPECT_EQ(cloneUser.started.size(), 2u);
    // A product's trigger has no target: the pilot's trigger is not started.
    clone.copy.object->viewable()->productHelper()->playTrigger(GetStringId(u"wave"));
    EXPECT_EQ(cloneUser.started.size(), 2u);
    for (ViewingCopy* c : {&sob, &clone})
        c->copy.object->dira()->setRunMode(RunModeFrozen);
}

namespace {

// A seat or experience that holds the avatar: its whole-avatar controller offers an advisor.
struct HoldingController final : PixDinDetailsLookup, PixDinDetails, PixEmotionAdvisor
{
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringId<PixEmotionAdvisor>() ? static_cast<PixEmotionAdvisor*>(this) : nullptr;
    }
    bool idleGivesWayWhenBusy(u64) override { return false; }
    bool idleGivesWay(u64) override { return false; }
    bool smileyGesturesAllowed() override { return false; }
};

}  // namespace

// The pilot trigger toward the user starts its emotion on the user's real avatar, with the
// trigger's library (the object's directory when it names none) and the avatar's skeleton; while
// another controller's advisor holds the avatar, the trigger's gestures are refused there.
TEST(AnimobRootViewableTest, APilotTriggerStartsOnTheUsersRealAvatarUnlessAnotherAdvisorHoldsIt)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    ViewingCopy clone(&host, envs.clone(), 2, kCloneUser);
    clone.files.text = "return { object = { productName = 'Counting' }, pilot = { animationTriggers = {"
                       " wave = { emotionName = 'waveBack', libName = 'Avatars' }, bow = { emotionName = 'nod' } } } }";
    ShownTestAvatar user(envs.clone(), clone.hosts, kCloneUser);
    user.offerIn(envs.clone());
    ASSERT_NE(user.avatar->emotionInstance(), nullptr);
    clone.copy.operate();
    host.setSob([](s64) {});
    host.setClone([&](s64) { clone.copy.object->dira()->step(); }, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_TRUE(clone.copy.object->root()->settingsApplied());

    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"wave"));
    EXPECT_EQ(clone.emotionFiles.count("Avatars/ft0/waveBack.emotion"), 1);
    EXPECT_NE(user.playing("waveBack"), nullptr);

    HoldingController seat;
    user.avatar->setControllerDetails(&seat);
    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"bow"));
    EXPECT_EQ(clone.emotionFiles.count("ft0/nod.emotion"), 0);
    EXPECT_EQ(user.playing("nod"), nullptr);
    user.avatar->setControllerDetails(nullptr);
    clone.copy.object->viewable()->triggerEmotion(GetStringId(u"bow"));
    EXPECT_EQ(clone.emotionFiles.count("counting/ft0/nod.emotion"), 1);
    EXPECT_NE(user.playing("nod"), nullptr);
    clone.copy.object->dira()->setRunMode(RunModeFrozen);
}

// A product's part triggers the local user's emotion through the framework's links: it plays on
// the clone at once, toward the user, and goes to the source of truth as a change request (130,
// 16); with the object stopped there is no component to trigger it.
TEST(AnimobRootViewableTest, AProductTriggersTheUsersEmotionThroughTheLinks)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    ViewingCopy clone(&host, envs.clone(), 2, kCloneUser);
    clone.copy.operate();
    host.setSob([](s64) {});
    host.setClone([&](s64) { clone.copy.object->dira()->step(); }, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_NE(clone.links, nullptr);
    EXPECT_TRUE(clone.links->triggerEmotion(GetStringId(u"wave")));
    EXPECT_EQ(clone.emotionFiles.names, std::vector<std::string>{"Counting/wave.emotion"});
    EmotionInstance* player = clone.copy.object->viewable()->emotionPlayer();
    ASSERT_NE(player->slot(0), nullptr);
    EXPECT_EQ(player->slot(0)->info.moodicloudTargetDoid, kCloneUser);
    host.step();
    ASSERT_EQ(clone.entry.deves.size(), 1u);
    EXPECT_EQ(clone.entry.deves[0].first, kCloneUser);
    ASSERT_GE(clone.entry.deves[0].second.size(), 2u);
    EXPECT_EQ(clone.entry.deves[0].second[0], 130u);
    EXPECT_EQ(clone.entry.deves[0].second[1], 16u);
    EXPECT_FALSE(clone.links->triggerEmotion(StringId()));
    clone.copy.object->dira()->setRunMode(RunModeFrozen);
    EXPECT_FALSE(clone.links->triggerEmotion(GetStringId(u"wave")));
    EXPECT_EQ(clone.entry.deves.size(), 1u);
}

// A product's trigger plays through the copy's emotion player, toward nobody; the facade reports
// it active under its name while the player holds it, and another name not, and stops it by name.
TEST(AnimobRootViewableTest, AProductsTriggerIsActiveByItsNameWhileThePlayerHoldsItAndStopsByName)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
    sob.copy.operate();
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 4; ++i)
        host.step();
    AnimobViewable1* viewable = sob.copy.object->viewable();
    ASSERT_NE(viewable, nullptr);
    ViewableHelper* facade = viewable->productHelper();
    ASSERT_NE(facade, nullptr);
    const StringId bow = GetStringId(u"bow"), wave = GetStringId(u"wave");
    EXPECT_FALSE(facade->isTriggerActive(bow));
    facade->playTrigger(bow);
    EXPECT_EQ(sob.emotionFiles.names, std::vector<std::string>{"Counting/bow.emotion"});
    EXPECT_TRUE(facade->isTriggerActive(bow));
    EXPECT_FALSE(facade->isTriggerActive(wave));
    EXPECT_FALSE(facade->isTriggerActive(StringId()));
    EmotionInstance* player = viewable->emotionPlayer();
    ASSERT_NE(player->slot(0), nullptr);
    EXPECT_EQ(player->slot(0)->info.moodicloudTargetDoid, 0u);
    // Stopped by its name, at once (flag 0) or let finish (here, still waiting for its file, it
    // ends at once too); another trigger keeps playing.
    facade->playTrigger(wave);
    facade->stopTrigger(bow, 1);
    EXPECT_FALSE(facade->isTriggerActive(bow));
    EXPECT_TRUE(facade->isTriggerActive(wave));
    facade->playTrigger(bow);
    facade->stopTrigger(wave, 0);
    EXPECT_FALSE(facade->isTriggerActive(wave));
    EXPECT_TRUE(facade->isTriggerActive(bow));
    sob.copy.object->dira()->setRunMode(RunModeFrozen);
}

// The configured triggers play their own emotions: "default" is kept running once the component
// is set up (from the object's own library), a product's trigger plays the emotion and library it
// names and its axis takes the product's parameter (0.5 is sent as (0.5 + 1) / 2); a name no
// trigger has still plays that emotion.
TEST(AnimobRootViewableTest, ConfiguredTriggersPlayTheirEmotionsAndTakeTheProductsParameters)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    RecordingSomFactory models;
    envs.sob()->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
    ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
    sob.files.text =
        "function AnnotateTableWithName(t) local r = {} local i = 1 while t[i] do local d = t[i][2] d.name = t[i][1]"
        " r[i] = d i = i + 1 end return r end"
        " return { object = { appearance = { modelName = 'orb.som' }, animationTriggers = {"
        "   { 'default', { emotionName = 'idle' } },"
        "   { 'bow', { emotionName = 'curtsy', libName = 'Extra', axes = { { axisName = 'lean' } } } } } } }";
    sob.copy.operate();
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_EQ(models.made.size(), 1u);
    EXPECT_TRUE(sob.emotionFiles.names.empty());
    models.made[0]->becomeReady();
    host.step();
    AnimobViewable1* viewable = sob.copy.object->viewable();
    ASSERT_TRUE(viewable->initialized());
    EXPECT_EQ(sob.emotionFiles.names, std::vector<std::string>{"Counting/idle.emotion"});
    host.step();
    EXPECT_EQ(sob.emotionFiles.names.size(), 1u);  // still running: not started again

    ViewableHelper* facade = viewable->productHelper();
    ASSERT_NE(facade, nullptr);
    const StringId bow = GetStringId(u"bow");
    facade->playTrigger(bow);
    EXPECT_EQ(sob.emotionFiles.names, (std::vector<std::string>{"Counting/idle.emotion", "Extra/curtsy.emotion"}));
    EXPECT_TRUE(facade->isTriggerActive(bow));
    EmotionInstance* player = viewable->emotionPlayer();
    const EmotionEvent* curtsy = nullptr;
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        if (player->slot(i) != nullptr && Narrow(player->slot(i)->info.emotionName) == "curtsy")
            curtsy = player->slot(i);
    ASSERT_NE(curtsy, nullptr);
    EXPECT_EQ(Narrow(curtsy->info.tag), "bow");
    facade->setAnimationParameter(GetStringId(u"lean"), 0.5);
    host.step();
    EXPECT_FLOAT_EQ(curtsy->info.blendParameters[0], 0.75f);

    facade->playTrigger(GetStringId(u"wave"));
    EXPECT_EQ(sob.emotionFiles.names.back(), "Counting/wave.emotion");
    sob.copy.object->dira()->setRunMode(RunModeFrozen);
}

// The product's viewable part is called inside the root's call contexts: "initialize" once the
// model has loaded, "step" on each frame, both with the viewable's mode word 4.
TEST(AnimobRootViewableTest, TheProductPartIsCalledInsideTheRootsCallContexts)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    RecordingSomFactory models;
    envs.sob()->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
    ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
    sob.files.text = "return { object = { appearance = { modelName = 'orb.som' } } }";
    sob.copy.operate();
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_EQ(models.made.size(), 1u);
    EXPECT_TRUE(sob.productCalls.empty());  // not before the model is there
    models.made[0]->becomeReady();
    host.step();
    AnimobViewable1* viewable = sob.copy.object->viewable();
    ASSERT_TRUE(viewable->initialized());
    u8 hidden = 0;
    viewable->render(&hidden);
    EXPECT_EQ(sob.productCalls, (std::vector<std::string>{"initialize 4", "step 4"}));
    EXPECT_EQ(sob.copy.object->root()->callContext(), nullptr);  // restored after each call

    // The product's facade reaches the root's own services: its seeded randoms and brain state.
    ViewableHelper* facade = viewable->productHelper();
    ASSERT_NE(facade, nullptr);
    PixAnimalSimRoot* services = sob.copy.object->simulatorRoot();
    EXPECT_EQ(facade->randomIntegerFrom(7, 8, 9), services->randomIntegerFrom(7, 8, 9));
    EXPECT_NE(facade->randomIntegerFrom(7, 8, 9), 0u);
    EXPECT_EQ(facade->brainStateName(), services->brainStateName());
}

// The configured sounds are the attachments the product's facade finds by name: placing sets the
// range at the sound's ball, the handle takes volume and pitch, starts with its range and stops.
TEST(AnimobRootViewableTest, TheConfiguredSoundsAreTheFacadesAttachments)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    RecordingSomFactory models;
    RecordingSoundManager3 sounds;
    envs.sob()->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
    SetSoundManager3(envs.sob(), &sounds);
    {
        ViewingCopy sob(&host, envs.sob(), 1, kSourceUser);
        sob.files.text = "return { object = { appearance = { modelName = 'orb.som' } }, Sounds3d = {"
                         " hum = { soundName = 'hum.wav', volume = 0.5, radius = 12 },"
                         " bark = { soundName = 'bark.wav' } } }";
        sob.copy.operate();
        host.setSob([&](s64) { sob.copy.object->dira()->step(); });
        host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
        for (int i = 0; i < 4; ++i)
            host.step();
        ASSERT_EQ(models.made.size(), 1u);
        models.made[0]->becomeReady();
        host.step();
        AnimobViewable1* viewable = sob.copy.object->viewable();
        ASSERT_NE(viewable, nullptr);
        ViewableHelper* facade = viewable->productHelper();
        ASSERT_NE(facade, nullptr);
        ASSERT_EQ(sounds.sources.size(), 2u);

        PixAnimobAttachment* hum = facade->findAttachment(u"hum");
        ASSERT_NE(hum, nullptr);
        EXPECT_EQ(std::u16string(hum->attachmentId()), u"hum");
        EXPECT_NE(facade->findAttachment(u"bark"), nullptr);
        EXPECT_EQ(facade->findAttachment(u"growl"), nullptr);
        RecordingSoundManager3::Source* humSource = nullptr;
        for (auto& source : sounds.sources)
            if (source->name == u"counting/hum.wav")
                humSource = source.get();
        ASSERT_NE(humSource, nullptr);

        // Configured radius first, then the value placing gives.
        EXPECT_DOUBLE_EQ(facade->handleValue(hum), 12.0);
        EXPECT_FALSE(facade->isAttachmentActive(hum));
        facade->placeAttachment(hum, 30.0);
        EXPECT_DOUBLE_EQ(humSource->range, 30.0);
        EXPECT_DOUBLE_EQ(facade->handleValue(hum), 30.0);
        EXPECT_DOUBLE_EQ(facade->handleCall2(hum), 0.5);
        facade->setHandleVolume(hum, 0.99);
        EXPECT_DOUBLE_EQ(humSource->vol, 0.99);
        facade->setHandlePitch(hum, 0.5);
        EXPECT_DOUBLE_EQ(humSource->bend, 0.5);
        EXPECT_DOUBLE_EQ(facade->handleCall4(hum), 0.5);

        facade->setAttachmentActive(hum, true);
        ASSERT_EQ(sounds.played.size(), 1u);
        EXPECT_DOUBLE_EQ(sounds.played[0].range, 30.0);
        EXPECT_DOUBLE_EQ(sounds.played[0].volume, 0.99);
        EXPECT_TRUE(facade->isAttachmentActive(hum));
        facade->stopAllAttachments();
        EXPECT_FALSE(facade->isAttachmentActive(hum));
        EXPECT_TRUE(humSource->stopped);
    }
    SetSoundManager3(envs.sob(), nullptr);
}

// The chat scene's objects in a conversation's real local world: the avatars and chat props are
// sources of truth of the world's object host, made with their class, position and edprops, given
// later looks in place, and gone when their participant leaves; the user's changed look is
// reported after the check's delay.
#include "ImLocalWorld/ImChatLocalWorld.h"

#include "Av3/Avatar3Dasp.h"
#include "Av3/Avatar3Edprops.h"
#include "Dira/PiDira.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropValue.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "ImLocalWorld/ImChatScene.h"
#include "ImLocalWorld/SimInABox.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/PixRenderSystem.h"
#include "Script/FidSafeScriptFactory.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Viewer/Viewer1.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include "ChatSceneLooks.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "MemFileSystem.h"
#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "PhysEnvDouble.h"
#include "RenReferenceRig.h"
#include "SomWrittenModel.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

constexpr u64 Pilot = 10;

struct User final : PixImChatLocalWorldUser
{
    void onPilotAvatarChanged(bool inWorld) override { reports.push_back(inWorld); }
    void onLookChanged(u64 doid, PoXmlElement*) override { lookChanges.push_back(doid); }
    std::vector<bool> reports;
    std::vector<u64> lookChanges;
};

std::u16string Outfit(u64 outfit) { return ChatSceneOutfitLook(outfit); }
std::u16string WholeLook(u64 outfit) { return ChatSceneWholeLook(outfit); }

struct Look
{
    explicit Look(const std::u16string& text) : document(NewXmlDocument(TBUF_HERE))
    {
        PoTbufChain* chain = HostChainOfBytes(reinterpret_cast<const u8*>(text.data()), text.size() * 2);
        parsed = document->readFromTbufChain(chain);
    }
    ~Look() { document->release(); }
    const PoXmlElement* element() { return parsed ? document->rootElement() : nullptr; }
    PoXmlDocument* document;
    bool parsed = false;
};

struct ChatSceneWorldRig : ::testing::Test
{
    // With domain heaps, as in the application, what an object allocates in its domain lives in
    // the domain's heap and ends with it; without, nothing of an ended domain is freed.
    explicit ChatSceneWorldRig(bool domainHeaps)
    {
        FidEnableFidsInThread();
        previousStore = DefaultStore();
        if (domainHeaps)
            SetDefaultStore(PlatformDefaultStore());
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
        resources.putFile(u"/resources/filter/system.txt", "darn\n");
        setup.environment = env;
        setup.eventQueue = vq.queue();
        setup.resourcesFileSystem = &resources;
        setup.localFileSystem = &local;
        setup.pilotDoid = Pilot;
        world = NewImChatLocalWorld();
        world->setUser(&user);
    }
    ~ChatSceneWorldRig() override
    {
        if (world != nullptr)
            world->deleteMe();
        // The avatars' script engines' factory is the environment's.
        DeleteDefaultScriptFactory(env);
        henv->deleteMe();
        SetDefaultStore(previousStore);
    }
    void start()
    {
        ASSERT_TRUE(world->start(setup));
        host = static_cast<HostMan*>(static_cast<PixHostMan*>(world->simulation()->services()->hostMan()));
        ASSERT_NE(host, nullptr);
        world->begin();
        world->beginScene();
    }
    bool place(u64 doid, u64 outfit)
    {
        Look look(Outfit(outfit));
        return world->placeAvatar(doid, look.element());
    }
    bool placeWhole(u64 doid, u64 outfit)
    {
        Look look(WholeLook(outfit));
        return look.element() != nullptr && world->placeAvatar(doid, look.element());
    }
    // The host's record of the doid while it holds an object, else null.
    HostManDira* object(u64 doid)
    {
        HostManDira* dira = host->findDira(doid);
        return dira != nullptr && dira->object() != nullptr ? dira : nullptr;
    }
    std::u16string clide(u64 doid) { return object(doid)->clideText(); }
    // The object's edprops as a document of its own (null when it has no editable face).
    PoXmlDocument* edprops(u64 doid)
    {
        PoXmlDocument* document = nullptr;
        PiDira* o = object(doid)->object();
        FidGuardedCall(o, [&] {
            auto* editable = static_cast<PixEditableObject*>(
                o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
            if (editable != nullptr)
                document = ExtractAttributesFromEditableObjectAsXmlDocument(editable, true, false);
        });
        return document;
    }
    Triple position(u64 doid)
    {
        EdpropPosOrDel where{};
        PoXmlDocument* document = edprops(doid);
        EXPECT_NE(document, nullptr);
        if (document != nullptr) {
            EXPECT_TRUE(ExtractPosOrDelFromEdprops(document->rootElement(), &where));
            document->release();
        }
        return where.position;
    }
    std::u16string outfit(u64 doid)
    {
        PoXmlDocument* document = edprops(doid);
        if (document == nullptr)
            return u"(none)";
        std::u16string value = u"(missing)";
        PoXmlIterator* it = NewXmlIterator(document->rootElement(), u"WAVP");
        for (PoXmlElement* wavp = it->next(); wavp != nullptr; wavp = it->next()) {
            const WChar* path = wavp->searchTreeForStringValue(u"WA", -1);
            if (path != nullptr && std::u16string(path).find(u"lastAppliedOutfit") != std::u16string::npos)
                if (const WChar* v = wavp->searchTreeForStringValue(u"WV", -1))
                    value = v;
        }
        it->deleteMe();
        document->release();
        return value;
    }

    PixStore* previousStore = nullptr;
    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ImChatLocalWorldSetup setup;
    User user;
    PixImChatLocalWorld* world = nullptr;
    HostMan* host = nullptr;
};

struct ChatSceneWorld : ChatSceneWorldRig
{
    ChatSceneWorld() : ChatSceneWorldRig(true) {}
};

// Avatars that go operating, in domain heaps of their own as in the application.
struct OperatingChatSceneWorld : ChatSceneWorldRig
{
    OperatingChatSceneWorld() : ChatSceneWorldRig(true) {}
};

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A world whose resources hold the chat props the build writes and the content's prop script.
struct PropChatSceneWorld : ChatSceneWorldRig
{
    explicit PropChatSceneWorld(bool domainHeaps = true) : ChatSceneWorldRig(domainHeaps)
    {
        const std::filesystem::path props = std::filesystem::path(ZAMTA_GENERATED_RESOURCES_DIR) / "chatprop";
        resources.putFile(u"/Resources/chatprop/m000ch_auto4p.model", FileBytes(props / "m000ch_auto4p.model"));
        resources.putFile(u"/Resources/chatprop/m000ch_auto7p.model", FileBytes(props / "m000ch_auto7p.model"));
        scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
        scripts->put(ImChatPropScript,
                     FileBytes(std::filesystem::path(ZAMTA_CONTENT_RESOURCES_DIR) / "experience" / "imautoprop.zs"));
    }
    ~PropChatSceneWorld() override
    {
        // The world and its engines go before the script assets they read.
        if (world != nullptr)
            world->deleteMe();
        world = nullptr;
        DeleteDefaultScriptFactory(env);
        env->setVariable(ScriptAssetManagerEnvName, nullptr);
        scripts.reset();
    }
    std::unique_ptr<MemScriptAssets> scripts;
};

TEST_F(ChatSceneWorld, BeforeStartNothingIsPlaced)
{
    EXPECT_EQ(world->scene(), nullptr);
    EXPECT_FALSE(place(123, 77));
    EXPECT_FALSE(world->hasAvatar(123));
}

TEST_F(ChatSceneWorld, TheSceneBeginsWithTheFourSeatPropInTheHost)
{
    start();
    ASSERT_NE(object(ImChatPropDoids[0]), nullptr);
    EXPECT_EQ(NarrowText(clide(ImChatPropDoids[0]).c_str()), "Obstacle");
    const Triple at = position(ImChatPropDoids[0]);
    EXPECT_DOUBLE_EQ(at.x(), 0.0);
    EXPECT_DOUBLE_EQ(at.y(), 6000000.0);
    EXPECT_DOUBLE_EQ(at.z(), 0.0);
    EXPECT_EQ(world->scene()->currentProp(), ImChatPropDoids[0]);
    // A second begin makes no second prop.
    world->beginScene();
    EXPECT_EQ(world->scene()->currentProp(), ImChatPropDoids[0]);
    EXPECT_EQ(object(ImChatPropDoids[1]), nullptr);
}

TEST_F(ChatSceneWorld, AnAvatarIsMadeInTheHostWithItsLook)
{
    start();
    ASSERT_TRUE(place(123456789, 77));
    ASSERT_NE(object(123456789), nullptr);
    EXPECT_EQ(NarrowText(clide(123456789).c_str()), "Avatar3");
    EXPECT_EQ(NarrowText(outfit(123456789).c_str()), "77");
    EXPECT_TRUE(world->hasAvatar(123456789));
    // The arrival replaced the prop: the new one is in the host, the old one stays until the next.
    EXPECT_EQ(world->scene()->currentProp(), ImChatPropDoids[1]);
    EXPECT_NE(object(ImChatPropDoids[1]), nullptr);
    EXPECT_NE(object(ImChatPropDoids[0]), nullptr);
    // Placing it again makes no second one.
    const size_t objects = host->diraCount();
    EXPECT_FALSE(place(123456789, 78));
    EXPECT_EQ(host->diraCount(), objects);
    EXPECT_EQ(NarrowText(outfit(123456789).c_str()), "77");
}

TEST_F(ChatSceneWorld, ALaterLookGoesOnTheAvatarThatIsThere)
{
    start();
    ASSERT_TRUE(place(4343, 77));
    const size_t objects = host->diraCount();
    Look later(Outfit(88));
    EXPECT_TRUE(world->applyEdprops(4343, later.element()));
    EXPECT_EQ(NarrowText(outfit(4343).c_str()), "88");
    EXPECT_EQ(host->diraCount(), objects);
    // No avatar, or no look: nothing applies.
    EXPECT_FALSE(world->applyEdprops(4444, later.element()));
    EXPECT_FALSE(world->applyEdprops(4343, nullptr));
    EXPECT_EQ(NarrowText(outfit(4343).c_str()), "88");
}

TEST_F(ChatSceneWorld, AParticipantWhoLeftLeavesTheHost)
{
    start();
    ASSERT_TRUE(place(4343, 77));
    ASSERT_TRUE(place(4444, 77));
    world->removeAvatar(4343);
    EXPECT_EQ(object(4343), nullptr);
    EXPECT_FALSE(world->hasAvatar(4343));
    EXPECT_NE(object(4444), nullptr);
    // The avatar can come back.
    EXPECT_TRUE(place(4343, 79));
    EXPECT_NE(object(4343), nullptr);
}

// An avatar sent with its whole look goes operating at its seat, (0, 6000000, (doid mod 10000) x
// 0.01 - 50), and is in the world: the user's own avatar there is reported. The dummy look of a
// participant without one sets nothing of an avatar, so the host makes none.
TEST_F(OperatingChatSceneWorld, AvatarsWithTheirWholeLooksGoOperatingAtTheirSeats)
{
    start();
    struct Case
    {
        u64 doid;
        bool whole;
        double z;
    } cases[] = {{Pilot, true, -49.9}, {123456789, true, 17.89}, {4444, false, -5.56}};
    for (const Case& c : cases)
        EXPECT_EQ(c.whole ? placeWhole(c.doid, 77) : world->placeAvatar(c.doid, nullptr), c.whole) << c.doid;
    vq.advance(1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doid);
        if (!c.whole) {
            EXPECT_EQ(object(c.doid), nullptr);
            EXPECT_FALSE(world->hasAvatar(c.doid));
            continue;
        }
        ASSERT_NE(object(c.doid), nullptr);
        EXPECT_TRUE(object(c.doid)->isOperating());
        PiDira* avatar = object(c.doid)->object();
        int mode = RunModeFrozen;
        EXPECT_TRUE(FidGuardedCall(avatar, [&] { mode = avatar->runMode(); }));
        EXPECT_EQ(mode, static_cast<int>(RunModeOperating));
        // Its position reads only while it is operating in the world's physics: at its seat, its
        // body standing a little above the scene's height, and still there later.
        const Triple at = position(c.doid);
        EXPECT_NEAR(at.x(), 0.0, 1e-6);
        EXPECT_NEAR(at.y(), 6000000.0, 0.5);
        EXPECT_NEAR(at.z(), c.z, 1e-6);
        vq.advance(3.0);
        const Triple later = position(c.doid);
        EXPECT_NEAR(later.y(), at.y(), 1e-6);
        EXPECT_NEAR(later.z(), c.z, 1e-6);
        EXPECT_EQ(NarrowText(outfit(c.doid).c_str()), "77");
    }
    EXPECT_EQ(user.reports, std::vector<bool>{true});
}

// The user's look is checked 5 s after its avatar is placed: a change since it was made is
// reported; another participant's look is not checked.
TEST_F(ChatSceneWorld, TheUsersChangedLookIsReportedAfterTheCheck)
{
    struct Case
    {
        u64 doid;
        std::vector<u64> reported;
    };
    for (const Case& c : {Case{Pilot, {Pilot}}, Case{4343, {}}}) {
        SCOPED_TRACE(c.doid);
        // A world of its own for each case, in the same environment.
        world->deleteMe();
        world = NewImChatLocalWorld();
        user = User();
        world->setUser(&user);
        start();
        ASSERT_TRUE(place(c.doid, 77));
        Look changed(Outfit(91));
        ASSERT_TRUE(world->applyEdprops(c.doid, changed.element()));
        vq.advance(4.9);
        EXPECT_TRUE(user.lookChanges.empty());
        vq.advance(0.2);
        EXPECT_EQ(user.lookChanges, c.reported);
    }
}

// Two participants with their whole looks are seated at the four-seat prop, hand-worked from the
// placement rules: the group is placed so that its first place "slot2p00" (0, 0, 1 in the prop)
// lies on the lower doid's avatar, 4343 at its arrival seat (0, 6000000, 43.43 - 50), turned as it
// stands (unturned), so the prop's root is at z -7.57 on the ground. Joins go in doid order and
// take the nearest place of the two-place layout: 4343 takes "slot2p00"; 4545 (from z -4.55) is
// nearer "slot2p00" (at -6.57) than "slot2p01" (at -8.57), so it is put there and 4343 moves on
// to "slot2p01". Each seat is raised by the place's height offset: its node height 0 less its
// height above the ground 0, 0 on the wire's grid of 6 / 127 from -3: 64 x 6 / 127 - 3 = 3 / 127.
TEST_F(PropChatSceneWorld, TwoParticipantsSitAtThePropsPlaces)
{
    start();
    ASSERT_TRUE(placeWhole(4545, 77));
    ASSERT_TRUE(placeWhole(4343, 77));
    const u64 prop = world->scene()->currentProp();
    for (int i = 0; i < 100 && !world->scene()->seated(); ++i)
        vq.advance(0.1);
    ASSERT_TRUE(world->scene()->seated());
    vq.advance(2.0);
    const Triple at = position(prop);
    EXPECT_NEAR(at.x(), 0.0, 1e-3);
    EXPECT_NEAR(at.y(), 6000000.0, 1e-3);
    EXPECT_NEAR(at.z(), -7.57, 1e-3);
    const double lift = 3.0 / 127.0;
    struct Seat
    {
        u64 doid;
        double z;
    } seats[] = {{4545, -6.57}, {4343, -8.57}};
    for (const Seat& seat : seats) {
        SCOPED_TRACE(seat.doid);
        // The model file keeps its skeleton to within a thousandth.
        const Triple sits = position(seat.doid);
        EXPECT_NEAR(sits.x(), 0.0, 2e-3);
        EXPECT_NEAR(sits.y(), 6000000.0 + lift, 2e-3);
        EXPECT_NEAR(sits.z(), seat.z, 2e-3);
    }
}

// The seated scene drawn on Mesa's llvmpipe by the conversation world's own viewer, the avatars in
// domain heaps of their own as in the application. The avatars' skeleton is named "skeleton", the
// bare one, since the world holds no skins: each is drawn as lines from its hips to its joints.
struct DrawnChatSceneWorld : PropChatSceneWorld
{
    static constexpr int W = 160, H = 120;

    DrawnChatSceneWorld() : PropChatSceneWorld()
    {
        why = gl.open(W, H);
        if (!why.empty())
            return;
        setup.renderSystem = static_cast<PixRenderSystem*>(gl.system());
        resources.putFile(ChatSceneBareSkeletonPath, ChatSceneBareSkeleton());
    }
    ~DrawnChatSceneWorld() override
    {
        // The world draws through the GL rig: it goes first.
        if (world != nullptr)
            world->deleteMe();
        world = nullptr;
    }
    // A whole look whose skeleton is the bare one.
    bool placeBare(u64 doid)
    {
        Look look(ChatSceneWholeLook(77, ChatSceneBareSkeletonName));
        return look.element() != nullptr && world->placeAvatar(doid, look.element());
    }
    std::vector<u8> frame()
    {
        PixRenderSystem* system = gl.system();
        PixViewerSetup* viewer = ViewerSetupOf(static_cast<PixViewer*>(env->variable(StringId(u"viewer"))));
        EXPECT_NE(viewer, nullptr);
        if (viewer == nullptr || !system->beginFrame())
            return {};
        EXPECT_TRUE(viewer->sceneRenderer()->renderScene(system, 0.0));
        system->endFrame();
        std::vector<u8> pixels = gl.readWindow();
        system->present();
        return pixels;
    }

    RenReferenceRig gl;
    std::string why;
};

// The camera stands at (1, 6000001.5, 5) looking down -z. Before the participants are seated both
// props stand at the scene's centre (0, 6000000, 0), 5 ahead; seated, the group has moved its prop
// to (0, 6000000, -7.57), 12.57 ahead and 1 to the left, where the crop looks: a small white table
// top over the sky, left of and below the middle (about 9.5 and 10 pixels at this view's focal
// length of 119 pixels), and in front of it the seated participants' skeletons, dark lines three
// pixels wide. Before seating, the crop holds the standing skeletons and no table top, and fails
// the golden; so does a seated picture without the skeletons' lines.
TEST_F(DrawnChatSceneWorld, TheSeatedSceneMatchesItsGolden)
{
    if (!why.empty()) {
        if (std::getenv("CI") != nullptr)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    start();
    PixViewer* viewer = static_cast<PixViewer*>(env->variable(StringId(u"viewer")));
    ASSERT_NE(viewer, nullptr);
    viewer->setViewOverride(true);
    viewer->setOverridePosition(Triple(1, 6000001.5, 5));
    ASSERT_TRUE(placeBare(4545));
    ASSERT_TRUE(placeBare(4343));
    // A few frames, the last one kept.
    const auto frames = [&] {
        std::vector<u8> last;
        for (int i = 0; i < 3; ++i) {
            vq.advance(0.05);
            last = frame();
        }
        return last;
    };
    const std::vector<u8> before = frames();
    ASSERT_FALSE(world->scene()->seated());
    for (int i = 0; i < 100 && !world->scene()->seated(); ++i)
        vq.advance(0.1);
    ASSERT_TRUE(world->scene()->seated());
    vq.advance(2.0);
    const std::vector<u8> seated = frames();
    ASSERT_EQ(seated.size(), static_cast<size_t>(W) * H * 4);
    ASSERT_EQ(before.size(), seated.size());
    const GoldenCrop crop{"im-chat-scene-seated", 58, 60, 28, 20};
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR")) {
        SavePng(seated, W, H, std::string(dir) + "/im-chat-scene-seated.png");
        SavePng(before, W, H, std::string(dir) + "/im-chat-scene-before.png");
    }
    const std::vector<u8> placed = CropRgba(seated, W, crop);
    EXPECT_EQ(CompareWithGolden(placed, crop.width, crop.height, crop.name), "");
    // The table top is white beside the skeletons' lines, the sky around it the sky's colour.
    const auto rgb = [&](const std::vector<u8>& p, int x, int y) {
        const u8* q = &p[(static_cast<size_t>(y) * crop.width + x) * 4];
        return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
    };
    const auto dark = [&](u32 c) { return (c >> 16) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; };
    EXPECT_EQ(rgb(placed, 15, 9), 0xFFFFFFu);
    EXPECT_NE(rgb(placed, 1, 1), 0xFFFFFFu);
    EXPECT_FALSE(dark(rgb(placed, 1, 1)));
    // The spine above the table and the legs below it.
    EXPECT_TRUE(dark(rgb(placed, 12, 6)));
    EXPECT_TRUE(dark(rgb(placed, 12, 17)));
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> unplaced = CropRgba(before, W, crop);
        EXPECT_NE(CompareWithGolden(unplaced, crop.width, crop.height, crop.name), "");
    }
}

}  // namespace

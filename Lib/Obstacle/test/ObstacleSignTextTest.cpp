// A sign: its script, loaded into the obstacle's script engine, reports the sign's size and
// whether it may be edited; its faces come from the model's sign nodes or one default face; and
// the floating buttons an avatar near it gets (pick up, Edit or Read) with the pages they open.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSignText.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "GameKit/GameKitFramework1.h"
#include "ObstacleApi/PixObstacleDiraBase.h"

#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"
#include "Tex/TexAssetManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"

#include "DirectDoidDiraMap.h"
#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "ObstaclePageDoubles.h"
#include "ObstacleRecordingPiece.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleSkeletonFixture.h"
#include "RecordingViewer.h"
#include "RecordingTextureFactory.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts an obstacle with a sign among recording and in-memory doubles and checks the sign's state
// and faces, the menu and buttons it offers, and the pages and messages they cause. Most tests
// pick a Setting; SignRig's constructor turns it into records for the obstacle and settles until
// model and script have been worked through, so the test body starts from the outcome. The face
// test instead hands joints straight to a sign of its own. Models, scripts and textures share one
// event queue, which moves only when a test advances it, and the rig's destructor has to take them
// down in a fixed order.
testing::AssertionResult Near(const Triple& a, const Triple& b, double tolerance)
{
    // Compared axis by axis and with <=, so a tolerance of 0.0 asks for exact equality, and a NaN
    // on either side counts as not near.
    if (std::fabs(a.x() - b.x()) <= tolerance && std::fabs(a.y() - b.y()) <= tolerance &&
        std::fabs(a.z() - b.z()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.z() << ") is not near ("
                                       << b.x() << ", " << b.y() << ", " << b.z() << ")";
}
#define EXPECT_TRIPLE_NEAR(a, b, tolerance) EXPECT_TRUE(Near((a), (b), (tolerance)))

// This number shows up again in the expected log lines and page calls, as in "Obstacle 91" and
// "SignEdit(91,OZ)"; change them together.
constexpr u64 kDoid = 91;
// Doids below 1000000 are administrators.
constexpr u64 kOwner = 7000001;
// Not an administrator either, so what the visitor is refused comes from not being the owner.
constexpr u64 kVisitor = 7000002;
// Up points away from the world's centre, so a place on the y axis makes up equal to +y and the
// expected points plain offsets in y. Doubles of this size are about 1e-9 apart, which is why
// world positions are compared to 1e-6 and not to 1e-12.
const Triple kPlace(0.0, 6000000.0, 0.0);

// The painter of the fixture signs: a plain 64 x 32 surface.
#define SIGN_PAINTER                                                                                        \
    "PAINTER = DeriveFromPixGuiElementContainerPainter({ notifyContainerNeedsUpdate = function(self) end,\n" \
    "  notifyElementNeedsUpdate = function(self, e) end })\n"                                               \
    "containerWidth = 64; containerHeight = 32; containerBackgroundColor = 16711680\n"                      \
    "containerPainter = PAINTER.PixGuiElementContainerPainter\n"
// SIGN_PAINTER is a macro because adjacent string literals are joined at compile time; a const
// char pointer could not be appended this way.
const char* const kSized = "signWidth = 4\nsignHeight = 2\n" SIGN_PAINTER;
const char* const kLocked = "signWidth = 4\nsignHeight = 2\nsignEditable = 0\n" SIGN_PAINTER;
// Runs and has a painter but never sets signWidth or signHeight, which is what keeps ready()
// false.
const char* const kSizeless = "greeting = 'hello'\n" SIGN_PAINTER;
// Its painter keeps the text of slot 1 it painted last in PAINTED.
const char* const kReporting = "signWidth = 4\nsignHeight = 2\n"
    "PAINTER = DeriveFromPixGuiElementContainerPainter({ notifyContainerNeedsUpdate = function(self)\n"
    "  PAINTED = containerUser:nthConfigurationString(1) end,\n"
    "  notifyElementNeedsUpdate = function(self, e) end })\n"
    "containerWidth = 64; containerHeight = 32; containerBackgroundColor = 16711680\n"
    "containerPainter = PAINTER.PixGuiElementContainerPainter\n";
// Sized, with nothing to paint with.
const char* const kUnpainted = "signWidth = 4\nsignHeight = 2\n";

// The least an avatar needs here: a doid, a presence and privileges. Owner and visitor differ in
// nothing but the doid, so a difference in what they are offered comes from that.
class Person final : public PiWobAvatar
{
public:
    explicit Person(u64 doid) : doid_(doid) {}
    u64 doid() override { return doid_; }
    void* getInterface(const StringId& name, int) override
    {
        // The cast settles which base the void pointer addresses, so that the caller can turn it
        // back into a PiWobPresence. Every other interface name gets null.
        return name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(&body_) : nullptr;
    }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = 1u << 6;
        words[1] = 0;
    }

private:
    class Body final : public PiWobPresence
    {
    public:
        // The same point for every Person, so where an avatar stands never tells the owner from
        // the visitor.
        Triple presencePosition() override { return {0, 0, 0}; }
    };
    u64 doid_;
    Body body_;
};

// Stands in for the world's lookup from doid to object. It knows two doids and one interface, and
// answers null for the rest, so code that looks up another object has to cope with finding none.
class Avatars final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (name != InterfaceStringId<PiWobAvatar>())
            return nullptr;
        // The cast on the owner's branch makes the whole expression a PiWobAvatar pointer, the
        // visitor's included, before it becomes a void pointer.
        return doid == kOwner ? static_cast<PiWobAvatar*>(&owner) : doid == kVisitor ? &visitor : nullptr;
    }
    Person owner{kOwner};
    Person visitor{kVisitor};
};

// What varies between rigs. The defaults give a single, fixed, editable sign with a viewer.
struct Setting
{
    // Has to stay the first member: Setting{kLocked} fills it by position and leaves the rest at
    // their defaults.
    const char* script = kSized;
    // The name the obstacle is told to load. The script itself is always stored as signs/plain.zs,
    // so another name finds nothing there.
    const char16_t* scriptName = u"signs/plain.zs";
    bool viewer = true;
    bool carriable = false;
    // Taken up only while group is 0, since the group's config is built without it.
    bool megaphone = false;
    // 0 makes a single obstacle; any other value goes to StockGroupConfig as the group.
    u32 group = 0;
    bool carried = false;
};

// A shown obstacle with the squares model and a sign script, on a world clock.
struct SignRig
{
    // Fills the environment first, then connects the obstacle, then sends its records, so the
    // services are in place before the obstacle runs. The last call is settle(), after which a
    // test can look at the sign.
    explicit SignRig(const Setting& s) : rig(&host, kDoid, ObstacleSob)
    {
        env = rig.env->environment();
        SetSomAssetManager(models.manager->somFactory(), env);
        // Models, scripts and textures all get this one queue, so advancing it in settle() moves
        // all three.
        env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        DefaultScriptFactory(env)->eventQueue = models.vq.queue();
        scripts = std::make_unique<MemScriptAssets>(env, models.vq.queue());
        scripts->put(u"signs/plain.zs", s.script);
        textures = NewTexAssetManager();
        textures->setEventQueue(models.vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), textures->manager(), true);
        if (s.viewer)
            SetViewer(env, &shown);
        // One ObstaclePages object plays both the spawner and the transition manager, so its calls
        // list holds the calls to both in their order. Each cast passes the address of the base
        // that the variable stands for; in an object with several bases these can differ.
        env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&pages));
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&pages));
        env->setVariable(StringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        rig.connect();
        // rig.obstacle is read anew at each step, so the host must not step once the destructor
        // has set it to null.
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        ObstacleDasp config = ConfigEmpty();
        if (s.group != 0) {
            config = StockGroupConfig(s.group, 7, {}, false);
        } else {
            config.config.groupStatus = 1;
            config.config.singleCustom.scale = 1.0;
            config.config.singleCustom.inMegaphoneMode = s.megaphone ? 1 : 0;
        }
        // Set after the branch because StockGroupConfig replaces the whole record; set earlier, it
        // would be lost for groups.
        config.config.carriable = s.carriable ? 1 : 0;
        ObstacleDasp art{};
        art.code = ObstacleArtHelperCode;
        art.artHelper.code = 32;
        art.artHelper.header.model.filename = Leaky(u"blocks.model");
        ObstacleDasp sign = Arm(46);
        sign.signScript.filename = Leaky(s.scriptName);
        ObstacleDasp carrying = Arm(32);
        // 0 stands for nobody carrying it.
        carrying.carriableData.carriedByAfterTransitionStep = s.carried ? kOwner : 0;
        // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a constructor.
        // A refused record is reported and the rig is still built.
        for (const ObstacleDasp& r : {owner, config, art, sign, carrying})
            EXPECT_TRUE(rig.receive(r));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
        settle();
    }
    // Runs the set-up backwards: the obstacle, then the textures it used, then the script engine
    // and its factory. The models member owns the queue and is declared first, so it is destroyed
    // after the members that use it.
    ~SignRig()
    {
        rig.obstacle->setRunMode(RunModeReboot);
        // The sign's texture goes before the texture manager.
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
        textures->checkPurge();
        textures->deleteMe();
        // Cleared once the manager is deleted, so that the environment does not keep a pointer to
        // it.
        env->setVariable(GetStringId(u"contentTexAssetManager"), nullptr, true);
        // The engine exists only if something asked for it, so it is looked up without being made.
        // It goes before the script factory.
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
    }
    // The environment holds the addresses of members, and owner and visitor refer into this rig's
    // own avatars, so a copy would point into the original.
    SignRig(const SignRig&) = delete;
    SignRig& operator=(const SignRig&) = delete;

    // The model loads, then the sign is made and its script loads and runs.
    void settle()
    {
        models.settle();
        host.step();
        // Each round delivers what is due on the queue and then lets the obstacle react; what it
        // asks for in that step can arrive in the next round. Eight rounds move the queue by 0.08
        // s in all.
        for (int i = 0; i < 8; ++i) {
            models.vq.advance(0.01);
            host.step();
        }
    }
    Obstacle* o() { return rig.obstacle; }
    // listButtons fills a fixed array and returns how many entries it used. The rest of the array
    // is left out, and 0 gives an empty vector.
    std::vector<ObstacleButton> buttons(PiWobAvatar* avatar)
    {
        ObstacleButton out[ObstacleMaxButtons];
        const u32 n = o()->listButtons(avatar, out);
        return std::vector<ObstacleButton>(out, out + n);
    }

    SomLoadRig models;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = nullptr;
    RecordingViewer shown;
    Avatars avatars;
    ObstaclePages pages;
    ObstacleUrls urls{{"SignEdit", "SignView"}};
    // Has to stand before rig: members are built in the order of declaration, and rig takes the
    // host's address. It is also destroyed after rig.
    TwoCopyHost host;
    ObstacleRig rig;
    PixEnvironment* env = nullptr;
    std::unique_ptr<MemScriptAssets> scripts;
    Person& owner = avatars.owner;
    Person& visitor = avatars.visitor;
};

TEST(ObstacleSignText, TheScriptReportsTheSizeAndTheSignIsShown)
{
    SignRig r({});
    ObstacleSignText* sign = r.o()->signText();
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->ready());
    EXPECT_EQ(NarrowText(sign->scriptName().chars()), "signs/plain.zs");
    EXPECT_DOUBLE_EQ(sign->width(), 4.0);
    EXPECT_DOUBLE_EQ(sign->height(), 2.0);
    EXPECT_TRUE(sign->editable());
    EXPECT_TRUE(r.o()->signTextShown());
    // The painter's surface is the script's size.
    EXPECT_EQ(sign->container()->containerWidth(), 64);
    EXPECT_EQ(sign->container()->containerHeight(), 32);
    // The squares model names no sign nodes: one face 6 up (the width before the script spoke),
    // laid out 4 by 2 once the script reports.
    ASSERT_EQ(sign->faces().size(), 1u);
    // Corners are counted from the centre by half the size: 2 to the side and 1 up or down, so the
    // top left of a centre at (0, 6, 0) is (-2, 7, 0). Changing the size moves the corners but not
    // the centre, which keeps its height of 6.
    const ObstacleSignFace& f = sign->faces()[0];
    EXPECT_TRIPLE_NEAR(f.centre, Triple(0, 6, 0), 1e-12);
    EXPECT_TRIPLE_NEAR(f.topLeft, Triple(-2, 7, 0), 1e-12);
    EXPECT_TRIPLE_NEAR(f.bottomRight, Triple(2, 5, 0), 1e-12);
    // At the obstacle: the centre 6 above it, the radius to a corner sqrt(2^2 + 1^2).
    EXPECT_TRUE(sign->faceValid());
    EXPECT_NEAR(sign->radius(), std::sqrt(5.0), 1e-9);
    // The menu: the owner edits, a visitor reads; the title is "Sign".
    PiWobInteractable* menu = r.o()->instance(0);
    bool shown = false;
    menu->interaction(3, &r.owner, &shown);
    EXPECT_TRUE(shown);
    menu->interaction(4, &r.visitor, &shown);
    EXPECT_TRUE(shown);
    // shown is still true from the visitor's call, so the false expected next has to be written by
    // this one.
    menu->interaction(4, &r.owner, &shown);
    EXPECT_FALSE(shown) << "the owner edits rather than reads";
    EXPECT_EQ(NarrowText(menu->objectName(false).chars()), "Sign");
}

TEST(ObstacleSignText, AScriptThatSaysNotEditableHidesEdit)
{
    SignRig r(Setting{kLocked});
    ASSERT_NE(r.o()->signText(), nullptr);
    EXPECT_TRUE(r.o()->signText()->ready());
    EXPECT_FALSE(r.o()->signEditable());
    // Starts true, so the test passes only if the call writes false and not if it leaves the flag
    // alone.
    bool shown = true;
    r.o()->instance(0)->interaction(3, &r.owner, &shown);
    EXPECT_FALSE(shown);
    // Not an editable sign: the title is the object's name.
    EXPECT_TRUE(r.o()->instance(0)->objectName(false).isNull() ||
                NarrowText(r.o()->instance(0)->objectName(false).chars()) != "Sign");
}

TEST(ObstacleSignText, AScriptWithoutSizeShowsNothing)
{
    SignRig r(Setting{kSizeless});
    ASSERT_NE(r.o()->signText(), nullptr);
    // The script ran, yet without a size the sign is neither ready nor shown, and the visitor is
    // offered neither the menu entry nor a button.
    EXPECT_FALSE(r.o()->signText()->ready());
    EXPECT_FALSE(r.o()->signTextShown());
    bool shown = true;
    r.o()->instance(0)->interaction(4, &r.visitor, &shown);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(r.buttons(&r.visitor).empty());
}

TEST(ObstacleSignText, TheSlotsTextsArePaintedAgainWhenTheyChange)
{
    SignRig r(Setting{kReporting});
    ASSERT_TRUE(r.o()->signTextShown());
    PixScriptEngine* engine = MyFidScriptEngineIfExists(r.env);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(engine->getGlobal("PAINTED"))), "");
    // The record for slot n has code 50 + n, so 51 carries slot 1, the one the script's painter
    // reads.
    ObstacleDasp slot = Arm(51);
    slot.textSlot.text = Leaky(u"Fresh paint");
    EXPECT_TRUE(r.rig.receive(slot));
    // Receiving the record is not expected to paint by itself; the painter has to have run again
    // by the end of these two steps.
    r.host.step();
    r.host.step();
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(engine->getGlobal("PAINTED"))), "Fresh paint");
}

TEST(ObstacleSignText, WithoutAPaintedSurfaceTheSignIsNotShown)
{
    SignRig r(Setting{kUnpainted});
    ASSERT_NE(r.o()->signText(), nullptr);
    // ready() asks only for the size, which this script gives. Being shown also needs a painted
    // texture, and without a painter the container has none.
    EXPECT_TRUE(r.o()->signText()->ready());
    EXPECT_FALSE(r.o()->signTextShown());
    ASSERT_NE(r.o()->signText()->container(), nullptr);
    EXPECT_EQ(r.o()->signText()->container()->containerTexAsset(), nullptr);
}

TEST(ObstacleSignText, ShortAndEscapingScriptNamesAreRefused)
{
    struct Case
    {
        const char16_t* name;
        const char* logged;
    };
    // "a.z" is turned down for its length and "../outside.zs" for leaving the script folder. Each
    // has its own log line, and the second names the obstacle.
    for (const Case& c : {Case{u"a.z", "invalid script file name\n"},
                          Case{u"../outside.zs", "Obstacle 91: sign script ../outside.zs refused\n"}}) {
        // Made before the rig, because the refusal is logged while the rig's constructor settles.
        TestLogCapture log(u"Obstacle");
        Setting s;
        s.scriptName = c.name;
        SignRig r(s);
        ASSERT_NE(r.o()->signText(), nullptr);
        EXPECT_FALSE(r.o()->signText()->ready());
        EXPECT_TRUE(r.o()->signText()->scriptName().isNull());
        bool logged = false;
        // Looks for the wanted line among all of them, so other messages of the same log do not
        // fail the test.
        for (const TestLogCapture::Line& l : log.lines)
            logged = logged || NarrowText(l.message.c_str()) == c.logged;
        EXPECT_TRUE(logged) << c.logged;
    }
}

TEST(ObstacleSignText, WithoutViewerNoSignIsMade)
{
    Setting s;
    s.viewer = false;
    SignRig r(s);
    EXPECT_EQ(r.o()->signText(), nullptr);
    // The script's name alone makes it editable for the owner.
    bool shown = false;
    r.o()->instance(0)->interaction(3, &r.owner, &shown);
    EXPECT_TRUE(shown);
}

TEST(ObstacleSignPainterHost, TheSlotsAreWrittenAsTheirPropertiesAndReadBack)
{
    SignRig r({});
    auto* host = static_cast<PixSignPainterHost*>(
        r.o()->getInterface(InterfaceStringId<PixSignPainterHost>(), 0));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->textSlot(3), nullptr) << "never set";
    host->setTextSlot(3, u"Open late");
    ASSERT_NE(host->textSlot(3), nullptr);
    EXPECT_EQ(NarrowText(host->textSlot(3)), "Open late");
    // The property's own write: the record is present and goes to the copies.
    EXPECT_TRUE(r.o()->warehouse().textSlotPresent[3]);
    EXPECT_EQ(NarrowText(r.o()->warehouse().textSlot[3].text.chars()), "Open late");
    // Slots outside 0-49 are neither written nor read.
    host->setTextSlot(50, u"lost");
    host->setTextSlot(-1, u"lost");
    EXPECT_EQ(host->textSlot(50), nullptr);
    EXPECT_EQ(host->textSlot(-1), nullptr);
    // The last slot in range is still unset, so the write to 50 was dropped and not moved to the
    // nearest valid slot.
    EXPECT_EQ(r.o()->textSlot(49), nullptr);
}

TEST(ObstacleSignPainterHost, TheSignTargetIsAFurtherPresenceOrTheObstaclesOwnModel)
{
    SignRig r({});
    ObstacleSignText* sign = r.o()->signText();
    ASSERT_NE(sign, nullptr);
    PixSignPainterHost* host = r.o()->signPainterHost();
    // Null means that the sign stands on the obstacle's own model.
    EXPECT_EQ(host->signTarget(), nullptr);
    // The sign stands 6 above its instance: instance 0 at the obstacle.
    EXPECT_TRIPLE_NEAR(sign->centre(), Triple(kPlace.x(), kPlace.y() + 6.0, kPlace.z()), 1e-6);

    // A further presence, turned a quarter about the forward axis, 10 m aside.
    PixObstaclette* post = r.o()->obstacletteManager()->addFurtherPresence(nullptr);
    ASSERT_NE(post, nullptr);
    // Index 0 is taken by the group's own instance, so the first further presence gets 1.
    EXPECT_EQ(post->obstacletteIndex(), 1u);
    const Triple aside(kPlace.x() + 10.0, kPlace.y(), kPlace.z());
    FastOri rolled;
    rolled.setHpr(0.0, 0.0, 90.0);
    post->setPosition(aside, rolled);
    host->setSignTarget(post);
    EXPECT_EQ(host->signTarget(), post);
    // Its faces follow the presence's pose: 6 from it, now level with it.
    EXPECT_NEAR(Triple::distance(sign->centre(), aside), 6.0, 1e-6);
    // A quarter roll lays the 6 m offset flat. Only distance and height are checked, so the test
    // does not depend on the direction of the roll: the centre may be at x 4 or at x 16. It holds
    // before the next step already, and the check after the step shows that stepping keeps it.
    EXPECT_NEAR(sign->centre().y(), aside.y(), 1e-6);
    r.host.step();
    EXPECT_NEAR(Triple::distance(sign->centre(), aside), 6.0, 1e-6);

    // An instance of the group is no target: the sign goes back to the obstacle's own model.
    host->setSignTarget(r.o()->instance(0));
    EXPECT_EQ(host->signTarget(), nullptr);
    EXPECT_TRIPLE_NEAR(sign->centre(), Triple(kPlace.x(), kPlace.y() + 6.0, kPlace.z()), 1e-6);
    // Set again first, so that the null in the next call has a target to clear.
    host->setSignTarget(post);
    host->setSignTarget(nullptr);
    EXPECT_EQ(host->signTarget(), nullptr);

    // A target that is removed leaves the sign on the obstacle's own model.
    host->setSignTarget(post);
    // The presence is gone after this, so post must not be used again. The sign has to drop its
    // target at once, before the next step, or it would follow a removed presence.
    post->removeObstaclette();
    EXPECT_EQ(host->signTarget(), nullptr);
    r.host.step();
    EXPECT_TRIPLE_NEAR(sign->centre(), Triple(kPlace.x(), kPlace.y() + 6.0, kPlace.z()), 1e-6);
}

TEST(ObstacleSignPainterHost, WithoutASignThereIsNoTarget)
{
    Setting s;
    s.viewer = false;
    SignRig r(s);
    ASSERT_EQ(r.o()->signText(), nullptr);
    PixObstaclette* post = r.o()->obstacletteManager()->addFurtherPresence(nullptr);
    ASSERT_NE(post, nullptr);
    // The presence is a valid target, so the missing sign is the only reason for the request to
    // have no effect.
    r.o()->signPainterHost()->setSignTarget(post);
    EXPECT_EQ(r.o()->signPainterHost()->signTarget(), nullptr);
}

// The kit's pieces are recording ones while it lives.
struct RecordingPieces
{
    // Swaps the factory for the whole program and keeps the one it replaced, which the destructor
    // puts back, so later tests get the usual pieces.
    RecordingPieces() : previous(SetGamePieceFactory(&RecordingObstaclettePiece::Make)) {}
    ~RecordingPieces() { SetGamePieceFactory(previous); }
    GamePieceFactory previous;
};

TEST(ObstacleSignPainterHost, TheKitsReportedPieceCarriesTheSignAndTheKitsCellsAreTheTextSlots)
{
    // Declared before the rig, so that it is destroyed after it and the recording factory stays in
    // place for as long as the kit lives.
    RecordingPieces pieces;
    SignRig r({});
    ASSERT_NE(r.o()->signText(), nullptr);
    // The sign's obstacle takes up a game kit.
    ObstacleDasp config = ConfigEmpty();
    // The new config starts from an empty record, so status and scale are given again; useGameKit
    // is then the only change from the rig's own config.
    config.config.groupStatus = 1;
    config.config.singleCustom.scale = 1.0;
    config.config.useGameKit = 1;
    ASSERT_TRUE(r.rig.receive(config));
    r.host.step();
    ASSERT_NE(r.o()->signText(), nullptr);
    GameKitFramework1* kit = r.o()->gameKit();
    ASSERT_NE(kit, nullptr);
    PixGameKitFramework* face = kit->gameKitFramework();
    PixObstacleSwob* sign = face->hostSwob();
    ASSERT_NE(sign, nullptr) << "the kit has the obstacle's sign";
    kit->setComponentRecord(0, u"leaderboard", u"", 0, Triple(0, 0, 0), 0.0, 255, -1);
    r.host.step();
    RecordingObstaclettePiece* board = RecordingObstaclettePiece::last;
    ASSERT_NE(board, nullptr);
    PixObstaclette* model = r.o()->obstacletteManager()->addFurtherPresence(board);
    ASSERT_NE(model, nullptr);
    // Told by hand which presence is its own. The kit reports only a piece, and this index leads
    // from the piece to the model the sign moves onto.
    board->presence = static_cast<int>(model->obstacletteIndex());
    PixSignPainterHost* host = r.o()->signPainterHost();

    // The logic reports its leader board every step: the sign moves onto that piece's model.
    face->reportPieceValue(GameKitFirstPieceBlockId);
    EXPECT_EQ(host->signTarget(), model);
    // The same report again has to leave the target where it is, since the logic repeats it at
    // every step.
    face->reportPieceValue(GameKitFirstPieceBlockId);
    EXPECT_EQ(host->signTarget(), model);
    // No leader board: the obstacle's own model again.
    face->reportPieceValue(GameKitNoBlockId);
    EXPECT_EQ(host->signTarget(), nullptr);
    // A group instance is no target either.
    sign->reportPieceValue(0);
    EXPECT_EQ(host->signTarget(), nullptr);

    // The cells the logic writes are the obstacle's text slots.
    sign->setCellText(0, u"RACECOURSE");
    sign->setCellText(25, u"1200");
    ASSERT_NE(r.o()->textSlot(0), nullptr);
    EXPECT_EQ(NarrowText(r.o()->textSlot(0)), "RACECOURSE");
    ASSERT_NE(sign->cellText(25), nullptr);
    EXPECT_EQ(NarrowText(sign->cellText(25)), "1200");
    EXPECT_EQ(sign->cellText(24), nullptr) << "never set";
    sign->setCellText(50, u"lost");
    EXPECT_EQ(sign->cellText(50), nullptr);
    // Read as a signed int this is -1, so the index has to be refused whichever way it is read.
    EXPECT_EQ(sign->cellText(0xFFFFFFFFu), nullptr);
}

TEST(ObstacleSignFaces, FacesComeFromTheModelsSignNodes)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    // The part of a unit vector that lies halfway between two axes on each of them, about 0.7071.
    const double d = std::sqrt(0.5);
    struct Case
    {
        const char* description;
        std::vector<SkeletonJointTemplate> joints;
        // Parallel lists with one entry for each expected face, in the order of faces().
        std::vector<Triple> centres, ups, rights;
    };
    // A joint gives its name, the index of its parent in the same list (-1 for none) and its
    // offset from that parent. In the first case sign is at (0, 2, 0) + (0, 1, 0) = (0, 3, 0) and
    // signright at (2, 3, 2); the difference (2, 0, 2) has length 2.83, which makes right (d, 0,
    // d). A number without its full set of nodes adds no face of its own.
    const Case cases[] = {
        {"plain names: one face",
         {ObstacleJoint(u"base", -1, Triple(0, 2, 0)), ObstacleJoint(u"sign", 0, Triple(0, 1, 0)),
          ObstacleJoint(u"signtop", 0, Triple(0, 2, 0)), ObstacleJoint(u"signright", 0, Triple(2, 1, 2))},
         {Triple(0, 3, 0)},
         {Triple(0, 1, 0)},
         {Triple(d, 0, d)}},
        {"numbered 0 and 1: two faces",
         {ObstacleJoint(u"sign0", -1, Triple(1, 0, 0)), ObstacleJoint(u"signtop0", 0, Triple(0, 0, 5)),
          ObstacleJoint(u"signright0", 0, Triple(0, -3, 0)), ObstacleJoint(u"sign1", -1, Triple(0, 0, 9)),
          ObstacleJoint(u"signtop1", 3, Triple(0, 1, 0)), ObstacleJoint(u"signright1", 3, Triple(-1, 0, 0))},
         {Triple(1, 0, 0), Triple(0, 0, 9)},
         {Triple(0, 0, 1), Triple(0, 1, 0)},
         {Triple(0, -1, 0), Triple(-1, 0, 0)}},
        {"none for 0, all for 1: the default face and one",
         {ObstacleJoint(u"sign1", -1, Triple(0, 0, 9)), ObstacleJoint(u"signtop1", 0, Triple(0, 1, 0)),
          ObstacleJoint(u"signright1", 0, Triple(-1, 0, 0))},
         {Triple(0, 6, 0), Triple(0, 0, 9)},
         {Triple(0, 1, 0), Triple(0, 1, 0)},
         {Triple(1, 0, 0), Triple(-1, 0, 0)}},
        {"a missing right node: the default face only",
         {ObstacleJoint(u"sign", -1, Triple(0, 1, 0)), ObstacleJoint(u"signtop", 0, Triple(0, 1, 0))},
         {Triple(0, 6, 0)},
         {Triple(0, 1, 0)},
         {Triple(1, 0, 0)}},
    };
    for (const Case& c : cases) {
        // A new sign for each case, so that no face is left over from the case before.
        ObstacleSignText sign(rig.obstacle);
        sign.facesFromModel(c.joints.data(), static_cast<u32>(c.joints.size()));
        // Fatal, because the loop below indexes faces() by the expected count.
        ASSERT_EQ(sign.faces().size(), c.centres.size()) << c.description;
        for (size_t i = 0; i < c.centres.size(); ++i) {
            const ObstacleSignFace& f = sign.faces()[i];
            EXPECT_TRIPLE_NEAR(f.centre, c.centres[i], 1e-12) << c.description;
            EXPECT_TRIPLE_NEAR(f.up, c.ups[i], 1e-12) << c.description;
            EXPECT_TRIPLE_NEAR(f.right, c.rights[i], 1e-12) << c.description;
        }
    }
    // The layout of the default 6 x 3 sign on the tilted face: centre +- 1.5 up +- 3 right.
    ObstacleSignText sign(rig.obstacle);
    sign.facesFromModel(cases[0].joints.data(), static_cast<u32>(cases[0].joints.size()));
    const ObstacleSignFace& f = sign.faces()[0];
    // From the centre (0, 3, 0), 1.5 up gives y 4.5, and 3 against right (d, 0, d) gives -3d in x
    // and z, about -2.12.
    EXPECT_TRIPLE_NEAR(f.topLeft, Triple(-3 * d, 4.5, -3 * d), 1e-12);
    EXPECT_TRIPLE_NEAR(f.topRight, Triple(3 * d, 4.5, 3 * d), 1e-12);
    EXPECT_TRIPLE_NEAR(f.bottomLeft, Triple(-3 * d, 1.5, -3 * d), 1e-12);
    EXPECT_TRIPLE_NEAR(f.bottomRight, Triple(3 * d, 1.5, 3 * d), 1e-12);
}

// --- Floating buttons ---------------------------------------------------------------------------

TEST(ObstacleButtons, TheOwnerOfACarriableSignGetsTwoButtonsBesideTheTop)
{
    Setting s;
    s.carriable = true;
    SignRig r(s);
    PiWobPresence* model = r.o()->instance(0)->obstacletteSelfPresence();
    ASSERT_NE(model, nullptr);
    Triple c;
    double radius = 0.0;
    ASSERT_EQ(model->presencePositionAt(static_cast<u64>(r.host.clock().currentStepNumber), &c, &radius), 0);
    // With a radius of 0 the two expected positions would be the same point and could not tell the
    // buttons apart.
    ASSERT_GT(radius, 0.0);
    const std::vector<ObstacleButton> b = r.buttons(&r.owner);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kind, ObstacleButtonPickUp);
    EXPECT_EQ(NarrowText(b[0].text.chars()), NarrowText(GuiConstantsCommonWordPickUpAndPutAway.text()));
    EXPECT_EQ(b[1].kind, ObstacleButtonSign);
    EXPECT_EQ(NarrowText(b[1].text.chars()), NarrowText(GuiConstantsCommonWordEdit.text()));
    for (const ObstacleButton& button : b) {
        EXPECT_DOUBLE_EQ(button.size, 5.0);
        EXPECT_EQ(button.one, 1u);
        EXPECT_EQ(button.flag, 1);
        EXPECT_EQ(button.positioned, 1);
    }
    // Up is +y and right +x for an unturned obstacle: r above the centre, r/6 to either side.
    EXPECT_TRIPLE_NEAR(b[0].position, Triple(c.x() - radius / 6, c.y() + radius, c.z()), 1e-9);
    EXPECT_TRIPLE_NEAR(b[1].position, Triple(c.x() + radius / 6, c.y() + radius, c.z()), 1e-9);
}

// Each case builds its own rig and turns the buttons into strings, so one comparison covers their
// number, order, kind, word and placement, and a failure prints both lists.
TEST(ObstacleButtons, WhoGetsWhichButton)
{
    struct Case
    {
        const char* description;
        Setting setting;
        bool owner;
        std::vector<std::string> expected;  // "<kind> <word> <positioned>"
    };
    Setting plain;
    Setting megaphone;
    megaphone.megaphone = true;
    Setting group;
    group.group = 3;
    group.carriable = true;
    Setting carried;
    // Carriable as well, so that being carried is what takes the pick up button away, and not a
    // sign that could not be picked up anyway.
    carried.carriable = true;
    carried.carried = true;
    Setting noSign;
    // The script gives no size, so no sign is shown and only the pick up button can remain.
    noSign.script = kSizeless;
    noSign.carriable = true;
    const std::string read = NarrowText(GuiConstantsCommonWordRead.text());
    const std::string edit = NarrowText(GuiConstantsCommonWordEdit.text());
    const std::string pickUp = NarrowText(GuiConstantsCommonWordPickUpAndPutAway.text());
    const Case cases[] = {
        {"a visitor reads, unplaced", plain, false, {"2 " + read + " 0"}},
        {"the owner of a fixed sign edits, unplaced", plain, true, {"2 " + edit + " 0"}},
        {"a visitor of a megaphone: none", megaphone, false, {}},
        {"the owner of a megaphone edits", megaphone, true, {"2 " + edit + " 0"}},
        {"a group: no place, no buttons", group, true, {}},
        {"carried: none", carried, true, {}},
        {"no sign: pick up only, unplaced", noSign, true, {"1 " + pickUp + " 0"}},
    };
    for (const Case& c : cases) {
        SignRig r(c.setting);
        std::vector<std::string> got;
        for (const ObstacleButton& b : r.buttons(c.owner ? static_cast<PiWobAvatar*>(&r.owner) : &r.visitor)) {
            got.push_back(std::to_string(b.kind) + " " + NarrowText(b.text.chars()) + " " +
                          std::to_string(b.positioned));
            EXPECT_DOUBLE_EQ(b.size, 5.0) << c.description;
        }
        EXPECT_EQ(got, c.expected) << c.description;
    }
}

TEST(ObstacleButtons, TheSignButtonOpensTheEditOrViewPageInTheSignWindow)
{
    SignRig r({});
    r.o()->activateButton(&r.owner, ObstacleButtonSign);
    // Pressed twice, because a repeated press has to open the page again in full. Three presses
    // thus give six calls, each page after its own "state 1".
    r.o()->activateButton(&r.owner, ObstacleButtonSign);
    r.o()->activateButton(&r.visitor, ObstacleButtonSign);
    EXPECT_EQ(r.pages.calls, (std::vector<std::string>{"state 1", "page 91 Zamta_Sign SignEdit(91,OZ) bar",
                                                       "state 1", "page 91 Zamta_Sign SignEdit(91,OZ) bar",
                                                       "state 1", "page 91 Zamta_Sign SignView(91,OZ) bar"}));
    // Nothing for an avatar without a doid, nor without the URL generator.
    Person nobody(0);
    // Emptied so that the list stays empty only if both presses below open nothing.
    r.pages.calls.clear();
    r.o()->activateButton(&nobody, ObstacleButtonSign);
    r.env->setVariable(StringId(u"urlGenerator"), nullptr);
    r.o()->activateButton(&r.owner, ObstacleButtonSign);
    EXPECT_TRUE(r.pages.calls.empty());
}

TEST(ObstacleButtons, ThePickUpButtonAsksTheSourceOfTruth)
{
    Setting s;
    s.carriable = true;
    SignRig r(s);
    // Drops whatever was sent while the rig was set up, so that the one message counted below is
    // the button's.
    r.rig.admin.devesSent.clear();
    r.o()->activateButton(&r.owner, ObstacleButtonPickUp);
    ASSERT_EQ(r.rig.admin.devesSent.size(), 1u);
    ObstacleDeve d{};
    unsigned used = 0;
    // Decoded from the bytes that were sent, so the check covers the message as the other side
    // would read it.
    ASSERT_EQ(ObstacleDeveDemarshal(r.rig.admin.devesSent[0].data(),
                                    static_cast<unsigned>(r.rig.admin.devesSent[0].size()), &d, &used),
              Ok);
    EXPECT_EQ(d.code, 20u);
    EXPECT_EQ(d.carriableMsg, 1u);
}

}  // namespace

namespace {

TEST(ObstacleInteractionPoint, ASignIsLookedAtInItsCentreAndApproachedHalfAMetreHigher)
{
    SignRig r({});
    // The default face stands 6 m above the obstacle, unturned; up is away from the world's centre.
    const Triple centre(kPlace.x(), kPlace.y() + 6.0, kPlace.z());
    // Starts away from the expected point, so a call that returns true without writing it is
    // noticed.
    Triple point(1, 2, 3);
    // The second argument picks the point: 0 the one to look at, 1 the one to approach. Another
    // value, as the 2 below, is refused.
    ASSERT_TRUE(r.o()->interactionPoint(0, 0, &r.owner, &point));
    EXPECT_TRIPLE_NEAR(point, centre, 1e-6);
    ASSERT_TRUE(r.o()->interactionPoint(0, 1, &r.visitor, &point));
    EXPECT_TRIPLE_NEAR(point, Triple(centre.x(), centre.y() + 0.5, centre.z()), 1e-6);
    EXPECT_FALSE(r.o()->interactionPoint(0, 2, &r.owner, &point));
    // Through the instance's face, for the pilot.
    r.env->setIntegerVariable(GetStringId(u"pilotDoid"), kVisitor);
    // Reset because point still holds the very position expected below; without this, a call that
    // wrote nothing would pass.
    point = Triple(0, 0, 0);
    ASSERT_TRUE(r.o()->instance(0)->highlightAnchor(1, nullptr, &point));
    EXPECT_TRIPLE_NEAR(point, Triple(centre.x(), centre.y() + 0.5, centre.z()), 1e-6);
}

TEST(ObstacleInteractionPoint, WithoutASignOrAnOfferNoPoint)
{
    // A sign whose script gives no size is not shown: no point is known.
    SignRig r(Setting{kSizeless});
    Triple point(1, 2, 3);
    EXPECT_FALSE(r.o()->interactionPoint(0, 1, &r.owner, &point));
    // Looking at an obstacle that offers the avatar nothing fails whatever it shows.
    SignRig shown({});
    // Doid 0 belongs to nobody, so this avatar is offered nothing although the sign is shown.
    Person nobody(0);
    EXPECT_FALSE(shown.o()->interactionPoint(0, 0, &nobody, &point));
    // Tolerance 0: both refused calls have to leave the caller's point exactly as it was.
    EXPECT_TRIPLE_NEAR(point, Triple(1, 2, 3), 0.0);
}

}  // namespace

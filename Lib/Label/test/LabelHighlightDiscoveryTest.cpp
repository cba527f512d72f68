// The object highlights find the interactable objects around the pilot in the world's presence
// directory: near ones are highlighted, far ones not, and one that asks for a clear line of sight
// not while a wall stands between it and the pilot; and the quads every frame draws of them.
#include "Label/LabelObjectHighlights1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/Graster.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivContact.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Zamta/InterfaceStringId.h"

#include "AnsweringDoidDiraMap.h"
#include "DataDrivenRow.h"
#include "LabelPointerRig.h"
#include "LabelTestRasters.h"
#include "MapAvCustStore.h"
#include "ProjectFonts.h"
#include "RecordingHelperTags.h"
#include "StubDira.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

// A sphere placed in the world directory.
struct Placed : PiWobPresence
{
    Placed(u64 d, Triple p, double r) : doid(d), position(p), radius(r) {}
    u64 presenceDoid() override { return doid; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = radius;
        return 0;
    }
    Triple presencePosition() override { return position; }

    u64 doid;
    Triple position;
    double radius;
    WobPresenceNode* node = nullptr;
};

// The pilot's body, facing the identity's front.
struct Body final : Placed
{
    Body() : Placed(42, Triple(0, 0, 0), 0.5) {}
};

struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 42; }
    PiWobPresence* avatarMainPresence() override { return &body; }
    Body body;
};

// An interactable world object offering "Sit".
struct Seat final : Placed, PiWobInteractable
{
    Seat(u64 d, Triple p) : Placed(d, p, 0.5) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)) ? static_cast<PiWobInteractable*>(this)
                                                                               : nullptr;
    }
    int numInteractions(PiWobAvatar*) override { return interactions; }
    StringId interaction(int, PiWobAvatar*, bool* shown) override
    {
        *shown = true;
        return GetStringId(u"Sit");
    }
    StringId highlightTitle(int index, PiWobAvatar*) override
    {
        return index == 0 ? GetStringId(u"Seat") : StringId();
    }
    int firstEnabledInteraction(PiWobAvatar*) override { return 0; }
    bool highlightScreenAnchor(int anchor, int* x, int* y) override
    {
        if (!screen[anchor])
            return false;
        *x = screenAt[anchor][0];
        *y = screenAt[anchor][1];
        return true;
    }
    bool highlightAnchor(int anchor, PixWobHighlightContext*, Triple* point) override
    {
        *point = worldAt[anchor];
        return world[anchor];
    }
    bool wantsEdgeMarker() override { return edgeMarker; }
    bool hintStays() override { return stays; }
    bool wantsHighlight() override { return wanted; }
    bool wantsHint() override { return hints; }
    const GrasterDesc* highlightIconImage(bool* flashing) override
    {
        *flashing = flashes;
        return icon;
    }
    bool wantsLineOfSight() override { return lineOfSight; }
    bool exemptsFromLineOfSight(PiWobAvatar*) override { return exempt; }
    bool nearPointer() override { return nearThePointer; }
    bool alternateState() override { return alternate; }

    int interactions = 1;
    bool nearThePointer = false;
    bool alternate = false;
    bool lineOfSight = false;
    bool exempt = false;
    bool edgeMarker = false;
    bool stays = false;
    bool wanted = true;
    bool hints = true;
    const GrasterDesc* icon = nullptr;
    bool flashes = false;
    bool screen[2] = {false, false};
    int screenAt[2][2] = {};
    bool world[2] = {false, false};
    Triple worldAt[2];
};

// A wall across the x axis at x = 2.25, 4 m wide and high, that stops rays.
struct Wall final : Placed, PixRovivTargetTester
{
    Wall() : Placed(7, Triple(2.25, 0, 0), 2.0) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester))
                   ? static_cast<PixRovivTargetTester*>(this)
                   : nullptr;
    }
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override { return doid; }
    u32 collisionClass() override { return 4; }
    bool segmentHit(const Triple& start, const Triple& end, double, double, double, RovivHitRecord* hit,
                    int) override
    {
        const double x0 = start.element(0), x1 = end.element(0);
        if ((x0 - 2.25) * (x1 - 2.25) > 0.0 || x0 == x1)
            return false;
        hit->distance = (2.25 - x0) / (x1 - x0) * Triple::distance(start, end);
        return true;
    }
    int sphereHit(const Triple&, const Triple&, double, RovivHitRecord*, int) override { return 0; }
    bool hitAtStep(const Triple&, const Triple&, double, s64, RovivHitRecord*) override { return false; }
};

// Another avatar standing in the world; it is away while its eye monitor is on.
struct Neighbour final : Placed, PiWobAvatar
{
    Neighbour() : Placed(77, Triple(3, 0, 0), 0.5) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)) ? static_cast<PiWobAvatar*>(this) : nullptr;
    }
    u64 doid() override { return 77; }
    bool locallyAvailable() override { return !eyeMonitor; }
    bool eyeMonitor = false;
};

// The tips' data-driven texts without a row of static data.
const char* const kBusyTip =
    "show *NO DATA*: Helper Tag: A person with an eye monitor is busy and won't be able to see your chat balloons.";
const char* const kArrowTip =
    "show *NO DATA*: Helper Tag: Click on the floating arrow to pick an item up or interact with it.";

class LabelHighlightDiscoveryTest : public ::testing::Test
{
protected:
    LabelHighlightDiscoveryTest()
    {
        FidEnableFidsInThread();
        SetWobPresenceDirectory(env, directory);
        SetLabelHelperTagManager(env, &tags);
        env->setVariable(StringId(EventQueueEnvName), vq.queue(), true);
        env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store), true);
        place(pilot.body);
        highlights = std::make_unique<LabelObjectHighlights1>();
        highlights->setEnvironment(env);
        highlights->start();
        highlights->setPilot(&pilot, 42);
    }
    ~LabelHighlightDiscoveryTest() override
    {
        highlights.reset();
        for (Placed* p : placed)
            directory->removePresence(p->node);
        database->deleteMe();
        henv->deleteMe();
    }

    void place(Placed& p)
    {
        p.node = directory->addPresence(&p);
        directory->updatePresence(p.node, p.position, p.radius);
        placed.push_back(&p);
    }
    void unplace(Placed& p)
    {
        directory->removePresence(p.node);
        std::erase(placed, &p);
    }
    // A seat placed in the world; it lives as long as the test.
    Seat& seat(u64 doid, Triple position)
    {
        Seat& s = *seats.emplace_back(std::make_unique<Seat>(doid, position));
        place(s);
        return s;
    }
    // A seat whose highlight stands at a world point, seen by a camera at the origin looking along
    // -z with a 90 degree field.
    Seat& seatInView(u64 doid, Triple position, Triple anchor)
    {
        highlights->setCamera(Triple(0, 0, 0), FastOri::identity(), 90.0);
        Seat& s = seat(doid, position);
        s.world[0] = true;
        s.worldAt[0] = anchor;
        return s;
    }
    void moveTo(Placed& p, Triple position)
    {
        p.position = position;
        directory->updatePresence(p.node, p.position, p.radius);
    }
    // Sixteen steps hold one discovery, whatever step the shared count is at.
    void discoveryRound()
    {
        for (int i = 0; i < 16; ++i)
            highlights->step();
    }
    bool highlighted(Seat& s) { return highlights->view(&s).automatic; }
    // One world step and the frame drawn after it.
    void frame()
    {
        highlights->step();
        highlights->render(nullptr, nullptr);
    }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    PoxWorldPresenceDatabase* database = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = database->wobPresenceDirectory();
    LabelPointerRig rig{1024, 768, env};
    MapAvCustStore store;
    Pilot pilot;
    VirtualQueue vq;
    RecordingHelperTags tags;
    std::vector<std::unique_ptr<Seat>> seats;
    Wall wall;
    std::vector<Placed*> placed;
    std::unique_ptr<LabelObjectHighlights1> highlights;
};

// The gap between the spheres (radius 0.5 each) is the centre distance less 1 m.
TEST_F(LabelHighlightDiscoveryTest, ObjectsNearerThanFiveMetresAreHighlightedWithinSixteenSteps)
{
    struct Case
    {
        double gap;
        bool highlighted;
    };
    for (const Case c : {Case{4.0, true}, Case{0.5, true}, Case{4.9, true}, Case{5.1, false}, Case{6.0, false}}) {
        Seat& s = seat(100, Triple(c.gap + 1.0, 0, 0));
        discoveryRound();
        EXPECT_EQ(highlighted(s), c.highlighted) << "gap " << c.gap;
        unplace(s);
        discoveryRound();
        EXPECT_FALSE(highlighted(s)) << "gap " << c.gap;
    }
}

TEST_F(LabelHighlightDiscoveryTest, AWallHidesOnlyObjectsThatAskForALineOfSight)
{
    place(wall);
    Seat& asks = seat(100, Triple(5.0, 0, 0));
    asks.lineOfSight = true;
    Seat& plain = seat(101, Triple(5.0, 1.5, 0));
    Seat& exempt = seat(102, Triple(5.0, -1.5, 0));
    exempt.lineOfSight = true;
    exempt.exempt = true;
    Seat& besideTheWall = seat(103, Triple(0, 4.0, 0));
    besideTheWall.lineOfSight = true;
    discoveryRound();
    EXPECT_FALSE(highlighted(asks));
    EXPECT_TRUE(highlighted(plain));
    EXPECT_TRUE(highlighted(exempt));
    EXPECT_TRUE(highlighted(besideTheWall));

    // Taken away, the wall no longer blocks; put back, the highlight goes at the next discovery.
    unplace(wall);
    discoveryRound();
    EXPECT_TRUE(highlighted(asks));
    place(wall);
    discoveryRound();
    EXPECT_FALSE(highlighted(asks));
}

TEST_F(LabelHighlightDiscoveryTest, AHighlightStaysUntilItsObjectLeavesTheDiscoveryReach)
{
    Seat& s = seat(100, Triple(5.0, 0, 0));
    discoveryRound();
    ASSERT_TRUE(highlighted(s));
    // Past 5 m a found object keeps its highlight; past the 8 m reach it is no longer found.
    moveTo(s, Triple(7.5, 0, 0));
    discoveryRound();
    EXPECT_TRUE(highlighted(s));
    moveTo(s, Triple(10.0, 0, 0));
    discoveryRound();
    EXPECT_FALSE(highlighted(s));
}

// Between discoveries a found object's highlight is checked through the doid map: it stays while
// the map gives the same world object for its doid and that object answers the same interactable.
TEST_F(LabelHighlightDiscoveryTest, BetweenDiscoveriesAHighlightGoesOnceItsWorldObjectNoLongerAnswersIt)
{
    struct World final : StubDira
    {
        void* getInterface(const StringId& name, int) override
        {
            return name == InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)) ? face : nullptr;
        }
        PiWobInteractable* face = nullptr;
    };
    enum class Change
    {
        None,
        Unmapped,
        Replaced,
        NoLongerAnswers,
        NeverMapped
    };
    struct Case
    {
        Change change;
        bool stays;
    };
    AnsweringDoidDiraMap map;
    env->setVariable(StringId(DoidDiraMapEnvName), static_cast<PixDoidDiraMap*>(&map), true);
    for (const Case c : {Case{Change::None, true}, Case{Change::Unmapped, false}, Case{Change::Replaced, false},
                         Case{Change::NoLongerAnswers, false}, Case{Change::NeverMapped, true}}) {
        const int at = static_cast<int>(c.change);
        Seat& s = seat(200 + static_cast<u64>(at), Triple(3.0, 0, 0));
        World world, other;
        world.face = static_cast<PiWobInteractable*>(&s);
        other.face = world.face;
        map.faces.clear();
        if (c.change != Change::NeverMapped)
            map.offer<PiDira>(s.doid, static_cast<PiDira*>(&world));
        // The step that finds it discovers; the fifteen after it check.
        for (int i = 0; i < 16 && !highlighted(s); ++i)
            highlights->step();
        ASSERT_TRUE(highlighted(s)) << at;
        if (c.change == Change::Unmapped)
            map.faces.clear();
        else if (c.change == Change::Replaced)
            map.offer<PiDira>(s.doid, static_cast<PiDira*>(&other));
        else if (c.change == Change::NoLongerAnswers)
            world.face = nullptr;
        highlights->step();
        EXPECT_EQ(highlighted(s), c.stays) << at;
        unplace(s);
        discoveryRound();
        ASSERT_FALSE(highlighted(s)) << at;
    }
    env->setVariable(StringId(DoidDiraMapEnvName), nullptr, true);
}

TEST_F(LabelHighlightDiscoveryTest, NothingIsFoundWithoutAPilot)
{
    Seat& s = seat(100, Triple(3.0, 0, 0));
    highlights->setPilot(nullptr, 0);
    discoveryRound();
    EXPECT_FALSE(highlighted(s));
    highlights->setPilot(&pilot, 42);
    discoveryRound();
    EXPECT_TRUE(highlighted(s));
}

TEST_F(LabelHighlightDiscoveryTest, ExpandedWithoutOneMenuAFoundObjectOpensItsMenuAtOnce)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    Seat& s = seat(100, Triple(3.0, 0, 0));
    discoveryRound();
    const LabelObjectHighlights1::View v = highlights->view(&s);
    ASSERT_TRUE(v.automatic);
    EXPECT_TRUE(v.active);
    ASSERT_GE(v.entries.size(), 3u);
    EXPECT_EQ(v.entries[2].interaction, 0);
    EXPECT_EQ(v.entries[2].text, GetStringId(u"SIT"));
}

// The camera at the origin looks along -z with a 90 degree field: a point 10 m ahead and 1 m to
// the right stands a tenth of the half-width right of the centre.
TEST_F(LabelHighlightDiscoveryTest, AWorldAnchorIsProjectedFromTheCamera)
{
    Seat& s = seatInView(100, Triple(50, 0, 0), Triple(1, 0, -10));
    highlights->addHighlight(&s, false, false);
    highlights->step();
    const LabelObjectHighlights1::View v = highlights->view(&s);
    ASSERT_TRUE(v.visible);
    EXPECT_NEAR(v.targetX, 0.55, 1e-6);
    EXPECT_NEAR(v.targetY, 0.375, 1e-6);
    EXPECT_EQ(v.pixelX, 563);
    EXPECT_EQ(v.pixelY, 384);
}

// A world object that answers only its interactable's own face: its highlight anchor, asked with
// the highlights' context, and its icon asset.
struct Lamp final : PiWobInteractable
{
    int numInteractions(PiWobAvatar*) override { return 1; }
    StringId interaction(int, PiWobAvatar*, bool* shown) override
    {
        *shown = true;
        return GetStringId(u"Switch on");
    }
    StringId objectName(bool flag) override { return flag ? StringId() : GetStringId(u"Lamp"); }
    PiGraAsset* highlightIcon() override { return icon; }
    bool highlightAnchor(int anchor, PixWobHighlightContext* context, Triple* point) override
    {
        PixWobHighlightDirection* d = context != nullptr ? context->direction() : nullptr;
        if (d == nullptr)
            return false;
        direction = d->highlightDirection();
        if (anchor != 0)
            return false;
        *point = Triple(1, 0, -10);
        return true;
    }
    PiGraAsset* icon = nullptr;
    Triple direction{0, 0, 0};
};

TEST_F(LabelHighlightDiscoveryTest, AWorldObjectsOwnAnchorAndIconAssetPlaceItsHighlight)
{
    PoGraAssetManager* assets = NewGraAssetManager();
    assets->setEventQueue(vq.queue());
    assets->setName(u"IGM");
    assets->setRunMode(RunModeOperating);
    PiGraAsset* icon = assets->manager()->newAsset(0, StringIdNull);
    icon->setSourceKind(GraAssetFromPixels);
    icon->makeUniqueName();
    icon->start();

    highlights->setCamera(Triple(0, 0, 0), FastOri::identity(), 90.0);
    Lamp lamp;
    lamp.icon = icon;
    highlights->addHighlight(&lamp, false, false);
    highlights->step();
    LabelObjectHighlights1::View v = highlights->view(&lamp);
    // Projected as the seat's world anchor is; the context reports the camera's viewing direction.
    ASSERT_TRUE(v.visible);
    EXPECT_NEAR(v.targetX, 0.55, 1e-6);
    EXPECT_NEAR(v.targetY, 0.375, 1e-6);
    EXPECT_NEAR(lamp.direction.x(), 0.0, 1e-12);
    EXPECT_NEAR(lamp.direction.y(), 0.0, 1e-12);
    EXPECT_NEAR(lamp.direction.z(), -1.0, 1e-12);
    // The asset has no pixels yet: no icon.
    EXPECT_EQ(v.iconSlot, LabelAtlasNoSlot);
    EXPECT_EQ(v.width, 93);

    // Once it has them, they take an atlas slot (30 pixels wide: the third column) and widen the
    // panel.
    LabelTestBlock square(30, 30, 0xFF00FF00u);
    icon->setGraster(&square.desc());
    highlights->step();
    v = highlights->view(&lamp);
    EXPECT_GE(v.iconSlot, 136);
    EXPECT_LT(v.iconSlot, 204);
    EXPECT_FALSE(v.flashing);
    EXPECT_EQ(v.width, 133);

    highlights->removeHighlight(&lamp);
    icon->release();
    assets->deleteMe();
}

TEST_F(LabelHighlightDiscoveryTest, FiveOffScreenHighlightsGetEdgeMarkersAndASixthNone)
{
    highlights->setCamera(Triple(0, 0, 0), FastOri::identity(), 90.0);
    std::vector<Seat*> behind;
    for (u64 i = 0; i < 6; ++i) {
        Seat& s = seat(100 + i, Triple(50, 0, 0));
        s.world[0] = true;
        s.worldAt[0] = Triple(0, 0, 5); // behind the camera, 5 m from the pilot
        s.edgeMarker = true;
        highlights->addHighlight(&s, false, false);
        behind.push_back(&s);
    }
    // Behind the camera but not asking for a marker, and asking but 9 m away: hidden.
    Seat& quiet = seat(110, Triple(50, 0, 0));
    quiet.world[0] = true;
    quiet.worldAt[0] = Triple(0, 0, 5);
    Seat& far = seat(111, Triple(50, 0, 0));
    far.world[0] = true;
    far.worldAt[0] = Triple(0, 0, 9);
    far.edgeMarker = true;
    highlights->addHighlight(&quiet, false, false);
    highlights->addHighlight(&far, false, false);
    highlights->step();

    // b = min(768 / 1024, 0.65) - 0.05
    const float xs[] = {0.5f, 0.4f, 0.6f, 0.3f, 0.7f};
    for (size_t i = 0; i < 5; ++i) {
        const LabelObjectHighlights1::View v = highlights->view(behind[i]);
        ASSERT_TRUE(v.visible) << i;
        EXPECT_FLOAT_EQ(v.targetX, xs[i]) << i;
        EXPECT_FLOAT_EQ(v.targetY, 0.6f) << i;
    }
    EXPECT_FALSE(highlights->view(behind[5]).visible);
    EXPECT_FALSE(highlights->view(&quiet).visible);
    EXPECT_FALSE(highlights->view(&far).visible);

    // A main menu bar of 300 pixels lowers the markers' line to 468 / 1024 - 0.05.
    highlights->onMenuLayout(300);
    highlights->step();
    EXPECT_NEAR(highlights->view(behind[0]).targetY, 468.0 / 1024.0 - 0.05, 1e-6);
}

// Screen anchors on a 1024 x 768 screen; the menu opens at once (expanded, not one-menu).
TEST_F(LabelHighlightDiscoveryTest, ThePanelHangsOnThePreferredSideUnlessItWouldLeaveTheScreen)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    struct Case
    {
        int y, referredY;
        bool below;
    };
    // Referred point above (or none): below is preferred; below it, above is.
    for (const Case c : {Case{400, 300, true}, Case{400, 500, false}, Case{700, 300, false}, Case{30, 500, true}}) {
        Seat& s = seat(100, Triple(50, 0, 0));
        s.screen[0] = s.screen[1] = true;
        s.screenAt[0][0] = 512;
        s.screenAt[0][1] = c.y;
        s.screenAt[1][0] = 512;
        s.screenAt[1][1] = c.referredY;
        highlights->addHighlight(&s, false, false);
        highlights->step();
        const LabelObjectHighlights1::View v = highlights->view(&s);
        ASSERT_TRUE(v.active) << c.y;
        ASSERT_FALSE(v.entries.empty()) << c.y;
        EXPECT_EQ(v.panelBelow, c.below) << c.y << " " << c.referredY;
        if (c.below)
            EXPECT_GT(v.entries.front().top, c.y);
        else
            EXPECT_LE(v.entries.back().top + v.entries.back().height, c.y);
        highlights->removeHighlight(&s);
    }
}

TEST_F(LabelHighlightDiscoveryTest, TheArrowPointsToTheReferredPoint)
{
    Seat& s = seat(100, Triple(50, 0, 0));
    s.screen[0] = true;
    s.screenAt[0][0] = 400;
    s.screenAt[0][1] = 300;
    highlights->addHighlight(&s, false, false);
    highlights->step();
    EXPECT_DOUBLE_EQ(highlights->view(&s).arrowAngle, -M_PI / 2);
    s.screen[1] = true;
    s.screenAt[1][0] = 500;
    s.screenAt[1][1] = 400;
    highlights->step();
    EXPECT_NEAR(highlights->view(&s).arrowAngle, M_PI / 4, 1e-6);
    s.screenAt[1][0] = 300;
    s.screenAt[1][1] = 300;
    highlights->step();
    EXPECT_NEAR(highlights->view(&s).arrowAngle, M_PI, 1e-6);
}

TEST_F(LabelHighlightDiscoveryTest, ABusyAvatarNearbyPutsUpItsTipUntilNoneIsLeft)
{
    Neighbour neighbour;
    place(neighbour);
    discoveryRound();
    EXPECT_TRUE(tags.tips.empty());

    neighbour.eyeMonitor = true;
    discoveryRound();
    discoveryRound();
    // Asked at every discovery; the queued tip keeps its key.
    EXPECT_EQ(tags.tips, (std::vector<std::string>{kBusyTip, kBusyTip}));

    neighbour.eyeMonitor = false;
    discoveryRound();
    discoveryRound();
    EXPECT_EQ(tags.tips, (std::vector<std::string>{kBusyTip, kBusyTip, "clear 1"}));

    // A tip seen as often as it may be gives no key, so there is nothing to clear.
    tags.tips.clear();
    tags.exhausted = true;
    neighbour.eyeMonitor = true;
    discoveryRound();
    neighbour.eyeMonitor = false;
    discoveryRound();
    EXPECT_EQ(tags.tips, std::vector<std::string>{kBusyTip});
    unplace(neighbour);
}

// A row of static data rewords the busy-avatar tip: the tip goes up with the row's text.
TEST_F(LabelHighlightDiscoveryTest, TheBusyTipReadsItsDataDrivenText)
{
    _dataDrivenSprintfHandle* text = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: A person with an eye monitor is busy and won't be able to see your chat balloons.", u"");
    const StringId before = text->formatString;
    LoadDataDrivenRow(text->portableId, u"Busy people cannot see your balloons.");
    // A manager made now formats the text when it first needs it.
    highlights = std::make_unique<LabelObjectHighlights1>();
    highlights->setEnvironment(env);
    highlights->start();
    highlights->setPilot(&pilot, 42);
    Neighbour neighbour;
    neighbour.eyeMonitor = true;
    place(neighbour);
    discoveryRound();
    text->formatString = before;
    EXPECT_EQ(tags.tips, std::vector<std::string>{"show Busy people cannot see your balloons."});
    unplace(neighbour);
}

// The seat's highlight stands 6 m ahead of the camera (within the 8 m shown), at pixel (512, 384);
// expanded without one-menu its menu is open, so every frame draws it.
TEST_F(LabelHighlightDiscoveryTest, TheArrowTipComesAfterTwoSecondsOfAutomaticHighlightsDrawnAndGoesWithAClick)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    Seat& s = seatInView(100, Triple(3.0, 0, 0), Triple(0, 0, -6));
    discoveryRound();
    ASSERT_TRUE(highlights->view(&s).visible);
    // The first frame draws it; the step after it starts the two seconds.
    frame();
    frame();
    vq.advance(1.5);
    frame();
    EXPECT_TRUE(tags.tips.empty());
    vq.advance(0.6);
    frame();
    frame();
    EXPECT_EQ(tags.tips, std::vector<std::string>{kArrowTip});

    rig.click(512, 384, 512, 384);
    EXPECT_EQ(tags.tips, (std::vector<std::string>{kArrowTip, "clear 1 counted"}));
}

TEST_F(LabelHighlightDiscoveryTest, TheArrowTipWaitsForAutomaticHighlightsDrawnWithoutABreak)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    Seat& s = seatInView(100, Triple(3.0, 0, 0), Triple(0, 0, -6));
    discoveryRound();
    frame();
    vq.advance(1.5);
    // Off the screen for a frame: the two seconds start again.
    s.worldAt[0] = Triple(0, 0, 6);
    frame();
    frame();
    s.worldAt[0] = Triple(0, 0, -6);
    frame();
    frame();
    vq.advance(1.5);
    frame();
    EXPECT_TRUE(tags.tips.empty());
    vq.advance(0.6);
    frame();
    EXPECT_EQ(tags.tips, std::vector<std::string>{kArrowTip});
}

// Shown on the screen but not drawn (menus only with Ctrl, no hint): no arrow tip.
TEST_F(LabelHighlightDiscoveryTest, AutomaticHighlightsShownButNotDrawnBringNoArrowTip)
{
    Seat& s = seatInView(100, Triple(3.0, 0, 0), Triple(0, 0, -6));
    discoveryRound();
    ASSERT_TRUE(highlights->view(&s).visible);
    for (int i = 0; i < 4; ++i) {
        frame();
        vq.advance(1.0);
    }
    EXPECT_FALSE(highlights->drawnAutomatic());
    EXPECT_TRUE(tags.tips.empty());
}

// A registered highlight in the world, 2 m in front of the pilot, with the proximity hints on.
TEST_F(LabelHighlightDiscoveryTest, AHintStaysSevenSecondsFadesOverThreeAndReturnsOnlyAfterLeaving)
{
    highlights->setHelperHighlight(1);
    Seat& s = seatInView(100, Triple(50, 0, 0), Triple(0, 0, -2));
    highlights->addHighlight(&s, false, false);
    auto settle = [&] {
        for (int i = 0; i < 8; ++i) // one menu rebuild
            highlights->step();
    };
    settle();
    LabelObjectHighlights1::View v = highlights->view(&s);
    ASSERT_TRUE(v.showsHint);
    ASSERT_GE(v.entries.size(), 2u);
    EXPECT_EQ(v.entries[1].text, GetStringId(u"Hold Ctrl to sit."));
    EXPECT_DOUBLE_EQ(v.panelAlpha, 136.0);
    vq.advance(7.0);
    EXPECT_DOUBLE_EQ(highlights->view(&s).panelAlpha, 136.0);
    vq.advance(1.5);
    EXPECT_NEAR(highlights->view(&s).panelAlpha, 68.0, 1e-9);
    vq.advance(1.6);
    EXPECT_EQ(highlights->view(&s).panelAlpha, -1.0);

    // 3.2 m away and back: still gone.
    s.worldAt[0] = Triple(0, 0, -3.2);
    settle();
    s.worldAt[0] = Triple(0, 0, -2);
    settle();
    EXPECT_EQ(highlights->view(&s).panelAlpha, -1.0);
    // Past 3.25 m the hint is disarmed; back within 2.25 m it shows again.
    s.worldAt[0] = Triple(0, 0, -3.5);
    settle();
    EXPECT_FALSE(highlights->view(&s).showsHint);
    s.worldAt[0] = Triple(0, 0, -2);
    settle();
    v = highlights->view(&s);
    EXPECT_TRUE(v.showsHint);
    EXPECT_DOUBLE_EQ(v.panelAlpha, 136.0);
}

TEST_F(LabelHighlightDiscoveryTest, AHintThatStaysDoesNotFade)
{
    highlights->setHelperHighlight(1);
    Seat& s = seatInView(100, Triple(50, 0, 0), Triple(0, 0, -2));
    s.stays = true;
    highlights->addHighlight(&s, false, false);
    for (int i = 0; i < 8; ++i)
        highlights->step();
    ASSERT_TRUE(highlights->view(&s).showsHint);
    vq.advance(60.0);
    EXPECT_DOUBLE_EQ(highlights->view(&s).panelAlpha, 136.0);
}

// On a 1024 x 768 screen, a highlight at pixel (512, 400).
TEST_F(LabelHighlightDiscoveryTest, AnIconTakesAnAtlasSlotAndWidensTheRingAndPanel)
{
    LabelTestBlock square(30, 30, 0xFF00FF00u), small(30, 20, 0xFFFF0000u);
    Seat& s = seat(100, Triple(50, 0, 0));
    s.screen[0] = true;
    s.screenAt[0][0] = 512;
    s.screenAt[0][1] = 400;
    highlights->addHighlight(&s, false, false);
    highlights->step();
    LabelObjectHighlights1::View v = highlights->view(&s);
    EXPECT_EQ(v.iconSlot, LabelAtlasNoSlot);
    EXPECT_EQ(v.width, 93);
    EXPECT_EQ(v.left, 512 - 46 - 1);
    // The plain ring's hot spot is 37 pixels square: 22 pixels right of the centre is outside.
    rig.pointAt(534, 400);
    EXPECT_FALSE(highlights->view(&s).marked);

    s.icon = &square.desc();
    s.flashes = true;
    highlights->step();
    v = highlights->view(&s);
    // 30 pixels wide: the third column's slots 136-203.
    EXPECT_GE(v.iconSlot, 136);
    EXPECT_LT(v.iconSlot, 204);
    EXPECT_TRUE(v.flashing);
    EXPECT_EQ(v.width, 133);
    EXPECT_EQ(v.left, 512 - 66);
    rig.pointAt(534, 400);
    EXPECT_TRUE(highlights->view(&s).marked);
    const int first = v.iconSlot;

    // Another image replaces the first: the first's run is freed before the new one is placed.
    s.icon = &small.desc();
    highlights->step();
    const int second = highlights->view(&s).iconSlot;
    EXPECT_EQ(second, first);
    // A removed highlight's run is free again for the next icon.
    highlights->removeHighlight(&s);
    Seat& other = seat(101, Triple(50, 0, 0));
    other.screen[0] = true;
    other.screenAt[0][0] = 200;
    other.screenAt[0][1] = 200;
    other.icon = &small.desc();
    highlights->addHighlight(&other, false, false);
    highlights->step();
    EXPECT_EQ(highlights->view(&other).iconSlot, second);
    highlights->removeHighlight(&other);
    highlights->removeHighlight(&s);
}

TEST_F(LabelHighlightDiscoveryTest, AHighlightShowsWhileWantedOrWhileItsIconFlashesUnexpanded)
{
    LabelTestBlock square(30, 30, 0xFF00FF00u);
    struct Case
    {
        bool expanded, wanted, icon, flashes, visible;
    };
    for (const Case c : {Case{false, true, false, false, true}, Case{false, false, false, false, false},
                         Case{false, false, true, false, false}, Case{false, false, true, true, true},
                         Case{true, false, true, true, false}, Case{true, true, false, false, true}}) {
        highlights->onMenuNotify(c.expanded);
        Seat& s = seat(100, Triple(50, 0, 0));
        s.screen[0] = true;
        s.screenAt[0][0] = 512;
        s.screenAt[0][1] = 400;
        s.icon = c.icon ? &square.desc() : nullptr;
        s.flashes = c.flashes;
        highlights->addHighlight(&s, false, false);
        highlights->step(); // the icon is taken
        s.wanted = c.wanted;
        highlights->step();
        EXPECT_EQ(highlights->view(&s).visible, c.visible)
            << c.expanded << c.wanted << c.icon << c.flashes;
        highlights->removeHighlight(&s);
    }
}

TEST_F(LabelHighlightDiscoveryTest, AnObjectTakingNoHintsGetsNone)
{
    highlights->setHelperHighlight(1);
    Seat& s = seatInView(100, Triple(50, 0, 0), Triple(0, 0, -2));
    s.hints = false;
    highlights->addHighlight(&s, false, false);
    for (int i = 0; i < 8; ++i)
        highlights->step();
    const LabelObjectHighlights1::View v = highlights->view(&s);
    EXPECT_FALSE(v.showsHint);
    EXPECT_EQ(v.entries.size(), 1u);
}

} // namespace

// The drawing: every drawn highlight as quads of one batch, in pixels of the 1024-pixel-wide
// screen, with colours as 0xAARRGGBB.
namespace {

struct DrawnQuad
{
    double x[4], y[4];
    float u0, v0;
    u32 argb;
};

std::vector<DrawnQuad> Drawn(const LabelHighlightBatch& batch)
{
    std::vector<DrawnQuad> out;
    const auto& v = batch.vertices();
    for (size_t q = 0; q + 3 < v.size(); q += 4) {
        DrawnQuad d{};
        for (int k = 0; k < 4; ++k) {
            d.x[k] = v[q + k].x * 1024.0;
            d.y[k] = v[q + k].y * 1024.0;
        }
        d.u0 = v[q].u;
        d.v0 = v[q].v;
        // The vertex holds 0xAABBGGRR.
        const u32 c = v[q].colour;
        d.argb = (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
        out.push_back(d);
    }
    return out;
}

constexpr u32 Argb(u32 alpha, u32 rgb)
{
    return alpha << 24 | rgb;
}

}  // namespace

// Expanded without one-menu, a highlight at pixel (512, 400) with one interaction: the panel's
// joint, middle and border, its title and interaction (the empty heading has no text), the ring
// and the arrow.
TEST_F(LabelHighlightDiscoveryTest, AnOpenMenuIsDrawnAsPanelEntriesRingAndArrow)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    for (const bool alternate : {false, true}) {
        Seat& s = seat(100, Triple(50, 0, 0));
        s.screen[0] = true;
        s.screenAt[0][0] = 512;
        s.screenAt[0][1] = 400;
        s.alternate = alternate;
        highlights->addHighlight(&s, false, false);
        highlights->step();
        highlights->render(nullptr, nullptr);
        const LabelObjectHighlights1::View v = highlights->view(&s);
        ASSERT_TRUE(v.active);
        ASSERT_EQ(v.entries.size(), 3u);
        const std::vector<DrawnQuad> q = Drawn(highlights->batch());
        ASSERT_EQ(q.size(), 7u) << alternate;
        const u32 panel = alternate ? 0x3333FF : 0xFFCC66;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(q[i].argb, Argb(255, panel)) << i;
        // The title is no interaction: black at the text alpha 0xDD. The interaction is the
        // selected entry (opaque white) or another one (black).
        EXPECT_EQ(q[3].argb, Argb(0xDD, 0x000000));
        EXPECT_EQ(q[4].argb, v.selected == 2 ? Argb(255, 0xFFFFFF) : Argb(0xDD, 0x000000));
        // Each entry is centred on the node, as wide as its atlas column, from its top down.
        for (int e = 0; e < 2; ++e) {
            const DrawnQuad& d = q[3 + e];
            EXPECT_NEAR((d.x[0] + d.x[1]) / 2.0, 512.0, 1e-3) << e;
            EXPECT_NEAR(d.y[0], v.entries[e == 0 ? 0 : 2].top, 1e-3) << e;
        }
        // The 25-pixel ring centred on the node, from its atlas rectangle (slot 201: x 226 + 1,
        // y 65 x 15 + 1), blue while active.
        const DrawnQuad& ring = q[5];
        EXPECT_NEAR(ring.x[0], 512 - 12.5, 1e-3);
        EXPECT_NEAR(ring.y[0], 400 - 12.5, 1e-3);
        EXPECT_NEAR(ring.x[2], 512 + 12.5, 1e-3);
        EXPECT_NEAR(ring.y[2], 400 + 12.5, 1e-3);
        EXPECT_FLOAT_EQ(ring.u0, 227.0f / 256.0f);
        EXPECT_FLOAT_EQ(ring.v0, 976.0f / 1024.0f);
        EXPECT_EQ(ring.argb, Argb(255, alternate ? 0x3333FF : 0x0099FF));
        // Without a second anchor the arrow angle is -pi/2: corners at pi/4 and then a quarter
        // turn back each, 6.5 pixels out across and 6 down.
        const DrawnQuad& arrow = q[6];
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 4; ++k) {
            const double a = pi / 4.0 - k * pi / 2.0;
            EXPECT_NEAR(arrow.x[k], 512 + 6.5 * std::cos(a), 1e-3) << k;
            EXPECT_NEAR(arrow.y[k], 400 + 6.0 * std::sin(a), 1e-3) << k;
        }
        EXPECT_EQ(arrow.argb, Argb(255, alternate ? 0x3333FF : 0x0099FF));
        highlights->removeHighlight(&s);
        unplace(s);
    }
}

// A hint 2 m ahead: steady at 136 for 7 s, then fading over 3 s; the ring and the texts follow
// the panel's alpha against "objectHighlightsAlpha".
TEST_F(LabelHighlightDiscoveryTest, AHintIsDrawnWithItsFadingAlpha)
{
    struct Case
    {
        double ordinary;
        double after;
        bool drawn;
        u32 panel, ring, text;
    };
    const Case cases[] = {
        {255.0, 0.0, true, 136, 136, 117},  // 136 x 0xDD / 255 = 117.9
        {255.0, 8.5, true, 68, 68, 58},     // half faded: 68 x 0xDD / 255 = 58.9
        {200.0, 0.0, true, 136, 173, 150},  // 136 x 255 / 200 = 173.4, 136 x 0xDD / 200 = 150.3
        {255.0, 10.1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        env->setDoubleVariable(StringId(u"objectHighlightsAlpha"), c.ordinary, true);
        highlights->setHelperHighlight(1);
        Seat& s = seatInView(100, Triple(50, 0, 0), Triple(0, 0, -2));
        highlights->addHighlight(&s, false, false);
        for (int i = 0; i < 8; ++i)
            highlights->step();
        ASSERT_TRUE(highlights->view(&s).showsHint);
        vq.advance(c.after);
        highlights->render(nullptr, nullptr);
        const std::vector<DrawnQuad> q = Drawn(highlights->batch());
        if (!c.drawn) {
            EXPECT_TRUE(q.empty()) << c.after;
        } else {
            // Panel (3), title and hint (2; the two further lines are empty), ring, arrow.
            ASSERT_EQ(q.size(), 7u) << c.after;
            EXPECT_EQ(q[0].argb, Argb(c.panel, 0xFFCC66)) << c.after;
            EXPECT_EQ(q[3].argb, Argb(c.text, 0x000000)) << c.after;
            EXPECT_EQ(q[4].argb, Argb(c.text, 0x000000)) << c.after;
            EXPECT_EQ(q[5].argb, Argb(c.ring, 0x0099FF)) << c.after;
            EXPECT_EQ(q[6].argb, Argb(c.ring, 0x0099FF)) << c.after;
        }
        highlights->removeHighlight(&s);
        unplace(s);
    }
}

// A node is left out when the vertices used + 20 + 4 per entry would reach 1,024. With 14
// interactions a menu has 16 entries: it needs 84 and draws 80 (its empty heading has no quad), so
// twelve fit and the thirteenth is left out. With one interaction it needs 32 and draws 28:
// thirty-six fit (35 x 28 + 32 = 1,012) and the thirty-seventh is left out.
TEST_F(LabelHighlightDiscoveryTest, AMenuThatWouldFillTheBatchIsNotDrawn)
{
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    struct Case
    {
        int interactions, seats, used;
    };
    for (const Case c : {Case{14, 12, 12 * 80}, Case{14, 13, 12 * 80}, Case{1, 36, 36 * 28}, Case{1, 37, 36 * 28}}) {
        std::vector<Seat*> all;
        for (int i = 0; i < c.seats; ++i) {
            Seat& s = seat(200 + static_cast<u64>(i), Triple(50, 0, 0));
            s.interactions = c.interactions;
            s.screen[0] = true;
            s.screenAt[0][0] = 15 + 27 * i;
            s.screenAt[0][1] = 300;
            highlights->addHighlight(&s, false, false);
            all.push_back(&s);
        }
        highlights->step();
        highlights->render(nullptr, nullptr);
        for (Seat* s : all)
            ASSERT_EQ(highlights->view(s).entries.size(), static_cast<size_t>(c.interactions + 2));
        EXPECT_EQ(highlights->batch().used(), c.used) << c.interactions << " x " << c.seats;
        for (Seat* s : all) {
            highlights->removeHighlight(s);
            unplace(*s);
        }
    }
}

// A flashing icon: opaque blue for four steps, then opaque in its normal (orange) colour.
TEST_F(LabelHighlightDiscoveryTest, AFlashingIconAlternatesEveryFourSteps)
{
    LabelTestBlock square(30, 30, 0xFF00FF00u);
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    Seat& s = seat(100, Triple(50, 0, 0));
    s.screen[0] = true;
    s.screenAt[0][0] = 512;
    s.screenAt[0][1] = 400;
    s.icon = &square.desc();
    highlights->addHighlight(&s, false, false);
    std::vector<u32> colours;
    for (int i = 0; i < 8; ++i) {
        highlights->step();
        highlights->render(nullptr, nullptr);
        const std::vector<DrawnQuad> q = Drawn(highlights->batch());
        ASSERT_FALSE(q.empty());
        colours.push_back(q.back().argb);
    }
    // Not flashing: the icon takes the ring's colour (active: blue), 30 pixels centred.
    const DrawnQuad icon = Drawn(highlights->batch()).back();
    EXPECT_EQ(icon.argb, Argb(255, 0x0099FF));
    EXPECT_NEAR(icon.x[0], 512 - 15, 1e-3);
    EXPECT_NEAR(icon.x[2], 512 + 15, 1e-3);
    s.flashes = true;
    colours.clear();
    for (int i = 0; i < 8; ++i) {
        highlights->step();
        highlights->render(nullptr, nullptr);
        colours.push_back(Drawn(highlights->batch()).back().argb);
    }
    EXPECT_EQ(std::count(colours.begin(), colours.end(), Argb(255, 0x0099FF)), 4);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), Argb(255, 0xFFCC66)), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(colours[static_cast<size_t>(i)], colours[static_cast<size_t>(i + 4)]) << i;
    int changes = 0;
    for (int i = 0; i < 8; ++i)
        changes += colours[static_cast<size_t>(i)] != colours[static_cast<size_t>((i + 1) % 8)] ? 1 : 0;
    EXPECT_EQ(changes, 2);
}

// A near-pointer hint (not active) at the screen's centre (512, 384) is drawn only while the
// pointer lies within 0.09 of the screen width (92.16 pixels).
TEST_F(LabelHighlightDiscoveryTest, ANearPointerHighlightIsDrawnOnlyCloseToThePointer)
{
    highlights->setHelperHighlight(1);
    Seat& s = seatInView(100, Triple(50, 0, 0), Triple(0, 0, -2));
    s.nearThePointer = true;
    s.stays = true;
    highlights->addHighlight(&s, false, false);
    for (int i = 0; i < 8; ++i)
        highlights->step();
    ASSERT_TRUE(highlights->view(&s).showsHint);
    ASSERT_FALSE(highlights->view(&s).active);
    highlights->render(nullptr, nullptr);
    EXPECT_EQ(highlights->batch().used(), 0) << "no pointer yet";
    struct Case
    {
        int x, y;
        bool drawn;
    };
    for (const Case c : {Case{512 + 90, 384, true}, Case{512 + 95, 384, false}, Case{512 + 65, 384 + 65, true},
                         Case{512 - 66, 384 - 66, false}, Case{512, 384, true}}) {
        highlights->onPointerMoved(c.x, c.y);
        highlights->render(nullptr, nullptr);
        EXPECT_EQ(highlights->batch().used() > 0, c.drawn) << c.x << "," << c.y;
    }
}

// The kit in the pilot's hands: its interactions while a piece is placed, its entries of the
// This Place menu and what choosing them does, on a recording menu tree and on the real menus.
#include "GameKitMenuTestSupport.h"
#include "GameKitRequestsFixture.h"

#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraPixels.h"
#include "Gui/ImageCompare.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "HostApi/PixObjectHighlighter.h"
#include "Places/ThisPlaceManager.h"
#include "RecordingMessageBar.h"
#include "Roviv/RovivSingleBall.h"

#include <algorithm>

namespace {

// Differs from 4660, the id this kit writes into decoratorMode and puts in front of its log lines.
constexpr u64 kOtherKit = 999;

// The kit script's additions: pieces with display names and free stock (a count of 0 is
// unlimited), one of them a lab-only "nobject", two with the same display name, one without
// free stock.
constexpr const char* kMenuClasses =
    "PIECE_CLASSES.urn = { id = 'urn', layoutClass = 'vase', name = 'Urn', pobList = { { poid = 0, count = 3 } } }\n"
    "PIECE_CLASSES.urn2 = { id = 'urn2', layoutClass = 'vase', name = 'Urn', pobList = { { poid = 0, count = 1 } } }\n"
    "PIECE_CLASSES.amph = { id = 'amph', layoutClass = 'vase', name = 'Amphora', pobList = { { poid = 0, count = 0 } } }\n"
    "PIECE_CLASSES.bowl = { id = 'bowl', layoutClass = 'vase', name = 'Bowl', pobList = { { poid = 5, count = 1 } } }\n"
    "PIECE_CLASSES.probe = { id = 'probe', layoutClass = 'nobject', name = 'Probe', pobList = { { poid = 0, count = 1 } } }\n"
    "PIECE_CLASSES.mat = { id = 'mat', layoutClass = 'rug', name = 'Mat', pobList = { { poid = 0, count = 1 } } }\n"
    "PIECE_CLASSES.desk = { id = 'desk', layoutClass = 'table', name = 'Desk', pobList = { { poid = 0, count = 1 } } }\n"
    "LAYOUT_DESCRIPTORS.nobject = { droppable = 1, name = 'Object', pluralName = 'Objects' }\n"
    "KIT_CONTENTS = { { 'urn' }, { 'urn2' }, { 'amph' }, { 'bowl' }, { 'probe' }, { 'mat' }, { 'desk' }, { 5 }, 'junk' }\n";

// One of the pilot's items as the ePob manager lists it.
PobExtensionDescriptor Item(const char16_t* pieceClass, const char16_t* layoutClass, const char16_t* name)
{
    // Only these three fields are filled in and the others keep their defaults, so the item names
    // a kind of piece without giving any stock of it.
    PobExtensionDescriptor d;
    d.id = pieceClass;
    d.layoutClass = layoutClass;
    d.name = name;
    return d;
}

// Puts a recording This-Place manager, a pilot tracker, a compass and a message recorder into the
// clone's environment, then restarts the clone so that it finds them. Tests build the kit's
// entries into a recording tree, choose among them by id, and look at the events the clone sends
// or at the menu itself. Requests start on the clone; steps carry them to the source of truth and
// the results back.
class GameKitThisPlaceMenuTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        // The base builds the kits and their environments, which everything below fills in.
        GameKitDropRequestsTest::SetUp();
        // Both kits and the tracker below put the pilot at the same point, which is also where
        // vaseFollowing starts its piece.
        kits.sob.positions[kPilot] = Triple(14, 0, 23);
        kits.clone.positions[kPilot] = Triple(14, 0, 23);
        kits.clone.pilotIn = true;
        PixEnvironment* env = kits.clone.env;
        SetThisPlaceManager(env, placesForKit());
        SetSysMesgSender(env, &messages);
        env->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker));
        env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass_));
        tracker.place(kPilot, Triple(14, 0, 23), 0.0);
        menuPlaces.zone = &zone;
        // The additions follow the fixture script's text, so their assignments run after its own
        // and KIT_CONTENTS is replaced as a whole. The two options at 0 leave the Gear and Layout
        // Options menus enabled. The text has to be in place before scriptLoaded.
        assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") + kMenuClasses +
                                            "GameKitOptionDisableGearMenu = 0\nGameKitOptionDisableLayoutMenu = 0\n");
        // The kit registers with the This-Place manager it finds when it starts operating.
        clone()->setRunMode(RunModeFrozen);
        clone()->setRunMode(RunModeOperating);
        scriptLoaded();
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the environment must not keep pointing at
        // it.
        SetSysMesgSender(kits.clone.env, nullptr);
        GameKitDropRequestsTest::TearDown();
    }
    // The This-Place manager the clone registers with.
    virtual PixThisPlaceManager* placesForKit() { return &menuPlaces; }
    // The clone's entries in a fresh top menu.
    TreeMenu& build(bool chosen = true)
    {
        // The menus are kept until the test ends because the kit remembers the submenus it filled.
        // Each is held by pointer, so a reference returned earlier stays valid when the vector
        // grows.
        menus.push_back(std::make_unique<TreeMenu>(&ids));
        clone()->addThisPlaceMenuItems(menus.back().get(), &zone, chosen);
        return *menus.back();
    }
    void choose(PixGuiMenu* menu, u32 id)
    {
        // An id of 0 means the entry was not found. A fatal failure here leaves only this helper,
        // and the calling test goes on.
        ASSERT_NE(id, 0u);
        clone()->activateChoice(menu, id);
    }
    // A vase of the pilot's item follows the pilot on its clone.
    void vaseFollowing()
    {
        // Afterwards the source of truth is in the placement and the clone has the piece selected.
        // The request has to travel to the source of truth and its result back to the clone, so
        // the states are checked only after the loop of steps.
        ASSERT_TRUE(clone()->dropPieceCommon(Triple(14, 0, 23), 0.0, u"vase", u"pieces/vase.zs", kItem, false, 1, u"",
                                             false));
        for (int i = 0; i < 200; ++i) {
            steps(1);
            local.settle();
        }
        ASSERT_EQ(sob()->placeState(), 6u);
        // A selected slot of 255 stands for none.
        ASSERT_NE(clone()->selectedSlot(), 255u) << "the clone shows the piece under placement";
    }
    size_t count(const TreeMenu& m, const std::u16string& text)
    {
        // Whole texts are compared, so "Gear" does not count "Gear (loading...)".
        const std::vector<std::u16string> t = m.texts();
        return static_cast<size_t>(std::count(t.begin(), t.end(), text));
    }

    MenuPlaces menuPlaces;
    PilotTracker tracker;
    RecordingSysMesgs messages;
    // A second zone that is not the kit's, for showing that the kit keeps its entries and messages
    // to its own.
    TestActivityZone otherZone;
    u32 ids = 0;
    std::vector<std::unique_ptr<TreeMenu>> menus;

private:
    // A level ground: up is y everywhere.
    class LevelCompass final : public PixRovivCompass
    {
    public:
        // With up along y everywhere the ground frame agrees with the world axes, so headings can
        // be read without conversion.
        Triple* upAt(Triple* out, const Triple&, s64) override
        {
            out->set(0, 1, 0);
            return out;
        }
    };
    LevelCompass compass_;
};

// Interactions.

TEST_F(GameKitThisPlaceMenuTest, TheInteractionStateFollowsSuspensionAndThePlacement)
{
    PiWobInteractable* face = static_cast<PiWobInteractable*>(
        clone()->queryInterface(InterfaceStringId<PiWobInteractable>(), 0));
    // The query returns an untyped pointer. Comparing it with a properly converted one proves that
    // it points to this interface's part of the object and not merely to the object's start.
    ASSERT_EQ(face, static_cast<PiWobInteractable*>(clone()));
    EXPECT_EQ(face->numInteractions(nullptr), 0) << "a suspended kit offers none";
    clone()->setKitSuspended(false);
    // Suspension is checked before the selection: the same empty kit offers 0 while suspended and
    // 1 afterwards.
    EXPECT_EQ(face->numInteractions(nullptr), 1) << "nothing selected";
    bool shown = false;
    // The meaning of a kind depends on the placement. With nothing selected kind 2 is "decorate";
    // in the table below, with a piece in hand, the same kind is "Put Away".
    EXPECT_EQ(GameKitText(face->interaction(2, nullptr, &shown)), u"decorate");
    EXPECT_TRUE(shown);
    EXPECT_FALSE(face->executeNthInteraction(1, nullptr)) << "nothing to place";
    char name[16];
    EXPECT_STREQ(face->interactableName(name, sizeof name), "GameKit");

    vaseFollowing();
    EXPECT_EQ(face->numInteractions(nullptr), 3) << "before Place Here";
    // Kinds 0 and 7 share a name but only 7 is shown, so both the name and the flag need checking.
    const struct
    {
        int kind;
        const char16_t* name;
        bool shown;
    } kinds[] = {{0, u"decorate", false}, {1, u"Place Here", true}, {2, u"Put Away", true},
                 {3, u"Put Back", true},  {7, u"decorate", true}};
    for (const auto& k : kinds) {
        EXPECT_EQ(GameKitText(face->interaction(k.kind, nullptr, &shown)), k.name) << k.kind;
        EXPECT_EQ(shown, k.shown) << k.kind;
    }
    // This is the display name, with its capital, and not the layout class "vase" the piece was
    // dropped with.
    EXPECT_EQ(clone()->interactionText(0), u"Vase");
    Triple at;
    EXPECT_TRUE(clone()->interactionPosition(&at));

    // Events are counted from here because the placement itself has already sent some.
    const size_t before = kits.clone.events.records.size();
    EXPECT_TRUE(face->executeNthInteraction(1, nullptr));
    EXPECT_EQ(face->numInteractions(nullptr), 4) << "after Place Here";
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);
    // The subcode tells the requests apart: in these tests 0 starts a placement, 1 drops, 2 picks
    // up or puts away, and 3 puts back.
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.subcode, 1u) << "dropped where the pilot stands";
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.piecePoid, kItem);
    // No step has run since the first call, so the source of truth can't have answered yet. The
    // clone itself must remember that it has asked, or a second press would send a second drop.
    EXPECT_FALSE(face->executeNthInteraction(1, nullptr)) << "once per placement";
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);

    clone()->cancelPlacement();
    EXPECT_EQ(face->numInteractions(nullptr), 1) << "the placement ended";
}

TEST_F(GameKitThisPlaceMenuTest, NamedInteractionsAreRefusedWithALogLine)
{
    // Captures from its creation on, so it has to stand before the call whose line is expected.
    TestLogCapture log;
    EXPECT_FALSE(clone()->executeNamedInteraction(GetStringId(u"Place Here"), nullptr));
    EXPECT_TRUE(log.contains("4660 GameKitFramework1::executeNamedInteraction does not take interaction Place Here"));
}

// Both halves use the same piece. No step runs between them, so the first request is never carried
// out and the piece is still selected when the logic forbids picking up.
TEST_F(GameKitThisPlaceMenuTest, PutAwayAsksForThePickUpUnlessTheLogicBlocksIt)
{
    clone()->setKitSuspended(false);
    vaseFollowing();
    const u32 slot = clone()->selectedSlot();
    size_t before = kits.clone.events.records.size();
    EXPECT_TRUE(clone()->executeNthInteraction(2, nullptr));
    EXPECT_EQ(kits.clone.events.records.size(), before + 1) << "the pick-up request";

    forbidPickUps(clone());
    // If the selection were gone, the refusal below would prove nothing about the logic's veto.
    ASSERT_EQ(clone()->selectedSlot(), slot);
    before = kits.clone.events.records.size();
    EXPECT_FALSE(clone()->executeNthInteraction(2, nullptr));
    EXPECT_EQ(kits.clone.events.records.size(), before) << "nothing sent";
}

// The highlighter must be in the environment before the kit leaves suspension, since that is when
// the kit registers. Both pointers are compared with the interface face because the highlighter
// takes untyped pointers.
TEST_F(GameKitThisPlaceMenuTest, TheHighlighterHoldsTheInteractionFace)
{
    struct Highlighter final : PixObjectHighlighter
    {
        void registerInteractable(void* i, u64) override { registered = i; }
        void unregisterInteractable(void* i) override { unregistered = i; }
        void* registered = nullptr;
        void* unregistered = nullptr;
    } highlighter;
    kits.clone.env->setVariable(GetStringId(u"labelObjectHighlights"), static_cast<PixObjectHighlighter*>(&highlighter));
    clone()->setKitSuspended(false);
    void* face = clone()->queryInterface(InterfaceStringId<PiWobInteractable>(), 0);
    EXPECT_EQ(highlighter.registered, face);
    clone()->setKitSuspended(true);
    EXPECT_EQ(highlighter.unregistered, face);
}

// This Place entries.

TEST_F(GameKitThisPlaceMenuTest, TheKitRegistersAtPriorityFiveAndClaimsItsOwnZoneFirst)
{
    // SetUp stopped and restarted the clone, so a count of one also shows that the restart did not
    // leave a second registration behind.
    ASSERT_EQ(menuPlaces.users.size(), 1u);
    EXPECT_EQ(menuPlaces.users[0], static_cast<PixThisPlaceUser*>(clone()));
    EXPECT_EQ(menuPlaces.priorities[0], 5);
    // Starts as false so that the true expected next can only come from the call. The second call
    // then has to turn it back.
    bool first = false;
    EXPECT_TRUE(clone()->claimsThisPlace(&first));
    EXPECT_TRUE(first);
    // The kit keeps its claim while the manager shows another zone, but no longer asks to come
    // first.
    menuPlaces.zone = &otherZone;
    EXPECT_TRUE(clone()->claimsThisPlace(&first));
    EXPECT_FALSE(first);
    clone()->setRunMode(RunModeFrozen);
    EXPECT_TRUE(menuPlaces.users.empty()) << "a kit that stops operating leaves the manager";
}

TEST_F(GameKitThisPlaceMenuTest, FindingItsZoneRebuildsTheMenuOnce)
{
    // The one rebuild happened during SetUp. The hundred steps after it show that looking for the
    // zone again does not rebuild while the answer is the same.
    EXPECT_EQ(menuPlaces.rebuilds, 1) << "the kit found its zone while the pilot is in it";
    steps(100);
    EXPECT_EQ(menuPlaces.rebuilds, 1) << "the zone did not change";
}

// A message for the pilot shows only on a clone whose pilot is in the kit's zone while the This
// Place manager shows that zone.
TEST_F(GameKitThisPlaceMenuTest, APilotMessageShowsOnlyWhereThePilotSeesTheKitsZone)
{
    // Drops whatever SetUp may have caused, so that the list compared below holds this message
    // alone.
    messages.texts.clear();
    clone()->gameKitFramework()->showPilotMessage(u"Went through wrong gate.");
    EXPECT_EQ(messages.texts, std::vector<std::string>{"42 2 Went through wrong gate."});
    EXPECT_EQ(clone()->gameKitFramework()->sysMesgSender(), static_cast<PixSysMesgSender*>(&messages));

    // From here each case breaks one condition and restores it before the next: first the zone
    // shown, then the pilot's presence, last the side the kit runs on. One check at the end covers
    // all three.
    messages.texts.clear();
    menuPlaces.zone = &otherZone;
    clone()->gameKitFramework()->showPilotMessage(u"shown elsewhere");
    menuPlaces.zone = &zone;
    kits.clone.pilotIn = false;
    clone()->gameKitFramework()->showPilotMessage(u"pilot away");
    kits.clone.pilotIn = true;
    // The source of truth gets a sender and a present pilot, so that neither can be the reason for
    // its silence.
    SetSysMesgSender(kits.sob.env, &messages);
    kits.sob.pilotIn = true;
    sob()->gameKitFramework()->showPilotMessage(u"on the source of truth");
    SetSysMesgSender(kits.sob.env, nullptr);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(GameKitThisPlaceMenuTest, EntriesDependOnZoneChoiceAndManipulation)
{
    // Type 15 makes the zone a lab zone and adds the administrator entries, but only when the
    // place is chosen. An owner other than the pilot takes away everything, even in a lab zone.
    const struct
    {
        const char* name;
        int zoneType;
        bool chosen;
        u64 owner;
        std::vector<std::u16string> entries;
    } cases[] = {
        {"home zone", 0, true, kPilot, {u"Show Decorate Tags", u"Gear", u"Layout Options"}},
        {"lab zone",
         15,
         true,
         kPilot,
         {u"Reload All Assets", u"Reset All Overrides", u"Turn Roviv On", u"Show Decorate Tags", u"Gear",
          u"Layout Options"}},
        {"not chosen", 15, false, kPilot, {u"Gear", u"Layout Options"}},
        {"may not manipulate", 15, true, 7, {}},
    };
    for (const auto& c : cases) {
        zone.type = c.zoneType;
        zone.owner = c.owner;
        TreeMenu& menu = build(c.chosen);
        // Compares the order as well as the texts.
        EXPECT_EQ(menu.texts(), c.entries) << c.name;
        // Holds for the case without entries too: the flag says that the kit was asked, not that
        // it added something.
        EXPECT_TRUE(clone()->menuBuilt()) << c.name;
    }
    zone.owner = kPilot;
    TreeMenu other;
    clone()->addThisPlaceMenuItems(&other, &otherZone, true);
    EXPECT_TRUE(other.entries.empty()) << "another zone gets no entries";
    // The zone is remembered even though it was refused.
    EXPECT_EQ(clone()->menuZone(), &otherZone);
}

TEST_F(GameKitThisPlaceMenuTest, BuildingTwiceAddsTheAdministratorAndDecorateEntriesOnce)
{
    zone.type = 15;
    TreeMenu menu(&ids);
    // The same menu is filled twice on purpose. Entries that are already there must be recognised,
    // or the pilot would see them doubled.
    clone()->addThisPlaceMenuItems(&menu, &zone, true);
    clone()->addThisPlaceMenuItems(&menu, &zone, true);
    for (const char16_t* text : {u"Reload All Assets", u"Reset All Overrides", u"Turn Roviv On", u"Show Decorate Tags"})
        EXPECT_EQ(count(menu, text), 1u) << Narrow(text);
    // Both labels are chosen from the environment's integers while a menu is built, so the change
    // shows in a fresh menu. The decorating kit is named by its id, which is why 4660 means this
    // one.
    kits.clone.env->setIntegerVariable(GetStringId(u"decoratorMode"), 4660);
    kits.clone.env->setIntegerVariable(GetStringId(u"labZoneRovivOn"), 1);
    TreeMenu& fresh = build();
    EXPECT_EQ(count(fresh, u"Hide Decorate Tags"), 1u) << "the pilot decorates this kit";
    EXPECT_EQ(count(fresh, u"Turn Roviv Off"), 1u);
}

TEST_F(GameKitThisPlaceMenuTest, GearShowsTheDropLimitAndWaitsForTheInventory)
{
    TreeMenu& menu = build();
    TreeMenu::Entry* gear = menu.find(u"Gear");
    ASSERT_NE(gear, nullptr);
    // The full limit of 50, as nothing is deployed yet.
    EXPECT_EQ(gear->status, u"Drop limit: 50");
    EXPECT_FALSE(gear->greyed);
    EXPECT_EQ(gear->options[0], 0);
    EXPECT_EQ(gear->options[1], 3);
    EXPECT_EQ(gear->options[2], 0);
    // The submenu reports to the manager's menu user and not to the kit directly; the manager
    // passes its notices on.
    ASSERT_EQ(gear->submenu->users.size(), 1u);
    EXPECT_EQ(gear->submenu->users[0], static_cast<PixGuiMenuUser*>(&menuPlaces)) << "the manager's menu user";

    // A layout kit without its nodes may drop nothing.
    sob()->records().std.useLayout = 1;
    // The change is made on the source of truth, and the steps that follow give the clone time to
    // receive it before its script is loaded again.
    sob()->records().flagStd(true, sob());
    steps(3);
    scriptLoaded();
    // While the inventory is not synchronised the entry has another text, so it must be looked up
    // by the full "Gear (loading...)".
    epob.synced = false;
    TreeMenu& waiting = build();
    ASSERT_NE(waiting.find(u"Gear (loading...)"), nullptr);
    EXPECT_EQ(waiting.find(u"Gear (loading...)")->status, u"Drop limit: 0");
    EXPECT_TRUE(waiting.find(u"Gear (loading...)")->greyed) << "greyed, still there";
}

// The menu on screen follows the pieces: the drop limit left, and the layout choices that need a
// deployed piece greyed while there is none.
TEST_F(GameKitThisPlaceMenuTest, TheShownMenuFollowsTheDropLimitAndTheDeployedPieces)
{
    TreeMenu& menu = build();
    // Marks the menu as the one on screen. The drop limit is refreshed only there.
    menuPlaces.shown = &menu;
    TreeMenu* layout = menu.sub(u"Layout Options");
    ASSERT_NE(layout, nullptr);
    place(0, u"vase", Triple(1, 0, 1));
    steps(3);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 1u);
    // One piece out of 50 is deployed, which leaves 49.
    EXPECT_EQ(menu.find(u"Gear")->status, u"Drop limit: 49");
    EXPECT_FALSE(layout->find(u"Clear Layout")->greyed);
    EXPECT_FALSE(layout->find(u"Freeze Layout")->greyed);

    // Component 16 is slot 0, where the vase was just placed.
    sob()->pickUpComponent(16);
    steps(3);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 0u);
    EXPECT_EQ(menu.find(u"Gear")->status, u"Drop limit: 50");
    EXPECT_TRUE(layout->find(u"Clear Layout")->greyed) << "nothing to clear";
    EXPECT_TRUE(layout->find(u"Freeze Layout")->greyed);
    // This choice stays available with no piece deployed, unlike the two above.
    EXPECT_FALSE(layout->find(u"Remove Foreign Objects")->greyed);

    // A menu no longer on screen keeps its drop limit; its layout choices still follow.
    menuPlaces.shown = nullptr;
    place(0, u"vase", Triple(1, 0, 1));
    steps(3);
    // One vase is deployed again, so a refreshed entry would read 49. The old 50 shows that the
    // kit left it alone.
    EXPECT_EQ(menu.find(u"Gear")->status, u"Drop limit: 50");
    EXPECT_FALSE(layout->find(u"Clear Layout")->greyed);
    // A pilot gone from the zone refreshes nothing.
    menuPlaces.shown = &menu;
    kits.clone.pilotIn = false;
    // The new vase goes in before the old one leaves, so one stays deployed at the end. The true
    // limit is then 49, and the unchanged 50 below proves that nothing was refreshed.
    place(1, u"vase", Triple(2, 0, 1));
    sob()->pickUpComponent(16);
    steps(3);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 1u);
    EXPECT_EQ(menu.find(u"Gear")->status, u"Drop limit: 50");
}

// The pilot's pose with an offset turned by the avatar; the heading is the avatar's in the
// compass's ground frame at the new position.
TEST_F(GameKitThisPlaceMenuTest, ThePilotsPoseTurnsTheOffsetAndReadsTheHeadingInTheGroundFrame)
{
    Triple at;
    FastOri o;
    double heading = 0;
    tracker.place(kPilot, Triple(14, 0, 23), 90.0);
    // Forward is -z, so the offset (0, 0, -2) lies two ahead of the pilot. A quarter turn points
    // it along -x, and 14 - 2 gives the 12 expected below.
    ASSERT_TRUE(clone()->pilotRelativePose(Triple(0, 0, -2), &at, &o, &heading));
    // Facing -x after a quarter turn: two ahead is (12, 0, 23).
    EXPECT_NEAR(at.x(), 12, 1e-5);
    EXPECT_NEAR(at.z(), 23, 1e-5);
    EXPECT_NEAR(heading, 90, 1e-3);

    // On a round world at (6000000, 0, 0) the ground frame has right -z, up +x and back -y; an avatar
    // standing in it, turned 30 degrees, has heading 30 there whatever its heading in world axes.
    class PlanetCompass final : public PixRovivCompass
    {
    public:
        Triple* upAt(Triple* out, const Triple& position, s64) override
        {
            *out = position;
            // On a round world up points away from the centre: (6000000, 0, 0) becomes (1, 0, 0).
            out->normalize();
            return out;
        }
    } planet;
    kits.clone.env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&planet));
    FastOri frame;
    // The three axes must form a right-handed frame: right (0, 0, -1) crossed with up (1, 0, 0)
    // gives backward (0, -1, 0).
    frame.setRightUpBackward(Triple(0, 0, -1), Triple(1, 0, 0), Triple(0, -1, 0));
    FastOri yaw = FastOri::identity();
    yaw.setHpr(30, 0, 0);
    // Sets the position together with a plain heading. The orientation is overwritten on the next
    // line, so the two must stay in this order.
    tracker.place(kPilot, Triple(6000000, 0, 0), 0.0);
    FastOri::apply(yaw, frame, &tracker.pilot.ori);
    ASSERT_TRUE(clone()->pilotRelativePose(Triple(0, 0, 0), &at, &o, &heading));
    EXPECT_NEAR(heading, 30, 1e-3);
    // Tests the failure without a compass and also takes the local `planet` out of the environment
    // before it goes out of scope.
    kits.clone.env->setVariable(RovivCompassEnvName, nullptr);
    EXPECT_FALSE(clone()->pilotRelativePose(Triple(0, 0, 0), &at, &o, &heading)) << "no compass";
}

// Asking for a pick-up refreshes the shown drop limit at once.
TEST_F(GameKitThisPlaceMenuTest, APickUpRequestRefreshesTheShownDropLimit)
{
    TreeMenu& menu = build();
    menuPlaces.shown = &menu;
    place(0, u"vase", Triple(1, 0, 1));
    steps(3);
    // The entry already reads 49 after the steps, so a refresh would not show. The planted text
    // makes it visible.
    menu.find(u"Gear")->status = u"stale";
    const size_t before = kits.clone.events.records.size();
    clone()->requestPickUp(GameKitFirstPieceBlockId);
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);
    // The limit is still 49 and not 50, because the vase stays deployed until the source of truth
    // carries out the request.
    EXPECT_EQ(menu.find(u"Gear")->status, u"Drop limit: 49") << "before the source of truth has answered";
}

TEST_F(GameKitThisPlaceMenuTest, GearGroupsPiecesByLayoutClassWithTheirThreeChoices)
{
    // Each item tests a rule: the stool repeats the name "Urn", the jar is new, the lab kit
    // belongs to lab zones, and the bench has a layout class that gets no group.
    epob.kitContents = {Item(u"stool", u"vase", u"Urn"), Item(u"jar", u"vase", u"Jar"),
                        Item(u"lab", u"nobject", u"Lab Kit"), Item(u"bench", u"chair", u"Bench")};
    TestLogCapture log;
    TreeMenu& menu = build();
    TreeMenu* gear = menu.sub(u"Gear");
    ASSERT_NE(gear, nullptr);
    // The recording tree keeps entries in the order they were added. The real menus show the same
    // groups sorted by name.
    EXPECT_EQ(gear->texts(), (std::vector<std::u16string>{u"Vases", u"Rugs"}))
        << "droppable layout classes only; no free stock, no entry";
    TreeMenu* vases = gear->sub(u"Vases");
    ASSERT_NE(vases, nullptr);
    // Three classes are named "Urn": urn and urn2 from the script and the pilot's stool. One entry
    // remains, and the check of its piece class below shows that it is the script's first.
    EXPECT_EQ(vases->texts(), (std::vector<std::u16string>{u"Urn", u"Amphora", u"Jar"}))
        << "one Urn: the first wins; no Bowl without free stock";
    EXPECT_EQ(gear->find(u"Vases")->options[2], 2);
    TreeMenu* urn = vases->sub(u"Urn");
    ASSERT_NE(urn, nullptr);
    EXPECT_EQ(urn->texts(), (std::vector<std::u16string>{u"Drop", u"Take One Out", u"Pick Up"}));
    ASSERT_EQ(clone()->thisPlaceMenu().groups[0].entries[0].pieceClass, u"urn");
    EXPECT_TRUE(log.contains("4660 Placement Menu displaying 2 layout classes"));

    // The same stock now gives one more group, with the script's probe ahead of the pilot's own
    // lab kit.
    zone.type = 15;
    menuPlaces.zone = &zone;
    TreeMenu& lab = build();
    EXPECT_EQ(lab.sub(u"Gear")->texts(), (std::vector<std::u16string>{u"Vases", u"Objects", u"Rugs"}))
        << "a lab zone offers the nobject classes";
    EXPECT_EQ(lab.sub(u"Gear")->sub(u"Objects")->texts(), (std::vector<std::u16string>{u"Probe", u"Lab Kit"}));
}

TEST_F(GameKitThisPlaceMenuTest, LayoutOptionsAndTheLayoutSlots)
{
    // Adds the Load Layout and Save Layout entries; switching it off further down removes just
    // these two.
    clone()->setAllowLayoutLoading(true);
    TreeMenu& menu = build();
    TreeMenu* layout = menu.sub(u"Layout Options");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->texts(), (std::vector<std::u16string>{u"Clear Layout", u"Freeze Layout",
                                                            u"Remove Foreign Objects", u"Load Layout",
                                                            u"Save Layout"}))
        << "no entry point without the host's entry helper";
    EXPECT_EQ(layout->find(u"Freeze Layout")->mark, u"");
    EXPECT_TRUE(layout->find(u"Load Layout")->greyed) << "no slot has a layout name";
    EXPECT_TRUE(layout->sub(u"Load Layout")->entries.empty());
    TreeMenu* save = layout->sub(u"Save Layout");
    // Every slot is listed even when empty. The labels count from 1 and the entries from 0, so
    // entry 49 reads "50: <Empty>".
    ASSERT_EQ(save->entries.size(), 50u);
    EXPECT_EQ(save->entries[0].text, u"1: <Empty>");
    EXPECT_EQ(save->entries[49].text, u"50: <Empty>");

    clone()->setLayoutFrozen(true);
    // The check mark is set while the menu is built, so a fresh menu is needed to see the new
    // state.
    EXPECT_EQ(build().sub(u"Layout Options")->find(u"Freeze Layout")->mark, u"\u221A");
    clone()->setAllowLayoutLoading(false);
    EXPECT_EQ(build().sub(u"Layout Options")->texts(),
              (std::vector<std::u16string>{u"Clear Layout", u"Freeze Layout", u"Remove Foreign Objects"}));

    TestLogCapture log;
    // A null menu must end each builder with a log line and no further work.
    clone()->buildPlacementMenu(nullptr);
    clone()->buildSaveLayoutMenu(nullptr);
    clone()->buildLoadLayoutMenu(nullptr);
    EXPECT_TRUE(log.contains("4660 buildPlacementMenu called with null menu pointer!"));
    EXPECT_TRUE(log.contains("4660 buildSaveLayoutMenu called with null menu pointer!"));
    EXPECT_TRUE(log.contains("4660 buildLoadLayoutMenu called with null menu pointer!"));
}

TEST_F(GameKitThisPlaceMenuTest, OpeningAndDestroyingSubmenusRebuildsAndForgets)
{
    epob.kitContents = {Item(u"jar", u"vase", u"Jar")};
    TreeMenu& menu = build();
    TreeMenu* gear = menu.sub(u"Gear");
    const u32 gearId = menu.idOf(u"Gear");
    // Emptied by hand, so that entries found afterwards must come from a rebuild.
    gear->removeAllWidgets();
    // Right submenu, wrong id: the kit must not refill a menu on a partial match.
    clone()->onSubMenuOpening(gear, &menu, gearId + 1);
    EXPECT_TRUE(gear->entries.empty()) << "the submenu and its id must both match";
    clone()->onSubMenuOpening(gear, &menu, gearId);
    EXPECT_EQ(gear->texts(), (std::vector<std::u16string>{u"Vases", u"Rugs"}));

    clone()->onMenuDestroyed(gear);
    EXPECT_TRUE(clone()->thisPlaceMenu().groups.empty());
    TreeMenu* layout = menu.sub(u"Layout Options");
    // Checked to be set beforehand, so that the zero after the menu's destruction means something.
    // A remembered id could otherwise match an entry of a later menu.
    EXPECT_NE(clone()->thisPlaceMenu().clearLayoutId, 0u);
    clone()->onMenuDestroyed(layout);
    EXPECT_EQ(clone()->thisPlaceMenu().layoutMenu, nullptr);
    EXPECT_EQ(clone()->thisPlaceMenu().clearLayoutId, 0u);
    EXPECT_EQ(clone()->thisPlaceMenu().freezeLayoutId, 0u);
}

// Choices.

TEST_F(GameKitThisPlaceMenuTest, RovivToggleFlipsTheIntegerAndTheLabel)
{
    zone.type = 15;
    TreeMenu& menu = build();
    // The id is taken once and used throughout: the choice changes the entry's text in place, so
    // looking it up by its old text would fail after the first choice.
    const u32 id = menu.idOf(u"Turn Roviv On");
    const StringId roviv = GetStringId(u"labZoneRovivOn");
    choose(&menu, id);
    EXPECT_EQ(kits.clone.env->integerVariable(roviv), 1u);
    EXPECT_EQ(menu.at(id).text, u"Turn Roviv Off");
    choose(&menu, id);
    EXPECT_EQ(kits.clone.env->integerVariable(roviv), 0u);
    EXPECT_EQ(menu.at(id).text, u"Turn Roviv On");
}

TEST_F(GameKitThisPlaceMenuTest, TheDecorateTagChoiceTakesDecoratingFromAnotherKit)
{
    const StringId mode = GetStringId(u"decoratorMode");
    // The label still reads "Show" below, because it depends on whether this kit is being
    // decorated and not on whether any is.
    kits.clone.env->setIntegerVariable(mode, kOtherKit);
    TreeMenu& menu = build();
    const u32 id = menu.idOf(u"Show Decorate Tags");
    const size_t before = kits.clone.events.records.size();
    choose(&menu, id);
    EXPECT_EQ(kits.clone.env->integerVariable(mode), 4660u);
    EXPECT_EQ(menu.at(id).text, u"Hide Decorate Tags");
    // Taking over from the other kit costs one request, the same as starting from nothing.
    EXPECT_EQ(kits.clone.events.records.size(), before + 1) << "the decorate request";
    EXPECT_TRUE(clone()->decorateChanged());
    choose(&menu, id);
    EXPECT_EQ(kits.clone.env->integerVariable(mode), 0u);
    EXPECT_EQ(menu.at(id).text, u"Show Decorate Tags");
}

TEST_F(GameKitThisPlaceMenuTest, NoChoiceActsWithoutThePilotAvatar)
{
    const StringId mode = GetStringId(u"decoratorMode");
    TreeMenu& menu = build();
    // The menu was built while the avatar was valid, so it is the choice itself that must check
    // for it again.
    tracker.pilot.valid = 0;
    choose(&menu, menu.idOf(u"Show Decorate Tags"));
    EXPECT_EQ(kits.clone.env->integerVariable(mode), 0u);
}

TEST_F(GameKitThisPlaceMenuTest, ReloadAllAssetsBroadcastsTheThreeMessagesInOrder)
{
    FidEnableFidsInThread();
    PoxBroadcaster1* broadcaster = NewBroadcaster1();
    // The broadcaster is put into operation before the listener joins, and the listener leaves
    // again before it is stopped.
    broadcaster->setRunMode(RunModeOperating);
    kits.clone.env->setVariable(BroadcasterEnvName, broadcaster, true);
    HeardBroadcasts heard;
    ListenerInfoNode* registration = broadcaster->addListener(&heard);
    // The reload entry appears in lab zones only, so the type must be set before the menu is
    // built.
    zone.type = 15;
    TreeMenu& menu = build();
    choose(&menu, menu.idOf(u"Reload All Assets"));
    broadcaster->removeListener(registration);
    broadcaster->setRunMode(RunModeFrozen);
    // Comparing whole lists pins the order and the number of messages, not just their presence.
    EXPECT_EQ(heard.words, (std::vector<u32>{BroadcastTextWord(u"hostManTerminateAllFids"),
                                             BroadcastTextWord(u"purgeCachedAssets"),
                                             BroadcastTextWord(u"reloadAssets")}));
}

TEST_F(GameKitThisPlaceMenuTest, TakeOneOutWithoutAnItemTellsThePilot)
{
    // The jar is listed among the pilot's items but comes without stock, so its entry exists while
    // nothing can be taken out.
    epob.kitContents = {Item(u"jar", u"vase", u"Jar")};
    TreeMenu& menu = build();
    TreeMenu* jar = menu.sub(u"Gear")->sub(u"Vases")->sub(u"Jar");
    ASSERT_NE(jar, nullptr);
    const size_t before = kits.clone.events.records.size();
    choose(jar, jar->idOf(u"Take One Out"));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"42 2 You do not own any more items of this kind."});
    EXPECT_EQ(kits.clone.events.records.size(), before) << "nothing placed";

    // With no sender in the environment the kit can't tell the pilot, and must fall back to the
    // log instead of using a null pointer.
    SetSysMesgSender(kits.clone.env, nullptr);
    TestLogCapture log;
    choose(jar, jar->idOf(u"Drop"));
    EXPECT_TRUE(log.contains("4660 could not inform user that they have no more pieces to drop"));
}

TEST_F(GameKitThisPlaceMenuTest, GroupChoicesDropTakeOutAndPickUpWithThePartsValues)
{
    TreeMenu& menu = build();
    TreeMenu* urn = menu.sub(u"Gear")->sub(u"Vases")->sub(u"Urn");
    ASSERT_NE(urn, nullptr);
    // Each choice must send exactly one event. The class comes from the entry chosen, and a poid
    // of 0 marks free stock rather than an item of the pilot's.
    const struct
    {
        const char16_t* choice;
        u32 subcode;
        const char16_t* pieceClass;
    } cases[] = {
        {u"Take One Out", 0, u"urn"},  // a placement started in front of the pilot
        {u"Drop", 1, u"urn"},          // dropped without positioning
        {u"Pick Up", 2, u"urn"},       // the nearest urn in front of the pilot
    };
    for (const auto& c : cases) {
        const size_t before = kits.clone.events.records.size();
        choose(urn, urn->idOf(c.choice));
        EXPECT_EQ(kits.clone.events.records.size(), before + 1) << Narrow(c.choice);
        const GameKitPlace& p = clone()->lastSentPlaceEvent().place;
        EXPECT_EQ(p.subcode, c.subcode) << Narrow(c.choice);
        EXPECT_EQ(GameKitText(p.pieceClassId), c.pieceClass) << Narrow(c.choice);
        EXPECT_EQ(p.piecePoid, 0u) << "free stock";
    }
}

TEST_F(GameKitThisPlaceMenuTest, ACarriedPieceIsDroppedPutAwayOrPutBack)
{
    vaseFollowing();
    TreeMenu& menu = build();
    TreeMenu* gear = menu.sub(u"Gear");
    ASSERT_NE(gear, nullptr);
    ASSERT_NE(gear->find(u"Drop Current"), nullptr);
    ASSERT_NE(gear->find(u"Put Away Current"), nullptr);
    EXPECT_EQ(gear->find(u"Put Back Current"), nullptr) << "a new piece was not picked up";

    choose(gear, gear->idOf(u"Put Away Current"));
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.subcode, 2u);
    EXPECT_EQ(GameKitText(clone()->lastSentPlaceEvent().place.pieceClassId), u"vase");
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.piecePoid, kItem);
    // No step has run since the put-away request, so the piece is still in hand and the second
    // choice finds it.
    choose(gear, gear->idOf(u"Drop Current"));
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.subcode, 1u);
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.piecePoid, kItem);

    // The menu has no entry for this here, so the method is called directly. It takes a component
    // id, which is the slot counted from GameKitFirstPieceBlockId.
    clone()->putBackPiece(static_cast<u8>(GameKitFirstPieceBlockId + clone()->selectedSlot()));
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.subcode, 3u) << "put back where it was";
}

TEST_F(GameKitThisPlaceMenuTest, LayoutChoicesAskTheirQuestionsAndSaveRemembersTheSlot)
{
    TreeMenu& menu = build();
    TreeMenu* save = menu.sub(u"Layout Options")->sub(u"Save Layout");
    ASSERT_NE(save, nullptr);
    TestLogCapture log;
    // The seventh entry gives slot 6, since slots count from 0, while the log names it as the
    // pilot sees it, #7.
    choose(save, save->entries[6].id);
    EXPECT_EQ(clone()->layoutSaveSlot(), 6u);
    EXPECT_TRUE(log.contains("4660 Pilot saving piece layout #7"));
    // The slot is remembered even though the saving itself can't go on.
    EXPECT_TRUE(log.contains("4660 file system not available for saving piece layout"));

    TreeMenu* layout = menu.sub(u"Layout Options");
    // Read after the save choice, so the difference of two covers the freeze and put-away requests
    // alone.
    const size_t before = kits.clone.events.records.size();
    choose(layout, layout->idOf(u"Freeze Layout"));
    EXPECT_TRUE(log.contains("4660 Pilot changeing freeze layout state"));
    choose(layout, layout->idOf(u"Remove Foreign Objects"));
    EXPECT_TRUE(log.contains("4660 Pilot putting away foreign crap"));
    EXPECT_EQ(kits.clone.events.records.size(), before + 2) << "freeze and put-away requests";
}

// The controller's message to the pilot shows its non-empty answers; each answer goes back to the
// controller as a GUI id, and the message stays answerable.
TEST_F(GameKitThisPlaceMenuTest, TheControllersMessageHandsItsAnswersBack)
{
    RecordingMessageBar bar;
    SetGuiManMessageManager(kits.clone.env, &bar);
    RecordingController controller;
    clone()->setController(&controller);
    // Being attached may already have made calls to the controller; only the answers are to be
    // compared.
    controller.calls.clear();
    sob()->sendSysMessageToPilot(u"Ready?", u"Go", u"", u"Wait");
    EXPECT_TRUE(bar.posted.empty()) << "only a clone shows it";
    clone()->sendSysMessageToPilot(u"Ready?", u"Go", u"", u"Wait");
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0], "3 Ready?");
    // The empty answer gets no button, so "Wait" moves up to button 1.
    EXPECT_EQ(bar.buttons[0], "Go|Wait");
    EXPECT_EQ(bar.lastUser, static_cast<PixGuiManMessageUser*>(clone()));
    // The controller gets 1001 plus the index of the button shown: "Wait" gives 1002 and "Go"
    // 1001. The message accepts both answers, while id 7 belongs to no message that was posted.
    clone()->onMessageResponse(1, 1);
    clone()->onMessageResponse(1, 0);
    clone()->onMessageResponse(7, 0);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"gui 42 1002", "gui 42 1001"})) << "another id is ignored";
    // The controller and the bar are local variables, so the kit and the environment must let go
    // of them before the test returns.
    clone()->setController(nullptr);
    SetGuiManMessageManager(kits.clone.env, nullptr);
}

TEST_F(GameKitThisPlaceMenuTest, ClearingTheLayoutAndSettingTheEntryPointAskFirst)
{
    struct EntryHost final : PiZoneEntryHelper
    {
        bool mayEntryPointBeSet() override { return true; }
        void clearEntryPoint() override {}
        void setEntryPoint(const Triple&, double) override {}
    };
    RecordingMessageBar bar;
    SetGuiManMessageManager(kits.clone.env, &bar);
    TreeMenu& menu = build();
    TreeMenu* layout = menu.sub(u"Layout Options");
    ASSERT_EQ(layout->find(u"Set Entry Point"), nullptr) << "the host has no entry helper";

    const size_t before = kits.clone.events.records.size();
    choose(layout, layout->idOf(u"Clear Layout"));
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0], "3 System Message: Are you sure you want to pick up all the dropped gamekit pieces in "
                             "this funzone?");
    EXPECT_EQ(bar.buttons[0], "Yes|No");
    // Choosing the entry only posts the question. The kit has to remember what was asked until the
    // answer comes.
    EXPECT_EQ(kits.clone.events.records.size(), before) << "nothing before the answer";
    // Answers name the message and the button. Button 1 is "No", which also closes the question,
    // so the next choice posts a second message with id 2.
    clone()->onMessageResponse(1, 1);
    EXPECT_EQ(kits.clone.events.records.size(), before) << "No";
    choose(layout, layout->idOf(u"Clear Layout"));
    clone()->onMessageResponse(2, 0);
    EXPECT_EQ(kits.clone.events.records.size(), before + 1) << "Yes: the clear request";
    // The same answer again must not clear a second time, unlike the controller's message, which
    // stays answerable.
    clone()->onMessageResponse(2, 0);
    EXPECT_EQ(kits.clone.events.records.size(), before + 1) << "a question is answered once";
    SetGuiManMessageManager(kits.clone.env, nullptr);
}

// The landed menus: the kit's entries in the "This Place" menu of the real menu manager, filled by
// the real This-Place manager, which hands the menus' notices on to the kit.
class GameKitLandedMenuTest : public GameKitThisPlaceMenuTest
{
protected:
    void SetUp() override
    {
        PinTestFonts();
        // Calls placesForKit on the way, so `places_` exists from here on.
        GameKitThisPlaceMenuTest::SetUp();
        places_->thisPlaceManager()->setZoneOfPilot(&zone);
        menuManager_ = NewGuiMenuManager2();
        menuManager_->setPlatform(&platform);
        menuManager_->setRunMode(RunModeOperating);
        bar_ = menuManager_->menuManager()->newGuiMenuPopup();
        // Writes the new entry's id into thisPlaceId, which the filling, selecting and opening
        // below rely on.
        thisPlace = bar_->addSubmenu(u"This Place", thisPlaceId);
        places_->thisPlaceManager()->menuContents()->fillMenu(thisPlace, bar_, thisPlaceId);
        bar_->setPosition(0, 0);
        bar_->openMenu();
        bar_->setSelection(thisPlaceId);
        bar_->openSubmenu(thisPlaceId);
    }
    void TearDown() override
    {
        // The popup is released while its manager still exists. The This-Place manager goes last,
        // after the base has torn down the kit that is registered with it.
        if (bar_)
            bar_->releaseMenu();
        menuManager_->deleteMe();
        GameKitThisPlaceMenuTest::TearDown();
        if (places_)
            places_->deleteMe();
    }
    PixThisPlaceManager* placesForKit() override
    {
        // Runs inside the base SetUp, once the clone's environment exists and before the clone
        // starts looking for a manager.
        places_ = NewThisPlaceManager();
        places_->setEnvironment(kits.clone.env);
        places_->setRunMode(RunModeOperating);
        return places_->thisPlaceManager();
    }
    PixThisPlaceManager* realPlaces() { return places_->thisPlaceManager(); }
    // Reads the menu through its public interface. A null menu gives an empty list, so a failed
    // open shows up as a mismatch and not as a crash.
    static std::vector<std::u16string> Texts(PixGuiMenu* menu)
    {
        std::vector<std::u16string> texts;
        for (int i = 0; menu && i < menu->numWidgets(); ++i)
            texts.emplace_back(menu->widgetText(menu->nthWidget(i)));
        return texts;
    }
    // Returns the first match, or 0 when the text or the menu is missing.
    static u32 IdOf(PixGuiMenu* menu, const std::u16string& text)
    {
        for (int i = 0; menu && i < menu->numWidgets(); ++i)
            if (menu->widgetText(menu->nthWidget(i)) == text)
                return menu->nthWidget(i);
        return 0;
    }
    // Opens the entry's submenu as a pointer resting on it does.
    PixGuiMenu* open(PixGuiMenu* menu, const std::u16string& text)
    {
        const u32 id = IdOf(menu, text);
        EXPECT_NE(id, 0u) << Narrow(text.c_str());
        // Calls are nested below, as in opening Urn inside Vases. A missing level yields null,
        // which the next call accepts, so the test reports failures instead of crashing.
        if (id == 0)
            return nullptr;
        menu->setSelection(id);
        menu->openSubmenu(id);
        menuManager_->step();
        return menu->submenu(id);
    }
    // The open menu windows over a grey frame.
    PoGraster* shot()
    {
        // Lets pending menu work finish before the windows are read. They are drawn in list order,
        // so a later one covers an earlier one where they overlap. The caller deletes the frame.
        menuManager_->step();
        PoGraster* frame = NewGraster(480, 200, GraFormat1555, StringId(u"frame"));
        GraFill(frame->desc(), 0x303030);
        for (RecordingMenuWindow* w : platform.windows)
            GraBlit(w->raster->desc(), frame->desc(), w->x, w->y);
        return frame;
    }

    RecordingMenuPlatform platform;
    PixGuiMenu* thisPlace = nullptr;
    u32 thisPlaceId = 0;

private:
    PoxThisPlaceManager* places_ = nullptr;
    GuiMenuManager2* menuManager_ = nullptr;
    PixGuiMenu* bar_ = nullptr;
};

TEST_F(GameKitLandedMenuTest, OpeningGearBuildsItAndAChoiceDeepInsideReachesTheKit)
{
    epob.kitContents = {Item(u"jar", u"vase", u"Jar")};
    EXPECT_EQ(Texts(thisPlace), (std::vector<std::u16string>{u"Show Decorate Tags", u"Gear", u"Layout Options"}));
    PixGuiMenu* gear = open(thisPlace, u"Gear");
    // Opening must have filled the submenu through the manager, since no test code calls the kit
    // here.
    ASSERT_NE(gear, nullptr);
    // The groups' options ask the menus to keep their entries in alphabetical order.
    EXPECT_EQ(Texts(gear), (std::vector<std::u16string>{u"Rugs", u"Vases"}));
    PixGuiMenu* vases = open(gear, u"Vases");
    EXPECT_EQ(Texts(vases), (std::vector<std::u16string>{u"Amphora", u"Jar", u"Urn"}));
    PixGuiMenu* jar = open(vases, u"Jar");
    ASSERT_EQ(Texts(jar), (std::vector<std::u16string>{u"Drop", u"Take One Out", u"Pick Up"}));
    // The choice is made three levels down. The message that follows proves that the manager
    // handed it on to the kit.
    EXPECT_TRUE(jar->activateMenuChoice(IdOf(jar, u"Take One Out")));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"42 2 You do not own any more items of this kind."});

    // Opened again, Gear is built afresh; a choice of free stock starts a placement.
    gear = open(thisPlace, u"Gear");
    // The menus are opened again from the top, because pointers to the earlier submenus may no
    // longer be valid once Gear is rebuilt.
    PixGuiMenu* urn = open(open(gear, u"Vases"), u"Urn");
    ASSERT_NE(urn, nullptr);
    const size_t before = kits.clone.events.records.size();
    EXPECT_TRUE(urn->activateMenuChoice(IdOf(urn, u"Take One Out")));
    ASSERT_EQ(kits.clone.events.records.size(), before + 1);
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.subcode, 0u);
    EXPECT_EQ(GameKitText(clone()->lastSentPlaceEvent().place.pieceClassId), u"urn");
}

TEST_F(GameKitLandedMenuTest, TheGearAndLayoutOptionsSubmenusAsShown)
{
    epob.kitContents = {Item(u"jar", u"vase", u"Jar")};
    PixGuiMenu* gearMenu = open(thisPlace, u"Gear");
    open(gearMenu, u"Vases");
    PoGraster* gear = shot();
    // Written before the comparison, so the picture can be looked at when that fails. The size
    // must match the frame made by shot().
    ImageCompare::WritePng("/tmp/k164-gear.png", 480, 200, ImageCompare::ToRgb(gear->desc()));
    EXPECT_EQ(
        ImageCompare::CompareWithGolden(gear->desc(), std::string(ZAMTA_TEST_DATA_DIR) + "/golden/kit_gear_menu.png"),
        "");
    gear->deleteMe();

    // Gear is closed first so that the second picture shows Layout Options without it.
    gearMenu->closeMenu();
    PixGuiMenu* layout = open(thisPlace, u"Layout Options");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(Texts(layout), (std::vector<std::u16string>{u"Clear Layout", u"Freeze Layout", u"Remove Foreign Objects",
                                                          u"Load Layout", u"Save Layout"}));
    EXPECT_TRUE(layout->textGrayedOut(IdOf(layout, u"Load Layout"))) << "no layout saved";
    PoGraster* options = shot();
    ImageCompare::WritePng("/tmp/k164-layout.png", 480, 200, ImageCompare::ToRgb(options->desc()));
    // An empty result means that the pictures agree; otherwise the text becomes part of the
    // failure message.
    EXPECT_EQ(ImageCompare::CompareWithGolden(options->desc(),
                                              std::string(ZAMTA_TEST_DATA_DIR) + "/golden/kit_layout_options_menu.png"),
              "");
    options->deleteMe();
}

TEST_F(GameKitLandedMenuTest, RebuiltWhileGearIsOpenTheNewEntriesWorkAndTheOldOnesAreGone)
{
    epob.kitContents = {Item(u"jar", u"vase", u"Jar")};
    PixGuiMenu* urn = open(open(open(thisPlace, u"Gear"), u"Vases"), u"Urn");
    ASSERT_NE(urn, nullptr);
    // Kept as a number because the rebuild destroys the menu it came from.
    const u32 oldTakeOut = IdOf(urn, u"Take One Out");
    // As when the kit finds its zone while the pilot has the menu open.
    realPlaces()->rebuildMenu();
    EXPECT_EQ(Texts(thisPlace), (std::vector<std::u16string>{u"Show Decorate Tags", u"Gear", u"Layout Options"}));
    // The kit must point at the new submenu. With the old one remembered, opening Gear would no
    // longer match and it would stay empty.
    EXPECT_EQ(clone()->thisPlaceMenu().gearMenu, thisPlace->submenu(IdOf(thisPlace, u"Gear")))
        << "the kit follows the new Gear submenu";
    const size_t before = kits.clone.events.records.size();
    // Goes straight to the kit, as a late notice from the old menu would.
    clone()->activateChoice(thisPlace, oldTakeOut);
    EXPECT_EQ(kits.clone.events.records.size(), before) << "a choice of the old menu does nothing";

    // Opening from the top again fills the new submenus, and the choice must work as it did before
    // the rebuild.
    urn = open(open(open(thisPlace, u"Gear"), u"Vases"), u"Urn");
    ASSERT_NE(urn, nullptr);
    EXPECT_TRUE(urn->activateMenuChoice(IdOf(urn, u"Take One Out")));
    ASSERT_EQ(kits.clone.events.records.size(), before + 1);
    EXPECT_EQ(GameKitText(clone()->lastSentPlaceEvent().place.pieceClassId), u"urn");
}

}  // namespace

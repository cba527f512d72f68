// What users may drop into a kit: the layout classes' limits and slot counts, singleton classes,
// the zone's drop slots, the common drop path's events and refusals, and the drop sounds.
#include "GameKitPiecesFixture.h"
#include "GameKit/GameKitText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"

#include <functional>
#include <tuple>

namespace {

// Data-driven texts as formatted while no data table has been loaded: the registered text itself.
std::u16string Unloaded(const std::u16string& text)
{
    return u"*NO DATA*: " + text;
}

std::u16string QueryValue(const std::u16string& query, const WChar* key)
{
    // Parsing the query makes the checks independent of the order of its keys. A missing key and
    // an empty value both come back as an empty string, so a check for empty cannot tell them
    // apart.
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    const WChar* v = q.value(key);
    return v ? v : u"";
}

// Both copies of the kit share one zone, and a fake message service collects the help messages.
// The tests change records and place pieces on the source of truth, step until the result is
// counted or has reached the clone, and then ask either copy about its limits.
class GameKitDropLimitsTest : protected ZoneOfTheKits, public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        // The kit script with the classes of these tests: every load of it has them.
        const std::string extras = "LAYOUT_DESCRIPTORS.shelf = { name = 'Shelf', pluralName = 'Shelves', perGamekitLimit = 2, numSlots = 3 }\n"
              "LAYOUT_DESCRIPTORS.lamp = { name = 'Lamp', pluralName = 'Lamps', perGamekitLimit = 0, numSlots = 'x' }\n"
              "PIECE_CLASSES.shelf = { id = 'shelf', layoutClass = 'shelf' }\n"
              "PIECE_CLASSES.bench = { id = 'bench', layoutClass = 'table', singleton = 1 }\n"
              "PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 3 }\n"
              "LAYOUT_CLASSES.lamp = { default = PIECE_CLASSES.lamp }\n"
              "PIECE_CLASSES.lamp.layoutClass = 'lamp'\n";
        assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") + extras);
        // The same lines are also run at once, so the classes are there before a test loads the
        // kit script.
        RunOk(extras.c_str());
        kits.sob.zone = &zone;
        kits.clone.zone = &zone;
        local.serve(&message);
        local.homeHere({77});
        // Only the source of truth is given a client factory here, so the collected help messages
        // are its own.
        SetAvManClientFactory(kits.sob.env, local.factory);
    }
    void TearDown() override
    {
        // Tests hang a sound recorder from their own stack into the clone's environment. It is
        // gone by now, so the pointer is cleared before the base takes the kits down.
        SetSoundManager3(kits.clone.env, nullptr);
        GameKitPiecesTest::TearDown();
    }
    void ready() { scriptLoaded(); }
    LocalServices local;
    FakeAvManService message{u"message"};
    // Changes the limit in the record and flags the record as changed. The tests call ready()
    // afterwards and only then ask for limits.
    void maxPieces(u32 n)
    {
        sob()->records().std.maxPiecesAllowed = n;
        sob()->records().flagStd(true, sob());
    }
    // Records written on the source of truth, counted by its step.
    void recount(int n = 3) { steps(n); }
};

TEST_F(GameKitDropLimitsTest, LayoutDescriptorsGiveLimitsAndSlotCountsWithDefaults)
{
    ready();
    // Each row is a layout class, its per-kit limit and its slot count. A limit of -1 means no
    // limit and 0 means that none may be dropped, so the two must not be confused.
    const std::tuple<const WChar*, s32, u32> cases[] = {
        {u"shelf", 2, 3},
        {u"lamp", 0, 1},     // a slot count that is not a number counts one
        {u"chair", -1, 1},   // neither key
        {u"nosuch", -1, 1},  // no descriptor
    };
    for (const auto& [layoutClass, limit, slots] : cases) {
        EXPECT_EQ(sob()->perGamekitLimit(layoutClass), limit) << Narrow(layoutClass);
        EXPECT_EQ(sob()->numSlots(layoutClass), slots) << Narrow(layoutClass);
    }
}

TEST_F(GameKitDropLimitsTest, PerKitClassLimitCountsPiecesOfTheLayoutClassLessTheIgnoredSlot)
{
    ready();
    EXPECT_FALSE(sob()->perKitClassLimitAllows(u"lamp", 255)) << "a limit of 0 refuses every drop";
    EXPECT_TRUE(sob()->perKitClassLimitAllows(u"chair", 255)) << "no limit never refuses";
    EXPECT_TRUE(sob()->perKitClassLimitAllows(u"shelf", 255));
    place(0, u"shelf", Triple(1, 0, 1));
    place(4, u"shelf", Triple(2, 0, 1));
    EXPECT_FALSE(sob()->perKitClassLimitAllows(u"shelf", 255)) << "two of two";
    // The second argument is a slot to leave out of the count, and 255 leaves out none. Without
    // slot 4 one shelf remains, below the limit of 2; slot 5 is empty, so ignoring it still leaves
    // two.
    EXPECT_TRUE(sob()->perKitClassLimitAllows(u"shelf", 4)) << "the piece being placed is not counted";
    EXPECT_FALSE(sob()->perKitClassLimitAllows(u"shelf", 5));
}

TEST_F(GameKitDropLimitsTest, SingletonOneReplacesAndSingletonThreeRefusesTheFourth)
{
    TestLogCapture log(u"GameKit");
    ready();
    place(2, u"bench", Triple(1, 0, 1));
    ASSERT_NE(sob()->piece(2), nullptr);
    // With a singleton count of 1 the check is more than a question: it makes room by picking up
    // the earlier piece before it answers yes.
    EXPECT_TRUE(sob()->singletonCheck(77, u"bench"));
    EXPECT_EQ(sob()->piece(2), nullptr) << "the earlier bench is picked up";
    // Component ids of pieces start at 16, so the bench in slot 2 is logged as 18.
    EXPECT_TRUE(log.contains(u"Automatically picking up singleton of pieceClass bench (id 18)"));

    for (u32 s = 0; s < 2; ++s)
        place(s, u"candle", Triple(s, 0, 3));
    EXPECT_TRUE(sob()->singletonCheck(77, u"candle")) << "a third of three may come";
    place(5, u"candle", Triple(5, 0, 3));
    EXPECT_FALSE(sob()->singletonCheck(77, u"candle")) << "not a fourth";
    EXPECT_EQ(sob()->piece(5) != nullptr, true) << "nothing is picked up for a count above 1";
    EXPECT_TRUE(sob()->singletonCheck(12345, u"candle")) << "a requester who may not manipulate passes here";
    EXPECT_TRUE(sob()->singletonCheck(77, u"vase")) << "no singleton key";
}

TEST_F(GameKitDropLimitsTest, HouseDropLimitIsTheSmallerOfFreeDeploySlotsAndFreeDropsNeverBelowZero)
{
    EXPECT_EQ(sob()->houseDropLimit(), 0) << "no kit script yet";
    maxPieces(80);
    ready();
    // The result is the smaller of two remainders: 80 allowed pieces against 50 drops gives 50,
    // and with 20 allowed pieces below it is 20.
    EXPECT_EQ(sob()->houseDropLimit(), 50) << "at most 50 drops";
    maxPieces(20);
    ready();
    EXPECT_EQ(sob()->houseDropLimit(), 20);

    for (u32 s = 0; s < 3; ++s)
        place(s, u"vase", Triple(s, 0, 1));
    place(3, u"shelf", Triple(4, 0, 1));
    recount();
    EXPECT_EQ(sob()->slotsUsed(), 6u) << "three vases, one shelf of three slots";
    // Three vases of one slot and a shelf of three use 6, which leaves 20 - 6 = 14 pieces and 50 -
    // 6 = 44 drops. The smaller one counts.
    EXPECT_EQ(sob()->houseDropLimit(), 14);

    maxPieces(4);
    ready();
    recount();
    // With 4 allowed and 6 used the difference is -2, which is raised to 0.
    EXPECT_EQ(sob()->houseDropLimit(), 0) << "more deployed than allowed: 0, not negative";
}

TEST_F(GameKitDropLimitsTest, APieceWithoutALayoutClassIsCountedOnceItsClassGainsOne)
{
    maxPieces(20);
    ready();
    place(0, u"vase", Triple(0, 0, 1));
    place(1, u"footrest", Triple(1, 0, 1));
    recount();
    EXPECT_EQ(sob()->slotsUsed(), 1u) << "the footrest has no class table yet";
    // The earlier count met a piece without a layout class and so stayed open. Defining the class
    // is enough for the next step to count 1 + 3 = 4.
    RunOk("PIECE_CLASSES.footrest = { id = 'footrest', layoutClass = 'shelf' }");
    recount(1);
    EXPECT_EQ(sob()->slotsUsed(), 4u) << "counted again with no new record: a vase and a footrest of three slots";
    RunOk("PIECE_CLASSES.footrest = nil");
    recount();
    EXPECT_EQ(sob()->slotsUsed(), 4u) << "a finished count is not repeated";
    RunOk("SAVED_CLASSES = PIECE_CLASSES; PIECE_CLASSES = nil");
    // The last count was complete, so taking the tables away would go unnoticed without this
    // request.
    sob()->requestSlotRecount();
    recount(1);
    EXPECT_EQ(sob()->slotsUsed(), 0u) << "without class tables no piece has a layout class";
    RunOk("PIECE_CLASSES = SAVED_CLASSES; PIECE_CLASSES.footrest = { id = 'footrest', layoutClass = 'vase' }");
    recount(1);
    EXPECT_EQ(sob()->slotsUsed(), 2u) << "and the count is repeated until they come back";
}

TEST_F(GameKitDropLimitsTest, WithAFurnitureLayoutAtMostThirtyDropsAndLayoutNodesDoNotCount)
{
    TableLayoutNodes nodes{{
        {u"chair.armchair", Triple(1, 0, 1), 0.0},
        {u"table", Triple(0, 0, 3), 0.0},
        {u"rug", Triple(4, 0, 4), 0.0},
    }};
    maxPieces(80);
    sob()->records().std.useLayout = 1;
    sob()->records().flagStd(true, sob());
    ready();
    EXPECT_EQ(sob()->houseDropLimit(), 0) << "a layout kit without its nodes";
    sob()->setLayoutNodes(&nodes);
    // These steps must also lay out the three furniture pieces before there is anything to count.
    recount(6);
    ASSERT_EQ(sob()->slotsUsed(), 3u) << "the three laid-out pieces";
    // The laid-out pieces use 3 of the 80 allowed, leaving 77, but they are not charged against
    // the 30 drops, so 30 is the smaller number.
    EXPECT_EQ(sob()->houseDropLimit(), 30);
    place(20, u"vase", Triple(9, 0, 9));
    place(21, u"shelf", Triple(8, 0, 9));
    recount();
    // The vase and the shelf were dropped by hand and cost 1 + 3 of the 30 drops.
    EXPECT_EQ(sob()->houseDropLimit(), 26);
}

TEST_F(GameKitDropLimitsTest, DropLimitCheckRefusesOverTheClassLimitOrTheZoneAndSendsHelpForBigPieces)
{
    TestLogCapture log(u"GameKit");
    maxPieces(5);
    ready();
    EXPECT_TRUE(sob()->dropLimitCheck(77, sob()->pieceClassTable(u"vase")));
    // Service calls arrive only when the local services are settled, so an empty list proves
    // nothing before this.
    local.settle();
    EXPECT_TRUE(message.calls.empty()) << "one slot: no message";

    EXPECT_TRUE(sob()->dropLimitCheck(77, sob()->pieceClassTable(u"shelf")));
    local.settle();
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(QueryValue(message.calls[0].query, u"doid"), u"77");
    EXPECT_EQ(QueryValue(message.calls[0].query, u"text"), Unloaded(u"GameKit: Shelves count as 3 towards your total zone drop limit. Go to "
                                               u"your This Place menu to see how many items you may still drop here."));
    // rfind with position 0 tests whether the text starts with the id, whatever follows it.
    EXPECT_EQ(QueryValue(message.calls[0].query, u"oppath").rfind(u"shelf", 0), 0u) << "the class id leads the path";

    for (u32 s = 0; s < 3; ++s)
        place(s, u"vase", Triple(s, 0, 1));
    recount();
    // Three vases leave 5 - 3 = 2 slots. The shelf's own limit of 2 is not reached, so the refusal
    // comes from the zone's limit.
    EXPECT_FALSE(sob()->dropLimitCheck(77, sob()->pieceClassTable(u"shelf"))) << "two drops left, three needed";
    EXPECT_TRUE(log.contains(u"ignore request to drop piece since drop limit reached"));
    EXPECT_FALSE(sob()->dropLimitCheck(77, sob()->pieceClassTable(u"lamp")));
    EXPECT_TRUE(log.contains(u"ignore request to drop piece since class lamp per-gamekit limit for reached (0 allowed)"));
    EXPECT_FALSE(sob()->dropLimitCheck(77, ScriptValue())) << "no class table";
}

TEST_F(GameKitDropLimitsTest, DropPieceCommonSendsDropsAndPlacementsByKind)
{
    ready();
    const size_t before = kits.clone.events.records.size();
    // The event must carry the values of this call unchanged, with the closing true as
    // skipSinkToGround.
    ASSERT_TRUE(clone()->dropPieceCommon(Triple(12, 1, 22), 90.0, u"vase", u"pieces/vase.zs", 5, false, 0, u"", true));
    GameKitFrameworkDeve e = clone()->lastSentPlaceEvent();
    EXPECT_EQ(e.code, clone()->hostMemberCode() + 17);
    EXPECT_EQ(e.drop.component, 0u);
    EXPECT_EQ(GameKitText(e.drop.pieceClassId), u"vase");
    EXPECT_EQ(GameKitText(e.drop.pieceScriptId), u"pieces/vase.zs");
    EXPECT_EQ(e.drop.piecePoid, 5u);
    EXPECT_EQ(e.drop.pos.xPos, 12.0);
    EXPECT_EQ(e.drop.heading, 90.0);
    EXPECT_EQ(e.drop.skipSinkToGround, 1u);
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);

    // Kind 0 above goes out as a drop event, kinds 1 and 2 as a placement event whose subcode is
    // the kind minus 1.
    for (const auto& [kind, subcode] : {std::pair<u32, u32>{1, 0}, {2, 1}}) {
        ASSERT_TRUE(clone()->dropPieceCommon(Triple(1, 2, 3), 45.0, u"vase", u"", 0, true, kind, u"", false));
        e = clone()->lastSentPlaceEvent();
        EXPECT_EQ(e.code, clone()->hostMemberCode() + 22);
        EXPECT_EQ(e.place.subcode, subcode);
        EXPECT_EQ(e.place.isFudged, 0u) << "no placement helper: the sink flag";
        EXPECT_EQ(e.place.fudgePos.xPos, 0.0);
        EXPECT_EQ(e.place.fudgeHeading, 0.0);
        EXPECT_EQ(e.place.pos.zPos, 3.0);
    }
}

TEST_F(GameKitDropLimitsTest, RefusedDropsTellThePilotWhyAndSendNothing)
{
    maxPieces(20);
    ready();
    for (u32 s = 0; s < 2; ++s)
        place(s, u"shelf", Triple(s, 0, 1));
    // The refusals are asked of the clone, so the placed records must reach it first.
    steps(6);
    std::u16string text;
    // The kind changes only the verb of the message: drop, place or placement drop.
    const std::pair<u32, const char16_t*> kinds[] = {
        {0, u"System Message: You can only drop 2 items of class Shelf in a gamekit."},
        {1, u"System Message: You can only place 2 items of class Shelf in a gamekit."},
        {2, u"System Message: You can only placement drop 2 items of class Shelf in a gamekit."},
    };
    for (const auto& [kind, expected] : kinds) {
        ASSERT_TRUE(clone()->dropRefusalText(u"shelf", kind, &text));
        EXPECT_EQ(text, Unloaded(expected));
    }
    // Eighteen of twenty drops used: a shelf of three does not fit.
    for (u32 s = 2; s < 14; ++s)
        place(s, u"vase", Triple(s, 0, 5));
    steps(6);
    ASSERT_EQ(clone()->houseDropLimit(), 2);
    // The two shelves use 6 slots and the twelve vases 12, leaving 2 of 20. The shelf is now over
    // its class limit as well, yet the text is about the zone's slots, so that reason is given
    // first.
    ASSERT_TRUE(clone()->dropRefusalText(u"shelf", 0, &text));
    EXPECT_EQ(text, Unloaded(u"GameKit: Shelves count as 3 towards your total zone drop limit, you don't have that many "
                             u"slots open.  To drop this piece you need to pick up other pieces."));
    // A vase needs one slot and two are free, so there is no refusal text and the call returns
    // false.
    EXPECT_FALSE(clone()->dropRefusalText(u"vase", 0, &text));

    RecordingSounds sounds;
    SetSoundManager3(kits.clone.env, &sounds);
    const size_t before = kits.clone.events.records.size();
    // The true before the kind asks for the limit check on the clone, which returns false before
    // it sends or plays anything.
    EXPECT_FALSE(clone()->dropPieceCommon(Triple(1, 0, 1), 0, u"shelf", u"", 0, true, 0, u"TakeDropSoundFromClass", false));
    EXPECT_EQ(kits.clone.events.records.size(), before) << "nothing sent";
    EXPECT_TRUE(sounds.played.empty()) << "and no sound";
    EXPECT_TRUE(clone()->dropPieceCommon(Triple(1, 0, 1), 0, u"shelf", u"", 0, false, 0, u"", false))
        << "without the check the source of truth decides";
    EXPECT_EQ(kits.clone.events.records.size(), before + 1);
}

TEST_F(GameKitDropLimitsTest, DropSoundsByClassAndTheClassChoiceAtAHigherVolume)
{
    // Sound class 8 is the first past the named ones, and 400 is far beyond; both fall back to the
    // default sound, as class 0 does.
    const std::pair<u32, const char16_t*> table[] = {
        {0, u"GameKit/DropSounds/drop_default.ogg"},
        {1, u"GameKit/DropSounds/drop_course_gate.ogg"},
        {2, u"GameKit/DropSounds/drop_course_goal.ogg"},
        {3, u"GameKit/DropSounds/drop_course_ramp.ogg"},
        {4, u"GameKit/DropSounds/drop_course_leaderboard.ogg"},
        {5, u"GameKit/DropSounds/drop_furniture_small.ogg"},
        {6, u"GameKit/DropSounds/drop_furniture_medium.ogg"},
        {7, u"GameKit/DropSounds/drop_furniture_seating.ogg"},
        {8, u"GameKit/DropSounds/drop_default.ogg"},
        {400, u"GameKit/DropSounds/drop_default.ogg"},
    };
    for (const auto& [soundClass, name] : table)
        EXPECT_EQ(std::u16string(GameKitFramework1::dropSoundOfClass(soundClass)), name) << soundClass;

    RecordingSounds sounds;
    SetSoundManager3(kits.clone.env, &sounds);
    ready();
    u64 poid = 0;
    clone()->pickBestPoid(u"vase", 0, &poid);  // chooses the vase's class: its layout's drop sound 5
    // TakeDropSoundFromClass is no file name: it stands for the sound of the class chosen just
    // before and plays at 0.85, while a file named directly plays at 0.5.
    clone()->playDropSound(u"TakeDropSoundFromClass");
    clone()->playDropSound(u"GameKit/DropSounds/pickup_piece.ogg");
    clone()->playDropSound(u"");
    ASSERT_EQ(sounds.played.size(), 2u) << "an empty name plays nothing";
    EXPECT_EQ(sounds.played[0].first, u"GameKit/DropSounds/drop_furniture_small.ogg");
    EXPECT_EQ(sounds.played[0].second, 0.85);
    EXPECT_EQ(sounds.played[1].first, u"GameKit/DropSounds/pickup_piece.ogg");
    EXPECT_EQ(sounds.played[1].second, 0.5);
}

TEST_F(GameKitDropLimitsTest, ClientCallsSendOneEventEachAndClearingsPlayThePickUpSound)
{
    RecordingSounds sounds;
    SetSoundManager3(kits.clone.env, &sounds);
    ready();
    struct Case
    {
        std::function<void()> call;
        u32 code;
        u32 component;
        bool sound;
    };
    const Case cases[] = {
        {[&] { clone()->requestFreezeLayout(); }, 25, 0, false},
        {[&] { clone()->requestClearLayout(); }, 21, 0, true},
        {[&] { clone()->requestPutAwayCrap(); }, 24, 0, true},
        {[&] { clone()->requestSetEntryPoint(true); }, 26, 1, false},
        {[&] { clone()->requestSetEntryPoint(false); }, 26, 0, false},
    };
    for (const Case& c : cases) {
        // Both recorders are emptied for each call, so the counts below belong to that call alone.
        kits.clone.events.records.clear();
        sounds.played.clear();
        c.call();
        ASSERT_EQ(kits.clone.events.records.size(), 1u) << c.code;
        // KitPart takes the kit's own bytes out of the host's record, so the code is compared
        // without the host member offset that lastSentPlaceEvent shows.
        const std::vector<u8> part = GameKitTestHost::KitPart(kits.clone.events.records[0]);
        GameKitFrameworkDeve e{};
        unsigned used = 0;
        ASSERT_EQ(GameKitFrameworkDeveDemarshal(part.data(), static_cast<unsigned>(part.size()), &e, &used), 0) << c.code;
        EXPECT_EQ(e.code, c.code);
        if (c.code == 26) {
            EXPECT_EQ(e.setEntryPoint.component, c.component);
        }
        ASSERT_EQ(sounds.played.size(), c.sound ? 1u : 0u) << c.code;
        if (c.sound) {
            EXPECT_EQ(sounds.played[0], (std::pair<std::u16string, double>{u"GameKit/DropSounds/pickup_piece.ogg", 0.5}));
        }
    }
}

}  // namespace

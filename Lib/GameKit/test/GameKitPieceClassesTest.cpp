// The kit's lookups over its script's class tables, its options and the This-Place zone tests,
// with the fixture furniture kit script run in the kit's script engine.
#include "GameKitPiecesFixture.h"

#include "Places/ThisPlaceManager.h"

namespace {

// A null id becomes "<null>", so a failed lookup reads differently from one that gives an empty
// text, and a mismatch prints both sides.
std::u16string Text(const StringId& s)
{
    return s.isNull() ? u"<null>" : std::u16string(s.chars());
}

// The type is tested before the conversion, so a nil value, a number or a table gives "<not text>"
// and can't pass for a string property.
std::u16string Wide(const ScriptValue& v)
{
    const WChar* t = v.isString() ? static_cast<const WChar*>(v) : nullptr;
    return t ? std::u16string(t) : u"<not text>";
}

TEST_F(GameKitPiecesTest, LayoutClassOfAPieceClassComesFromItsTableAndOnlyWithoutATableFromTheEpobManager)
{
    epob.layouts[u"lamp"] = u"light";
    epob.layouts[u"sofa"] = u"couch";
    // The capture spans both successful lookups, so the count of zero below shows that a class
    // without a table goes to the manager without an error being logged.
    TestLogCapture log(u"GameKit");
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"armchair")), u"chair");
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"sofa")), u"couch") << "no table: the manager answers";
    EXPECT_EQ(log.lines.size(), 0u);

    // "lamp" has a table without "layoutClass": null and the error, although the manager knows it.
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"lamp")), u"<null>");
    EXPECT_TRUE(log.has(u"4660 pieceClassPropertiesFromPieceClass( lamp ) failed lookup of layoutClass - pieceClass "
                        u"unknown.",
                        2));
    // "sofa" answered "couch" a few lines above, so the null here comes from the synced flag
    // alone. A null piece class gives the same null id.
    epob.synced = false;
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"sofa")), u"<null>") << "a manager not ready is not asked";
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(nullptr)), u"<null>");
}

TEST_F(GameKitPiecesTest, LayoutNodeNamesAreCutTo39UnitsThenSplitIntoPartsOf15)
{
    struct Case
    {
        std::u16string name, layout, piece;
    };
    // Only the first dot splits: "a.b.c" gives "a" and "b.c". A name that ends in its dot gives
    // the same two parts as the name without a dot.
    const Case cases[] = {
        {u"chair.armchair", u"chair", u"armchair"},
        {u"chair", u"chair", u""},
        {u"chair.", u"chair", u""},
        {u"a.b.c", u"a", u"b.c"},
        // 50 units: the first 39 are read (26 + "." + 12), the layout part keeps 15.
        {u"abcdefghijklmnopqrstuvwxyz.0123456789012345678901", u"abcdefghijklmno", u"012345678901"},
        // A piece class part of 30 keeps 15.
        {u"chair.abcdefghijklmnopqrstuvwxyz0123", u"chair", u"abcdefghijklmno"},
        // The dot lies past unit 39: no piece class part.
        {u"0123456789012345678901234567890123456789.chair", u"012345678901234", u""},
    };
    for (const Case& c : cases) {
        // Both strings are new in each round, so the parts of one case can't stand in for those of
        // the next.
        std::u16string layout, piece;
        SplitLayoutNodeName(c.name.c_str(), &layout, &piece);
        EXPECT_EQ(layout, c.layout) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(piece, c.piece) << std::string(c.name.begin(), c.name.end());
    }
}

TEST_F(GameKitPiecesTest, DescriptorsGiveNamesSoundsAndDroppability)
{
    TestLogCapture log(u"GameKit");
    // The second argument picks the plural, "Chairs" instead of "Chair". Without a descriptor
    // there is nothing to pick from, and the layout class text comes back in either form.
    EXPECT_EQ(Text(sob()->className(u"chair", false)), u"Chair");
    EXPECT_EQ(Text(sob()->className(u"chair", true)), u"Chairs");
    EXPECT_EQ(Text(sob()->className(u"shelf", true)), u"shelf") << "no descriptor: the layout class itself";
    // A sound is given only for a numeric entry. Text in its place and an empty layout class both
    // end in 0, so a caller can't tell "no sound" from an entry of the wrong type.
    EXPECT_EQ(sob()->dropSoundOfLayoutClass(u"chair"), 3u);
    EXPECT_EQ(sob()->dropSoundOfLayoutClass(u"rug"), 0u) << "not a number";
    EXPECT_EQ(sob()->dropSoundOfLayoutClass(u""), 0u);
    EXPECT_TRUE(sob()->layoutClassDroppable(u"vase"));
    EXPECT_FALSE(sob()->layoutClassDroppable(u"chair"));
    EXPECT_FALSE(sob()->layoutClassDroppable(u"shelf"));
    EXPECT_FALSE(sob()->layoutClassDroppable(u""));
    EXPECT_EQ(log.lines.size(), 0u) << "a missing entry in an existing table is silent";

    // With a number in place of the whole table the lookup is no longer silent: it logs the error
    // and gives nil. The class name still falls back to the layout class, so "Chair" becomes
    // "chair".
    RunOk("LAYOUT_DESCRIPTORS = 7");
    EXPECT_TRUE(sob()->layoutDescriptor(u"chair").isNil());
    EXPECT_TRUE(log.has(u"tag=69d3dcea Layout class `chair' has no entry in LAYOUT_DESCRIPTORS; one or more pieces "
                        u"will be unusable.",
                        2));
    EXPECT_EQ(Text(sob()->className(u"chair", false)), u"chair");
}

TEST_F(GameKitPiecesTest, FreeStockIsThePobListEntryWithPoidZero)
{
    struct Case
    {
        const WChar* pieceClass;
        bool found;
        u32 count;
    };
    // The second column tells "no free stock" from "free stock with count 0". Both could look like
    // zero to a caller that reads the count alone, yet the second means stock without limit.
    const Case cases[] = {
        {u"armchair", true, 0},  // {77, 1} then {0, 0}: free stock without limit
        {u"stool", true, 2},
        {u"vase", false, 0},
        {u"nothing", false, 0},
    };
    for (const Case& c : cases) {
        // The preset 99 shows that the count is really written: the armchair expects 0, which an
        // untouched variable would not hold. When nothing is found the count is left out of the
        // comparison.
        u32 count = 99;
        EXPECT_EQ(sob()->freeStockOfPieceClass(c.pieceClass, &count), c.found) << Narrow(c.pieceClass);
        if (c.found) {
            EXPECT_EQ(count, c.count) << Narrow(c.pieceClass);
        }
    }
    // "throne" has only an owned item; the in-use check drops the classes the pilot owns.
    EXPECT_EQ(sob()->countFreeStockClasses(u"chair", false), 2u);
    // Owning one armchair drops that class only when the in-use check is asked for, so the count
    // falls from 2 to 1. The index of nthFreeStockClass runs over the filtered list: with the
    // check on, index 0 is already the stool and index 1 is past the end. Count and lookup must
    // therefore be called with the same flag.
    epob.owned[u"armchair"] = 1;
    EXPECT_EQ(sob()->countFreeStockClasses(u"chair", true), 1u);
    GameKitFreeStockClass first;
    ASSERT_TRUE(sob()->nthFreeStockClass(u"chair", 0, &first, true));
    EXPECT_EQ(first.pieceClass, u"stool");
    EXPECT_EQ(first.layoutClass, u"chair");
    EXPECT_EQ(first.name, u"Stool");
    EXPECT_FALSE(sob()->nthFreeStockClass(u"chair", 1, &first, true));
    EXPECT_EQ(sob()->countFreeStockClasses(u"shelf", false), 0u);
    // The base comes first and the piece's layout class second, and the order matters: a table as
    // base offers a vase, while a vase as base offers none.
    EXPECT_EQ(Text(sob()->defaultPieceOfBase(u"table", u"vase")), u"vase");
    EXPECT_EQ(Text(sob()->defaultPieceOfBase(u"table", u"rug")), u"<null>");
    EXPECT_EQ(Text(sob()->defaultPieceOfBase(u"vase", u"vase")), u"<null>");
}

TEST_F(GameKitPiecesTest, LayoutNodesResolveToTheirPieceClassOrTheLayoutDefault)
{
    TestLogCapture log(u"GameKit");
    // One node is reused for the successful lookups. It still holds the armchair's script name
    // when "chair" is resolved, so the empty name expected for the stool shows that the field is
    // overwritten and not just left alone.
    GameKitResolvedNode node;
    ASSERT_TRUE(sob()->resolveLayoutNode(u"chair.armchair", &node));
    EXPECT_EQ(node.id, u"armchair");
    EXPECT_EQ(node.scriptName, u"pieces/armchair.zs");
    // Without a piece class part the layout class's default is taken, here the stool, and its poid
    // 12 comes along with it.
    ASSERT_TRUE(sob()->resolveLayoutNode(u"chair", &node));
    EXPECT_EQ(node.id, u"stool");
    EXPECT_EQ(node.scriptName, u"");
    EXPECT_EQ(node.poid, 12u);
    ASSERT_TRUE(sob()->resolveLayoutNode(u"rug", &node));
    EXPECT_EQ(node.scriptName, u"") << "a script name that is not text";
    EXPECT_FALSE(sob()->resolveLayoutNode(u"door", &node));
    EXPECT_EQ(log.lines.size(), 0u) << "an unknown layout class is skipped silently";

    // Here the layout class "chair" is known and only the piece class is not, so the failure is
    // logged. "shelf" is the other logged case: it is known but names no default. Each message is
    // followed by the kit's script name, which tells a script writer where to look.
    EXPECT_FALSE(sob()->resolveLayoutNode(u"chair.sofa", &node));
    EXPECT_TRUE(log.has(u"node provides default piececlass 'sofa', but that does not appear in known piececlasses", 2));
    EXPECT_FALSE(sob()->resolveLayoutNode(u"shelf", &node));
    EXPECT_TRUE(log.has(u"node does not provide default piececlass for layout class 'shelf'", 2));
    EXPECT_TRUE(log.has(u"overall gamekit script 'furniture_kit.zs'", 2));
}

TEST_F(GameKitPiecesTest, PiecePropertiesAndTheDroppableAnswerCachedInTheSlotFlags)
{
    scriptLoaded();
    // Slots and component ids differ by 16: the pieces in slots 3 and 4 are asked for as 19 and
    // 20, 21 is the empty slot 5, and 15 lies just below slot 0.
    place(3, u"vase", Triple(1, 0, 1));
    place(4, u"armchair", Triple(2, 0, 1));
    EXPECT_EQ(Wide(sob()->piecePropertyValue(19, "layoutClass")), u"vase");
    EXPECT_TRUE(sob()->piecePropertyValue(15, "layoutClass").isNil());
    EXPECT_TRUE(sob()->piecePropertyValue(21, "layoutClass").isNil()) << "an empty slot";
    EXPECT_NE(sob()->pieceProperty(20, GetStringId(u"scriptName")), nullptr);
    EXPECT_EQ(sob()->pieceProperty(20, GetStringId(u"model")), nullptr);

    // The flags start at 0, which means not yet asked. Bit 0x40 records that an answer is held and
    // bit 0x20 that it is yes, so the vase ends at 0x60 and the armchair at 0x40.
    EXPECT_EQ(sob()->slotFlags(3), 0);
    EXPECT_TRUE(sob()->componentDroppable(19));
    EXPECT_EQ(sob()->slotFlags(3), 0x60);
    EXPECT_FALSE(sob()->componentDroppable(20));
    EXPECT_EQ(sob()->slotFlags(4), 0x40);
    // The cache answers even after the tables change; it goes with the piece.
    RunOk("LAYOUT_DESCRIPTORS.vase.droppable = 0");
    EXPECT_TRUE(sob()->componentDroppable(19));
    // Picking the piece up clears the slot's flags. The vase placed there next is asked afresh and
    // gets the descriptor's new answer, 0, instead of the yes that its predecessor had cached.
    sob()->pickUpComponent(19);
    EXPECT_EQ(sob()->slotFlags(3), 0);
    place(3, u"vase", Triple(1, 0, 1));
    EXPECT_FALSE(sob()->componentDroppable(19));
    EXPECT_EQ(sob()->countDroppedPieces(), 0u);
}

// A piece offers no default entry when its class's "noDefault" is a number other than 0.
TEST_F(GameKitPiecesTest, NoDefaultIsANonZeroNumberInThePiecesClassTable)
{
    scriptLoaded();
    // The value -0.5 tells a comparison with zero from a cut to an integer, which would turn it
    // into 0 and so into "has a default". The text '1' and the boolean true must not count,
    // because the type has to be a number.
    RunOk("PIECE_CLASSES.vase.noDefault = 1 PIECE_CLASSES.stool.noDefault = 0 PIECE_CLASSES.table.noDefault = -0.5 "
          "PIECE_CLASSES.rug.noDefault = '1' PIECE_CLASSES.lamp.noDefault = true");
    const struct
    {
        const WChar* pieceClass;  // null: the slot stays empty
        bool noDefault;
    } cases[] = {{u"vase", true},  {u"stool", false}, {u"table", true}, {u"rug", false},
                 {u"lamp", false}, {u"armchair", false}, {nullptr, false}};
    u32 slot = 0;
    // The slot advances for the null row too, so a row's index is its slot: the vase is asked for
    // as 16, the stool as 17, and the last row asks for 22, where nothing was placed.
    for (const auto& c : cases) {
        if (c.pieceClass)
            place(slot, c.pieceClass, Triple(slot, 0, 1));
        EXPECT_EQ(sob()->gameKitFramework()->pieceNoDefault(static_cast<u8>(16 + slot)), c.noDefault)
            << (c.pieceClass ? Narrow(c.pieceClass) : std::string("empty slot"));
        ++slot;
    }
    // Ids that name no piece.
    EXPECT_FALSE(sob()->gameKitFramework()->pieceNoDefault(15));
    EXPECT_FALSE(sob()->gameKitFramework()->pieceNoDefault(127));
    EXPECT_FALSE(sob()->gameKitFramework()->pieceNoDefault(144));
}

TEST_F(GameKitPiecesTest, ClassIdsAreLookedUpByTheirUtf8TextWhateverTheirLength)
{
    // "caf\u00e9" and "\u03a9mega" as the script's UTF-8 bytes; an id of 130 characters is longer than the
    // kit's key buffer.
    const std::string longId(130, 'x');
    // The concatenated string lives until the end of this statement, so its c_str() holds for the
    // whole call. A hex escape runs on over every hex digit that follows it; here "\xa9" is
    // followed by "m" or a quote, which ends it where it should.
    RunOk(("PIECE_CLASSES['caf\xc3\xa9'] = { id = 'cafe', layoutClass = 'chair' } "
           "PIECE_CLASSES['\xce\xa9mega'] = { id = 'omega', layoutClass = 'vase' } "
           "PIECE_CLASSES['" + longId + "'] = { id = 'long', layoutClass = 'rug' } "
           "LAYOUT_CLASSES['\xce\xa9mega'] = { default = PIECE_CLASSES.vase } "
           "LAYOUT_DESCRIPTORS['" + longId + "'] = { name = 'Long' }")
              .c_str());
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"caf\u00e9")), u"chair");
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(u"\u03a9mega")), u"vase");
    // The same 130 units are used as a piece class and as a layout class, so the long key is tried
    // against two different tables.
    const std::u16string wideLong(130, u'x');
    EXPECT_EQ(Text(sob()->pieceClassPropertiesFromPieceClass(wideLong.c_str())), u"rug");
    EXPECT_TRUE(sob()->layoutClassTable(u"\u03a9mega").isTable());
    EXPECT_EQ(Text(sob()->className(wideLong.c_str(), false)), u"Long");
    // "cafe" is the id field of the entry stored under the accented key. The nil shows that the
    // field is not searched and that the accent is not dropped to find a match.
    EXPECT_TRUE(sob()->pieceClassTable(u"cafe").isNil()) << "the key is the exact text";
}

// A piece whose layout class is "caf\u00e9" reads its droppable answer by that UTF-8 text; once the
// slot's piece takes another class, the other class's table answers.
TEST_F(GameKitPiecesTest, PropertiesAndDroppabilityOfOtherTextsAndOfAPieceThatChangesItsClass)
{
    scriptLoaded();
    // The entry "cafe" without the accent is a decoy with the opposite answer, so a lookup that
    // lost the accent would turn the expected yes into a no.
    RunOk("PIECE_CLASSES.omega = { id = 'omega', layoutClass = 'caf\xc3\xa9' } "
          "LAYOUT_DESCRIPTORS['caf\xc3\xa9'] = { droppable = 1 } "
          "LAYOUT_DESCRIPTORS.cafe = { droppable = 0 }");
    // Two pieces of one class let both ways of asking be tried from a fresh slot: 19 through
    // readComponentDroppable, which looks the answer up, and 20 through componentDroppable, which
    // may answer from the slot's flags.
    place(3, u"omega", Triple(1, 0, 1));
    place(4, u"omega", Triple(2, 0, 1));
    EXPECT_EQ(Wide(sob()->piecePropertyValue(19, "layoutClass")), u"caf\u00e9");
    EXPECT_EQ(Wide(sob()->piecePropertyValue(19, "id")), u"omega");
    // The flag separates a real no from having no answer. The armchair gives false with known
    // true, while a piece without a class gives false with known false.
    bool known = false;
    EXPECT_TRUE(sob()->readComponentDroppable(19, &known));
    EXPECT_TRUE(known);
    EXPECT_TRUE(sob()->componentDroppable(20));
    EXPECT_TRUE(sob()->layoutClassDroppable(u"caf\u00e9"));
    EXPECT_FALSE(sob()->layoutClassDroppable(u"cafe"));

    PixGamePiece* piece = sob()->piece(3);
    ASSERT_NE(piece, nullptr);
    // The class changes on the piece itself, without a pick-up, so the slot stays occupied
    // throughout and nothing has been placed anew when the next property is read.
    piece->setPieceClass(GetStringId(u"armchair"));
    EXPECT_EQ(Wide(sob()->piecePropertyValue(19, "layoutClass")), u"chair");
    EXPECT_FALSE(sob()->readComponentDroppable(19, &known));
    EXPECT_TRUE(known);
    // Going back to the first class must bring back its first answer. An answer remembered for the
    // slot instead of for the class would still say "chair".
    piece->setPieceClass(GetStringId(u"omega"));
    EXPECT_EQ(Wide(sob()->piecePropertyValue(19, "layoutClass")), u"caf\u00e9");
    piece->setPieceClass(StringIdNull);
    EXPECT_TRUE(sob()->piecePropertyValue(19, "layoutClass").isNil());
    EXPECT_FALSE(sob()->readComponentDroppable(19, &known));
    EXPECT_FALSE(known) << "no class, no layout class";
}

// The tables are read live: a class table that names another layout class, or a descriptor that
// changes, gives the next fresh answer.
TEST_F(GameKitPiecesTest, AFreshDroppableAnswerFollowsTheTablesAsTheyChange)
{
    scriptLoaded();
    place(3, u"vase", Triple(1, 0, 1));
    bool known = false;
    EXPECT_TRUE(sob()->readComponentDroppable(19, &known)) << "a vase";
    // The piece in slot 3 is not touched from here on. Only the tables change under it, so each
    // new answer must come from following the class to its layout class and on to that descriptor.
    RunOk("PIECE_CLASSES.vase.layoutClass = 'chair'");
    EXPECT_FALSE(sob()->readComponentDroppable(19, &known)) << "a chair";
    EXPECT_TRUE(known);
    // A 2 counts as yes just as a 1 does, so the test is not for exactly 1.
    RunOk("LAYOUT_DESCRIPTORS.chair.droppable = 2");
    EXPECT_TRUE(sob()->readComponentDroppable(19, &known));
    RunOk("PIECE_CLASSES.vase.layoutClass = 'table'");
    EXPECT_FALSE(sob()->readComponentDroppable(19, &known)) << "a table";
    RunOk("PIECE_CLASSES.vase.layoutClass = 'rug'");
    EXPECT_TRUE(sob()->readComponentDroppable(19, &known)) << "a rug";
    EXPECT_EQ(Wide(sob()->pieceLayoutClassValue(19)), u"rug");
}

TEST_F(GameKitPiecesTest, ADroppableAnswerWithoutDescriptorsIsLoggedAndCachedAsFalse)
{
    scriptLoaded();
    place(3, u"vase", Triple(1, 0, 1));
    place(4, u"lamp", Triple(2, 0, 1));  // a class without a layout class
    RunOk("LAYOUT_DESCRIPTORS = 7");
    // The capture starts after the descriptors have been replaced and before the first question,
    // so the error it finds belongs to the droppable lookup.
    TestLogCapture log(u"GameKit");
    EXPECT_FALSE(sob()->componentDroppable(19));
    // The failed lookup is stored like any other no: 0x40 is set and 0x20 is not. That slot
    // therefore keeps saying no after the descriptors are repaired below.
    EXPECT_EQ(sob()->slotFlags(3), 0x40);
    EXPECT_TRUE(log.has(u"tag=69d3dcea Layout class `vase' has no entry in LAYOUT_DESCRIPTORS; one or more pieces "
                        u"will be unusable.",
                        2));
    EXPECT_FALSE(sob()->componentDroppable(20));
    EXPECT_EQ(sob()->slotFlags(4), 0) << "no layout class: nothing cached";
    // The repaired table says yes for both layout classes, which brings out the difference between
    // the slots. Slot 3 answers from its flag, while slot 4 has nothing stored and is looked up
    // again, but only once its class table names a layout class.
    RunOk("LAYOUT_DESCRIPTORS = { vase = { droppable = 2 }, lamp = { droppable = 1 } }");
    EXPECT_FALSE(sob()->componentDroppable(19)) << "the cache still answers";
    RunOk("PIECE_CLASSES.lamp.layoutClass = 'lamp'");
    EXPECT_TRUE(sob()->componentDroppable(20)) << "asked again once it has a layout class";
    EXPECT_EQ(sob()->slotFlags(4), 0x60);
}

TEST_F(GameKitPiecesTest, KitOptionsFollowNumbersOnlyAndLastUntilTheReset)
{
    EXPECT_FALSE(sob()->disableGearMenu());
    // Finishing the script load is what reads the options; the gear menu option was still off just
    // before it.
    sob()->completeScriptLoad(u"furniture_kit.zs");
    EXPECT_TRUE(sob()->disableGearMenu());
    EXPECT_FALSE(sob()->disableLayoutMenu()) << "a string changes nothing";
    EXPECT_FALSE(sob()->disableDecorateMenu());
    // Nil and 0 are not the same here. Nil leaves the gear option on as it was, and only a number
    // can change an option: 2 turns the decorate option on and 0 turns it off further down.
    RunOk("GameKitOptionDisableGearMenu = nil GameKitOptionDisableDecorateMenu = 2");
    sob()->completeScriptLoad(u"furniture_kit.zs");
    EXPECT_TRUE(sob()->disableGearMenu()) << "a reload without the option keeps it";
    EXPECT_TRUE(sob()->disableDecorateMenu());
    RunOk("GameKitOptionDisableDecorateMenu = 0");
    // Reading the options again is enough to take the change over, with no second script load.
    sob()->readKitOptions();
    EXPECT_FALSE(sob()->disableDecorateMenu());
    // The gear option survived a reload without its variable, so clearing the configured state is
    // the step here that turns it off.
    sob()->clearConfiguredState();
    EXPECT_FALSE(sob()->disableGearMenu());
}

TEST_F(GameKitPiecesTest, ThisPlaceZoneIsTheKitsZoneOnlyWhenTheKitHasOne)
{
    // Both zones are null at this point and would compare as equal. The answer must still be no,
    // so the kit's own zone has to be tested for null before the two are compared.
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone()) << "no activity zone, and no current zone either";
    TestActivityZone zone, other;
    kits.clone.zone = &zone;
    // The clone takes its zone over while stepping. The assertion after the step makes sure that
    // the next no comes from the missing current zone and not from a kit that still has none.
    steps(1);
    ASSERT_EQ(clone()->activityZone(), &zone);
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone());
    places.zone = &other;
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone());
    places.zone = &zone;
    EXPECT_TRUE(clone()->thisPlaceZoneIsKitZone());
    EXPECT_TRUE(clone()->pilotCanManipulate() == false) << "the pilot 42 is not the zone's owner";
    // No step follows the change of owner, so the right to manipulate is worked out from the zone
    // at the moment of the call.
    zone.owner = 42;
    EXPECT_TRUE(clone()->pilotCanManipulate());
}

// The same test against the program's This-Place manager, told the pilot's zone as the zone
// manager tells it.
TEST_F(GameKitPiecesTest, TheKitZoneTestFollowsThePilotsZoneInTheThisPlaceManager)
{
    PoxThisPlaceManager* manager = NewThisPlaceManager();
    manager->setEnvironment(kits.clone.env);
    manager->setRunMode(RunModeOperating);
    PixThisPlaceManager* thisPlace = manager->thisPlaceManager();
    // The real manager takes the place of the fixture's double in the clone's environment, so the
    // same question now runs through its record of the pilot's zone.
    SetThisPlaceManager(kits.clone.env, thisPlace);
    TestActivityZone zone, other;
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone()) << "no activity zone, and no current zone either";
    kits.clone.zone = &zone;
    steps(1);
    ASSERT_EQ(clone()->activityZone(), &zone);
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone()) << "the pilot is in no zone";
    thisPlace->setZoneOfPilot(&other);
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone());
    thisPlace->setZoneOfPilot(&zone);
    EXPECT_TRUE(clone()->thisPlaceZoneIsKitZone());
    // Leaving every zone takes the yes back, so the answer depends on where the pilot is now and
    // not on having been in the kit's zone before.
    thisPlace->setZoneOfPilot(nullptr);
    EXPECT_FALSE(clone()->thisPlaceZoneIsKitZone());
    // The fixture's double goes back into the environment before the manager is deleted. In the
    // other order the environment would hold a pointer to a deleted object while the fixture is
    // taken down.
    SetThisPlaceManager(kits.clone.env, &places);
    manager->setRunMode(RunModeFrozen);
    manager->deleteMe();
}

}  // namespace

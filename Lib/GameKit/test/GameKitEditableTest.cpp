// The kit's editable face: its seven properties read from and written to the kit's std record,
// values outside a property's range refused, the read-only zone doid, defaults and reset, and the
// six named children.
#include "GameKit/GameKitEditable.h"

#include "GameKitTestDoubles.h"
#include "GameKitTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The type tag and the filled member have to agree, because the setters look at the tag as well as
// the number: Integer(3) is refused for the text property "type" in the cases below.
EdpropValue Integer(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

// The caller picks the tag, since one text may be offered as a plain string or as a file name. The
// same helper also makes the wrong-tag case, where the text "12" is refused for the integer
// property maxPiecesAllowed.
EdpropValue Text(EdpropType type, const WChar* text)
{
    EdpropValue value;
    value.type = type;
    value.string = StringIdToStringIdLeaky(GetStringId(text));
    return value;
}

// The member order matters: host keeps to the clock whose address it is given, so clock is
// declared first, is constructed before host and is destroyed after it.
struct EditableKit
{
    EditableKit() : host(&clock)
    {
        kit = host.makeKit(GameKitSob);
        // The cast is valid because the interface id asked for names the same type as the cast's
        // target; the two have to be changed together.
        editable = static_cast<PixEditableObject*>(
            kit->subthob()->queryInterface(InterfaceStringId<PixEditableObject>(), 0));
    }
    TestWobClock clock;
    GameKitTestHost host;
    GameKitFramework1* kit = nullptr;
    PixEditableObject* editable = nullptr;
};

// The positions checked here are what the other tests build on: they address properties and
// children by index, so a reordered table or child list changes the meaning of those indices too.
TEST(GameKitEditable, SevenPropertiesAndSixChildren)
{
    EditableKit k;
    // An ASSERT, because the lines after it go through this pointer; a null one has to end the
    // test here.
    ASSERT_NE(k.editable, nullptr);
    EXPECT_EQ(k.editable, k.kit->editableObject());
    EXPECT_EQ(std::u16string(k.editable->name()), u"GameKit");
    // The caller supplies the buffer for the kind text, so it has to stay in scope while the
    // returned text is read.
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(k.editable->kindText(kind)), u"GameKitFramework1");
    EXPECT_EQ(std::u16string(k.editable->category(0)), u"Uncategorized");
    EXPECT_EQ(k.editable->doid(), 4660u);
    ASSERT_EQ(k.editable->numEdprops(), 7u);
    const EdpropTypeDesc* table = k.editable->edpropTypeDescs();
    const WChar* names[] = {u"type", u"GameKitScript", u"useLayout", u"freezeLayout", u"piecePointLimit",
                            u"maxPiecesAllowed", u"zoneDoid"};
    // A property's place in this table is the index that setEdpropValue and getEdpropValue take:
    // useLayout is 2, maxPiecesAllowed is 5.
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(std::u16string(table[i].editableId), names[i]) << i;
    ASSERT_EQ(k.editable->numChildren(), 6u);
    const std::pair<const WChar*, const WChar*> children[] = {
        {u"pieceStdCfg", u"Piece standard"}, {u"pieceCfg", u"Piece config"},
        {u"gluPieceCfg", u"Glu config"},     {u"gluPieceRt", u"Glu piece runtime"},
        {u"gluPlayerRt", u"Glu player runtime"}, {u"gluHistory", u"Glu history"}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(std::u16string(k.editable->childEditableName(i)), children[i].first);
        EXPECT_EQ(std::u16string(k.editable->childDescription(i)), children[i].second);
        ASSERT_NE(k.editable->child(i), nullptr);
        EXPECT_EQ(std::u16string(k.editable->child(i)->name()), children[i].first);
    }
    // The valid child indices are 0 to 5; the first one past the end gives null, so a caller can
    // test the result.
    EXPECT_EQ(k.editable->child(6), nullptr);
}

// The cases run in order on one kit, and a refused value follows an accepted one for the same
// property. The record checks after the loop therefore also show that a refusal leaves the stored
// value alone: piecePointLimit takes 1000, refuses 1001 and still reads 1000.
TEST(GameKitEditable, SettersStoreInRangeValuesAndRefuseTheRest)
{
    TestActivityZone zone;  // outlives the kit
    EditableKit k;
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // Ranges are tried at the limit and one past it, such as 111 and 112. The 17 letters offered
    // for "type" are too long for it. Index 6 exists but is read-only, so its value is unusable,
    // while index 7 is past the table and gets the different result for an unknown property.
    const Case cases[] = {
        {2, Integer(1), EdpropSetResultOk},
        {2, Integer(2), EdpropSetResultUnusableValue},
        {3, Integer(1), EdpropSetResultOk},
        {3, Integer(-1), EdpropSetResultUnusableValue},
        {4, Integer(1000), EdpropSetResultOk},
        {4, Integer(1001), EdpropSetResultUnusableValue},
        {5, Integer(111), EdpropSetResultOk},
        {5, Integer(112), EdpropSetResultUnusableValue},
        {5, Text(EdpropTypeString, u"12"), EdpropSetResultUnusableValue},
        {0, Text(EdpropTypeString, u"party"), EdpropSetResultOk},
        {0, Text(EdpropTypeString, u"abcdefghijklmnopq"), EdpropSetResultUnusableValue},
        {0, Integer(3), EdpropSetResultUnusableValue},
        {1, Text(EdpropTypeFilename, u"games/kit.zs"), EdpropSetResultOk},
        {6, Integer(5), EdpropSetResultUnusableValue},
        {7, Integer(5), EdpropSetResultUnidentifiableEdprop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(k.editable->setEdpropValue(c.index, c.value), c.result) << c.index;
    // The record is read directly here, so the setters are checked without relying on the getters,
    // which are tried further down.
    const GameKitStd& s = k.kit->records().std;
    EXPECT_EQ(s.useLayout, 1u);
    EXPECT_EQ(s.freezeLayout, 1u);
    EXPECT_EQ(s.piecePointLimit, 1000u);
    EXPECT_EQ(s.maxPiecesAllowed, 111u);
    EXPECT_EQ(std::u16string(s.gameKitType.gameKitType.chars()), u"party");
    EXPECT_EQ(std::u16string(s.gameKitScript.filename.chars()), u"games/kit.zs");
    // A frozen kit makes its logic when its type is set.
    EXPECT_NE(k.kit->logic(), nullptr);
    EdpropValue v;
    // The getter fills in the tag together with the value, which is why both are checked.
    ASSERT_TRUE(k.editable->getEdpropValue(5, &v));
    EXPECT_EQ(v.type, EdpropTypeIntegerRange);
    EXPECT_EQ(v.integerRange, 111);
    ASSERT_TRUE(k.editable->getEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(v.string.chars()), u"party");
    // The zone's doid: 0 without a zone, the zone's once the kit lies in one.
    ASSERT_TRUE(k.editable->getEdpropValue(6, &v));
    EXPECT_EQ(v.type, EdpropTypeDoid);
    EXPECT_EQ(v.doid, 0u);
    // The host has to offer the zone before the kit is put in use and positioned; the doid is read
    // after the following step, with the clock moved on first.
    k.host.zone = &zone;
    k.kit->setUseGameKit(true);
    k.kit->setKitPosition(Triple(1, 1, 0));
    k.clock.advance();
    k.kit->step();
    ASSERT_TRUE(k.editable->getEdpropValue(6, &v));
    EXPECT_EQ(v.doid, 5000u);
    // The getter reports an index past the table by returning false, where the setter has a result
    // code of its own for it.
    EXPECT_FALSE(k.editable->getEdpropValue(7, &v));
}

// Three numbers must not be confused: a record nobody has filled reads as 64 pieces through the
// service face, a reset stores 32, and 111 is the most the property accepts.
TEST(GameKitEditable, ResetGivesDefaultsAndThirtyTwoPieces)
{
    EditableKit k;
    // An empty std record reads as 64 through the service face.
    EXPECT_EQ(k.kit->gameKitFramework()->maxPiecesAllowed(), 64u);
    // Both properties first get values other than their defaults, so the zeros read after the
    // reset can be told from values that were never set.
    k.editable->setEdpropValue(4, Integer(50));
    k.editable->setEdpropValue(2, Integer(1));
    k.editable->resetToDefaults(nullptr);
    EdpropValue v;
    // This default is not zero, unlike the two below. The record now holds 32, so the service face
    // also gives 32 and no longer falls back to 64.
    ASSERT_TRUE(k.editable->getEdpropValue(5, &v));
    EXPECT_EQ(v.integerRange, 32);
    ASSERT_TRUE(k.editable->getEdpropValue(4, &v));
    EXPECT_EQ(v.integerRange, 0);
    ASSERT_TRUE(k.editable->getEdpropValue(2, &v));
    EXPECT_EQ(v.integerRange, 0);
    EXPECT_EQ(k.kit->gameKitFramework()->maxPiecesAllowed(), 32u);
    // The read-only property has a default as well, doid 0, the same value it reads as without a
    // zone.
    ASSERT_TRUE(k.editable->defaultEdpropValue(6, &v));
    EXPECT_EQ(v.doid, 0u);
}

}  // namespace

namespace {

// For the ranges held as floats: the piece's heading in degrees and its resting height.
EdpropValue Real(float v)
{
    EdpropValue value;
    value.type = EdpropTypeFloatRange;
    value.floatRange = v;
    return value;
}

// The "pieceStdCfg" child lists a node per piece slot; each node reads and sets its component's
// record and resting entry, refusing values outside the piece table's ranges.
TEST(GameKitEditable, PieceStandardNodesReadAndSetTheirComponent)
{
    // The factory is a setting outside the kit, so the one in place is kept and put back at the
    // end. The inner block makes the kit go out of scope before that, while the recording factory
    // is still set.
    const GamePieceFactory previous = SetGamePieceFactory(&RecordingPiece::Make);
    {
        EditableKit k;
        PixEditableObject* standard = k.editable->child(0);
        // The slots are numbered 0 to 110, so "piece110" is the last node and index 111 already
        // gives null.
        ASSERT_EQ(standard->numChildren(), 111u);
        EXPECT_EQ(std::u16string(standard->childEditableName(0)), u"piece0");
        EXPECT_EQ(std::u16string(standard->childEditableName(110)), u"piece110");
        EXPECT_EQ(standard->child(111), nullptr);
        // The "pieceCfg" child has no entries until a block is described through the service face,
        // unlike the standard records, whose nodes exist from the start.
        EXPECT_EQ(k.editable->child(1)->numChildren(), 0u);
        PixEditableObject* node = standard->child(7);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(std::u16string(node->name()), u"piece7");
        ASSERT_EQ(node->numEdprops(), 10u);
        const WChar* names[] = {u"pieceClass", u"pieceScript", u"piecePoid", u"pos", u"heading",
                                u"parentComponent", u"nodeIndex", u"persistentYs", u"restingPieceIndex", u"rooted"};
        for (u32 i = 0; i < 10; ++i)
            EXPECT_EQ(std::u16string(node->edpropTypeDescs()[i].editableId), names[i]) << i;

        // An entry beyond its block reads as resting on nothing, not rooted, at height 0.
        EdpropValue v;
        ASSERT_TRUE(node->getEdpropValue(8, &v));
        // 127 is the top of the restingPieceIndex range and doubles as the mark for resting on
        // nothing, which is why the property reaches beyond the last slot, 110.
        EXPECT_EQ(v.integerRange, 127);
        ASSERT_TRUE(node->getEdpropValue(9, &v));
        EXPECT_EQ(v.integerRange, 0);

        EdpropValue pos;
        pos.type = EdpropTypeCartesianPos;
        pos.cartesianPos = Triple(2.5, -1.0, 4.0);
        EdpropValue poid;
        poid.type = EdpropTypeDoid;
        poid.doid = 60047;
        struct Case
        {
            u32 index;
            EdpropValue value;
            EdpropSetResult result;
        };
        // Indices 0 to 6 belong to the piece's standard record, 7 to 9 to its resting entry in
        // another record. Integer(3) for the poid fails on its tag alone. The heading 45.4 is
        // accepted and then stored as 45, so a setter's Ok does not promise that the exact number
        // is kept.
        const Case cases[] = {
            {1, Text(EdpropTypeString, u"lamp.zs"), EdpropSetResultOk},
            {2, poid, EdpropSetResultOk},
            {2, Integer(3), EdpropSetResultUnusableValue},
            {3, pos, EdpropSetResultOk},
            {4, Real(45.4f), EdpropSetResultOk},
            {4, Real(200.0f), EdpropSetResultUnusableValue},
            {5, Integer(20), EdpropSetResultOk},
            {5, Integer(256), EdpropSetResultUnusableValue},
            {6, Integer(3), EdpropSetResultOk},
            {7, Real(3.0f), EdpropSetResultOk},
            {7, Real(2000.0f), EdpropSetResultUnusableValue},
            {8, Integer(12), EdpropSetResultOk},
            {8, Integer(128), EdpropSetResultUnusableValue},
            {9, Integer(1), EdpropSetResultOk},
            {9, Integer(2), EdpropSetResultUnusableValue},
            {10, Integer(0), EdpropSetResultUnidentifiableEdprop},
        };
        for (const Case& c : cases)
            EXPECT_EQ(node->setEdpropValue(c.index, c.value), c.result) << c.index;

        const GamePieceStandardConfig& r = k.kit->pieceRecords().pieces[7];
        EXPECT_EQ(std::u16string(r.pieceScriptId.chars()), u"lamp.zs");
        EXPECT_EQ(r.piecePoid, 60047u);
        // Coordinates and heights keep the record's 21 bits over [-1024, 1024] (steps under 0.001).
        EXPECT_NEAR(r.pos.localX, 2.5, 0.001);
        EXPECT_NEAR(r.pos.localY, -1.0, 0.001);
        EXPECT_NEAR(r.pos.localZ, 4.0, 0.001);
        EXPECT_EQ(r.heading, 45.0) << "whole degrees";
        EXPECT_EQ(r.parentComponent, 20u);
        EXPECT_EQ(r.nodeIndex, 3u);
        const GameKitServerSecretConfig& block = k.kit->records().serverSecretConfig[0];
        // The block was too short for slot 7 before the edits. Setting a resting value lengthens
        // it to 7 + 1 = 8 entries, and the ASSERT guards the reads of entry 7 below.
        ASSERT_EQ(block.numPieces, 8u) << "the entry was made";
        // One step of the stored height is 2048 / 2097151, about 0.00098, so the tolerance of
        // 0.001 allows for the rounding but not for a height two steps away.
        EXPECT_NEAR(block.persistentYs[7], 3.0, 0.001);
        EXPECT_EQ(block.restingPieceIndex[7], 12u);
        EXPECT_TRUE(k.kit->isPieceRooted(7));
        ASSERT_TRUE(node->getEdpropValue(4, &v));
        EXPECT_EQ(v.floatRange, 45.0f);
        ASSERT_TRUE(node->getEdpropValue(3, &v));
        EXPECT_NEAR(v.cartesianPos.x(), 2.5, 0.001);

        // A class set on a kit that is not operating is applied at once: the slot gets its piece.
        EXPECT_EQ(k.kit->piece(7), nullptr);
        EXPECT_EQ(node->setEdpropValue(0, Text(EdpropTypeString, u"lamp")), EdpropSetResultOk);
        EXPECT_NE(k.kit->piece(7), nullptr);
        ASSERT_TRUE(node->getEdpropValue(0, &v));
        EXPECT_EQ(std::u16string(v.string.chars()), u"lamp");
        // The 17 letters exceed what a piece class can hold, so the refusal comes from the length
        // and not from the class being unknown.
        EXPECT_EQ(node->setEdpropValue(0, Text(EdpropTypeString, u"abcdefghijklmnopq")), EdpropSetResultUnusableValue);
        k.kit->setUseGameKit(false);
    }
    // Put back after the kit is gone, so tests that run later do not get recording pieces.
    SetGamePieceFactory(previous);
}

}  // namespace

namespace {

// The text in kTwoFields describes this layout, naming the fields in the same order with their
// ranges. An entry numbers its properties that way too: 0 is score, 1 is hits. A change to the
// struct needs the same change in the text.
struct TwoFields
{
    u32 score;
    u32 hits;
};
const WChar* const kTwoFields = u"%{score}0,65535u%{hits}0,255u";

// Keeps the child order, so a comparison checks the sequence as well as the names; a child without
// entries gives an empty list.
std::vector<std::u16string> EntryNames(PixEditableObject* child)
{
    std::vector<std::u16string> names;
    for (u32 i = 0; i < child->numChildren(); ++i)
        names.emplace_back(child->childEditableName(i));
    return names;
}

// The data-block children list an entry per described block, named by its kind, with the block's
// fields; an edit goes into the owner's variables and the source of truth sends the block again.
// The editor takes a node's values and hands them all back at once: poid, heading, position, script
// and class return to the record, which is flagged for sending only when one of them changed.
TEST(GameKitEditable, APieceNodeTakesItsValuesBackAtOnceAndFlagsOnlyAChange)
{
    EditableKit k;
    PixEditableObject* node = k.editable->child(0)->child(5);
    ASSERT_NE(node, nullptr);
    // A reference into the kit's record: writing through it goes past the node, which is how the
    // test changes the record behind the node's back.
    GamePieceStandardConfig& r = k.kit->pieceRecords().pieces[5];
    EdpropValue pos;
    pos.type = EdpropTypeCartesianPos;
    pos.cartesianPos = Triple(1.5, 0.0, -2.0);
    EdpropValue poid;
    poid.type = EdpropTypeDoid;
    poid.doid = 31;
    ASSERT_EQ(node->setEdpropValue(1, Text(EdpropTypeString, u"vase.zs")), EdpropSetResultOk);
    ASSERT_EQ(node->setEdpropValue(2, poid), EdpropSetResultOk);
    ASSERT_EQ(node->setEdpropValue(3, pos), EdpropSetResultOk);
    ASSERT_EQ(node->setEdpropValue(4, Real(90.0f)), EdpropSetResultOk);
    r.pieceClass = StringIdToStringIdLeaky(GetStringId(u"vase"));
    // This direction copies the record's present values into the node, so it has to come after the
    // edits above. The other direction writes the kept values back.
    node->updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    // Cleared by hand after the edits, so a flag found set later can only come from handing the
    // values back.
    k.kit->pieceRecords().flags.sendPending[5] = false;

    // Nothing changed in between: nothing to send.
    node->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_FALSE(k.kit->pieceRecords().flags.sendPending[5]);

    // Changed in between: every kept value returns and the record is flagged.
    r.piecePoid = 99;
    r.heading = 10.0;
    r.pos = {7.0, 7.0, 7.0};
    r.pieceScriptId = StringIdToStringIdLeaky(GetStringId(u"other.zs"));
    r.pieceClass = StringIdToStringIdLeaky(GetStringId(u"rug"));
    // Set to show that the hand-back writes chosen values and not the whole record: 4 has to
    // survive it.
    r.nodeIndex = 4;  // not among the values handed back
    node->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_TRUE(k.kit->pieceRecords().flags.sendPending[5]);
    EXPECT_EQ(r.piecePoid, 31u);
    EXPECT_EQ(r.heading, 90.0);
    // Positions are compared with a tolerance because they pass through the record's 21-bit steps,
    // while the whole-degree heading above comes back exactly.
    EXPECT_NEAR(r.pos.localX, 1.5, 0.001);
    EXPECT_NEAR(r.pos.localZ, -2.0, 0.001);
    EXPECT_EQ(std::u16string(r.pieceScriptId.chars()), u"vase.zs");
    EXPECT_EQ(std::u16string(r.pieceClass.chars()), u"vase");
    EXPECT_EQ(r.nodeIndex, 4u);

    // A node that kept nothing takes nothing back.
    PixEditableObject* other = k.editable->child(0)->child(6);
    // Node 6 never copied its record, so writing back would replace this 12 with a value that was
    // never read. It must stay, and the piece must not be flagged.
    k.kit->pieceRecords().pieces[6].piecePoid = 12;
    other->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    EXPECT_EQ(k.kit->pieceRecords().pieces[6].piecePoid, 12u);
    EXPECT_FALSE(k.kit->pieceRecords().flags.sendPending[6]);
}

// The block number decides the entry: piece block 18 is piece2, as the pieces start at 16, and
// player block 146 is participant2, as the participants start at 144. Describing one block also
// lists the lower entries, so piece0 and piece1 appear without fields.
TEST(GameKitEditable, DataBlockChildrenShowTheDescribedBlocksAndAnEditSendsThem)
{
    EditableKit k;
    k.kit->setUseGameKit(true);
    PixGameKitFramework* face = k.kit->gameKitFramework();
    // The kit gets the addresses of these variables: entries read them and edits write into them,
    // so they have to exist for as long as the blocks are described and the kit is stepped.
    TwoFields piece{3, 4}, glu{5, 6}, player{7, 8}, history{9, 10};
    face->setPieceConfigDesc(18, kTwoFields, &piece);
    face->setGluConfigDesc(0, kTwoFields, &glu);
    face->setGluConfigDesc(17, kTwoFields, &glu);
    face->setGluRuntimeDesc(146, kTwoFields, &player);
    face->setGluHistoryDesc(17, kTwoFields, &history);
    face->setPieceRuntimeDesc(18, kTwoFields, &piece);
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(EntryNames(k.editable->child(1)), (Names{u"piece0", u"piece1", u"piece2"}));
    // Number 0 is the block of the glu itself and comes first; 17 is 16 + 1 and so piece1, with
    // piece0 listed between them.
    EXPECT_EQ(EntryNames(k.editable->child(2)), (Names{u"glu", u"piece0", u"piece1"}));
    EXPECT_EQ(EntryNames(k.editable->child(3)), Names{}) << "piece runtime blocks are not shown";
    EXPECT_EQ(EntryNames(k.editable->child(4)), (Names{u"participant0", u"participant1", u"participant2"}));
    EXPECT_EQ(EntryNames(k.editable->child(5)), (Names{u"slot0", u"slot1"}));

    PixEditableObject* entry = k.editable->child(1)->child(2);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->numEdprops(), 2u);
    EXPECT_EQ(std::u16string(entry->edpropTypeDescs()[1].editableId), u"hits");
    EdpropValue v;
    ASSERT_TRUE(entry->getEdpropValue(0, &v));
    EXPECT_EQ(v.integerRange, 3);
    // The entry exists and can be used, it merely has no properties; code that walks the entries
    // must expect a count of 0.
    EXPECT_EQ(k.editable->child(1)->child(0)->numEdprops(), 0u) << "an entry nobody described";

    // An edit of the piece's block and of the player's block: each is packed and sent.
    k.host.state.records.clear();
    // The edit changes the owner's variable at once, but the block goes out with the step further
    // down.
    EXPECT_EQ(entry->setEdpropValue(1, Integer(99)), EdpropSetResultOk);
    EXPECT_EQ(piece.hits, 99u);
    EXPECT_EQ(k.editable->child(4)->child(2)->setEdpropValue(0, Integer(70)), EdpropSetResultOk);
    EXPECT_EQ(player.score, 70u);
    k.clock.advance();
    k.kit->step();
    std::vector<std::pair<u8, u8>> sent;
    // Bytes 1 and 2 tell the records apart here, and the size check keeps the loop from reading
    // past a shorter record. Other records may be sent as well, so the pairs are searched for and
    // not counted.
    for (const std::vector<u8>& b : k.host.state.records)
        if (b.size() >= 3)
            sent.emplace_back(b[1], b[2]);
    // The pair 145, 18 is the edited piece configuration. The player's block was described as 146
    // but is looked for as 149, 18, where 18 is again 16 + 2.
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<u8, u8>{145, 18}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<u8, u8>{149, 18}), sent.end());

    // A withdrawn block shows its entry without fields.
    face->setPieceConfigDesc(18, u"", nullptr);
    EXPECT_EQ(k.editable->child(1)->child(2)->numEdprops(), 0u);
    // The variables were declared after k and are destroyed before it, so the kit is taken out of
    // use while they still exist.
    k.kit->setUseGameKit(false);
}

}  // namespace

// The kit's editable face: its seven properties read from and written to the kit's std record,
// values outside a property's range refused, the read-only zone doid, defaults and reset, and the
// six named children.
#include "GameKit/GameKitEditable.h"

#include "GameKitTestHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EdpropValue Integer(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

EdpropValue Text(EdpropType type, const WChar* text)
{
    EdpropValue value;
    value.type = type;
    value.string = StringIdToStringIdLeaky(GetStringId(text));
    return value;
}

struct EditableKit
{
    EditableKit() : host(&clock)
    {
        kit = host.makeKit(GameKitSob);
        editable = static_cast<PixEditableObject*>(
            kit->subthob()->queryInterface(InterfaceStringId<PixEditableObject>(), 0));
    }
    TestWobClock clock;
    GameKitTestHost host;
    GameKitFramework1* kit = nullptr;
    PixEditableObject* editable = nullptr;
};

TEST(GameKitEditable, SevenPropertiesAndSixChildren)
{
    EditableKit k;
    ASSERT_NE(k.editable, nullptr);
    EXPECT_EQ(k.editable, k.kit->editableObject());
    EXPECT_EQ(std::u16string(k.editable->name()), u"GameKit");
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(k.editable->kindText(kind)), u"GameKitFramework1");
    EXPECT_EQ(std::u16string(k.editable->category(0)), u"Uncategorized");
    EXPECT_EQ(k.editable->doid(), 4660u);
    ASSERT_EQ(k.editable->numEdprops(), 7u);
    const EdpropTypeDesc* table = k.editable->edpropTypeDescs();
    const WChar* names[] = {u"type", u"GameKitScript", u"useLayout", u"freezeLayout", u"piecePointLimit",
                            u"maxPiecesAllowed", u"zoneDoid"};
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
    EXPECT_EQ(k.editable->child(6), nullptr);
}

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
    ASSERT_TRUE(k.editable->getEdpropValue(5, &v));
    EXPECT_EQ(v.type, EdpropTypeIntegerRange);
    EXPECT_EQ(v.integerRange, 111);
    ASSERT_TRUE(k.editable->getEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(v.string.chars()), u"party");
    // The zone's doid: 0 without a zone, the zone's once the kit lies in one.
    ASSERT_TRUE(k.editable->getEdpropValue(6, &v));
    EXPECT_EQ(v.type, EdpropTypeDoid);
    EXPECT_EQ(v.doid, 0u);
    k.host.zone = &zone;
    k.kit->setUseGameKit(true);
    k.kit->setKitPosition(Triple(1, 1, 0));
    k.clock.advance();
    k.kit->step();
    ASSERT_TRUE(k.editable->getEdpropValue(6, &v));
    EXPECT_EQ(v.doid, 5000u);
    EXPECT_FALSE(k.editable->getEdpropValue(7, &v));
}

TEST(GameKitEditable, ResetGivesDefaultsAndThirtyTwoPieces)
{
    EditableKit k;
    // An empty std record reads as 64 through the service face.
    EXPECT_EQ(k.kit->gameKitFramework()->maxPiecesAllowed(), 64u);
    k.editable->setEdpropValue(4, Integer(50));
    k.editable->setEdpropValue(2, Integer(1));
    k.editable->resetToDefaults(nullptr);
    EdpropValue v;
    ASSERT_TRUE(k.editable->getEdpropValue(5, &v));
    EXPECT_EQ(v.integerRange, 32);
    ASSERT_TRUE(k.editable->getEdpropValue(4, &v));
    EXPECT_EQ(v.integerRange, 0);
    ASSERT_TRUE(k.editable->getEdpropValue(2, &v));
    EXPECT_EQ(v.integerRange, 0);
    EXPECT_EQ(k.kit->gameKitFramework()->maxPiecesAllowed(), 32u);
    ASSERT_TRUE(k.editable->defaultEdpropValue(6, &v));
    EXPECT_EQ(v.doid, 0u);
}

}  // namespace

// The scheme-name tables of GUI colours, colours with alpha and numbers.
#include "GuiMenu/GuiColourNames.h"

#include <gtest/gtest.h>

namespace {

// The expectations don't stop the test, so one wrong row still lets the rest be checked.
TEST(GuiColourNames, ColourTable)
{
    struct Case
    {
        const WChar* name;
        u32 colour;
    };
    const Case cases[] = {
        {u"returnToZamta", 0xCC0000},          {u"body", 0xCC0000},
        {u"hand", 0x669900},                   {u"callUserToUser", 0x669900},
        {u"callSystemWarning", 0xFF0000},      {u"callUserHint", 0xCCCCCC},
        {u"MenuText", 0x000000},               {u"MenuBackground", 0xD6CFC6},
        {u"MenuSelectedText", 0xF3FAFF},       {u"MenuSelectedBackground", 0x184984},
        {u"MenuGrayedOutText", 0x777777},      {u"MenuDialogueBackground", 0xEEEEEE},
        {u"MenuDarkBorder", 0x7B7D7B},         {u"DialogFaceColor", 0xD6D6CE},
        {u"ButtonFaceColor", 0xD4D0C8},        {u"callWhoMessageForeColor", 0x777777},
        {u"callMessageForeColor", 0xFFFFFF},   {u"callMessageShadowColor", 0x000000},
        {u"callCallNumberForeColor", 0x97EFFF}, {u"callTabMessageForeColor", 0xFFFF00},
        {u"callTitleMessageForeColor", 0x000000}, {u"callTitleMessageBackColor", 0xFF9900},
        {u"callInZamtaButtonForeColor", 0x000000}, {u"callInZamtaButtonBackColor", 0x66CCFF},
        {u"callEditBoxBackgroundColor", 0xFFFFCE}, {u"MenuLightBorder", 0xBDAEB5},
    };
    // Counts the rows of this array, not the entries behind the lookup: adding or dropping a row
    // here means changing the 26 too.
    EXPECT_EQ(std::size(cases), 26u);
    for (const Case& c : cases) {
        // No row expects this start value, so a lookup that returned true without writing would
        // fail the comparison below.
        u32 colour = 0x12345678;
        EXPECT_TRUE(LookupGuiColour(StringId(c.name), &colour));
        EXPECT_EQ(colour, c.colour);
    }
}

TEST(GuiColourNames, AlphaColoursAndNumbers)
{
    u32 colour = 0;
    EXPECT_TRUE(LookupGuiAlphaColour(StringId(u"callBackgroundColor"), &colour));
    // These values also fill the top byte, which is zero in the plain colours: 0x7F above 0xFFFFFF
    // here, 0xC8 above 0x1A1A1A next.
    EXPECT_EQ(colour, 0x7FFFFFFFu);
    EXPECT_TRUE(LookupGuiAlphaColour(StringId(u"megaphoneBackgroundColor"), &colour));
    EXPECT_EQ(colour, 0xC81A1A1Au);
    struct Case
    {
        const WChar* name;
        u64 number;
    };
    for (const Case& c : {Case{u"body", 15}, Case{u"hand", 15}, Case{u"callUserToUser", 10},
                          Case{u"callSystemWarning", 20}, Case{u"callUserHint", 20}}) {
        // Zero is no row's number, so a missing write shows up here too.
        u64 n = 0;
        EXPECT_TRUE(LookupGuiNumber(StringId(c.name), &n));
        EXPECT_EQ(n, c.number);
    }
    // "body" is a colour and a number.
    EXPECT_TRUE(LookupGuiColour(StringId(u"body"), &colour));
    // Before this lookup the variable still held 0xC81A1A1A from the megaphone colour, so a match
    // proves a fresh write.
    EXPECT_EQ(colour, 0xCC0000u);
}

TEST(GuiColourNames, UnknownNamesLeaveTheValueAlone)
{
    // Shared by the four failing colour lookups below and compared once after the last, so a
    // failure there doesn't tell which call wrote.
    u32 colour = 0xABCDEF;
    u64 number = 99;
    EXPECT_FALSE(LookupGuiColour(StringId(u"menutext"), &colour));  // another letter case
    EXPECT_FALSE(LookupGuiColour(StringId(u"callBackgroundColor"), &colour));  // only with alpha
    EXPECT_FALSE(LookupGuiAlphaColour(StringId(u"MenuText"), &colour));
    EXPECT_FALSE(LookupGuiNumber(StringId(u"MenuText"), &number));
    // A default-constructed id has to miss like an unknown name.
    EXPECT_FALSE(LookupGuiColour(StringId(), &colour));
    EXPECT_EQ(colour, 0xABCDEFu);
    EXPECT_EQ(number, 99u);
}

}  // namespace

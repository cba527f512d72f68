/*
 * Checks the window name helpers against literal texts: the fixed name table, the list of
 * suffixes, the building of a full name and the test for the prefix.
 */
#include "OutZamta/OutZamtaManager.h"
#include "OutZamta/OutZamtaWindowNames.h"

#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OutZamtaWindowNames, TheFixedNamesAllBeginWithThePrefix)
{
    // The four spot checks pin entries to their index, so reordering the table fails here even if
    // every name keeps its prefix.
    const WChar* const* names = OutZamtaWindowNames();
    EXPECT_EQ(NarrowText(names[0]), "Zamta_Activities");
    EXPECT_EQ(NarrowText(names[13]), "Zamta_Farp");
    EXPECT_EQ(NarrowText(names[31]), "Zamta_speedGauge");
    EXPECT_EQ(NarrowText(names[OutZamtaNumWindowNames - 1]), "Zamta_AvAnnot");
    for (int i = 0; i < OutZamtaNumWindowNames; ++i)
        EXPECT_TRUE(OutZamtaNameHasPrefix(names[i])) << i;
    EXPECT_EQ(NarrowText(OutZamtaPlaylistContentTypes()[0]), "audio/scpls");
    EXPECT_EQ(NarrowText(OutZamtaPlaylistContentTypes()[1]), "audio/x-scpls");
}

TEST(OutZamtaWindowNames, KnownSuffixesAreExactAndCaseSensitive)
{
    // Known suffixes go without the prefix, which is why "Zamta_Map" is refused while "Map"
    // passes; one trailing space is enough to fail.
    const struct
    {
        const WChar* text;
        bool known;
    } cases[] = {
        {u"Map", true},          {u"map", false},       {u"ORGANIZER", true}, {u"Organizer", false},
        {u"Administer_Avatar", true}, {u"Zone", true},  {u"Zamta_Map", false}, {u"Map ", false},
        {u"Farp", true},         {u"", false},          {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutZamtaKnownSuffix(c.text), c.known) << (c.text != nullptr ? NarrowText(c.text) : "null");
}

TEST(OutZamtaWindowNames, TheFullNameIsThePrefixAndTheSuffixCutTo63Characters)
{
    EXPECT_EQ(NarrowText(OutZamtaFullName(u"Map").chars()), "Zamta_Map");
    // Six prefix characters and 57 of the 100 letters make the 63 expected below.
    const std::u16string longSuffix(100, u'q');
    const std::string full = NarrowText(OutZamtaFullName(longSuffix.c_str()).chars());
    EXPECT_EQ(full.size(), 63u);
    EXPECT_EQ(full, "Zamta_" + std::string(57, 'q'));
}

TEST(OutZamtaWindowNames, ThePrefixTestLooksAtTheFirstSixCharacters)
{
    EXPECT_TRUE(OutZamtaNameHasPrefix(u"Zamta_"));
    EXPECT_TRUE(OutZamtaNameHasPrefix(u"Zamta_browser7"));
    EXPECT_FALSE(OutZamtaNameHasPrefix(u"zamta_Map"));
    // Five matching characters are too few, since the sixth, the underscore, belongs to the
    // prefix.
    EXPECT_FALSE(OutZamtaNameHasPrefix(u"Zamta"));
    EXPECT_FALSE(OutZamtaNameHasPrefix(nullptr));
}

} // namespace

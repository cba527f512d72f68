/*
 * Checks the emoticon parser through its public interface: a table goes in, from a file or
 * straight from a chain, and the tests then look at the log, at word lookups and at the emotion
 * slots. The fixture owns one parser per test, and its helpers turn a lookup into a short string
 * that can be compared at once. Several expected values depend on the test table in the data
 * directory, so that file and these tests have to change together.
 */
#include "AccCommon/PoxAccEmotionParser.h"

#include "MemFileSystem.h"
#include "TestLogCapture.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the line ends as they are in the file, since the parser handles CR and LF
    // itself. A path that does not open gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Narrow(const WChar* s)
{
    std::string out;
    // Each unit is cut to a char, which is enough for the ASCII texts compared here; null gives an
    // empty string.
    for (; s != nullptr && *s; ++s) out += static_cast<char>(*s);
    return out;
}

// A parser loaded from a table file through the in-memory file system.
class EmotionParser : public ::testing::Test
{
protected:
    // The file and the file system must be in place before loadEmoticons, which reads through
    // them. The tests look words up as soon as this returns, so they rely on the in-memory file
    // system delivering the table within the call.
    void load(const std::string& bytes)
    {
        fs.putFile(AccEmoticonFileName, bytes);
        parser->setFileSystem(&fs);
        parser->setRunMode(RunModeOperating);
        parser->loadEmoticons();
    }
    // Runs before the fixture's members are destroyed, so log and fs outlive the parser that uses
    // them.
    void TearDown() override { parser->deleteMe(); }
    const AccEmoticonNode* find(const std::u16string& word, bool restricted = false)
    {
        return parser->pixAccEmotionParser()->findEmoticon(word.c_str(), 0, restricted);
    }
    // Folds a match into "text/expansion/kind", such as ":)/smile/1", so one comparison covers all
    // three fields; a miss reads "none".
    std::string text(const std::u16string& word, bool restricted = false)
    {
        const AccEmoticonNode* e = find(word, restricted);
        return e != nullptr ? Narrow(e->text) + "/" + Narrow(e->expansion) + "/" + std::to_string(e->kind) : "none";
    }
    TestLogCapture log{u"AccCommon"};
    MemFileSystem fs;
    PoxAccEmotionParser* parser = NewAccEmotionParser();
};

TEST_F(EmotionParser, LoadsTheTableWithItsVariantsAndMessages)
{
    load(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/chatEmotions.smi"));
    EXPECT_EQ(fs.openFiles(), 0);
    EXPECT_TRUE(log.has(u"Loading Emoticons: \n", 5));
    EXPECT_TRUE(log.has(u"AccEmoticonParser: 15 Emoticons Loaded\n", 4));
    EXPECT_TRUE(log.has(u"AccEmoticonParser: Unknown Expansion flag: 'x'\n", 3));
    EXPECT_TRUE(log.has(u"AccEmoticonParser: AccWordTerminator '.' in emoticon a.b\n", 3));
    EXPECT_TRUE(log.has(u"AccEmoticonParser: Duplicate entries for ---> :) <--- found\n", 3));
    EXPECT_TRUE(log.has(u":)               smile                            0.50 1.50    80   100   1 0.10 0.20 0.30 0.40 0.50 0.60\n", 5));
    EXPECT_EQ(log.count(u"cut short"), 0) << "a short line is skipped without a message";

    // Matching respects case: the "C" flag adds only the all-upper and all-lower forms, so "LOL"
    // is found but "Lol" is not. The digit string has 17 units, more than the kTextMax of 15.
    const struct
    {
        const char16_t* word;
        const char* found;
    } cases[] = {
        {u":)", ":)/smile/1"},   // the terminator variant makes the base kind 1
        {u":).", ":)/smile/1"},  // a trailing terminator is dropped
        {u":)'", ":)`/smile/0"}, // apostrophes read as backquotes
        {u"lol", "lol/laugh/2"},   {u"LOL!", "LOL/laugh/2"},  {u"Lol", "none"},
        {u"xd", "xd/grin/1"},      {u"XD", "XD/grin/1"},      {u"XD'", "XD`/grin/0"},   {u"xD", "none"},
        {u";')", ";`)/wink/0"},    {u":D", ":D/tabbed/0"},    {u":/", "none"},
        {u"''''''", "```/ticks/0"}, // leading backquotes beyond three are dropped
        {u"``", "none"},           {u"", "none"},             {u"12345678901234567", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.word), c.found) << Narrow(c.word);

    const AccEmoticonNode* smile = find(u":)");
    ASSERT_NE(smile, nullptr);
    EXPECT_FLOAT_EQ(smile->realRangeMin, 0.5f);
    EXPECT_FLOAT_EQ(smile->realRangeMax, 1.5f);
    EXPECT_EQ(smile->intRangeMin, 80);
    EXPECT_EQ(smile->intRangeMax, 100);
    // All six values differ, so a column stored in the wrong field shows up; the table's columns
    // do not follow the field order.
    const float extras[] = {smile->extra1, smile->extra2, smile->extra3, smile->extra4, smile->extra5, smile->extra6};
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(extras[i], expected[i]) << i;
    const AccEmoticonNode* grin = find(u"xd");
    EXPECT_FLOAT_EQ(grin->realRangeMax, 2.0f) << "raised to the minimum";
    EXPECT_EQ(grin->intRangeMax, 95);
    const AccEmoticonNode* surprise = find(u":o");
    EXPECT_EQ(surprise->flagB + surprise->flagF + surprise->flagG, 3);
    EXPECT_EQ(surprise->flagU, 0);
}

TEST_F(EmotionParser, RestrictedLookupsSkipEntriesFlaggedU)
{
    load(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/chatEmotions.smi"));
    // The same word is looked up both ways, so the restricted miss must come from the flag and not
    // from an absent entry. The last check shows that a restricted lookup still answers other
    // words.
    EXPECT_EQ(text(u":("), ":(/frown/1");
    EXPECT_EQ(find(u":(")->digit, 3);
    EXPECT_EQ(text(u":(", true), "none");
    EXPECT_EQ(text(u":)", true), ":)/smile/1");
}

TEST_F(EmotionParser, EmotionSlotsHoldFiveNames)
{
    load(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/chatEmotions.smi"));
    u32 count = 0;
    const AccEmotionSlot* slots = parser->emotionSlots(&count);
    ASSERT_EQ(count, 5u);
    // Slots list the texts as the table has them, without the added variants: "LOL" and ":)`" can
    // be looked up but do not appear here. Entries sharing a name share a slot, as "lol" and "xd"
    // do.
    const struct
    {
        const char* name;
        const char* texts;
    } expected[] = {{"happy", ":)"}, {"amused", "lol xd"}, {"sad", ":("}, {"shock", ":o"}, {"sixth", "a.b"}};
    for (u32 i = 0; i < count; ++i) {
        EXPECT_TRUE(slots[i].used);
        EXPECT_EQ(Narrow(slots[i].emotion.chars()), expected[i].name);
        std::string texts;
        for (u32 k = 0; k < slots[i].count; ++k) {
            if (k)
                texts += " ";
            texts += Narrow(slots[i].entries[k].text);
        }
        EXPECT_EQ(texts, expected[i].texts) << expected[i].name;
    }
    // The entry of a sixth name is in the table all the same.
    EXPECT_EQ(text(u":|"), ":|/flat/0");
    // Stopping empties the table; re-initialising clears the slots.
    parser->setRunMode(RunModeReboot);
    EXPECT_EQ(text(u":)"), "none");
    // Null is passed because the number of slots is not needed here.
    EXPECT_FALSE(parser->emotionSlots(nullptr)[0].used);
}

TEST_F(EmotionParser, AReadErrorIsLogged)
{
    // No file was put into fs, so the read fails; the failure must leave no file open and the
    // table empty.
    parser->setFileSystem(&fs);
    parser->loadEmoticons();
    EXPECT_EQ(log.count(u"AccEmoticonParser: Error reading /Resources/Av/mt0/chatEmotions.smi. ("), 1);
    EXPECT_EQ(fs.openFiles(), 0);
    EXPECT_EQ(text(u":)"), "none");
}

TEST_F(EmotionParser, ParsesAChainAndTheShippedTable)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    // The first row yields three entries through its case forms. The second has no letters, so its
    // upper- and lower-case forms equal the text and add nothing: 3 + 1 = 4.
    out.appendString(u"C Ab letters 1 1 90 90 0 0 1 1 1 1 0 -\nC :-) none 1 1 90 90 0 0 1 1 1 1 0 -\n");
    PoTbufChain* chain = out.getTbufChain();
    parser->parseEmoticons(chain);
    // The chain is deleted before the lookups, so these pass only if the parser kept its own
    // copies of the texts.
    TbufChainDelete(chain, TBUF_HERE);
    EXPECT_TRUE(log.has(u"AccEmoticonParser: 4 Emoticons Loaded\n"));  // Ab, AB, ab; :-) alone
    EXPECT_EQ(text(u"AB"), "AB/letters/0");
    EXPECT_EQ(text(u"ab"), "ab/letters/0");

}

TEST_F(EmotionParser, TheShippedTableIsClean)
{
    load(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/../../../../Resources/Av/mt0/chatEmotions.smi"));
    // Shows that the parser logged something at all; without it, the zero count below would also
    // hold for a parser that stayed silent. The 3 there is the value that the unknown-flag,
    // terminator and duplicate messages carry in the first test.
    EXPECT_TRUE(log.hasPrefix(u"AccEmoticonParser: "));
    EXPECT_EQ(log.count(u"AccEmoticonParser: ", 3), 0);
    EXPECT_EQ(text(u"LOL!"), "LOL/laugh/2");
    EXPECT_EQ(text(u":'("), ":`(/cry/1");
    EXPECT_EQ(text(u"<3", true), "none");
}

}  // namespace

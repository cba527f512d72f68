// The drink's simulator: its declarations, its parameters from the configuration, the special
// decision from the doid (expected clauses from a model of the doid hash written in Python), and
// the sip count.
#include "Drink/DrinkSimulator.h"

#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "ShippedAconfKeys.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The simulator pulls its messages through this interface by index, so one vector stands for
// everything that arrives in a single step. An empty vector is a step without messages.
struct KindList final : PixDrinkMessages
{
    u32 messageCount() override { return static_cast<u32>(kinds.size()); }
    u32 messageKind(u32 index) override { return kinds[index]; }
    std::vector<u32> kinds;
};

// A null name becomes the text "<null>", so null and set names can be compared in the same string
// expectation and a mismatch prints readably.
std::u16string Text(StringIdLeaky n) { return n.isNull() ? u"<null>" : std::u16string(n.chars()); }

class DrinkSimulatorTest : public ::testing::Test
{
protected:
    DrinkSimulatorTest() { sim.setHelper(&helper); }
    // The config value is dropped while the script table that made it still exists.
    ~DrinkSimulatorTest() override { helper.config = ScriptValue(); }

    // Doid and config must be in the helper before preinitialize and initialize run, since the
    // parameters are worked out from both. The result refers to the simulator's own parameters,
    // not a copy, so read it before calling start again on the same fixture.
    const DrinkParameters& start(const std::string& config, u64 doid = 77)
    {
        helper.doid = doid;
        helper.config = script.make(config);
        sim.preinitialize();
        sim.initialize();
        EXPECT_NE(sim.parameters(), nullptr);
        return *sim.parameters();
    }
    // Each call is exactly one simulator step. The kinds are cleared afterwards so that a message
    // is never counted again by a later step.
    void stepWith(std::vector<u32> kinds)
    {
        messages.kinds = std::move(kinds);
        sim.step();
        messages.kinds.clear();
    }

    // This is a reference into the helper's private bytes, so a test can write the count through
    // it as well as read it.
    DrinkSipState& sips() { return helper.privateAs<DrinkSipState>(); }

    // Members are destroyed in reverse order: the simulator goes before the helper and message
    // list it points to, and the script table goes last.
    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
    KindList messages;
    DrinkSimulator sim{&messages};
};

// This is a fragment without outer braces, to be joined with other keys. With a sample size of 10,
// indices 0 to 2 fall to Big, 3 and 4 to Odd, and 5 to 9 to neither.
const char* kRatio = "drinkSpecialRatio = { sampleSize = 10, breakdown = { {3, 'Big'}, {2, 'Odd'} } },"
                     "drinkSpecialHow = { Big = { type = 'ExtraSips', sips = 10, specialName = 'Big Gulp' },"
                     "                    Odd = { type = 'SpecialReaction', reactionSid = 'fizz' } }";

}  // namespace

TEST_F(DrinkSimulatorTest, DeclaresTheSipCountMessagesAndModes)
{
    start("{}");
    EXPECT_EQ(helper.privateBytes.size(), 8u);
    // 255 marks a drink that has not been filled yet; the first step replaces it with the full
    // count.
    EXPECT_EQ(sips().numSips, 255u);
    ASSERT_EQ(helper.messageFormats.size(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(helper.messageFormats[k].first, k);
        // The messages carry no payload: the kind alone says what happened.
        EXPECT_EQ(MarshallerStructSize(helper.messageFormats[k].second), 0u);
    }
    EXPECT_EQ(helper.steppingModes, std::vector<u32>{2});
    EXPECT_EQ(helper.physicsModes, std::vector<u32>{1});
}

TEST_F(DrinkSimulatorTest, DefaultsAndConfiguredValues)
{
    const DrinkParameters& d = start("{}");
    // The default is also the largest full count, one below the 255 that marks an unfilled drink.
    EXPECT_EQ(d.maxNumSips, 254);
    EXPECT_EQ(Text(d.emptySoundFileName), u"drink/drink_empty.ogg");
    EXPECT_DOUBLE_EQ(d.emptySoundVolume, 0.1);
    EXPECT_DOUBLE_EQ(d.sipEmotionDuration, 3.0);
    EXPECT_TRUE(d.backgroundSoundName.isNull());
    EXPECT_DOUBLE_EQ(d.backgroundSoundRadius, 1.3);
    EXPECT_DOUBLE_EQ(d.backgroundSoundVolume, 0.7);
    EXPECT_EQ(Text(d.reaction), u"reaction");
    EXPECT_TRUE(d.specialName.isNull());
    EXPECT_EQ(d.sipSampleSize, 0u);
    EXPECT_TRUE(d.sipSmiley.isNull());
    EXPECT_EQ(Text(d.actionLowercaseText), u"drink");
    EXPECT_EQ(Text(d.singularLowercaseText), u"sip");
    EXPECT_EQ(Text(d.pluralLowercaseText), u"sips");
    EXPECT_EQ(Text(d.tagCapitalizedText), u"Sip");
    EXPECT_EQ(Text(d.tagUppercaseText), u"SIP");

}

TEST_F(DrinkSimulatorTest, ConfiguredKeysReplaceTheDefaults)
{
    const DrinkParameters& d = start("{ maxNumSips = 12, sipEmotionDuration = 1.5, backgroundSoundName = 'fizz.ogg',"
                                     "  sipSmiley = 'smile', emptySmiley = 'frown', tagCapitalizedText = 'Slurp' }");
    EXPECT_EQ(d.maxNumSips, 12);
    EXPECT_DOUBLE_EQ(d.sipEmotionDuration, 1.5);
    EXPECT_EQ(Text(d.backgroundSoundName), u"fizz.ogg");
    EXPECT_EQ(Text(d.sipSmiley), u"smile");
    EXPECT_EQ(Text(d.emptySmiley), u"frown");
    EXPECT_EQ(Text(d.tagCapitalizedText), u"Slurp");
}

TEST_F(DrinkSimulatorTest, TheFirstStepFillsThenEachSipCountsDown)
{
    start("{}");
    EXPECT_EQ(sips().numSips, 255u);
    // A step without messages is enough to fill the drink, from 255 to 254.
    stepWith({});
    EXPECT_EQ(sips().numSips, 254u);
    // Of the five messages that follow, only the three plain sips lower the count, 254 to 251.
    // Empty sips and reactions leave it alone.
    stepWith({DrinkSipMessage});
    stepWith({DrinkEmptySipMessage});
    stepWith({DrinkReactionMessage});
    stepWith({DrinkSipMessage});
    stepWith({DrinkSipMessage});
    EXPECT_EQ(sips().numSips, 251u);
}

TEST_F(DrinkSimulatorTest, OneSipEmptiesADrinkOfOneAndTheCountStaysAtZero)
{
    start("{ maxNumSips = 1 }");
    stepWith({DrinkSipMessage});  // filled, then sipped in the same step
    EXPECT_EQ(sips().numSips, 0u);
    // The count must stop at zero. Wrapped round to 255, it would look like an unfilled drink.
    stepWith({DrinkSipMessage});
    EXPECT_EQ(sips().numSips, 0u);
}

TEST_F(DrinkSimulatorTest, AFullCountAboveTheFieldIsClampedTo254)
{
    EXPECT_EQ(start("{ maxNumSips = 1000 }").maxNumSips, 254);
}

TEST_F(DrinkSimulatorTest, ARestoredCountIsNotRefilled)
{
    start("{}");
    // The count is written after initialize and before the first step. As it is not 255, that step
    // skips the fill and only takes the sip, 7 to 6; a refill would have given 253.
    sips().numSips = 7;  // the framework restores the persistent state
    stepWith({DrinkSipMessage});
    EXPECT_EQ(sips().numSips, 6u);
}

// Doid hash modulo 10 (Python model): 48 → 0, 10 → 2, 1 → 3, 34 → 4, 17 → 5, 3 → 9.
TEST_F(DrinkSimulatorTest, TheDoidDecidesTheSpecialClause)
{
    struct Case
    {
        u64 doid;
        // 254 here means "not changed by a special clause"; the check in the loop turns it into
        // the configured 40.
        s32 sips;
        const char16_t* reaction;
        const char16_t* name;
    };
    const Case cases[] = {
        {48, 10, u"reaction", u"Big Gulp"}, {10, 10, u"reaction", u"Big Gulp"}, {1, 254, u"fizz", u"<null>"},
        {34, 254, u"fizz", u"<null>"},      {17, 254, u"reaction", u"<null>"},  {3, 254, u"reaction", u"<null>"},
    };
    // The same simulator is started again for every case, so a special name, reaction or sip count
    // from one doid must not survive into the next. Doid 34 follows 1 and 17 follows 34, which
    // would show a leftover "fizz".
    for (const Case& c : cases) {
        const DrinkParameters& d = start(std::string("{ maxNumSips = 40, ") + kRatio + " }", c.doid);
        // Doid 48 hashes to 0, lands in Big and gets 10 sips. Doid 34 hashes to 4, lands in Odd,
        // and keeps 40 because that clause changes only the reaction.
        EXPECT_EQ(d.maxNumSips, c.sips == 254 ? 40 : c.sips) << c.doid;
        EXPECT_EQ(Text(d.reaction), c.reaction) << c.doid;
        EXPECT_EQ(Text(d.specialName), c.name) << c.doid;
    }
}

// Doid hash modulo 100 (Python model): 0 for 48, 248 and 263; 53 for 1, 49 for 77.
TEST_F(DrinkSimulatorTest, OneInAHundredAndAMissingClauseStaysOrdinary)
{
    // A chunk of 1 in 100 covers index 0 alone, so 53 and 49 pass it and stay ordinary.
    const std::string config = "{ drinkSpecialRatio = { sampleSize = 100, breakdown = { {1, 'Rare'} } },"
                               "  drinkSpecialHow = { Rare = { type = 'ExtraSips', sips = 5 } } }";
    for (u64 doid : {48ull, 248ull, 263ull})
        EXPECT_EQ(start(config, doid).maxNumSips, 5) << doid;
    for (u64 doid : {1ull, 77ull})
        EXPECT_EQ(start(config, doid).maxNumSips, 254) << doid;

    TestLogCapture log(u"Drink");
    // Doid 48 is needed here: its hash of 0 selects Rare, and only a selected name is looked up
    // among the clauses. The lookup fails, is logged, and the default count stays.
    const DrinkParameters& d = start("{ drinkSpecialRatio = { sampleSize = 100, breakdown = { {1, 'Rare'} } },"
                                     "  drinkSpecialHow = { Other = { type = 'ExtraSips', sips = 5 } } }",
                                     48);
    EXPECT_EQ(d.maxNumSips, 254);
    EXPECT_TRUE(log.has(u"DrinkSimulator::configureToBeSpecial Drink 48: No Rare clause in drinkSpecialHow table.\n"));
}

TEST_F(DrinkSimulatorTest, ChooserWalksChunksInOrder)
{
    DrinkChunk table[3];
    // A chunk of size zero covers no index, so even index 0 goes on to A. The third entry is left
    // default, and its null name ends the walk.
    table[0] = {DrinkName(u"Zero"), 0};
    table[1] = {DrinkName(u"A"), 3};
    // Sample size 10: indices 0-2 are A, the rest end at the empty entry.
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 10, 48)), u"A");
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 10, 10)), u"A");
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 10, 1)), u"<null>");
    // Without an empty entry the walk ends at the table's end.
    table[2] = {DrinkName(u"B"), 1};
    // B now covers index 3, just after A's 0 to 2. Doid 1 hashes to 3 and gets B, while 34 hashes
    // to 4 and runs off the table.
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 10, 1)), u"B");
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 10, 34)), u"<null>");
    // A sample size of 0 chooses nothing.
    EXPECT_EQ(Text(DrinkSpecialHow(table, 3, 0, 48)), u"<null>");
}

TEST_F(DrinkSimulatorTest, SpecialSipTables)
{
    // Unlike drinkSpecialHow, which is keyed by clause name, sipSpecialHow is a list whose entries
    // carry a name field. That name, 'burpy', ties an entry to its chunk in the breakdown.
    const DrinkParameters& d = start(
        "{ reactionToSmileyMap = { {reactionSid = 'reaction', smileySid = 'grin'}, {reactionSid = 'burp', smileySid = 'oops'} },"
        "  sipSpecialRatio = { sampleSize = 20, breakdown = { {2, 'burpy'} } },"
        "  sipSpecialHow = { {name = 'burpy', type = 'SpecialReaction', reactionSid = 'burp'} } }");
    EXPECT_EQ(d.sipSampleSize, 20u);
    EXPECT_EQ(Text(d.reactionToSmileyMap[0].reactionSid), u"reaction");
    EXPECT_EQ(Text(d.reactionToSmileyMap[1].smileySid), u"oops");
    EXPECT_EQ(Text(d.sipSpecialBreakdown[0].name), u"burpy");
    EXPECT_EQ(d.sipSpecialBreakdown[0].size, 2u);
    EXPECT_EQ(Text(d.sipSpecialHow[0].reactionSid), u"burp");
}

TEST_F(DrinkSimulatorTest, FaultsInTheSipTablesSwitchSpecialSipsOff)
{
    struct Case
    {
        const char* config;
        const char16_t* line;
    };
    // These two tables are valid, so each case gets as far as sipSpecialHow and fails there for
    // its own reason.
    const std::string good = "reactionToSmileyMap = { {reactionSid = 'r', smileySid = 's'} },"
                             "sipSpecialRatio = { sampleSize = 20, breakdown = { {2, 'x'} } },";
    const Case cases[] = {
        {"sipSpecialHow = { {name = 'x', type = 'ExtraSips', reactionSid = 'b'} }",
         u"DrinkSimulator::fillInSpecialSipTables Bad type in entry in sipSpecialHow table.\n"},
        {"sipSpecialHow = { {type = 'SpecialReaction', reactionSid = 'b'} }",
         u"DrinkSimulator::fillInSpecialSipTables Bad name in entry in sipSpecialHow table.\n"},
        {"sipSpecialHow = { {name = 'x', type = 'SpecialReaction'} }",
         u"DrinkSimulator::fillInSpecialSipTables Bad reactionSid in entry in sipSpecialHow table.\n"},
        {"sipSpecialHow = 3", u"DrinkSimulator::fillInSpecialSipTables No sipSpecialHow table.\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Drink");
        // A sample size of zero is how special sips are switched off, whatever the fault was.
        EXPECT_EQ(start("{ " + good + c.config + " }").sipSampleSize, 0u) << c.config;
        EXPECT_TRUE(log.has(c.line)) << c.config;
    }
    TestLogCapture log(u"Drink");
    // The chunk {2} has a size but no name. The logged clause number counts from zero, and the
    // line also gives the doid, 5.
    EXPECT_EQ(start("{ reactionToSmileyMap = { {reactionSid = 'r', smileySid = 's'} },"
                    "  sipSpecialRatio = { sampleSize = 20, breakdown = { {2} } },"
                    "  sipSpecialHow = {} }",
                    5)
                  .sipSampleSize,
              0u);
    EXPECT_TRUE(log.has(u"DrinkSimulator::getSampleSizeAndBreakdown Drink 5: 0 clause of breakdown in sipSpecialRatio table is "
                        u"poorly formed.\n"));
    EXPECT_EQ(start("{}").sipSampleSize, 0u);
    // The missing map is logged even when the configuration mentions no sip tables at all.
    EXPECT_TRUE(log.has(u"DrinkSimulator::fillInSpecialSipTables No reactionToSmileyMap table.\n"));
}

TEST(DrinkShippedFile, BigGulpOneInAHundred)
{
    ShippedAconfKeys file;  // outlives the helper's values from its engine
    const ScriptValue keys = file.appKeys(ZAMTA_TEST_DATA_DIR, "drink/drink.aconf");
    ASSERT_TRUE(keys.isTable());
    // By the hash modulo 100, 77 gives 49 and stays ordinary with 254 sips, while 48 gives 0 and
    // becomes the Big Gulp with 40.
    for (const auto& [doid, sips] : {std::pair<u64, s32>{77, 254}, {48, 40}}) {
        ScriptedSimulatorHelper helper;
        helper.doid = doid;
        helper.config = keys;
        // No message source is given because this simulator is only initialized, never stepped.
        DrinkSimulator sim(nullptr);
        sim.setHelper(&helper);
        sim.preinitialize();
        sim.initialize();
        ASSERT_NE(sim.parameters(), nullptr);
        EXPECT_EQ(sim.parameters()->maxNumSips, sips) << doid;
        EXPECT_EQ(Text(sim.parameters()->specialName), doid == 48 ? u"Big Gulp" : u"<null>");
        helper.config = ScriptValue();
    }
}

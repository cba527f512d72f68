// The "wobInteractions" parse: pairs, the count, silent stops, logged bad items and bounded keys.
#include "InventoryManager/WobInteractions.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One text with everything the parse should leave behind. The pairs are listed in the order of the
// text, not sorted by key.
struct Case
{
    const char* what;
    const WChar* text;
    WobInteractionsParse result;
    std::vector<std::pair<u32, std::u16string>> pairs;
    u32 count;
};

// Covers the three results and both edges of the key range, 1023 and 1024. The stopped cases end
// with a further item or keep earlier pairs, which shows that reading ends there and that what
// came before remains.
TEST(WobInteractions, ParseTable)
{
    const Case cases[] = {
        {"empty", u"", WobInteractionsParse::Complete, {}, 0},
        {"null", nullptr, WobInteractionsParse::Complete, {}, 0},
        {"one pair", u"0:Open", WobInteractionsParse::Complete, {{0, u"Open"}}, 1},
        {"gap in keys", u"0:Open,3:Ride", WobInteractionsParse::Complete, {{0, u"Open"}, {3, u"Ride"}}, 4},
        {"name keeps colons and spaces", u"2:Go: now ,1:x", WobInteractionsParse::Complete,
         {{2, u"Go: now "}, {1, u"x"}}, 3},
        {"empty name", u"5:", WobInteractionsParse::Complete, {{5, u""}}, 6},
        {"highest key allowed", u"1023:Far", WobInteractionsParse::Complete, {{1023, u"Far"}}, 1024},
        {"duplicate key stops", u"1:a,1:b,2:c", WobInteractionsParse::StoppedSilently, {{1, u"a"}}, 2},
        {"duplicate name stops", u"1:a,2:a,3:c", WobInteractionsParse::StoppedSilently, {{1, u"a"}}, 2},
        {"no colon", u"1:a,2b,3:c", WobInteractionsParse::BadItem, {{1, u"a"}}, 2},
        {"key not decimal", u"1:a,x:b", WobInteractionsParse::BadItem, {{1, u"a"}}, 2},
        {"signed key", u"-1:a", WobInteractionsParse::BadItem, {}, 0},
        {"empty key", u":a", WobInteractionsParse::BadItem, {}, 0},
        {"trailing comma", u"1:a,", WobInteractionsParse::BadItem, {{1, u"a"}}, 2},
        {"key 1024 is bad", u"0:a,1024:b", WobInteractionsParse::BadItem, {{0, u"a"}}, 1},
        {"huge key is bad", u"99999999999999999999999:b", WobInteractionsParse::BadItem, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log(u"InventoryManager");
        PossessionInteractions list;
        // Simulates a list used before. Had the parse not reset it, the empty text would leave
        // three pairs instead of none.
        list.numPairs = 3;  // old pairs are forgotten
        EXPECT_EQ(ParseWobInteractions(c.text, 42, &list), c.result);
        // Asserted rather than expected, because the loop below indexes both lists with this size.
        ASSERT_EQ(list.numPairs, c.pairs.size());
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_EQ(list.pairs[i].key, c.pairs[i].first);
            EXPECT_EQ(list.pairs[i].name, c.pairs[i].second);
        }
        EXPECT_EQ(list.count(), c.count);
        // The line quotes the whole text, not just the bad item. A null text stands as empty here
        // so that the string can be built.
        const bool logged = log.has(u"InventoryManager::updatePossessionsTableForPossession: error, unable to parse "
                                    u"interactions \"" +
                                        std::u16string(c.text ? c.text : u"") + u"\", for possession 42\n",
                                    3);
        // Checks both directions: a bad item is logged, and a silent stop or a complete read is
        // not.
        EXPECT_EQ(logged, c.result == WobInteractionsParse::BadItem);
    }
}

// Fills the list to its limit and shows that the item after it is dropped without a log line.
TEST(WobInteractions, TenPairsAtMostAndTheEleventhStopsSilently)
{
    // Eleven distinct pairs "0:na" ... "10:nk".
    std::u16string text;
    for (int i = 0; i < 11; ++i) {
        const std::string key = std::to_string(i);
        // Letters follow the index, so key 9 gets "nj" and the dropped key 10 would have been
        // "nk".
        text += (i ? u"," : u"") + std::u16string(key.begin(), key.end()) + u":n" +
                std::u16string(1, static_cast<WChar>(u'a' + i));
    }
    TestLogCapture log(u"InventoryManager");
    PossessionInteractions list;
    EXPECT_EQ(ParseWobInteractions(text.c_str(), 7, &list), WobInteractionsParse::StoppedSilently);
    EXPECT_EQ(list.numPairs, MaxPossessionInteractions);
    // The highest stored key is 9. Had the dropped item still raised it to 10, this would be 11.
    EXPECT_EQ(list.count(), 10u);
    ASSERT_NE(list.nameOfKey(9), nullptr);
    EXPECT_EQ(*list.nameOfKey(9), u"nj");
    // A key that was never in the text gives null.
    EXPECT_EQ(list.nameOfKey(11), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

} // namespace

/*
 * Checks the dice logic without a running world: configuration reading, shared state, the drawing
 * of faces, the brain and the menu. Configuration comes from in-memory maps, and the brain runs on
 * a recording helper with fixed random words, so its posts and announcements can be compared
 * exactly. Brain tests build a rig, adjust its helper or configuration, call start() and only then
 * interact.
 */
#include "Dice/DiceBrain.h"
#include "Dice/DiceConfig.h"
#include "Dice/DiceInteractable.h"
#include "Dice/DiceState.h"
#include "RecordingDiceBrainHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A key missing from the maps returns false and leaves *out untouched, so an empty instance shows
// the reader's own defaults.
class MapConfig final : public PixDiceConfigSource
{
public:
    std::map<std::u16string, double> numbers;
    std::map<std::u16string, std::u16string> texts;
    std::map<std::pair<u32, std::u16string>, double> dieNumbers;
    bool diceValue = false, diceTable = true;

    bool number(const WChar* key, double* out) override
    {
        auto it = numbers.find(key);
        if (it == numbers.end())
            return false;
        *out = it->second;
        return true;
    }
    bool text(const WChar* key, const WChar** out) override
    {
        auto it = texts.find(key);
        if (it == texts.end())
            return false;
        *out = it->second.c_str();
        return true;
    }
    bool hasDiceValue() override { return diceValue; }
    bool diceIsTable() override { return diceTable; }
    bool dieNumber(u32 die, const WChar* key, double* out) override
    {
        auto it = dieNumbers.find({die, key});
        if (it == dieNumbers.end())
            return false;
        *out = it->second;
        return true;
    }
    const WChar* dieFaceName(u32, u32) override { return nullptr; }
};

TEST(DiceConfig, DefaultsRangesAndColour)
{
    MapConfig empty;
    const DiceConfig d = DiceConfigRead(empty, 1);
    EXPECT_EQ(d.msgRadius, 6.0);
    EXPECT_EQ(d.rerollTime, 5.0);
    EXPECT_EQ(d.frames, 4u);
    EXPECT_EQ(d.numDice, 1u);
    EXPECT_EQ(d.history, 3);
    EXPECT_FALSE(d.unique);
    EXPECT_EQ(std::u16string(d.actionTagAction), u"roll");
    EXPECT_EQ(d.dice[0].color, 0xFFFFFFFFu);

    MapConfig c;
    c.numbers = {{u"msgRadius", 30}, {u"frames", 0}, {u"strips", 2.9}, {u"numDice", 3}, {u"displayTime", 0.5},
                 {u"uoffset", 2}, {u"unique", 1}, {u"history", 7}};
    c.texts = {{u"actionName", u"threw a very long action name beyond thirty-two units"}};
    c.diceValue = true;
    c.dieNumbers = {{{0, u"color"}, 0x00FF0000},
                    {{1, u"color"}, 0x80123456},
                    {{0, u"numSlots"}, 2},
                    {{1, u"firstSlot"}, 2},
                    {{2, u"rollSlot"}, 5}};
    const DiceConfig k = DiceConfigRead(c, 1);
    // An out-of-range number does not turn into the default of a missing key: msgRadius 30 reads
    // as 0 rather than 6, and history 7 as 1 rather than 3. A fraction is cut, so strips 2.9 gives
    // 2.
    EXPECT_EQ(k.msgRadius, 0.0);
    EXPECT_EQ(k.frames, 1u);
    EXPECT_EQ(k.strips, 2u);
    EXPECT_EQ(k.displayTime, 1.0);
    EXPECT_EQ(k.uoffset, -1.0);
    EXPECT_EQ(k.history, 1);
    EXPECT_TRUE(k.unique);
    // The red and blue bytes trade places while the other two stay: 0x80123456 becomes 0x80563412.
    EXPECT_EQ(k.dice[0].color, 0x000000FFu);
    EXPECT_EQ(k.dice[1].color, 0x80563412u);
    // Slots must lie below strips x frames (2 here).
    EXPECT_EQ(k.dice[0].numSlots, 0u);
    EXPECT_EQ(k.dice[1].firstSlot, 0u);
    EXPECT_EQ(k.dice[2].rollSlot, 0u);
    EXPECT_EQ(k.dice[2].firstSlot, 1u);
    // The longer name is cut to leave one unit for the terminator.
    EXPECT_EQ(std::u16string(k.actionName).size(), DiceTextUnits - 1);
}

TEST(DiceState, MessagesAndWraps)
{
    DiceState s;
    s.clearHist = 9;
    // Activation leaves this counter alone: 255 plus the five results below is 260, which an
    // eight-bit count holds as 4. A reset to 0 would have given 5.
    s.numResults = 255;
    DiceMessage on;
    on.code = DiceSetActive;
    on.flag = true;
    s.roll[0] = 5;
    EXPECT_TRUE(DiceApply(s, on));
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.clearHist, 0u);
    EXPECT_EQ(s.roll[0], 0u);
    DiceMessage result;
    result.code = DiceNewResult;
    result.doid = 20;
    // Each result enters at index 0 and pushes the earlier ones up, so after 1 to 5 index 3 holds
    // 2.
    for (u32 r = 1; r <= 5; ++r) {
        result.packed = r;
        DiceApply(s, result);
    }
    EXPECT_EQ(s.roll[0], 5u);
    EXPECT_EQ(s.roll[3], 2u);
    EXPECT_EQ(s.lastRoller, 20u);
    EXPECT_EQ(s.numResults, 4u);  // 255 wrapped through 0
    DiceMessage clear;
    clear.code = DiceClearHistory;
    EXPECT_FALSE(DiceApply(s, clear));
    EXPECT_EQ(s.clearHist, 1u);
    EXPECT_EQ(s.roll[0], 0u);
    // Switching off keeps clearHist at 1, whereas switching on reset it to 0 above.
    on.flag = false;
    DiceApply(s, on);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.clearHist, 1u);
    // Two replicas that apply the same messages hold the same state.
    DiceState a, b;
    // The message named on carries flag false by now, so this log starts by switching off.
    const DiceMessage log[] = {on, result, clear, result, result};
    for (const DiceMessage& m : log) {
        DiceApply(a, m);
        DiceApply(b, m);
    }
    EXPECT_EQ(std::memcmp(&a.roll, &b.roll, sizeof a.roll), 0);
    EXPECT_EQ(a.numResults, b.numResults);
}

TEST(DiceState, PackedFaces)
{
    const u32 values[5] = {1, 2, 3, 4, 63};
    // Each face takes six bits with die 0 lowest, hence the factors 64, 4096, 262144 and 16777216.
    // Five faces fill 30 bits, and 63 is the largest value a face can hold.
    EXPECT_EQ(DicePack(values), 1u + 2u * 64 + 3u * 4096 + 4u * 262144 + 63u * 16777216);
    u32 back[5];
    DiceUnpack(DicePack(values), back);
    EXPECT_EQ(std::vector<u32>(back, back + 5), std::vector<u32>(values, values + 5));
}

TEST(DiceRoll, UniqueThreeOfThreeAreAlwaysDistinct)
{
    DiceConfig c;
    c.numDice = 3;
    c.unique = true;
    for (u32 i = 0; i < 3; ++i)
        c.dice[i].numSlots = 3;
    // The words sit on both sides of the thirds, where scaling to 3 slots changes its answer:
    // 0x55555555 times 3 is 0xFFFFFFFF, whose part above 32 bits is 0, while 0x55555556 times 3 is
    // 0x100000002, which gives 1.
    const u32 samples[] = {0u, 1u, 0x55555555u, 0x55555556u, 0x80000000u, 0xAAAAAAAAu, 0xAAAAAAABu, 0xFFFFFFFFu};
    for (u32 a : samples)
        for (u32 b : samples)
            for (u32 d : samples) {
                const u32 words[5] = {a, b, d, 0, 0};
                u32 v[5];
                DiceFaceValues(c, words, 1, v);
                const std::set<u32> faces = {v[0], v[1], v[2]};
                ASSERT_EQ(faces, (std::set<u32>{0, 1, 2})) << a << " " << b << " " << d;
            }
}

TEST(DiceRoll, FaceIsTheWordScaledToTheSlots)
{
    DiceConfig c;
    c.dice[0].numSlots = 6;
    const u32 words[5] = {0xFFFFFFFFu, 0, 0, 0, 0};
    u32 v[5];
    DiceFaceValues(c, words, 1, v);
    EXPECT_EQ(v[0], 5u);
    const u32 low[5] = {0x2AAAAAAAu, 0, 0, 0, 0};  // just below 1/6
    DiceFaceValues(c, low, 1, v);
    EXPECT_EQ(v[0], 0u);
}

// Takes the place of the random source, so each roll gives the same faces. Returning true reports
// that the words were filled in.
bool FixedWords(u32 words[5])
{
    const u32 w[5] = {0x40000000u, 0xF0000000u, 0, 0, 0};
    std::copy(w, w + 5, words);
    return true;
}

// brain is given a pointer to h, so h is declared first and destroyed after it. Initialization
// waits for start(), which lets a test change config and h beforehand.
struct DiceRig
{
    RecordingDiceBrainHelper h;
    DiceBrain brain{&h, FixedWords};
    DiceConfig config;

    DiceRig()
    {
        config.numDice = 2;
        config.dice[0].numSlots = 4;  // face 2 of 4 from 0x40000000
        config.dice[1].numSlots = 3;  // face 3 of 3
        config.dice[1].firstSlot = 4;
        h.current.active = true;
        h.around = {{20, Triple(3, 0, 4)}, {30, Triple(0, 0, 5.9)}, {40, Triple(6, 0, 0)}};
    }
    void start() { brain.initialize(config); }
};

TEST(DiceRoll, RollPostsTheResultAndTellsTheAvatarsAround)
{
    DiceRig rig;
    // Names are looked up by die counted from 0 and face counted from 1: die 1 lands on offset 2,
    // which is face 3. The packed value holds slot 6 instead.
    rig.h.faceNames[{1, 3}] = u"Three";
    rig.start();
    rig.brain.interact(DiceRoll, 20);
    ASSERT_EQ(rig.h.posted.size(), 1u);
    EXPECT_EQ(rig.h.posted[0].code, static_cast<u32>(DiceNewResult));
    EXPECT_EQ(rig.h.posted[0].doid, 20u);
    // Die 0: slot 1 + 1; die 1: slot 4 + 2.
    EXPECT_EQ(rig.h.posted[0].packed, 2u + 6u * 64);
    // The avatar exactly at msgRadius (6 m) is not told.
    ASSERT_EQ(rig.h.told.size(), 2u);
    EXPECT_EQ(rig.h.told[0].target, 20u);
    EXPECT_EQ(rig.h.told[1].target, 30u);
    EXPECT_EQ(rig.h.told[0].text, u"Ann rolled 2, Three on Bob's Dice (Enabled).");
    EXPECT_EQ(rig.h.told[0].delay, 2.0);
}

TEST(DiceRoll, NamesAreTextNotFormats)
{
    DiceRig rig;
    rig.h.names[20] = u"%s%d %n";
    rig.h.names.erase(10);
    rig.start();
    rig.brain.interact(DiceRoll, 20);
    ASSERT_FALSE(rig.h.told.empty());
    // User 10, the owner, has no name now, so question marks stand in. The backslashes keep them
    // from forming a trigraph with the quote.
    EXPECT_EQ(rig.h.told[0].text, u"%s%d %n rolled 2, 3 on ?\?\?'s Dice (Enabled).");
}

TEST(DiceRoll, RerollWithinTheTimeTellsOnlyTheRequester)
{
    DiceRig rig;
    rig.start();
    rig.brain.interact(DiceRoll, 20);
    const size_t told = rig.h.told.size();
    // One step is taken here and 149 below, which makes the 150 of a 5 second cooldown at 30 steps
    // a second.
    rig.brain.step(nullptr);
    rig.brain.interact(DiceRoll, 30);
    EXPECT_EQ(rig.h.posted.size(), 1u);
    ASSERT_EQ(rig.h.told.size(), told + 1);
    EXPECT_EQ(rig.h.told.back().target, 30u);
    EXPECT_EQ(rig.h.told.back().text, u"You must wait a bit before using Dice (Enabled) again.");
    EXPECT_LT(rig.h.told.back().delay, 0.0);
    // After rerollTime x 30 steps the dice roll again.
    for (int i = 0; i < 149; ++i)
        rig.brain.step(nullptr);
    EXPECT_EQ(rig.brain.cooldown(), 0u);
    rig.brain.interact(DiceRoll, 30);
    EXPECT_EQ(rig.h.posted.size(), 2u);
}

TEST(DiceRoll, NoMessageWithoutRadiusNorWithoutADirectory)
{
    DiceRig rig;
    rig.config.msgRadius = 0.0;
    rig.start();
    rig.brain.interact(DiceRoll, 20);
    EXPECT_EQ(rig.h.posted.size(), 1u);
    EXPECT_TRUE(rig.h.told.empty());
    // With a radius of 0 the directory is not even asked, yet the result is still posted.
    EXPECT_EQ(rig.h.directoryAsks, 0);
    DiceRig lone;
    lone.h.directory = false;
    lone.start();
    lone.brain.interact(DiceRoll, 20);
    EXPECT_EQ(lone.h.posted.size(), 1u);
    EXPECT_TRUE(lone.h.told.empty());
    // Without the roller's avatar nothing is rolled; inactive dice do not roll.
    DiceRig unknown;
    unknown.start();
    unknown.brain.interact(DiceRoll, 77);
    EXPECT_TRUE(unknown.h.posted.empty());
    DiceRig off;
    off.h.current.active = false;
    off.start();
    off.brain.interact(DiceRoll, 20);
    EXPECT_TRUE(off.h.posted.empty());
}

TEST(DiceBrain, WhoMayInteract)
{
    DiceRig rig;
    rig.h.admins = {50};
    rig.start();
    DiceMessage m;
    m.code = DiceInteract;
    struct Case
    {
        u32 interaction;
        u64 user;
        bool allowed;
    };
    // A plain user such as 20 may roll and switch the history but not start, stop or clear. Those
    // codes pass for the owner, 10, and for 50, entered in admins above.
    const Case cases[] = {
        {DiceRoll, 20, true},  {DiceToggleHistory, 20, true}, {DiceStart, 20, false}, {DiceStop, 20, false},
        {DiceClear, 20, false}, {DiceStart, 10, true},        {DiceClear, 50, true},  {DiceStop, 900, true},
    };
    for (const Case& c : cases) {
        m.interaction = c.interaction;
        EXPECT_EQ(rig.brain.mayInteract(m, c.user), c.allowed) << c.interaction << " " << c.user;
    }
    DiceMessage other;
    other.code = DiceSetActive;
    EXPECT_FALSE(rig.brain.mayInteract(other, 20));
}

TEST(DiceBrain, StartStopNeedTheBodyActive)
{
    DiceRig rig;
    rig.start();
    // With the body inactive the start request is dropped without a message; once it is active the
    // same request posts one.
    rig.h.ballActive = false;
    rig.brain.interact(DiceStart, 10);
    EXPECT_TRUE(rig.h.posted.empty());
    rig.h.ballActive = true;
    rig.brain.interact(DiceStart, 10);
    rig.brain.interact(DiceToggleHistory, 20);
    rig.brain.interact(DiceClear, 10);
    ASSERT_EQ(rig.h.posted.size(), 3u);
    EXPECT_EQ(rig.h.posted[0].code, static_cast<u32>(DiceSetActive));
    EXPECT_TRUE(rig.h.posted[0].flag);
    EXPECT_EQ(rig.h.posted[1].code, static_cast<u32>(DiceShowHistory));
    EXPECT_TRUE(rig.h.posted[1].flag);
    EXPECT_EQ(rig.h.posted[2].code, static_cast<u32>(DiceClearHistory));
}

TEST(DiceInteractable, MenuByUserAndState)
{
    DiceConfig c;
    DiceState s;
    // Disabled dice offer Start alone, and clearing either flag empties the menu. Once enabled,
    // clearing the first flag cuts it from four entries to two.
    DiceMenu m = DiceBuildMenu(c, s, true, true);
    EXPECT_EQ(m.objectName, u"Dice (Disabled)");
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].code, static_cast<u32>(DiceStart));
    EXPECT_TRUE(m.entries[0].flagged);
    EXPECT_TRUE(DiceBuildMenu(c, s, false, true).entries.empty());
    EXPECT_TRUE(DiceBuildMenu(c, s, true, false).entries.empty());
    s.active = true;
    s.showHistory = true;
    m = DiceBuildMenu(c, s, true, true);
    EXPECT_EQ(m.objectName, u"Dice (Enabled)");
    ASSERT_EQ(m.entries.size(), 4u);
    EXPECT_EQ(m.entries[0].label, u"Stop");
    EXPECT_EQ(m.entries[1].label, u"Clear History");
    EXPECT_EQ(m.entries[2].label, u"roll");
    EXPECT_EQ(m.entries[2].group, 1u);
    EXPECT_TRUE(m.entries[2].flagged);
    EXPECT_EQ(m.entries[3].label, u"Hide History");
    m = DiceBuildMenu(c, s, false, true);
    ASSERT_EQ(m.entries.size(), 2u);
    DiceMessage out;
    EXPECT_TRUE(DiceInteraction(DiceRoll, 20, &out));
    EXPECT_EQ(out.code, static_cast<u32>(DiceInteract));
    EXPECT_EQ(out.doid, 20u);
    EXPECT_FALSE(DiceInteraction(14, 20, &out));
}

TEST(DiceRoll, StrongWordsComeFromTheSystem)
{
    // Both arrays start as zeros, so a source that reported success without writing would leave
    // them equal and fail. Two random draws of 160 bits match with a chance of 1 in 2^160.
    u32 a[5] = {}, b[5] = {};
    ASSERT_TRUE(DiceStrongRandomWords(a));
    ASSERT_TRUE(DiceStrongRandomWords(b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

} // namespace

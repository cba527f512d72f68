// The chat balloons on a table of tracked avatars and a virtual clock: splitting and wrapping words,
// closing and reusing balloons, handing text on, backspace, the avatar registry's limit, placement
// and motion, and the close set with its visibility, tints and selection.
#include "Acc/AccChatBalloons1.h"
#include "AccBalloonTables.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Acc/PixAccManager.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Acc/PixAccBalloonHandle.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "AccAuthorMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Zamta/InterfaceStringId.h"
#include <typeinfo>
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "InZamta/InZamtaFocusRing.h"
#include "NarrowText.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PixPlatformClipboard.h"
#include "Acc/PixAccChatMates.h"
#include "Acc/AccConstants.h"
#include "Acc/PixAccGaze.h"
#include "Font/FontFunctions.h"
#include "GoldenImage.h"
#include "Gra/Graster.h"
#include "ProjectFonts.h"
#include "RecordingHelperTags.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct TableVisibility final : PixAccChatBalloonVisibility
{
    int balloonVisibility(u64 doid) override
    {
        auto it = values.find(doid);
        return it == values.end() ? 0 : it->second;
    }
    std::map<u64, int> values;
};

// Width of a text in the balloon font at 15 pixels, as the font layer measures it.
int Width(const std::u16string& text, int style = 0)
{
    int w = 0, h = 0;
    FontStringWidthHeight(text.c_str(), true, AccBalloonFontName, style, AccBalloonTextHeight, 0, &w, &h);
    return w;
}

std::vector<std::u16string> Texts(const AccChatBalloon& b)
{
    std::vector<std::u16string> out;
    for (const AccChatWord& w : b.words)
        out.push_back(w.text);
    return out;
}

void Named(AccAvatarInfo& record, const std::u16string& name)
{
    std::copy(name.begin(), name.end(), record.accNameOrUnknown);
    record.accName = record.accNameOrUnknown;
}

// A display attribute setting the text colour 0x2040C0.
AccChatDisplayAttribute Blue()
{
    AccChatDisplayAttribute a{};
    a.flags = 8;
    a.fontColor[0] = 0x20;
    a.fontColor[1] = 0x40;
    a.fontColor[2] = 0xC0;
    return a;
}

constexpr u64 Pilot = 42;
constexpr u64 Other = 7;

class AccChatBalloonsTest : public ::testing::Test
{
protected:
    AccChatBalloonsTest()
    {
        UseProjectFonts();
        balloons = NewAccChatBalloons1();
        d = balloons->driver();
        d->setBalloonUser(&user);
        d->setAvatarTracker(&tracker);
        d->setMaxAvatars(200);
        d->setEventTimeClock(&clock);
        d->setRunMode(RunModeOperating);
    }
    ~AccChatBalloonsTest() override { d->deleteMe(); }

    AccBalloonAvatarInfo& av(u64 doid)
    {
        AccBalloonAvatarInfo* a = balloons->avatar(doid);
        EXPECT_NE(a, nullptr);
        return *a;
    }
    AccChatBalloon& current(u64 doid) { return av(doid).balloons[av(doid).currentBalloon]; }
    // Receives the text and lets a step draw it into the sheet.
    void say(u64 doid, const std::u16string& text)
    {
        ASSERT_TRUE(d->receiveText(doid, text.c_str(), AccMessageTriggerTyped));
        d->step();
    }
    // A word of one line's width: two of them never share a line.
    std::u16string lineWord()
    {
        std::u16string w = u"m";
        while (Width(w + u"m ") <= 55)
            w += u"m";
        return w + u" ";
    }

    PoVirtTimeClock clock;
    TableTracker tracker;
    TextUser user;
    PoxAccChatBalloons1* balloons = nullptr;
    PixAccChatBalloonsDriver* d = nullptr;
};

TEST_F(AccChatBalloonsTest, HelloWorldFromAnotherAvatarIsTwoWordsOnOneLine)
{
    tracker.add(Other);
    ASSERT_TRUE(d->receiveText(Other, u"hello world.", AccMessageTriggerTyped));
    const AccChatBalloon& b = current(Other);
    EXPECT_EQ(Texts(b), (std::vector<std::u16string>{u"hello ", u"world."}));
    const int widths = Width(u"hello ") + Width(u"world.");
    ASSERT_LT(widths, 100);
    EXPECT_EQ(b.lineWidth, widths);
    EXPECT_EQ(b.completedHeight, 0);
    EXPECT_TRUE(b.inUse);
    EXPECT_FALSE(b.noText);
    EXPECT_EQ(b.ageRank, -1);

    EXPECT_FALSE(d->receiveText(Other, u"", AccMessageTriggerTyped));
    EXPECT_FALSE(d->receiveText(99, u"hello", AccMessageTriggerTyped));
}

TEST_F(AccChatBalloonsTest, WordsAreDrawnIntoTheirBalloonsCellOfTheSheet)
{
    tracker.add(Other);
    say(Other, u"hello world.");
    const AccChatBalloon& b = current(Other);
    ASSERT_GE(b.cell, 5);
    EXPECT_GE(balloons->cellOwner(b.cell), 0);
    EXPECT_EQ(balloons->cellOwner(4), -1);
    EXPECT_EQ(b.renderedWidth, Width(u"hello ") + Width(u"world."));
    EXPECT_FLOAT_EQ(b.fill, 15.0f / 60.0f);
    // Dark pixels inside the cell's first line, none below it.
    const GrasterDesc* sheet = balloons->sheet();
    ASSERT_NE(sheet, nullptr);
    const int x0 = (b.cell % 5) * 100 + 1, y0 = (b.cell / 5) * 60;
    int inLine = 0, below = 0;
    for (int y = y0; y < y0 + 60; ++y)
        for (int x = x0; x < x0 + 100; ++x) {
            const u32 p = *reinterpret_cast<const u32*>(sheet->pixel(x, y)) & 0xFFFFFF;
            if ((p & 0xFF) < 0x80)
                (y < y0 + 15 ? inLine : below) += 1;
        }
    EXPECT_GT(inLine, 20);
    EXPECT_EQ(below, 0);
}

// A speaker's name strip above the first line of its balloon's cell, as RGBA (100 x 30).
std::vector<u8> NameAndLine(const GrasterDesc& sheet, int cell, int slot)
{
    const int stripCell = slot / 4 + 2;
    const int sx = (stripCell % 5) * 100 + 1, sy = (slot % 4 + 4 * (stripCell / 5)) * 15;
    const int cx = (cell % 5) * 100 + 1, cy = (cell / 5) * 60;
    std::vector<u8> rgba;
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 100; ++col) {
            const u8* p = row < 15 ? sheet.pixel(sx + col, sy + row) : sheet.pixel(cx + col, cy + row - 15);
            rgba.insert(rgba.end(), {p[2], p[1], p[0], 255});
        }
    return rgba;
}

TEST_F(AccChatBalloonsTest, AWordLineAndANameStripLookAsDrawn)
{
    Named(tracker.add(Other), u"Ann");
    d->applyDisplayAttribute(Other, Blue());
    say(Other, u"hello world.");
    d->step();
    ASSERT_EQ(av(Other).nameSlot, 0);
    const std::string golden = CompareWithGolden(NameAndLine(*balloons->sheet(), current(Other).cell, 0), 100, 30,
                                                 "acc-balloon-name-and-line");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(AccChatBalloonsTest, WrongWordLinesFailTheGolden)
{
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    Named(tracker.add(Other), u"Ann");
    // The same words in black, and other words in the right colour, differ from the golden.
    say(Other, u"hello world.");
    d->step();
    EXPECT_FALSE(CompareWithGolden(NameAndLine(*balloons->sheet(), current(Other).cell, 0), 100, 30,
                                   "acc-balloon-name-and-line")
                     .empty());
    Named(tracker.add(Pilot, true), u"Ann");
    d->applyDisplayAttribute(Pilot, Blue());
    say(Pilot, u"hello world!");
    d->step();
    EXPECT_FALSE(CompareWithGolden(NameAndLine(*balloons->sheet(), current(Pilot).cell, av(Pilot).nameSlot), 100, 30,
                                   "acc-balloon-name-and-line")
                     .empty());
}

TEST_F(AccChatBalloonsTest, AFifthLineClosesTheBalloonAndContinuesInTheNext)
{
    tracker.add(Other);
    const std::u16string w = lineWord();
    for (int i = 0; i < 4; ++i)
        say(Other, w);
    ASSERT_EQ(av(Other).currentBalloon, 0);
    EXPECT_EQ(current(Other).completedHeight, 45);
    say(Other, w);
    EXPECT_EQ(av(Other).currentBalloon, 1);
    const AccChatBalloon& first = av(Other).balloons[0];
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.ageRank, 0);
    EXPECT_EQ(first.words.size(), 4u);
    EXPECT_EQ(Texts(current(Other)), std::vector<std::u16string>{w});
    // Next message 0: nothing is handed on.
    EXPECT_TRUE(user.lines.empty());
    EXPECT_FALSE(av(Other).lastNewline);
}

TEST_F(AccChatBalloonsTest, ALineFeedClosesTheBalloonAsANextMessageNewline)
{
    tracker.add(Other);
    say(Other, u"hello ");
    say(Other, u"\nworld");
    ASSERT_EQ(user.lines.size(), 1u);
    EXPECT_EQ(user.lines[0].first, Other);
    EXPECT_EQ(user.lines[0].second, u"hello ");
    EXPECT_TRUE(av(Other).balloons[0].closed);
    EXPECT_TRUE(av(Other).balloons[0].handedOn);
    EXPECT_EQ(av(Other).currentBalloon, 1);
    EXPECT_EQ(Texts(current(Other)), std::vector<std::u16string>{u"world"});
}

TEST_F(AccChatBalloonsTest, AfterFourClosedBalloonsTheOldestPositionIsReused)
{
    struct Case
    {
        bool handedOn;
        size_t pending;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        tracker.add(Other);
        for (int i = 0; i < 4; ++i) {
            say(Other, i == 0 ? u"first " : u"later ");
            d->addNewline(Other, i, c.handedOn && i == 0);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(av(Other).balloons[i].closed);
        say(Other, u"again");
        EXPECT_EQ(av(Other).currentBalloon, 0);
        EXPECT_EQ(Texts(current(Other)), std::vector<std::u16string>{u"again"});
        ASSERT_EQ(av(Other).pendingText.size(), c.pending) << c.handedOn;
        if (c.pending > 0) {
            EXPECT_EQ(av(Other).pendingText[0].text, u"first ");
        }
        EXPECT_EQ(av(Other).rankCount[0], 3);
        tracker.remove(Other);
    }
}

TEST_F(AccChatBalloonsTest, ALongWordIsCutIntoHyphenatedPiecesNarrowerThanTheBalloon)
{
    const std::u16string word(60, u'w');
    const std::vector<AccChatWord> words = AccSplitBalloonWords(word);
    ASSERT_GE(words.size(), 2u);
    std::u16string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_LT(Width(words[i].text), 100) << i;
        if (i + 1 < words.size()) {
            ASSERT_EQ(words[i].text.back(), u'-');
            joined += words[i].text.substr(0, words[i].text.size() - 1);
            // The piece is as long as it can be: one more character would not fit.
            EXPECT_GE(Width(words[i].text.substr(0, words[i].text.size() - 1) + u"w-"), 100) << i;
        } else {
            joined += words[i].text;
        }
    }
    EXPECT_EQ(joined, word);
}

TEST_F(AccChatBalloonsTest, SplittingKeepsTerminatorsAndTurnsLineFeedsIntoEmptyWords)
{
    struct Case
    {
        std::u16string text;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"hi, you!", {u"hi,", u" ", u"you!"}},
        {u"a\nb", {u"a", u"b"}},
        {u"\n", {u""}},
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"why? ok.", {u"why?", u" ", u"ok."}},
        {std::u16string(4099, u'x'), {u"<TOO ", u"LONG>"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> got;
        for (const AccChatWord& w : AccSplitBalloonWords(c.text))
            got.push_back(w.text);
        EXPECT_EQ(got, c.words) << std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 12));
    }
}

TEST_F(AccChatBalloonsTest, APilotBackspacePutsTheLastWordBackWithoutItsLastCharacter)
{
    tracker.add(Pilot, true);
    tracker.add(Other);
    say(Pilot, u"well hey");
    d->addBackSpace(Pilot);
    EXPECT_EQ(balloons->editText(), u"he");
    EXPECT_EQ(Texts(current(Pilot)), std::vector<std::u16string>{u"well "});
    EXPECT_EQ(current(Pilot).renderedWidth, Width(u"well "));

    say(Other, u"yo there");
    d->addBackSpace(Other);
    EXPECT_EQ(Texts(current(Other)), std::vector<std::u16string>{u"yo "});
    EXPECT_EQ(balloons->editText(), u"he");
}

TEST_F(AccChatBalloonsTest, The201stAvatarGetsNoBalloonsAndOneLogLine)
{
    // Doids that all share one home slot, and others, fill the table.
    for (u64 k = 1; k <= 200; ++k)
        tracker.add(k <= 100 ? k * 200 : 100000 + k);
    EXPECT_EQ(balloons->numAvatars(), 200);
    for (u64 k = 1; k <= 100; ++k)
        ASSERT_NE(balloons->avatar(k * 200), nullptr) << k;
    {
        TestLogCapture log(u"Acc");
        tracker.add(777777);
        const auto mentions = std::count_if(log.lines.begin(), log.lines.end(), [](const TestLogCapture::Line& l) {
            return l.message.find(u"777777") != std::u16string::npos;
        });
        EXPECT_EQ(mentions, 1);
    }
    EXPECT_EQ(balloons->avatar(777777), nullptr);
    EXPECT_FALSE(d->receiveText(777777, u"hi", AccMessageTriggerTyped));
    EXPECT_EQ(balloons->numAvatars(), 200);
    tracker.remove(400);
    tracker.records.erase(777777);
    tracker.add(777777);
    EXPECT_NE(balloons->avatar(777777), nullptr);
    EXPECT_NE(balloons->avatar(100 * 200), nullptr);
}

int BoldWidth(const std::u16string& text, int size)
{
    int w = 0, h = 0;
    FontStringWidthHeight(text.c_str(), true, AccBalloonFontName, 1, size, 0, &w, &h);
    return w;
}

TEST_F(AccChatBalloonsTest, LongNamesShrinkToThirteenPixelsBeforeTheyAreCut)
{
    // A name that fits at 15, one that needs a smaller size, one that must be cut.
    const std::u16string fits = u"Ann";
    std::u16string shrinks = u"Wilhelmina";
    while (BoldWidth(shrinks + u"e:", 15) <= 100)
        shrinks += u"e";
    shrinks += u"e";
    ASSERT_GT(BoldWidth(shrinks + u":", 15), 100);
    const std::u16string cut = u"Bartholomew Fizzlewick-Smythe";
    ASSERT_GT(BoldWidth(cut + u":", 13), 100);

    int size = 0;
    EXPECT_EQ(AccFitBalloonNameTag(fits, &size), u"Ann:");
    EXPECT_EQ(size, 15);

    const std::u16string shrunk = AccFitBalloonNameTag(shrinks, &size);
    EXPECT_EQ(shrunk, shrinks + u":");
    EXPECT_LT(size, 15);
    EXPECT_GE(size, 13);
    EXPECT_LE(BoldWidth(shrunk, size), 100);
    EXPECT_GT(BoldWidth(shrunk, size + 1), 100);

    const std::u16string tag = AccFitBalloonNameTag(cut, &size);
    EXPECT_EQ(size, 13);
    ASSERT_GE(tag.size(), 4u);
    EXPECT_EQ(tag.substr(tag.size() - 4), u"...:");
    const std::u16string kept = tag.substr(0, tag.size() - 4);
    EXPECT_EQ(cut.substr(0, kept.size()), kept);
    EXPECT_LE(BoldWidth(tag, 13), 100);
    EXPECT_GT(BoldWidth(cut.substr(0, kept.size() + 1) + u"...:", 13), 100);

    // Drawn for a speaker with a name once its balloon has a cell.
    Named(tracker.add(Other), cut);
    say(Other, u"hi");
    EXPECT_EQ(av(Other).nameSlot, 0);
    EXPECT_EQ(av(Other).nameTag, tag);
}

TEST_F(AccChatBalloonsTest, TheLeastImportantOwnerGivesUpItsCellAndIsDrawnAgainLater)
{
    // 35 speakers 1 to 35 metres from the camera take the 35 cells.
    for (u64 k = 1; k <= 35; ++k) {
        tracker.add(k).headPos = Triple(static_cast<double>(k), 0, 0);
        ASSERT_TRUE(d->receiveText(k, u"hi", AccMessageTriggerTyped));
    }
    d->step();
    for (u64 k = 1; k <= 35; ++k)
        ASSERT_GT(current(k).cell, 0) << k;
    // A 36th, nearer than all, takes the cell of the farthest.
    const int farCell = current(35).cell;
    tracker.add(36).headPos = Triple(0.5, 0, 0);
    say(36, u"me");
    EXPECT_EQ(current(36).cell, farCell);
    EXPECT_EQ(current(35).cell, 0);
    EXPECT_TRUE(current(35).needsRender);
    EXPECT_FALSE(current(35).words[0].rendered);
    EXPECT_EQ(current(35).fill, 0.0f);
    // A 37th, farther than all, gets none.
    tracker.add(37).headPos = Triple(50, 0, 0);
    say(37, u"far");
    EXPECT_EQ(current(37).cell, 0);
    // A freed cell goes to a waiting balloon, which is drawn again.
    tracker.remove(1);
    d->step();
    EXPECT_GT(current(35).cell, 0);
    EXPECT_TRUE(current(35).words[0].rendered);
    EXPECT_FALSE(current(35).needsRender);
}

TEST(AccBalloonPlacement, ClosedWorldBalloonsRise)
{
    struct Case
    {
        double age, rise;
    } cases[] = {{0, 0}, {16, 0.75}, {32, 1.5}, {40, 6.875}, {36, 1.6875 + 1.25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AccWorldBalloonRise(c.age), c.rise) << c.age;
}

TEST(AccBalloonPlacement, DistanceScaleFollowsTheFieldOfView)
{
    const double k60 = 60 * 0.23 / 70;
    EXPECT_NEAR(k60, 0.197, 0.0005);
    struct Case
    {
        double distance, fov, factor;
        bool nearCase;
        double scale;
    } cases[] = {
        {20, 60, 1.0, true, k60 * 10}, {20, 60, 0.5, true, k60 * 0.5 * 10}, {5, 60, 1.0, true, k60 * 5},
        {1, 60, 1.0, true, k60 * 2},   {1, 60, 1.0, false, k60 * 1},        {20, 400, 1.0, true, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AccWorldBalloonScale(c.distance, c.fov, c.factor, c.nearCase), c.scale, 1e-12) << c.distance;
}

TEST(AccBalloonPlacement, OverlayColumnsKeepASeventhOfTheWidthApart)
{
    const float seventh = 1.0f / 7.0f;
    struct Case
    {
        std::vector<float> targets;
        std::vector<float> expected;
    } cases[] = {
        // Two members at one x: the second pushed a seventh right.
        {{0.5f, 0.5f}, {0.5f, 0.5f + seventh}},
        // One at the left edge moves in to 1/14.
        {{0.0f}, {0.5f / 7.0f}},
        // Seven at the same place fill the screen from 1/14 to 13/14.
        {std::vector<float>(7, 0.0f),
         {0.5f / 7, 1.5f / 7, 2.5f / 7, 3.5f / 7, 4.5f / 7, 5.5f / 7, 6.5f / 7}},
        // Far apart, columns stay where they are.
        {{0.2f, 0.8f}, {0.2f, 0.8f}},
    };
    for (const Case& c : cases) {
        std::vector<AccBalloonColumn> columns;
        for (float t : c.targets)
            columns.push_back({t, t, t});
        AccArrangeBalloonColumns(&columns);
        ASSERT_EQ(columns.size(), c.expected.size());
        for (size_t i = 0; i < columns.size(); ++i)
            EXPECT_NEAR(columns[i].x, c.expected[i], 1e-5) << i;
        EXPECT_GE(columns.front().x, 0.5f / 7.0f - 1e-6f);
    }
}

TEST_F(AccChatBalloonsTest, AFortySecondOldWorldBalloonStandsAboveItsBase)
{
    tracker.add(Pilot, true).pos = Triple(0, 0, 0);
    AccAvatarInfo& r = tracker.add(Other);
    r.pos = Triple(3, 0, 0);
    r.headPos = Triple(3, 1.7, 0);
    // The camera at the head: the near case of the distance scale.
    balloons->setCamera(Triple(3, 1.7, 0), Triple(0, 1, 0), 60.0);
    say(Other, u"hello ");
    d->addNewline(Other, 0, false);
    ASSERT_TRUE(current(Other).closed);
    clock.sleep(40.0);
    d->step();
    // The size factor grew once (0.15) in the step that drew the word.
    const double s = 60 * 0.23 / 70 * 0.15 * 2;
    EXPECT_NEAR(current(Other).height, 6.875 + 0.6 + 1 * s * 0.4, 1e-5);
    EXPECT_NEAR(current(Other).worldTarget.y(), 1.7 + current(Other).height, 1e-9);
    EXPECT_NEAR(current(Other).worldTarget.x(), 3.0, 1e-9);
}

TEST(AccBalloonPlacement, WorldBalloonsFadeFromThirtyTwoToThirtySixSeconds)
{
    struct Case
    {
        bool closed;
        double age, alpha;
    } cases[] = {{false, 100, 1}, {true, 0, 1}, {true, 32, 1}, {true, 34, 0.5}, {true, 35, 0.25}, {true, 36, 0},
                 {true, 40, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AccWorldBalloonAlpha(c.closed, c.age), c.alpha) << c.age;
}

TEST_F(AccChatBalloonsTest, WorldBalloonsAreNotDrawnAboveTheFreeHeightOrNearTheCamera)
{
    tracker.add(Pilot, true).pos = Triple(0, 0, 0);
    AccAvatarInfo& r = tracker.add(Other);
    r.headPos = Triple(0, 1.7, -10);
    balloons->setCamera(Triple(0, 1.7, 0), Triple(0, 1, 0), 60.0);
    av(Other).baseHeight = 2.0;
    say(Other, u"up ");
    d->addNewline(Other, 0, false);
    clock.sleep(34.0);
    for (int i = 0; i < 20; ++i)
        d->step();
    const int ring = av(Other).currentBalloon;
    // Over 2.6 metres above the head at 34 seconds: half alpha under the open sky ...
    ASSERT_GT(current(Other).height, 2.6 + 1.5);
    EXPECT_NEAR(balloons->worldBalloonAlpha(Other, ring), 0.5, 1e-9);
    // ... nothing under a ceiling 3 metres up ...
    av(Other).freeHeight = 3.0;
    EXPECT_EQ(balloons->worldBalloonAlpha(Other, ring), 0.0);
    av(Other).freeHeight = 13.0;
    // ... nor when the camera is within 2 metres of it, nor once 36 seconds have passed.
    balloons->setCamera(current(Other).worldPos, Triple(0, 1, 0), 60.0);
    EXPECT_EQ(balloons->worldBalloonAlpha(Other, ring), 0.0);
    balloons->setCamera(Triple(0, 1.7, 0), Triple(0, 1, 0), 60.0);
    clock.sleep(2.0);
    EXPECT_EQ(balloons->worldBalloonAlpha(Other, ring), 0.0);
}

TEST_F(AccChatBalloonsTest, AgedOverlayBalloonsNeverMoveDown)
{
    tracker.add(Pilot, true).headScreenY = 0.0f;
    say(Pilot, u"old ");
    d->addNewline(Pilot, 0, false);
    // Two more newlines on the closed balloon age it to rank 2.
    d->addNewline(Pilot, 1, false);
    d->addNewline(Pilot, 1, false);
    AccChatBalloon& aged = av(Pilot).balloons[0];
    ASSERT_EQ(aged.ageRank, 2);
    say(Pilot, u"new ");
    AccChatBalloon& open = current(Pilot);
    ASSERT_EQ(open.ageRank, -1);
    float agedY = aged.overlayY, openY = open.overlayY;
    bool openMovedDown = false;
    for (int i = 0; i < 60; ++i) {
        d->step();
        EXPECT_LE(aged.overlayY, agedY + 1e-7f) << i;
        openMovedDown = openMovedDown || open.overlayY > openY;
        agedY = aged.overlayY;
        openY = open.overlayY;
    }
    EXPECT_TRUE(openMovedDown);
}

struct GroupMates final : PixAccChatMates
{
    void addChatGroupStatusListener(PixAccChatGroupStatusListener* l) override { listener = l; }
    void removeChatGroupStatusListener(PixAccChatGroupStatusListener*) override { listener = nullptr; }
    bool inChatGroup(u64) override { return false; }
    bool inSameChatGroup(u64, u64) override { return false; }
    int numAvatarsInChatGroup(u64) override { return 0; }
    bool chatTargetPosition(u64, Triple*) override { return false; }
    u64 bestChatTarget(u64, const FastOri&, const AccChatTargetCone&) override { return 0; }
    void playSelectSound(const Triple&) override {}
    void setAttachedObject(u64, const void*, bool) override {}
    void clearAttachedObject(u64, const void*) override {}
    void addChatActivity(u64, float) override {}
    void mostActiveChatMate(u64, u64*, float*, u64*) override {}
    PixAccChatGroupStatusListener* listener = nullptr;
};

// The close set: seven places, the pilot always among them.
class AccCloseSetFixture : public AccChatBalloonsTest
{
protected:
    AccCloseSetFixture()
    {
        d->setRunMode(RunModeFrozen);
        d->setChatMates(&mates);
        d->setRunMode(RunModeOperating);
        tracker.add(Pilot, true);
        // The pilot enters the overlay with its first balloon.
        d->receiveText(Pilot, u"me ", AccMessageTriggerTyped);
    }
    void member(u64 doid, double distance, bool withText = true)
    {
        tracker.add(doid).pos = Triple(distance, 0, 0);
        if (withText) {
            ASSERT_TRUE(d->receiveText(doid, u"hi ", AccMessageTriggerTyped));
        }
        groupChange(doid, true);
    }
    void groupChange(u64 doid, bool inGroup)
    {
        ASSERT_NE(mates.listener, nullptr);
        mates.listener->notifyChatGroupStatusChange(doid, inGroup, inGroup);
    }
    static std::vector<u64> sorted(std::vector<u64> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    GroupMates mates;
    TableVisibility visibility;
};

TEST_F(AccCloseSetFixture, ThePilotNeverLeavesAndTheLeastImportantEighthStaysOut)
{
    EXPECT_EQ(balloons->closeSet(), std::vector<u64>{Pilot});
    EXPECT_EQ(av(Pilot).tier, AccBalloonTierText);
    for (u64 k = 1; k <= 6; ++k)
        member(100 + k, static_cast<double>(k));
    ASSERT_EQ(balloons->closeSet().size(), 7u);
    // Farthest of all with the same tier and visibility: it does not enter.
    member(200, 50.0);
    EXPECT_EQ(balloons->closeSet().size(), 7u);
    EXPECT_EQ(av(200).tier, AccBalloonTierWorld);
    // A nearer newcomer takes the place of the farthest member; the pilot stays.
    member(201, 0.5);
    const std::vector<u64> set = sorted(balloons->closeSet());
    EXPECT_EQ(set, (std::vector<u64>{Pilot, 101, 102, 103, 104, 105, 201}));
    EXPECT_EQ(av(106).tier, AccBalloonTierWorld);
    // A member without balloons is the least important (tier 1) and gives way first.
    groupChange(201, false);
    member(301, 40.0, false);
    EXPECT_EQ(balloons->closeSet().size(), 6u);
    ASSERT_TRUE(d->receiveText(301, u"hey ", AccMessageTriggerTyped));
    EXPECT_EQ(balloons->closeSet().size(), 7u);
    EXPECT_EQ(av(301).tier, AccBalloonTierText);
}

TEST_F(AccCloseSetFixture, VisibilityDecidesTintsAndWhoMayEnterTheOverlay)
{
    tracker.add(1);
    tracker.add(2);
    tracker.add(3);
    visibility.values = {{1, AccChatBalloonVisibilitySuperHighPriority},
                         {2, AccChatBalloonVisibilityHidden},
                         {3, AccChatBalloonVisibilityLowPriority},
                         {Pilot, AccChatBalloonVisibilityHidden}};
    d->publicFace()->setVisibilitySource(&visibility);
    EXPECT_EQ(av(1).tint, 0xFFFFFFFFu);
    for (u64 doid : {1, 2, 3}) {
        ASSERT_TRUE(d->receiveText(doid, u"hi ", AccMessageTriggerTyped));
        groupChange(doid, true);
    }
    EXPECT_EQ(sorted(balloons->closeSet()), (std::vector<u64>{1, Pilot}));
    // Other tints: the doid's colour lightened by 0.3, alpha 235 in the overlay and 100 outside.
    auto lightened = [](u64 doid) {
        const u32 rgb = GraColorForDoid(doid);
        const double keep = 0.7 * 255.0 / 256.0;
        u32 out = 0;
        for (int shift : {0, 8, 16})
            out |= static_cast<u32>(((rgb >> shift) & 0xFF) * keep + 255.0 * (1 - keep)) << shift;
        return out;
    };
    EXPECT_EQ(av(2).tint, 0x64000000u | lightened(2));
    visibility.values.clear();
    d->publicFace()->refreshVisibility();
    // Their request was dropped while they were hidden; the next group notice brings them in.
    EXPECT_EQ(sorted(balloons->closeSet()), (std::vector<u64>{1, Pilot}));
    groupChange(2, true);
    groupChange(3, true);
    EXPECT_EQ(sorted(balloons->closeSet()), (std::vector<u64>{1, 2, 3, Pilot}));
    EXPECT_EQ(av(2).tint, 0xEB000000u | lightened(2));
    EXPECT_EQ(av(1).tint, 0xEB000000u | lightened(1));
}

TEST_F(AccCloseSetFixture, JoiningResetsTheStyleFlags)
{
    tracker.add(5);
    AccChatDisplayAttribute bold{};
    bold.flags = 4;
    bold.fontAttributes = 1;
    d->applyDisplayAttribute(5, bold);
    EXPECT_EQ(av(5).styleFlags, 1);
    ASSERT_TRUE(d->receiveText(5, u"bold ", AccMessageTriggerTyped));
    EXPECT_EQ(current(5).words[0].width, Width(u"bold ", 1));
    groupChange(5, true);
    ASSERT_EQ(av(5).tier, AccBalloonTierText);
    EXPECT_EQ(av(5).styleFlags, 0);
}

TEST_F(AccCloseSetFixture, SelectionMovesAmongTheBalloonsByTheirHeight)
{
    tracker.records[Pilot].screenY = 0.5f;
    const float ys[] = {0.45f, 0.3f, 0.2f, 0.05f};
    for (int k = 0; k < 4; ++k) {
        AccChatBalloon& b = av(Pilot).balloons[k];
        b.inUse = true;
        b.id = k;
        b.overlayY = ys[k];
    }
    PixAccChatBalloons* face = d->publicFace();
    auto selectedY = [&] {
        u64 doid = 0;
        float y = -1;
        return face->selectedBalloon(&doid, &y) ? y : -1.0f;
    };
    face->selectBalloonAt(Pilot, 0.44f, 0.02f);
    EXPECT_FLOAT_EQ(selectedY(), 0.45f);
    face->selectNextBalloon(1);
    EXPECT_FLOAT_EQ(selectedY(), 0.3f);
    face->selectNextBalloon(1);
    EXPECT_FLOAT_EQ(selectedY(), 0.2f);
    face->selectNextBalloon(1);
    EXPECT_FLOAT_EQ(selectedY(), 0.05f);
    face->selectNextBalloon(1);
    EXPECT_FLOAT_EQ(selectedY(), 0.05f);
    face->selectNextBalloon(-1);
    EXPECT_FLOAT_EQ(selectedY(), 0.2f);
    face->selectNextBalloon(-1);
    EXPECT_FLOAT_EQ(selectedY(), 0.3f);
    // The next one down lies nearer the head than the step to it: the selection ends.
    face->selectNextBalloon(-1);
    EXPECT_EQ(selectedY(), -1.0f);
    // Several steps in one call only ever take narrower gaps.
    face->selectBalloonAt(Pilot, 0.45f, 0.02f);
    face->selectNextBalloon(3);
    EXPECT_FLOAT_EQ(selectedY(), 0.2f);
    // Outside the tolerance nothing is selected.
    face->selectBalloonAt(Pilot, 0.12f, 0.05f);
    EXPECT_EQ(selectedY(), -1.0f);
}

TEST_F(AccCloseSetFixture, SelectionOfAnAvatarThatLeftIsCleared)
{
    member(5, 1.0);
    for (int i = 0; i < 30; ++i)
        d->step();
    const float y = current(5).overlayY;
    d->publicFace()->selectBalloonAt(5, y, 0.05f);
    u64 doid = 0;
    float at = -1;
    ASSERT_TRUE(d->publicFace()->selectedBalloon(&doid, &at));
    EXPECT_EQ(doid, 5u);
    EXPECT_FLOAT_EQ(at, y);
    groupChange(5, false);
    EXPECT_FALSE(d->publicFace()->selectedBalloon(&doid, &at));
    EXPECT_EQ(doid, 0u);
    groupChange(5, true);
    EXPECT_FALSE(d->publicFace()->selectedBalloon(&doid, &at));
}

// The chat records the typing sends, as text lines.
struct LineSender final : PixAccMessageSender
{
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    void sendText(const WChar* text, AccMessageTrigger trigger) override
    {
        sent.push_back("text '" + NarrowText(text) + "' " + std::to_string(trigger));
    }
    void sendBackspace() override { sent.push_back("backspace"); }
    void sendNewline(const WChar* line, u8 balloonId, bool next) override
    {
        sent.push_back("newline '" + NarrowText(line) + "' " + std::to_string(balloonId) + (next ? " next" : ""));
    }
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64 doid, u8 id) override
    {
        sent.push_back("reference " + std::to_string(doid) + " " + std::to_string(id));
    }
    void sendChatDisplay(AccChatDisplayAttribute a) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "display %u %02x%02x%02x", a.flags, a.fontColor[0], a.fontColor[1],
                      a.fontColor[2]);
        sent.push_back(line);
    }
    std::vector<std::string> sent;
};

// The camera view the pilot's avatar reports.
struct CameraView final : PixAvatarViewControls
{
    void setAvatarView(u32 v) override { mode = v; }
    u32 avatarView() override { return mode; }
    void setAvatarViewObject(PixAvatarViewObject*) override {}
    bool cameraFollows() override { return true; }
    u32 mode = AvatarViewStandard;
};

struct ChattingPilot final : PiWobAvatar
{
    u64 doid() override { return Pilot; }
    void* getInterface(const StringId& name, int version) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)) && version == 0
                   ? static_cast<PixAvatarViewControls*>(view)
                   : nullptr;
    }
    CameraView* view = nullptr;
    void privileges(u32 (&words)[2]) override
    {
        words[0] = canChat ? (1u << AvPrivIdCanChat) : 0;
        words[1] = 0;
    }
    bool canChat = true;
};

class AccBalloonTypingTest : public AccChatBalloonsTest
{
protected:
    AccBalloonTypingTest()
    {
        d->setRunMode(RunModeFrozen);
        store = NewHashingEnvironment();
        store->environment()->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&sender), true);
        d->setEnvironment(store->environment());
        d->setChatSource(&pilot);
        d->setRunMode(RunModeOperating);
        tracker.add(Pilot, true);
    }
    ~AccBalloonTypingTest() override
    {
        d->setRunMode(RunModeFrozen);
        store->deleteMe();
    }
    void type(const std::u16string& keys)
    {
        for (WChar c : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = c;
            d->keySink()->onUiEvent(e);
        }
    }
    // What the sender sent, and echoed back as the chat manager does.
    void echo()
    {
        for (; echoed < sender.sent.size(); ++echoed) {
            const std::string& line = sender.sent[echoed];
            if (line.rfind("text '", 0) == 0) {
                const std::string t = line.substr(6, line.rfind('\'') - 6);
                d->receiveText(Pilot, std::u16string(t.begin(), t.end()).c_str(), AccMessageTriggerTyped);
            }
        }
    }

    PoxHashingEnvironment* store = nullptr;
    LineSender sender;
    ChattingPilot pilot;
    size_t echoed = 0;
};

// The client maps its pilot after the pilot's avatar came up: an avatar the tracker reported
// before it became the chat source is the pilot the user types for once it is the source.
TEST_F(AccChatBalloonsTest, AnAvatarTrackedBeforeItBecameTheChatSourceIsThePilotTypedFor)
{
    d->setRunMode(RunModeFrozen);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    LineSender sender;
    store->environment()->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&sender), true);
    d->setEnvironment(store->environment());
    d->setRunMode(RunModeOperating);
    tracker.add(Pilot, false);
    ChattingPilot pilot;
    // The tracker marks its new source's record.
    tracker.records[Pilot].isPilot = 1;
    d->setChatSource(&pilot);
    EXPECT_TRUE(d->publicFace()->canType());
    for (WChar c : std::u16string(u"hey ")) {
        UiEvent e;
        e.type = UiEventTypeCharacter;
        e.value1 = c;
        d->keySink()->onUiEvent(e);
    }
    EXPECT_EQ(sender.sent, std::vector<std::string>{"text 'hey ' 1"});
    EXPECT_TRUE(av(Pilot).groupRequest);
    d->setRunMode(RunModeFrozen);
    store->deleteMe();
}

TEST_F(AccBalloonTypingTest, AWordIsSentAtItsSpace)
{
    type(u"hey");
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(balloons->editText(), u"hey");
    EXPECT_TRUE(current(Pilot).inUse);
    type(u" ");
    EXPECT_EQ(sender.sent, std::vector<std::string>{"text 'hey ' 1"});
    EXPECT_EQ(balloons->editText(), u"");
}

TEST_F(AccBalloonTypingTest, ALongWordIsSentWhenItWouldPassTheBalloonsEdge)
{
    int space = 0, h = 0;
    FontStringWidthHeight(u" ", true, AccBalloonFontName, 1, 15, 0, &space, &h);
    std::u16string typed;
    while (sender.sent.empty() && typed.size() < 40) {
        type(u"m");
        typed += u"m";
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], "text '" + std::string(typed.size(), 'm') + " ' 1");
    EXPECT_GT(space + Width(typed) + 15, 99);
    EXPECT_LE(space + Width(typed.substr(1)) + 15, 99);
}

TEST_F(AccBalloonTypingTest, EnterOnAnUnusedBalloonSendsAnEmptyNewlineAndStepsBack)
{
    type(u"a");
    type(u"\b");
    ASSERT_EQ(av(Pilot).currentBalloon, 0);
    type(u"\r");
    EXPECT_EQ(sender.sent, std::vector<std::string>{"newline '' 0 next"});
    EXPECT_EQ(av(Pilot).currentBalloon, 3);
    EXPECT_FALSE(av(Pilot).balloons[0].inUse);
}

TEST_F(AccBalloonTypingTest, EnterSendsTheLineAndItsNewline)
{
    type(u"hi you");
    echo();
    type(u"\r");
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"text 'hi ' 1", "text 'you' 1", "newline 'hi you' 0 next"}));
    // A second Enter with nothing new sends nothing more.
    type(u"\r");
    EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(AccBalloonTypingTest, BackspaceAcrossAWordBringsItBackWithoutItsLastCharacter)
{
    type(u"well hey ");
    echo();
    type(u"\b");
    EXPECT_EQ(sender.sent.back(), "backspace");
    d->addBackSpace(Pilot);
    EXPECT_EQ(balloons->editText(), u"hey");
    EXPECT_EQ(Texts(current(Pilot)), std::vector<std::u16string>{u"well "});
    // The edit line takes the next Backspace itself.
    type(u"\b");
    EXPECT_EQ(balloons->editText(), u"he");
    EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(AccBalloonTypingTest, IdleTextIsSentAfterThreeSecondsAndTheBalloonClosedAfterSixty)
{
    type(u"ab");
    clock.sleep(2.9);
    d->step();
    EXPECT_TRUE(sender.sent.empty());
    clock.sleep(0.2);
    d->step();
    ASSERT_EQ(sender.sent, std::vector<std::string>{"text 'ab' 1"});
    echo();
    d->step();
    clock.sleep(59.0);
    d->step();
    EXPECT_EQ(sender.sent.size(), 1u);
    clock.sleep(1.5);
    d->step();
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1], "newline '' 0 next");
    clock.sleep(61.0);
    d->step();
    EXPECT_EQ(sender.sent.size(), 2u);
}

TEST_F(AccBalloonTypingTest, WithoutTheChatPrivilegeKeysAreSwallowed)
{
    pilot.canChat = false;
    UiEvent e;
    e.type = UiEventTypeCharacter;
    e.value1 = u'x';
    d->keySink()->onUiEvent(e);
    EXPECT_EQ(e.result, 1u);
    type(u"hello ");
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(balloons->editText(), u"");
}

struct HeldClipboard final : PixPlatformClipboard
{
    explicit HeldClipboard(std::u16string t) : held(std::move(t)) { previous = Win32SetPlatformClipboard(this); }
    ~HeldClipboard() { Win32SetPlatformClipboard(previous); }
    bool text(std::u16string* out) override
    {
        *out = held;
        return true;
    }
    bool clear() override { return true; }
    bool setText(const std::u16string& t) override
    {
        held = t;
        return true;
    }
    std::u16string held;
    PixPlatformClipboard* previous = nullptr;
};

void PressCtrlV(PixAccChatBalloonsDriver* d)
{
    UiEvent e;
    e.type = UiEventTypeKeyDown;
    e.value0 = UiKeyCodeV;
    e.modifierFlags = UiModifierFlagsControl;
    d->keySink()->onUiEvent(e);
}

TEST_F(AccBalloonTypingTest, PastingTypesTheWordsOutAndEndsWithEnter)
{
    HeldClipboard clipboard(u"a b");
    PressCtrlV(d);
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"text 'a ' 1", "text 'b' 1", "newline 'b' 0 next"}));
    EXPECT_EQ(balloons->editText(), u"");
}

TEST_F(AccBalloonTypingTest, AnOversizedPasteIsCutAndLosesItsControlCharacters)
{
    HeldClipboard clipboard(u"ab\a\x1b" u"c\td\n" + std::u16string(3000, u'x'));
    PressCtrlV(d);
    ASSERT_EQ(sender.sent.size(), 2u);
    // 1,024 units taken; bell, escape and tab dropped; the line feed is not typed.
    const std::string expected = "abcd" + std::string(1024 - 8, 'x');
    EXPECT_EQ(sender.sent[0], "text '" + expected + "' 1");
}

class AccBalloonReferenceTest : public AccBalloonTypingTest
{
protected:
    AccBalloonReferenceTest()
    {
        d->setRunMode(RunModeFrozen);
        d->setChatMates(&mates);
        d->setRunMode(RunModeOperating);
        tracker.remove(Pilot);
        tracker.add(Pilot, true);
        tracker.add(Other);
        d->receiveText(Pilot, u"me ", AccMessageTriggerTyped);
        d->receiveText(Other, u"you ", AccMessageTriggerTyped);
        mates.listener->notifyChatGroupStatusChange(Other, true, true);
    }
    GroupMates mates;
};

TEST_F(AccBalloonReferenceTest, ReferencesGoToOthersBalloonsOnly)
{
    PixAccChatBalloons* face = d->publicFace();
    face->referenceSelectedBalloon();
    EXPECT_TRUE(sender.sent.empty());
    face->selectBalloonAt(Pilot, current(Pilot).overlayY, 0.01f);
    face->referenceSelectedBalloon();
    EXPECT_TRUE(sender.sent.empty());
    face->selectBalloonAt(Other, current(Other).overlayY, 0.01f);
    face->referenceSelectedBalloon();
    EXPECT_EQ(sender.sent, std::vector<std::string>{"reference 7 " + std::to_string(current(Other).id)});
}

TEST_F(AccBalloonReferenceTest, ThePilotsColourIsSentAndRedrawsItsWords)
{
    d->step();
    ASSERT_TRUE(current(Pilot).words[0].rendered);
    d->publicFace()->setPilotTextColor(0x12AB34);
    EXPECT_EQ(d->publicFace()->pilotTextColor(), 0x12AB34u);
    EXPECT_EQ(sender.sent, std::vector<std::string>{"display 8 12ab34"});
    EXPECT_EQ(av(Pilot).textColour, 0x12AB34u);
    EXPECT_EQ(current(Pilot).words[0].colour, 0x12AB34u);
    EXPECT_FALSE(current(Pilot).words[0].rendered);
    EXPECT_TRUE(current(Pilot).needsRender);
}

} // namespace

// Drawing: the quads each frame hands to the renderer, gathered without one.
class AccBalloonDrawTest : public AccChatBalloonsTest
{
protected:
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            d->step();
    }
    static u8 Alpha(const AccBalloonVertex& v) { return static_cast<u8>(v.colour >> 24); }
};

TEST_F(AccBalloonDrawTest, AnOverlayBalloonIsItsTextFrameAndTailInTheSecondSet)
{
    tracker.add(Pilot, true);
    say(Pilot, u"hello world.");
    steps(30);
    d->draw();
    const AccChatBalloon& b = current(Pilot);
    ASSERT_GE(b.cell, 5);
    const std::vector<AccBalloonVertex>& v = balloons->drawSet(1);
    // Text, four frame bands and five tail segments.
    ASSERT_EQ(v.size(), 40u);
    EXPECT_TRUE(balloons->drawSet(0).empty());
    EXPECT_TRUE(balloons->drawSet(3).empty());
    // The text quad: half-width 100/w x size / 2, from y - 60/w x size / 2 down by 60/w x size x fill,
    // sampling the balloon's cell from its top-left corner, 100 pixels wide and 60 x fill high.
    const float w = 800.0f, size = b.sizeFactor;
    const float a = 100.0f / w * size / 2.0f, top = b.overlayY - 60.0f / w * size / 2.0f;
    const float bottom = top + 60.0f / w * size * 0.25f;
    EXPECT_NEAR(v[0].x, b.overlayX - a, 1e-6);
    EXPECT_NEAR(v[0].y, top, 1e-6);
    EXPECT_NEAR(v[2].x, b.overlayX + a, 1e-6);
    EXPECT_NEAR(v[2].y, bottom, 1e-6);
    const float cx = static_cast<float>((b.cell % 5) * 100 + 1), cy = static_cast<float>((b.cell / 5) * 60);
    EXPECT_FLOAT_EQ(v[0].u, cx / 512.0f);
    EXPECT_FLOAT_EQ(v[0].v, cy / 512.0f);
    EXPECT_FLOAT_EQ(v[2].u, (cx + 100.0f) / 512.0f);
    EXPECT_FLOAT_EQ(v[2].v, (cy + 15.0f) / 512.0f);
    // The avatar's tint (alpha 235 in the overlay), red and blue in the vertex's byte order.
    const u32 tint = av(Pilot).tint;
    EXPECT_EQ(Alpha(v[0]), 235);
    EXPECT_EQ(v[0].colour & 0xFFu, tint >> 16 & 0xFFu);
    EXPECT_EQ(v[0].colour >> 16 & 0xFFu, tint & 0xFFu);

    // A SuperHighPriority avatar's balloons go to the first set, opaque white.
    TableVisibility visibility;
    visibility.values[Pilot] = AccChatBalloonVisibilitySuperHighPriority;
    d->publicFace()->setVisibilitySource(&visibility);
    d->draw();
    ASSERT_EQ(balloons->drawSet(0).size(), 40u);
    EXPECT_TRUE(balloons->drawSet(1).empty());
    EXPECT_EQ(balloons->drawSet(0)[0].colour, 0xFFFFFFFFu);
    d->publicFace()->setVisibilitySource(nullptr);
}

TEST_F(AccBalloonDrawTest, ASpeechLineShrinksIntoItsBalloonOverTenFrames)
{
    tracker.add(Pilot, true);
    say(Pilot, u"one ");
    // The second word goes into a balloon already in use: a line from the head to it.
    say(Pilot, u"two ");
    for (int frame = 1; frame <= 10; ++frame) {
        d->draw();
        ASSERT_EQ(balloons->drawSet(2).size(), 4u) << frame;
    }
    d->draw();
    EXPECT_TRUE(balloons->drawSet(2).empty());
}

TEST_F(AccBalloonDrawTest, AWorldBalloonIsAtHalfAlphaAt34SecondsAndGoneAt36)
{
    AccAvatarInfo& r = tracker.add(Other);
    r.headPos = Triple(0, 0, -10);
    say(Other, u"hi ");
    d->addNewline(Other, 0, false);
    steps(30);
    d->draw();
    const std::vector<AccBalloonVertex>& v = balloons->drawSet(3);
    ASSERT_FALSE(v.empty());
    // A world avatar's tint has alpha 100.
    EXPECT_EQ(Alpha(v[0]), 100);
    clock.sleep(34.0);
    d->draw();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Alpha(v[0]), 50);
    clock.sleep(2.0);
    d->draw();
    EXPECT_TRUE(v.empty());
}

TEST_F(AccBalloonDrawTest, TheBalloonHandleRaisesTheBalloonAndReportsTheAnchor)
{
    tracker.add(Other).headPos = Triple(1, 2, 3);
    say(Other, u"hi ");
    steps(2);
    EXPECT_DOUBLE_EQ(current(Other).height, 0.6);
    PixAccBalloonHandle* handle = d->publicFace()->balloonHandle(Other);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(d->publicFace()->balloonHandle(0), nullptr);
    AccBalloonMouthRecord mouth;
    handle->mouthPoint(&mouth);
    // The anchor hangs ChatOffset (-0.3) + 0.6 above the head; a world balloon's scale is 1.
    EXPECT_NEAR(mouth.position.x(), 1.0, 1e-12);
    EXPECT_NEAR(mouth.position.y(), 2.3, 1e-12);
    EXPECT_NEAR(mouth.position.z(), 3.0, 1e-12);
    EXPECT_EQ(mouth.scale, 1.0);
    const u32 tint = av(Other).tint;
    EXPECT_EQ(mouth.colour[0], tint >> 16 & 0xFF);
    EXPECT_EQ(mouth.colour[1], tint >> 8 & 0xFF);
    EXPECT_EQ(mouth.colour[2], tint & 0xFF);
    EXPECT_EQ(mouth.colour[3], 100);
    // Speech keeps 0.2 m more room: the open balloon rises to base 0.2 + 0.6.
    handle->setExtraSpace(0.2, 0.1);
    steps(1);
    EXPECT_DOUBLE_EQ(current(Other).height, 0.8);
    handle->setExtraSpace(0.0, 0.0);
    // An avatar that went leaves the handle harmless.
    tracker.remove(Other);
    AccBalloonMouthRecord untouched;
    untouched.scale = 7.0;
    handle->mouthPoint(&untouched);
    handle->setExtraSpace(1.0, 1.0);
    EXPECT_EQ(untouched.scale, 7.0);
}

TEST_F(AccBalloonDrawTest, ACeilingAboveTheHeadHidesTheBalloonsAboveIt)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    RovivTestPlane ceiling;
    // Facing down, 2 m above the anchor at 0.3 m above the head.
    ceiling.normal = Triple(0, -1, 0);
    ceiling.offset = -2.3;
    RovivTestDirectory directory;
    SetWobPresenceDirectory(henv->environment(), &directory);
    d->setEnvironment(henv->environment());
    tracker.add(Other).headPos = Triple(0, 0, -10);
    say(Other, u"hi ");
    d->addNewline(Other, 0, false);
    clock.sleep(20.0);
    steps(20);
    d->draw();
    // Nothing above: the probe finds 13 m of room, and the 20-second balloon (about 2.3 m up) shows.
    EXPECT_EQ(av(Other).freeHeight, 13.0);
    ASSERT_GT(current(Other).height, 2.0);
    EXPECT_FALSE(balloons->drawSet(3).empty());
    directory.shapes = {&ceiling};
    steps(10);
    EXPECT_NEAR(av(Other).freeHeight, 2.0, 1e-9);
    d->draw();
    EXPECT_TRUE(balloons->drawSet(3).empty());
    d->setEnvironment(nullptr);
    henv->deleteMe();
}

TEST(AccBalloonProjection, OverlayPointsAreWhereAPinholeCameraSeesThem)
{
    // Camera at the origin looking along -z, 60 degrees high, a 4:3 screen.
    const double t = std::tan(M_PI / 6.0);
    struct Case
    {
        Triple point;
        float x, y;
    };
    const Case cases[] = {
        {Triple(0, 0, -10), 0.5f, 0.375f},
        {Triple(0, 10 * t, -10), 0.5f, 0.0f},
        {Triple(0, -10 * t, -10), 0.5f, 0.75f},
        {Triple(10 * t / 0.75, 0, -10), 1.0f, 0.375f},
        {Triple(-5 * t / 0.75, 2.5 * t, -5), 0.0f, 0.1875f},
    };
    for (const Case& c : cases) {
        float x = 0, y = 0;
        AccProjectToOverlay(c.point, Triple(0, 0, 0), FastOri::identity(), 60.0, 0.75, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-6);
        EXPECT_NEAR(y, c.y, 1e-6);
        // The ray back through the point passes through the world point.
        const Triple ray = AccOverlayRay(c.x, c.y, FastOri::identity(), 60.0, 0.75);
        const double along = c.point.length();
        EXPECT_NEAR(ray.x() * along, c.point.x(), 1e-5);
        EXPECT_NEAR(ray.y() * along, c.point.y(), 1e-5);
        EXPECT_NEAR(ray.z() * along, c.point.z(), 1e-5);
    }
}

TEST_F(AccCloseSetFixture, AJoiningAvatarsBalloonStartsWhereTheCameraSawIt)
{
    tracker.add(5).headPos = Triple(0, 0, -10);
    ASSERT_TRUE(d->receiveText(5, u"hi ", AccMessageTriggerTyped));
    for (int i = 0; i < 60; ++i)
        d->step();
    AccChatBalloon& b = av(5).balloons[av(5).currentBalloon];
    ASSERT_NEAR(b.worldPos.y(), 0.6, 1e-6);
    groupChange(5, true);
    ASSERT_NE(av(5).tier, AccBalloonTierWorld);
    // (0, 0.6, -10) seen from the origin, 60 degrees high on an 800 x 600 screen.
    EXPECT_NEAR(b.overlayX, 0.5, 1e-6);
    EXPECT_NEAR(b.overlayY, (0.5 - 0.5 * 0.6 / (10 * std::tan(M_PI / 6.0))) * 0.75, 1e-6);
}

// A clock that moves on by a fixed tick every time it is read.
struct TickingClock final : PiTimeClock
{
    double time() override { return t += tick; }
    void setTime(double seconds) override { t = seconds; }
    void sleep(double seconds) override { t += seconds; }
    bool virtualClock() override { return true; }
    double t = 100.0;
    double tick = 0.0;
};

TEST_F(AccBalloonDrawTest, RasterisingStaysInItsMillisecondAndCarriesTheOverrun)
{
    // Each look at the clock costs 0.6 ms: a step starts one balloon before its 1 ms is up and
    // overruns by 0.8 ms, which the next steps pay back before another balloon is drawn.
    TickingClock ticking;
    d->setEventTimeClock(&ticking);
    for (u64 doid = 1; doid <= 20; ++doid) {
        tracker.add(doid);
        ASSERT_TRUE(d->receiveText(doid, u"word ", AccMessageTriggerTyped));
    }
    ticking.tick = 0.0006;
    auto drawn = [&] {
        int n = 0;
        for (u64 doid = 1; doid <= 20; ++doid)
            n += av(doid).balloons[av(doid).currentBalloon].needsRender ? 0 : 1;
        return n;
    };
    int before = 0;
    for (int step = 0; step < 30; ++step) {
        d->step();
        const int now = drawn();
        EXPECT_LE(now - before, 1) << step;
        before = now;
    }
    // One balloon every third step after the first: ten, where dropping the overrun would draw 20.
    EXPECT_GE(before, 8);
    EXPECT_LE(before, 12);
    // With time to spare everything is drawn.
    ticking.tick = 0.0;
    d->step();
    EXPECT_EQ(drawn(), 20);
    d->setEventTimeClock(&clock);
}

TEST_F(AccBalloonDrawTest, TheSelectedOlderBalloonIsHighlightedAndLinkedToTheNewOne)
{
    tracker.add(Pilot, true);
    say(Pilot, u"old ");
    // The sender numbers the next balloon 1.
    d->addNewline(Pilot, 1, false);
    say(Pilot, u"new ");
    steps(30);
    const AccBalloonAvatarInfo& me = av(Pilot);
    const AccChatBalloon& older = me.balloons[(me.currentBalloon + 3) % 4];
    ASSERT_TRUE(older.closed);
    d->publicFace()->selectBalloonAt(Pilot, older.overlayY, 0.01f);
    d->draw();
    const std::vector<AccBalloonVertex>& v = balloons->drawSet(1);
    // The open balloon (text, frame, tail), then the older one's highlight, text and frame (its tail
    // is gone), and the link between them.
    ASSERT_EQ(v.size(), 4u * (10 + 1 + 5 + 1));
    // Yellow at 0.6 opacity, 0.6 of the balloon's width either side of its centre.
    const AccBalloonVertex& h = v[40];
    EXPECT_EQ(h.colour, 0x99u << 24 | 0x00FFFFu);
    const float half = 0.6f * 100.0f / 800.0f * older.sizeFactor;
    EXPECT_NEAR(h.x, older.overlayX - half, 1e-6);
    EXPECT_NEAR(v[42].x, older.overlayX + half, 1e-6);
    EXPECT_NEAR(h.y, older.overlayY - 0.6f * 60.0f / 800.0f * older.sizeFactor, 1e-6);
    // The link runs from the older balloon's frame bottom down to the newer one's frame top.
    const AccChatBalloon& newer = me.balloons[me.currentBalloon];
    auto frameTop = [](const AccChatBalloon& b) { return b.overlayY - (30.0f + 5.0f) / 800.0f * b.sizeFactor; };
    auto frameBottom = [](const AccChatBalloon& b) {
        return b.overlayY + (-30.0f + 60.0f * b.fill + 5.0f) / 800.0f * b.sizeFactor;
    };
    const float startY = (v[v.size() - 4].y + v[v.size() - 1].y) / 2.0f;
    const float endY = (v[v.size() - 3].y + v[v.size() - 2].y) / 2.0f;
    EXPECT_NEAR(startY, frameBottom(older), 1e-6);
    EXPECT_NEAR(endY, frameTop(newer), 1e-6);
    EXPECT_LT(startY, endY);
}

// The key sounds the edit line's user asks for.
struct KeySounds final : RecordingSoundManager3, PixUISoundPlayer
{
    PixUISoundPlayer* uiSoundPlayer() override { return this; }
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int, double, double) override {}
    void playTyping(int key, double volume) override { keys.emplace_back(key, volume); }
    void playSpecial(int, double, bool) override {}
    void playFromQuery(const PoxHttpQuery*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1.0; }
    std::vector<std::pair<int, double>> keys;
};

TEST_F(AccBalloonTypingTest, TheEditLineSoundsEachKeyItTakesButNotTheWordsEnd)
{
    KeySounds sounds;
    d->setRunMode(RunModeFrozen);
    d->setSoundManager(&sounds);
    d->setRunMode(RunModeOperating);
    // Started again, the balloons meet the pilot again.
    tracker.remove(Pilot);
    tracker.add(Pilot, true);
    type(u"ab\b");
    EXPECT_EQ(balloons->editText(), u"a");
    type(u"c ");
    using Keys = std::vector<std::pair<int, double>>;
    EXPECT_EQ(sounds.keys, (Keys{{'a', 1.0}, {'b', 1.0}, {8, 1.0}, {'c', 1.0}}));
    EXPECT_EQ(sender.sent, std::vector<std::string>{"text 'ac ' 1"});
    EXPECT_EQ(balloons->editText(), u"");
    // The balloons' sounds go before the sound manager does.
    d->setRunMode(RunModeFrozen);
}

// A member of the focus ring that records what it is told.
struct RingMember final : PixInZamtaFocusUser
{
    void focusUserName(WChar* buffer) override
    {
        buffer[0] = u'B';
        buffer[1] = 0;
    }
    void onFocusGained() override { ++gained; }
    void onFocusLost() override { ++lost; }
    int gained = 0, lost = 0;
};

struct FocusCountingUser final : PixAccBalloonUser
{
    void attrFor(u64, AccChatDisplayAttribute* out) override { *out = AccChatDisplayAttribute{}; }
    u64 emotionTargetFor(u64) override { return 0; }
    void onBalloonText(u64, const WChar*) override {}
    void onBalloonFocusLost() override { ++lost; }
    int lost = 0;
};

TEST_F(AccBalloonTypingTest, TheBalloonsAreTheFocusRingsHomeAndTabPassesTheFocusOn)
{
    InZamtaFocusRing* ring = NewInZamtaFocusRing();
    ring->setRunMode(RunModeOperating);
    PixInZamtaFocusRing* r = ring->focusRing();
    FocusCountingUser focusUser;
    d->setRunMode(RunModeFrozen);
    d->setBalloonUser(&focusUser);
    store->environment()->setVariable(InZamtaFocusRingEnvName(), r, true);
    d->setEnvironment(store->environment());
    d->setRunMode(RunModeOperating);
    // The balloons joined first and hold the focus; a conversation joins and takes it.
    RingMember conversation;
    EXPECT_EQ(r->addFocusUser(&conversation), 1);
    EXPECT_EQ(focusUser.lost, 1);
    EXPECT_EQ(r->nextFocusUserName(), u"Chat Balloons");
    // Released, the focus goes home to the balloons.
    r->releaseFocus(&conversation);
    EXPECT_EQ(conversation.lost, 1);
    EXPECT_EQ(r->focusDistance(&conversation), 1);
    // Tab in the world view passes it on.
    UiEvent tab;
    tab.type = UiEventTypeKeyDown;
    tab.value0 = UiKeyCodeTab;
    d->keySink()->onUiEvent(tab);
    EXPECT_EQ(r->focusDistance(&conversation), 0);
    EXPECT_EQ(conversation.gained, 2);
    EXPECT_EQ(focusUser.lost, 2);
    // The public face takes it back.
    balloons->driver()->publicFace()->takeFocus();
    EXPECT_EQ(r->focusDistance(&conversation), 1);
    EXPECT_EQ(conversation.lost, 2);
    // Stopped, the balloons leave the ring.
    d->setRunMode(RunModeFrozen);
    EXPECT_EQ(r->focusDistance(&conversation), 0);
    EXPECT_EQ(r->nextFocusUserName(), u"B");
    r->removeFocusUser(&conversation);
    d->setEnvironment(nullptr);
    store->environment()->setVariable(InZamtaFocusRingEnvName(), nullptr, true);
    d->setBalloonUser(&user);
    ring->deleteMe();
}

TEST_F(AccBalloonTypingTest, TheUsersOpenBalloonHasNoTailInTheFirstPersonView)
{
    CameraView view;
    pilot.view = &view;
    type(u"hi ");
    echo();
    ASSERT_TRUE(current(Pilot).inUse);
    auto steps = [&] {
        for (int k = 0; k < 16; ++k)
            d->step();
    };
    view.mode = AvatarViewFirstPerson;
    steps();
    EXPECT_FALSE(current(Pilot).showTail);
    view.mode = AvatarViewBodyMirror;
    int n = 0;
    for (; !current(Pilot).showTail && n < 32; ++n)
        d->step();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 16);
    // The view is looked at again sixteen steps later.
    view.mode = AvatarViewFirstPerson;
    for (int k = 0; k < 15; ++k)
        d->step();
    EXPECT_TRUE(current(Pilot).showTail);
    d->step();
    EXPECT_FALSE(current(Pilot).showTail);
    // An avatar without a view leaves the tail as it was.
    pilot.view = nullptr;
    steps();
    EXPECT_FALSE(current(Pilot).showTail);
}

// Smileys: the speakers' avatars answer words from a small emoticon table and record what they
// were asked to play; facts go to a recording sender.
struct TableParser final : PixAccEmotionParser
{
    const AccEmoticonNode* findEmoticon(const WChar* word, int, bool) override
    {
        auto it = entries.find(word);
        return it == entries.end() ? nullptr : &it->second;
    }
    std::map<std::u16string, AccEmoticonNode> entries;
};

struct SmileyAuthor final : PixAccInterestedChatAuthor
{
    void accChatText(const WChar*) override {}
    void accGesture(u8, bool, u64) override {}
    void accEmotionTarget(u64) override {}
    PixAccEmotionParser* accEmotionParser() override { return parser; }
    void accTriggerEmotion(const AccEmoticonNode& entry, bool flag, bool notPlainText, u64 target,
                           const WChar* word) override
    {
        played.push_back(NarrowText(entry.expansion) + (flag ? " flag" : "") + (notPlainText ? " emotion" : " text") +
                         " -> " + std::to_string(target) + " '" + NarrowText(word) + "'");
    }
    PixAccEmotionParser* parser = nullptr;
    std::vector<std::string> played;
};

using SmileyAuthors = AccAuthorMap<SmileyAuthor>;

struct FactLines final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        std::string line = std::to_string(type->factCode) + " " + NarrowText(type->shortDescription.chars()) + " " +
                           std::to_string(doid);
        for (const char16_t* key : {u"emotionTarget", u"trigger", u"text", u"smiley"})
            if (const WChar* v = query->value(key))
                line += " " + NarrowText(key) + "='" + NarrowText(v) + "'";
        lines.push_back(line);
        if (const WChar* v = query->value(u"smiley"))
            smiley = v;
    }
    std::vector<std::string> lines;
    std::u16string smiley;
};

AccEmoticonNode Entry(const std::u16string& emotion, int kind, bool plainText, int digit)
{
    AccEmoticonNode e;
    std::copy(emotion.begin(), emotion.end(), e.expansion);
    e.kind = kind;
    e.flagB = plainText ? 1 : 0;
    e.digit = static_cast<u8>(digit);
    return e;
}

class AccBalloonSmileyTest : public AccChatBalloonsTest
{
protected:
    AccBalloonSmileyTest()
    {
        henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&authors), true);
        SetDataWarehouseFactSender(env, &facts);
        d->setEnvironment(env);
        parser.entries[u":) "] = Entry(u"smile", 0, false, 0);
        parser.entries[u"lol "] = Entry(u"laugh", 1, true, 3);
        parser.entries[u"*wave* "] = Entry(u"wave", 2, false, 0);
        for (u64 doid : {Pilot, Other})
            authors.authors[doid].parser = &parser;
        tracker.add(Pilot, true);
        tracker.add(Other);
        d->applyDisplayAttribute(Pilot, Blue());
    }
    ~AccBalloonSmileyTest() override
    {
        d->setEnvironment(nullptr);
        henv->deleteMe();
    }
    std::vector<std::u16string> shown(u64 doid)
    {
        std::vector<std::u16string> out;
        for (const AccChatWord& w : current(doid).words)
            out.push_back(w.display);
        return out;
    }

    PoxHashingEnvironment* henv = nullptr;
    TableParser parser;
    SmileyAuthors authors;
    FactLines facts;
};

TEST_F(AccBalloonSmileyTest, ThePilotsEmotionShowsInBracketsItalicAndLighter)
{
    say(Pilot, u"hi :) ");
    EXPECT_EQ(shown(Pilot), (std::vector<std::u16string>{u"hi ", u"[:) ]"}));
    const AccChatWord& smile = current(Pilot).words[1];
    EXPECT_EQ(smile.style, 2);
    // 0x2040C0 lightened by 0.5 toward white: each channel c + (255 - c) x 0.5 x 255 / 256.
    auto lighter = [](int c) { return static_cast<u32>(255 - (255 - c) * 0.5 * 255.0 / 256.0); };
    const u32 want = lighter(0x20) << 16 | lighter(0x40) << 8 | lighter(0xC0);
    EXPECT_NEAR(static_cast<int>(smile.colour >> 16), static_cast<int>(want >> 16), 1);
    EXPECT_NEAR(static_cast<int>(smile.colour >> 8 & 0xFF), static_cast<int>(want >> 8 & 0xFF), 1);
    EXPECT_NEAR(static_cast<int>(smile.colour & 0xFF), static_cast<int>(want & 0xFF), 1);
    EXPECT_EQ(current(Pilot).words[0].colour, 0x2040C0u);
    EXPECT_EQ(authors.authors[Pilot].played, (std::vector<std::string>{"smile flag emotion -> 0 ':) '"}));
    ASSERT_EQ(facts.lines.size(), 1u);
    EXPECT_EQ(facts.lines[0], "15 Acc:Trigger Emotion 42 emotionTarget='0' trigger='1' text=':) '");
}

TEST_F(AccBalloonSmileyTest, AnotherAvatarsEmotionShowsNothingButKeepsItsBalloonOpen)
{
    say(Other, u":) ");
    // The smiley opened no balloon yet: nothing to keep open.
    EXPECT_FALSE(current(Other).inUse);
    say(Other, u"well ");
    say(Other, u":) ");
    EXPECT_EQ(shown(Other), (std::vector<std::u16string>{u"well ", u""}));
    EXPECT_EQ(authors.authors[Other].played.size(), 2u);
    // Nothing is sent for other avatars.
    EXPECT_TRUE(facts.lines.empty());
}

TEST_F(AccBalloonSmileyTest, ABalloonOfOnlySmileysIsReclaimedASecondAfterItCloses)
{
    // The pilot opens the balloon by typing; the other avatar's words are only smileys.
    AccChatBalloon& b = current(Other);
    d->setBalloonReference(Other, Pilot, 0);
    ASSERT_TRUE(b.inUse);
    say(Other, u":) ");
    EXPECT_TRUE(b.noText);
    ASSERT_EQ(b.words.size(), 1u);
    EXPECT_TRUE(b.words[0].rendered);
    d->addNewline(Other, 1, false);
    d->step();
    ASSERT_TRUE(b.closed);
    clock.sleep(0.9);
    d->step();
    EXPECT_TRUE(b.inUse);
    clock.sleep(0.2);
    d->step();
    EXPECT_FALSE(b.inUse);
}

TEST_F(AccBalloonSmileyTest, ASmileyDeepInABalloonIsPlainText)
{
    // "lol" has priority 3: in a balloon of four words it plays nothing and reads as text.
    say(Other, u"one two three four ");
    say(Other, u"lol ");
    EXPECT_EQ(shown(Other).back(), u"lol ");
    EXPECT_EQ(current(Other).words.back().style, 0);
    EXPECT_TRUE(authors.authors[Other].played.empty());
    // Early in a balloon it plays, and still reads as plain text in the avatar's colour.
    d->addNewline(Other, 1, false);
    say(Other, u"lol ");
    EXPECT_EQ(authors.authors[Other].played, (std::vector<std::string>{"laugh flag text -> 0 'lol '"}));
    EXPECT_EQ(shown(Other).back(), u"lol ");
    EXPECT_FALSE(current(Other).noText);
    // Kind 2 is dropped from the balloon.
    say(Other, u"*wave* ");
    EXPECT_EQ(shown(Other).back(), u"lol ");
}

TEST_F(AccBalloonSmileyTest, AnUnknownBackquotedWordOfThePilotIsReportedAsItsValue)
{
    say(Pilot, u"`huh ");
    EXPECT_EQ(shown(Pilot), (std::vector<std::u16string>{u"`huh "}));
    ASSERT_EQ(facts.lines.size(), 1u);
    EXPECT_EQ(facts.lines[0], "261 Acc:Unrecognized Smiley 42 smiley='`huh '");
    // A long one with format characters (zero-width joiners keep it one narrow word) is cut at 64
    // units and stays a value.
    facts.lines.clear();
    const std::u16string lng = u"`%s%n" + std::u16string(80, u'\u200D');
    ASSERT_LT(Width(lng), 100);
    d->receiveText(Pilot, lng.c_str(), AccMessageTriggerTyped);
    ASSERT_EQ(facts.lines.size(), 1u);
    EXPECT_EQ(facts.smiley, lng.substr(0, 64));
    // Words of another avatar are not reported.
    facts.lines.clear();
    say(Other, u"`huh ");
    EXPECT_TRUE(facts.lines.empty());
}

// An avatar's gaze that records whom it was asked to look at, and with what priority.
struct LookingGaze final : PixAccGaze
{
    bool accLookAt(u64 doid, int priority) override
    {
        looks.emplace_back(doid, priority);
        return true;
    }
    std::vector<std::pair<u64, int>> looks;
};

void Nicknamed(AccAvatarInfo& record, const std::u16string& nick)
{
    std::fill(std::begin(record.accNickNameOrUnknown), std::end(record.accNickNameOrUnknown), u'\0');
    std::copy(nick.begin(), nick.end(), record.accNickNameOrUnknown);
}

TEST_F(AccBalloonSmileyTest, AnotherAvatarsSpokenNameMakesItLookAtTheSpeaker)
{
    LookingGaze pilotGaze, otherGaze;
    authors.gazes[Pilot] = &pilotGaze;
    authors.gazes[Other] = &otherGaze;
    Nicknamed(tracker.records[Pilot], u"Pilot");
    Nicknamed(tracker.records[Other], u"Bobby");
    using Looks = std::vector<std::pair<u64, int>>;
    {
        TestLogCapture log(u"Acc");
        // The name is matched without its terminator and regardless of case.
        say(Pilot, u"hi BOBBY! ");
        EXPECT_EQ(otherGaze.looks, (Looks{{Pilot, AccAvatarGazePriorityNameSpoken}}));
        EXPECT_EQ(AccAvatarGazePriorityNameSpoken, 5);
        const auto heard = std::count_if(log.lines.begin(), log.lines.end(), [](const TestLogCapture::Line& l) {
            return l.message == u"Avatar 7 heard avatar 42 speak its name (BOBBY), and is now looking at them.\n";
        });
        EXPECT_EQ(heard, 1);
    }
    // The words are shown as ever.
    EXPECT_EQ(shown(Pilot), (std::vector<std::u16string>{u"hi ", u"BOBBY!", u" "}));
    // The pilot's own name turns nobody; other words neither.
    say(Pilot, u"pilot bob ");
    EXPECT_TRUE(pilotGaze.looks.empty());
    EXPECT_EQ(otherGaze.looks.size(), 1u);
    // Another avatar naming the pilot makes the pilot look at it.
    say(Other, u"pilot? ");
    EXPECT_EQ(pilotGaze.looks, (Looks{{Other, AccAvatarGazePriorityNameSpoken}}));
    // An avatar whose object has no gaze is passed over.
    authors.gazes.erase(Other);
    say(Pilot, u"bobby ");
    EXPECT_EQ(otherGaze.looks.size(), 1u);
}

TEST_F(AccBalloonTypingTest, TheEditLineIsDrawnIntoItsStripAndShownUnderTheOpenBalloon)
{
    // Dark pixels of the strip at (0, 21), 100 x 15, of the sheet.
    auto inked = [&] {
        const GrasterDesc* sheet = balloons->sheet();
        int n = 0;
        for (int y = 21; y < 36; ++y)
            for (int x = 0; x < 100; ++x)
                n += (*reinterpret_cast<const u32*>(sheet->pixel(x, y)) & 0xFF) < 0x80;
        return n;
    };
    ASSERT_EQ(inked(), 0);
    type(u"hey");
    EXPECT_GT(inked(), 10);
    for (int i = 0; i < 20; ++i)
        d->step();
    d->draw();
    // The open balloon carries a quad of the strip below its text.
    const std::vector<AccBalloonVertex>& v = balloons->drawSet(1);
    int strips = 0;
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        strips += v[i].u == 0.0f && v[i].v == 21.0f / 512.0f && v[i + 2].v == 36.0f / 512.0f;
    EXPECT_EQ(strips, 1);
    type(u" ");
    EXPECT_EQ(balloons->editText(), u"");
    EXPECT_EQ(inked(), 0);
}

TEST_F(AccBalloonTypingTest, TheUsersBalloonsSoundAtItsHead)
{
    RecordingSoundManager3 sounds;
    d->setRunMode(RunModeFrozen);
    d->setSoundManager(&sounds);
    d->setRunMode(RunModeOperating);
    // Started again, the balloons meet the pilot again.
    tracker.remove(Pilot);
    tracker.add(Pilot, true).headPos = Triple(1, 2, 3);
    // The six sources are made 3-D with their samples and volumes.
    ASSERT_EQ(sounds.sources.size(), 6u);
    for (const auto& s : sounds.sources)
        EXPECT_EQ(s->mode, SoundMode3d);
    auto heard = [&] {
        std::vector<std::string> out;
        for (const RecordingSoundManager3::Played& p : sounds.played) {
            char line[96];
            std::snprintf(line, sizeof line, "%s %.2f", NarrowText(p.name.c_str()).c_str(), p.volume);
            out.push_back(line);
            EXPECT_EQ(p.at.x(), 1.0);
            EXPECT_EQ(p.at.y(), 2.0);
            EXPECT_EQ(p.at.z(), 3.0);
            EXPECT_EQ(p.range, 5.0);
            EXPECT_EQ(p.velocity.length(), 0.0);
        }
        sounds.played.clear();
        return out;
    };
    type(u"hi ");
    echo();
    EXPECT_EQ(heard(), (std::vector<std::string>{"Acc/BalloonSounds/balloon_start.ogg 0.30",
                                                 "Acc/BalloonSounds/new_word.ogg 0.07"}));
    // The backspace record of a word of more than one character.
    d->addBackSpace(Pilot);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Acc/BalloonSounds/backspace_up.ogg 0.40"}));
    // The edit line loses its text, then Backspace on the empty balloon pops it.
    type(u"\b\b\b");
    EXPECT_EQ(heard(), (std::vector<std::string>{"Acc/BalloonSounds/balloon_pop.ogg 0.30"}));
    type(u"yo ");
    echo();
    d->step();
    heard();
    d->addNewline(Pilot, 3, false);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Acc/BalloonSounds/balloon_release.ogg 0.30"}));
    d->step();
    d->publicFace()->selectBalloonAt(Pilot, current(Pilot).overlayY, 1.0f);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Acc/BalloonSounds/balloon_select.ogg 0.30"}));
    // Another avatar's words make no sound.
    tracker.add(Other);
    say(Other, u"hello ");
    EXPECT_TRUE(heard().empty());
    d->setRunMode(RunModeFrozen);
    for (const auto& s : sounds.sources)
        EXPECT_TRUE(s->released);
}

TEST_F(AccBalloonTypingTest, TheTypingHintShowsUntilTheUserTypes)
{
    RecordingHelperTags tags;
    SetLabelHelperTagManager(store->environment(), &tags);
    for (int i = 0; i < 15; ++i)
        d->step();
    EXPECT_TRUE(tags.calls.empty());
    d->step();
    // The data-driven text of its key (no data is loaded here, so the key shows).
    const std::string key = "Helper Tag: Start typing for chat balloons.";
    ASSERT_EQ(tags.calls.size(), 1u);
    EXPECT_EQ(tags.calls[0].substr(0, 4), "add ");
    EXPECT_EQ(tags.calls[0].substr(tags.calls[0].size() - key.size()), key);
    // Shown once: later sixteenth steps add no second tag.
    for (int i = 0; i < 32; ++i)
        d->step();
    EXPECT_EQ(tags.calls.size(), 1u);
    type(u"h");
    EXPECT_EQ(tags.calls.back(), "remove 1");
    for (int i = 0; i < 64; ++i)
        d->step();
    EXPECT_EQ(tags.calls.size(), 2u);
    SetLabelHelperTagManager(store->environment(), nullptr);
}

// Masks "darn" wherever it stands.
struct DarnFilter final : PixAccProfanityFilter
{
    void deleteMe() override {}
    bool filterText(const std::u16string& text, std::u16string* out) override
    {
        const size_t at = text.find(u"darn");
        if (at == std::u16string::npos)
            return false;
        *out = text;
        out->replace(at, 4, u"****");
        return true;
    }
};

TEST_F(AccBalloonTypingTest, TheProfanityFilterMasksShownAndSentWordsButNotTheLine)
{
    DarnFilter filter;
    d->setProfanityFilter(&filter);
    tracker.add(Other);
    say(Other, u"oh darn it.");
    const AccChatBalloon& b = current(Other);
    ASSERT_EQ(b.words.size(), 3u);
    EXPECT_EQ(b.words[1].text, u"darn ");
    EXPECT_EQ(b.words[1].display, u"**** ");
    EXPECT_EQ(b.words[1].width, Width(u"**** "));
    EXPECT_EQ(b.words[0].display, u"oh ");
    // The finished line handed to the chat manager keeps what was said.
    d->addNewline(Other, 1, true);
    ASSERT_FALSE(user.lines.empty());
    EXPECT_EQ(user.lines.back().second, u"oh darn it.");
    // What the user types is sent masked.
    type(u"darn ");
    ASSERT_FALSE(sender.sent.empty());
    EXPECT_EQ(sender.sent.back(), "text '**** ' 1");
    // Without the filter (the user turned it off) words show as said.
    d->setProfanityFilter(nullptr);
    say(Other, u"darn ");
    EXPECT_EQ(current(Other).words.back().display, u"darn ");
}

#include "Dice/DiceDisplay.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two dice: faces 1..6 in red, faces 2..4 in green, on the default 4 x 2 texture.
DiceConfig TwoDice()
{
    DiceConfig c;
    c.displayWidth = 1.2;
    c.numDice = 2;
    c.dice[0].firstSlot = 1;
    c.dice[0].numSlots = 6;
    c.dice[0].color = 0xFF0000FFu;
    c.dice[1].firstSlot = 2;
    c.dice[1].numSlots = 3;
    c.dice[1].color = 0xFF00FF00u;
    return c;
}

u32 Packed(u32 a, u32 b)
{
    const u32 v[5] = {a, b, 0, 0, 0};
    return DicePack(v);
}

struct Corner
{
    float x, y, u, v;
};

// The quad's four corners, top left, bottom left, bottom right, top right.
void ExpectQuad(const DiceDisplay& d, u32 quad, float left, float right, float bottom, float top, float u0,
                float u1, float vTop, float vBottom, u32 color)
{
    const Corner want[4] = {{left, top, u0, vTop}, {left, bottom, u0, vBottom}, {right, bottom, u1, vBottom},
                            {right, top, u1, vTop}};
    for (int k = 0; k < 4; ++k) {
        const DiceVertex& v = d.vertices()[quad * 4 + k];
        SCOPED_TRACE(testing::Message() << "quad " << quad << " corner " << k);
        EXPECT_NEAR(v.x, want[k].x, 1e-6);
        EXPECT_NEAR(v.y, want[k].y, 1e-6);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_NEAR(v.u, want[k].u, 1e-6);
        EXPECT_NEAR(v.v, want[k].v, 1e-6);
        EXPECT_EQ(v.color, color);
    }
}

// The slot the quad's texture coordinates show on a 4 x 2 texture without scale or offset
// (v offset 1).
u32 ShownSlot(const DiceDisplay& d, u32 quad)
{
    const DiceVertex& topLeft = d.vertices()[quad * 4];
    const u32 column = static_cast<u32>(topLeft.u * 4 + 0.5f);
    const u32 row = static_cast<u32>((topLeft.v - 1) * 2 + 0.5f);
    return row * 4 + column;
}

TEST(DiceDisplay, CurrentRowSpansTheWidthAndShowsEachDiesSlot)
{
    DiceDisplay d(TwoDice());
    DiceState s;
    s.roll[0] = Packed(6, 3);
    d.step(s);
    ASSERT_EQ(d.quadCount(), 2u);
    ASSERT_EQ(d.vertices().size(), 8u);
    // w 1.2, cell height h = 1.2 / 2 = 0.6: y from 0.2 to 0.8. Slot 6 is column 2, row 1; slot 3
    // column 3, row 0; v = row / 2 + 1.
    ExpectQuad(d, 0, -0.6f, 0.0f, 0.2f, 0.8f, 0.5f, 0.75f, 1.5f, 2.0f, 0xFF0000FFu);
    ExpectQuad(d, 1, 0.0f, 0.6f, 0.2f, 0.8f, 0.75f, 1.0f, 1.0f, 1.5f, 0xFF00FF00u);
    const std::vector<u16> two = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
    EXPECT_EQ(d.indices(), two);
}

TEST(DiceDisplay, ScaleAndOffsetMoveTheTextureCoordinatesAndAspectTheHeight)
{
    DiceConfig c = TwoDice();
    c.numDice = 1;
    c.displayWidth = 0.8;
    c.aspect = 1.5;
    c.uscale = 2;
    c.uoffset = -0.5;
    c.vscale = 0.5;
    c.voffset = 0.25;
    DiceDisplay d(c);
    DiceState s;
    s.roll[0] = Packed(5, 0);
    d.step(s);
    // h = 0.8 * 1.5 = 1.2: y from 0.4 to 1.6. Slot 5 is column 1, row 1:
    // u = (1 or 2) / 4 * 2 - 0.5, v = (1 or 2) / 2 * 0.5 + 0.25.
    ExpectQuad(d, 0, -0.4f, 0.4f, 0.4f, 1.6f, 0.0f, 0.5f, 0.5f, 0.75f, 0xFF0000FFu);
}

TEST(DiceDisplay, HistoryRowsLieBelowInThirdsPlacedByTheHistoryLength)
{
    struct Case
    {
        s32 history;
        std::vector<float> starts;
    };
    // w 1.2: a history row is 0.4 wide; one row starts at -2 * 1.2 / 9, more rows at -0.8 and then
    // 1.2 (two rows) or 0.6 (three rows) further on.
    const Case cases[] = {{1, {-2.4f / 9}}, {2, {-0.8f, 0.4f}}, {3, {-0.8f, -0.2f, 0.4f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "history " << c.history);
        DiceConfig config = TwoDice();
        config.history = c.history;
        DiceDisplay d(config);
        DiceState s;
        s.roll[0] = Packed(6, 3);
        s.roll[1] = Packed(1, 4);
        s.roll[2] = Packed(2, 2);
        s.roll[3] = Packed(3, 3);
        s.showHistory = true;
        d.step(s);
        ASSERT_EQ(d.quadCount(), 2u * (c.history + 1));
        ASSERT_EQ(d.indices().size(), 6u * d.quadCount());
        const u32 last = d.quadCount() - 1;
        EXPECT_EQ(d.indices()[6 * last + 2], 4 * last + 3);
        EXPECT_EQ(d.indices()[6 * last + 5], 4 * last + 2);
        ExpectQuad(d, 0, -0.6f, 0.0f, 0.2f, 0.8f, 0.5f, 0.75f, 1.5f, 2.0f, 0xFF0000FFu);
        for (s32 r = 0; r < c.history; ++r) {
            const float x = c.starts[r];
            for (u32 die = 0; die < 2; ++die) {
                const u32 quad = 2 * (r + 1) + die;
                const DiceVertex& tl = d.vertices()[quad * 4];
                const DiceVertex& br = d.vertices()[quad * 4 + 2];
                EXPECT_NEAR(tl.x, x + 0.2f * die, 1e-6);
                EXPECT_NEAR(br.x, x + 0.2f * (die + 1), 1e-6);
                EXPECT_NEAR(tl.y, 0.2f, 1e-6);
                EXPECT_NEAR(br.y, 0.0f, 1e-6);
            }
        }
        // The first history row is the previous result: slots 1 and 4.
        EXPECT_EQ(ShownSlot(d, 2), 1u);
        EXPECT_EQ(ShownSlot(d, 3), 4u);

        s.showHistory = false;
        d.step(s);
        EXPECT_EQ(d.quadCount(), 2u);
        EXPECT_EQ(d.vertices().size(), 8u);
        EXPECT_EQ(d.indices().size(), 12u);
    }
}

TEST(DiceDisplay, AValuePastTheFacesIsLoggedAndDrawnAsSlotZeroAndALateSlotWrapsOnce)
{
    DiceConfig c = TwoDice();
    c.dice[0].firstSlot = 6;
    c.dice[0].numSlots = 5;  // faces 6..10 of a texture of 8 cells
    TestLogCapture log(u"Dice");
    DiceDisplay d(c, 42);
    DiceState s;
    s.roll[0] = Packed(9, 5);  // die 1 has faces 2..4
    d.step(s);
    EXPECT_EQ(ShownSlot(d, 0), 1u);  // 9 - 8
    EXPECT_EQ(ShownSlot(d, 1), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"Dice(42) emitRoll() die 1 value 5 is greater than 4\n");
    EXPECT_EQ(d.slotOfValue(0, 10), 2u);
    EXPECT_EQ(d.slotOfValue(0, 11), 0u);
}

TEST(DiceDisplay, ANewResultCyclesTheFacesEveryFourthStepForTheDisplayTimeThenSettles)
{
    DiceConfig c = TwoDice();
    c.dice[0].numSlots = 3;  // faces 1..3
    c.dice[1].rollSlot = 7;  // drawn as the roll slot while cycling
    c.displayTime = 2;
    DiceDisplay d(c);
    DiceState s;
    s.numResults = 7;
    s.roll[0] = Packed(1, 2);
    d.step(s);
    EXPECT_EQ(d.rollStarts(), 0u) << "the first sighting only shows the result";
    EXPECT_EQ(d.countdown(), 0);
    EXPECT_EQ(ShownSlot(d, 0), 1u);

    s.numResults = 8;
    s.roll[1] = s.roll[0];
    s.roll[0] = Packed(3, 4);
    std::vector<u32> die0, die1;
    int settledAt = -1;
    for (int step = 0; step < 70; ++step) {
        const u32 before = d.emits();
        d.step(s);
        if (step == 0) EXPECT_EQ(d.rollStarts(), 1u);
        if (d.emits() != before) {
            die0.push_back(ShownSlot(d, 0));
            die1.push_back(ShownSlot(d, 1));
        }
        if (settledAt < 0 && d.countdown() == 0) settledAt = step;
    }
    EXPECT_EQ(d.rollStarts(), 1u);
    // 2 s at 30 steps a second: the countdown 60 falls to 0 on the 60th step.
    EXPECT_EQ(settledAt, 59);
    // Emitted at countdowns 56, 52, ..., 4 while cycling and at 0 settled.
    ASSERT_EQ(die0.size(), 15u);
    for (size_t k = 0; k + 1 < die0.size(); ++k) {
        const u32 expected = die0[k] == 3 ? 1 : die0[k] + 1;
        if (k + 2 < die0.size()) EXPECT_EQ(die0[k + 1], expected) << "emit " << k + 1;
        EXPECT_EQ(die1[k], 7u) << "emit " << k;
    }
    EXPECT_EQ(die0.front(), 1u) << "the cycle starts from the new result's face 3";
    EXPECT_EQ(die0.back(), 3u);
    EXPECT_EQ(die1.back(), 4u);
}

TEST(DiceDisplay, TheSerialWrappingFrom255To0IsANewResultAndClearingRewritesTheFaces)
{
    DiceDisplay d(TwoDice());
    DiceState s;
    s.numResults = 255;
    s.roll[0] = Packed(2, 2);
    d.step(s);
    s.numResults = 0;
    s.roll[0] = Packed(5, 3);
    d.step(s);
    EXPECT_EQ(d.rollStarts(), 1u);
    for (int i = 0; i < 80; ++i) d.step(s);
    EXPECT_EQ(ShownSlot(d, 0), 5u);

    // Clearing the history zeroes the results; the display rewrites at once (value 0 lies below
    // the first face, so slot 0).
    const u32 before = d.emits();
    s.clearHist = 1;
    s.roll[0] = 0;
    d.step(s);
    EXPECT_EQ(d.emits(), before + 1);
    EXPECT_EQ(ShownSlot(d, 0), 0u);
    EXPECT_EQ(d.rollStarts(), 1u);
}

}  // namespace

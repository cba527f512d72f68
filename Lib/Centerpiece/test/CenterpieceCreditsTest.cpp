// The credits display's arithmetic: noise, light colour drift and tint against a Python model of
// the rules in single precision; the tumble; the credits lines; the scroller's rows and texture
// coordinates.
#include "Centerpiece/CenterpieceCredits.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Rows final : PixCenterpieceRowPainter
{
    void drawRow(u32 row, const std::u16string& line, u64) override { drawn.push_back({row, line}); }
    std::vector<std::pair<u32, std::u16string>> drawn;
};

}  // namespace

TEST(CenterpieceCreditsTest, NoiseMatchesTheModel)
{
    struct Case
    {
        u64 t;
        u32 c, d, e;
        float value;
    };
    const Case cases[] = {
        {0, 27, 31, 9, 0.0f},
        {1000, 27, 31, 9, 0.8530864715576172f},
        {123456, 13, 19, 6, 0.1060943603515625f},
        {77, 23, 27, 6, 0.8449341654777527f},
        {u64(1) << 40, 37, 43, 12, 0.918914794921875f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CenterpieceNoise(c.t, c.c, c.d, c.e), c.value) << c.t;
}

TEST(CenterpieceCreditsTest, TheLightColourDriftsOverSixtyFrames)
{
    // Default parameters, clock values 1000, 1007, ... (Python model).
    const u32 expected[60] = {
        0xFF8B2EB8, 0xFF863DB3, 0xFF8149AC, 0xFF7D56A4, 0xFF7C5B9B, 0xFF805A90, 0xFF825885, 0xFF815177, 0xFF804767,
        0xFF7E3E59, 0xFF7D314C, 0xFF7B2642, 0xFF791939, 0xFF770E38, 0xFF740541, 0xFF71004D, 0xFF6D005B, 0xFF69006A,
        0xFF5F0074, 0xFF54007E, 0xFF490088, 0xFF3C0093, 0xFF30009C, 0xFF2300A5, 0xFF1500AC, 0xFF0800B3, 0xFF0000B8,
        0xFF0000BC, 0xFF0000BF, 0xFF0000C1, 0xFF0000C1, 0xFF0000BE, 0xFF0009B2, 0xFF061DA5, 0xFF1B3096, 0xFF324587,
        0xFF4A5978, 0xFF606C68, 0xFF6D744F, 0xFF7B7C37, 0xFF868320, 0xFF928C19, 0xFF9D9416, 0xFFA89B14, 0xFFB1A115,
        0xFFB9A619, 0xFFBFAC1D, 0xFFC3AE26, 0xFFC5B22E, 0xFFC5B238, 0xFFB8AC45, 0xFFA8A451, 0xFF93995D, 0xFF7D8C68,
        0xFF647F73, 0xFF496F79, 0xFF2A5A7B, 0xFF0D487C, 0xFF00387D, 0xFF00337E,
    };
    const CenterpieceParams p;
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(CenterpieceLightColor(1000 + 7 * static_cast<u64>(i), p), expected[i]) << i;
    const u32 tints[5] = {0xFF30BB, 0xFF4EBC, 0xFF6ABE, 0xF681BB, 0xE888BA};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CenterpieceTintColor(expected[i], p.colorComponentScale), tints[i]) << i;
    // A pure red light: green and blue stay 0 when the excess over 255 is taken off.
    EXPECT_EQ(CenterpieceTintColor(expected[26], p.colorComponentScale), 0xFF0000u);
    EXPECT_EQ(CenterpieceTintColor(0xFF102030, 1.0), 0x302010u);
    EXPECT_EQ(CenterpieceTintColor(0xFF0A80FF, 2.0), 0xFF0100u);
}

TEST(CenterpieceCreditsTest, TheTumbleIsAUnitTurnThatMovesSlowly)
{
    const FastOri a = CenterpieceTumble(5000, 9);
    const FastOri b = CenterpieceTumble(5001, 9);
    EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w, 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-4f);
    // The angle is the noise times 180 degrees: cos(angle / 2) is the w part.
    const float angle = CenterpieceNoise(5000, 37, 43, 9) * 180.0f;
    EXPECT_NEAR(std::abs(a.w), std::cos(angle * 3.14159265f / 360.0f), 1e-4f);
}

TEST(CenterpieceCreditsTest, CreditsLines)
{
    EXPECT_EQ(CenterpieceCreditLines(u"a\r\nb\nrest"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(CenterpieceCreditLines(u"no line feed"), std::vector<std::u16string>{u""});
    EXPECT_EQ(CenterpieceCreditLines(u""), std::vector<std::u16string>{u""});
    TestLogCapture log(u"Centerpiece");
    const std::u16string longLine(70, u'x');
    const std::vector<std::u16string> lines = CenterpieceCreditLines((longLine + u"\n").c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::u16string(63, u'x'));
    EXPECT_TRUE(log.has(u"truncating long credits line: " + std::u16string(30, u'x') + u"...\n", 3));
    EXPECT_EQ(CenterpieceCreditLines(CenterpieceDefaultCredits()).size(), 63u);
}

TEST(CenterpieceCreditsTest, ScrollerRowsRepeatTheLinesAndAreRedrawnOnlyWhenNeeded)
{
    Rows rows;
    TextureScroller s(&rows, {u"one", u"two", u"three"}, 18, 1, 512);
    EXPECT_EQ(s.linesPerPage(), 32u);
    float top = 0, bottom = 0;
    s.update(0, &top, &bottom);  // before the start value
    EXPECT_FLOAT_EQ(top, -0.5f);
    EXPECT_FLOAT_EQ(bottom, 0.0f);
    EXPECT_TRUE(rows.drawn.empty());
    // One row per update until the visible rows hold their lines.
    for (int i = 0; i < 40; ++i)
        s.update(1, &top, &bottom);
    ASSERT_EQ(rows.drawn.size(), 18u);  // rows 0 to 17 (half a page and two)
    for (u32 r = 0; r < 18; ++r) {
        EXPECT_EQ(rows.drawn[r].first, r);
        EXPECT_EQ(s.rowLine(r), static_cast<s32>(r % 3));
    }
    EXPECT_EQ(rows.drawn[4].second, u"two");
    // The bottom v advances by 1/32 every 18 clock ticks and wraps after 32 lines.
    for (u64 line : {0ull, 1ull, 5ull, 31ull, 32ull, 33ull}) {
        s.update(1 + 18 * line, &top, &bottom);
        EXPECT_FLOAT_EQ(bottom, static_cast<float>(line % 32) / 32.0f) << line;
        EXPECT_FLOAT_EQ(top, bottom - 0.5f);
    }
    // Halfway through a line: the fraction shows once the top line is past the first half page;
    // before that the band stays on whole lines.
    s.update(1 + 18 * 20 + 9, &top, &bottom);
    EXPECT_FLOAT_EQ(bottom, 20.5f / 32.0f);
    s.update(1 + 18 * 5 + 9, &top, &bottom);
    EXPECT_FLOAT_EQ(bottom, 5.0f / 32.0f);
}

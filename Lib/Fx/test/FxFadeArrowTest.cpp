// The fade arrow: its shape at the first and last frames, the bounded frame counter, the raised
// frame count and the three interface sounds.
#include "Fx/FxFadeArrow.h"

#include "Fid/StdFidImpl.h"
#include "NullSoundManager3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Acts as both the sound manager and the interface player it hands out, so one object catches the
// whole path. Only playSpecial() writes to the log; a sound sent through another method would be
// missing from it.
class SoundRecorder final : public NullSoundManager3, public PixUISoundPlayer
{
public:
    PixUISoundPlayer* uiSoundPlayer() override { return this; }
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int, double, double) override {}
    void playTyping(int, double) override {}
    void playSpecial(int number, double volume, bool repeat) override
    {
        // std::to_string prints a double with six decimals, so volume 1 is logged as "1.000000".
        log.push_back(std::to_string(number) + " " + std::to_string(volume) + (repeat ? " repeat" : ""));
    }
    void playFromQuery(const PoxHttpQuery*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1.0; }

    std::vector<std::string> log;
};

class FadeArrowTest : public ::testing::Test
{
protected:
    FadeArrowTest() { FidEnableFidsInThread(); }
};

TEST_F(FadeArrowTest, FirstFrameIsSmallAndOpaqueLastIsLargeAndClear)
{
    auto* a = static_cast<FxFadeArrow*>(NewFxFadeArrow());
    a->setGridSize(10);
    a->setRunMode(RunModeOperating);
    // Column and row have to follow the switch to operating, because starting resets them to 0.
    // The grid size set earlier survives the start.
    a->setColumn(3);
    a->setRow(5);
    a->setFrameCount(20);
    FxFadeArrowShape s = a->shape();
    // On frame 0, t = 0, so the scale is 1 + 0 x 399 = 1 and the alpha 255 - 0 = 255.
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.alpha, 255);
    // The tip at ((3 + 1) / 10, (5 + 1) / 10), the first white triangle down the left edge.
    const FxFadeArrowShape::Polygon& head = s.polygons[0];
    EXPECT_EQ(head.points, 3);
    EXPECT_EQ(head.rgb, 0xffffffu);
    EXPECT_FLOAT_EQ(head.x[0], 0.4f);
    EXPECT_FLOAT_EQ(head.y[0], 0.6f);
    EXPECT_FLOAT_EQ(head.x[1], 0.4f);
    EXPECT_FLOAT_EQ(head.y[1], 0.6f + 0.018f);
    // The outline's first quad: O1 = (P0.x - h, P0.y - h cos(pi/8) / sin(pi/8)), h = 0.00144.
    const FxFadeArrowShape::Polygon& outline = s.polygons[4];
    EXPECT_EQ(outline.points, 4);
    EXPECT_EQ(outline.rgb, 0u);
    EXPECT_FLOAT_EQ(outline.x[1], 0.4f - 0.00144f);
    // The factor is cos(pi/8) / sin(pi/8), so the point lies about 0.0035 above the tip, at
    // 0.5965.
    EXPECT_NEAR(outline.y[1], 0.6 - 0.00144 * 2.414213562373095, 1e-6);

    a->goToLastFrame();
    EXPECT_TRUE(a->isLastFrame());
    s = a->shape();
    EXPECT_EQ(s.scale, 400.0);
    EXPECT_EQ(s.alpha, 0);
    // The edge grows from 0.018 to 0.018 x 400 = 7.2 screen heights, hence a wider tolerance for
    // float coordinates.
    EXPECT_NEAR(s.polygons[0].y[1] - s.polygons[0].y[0], 0.018 * 400, 1e-4);
    // Half way: t = 9.5 / 19 gives 1 + 0.5^7 x 399 and alpha 255 - 127.
    a->setFrameCount(20);
    a->setFrame(19);
    // Frame 19 - 9 = 10, so t = 10 / 19, about 0.526. The seventh power keeps growth slow at
    // first, giving a scale near 5.46, while alpha falls evenly: 255 - 134 = 121, the product
    // being cut to a whole number.
    a->advanceFrame(-9);
    s = a->shape();
    EXPECT_NEAR(s.scale, 1 + std::pow(10.0 / 19.0, 7) * 399, 1e-9);
    EXPECT_EQ(s.alpha, 255 - static_cast<int>(10.0 / 19.0 * 255));
    a->deleteMe();
}

TEST_F(FadeArrowTest, AdvanceFrameStaysInRange)
{
    auto* a = static_cast<FxFadeArrow*>(NewFxFadeArrow());
    a->setFrameCount(10);
    struct Case
    {
        int from, delta, returned, frame;
    };
    // The return value is the unclamped sum, which tells a caller how far it overshot: 5 + 100
    // returns 105 while the frame stops at 9. Each case sets its own starting frame, so their
    // order does not matter.
    const Case cases[] = {{0, 1, 1, 1}, {5, 100, 105, 9}, {5, -100, -95, 0}, {9, 1, 10, 9}, {0, -1, -1, 0}, {3, 0, 3, 3}};
    for (const Case& c : cases) {
        a->setFrame(c.from);
        EXPECT_EQ(a->advanceFrame(c.delta), c.returned) << c.from << " " << c.delta;
        EXPECT_EQ(a->frame(), c.frame) << c.from << " " << c.delta;
    }
    a->goToFirstFrame();
    EXPECT_TRUE(a->isFirstFrame());
    a->deleteMe();
}

TEST_F(FadeArrowTest, FrameCountBelowTwoIsRaisedToTwo)
{
    auto* a = static_cast<FxFadeArrow*>(NewFxFadeArrow());
    a->setGridSize(4);
    // The frame's fraction divides by count - 1, which would be 0 for a count of 1 and -1 for 0.
    // Raised to 2, the last frame is 1 and t = 1 / 1, so the arrow still ends at full size and
    // clear, with finite coordinates.
    for (int count : {0, 1}) {
        a->setFrameCount(count);
        EXPECT_EQ(a->frameCount(), 2);
        a->goToLastFrame();
        const FxFadeArrowShape s = a->shape();
        EXPECT_EQ(s.scale, 400.0);
        EXPECT_EQ(s.alpha, 0);
        EXPECT_TRUE(std::isfinite(s.polygons[10].x[2]));
    }
    a->deleteMe();
}

TEST_F(FadeArrowTest, PlaysTheThreeSoundsInOrder)
{
    SoundRecorder sounds;
    auto* a = static_cast<FxFadeArrow*>(NewFxFadeArrow());
    // No sound manager: silent.
    a->playShowSound();
    a->playStepSound(0, 0);
    a->setSoundManager(&sounds);
    EXPECT_EQ(a->soundManager(), &sounds);
    a->playShowSound();
    a->playStepSound(0, 0);
    a->playStepSound(1, 0);
    a->playStepSound(0, -1);
    // Exactly four entries: the two calls made before the manager was set leave no trace and are
    // not played later. The -1 shows that any non-zero argument, not just a positive one, selects
    // 4100.
    const std::vector<std::string> want = {"4099 1.000000", "4098 1.000000", "4100 1.000000", "4100 1.000000"};
    EXPECT_EQ(sounds.log, want);
    a->deleteMe();
}

TEST_F(FadeArrowTest, StartPutsTheArrowAtTheOrigin)
{
    auto* a = static_cast<FxFadeArrow*>(NewFxFadeArrow());
    a->setFrameCount(5);
    a->setFrame(3);
    a->setColumn(2);
    a->setRow(1);
    // Starting clears frame, column and row but keeps the frame count, so an owner must place the
    // arrow after the start, not before.
    a->setRunMode(RunModeOperating);
    EXPECT_EQ(a->frame(), 0);
    EXPECT_EQ(a->column(), 0);
    EXPECT_EQ(a->row(), 0);
    EXPECT_EQ(a->frameCount(), 5);
    a->render();  // no 2-D renderer: nothing
    a->deleteMe();
}

}  // namespace

// The frames-and-steps window made by a real GUI window manager: its place, size and two text
// elements, hidden until shown, and the tracker writing both rates with one decimal every 0.4 s
// into it (the look compared with a golden picture).
#include "ClientScreen/ClientRateWindow.h"

#include "../../AdaPages/test/DialogScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::u16string OneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Text(PiGuiWindow* w, const WChar* id)
{
    const WChar* text = DialogScene::text(w, id);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

TEST(ClientRateWindow, PlacedAndSizedWithTwoTextsAndHiddenUntilShown)
{
    DialogScene scene;
    ClientRateWindow window(scene.manager());
    PiGuiWindow* w = window.window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int>{300, 10}), DialogScene::position(w));
    EXPECT_EQ((std::vector<int>{70, 41}), DialogScene::size(w));
    EXPECT_FALSE(DialogScene::basic(w)->titleBar());
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ((std::vector<int>{35, 4, 30, 16}), DialogScene::rect(w, u"frameRate"));
    EXPECT_EQ((std::vector<int>{35, 20, 30, 16}), DialogScene::rect(w, u"stepRate"));
    window.setVisible(true);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    window.setVisible(false);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
}

TEST(ClientRateWindow, TheTrackerWritesBothRatesEveryRefresh)
{
    DialogScene scene;
    ClientRateWindow window(scene.manager());
    PiGuiWindow* w = window.window();
    PoxDisplayAndStepTracker* tracker = NewDisplayAndStepTracker();
    tracker->setWindow(&window);
    tracker->setEventQueue(scene.vq.queue());
    tracker->setTiming(0.4f, 0.2f);
    tracker->start();
    tracker->setVisible(true);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());

    // Within the first 0.1 s: 11 frames (one measurement of 0.1 s) and 22 steps (two of 0.05 s).
    for (int i = 1; i <= 22; ++i) {
        scene.vq.clock.setTime(scene.vq.clock.time() + 0.1 / 22);
        tracker->countStep();
        if (i % 2 == 0)
            tracker->countFrame();
    }
    // Smoothed from 0 with the decay 0.7 per second: 110 (1 - 0.7^0.1) = 3.85 frames per second;
    // 220 (1 - 0.7^0.05) (1 + 0.7^0.05) = 7.71 steps per second.
    const double frames = 110.0 * (1.0 - std::pow(0.7, 0.1));
    const double d = std::pow(0.7, 0.05);
    const double steps = 220.0 * (1.0 - d) * (1.0 + d);
    EXPECT_EQ(u"3.9", OneDecimal(frames));
    EXPECT_EQ(u"7.7", OneDecimal(steps));
    scene.vq.advance(0.29);
    EXPECT_EQ(std::u16string(), Text(w, u"frameRate"));
    scene.vq.advance(0.01);
    EXPECT_EQ(u"3.9", Text(w, u"frameRate"));
    EXPECT_EQ(u"7.7", Text(w, u"stepRate"));
    // Nothing counted since: the next refresh 0.4 s later writes the same rates again.
    window.setFrameRateText(u"");
    scene.vq.advance(0.4);
    EXPECT_EQ(u"3.9", Text(w, u"frameRate"));
    tracker->deleteMe();
}

TEST(ClientRateWindow, LooksAsDrawn)
{
    DialogScene scene;
    ClientRateWindow window(scene.manager());
    window.setVisible(true);
    window.setFrameRateText(u"30.0");
    window.setStepRateText(u"12.5");
    window.redraw();
    int width = 70, height = 41;
    const std::vector<u8> page = DialogScene::page(window.window(), width, height);
    EXPECT_EQ(70, width);
    EXPECT_EQ(41, height);
    EXPECT_EQ("", CompareWithGolden(page, width, height, "rate_window"));
    // A rate of another width must not match it (the grid font draws every character as one cell).
    window.setFrameRateText(u"130.0");
    window.redraw();
    width = 70;
    height = 41;
    const std::vector<u8> other = DialogScene::page(window.window(), width, height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(other, width, height, "rate_window"));
}

}  // namespace

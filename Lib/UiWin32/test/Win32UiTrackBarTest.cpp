// Track bars, progress bars and status bars over their fakes: the scroll codes with their clamps
// and log line, the values mirrored into the windows, the defaults, and the status parts' layout.
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiProgressBar.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "UiWin32/Win32UiTrackBar.h"
#include "ControlFixture.h"
#include "TestLogCapture.h"

#include <cstdio>
#include <cstring>

namespace {

class ValueUser final : public PixUiTrackBarUser
{
public:
    std::vector<int> values;
    void onSliderValueChanged(int value) override { values.push_back(value); }
};

class TrackBarTest : public ControlFixture
{
protected:
    ValueUser user;
    PixUiTrackBar* makeBar(int value)
    {
        PixUiTrackBar* bar = maker()->newUiTrackBar();
        bar->setTrackBarUser(&user);
        bar->setSliderMin(10);
        bar->setSliderMax(20);
        bar->setSliderStep(3);
        bar->setSliderPage(5);
        bar->setSliderValue(value);
        bar->setTrackBarRunMode(RunModeOperating);
        return bar;
    }
    FakeNativeSlider* fake() { return desktop.sliders.back().get(); }
};

TEST_F(TrackBarTest, ACreatedSliderHasTheRangeValueAndAPageOfOne)
{
    PixUiTrackBar* bar = maker()->newUiTrackBar();
    bar->setFocus(true);
    bar->setSliderMin(10);
    bar->setSliderMax(20);
    bar->setSliderPage(7);
    bar->setSliderStep(2);
    bar->setSliderValue(14);
    desktop.take();
    bar->setTrackBarRunMode(RunModeOperating);
    EXPECT_EQ(fake()->minimum, 10);
    EXPECT_EQ(fake()->maximum, 20);
    EXPECT_EQ(fake()->page, 1);
    EXPECT_EQ(fake()->line, 1);  // the step is not sent at creation
    EXPECT_EQ(fake()->position, 14);
    EXPECT_TRUE(fake()->focused);
    EXPECT_EQ(fake()->style, Win32ControlStyle::Child);
    EXPECT_EQ(bar->sliderPage(), 7);
    // Operating: the values go straight to the slider, and the slider's position is read back.
    bar->setSliderPage(4);
    bar->setSliderStep(2);
    EXPECT_EQ(fake()->page, 4);
    EXPECT_EQ(fake()->line, 2);
    fake()->position = 17;  // dragged, nothing told yet
    EXPECT_EQ(bar->sliderValue(), 17);
    bar->setSliderMax(30);
    EXPECT_EQ(fake()->maximum, 30);
    bar->releaseTrackBar();
    EXPECT_FALSE(fake()->alive);
}

TEST_F(TrackBarTest, EveryScrollCodeGivesTheUserTheNewValue)
{
    struct Case
    {
        u32 code;
        int thumb;
        int from;
        int expected;
    };
    const Case cases[] = {
        {Win32Notify::TbLineUp, 0, 15, 12},      {Win32Notify::TbLineUp, 0, 11, 10},  // not below the minimum
        {Win32Notify::TbLineDown, 0, 15, 18},    {Win32Notify::TbLineDown, 0, 20, 20},  // the maximum is kept
        {Win32Notify::TbPageUp, 0, 17, 12},      {Win32Notify::TbPageUp, 0, 10, 10},
        {Win32Notify::TbPageDown, 0, 12, 17},    {Win32Notify::TbPageDown, 0, 18, 20},
        {Win32Notify::TbThumbPosition, 13, 15, 13}, {Win32Notify::TbThumbTrack, 19, 15, 19},
        {Win32Notify::TbTop, 0, 15, 10},         {Win32Notify::TbBottom, 0, 15, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        user.values.clear();
        PixUiTrackBar* bar = makeBar(c.from);
        TestLogCapture log(u"UiWin32");
        fake()->scroll(c.code, c.thumb);
        EXPECT_EQ(user.values, (std::vector<int>{c.expected}));
        EXPECT_EQ(bar->sliderValue(), fake()->position);
        char line[80];
        std::snprintf(line, sizeof line, "in TrackBar::onCommand; code = %u, newValue = %d\n", c.code, c.thumb);
        EXPECT_TRUE(log.has(std::u16string(line, line + std::strlen(line)), 3));
        bar->releaseTrackBar();
    }
    // The end of tracking reads the slider; other codes change nothing.
    user.values.clear();
    PixUiTrackBar* bar = makeBar(12);
    fake()->position = 16;
    fake()->scroll(Win32Notify::TbEndTrack);
    fake()->scroll(9);
    EXPECT_EQ(user.values, (std::vector<int>{16}));
    bar->setTrackBarUser(nullptr);
    fake()->scroll(Win32Notify::TbBottom);
    EXPECT_EQ(user.values.size(), 1u);
    bar->releaseTrackBar();
}

using ProgressStatusTest = ControlFixture;

TEST_F(ProgressStatusTest, ProgressBarsStartAtZeroOfAHundredAndReadTheirBar)
{
    PixUiProgressBar* progress = maker()->newUiProgressBar();
    int lo = -1, hi = -1;
    progress->range(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(progress->progressPos(), 0);
    progress->setProgressPos(30);
    progress->setProgressBarRunMode(RunModeOperating);
    FakeNativeProgress* bar = desktop.progressBars.at(0).get();
    EXPECT_EQ(bar->style, Win32ControlStyle::Child | Win32ControlStyle::PbsSmooth);
    EXPECT_EQ(bar->position, 30);
    EXPECT_EQ(bar->maximum, 100);
    bar->position = 44;
    EXPECT_EQ(progress->progressPos(), 44);
    progress->setRange(5, 50);
    bar->maximum = 60;  // the bar's own range is read back
    progress->range(&lo, &hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 60);
    desktop.take();
    progress->setProgressPos(20);
    EXPECT_EQ(bar->position, 20);
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"progress repaint"}));
    progress->releaseProgressBar();
}

TEST_F(ProgressStatusTest, StatusPartsShareWhatTheFixedOnesLeaveAtLeastThirtyEach)
{
    struct Case
    {
        std::vector<int> widths;
        int width;
        std::vector<int> edges;
    };
    const Case cases[] = {
        {{100, -1, -1}, 400, {100, 250, 400}},
        {{350, 0, 0}, 400, {350, 380, 410}},
        {{-1}, 400, {400}},
        {{50, 60}, 400, {50, 110}},
        {{-1, 100}, 80, {30, 130}},
    };
    for (const Case& c : cases) {
        std::vector<int> edges(c.widths.size());
        Win32UiStatusBar::layOutParts(static_cast<int>(c.widths.size()), c.widths.data(), c.width, edges.data());
        EXPECT_EQ(edges, c.edges) << c.width;
    }
}

TEST_F(ProgressStatusTest, AStatusBarLaysItsPartsOutForItsParent)
{
    window->setClientSize(400, 300);
    PixUiStatusBar* status = maker()->newUiStatusBar();
    EXPECT_EQ(status->numParts(), 1);
    EXPECT_EQ(status->guiElementConstructor(), nullptr);
    EXPECT_FALSE(status->setPartText(0, u"no window"));
    status->setStatusBarRunMode(RunModeOperating);
    FakeNativeStatus* strip = desktop.statusBars.at(0).get();
    EXPECT_EQ(strip->style, Win32ControlStyle::Child | Win32ControlStyle::Visible);
    EXPECT_TRUE(strip->grip);
    EXPECT_EQ(strip->edges, (std::vector<int>{400}));
    EXPECT_EQ(status->width(), 400);
    EXPECT_EQ(status->height(), FakeNativeStatus::Height);
    ASSERT_NE(status->guiElementConstructor(), nullptr);
    const int widths[] = {100, -1, -1};
    status->setParts(3, widths);
    EXPECT_EQ(strip->edges, (std::vector<int>{100, 250, 400}));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(status->getPartRect(2, &x, &y, &w, &h));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(w, 150);
    EXPECT_FALSE(status->getPartRect(3, &x, &y, &w, &h));
    // Texts are cut at 254 units; parts beyond the count are refused.
    const std::u16string longText(300, u'a');
    EXPECT_TRUE(status->setPartText(1, longText.c_str()));
    EXPECT_EQ(strip->texts[1], std::u16string(254, u'a'));
    EXPECT_FALSE(status->setPartText(3, u"x"));
    EXPECT_FALSE(status->setPartText(-1, u"x"));
    status->setResizable(false);
    EXPECT_FALSE(strip->grip);
    // The parent's new size: the strip fits itself and the parts are laid out again.
    const int fits = strip->fits;
    window->setClientSize(600, 300);
    send(Win32Msg::Size, 0, Win32PointLParam(600, 300));
    EXPECT_GT(strip->fits, fits);
    EXPECT_EQ(strip->edges, (std::vector<int>{100, 350, 600}));
    // A control on the strip is made in the strip's parent, and its messages find it.
    class Clicks final : public PixUiButtonUser
    {
    public:
        int clicks = 0;
        void onButtonClicked(int) override { ++clicks; }
        void onButtonFocus(int, bool) override {}
    } clicks;
    PixUiButton* onStrip = status->guiElementConstructor()->newUiButton();
    ASSERT_NE(onStrip, nullptr);
    onStrip->setButtonUser(&clicks, 3);
    onStrip->setButtonRunMode(RunModeOperating);
    FakeNativeButton* button = desktop.buttons.back().get();
    EXPECT_EQ(button->parentWindow(), native);
    button->command(Win32Notify::BnClicked);
    EXPECT_EQ(clicks.clicks, 1);
    onStrip->releaseButton();
    // More than ten parts: the first ten are kept.
    const int many[12] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    status->setParts(12, many);
    EXPECT_EQ(status->numParts(), 10);
    status->releaseStatusBar();
    EXPECT_FALSE(strip->alive);
}

}  // namespace

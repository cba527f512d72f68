// The counter window made by a real GUI window manager with a grid font (every character 4 pixels
// wide, a line as high as the point size): the shown text and its colour for counts, times and
// status texts, the text element's size and centring, and red pixels on the page only below the
// warning threshold.
#include "ControlPanel/ControlPanelCounter.h"

#include "../../AdaPages/test/DialogScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The counter of the paintgun's shots: 76 x 46 background, text line 23, warning below 10.
struct Counter
{
    explicit Counter(DialogScene& scene)
    {
        counter.setEnvironment(scene.env());
        counter.setBackground(u"Paintgun/shot_status.png", 76, 46, 23);
        counter.setWarningThreshold(10);
        counter.setWindowName(u"Zamta_shots");
        counter.setPosition(721, 3);
    }
    ControlPanelCounter counter;
};

int PixelsOf(PiGuiWindow* w, u8 r, u8 g, u8 b)
{
    int width = 76, height = 46;
    const std::vector<u8> page = DialogScene::page(w, width, height);
    int n = 0;
    for (size_t i = 0; i + 3 < page.size(); i += 4)
        n += page[i] == r && page[i + 1] == g && page[i + 2] == b ? 1 : 0;
    return n;
}

TEST(ControlPanelCounter, ShownTextAndColour)
{
    struct Case
    {
        u32 value;
        u32 threshold;
        bool time;
        const char* text;
        int colour;
    };
    const Case cases[] = {
        {7, 10, false, "007", ControlPanelCounterRed},
        {10, 10, false, "010", ControlPanelCounterBlack},
        {1234, 10, false, "234", ControlPanelCounterBlack},
        {1000, 0, false, "000", ControlPanelCounterBlack},
        {3725, 0, true, "02:05", ControlPanelCounterBlack},
        {3599, 0, true, "59:59", ControlPanelCounterBlack},
        {3600, 0, true, "00:00", ControlPanelCounterBlack},
        {5, 6, true, "00:05", ControlPanelCounterRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ControlPanelCounter counter;
        counter.setWarningThreshold(c.threshold);
        counter.setTimeFormat(c.time);
        counter.setValue(c.value);
        EXPECT_EQ(c.text, Narrow(counter.shownText()));
        EXPECT_EQ(c.colour, counter.shownColour());
    }
}

TEST(ControlPanelCounter, TheWindowShowsTheValueCentredOnTheTextLine)
{
    DialogScene scene;
    Counter c(scene);
    c.counter.setValue(7);
    c.counter.setRunMode(RunModeOperating);
    PiGuiWindow* w = c.counter.window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int>{721, 3}), DialogScene::position(w));
    EXPECT_EQ((std::vector<int>{76, 46}), DialogScene::size(w));
    EXPECT_FALSE(DialogScene::basic(w)->titleBar());
    EXPECT_EQ(u"007", std::u16string(DialogScene::text(w, ControlPanelCounterTextId)));
    // Three characters of 4 pixels: 14 wide (rendered width + 2), 15 high, at (76 - 12) / 2.
    EXPECT_EQ((std::vector<int>{32, 23, 14, 15}), DialogScene::rect(w, ControlPanelCounterTextId));
    EXPECT_GT(PixelsOf(w, 255, 0, 0), 0);

    c.counter.setValue(12);
    EXPECT_EQ(u"012", std::u16string(DialogScene::text(w, ControlPanelCounterTextId)));
    EXPECT_EQ(0, PixelsOf(w, 255, 0, 0));
    EXPECT_GT(PixelsOf(w, 0, 0, 0), 0);

    c.counter.setTitleText(u"shots");
    EXPECT_EQ(u"shots", std::u16string(DialogScene::basic(w)->titleBarText()));
    c.counter.setRunMode(RunModeFrozen);
    EXPECT_EQ(nullptr, c.counter.window());
    EXPECT_FALSE(scene.open(w));
}

TEST(ControlPanelCounter, AStatusTextIsNeverRedAndTheNextValueClearsIt)
{
    DialogScene scene;
    Counter c(scene);
    c.counter.setValue(3);
    c.counter.setRunMode(RunModeOperating);
    PiGuiWindow* w = c.counter.window();
    c.counter.setStatusText(u"RELOAD");
    EXPECT_EQ(u"RELOAD", std::u16string(DialogScene::text(w, ControlPanelCounterTextId)));
    EXPECT_EQ(ControlPanelCounterBlack, c.counter.shownColour());
    EXPECT_EQ(0, PixelsOf(w, 255, 0, 0));
    EXPECT_EQ((std::vector<int>{(76 - 24) / 2, 23, 26, 15}), DialogScene::rect(w, ControlPanelCounterTextId));
    // The same value clears the status without a redraw; another value shows itself.
    c.counter.setValue(3);
    EXPECT_EQ("003", Narrow(c.counter.shownText()));
    c.counter.setValue(4);
    EXPECT_EQ(u"004", std::u16string(DialogScene::text(w, ControlPanelCounterTextId)));
    EXPECT_GT(PixelsOf(w, 255, 0, 0), 0);
}

TEST(ControlPanelCounter, ATextWiderThanTheBackgroundStartsAtTheLeftEdge)
{
    DialogScene scene;
    Counter c(scene);
    c.counter.setRunMode(RunModeOperating);
    PiGuiWindow* w = c.counter.window();
    // 31 units kept of a longer status text: 124 pixels, wider than the 76 of the background.
    c.counter.setStatusText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_EQ(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", std::u16string(DialogScene::text(w, ControlPanelCounterTextId)));
    EXPECT_EQ(0, DialogScene::rect(w, ControlPanelCounterTextId)[0]);
}

}  // namespace

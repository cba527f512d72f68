// The smaller native elements: the tab control, the track bar and progress bar, the status bar
// with its embedded progress bars, and the script debugger placeholder.
#include "Font/FontFunctions.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementNativeListBox1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementNativeLuaDebugger1.h"
#include "GuiElement/GuiElementNativeTabControl1.h"
#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "GuiElement/GuiElementStatusBar1.h"
#include "NativeElementFixture.h"
#include "TestLogCapture.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "UiWin32/Win32UiTabControl.h"

#include <string>
#include <vector>

namespace {

// Keeps the keys it is told, so a list that stays empty proves that a selection made by the
// program was not reported.
struct TabUser final : PixGuiElementTabControlUser
{
    void onTabSelected(int key) override { keys.push_back(key); }
    std::vector<int> keys;
};

// Keeps the reported values in order, which shows both how many moves were passed on and with
// which value.
struct SliderUser final : PixGuiElementTrackBarUser
{
    void onSliderValueChanged(int value) override { values.push_back(value); }
    std::vector<int> values;
};

class NativeControlsTest : public NativeElementFixture
{
protected:
    // Index 0 is the control made last, so ask before making another element in the window.
    // Progress bars inside a status bar do not appear here; they are in the status bar's own list.
    Win32UiControl* newest() { return static_cast<Win32UiControl*>(window->elementConstructor()->controlAt(0)); }
};

TEST_F(NativeControlsTest, TabsAreFoundByTheirFirstKeyAndOnlyUserClicksAreTold)
{
    TabUser tabUser;
    PixGuiElementTabControl* tabs = maker->createNewNativeTabControlElement();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->guiElementBasicAttributes()->width(), 100);
    EXPECT_EQ(tabs->guiElementBasicAttributes()->height(), 200);
    // A tab added before the run mode is dropped and not kept for later, unlike a button's text:
    // the count is 0 here and just 3 after the three tabs below.
    tabs->addTab(u"early", 1, 1);
    EXPECT_EQ(tabs->numTabs(), 0);
    tabs->setGuiElementTabControlUser(&tabUser);
    tabs->setTabControlRunMode(RunModeOperating);
    tabs->addTab(u"one", 5, 50);
    // A second tab may use the same key, but a search by key stops at the first. tabData(5) gives
    // 50 and not 60, and selectTab(5) goes to index 0.
    tabs->addTab(u"two", 5, 60);
    // A null text still makes a tab, which counts and can be clicked like the others.
    tabs->addTab(nullptr, 7, 70);
    EXPECT_EQ(tabs->numTabs(), 3);
    EXPECT_EQ(tabs->tabData(5), 50);
    // An unknown key gives 0, and so does an index past the end in tabKey(3). A caller cannot tell
    // this from a tab whose data or key really is 0.
    EXPECT_EQ(tabs->tabData(9), 0);
    EXPECT_EQ(tabs->tabKey(2), 7);
    EXPECT_EQ(tabs->tabKey(3), 0);
    FakeNativeTabs* fake = desktop.tabStrips.at(0).get();
    tabs->selectTab(5);
    EXPECT_EQ(fake->cur, 0);
    tabs->selectTab(99);
    // An unknown key clears the selection; it does not leave the old tab selected.
    EXPECT_EQ(fake->cur, -1);
    // Neither selectTab() call reached the user, so a user may select tabs from its own callback
    // without being called again for it.
    EXPECT_TRUE(tabUser.keys.empty());
    // The click names the tab by its index 2; the user is told its key, 7.
    fake->click(2);
    EXPECT_EQ(tabUser.keys, (std::vector<int>{7}));
    // Kept as the platform tab control has them: no removal, no selected key.
    tabs->removeTab(5);
    tabs->removeAllTabs();
    EXPECT_EQ(tabs->numTabs(), 3);
    EXPECT_EQ(tabs->selectedTabKey(), 0);
    int l = 0, t = 0, r = 0, b = 0;
    tabs->getDisplayArea(&l, &t, &r, &b);
    // The display area is the control's rectangle less the strip with the tabs, so its height is
    // smaller by the strip height.
    EXPECT_EQ(b - t, fake->rect.bottom - fake->rect.top - FakeNativeTabs::StripHeight);
}

TEST_F(NativeControlsTest, TrackBarSettingsAreKeptAndOnlyItsUserHearsOfMoves)
{
    SliderUser sliderUser;
    PixGuiElementTrackBar* slider = maker->createNewNativeTrackBarElement();
    slider->guiElementBasicAttributes()->setElementId(u"vol");
    EXPECT_EQ(slider->guiElementBasicAttributes()->width(), 50);
    EXPECT_EQ(slider->guiElementBasicAttributes()->height(), 33);
    slider->setSliderMin(10);
    slider->setSliderMax(20);
    slider->setSliderValue(15);
    slider->setSliderStep(2);
    // The element answers from its stored value, since no native slider exists yet.
    EXPECT_EQ(slider->sliderValue(), 15);
    EXPECT_TRUE(desktop.sliders.empty());
    slider->setTrackBarRunMode(RunModeOperating);
    FakeNativeSlider* fake = desktop.sliders.at(0).get();
    // The run mode makes the window and hands over the stored range and value.
    EXPECT_EQ(fake->minimum, 10);
    EXPECT_EQ(fake->maximum, 20);
    EXPECT_EQ(fake->position, 15);
    // The control moves its thumb, then reports. Without a user a move only changes the value.
    fake->position = 17;
    fake->scroll(Win32Notify::TbLineDown);
    EXPECT_EQ(slider->sliderValue(), 17);
    slider->setGuiElementTrackBarUser(&sliderUser);
    TestLogCapture log;
    fake->position = 19;
    fake->scroll(Win32Notify::TbLineDown);
    fake->position = 12;
    fake->scroll(Win32Notify::TbThumbPosition, 12);
    // The line-down message carries 0, as the log below shows, yet the user gets 19: the value
    // comes from the control's position. That is why the test sets the position before each
    // scroll() call.
    EXPECT_EQ(sliderUser.values, (std::vector<int>{19, 12}));
    EXPECT_TRUE(log.contains("in TrackBar::onCommand; code = 1, newValue = 0"));
    EXPECT_TRUE(log.contains("in TrackBar::onCommand; code = 4, newValue = 12"));
    // The general element user hears nothing of slider moves, unlike the edit box, whose changes
    // go to it.
    EXPECT_TRUE(user.calls.empty());
    // Null detaches the user; the move that follows must leave the count at 2.
    slider->setGuiElementTrackBarUser(nullptr);
    fake->scroll(Win32Notify::TbTop);
    EXPECT_EQ(sliderUser.values.size(), 2u);
}

TEST_F(NativeControlsTest, TheProgressBarKeepsItsRangeAndPosition)
{
    PixGuiElementProgressBar* bar = maker->createNewProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->guiElementBasicAttributes()->width(), 100);
    EXPECT_EQ(bar->guiElementBasicAttributes()->height(), 30);
    // Starting at -1 shows that range() writes both values.
    int low = -1, high = -1;
    bar->range(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    // Set before the run mode, the position is kept and reaches the native bar when that is made.
    bar->setProgressPos(40);
    bar->setProgressBarRunMode(RunModeOperating);
    FakeNativeProgress* fake = desktop.progressBars.at(0).get();
    EXPECT_EQ(fake->position, 40);
    // On a running bar both calls go straight to the control. The old position 40 lies outside the
    // new range 0 to 10, so a new position is set right after it.
    bar->setRange(0, 10);
    bar->setProgressPos(7);
    EXPECT_EQ(fake->maximum, 10);
    EXPECT_EQ(fake->position, 7);
    EXPECT_EQ(bar->progressPos(), 7);
    EXPECT_EQ(bar->progressBarRunMode(), RunModeOperating);
}

TEST_F(NativeControlsTest, StatusBarPartsAndEmbeddedProgressBars)
{
    // The width of 500 is set first because the edges of the parts are worked out from it.
    window->setClientSize(500, 300);
    PixGuiElementStatusBar* status = maker->createNewStatusBar();
    ASSERT_NE(status, nullptr);
    PiGuiElementConstructor* inner = status->guiElementConstructor();
    EXPECT_EQ(inner->createNewProgressBar(), nullptr);  // before the window exists
    GraPointRect rect;
    // Without its window the status bar has no parts, so even index 0 is refused.
    EXPECT_FALSE(status->getPartRect(0, &rect));
    status->setStatusBarRunMode(RunModeOperating);
    const int parts[] = {100, -1, 80};
    status->setParts(3, parts);
    EXPECT_EQ(status->numParts(), 3);
    FakeNativeStatus* fake = desktop.statusBars.at(0).get();
    // The values are right edges, not widths. The part given as -1 takes what the fixed ones
    // leave, 500 - 100 - 80 = 320, so the edges are 100, 100 + 320 = 420 and 420 + 80 = 500.
    EXPECT_EQ(fake->edges, (std::vector<int>{100, 420, 500}));
    // Index 3 is one past the last part; it is refused here and by setPartText() below.
    EXPECT_FALSE(status->getPartRect(3, &rect));
    ASSERT_TRUE(status->getPartRect(1, &rect));
    EXPECT_EQ(rect.x, 100);
    EXPECT_EQ(rect.width, 320);
    EXPECT_TRUE(status->setPartText(1, u"ready"));
    EXPECT_EQ(fake->texts.at(1), u"ready");
    EXPECT_FALSE(status->setPartText(3, u"none"));
    status->guiElementBasicAttributes()->setElementId(u"50%");
    // The percent sign comes back unchanged, so the id is not treated as a format string.
    EXPECT_EQ(std::u16string(status->guiElementBasicAttributes()->elementId()), u"50%");
    EXPECT_EQ(status->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0), nullptr);

    // Embedded progress bars get the indices 0, 1, then 2 after a removal.
    PixGuiElementProgressBar* first = inner->createNewProgressBar();
    PixGuiElementProgressBar* second = inner->createNewProgressBar();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->guiElementUiWidgitAttributes()->widgitIndex(), 0);
    EXPECT_EQ(second->guiElementUiWidgitAttributes()->widgitIndex(), 1);
    // Removal goes by element id, so the bar needs one first.
    first->guiElementBasicAttributes()->setElementId(u"p1");
    inner->removeGuiElement(u"p1");
    PixGuiElementProgressBar* third = inner->createNewProgressBar();
    // A freed index is not given out again. An index taken from the number of bars left would be
    // 1, which the second bar still has.
    EXPECT_EQ(third->guiElementUiWidgitAttributes()->widgitIndex(), 2);
    // An embedded bar sits at its own position inside the status bar, plus its border's insets.
    third->guiElementBasicAttributes()->guiElementBorderConstructor()->createNewOutlineBorder()->setThickness(1, 1, 1, 1);
    third->guiElementBasicAttributes()->redraw();
    third->guiElementBasicAttributes()->setPosition(104, 2);
    // Its control lives among the status bar's own controls.
    Win32UiElementConstructor* own = newest()->placedControls();
    ASSERT_NE(own, nullptr);
    int x = 0, y = 0;
    static_cast<Win32UiControl*>(own->controlAt(0))->position(&x, &y);
    // One pixel of border on each side moves the bar from 104, 2 to 105, 3. Nothing else is added,
    // as the position counts from the status bar and not from the window.
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 3);
}

TEST_F(NativeControlsTest, StretchingPartsTakeAtLeast30Pixels)
{
    window->setClientSize(50, 100);
    PixGuiElementStatusBar* status = maker->createNewStatusBar();
    status->setStatusBarRunMode(RunModeOperating);
    const int parts[] = {-1, -1};
    status->setParts(2, parts);
    // An equal share of the 50 pixels would be 25 each. The minimum raises both to 30, so the last
    // edge, 60, lies beyond the window's width.
    EXPECT_EQ(desktop.statusBars.at(0)->edges, (std::vector<int>{30, 60}));
}

TEST_F(NativeControlsTest, TheDebuggerIsABorderedPlaceholderWithoutControl)
{
    // The count is compared before and after, which shows that this element adds no platform
    // control even though its creation succeeds.
    const int before = window->elementConstructor()->controlCount();
    PiGuiElementLuaDebugger* debugger = maker->createNewNativeLuaDebuggerElement();
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(window->elementConstructor()->controlCount(), before);
    PiGuiElementBasicAttributes* basic = debugger->guiElementBasicAttributes();
    EXPECT_EQ(basic->width(), 50);
    EXPECT_EQ(basic->height(), 33);
    EXPECT_NE(basic->guiElementBorderConstructor(), nullptr);
    PiWidgit* w = debugger->guiElementUiWidgitAttributes()->myWidgit();
    EXPECT_EQ(w->width(), 50);
    EXPECT_EQ(w->height(), 33);
    EXPECT_EQ(debugger->LuaDebuggerRunMode(), RunModeFrozen);
    // A null state is accepted, and the run mode can still be set after it.
    debugger->setLuaState(nullptr);
    debugger->setLuaDebuggerRunMode(RunModeOperating);
    EXPECT_EQ(debugger->LuaDebuggerRunMode(), RunModeOperating);
    // The running mode is stored and reported, but the element stays invisible.
    EXPECT_FALSE(basic->visible());
    EXPECT_EQ(basic->getInterface(GuiElementWindowPlacementName(), 0), nullptr);
    basic->setWidth(80);
    // With no control to resize, the new width goes to the element's widgit.
    EXPECT_EQ(w->width(), 80);
}

}  // namespace

namespace {

// The list, tree and tab controls are not given the element's point size at start: they show
// their own 14 points until it is set; the other settings are handed over (Tahoma).
TEST_F(NativeControlsTest, ListTreeAndTabShow14PointsUntilASizeIsSet)
{
    // Reads the size back from the native window's font handle, so the test sees what is shown and
    // not what an element stored. A handle that cannot be resolved gives -1, which matches none of
    // the expected sizes.
    auto size = [](u32 font, std::string* family) {
        int attributes = 0, points = 0;
        double em = 0;
        return FontHandleFace(font, family, &attributes, &points, &em) ? points : -1;
    };
    PixGuiElementListBox2* list = maker->createNewNativeListBoxElement();
    list->setListBox2RunMode(RunModeOperating);
    PixGuiElementTreeView* tree = maker->createNewNativeTreeViewElement();
    tree->setTreeViewRunMode(RunModeOperating);
    std::string family;
    EXPECT_EQ(size(desktop.lists.at(0)->font, &family), 14);
    EXPECT_EQ(size(desktop.trees.at(0)->font, &family), 14);
    list->guiElementFontAttributes()->setFontPointSize(9);
    PixGuiElementListBox2* sized = maker->createNewNativeListBoxElement();
    // Set before the run mode, the size is handed over when the window is made, so the second list
    // starts with 9 and not 14.
    sized->guiElementFontAttributes()->setFontPointSize(9);
    sized->setListBox2RunMode(RunModeOperating);
    EXPECT_EQ(size(desktop.lists.at(1)->font, &family), 9);
    EXPECT_EQ(family, "Tahoma");
    PixGuiElementTabControl* tabs = maker->createNewNativeTabControlElement();
    tabs->setTabControlRunMode(RunModeOperating);
    // The tab control was made last, so newest() is its platform object and the cast fits.
    auto* tabControl = static_cast<Win32UiTabControl*>(newest());
    EXPECT_EQ(tabControl->fontPointSize(), 14);
    EXPECT_STREQ(tabControl->fontName(), "Tahoma");
    tabs->guiElementFontAttributes()->setFontPointSize(12);
    // On a running tab control the platform object takes the new size at once, with no further
    // call.
    EXPECT_EQ(tabControl->fontPointSize(), 12);
}

}  // namespace

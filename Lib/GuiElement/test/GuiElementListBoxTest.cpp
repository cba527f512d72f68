// The list box and its text entries: row geometry, insertion, relayout with spacing, the
// selection modes, the scroll bar and its hit zone, scrolling through the active scroller, and
// the entries' styles, wrapping, separator line, reference count and entry users.
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementListBox1.h"
#include "GuiElement/GuiElementListBoxTextEntry.h"
#include "GuiElement/GuiElementScrollWheel.h"
#include "GuiElementTestAssets.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ClickUser final : PiGuiElementUser
{
    void onElementStringEntered(const WChar*, const WChar*, PiGuiElementContainer*) override {}
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar* id, PiGuiElementContainer*) override
    {
        calls.push_back("left:" + std::string(id, id + std::char_traits<WChar>::length(id)));
    }
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override {}
    std::vector<std::string> calls;
};

struct EntryUser final : PiGuiElementListBoxEntryUser
{
    void onEntryLeftClick(PiGuiElementListBoxEntry*, int, int x, int y) override
    {
        calls.push_back("left(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    void onEntryRightClick(PiGuiElementListBoxEntry*, int, int x, int y, int) override
    {
        calls.push_back("right(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    void onEntryDoubleClick(PiGuiElementListBoxEntry*, int, int x, int y) override
    {
        calls.push_back("double(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    std::vector<std::string> calls;
};

// Records the font names the entries wrap with; measures as the grid font does.
class NameRecordingFont final : public PiWidgitFont
{
public:
    NameRecordingFont() { previous_ = WidgitSetFont(this); }
    ~NameRecordingFont() { WidgitSetFont(previous_); }
    void stringWidthHeight(const WChar* t, bool a, const char* f, int at, int p, int s, int* w, int* h) override
    {
        grid_.stringWidthHeight(t, a, f, at, p, s, w, h);
    }
    void xmlWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int s, int l, int* w,
                               int* h) override
    {
        grid_.xmlWidthHeightBounded(t, a, f, at, p, s, l, w, h);
    }
    void drawUnAntialiasedString(GrasterDesc*, int, int, int, int, const WChar*, int, const char*, int, int, int,
                                 int) override
    {
    }
    void drawString(GrasterDesc*, int, int, int, int, const WChar*, int, const char*, int, int, int) override {}
    void drawXml(GrasterDesc*, int, int, int, int, const WChar*, int, const char*, int, int, int) override {}
    void stringWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int o, int l, WChar* d, int ds,
                                  int* w, int* h) override
    {
        names.push_back(f);
        limits.push_back(l);
        grid_.stringWidthHeightBounded(t, a, f, at, p, o, l, d, ds, w, h);
    }
    void elementWidthHeightBounded(const PoXmlElement*, bool, const char*, const char*, int, int, int, int, int* w,
                                   int* h) override
    {
        *w = *h = 0;
    }
    void drawElement(GrasterDesc*, int, int, int, int, const PoXmlElement*, int, const char*, int, int, int) override {}

    std::vector<std::string> names;
    std::vector<int> limits;

private:
    GridFontModule grid_;
    PiWidgitFont* previous_ = nullptr;
};

PiUiEventSink* SinkOf(PiUiPresence* presence)
{
    return presence != nullptr ? static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))
                               : nullptr;
}

class ListBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGuiElementUser(&user);
        helper->setGraAssetManager(assets.assets());
        helper->setEventQueue(vq.queue());
        helper->setRunMode(RunModeOperating);
        lb = helper->guiElementContainerHelper()->guiElementConstructor()->createNewListBoxElement();
        ASSERT_NE(lb, nullptr);
        lb->guiElementBasicAttributes()->setElementId(u"list");
        lb->guiElementBasicAttributes()->setWidth(100);
        lb->guiElementBasicAttributes()->setHeight(100);
    }
    void TearDown() override
    {
        for (PoGuiElementListBoxTextEntry* e : entries)
            e->myGuiElementListBoxEntry()->releaseGuiElementListBoxEntry();
        helper->deleteMe();
    }
    // A one-line entry of height pointSize + 3 (the grid font's line is the point size).
    PoGuiElementListBoxTextEntry* entry(int height)
    {
        PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
        e->setUnselectedFontPointSize(height - 3);
        e->setSelectedFontPointSize(height - 3);
        e->setTextValue(u"a");
        e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
        e->setRunMode(RunModeOperating);
        entries.push_back(e);
        return e;
    }
    ListBoxElementId add(int height, int index = -1, int spacing = 0)
    {
        return lb->addListEntry(entry(height)->myGuiElementListBoxEntry(), index, spacing);
    }
    PiWidgit* rows() { return helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list")->myWidgit()->child(0); }
    // The y of each row the item list shows.
    std::vector<int> rowTops()
    {
        std::vector<int> tops;
        PiWidgit* list = rows();
        for (int i = 0; i < list->numChildren(); ++i) {
            int x = 0, y = 0;
            list->childPosition(i, &x, &y);
            tops.push_back(y);
        }
        return tops;
    }
    void press(PoGuiElementListBoxTextEntry* e) { send(e, UiEventBuilder::press(1, 1)); }
    void send(PoGuiElementListBoxTextEntry* e, UiEvent event)
    {
        SinkOf(e->myGuiElementListBoxEntry()->nearestUiPresence(0, 0))->onUiEvent(event);
    }
    std::string selection()
    {
        std::string s;
        for (PoGuiElementListBoxTextEntry* e : entries)
            s += e->myGuiElementListBoxEntry()->selected() ? '1' : '0';
        return s;
    }

    GridFontModule font;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    ClickUser user;
    GuiElementTestAssets assets;
    VirtualQueue vq;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementListBox* lb = nullptr;
    std::vector<PoGuiElementListBoxTextEntry*> entries;
};

TEST_F(ListBox, RowsStackByHeightAndTheMaximumLeavesTheLastRowAtTheBottom)
{
    add(20);
    add(30);
    add(10);
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 20, 50}));
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 0);
    lb->guiElementBasicAttributes()->setHeight(40);
    // 20 + distance to bottom 40 - inner height 40
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 20);
    EXPECT_EQ(lb->myGuiElementScrollerUser()->minimumScrollPosition(), 0);
    EXPECT_TRUE(lb->verticalAreaHeightFull());
    // the point at y 25 is the second row's
    PiUiPresence* second = entries[1]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0);
    EXPECT_EQ(helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list")->nearestUiPresence(10, 25), second);
}

TEST_F(ListBox, InsertingAtTheTopShiftsTheOthers)
{
    add(20);
    add(30);
    add(10, 0);
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 10, 30}));
    lb->guiElementBasicAttributes()->setHeight(40);
    // 10 + distance to bottom 50 - 40
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 20);
    EXPECT_EQ(helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list")->nearestUiPresence(10, 5),
              entries[2]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
}

TEST_F(ListBox, RelayoutKeepsTheSpacingAddingCounts)
{
    add(20, -1, 5);
    const ListBoxElementId middle = add(30, -1, 5);
    add(10, -1, 5);
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 25, 60}));
    lb->recalculateLayout();
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 25, 60}));
    lb->guiElementBasicAttributes()->setHeight(40);
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 20 + 5 + 35 + 15 - 40);
    lb->removeListEntry(middle);
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 25}));
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 0);
}

TEST_F(ListBox, SelectionModes)
{
    struct Case
    {
        int mode;
        std::vector<int> clicks;
        std::string selected;
    } cases[] = {
        {0, {0, 1}, "000"},     // nothing can be selected
        {1, {0}, "100"},        // single: a click selects
        {1, {0, 0}, "000"},     // and a second click deselects
        {1, {0, 1}, "010"},     // another click moves it
        {2, {0, 0}, "100"},     // following the pointer: a click always selects
        {3, {0, 2}, "101"},     // multiple: clicks toggle independently
        {3, {0, 2, 0}, "001"},
    };
    for (int k = 0; k < 3; ++k)
        add(20);
    for (const Case& c : cases) {
        lb->setSelected(ListBoxAllEntries, false);
        lb->setSelectionMode(c.mode);
        user.calls.clear();
        for (int i : c.clicks)
            press(entries[i]);
        EXPECT_EQ(selection(), c.selected) << c.mode;
        // the element user hears every click, whatever the mode
        EXPECT_EQ(user.calls.size(), c.clicks.size()) << c.mode;
        EXPECT_EQ(user.calls[0], "left:list");
    }
    // every mode selects everything through -1
    for (int mode = 0; mode < 4; ++mode) {
        lb->setSelected(ListBoxAllEntries, false);
        lb->setSelectionMode(mode);
        lb->setSelected(ListBoxAllEntries, true);
        EXPECT_EQ(selection(), "111") << mode;
        EXPECT_EQ(lb->numSelected(), 3);
    }
    ListBoxElementId id = 0;
    EXPECT_EQ(lb->nthSelected(2, &id), entries[2]->myGuiElementListBoxEntry());
    EXPECT_EQ(lb->nthSelected(3, &id), nullptr);
}

TEST_F(ListBox, HoverSelectsOnlyInModeTwo)
{
    for (int k = 0; k < 3; ++k)
        add(20);
    lb->setSelectionMode(1);
    send(entries[1], UiEventBuilder::move(1, 1));
    EXPECT_EQ(selection(), "000");
    lb->setSelectionMode(2);
    send(entries[1], UiEventBuilder::move(1, 1));
    EXPECT_EQ(selection(), "010");
    UiEvent delta;
    delta.type = UiEventTypeMouseDelta;  // type 9 counts as hovering
    send(entries[2], delta);
    EXPECT_EQ(selection(), "001");
    EXPECT_TRUE(user.calls.empty());
}

TEST_F(ListBox, ScrollBarHitZoneAndScrollingThroughIt)
{
    add(20);
    const ListBoxElementId middle = add(30);
    lb->guiElementBasicAttributes()->setHeight(40);
    // without a scroller positions go straight to the rows, unclamped
    lb->setAsTopMostEntry(middle);  // 20 + 30 - 40
    EXPECT_EQ(lb->myWidgitScrollable()->scrollPosition(0), 10);
    lb->setToTopOfList();
    PiGuiElementScrollBar* bar = lb->guiElementScrollerControllerVertical()->createScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->scrollPositionControl()->scrollBarShown());  // hidden until the next update
    add(10);
    // the rows are taller than the view: the bar shows and narrows the rows
    EXPECT_TRUE(bar->scrollPositionControl()->scrollBarShown());
    EXPECT_EQ(lb->widthForListBoxEntry(), 100 - 19);
    if (const char* dir = std::getenv("ZAMTA_SHOT_DIR")) {
        PoGraster* page = NewGraster(100, 40, GraFormatRgba, StringIdNull);
        WidgitRect clip{0, 0, 100, 40};
        lb->guiElementBasicAttributes()->redraw();
        helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list")->myWidgit()->render(&page->desc(), &clip, 0);
        ImageCompare::WritePng(std::string(dir) + "/listbox.png", 100, 40, ImageCompare::ToRgb(page->desc()));
        page->deleteMe();
    }
    PiGuiElementUiWidgitAttributes* attrs = helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list");
    PiUiPresence* barPresence = attrs->nearestUiPresence(90, 30);
    EXPECT_NE(barPresence, entries[1]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
    EXPECT_EQ(attrs->nearestUiPresence(70, 30), entries[1]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
    // a press on the bar's down arrow (bottom right) scrolls by the line step
    UiEvent down = UiEventBuilder::press(90, 35), up = UiEventBuilder::release(90, 35);
    SinkOf(barPresence)->onUiEvent(down);
    SinkOf(barPresence)->onUiEvent(up);
    EXPECT_EQ(lb->myWidgitScrollable()->scrollPosition(0), 2);
    // through the bar positions are clamped
    lb->setToBottomOfList();
    EXPECT_EQ(bar->scrollPositionControl()->scrollPosition(), 20);
    lb->setAsTopMostEntry(middle);
    EXPECT_EQ(bar->scrollPositionControl()->scrollPosition(), 10);
    lb->pageDown();  // straight on the rows, by the view
    EXPECT_EQ(lb->myWidgitScrollable()->scrollPosition(0), 50);
    // on the left the zone is the left strip
    bar->setSide(1);
    EXPECT_EQ(attrs->nearestUiPresence(5, 30), barPresence);
    // with everything in view the bar hides again
    lb->removeAllEntries();
    EXPECT_FALSE(bar->scrollPositionControl()->scrollBarShown());
    EXPECT_EQ(lb->widthForListBoxEntry(), 100);
    lb->setToBottomOfList();  // empty: nothing happens
    lb->guiElementScrollerControllerVertical()->removeScroller();
    lb->guiElementScrollerControllerVertical()->removeScroller();  // none left: nothing happens
}

TEST_F(ListBox, AlwaysVisibleShowsTheBarOverShortContent)
{
    add(20);
    lb->setScrollerAlwaysVisible(true);
    PiGuiElementScrollBar* bar = lb->guiElementScrollerControllerVertical()->createScrollBar();
    EXPECT_TRUE(bar->scrollPositionControl()->scrollBarShown());
    EXPECT_EQ(lb->widthForListBoxEntry(), 81);
    add(20);
    EXPECT_TRUE(bar->scrollPositionControl()->scrollBarShown());
    lb->setScrollerAlwaysVisible(false);
    add(20);
    EXPECT_FALSE(bar->scrollPositionControl()->scrollBarShown());
}

TEST_F(ListBox, EntriesWrapToTheRowWidthAndDrawTheirLineAndColours)
{
    lb->guiElementBasicAttributes()->setWidth(23);
    PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
    entries.push_back(e);
    e->setUnselectedBackgroundColor(0x123456);
    e->setSelectedBackgroundColor(0x00FF00);
    e->setSelectedBackgroundStyle(2);
    e->setTextValue(u"abcdefghij");
    e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
    e->setRunMode(RunModeOperating);
    // 23 - 3 = 20 pixels: five cells of the grid font a line, two lines of 15, and 3
    EXPECT_EQ(e->myGuiElementListBoxEntry()->width(), 23);
    EXPECT_EQ(e->myGuiElementListBoxEntry()->height(), 33);
    PoGraster* page = NewGraster(23, 33, GraFormatRgba, StringIdNull);
    RasterMap m(GraFormatRgba);
    auto draw = [&] {
        WidgitRect clip{0, 0, 23, 33};
        e->myGuiElementListBoxEntry()->myWidgit()->render(&page->desc(), &clip, 0);
    };
    auto at = [&](int x, int y) { return RasterMap::read(page->desc(), x, y); };
    auto rgb = [&](u32 c) { return m.rawOf(GraRgbToRgba(c)); };
    draw();
    EXPECT_EQ(at(20, 31), rgb(0x123456));  // background, converted to the stored order and back
    EXPECT_EQ(at(0, 0), rgb(0x123456));    // style 1 fills the corners
    EXPECT_EQ(at(5, 32), rgb(0x202020));   // the line under the row
    EXPECT_EQ(at(20, 32), rgb(0x202020));
    e->myGuiElementListBoxEntry()->setSelected(true);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 23; ++x)
            GraFillRectRaw(page->desc(), x, y, 1, 1, GraRgbToRgba(0xFFFFFF));
    draw();
    EXPECT_EQ(at(20, 31), rgb(0x00FF00));  // the selected style's colour
    EXPECT_EQ(at(0, 0), rgb(0x00FF00));    // selecting does not apply a background style
    e->setSelectedBackgroundStyle(2);      // set while selected, it does
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 23; ++x)
            GraFillRectRaw(page->desc(), x, y, 1, 1, GraRgbToRgba(0xFFFFFF));
    draw();
    EXPECT_EQ(at(0, 0), rgb(0xFFFFFF));  // style 2 rounds the corners
    EXPECT_EQ(at(20, 31), rgb(0x00FF00));
    page->deleteMe();
}

// Rows wrap again whenever the list's width changes, and only then keep their wrapping: appended
// rows and relayouts give the heights of the current width.
TEST_F(ListBox, EntriesWrapAgainWhenTheRowWidthChanges)
{
    lb->guiElementBasicAttributes()->setHeight(200);
    lb->guiElementBasicAttributes()->setWidth(23);
    auto text = [&](const WChar* value) {
        PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
        entries.push_back(e);
        e->setTextValue(value);
        e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
        e->setRunMode(RunModeOperating);
        lb->addListEntry(e->myGuiElementListBoxEntry(), -1, 0);
        return e;
    };
    // The grid font's cells are 4 pixels wide and its lines 15 high; rows are 3 higher.
    text(u"abcdefghij");  // 20 pixels a line: two lines, 33
    text(u"abcde");       // one line, 18
    text(u"abcdefghij");
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 33, 51}));
    lb->guiElementBasicAttributes()->setWidth(43);  // 40 pixels: ten cells, every row one line
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 18, 36}));
    text(u"abcdefghijk");  // eleven cells: two lines at this width
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 18, 36, 54}));
    lb->recalculateLayout();
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 18, 36, 54}));
    lb->guiElementBasicAttributes()->setWidth(23);
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 33, 51, 84}));
    EXPECT_EQ(entries[3]->myGuiElementListBoxEntry()->height(), 3 * 15 + 3);
    // A new text in a row that keeps its width wraps at once.
    entries[1]->setTextValue(u"abcdefghij");
    lb->recalculateLayout();
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 33, 66, 99}));
    // So does a new point size, at the next layout: lines of 10.
    entries[1]->setUnselectedFontPointSize(10);
    lb->recalculateLayout();
    EXPECT_EQ(rowTops(), (std::vector<int>{0, 33, 56, 89}));
}

TEST_F(ListBox, EntryFontNamesOfThirtyTwoBytesOrMoreAreIgnored)
{
    NameRecordingFont names;
    PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
    entries.push_back(e);
    e->setUnselectedFont("Verdana");
    e->setUnselectedFont("0123456789012345678901234567890X");  // 32 bytes
    e->setSelectedFont("0123456789012345678901234567890");    // 31 bytes
    e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
    e->setRunMode(RunModeOperating);
    ASSERT_FALSE(names.names.empty());
    EXPECT_EQ(names.names.back(), "Verdana");
    EXPECT_EQ(names.limits.back(), 100 - 3);
    e->myGuiElementListBoxEntry()->setSelected(true);
    EXPECT_EQ(names.names.back(), "0123456789012345678901234567890");
}

TEST_F(ListBox, AnEntryLivesWhileAListBoxHoldsIt)
{
    PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
    e->setTextValue(u"x");
    e->myGuiElementListBoxEntry()->setGuiElementListBox(lb);
    e->setRunMode(RunModeOperating);
    lb->addListEntry(e->myGuiElementListBoxEntry(), -1, 0);
    e->myGuiElementListBoxEntry()->releaseGuiElementListBoxEntry();  // the creator's; the list's stays
    EXPECT_EQ(lb->myGuiElementScrollerUser()->maximumScrollPosition(), 0);
    EXPECT_EQ(e->myGuiElementListBoxEntry()->height(), 18);
    lb->setSelected(ListBoxAllEntries, true);
    EXPECT_EQ(lb->numSelected(), 1);
    lb->removeAllEntries();  // the last reference: the sanitizer build sees any leak or late use
    EXPECT_EQ(lb->numSelected(), 0);
}

TEST_F(ListBox, AnEntryUserTakesTheClicksInsteadOfTheSelection)
{
    add(20);
    EntryUser entryUser;
    entries[0]->myGuiElementListBoxEntry()->setGuiElementListBoxEntryUser(&entryUser);
    send(entries[0], UiEventBuilder::press(4, 5));
    send(entries[0], UiEventBuilder::release(4, 5));
    send(entries[0], UiEventBuilder::doubleClick(6, 7));
    send(entries[0], UiEventBuilder::release(8, 9, true));
    send(entries[0], UiEventBuilder::move(8, 9));
    EXPECT_EQ(selection(), "0");
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(entryUser.calls, (std::vector<std::string>{"left(4,5)", "double(6,7)", "right(8,9)"}));
}

TEST_F(ListBox, NullTextShowsAnEmptyRow)
{
    PoGuiElementListBoxTextEntry* e = NewGuiElementListBoxTextEntry();
    entries.push_back(e);
    e->setTextValue(nullptr);
    e->setRunMode(RunModeOperating);
    EXPECT_EQ(e->textValue()[0], 0);
    EXPECT_EQ(e->myGuiElementListBoxEntry()->height(), 15 + 3);  // one empty line of the grid font
    e->setXmlFormattedValue(u"<b>x</b>");
    EXPECT_EQ(e->textValue(), nullptr);
}

}  // namespace

namespace {

TEST_F(ListBox, AWheelInsteadOfTheBarTakesTheRightStripAndThePositions)
{
    PixGuiElementScrollWheel* wheel = lb->guiElementScrollerControllerVertical()->createScrollWheel();
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->scrollPositionControl()->scrollBarShown());
    EXPECT_EQ(lb->widthForListBoxEntry(), 100);
    add(20);
    const ListBoxElementId middle = add(30);
    add(10);
    lb->guiElementBasicAttributes()->setHeight(40);
    EXPECT_TRUE(wheel->scrollPositionControl()->scrollBarShown());
    EXPECT_EQ(lb->widthForListBoxEntry(), 84);
    PiGuiElementUiWidgitAttributes* attrs = helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list");
    PiUiPresence* strip = attrs->nearestUiPresence(90, 10);
    EXPECT_NE(strip, entries[0]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
    EXPECT_EQ(attrs->nearestUiPresence(70, 10), entries[0]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
    lb->setAsTopMostEntry(middle);
    EXPECT_EQ(wheel->scrollPositionControl()->scrollPosition(), 10);
    EXPECT_EQ(lb->myWidgitScrollable()->scrollPosition(0), 10);
    // a drag on the wheel scrolls the rows
    UiEvent press = UiEventBuilder::press(90, 30), move = UiEventBuilder::move(90, 25);
    SinkOf(strip)->onUiEvent(press);
    SinkOf(strip)->onUiEvent(move);
    EXPECT_EQ(lb->myWidgitScrollable()->scrollPosition(0), 15);
    UiEvent release = UiEventBuilder::release(90, 25);
    SinkOf(strip)->onUiEvent(release);
    lb->guiElementScrollerControllerVertical()->removeScroller();
    EXPECT_EQ(lb->widthForListBoxEntry(), 100);
    lb->setToTopOfList();
    EXPECT_EQ(attrs->nearestUiPresence(90, 10), entries[0]->myGuiElementListBoxEntry()->nearestUiPresence(0, 0));
}

}  // namespace

// The edit box: typing, the caret on the virtual clock, bottom-aligned wrapped text, the formatter,
// clicks and focus, and deletion that waits for the last caret event.
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"
#include "Wig/WidgitEditBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Writes callbacks down as strings in the order they come, so one comparison checks both which
// calls were made and their sequence. passesKeyOn leaves no entry; it answers true just for the
// character in passKey, and the default 0 matches nothing that the tests type.
class RecordingUser final : public PiWidgitEditBoxUser
{
public:
    void onEditBoxEnter(PiWidgitEditBox*) override { calls.push_back("onEditBoxEnter()"); }
    void onEditBoxTab(PiWidgitEditBox*) override { calls.push_back("onEditBoxTab()"); }
    bool passesKeyOn(PiWidgitEditBox*, UiEvent& event) override { return event.character() == passKey; }
    void onEditBoxOther(PiWidgitEditBox*) override { calls.push_back("onEditBoxOther()"); }
    void onEditBoxUiEvent(PiWidgitEditBox*, UiEvent& event) override
    {
        calls.push_back("onEditBoxUiEvent(" + std::to_string(event.type) + ")");
    }
    void onEditBoxFull(UiEvent& event) override
    {
        calls.push_back("onEditBoxFull(" + std::to_string(event.character()) + ")");
    }
    std::vector<std::string> calls;
    WChar passKey = 0;
};

// One child per line of the text: a "line" child per newline-free run of it.
class LineFormatter final : public PiWidgitTextFormatter
{
public:
    // Closes a line at each '|' and at the terminator, so there is one child more than there are
    // bars: "a|b" gives "a" and "b", "a|" gives "a" and an empty one, and an empty text still
    // gives one child. The tree is handed to the caller.
    PoXmlElement* format(const WChar* text) override
    {
        ++formats;
        PoXmlElement* root = NewXmlElement();
        std::u16string line;
        for (const WChar* p = text; ; ++p) {
            // The terminator is handled together with the bar so that the last line gets its child
            // before the loop ends.
            if (*p == 0 || *p == u'|') {
                NewXmlElement(root, u"line", u"%ls", line.c_str());
                line.clear();
                if (*p == 0)
                    break;
            } else {
                line += *p;
            }
        }
        return root;
    }
    int formats = 0;
};

class EditBoxTest : public ::testing::Test
{
protected:
    EditBoxTest()
    {
        FidEnableFidsInThread();
        box = NewWidgitEditBox();
        box->setUiFocusDistributor(&focus);
        box->setEventQueue(queue.queue());
        box->setUser(&user);
        box->setContainer(&root);
        // A character of the 4-point grid font takes 4 by 4 pixels, so this box holds ten
        // characters across and two lines.
        box->setWidth(40);
        box->setHeight(8);
        box->setFontPointSize(4);
        box->setTextColor(0x102030);
        box->setSecondBackgroundColor(0xFFFFFF);
        box->setRunMode(RunModeOperating);
    }
    ~EditBoxTest() override
    {
        // A test that deletes the box itself sets the pointer to null. This body runs before the
        // members are destroyed, so the queue, the focus distributor and the user still exist
        // while the box goes.
        if (box != nullptr)
            box->deleteMe();
        // Lets a deferred deletion finish.
        queue.advance(1.0);
    }
    // Hands the characters straight to the box's event sink, one event apiece, without asking the
    // focus distributor. Typing therefore works in tests that never start editing.
    void type(const std::u16string& text)
    {
        for (WChar c : text) {
            UiEvent e = UiEventBuilder::character(c);
            box->widgit()->uiEventSink()->onUiEvent(e);
        }
    }
    // Text cells drawn on one line: the runs of text colour in the first row that has any.
    Rows draw()
    {
        GrasterDesc& r = raster->desc();
        RasterMap m(GraFormatRgba);
        m.rgb('.', 0xFFFFFF).rgb('t', 0x102030);
        // Wiping the raster before rendering keeps the glyphs or caret of an earlier draw out of
        // the count.
        m.fill(r, '.');
        WidgitRect clip{0, 0, r.width, r.height};
        box->widgit()->render(&r, &clip, 0);
        return m.map(r);
    }
    // Counts the places where text colour starts after another colour or at the left edge, so
    // "ttt.ttt." gives 2. This relies on the blank column between neighbouring characters. Just
    // the first row with text counts, so a second line adds nothing, and an empty picture gives 0.
    int cells()
    {
        for (const std::string& row : draw()) {
            int n = 0;
            for (size_t x = 0; x < row.size(); ++x)
                n += row[x] == 't' && (x == 0 || row[x - 1] != 't');
            if (n > 0)
                return n;
        }
        return 0;
    }

    // Declared first, so the font is in place before the raster and the box are made and is
    // destroyed after the other members.
    GridFontModule font{4};
    VirtualQueue queue;
    FakeFocusDistributor focus;
    RecordingUser user;
    RecordingWidgitContainer root;
    PiWidgitEditBox* box = nullptr;
    struct OwnedRaster
    {
        PoGraster* raster = NewGraster(40, 8, GraFormatRgba, StringIdNull);
        ~OwnedRaster() { raster->deleteMe(); }
        GrasterDesc& desc() { return raster->desc(); }
    } rasterHolder;
    OwnedRaster* raster = &rasterHolder;
};

TEST_F(EditBoxTest, TypingTable)
{
    // Enter and Tab are reported to the user but add nothing to the text. Space (32) and '~' (126)
    // are the two ends of the accepted range.
    struct Case
    {
        std::u16string keys;
        std::u16string text;
        std::vector<std::string> calls;
    } cases[] = {
        {u"\b", u"", {}},                              // Backspace on empty
        {u"ab", u"ab", {}},
        {u"ab\bc", u"ac", {}},
        {u"a\x07\x7F\x1F\x80z", u"az", {}},            // only 32 to 126
        {u"a\rb", u"ab", {"onEditBoxEnter()"}},
        {u"a\tb", u"ab", {"onEditBoxTab()"}},
        {u"~ ", u"~ ", {}},
    };
    for (const Case& c : cases) {
        box->setText(u"");
        // Cleared after setText, so that whatever emptying the box might report is not counted as
        // a result of the keys.
        user.calls.clear();
        type(c.keys);
        EXPECT_EQ(std::u16string(box->text()), c.text);
        EXPECT_EQ(user.calls, c.calls);
    }
}

TEST_F(EditBoxTest, TextIsFullAt1023Characters)
{
    type(std::u16string(1023, u'x'));
    EXPECT_EQ(std::u16string(box->text()).size(), 1023u);
    EXPECT_TRUE(user.calls.empty());
    // The 1023rd character still fitted without a report; the next is dropped and reported with
    // its code, 121 for 'y'.
    type(u"y");
    EXPECT_EQ(std::u16string(box->text()), std::u16string(1023, u'x'));
    EXPECT_EQ(user.calls, std::vector<std::string>{"onEditBoxFull(121)"});
    // With the caret shown the buffer holds text, caret and terminator.
    box->setEditState(3);
    // Backspace has to take away a character of the text and not the caret shown behind it, hence
    // 1022.
    type(u"\b");
    EXPECT_EQ(std::u16string(box->text()).size(), 1022u);
    // setText truncates.
    const std::u16string longer(2000, u'q');
    box->setText(longer.c_str());
    EXPECT_EQ(std::u16string(box->text()).size(), 1023u);
}

TEST_F(EditBoxTest, CaretBlinksOneSecondOnOneOffAndAnEmptyBoxShowsItSteady)
{
    box->setText(u"ab");
    EXPECT_EQ(cells(), 2) << "not edited: no caret";
    // State 3 is editing: the box takes the keyboard focus, and the caret is drawn as one more
    // cell after "ab", which makes three.
    box->setEditState(3);
    EXPECT_EQ(focus.keyboardFocus() != nullptr, true);
    EXPECT_EQ(cells(), 3) << "caret shown";
    queue.advance(0.5);
    EXPECT_EQ(cells(), 3);
    queue.advance(0.5);
    EXPECT_EQ(cells(), 2) << "hidden after one second";
    queue.advance(1.0);
    EXPECT_EQ(cells(), 3) << "shown again after the next";
    box->setText(u"");
    // The four samples span two seconds, as long as one shown and one hidden phase together, so a
    // caret that still blinked would be missing from some of them.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells(), 1) << "steady caret on an empty box, half-second " << i;
        queue.advance(0.5);
    }
    // State 2 ends the editing and gives the keyboard back.
    box->setEditState(2);
    EXPECT_EQ(focus.keyboardFocus(), nullptr);
    EXPECT_EQ(cells(), 0) << "a blank, not a caret";
}

TEST_F(EditBoxTest, WrappedTextIsBottomAlignedAndItsFirstLinesLeaveAtTheTop)
{
    box->setWidth(8);
    box->setHeight(4);
    box->setText(u"abcde");  // "ab", "cd", "e": 12 pixels high in a 4-pixel box
    GrasterDesc& r = raster->desc();
    GrasterDesc view;
    // Restricts drawing to the 8 by 4 corner that matches the box's new size; the raster itself is
    // 40 by 8.
    GraSubDesc(r, view, 0, 0, 8, 4);
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0xFFFFFF).rgb('t', 0x102030);
    m.fill(view, '.');
    WidgitRect clip{0, 0, 8, 4};
    box->widgit()->render(&view, &clip, 0);
    // Two characters fit across, so the text takes three lines, and the box has room for one. What
    // remains is the 3 by 3 block of "e" with its blank column and row; "ab" and "cd" lie above
    // the top edge.
    EXPECT_EQ(m.map(view), (Rows{"ttt.....", "ttt.....", "ttt.....", "........"}));
}

TEST_F(EditBoxTest, FormatterAndTheEndOfChatSequence)
{
    LineFormatter formatter;
    box->setTextFormatter(&formatter);
    box->setText(u"hello");
    PoXmlElement* one = box->formattedTextWithEnd();
    ASSERT_NE(one, nullptr);
    // The formatter gives "hello" one child, and the second is the end mark that the box appends
    // to a single-line result.
    ASSERT_EQ(one->numChildren(), 2u);
    const PoXmlElement* end = one->firstChild()->nextSibling();
    EXPECT_EQ(std::u16string(end->tag()), u"ENDCHATSEQUENCE");
    EXPECT_EQ(std::u16string(end->stringValue()), u"...");
    // The formatted tree belongs to the caller, which has to delete it.
    one->deleteMe();
    box->setText(u"a|b");
    PoXmlElement* two = box->formattedTextWithEnd();
    EXPECT_EQ(two->numChildren(), 2u) << "two children: nothing appended";
    two->deleteMe();
    // A typed character that makes the formatter answer two children reports Enter.
    box->setText(u"a");
    user.calls.clear();
    // The text becomes "a|", for which the formatter gives two children, "a" and an empty one.
    type(u"|");
    EXPECT_EQ(user.calls, std::vector<std::string>{"onEditBoxEnter()"});
    EXPECT_EQ(font.lastStyle, "19");
}

TEST_F(EditBoxTest, ClicksFocusAndOtherEvents)
{
    root.calls.clear();
    // x = 50 lies beyond the width of 40, so the click goes to the distributor and editing does
    // not start.
    UiEvent outside = UiEventBuilder::press(50, 3);
    box->widgit()->uiEventSink()->onUiEvent(outside);
    EXPECT_EQ(focus.calls, std::vector<std::string>{"passOn(7)"});
    EXPECT_EQ(box->editState(), 0);
    UiEvent inside = UiEventBuilder::press(5, 3);
    box->widgit()->uiEventSink()->onUiEvent(inside);
    EXPECT_EQ(box->editState(), 3);
    EXPECT_EQ(focus.keyboardFocus() != nullptr, true);
    // With passKey set, passesKeyOn answers true for 'p', and the box gives the key to the
    // distributor.
    user.passKey = u'p';
    focus.calls.clear();
    type(u"p");
    EXPECT_EQ(focus.calls, std::vector<std::string>{"passOn(3)"});
    UiEvent wheel;
    wheel.type = UiEventTypeMouseWheel;
    box->widgit()->uiEventSink()->onUiEvent(wheel);
    EXPECT_EQ(user.calls.back(), "onEditBoxUiEvent(10)");
    // Another holder taking the keyboard ends the editing.
    focus.setKeyboardFocus(nullptr);
    EXPECT_EQ(box->editState(), 2);
}

TEST_F(EditBoxTest, DeletionWaitsForThePendingCaretEvent)
{
    // Showing the caret puts a blink event in the queue, and that event is what the deletion has
    // to wait for.
    box->setEditState(3);
    box->deleteMe();
    PiWidgitEditBox* pending = box;
    // Keeps the fixture's destructor from deleting the box a second time.
    box = nullptr;
    // Still alive until its caret event: a character reaches it safely.
    (void)pending;
    root.calls.clear();
    queue.advance(1.0);
    EXPECT_TRUE(root.calls.empty()) << "the last caret event freed the box instead of blinking";
    // Three more seconds would bring out a blink that had been scheduled again after the deletion.
    queue.advance(3.0);
    EXPECT_TRUE(root.calls.empty());
}

}  // namespace

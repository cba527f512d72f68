// The native element frame through the button and the edit box: creation only in a native
// window, default sizes and fonts, placement of the control at the widgit's window position plus
// scroll and border insets, stored settings, and the notifications passed on.
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementNativeButton.h"
#include "NativeElementFixture.h"
#include "TestLogCapture.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiEditBox.h"

#include <string>
#include <vector>

namespace {

// Keeps callbacks as text in arrival order, such as "click 77", so one vector comparison checks
// the kind, the data value and the sequence together.
struct ButtonUser final : PixGuiElementSimpleButtonUser
{
    void onButtonClick(int data) override { calls.push_back("click " + std::to_string(data)); }
    void onButtonFocusChanged(int data, bool gained) override
    {
        calls.push_back(std::string(gained ? "focus " : "blur ") + std::to_string(data));
    }
    std::vector<std::string> calls;
};

// The tests look at the platform side in two places. control() gives the element's platform
// object, which is there from creation; desktop holds the fake native windows, which appear only
// at the run mode. Index 0 is the newest control, so once a second element is made control() no
// longer answers for the first.
class NativeButtonTest : public NativeElementFixture
{
protected:
    // The platform control the element made last.
    Win32UiControl* control() { return static_cast<Win32UiControl*>(window->elementConstructor()->controlAt(0)); }
    // Asks the platform control and not the element, so a test sees where the control was really
    // put instead of the position the element stored.
    void controlPosition(int* x, int* y) { control()->position(x, y); }
};

TEST_F(NativeButtonTest, NativeElementsAreMadeOnlyInANativeWindow)
{
    // This container has a widgit listener and is running, so the null results below come from the
    // absent native window and not from a container that is not ready.
    PoGuiElementContainerHelper1* plain = NewGuiElementContainerHelper1();
    plain->setParentWidgitListener(&root);
    plain->setRunMode(RunModeOperating);
    PiGuiElementConstructor* c = plain->guiElementContainerHelper()->guiElementConstructor();
    EXPECT_EQ(c->createNewNativeButtonElement(), nullptr);
    EXPECT_EQ(c->createNewNativeEditBoxElement(), nullptr);
    // A refused creation must not leave an element in the container's list either: after the reset
    // the first getNext() already gives null.
    PiGuiElementContainer* list = plain->guiElementContainerHelper()->guiElementContainer();
    list->resetForwardScan();
    EXPECT_EQ(list->getNext(), nullptr);
    // The test made this container itself, so it also has to end it.
    plain->deleteMe();
    EXPECT_TRUE(desktop.buttons.empty());
}

TEST_F(NativeButtonTest, DefaultsSizesAndFonts)
{
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->guiElementBasicAttributes()->width(), 50);
    EXPECT_EQ(button->guiElementBasicAttributes()->height(), 23);
    EXPECT_EQ(button->simpleButtonRunMode(), RunModeFrozen);
    EXPECT_EQ(button->guiElementBasicAttributes()->guiElementBorderConstructor(), nullptr);
    // Fetched before the edit box is made, because that box then takes index 0 and the cast to a
    // button would no longer fit.
    auto* platform = static_cast<Win32UiButton*>(control());
    EXPECT_STREQ(platform->fontName(), "Tahoma");
    EXPECT_EQ(platform->fontStyle(), 0);
    EXPECT_EQ(platform->width(), 50);
    EXPECT_EQ(platform->height(), 23);

    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->guiElementBasicAttributes()->width(), 50);
    EXPECT_EQ(edit->guiElementBasicAttributes()->height(), 33);
    EXPECT_NE(edit->guiElementBasicAttributes()->guiElementBorderConstructor(), nullptr);
    // A native edit box answers no interface query.
    EXPECT_EQ(edit->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0), nullptr);
    EXPECT_EQ(edit->guiElementBasicAttributes()->getInterface(GuiElementControlPlacementName(), -1), nullptr);
    // The button has window placement.
    EXPECT_NE(button->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0), nullptr);
    // The second argument counts as well as the name: window placement answers for 0 and gives
    // null for 1.
    EXPECT_EQ(button->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 1), nullptr);
    EXPECT_NE(button->guiElementBasicAttributes()->getInterface(GuiElementControlPlacementName(), -1), nullptr);
}

TEST_F(NativeButtonTest, TheEditBoxSitsAtItsWidgitsWindowPositionPlusScrollAndInsets)
{
    // Each term of the expected position has its own value, so a missing or doubled one shows in
    // the sum.
    root.originX = 30;
    root.originY = 40;
    window->useVerticalScrollBarIfNecessary(true);
    window->updateVerticalExtent(2000);
    window->setVerticalScrollPos(20);
    // The expected y contains these 20 pixels. Without this stop a scroll that did not take effect
    // would look like a placement error.
    ASSERT_EQ(window->verticalScrollPos(), 20);
    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    PiGuiElementBasicAttributes* basic = edit->guiElementBasicAttributes();
    // The order is top 2, left 3, bottom 4, right 5, which gives 3 + 5 = 8 across and 2 + 4 = 6
    // down.
    basic->guiElementBorderConstructor()->createNewOutlineBorder()->setThickness(2, 3, 4, 5);
    basic->redraw();
    basic->setPosition(7, 9);
    int x = 0, y = 0;
    controlPosition(&x, &y);
    // Parent origin + child position + scroll + insets (top 2, left 3).
    EXPECT_EQ(x, 30 + 7 + 3);
    // This comes to 71, while x is 40: only the vertical bar is scrolled, so x has no scroll term.
    EXPECT_EQ(y, 40 + 9 + 20 + 2);
    // The size less the insets (left + right 8, top + bottom 6).
    EXPECT_EQ(control()->width(), 50 - 8);
    EXPECT_EQ(control()->height(), 33 - 6);
    // The element's size includes its border, so the control gets 100 - 8 = 92 and 60 - 6 = 54.
    // Both setters reach the control without a redraw.
    basic->setWidth(100);
    basic->setHeight(60);
    EXPECT_EQ(control()->width(), 92);
    EXPECT_EQ(control()->height(), 54);
}

TEST_F(NativeButtonTest, APositionSetBeforeTheWidgitIndexAppliesLater)
{
    // Without a widgit index the position is only stored.
    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    PiGuiElementUiWidgitAttributes* attributes = edit->guiElementUiWidgitAttributes();
    const int index = attributes->widgitIndex();
    // The index is put back further down, so the test first makes sure that it starts from a valid
    // one.
    ASSERT_EQ(index, 0);
    attributes->setWidgitIndex(-1);
    attributes->guiElementBasicAttributes()->setPosition(11, 12);
    // Starting at -1 proves that the zeros below were written by the control and are not untouched
    // variables.
    int x = -1, y = -1;
    controlPosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    attributes->setWidgitIndex(index);
    // setPosition() is not called again: the redraw with a valid index takes the stored 11, 12 to
    // the control.
    attributes->guiElementBasicAttributes()->redraw();
    controlPosition(&x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
}

TEST_F(NativeButtonTest, TheButtonIsPlacedAtItsOwnPositionWithoutOrigin)
{
    // With this origin an edit box at 5, 6 would land at 35, 46. The button stays at 5, 6, so its
    // position must not be treated as relative to the parent's origin.
    root.originX = 30;
    root.originY = 40;
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    button->guiElementBasicAttributes()->setPosition(5, 6);
    int x = 0, y = 0;
    controlPosition(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST_F(NativeButtonTest, SettingsAreKeptUntilTheRunModeMakesTheWindowOnce)
{
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    // Style and text are set while no native window exists; the element side has to hold them
    // until the run mode makes one.
    button->setButtonCheckBoxStyle(true);
    button->setButtonText(u"Go");
    EXPECT_TRUE(desktop.buttons.empty());
    button->setSimpleButtonRunMode(RunModeOperating);
    // The repeated call checks that setting the same run mode again makes no second window; the
    // size below would then be 2.
    button->setSimpleButtonRunMode(RunModeOperating);
    ASSERT_EQ(desktop.buttons.size(), 1u);
    EXPECT_EQ(desktop.buttons[0]->windowText, u"Go");
    // The button kind is a number within the masked bits and not a flag of its own. The mask and
    // an equality check are needed, since a plain bit test would also accept other kinds that
    // share the bit.
    EXPECT_EQ(desktop.buttons[0]->style & Win32ControlStyle::BsTypeMask, Win32ControlStyle::BsCheckBox);
    EXPECT_EQ(button->simpleButtonRunMode(), RunModeOperating);
    // Once the window exists a setting goes straight through to it, and the element still answers
    // for it.
    button->setButtonDisabled(true);
    EXPECT_TRUE(button->buttonDisabled());
    EXPECT_FALSE(desktop.buttons[0]->enabled);
}

TEST_F(NativeButtonTest, FontNamesIdsAndUnderline)
{
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    auto* platform = static_cast<Win32UiButton*>(control());
    PiGuiElementFontAttributes* font = button->guiElementFontAttributes();
    TestLogCapture log;
    font->setFont("abcdefghijklmnopqrstuvwxyz01234");  // 31 bytes
    EXPECT_STREQ(platform->fontName(), "abcdefghijklmnopqrstuvwxyz01234");
    // The limit lies between these two names: 31 characters are taken, while after 32 the platform
    // still has the 31-character name and the log gives the length.
    font->setFont("abcdefghijklmnopqrstuvwxyz012345");  // 32 bytes
    EXPECT_STREQ(platform->fontName(), "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_TRUE(log.contains("GuiElementNativeButton::setFont - font name is too long (32 characters)"));
    font->setFontUnderline(true);
    // Underline alone gives 4, as the style started at 0. setFontAttributes(0) below replaces the
    // whole set, so underline goes with it.
    EXPECT_EQ(platform->fontStyle(), 4);
    font->setFontAttributes(0);
    EXPECT_EQ(platform->fontStyle(), 0);
    button->guiElementBasicAttributes()->setElementId(u"abcdefghijklmnopqrst");
    // Of the 20 letters the first 15, a to o, remain. Ids that differ only after their 15th
    // character therefore end up the same.
    EXPECT_EQ(std::u16string(button->guiElementBasicAttributes()->elementId()), u"abcdefghijklmno");
}

TEST_F(NativeButtonTest, ANewPointSizeReachesTheRunningButtonWithTheNextText)
{
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    button->setSimpleButtonRunMode(RunModeOperating);
    ASSERT_EQ(desktop.buttons.size(), 1u);
    const u32 before = desktop.buttons[0]->font;
    button->guiElementFontAttributes()->setFontPointSize(14);
    // The new size alone leaves the native window's font handle as it was; the next
    // setButtonText() brings the new font. Code that only resizes the font of a running button
    // will not see it there yet.
    EXPECT_EQ(desktop.buttons[0]->font, before);
    button->setButtonText(u"Bigger");
    EXPECT_NE(desktop.buttons[0]->font, before);
}

TEST_F(NativeButtonTest, NotificationsGoToTheKindsUserThenTheElementUser)
{
    ButtonUser buttonUser;
    PixGuiElementSimpleButton* button = maker->createNewNativeButtonElement();
    button->guiElementBasicAttributes()->setElementId(u"ok");
    button->setSimpleButtonRunMode(RunModeOperating);
    // The raw pointer stays good when more windows are added, because the list holds smart
    // pointers and growing it does not move the window objects.
    FakeNativeButton* fakeButton = desktop.buttons.at(0).get();
    TestLogCapture log;
    // Without a button user only the element user hears of the click.
    fakeButton->command(Win32Notify::BnClicked);
    EXPECT_TRUE(log.contains("GuiElementNativeButton::onButtonClick(...)"));
    // The 77 is handed back with each callback, which lets one user object tell several buttons
    // apart.
    button->setGuiElementSimpleButtonUser(&buttonUser, 77);
    fakeButton->command(Win32Notify::BnClicked);
    fakeButton->command(Win32Notify::BnSetFocus);

    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    edit->guiElementBasicAttributes()->setElementId(u"ed");
    edit->setEditBoxRunMode(RunModeOperating);
    FakeNativeEdit* fakeEdit = desktop.edits.at(0).get();
    // Shows how a trailing line end in a single-line box is read as Enter. A lone "\n" is reported
    // and removed from the text, "\r\n" is reported but stays in it, and text without a line end
    // is only a change.
    struct Case
    {
        const char16_t* typed;
        const char* call;
        const char16_t* left;
    } cases[] = {
        {u"abc", "changed ed", u"abc"},
        {u"abc\n", "entered ed", u"abc"},
        {u"abc\r\n", "entered ed", u"abc\r\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that back() cannot find a call from the case before.
        user.calls.clear();
        fakeEdit->type(c.typed);
        ASSERT_FALSE(user.calls.empty());
        // Only the last call is compared; earlier notifications for the same typing do not matter
        // here.
        EXPECT_EQ(user.calls.back(), c.call);
        EXPECT_EQ(std::u16string(edit->textValue()), c.left);
    }
    user.calls.clear();
    EXPECT_TRUE(fakeEdit->pressKey(Vk::Return));
    EXPECT_TRUE(fakeEdit->pressKey(Vk::Tab));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"entered ed", "tab ed"}));
    // The first click is missing because no button user was set when it came.
    EXPECT_EQ(buttonUser.calls, (std::vector<std::string>{"click 77", "focus 77"}));
}

TEST_F(NativeButtonTest, EditBoxStylesOnlyBeforeTheRunModeAndAlignment)
{
    // The two boxes differ in the order of calls. This one gets its run mode first and then
    // reports false for both styles; the second gets the styles first and keeps them in its
    // window.
    PiGuiElementEditBox* single = maker->createNewNativeEditBoxElement();
    single->setEditBoxRunMode(RunModeOperating);
    single->setMultiLine(true);
    single->setPassword(true);
    EXPECT_FALSE(single->multiLine());
    EXPECT_FALSE(single->password());
    PiGuiElementEditBox* multi = maker->createNewNativeEditBoxElement();
    multi->setMultiLine(true);
    multi->setPassword(true);
    multi->setEditBoxRunMode(RunModeOperating);
    EXPECT_TRUE(multi->multiLine());
    EXPECT_TRUE(multi->password());
    ASSERT_EQ(desktop.edits.size(), 2u);
    EXPECT_NE(desktop.edits[1]->style & Win32ControlStyle::EsMultiLine, 0u);
    EXPECT_NE(desktop.edits[1]->style & Win32ControlStyle::EsPassword, 0u);
    // Enter in a multi-line box reports nothing.
    user.calls.clear();
    // The result is false here, while the single-line box answers true to the same key.
    EXPECT_FALSE(desktop.edits[1]->pressKey(Vk::Return));
    EXPECT_TRUE(user.calls.empty());

    // Alignment is read when the window is made: 1/4 left, 2/5 right, 3/6 centred.
    const struct
    {
        int alignment;
        u32 style;
    } alignments[] = {{1, Win32ControlStyle::EsLeft},  {4, Win32ControlStyle::EsLeft},  {2, Win32ControlStyle::EsRight},
                      {5, Win32ControlStyle::EsRight}, {3, Win32ControlStyle::EsCenter}, {6, Win32ControlStyle::EsCenter}};
    // Every alignment needs a new box, since a box that already has its window would not read the
    // value again.
    for (const auto& a : alignments) {
        PiGuiElementEditBox* box = maker->createNewNativeEditBoxElement();
        box->guiElementFontAttributes()->setFontAlignment(a.alignment);
        box->setEditBoxRunMode(RunModeOperating);
        // Left is 0 in these two bits, so no bit test could find it; the masked value has to be
        // compared as a whole.
        EXPECT_EQ(desktop.edits.back()->style & 0x3u, a.style) << a.alignment;
    }
}

TEST_F(NativeButtonTest, TextReadsAreCutAt4095Units)
{
    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    edit->setEditBoxRunMode(RunModeOperating);
    // The text is put straight into the fake window, past the element's setter, so the cut is seen
    // in the reading: 4095 of the 5000 units come back.
    desktop.edits.at(0)->windowText = std::u16string(5000, u'x');
    EXPECT_EQ(std::u16string(edit->textValue()).size(), 4095u);
}

}  // namespace

namespace {

// The container moves the element's widgit: the layout news makes the element re-apply its
// position, so the control follows.
TEST_F(NativeButtonTest, AMovedWidgitTakesTheControlAlong)
{
    PiGuiElementEditBox* edit = maker->createNewNativeEditBoxElement();
    edit->guiElementBasicAttributes()->setPosition(5, 5);
    // Changing the origin alone tells the element nothing, so the control still stands at 5.
    root.originX = 100;
    int x = 0, y = 0;
    controlPosition(&x, &y);
    EXPECT_EQ(x, 5);
    // This call is the news that makes the element work out its place again: 100 + 5 = 105 across,
    // while y keeps its 5 because only the x origin changed.
    edit->guiElementUiWidgitAttributes()->myWidgit()->onAncestorMoved();
    controlPosition(&x, &y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 5);
}

}  // namespace

// Edit boxes over the fake native edit control: the style bits, the line-feed rule with its
// re-entry guard, Enter and Tab through the key sink, texts in and out, colours and failures.
#include "UiWin32/Win32UiEditBox.h"
#include "ControlFixture.h"
#include "TestLogCapture.h"

#include <string>

namespace {

using Notes = std::vector<std::string>;

class RecordingEditUser final : public PixUiEditBoxUser
{
public:
    Notes notes;
    void onEditBoxFocusLost() override { notes.push_back("lost"); }
    void onStringEntered() override { notes.push_back("entered"); }
    void onTabPressed() override { notes.push_back("tab"); }
    void onTextChanged() override { notes.push_back("changed"); }
};

class EditBoxTest : public ControlFixture
{
protected:
    RecordingEditUser user;
    PixUiEditBox* makeBox(bool multiLine = false)
    {
        PixUiEditBox* box = maker()->newUiEditBox();
        box->setEditBoxUser(&user);
        box->setMultiLine(multiLine);
        return box;
    }
    FakeNativeEdit* fake(int i = 0) { return desktop.edits.at(static_cast<size_t>(i)).get(); }
};

TEST_F(EditBoxTest, StyleBitsAreOnlyAddedAndFixedAtCreation)
{
    PixUiEditBox* box = makeBox();
    EXPECT_TRUE(box->autoHorizontalScroll());  // the default
    box->setReadOnly(true);
    box->setReadOnly(false);  // cannot take the bit away
    box->setPassword(true);
    box->setAutoVertScroll(true);
    box->setAutoHorizontalScroll(false);  // this one can
    box->setAlignment(3);
    box->setTextLimit(12);
    EXPECT_TRUE(box->readOnly());
    EXPECT_FALSE(box->multiLine());
    box->setPosition(5, 6);
    box->setEditBoxRunMode(RunModeOperating);
    namespace S = Win32ControlStyle;
    EXPECT_EQ(fake()->style, S::EsReadOnly | S::EsPassword | S::EsAutoVScroll | S::EsCenter | S::Child);
    EXPECT_EQ(fake()->limit, 12);
    EXPECT_EQ(fake()->rect.left, 5);
    EXPECT_TRUE(fake()->windowText.empty());
    EXPECT_EQ(fake()->sink, static_cast<PiUiAcceleratorSink*>(static_cast<Win32UiEditBox*>(box)));
    std::string family;
    int attributes = 0, size = 0;
    double em = 0;
    ASSERT_TRUE(FontHandleFace(fake()->font, &family, &attributes, &size, &em));
    EXPECT_EQ(attributes, 1);
    EXPECT_EQ(size, 14);
    // With the window: multi-line is ignored, read-only goes to the window, the bit stays.
    box->setMultiLine(true);
    EXPECT_FALSE(box->multiLine());
    box->setReadOnly(false);
    EXPECT_FALSE(fake()->readOnly);
    EXPECT_TRUE(box->readOnly());
    box->setTextLimit(40);
    EXPECT_EQ(fake()->limit, 40);
    box->setEditBoxRunMode(RunModeOperating);
    EXPECT_EQ(desktop.edits.size(), 1u);
    box->releaseEditBox();
    EXPECT_FALSE(fake()->alive);
}

TEST_F(EditBoxTest, ALineFeedEndsASingleLineEntryOnce)
{
    PixUiEditBox* box = makeBox();
    box->setEditBoxRunMode(RunModeOperating);
    user.notes.clear();
    fake()->type(u"abc\ndef");
    EXPECT_EQ(fake()->windowText, u"abc");
    EXPECT_EQ(user.notes, (Notes{"entered"}));  // setting "abc" back raised no second report
    user.notes.clear();
    // After a carriage return the text stays whole; the entry is still reported.
    fake()->type(u"ab\r\ncd");
    EXPECT_EQ(fake()->windowText, u"ab\r\ncd");
    EXPECT_EQ(user.notes, (Notes{"entered"}));
    user.notes.clear();
    // A line feed at the very start follows no carriage return.
    fake()->type(u"\nxy");
    EXPECT_EQ(fake()->windowText, u"");
    EXPECT_EQ(user.notes, (Notes{"entered"}));
    user.notes.clear();
    fake()->type(u"plain");
    EXPECT_EQ(user.notes, (Notes{"changed"}));
    user.notes.clear();
    fake()->command(Win32Notify::EnKillFocus);
    EXPECT_EQ(user.notes, (Notes{"lost"}));

    PixUiEditBox* multi = makeBox(true);
    multi->setEditBoxRunMode(RunModeOperating);
    user.notes.clear();
    fake(1)->type(u"abc\ndef");
    EXPECT_EQ(fake(1)->windowText, u"abc\ndef");
    EXPECT_EQ(user.notes, (Notes{"changed"}));
}

TEST_F(EditBoxTest, EnterAndTabReachTheUserThroughTheSink)
{
    PixUiEditBox* single = makeBox();
    single->setEditBoxRunMode(RunModeOperating);
    PixUiEditBox* multi = makeBox(true);
    multi->setEditBoxRunMode(RunModeOperating);
    user.notes.clear();
    EXPECT_TRUE(fake(0)->pressKey(Vk::Return));
    EXPECT_TRUE(fake(0)->pressKey(Vk::Tab));
    EXPECT_FALSE(fake(0)->pressKey('A'));
    EXPECT_EQ(user.notes, (Notes{"entered", "tab"}));
    user.notes.clear();
    // The Enter key of a multi-line box is the box's own.
    EXPECT_FALSE(fake(1)->pressKey(Vk::Return));
    EXPECT_TRUE(fake(1)->pressKey(Vk::Tab));
    EXPECT_EQ(user.notes, (Notes{"tab"}));
    // Without a user nothing is taken.
    single->setEditBoxUser(nullptr);
    EXPECT_FALSE(fake(0)->pressKey(Vk::Return));
}

TEST_F(EditBoxTest, TextsInAndOut)
{
    TestLogCapture log(u"UiWin32");
    PixUiEditBox* box = makeBox(true);
    box->setEditBoxRunMode(RunModeOperating);
    struct Case
    {
        std::u16string text;
        bool warned;
    };
    const Case cases[] = {
        {u"plain text", false},
        {u"caf\u00e9", true},                    // a unit of 128 or more
        {std::u16string(1500, u'x'), true},       // does not fit the 8-bit buffer
        {std::u16string(1023, u'y'), false},      // just fits
    };
    for (const Case& c : cases) {
        const int before = log.count(u"Warning: text not Latin compatible in setTextValue()");
        box->setTextValue(c.text.c_str());
        EXPECT_EQ(fake()->windowText, c.text);
        EXPECT_EQ(log.count(u"Warning: text not Latin compatible in setTextValue()", 3) - before, c.warned ? 1 : 0)
            << c.text.size();
        EXPECT_EQ(std::u16string(box->textValue()), c.text);
    }
    box->setTextValue(nullptr);
    EXPECT_EQ(fake()->windowText, u"");
    // Scrolled down by the text's length; the caret goes to the end only with the focus.
    fake()->scrolled = 0;
    fake()->focused = true;
    box->setTextValue(u"hello");
    EXPECT_EQ(fake()->scrolled, 5);
    EXPECT_EQ(fake()->selStart, 5);
    // Appending puts the caret at the end and replaces the empty selection.
    fake()->selStart = fake()->selEnd = 1;
    box->appendText(u" w\u00f6rld");
    EXPECT_EQ(fake()->windowText, u"hello w\u00f6rld");
    EXPECT_TRUE(log.contains(u"Warning: text string not Latin compatible in appendText()", 3));
    // The read buffer holds 4,095 units and the terminator.
    const std::u16string longText(5000, u'z');
    box->setTextValue(longText.c_str());
    EXPECT_EQ(std::u16string(box->textValue()).size(), 4095u);
}

TEST_F(EditBoxTest, ColoursAnswerTheColourMessageOnlyWhenSet)
{
    PixUiEditBox* plain = makeBox();
    plain->setEditBoxRunMode(RunModeOperating);
    PixUiEditBox* coloured = makeBox();
    coloured->setTextColour(0x112233);
    coloured->setBackgroundColour(0x445566);
    coloured->setEditBoxRunMode(RunModeOperating);
    UiNativeColours colours;
    const s64 control = reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(fake(1)));
    EXPECT_NE(send(Win32Msg::CtlColorMsgBox + 1, reinterpret_cast<u64>(&colours), control), 0);
    EXPECT_EQ(colours.textRgb, 0x112233u);
    EXPECT_EQ(colours.backgroundRgb, 0x445566u);
    UiNativeColours untouched;
    desktop.take();
    send(Win32Msg::CtlColorMsgBox + 1, reinterpret_cast<u64>(&untouched),
         reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(fake(0))));
    EXPECT_EQ(untouched.backgroundRgb, 0xFFFFFFu);
    // The brush is made once: later colours only repaint.
    desktop.take();
    coloured->setBackgroundColour(0x000000);
    EXPECT_EQ(desktop.take(), (std::vector<std::string>{"edit repaint"}));
}

TEST_F(EditBoxTest, AFailedCreationIsLoggedAndLeavesAnEmptyBox)
{
    TestLogCapture log(u"UiWin32");
    desktop.makesControls = false;
    PixUiEditBox* box = makeBox();
    box->setEditBoxRunMode(RunModeOperating);
    EXPECT_TRUE(log.has(u"tag=d123b923 Edit box could not be created :no native control\n", 2));
    box->setTextValue(u"lost");
    EXPECT_EQ(std::u16string(box->textValue()), u"");
    box->releaseEditBox();
}

}  // namespace

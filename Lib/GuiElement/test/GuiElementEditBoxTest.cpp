// The edit box element: starting empties the text, the inert settings, strings entered with Enter
// and Tab, control characters passed on, the beep when full and the background colours.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "NullSoundManager3.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(const WChar* t) { return t != nullptr ? std::u16string(t) : u"(null)"; }

int g_beeps = 0;
void CountBeep() { ++g_beeps; }

struct EnteredUser final : PiGuiElementUser
{
    void onElementStringEntered(const WChar* id, const WChar* text, PiGuiElementContainer*) override
    {
        calls.push_back(Text(id) + u"=" + Text(text));
    }
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar*, PiGuiElementContainer*) override { calls.push_back(u"left"); }
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override {}
    std::vector<std::u16string> calls;
};

// Records the typing sounds as "<character code>@<volume>".
struct RecordingSounds final : NullSoundManager3, PixTypingSoundPlayer
{
    PixTypingSoundPlayer* typingSoundPlayer() override { return this; }
    void playTypingSound(s8 character, float volume) override
    {
        played.push_back(std::to_string(character) + "@" + std::to_string(volume).substr(0, 3));
    }
    std::vector<std::string> played;
};

class EditBoxElement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_beeps = 0;
        previousBeep = GuiElementSetEditBoxBeep(CountBeep);
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGuiElementUser(&user);
        helper->setEventQueue(vq.queue());
        helper->setSoundManager3(&sounds);
        helper->setRunMode(RunModeOperating);
        box = helper->guiElementContainerHelper()->guiElementConstructor()->createNewEditBoxElement();
        ASSERT_NE(box, nullptr);
        box->guiElementBasicAttributes()->setWidth(40);
        box->guiElementBasicAttributes()->setHeight(12);
        box->guiElementBasicAttributes()->setUiFocus(true);
    }
    void TearDown() override
    {
        helper->deleteMe();
        vq.advance(1);  // the edit widgit goes with its last caret event
        GuiElementSetEditBoxBeep(previousBeep);
    }
    void type(WChar c, u32 flags = 0)
    {
        UiEvent e = UiEventBuilder::withFlags(UiEventBuilder::character(c), flags);
        box->myUiEventSink()->onUiEvent(e);
    }

    GridFontModule grid;
    VirtualQueue vq;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    EnteredUser user;
    RecordingSounds sounds;
    GuiElementBeep previousBeep = nullptr;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementEditBox* box = nullptr;
};

TEST_F(EditBoxElement, StartingEmptiesTheText)
{
    EXPECT_EQ(Text(box->textValue()), u"");
    PoGuiElementEditBox1* setup = NewGuiElementEditBox1();
    setup->guiElementEditBox()->setTextValue(u"lost");
    setup->setRunMode(RunModeOperating);
    EXPECT_EQ(Text(setup->guiElementEditBox()->textValue()), u"");
    setup->guiElementEditBox()->setTextValue(nullptr);
    EXPECT_EQ(Text(setup->guiElementEditBox()->textValue()), u"");
    setup->deleteMe();
    vq.advance(1);
}

TEST_F(EditBoxElement, TheInertSettingsChangeNothing)
{
    box->setReadOnly(true);
    box->setMultiLine(false);
    box->setTextLimit(2);
    box->setAutoVertScroll(false);
    box->setAutoHorizontalScroll(false);
    box->setPassword(true);
    box->appendText(u"zzz");
    EXPECT_FALSE(box->readOnly());
    EXPECT_TRUE(box->multiLine());
    EXPECT_EQ(box->textLimit(), 0);
    EXPECT_TRUE(box->autoVertScroll());
    EXPECT_TRUE(box->autoHorizontalScroll());
    EXPECT_FALSE(box->password());
    for (WChar c : std::u16string(u"abcd"))
        type(c);
    EXPECT_EQ(Text(box->textValue()), u"abcd");
    EXPECT_EQ(box->editBoxRunMode(), RunModeFrozen);
    box->setEditBoxRunMode(RunModeOperating);
    EXPECT_EQ(box->editBoxRunMode(), RunModeOperating);
    EXPECT_EQ(Text(box->textValue()), u"abcd");
}

TEST_F(EditBoxElement, EnterAndTabTellTheUserAndKeepTheText)
{
    TestLogCapture log;
    for (WChar c : std::u16string(u"hi"))
        type(c);
    type(13);
    type(9);
    EXPECT_EQ(user.calls, (std::vector<std::u16string>{u"___id0=hi", u"___id0=hi"}));
    EXPECT_EQ(Text(box->textValue()), u"hi");
    EXPECT_EQ(log.count(u"String entered: hi\n", 4), 2);
}

TEST_F(EditBoxElement, ControlCharactersAreNotTyped)
{
    type(u'a');
    focus.calls.clear();
    type(u'b', UiModifierFlagsControl);
    type(u'c', UiModifierFlagsExtended);
    EXPECT_EQ(Text(box->textValue()), u"a");
    EXPECT_EQ(focus.calls.size(), 2u);  // passed on
    // Every character plays its typing sound, typed or not; keys play none.
    UiEvent key = UiEventBuilder::key(65);
    box->myUiEventSink()->onUiEvent(key);
    type(0xE9);  // a unit above 127 goes as a negative byte
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"97@1.0", "98@1.0", "99@1.0", "-23@1.0"}));
}

TEST_F(EditBoxElement, BeepsWhenFull)
{
    box->setTextValue(std::u16string(1023, u'x').c_str());
    EXPECT_EQ(g_beeps, 0);
    type(u'y');
    EXPECT_EQ(g_beeps, 1);
    EXPECT_EQ(Text(box->textValue()).size(), 1023u);
}

TEST_F(EditBoxElement, BackgroundWhileEditedAndIdle)
{
    RasterMap m(GraFormatRgba);
    m.rgb('g', 0xC0C0C0).rgb('y', 0xFFFFC7).rgb('.', 0x123456);
    PiWidgit* edit = box->guiElementUiWidgitAttributes()->myWidgit()->child(0);
    ASSERT_NE(edit, nullptr);
    for (bool focused : {true, false}) {
        box->guiElementBasicAttributes()->setUiFocus(focused);
        PoGraster* page = NewGraster(40, 12, GraFormatRgba, StringIdNull);
        m.fill(page->desc(), '.');
        WidgitRect clip{0, 0, 40, 12};
        edit->render(&page->desc(), &clip, 0);
        EXPECT_EQ(m.map(page->desc())[11][39], 'y') << focused;
        page->deleteMe();
    }
}

TEST_F(EditBoxElement, AcceptsKeyboardFocusAndSendsNoClicks)
{
    EXPECT_TRUE(box->guiElementUiWidgitAttributes()->acceptsKeyboardFocus());
    UiEvent e = UiEventBuilder::release(1, 1);
    box->myUiEventSink()->onUiEvent(e);
    EXPECT_TRUE(user.calls.empty());
}

}  // namespace

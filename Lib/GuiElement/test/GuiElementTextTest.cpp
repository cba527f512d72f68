// The text element and the font model it shares: layout under the grid font, design-mode typing,
// moving and resizing, clicks, font names, underline, XML keys and the stop that restores the
// defaults.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementText1.h"
#include "TestLogCapture.h"
#include "RecordingElementUser.h"
#include "TxmlSources/PoXmlElement.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(const WChar* t) { return t != nullptr ? std::u16string(t) : u"(null)"; }

using RecordingUser = RecordingElementUser;

// A text element made by a container helper, as a window makes it; the grid font gives 4 pixels a
// character and lines as high as the point size.
class TextElement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGuiElementUser(&user);
        helper->setRunMode(RunModeOperating);
        PoGraContainerWidgit* w = helper->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit();
        w->setWidth(400);
        w->setHeight(300);
        constructor = helper->guiElementContainerHelper()->guiElementConstructor();
        text = constructor->createNewTextElement();
        ASSERT_NE(text, nullptr);
        basic = text->guiElementBasicAttributes();
        font = text->guiElementFontAttributes();
    }
    void TearDown() override { helper->deleteMe(); }

    void send(UiEvent e) { text->guiElementUiWidgitAttributes()->myWidgit()->uiEventSink()->onUiEvent(e); }

    GridFontModule grid;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    RecordingUser user;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* constructor = nullptr;
    PiGuiElementText* text = nullptr;
    PiGuiElementBasicAttributes* basic = nullptr;
    PiGuiElementFontAttributes* font = nullptr;
};

TEST_F(TextElement, SizesItselfToItsTextThenWrapsOnceTheWidthIsFixed)
{
    EXPECT_EQ(text->runMode(), RunModeOperating);
    EXPECT_EQ(text->textValue(), nullptr);
    int w = -1, h = -1;
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 11);

    text->setTextValue(u"Hello");
    EXPECT_EQ(basic->width(), 20);
    EXPECT_EQ(basic->height(), 11);
    text->setTextValue(u"Hello there");  // 44 pixels wide: wraps at 20
    EXPECT_EQ(basic->width(), 20);
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 33);
    EXPECT_EQ(basic->width(), 20);

    basic->setWidth(0);
    EXPECT_EQ(basic->width(), 44);
    EXPECT_EQ(basic->height(), 11);  // a height once taken is kept

    text->setTextValue(u"");
    EXPECT_EQ(Text(text->textValue()), u"");

    basic->setWidth(0);
    text->setTextValue(u"abc");
    EXPECT_EQ(basic->width(), 12);
}

TEST_F(TextElement, BorderInsetsNarrowTheLayout)
{
    text->guiElementBasicAttributes()->guiElementBorderConstructor()->createNewOutlineBorder()->setThickness(1, 2, 3,
                                                                                                             4);
    basic->setWidth(30);  // 24 inside: six characters a line
    text->setTextValue(u"abcdefghij");
    int w = 0, h = 0;
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 22);
}

TEST_F(TextElement, DesignModeTypingEditsTheText)
{
    text->guiElementUiWidgitAttributes()->setResizable(true);
    for (WChar c : std::u16string(u"ab\bc\t"))
        send(UiEventBuilder::character(c));
    EXPECT_EQ(Text(text->textValue()), u"ac");
    EXPECT_EQ(basic->width(), 4);  // sized by the first character, then kept
    send(UiEventBuilder::character(13));
    EXPECT_EQ(Text(text->textValue()), u"ac\r");
    // Outside design mode characters are not typed.
    text->guiElementUiWidgitAttributes()->setResizable(false);
    send(UiEventBuilder::character(u'x'));
    EXPECT_EQ(Text(text->textValue()), u"ac\r");
}

TEST_F(TextElement, ClicksInNormalAndDesignMode)
{
    text->setTextValue(u"Hello");
    struct Case
    {
        const char* what;
        bool design;
        UiEvent event;
        std::vector<std::string> expected;
    } cases[] = {
        {"release", false, UiEventBuilder::release(5, 5), {"left ___id0"}},
        {"double", false, UiEventBuilder::doubleClick(5, 5), {"double ___id0"}},
        {"right up", false, UiEventBuilder::release(5, 5, true), {"right ___id0"}},
        {"press", false, UiEventBuilder::press(5, 5), {}},
        {"press in design mode", true, UiEventBuilder::press(5, 5), {}},
        {"release in design mode ends the move", true, UiEventBuilder::release(5, 5), {}},
        {"double in design mode", true, UiEventBuilder::doubleClick(5, 5), {"double ___id0"}},
        {"right up in design mode", true, UiEventBuilder::release(5, 5, true), {"right ___id0"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        text->guiElementUiWidgitAttributes()->setResizable(c.design);
        user.calls.clear();
        send(c.event);
        EXPECT_EQ(user.calls, c.expected);
    }
    // A press outside the element goes to the distributor's pass-on sink in design mode.
    focus.calls.clear();
    send(UiEventBuilder::press(100, 100));
    EXPECT_EQ(focus.calls, (std::vector<std::string>{"passOn(7)"}));
}

TEST_F(TextElement, DesignModeMovesAndResizesWithAFloorOfFive)
{
    text->setTextValue(u"Hello");
    basic->setWidth(40);
    basic->setHeight(20);
    text->guiElementUiWidgitAttributes()->setResizable(true);
    send(UiEventBuilder::press(3, 4));
    EXPECT_EQ(focus.mouseFocus() != nullptr, true);
    send(UiEventBuilder::move(13, 9));
    send(UiEventBuilder::release(13, 9));
    int x = -1, y = -1;
    helper->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit()->widgit()->childPosition(0, &x,
                                                                                                             &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);

    // The resize box sits 8 pixels inside the bottom-right corner.
    send(UiEventBuilder::press(10 + 36, 5 + 16));
    send(UiEventBuilder::move(10 - 1000, 5 - 1000));
    send(UiEventBuilder::release(10 - 1000, 5 - 1000));
    EXPECT_EQ(basic->width(), 5);
    EXPECT_EQ(basic->height(), 5);

    // Losing the focus stops the box: it leaves the element's widgit.
    PiWidgit* own = text->guiElementUiWidgitAttributes()->myWidgit();
    EXPECT_EQ(own->numChildren(), 1);
    focus.setMouseFocus(nullptr);
    EXPECT_EQ(own->numChildren(), 0);
}

TEST_F(TextElement, FontNamesAndTheirLimits)
{
    TestLogCapture log;
    font->setFont("abcdefghijklmnopqrstuvwxyz01234");  // 31 bytes
    EXPECT_FALSE(log.contains(u"too long"));
    font->setFont("abcdefghijklmnopqrstuvwxyz012345");  // 32 bytes
    EXPECT_TRUE(log.contains(u"GuiElementText1::setFont - font name is too long (32 characters)", 4));
    font->fixmeSetFont(u"0123456789012345678901234567890123456789");
    EXPECT_EQ(log.count(u"too long"), 1);

    char narrow[GuiElementFontNameCapacity];
    GuiElementNarrowFontName(u"0123456789012345678901234567890123456789", narrow);
    EXPECT_STREQ(narrow, "0123456789012345678901234567890");
    GuiElementNarrowFontName(u"Caf\u00e9 \u4e2d", narrow);
    EXPECT_STREQ(narrow, "Caf\xe9 ?");
}

TEST(GuiElementFont, UnderlineKeepsTheOtherBits)
{
    EXPECT_EQ(GuiElementUnderlined(3, true), 7);
    EXPECT_EQ(GuiElementUnderlined(7, false), 3);
    EXPECT_EQ(GuiElementUnderlined(3, false), 3);
}

TEST(GuiElementFont, NamesRefusedPerClass)
{
    TestLogCapture log;
    LogFacilityHandle facility(u"Gui");
    GuiElementFontFields fields;
    const WChar* classes[] = {u"GuiElementText1", u"GuiElementTimer1", u"GuiElementButton1", u"GuiElementEditBox1"};
    for (const WChar* c : classes) {
        EXPECT_FALSE(GuiElementStoreFontName(fields, "abcdefghijklmnopqrstuvwxyz012345", facility, c));
        EXPECT_TRUE(log.contains(std::u16string(c) + u"::setFont - font name is too long (32 characters)\n", 4));
    }
    EXPECT_STREQ(fields.name, "Tahoma");
}

// Records what the XML keys set.
struct RecordingFont final : PiGuiElementFontAttributes
{
    void setFont(const char* name) override { calls.push_back(std::string("Font ") + name); }
    void fixmeSetFont(const WChar*) override { calls.push_back("fixme"); }
    void setFontAttributes(int v) override { calls.push_back("Attributes " + std::to_string(v)); }
    void setFontPointSize(int v) override { calls.push_back("PointSize " + std::to_string(v)); }
    void setFontAlignment(int v) override { calls.push_back("Alignment " + std::to_string(v)); }
    void setFontColor(int v) override { calls.push_back("Color " + std::to_string(v)); }
    void setFontBackgroundColor(int v) override { calls.push_back("Back " + std::to_string(v)); }
    void setFontTransparentColor(int) override {}
    void setFontUseAntiAliasStrings(bool) override {}
    void setFontUnderline(bool) override {}
    void setFontStringOffset(int, int) override {}
    std::vector<std::string> calls;
};

TEST(GuiElementFont, XmlKeysAreCaseSensitiveAndBackColorIsTheButtons)
{
    PoXmlElement* root = NewXmlElement();
    NewXmlElement(root, u"FontColor", u"%d", 255);
    NewXmlElement(root, u"font", u"%s", u"Arial");
    NewXmlElement(root, u"Font", u"%s", u"Arial");
    NewXmlElement(root, u"Font", u"%s", u"");
    NewXmlElement(root, u"FontAttributes", u"%d", 3);
    NewXmlElement(root, u"FontPointSize", u"%d", 14);
    NewXmlElement(root, u"FontAlignment", u"%d", 6);
    NewXmlElement(root, u"BackColor", u"%d", 16);
    NewXmlElement(root, u"Other", u"%d", 1);
    RecordingFont plain, button;
    GuiElementApplyFontXml(root, &plain, false);
    GuiElementApplyFontXml(root, &button, true);
    GuiElementApplyFontXml(nullptr, &plain, false);
    const std::vector<std::string> common = {"Color 255", "Font Arial", "Attributes 3", "PointSize 14", "Alignment 6"};
    EXPECT_EQ(plain.calls, common);
    std::vector<std::string> withBack = common;
    withBack.push_back("Back 16");
    EXPECT_EQ(button.calls, withBack);
    root->deleteMe();
}

TEST(GuiElementFont, FormattedBufferIsTextCapacityPlusTwentyAndNeverShrinks)
{
    GridFontModule grid;
    GuiElementFontFields fields;
    GuiElementTextBuffers buffers;
    int w = 0, h = 0;
    EXPECT_FALSE(buffers.layout(fields, 1, 100, &w, &h));
    EXPECT_EQ(buffers.formattedCapacity(), 20);
    buffers.setText(u"0123456789012345678901234567890123456789");
    EXPECT_EQ(buffers.textCapacity(), 41);
    EXPECT_TRUE(buffers.layout(fields, 1, 1000, &w, &h));
    EXPECT_EQ(buffers.formattedCapacity(), 61);
    EXPECT_EQ(w, 160);
    buffers.setText(u"ab");
    EXPECT_EQ(buffers.textCapacity(), 41);  // reused
    buffers.layout(fields, 1, 1000, &w, &h);
    EXPECT_EQ(buffers.formattedCapacity(), 61);
    EXPECT_EQ(Text(buffers.formatted()), u"ab");

    // Widths of 0 or less lay out one character a line.
    EXPECT_TRUE(buffers.layout(fields, 1, -5, &w, &h));
    EXPECT_EQ(Text(buffers.formatted()), u"a\nb");

    // Typing grows the buffer 20 at a time (19 the first time).
    GuiElementTextBuffers typed;
    typed.append(u'x');
    EXPECT_EQ(typed.textCapacity(), 19);
    for (int i = 0; i < 17; ++i)
        typed.append(u'y');
    EXPECT_EQ(typed.textCapacity(), 19);
    typed.append(u'z');
    EXPECT_EQ(typed.textCapacity(), 39);
}

TEST_F(TextElement, StopRestoresTheDefaultFontAndDropsTheText)
{
    text->setTextValue(u"Hello");
    font->setFontPointSize(20);
    font->setFont("Arial");
    text->setRunMode(RunModeReboot);
    EXPECT_EQ(text->runMode(), RunModeReboot);
    EXPECT_EQ(text->textValue(), nullptr);
    int w = -1, h = -1;
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(h, 11);
    text->setRunMode(RunModeOperating);
    text->setTextValue(u"Hi");
    EXPECT_EQ(basic->height(), 11);
    EXPECT_EQ(basic->width(), 8);
}

TEST_F(TextElement, AnswersItsInterfaces)
{
    const StringId textName = InterfaceStringIdFromTypeInfo(typeid(PiGuiElementText));
    EXPECT_EQ(basic->getInterface(textName, 0), static_cast<void*>(text));
    EXPECT_EQ(basic->getInterface(textName, 1), nullptr);
    EXPECT_EQ(basic->getInterface(GuiElementEventSinkName(), 0),
              static_cast<void*>(text->guiElementUiWidgitAttributes()->myWidgit()->uiEventSink()));
    auto* tooltip = static_cast<PixTooltipGenerator*>(basic->getInterface(GuiElementTooltipGeneratorName(), -1));
    ASSERT_NE(tooltip, nullptr);
    basic->setTooltipText(u"tip");
    basic->setTooltipText(u"");
    double delay = 0;
    EXPECT_EQ(Text(tooltip->tooltipText(nullptr, nullptr, &delay, 0, 0)), u"tip");
    EXPECT_EQ(delay, 0.75);
}

}  // namespace

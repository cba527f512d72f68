// The button element: its generated images pixel by pixel, its size from the text, the order of
// its notifications, a user deleting it inside a click, the grey state, XML, the file-and-text
// image, the tooltip delays and design mode.
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElementTestAssets.h"
#include "RecordingElementUser.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

struct RecordingButtonUser final : PiGuiElementButtonUser
{
    void onButtonLeftClick(PiGuiElementButton*) override
    {
        calls.push_back("left");
        if (onLeft)
            onLeft();
    }
    void onButtonRightClick(PiGuiElementButton*) override { calls.push_back("right"); }
    void onButtonDoubleClick(PiGuiElementButton*) override { calls.push_back("double"); }
    void onButtonDown(PiGuiElementButton*, PiGuiElementContainer*, int v) override
    {
        calls.push_back("down " + std::to_string(v));
    }
    void onButtonUp(PiGuiElementButton*, PiGuiElementContainer*, int v) override
    {
        calls.push_back("up " + std::to_string(v));
    }
    void onButtonDrag(PiGuiElementButton*, int x, int y) override
    {
        calls.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> calls;
    std::function<void()> onLeft;
};


class ButtonElement : public ::testing::Test
{
protected:
    ButtonElement() : m(GraFormatRgba)
    {
        m.rgb('w', 0xFFFFFF).rgb('k', 0x000000).rgb('g', 0x808080).rgb('s', 0x404040).rgb('r', 0xFF0000);
        m.rgb('t', 0x706D70).rgb('c', 0xC4C4C4).rgb('b', 0x0000FF);
    }
    void SetUp() override
    {
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGuiElementUser(&elementUser);
        helper->setGraAssetManager(testAssets.assets());
        helper->setGrasterFormat(GraFormatRgba);
        helper->setRunMode(RunModeOperating);
        button = constructor()->createNewButtonElement();
        ASSERT_NE(button, nullptr);
        attributes = button->guiElementBasicAttributes();
    }
    void TearDown() override
    {
        helper->deleteMe();
    }
    PiGuiElementConstructor* constructor() { return helper->guiElementContainerHelper()->guiElementConstructor(); }
    PiWidgit* widgit() { return button->guiElementUiWidgitAttributes()->myWidgit(); }
    // The button as drawn in its current state.
    Rows drawn()
    {
        const int w = attributes->width(), h = attributes->height();
        PoGraster* page = NewGraster(w, h, GraFormatRgba, StringIdNull);
        GraFillRect(page->desc(), 0, 0, w, h, 0x0000FF);
        WidgitRect clip{0, 0, w, h};
        widgit()->render(&page->desc(), &clip, 0);
        Rows rows = m.map(page->desc());
        page->deleteMe();
        return rows;
    }
    void send(UiEvent e) { widgit()->uiEventSink()->onUiEvent(e); }
    // A small button: one grid cell of text ("O", 4 by 3) on grey, red text.
    void smallButton(bool antiAlias = false)
    {
        PiGuiElementFontAttributes* font = button->guiElementFontAttributes();
        font->setFontPointSize(3);
        font->setFontBackgroundColor(0x808080);
        font->setFontColor(0xFF0000);
        font->setFontUseAntiAliasStrings(antiAlias);
        button->setButtonText(u"O");
    }

    GridFontModule grid;
    RasterMap m;
    GuiElementTestAssets testAssets;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    RecordingElementUser elementUser;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementButton* button = nullptr;
    PiGuiElementBasicAttributes* attributes = nullptr;
};

// Up: white top and left, black bottom and right, a shade (background x 0.5) inside them; text at
// (4, 2). Down: black top and left, shade inside them, white bottom and right. Grey: the up bevel
// with the text in 0x706D70.
TEST_F(ButtonElement, UpDownAndGreyImagesPixelByPixel)
{
    smallButton();
    ASSERT_EQ(attributes->width(), 16);
    ASSERT_EQ(attributes->height(), 7);
    EXPECT_EQ(widgit()->state(), GuiElementButtonUp);
    EXPECT_EQ(drawn(), (Rows{"wwwwwwwwwwwwwwww",
                             "wgggggggggggggsk",
                             "wgggrrrgggggggsk",
                             "wgggrrrgggggggsk",
                             "wgggggggggggggsk",
                             "wssssssssssssssk",
                             "wkkkkkkkkkkkkkkk"}));
    button->setButtonDepressed(true);
    EXPECT_EQ(drawn(), (Rows{"kkkkkkkkkkkkkkkk",
                             "ksssssssssssssss",
                             "ksggrrrggggggggw",
                             "ksggrrrggggggggw",
                             "ksgggggggggggggw",
                             "ksgggggggggggggw",
                             "kswwwwwwwwwwwwww"}));
    button->setButtonUsability(1);
    EXPECT_EQ(drawn(), (Rows{"wwwwwwwwwwwwwwww",
                             "wgggggggggggggsk",
                             "wgggtttgggggggsk",
                             "wgggtttgggggggsk",
                             "wgggggggggggggsk",
                             "wssssssssssssssk",
                             "wkkkkkkkkkkkkkkk"}));
}

// Anti-aliased text moves one pixel right and down when pressed, and the grey image keeps the font
// colour.
TEST_F(ButtonElement, AntiAliasedTextIsPressedOnePixelAndGreyKeepsTheColour)
{
    smallButton(true);
    EXPECT_EQ(drawn()[2], "wgggrrrgggggggsk");
    button->setButtonDepressed(true);
    EXPECT_EQ(drawn()[2], "ksgggggggggggggw");
    EXPECT_EQ(drawn()[3], "ksgggrrrgggggggw");
    EXPECT_EQ(drawn()[4], "ksgggrrrgggggggw");
    button->setButtonUsability(1);
    EXPECT_EQ(drawn()[2], "wgggrrrgggggggsk");
}

// Size from the text (grid font: 4 pixels a character, as high as the point size) and the text's
// origin per alignment.
TEST_F(ButtonElement, SizeAndTextOriginFollowTheAlignment)
{
    struct Case
    {
        int alignment, presetWidth, width, height, textX, textY;
    } cases[] = {
        {1, 0, 8 + 12, 11 + 4, 4, 2},  // "OK": width + 12 by height + 4
        {3, 0, 8 + 14, 11 + 8, 4, 2},  // top centre: + 14 by + 8
        {6, 30, 30, 15, 11, 2},        // centred in a preset width
        {2, 30, 30, 15, 20, 2},        // top right: 2 from the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        button = constructor()->createNewButtonElement();
        attributes = button->guiElementBasicAttributes();
        button->guiElementFontAttributes()->setFontAlignment(c.alignment);
        button->guiElementFontAttributes()->setFontColor(0xFF0000);
        if (c.presetWidth != 0)
            attributes->setWidth(c.presetWidth);
        button->setButtonText(u"OK");
        EXPECT_EQ(attributes->width(), c.width);
        EXPECT_EQ(attributes->height(), c.height);
        const Rows rows = drawn();
        EXPECT_EQ(rows[c.textY][c.textX], 'r');
        EXPECT_NE(rows[c.textY][c.textX - 1], 'r');
        EXPECT_NE(rows[c.textY - 1][c.textX], 'r');
    }
}

TEST_F(ButtonElement, PressAndReleaseInsideTellDownLeftClickUpInOrder)
{
    smallButton();
    RecordingButtonUser user;
    button->setGuiElementButtonUser(&user);
    attributes->setElementId(u"ok");
    send(UiEventBuilder::press(3, 3));
    EXPECT_EQ(widgit()->state(), GuiElementButtonDown);
    ASSERT_NE(focus.mouseFocus(), nullptr);
    send(UiEventBuilder::move(5, 6));
    send(UiEventBuilder::release(3, 3));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"down 1", "drag 5,6", "left", "up 1"}));
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    EXPECT_EQ(widgit()->state(), GuiElementButtonUp);
    EXPECT_TRUE(elementUser.calls.empty());

    // Released outside: only the press is told, and the up image shows again.
    user.calls.clear();
    send(UiEventBuilder::press(3, 3));
    send(UiEventBuilder::release(40, 3));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"down 1"}));
    EXPECT_EQ(widgit()->state(), GuiElementButtonUp);

    // Without a button user the element user hears the clicks.
    button->setGuiElementButtonUser(nullptr);
    send(UiEventBuilder::press(3, 3));
    send(UiEventBuilder::release(3, 3));
    send(UiEventBuilder::doubleClick(3, 3));
    send(UiEventBuilder::press(3, 3));
    send(UiEventBuilder::release(3, 3, true));
    EXPECT_EQ(elementUser.calls, (std::vector<std::string>{"left ok", "double ok", "right ok"}));
    // Other event kinds go to the pass-on sink.
    focus.calls.clear();
    send(UiEventBuilder::key(65));
    EXPECT_EQ(focus.calls, (std::vector<std::string>{"passOn(" + std::to_string(UiEventTypeKeyDown) + ")"}));
}

// The user deletes the button inside the click: no release is told afterwards and nothing touches
// the freed button (the address sanitizer build checks the second part).
TEST_F(ButtonElement, AUserDeletingTheButtonInTheClickGetsNoUp)
{
    smallButton();
    RecordingButtonUser user;
    button->setGuiElementButtonUser(&user);
    attributes->setElementId(u"bye");
    PiGuiElementUiWidgitAttributes* element = button->guiElementUiWidgitAttributes();
    user.onLeft = [&] {
        constructor()->removeGuiElement(u"bye");
        element->deleteGuiElement();
    };
    PiUiEventSink* sink = widgit()->uiEventSink();
    UiEvent press = UiEventBuilder::press(3, 3);
    sink->onUiEvent(press);
    UiEvent release = UiEventBuilder::release(3, 3);
    sink->onUiEvent(release);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"down 1", "left"}));
    EXPECT_EQ(helper->guiElementContainerHelper()->guiElementContainer()->getButtonElement(u"bye"), nullptr);
}

TEST_F(ButtonElement, AnUnusableButtonShowsGreyAndIgnoresInput)
{
    smallButton();
    RecordingButtonUser user;
    button->setGuiElementButtonUser(&user);
    button->setButtonUsability(1);
    EXPECT_EQ(button->buttonUsability(), 1);
    EXPECT_EQ(widgit()->state(), GuiElementButtonGrey);
    send(UiEventBuilder::press(3, 3));
    send(UiEventBuilder::release(3, 3));
    button->setButtonDepressed(true);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_TRUE(elementUser.calls.empty());
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    EXPECT_EQ(widgit()->state(), GuiElementButtonGrey);
    button->setButtonUsability(0);
    EXPECT_EQ(widgit()->state(), GuiElementButtonUp);
}

TEST_F(ButtonElement, XmlAppliesTheTextLastWithTheFinalFont)
{
    PoXmlElement* root = NewXmlElement();
    NewXmlElement(root, u"ButtonText", u"%s", u"Go");
    NewXmlElement(root, u"FontPointSize", u"%d", 20);
    NewXmlElement(root, u"BackColor", u"%d", 0x808080);
    button->setXmlElement(root);
    root->deleteMe();
    EXPECT_EQ(attributes->width(), 8 + 12);
    EXPECT_EQ(attributes->height(), 20 + 4);
    EXPECT_EQ(drawn()[1][1], 'g');

    // A file image loaded first gives way to the generated images.
    PiGuiElementButton* second = constructor()->createNewButtonElement();
    root = NewXmlElement();
    NewXmlElement(root, u"ButtonUpFileName", u"%s", u"up.png");
    NewXmlElement(root, u"ButtonText", u"%s", u"Go");
    second->setXmlElement(root);
    root->deleteMe();
    button = second;
    attributes = second->guiElementBasicAttributes();
    EXPECT_EQ(attributes->width(), 20);
    EXPECT_EQ(drawn()[1][1], 'c') << "the generated up image on the default background";
}

TEST_F(ButtonElement, FileAndTextWithoutAFileShowsTheUnderlinedTextOnWhite)
{
    button->guiElementFontAttributes()->setFontPointSize(3);
    button->setButtonUpFileAndText(nullptr, u"Help", 0x0000FF);
    EXPECT_EQ(attributes->width(), 16);
    EXPECT_EQ(attributes->height(), 3);
    EXPECT_EQ(drawn(), (Rows{"bbbwbbbwbbbwbbbw", "bbbwbbbwbbbwbbbw", "wwwwwwwwwwwwwwww"}));
    // An empty text does nothing.
    button->setButtonUpFileAndText(nullptr, u"", 0xFF0000);
    EXPECT_EQ(attributes->width(), 16);
}

// Over an image file the text is centred on a copy of the file's picture, one pixel further right
// and down for the down image; the file image stays as it was.
TEST_F(ButtonElement, FileAndTextCentresTheTextOnTheFilesPicture)
{
    testAssets.fs.putFile(u"/resources/back.png", SolidPng(16, 7, 0x80, 0x80, 0x80));
    button->guiElementFontAttributes()->setFontPointSize(3);
    button->guiElementFontAttributes()->setFontColor(0xFF0000);
    attributes->setWidth(16);
    attributes->setHeight(7);
    button->setButtonUpFileAndText(u"back.png", u"O", 0x0000FF);
    button->setButtonDownFileAndText(u"back.png", u"ignored: the button has its text", 0x0000FF);
    EXPECT_EQ(drawn(), (Rows{"gggggggggggggggg",
                             "gggggggggggggggg",
                             "ggggggrrrggggggg",
                             "ggggggrrrggggggg",
                             "gggggggggggggggg",
                             "gggggggggggggggg",
                             "gggggggggggggggg"}));
    button->setButtonDepressed(true);
    EXPECT_EQ(drawn()[2], "gggggggggggggggg");
    EXPECT_EQ(drawn()[3], "gggggggrrrgggggg");
    EXPECT_EQ(drawn()[4], "gggggggrrrgggggg");
    // Stopping lets go of the file asset both states use, once.
    const StringId file = GetStringId(u"back.png");
    EXPECT_NE(testAssets.assets()->findAsset(file, GraFormatRgba, 0), nullptr);
    button->setRunMode(RunModeReboot);
    EXPECT_EQ(testAssets.assets()->findAsset(file, GraFormatRgba, 0), nullptr);
}

TEST_F(ButtonElement, EmptyTextIsRefusedWithItsLogLine)
{
    TestLogCapture log;
    button->setButtonText(u"");
    button->setButtonText(nullptr);
    EXPECT_EQ(log.count(u"GuiElementButton1::setButtonText - empty or null string.\n"), 2);
    EXPECT_EQ(attributes->width(), 0);
    button->regenerateButtonImage();  // no text: nothing to draw
    EXPECT_EQ(attributes->width(), 0);
}

TEST_F(ButtonElement, TooltipWaitsLongerOnlyForTheFirstAfterAClick)
{
    smallButton();
    attributes->setTooltipText(u"Press me");
    attributes->setPosition(10, 40);
    auto* tooltip = static_cast<PixTooltipGenerator*>(
        attributes->getInterface(GuiElementTooltipGeneratorName(), 0));
    ASSERT_NE(tooltip, nullptr);
    int top = 0;
    double delay = 0;
    EXPECT_EQ(std::u16string(tooltip->tooltipText(nullptr, &top, &delay, 0, 0)), u"Press me");
    EXPECT_EQ(top, 25);
    EXPECT_EQ(delay, 0.75);
    send(UiEventBuilder::press(13, 43));
    send(UiEventBuilder::release(13, 43));
    tooltip->tooltipText(nullptr, &top, &delay, 0, 0);
    EXPECT_EQ(delay, 5.75);
    tooltip->tooltipText(nullptr, &top, &delay, 0, 0);
    EXPECT_EQ(delay, 0.75);
}

TEST_F(ButtonElement, DesignModeTypesTheTextAndMarksTheFocusWithTheOutline)
{
    smallButton();
    TestLogCapture log;
    button->guiElementUiWidgitAttributes()->setResizable(true);
    RecordingButtonUser user;
    button->setGuiElementButtonUser(&user);
    send(UiEventBuilder::press(3, 3));
    send(UiEventBuilder::release(3, 3));
    EXPECT_TRUE(user.calls.empty()) << "no click notifications in design mode";
    EXPECT_EQ(log.count(u"GuiElementButton1::onUiEvent (1)- setting mouse focus with"), 1);
    // A one-pixel outline in 0xFF041E while the button has design focus.
    m.rgb('f', 0xFF041E);
    EXPECT_EQ(drawn()[0], "ffffffffffffffff");
    for (WChar c : std::u16string(u"ab\bc"))
        send(UiEventBuilder::character(c));
    EXPECT_EQ(attributes->width(), 16) << "the width stays once set";
    focus.setMouseFocus(nullptr);
    EXPECT_EQ(drawn()[0], "wwwwwwwwwwwwwwww");
    // "O" + "ab", backspace, "c": three cells, the last over the bevel's shade column.
    EXPECT_EQ(drawn()[2], "wgggrrrgrrrgrrrk");
}

}  // namespace

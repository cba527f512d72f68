// Page content: the type names, a content entry read from its XML element, the elements it makes
// in a window's container, and the doid list.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiElement/test/RecordingElementUser.h"
#include "GuiWindow/GuiWindowContent.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GuiWindowContentType, NamesMatchWithoutCaseAndUnknownOnesLog)
{
    struct Case
    {
        const WChar* name;
        int type;
    };
    // The types run from 0 to 7, with None as 0 and endmarker as 7. Three spellings of Text all
    // give 1, so letter case must not count.
    const Case cases[] = {
        {u"Text", 1},    {u"TEXT", 1},        {u"text", 1},        {u"None", 0},     {u"editbox", 2},
        {u"TextWithBox", 3}, {u"BUTTON", 4}, {u"image", 5},       {u"ListBox", 6},  {u"endmarker", 7},
    };
    TestLogCapture log(u"Gui");
    // The name is narrowed unit by unit for the failure message, which loses nothing because the
    // names in the table are plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(c.type, WcharToAdaContentType(c.name)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_TRUE(log.lines.empty());
    // An unknown name gives 0, the same as None, so the log line is what tells the two apart. The
    // check for an empty log has to come before this call.
    EXPECT_EQ(0, WcharToAdaContentType(u"Picture"));
    EXPECT_TRUE(log.has(u"WcharToAdaContentType::Invalid type 'Picture' for Ada content.\n"));
    // A prefix is no match: Tex gives 0 although Text gives 1.
    EXPECT_EQ(0, WcharToAdaContentType(u"Tex"));
    EXPECT_EQ(std::u16string(u"TextWithBox"), AdaContentTypeToWchar(3));
    // 8 is one past the last type, 7, and gives null, so a caller has to check the result before
    // reading it as a string.
    EXPECT_EQ(nullptr, AdaContentTypeToWchar(8));
}

// Builds a Content element with one child for each pair, in the order given. The caller owns the
// root and frees it with deleteMe. A value is an argument to a fixed format, so a percent sign in
// it stays text.
PoXmlElement* ContentElement(const std::vector<std::pair<const WChar*, const WChar*>>& children)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"Content");
    for (const auto& [tag, value] : children)
        NewXmlElement(root, tag, u"%s", value);
    return root;
}

// The run mode drives the entry: it gets its element in mode 1, has its fields filled from the
// children in mode 3, and falls back to its defaults on return to mode 1. The extra child Colour
// does not keep the others from being read.
TEST(GuiWindowContent, ReadsItsChildrenWhenRunAndResetsWhenStopped)
{
    PoXmlElement* xml = ContentElement({{u"Id", u"abcdefghijklmnopqrst"},
                                        {u"Type", u"Button"},
                                        {u"X", u"12"},
                                        {u"Y", u"34"},
                                        {u"Width", u"56"},
                                        {u"Height", u"78"},
                                        {u"Value", u"Press"},
                                        {u"TooltipText", u"tip"},
                                        {u"Visible", u"0"},
                                        {u"Colour", u"red"}});
    PixGuiWindowContent* content = NewGuiWindowContent();
    content->setXmlElement(xml);
    EXPECT_EQ(1, content->runMode());
    content->setRunMode(3);
    EXPECT_EQ(3, content->runMode());
    EXPECT_EQ(std::u16string(u"abcdefghijklmno"), content->id());  // 20 units cut to 15
    EXPECT_EQ(4, content->type());
    int x = 0, y = 0, w = 0, h = 0;
    content->position(x, y);
    content->size(w, h);
    EXPECT_EQ((std::vector<int>{12, 34, 56, 78}), (std::vector<int>{x, y, w, h}));
    EXPECT_EQ(std::u16string(u"Press"), content->value());
    EXPECT_EQ(std::u16string(u"tip"), content->tooltip());
    EXPECT_FALSE(content->visible());

    static int released = 0;
    // The callback is given the pointer that was stored, so counting through it shows both that it
    // ran and that it got the right object.
    content->setHeldObject(&released, [](void* p) { ++*static_cast<int*>(p); });
    content->setRunMode(1);
    EXPECT_EQ(1, released);
    // Going back to mode 1 resets what the element had set: the type from 4 to 0, and visible from
    // false to its default, true. The id becomes an empty string, while the value and the element
    // become null.
    EXPECT_EQ(0, content->type());
    EXPECT_EQ(std::u16string(), content->id());
    EXPECT_EQ(nullptr, content->value());
    EXPECT_EQ(nullptr, content->xmlElement());
    EXPECT_TRUE(content->visible());
    // The value is null at this point, so reading back an empty string shows that no value and an
    // empty value stay distinct.
    content->setValue(u"");
    EXPECT_EQ(std::u16string(), content->value());  // an empty value is kept as empty
    EXPECT_EQ(0, content->setValue(u"x"));
    // The entry let go of its element when it stopped but did not free it, so the test still has
    // to delete the element itself.
    content->destroy();
    xml->deleteMe();
}

// A window's container helper with the grid font (4 pixels a character, lines as high as the point size).
class PageContent : public ::testing::Test
{
protected:
    // The listener, focus distributor and user are set before the helper starts operating. The
    // constructor and container kept here belong to the helper and must not be used after its
    // deleteMe.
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
        container = helper->guiElementContainerHelper()->guiElementContainer();
    }
    // The elements go first with the helper, then the entries, then the XML. The entries are still
    // in mode 3 and point to their XML elements, so the XML has to outlast them.
    void TearDown() override
    {
        helper->deleteMe();
        for (PixGuiWindowContent* c : contents)
            c->destroy();
        for (PoXmlElement* x : xmls)
            x->deleteMe();
    }

    // Runs one entry the way a page does and returns the element made for it, or null when its
    // type makes none. The fixture keeps both the XML and the entry until TearDown, so tests free
    // neither.
    PiGuiElementBasicAttributes* add(const std::vector<std::pair<const WChar*, const WChar*>>& children)
    {
        xmls.push_back(ContentElement(children));
        PixGuiWindowContent* content = NewGuiWindowContent();
        contents.push_back(content);
        content->setXmlElement(xmls.back());
        content->setRunMode(3);
        return AddPageContent(content, constructor);
    }

    // The helper gets raw pointers to the root, focus distributor and user below. As members they
    // are destroyed after TearDown, which has deleted the helper by then.
    GridFontModule grid;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    RecordingElementUser user;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* constructor = nullptr;
    PiGuiElementContainer* container = nullptr;
    std::vector<PixGuiWindowContent*> contents;
    std::vector<PoXmlElement*> xmls;
};

TEST_F(PageContent, ATextTakesItsPlaceTextAndId)
{
    PiGuiElementBasicAttributes* text =
        add({{u"Type", u"text"}, {u"Id", u"greeting"}, {u"X", u"5"}, {u"Y", u"6"}, {u"Width", u"80"},
             {u"Height", u"20"}, {u"Value", u"Hello"}});
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(80, text->width());
    EXPECT_EQ(20, text->height());
    EXPECT_EQ(std::u16string(u"greeting"), text->elementId());
    // Looking the element up by id in the container shows that it was registered there under the
    // Id child, not merely returned to the caller.
    PiGuiElementText* byId = container->getTextElement(u"greeting");
    ASSERT_NE(nullptr, byId);
    EXPECT_EQ(std::u16string(u"Hello"), byId->textValue());
}

// A width of 0 leaves the text element its rendered width: "Hello" under the grid font is 5 x 4.
TEST_F(PageContent, AZeroWidthTakesTheRenderedWidth)
{
    PiGuiElementBasicAttributes* text =
        add({{u"Type", u"Text"}, {u"Id", u"t"}, {u"Width", u"0"}, {u"Height", u"30"}, {u"Value", u"Hello"}});
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(20, text->width());
    // Just the width is taken from the rendering; the given height of 30 stays.
    EXPECT_EQ(30, text->height());
}

TEST_F(PageContent, EachTypeMakesItsElementOrNothing)
{
    TestLogCapture log(u"Gui");
    EXPECT_NE(nullptr, add({{u"Type", u"TextWithBox"}, {u"Id", u"boxed"}, {u"Width", u"40"}, {u"Height", u"12"}}));
    EXPECT_NE(nullptr, add({{u"Type", u"Editbox"}, {u"Id", u"edit"}, {u"Width", u"60"}, {u"Height", u"14"},
                            {u"Value", u"typed"}}));
    EXPECT_NE(nullptr, add({{u"Type", u"Button"}, {u"Id", u"ok"}, {u"Width", u"30"}, {u"Height", u"16"}}));
    // The Image element is made and keeps its width of 32 even though its picture name is refused,
    // so a non-null result does not mean that a picture was loaded.
    PiGuiElementBasicAttributes* image =
        add({{u"Type", u"Image"}, {u"Id", u"pic"}, {u"X", u"7"}, {u"Width", u"32"}, {u"Height", u"32"},
             {u"Value", u"../secret.png"}});
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(32, image->width());
    // A refused picture name loads nothing.
    EXPECT_TRUE(log.contains(u"refused"));
    EXPECT_NE(nullptr, container->getEditBoxElement(u"edit"));
    EXPECT_NE(nullptr, container->getButtonElement(u"ok"));
    EXPECT_NE(nullptr, container->getElement(u"boxed"));

    // The refusal above is in the log, so it is emptied to let the next check see the two dropped
    // types alone.
    log.lines.clear();
    EXPECT_EQ(nullptr, add({{u"Type", u"ListBox"}, {u"Id", u"list"}}));
    EXPECT_EQ(nullptr, add({{u"Type", u"EndMarker"}}));
    EXPECT_TRUE(log.lines.empty());  // dropped silently
    // An unknown name logs twice: once when it is turned into type 0 and once when AddPageContent
    // is given that type. ListBox and EndMarker are known names and log neither line.
    EXPECT_EQ(nullptr, add({{u"Type", u"Picture"}}));
    EXPECT_TRUE(log.has(u"WcharToAdaContentType::Invalid type 'Picture' for Ada content.\n"));
    EXPECT_TRUE(log.has(u"::AddPageContent - Given an ada element of type GuiWindowContentTypeNull\n"));
    EXPECT_EQ(nullptr, container->getElement(u"list"));
}

TEST(DoidList, TextStartsWithACommaAndIndicesSurviveRemoval)
{
    DoidList list;
    EXPECT_EQ(std::u16string(), list.toText());
    list.add(5);
    list.add(7);
    EXPECT_EQ(std::u16string(u",5,7"), list.toText());
    list.add(9);
    EXPECT_TRUE(list.remove(7));
    EXPECT_FALSE(list.remove(7));
    EXPECT_FALSE(list.contains(7));
    EXPECT_TRUE(list.contains(9));
    EXPECT_EQ(3, list.count());  // the count never drops
    // Removing 7 from 5, 7, 9 moves 9 down to index 1 and leaves 0 at index 2. Index 3, past the
    // count, reads 0 as well, so a loop up to the count has to expect zeros.
    EXPECT_EQ(9u, list.nthDoid(1));
    EXPECT_EQ(0u, list.nthDoid(2));
    EXPECT_EQ(0u, list.nthDoid(3));
    EXPECT_EQ(5u, list.nthDoid(0));
    // The text skips the emptied place: it is ",5,9" although the count is still 3.
    EXPECT_EQ(std::u16string(u",5,9"), list.toText());
    list.reset();
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(0u, list.nextDoid());
}

TEST(DoidList, NextWalksFromTheFirstAndTheTextIsCutToItsRoom)
{
    DoidList list;
    list.add(11);
    list.add(12);
    // A new list starts its walk at the first entry, and 0 marks the end after the last one.
    EXPECT_EQ(11u, list.nextDoid());
    EXPECT_EQ(12u, list.nextDoid());
    EXPECT_EQ(0u, list.nextDoid());
    // One entry has room for 19 units: "," and the first 18 of 19 digits.
    DoidList big;
    big.add(9223372036854775807ull);
    EXPECT_EQ(std::u16string(u",922337203685477580"), big.toText());
    // Doids print as signed 64-bit numbers.
    DoidList top;
    // The largest unsigned 64-bit value has all bits set, which reads as -1 when signed.
    top.add(18446744073709551615ull);
    EXPECT_EQ(std::u16string(u",-1"), top.toText());
    // Unlike reset, which brings the count to 0, clear leaves the count at 1 here.
    big.clear();
    EXPECT_EQ(1, big.count());
}

}  // namespace

// A page built by a script through the element packages.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementText1.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "VirtualQueue.h"

#include <string>

namespace {

TEST(GuiElementPackages, AreFiledAtLevelOneAndClosesRemoveTheirGlobals)
{
    const char* packages[] = {"PiGuiElementBasicAttributes", "PiGuiElementBorderConstructor",
                              "PiGuiElementOutlineBorder",   "PiGuiElementFontAttributes",
                              "PiGuiElementText",            "PiGuiElementTimer",   "PiGuiElementPicture",
                              "PiGuiElementConstructor",     "PiGuiElementContainer",
                              "PiGuiElementEditBox"};
    for (const char* p : packages)
        ExpectPackageFiled(p, 1);
    ExpectClosesRemove({"PiGuiElementConstructor"}, {"PiGuiElementConstructor", "castToPiGuiElementConstructor"});
    ExpectClosesRemove({"PiGuiElementBorderConstructor"},
                       {"PixGuiElementBorderConstructor", "castToPixGuiElementBorderConstructor"});
}

class GuiElementScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setEventQueue(vq.queue());
        helper->setRunMode(RunModeOperating);
        constructor = helper->guiElementContainerHelper()->guiElementConstructor();
        engine->setGlobalUserType("Page", constructor, "PiGuiElementConstructor");
    }
    void TearDown() override
    {
        helper->deleteMe();
        vq.advance(1);  // the edit widgit goes with its last caret event
        ScriptEngineFixture::TearDown();
    }

    GridFontModule grid;
    VirtualQueue vq;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    PixScriptEngine* engine = nullptr;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* constructor = nullptr;
};

TEST_F(GuiElementScript, AScriptBuildsAPageOfTextPictureAndBorder)
{
    RunOk(engine, "local t = Page:createNewTextElement()\n"
                  "t:setTextValue('Hello')\n"
                  "local a = t:guiElementBasicAttributes()\n"
                  "a:setElementId('title')\n"
                  "a:setPosition(10, 20)\n"
                  "a:guiElementBorderConstructor():createNewOutlineBorder():setThickness(1, 2, 3, 4)\n"
                  "t:guiElementFontAttributes():setFontPointSize(14)\n"
                  "local p = Page:createNewPictureElement()\n"
                  "p:guiElementBasicAttributes():setWidth(30)\n"
                  "p:setPictureFile('../outside.png')\n"
                  "W = a:width(); H = a:height()\n"
                  "local c = Page:guiElementContainer()\n"
                  "FOUND = c:getTextElement('title'):textValue()\n"
                  "NOBUTTON = c:getButtonElement('title')\n"
                  "PICTURE = c:getElement('___id1') ~= nil\n"
                  "local e = Page:createNewEditBoxElement()\n"
                  "e:setTextValue('typed')\n"
                  "e:guiElementBasicAttributes():setElementId('entry')\n"
                  "EDIT = c:getEditBoxElement('entry'):textValue() .. (e:multiLine() and '+' or '-')\n");
    EXPECT_EQ(Eval(engine, "W .. 'x' .. H"), "20x11");
    EXPECT_EQ(Eval(engine, "FOUND"), "Hello");
    EXPECT_EQ(Eval(engine, "NOBUTTON"), "nil");
    EXPECT_EQ(Eval(engine, "PICTURE"), "1");
    EXPECT_EQ(Eval(engine, "EDIT"), "typed+");

    PiGuiElementContainer* container = helper->guiElementContainerHelper()->guiElementContainer();
    PiGuiElementText* text = container->getTextElement(u"title");
    ASSERT_NE(text, nullptr);
    int x = -1, y = -1;
    container->graContainerWidgit()->widgit()->childPosition(0, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // The outline's sides narrow the text's layout: 20 - 2 - 4 leaves 3 characters a line.
    int w = 0, h = 0;
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 28);
}

TEST_F(GuiElementScript, FactoriesRefuseArgumentsTheyDoNotTake)
{
    EXPECT_NE(ErrorOf(engine, "Page:createNewTimerElement()"), "");
    EXPECT_NE(ErrorOf(engine, "Page:createNewTextElement(1)"), "");
    EXPECT_EQ(Eval(engine, "Page:createNewNativeButtonElement()"), "nil");
}

}  // namespace

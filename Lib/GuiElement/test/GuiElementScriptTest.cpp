// A page built by a script through the element packages.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementButton1.h"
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
                              "PiGuiElementEditBox",         "PiGuiElementButton"};
    for (const char* p : packages)
        ExpectPackageFiled(p, 1);
    ExpectPackageFiled("LuaTrampForPiGuiElementButtonUser", 2);
    ExpectClosesRemove({"PiGuiElementButton"}, {"PiGuiElementButton", "castToPiGuiElementButton"});
    ExpectClosesRemove({"LuaTrampForPiGuiElementButtonUser"},
                       {"DeriveFromPiGuiElementButtonUser", "DeleteTrampPiGuiElementButtonUser"});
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

// The script makes a button, hears its click through a user table of its own and reads the
// button's signed results.
TEST_F(GuiElementScript, AScriptButtonHearsItsClickThroughABoundUser)
{
    RunOk(engine, "local b = Page:createNewButtonElement()\n"
                  "b:guiElementBasicAttributes():setElementId('go')\n"
                  "b:setButtonText('Go')\n"
                  "USER = DeriveFromPiGuiElementButtonUser({\n"
                  "  onButtonDown = function(self, button, container, value) DOWN = value end,\n"
                  "  onButtonLeftClick = function(self, button)\n"
                  "    CLICKS = (CLICKS or 0) + 1; SAME = tolua.type(button) end })\n"
                  "b:setGuiElementButtonUser(USER.PiGuiElementButtonUser)\n"
                  "b:setButtonUsability(-1); USABILITY = b:buttonUsability(); b:setButtonUsability(0)\n"
                  "W = b:guiElementBasicAttributes():width()\n");
    EXPECT_EQ(Eval(engine, "W"), "20");
    EXPECT_EQ(Eval(engine, "USABILITY"), "-1");
    PiGuiElementButton* button = helper->guiElementContainerHelper()->guiElementContainer()->getButtonElement(u"go");
    ASSERT_NE(button, nullptr);
    PiUiEventSink* sink = button->guiElementUiWidgitAttributes()->myWidgit()->uiEventSink();
    UiEvent press = UiEventBuilder::press(2, 2);
    UiEvent release = UiEventBuilder::release(2, 2);
    sink->onUiEvent(press);
    sink->onUiEvent(release);
    EXPECT_EQ(Eval(engine, "DOWN"), "1");
    EXPECT_EQ(Eval(engine, "CLICKS"), "1");
    EXPECT_EQ(Eval(engine, "SAME"), "PiGuiElementButton");
    // Arguments are checked: the number of the file-and-text setters has no default, and a raster
    // is only a value tagged as one.
    const std::string twoArguments = ErrorOf(engine, "Page:guiElementContainer():getButtonElement('go')"
                                                     ":setButtonUpFileAndText('a.png', 'Go')");
    EXPECT_NE(twoArguments.find("setButtonUpFileAndText"), std::string::npos) << twoArguments;
    const std::string notARaster = ErrorOf(engine, "Page:guiElementContainer():getButtonElement('go')"
                                                   ":setButtonUpGraster('up.png')");
    EXPECT_NE(notARaster.find("setButtonUpGraster"), std::string::npos) << notARaster;
    RunOk(engine, "Page:guiElementContainer():getButtonElement('go'):setGuiElementButtonUser(nil)\n"
                  "DeleteTrampPiGuiElementButtonUser(USER.OrigLuaTrampForPiGuiElementButtonUser)");
}

TEST_F(GuiElementScript, FactoriesRefuseArgumentsTheyDoNotTake)
{
    EXPECT_NE(ErrorOf(engine, "Page:createNewTimerElement()"), "");
    EXPECT_NE(ErrorOf(engine, "Page:createNewTextElement(1)"), "");
    EXPECT_EQ(Eval(engine, "Page:createNewNativeButtonElement()"), "nil");
}

}  // namespace

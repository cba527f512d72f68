// A page built by a script through the element packages.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementListBox1.h"
#include "GuiElement/GuiElementText1.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "VirtualQueue.h"

#include <string>

namespace {

// Two things are checked for the script packages: the level they are filed at, and that closing a
// package takes its globals out of the engine again. The globals are written out by name, so a
// constant, cast or factory added to a package listed with its globals belongs in that list too.
TEST(GuiElementPackages, AreFiledAtLevelOneAndClosesRemoveTheirGlobals)
{
    const char* packages[] = {"PiGuiElementBasicAttributes", "PiGuiElementBorderConstructor",
                              "PiGuiElementOutlineBorder",   "PiGuiElementFontAttributes",
                              "PiGuiElementText",            "PiGuiElementTimer",   "PiGuiElementPicture",
                              "PiGuiElementConstructor",     "PiGuiElementContainer",
                              "PiGuiElementEditBox",         "PiGuiElementButton"};
    for (const char* p : packages)
        ExpectPackageFiled(p, 1);
    // The trampoline package, which lets a script table stand in for the button's user, is the one
    // expected at level 2; the packages around it are expected at level 1.
    ExpectPackageFiled("LuaTrampForPiGuiElementButtonUser", 2);
    for (const char* p : {"PiGuiElementListBox", "PiGuiElementListBoxEntry", "PoGuiElementListBox1",
                          "PoGuiElementListBoxTextEntry"})
        ExpectPackageFiled(p, 1);
    // The selection modes, the element limit and the null id are plain globals of this package, so
    // they have to vanish together with the class name and its cast.
    ExpectClosesRemove({"PiGuiElementListBox"},
                       {"PiGuiElementListBox", "castToPiGuiElementListBox", "GuiElementListBoxSelectionModeNone",
                        "GuiElementListBoxSelectionModeSingle", "GuiElementListBoxSelectionModeHoverHilite",
                        "GuiElementListBoxSelectionModeMultiple", "GuiElementListBoxMaxListElements",
                        "ListBoxElementIdNull"});
    // The concrete classes bring a third global besides the class name and the cast: the New
    // function with which a script creates one without going through the page's constructor.
    ExpectClosesRemove({"PoGuiElementListBoxTextEntry"},
                       {"PoGuiElementListBoxTextEntry", "castToPoGuiElementListBoxTextEntry",
                        "NewGuiElementListBoxTextEntry"});
    ExpectClosesRemove({"PoGuiElementListBox1"},
                       {"PoGuiElementListBox1", "castToPoGuiElementListBox1", "NewGuiElementListBox1"});
    ExpectClosesRemove({"PiGuiElementButton"}, {"PiGuiElementButton", "castToPiGuiElementButton"});
    // A trampoline package owns no class name or cast, just the pair of functions that derive a
    // user from a table and delete it again.
    ExpectClosesRemove({"LuaTrampForPiGuiElementButtonUser"},
                       {"DeriveFromPiGuiElementButtonUser", "DeleteTrampPiGuiElementButtonUser"});
    ExpectClosesRemove({"PiGuiElementConstructor"}, {"PiGuiElementConstructor", "castToPiGuiElementConstructor"});
    // Package name and global names differ here as well: the package is looked up with Pi, its
    // globals start with Pix.
    ExpectClosesRemove({"PiGuiElementBorderConstructor"},
                       {"PixGuiElementBorderConstructor", "castToPixGuiElementBorderConstructor"});
    // The container user's package is named Pi, its class Pix.
    ExpectPackageFiled("PiGuiElementScriptDrivenContainerUser", 1);
    ExpectClosesRemove({"PiGuiElementScriptDrivenContainerUser"},
                       {"PixGuiElementScriptDrivenContainerUser", "castToPixGuiElementScriptDrivenContainerUser"});
}

// Runs a script engine against a container helper without a window: the widgits land in a
// recording root, focus goes to a fake distributor, and queued events run when the test advances
// the virtual queue. Scripts reach the helper through the global "Page".
class GuiElementScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        helper = NewGuiElementContainerHelper1();
        // Parent, focus distributor and event queue are handed over before the run mode, so the
        // helper already has them when it starts operating.
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setEventQueue(vq.queue());
        helper->setRunMode(RunModeOperating);
        constructor = helper->guiElementContainerHelper()->guiElementConstructor();
        // The type name given here is the tag the script sees on "Page"; it selects the method
        // table, so it must match the class the package registers.
        engine->setGlobalUserType("Page", constructor, "PiGuiElementConstructor");
    }
    void TearDown() override
    {
        // The helper goes first, while the engine and the root, focus and queue members it was
        // given still exist. The base fixture is torn down last for the same reason.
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
    // The border and the point size are set after the text, so the later checks see a text whose
    // layout was changed once it already had content. The script must run through without an
    // error, which includes the picture path that climbs out with "..".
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
    // The grid font's characters are 4 wide, so the five of "Hello" give 20. The outline's sides
    // are not added to the element's width.
    EXPECT_EQ(Eval(engine, "W .. 'x' .. H"), "20x11");
    EXPECT_EQ(Eval(engine, "FOUND"), "Hello");
    // The typed getters look at the kind as well as the id: "title" exists, but as a text, so
    // asking for a button of that name gives nil.
    EXPECT_EQ(Eval(engine, "NOBUTTON"), "nil");
    // The script gives the picture no id of its own; it is found under a generated one.
    EXPECT_EQ(Eval(engine, "PICTURE"), "1");
    EXPECT_EQ(Eval(engine, "EDIT"), "typed+");

    PiGuiElementContainer* container = helper->guiElementContainerHelper()->guiElementContainer();
    PiGuiElementText* text = container->getTextElement(u"title");
    ASSERT_NE(text, nullptr);
    int x = -1, y = -1;
    // The child sits exactly where setPosition put it; the outline does not shift it.
    container->graContainerWidgit()->widgit()->childPosition(0, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // The outline's sides narrow the text's layout: 20 - 2 - 4 leaves 3 characters a line.
    int w = 0, h = 0;
    // 14 pixels remain for characters 4 wide, so "Hello" breaks into "Hel" and "lo": the widest
    // line is 3 * 4 = 12, and two lines of 14 make 28.
    text->getRenderedDimensionsOfText(&w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 28);
}

// The script makes a button, hears its click through a user table of its own and reads the
// button's signed results.
TEST_F(GuiElementScript, AScriptButtonHearsItsClickThroughABoundUser)
{
    // USER is a global on purpose: the trampoline behind it is needed again at the end to delete
    // it. Usability goes to -1 and back to 0 before the click, which shows that a negative value
    // survives the way through the binding.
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
    // The events go straight to the button's own sink, past any hit testing, so (2, 2) is a point
    // inside the button and not on the page. Press and release share that point, which makes them
    // a click.
    PiUiEventSink* sink = button->guiElementUiWidgitAttributes()->myWidgit()->uiEventSink();
    UiEvent press = UiEventBuilder::press(2, 2);
    UiEvent release = UiEventBuilder::release(2, 2);
    sink->onUiEvent(press);
    sink->onUiEvent(release);
    EXPECT_EQ(Eval(engine, "DOWN"), "1");
    // The counter starts as nil and adds one per call, so "1" also rules out a second click report
    // for the same release.
    EXPECT_EQ(Eval(engine, "CLICKS"), "1");
    // The callback gets the button tagged as its interface, so the script can call the button's
    // methods on the argument.
    EXPECT_EQ(Eval(engine, "SAME"), "PiGuiElementButton");
    // Arguments are checked: the number of the file-and-text setters has no default, and a raster
    // is only a value tagged as one.
    const std::string twoArguments = ErrorOf(engine, "Page:guiElementContainer():getButtonElement('go')"
                                                     ":setButtonUpFileAndText('a.png', 'Go')");
    EXPECT_NE(twoArguments.find("setButtonUpFileAndText"), std::string::npos) << twoArguments;
    const std::string notARaster = ErrorOf(engine, "Page:guiElementContainer():getButtonElement('go')"
                                                   ":setButtonUpGraster('up.png')");
    EXPECT_NE(notARaster.find("setButtonUpGraster"), std::string::npos) << notARaster;
    // The button lives until TearDown deletes the helper, so it has to let go of its user before
    // the trampoline is deleted; otherwise it would keep a pointer to a deleted object.
    RunOk(engine, "Page:guiElementContainer():getButtonElement('go'):setGuiElementButtonUser(nil)\n"
                  "DeleteTrampPiGuiElementButtonUser(USER.OrigLuaTrampForPiGuiElementButtonUser)");
}

// Two kinds of refusal: a missing or surplus argument raises a script error, while the native
// button factory accepts the call and returns nil.
TEST_F(GuiElementScript, FactoriesRefuseArgumentsTheyDoNotTake)
{
    EXPECT_NE(ErrorOf(engine, "Page:createNewTimerElement()"), "");
    EXPECT_NE(ErrorOf(engine, "Page:createNewTextElement(1)"), "");
    EXPECT_EQ(Eval(engine, "Page:createNewNativeButtonElement()"), "nil");
}

// A script fills a list box with text entries, selects through ids and reads back the selection
// that a click on an entry made.
TEST_F(GuiElementScript, AScriptListBoxIsFilledAndHearsTheSelection)
{
    // Entries get their font size, text and list box before their run mode, and are added after
    // it. The second selection call passes an explicit nil, which is not the same as leaving the
    // flag out.
    RunOk(engine, "LB = Page:createNewListBoxElement()\n"
                  "LB:guiElementBasicAttributes():setElementId('list')\n"
                  "LB:guiElementBasicAttributes():setWidth(60)\n"
                  "LB:guiElementBasicAttributes():setHeight(40)\n"
                  "LB:setSelectionMode(GuiElementListBoxSelectionModeSingle)\n"
                  "IDS = {}\n"
                  "TEXTS = {'one', 'two', 'three'}\n"
                  "for i = 1, 3 do\n"
                  "  local e = NewGuiElementListBoxTextEntry()\n"
                  "  e:setUnselectedFontPointSize(10)\n"
                  "  e:setTextValue(TEXTS[i])\n"
                  "  e:myGuiElementListBoxEntry():setGuiElementListBox(LB)\n"
                  "  e:setRunMode(3)\n"
                  "  IDS[i] = LB:addListEntry(e:myGuiElementListBoxEntry())\n"
                  "  e:deleteMe()\n"  // the creator's reference; the list box keeps its own
                  "end\n"
                  "LB:setSelected(IDS[2])\n"
                  "ONE = LB:numSelected()\n"
                  "LB:setSelected(IDS[2], nil)\n"
                  "NONE = LB:numSelected()\n"
                  "MAX = GuiElementListBoxMaxListElements\n"
                  "DISTINCT = IDS[1] ~= IDS[2]\n");
    // Without the flag setSelected selects, giving 1; with nil it deselects, giving 0. The click
    // below therefore starts from an empty selection.
    EXPECT_EQ(Eval(engine, "ONE .. ',' .. NONE .. ',' .. MAX"), "1,0,256");
    EXPECT_EQ(Eval(engine, "DISTINCT"), "1");
    EXPECT_EQ(Eval(engine, "tolua.type(IDS[1])"), "ListBoxElementId");
    EXPECT_EQ(Eval(engine, "LB:myGuiElementScrollerUser() ~= nil"), "1");
    // The entries are 13 high: the third one's row starts at 26.
    PiGuiElementUiWidgitAttributes* list = helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"list");
    ASSERT_NE(list, nullptr);
    // Rows of 13 put the entries at 0..12, 13..25 and 26..38, so y 30 hits the third, and the
    // list's height of 40 keeps that row in view.
    PiUiPresence* third = list->nearestUiPresence(5, 30);
    ASSERT_NE(third, nullptr);
    // The cast is not checked at run time; it relies on the interface name asked for being the one
    // of the event sink.
    auto* sink = static_cast<PiUiEventSink*>(third->getInterface(GuiElementEventSinkName(), 0));
    ASSERT_NE(sink, nullptr);
    UiEvent press = UiEventBuilder::press(5, 30);
    // The press alone selects the entry; no release is sent.
    sink->onUiEvent(press);
    // Selected entries are counted from 0, so in single mode the clicked entry is number 0.
    RunOk(engine, "local id = IDS[1]\n"
                  "local e = LB:nthSelected(0, id)\n"
                  "HEIGHT = e:height(); SELECTED = e:selected(); COUNT = LB:numSelected()\n");
    // Selected, the entry takes the selected look's point size, 15 by default: 15 + 3.
    EXPECT_EQ(Eval(engine, "HEIGHT .. ',' .. SELECTED .. ',' .. COUNT"), "18,1,1");
    // Ids are values of their own type, and flags are required where the entry asks for one.
    EXPECT_NE(ErrorOf(engine, "LB:setAsTopMostEntry(ListBoxElementIdNull)").find("setAsTopMostEntry"),
              std::string::npos);
    // Unlike the list box's setSelected, the entry's own has no default for its flag, so leaving
    // it out is an error.
    EXPECT_NE(ErrorOf(engine, "LB:nthSelected(0, IDS[1]):setSelected()").find("setSelected"), std::string::npos);
    EXPECT_NE(ErrorOf(engine, "NewGuiElementListBox1(1)").find("NewGuiElementListBox1"), std::string::npos);
    EXPECT_NE(ErrorOf(engine, "NewGuiElementListBoxTextEntry(1)").find("NewGuiElementListBoxTextEntry"),
              std::string::npos);
    // The loop already dropped the creator's references, so the list box's are the ones given up
    // here, before TearDown deletes the helper.
    RunOk(engine, "LB:removeAllEntries()");
}

}  // namespace

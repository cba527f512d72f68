// The menu packages: where they are filed and what their closes remove, a menu built and used
// from a script, a script table as menu user, steering through the UI controls and a script
// interpreter.
#include "Font/test/FontTestFonts.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "RecordingMenuPlatform.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>

namespace {

// The packages sit on three levels: the module itself at 0, the interface packages at 1, and the
// trampolines that let a script implement an interface at 2. For each close, the second list names
// the globals that must be gone afterwards.
TEST(GuiMenuPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("GuiMenu", 0);
    for (const char* p : {"PiGuiMenu", "PiGuiMenuManager", "PiGuiMenuUiControls", "PiGuiMenuUiInterpreter",
                          "PiGuiMenuUser"})
        ExpectPackageFiled(p, 1);
    ExpectPackageFiled("LuaTrampForPixGuiMenuUiInterpreter", 2);
    ExpectPackageFiled("LuaTrampForPixGuiMenuUser", 2);
    ExpectClosesRemove({"GuiMenu"},
                       {"NewGuiMenuManager2", "GuiMenuWidgetIdNull", "GuiMenuTextLength", "GuiMenuWidgetAlignmentLeft",
                        "GuiMenuWidgetAlignmentRight", "GuiMenuWidgetAlignmentCenter",
                        "GuiMenuWidgetAlignmentLJustified", "GuiMenuWidgetAlignmentFixedPos",
                        "GuiMenuWidgetMergeNone", "GuiMenuWidgetMergeBefore", "GuiMenuWidgetMergeAfter",
                        "GuiMenuItemUserSanityValue", "GuiMenuDefaultMenuFlashSteps",
                        "GuiMenuDefaultMenuFlashColor"});
    // Each interface package brings two globals, the class and its cast function, and its own
    // close must take both away.
    ExpectClosesRemove({"PiGuiMenu"}, {"PixGuiMenu", "castToPixGuiMenu"});
    ExpectClosesRemove({"PiGuiMenuManager"}, {"PixGuiMenuManager", "castToPixGuiMenuManager"});
    ExpectClosesRemove({"PiGuiMenuUiControls"}, {"PixGuiMenuUiControls", "castToPixGuiMenuUiControls"});
    ExpectClosesRemove({"PiGuiMenuUiInterpreter"}, {"PixGuiMenuUiInterpreter", "castToPixGuiMenuUiInterpreter"});
    ExpectClosesRemove({"PiGuiMenuUser"}, {"PixGuiMenuUser", "castToPixGuiMenuUser"});
    ExpectClosesRemove({"LuaTrampForPixGuiMenuUser"}, {"DeriveFromPixGuiMenuUser", "DeleteTrampPixGuiMenuUser"});
    ExpectClosesRemove({"LuaTrampForPixGuiMenuUiInterpreter"},
                       {"DeriveFromPixGuiMenuUiInterpreter", "DeleteTrampPixGuiMenuUiInterpreter"});
}

// Starts a script engine and publishes two parts of one menu manager to it as the globals Menus
// and Controls. The tests drive the menus from script text and read the results back through
// script globals.
class GuiMenuScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        PinTestFonts();
        engine = start(u"System")->myScriptEngine();
        manager = NewGuiMenuManager2();
        manager->setPlatform(&platform);
        manager->setRunMode(RunModeOperating);
        // The type name ties the raw pointer to the bound class, so that a call such as
        // Menus:newGuiMenuPopup() finds its method. It has to match the interface that is passed.
        engine->setGlobalUserType("Menus", manager->menuManager(), "PixGuiMenuManager");
        engine->setGlobalUserType("Controls", manager->menuUiControls(), "PixGuiMenuUiControls");
    }
    void TearDown() override
    {
        // The globals Menus and Controls still name parts of the manager after this, so no script
        // may use them from here on.
        manager->deleteMe();
        ScriptEngineFixture::TearDown();
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* manager = nullptr;
    PixScriptEngine* engine = nullptr;
};

TEST_F(GuiMenuScript, AScriptMenuUserHearsTheChoiceMadeThroughTheControls)
{
    // Nothing is selected at first and the title cannot be selected, so the first selectNext goes
    // to OPEN and the second to SAVE. With 0 as argument, activateMenuChoice acts on that
    // selection, and the callback gets SAVE as its id. The menu is given USER.PixGuiMenuUser, the
    // native side of the table, while the callbacks get the table itself as self.
    RunOk(engine, "M = Menus:newGuiMenuPopup()\n"
                  "TITLE = M:addNonSelectableText('Pick one')\n"
                  "OPEN = M:addChoice('Open')\n"
                  "SAVE = M:addChoice('Save', 0, 0)\n"
                  "USER = DeriveFromPixGuiMenuUser({\n"
                  "  onMenuOpening = function(self, menu) OPENING = true end,\n"
                  "  activateChoice = function(self, menu, id)\n"
                  "    CHOSEN = id; TEXT = menu:widgetText(id); SAME = (self == USER) end,\n"
                  "  onMenuClosed = function(self, menu) CLOSED = (CLOSED or 0) + 1 end })\n"
                  "M:addGuiMenuUser(USER.PixGuiMenuUser)\n"
                  "M:setPosition(10, 20)\n"
                  "M:openMenu()\n"
                  "Controls:selectNext(); Controls:selectNext()\n"
                  "SELECTED = Controls:selection()\n"
                  "BOTTOM = Controls:bottomSelection()\n"
                  "ACTIVATED = Controls:activateMenuChoice(0)\n"
                  "HEIGHT = Controls:widgetHeight()\n"
                  "HORIZONTAL = Controls:activeMenuIsHorizontal()\n"
                  "Controls:closeActiveMenu()\n");
    // Comparisons come back as text: a true one as "1" and a false one as "nil".
    EXPECT_EQ(Eval(engine, "SELECTED == SAVE"), "1");
    // No submenu is open, so the bottom selection is the same entry as the selection.
    EXPECT_EQ(Eval(engine, "BOTTOM == SAVE"), "1");
    EXPECT_EQ(Eval(engine, "CHOSEN == SAVE"), "1");
    EXPECT_EQ(Eval(engine, "TEXT"), "Save");
    EXPECT_EQ(Eval(engine, "SAME"), "1");
    EXPECT_EQ(Eval(engine, "ACTIVATED"), "1");
    EXPECT_EQ(Eval(engine, "HORIZONTAL"), "nil");
    // The script both activates a choice and closes the menu, yet the closing may be heard just
    // once.
    EXPECT_EQ(Eval(engine, "CLOSED"), "1");
    EXPECT_NE(Eval(engine, "HEIGHT"), "0");
    // The opening is not forwarded to the script.
    EXPECT_EQ(Eval(engine, "OPENING"), "nil");
    // The user is taken off the menu before its trampoline is deleted. In the other order, the
    // menu would still hold a pointer to the deleted user when it is released.
    RunOk(engine, "M:removeGuiMenuUser(USER.PixGuiMenuUser)\n"
                  "DeleteTrampPixGuiMenuUser(USER.OrigLuaTrampForPixGuiMenuUser)\n"
                  "M:releaseMenu()");
}

TEST_F(GuiMenuScript, ArgumentsDefaultsAndTwoResults)
{
    // The second parameter of addSubmenu is an id that the call fills in. A script passes any
    // number for it and gets the real id as a second result, so ID is not 12345. COUNT stays 1
    // because the empty text is not an entry, and nthWidget(7) is past the end and gives 0.
    RunOk(engine, "M = Menus:newGuiMenuPopup()\n"
                  "SUB, ID = M:addSubmenu('More', 12345)\n"
                  "SUBTEXT = M:widgetText(ID)\n"
                  "HASSUB = M:submenu(ID) == SUB\n"
                  "EMPTY = M:setEmptyText('Nothing')\n"
                  "COUNT = M:numWidgets(); FIRST = M:nthWidget(0)\n"
                  "NONE = M:nthWidget(7)\n"
                  "M:setWidgetAppData(ID, M)\n"
                  "DATA = M:widgetAppData(ID)\n");
    EXPECT_EQ(Eval(engine, "SUBTEXT"), "More");
    EXPECT_EQ(Eval(engine, "HASSUB"), "1");
    EXPECT_EQ(Eval(engine, "ID == 12345"), "nil");
    EXPECT_EQ(Eval(engine, "FIRST == ID"), "1");
    EXPECT_EQ(Eval(engine, "EMPTY"), "Nothing");
    EXPECT_EQ(Eval(engine, "COUNT"), "1");
    EXPECT_EQ(Eval(engine, "NONE"), "0");
    // Application data is kept as a bare pointer. The menu that went in comes back without its
    // class, so a script cannot call menu methods on it directly.
    EXPECT_EQ(Eval(engine, "tolua.type(DATA)"), "userdata");
    // Although its value is not used, the id argument cannot be left out. The message has to name
    // both the method and its binding function.
    const std::string textOnly = ErrorOf(engine, "M:addSubmenu('More')");
    EXPECT_NE(textOnly.find("error in function 'addSubmenu'. in func toluaI_PiGuiMenu_PixGuiMenu_addSubmenu00"),
              std::string::npos)
        << textOnly;
    // The first test calls widgetHeight without an argument and succeeds, so the argument is
    // optional, but a second number is refused.
    const std::string twoNumbers = ErrorOf(engine, "Controls:widgetHeight(2, 3)");
    EXPECT_NE(twoNumbers.find("error in function 'widgetHeight'. in func "
                              "toluaI_PiGuiMenuUiControls_PixGuiMenuUiControls_widgetHeight00"),
              std::string::npos)
        << twoNumbers;
    RunOk(engine, "M:releaseMenu()");
}

TEST_F(GuiMenuScript, AScriptInterpreterReceivesWhatItIsTold)
{
    // The calls go through the native face and come back into the functions of the table, so they
    // pass the binding in both directions. A nil handed in as a flag arrives as nil again, and -5
    // keeps its sign. The interpreter is never given to the manager, so its trampoline can be
    // deleted without detaching it first.
    RunOk(engine, "I = DeriveFromPixGuiMenuUiInterpreter({\n"
                  "  setGuiMenuControls = function(self, c) GOT = tolua.type(c) end,\n"
                  "  onLeftMouseButtonEvent = function(self, down) DOWN = down end,\n"
                  "  onMouseMovement = function(self, x, y) MX = x; MY = y end,\n"
                  "  step = function(self) STEPS = (STEPS or 0) + 1 end })\n"
                  "local face = I.PixGuiMenuUiInterpreter\n"
                  "face:setGuiMenuControls(Controls)\n"
                  "face:onLeftMouseButtonEvent(nil)\n"
                  "face:onMouseMovement(-5, 7)\n"
                  "face:step(); face:step()\n"
                  "DeleteTrampPixGuiMenuUiInterpreter(I.OrigLuaTrampForPixGuiMenuUiInterpreter)\n");
    EXPECT_EQ(Eval(engine, "GOT"), "PixGuiMenuUiControls");
    EXPECT_EQ(Eval(engine, "DOWN"), "nil");
    EXPECT_EQ(Eval(engine, "MX"), "-5");
    EXPECT_EQ(Eval(engine, "MY"), "7");
    EXPECT_EQ(Eval(engine, "STEPS"), "2");
}

}  // namespace

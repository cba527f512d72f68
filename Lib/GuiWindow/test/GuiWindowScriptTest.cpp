// Scripts and windows: the window packages are filed, and a script fills a window's page, sets
// its attributes and hears a click on its page through a derived window user.
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "RecordingTextureFactory.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "Tex/TexAssetManager.h"
#include "VirtualQueue.h"

#include <string>

namespace {

// Checks the filing of the window packages, then drives a real standard window from Lua. The
// fixture builds a texture manager, a window manager and one running window, and publishes that
// window to the engine as the global Window. The test's script fills the page and installs a
// window user. A press and a release sent to the manager's sink then come back to the script's
// handler, which leaves its findings in globals for Eval to read. Teardown goes from the window
// down to the textures it draws with.
TEST(GuiWindowPackages, AreFiledAndClosesRemoveTheirGlobals)
{
    for (const char* p : {"PiGuiWindow", "PiGuiWindowAdvancedAttributes", "PiGuiWindowBasicAttributes",
                          "PiGuiWindowUser"})
        ExpectPackageFiled(p, 1);
    ExpectPackageFiled("LuaTrampForPiGuiWindowUser", 2);
    ExpectPackageFiled("LuaTrampForPiGuiWindowLoadUser", 2);
    // One package carries both user types, so closing it must take the load user's globals away
    // together with its own.
    ExpectClosesRemove({"PiGuiWindowUser"}, {"PiGuiWindowUser", "castToPiGuiWindowUser", "PiGuiWindowLoadUser",
                                             "castToPiGuiWindowLoadUser"});
    ExpectClosesRemove({"LuaTrampForPiGuiWindowUser"}, {"DeriveFromPiGuiWindowUser", "DeleteTrampPiGuiWindowUser"});
    ExpectClosesRemove({"PiGuiWindow"}, {"PiGuiWindow", "castToPiGuiWindow"});
    ExpectClosesRemove({"PiGuiWindowBasicAttributes"},
                       {"PiGuiWindowBasicAttributes", "castToPiGuiWindowBasicAttributes"});
}

class GuiWindowScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // The engine is fetched first because the last step of this setup publishes the window in
        // it.
        engine = start(u"System")->myScriptEngine();
        textures = NewTexAssetManager();
        textures->setEventQueue(vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        setup = NewGuiWindowManager1();
        setup->setUiFocusDistributor(&focus);
        setup->setTexAssetManager(textures->manager());
        setup->set2dRenderer(&renderer);
        setup->setWindowScreen(&screen);
        setup->setEventQueue(vq.queue());
        setup->setRunMode(3);
        window = setup->guiWindowManager()->createNewGuiWindowStandard();
        window->setGuiWindowStandardRunMode(3);
        // The type name given here is what tolua.type reports for the window the click handler
        // receives, checked below as KIND.
        engine->setGlobalUserType("Window", window->myGuiWindow(), "PiGuiWindow");
    }
    void TearDown() override
    {
        // The window goes before the manager it was made by, and both go before the texture
        // manager they were given.
        window->releaseGuiWindowStandard();
        setup->deleteMe();
        // Work still queued for the next second runs here, while the texture manager exists to
        // serve it.
        vq.advance(1);
        textures->checkPurge();
        textures->deleteMe();
        ScriptEngineFixture::TearDown();
    }

    GridFontModule grid;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = nullptr;
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    PoxGuiWindowManager* setup = nullptr;
    PiGuiWindowStandard* window = nullptr;
    PixScriptEngine* engine = nullptr;
};

TEST_F(GuiWindowScript, AScriptFillsAPageAndHearsALeftClick)
{
    // Results go into globals because a chunk's locals end with the chunk. USER is global for the
    // same reason: the later cleanup script needs both of its fields.
    RunOk(engine, "local basic = Window:guiWindowBasicAttributes()\n"
                  "basic:setWidth(300.7); basic:setHeight(200)\n"
                  "basic:setTitleBar(1); basic:setTitleBarText('Script page')\n"
                  "basic:setGuiWindowTranslucency(300)\n"
                  "local b = Window:guiElementConstructor():createNewButtonElement()\n"
                  "b:guiElementBasicAttributes():setElementId('go')\n"
                  "b:setButtonText('Go')\n"
                  "b:setRunMode(3)\n"
                  "USER = DeriveFromPiGuiWindowUser({\n"
                  "  onLeftClick = function(self, name, window)\n"
                  "    CLICKED = name; KIND = tolua.type(window) end })\n"
                  "Window:guiWindowAdvancedAttributes():setGuiWindowUser(USER.PiGuiWindowUser)\n"
                  "X, Y = basic:windowPositionWrtParent(0, 0)\n"
                  "W = basic:width(); INSET = basic:insetHeight(); TITLE = basic:titleBarText()\n"
                  "local rx, ry, rw, rh = Window:guiWindowAdvancedAttributes():getWindowRectFromClientRect(10, 10, 100, 100, 0, 0, 0, 0)\n"
                  "RECT = rx .. ',' .. ry .. ',' .. rw .. ',' .. rh\n");
    // The script asked for 300.7, and the fraction is dropped on the way into the window.
    EXPECT_EQ("300", Eval(engine, "W"));
    // The script sets no position, so 15, 35 is where a new window stands by default.
    EXPECT_EQ("15", Eval(engine, "X"));
    EXPECT_EQ("35", Eval(engine, "Y"));
    // Border on (the manager gives every standard window one) and the title bar: 200 - 6 - 18.
    EXPECT_EQ("176", Eval(engine, "INSET"));
    EXPECT_EQ("Script page", Eval(engine, "TITLE"));
    // The client rectangle 10, 10, 100, 100 grows by 3 of border on each side and 18 of title bar
    // on top: x 10 - 3, y 10 - 3 - 18, width 100 + 6, height 100 + 6 + 18.
    EXPECT_EQ("7,-11,106,124", Eval(engine, "RECT"));

    PiGuiElementButton* button = window->myGuiWindow()->guiElementContainer()->getButtonElement(u"go");
    ASSERT_NE(nullptr, button);
    // A click on the button where it lies on the screen, routed by the manager.
    PiWidgit* widgit = button->guiElementUiWidgitAttributes()->myWidgit();
    int x = 0, y = 0;
    // The point 2, 2 inside the button is turned into screen coordinates, which gives 20 and 58:
    // window place, border, title bar for y, then the offset.
    widgit->container()->widgitToRoot(widgit, 2, 2, &x, &y);
    EXPECT_EQ(15 + 3 + 2, x);
    EXPECT_EQ(35 + 3 + 18 + 2, y);
    PiUiEventSink* sink = setup->guiWindowManager()->myUiEventSink();
    UiEvent press = UiEventBuilder::press(x, y);
    UiEvent release = UiEventBuilder::release(x, y);
    sink->onUiEvent(press);
    sink->onUiEvent(release);
    // The handler's name argument is the element id that the script gave the button.
    EXPECT_EQ("go", Eval(engine, "CLICKED"));
    EXPECT_EQ("PiGuiWindow", Eval(engine, "KIND"));
    // The user is taken off the window before its trampoline is deleted, since the window lives on
    // until teardown and must not keep a deleted user.
    RunOk(engine, "Window:guiWindowAdvancedAttributes():setGuiWindowUser(nil)\n"
                  "DeleteTrampPiGuiWindowUser(USER.OrigLuaTrampForPiGuiWindowUser)");
    // Arguments are checked: the position needs its two numbers.
    EXPECT_NE(std::string::npos, ErrorOf(engine, "Window:guiWindowBasicAttributes():windowPositionWrtParent()")
                                     .find("windowPositionWrtParent"));
}

}  // namespace

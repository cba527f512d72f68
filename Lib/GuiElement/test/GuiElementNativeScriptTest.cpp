// A page with a native track bar and a status bar built by a script through the element packages;
// the slider's value comes back to the script and into the status bar's part.
#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "GuiElement/GuiElementStatusBar1.h"
#include "Gui/RecordingWidgitContainer.h"
#include "RecordingNativeDesktop.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <string>

namespace {

// Checks the element packages from the script side: how they are filed, which globals go when they
// close, and how a script builds a working page from them. The NativeScript fixture joins a script
// engine to a window on a recording desktop and publishes the element constructor as the global
// Page. Values then travel from the script into the native controls, and from a simulated thumb
// movement back through the element to the script.
TEST(GuiElementNativePackages, AreFiledAtLevelOneAndClosesRemoveTheirGlobals)
{
    for (const char* p : {"PiGuiElementTrackBar", "PiGuiElementStatusBar", "PiGuiElementProgressBar",
                          "PiGuiElementLuaDebugger"})
        ExpectPackageFiled(p, 1);
    ExpectClosesRemove({"PiGuiElementTrackBar"}, {"PixGuiElementTrackBar", "castToPixGuiElementTrackBar"});
    ExpectClosesRemove({"PiGuiElementStatusBar"}, {"PixGuiElementStatusBar", "castToPixGuiElementStatusBar"});
    ExpectClosesRemove({"PiGuiElementProgressBar"}, {"PixGuiElementProgressBar", "castToPixGuiElementProgressBar"});
    ExpectClosesRemove({"PiGuiElementLuaDebugger"}, {"PiGuiElementLuaDebugger", "castToPiGuiElementLuaDebugger"});
}

class NativeScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // This takes no object, so what it resets lies outside the fixture. It runs before the
        // manager starts and creates windows.
        Win32ResetUiControlFactories();
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        // The client width of 400 comes back later as the right edge of the status bar's last
        // part.
        window->setClientSize(400, 300);
        window->setRunMode(RunModeOperating);
        helper = NewGuiElementContainerHelper1();
        // The listener and the parent window are set before the helper starts operating, so
        // elements created through Page have a window to go into.
        helper->setParentWidgitListener(&root);
        helper->setNativeParentWindow(window);
        helper->setRunMode(RunModeOperating);
        engine->setGlobalUserType("Page", helper->guiElementContainerHelper()->guiElementConstructor(),
                                  "PiGuiElementConstructor");
    }
    void TearDown() override
    {
        helper->deleteMe();
        // Position 0 is asked for again each round because deleteMe takes the control out of the
        // constructor. The loop ends at null, and the window is released only after its controls
        // are gone.
        while (PixUiWin32Control* control = window->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        window->releaseUiWindow();
        ScriptEngineFixture::TearDown();
    }

    RecordingDesktop desktop;
    // Holds the address of desktop, so desktop must stay declared above it: members are built in
    // order and destroyed in reverse.
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* window = nullptr;
    RecordingWidgitContainer root;
    PoGuiElementContainerHelper1* helper = nullptr;
    PixScriptEngine* engine = nullptr;
};

TEST_F(NativeScript, ATrackBarsValueIsReportedInTheStatusBar)
{
    RunOk(engine, "SLIDER = Page:createNewNativeTrackBarElement()\n"
                  "SLIDER:setSliderMin(0)\n"
                  "SLIDER:setSliderMax(50)\n"
                  "SLIDER:setSliderValue(12.7)\n"
                  "SLIDER:setSliderStep(5)\n"
                  "SLIDER:guiElementBasicAttributes():setPosition(10, 10)\n"
                  "SLIDER:setTrackBarRunMode(3)\n"
                  "STATUS = Page:createNewStatusBar()\n"
                  "STATUS:setStatusBarRunMode(3)\n"
                  "WIDTH = STATUS:setParts(2, 150)\n"
                  "PARTS = STATUS:numParts()\n"
                  "function Report() return STATUS:setPartText(1, 'value ' .. SLIDER:sliderValue()) end\n"
                  "BAR = STATUS:guiElementConstructor():createNewProgressBar()\n"
                  "BAR:setRange(0, 50)\n"
                  "BAR:setProgressPos(SLIDER:sliderValue())\n");
    // The script set 12.7, and the slider keeps whole numbers by cutting the fraction, not by
    // rounding to 13.
    EXPECT_EQ(Eval(engine, "SLIDER:sliderValue()"), "12");
    EXPECT_EQ(Eval(engine, "SLIDER:sliderMax()"), "50");
    EXPECT_EQ(Eval(engine, "WIDTH .. ' ' .. PARTS"), "150 2");
    ASSERT_EQ(desktop.sliders.size(), 1u);
    ASSERT_EQ(desktop.statusBars.size(), 1u);
    // The first part ends at the 150 asked for, and the last one reaches to the client width of
    // 400.
    EXPECT_EQ(desktop.statusBars[0]->edges, (std::vector<int>{150, 400}));
    // The user moves the thumb one step; the script reads the new value and reports it.
    desktop.sliders[0]->position = 17;
    // The position alone changes nothing in the element; the scroll notification makes it take the
    // new value. 17 is the old 12 plus the step of 5.
    desktop.sliders[0]->scroll(Win32Notify::TbLineDown);
    EXPECT_EQ(Eval(engine, "Report() and 'told' or 'refused'"), "told");
    EXPECT_EQ(desktop.statusBars[0]->texts.at(1), u"value 17");
    // The progress bar was given the number 12 once and is not tied to the slider, so it stays
    // there after the slider moves to 17.
    EXPECT_EQ(Eval(engine, "BAR:progressPos()"), "12");
    // Parts count from 0, so with two parts index 1 is the last and 2 is refused.
    EXPECT_EQ(Eval(engine, "STATUS:setPartText(2, 'none') and 'told' or 'refused'"), "refused");
    // The call hands back both limits as two results, which the script joins into one string.
    RunOk(engine, "local lo, hi = BAR:range(0, 0); RANGE = lo .. '-' .. hi");
    EXPECT_EQ(Eval(engine, "RANGE"), "0-50");
    // The debugger element is a placeholder whose run mode the script reads back.
    RunOk(engine, "local d = Page:createNewNativeLuaDebuggerElement(); d:setLuaDebuggerRunMode(3)\n"
                  "DEBUGGER = d:LuaDebuggerRunMode()");
    EXPECT_EQ(Eval(engine, "DEBUGGER"), "3");
}

}  // namespace

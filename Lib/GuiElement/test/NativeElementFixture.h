// A container helper over a window of the recording desktop: native elements made by it ask the
// window's element constructor for the real platform controls, which run on the fake native faces.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementNativeElement.h"
#include "ProjectFonts.h"
#include "Gui/RecordingWidgitContainer.h"
#include "RecordingElementUser.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <gtest/gtest.h>

// SetUp works from the outside in: fonts and control factories, the manager, its window, then the
// helper placed in that window. TearDown takes them down the other way round.
class NativeElementFixture : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    // Holds the address of desktop, which must stay declared before it.
    MyWin32UiManager manager{&desktop};
    Win32UiWindow* window = nullptr;
    RecordingWidgitContainer root;
    RecordingElementUser user;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* maker = nullptr;

    void SetUp() override
    {
        UseProjectFonts();
        Win32ResetUiControlFactories();
        manager.setRunMode(RunModeOperating);
        window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        desktop.take();
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setGuiElementUser(&user);
        helper->setNativeParentWindow(window);
        helper->setRunMode(RunModeOperating);
        // Borrowed from the helper, like the result of container(); it is not to be used after
        // TearDown deletes the helper.
        maker = helper->guiElementContainerHelper()->guiElementConstructor();
    }
    void TearDown() override
    {
        helper->deleteMe();
        // Reads index 0 each time because deleting a control has to take it out of the constructor
        // for the loop to end.
        while (PixUiWin32Control* control = window->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        // Last, since the loop above still goes through the window's element constructor.
        window->releaseUiWindow();
    }
    PiGuiElementContainer* container() { return helper->guiElementContainerHelper()->guiElementContainer(); }
};

// The 2-D UI manager and layout manager of the label tests over a fixed view window, published in
// the test's environment, with the pointer moved and clicked as the host delivers it.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementFaces.h"
#include "Layout/LayoutManager.h"
#include "Twodui/TwoduiManager.h"
#include "ZamtaCore/RunMode.h"

#include "ViewWindow.h"

#include <gtest/gtest.h>

struct LabelPointerRig
{
    LabelPointerRig(int width, int height, PixEnvironment* env) : window(width, height)
    {
        twodui->setUiWindow(&window);
        twodui->setUiFocusDistributor(&focus);
        twodui->setRunMode(RunModeOperating);
        screen->setRunMode(RunModeOperating);
        screen->setScreenSize(width, height);
        env->setVariable(StringId(TwoduiManagerEnvName), twodui, true);
        env->setVariable(StringId(u"layoutManager"), screen->layoutManager(), true);
    }
    ~LabelPointerRig()
    {
        screen->deleteMe();
        twodui->deleteMe();
    }
    LabelPointerRig(const LabelPointerRig&) = delete;
    LabelPointerRig& operator=(const LabelPointerRig&) = delete;

    // The pointer moved to (x, y): to the presence the pick finds, or hovering nothing.
    void pointAt(int x, int y)
    {
        PiUiPresence* presence = twodui->nearestUiPresence(x, y, nullptr);
        if (presence == nullptr) {
            twodui->clearHover();
            return;
        }
        UiEvent e = UiEventBuilder::move(x, y);
        e.target = reinterpret_cast<PiUiEventTarget*>(presence);
        static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))->onUiEvent(e);
    }
    // A press at (x, y) to the pick and its release at (releaseX, releaseY) to the mouse focus.
    void click(int x, int y, int releaseX, int releaseY)
    {
        PiUiPresence* presence = twodui->nearestUiPresence(x, y, nullptr);
        ASSERT_NE(presence, nullptr);
        UiEvent press = UiEventBuilder::press(x, y);
        press.target = reinterpret_cast<PiUiEventTarget*>(presence);
        static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))->onUiEvent(press);
        ASSERT_NE(focus.mouseFocus(), nullptr);
        UiEvent release = UiEventBuilder::release(releaseX, releaseY);
        focus.mouseFocus()->uiEventSink()->onUiEvent(release);
    }

    ViewWindow window;
    FakeFocusDistributor focus;
    PixTwoduiManager* twodui = NewTwoduiManager();
    PoxLayoutManager* screen = NewLayoutManager();
};

// The client's start-up of the GUI window manager: made, configured in its setup order with the
// services the client has, set operating and published in the environment; and its stop.
#pragma once

#include "GuiWindow/GuiWindowManager1.h"

struct GraAssetBlockDesc;

// What the client hands the manager; null members stay unset.
struct GuiWindowManagerServices
{
    PiUiFocusDistributor* focusDistributor = nullptr;
    PixTexAssetManager* texAssetManager = nullptr;
    PixSoundManager3* soundManager = nullptr;
    PixSessionClient* sessionClient = nullptr;
    PixGuiWindowScreen* windowScreen = nullptr;
    PoxAvManClientFactory* avManClientFactory = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PiGuiWindow2dRenderer* renderer = nullptr;
    PiGraAssetManager* graAssetManager = nullptr;
    const GraAssetBlockDesc* graAssetBlock = nullptr;
    PixPullDownMenuManager* pullDownMenuManager = nullptr;
    PixOutZamtaTransitionNotifier* transitionNotifier = nullptr;
    PixGuiWindowPositionAdvice* positionAdvice = nullptr;
    PiGuiWindowPlacementArea* visibleArea = nullptr;
    PiUiWindow* viewportWindow = nullptr;
    PiUiWindow* frameWindow = nullptr;
    PiWobPresence* chatSource = nullptr;
    u64 avatarDoid = 0;
    // The platform layer's makers of the windows of their own (external and native-control
    // windows); without a factory the manager makes none.
    MyWin32UiManager* uiWindowFactory = nullptr;
    PiGraUiWindowPainter* (*painterMaker)() = nullptr;
    // Told of every external and native-control window.
    PixExternalWindowTracker* externalTracker = nullptr;
    PixNativeWindowTracker* nativeTracker = nullptr;
};

// The operating manager, published under the environment's GUI window manager; null without an
// environment.
PoxGuiWindowManager* StartGuiWindowManager(PixEnvironment* env, const GuiWindowManagerServices& services);
// Withdraws the manager from the environment when it is the one published there, stops it (every
// window is unregistered) and deletes it.
void StopGuiWindowManager(PixEnvironment* env, PoxGuiWindowManager* manager);

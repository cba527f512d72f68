// A running window manager over the given doubles, as the plug-in window tests make it.
#pragma once

#include "GuiWindow/GuiWindowManager1.h"

inline PoxGuiWindowManager* NewRunningTestManager(PiUiFocusDistributor* focus, PixTexAssetManager* textures,
                                                  PiGuiWindow2dRenderer* renderer, PixGuiWindowScreen* screen,
                                                  PiEventQueue* queue, PixEnvironment* env)
{
    PoxGuiWindowManager* setup = NewGuiWindowManager1();
    setup->setUiFocusDistributor(focus);
    setup->setTexAssetManager(textures);
    setup->set2dRenderer(renderer);
    setup->setWindowScreen(screen);
    setup->setEventQueue(queue);
    setup->setEnvironment(env);
    setup->setRunMode(3);
    return setup;
}

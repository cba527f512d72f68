/*
 * Builds the GUI window manager from a bundle of services, runs it and publishes it in the
 * environment, and later takes it back out. The stop mirrors the start in reverse: withdraw, stop,
 * delete.
 */
#include "GuiWindow/GuiWindowStartUp.h"

PoxGuiWindowManager* StartGuiWindowManager(PixEnvironment* env, const GuiWindowManagerServices& s)
{
    // Tested before anything is made, so this exit leaves nothing to release.
    if (env == nullptr)
        return nullptr;
    PoxGuiWindowManager* manager = NewGuiWindowManager1();
    manager->setUiFocusDistributor(s.focusDistributor);
    manager->setTexAssetManager(s.texAssetManager);
    manager->setSoundManager(s.soundManager);
    manager->setSessionClient(s.sessionClient);
    manager->setWindowScreen(s.windowScreen);
    manager->setAvManClientFactory(s.avManClientFactory);
    manager->setEventQueue(s.eventQueue);
    manager->set2dRenderer(s.renderer);
    manager->setGraAssetManager(s.graAssetManager);
    manager->setGraAssetBlock(s.graAssetBlock);
    manager->setPullDownMenuManager(s.pullDownMenuManager);
    manager->setOutZamtaTransitionNotifier(s.transitionNotifier);
    manager->setPositionAdviceManager(s.positionAdvice);
    manager->setVisibleArea(s.visibleArea);
    manager->setViewportWindow(s.viewportWindow);
    manager->setFrameWindow(s.frameWindow);
    manager->setPlatformWindowMakers(s.uiWindowFactory, s.painterMaker);
    manager->setNativeWindowTrackers(s.externalTracker, s.nativeTracker);
    manager->setEnvironment(env);
    manager->setChatSource(s.chatSource);
    manager->setAvatarDoid(s.avatarDoid);
    // Operating comes after every setter, and publishing after that, so code that looks the
    // manager up in the environment finds it configured and running.
    manager->setRunMode(3);
    SetGuiWindowManager(env, manager->guiWindowManager());
    return manager;
}

void StopGuiWindowManager(PixEnvironment* env, PoxGuiWindowManager* manager)
{
    if (manager == nullptr)
        return;
    // Compared first, so that a different manager published since then stays in place.
    if (env != nullptr && GetGuiWindowManager(env) == manager->guiWindowManager())
        SetGuiWindowManager(env, nullptr);
    manager->setRunMode(1);
    manager->deleteMe();
}

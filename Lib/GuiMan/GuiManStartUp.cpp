#include "GuiMan/GuiManStartUp.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManAvatarChoice.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManMainMenu1.h"
#include "GuiMan/GuiManMenuSupport2.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/PixGuiVolumeControl.h"

namespace {

const StringId& GuiManName()
{
    static const StringId* name = new StringId(u"guiMan");
    return *name;
}

}  // namespace

GuiMan1* GetStartedGuiMan(PixEnvironment* env)
{
    return env != nullptr ? static_cast<GuiMan1*>(env->variable(GuiManName())) : nullptr;
}

GuiManStarted StartGuiMan(PixEnvironment* env, const GuiManServices& services)
{
    GuiManStarted started;
    if (env == nullptr)
        return started;
    started.gui = NewGuiMan1();
    // The GUI manager finds the volume control when it starts.
    started.volume = NewGuiVolumeControl(env);
    GuiMan1* gui = started.gui;
    gui->setEnvironment(env);
    gui->setGraAssetManager(services.graAssetManager);
    gui->setFrameWindow(services.frameWindow);
    gui->setViewportWindow(services.viewportWindow);
    gui->setOutZamtaFocusListener(services.outZamtaNotify);
    gui->setViewer(services.viewer);
    gui->setFadeArrow(services.fadeArrow);
    gui->setOverlay(services.overlay);
    gui->setPageMaker(services.pageMaker);
    gui->setForeground(services.foreground);
    gui->setMenuPlatform(services.menuPlatform);
    SetGuiWindowExternalTracker(env, gui->externalTracker());
    SetGuiWindowNativeTracker(env, gui->nativeTracker());
    SetGuiManVeilManager(env, gui->veilManager());
    env->setVariable(OutZamtaTransitionManagerEnvName, gui->outZamtaTransitionManager(), true);
    gui->setRunMode(RunModeOperating);
    env->setVariable(GuiManName(), gui, true);
    // The menu rows take the texts loaded by now; the avatar choices serve the "SelectAvatarDialog"
    // service and the ignore query. The GUI command handler is published as the action facilitator.
    fillGuiManMenuItemDefs();
    started.avatarChoice = NewGuiManAvatarChoice();
    started.avatarChoice->setEnvironment(env);
    started.avatarChoice->setRunMode(RunModeOperating);
    started.commands = NewGuiManGuiCommands();
    started.commands->setEnvironment(env);
    started.commands->setAvatarChoice(started.avatarChoice->avatarChoice());
    started.commands->setRunMode(RunModeOperating);
    StartGuiManMainMenu(env, &started);
    return started;
}

void StartGuiManMainMenu(PixEnvironment* env, GuiManStarted* started)
{
    if (env == nullptr || started->gui == nullptr || started->mainMenu != nullptr ||
        started->gui->menuManager() == nullptr)
        return;
    PoxGuiManMenuSupport* support = NewGuiManMenuSupport2();
    support->setEnvironment(env);
    if (started->avatarChoice != nullptr)
        support->setAvatarChoice(started->avatarChoice->avatarChoice());
    PoxGuiManMainMenu* menu = NewGuiManMainMenu1();
    menu->setEnvironment(env);
    menu->setMenuManager(started->gui->menuManager()->menuManager());
    menu->setMenuSupport(support->menuSupport());
    support->setMainMenu(menu->guiManMainMenu());
    support->setRunMode(RunModeOperating);
    if (started->commands != nullptr)
        started->commands->setMenuMarks(support->menuMarks());
    menu->setRunMode(RunModeOperating);
    started->menuSupport = support;
    started->mainMenu = menu;
}

void StopGuiMan(PixEnvironment* env, GuiManStarted* started)
{
    // The main menu takes its bar away while the support lives; the support leaves its users.
    if (started->mainMenu != nullptr)
        started->mainMenu->setRunMode(RunModeFrozen);
    if (started->menuSupport != nullptr) {
        if (started->commands != nullptr)
            started->commands->setMenuMarks(nullptr);
        started->menuSupport->setRunMode(RunModeFrozen);
    }
    if (started->mainMenu != nullptr)
        started->mainMenu->deleteMe();
    if (started->menuSupport != nullptr)
        started->menuSupport->deleteMe();
    if (started->commands != nullptr) {
        started->commands->setRunMode(RunModeFrozen);
        started->commands->deleteMe();
    }
    if (started->avatarChoice != nullptr) {
        started->avatarChoice->setRunMode(RunModeFrozen);
        started->avatarChoice->deleteMe();
    }
    GuiMan1* gui = started->gui;
    if (gui != nullptr) {
        if (env != nullptr) {
            if (GetStartedGuiMan(env) == gui)
                env->setVariable(GuiManName(), nullptr, true);
            if (GetGuiWindowExternalTracker(env) == gui->externalTracker())
                SetGuiWindowExternalTracker(env, nullptr);
            if (GetGuiWindowNativeTracker(env) == gui->nativeTracker())
                SetGuiWindowNativeTracker(env, nullptr);
            if (GetGuiManVeilManager(env) == gui->veilManager())
                SetGuiManVeilManager(env, nullptr);
            if (env->variable(OutZamtaTransitionManagerEnvName) ==
                static_cast<void*>(gui->outZamtaTransitionManager()))
                env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
        }
        gui->setRunMode(RunModeFrozen);
        gui->deleteMe();
    }
    if (started->volume != nullptr) {
        if (env != nullptr && GetGuiVolumeControl(env) == started->volume)
            SetGuiVolumeControl(env, nullptr);
        DeleteGuiVolumeControl(started->volume);
    }
    *started = GuiManStarted();
}

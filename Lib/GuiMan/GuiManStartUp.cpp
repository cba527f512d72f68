#include "GuiMan/GuiManStartUp.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManAvatarChoice.h"
#include "GuiMan/GuiManGuiCommands.h"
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
    return started;
}

void StopGuiMan(PixEnvironment* env, GuiManStarted* started)
{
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

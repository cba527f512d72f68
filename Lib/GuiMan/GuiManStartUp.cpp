#include "GuiMan/GuiManStartUp.h"

#include "UiWin32/PiUiManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManAvatarChoice.h"
#include "GuiMan/GuiManChatHistory.h"
#include "GuiMan/GuiManChatColorMenu.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "GuiMan/GuiManFlashHelper.h"
#include "GuiMan/GuiManGenericDialog.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManMainMenu1.h"
#include "GuiMan/GuiManMenuSupport2.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManSelectAvatarDialog.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "GuiMan/GuiManThisPlace.h"
#include "GuiMan/PixGuiVolumeControl.h"
#include "ZamtaCore/Heap.h"

namespace {

const StringId& GuiManName()
{
    static const StringId* name = new StringId(u"guiMan");
    return *name;
}

// The main menu and its menu support over the GUI manager's menus: the bar shows while a pilot is
// logged in. "This Place" and the place commands reach the this-place manager the environment
// publishes.
class GuiManMainMenuMaker final : public PixGuiManMainMenuMaker
{
public:
    GuiManMainMenuMaker(PixEnvironment* env, PoxGuiManAvatarChoice* choice, PoxGuiManGuiCommands* commands, GuiMan1* gui,
                        PixGuiManPageMaker* pages)
        : env_(env), choice_(choice), commands_(commands), gui_(gui), pages_(pages), thisPlace_(env), colours_(env),
          chatHistory_(env)
    {
        if (commands_ != nullptr) {
            commands_->setCurrentPlace(&thisPlace_);
            commands_->setChatHistory(&chatHistory_);
        }
    }
    ~GuiManMainMenuMaker() { stopMainMenu(); }

    void startMainMenu(GuiMenuManager2* menus) override
    {
        if (menu_ != nullptr || menus == nullptr)
            return;
        support_ = NewGuiManMenuSupport2();
        support_->setEnvironment(env_);
        if (choice_ != nullptr)
            support_->setAvatarChoice(choice_->avatarChoice());
        support_->setCurrentPlace(&thisPlace_);
        support_->setChatColorMenu(&colours_);
        support_->setChatHistory(&chatHistory_);
        support_->setPageMaker(pages_);
        menu_ = NewGuiManMainMenu1();
        menu_->setEnvironment(env_);
        menu_->setMenuManager(menus->menuManager());
        menu_->setMenuSupport(support_->menuSupport());
        menu_->setUiManager(PlatformDefaultUiManager());
        support_->setMainMenu(menu_->guiManMainMenu());
        support_->setRunMode(RunModeOperating);
        if (commands_ != nullptr) {
            commands_->setMenuMarks(support_->menuMarks());
            commands_->setPageWindows(support_->pageWindows());
        }
        menu_->setRunMode(RunModeOperating);
        if (gui_ != nullptr)
            gui_->setMainMenu(menu_->guiManMainMenu());
    }
    void stepMainMenu() override
    {
        if (menu_ != nullptr)
            menu_->step();
    }
    void setMainMenuShown(bool shown) override
    {
        if (menu_ != nullptr)
            menu_->setMainMenuShown(shown);
    }
    void onClientWindowEvent(u64 a, u64 b) override
    {
        if (menu_ != nullptr)
            menu_->onClientWindowEvent(a, b);
    }
    // The main menu takes its bar away while the support lives; the support leaves its users.
    void stopMainMenu() override
    {
        if (menu_ == nullptr)
            return;
        if (gui_ != nullptr)
            gui_->setMainMenu(nullptr);
        menu_->setRunMode(RunModeFrozen);
        if (commands_ != nullptr) {
            commands_->setMenuMarks(nullptr);
            commands_->setPageWindows(nullptr);
        }
        support_->setRunMode(RunModeFrozen);
        menu_->deleteMe();
        support_->deleteMe();
        menu_ = nullptr;
        support_ = nullptr;
    }

private:
    PixEnvironment* env_;
    PoxGuiManAvatarChoice* choice_;
    PoxGuiManGuiCommands* commands_;
    GuiMan1* gui_;
    PixGuiManPageMaker* pages_;
    GuiManThisPlace thisPlace_;
    GuiManChatColorMenu colours_;
    GuiManChatHistory chatHistory_;
    PoxGuiManMenuSupport* support_ = nullptr;
    PoxGuiManMainMenu* menu_ = nullptr;
};

}  // namespace

PixGuiManPage* GuiManEnvPageMaker::createNewGuiWindowPlugin()
{
    auto* maker = env_ != nullptr ? static_cast<PixGuiManPageMaker*>(env_->variable(StringId(GuiManPageMakerEnvName)))
                                  : nullptr;
    return maker != nullptr ? maker->createNewGuiWindowPlugin() : nullptr;
}

GuiMan1* GetStartedGuiMan(PixEnvironment* env)
{
    return env != nullptr ? static_cast<GuiMan1*>(env->variable(GuiManName())) : nullptr;
}

GuiManStarted StartGuiMan(PixEnvironment* env, const GuiManServices& services)
{
    GuiManStarted started;
    if (env == nullptr)
        return started;
    started.pageMaker = services.pageMaker;
    if (started.pageMaker == nullptr) {
        started.envPageMaker = ZAMTA_NEW_TAG("GuiManEnvPageMaker", SystemNew, false) GuiManEnvPageMaker(env);
        started.pageMaker = started.envPageMaker;
    }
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
    gui->setPageMaker(started.pageMaker);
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
    // The generic and select-avatar dialogs serve everyone through their makers.
    env->setVariable(GuiManGenericDialogMakerEnvName(), GuiManGenericDialogMaker(), true);
    env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), GuiManSelectAvatarDialogMaker(), true);
    started.avatarChoice = NewGuiManAvatarChoice();
    started.avatarChoice->setEnvironment(env);
    started.avatarChoice->setDialogMaker(GuiManSelectAvatarDialogMaker());
    started.avatarChoice->setRunMode(RunModeOperating);
    started.commands = NewGuiManGuiCommands();
    started.commands->setEnvironment(env);
    started.commands->setAvatarChoice(started.avatarChoice->avatarChoice());
    started.commands->setRunMode(RunModeOperating);
    started.flashHelper = new GuiManFlashHelper(env, started.commands);
    SetGuiManFlashHelper(env, started.flashHelper);
    auto* maker = new GuiManMainMenuMaker(env, started.avatarChoice, started.commands, gui, started.pageMaker);
    started.mainMenuMaker = maker;
    gui->setMainMenuMaker(maker);
    if (gui->menuManager() != nullptr)
        maker->startMainMenu(gui->menuManager());
    return started;
}

void StopGuiMan(PixEnvironment* env, GuiManStarted* started)
{
    if (started->mainMenuMaker != nullptr && started->gui != nullptr)
        started->mainMenuMaker->stopMainMenu();
    if (started->flashHelper != nullptr) {
        if (GetGuiManFlashHelper(env) == started->flashHelper)
            SetGuiManFlashHelper(env, nullptr);
        delete started->flashHelper;
        started->flashHelper = nullptr;
    }
    if (started->commands != nullptr) {
        started->commands->setCurrentPlace(nullptr);
        started->commands->setChatHistory(nullptr);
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
            if (env->variable(GuiManGenericDialogMakerEnvName()) == static_cast<void*>(GuiManGenericDialogMaker()))
                env->setVariable(GuiManGenericDialogMakerEnvName(), nullptr, true);
            if (env->variable(GuiManSelectAvatarDialogMakerEnvName()) ==
                static_cast<void*>(GuiManSelectAvatarDialogMaker()))
                env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), nullptr, true);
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
    delete static_cast<GuiManMainMenuMaker*>(started->mainMenuMaker);
    if (started->volume != nullptr) {
        if (env != nullptr && GetGuiVolumeControl(env) == started->volume)
            SetGuiVolumeControl(env, nullptr);
        DeleteGuiVolumeControl(started->volume);
    }
    delete started->envPageMaker;
    *started = GuiManStarted();
}

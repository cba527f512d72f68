// The client's start-up of the GUI manager and the GUI volume control: made, configured with the
// parts the client has, published in the environment and set operating; and their stop.
#pragma once

#include "GuiMan/GuiMan1.h"
#include "GuiMan/GuiManPageFaces.h"

class GuiManFlashHelper;
class PixGuiVolumeControl;
class PoxGuiManAvatarChoice;
class PoxGuiManGuiCommands;

// What the client hands the GUI manager; null members stay unset.
struct GuiManServices
{
    PoGraAssetManager* graAssetManager = nullptr;
    PixGuiManUiWindow* frameWindow = nullptr;
    PixGuiManUiWindow* viewportWindow = nullptr;
    PixOutZamtaTransitionNotify* outZamtaNotify = nullptr;
    PixGuiManViewer* viewer = nullptr;
    PixGuiManFadeArrow* fadeArrow = nullptr;
    PixGuiManOverlay* overlay = nullptr;
    // Without one, the pages come from the page maker the environment publishes when asked.
    PixGuiManPageMaker* pageMaker = nullptr;
    PixGuiManForeground* foreground = nullptr;
    PixGuiMenuPlatform* menuPlatform = nullptr;
};

struct GuiManStarted
{
    GuiMan1* gui = nullptr;
    PixGuiVolumeControl* volume = nullptr;
    PoxGuiManGuiCommands* commands = nullptr;
    // Published as the GUI manager's Flash helper; answers through the commands.
    GuiManFlashHelper* flashHelper = nullptr;
    PoxGuiManAvatarChoice* avatarChoice = nullptr;
    // Made by the GUI manager with its menus (when a menu platform is given).
    PixGuiManMainMenuMaker* mainMenuMaker = nullptr;
    // The pages of all of them (the given maker or the environment's).
    PixGuiManPageMaker* pageMaker = nullptr;
    GuiManEnvPageMaker* envPageMaker = nullptr;
};

// The operating GUI manager with its trackers, veil manager and focus-transition manager
// published, and the volume control it uses; nothing without an environment.
GuiManStarted StartGuiMan(PixEnvironment* env, const GuiManServices& services);
// The GUI manager the start published (the client window hands it its windows and tells it of
// the frame); null before the start and after the stop.
GuiMan1* GetStartedGuiMan(PixEnvironment* env);

// Withdraws what the start published (where it is still the published one), stops and frees both.
void StopGuiMan(PixEnvironment* env, GuiManStarted* started);

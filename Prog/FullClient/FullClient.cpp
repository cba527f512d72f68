// FullClient: the full client for tests and developers (a test program, not part of the system;
// the program's entry starts the messenger). It configures the full client application from the
// command line as the program configures the messenger, with the client window over the display
// when there is one, and runs it until a quit signal or the client's exit:
//
//     FullClient -a 127.0.0.1:PORT tlsCaFile=CA [-autoLoginName ann -autoLoginPassword secret ...]
//
// The local test world (LocalWorld) prints the address and the certificate to give it.
#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "Client/ClientApp.h"
#include "Client/ClientDistributedConfigurer.h"
#include "DiraFactoryLoader/DynDiraFactoryLoader.h"
#include "Env/EnvAccessors.h"
#include "Im/ZuvuvaMain.h"
#include "ImQt/ImQtSignOnWindows.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32Entry.h"
#include "UiWin32/Win32UiManager.h"

namespace {

int FullClientMain(int count, const char* const* words)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLineWords(count, words);
    config->initialize();
    ReferenceProgramDiraFactories();
    LoadPluginDiraFactories();
    PoClientApp* app = NewClientApp();
    // The client window needs the Qt application and a display; without one the client runs
    // headless.
    Win32DisplayMode mode;
    if (Win32CurrentDisplayMode(&mode) && ImQtMakeProgramApplication()) {
        // Lives until the process ends: the quit path freezes the application, which closes the
        // windows, and then ends the process.
        auto* ui = new MyWin32UiManager(UiQtNativeDesktop());
        ui->setRunMode(RunModeOperating);
        app->setUiManager(ui);
    }
    SetAppConfig(app->environment(), config);
    auto* configurer = new ClientDistributedConfigurer(app->environment());
    app->setDistributedConfigurer(configurer);
    app->appFace()->setName(u"ClientApp");
    config->configureApp(app->appFace());
    config->runEventLoop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return Win32Main(argc, argv, FullClientMain);
}

#include "Im/ZuvuvaMain.h"

#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "Av3/Avatar3.h"
#include "DiraFactoryLoader/DynDiraFactoryLoader.h"
#include "Im/ImApp.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "ImQt/ImQtSignOnWindows.h"
#include "LogApi/Log.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32Entry.h"

static LogFacilityHandle sLog(u"Zuvuva");

namespace {
// The messenger registers its single-instance service under its own name.
[[maybe_unused]] const bool gDdeNameSet = [] {
    SetWin32DdeServiceName("ZamtaIM");
    return true;
}();
}  // namespace

void ReferenceProgramDiraFactories()
{
    ReferenceBuiltInDiraFactories();
    // The world objects built into the program (their factories register as they are made).
    Avatar3Factory();
}

PiApp* MakeZuvuvaImApp(ImLoginSettings* settings)
{
    PoImApp* app = NewImApp();
    app->setConfigurer(settings);
    return app->appFace();
}

int ZuvuvaMainWithConfig(PixAppConfig* config, ZuvuvaAppMaker maker)
{
    ZuvuvaOptions options;
    ReadZuvuvaOptions(config, &options);
    config->initialize();
    // The built-in and the installation's plug-ins' factories are registered before the
    // application exists.
    ReferenceProgramDiraFactories();
    LoadPluginDiraFactories();
    ImLoginSettings* settings =
        NewZuvuvaDistributedConfigurer(0, options.value, u"", options.hostAddr, options.text.text());
    // With a display server the messenger's windows need the Qt application before the start.
    Win32DisplayMode mode;
    if (Win32CurrentDisplayMode(&mode))
        ImQtMakeProgramApplication();
    PiApp* app = maker(settings);
    app->setName(u"ImApp");
    ZLOG(sLog, 4, u"zamtaMain: configuring the application\n");
    config->configureApp(app);
    config->runEventLoop();
    // What the application made from the configuration's services goes before the configuration.
    app->setRunMode(RunModeReboot);
    config->deleteMe();
    return 0;
}

int ZamtaMainWordsWith(int count, const char* const* words, ZuvuvaAppMaker maker)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLineWords(count, words);
    return ZuvuvaMainWithConfig(config, maker);
}

int ZamtaMainWords(int count, const char* const* words)
{
    return ZamtaMainWordsWith(count, words, MakeZuvuvaImApp);
}

int zamtaMain(int argc, char** argv)
{
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLine(argc > 1 ? argv[1] : "");
    return ZuvuvaMainWithConfig(config, MakeZuvuvaImApp);
}

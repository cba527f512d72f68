// The full client's tests play its host: a temporary installation (its "install/bin" the current
// folder, the registry beside it), and the configuration's calls in AppConfig's order.
#pragma once

#include "Client/ClientApp.h"
#include "Client/ClientDistributedConfigurer.h"

#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "Causality/PixCausality.h"
#include "Env/EnvAccessors.h"
#include "Os/OsRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class ClientInstallFolder
{
public:
    explicit ClientInstallFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        path = mkdtemp(pattern.data());
        OsRegistrySetLocations(path.c_str(), nullptr);
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(path) / "install" / "bin");
        std::filesystem::current_path(std::filesystem::path(path) / "install" / "bin");
    }
    ~ClientInstallFolder()
    {
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path);
    }
    ClientInstallFolder(const ClientInstallFolder&) = delete;
    ClientInstallFolder& operator=(const ClientInstallFolder&) = delete;

    std::string path;

private:
    std::filesystem::path previous_;
};

// What the host hands the application.
struct ClientAppHostServices
{
    PiEventQueue* queue = nullptr;
    PixCausalityFactory* causality = nullptr;
    PixCausalityReport* report = nullptr;
    PixScheduler* fibers = nullptr;
    PiInetStack* stack = nullptr;
};

// The options parsed, the distributed configurer handed over (made when there is none yet), the
// application face's calls, then Operating.
inline void ConfigureClientApp(PoClientApp* app, PixAppConfig* config, ClientDistributedConfigurer*& configurer,
                               const char* options, const ClientAppHostServices& host)
{
    config->parseCommandLine(options);
    SetAppConfig(app->environment(), config);
    if (configurer == nullptr)
        configurer = new ClientDistributedConfigurer(app->environment());
    app->setDistributedConfigurer(configurer);
    PiApp* face = app->appFace();
    face->setEventQueue(host.queue);
    face->setName(u"ClientApp");
    face->setCausalityFactory(host.causality);
    face->setScheduler(host.fibers);
    face->setEventHandler(nullptr);
    face->setInetStack(host.stack);
    face->setDefaultInetStack(host.stack);
    SetCausalityReport(app->environment(), host.report);
    face->setRunMode(RunModeOperating);
}

// Stops and frees the application, then its configurer and configuration.
inline void ReleaseClientApp(PoClientApp* app, ClientDistributedConfigurer* configurer, PixAppConfig* config)
{
    if (app->runMode() == RunModeOperating)
        app->setRunMode(RunModeFrozen);
    app->deleteMe();
    delete configurer;
    config->deleteMe();
}

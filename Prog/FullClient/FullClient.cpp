// FullClient: the full client for tests and developers (a test program, not part of the system;
// the program's entry starts the messenger). It configures the full client application from the
// command line as the program configures the messenger, with the client window over the display
// when there is one, and runs it until a quit signal or the client's exit:
//
//     FullClient -a 127.0.0.1:PORT tlsCaFile=CA [-pilot NAME -pilotPassword PASSWORD] [...]
//
// The local test world (LocalWorld) prints the address and the certificate to give it. With a
// pilot the client signs on at once through its login front end's local service, as a login page
// would; the client's other options are the distributed configurer's. With -reportAvatars the
// client prints, twice a second, where each avatar it knows stands ("avatar DOID X Y Z") and the
// state its record on the user host shows ("avatarState DOID STATE": "Loading" until its
// skeleton and skin are loaded, then "Ok") and, once the avatar has a name tag, whether the tag
// glows and in which colour ("glow DOID 0|1 RRGGBB"). With -guiCommands FILE it runs, as the
// user's own GUI commands, each line appended to the file (a query string: "action=forcefield",
// "action=gotoAvatar&av=DOID"). With
// -reportTimes it prints, for benchmark programs, its start-up's steps once the first frame is
// swapped, then each main step's time (see StartupReport).
#include "AppApi/PiApp.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixAppConfig.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientApp.h"
#include "Client/ClientDistributedConfigurer.h"
#include "DiraFactoryLoader/DynDiraFactoryLoader.h"
#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Env/PixEnvironment.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/LabelManager1.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Unicode/UniString.h"
#include "Uhost/Uhost.h"
#include "ZamtaText/Utf8Strings.h"
#include "Im/ZuvuvaMain.h"
#include "ImQt/ImQtSignOnWindows.h"
#include "Os/OsClock.h"
#include "Ren/RenderSystem.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32Entry.h"
#include "UiWin32/Win32UiManager.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

LogFacilityHandle sLog(u"FullClient");

// The answer of the sign-on; lives until the process ends.
class SignOnAnswer final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        TbufChainDelete(answer, TBUF_HERE);
        ZLOG(sLog, 4, u"FullClient: the pilot's sign-on was handed to the login front end\n");
    }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        ZLOG(sLog, 2, u"FullClient: the pilot's sign-on failed: %s\n", text != nullptr ? text : u"");
    }
    PoxHttpQuery query;
};

// Options "pilot" and "pilotPassword": the login front end's "loginPilot" command.
void SignOnPilot(PixAppConfig* config, PoClientApp* app)
{
    UniString name, password;
    if (config->stringOption(u"pilot", &name) != AppOptionRead || name.text() == nullptr)
        return;
    if (config->stringOption(u"pilotPassword", &password) != AppOptionRead || password.text() == nullptr)
        return;
    PoxAvMan* host = app->localServiceHost();
    PixAvManSession* session = host != nullptr ? host->newAvManSession(u"ClientLoginGui") : nullptr;
    if (session == nullptr) {
        ZLOG(sLog, 2, u"FullClient: no login front end to sign the pilot on\n");
        return;
    }
    auto* answer = new SignOnAnswer();
    answer->query.setValue(u"avatar", name.text(), true);
    answer->query.setValue(u"password", password.text(), true);
    session->setCommand(u"loginPilot");
    session->setQuery(&answer->query);
    session->setRequester(answer);
    session->startRequest();
}

// Option "reportAvatars": the places of the avatars the client's avatar tracker knows and the
// states the user host shows for them (the host pages' status), on the standard output twice a
// second; lives until the process ends.
class AvatarReporter final : public PiEventHandler
{
public:
    AvatarReporter(PoClientApp* app, PiEventQueue* queue) : app_(app), env_(app->environment()), queue_(queue)
    {
        queue_->addEventWithDelay(this, 0.5);
    }
    void onEvent(unsigned) override
    {
        auto* tracker = static_cast<PixAccAvatarTracker*>(env_->variable(GetStringId(AccAvatarTrackerEnvName)));
        HostMan* host = app_->userHost() != nullptr ? app_->userHost()->hostMan() : nullptr;
        for (int i = 0, n = tracker != nullptr ? tracker->numAvatars() : 0; i < n; ++i) {
            const AccAvatarInfo& info = tracker->nthAvatarInfo(i);
            if (info.valid == 0)
                continue;
            const auto doid = static_cast<unsigned long long>(info.doid);
            std::printf("avatar %llu %.3f %.3f %.3f\n", doid, info.pos.x(), info.pos.y(), info.pos.z());
            const HostManDira* record = host != nullptr ? host->findDira(info.doid) : nullptr;
            if (record != nullptr && record->label().chars() != nullptr)
                std::printf("avatarState %llu %s\n", doid, U16ToUtf8String(record->label().chars()).c_str());
            auto* labels = dynamic_cast<LabelManager1*>(GetLabelManager(env_));
            if (const LabelTag* tag = labels != nullptr ? labels->layout().tag(info.doid) : nullptr)
                std::printf("glow %llu %d %06x\n", doid, tag->glow ? 1 : 0, tag->glowColour);
        }
        std::fflush(stdout);
        queue_->addEventWithDelay(this, 0.5);
    }
    Name name() override { return Name(u"FullClientAvatarReporter"); }

private:
    PoClientApp* app_;
    PixEnvironment* env_;
    PiEventQueue* queue_;
};

// Option "guiCommands": the GUI commands appended to a file, each line a query string run once
// as the user's own command, looked for four times a second; lives until the process ends.
class GuiCommandFeeder final : public PiEventHandler
{
public:
    GuiCommandFeeder(PixEnvironment* env, PiEventQueue* queue, std::string path)
        : env_(env), queue_(queue), path_(std::move(path))
    {
        queue_->addEventWithDelay(this, 0.25);
    }
    void onEvent(unsigned) override
    {
        std::ifstream in(path_);
        std::string line;
        size_t index = 0;
        // Only whole lines: the last one may still be written.
        while (std::getline(in, line) && !in.eof()) {
            if (index++ < done_)
                continue;
            ++done_;
            PixGuiManActionFacilitator* commands = GetGuiManActionFacilitator(env_);
            if (commands == nullptr) {
                ZLOG(sLog, 2, u"FullClient: no GUI command handler for a command of the file\n");
                continue;
            }
            PoxHttpQuery query;
            query.setQueryString(Utf8ToU16String(line.c_str()).c_str());
            commands->performQuery(&query);
        }
        queue_->addEventWithDelay(this, 0.25);
    }
    Name name() override { return Name(u"FullClientGuiCommandFeeder"); }

private:
    PixEnvironment* env_;
    PiEventQueue* queue_;
    std::string path_;
    size_t done_ = 0;
};

// The start-up's steps from the configuration's making to the first swap, on the monotonic clock;
// with reportTimes, on the standard output:
//
//     startup MS NAME       each step, in order (the application's own start as "start ..." steps)
//     firstswap MS AT       the first frame's swap: MS after the configuration's making began, at AT
//                           (seconds)
//     step START MS DREW    each main step: its start (seconds), its milliseconds, 1 when it drew
//
// Lives until the process ends.
class StartupReport
{
public:
    StartupReport() : begin_(OsMonotonicSeconds()), mark_(begin_) {}
    // The step that ends now.
    void done(const char* name)
    {
        const double now = OsMonotonicSeconds();
        steps_.emplace_back(name, now - mark_);
        mark_ = now;
    }
    // The configuration of the application, which starts it: its own steps, and the rest.
    void configured(PoClientApp* app)
    {
        const double now = OsMonotonicSeconds();
        double started = 0.0;
        for (const auto& step : app->startupStepTimes())
            started += step.seconds;
        steps_.emplace_back("configure the application", now - mark_ - started);
        for (const auto& step : app->startupStepTimes())
            steps_.emplace_back(std::string("start ") + step.name, step.seconds);
        mark_ = now;
    }
    void report(PoClientApp* app)
    {
        app->setStepObserver([this](double start, double end, bool drew) { onStep(start, end, drew); });
    }

private:
    void onStep(double start, double end, bool drew)
    {
        if (firstStep_ == 0.0)
            firstStep_ = start;
        if (!swapped_ && RenderSystem::presentCount() > 0) {
            swapped_ = true;
            const double swap = RenderSystem::firstPresentTime();
            if (swap > firstStep_) {
                steps_.emplace_back("until the first step", firstStep_ - mark_);
                steps_.emplace_back("steps until the first swap", swap - firstStep_);
            } else {
                steps_.emplace_back("until the first swap", swap - mark_);
            }
            for (const auto& [name, seconds] : steps_)
                std::printf("startup %.3f %s\n", seconds * 1000.0, name.c_str());
            std::printf("firstswap %.3f %.6f\n", (swap - begin_) * 1000.0, swap);
        }
        std::printf("step %.6f %.3f %d\n", start, (end - start) * 1000.0, drew ? 1 : 0);
        std::fflush(stdout);
    }

    double begin_;
    double mark_;
    double firstStep_ = 0.0;
    bool swapped_ = false;
    std::vector<std::pair<std::string, double>> steps_;
};

int FullClientMain(int count, const char* const* words)
{
    auto* times = new StartupReport();
    PixAppConfig* config = NewAppConfig();
    config->parseCommandLineWords(count, words);
    config->initialize();
    times->done("configuration");
    ReferenceProgramDiraFactories();
    LoadPluginDiraFactories();
    times->done("object factories");
    PoClientApp* app = NewClientApp();
    times->done("application object");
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
    times->done("window toolkit");
    SetAppConfig(app->environment(), config);
    auto* configurer = new ClientDistributedConfigurer(app->environment());
    app->setDistributedConfigurer(configurer);
    app->appFace()->setName(u"ClientApp");
    config->configureApp(app->appFace());
    times->configured(app);
    SignOnPilot(config, app);
    times->done("pilot's sign-on request");
    if (config->hasOption(u"reportTimes"))
        times->report(app);
    if (config->hasOption(u"reportAvatars")) {
        auto* queue = static_cast<PiEventQueue*>(app->environment()->variable(EventQueueEnvName));
        if (queue != nullptr)
            new AvatarReporter(app, queue);
        else
            ZLOG(sLog, 2, u"FullClient: no event queue to report the avatars on\n");
    }
    UniString commandFile;
    if (config->stringOption(u"guiCommands", &commandFile) == AppOptionRead && commandFile.text() != nullptr) {
        auto* queue = static_cast<PiEventQueue*>(app->environment()->variable(EventQueueEnvName));
        if (queue != nullptr)
            new GuiCommandFeeder(app->environment(), queue, U16ToUtf8String(commandFile.text()));
        else
            ZLOG(sLog, 2, u"FullClient: no event queue to run the GUI commands on\n");
    }
    config->runEventLoop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return Win32Main(argc, argv, FullClientMain);
}

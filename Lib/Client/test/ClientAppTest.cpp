// The full client application over the kernel's real services on a virtual clock: start-up in its
// order of environment and local-service registrations, stop and a second start, the main step's
// pacing, the login fan-out, health data and GoToUrl messages.
#include "Client/ClientApp.h"
#include "DummyDira/AveAssetManager.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Fid/Fid.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Som/Som1.h"
#include "Vis/PixDummyDiraManager.h"

#include "TerrainEditor/TerrainEditor2.h"

#include "Animation/AnimationAssetManager.h"
#include "GameKit/PixGameLogicUnit.h"
#include "Material/PixMaterialFactory.h"
#include "AppApi/PixActivityFlagClientManager.h"
#include "AppApi/PixAvAnnotClient.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Label/LabelManager1.h"
#include "Label/PixLabelManager.h"
#include "AnimationTestWriter.h"
#include "Client/ClientDistributedConfigurer.h"
#include "Client/ClientHealthInfoGatherer.h"
#include "Client/ClientLocalSettings.h"
#include "Client/ClientLoginBrowser.h"
#include "Client/ClientScreenGrabber.h"
#include "Client/ClientControlPanelSubsystem.h"
#include "Client/ClientScreenSubsystem.h"
#include "Client/ClientStepPacer.h"
#include "Client/DisplayAndStepTracker.h"
#include "Client/ClientViewportSize.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "AppApi/PixGuiManVeilManager.h"
#include "CallClient/PixCallManager.h"
#include "LogApi/PixSysMesgSender.h"

#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "AvCust/PixAvCustManager.h"
#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/PixCausality.h"
#include "ClientHealth/ClientHealthTags.h"
#include "Client/ClientHealthXml.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Emotion/EmotionEngine.h"
#include "Acc/PixAccChatBalloons.h"
#include "Env/EnvAccessors.h"
#include "Ui/UiEvent.h"
#include "Viewer/Viewer1.h"
#include "Som/SomAssetManager.h"
#include "Parts/PartsManager.h"
#include "ScriptHook/ScriptHookTree.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Datatype/PoxWordDictionary.h"
#include "EventApi/PiEventQueue.h"
#include "FakeOidpropNode.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/PoEventScheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "ForceFeedback/PiImmDevice.h"
#include "Fiber/Scheduler.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "GiveLend/PixGiveLendManager.h"
#include "Gstats/GstatsManager.h"
#include "Client/PoxClientBandwidthManager.h"
#include "Host/HostMan.h"
#include "HostApi/PixVisClient.h"
#include "Sec/SecHostIds.h"
#include "Uhost/Uhost.h"
#include "UuDob/UuDobDirFile.h"
#include "UuDob/UuDobMan.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Vis/PixVisClientRouter.h"
#include "Voice/PixVoiceControl.h"
#include "SkillsCommon/SkillsCommon.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Tbuf/PoTbuf.h"
#include "Pob/PobBriefcase.h"
#include "LogApi/Log.h"
#include "LogApi/PixLogFilter.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Naming/PixAvatarDirectory.h"
#include "Animob/AnimobPilotInput.h"
#include "Client/ClientAnimobControls.h"
#include "Decal/DecalPainter.h"
#include "Decal/PixDecalManager.h"
#include "TerrainRen/WeatherRenderer.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "ZoneApi/PixZoneMan.h"
#include "Perf/PerfKnobManager.h"
#include "Prof/Prof.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/test/FakeRemoteFs.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "Os/OsRegistry.h"
#include "PhysEnv/PhysEnv1.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "TradeClient/PixTradeClientManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "Settings/ClientPreferencesManager.h"
#include "Sound/PixSoundAssetManager2.h"
#include "SoundDriver/PixSoundManager3.h"
#include "SoundDriver/PixSoundDriver.h"
#include "SoundDriver/SoundDrivers.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "RecordingNativeBrowser.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiManager.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "ProfilesClient/PixProfilesRelations.h"
#include "UiWin32/PiFlashRuntime.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaCore/StringId.h"

#include "ActivityFlagTextRows.h"
#include "NarrowText.h"
#include "RecordingImmDevice.h"
#include "RecordingPilotAvatar.h"
#include "RunUntilSettled.h"
#include "StubDira.h"
#include "ScopedVariable.h"
#include "ExpectTriple.h"
#include "TestLogCapture.h"

#include "ClientAppHost.h"
#include "EnvRegistrations.h"

#include "TerrainCoord/PixTerrainDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const ::testing::Environment* const sActivityFlagRows = AddActivityFlagTextRows();

// A socket stack that records its polls and listens.
class CountingInetStack final : public PiInetStack
{
public:
    explicit CountingInetStack(PiTimeClock* clock) : clock_(clock) {}
    Name hostName() override { return Name(u"test"); }
    u32 hostInetAddr() override { return address; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    // The platform's UDP sockets when asked for (a DNS resolver needs one), else none.
    InetUdpSocket* newUdpSocket() override { return realUdp ? PlatformDefaultInetStack()->newUdpSocket() : nullptr; }
    u32 listen(u32, u16 port, int) override
    {
        ports.push_back(port);
        return 0;
    }
    void poll() override { times.push_back(clock_->time()); }
    void poll(double) override { times.push_back(clock_->time()); }
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }
    std::vector<double> times;
    std::vector<u16> ports;
    bool realUdp = false;
    u32 address = 0;

private:
    PiTimeClock* clock_;
};

class CountingSteppable final : public PixSteppableTimeClock
{
public:
    void step() override { stepsAt.push_back(stack != nullptr ? stack->times.size() : 0); }
    void onCpuFrequencyChangePossiblyDetected() override {}
    PiTimeClock* timeClock() override { return nullptr; }
    void cpuSpeedReport(unsigned*, double*, double*) override {}
    CountingInetStack* stack = nullptr;
    std::vector<size_t> stepsAt;
};

class ClientAppFixture : public ::testing::Test
{
protected:
    // The object properties a test hands the client; a member, so it outlives the client
    // whatever the test ends with.
    FakeOidpropManager oidprops;
    void SetUp() override
    {
        // The application reads its resources and crash dumps in the current folder.
        install = std::make_unique<ClientInstallFolder>("zamta-clientapp");
        folder = install->path;
        // The script engine's poll jitter draws on the C library's random sequence: every case
        // starts it where a fresh process does, so earlier cases' draws move no event's time
        // (an event due within the queue's early-run margin of a step runs that step early). The
        // sequence from 1 puts a script poll 1.6 ms before the 28th step since the satellite
        // camera loads its tweaker at start; the one from 2 puts none near a step.
        std::srand(2);
        clock = NewVirtTimeClock();
        clock->setTime(500.0);
        scheduler = NewEventScheduler();
        scheduler->setCapacity(64);
        scheduler->setTimeClock(clock);
        PixCausalityScheduler* causalityScheduler = nullptr;
        factory = NewCausalityFactory(u"ClientAppTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
        SetGlobalCausalityScheduler(causalityScheduler);
        fibers = NewScheduler(NewPlatformFiberDriver(), clock, nullptr);
        stack = new CountingInetStack(clock);
        steppable.stack = stack;
        app = NewClientApp();
        app->setKnobFileFolder(folder);
        app->setPlatformClock(clock);
        app->setSteppableClock(&steppable);
        config = NewAppConfig();
    }
    void TearDown() override
    {
        ReleaseClientApp(app, configurer, config);
        scheduler->deleteMe();
        fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
        clock->deleteMe();
        delete stack;
        install.reset();
    }
    // Runs the queue until done() or about a second of the workers' time has passed.
    template <typename F>
    bool runUntilTrue(F done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            scheduler->runUntil(clock->time() + 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    std::string hostPage(const WChar* command);
    // The hints file the GUI manager reads from the resource file system at its start.
    void writeHintsFile()
    {
        writeFile(std::filesystem::path(folder) / "resources" / "hints" / "teleportinghints.xml",
                  "<Hints><Hint>hint</Hint></Hints>");
    }
    void writeFile(const std::filesystem::path& path, const std::string& text)
    {
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The options of the test's command line, then the configuration's order of calls.
    void configure(const char* options = "")
    {
        ConfigureClientApp(app, config, configurer, options, {scheduler->eventQueue(), factory, report, fibers, stack});
    }

    std::unique_ptr<ClientInstallFolder> install;
    std::string folder;
    PoVirtTimeClock* clock = nullptr;
    PoEventScheduler* scheduler = nullptr;
    PixCausalityFactory* factory = nullptr;
    PixCausalityReport* report = nullptr;
    PixScheduler* fibers = nullptr;
    CountingInetStack* stack = nullptr;
    CountingSteppable steppable;
    // Starts reading a file of the application's main file system, kept in the cache for good.
    PiTfsFile* startMainRead(const WChar* name, tfstest::FileRecorder& user)
    {
        PiTfsFile* file = app->mainFileSystem()->newFile(__FILE__, __LINE__);
        file->setFileUser(&user);
        file->setName(name);
        file->setCacheTimeout(TfsCacheTimeoutInfinity);
        file->newReadRequest(TfsReadModeAtomic)->startRequest();
        return file;
    }
    // Reads a file of the application's main file system to its end or an error.
    std::string readMainFile(const WChar* name, std::vector<std::string>* events = nullptr)
    {
        tfstest::FileRecorder user;
        PiTfsFile* file = startMainRead(name, user);
        runUntilTrue([&] { return !user.events.empty(); });
        file->releaseTfsFile();
        if (events != nullptr)
            *events = user.events;
        return user.bytes;
    }

    PixAppConfig* config = nullptr;
    ClientDistributedConfigurer* configurer = nullptr;
    // Stands in for the HTTP file system: its files wait for the test and record their names.
    remotetest::FakeRemoteFs http;
    PoClientApp* app = nullptr;
};

TEST_F(ClientAppFixture, StartsInTheOrderOfRegistrations)
{
    EnvRegistrations registrations(
        app->environment(),
        {u"eventQueue", u"EventTimeClock", u"AutoCausalityTaskRequestAdapter", u"clientAppPort", u"inetStack",
         u"clientLocalSettings", u"httpClientFactory", u"DlsSoundMidiDriver", u"GmSoundMidiDriver",
         u"SoundSampleDriver", u"EtpServiceManager", u"EtpConnectionManager", u"GroupManager",
         u"clientHealthChannelMan", u"clientHealthMonitor",
         u"ClientLoginManager", u"authTimeClock", u"SysMesgSender", u"configTracker", u"skillsCacheEnvName", u"hostMan",
         u"diraMan", u"forceFeedbackManager", u"LocalUserDataFileSystem", u"downloadManagerCtrl", u"DownloadTfsActiveDownloadsMax", u"DownloadTfsBandwidthMax", u"debugCachingTfs",
         u"urlGenerator", u"OidpropManager", u"broadcaster", u"permMan", u"scriptAssetManager", u"scriptEngine", u"LoginManager", u"loginServiceSessionKeyDirectory", u"sessionClient",
         u"SettingsManager", u"AvatarDirectory", u"PobBriefcase", u"factSenderExplicit", u"DataWarehouseFactSender",
         u"gstatsManager", u"physEnv", u"PhysEnvController", u"world", u"diraFactoryManager", u"WobStepService", u"wobClock",
         u"WobPresenceDirectory", u"WobLocatarDirectory", u"renLightSource", u"ClusterTimeClock", u"SoundManager3", u"soundAssetManager2", u"ClientPreferencesManager", u"groupManager",
         u"avCustManager", u"Organizer", u"EpobManager", u"guiManGuiChoice", u"dallocMan", u"avMan", u"SectorMap", u"localHostAddr", u"MovieManager", u"LogFilter"},
        true);
    TestLogCapture log(u"Client");
    configure("-frozenClock 1 -guiChoice 3");
    ASSERT_EQ(app->runMode(), RunModeOperating);
    // The configuration's calls, then the start-up's phases: the local settings, the HTTP client
    // factory, the sound drivers, the channel and group managers, the health channels and monitor, the login front
    // end, the authentication clock, the system-message sender, the configuration tracker, the
    // skills cache and the user host's host manager and its dira manager, the force-feedback manager, the user-data file system, the download queue and its limits, the URL generator, the property
    // database, the broadcaster, the permissions, the script assets and engine, the login manager, the session
    // client, avatar directory, briefcase, fact senders and game statistics, the physical
    // environment's reader and controller, the world's faces,
    // the preferences, the groups, the avatar customisation, the organizer and ePob manager, the GUI choice, the dalloc manager, the local service host,
    // the cluster's sector map, the user host's address, the network stack, the movie manager and the log
    // filter.
    const std::vector<std::string> expected = {
        "eventQueue", "EventTimeClock", "AutoCausalityTaskRequestAdapter", "clientAppPort", "inetStack",
        "clientLocalSettings", "httpClientFactory", "DlsSoundMidiDriver", "GmSoundMidiDriver",
        "SoundSampleDriver", "EtpServiceManager", "EtpConnectionManager", "GroupManager",
        "clientHealthChannelMan", "clientHealthMonitor",
        "ClientLoginManager", "authTimeClock", "SysMesgSender", "configTracker", "skillsCacheEnvName", "hostMan",
        "diraMan", "forceFeedbackManager", "LocalUserDataFileSystem", "downloadManagerCtrl", "DownloadTfsActiveDownloadsMax", "DownloadTfsBandwidthMax", "debugCachingTfs",
        "urlGenerator", "OidpropManager", "broadcaster", "permMan", "scriptAssetManager", "scriptEngine", "LoginManager", "loginServiceSessionKeyDirectory", "sessionClient",
        "SettingsManager", "AvatarDirectory", "PobBriefcase", "factSenderExplicit", "DataWarehouseFactSender",
        "gstatsManager", "physEnv", "PhysEnvController", "world", "diraFactoryManager", "WobStepService", "wobClock",
        "WobPresenceDirectory", "WobLocatarDirectory", "renLightSource", "ClusterTimeClock", "SoundManager3", "soundAssetManager2", "ClientPreferencesManager", "groupManager",
        "avCustManager", "Organizer", "EpobManager", "guiManGuiChoice", "dallocMan", "avMan", "SectorMap", "localHostAddr", "inetStack", "MovieManager", "LogFilter"};
    EXPECT_EQ(registrations.order, expected);
    // The avatar customisation is published as its manager, running.
    auto* avCust = static_cast<PixAvCustManager*>(app->environment()->variable(StringId(u"avCustManager")));
    ASSERT_NE(avCust, nullptr);
    EXPECT_EQ(avCust->runMode(), RunModeOperating);
    ASSERT_NE(avCust->avCustInterfaces(), nullptr);
    EXPECT_NE(avCust->avCustInterfaces()->avCustGroups(), nullptr);
    const std::vector<std::u16string> services = {u"DataDrivenSprintf", u"SysMesgMessage", u"ScriptHook",
                                                  u"GuiService",        u"PerfKnobManager",   u"ovpClient",       u"oidpropDbRemote",
                                                  u"oidpropBrowser",    u"environment",     u"strings",
                                                  u"loginMan",          u"inventoryManager", u"ClientLoginGui",
                                                  u"LogManagementService", u"ProfMgmtService", u"AutoPilot",
                                                  u"uudobman",        u"zivoz",           u"frozentimeclock",
                                                  u"Causality"};
    EXPECT_EQ(app->localServices(), services);
    // The client port's default, the configurer's GUI choice and the missing DNS server.
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"clientAppPort")), 9999u);
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"guiManGuiChoice")), 3u);
    EXPECT_TRUE(log.has(u" no host address provided for DNS server, no client DNS resolver created.\n"));
    EXPECT_TRUE(log.has(std::u16string(app->banner()) + u"\n", 4));
    EXPECT_TRUE(log.has(u"Configuring InventoryManager xyzzy", 4));
    // The directory over the session client is present: the fallback, which names doid 42
    // "[Av42]" at once, is not the one published.
    PixAvatarDirectory* directory = GetAvatarDirectory(app->environment());
    ASSERT_NE(directory, nullptr);
    EXPECT_NE(std::u16string(directory->nameOfDoid(42)), u"[Av42]");
}

TEST_F(ClientAppFixture, PhysicalEnvironmentRunsZoneScriptsOnTheAppsEngineWhileOperating)
{
    writeFile(std::filesystem::path(folder) / "Resources" / "Zone" / "Misty.zs",
              "return { fogRed = 300, fogEnd = 640, numBlendSteps = 0 }");
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    const StringId readerName(u"physEnv");
    const StringId controllerName(u"PhysEnvController");
    auto* reader = static_cast<PixPhysEnv*>(env->variable(readerName));
    auto* controller = static_cast<PixPhysEnvController*>(env->variable(controllerName));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(controller, nullptr);
    // The defaults until a zone names its script.
    EXPECT_EQ(reader->fogColor().red, 165);
    EXPECT_EQ(reader->fogEnd(), 4500.0);
    // The zone's script is fetched below the resources and run by the application's engine.
    controller->setScriptFileName(u"Misty.zs", StringId());
    EXPECT_TRUE(runUntilTrue([&] { return reader->fogEnd() == 640.0; }));
    EXPECT_EQ(reader->fogColor().red, 44);
    EXPECT_EQ(reader->numBlendSteps(), 1u);

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(readerName), nullptr);
    EXPECT_EQ(env->variable(controllerName), nullptr);

    // A second start publishes a fresh one with the defaults.
    app->setRunMode(RunModeOperating);
    ASSERT_EQ(app->runMode(), RunModeOperating);
    reader = static_cast<PixPhysEnv*>(env->variable(readerName));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->fogEnd(), 4500.0);
    EXPECT_NE(env->variable(controllerName), nullptr);
}

TEST_F(ClientAppFixture, TheAnimationAssetManagerReadsBelowTheResourcesWhileOperating)
{
    const std::vector<u8> clip = WriteTani(MakeClip(3, 2), 5);
    writeFile(std::filesystem::path(folder) / "Resources" / "av" / "wave.tani", std::string(clip.begin(), clip.end()));
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    PixAnimationAssetManager* manager = GetAnimationAssetManager(env);
    ASSERT_NE(manager, nullptr);
    // The application's step runs the manager's cache, which reads the file.
    PixAnimationAsset* asset = manager->animationAsset(u"av/wave.tani");
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(runUntilTrue([&] { return asset->posesLoaded(); }));
    EXPECT_EQ(asset->numFrames(), 3u);
    asset->release();

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetAnimationAssetManager(env), nullptr);
    app->setRunMode(RunModeOperating);
    EXPECT_NE(GetAnimationAssetManager(env), nullptr);
}

TEST_F(ClientAppFixture, TheSkinServicesArePublishedWhileOperating)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    const StringId names[] = {StringId(u"skuteAggregateSkinFactory"), StringId(u"morphAssetManager"),
                              StringId(u"expressionAssetManager"), StringId(u"aggregateSkinConfigAssetManager"),
                              StringId(u"swobArtSkinFactory")};
    for (const StringId& name : names)
        EXPECT_NE(env->variable(name), nullptr);
    EXPECT_EQ(env->stringVariable(StringId(u"skuteAssetExpectedFilePattern")), StringId(u"*.skute"));
    app->setRunMode(RunModeFrozen);
    for (const StringId& name : names)
        EXPECT_EQ(env->variable(name), nullptr);
    app->setRunMode(RunModeOperating);
    for (const StringId& name : names)
        EXPECT_NE(env->variable(name), nullptr);
}

// An avatar's copy finds the model asset manager that loads its skeleton, and the aggregate skin
// configurations find their files, through the environment: the models' factory, and the caching
// file system as the system's resource file system under both of its names.
TEST_F(ClientAppFixture, TheModelAssetManagerAndTheResourceFileSystemArePublishedWhileOperating)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    ASSERT_NE(GetSomAssetManager(env), nullptr);
    void* resources = env->variable(FileSystemResourcesEnvName);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(env->variable(FileSystemAvManEnvName), resources);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetSomAssetManager(env), nullptr);
    EXPECT_EQ(env->variable(FileSystemResourcesEnvName), nullptr);
    EXPECT_EQ(env->variable(FileSystemAvManEnvName), nullptr);
    app->setRunMode(RunModeOperating);
    EXPECT_NE(GetSomAssetManager(env), nullptr);
    EXPECT_NE(env->variable(FileSystemResourcesEnvName), nullptr);
}

TEST_F(ClientAppFixture, TheEmotionServicesArePublishedWhileOperating)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    const StringId names[] = {StringId(u"emotionAssetManager"), StringId(u"emotionInstanceFactory"),
                              StringId(u"emoticonAssetManager")};
    for (const StringId& name : names)
        EXPECT_NE(env->variable(name), nullptr);
    // Instances come with their moodicloud group.
    auto* factory = static_cast<PixEmotionInstanceFactory*>(env->variable(names[1]));
    EmotionInstance* instance = factory->newEmotionInstance();
    EXPECT_NE(instance->moodicloudGroup(), nullptr);
    delete instance;
    app->setRunMode(RunModeFrozen);
    for (const StringId& name : names)
        EXPECT_EQ(env->variable(name), nullptr);
    app->setRunMode(RunModeOperating);
    for (const StringId& name : names)
        EXPECT_NE(env->variable(name), nullptr);
}

TEST_F(ClientAppFixture, TheChatManagerIsMadeWithItsBalloons)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    EXPECT_NE(env->variable(AccManagerEnvName), nullptr);
    EXPECT_NE(env->variable(AccMessageSenderEnvName), nullptr);
    auto* balloons = static_cast<PixAccChatBalloons*>(env->variable(AccChatBalloonsEnvName));
    ASSERT_NE(balloons, nullptr);
    // The balloons answer as the chat manager's: the pilot's colour set through them reads back.
    balloons->setPilotTextColor(0x123456);
    EXPECT_EQ(balloons->pilotTextColor(), 0x123456u);
}

TEST_F(ClientAppFixture, DownloadLimitsComeFromTheProcessEnvironmentOrTheirDefaults)
{
    const struct {
        const char* bandwidth;  // null: unset
        const char* downloads;
        u64 expectedBandwidth;
        int expectedDownloads;
    } cases[] = {
        {nullptr, nullptr, 1000000, 5},
        {"250000", "2", 250000, 2},
    };
    app->setHttpFileSystem(&http);
    // The GUI manager's hints come from the installation, not through the queue.
    writeHintsFile();
    ScopedVariable bandwidth("TOTAL_BANDWIDTH", "0");
    ScopedVariable downloads("MAX_DOWNLOADS", "0");
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedDownloads);
        for (auto [name, value] : {std::pair{"TOTAL_BANDWIDTH", c.bandwidth}, std::pair{"MAX_DOWNLOADS", c.downloads}}) {
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        if (first)
            configure();
        else
            app->setRunMode(RunModeOperating);
        first = false;
        PixEnvironment* env = app->environment();
        EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsBandwidthMax")), c.expectedBandwidth);
        EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsActiveDownloadsMax")),
                  static_cast<u64>(c.expectedDownloads));
        EXPECT_EQ(env->integerVariable(StringId(u"debugCachingTfs"), 7), 0u);
        // The queue itself runs that many downloads at once; the others wait.
        auto* status = static_cast<PixTfsDownloadStatus*>(env->variable(StringId(u"downloadManagerCtrl")));
        ASSERT_NE(status, nullptr);
        std::vector<std::unique_ptr<tfstest::FileRecorder>> users;
        std::vector<PiTfsFile*> files;
        for (int i = 0; i < 7; ++i) {
            users.push_back(std::make_unique<tfstest::FileRecorder>());
            PiTfsFile* file = app->mainFileSystem()->newFile(__FILE__, __LINE__);
            file->setFileUser(users.back().get());
            const std::u16string name = u"http://content.test/Resources/model" + std::u16string(1, u'0' + i) + u".txt";
            file->setName(name.c_str());
            file->setCacheTimeout(TfsCacheTimeoutInfinity);
            file->setAuthDoid(42);
            file->useDownloadManager();
            file->newReadRequest(TfsReadModeAtomic)->startRequest();
            files.push_back(file);
        }
        runUntilTrue([&] { return status->queueLength() == 7; });
        scheduler->runUntil(clock->time() + 0.5);
        EXPECT_EQ(status->activeDownloads(), c.expectedDownloads);
        EXPECT_EQ(status->queueLength(), 7);
        for (PiTfsFile* file : files)
            file->releaseTfsFile();
        app->setRunMode(RunModeFrozen);
    }
}

TEST_F(ClientAppFixture, WithoutOptionUTheCacheRevisionsNeverInvalidateAndTheQueueRuns)
{
    const std::string invalidateOff =
        "It seems that this is a local server, not a uhost. Setting disable invalidate to true for cacheRevisionMan.\n";
    // The resource root is two folders up from the current one.
    writeFile(std::filesystem::path(folder) / "Resources" / "cached.txt", "copy");
    writeHintsFile();
    const struct {
        const char* options;
        bool disabled;
    } cases[] = {{"", true}, {"-U 1", false}};
    app->setHttpFileSystem(&http);
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TestLogCapture log(u"Client");
        if (first) {
            configure(c.options);
        } else {
            config->parseCommandLine(c.options);
            app->setRunMode(RunModeOperating);
        }
        first = false;
        ASSERT_EQ(app->runMode(), RunModeOperating);
        EXPECT_EQ(log.has(std::u16string(invalidateOff.begin(), invalidateOff.end())), c.disabled);
        // The held queue was released: a cached copy is read, nothing asked of the server.
        EXPECT_EQ(readMainFile(u"/Resources/cached.txt"), "copy");
        EXPECT_TRUE(http.files.empty()) << (http.files.empty() ? std::string() : http.files[0]->name);
        app->setRunMode(RunModeFrozen);
    }
}

TEST_F(ClientAppFixture, LocalContentComesFromTheRootFolderNeverOverHttp)
{
    struct RootPathBack
    {
        std::u16string previous = ZamtaRootPath();
        ~RootPathBack() { SetZamtaRootPath(previous.c_str()); }
    } rootPathBack;
    const std::string root = (std::filesystem::path(folder) / "root").string();
    writeFile(std::filesystem::path(root) / "Resources" / "hello.txt", "hello");
    ASSERT_TRUE(SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str()));
    app->setHttpFileSystem(&http);

    // Not local: a file missing from the cache is asked of the HTTP file system.
    configure();
    ASSERT_FALSE(configurer->contentIsLocal());
    tfstest::FileRecorder user;
    PiTfsFile* file = startMainRead(u"/Resources/hello.txt", user);
    auto asked = [&](const std::string& name) {
        for (const auto& stat : http.stats)
            if (stat->name == name)
                return true;
        return http.named(name) != nullptr;
    };
    runUntilTrue([&] { return asked("/Resources/hello.txt"); });
    EXPECT_TRUE(asked("/Resources/hello.txt"));
    file->releaseTfsFile();
    app->setRunMode(RunModeFrozen);
    const size_t requests = http.files.size() + http.stats.size();

    // Local: the same file comes from the installation root and HTTP is never called.
    config->parseCommandLine("-contentIsLocal 1");
    delete configurer;
    configurer = new ClientDistributedConfigurer(app->environment());
    ASSERT_TRUE(configurer->contentIsLocal());
    app->setDistributedConfigurer(configurer);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(readMainFile(u"/Resources/hello.txt"), "hello");
    EXPECT_EQ(http.files.size() + http.stats.size(), requests);
    // The fetched file is kept in the resource folder's cache.
    std::ifstream copy(std::filesystem::path(folder) / "Resources" / "hello.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "hello");
}

TEST_F(ClientAppFixture, TheLogFilterConfigTrackerAndStringPagesLiveWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_NE(GetLogFilter(env), nullptr);
    EXPECT_NE(env->variable(StringId(u"configTracker")), nullptr);
    PixAvManSession* strings = app->localServiceHost()->newAvManSession(u"strings");
    ASSERT_NE(strings, nullptr);
    strings->releaseSession();
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetLogFilter(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"configTracker")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"downloadManagerCtrl")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"broadcaster")), nullptr);
    EXPECT_EQ(app->mainFileSystem(), nullptr);
}

TEST_F(ClientAppFixture, FlashMoviesServeTheClientsUrlsFromItsEnvironmentWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_EQ(Win32FlashEnvironment(), env);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(Win32FlashEnvironment(), nullptr);
}

TEST_F(ClientAppFixture, TheTerrainDatabaseAndCompassArePublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    auto* db = static_cast<PixTerrainDb*>(env->variable(TerrainDbEnvName));
    ASSERT_NE(db, nullptr);
    EXPECT_NE(env->variable(RovivCompassEnvName), nullptr);
    // Generated ground: a level-0 sample on the -200 m default reads as the -0.75 m minimum.
    EXPECT_EQ(db->heightAt({2, 1 << 29, 1 << 29}), 9999250u);
    // The user host keeps the planet's object.
    PixHostObject* planet = app->userHost()->hostMan()->hostObject(u"BwTerrainDb");
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(planet->hostObjectKind(), 8);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(TerrainDbEnvName), nullptr);
    EXPECT_EQ(env->variable(RovivCompassEnvName), nullptr);
}

TEST_F(ClientAppFixture, TheTerrainEditorIsPublishedOnTheTerrainWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    auto* service = static_cast<PixTerrainEditorService*>(env->variable(TerrainEditorEnvName));
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service->terrainEditor(), nullptr);
    EXPECT_EQ(service->terrainEditor()->terrainDb(), env->variable(TerrainDbEnvName));
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(TerrainEditorEnvName), nullptr);
}

TEST_F(ClientAppFixture, TheAnimatedObjectsPilotInputIsPublishedWhileOperating)
{
    EXPECT_EQ(GetAnimobPilotInput(app->environment()), nullptr);
    configure();
    PixAnimobPilotInput* input = GetAnimobPilotInput(app->environment());
    ASSERT_NE(input, nullptr);
    // Without a UI manager no key is down and no object has attached a tunnel.
    EXPECT_FALSE(input->isInputDown(0xFF));
    EXPECT_EQ(input->seatPilot(0x42, 0, 1), 0u);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetAnimobPilotInput(app->environment()), nullptr);
}

TEST(ClientAnimobControlsTest, TheUiManagersKeysAndButtonsDriveThePilotInput)
{
    RecordingDesktop desktop;
    MyWin32UiManager ui(&desktop);
    ClientAnimobControls controls(&ui);
    AnimobTunnelPilotInput input(&controls);
    EXPECT_FALSE(input.isInputDown(0xFF));
    ui.setKeyDown(38, true);
    EXPECT_TRUE(input.isInputDown(1));
    EXPECT_FALSE(input.isInputDown(2 | 4 | 8));
    ui.setKeyDown(38, false);
    ui.setKeyDown('D', true);
    EXPECT_TRUE(input.isInputDown(8));
    EXPECT_FALSE(input.isInputDown(1));
    ui.setMouseButtonState(MouseButtonRight, UiButtonStateDown);
    EXPECT_TRUE(input.isInputDown(0x80));
    EXPECT_FALSE(input.isInputDown(0x40));
    EXPECT_FALSE(input.cursorHidden());
    // Either Ctrl key, as the desktop holds it (0x11 the key, 0xA2 and 0xA3 the left and right one).
    EXPECT_FALSE(input.isInputDown(AnimobInputControlKey));
    for (u32 vk : {0x11u, 0xA2u, 0xA3u}) {
        desktop.heldKeys = {vk};
        EXPECT_TRUE(input.isInputDown(AnimobInputControlKey)) << vk;
    }
    desktop.heldKeys.clear();
    EXPECT_FALSE(input.isInputDown(AnimobInputControlKey));
    ClientAnimobControls none(nullptr);
    EXPECT_FALSE(none.keyDown(38));
    EXPECT_FALSE(none.mouseButtonDown(false));
    EXPECT_FALSE(none.cursorHidden());
    EXPECT_FALSE(none.controlDown());
}

TEST_F(ClientAppFixture, TheDecalManagerIsPublishedWhileOperating)
{
    writeFile(std::filesystem::path(folder) / "Resources" / "decal" / "manifest.zs",
              "manifest = { avFootPrints = { colormap = 'decal/footprint', budgetPerBlock = 16 } }");
    configure();
    PixDecalManager* decals = GetDecalManager(app->environment());
    ASSERT_NE(decals, nullptr);
    // The manifest below the resources configures the footprints' painter.
    ImpDecalPainter* painter = decals->getPainter(StringId(u"avFootPrints"));
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(runUntilTrue([&] { return painter->configured(); }));
    EXPECT_EQ(painter->budgetPerBlock(), 16u);
    EXPECT_EQ(decals->getPainter(StringId(u"avFootPrints")), painter);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetDecalManager(app->environment()), nullptr);
}

TEST_F(ClientAppFixture, TheSatelliteCameraAndThePlacesManagersArePublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_NE(env->variable(SatCamEnvName), nullptr);
    EXPECT_NE(env->variable(PlacesManagerEnvName), nullptr);
    EXPECT_NE(GetThisPlaceManager(env), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(SatCamEnvName), nullptr);
    EXPECT_EQ(env->variable(PlacesManagerEnvName), nullptr);
    EXPECT_EQ(GetThisPlaceManager(env), nullptr);
}

TEST_F(ClientAppFixture, ThePartsManagerIsPublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    auto* parts = static_cast<PartsManager*>(GetPartsManager(env));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->runMode(), RunModeOperating);
    EXPECT_EQ(parts->loginDoid(), 0u);
    // Nobody is logged in: the own car is nowhere.
    EXPECT_EQ(parts->frameworkForVehicle(0), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetPartsManager(env), nullptr);
}

// With no pilot yet, the application's own advisor drives the viewer's camera, from the start
// until the stop.
TEST_F(ClientAppFixture, TheApplicationsDefaultCameraAdvisorDrivesTheCameraWhileOperating)
{
    {
        TestLogCapture log(u"Graphics");
        configure();
        EXPECT_EQ(log.count(u"** Camera Manager sending StartControlling for: ClientApp Default\n"), 1);
    }
    TestLogCapture log(u"Client");
    app->setRunMode(RunModeFrozen);
    EXPECT_TRUE(log.has(u"ClientApp::stopControllingCamera\n", 4));
}

TEST_F(ClientAppFixture, TheWeatherIsPublishedAndNamedByThePhysicalEnvironmentWhileOperating)
{
    writeFile(std::filesystem::path(folder) / "Resources" / "WeatherPatterns.zs",
              "WEATHERS_TABLE = { drizzle = { fogFar = 300, ambientLight = 0.5 } }");
    configure();
    PixEnvironment* env = app->environment();
    auto* weather = dynamic_cast<WeatherRenderer1*>(GetWeatherRenderer(env));
    ASSERT_NE(weather, nullptr);
    EXPECT_TRUE(runUntilTrue([&] { return weather->scriptLoaded(); }));
    // With a source (the pilot's login), the zone's second name is the weather's name.
    weather->setWeatherSource(42);
    auto* controller = static_cast<PixPhysEnvController*>(env->variable(StringId(u"PhysEnvController")));
    ASSERT_NE(controller, nullptr);
    controller->setScriptFileName(u"Misty.zs", StringId(u"drizzle"));
    ASSERT_FALSE(weather->weatherName().isNull());
    EXPECT_EQ(std::u16string(weather->weatherName().chars()), u"drizzle");
    EXPECT_TRUE(weather->weatherActive());
    EXPECT_EQ(weather->settings().fogFar, 300);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetWeatherRenderer(env), nullptr);
}

// What the message bar shows, as its listener hears it.
struct ShownMessages final : PixGuiManMessageListener
{
    void onMessage(u64, u32 type, const WChar* text, const WChar* const*, int, double) override
    {
        shown.push_back(std::to_string(type) + " " + NarrowText(text));
    }
    void onMessageResponse(u64, int) override {}
    void onMessageCancelled(u64) override {}
    void onMessageTimedOut(u64) override {}
    std::vector<std::string> shown;
};

TEST_F(ClientAppFixture, CallsAndSystemMessagesAreWiredWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    PixCallManager* calls = GetCallManager(env);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(NarrowText(calls->callDescription(1)), "Ended IM");
    ASSERT_NE(env->variable(StringId(u"sysMesgHandler")), nullptr);
    // The browser windows' spawner and the GUI command handler are there for its answers.
    EXPECT_NE(env->variable(OutZamtaWindowSpawnerEnvName), nullptr);
    EXPECT_NE(GetGuiManActionFacilitator(env), nullptr);
    // The client's own notice reaches the message bar through the standard processor.
    PixGuiManMessageManager* bar = GetGuiManMessageManager(env);
    ASSERT_NE(bar, nullptr);
    ShownMessages listener;
    GuiManMessageListenerNode* node = bar->addMessageListener(&listener);
    GetSysMesgSender(env)->sendSysMesg(0, 0, u"Hello there");
    EXPECT_EQ(listener.shown, (std::vector<std::string>{"0 Hello there"}));
    bar->removeMessageListener(node);

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetCallManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"sysMesgHandler")), nullptr);
    EXPECT_EQ(env->variable(OutZamtaWindowSpawnerEnvName), nullptr);
    EXPECT_EQ(GetGuiManActionFacilitator(env), nullptr);
}

TEST_F(ClientAppFixture, TheProfileMatchesArePublishedBesideTheChatManagerWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    ASSERT_NE(env->variable(StringId(AccAvatarTrackerEnvName)), nullptr);
    auto* relations = static_cast<PixProfilesRelations*>(env->variable(ProfilesClientManagerEnvName));
    ASSERT_NE(relations, nullptr);
    EXPECT_EQ(relations->threshold(), 75);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(ProfilesClientManagerEnvName), nullptr);
}

TEST_F(ClientAppFixture, TheAnnotationsClientIsPublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    PixAvAnnotClient* annotations = GetAvAnnotClient(env);
    ASSERT_NE(annotations, nullptr);
    // Nothing is loaded yet, so no avatar is annotated.
    EXPECT_FALSE(annotations->hasValidAvAnnot(123));
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetAvAnnotClient(env), nullptr);
}

TEST_F(ClientAppFixture, TheLabelManagerItsHelpTipsAndHighlightsArePublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    PixLabelManager* labels = GetLabelManager(env);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->nameTagMode(), 0);
    EXPECT_EQ(std::u16string(labels->nameTagModeName(2)), u"Show all visible");
    EXPECT_NE(GetLabelHelperTagManager(env), nullptr);
    EXPECT_NE(env->variable(StringId(u"labelObjectHighlights")), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetLabelManager(env), nullptr);
    EXPECT_EQ(GetLabelHelperTagManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"labelObjectHighlights")), nullptr);
}

// The pilot's object on the user host: its avatar face is a recording pilot.
class PilotObject final : public StubDira
{
public:
    void* getInterface(const StringId& name, int index) override
    {
        return index == -1 && name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar))
                   ? static_cast<PiWobAvatar*>(&avatar)
                   : nullptr;
    }
    RecordingPilotAvatar avatar{1234};
};

TEST_F(ClientAppFixture, TheNameTagsFollowThePilotsAvatarOnTheUserHost)
{
    PixEnvironment* env = app->environment();
    app->setOidpropManager(&oidprops);
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    configure();
    auto* labels = dynamic_cast<LabelManager1*>(GetLabelManager(env));
    ASSERT_NE(labels, nullptr);
    const auto opened = [&](const WChar* path) {
        return std::count(oidprops.opened.begin(), oidprops.opened.end(),
                          std::make_pair(u64(1234), std::u16string(path)));
    };
    app->onLoginDoidChange(1234, u"Avatar", 0);
    ASSERT_TRUE(runUntilTrue([&] { return env->integerVariable(StringId(u"pilotDoid"), 0) == 1234u; }));
    // Logged in, but the pilot's object is not on the host yet: no pilot, no stores.
    EXPECT_EQ(labels->pilotAvatar(), nullptr);
    EXPECT_EQ(labels->pilotDoid(), 0u);
    EXPECT_EQ(opened(u"/p_AvCustResource/p_LabelManager.conf"), 0);

    // The object comes up: the tags and highlight menus run for its avatar, whose stores open.
    PilotObject pilot;
    app->userHost()->hostMan()->addDira(&pilot, 1234, StringId(u"PilotObject"));
    ASSERT_TRUE(runUntilTrue([&] { return labels->pilotAvatar() != nullptr; }));
    EXPECT_EQ(labels->pilotAvatar(), &pilot.avatar);
    EXPECT_EQ(labels->pilotDoid(), 1234u);
    EXPECT_EQ(opened(u"/p_AvCustResource/p_LabelManager.conf"), 1);
    EXPECT_EQ(opened(u"/p_AvCustResource/p_ObjectHighlightManager.conf"), 1);

    // A logout forgets the pilot at once.
    app->onLoginDoidChange(0, nullptr, 0);
    ASSERT_TRUE(runUntilTrue([&] { return env->integerVariable(StringId(u"pilotDoid"), 1) == 0u; }));
    EXPECT_EQ(labels->pilotAvatar(), nullptr);
    EXPECT_EQ(labels->pilotDoid(), 0u);
    // The host goes before the object it holds.
    app->setRunMode(RunModeFrozen);
}

// The activity flags are made over the GUI's message bar and published while operating; the
// pilot is handed at each login. Without the pilot's listing a request shows the one failure text.
TEST_F(ClientAppFixture, TheActivityFlagManagerIsPublishedWhileOperatingAndFollowsTheLogin)
{
    configure();
    PixEnvironment* env = app->environment();
    PixActivityFlagClientManager* flags = GetActivityFlagClientManager(env);
    ASSERT_NE(flags, nullptr);
    PixGuiManMessageManager* bar = GetGuiManMessageManager(env);
    ASSERT_NE(bar, nullptr);
    ShownMessages shown;
    GuiManMessageListenerNode* node = bar->addMessageListener(&shown);
    // The failure text as the table words it.
    const std::string sorry = "0 " + NarrowText(kTableSorry);
    {
        // Nobody is logged in.
        TestLogCapture log(u"ActivityFlag");
        flags->onPilotRequestsActivityFlag();
        EXPECT_TRUE(log.has(u"onPilotRequestsActivityFlag called, wobLocatarDirectory_->locatar returned NULL or "
                            u"pilotDoid == DoidNull\n"));
    }
    {
        // Logged in: the manager knows the pilot and now misses only the listing.
        app->onLoginDoidChange(1234, u"Avatar", 0);
        TestLogCapture log(u"ActivityFlag");
        flags->onPilotRequestsActivityFlag();
        EXPECT_TRUE(log.has(u"onPilotRequestsActivityFlag called, activityFlagsSubtree_ == NULL\n"));
    }
    EXPECT_EQ(shown.shown, (std::vector<std::string>{sorry, sorry}));
    bar->removeMessageListener(node);

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetActivityFlagClientManager(env), nullptr);
    // A second start makes it again.
    app->setRunMode(RunModeOperating);
    EXPECT_NE(GetActivityFlagClientManager(env), nullptr);
}

// The voice objects run on the user host's vis routers: the voice sender's pass and the world's
// interpreter are the real-time thread's two services.
TEST_F(ClientAppFixture, TheVoiceObjectsRunOnTheUserHostsRealtimeThreadWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    PixVoiceControl* control = GetVoiceControl(env);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(app->userHost(), nullptr);
    PoxWin32VisClientRouterFactory* routers = app->userHost()->routerFactory();
    ASSERT_NE(routers, nullptr);
    EXPECT_EQ(VisRouterFactoryRealtimeServiceCount(routers), 2u);
    // Nobody is logged in: voice may not be used, and nobody talks.
    EXPECT_FALSE(control->checkVoiceUse());
    EXPECT_TRUE(control->talkReleased());
    EXPECT_FALSE(control->hasOtherTarget());
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetVoiceControl(env), nullptr);
}

TEST_F(ClientAppFixture, TheZoneManagerIsPublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    PixZoneMan* zones = GetZoneMan(env);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(static_cast<PixZoneMan*>(env->variable(ZoneManEnvName)), zones);
    // Over the earth's coordinate system: the centre of face 2 lies on the surface.
    ASSERT_NE(zones->coordSystem(), nullptr);
    Triple centre;
    zones->coordSystem()->cubeFaceToWorld({2, 1 << 29, 1 << 29}, 0.0, &centre);
    EXPECT_NEAR(centre.length(), 6000000.0, 1e-3);
    // No zone is known yet.
    PixZoneIterator* all = zones->allZones();
    EXPECT_EQ(all->next(), nullptr);
    all->release();
    EXPECT_EQ(zones->zoneNamed(u"anything"), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetZoneMan(env), nullptr);
}

// The vis clients hand the dummy server's records to "dummyDiraManager"; the avatars take the
// palette indices of their looks from "aveAssetManager".
TEST_F(ClientAppFixture, TheDummyManagerAndTheAverageColoursArePublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    auto* aves = static_cast<PixAveAssetManager*>(env->variable(StringId(AveAssetManagerEnvName)));
    auto* dummies = static_cast<PixDummyDiraManager*>(env->variable(StringId(u"dummyDiraManager")));
    ASSERT_NE(aves, nullptr);
    ASSERT_NE(dummies, nullptr);
    // The dummies find the real objects of doids (the focus, the people present) through the host.
    EXPECT_NE(env->variable(DoidDiraMapEnvName), nullptr);
    // Without the palette file every colour answers the default index 0.
    EXPECT_EQ(aves->nearestPaletteIndex(0x123456u), 0);
    AveAsset* asset = aves->requestAveAsset(u"av/none");
    ASSERT_NE(asset, nullptr);
    asset->release();
    // A vis session registers and is given its record sink.
    struct NoDoids final : PixVisTvpDoidMap
    {
        u64 doidForTvpDoid(u16) override { return 0; }
    } doids;
    const u32 cookie = dummies->registerTvpDoidMap(&doids);
    EXPECT_NE(dummies->dupSink(cookie), nullptr);
    dummies->releaseRegistration(cookie);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(StringId(AveAssetManagerEnvName)), nullptr);
    EXPECT_EQ(env->variable(StringId(u"dummyDiraManager")), nullptr);
    EXPECT_EQ(env->variable(DoidDiraMapEnvName), nullptr);
}

// What an avatar of the user host takes from the client's asset managers, held in the object's
// own domain as an avatar holds it: its skeleton's model, its skin configuration, the average
// colour of a garment and an animation.
class AssetHoldingObject final : public StubDira
{
public:
    void setEnvironment(PixEnvironment* env) override
    {
        if (env == nullptr || held)
            return;
        held = true;
        if (PixSomFactory* models = GetSomAssetManager(env))
            skeleton = models->makeSom(GetStringId(u"av/ft0.skeleton"));
        if (auto* configs = static_cast<PixAggregateSkinConfigAssetManager*>(
                env->variable(AggregateSkinConfigAssetManagerEnvName)))
            config = configs->getAggregateSkinConfigAsset(GetStringId(u"av/ft0.agsc"));
        if (auto* aves = static_cast<PixAveAssetManager*>(env->variable(StringId(AveAssetManagerEnvName))))
            colour = aves->requestAveAsset(u"av/ft0/ub/t0030avftub_sk1ltpurple.jpg");
        if (PixAnimationAssetManager* animations = GetAnimationAssetManager(env))
            animation = animations->animationAsset(u"av/wave.tani");
    }
    bool held = false;
    PixSom* skeleton = nullptr;
    PixAggregateSkinConfigAsset* config = nullptr;
    AveAsset* colour = nullptr;
    PixAnimationAsset* animation = nullptr;
};

class AssetHoldingObjectFactory final : public PiDiraFactory
{
public:
    StringId typeName() override { return name; }
    unsigned diraHeapSize() override { return 256 * 1024; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override { return new AssetHoldingObject(); }
    const StringId name = GetStringId(u"AssetHoldingObject");
};

// At each stop the user host's objects end, in their own domains, while every manager whose
// assets they hold is still published; the managers go after them, and a second start makes them
// anew for the next objects.
TEST_F(ClientAppFixture, TheUserHostsObjectsEndWhileTheAssetManagersTheyHoldFromAreStillThere)
{
    const std::vector<u8> clip = WriteTani(MakeClip(3, 2), 5);
    writeFile(std::filesystem::path(folder) / "Resources" / "av" / "wave.tani", std::string(clip.begin(), clip.end()));
    const StringId names[] = {StringId(u"somAssetManager"), AggregateSkinConfigAssetManagerEnvName,
                              StringId(AveAssetManagerEnvName), StringId(u"animationAssetManager"),
                              StringId(u"skuteAggregateSkinFactory"), StringId(u"morphAssetManager"),
                              StringId(u"expressionAssetManager"), StringId(u"emotionAssetManager"),
                              StringId(u"emotionInstanceFactory"), StringId(u"emoticonAssetManager"),
                              StringId(u"dummyDiraManager"), StringId(u"contentTexAssetManager")};
    AssetHoldingObjectFactory factory;
    PixEnvironment* env = app->environment();
    // The names published when the watched object's domain ended.
    struct EndWatch final : FidTerminationWatch::Context
    {
        void onWatchedFidTerminated() override
        {
            ++ends;
            for (const StringId& name : *names)
                if (env->variable(name) == nullptr)
                    missing.push_back(NarrowText(name.chars()));
        }
        PixEnvironment* env = nullptr;
        const StringId (*names)[12] = nullptr;
        int ends = 0;
        std::vector<std::string> missing;
    } ended;
    ended.env = env;
    ended.names = &names;
    FidTerminationWatch watch;
    watch.setContext(&ended);
    std::vector<void*> before;
    for (int start = 0; start < 2; ++start) {
        if (start == 0)
            configure();
        else
            app->setRunMode(RunModeOperating);
        ASSERT_EQ(app->runMode(), RunModeOperating);
        std::vector<void*> published;
        for (const StringId& name : names) {
            published.push_back(env->variable(name));
            EXPECT_NE(published.back(), nullptr) << NarrowText(name.chars());
        }
        // A second start publishes new managers, not the stopped ones.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NE(published[i], before[i]) << NarrowText(names[i].chars());
        before = published;
        auto* dira = static_cast<PixDiraFactoryManager*>(env->variable(StringId(u"diraFactoryManager")));
        ASSERT_NE(dira, nullptr);
        // Each start has a world of its own.
        dira->addDiraFactory(&factory);
        ASSERT_EQ(dira->diraFactory(factory.typeName()), &factory);
        auto* object = static_cast<AssetHoldingObject*>(dira->newDira(factory.typeName()));
        ASSERT_NE(object, nullptr);
        EXPECT_NE(object->skeleton, nullptr);
        EXPECT_NE(object->config, nullptr);
        EXPECT_NE(object->colour, nullptr);
        EXPECT_NE(object->animation, nullptr);
        app->userHost()->hostMan()->addDira(object, 5000 + start, factory.typeName());
        watch.watch(object);
        ended.missing.clear();
        EXPECT_TRUE(runUntilTrue([&] { return object->animation != nullptr && object->animation->posesLoaded(); }));
        app->setRunMode(RunModeFrozen);
        EXPECT_EQ(ended.ends, start + 1);
        EXPECT_EQ(ended.missing, std::vector<std::string>{});
        for (const StringId& name : names)
            EXPECT_EQ(env->variable(name), nullptr) << NarrowText(name.chars());
    }
}

TEST_F(ClientAppFixture, ADnsServerMakesTheResolversWithoutTheMissingServerLine)
{
    stack->realUdp = true;
    TestLogCapture log(u"Client");
    configure("-dnsServer 127.0.0.1:5353");
    ASSERT_EQ(app->runMode(), RunModeOperating);
    for (const auto& l : log.lines)
        EXPECT_EQ(l.message.find(u"no client DNS resolver created"), std::u16string::npos);
    EXPECT_NE(app->environment()->variable(StringId(u"httpClientFactory")), nullptr);
    // With a DNS resolver the client makes the streaming music player and publishes it.
    EXPECT_NE(GetStreamingMusicPlayer(app->environment()), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(app->environment()->variable(StringId(u"httpClientFactory")), nullptr);
    EXPECT_EQ(GetDataWarehouseFactSender(app->environment()), nullptr);
    EXPECT_EQ(GetStreamingMusicPlayer(app->environment()), nullptr);
}

TEST_F(ClientAppFixture, WithoutFrozenClockItsServiceIsNotRegistered)
{
    configure("-clientport 4321");
    for (const std::u16string& s : app->localServices())
        EXPECT_NE(s, u"frozentimeclock");
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"clientAppPort")), 4321u);
}

TEST_F(ClientAppFixture, StopReleasesThePresentServicesInOrder)
{
    configure();
    EnvRegistrations releases(app->environment(),
                              {u"LogFilter", u"clientHealthMonitor", u"clientHealthChannelMan", u"world",
                               u"avCustManager", u"dallocMan",
                               u"sessionClient", u"GroupManager", u"ClientPreferencesManager", u"gstatsManager",
                               u"broadcaster", u"PobBriefcase", u"AvatarDirectory", u"avMan", u"forceFeedbackManager", u"Organizer",
                               u"EpobManager", u"SettingsManager", u"permMan", u"scriptEngine",
                               u"clientLocalSettings"});
    app->setRunMode(RunModeFrozen);
    // The log filter first, the health monitor before its channels, the world, the avatar
    // customisation, the dalloc manager, the session client, groups, preferences, game statistics, broadcaster, briefcase
    // and avatar directory, then the local service host, the force-feedback manager, the organizer, the ePob manager, the
    // settings store, the permissions, the script engine, and the local settings closed last.
    const std::vector<std::string> expected = {
        "LogFilter",       "clientHealthMonitor", "clientHealthChannelMan", "world",         "avCustManager", "dallocMan",
        "sessionClient",   "GroupManager",        "ClientPreferencesManager", "gstatsManager", "broadcaster",
        "PobBriefcase",    "AvatarDirectory",     "avMan",                  "forceFeedbackManager", "Organizer",     "EpobManager",
        "SettingsManager", "permMan",             "scriptEngine",           "clientLocalSettings"};
    EXPECT_EQ(releases.order, expected);
}

TEST_F(ClientAppFixture, TheTeleportEffectsArePublishedWhileOperating)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    auto* effects = app->environment()->variable(StringId(u"teleportEffectsManager"));
    EXPECT_NE(effects, nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(app->environment()->variable(StringId(u"teleportEffectsManager")), nullptr);
}

TEST_F(ClientAppFixture, TheGuiManagerIsMadeWithItsVolumeControlAndServicesAndGoesAtStop)
{
    const std::vector<const char16_t*> names = {
        u"avMan",          u"GuiVolumeControl",         u"GuiManMessageManager",     u"GuiManCursorPreferenceManager",
        u"GuiManCruiseControlMan", u"GuiManFlashPropMan", u"GuiWindowExternalTracker", u"GuiWindowNativeTracker",
        u"GuiManVeilManager",      u"outZamtaTransitionManager", u"GuiManRemoteHudMan", u"SectorMap"};
    std::vector<std::string> order;
    {
        EnvRegistrations registrations(app->environment(), names, &order, "");
        configure();
    }
    ASSERT_EQ(app->runMode(), RunModeOperating);
    // After the local service host is published: the volume control (there before the GUI manager
    // starts), the message manager, cursor preferences, cruise control and Flash properties as the
    // GUI manager gets its environment, then the trackers, the veil and the focus transitions,
    // the remote HUD manager; then the cluster's sector map.
    const std::vector<std::string> expected = {
        "avMan",          "GuiVolumeControl",         "GuiManMessageManager",     "GuiManCursorPreferenceManager",
        "GuiManCruiseControlMan", "GuiManFlashPropMan", "GuiWindowExternalTracker", "GuiWindowNativeTracker",
        "GuiManVeilManager",      "outZamtaTransitionManager", "GuiManRemoteHudMan", "SectorMap"};
    EXPECT_EQ(order, expected);
    PixEnvironment* env = app->environment();
    // The GUI manager steps with the client; without the client window it stays out of the world.
    auto* transitions = static_cast<PixOutZamtaTransitionManager*>(env->variable(OutZamtaTransitionManagerEnvName));
    ASSERT_NE(transitions, nullptr);
    scheduler->runUntil(500.2);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateNull);

    app->setRunMode(RunModeFrozen);
    for (const char16_t* name : names) {
        const std::u16string text(name);
        if (text == u"avMan" || text == u"SectorMap")
            continue;
        EXPECT_EQ(env->variable(StringId(name)), nullptr) << NarrowText(name);
    }
}

// Stands in for the client window's module: records what the start-up hands it and reports a
// fixed screen.
struct RecordingScreenSubsystem final : PixClientScreenSubsystem
{
    static RecordingScreenSubsystem*& made()
    {
        static RecordingScreenSubsystem* last = nullptr;
        return last;
    }
    static PixClientScreenSubsystem* make(PixEnvironment* env, const ClientScreenSubsystemServices& s)
    {
        auto* subsystem = new RecordingScreenSubsystem();
        subsystem->env = env;
        subsystem->services = s;
        subsystem->guiManagerAtStart = env->variable(StringId(u"GuiManVeilManager")) != nullptr;
        made() = subsystem;
        return subsystem;
    }
    void setPilotDoid(u64 doid) override { pilots.push_back(doid); }
    void drawFrame() override { ++frames; }
    void screenSize(s32* width, s32* height, s32* colorDepth) override
    {
        *width = 1024;
        *height = 768;
        *colorDepth = 24;
    }
    void stop() override
    {
        // The GUI it handed its windows to is still there.
        stoppedBeforeGui = env->variable(StringId(u"GuiManVeilManager")) != nullptr;
        windowsAtStop = services.uiManager != nullptr ? services.uiManager->windowCount() : -1;
        stopped = true;
    }
    PixEnvironment* env = nullptr;
    ClientScreenSubsystemServices services;
    bool guiManagerAtStart = false;
    bool stoppedBeforeGui = false;
    bool stopped = false;
    // The UI manager's windows when it stopped.
    int windowsAtStop = -1;
    std::vector<u64> pilots;
    int frames = 0;
};

// Puts the registered maker back after the case.
struct ScreenMakerSwap
{
    explicit ScreenMakerSwap(ClientScreenSubsystemMaker maker) : kept(GetClientScreenSubsystemMaker())
    {
        SetClientScreenSubsystemMaker(maker);
    }
    ~ScreenMakerSwap() { SetClientScreenSubsystemMaker(kept); }
    ClientScreenSubsystemMaker kept;
};

// Stands in for the control panel's module: records the pilots, the steps and the stop.
struct RecordingControlPanel final : PixClientControlPanelSubsystem
{
    static RecordingControlPanel*& made()
    {
        static RecordingControlPanel* last = nullptr;
        return last;
    }
    static PixClientControlPanelSubsystem* make(PixEnvironment*)
    {
        made() = new RecordingControlPanel();
        made()->screenAtMake = RecordingScreenSubsystem::made() != nullptr;
        return made();
    }
    void setPilotDoid(u64 doid) override { pilots.push_back(doid); }
    void step() override { ++steps; }
    void stop() override
    {
        RecordingScreenSubsystem* screen = RecordingScreenSubsystem::made();
        stoppedBeforeScreen = screen != nullptr && !screen->stopped;
        stopped = true;
    }
    bool screenAtMake = false;
    std::vector<u64> pilots;
    int steps = 0;
    bool stopped = false;
    bool stoppedBeforeScreen = false;
};

struct ControlPanelMakerSwap
{
    explicit ControlPanelMakerSwap(ClientControlPanelSubsystemMaker maker) : kept(GetClientControlPanelSubsystemMaker())
    {
        SetClientControlPanelSubsystemMaker(maker);
    }
    ~ControlPanelMakerSwap() { SetClientControlPanelSubsystemMaker(kept); }
    ClientControlPanelSubsystemMaker kept;
};

TEST_F(ClientAppFixture, WithAUiManagerTheStartUpMakesTheClientWindowAndTheMachineInformationTakesItsSize)
{
    ScreenMakerSwap swap(&RecordingScreenSubsystem::make);
    ControlPanelMakerSwap panelSwap(&RecordingControlPanel::make);
    RecordingScreenSubsystem::made() = nullptr;
    RecordingControlPanel::made() = nullptr;
    // The recording window module makes no window; the call manager asks the screen's width.
    RecordingDesktop desktop;
    desktop.screenWidth = 1280;
    auto* uiManager = new MyWin32UiManager(&desktop);
    app->setUiManager(uiManager);
    // The login completes once the pilot's stores have loaded from it.
    app->setOidpropManager(&oidprops);
    configure("-screenMode 1 -screenFlag 1");
    ASSERT_EQ(app->runMode(), RunModeOperating);
    RecordingScreenSubsystem* screen = RecordingScreenSubsystem::made();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->env, app->environment());
    EXPECT_EQ(screen->services.uiManager, uiManager);
    EXPECT_EQ(screen->services.eventQueue, scheduler->eventQueue());
    EXPECT_EQ(screen->services.localSettings, app->localSettings());
    EXPECT_EQ(screen->services.startupScreenMode, 1);
    EXPECT_TRUE(screen->services.frameHidden);
    // Made over the GUI it hands its windows to.
    EXPECT_TRUE(screen->guiManagerAtStart);

    // The machine information's screen is the window's.
    auto* monitor = static_cast<PixClientHealthMonitor*>(app->environment()->variable(ClientHealthMonitorEnvName));
    ASSERT_NE(monitor, nullptr);
    PoXmlElement* holder = NewXmlElement_(__FILE__, __LINE__);
    ASSERT_EQ(monitor->queryClientHealth(ClientHealthChannelNameSystem.chars(), holder), 0);
    PoXmlElement* sc = ClientHealthChild(holder, ClientHealthComponentScreenTag);
    ASSERT_NE(sc, nullptr);
    auto text = [&](const StringId& tag) {
        PoXmlElement* e = ClientHealthChild(sc, tag);
        const WChar* t = e != nullptr && e->value() != nullptr ? e->value()->stringValue() : nullptr;
        return t != nullptr ? NarrowText(t) : std::string("<none>");
    };
    EXPECT_EQ(text(ClientHealthDataWidthTag), "1024");
    EXPECT_EQ(text(ClientHealthDataHeightTag), "768");
    EXPECT_EQ(text(ClientHealthDataColorDepthTag), "24");
    holder->deleteMe();

    // The pilot reaches the window once the login completes.
    app->onLoginDoidChange(1234, u"Avatar", 0);
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    ASSERT_TRUE(runUntilTrue([&] { return !app->loginCompletionPending(); }));
    EXPECT_EQ(screen->pilots, (std::vector<u64>{1234}));
    // The control panel comes with the client window, hears of the pilot and runs with the steps.
    RecordingControlPanel* panel = RecordingControlPanel::made();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->screenAtMake);
    EXPECT_EQ(panel->pilots, (std::vector<u64>{0, 1234}));
    ASSERT_TRUE(runUntilTrue([&] { return panel->steps > 0; }));

    // The IM windows' default places follow the screen's width: the first at (W - 258, 29).
    auto* advice = static_cast<PixGuiWindowPositionAdvice*>(
        app->environment()->variable(StringId(u"outZamtaPositionAdviceManager")));
    ASSERT_NE(advice, nullptr);
    PixGuiWindowPositionRecord* record = advice->positionRecord(u"Zamta_IM");
    ASSERT_NE(record, nullptr);
    OutZamtaPositionAdvice place;
    ASSERT_TRUE(record->readPosition(place));
    EXPECT_EQ(place.x, 1280 - 258);
    EXPECT_EQ(place.y, 29);
    EXPECT_EQ(place.width, 230);
    record->release();

    app->setRunMode(RunModeFrozen);
    EXPECT_TRUE(screen->stopped);
    EXPECT_TRUE(panel->stopped);
    EXPECT_TRUE(panel->stoppedBeforeScreen);
    delete panel;
    RecordingControlPanel::made() = nullptr;
    EXPECT_TRUE(screen->stoppedBeforeGui);
    delete screen;
    delete uiManager;
}

// The viewer binds its debugging keys in the viewport's distributor, behind the client window's
// stages, and hears of the pilot at each login and logout.
TEST_F(ClientAppFixture, TheViewerTakesItsKeysFromTheViewportsDistributorAndFollowsThePilot)
{
    ScreenMakerSwap swap(&RecordingScreenSubsystem::make);
    ControlPanelMakerSwap panelSwap(&RecordingControlPanel::make);
    RecordingScreenSubsystem::made() = nullptr;
    RecordingControlPanel::made() = nullptr;
    RecordingDesktop desktop;
    auto* uiManager = new MyWin32UiManager(&desktop);
    app->setUiManager(uiManager);
    app->setOidpropManager(&oidprops);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    RecordingScreenSubsystem* screen = RecordingScreenSubsystem::made();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->services.defaultUiEventSink, nullptr);
    UiEvent press;
    press.type = UiEventTypeKeyDown;
    press.value0 = 'U';
    press.modifierFlags = UiModifierFlagsControl | UiModifierFlagsShift;
    screen->services.defaultUiEventSink->onUiEvent(press);
    EXPECT_EQ(EnvIntegerVariable(app->environment(), GetStringId(u"flipCamera"), 99), 2u);

    PixViewerSetup* viewer = ViewerSetupOf(GetViewer(app->environment()));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->pilotDoid(), 0u);
    app->onLoginDoidChange(1234, u"Avatar", 0);
    EXPECT_EQ(viewer->pilotDoid(), 1234u);
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_EQ(viewer->pilotDoid(), 0u);

    app->setRunMode(RunModeFrozen);
    delete RecordingControlPanel::made();
    RecordingControlPanel::made() = nullptr;
    delete screen;
    delete uiManager;
}

// Each view the main step draws is a frame of the client window: at 15 views per 30 steps, one
// second draws 15 frames. The second is taken once the steps run (when the first step comes
// depends on which start-up loads finish first), between two times a quarter step off the grid.
TEST_F(ClientAppFixture, EachDrawnViewIsAFrameOfTheClientWindow)
{
    ScreenMakerSwap swap(&RecordingScreenSubsystem::make);
    ControlPanelMakerSwap panelSwap(&RecordingControlPanel::make);
    RecordingScreenSubsystem::made() = nullptr;
    RecordingControlPanel::made() = nullptr;
    RecordingDesktop desktop;
    desktop.screenWidth = 1280;
    auto* uiManager = new MyWin32UiManager(&desktop);
    app->setUiManager(uiManager);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    RecordingScreenSubsystem* screen = RecordingScreenSubsystem::made();
    ASSERT_NE(screen, nullptr);
    app->environment()->setDoubleVariable(StringId(u"fps"), 15.0);
    scheduler->runUntil(500.5 + 1.0 / 120.0);
    const unsigned framesBefore = app->framesSinceLogin();
    const int drawnBefore = screen->frames;
    EXPECT_GT(framesBefore, 0u);
    scheduler->runUntil(501.5 + 1.0 / 120.0);
    EXPECT_EQ(app->framesSinceLogin() - framesBefore, 15u);
    EXPECT_EQ(screen->frames - drawnBefore, 15);
    EXPECT_EQ(static_cast<int>(app->framesSinceLogin()), screen->frames);
    app->setRunMode(RunModeFrozen);
    delete RecordingControlPanel::made();
    RecordingControlPanel::made() = nullptr;
    delete screen;
    delete uiManager;
}

// A page opened through the published spawner gets a browser window on the client window once the
// pilot is in; the browser windows close before the client window goes.
TEST_F(ClientAppFixture, BrowserWindowsOpenWithTheClientWindowOnceThePilotIsInAndCloseBeforeIt)
{
    ScreenMakerSwap swap(&RecordingScreenSubsystem::make);
    ControlPanelMakerSwap panelSwap(&RecordingControlPanel::make);
    RecordingScreenSubsystem::made() = nullptr;
    RecordingControlPanel::made() = nullptr;
    // The pages load in recording engines, not the platform's.
    struct EngineSwap
    {
        EngineSwap() : kept(Win32NativeBrowserMaker()) { Win32SetNativeBrowserMaker(&RecordingBrowserMaker::make); }
        ~EngineSwap()
        {
            Win32SetNativeBrowserMaker(kept);
            RecordingBrowserMaker::clear();
        }
        NativeBrowserMaker kept;
    } engines;
    RecordingDesktop desktop;
    desktop.screenWidth = 1280;
    auto* uiManager = new MyWin32UiManager(&desktop);
    app->setUiManager(uiManager);
    app->setOidpropManager(&oidprops);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    RecordingScreenSubsystem* screen = RecordingScreenSubsystem::made();
    ASSERT_NE(screen, nullptr);
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(app->environment()->variable(OutZamtaWindowSpawnerEnvName));
    ASSERT_NE(spawner, nullptr);
    const int before = uiManager->windowCount();

    // Before the login no window opens.
    spawner->spawnBrowser(u"about:blank");
    EXPECT_EQ(uiManager->windowCount(), before);
    EXPECT_FALSE(spawner->hasNonMinimizedOutZamtaWindows());

    app->onLoginDoidChange(1234, u"Avatar", 0);
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    ASSERT_TRUE(runUntilTrue([&] { return !app->loginCompletionPending(); }));
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Help", u"about:blank", true);
    EXPECT_GT(uiManager->windowCount(), before);
    EXPECT_TRUE(spawner->hasNonMinimizedOutZamtaWindows());
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 1u);
    const std::vector<std::string>& calls = RecordingBrowserMaker::made()[0]->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate about:blank"), calls.end());
    // Another scheme is refused.
    const int opened = uiManager->windowCount();
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Help", u"javascript:alert(1)", true);
    EXPECT_EQ(uiManager->windowCount(), opened);

    app->setRunMode(RunModeFrozen);
    EXPECT_TRUE(screen->stopped);
    EXPECT_EQ(screen->windowsAtStop, before);
    delete RecordingControlPanel::made();
    RecordingControlPanel::made() = nullptr;
    delete screen;
    delete uiManager;
}

TEST_F(ClientAppFixture, WithoutAUiManagerThereIsNoClientWindow)
{
    ScreenMakerSwap swap(&RecordingScreenSubsystem::make);
    RecordingScreenSubsystem::made() = nullptr;
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    EXPECT_EQ(RecordingScreenSubsystem::made(), nullptr);
}

TEST_F(ClientAppFixture, StopReleasesAndASecondStartRuns)
{
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_EQ(env->variable(StringId(u"clientLocalSettings")), static_cast<PixClientLocalSettings*>(app->localSettings()));
    EXPECT_NE(GetClientScreenGrabber(env), nullptr);
    scheduler->runUntil(500.2);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientScreenGrabber(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"clientLocalSettings")), nullptr);
    EXPECT_EQ(GetAvatarDirectory(env), nullptr);
    EXPECT_EQ(GetLoginManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"world")), nullptr);
    EXPECT_EQ(app->localServiceHost(), nullptr);
    EXPECT_FALSE(app->localSettings()->isOpen());
    const size_t polls = stack->times.size();
    scheduler->runUntil(501.0);
    EXPECT_EQ(stack->times.size(), polls);

    app->setRunMode(RunModeOperating);
    EXPECT_EQ(app->runMode(), RunModeOperating);
    EXPECT_NE(GetAvatarDirectory(env), nullptr);
    EXPECT_NE(GetClientScreenGrabber(env), nullptr);
    scheduler->runUntil(502.0);
    EXPECT_GT(stack->times.size(), polls);
}

TEST_F(ClientAppFixture, StepsThirtyTimesASecondWithTheClockOnEveryFourthStep)
{
    configure();
    RunUntilSettled(scheduler, clock, 500.0 + 1.0 + 0.001);
    ASSERT_EQ(stack->times.size(), 30u);
    for (size_t k = 0; k < stack->times.size(); ++k)
        EXPECT_NEAR(stack->times[k], 500.0 + static_cast<double>(k + 1) / 30.0, 1e-6) << k;
    // Counter values 1, 5, 9, ... 29.
    const std::vector<size_t> expected = {1, 5, 9, 13, 17, 21, 25, 29};
    EXPECT_EQ(steppable.stepsAt, expected);
    EXPECT_EQ(app->pacer()->totalSteps(), 30u);
}

TEST_F(ClientAppFixture, TheFloatingPointModeIsCheckedWhenTheStepCounterIs29Modulo32)
{
    configure();
    TestLogCapture log(u"Client");
    const std::u16string line = u"tag=7e09af73 FPU precision/rounding problem detected; applying fix.\n";
    const auto fixes = [&] {
        int n = 0;
        for (const auto& l : log.lines)
            n += l.message == line && l.priority == 2 ? 1 : 0;
        return n;
    };
    // Runs until n steps have run: step n checks with the counter at n - 1, before it counts
    // itself. (Counted, not timed: a step exactly on its clock's grid may be held back a little
    // by the world keeping to that grid.)
    const auto runSteps = [&](u64 n) {
        for (int i = 0; i < 1000 && app->pacer()->totalSteps() < n; ++i)
            scheduler->runUntil(clock->time() + 0.005);
        ASSERT_EQ(app->pacer()->totalSteps(), n);
    };
    runSteps(29);
    std::fesetround(FE_UPWARD);
    runSteps(30);
    EXPECT_EQ(fixes(), 1);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // A wrong mode set after that check stays until the counter is 61.
    std::fesetround(FE_UPWARD);
    runSteps(61);
    const int roundingBefore = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(roundingBefore, FE_UPWARD);
    EXPECT_EQ(fixes(), 1);
    std::fesetround(FE_UPWARD);
    runSteps(62);
    EXPECT_EQ(fixes(), 2);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    std::fesetround(FE_TONEAREST);
}

TEST_F(ClientAppFixture, FifteenViewsPerThirtyStepsDrawEveryOtherStep)
{
    configure();
    app->environment()->setDoubleVariable(StringId(u"fps"), 15.0);
    RunUntilSettled(scheduler, clock, 500.0 + 1.0 + 0.001);
    EXPECT_EQ(app->pacer()->totalSteps(), 30u);
    EXPECT_EQ(app->framesSinceLogin(), 15u);
}

// For benchmark programs: the start lists its steps in the order they ran, each with its seconds,
// and the step observer hears every main step, in turn, with whether it drew.
TEST_F(ClientAppFixture, TheStartListsItsStepsAndTheObserverHearsEachMainStep)
{
    std::vector<std::pair<double, double>> spans;
    std::vector<bool> drew;
    app->setStepObserver([&](double start, double end, bool view) {
        spans.emplace_back(start, end);
        drew.push_back(view);
    });
    configure();
    const auto& steps = app->startupStepTimes();
    ASSERT_GT(steps.size(), 40u);
    EXPECT_STREQ(steps.front().name, "0 last stop's requests");
    EXPECT_STREQ(steps.back().name, "4.3 repair visualiser");
    // Each named "PHASE.STEP what", phases and steps never going back.
    std::pair<int, int> last{0, 0};
    for (const auto& step : steps) {
        EXPECT_GE(step.seconds, 0.0) << step.name;
        std::pair<int, int> at{0, 0};
        if (std::strcmp(step.name, "0 last stop's requests") != 0)
            ASSERT_EQ(std::sscanf(step.name, "%d.%d ", &at.first, &at.second), 2) << step.name;
        EXPECT_LE(last, at) << step.name;
        last = at;
    }
    app->environment()->setDoubleVariable(StringId(u"fps"), 15.0);
    RunUntilSettled(scheduler, clock, 500.0 + 1.0 + 0.001);
    ASSERT_EQ(drew.size(), 30u);
    EXPECT_EQ(std::count(drew.begin(), drew.end(), true), 15);
    for (size_t k = 0; k < spans.size(); ++k) {
        EXPECT_LE(spans[k].first, spans[k].second) << k;
        if (k > 0) {
            EXPECT_LE(spans[k - 1].second, spans[k].first) << k;
            EXPECT_NE(drew[k - 1], drew[k]) << k;
        }
    }
    // Without an observer the steps run on, unheard.
    app->setStepObserver(nullptr);
    for (int i = 0; i < 1000 && app->pacer()->totalSteps() < 40; ++i)
        scheduler->runUntil(clock->time() + 0.005);
    EXPECT_EQ(app->pacer()->totalSteps(), 40u);
    EXPECT_EQ(drew.size(), 30u);
}

TEST_F(ClientAppFixture, TheMainStepFeedsTheRateTracker)
{
    configure();
    app->environment()->setDoubleVariable(StringId(u"fps"), 15.0);
    scheduler->runUntil(500.0 + 12.0 + 0.001);
    ASSERT_NE(app->rateTracker(), nullptr);
    // 30 steps and 15 views a second; the rates' remaining distance shrinks by 0.7 a second.
    EXPECT_NEAR(app->rateTracker()->stepRate(), 30.0, 30.0 * std::pow(0.7, 10.0) + 0.1);
    EXPECT_NEAR(app->rateTracker()->frameRate(), 15.0, 15.0 * std::pow(0.7, 10.0) + 0.1);
}

TEST_F(ClientAppFixture, NavigationWithoutSleepSleepsNothingAndTheRateLineComesEveryTenSeconds)
{
    configure();
    app->environment()->setDoubleVariable(StringId(u"navigateEndTime"), 10000.0);
    app->environment()->setDoubleVariable(StringId(u"navigateSleep"), 0.0);
    TestLogCapture log(u"Client");
    scheduler->runUntil(500.0 + 10.5);
    size_t rates = 0;
    for (const auto& l : log.lines) {
        EXPECT_EQ(l.message.find(u"slept"), std::u16string::npos);
        if (l.message.rfind(u"Views/steps per second: ", 0) == 0)
            ++rates;
    }
    EXPECT_EQ(rates, 1u);
    EXPECT_NEAR(clock->time(), 510.5, 0.04);
}

TEST_F(ClientAppFixture, LoginDoidChangeWaitsForTheUrlGeneratorAndLogoutLogs)
{
    // The pilot's stores load from here.
    app->setOidpropManager(&oidprops);
    configure("-autoLoginDoid 77");
    EXPECT_EQ(app->autoLoginDoid(), 77u);
    TestLogCapture log(u"Client");
    app->onLoginDoidChange(1234, u"Avatar", 0);
    EXPECT_EQ(app->loginDoid(), 1234u);
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"deprecatedPilotAvManAddr"), 1), 0u);
    EXPECT_TRUE(log.has(u"ClientApp::onAvCustResourceReady: loginDoid 1234\n"));
    // Without the URL generator, completion stays pending.
    EXPECT_TRUE(app->loginCompletionPending());
    scheduler->runUntil(500.2);
    EXPECT_TRUE(app->loginCompletionPending());
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_TRUE(log.has(u"ClientApp::onLoginDoidChange: loginDoid DoidNull\n"));
    EXPECT_EQ(app->loginDoid(), 0u);
    // The pilot's store goes with the client, before the property manager of this test.
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppFixture, DownloadsAndPrefetchingGoOutInTheLoggedInUsersName)
{
    app->setOidpropManager(&oidprops);
    app->setHttpFileSystem(&http);
    configure();
    const std::string list = "/resources/config/atfs.xml";
    // Before a login the prefetcher waits for the user's doid and reads nothing.
    scheduler->runUntil(500.5);
    EXPECT_EQ(http.named(list), nullptr);

    app->onLoginDoidChange(1234, u"Avatar", 0);
    // Prefetching starts with its list of files, asked for in the user's name.
    ASSERT_TRUE(runUntilTrue([&] { return http.named(list) != nullptr; }));
    EXPECT_EQ(http.named(list)->auth, 1234u);
    // So does a file missing from the cache that the main file system is asked for.
    tfstest::FileRecorder user;
    PiTfsFile* file = startMainRead(u"/Resources/hello.txt", user);
    ASSERT_TRUE(runUntilTrue([&] { return http.named("/Resources/hello.txt") != nullptr; }));
    EXPECT_EQ(http.named("/Resources/hello.txt")->auth, 1234u);
    file->releaseTfsFile();
    // The pilot's store goes with the client, before the property manager of this test.
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppFixture, ResourceRootIsHereWithAResourcesFolderElseTwoUp)
{
    configure();
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(NarrowText(app->resourceRoot()), here + "/../..");
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(app->resourceRoot(), nullptr);
    std::filesystem::create_directory("Resources");
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(NarrowText(app->resourceRoot()), here + "/.");
}

TEST_F(ClientAppFixture, LoginCompletionRunsFromTheStepOnceTheUrlGeneratorIsReady)
{
    // The dictionary is the process's: stopped before this login.
    DefaultCurseWordDictionary()->setRunMode(RunModeFrozen);
    app->setOidpropManager(&oidprops);
    configure();
    TestLogCapture log(u"Client");
    app->onLoginDoidChange(1234, u"Avatar", 0);
    ASSERT_TRUE(app->loginCompletionPending());
    EXPECT_FALSE(log.has(u"ClientApp::onLoginDoidChangeComplete: loginDoid 1234\n"));
    // The configuration appears where the resource file system reads it; the generator retries.
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    EXPECT_TRUE(runUntilTrue([&] { return !app->loginCompletionPending(); }));
    EXPECT_TRUE(log.has(u"ClientApp::onLoginDoidChangeComplete: loginDoid 1234\n"));
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"pilotDoid")), 1234u);
    EXPECT_EQ(app->world()->wobLocatarDirectory()->pilotDoid(), 1234u);
    // The user host goes after the pilot; the process's curse-word dictionary runs.
    EXPECT_EQ(app->userHost()->hostMan()->pilotDoid(), 1234u);
    EXPECT_EQ(DefaultCurseWordDictionary()->runMode(), RunModeOperating);
    // The pilot's store goes with the client, before the property manager of this test.
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppFixture, TheVeilShowsTheNameUntilTheUrlGeneratorIsReadyAndHidesAtLogout)
{
    configure();
    TestLogCapture log(u"Client");
    PixGuiManVeilManager* veils = GetGuiManVeilManager(app->environment());
    ASSERT_NE(veils, nullptr);
    EXPECT_FALSE(veils->veilActive());
    app->onLoginDoidChange(1234, u"Avatar", 0);
    // The GUI manager's veil is up at once.
    EXPECT_TRUE(veils->veilActive());
    EXPECT_TRUE(app->veilChoice().shown);
    EXPECT_TRUE(app->veilChoice().pending);
    EXPECT_EQ(app->veilChoice().title, u"ClientApp");
    EXPECT_TRUE(app->veilChoice().teleportUrl.empty());
    EXPECT_TRUE(log.has(u"ClientApp::makeBestVeilPossible - GenerateGenericUrl is NOT ready, using NO Flash Piece\n"));
    EXPECT_FALSE(log.has(u"ClientApp::makeBestVeilPossible - GenerateGenericUrl is ready, using Flash Piece\n"));

    // Once the generator reads its configuration, the step gives the veil the generated pages.
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><AvatarTeleportUrl>Base/teleport</AvatarTeleportUrl>"
              "<AvatarHintsUrl>Base/hints</AvatarHintsUrl></UrlMappings>"
              "<UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    ASSERT_TRUE(runUntilTrue([&] { return !app->veilChoice().pending; }));
    EXPECT_TRUE(log.has(u"ClientApp::makeBestVeilPossible - GenerateGenericUrl is ready, using Flash Piece\n"));
    EXPECT_TRUE(app->veilChoice().shown);
    EXPECT_EQ(app->veilChoice().teleportUrl, u"http://www.example.test/teleport");
    EXPECT_EQ(app->veilChoice().hintsUrl, u"http://www.example.test/hints");

    EXPECT_TRUE(veils->veilActive());

    // A logout hides it at once; a new login with the generator ready shows the pages directly.
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_FALSE(app->veilChoice().shown);
    EXPECT_FALSE(app->veilChoice().pending);
    EXPECT_TRUE(app->veilChoice().teleportUrl.empty());
    // Gone at the GUI manager's next step, not faded over the request's three seconds.
    scheduler->runUntil(clock->time() + 0.5);
    EXPECT_FALSE(veils->veilActive());
    app->onLoginDoidChange(99, u"Other", 0);
    EXPECT_TRUE(veils->veilActive());
    EXPECT_TRUE(app->veilChoice().shown);
    EXPECT_FALSE(app->veilChoice().pending);
    EXPECT_EQ(app->veilChoice().hintsUrl, u"http://www.example.test/hints");
}

// Without a viewer that reports the world ready (no client window here), the login's veil stays
// up to its limit of a minute and then fades out; a stop takes it down with the client.
TEST_F(ClientAppFixture, TheLoginsVeilLiftsAfterAMinuteWhenTheViewerNeverReportsReady)
{
    configure();
    PixGuiManVeilManager* veils = GetGuiManVeilManager(app->environment());
    ASSERT_NE(veils, nullptr);
    app->onLoginDoidChange(1234, u"Avatar", 0);
    ASSERT_TRUE(veils->veilActive());
    const double start = clock->time();
    scheduler->runUntil(start + 59.0);
    EXPECT_TRUE(veils->veilActive());
    // Past the minute it fades out over its default three seconds.
    scheduler->runUntil(start + 64.0);
    EXPECT_FALSE(veils->veilActive());

    app->onLoginDoidChange(1235, u"Avatar", 0);
    ASSERT_TRUE(veils->veilActive());
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetGuiManVeilManager(app->environment()), nullptr);
}

// The frames-and-steps window: its visibility as the tracker sets it.
struct RateWindowDouble final : PixRateWindow
{
    void setFrameRateText(const WChar*) override {}
    void setStepRateText(const WChar*) override {}
    void redraw() override {}
    void setVisible(bool v) override { visible = v; }
    bool visible = false;
};

TEST_F(ClientAppFixture, TheRateHudShownOnRequestStaysShownUntilHidden)
{
    configure();
    RateWindowDouble window;
    app->rateTracker()->setWindow(&window);
    app->showRateHud(true);
    EXPECT_TRUE(window.visible);
    // The main step reads the HUD flag every eighth view: the request holds over many of them.
    scheduler->runUntil(500.0 + 2.0);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"flipHud"), 0), 1u);
    app->showRateHud(false);
    EXPECT_FALSE(window.visible);
    scheduler->runUntil(500.0 + 4.0);
    EXPECT_FALSE(window.visible);
    app->rateTracker()->setWindow(nullptr);
}

TEST_F(ClientAppFixture, LoginFrontEndPreferencesAndSettingsFollowThePilot)
{
    PixEnvironment* env = app->environment();
    // Published in place of the client's property database.
    app->setOidpropManager(&oidprops);
    TestLogCapture log(u"Client");
    configure();
    PixClientLoginManager* login = GetClientLoginManager(env);
    ASSERT_NE(login, nullptr);
    EXPECT_NE(GetClientPreferencesManager(env), nullptr);
    EXPECT_NE(env->variable(StringId(u"SettingsManager")), nullptr);
    // The movie manager is there for the materials' movie textures.
    EXPECT_NE(env->variable(StringId(u"MovieManager")), nullptr);
    // Without a DNS resolver there is no music player.
    EXPECT_EQ(GetStreamingMusicPlayer(env), nullptr);
    // The application registered with the login front end and heard at once that nobody is in.
    EXPECT_TRUE(log.has(u"ClientApp::onLoginDoidChange: loginDoid DoidNull\n"));
    EXPECT_TRUE(oidprops.opened.empty());

    app->onLoginDoidChange(1234, u"Avatar", 0);
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    ASSERT_TRUE(runUntilTrue([&] { return !app->loginCompletionPending(); }));
    // The pilot's annotations, the pilot's listed activity flag and the places manager's names of
    // favourite places are asked for at the login, then the store of the external windows' positions loads; then the call manager
    // loads its preferences and watches the pilot's chat colour; then the preferences and the
    // settings store each load the pilot's preference subtree, the Organizer its folders between
    // them; then the GUI manager loads the pilot's emotions bar settings, cursor preferences and
    // Flash properties.
    const std::vector<std::pair<u64, std::u16string>> expected = {
        {1234, u"/p_annots"}, {1234, u"/p_activityflags"}, {1234, u"/p_AvCustResource/p_FavoritePlaces.conf"},
        {1234, u"/p_AvCustResource/p_OZMgrPosRec.xml"}, {1234, u"/p_AvCustResource/p_CallManager.conf"},
        {1234, u"/p_IMChatColor"}, {1234, u"/p_preferences"}, {1234, u"/p_AvCustResource/p_Folders.conf"},
        {1234, u"/p_preferences"}, {1234, u"/p_AvCustResource/p_EmotionsBarResources"},
        {1234, u"/p_AvCustResource/p_GuiManResources"}, {1234, u"/p_FlashProps"}};
    EXPECT_EQ(oidprops.opened, expected);
    EXPECT_TRUE(GetClientPreferencesManager(env)->preferencesLoaded());

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientLoginManager(env), nullptr);
    EXPECT_EQ(GetClientPreferencesManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"SettingsManager")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"MovieManager")), nullptr);
    EXPECT_EQ(GetOidpropManager(env), nullptr);
}

TEST_F(ClientAppFixture, LoginCompletionWaitsForThePilotsWindowPositionStore)
{
    oidprops.manual = true;
    app->setOidpropManager(&oidprops);
    writeFile(std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml",
              "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>");
    configure();
    // The URL generator is ready first, so only the store holds the completion back.
    auto* urls = static_cast<PixUrlGenerate*>(app->environment()->variable(StringId(u"urlGenerator")));
    ASSERT_NE(urls, nullptr);
    StringId help;
    ASSERT_TRUE(runUntilTrue([&] { return urls->getUrl(&help, u"Help") == Ok; }));
    TestLogCapture log(u"Client");
    app->onLoginDoidChange(1234, u"Avatar", 0);
    // The store of the external windows' positions is asked for (after the places manager's
    // names); until it answers, nothing completes, whatever the step does.
    ASSERT_NE(oidprops.current, nullptr);
    const std::vector<std::pair<u64, std::u16string>> asked = {
        {1234, u"/p_annots"}, {1234, u"/p_activityflags"}, {1234, u"/p_AvCustResource/p_FavoritePlaces.conf"},
        {1234, u"/p_AvCustResource/p_OZMgrPosRec.xml"}};
    EXPECT_EQ(oidprops.opened, asked);
    scheduler->runUntil(clock->time() + 6.0);
    EXPECT_FALSE(log.has(u"ClientApp::onAvCustResourceReady: loginDoid 1234\n"));
    EXPECT_FALSE(log.has(u"ClientApp::onLoginDoidChangeComplete: loginDoid 1234\n"));
    EXPECT_NE(app->environment()->integerVariable(StringId(u"pilotDoid"), 0), 1234u);

    // Loaded: ready, then completion.
    oidprops.current->complete(&oidprops.subtree(1234, u"/p_AvCustResource/p_OZMgrPosRec.xml"));
    EXPECT_TRUE(log.has(u"ClientApp::onAvCustResourceReady: loginDoid 1234\n"));
    EXPECT_TRUE(log.has(u"ClientApp::onLoginDoidChangeComplete: loginDoid 1234\n"));
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"pilotDoid")), 1234u);

    // A logout opens no store and completes at once for nobody.
    oidprops.manual = false;
    const size_t opened = oidprops.opened.size();
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_EQ(oidprops.opened.size(), opened);
    EXPECT_EQ(app->environment()->integerVariable(StringId(u"pilotDoid"), 1), 0u);
    // The pilot's store goes with the client, before the property manager of this test.
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppFixture, TheScreenGrabberNamesPhotosAfterTheLoggedInAvatar)
{
    app->setOidpropManager(&oidprops);
    configure();
    ASSERT_NE(app->screenGrabber(), nullptr);
    app->onLoginDoidChange(1234, u"Avatar", 0);
    EXPECT_NE(app->screenGrabber()->makeFileName(u".jpg").find(u"/Zamta_Avatar_"), std::u16string::npos);
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_NE(app->screenGrabber()->makeFileName(u".jpg").find(u"/Zamta__"), std::u16string::npos);
    // The pilot's store goes with the client, before the property manager of this test.
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppFixture, ThePostcardSenderIsPublishedWhileOperatingAndNoScriptHooksWithoutAViewport)
{
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_NE(GetClientPostcardSender(env), nullptr);
    // No viewport window: no UI event generator, so no "/client" subtree.
    if (PixScriptHookNode* root = GetScriptHookRootNode(env)) {
        PixScriptHookNode* client = ScriptHookNodeAtPath(root, u"/client");
        EXPECT_EQ(client, nullptr);
        if (client)
            client->releaseScriptHookNodeRef();
    }
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientPostcardSender(env), nullptr);
    app->setRunMode(RunModeOperating);
    EXPECT_NE(GetClientPostcardSender(env), nullptr);
}

TEST_F(ClientAppFixture, LoginRunsTheCrashDumpCleanUp)
{
    writeFile("crashdump_9.txt", "report");
    configure();
    app->onLoginDoidChange(55, u"Avatar", 0);
    EXPECT_TRUE(std::filesystem::exists("crashdump_9.dmp"));
    EXPECT_FALSE(std::filesystem::exists("crashdump_9.txt"));
}

TEST_F(ClientAppFixture, AutoLoginGoesToTheLoginBrowserAndALogoutRemakesIt)
{
    TestLogCapture log(u"Client");
    configure("-loginPageUrl https://login.example/ -autoLoginDoid 77 -autoLoginName Bob -autoLoginPassword pw");
    PoxClientLoginBrowser* first = app->loginBrowser();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->runMode(), RunModeOperating);
    // Sent to the browser: the doid is used up and no failure is logged.
    EXPECT_EQ(app->autoLoginDoid(), 0u);
    for (const auto& l : log.lines)
        EXPECT_EQ(l.message.rfind(u"ClientApp::attemptAutoLogin failed", 0), std::u16string::npos);
    app->onLoginDoidChange(5, u"Bob", 0);
    EXPECT_EQ(app->loginBrowser(), first);
    app->onLoginDoidChange(0, nullptr, 0);
    ASSERT_NE(app->loginBrowser(), nullptr);
    EXPECT_EQ(app->loginBrowser()->runMode(), RunModeOperating);
}

TEST_F(ClientAppFixture, WithoutLoginPageThereIsNoLoginBrowser)
{
    configure();
    EXPECT_EQ(app->loginBrowser(), nullptr);
    app->onLoginDoidChange(0, nullptr, 0);
    EXPECT_EQ(app->loginBrowser(), nullptr);
}

TEST_F(ClientAppFixture, AutoLoginWithoutLoginBrowserLogsItsFailure)
{
    TestLogCapture log(u"Client");
    configure("-autoLoginDoid 77 -autoLoginName Bob -autoLoginPassword s%65cret");
    EXPECT_TRUE(log.has(u"ClientApp::attemptAutoLogin failed to login 77\n"));
    EXPECT_EQ(app->autoLoginDoid(), 77u);
    for (const auto& l : log.lines)
        EXPECT_EQ(l.message.find(u"cret"), std::u16string::npos) << NarrowText(l.message.c_str());
}

// The configurer hands the auto-login password out once: the application took it at set-up, so
// a later ask finds it wiped; the doid and name stay.
TEST_F(ClientAppFixture, TheAutoLoginPasswordIsHandedOutOnce)
{
    configure("-autoLoginDoid 77 -autoLoginName Bob -autoLoginPassword secret");
    u64 doid = 0;
    WChar name[ClientAutoLoginTextRoom] = {};
    WChar password[ClientAutoLoginTextRoom] = {u'x'};
    configurer->autoLoginValues(&doid, name, password);
    EXPECT_EQ(doid, 77u);
    EXPECT_EQ(std::u16string(name), u"Bob");
    EXPECT_EQ(std::u16string(password), u"");
}

// A local service's answer: its bytes, or its error.
struct PageBytes final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        ++answers;
        error = NarrowText(text);
    }
    void take(PoTbufChain* chain)
    {
        ++answers;
        text.resize(TbufChainLength(chain));
        if (chain != nullptr)
            chain->copyChainData(0, text.data(), static_cast<u32>(text.size()));
        TbufChainDelete(chain, TBUF_HERE);
    }
    int answers = 0;
    std::string text;
    std::string error;
};

// Starts a GET of the command on a local service's session, unauthenticated.
void StartPage(PixAvManSession* session, const WChar* command, PoxHttpQuery* query, PageBytes* answer)
{
    session->setAuthDoid(0);
    session->setMethod(1);
    session->setCommand(command);
    session->setQuery(query);
    session->setRequester(answer);
    if (session->request() != nullptr)
        session->request()->startRequest();
    else
        session->startRequest();
}

// The local service host's default service is the file service over the resource files; the
// trade client, the repossession manager and the give-lend processor are published while the
// client operates.
TEST_F(ClientAppFixture, TheFileServiceTradeClientAndGiveLendProcessorLiveWithTheClient)
{
    std::filesystem::create_directory("Resources");  // the resource root is the current folder
    writeFile("resources/config/a.txt", "resource bytes");
    configure();
    PixEnvironment* env = app->environment();
    EXPECT_NE(GetTradeClientManager(env), nullptr);
    EXPECT_NE(GetRepoMan(env), nullptr);
    EXPECT_NE(GetGiveLendManager(env), nullptr);
    ASSERT_NE(app->localServiceHost(), nullptr);
    const auto read = [&](const char16_t* path) {
        PageBytes answer;
        PoxHttpQuery query;
        PixAvManSession* session = app->localServiceHost()->newAvManSession(u"");
        EXPECT_NE(session, nullptr);
        if (session == nullptr)
            return answer;
        StartPage(session, path, &query, &answer);
        EXPECT_TRUE(runUntilTrue([&] { return answer.answers > 0; }));
        return answer;
    };
    // Paths are read in lower case; anybody may read resources, nobody the system resources.
    EXPECT_EQ(read(u"/Resources/Config/A.TXT").text, "resource bytes");
    EXPECT_EQ(read(u"/resources/system/x").error, "You are not allowed to read the system resource files!");

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetTradeClientManager(env), nullptr);
    EXPECT_EQ(GetRepoMan(env), nullptr);
    EXPECT_EQ(GetGiveLendManager(env), nullptr);
}

TEST_F(ClientAppFixture, ExternalConnectionsAloneWarnAndEnableTheHost)
{
    app->environment()->setIntegerVariable(StringId(u"allowExternalConnections"), 1);
    TestLogCapture log(u"Client");
    configure();
    EXPECT_TRUE(log.has(u"allowExternalConnections was set as an env variable but not enableClientAvMan!  Setting "
                        u"enableClientAvMan true.\n"));
    ASSERT_NE(app->localServiceHost(), nullptr);
    PiInetStack* listener = nullptr;
    u16 port = 0;
    EXPECT_TRUE(app->localServiceHost()->inetStack(0, &listener, nullptr, &port, nullptr));
    EXPECT_EQ(port, InetPortToNet(9999));
}

TEST_F(ClientAppFixture, HealthDataFillsTheRequestedComponentsAndClearsTheTimingSums)
{
    configure();
    scheduler->runUntil(500.5);
    PoXmlElement* reply = NewXmlElement_(__FILE__, __LINE__);
    auto add = [](PoXmlElement* parent, const StringId& tag) {
        PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
        c->setTag(tag);
        parent->appendChild(c);
        return c;
    };
    PoXmlElement* zamta = add(reply, ClientHealthComponentZamtaTag);
    PoXmlElement* version = add(zamta, ClientHealthDataVersionTag);
    PoXmlElement* graphics = add(reply, ClientHealthComponentGraphicsTag);
    PoXmlElement* gaps = add(graphics, ClientHealthDataGapsTag);
    PoXmlElement* physics = add(reply, ClientHealthComponentPhysicsTag);
    PoXmlElement* late = add(physics, ClientHealthDataGapsTag);
    PoXmlElement* timing = add(reply, ClientHealthComponentTimingTag);
    PoXmlElement* clientApp = add(timing, ClientHealthComponentClientAppTag);
    PoXmlElement* other = add(clientApp, ClientHealthDataOtherTag);
    PoXmlElement* step = add(reply, ClientHealthComponentCurrentStepNumberTag);
    app->fillClientHealthData(reply);
    auto text = [](PoXmlElement* e) {
        const WChar* t = e->value() != nullptr ? e->value()->stringValue() : nullptr;
        return t != nullptr ? NarrowText(t) : std::string("<none>");
    };
    EXPECT_EQ(text(version), NarrowText(app->banner()));
    EXPECT_EQ(text(gaps), "0");
    EXPECT_EQ(text(late), "0");
    EXPECT_EQ(text(other), "0.000");
    EXPECT_NE(text(step), "<none>");
    reply->deleteMe();
}

// The client-application timing figures are the milliseconds per step spent in the world, in
// drawing and otherwise, averaged over the steps since the last report, which clears them.
TEST_F(ClientAppFixture, TimingFiguresAverageTheStepsSinceTheLastReport)
{
    configure();
    const auto report = [&] {
        PoXmlElement* reply = NewXmlElement_(__FILE__, __LINE__);
        PoXmlElement* timing = NewXmlElement_(__FILE__, __LINE__);
        timing->setTag(ClientHealthComponentTimingTag);
        reply->appendChild(timing);
        PoXmlElement* clientApp = NewXmlElement_(__FILE__, __LINE__);
        clientApp->setTag(ClientHealthComponentClientAppTag);
        timing->appendChild(clientApp);
        std::vector<PoXmlElement*> fields;
        for (const StringId* tag : {&ClientHealthDataWorldTag, &ClientHealthDataRenderTag, &ClientHealthDataOtherTag}) {
            fields.push_back(NewXmlElement_(__FILE__, __LINE__));
            fields.back()->setTag(*tag);
            clientApp->appendChild(fields.back());
        }
        app->fillClientHealthData(reply);
        std::vector<std::string> texts;
        for (PoXmlElement* f : fields) {
            const WChar* t = f->value() != nullptr ? f->value()->stringValue() : nullptr;
            texts.push_back(t != nullptr ? NarrowText(t) : "<none>");
        }
        reply->deleteMe();
        return texts;
    };
    report();
    // Two steps: 4 and 2 ms in the world, 1 and 3 ms drawing.
    app->pacer()->finishStep(0.004, 0.001);
    app->pacer()->finishStep(0.002, 0.003);
    EXPECT_EQ(report(), (std::vector<std::string>{"3.000", "2.000", "0.000"}));
    // The report cleared the sums: one step of 1 ms in the world is all the next one averages.
    app->pacer()->finishStep(0.001, 0.0);
    EXPECT_EQ(report(), (std::vector<std::string>{"1.000", "0.000", "0.000"}));
}

// The banner: the product, the build's kind, the version and the compiler's date and time.
TEST_F(ClientAppFixture, TheBannerNamesTheProductVersionAndBuildTime)
{
    const std::string banner = NarrowText(app->banner());
    const std::string head = "Zamta (Release final) - " + NarrowText(ZamtaVersionString()) + " Compiled ";
    ASSERT_EQ(banner.rfind(head, 0), 0u) << banner;
    // __DATE__ ":" __TIME__, as "Mmm dd yyyy:hh:mm:ss" with the day padded by a blank.
    EXPECT_TRUE(std::regex_match(banner.substr(head.size()),
                                 std::regex("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}:[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << banner;
}

// Records the one answer of a service request.
class RequestAnswer final : public PixAvManClientXmlUser
{
public:
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        results += 1;
        if (root != nullptr)
            tag = NarrowText(root->tag());
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override { errors.push_back(NarrowText(text)); }
    int results = 0;
    std::string tag;
    std::vector<std::string> errors;
};

TEST_F(ClientAppFixture, ServiceRequestsGoOutThroughTheHttpClientFactory)
{
    PixEnvironment* env = app->environment();
    // Made with the application: the sector-map update's interest control.
    EXPECT_NE(env->variable(StringId(u"sectorMapUpdateControl")), nullptr);
    configure();
    // A request to a host that refuses at once (port 1 of this machine; the test's stack has no
    // sockets): it fails in the connection, not for want of an HTTP client factory.
    RequestAnswer answer;
    PixAvManClient* request = GetAvManClientFactory(env)->newAvManClient(__FILE__, __LINE__);
    request->setHostAddr(MakeHostAddr(InetAddrLoopback, InetPortToNet(1)));
    request->setService(u"environment");
    request->setCommand(u"list");
    request->setXmlUser(&answer);
    request->avManClientRequest()->startRequest();
    ASSERT_TRUE(runUntilTrue([&] { return answer.results + static_cast<int>(answer.errors.size()) > 0; }));
    ASSERT_EQ(answer.errors.size(), 1u);
    EXPECT_EQ(answer.errors[0].find("no HTTP client factory"), std::string::npos) << answer.errors[0];
}

// A name server that takes every query and never answers.
class SilentDnsServer final : public PiUdpDatagramSink
{
public:
    SilentDnsServer() : socket_(PlatformDefaultInetStack()->newUdpSocket())
    {
        if (socket_ != nullptr && !socket_->bind(InetAddrLoopback, 0))
            socket_->setReceiveSink(this);
    }
    ~SilentDnsServer()
    {
        if (socket_ != nullptr) {
            socket_->setReceiveSink(nullptr);
            socket_->deleteMe();
        }
        PlatformDefaultInetStack()->poll();
    }
    Name name() override { return Name(u"SilentDnsServer"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        tbuf->deleteMe(TBUF_HERE);
        ++queries;
    }
    // "127.0.0.1:port", or empty when no port could be bound.
    std::string address() const
    {
        const u16 port = socket_ != nullptr ? socket_->localPort() : 0;
        return port != 0 ? "127.0.0.1:" + std::to_string(InetPortFromNet(port)) : std::string();
    }
    int queries = 0;

private:
    InetUdpSocket* socket_;
};

// A request naming a doid waits for its home from a name server that never answers; stopped
// then, the client ends the lookup with an error, and the queue runs on without the lookup
// touching the name resolvers the stop deleted. Both kinds of home: a block's and a login
// avatar's.
TEST_F(ClientAppFixture, StoppingWhileAHomeLookupWaitsOnTheNameServerEndsTheLookup)
{
    stack->realUdp = true;
    SilentDnsServer dns;
    ASSERT_FALSE(dns.address().empty());
    const std::string options = "-dnsServer " + dns.address();
    for (const u64 doid : {u64{123456}, u64{9500}}) {
        SCOPED_TRACE(doid);
        configure(options.c_str());
        ASSERT_EQ(app->runMode(), RunModeOperating);
        const int queriesBefore = dns.queries;
        RequestAnswer answer;
        PixAvManClient* request = GetAvManClientFactory(app->environment())->newAvManClient(__FILE__, __LINE__);
        request->setAvManDoid(doid);
        request->setService(u"teleport");
        request->setCommand(u"listFavorites");
        request->setXmlUser(&answer);
        request->avManClientRequest()->startRequest();
        const auto answered = [&] { return answer.results + static_cast<int>(answer.errors.size()) > 0; };
        ASSERT_TRUE(runUntilTrue([&] {
            PlatformDefaultInetStack()->poll();
            return dns.queries > queriesBefore || answered();
        }));
        ASSERT_FALSE(answered());

        app->setRunMode(RunModeFrozen);
        // Past every retransmission the resolver would make.
        for (int i = 0; i < 5; ++i)
            scheduler->runUntil(clock->time() + 30.0);
        runUntilTrue([] { return false; });
        EXPECT_EQ(answer.results, 0);
        ASSERT_EQ(answer.errors.size(), 1u);
        EXPECT_FALSE(answer.errors[0].empty());
    }
}

// Switching the string table's reference counting off lasts for the rest of the process: each
// case starts the client in a child process.
using ClientAppDeathTest = ClientAppFixture;

TEST_F(ClientAppDeathTest, DisableSidRefCountingLogsItsNoticeOnce)
{
    const std::u16string notice = u"Important, but not an error: disabling StringId RefCounting from this point on.";
    for (const u64 value : {u64{0}, u64{1}, u64{2}}) {
        SCOPED_TRACE(value);
        auto body = [&] {
            TestLogCapture log;
            app->environment()->setIntegerVariable(StringId(u"disableSidRefCounting"), value);
            configure();
            int notices = 0;
            for (const auto& line : log.lines)
                notices += line.message == notice ? 1 : 0;
            const bool operating = app->runMode() == RunModeOperating;
            std::exit(operating && notices == (value == 1 ? 1 : 0) ? 0 : 1);
        };
        EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClientAppFixture, DataDrivenTextsAreReadInTheConfiguredLanguageBelowTheRoot)
{
    const std::u16string previousRoot = ZamtaRootPath();
    const std::u16string root(folder.begin(), folder.end());
    ASSERT_TRUE(SetZamtaRootPath(root.c_str()));
    writeFile(std::filesystem::path(folder) / "Resources" / "Messages" / "data_driven_sysmesg.en.xml",
              "<DataDrivenSysMesg></DataDrivenSysMesg>");
    TestLogCapture log(u"Txml");
    configure("-language de");
    SetZamtaRootPath(previousRoot.c_str());
    // The formats in German are missing here; the system messages' file is read.
    EXPECT_TRUE(log.has(u"Critical Error: could not find file \"Resources/Messages/data_driven_sprintf.de.xml\", "
                        u"cannot continue operating.\n",
                        1));
    EXPECT_FALSE(log.contains(u"data_driven_sysmesg"));
}

TEST_F(ClientAppFixture, TheSessionClientChannelGroupsAndClusterLiveWhileOperating)
{
    TestLogCapture log(u"Client");
    configure("-subnet 10.1.0.0/255.255.0.0");
    PixEnvironment* env = app->environment();
    EXPECT_TRUE(log.has(u"ClientApp::startOperating - using command-line subnet parameter: 10.1.0.0/255.255.0.0\n"));
    const auto live = [&] {
        return std::vector<bool>{env->variable(StringId(u"sessionClient")) != nullptr,
                                 env->variable(StringId(u"gstatsManager")) != nullptr,
                                 env->variable(StringId(u"groupManager")) != nullptr,
                                 GetPobBriefcase(env) != nullptr,
                                 GetGroupManager(env) != nullptr,
                                 GetEtpServiceManager(env) != nullptr,
                                 GetEtpConnectionManager(env) != nullptr,
                                 env->variable(StringId(u"zsAvInfoMan")) != nullptr};
    };
    EXPECT_EQ(live(), std::vector<bool>(8, true));
    ASSERT_NE(GetPobBriefcase(env), nullptr);
    EXPECT_EQ(GetPobBriefcase(env)->runMode(), RunModeOperating);
    // The cluster went Operating with the subnet: its addresses are inside, others are not.
    PixDobClusterAddrValidator* cluster = GetDobClusterAddrValidator(env);
    ASSERT_NE(cluster, nullptr);
    EXPECT_TRUE(cluster->isInternalToCluster(ParseInetAddr(u"10.1.2.3")));
    EXPECT_FALSE(cluster->isInternalToCluster(ParseInetAddr(u"10.2.0.1")));
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(live(), std::vector<bool>(8, false));
    // A second start wires them again.
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(live(), std::vector<bool>(8, true));
}

TEST_F(ClientAppFixture, TheUserHostRunsOverTheClusterWithTheWorldWhileOperating)
{
    stack->address = ParseInetAddr(u"10.1.2.3");
    configure();
    PixEnvironment* env = app->environment();
    const auto published = [&] { return static_cast<PixHostMan*>(env->variable(StringId(u"hostMan"))); };
    ASSERT_NE(published(), nullptr);
    auto* host = static_cast<HostMan*>(published());
    EXPECT_EQ(host->runMode(), RunModeOperating);
    EXPECT_FALSE(host->isServerRole());
    // The host's address is the machine's with port 0, kept for the world's content.
    const u64 local = env->integerVariable(StringId(u"localHostAddr"));
    EXPECT_EQ(local, host->ownHostAddress());
    EXPECT_EQ(HostAddrInetAddr(local), ParseInetAddr(u"10.1.2.3"));
    EXPECT_EQ(HostAddrNetPort(local), 0u);
    // The host steps the world's objects: its world is the client's.
    ASSERT_NE(host->world(), nullptr);
    for (int i = 0; i < 3; ++i)
        scheduler->runUntil(clock->time() + 1.0 / 30);
    EXPECT_EQ(host->world()->currentStepNumber(), static_cast<u64>(app->world()->wobClock()->currentStepNumber));
    EXPECT_NE(GetSkillsCache(env), nullptr);
    // A sector connection's vis client is shared out by the client's bandwidth manager.
    ASSERT_EQ(app->userHost()->hostMan(), host);
    host->onSectorIdQuerySuccess(ZivozHostId(3), 0);
    HostSectorRecord* record = host->sectors().find(ViewServerHostId(3));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(app->userHost()->sectorConnector()->visClientOf(record), nullptr);
    EXPECT_NE(app->bandwidthManager()->visClientListener()->visClient(ViewServerHostId(3)), nullptr);

    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(published(), nullptr);
    EXPECT_EQ(app->userHost(), nullptr);
    EXPECT_EQ(GetSkillsCache(env), nullptr);
    // A second start makes a new one.
    app->setRunMode(RunModeOperating);
    ASSERT_NE(published(), nullptr);
    EXPECT_EQ(static_cast<HostMan*>(published())->runMode(), RunModeOperating);
}

// A scene dob of a harvest's directory.
UuDobDirEntry SceneUuDob(const char16_t* asset, u32 index, double x)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = UuDobEntrySceneDob;
    e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(asset));
    e.doidOrSceneDobId.sceneDobId.sceneDobIndex = index;
    e.clide = StringIdToStringIdLeaky(StringId(u"Zone"));
    e.x = x;
    e.y = 6000000.0;
    e.r = 50;
    e.uuVersion = 1;
    return e;
}

// The slots of a directory file below the current folder, up to the first that does not decode.
std::vector<UuDobDirEntry> UuDobSlots(const std::string& relative)
{
    std::vector<UuDobDirEntry> out;
    UuDobDirFile file;
    if (!file.open(".", relative))
        return out;
    for (u32 i = 0;; ++i) {
        u8 slot[UuDobSlotSize];
        UuDobDirEntry e{};
        if (file.readSlot(i, slot) < UuDobSlotSize || !UuDobDecodeSlot(slot, UuDobSlotSize, &e))
            return out;
        out.push_back(e);
    }
}

// An install for a cluster id: the harvest's directory (beside the stash's root) is copied into
// the cluster's own folder, which the id names, and each scene dob the cluster's install list
// names is moved to its doid: its pristine record goes into the cluster's stash and its slot is
// rewritten. The stash writes on the local file system's workers, so the progress hook runs the
// queue's due events.
TEST_F(ClientAppFixture, AnInstallMovesTheListedSceneDobsIntoTheNamedClustersStash)
{
    configure();
    UuDobMan* manager = app->uuDobManager();
    ASSERT_NE(manager, nullptr);
    {
        UuDobDirFile harvest;
        ASSERT_TRUE(harvest.create(".", "Etc/UuDaspStash/uudobdir.dat"));
        ASSERT_TRUE(harvest.writeSlot(0, SceneUuDob(u"town.zip", 3, 10.0)));
        ASSERT_TRUE(harvest.writeSlot(1, SceneUuDob(u"town.zip", 4, 20.0)));
    }
    writeFile("Etc/UuDaspStash/dasps/town.zip,3", "pristine 3");
    writeFile("Etc/UuDaspStash/c1.txt", "town.zip 3 7003\n");
    int steps = 0;
    app->installUuDobs(u"c1", [&] {
        // Bounded: the stash's two requests (folder, file) need a few steps, never thousands.
        if (++steps > 20000) {
            ADD_FAILURE() << "the install never finished";
            std::abort();
        }
        scheduler->runDueEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    EXPECT_GE(steps, 1);
    Triple pilot;
    ASSERT_TRUE(manager->pilotPosition(&pilot));
    ExpectTriple(pilot, 0.0, 0.0, 6000000.0);
    // The pristine record is the doid's state in the cluster's stash (doid 7003: folder "03").
    std::ifstream stashed("Etc/UuDaspStash/c1/03/7003.dob", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stashed)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "pristine 3");
    // The cluster's copy of the directory: the listed scene dob is now its doid, the other waits.
    const std::vector<UuDobDirEntry> slots = UuDobSlots("Etc/UuDaspStash/c1/uudobdir.dat");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].doidOrSceneDobId.type, u32(UuDobEntryDoid));
    EXPECT_EQ(slots[0].doidOrSceneDobId.doid, 7003u);
    EXPECT_EQ(slots[1].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
    UuDobManEntryView entry;
    EXPECT_TRUE(manager->findDoidEntry(7003, &entry));
    EXPECT_TRUE(manager->findSceneEntry(u"town.zip", 4, &entry));
    EXPECT_FALSE(manager->findSceneEntry(u"town.zip", 3, &entry));
    // The harvest's own copy is left as it was.
    EXPECT_EQ(UuDobSlots("Etc/UuDaspStash/uudobdir.dat")[0].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
}

// An id the cluster refuses (it names no folder of its own) would leave the stash at its root,
// where the harvest's directory lies: nothing is installed and the harvest stays as it is.
TEST_F(ClientAppFixture, AnInstallForARefusedClusterIdInstallsNothing)
{
    TestLogCapture log(u"Client");
    configure();
    {
        UuDobDirFile harvest;
        ASSERT_TRUE(harvest.create(".", "Etc/UuDaspStash/uudobdir.dat"));
        ASSERT_TRUE(harvest.writeSlot(0, SceneUuDob(u"town.zip", 3, 10.0)));
    }
    writeFile("Etc/UuDaspStash/dasps/town.zip,3", "pristine 3");
    writeFile("Etc/UuDaspStash.txt", "town.zip 3 7003\n");
    for (const char16_t* id : {u"../up", u"", u"a/b"}) {
        int steps = 0;
        // Never called; an install that ran anyway is stopped, not left waiting on the stash.
        app->installUuDobs(id, [&] {
            if (++steps > 1000)
                std::abort();
        });
        EXPECT_EQ(steps, 0);
    }
    EXPECT_TRUE(log.has(u"ClientApp::installUuDobs: cluster id refused; nothing installed\n", 2));
    EXPECT_FALSE(std::filesystem::exists("Etc/UuDaspStash/03/7003.dob"));
    const std::vector<UuDobDirEntry> slots = UuDobSlots("Etc/UuDaspStash/uudobdir.dat");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
}

// Before the start there is no manager: only the cluster's id is set, and the progress hook is
// never called.
TEST_F(ClientAppFixture, AnInstallBeforeTheStartOnlySetsTheClustersId)
{
    TestLogCapture log(u"Client");
    EXPECT_EQ(app->uuDobManager(), nullptr);
    int steps = 0;
    app->installUuDobs(u"c1", [&] { ++steps; });
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(log.has(u"ClientApp::installUuDobs: no uudob manager (not operating); nothing installed\n", 2));
    auto* cluster = static_cast<PoxDobCluster*>(GetDobCluster(app->environment()));
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(NarrowText(cluster->clusterId()), "c1");
}

TEST_F(ClientAppFixture, TheWorldsStepGoalFollowsTheUserHostsClock)
{
    // The virtual clock stands at 500 s; without a view server connection the host's clock is the
    // event clock, so the world's goal is step trunc(500 * 30) = 15000 at 30 steps a second.
    configure();
    auto* host = static_cast<HostMan*>(app->userHost()->hostMan());
    ASSERT_EQ(app->world()->remoteClock(), static_cast<PixRemoteClock*>(host));
    const auto step = [&] { return static_cast<s64>(app->world()->wobClock()->currentStepNumber); };
    const auto goal = [&] { return static_cast<s64>(std::trunc(clock->time() * 30)); };
    scheduler->runUntil(clock->time() + 1.0 / 30);
    EXPECT_NEAR(static_cast<double>(step()), static_cast<double>(goal()), 2.0);
    // The host's clock jumps ten seconds: the world snaps to the new goal (300 steps later)
    // rather than keeping its own count.
    clock->setTime(clock->time() + 10.0);
    scheduler->runUntil(clock->time() + 2.0 / 30);
    EXPECT_NEAR(static_cast<double>(step()), static_cast<double>(goal()), 2.0);
    EXPECT_GE(step(), static_cast<s64>(15300));
    // Each main step moves the world on by one step, so on the host's clock it keeps to the goal
    // at 30 steps a second without snapping.
    const s64 firstStep = step();
    const u64 firstCount = app->pacer()->totalSteps();
    scheduler->runUntil(clock->time() + 1.0);
    EXPECT_EQ(app->pacer()->totalSteps() - firstCount, 30u);
    EXPECT_EQ(step() - firstStep, static_cast<s64>(app->pacer()->totalSteps() - firstCount));
    EXPECT_NEAR(static_cast<double>(step()), static_cast<double>(goal()), 1.0);

    // A second start gives the new world the new host as its clock.
    app->setRunMode(RunModeFrozen);
    app->setRunMode(RunModeOperating);
    ASSERT_NE(app->userHost(), nullptr);
    ASSERT_NE(app->world(), nullptr);
    EXPECT_EQ(app->world()->remoteClock(), static_cast<PixRemoteClock*>(app->userHost()->hostMan()));
}

// The host pages' answer to command, narrowed from its UTF-16 text; "(no answer)" when none came,
// "(error) " and the error when it failed.
std::string ClientAppFixture::hostPage(const WChar* command)
{
    PageBytes answer;
    PoxHttpQuery query;
    PixAvManSession* session = app->localServiceHost()->newAvManSession(u"zivoz");
    if (session == nullptr)
        return "(no session)";
    StartPage(session, command, &query, &answer);
    if (!runUntilTrue([&] { return answer.answers > 0; }))
        return "(no answer)";
    if (!answer.error.empty())
        return "(error) " + answer.error;
    std::u16string wide(answer.text.size() / 2, u'\0');
    std::memcpy(wide.data(), answer.text.data(), wide.size() * 2);
    return NarrowText(wide.c_str());
}

TEST_F(ClientAppFixture, TheHostPagesAnswerForTheUserHost)
{
    configure();
    const std::string page = hostPage(u"");
    EXPECT_EQ(page.rfind("<answer>\n<html><title>Host ", 0), 0u) << page;
    EXPECT_NE(page.find("<h1>Host management</h1>"), std::string::npos);
    EXPECT_NE(page.find(".hmHttp<br></br>\n"), std::string::npos) << page;
}

// The host pages' sector-map calculator works on the earth's coordinate system that the client
// makes at start.
TEST_F(ClientAppFixture, TheHostPagesUseTheEarthsCoordinateSystem)
{
    configure();
    const std::string page = hostPage(u"coordPoly");
    EXPECT_EQ(page.find("terrainCoordSystem not available"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>CoordPoly</title>\n<h1>CoordPoly</h1>\n"), std::string::npos) << page;
}

// Without a sound device the silent drivers stand in (General MIDI and downloadable sounds), and
// the sound manager runs over their sample driver, which has no voices.
TEST_F(ClientAppFixture, SilentSoundDriversArePublishedWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    for (int run = 0; run < 2; ++run) {
        ASSERT_NE(GetDlsSoundMidiDriver(env), nullptr);
        ASSERT_NE(GetGmSoundMidiDriver(env), nullptr);
        EXPECT_EQ(GetDlsSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeDls);
        EXPECT_EQ(GetGmSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeGm);
        ASSERT_NE(GetSoundSampleDriver(env), nullptr);
        EXPECT_EQ(GetSoundSampleDriver(env)->numPlayers(), 0u);
        PixSoundManager3* sounds = GetSoundManager3(env);
        ASSERT_NE(sounds, nullptr);
        ASSERT_NE(sounds->uiSoundPlayer(), nullptr);
        sounds->uiSoundPlayer()->playUiSound(4096, 1.0, 0);
        EXPECT_EQ(sounds->masterVolume(SoundMasterVolumeGroupUI), 0.5);
        // The script sound faces run over the manager; without a device nothing streams.
        PixSoundAssetManager2* assets = GetSoundAssetManager2(env);
        ASSERT_NE(assets, nullptr);
        PixSoundInstance* sound = assets->makeSoundInstance(StringId(u"click.wav"));
        sound->notifyToPlay(0);
        EXPECT_EQ(sound->soundState(), SoundStateOneShot);
        sound->releaseSound();
        EXPECT_EQ(assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0), nullptr);
        app->setRunMode(RunModeFrozen);
        EXPECT_EQ(GetSoundAssetManager2(env), nullptr);
        EXPECT_EQ(GetDlsSoundMidiDriver(env), nullptr);
        EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
        EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
        EXPECT_EQ(GetSoundManager3(env), nullptr);
        app->setRunMode(RunModeOperating);
    }
}

RecordingImmDevice* gForceFeedbackDevice = nullptr;

PiImmDevice* makeForceFeedbackDevice()
{
    return gForceFeedbackDevice;
}

TEST_F(ClientAppFixture, TheForceFeedbackManagerHoldsTheProcessDriverWhileOperating)
{
    // The process's driver, made again over a recording device.
    RecordingImmDevice device;
    gForceFeedbackDevice = &device;
    GetWin32ImmersionFFDriver()->deleteMe();
    const ImmDeviceMaker previous = GetImmDeviceMaker();
    SetImmDeviceMaker(makeForceFeedbackDevice);
    PixWin32ForceFeedbackDriver* driver = GetWin32ImmersionFFDriver();
    ASSERT_EQ(driver->device(), &device);

    configure();
    PixEnvironment* env = app->environment();
    const auto published = [&] {
        return static_cast<PiForceFeedbackManager*>(env->variable(StringId(u"forceFeedbackManager")));
    };
    PiForceFeedbackManager* manager = published();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->runMode(), RunModeOperating);
    EXPECT_EQ(manager->driver(), driver->forceFeedbackDriver());
    // The device opens with the first effect asked for, not at start-up.
    EXPECT_TRUE(device.take().empty());
    PiForceFeedbackConstant* constant = manager->newConstant();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(device.take(), (std::vector<std::string>{"CImmMouse::Initialize(instance, null, 4, 1)",
                                                       "CImmMouse::SwitchToAbsoluteMode(false)",
                                                       "CImmConstant::CImmConstant()"}));
    constant->deleteMe();

    // Stopping releases the manager; the driver and its device stay with the process.
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(published(), nullptr);
    EXPECT_EQ(device.deleted, 0);
    EXPECT_EQ(GetWin32ImmersionFFDriver(), driver);
    // A second start hands the same driver to a new manager.
    app->setRunMode(RunModeOperating);
    ASSERT_NE(published(), nullptr);
    EXPECT_EQ(published()->driver(), driver->forceFeedbackDriver());
    EXPECT_EQ(published()->runMode(), RunModeOperating);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(device.deleted, 0);

    driver->deleteMe();
    EXPECT_EQ(device.deleted, 1);
    SetImmDeviceMaker(previous);
    gForceFeedbackDevice = nullptr;
}

TEST_F(ClientAppFixture, TheLogUsesTheEnvironmentOfTheRunningClient)
{
    configure();
    EXPECT_EQ(LogManager()->environment(), app->environment());
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(LogManager()->environment(), nullptr);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(LogManager()->environment(), app->environment());
}

TEST_F(ClientAppFixture, TheHealthChannelsAndMonitorLiveWhileOperating)
{
    configure();
    PixEnvironment* env = app->environment();
    auto* channels = static_cast<PoxClientHealthChannelMan*>(env->variable(StringId(u"clientHealthChannelMan")));
    auto* monitor = static_cast<PixClientHealthMonitor*>(env->variable(StringId(u"clientHealthMonitor")));
    ASSERT_NE(channels, nullptr);
    ASSERT_NE(monitor, nullptr);
    // The four reported channels exist; the monitor answers for a channel it has, not for others.
    for (const WChar* name : {u"sys", u"perf", u"vr", u"knob"})
        EXPECT_NE(channels->channelByName(name), nullptr) << NarrowText(name);
    PoXmlElement* holder = NewXmlElement_(__FILE__, __LINE__);
    EXPECT_EQ(monitor->queryClientHealth(u"sys", holder), 0);
    EXPECT_EQ(monitor->queryClientHealth(u"nosuch", holder), 1);
    holder->deleteMe();
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(StringId(u"clientHealthChannelMan")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"clientHealthMonitor")), nullptr);
    // A second start makes them again.
    app->setRunMode(RunModeOperating);
    EXPECT_NE(env->variable(StringId(u"clientHealthMonitor")), nullptr);
}

TEST_F(ClientAppFixture, TheKnobsAndTheHealthHelperAreWiredWhileOperating)
{
    const unsigned width = ViewportClientAreaWidth(), height = ViewportClientAreaHeight();
    SetViewportClientAreaWidth(1024);
    SetViewportClientAreaHeight(600);
    TestLogCapture log(u"Client");
    configure();
    PixEnvironment* env = app->environment();
    PixPerfKnobManager* knobs = GetPerfKnobManager(env);
    ASSERT_NE(knobs, nullptr);
    EXPECT_NE(GetPerfKnobManagerController(env), nullptr);
    EXPECT_NE(GetPerfKnobClientHealthXmlProvider(env), nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "PerfKnob.xml"));
    // The application hears of the knobs at once; their 800 x 600 is not the viewport's size, which
    // is not changed while running.
    EXPECT_TRUE(log.has(u"ClientApp::onPerfKnobChanged - changing screen resolution from 1024x600 to 800x600\n", 4));
    EXPECT_TRUE(log.has(u"Resolution change not yet implemented, ignorning perfknob screen change request\n", 4));
    // The health helper publishes the machine, its tunnel-statistics face and its profiling face.
    EXPECT_NE(GetClientInfoProvider(env), nullptr);
    EXPECT_NE(env->variable(SuiTunnelStatsListenerEnvName), nullptr);
    EXPECT_NE(GetProfEventListener(env), nullptr);
    // The knob channel is filled through the monitor.
    auto* monitor = static_cast<PixClientHealthMonitor*>(env->variable(StringId(u"clientHealthMonitor")));
    ASSERT_NE(monitor, nullptr);
    PoXmlElement* holder = NewXmlElement_(__FILE__, __LINE__);
    ASSERT_EQ(monitor->queryClientHealth(u"knob", holder), 0);
    // The sample's "knob" element carries the knob fields.
    std::map<std::string, std::string> fields;
    for (const PoXmlElement* k = holder->firstChild(); k != nullptr; k = k->nextSibling())
        for (const PoXmlElement* c = k->firstChild(); c != nullptr; c = c->nextSibling())
            if (c->value() != nullptr && c->value()->stringValue() != nullptr)
                fields[NarrowText(k->tag()) + "/" + NarrowText(c->tag())] = NarrowText(c->value()->stringValue());
    holder->deleteMe();
    EXPECT_EQ(fields["knob/wd"], "800");
    EXPECT_EQ(fields["knob/ht"], "600");
    EXPECT_EQ(fields["knob/tr"], "High");

    // Stopping takes the helper's faces away; the knobs stay with the application, which listens
    // again at the next start.
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientInfoProvider(env), nullptr);
    EXPECT_EQ(env->variable(SuiTunnelStatsListenerEnvName), nullptr);
    EXPECT_EQ(GetProfEventListener(env), nullptr);
    SetViewportClientAreaWidth(800);
    app->setRunMode(RunModeOperating);
    EXPECT_EQ(GetPerfKnobManager(env), knobs);
    EXPECT_TRUE(log.has(u"ClientApp::onPerfKnobChanged - no change in screen resolution requested.\n", 4));
    EXPECT_EQ(std::count(app->localServices().begin(), app->localServices().end(), u"PerfKnobManager"), 1);
    SetViewportClientAreaWidth(width);
    SetViewportClientAreaHeight(height);
}

TEST_F(ClientAppFixture, GameStatisticsArePublishedAfterTheFactSendersWhileOperating)
{
    EnvRegistrations registrations(app->environment(),
                                   {u"factSenderExplicit", u"DataWarehouseFactSender", u"gstatsManager", u"world"}, true);
    configure();
    EXPECT_EQ(registrations.order,
              (std::vector<std::string>{"factSenderExplicit", "DataWarehouseFactSender", "gstatsManager", "world"}));
    auto* gstats = static_cast<PoxGstatsManager*>(app->environment()->variable(StringId(u"gstatsManager")));
    ASSERT_NE(gstats, nullptr);
    EXPECT_EQ(gstats->runMode(), 3);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(app->environment()->variable(StringId(u"gstatsManager")), nullptr);
}

TEST_F(ClientAppFixture, TheAboutProductAssistantIsPublishedAfterTheGiveLendProcessor)
{
    EnvRegistrations registrations(app->environment(), {u"GiveLendManager", u"ClientAboutProductAssistant", u"avMan"},
                                   true);
    configure();
    EXPECT_EQ(registrations.order, (std::vector<std::string>{"GiveLendManager", "ClientAboutProductAssistant", "avMan"}));
    EXPECT_NE(GetClientAboutProductAssistant(app->environment()), nullptr);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetClientAboutProductAssistant(app->environment()), nullptr);
}

TEST_F(ClientAppFixture, GoToUrlMessages)
{
    configure();
    TestLogCapture log(u"Client");
    const u8 small[5] = {0, 0, 0, 2, 0};
    app->onClientHealthMessage(small, 5);
    EXPECT_TRUE(log.has(u"ClientApp: message too small (5 bytes)\n"));

    std::vector<u8> message = {0, 0, 0, 2, 0, 0, 0, 19};
    for (char c : std::string("http://example.org/"))
        message.insert(message.end(), {0, static_cast<u8>(c)});
    app->onClientHealthMessage(message.data(), static_cast<u32>(message.size()));
    EXPECT_TRUE(log.has(u"ClientApp: could not find OutZamtaWindowSpawner and OutZamtaTransitionManager\n"));
}

TEST(ClientAppGoToUrlTest, CountsAreBoundedByTheLimitAndTheMessage)
{
    std::u16string url;
    // 2000 units announced and present: 1023 are kept.
    std::vector<u8> big = {0, 0, 0, 2, 0, 0, 0x07, 0xD0};
    for (int i = 0; i < 2000; ++i)
        big.insert(big.end(), {0, 'a'});
    ASSERT_TRUE(ClientAppGoToUrl(big.data(), static_cast<u32>(big.size()), url));
    EXPECT_EQ(url.size(), 1023u);
    // More announced than the message holds: what is there.
    std::vector<u8> short_ = {0, 0, 0, 2, 0, 0, 0x07, 0xD0, 0, 'h', 0, 'i', 0};
    ASSERT_TRUE(ClientAppGoToUrl(short_.data(), static_cast<u32>(short_.size()), url));
    EXPECT_EQ(url, u"hi");
    // Big-endian units.
    const u8 wide[] = {0, 0, 0, 2, 0, 0, 0, 1, 0x01, 0x00};
    ASSERT_TRUE(ClientAppGoToUrl(wide, sizeof wide, url));
    EXPECT_EQ(url, std::u16string(1, u'\u0100'));
    EXPECT_FALSE(ClientAppGoToUrl(wide, 5, url));
}

TEST(ClientAppGoToUrlTest, OnlyHttpAndHttpsAreOpened)
{
    EXPECT_TRUE(ClientAppUrlAllowed(u"http://a/"));
    EXPECT_TRUE(ClientAppUrlAllowed(u"HTTPS://a/"));
    EXPECT_FALSE(ClientAppUrlAllowed(u"file:///etc/passwd"));
    EXPECT_FALSE(ClientAppUrlAllowed(u"javascript:alert(1)"));
    EXPECT_FALSE(ClientAppUrlAllowed(u"http:"));
}

}  // namespace

// The start-up's services as the whole program has them, in the order of the start-up's steps:
// every service whose module is in the program is published once the client runs headless (the
// client window's GUI window manager and control panel come with the window). A stand-in where
// the real service exists fails the audit.
TEST_F(ClientAppFixture, EveryStartUpServiceOfTheProgramIsPublishedAndNoneIsAStandIn)
{
    struct Row
    {
        const char* step;
        StringId name;
    };
    const std::vector<Row> rows = {
        {"1.1 local settings", StringId(u"clientLocalSettings")},
        {"1.6 performance knobs", StringId(u"PerfKnobManager")},
        {"1.7 HTTP client factory", StringId(u"httpClientFactory")},
        {"1.7 script pattern", ScriptExpectedFilePatternEnvName},
        {"1.7 animated-object pattern", AnimobAconfExpectedFilePatternEnvName},
        {"1.7 script folder", ScriptExpectedDirectoryEnvName},
        {"1.7 versioned XML", StringId(u"VersionedXmlServiceMan")},
        {"1.8 downloadable-sound MIDI", StringId(u"DlsSoundMidiDriver")},
        {"1.8 General MIDI", StringId(u"GmSoundMidiDriver")},
        {"1.8 samples", StringId(u"SoundSampleDriver")},
        {"1.10 channel services", StringId(u"EtpServiceManager")},
        {"1.10 channel connections", StringId(u"EtpConnectionManager")},
        {"1.11 groups", StringId(u"GroupManager")},
        {"1.15 health channels", ClientHealthChannelManEnvName},
        {"1.15 health monitor", ClientHealthMonitorEnvName},
        {"3.1 login front end", StringId(u"ClientLoginManager")},
        {"3.1 authentication clock", StringId(u"authTimeClock")},
        {"3.1 satellite camera", SatCamEnvName},
        {"3.1 chat", AccManagerEnvName},
        {"3.1 chat sender", AccMessageSenderEnvName},
        {"3.1 system-message sender", StringId(u"SysMesgSender")},
        {"3.1 external-window tracker", StringId(u"GuiWindowExternalTracker")},
        {"3.1 native-window tracker", StringId(u"GuiWindowNativeTracker")},
        {"3.1 veil", StringId(u"GuiManVeilManager")},
        {"3.1 chat logs", StringId(u"chatLogManager")},
        {"3.2 zones", ZoneManEnvName},
        {"3.3 configuration tracker", StringId(u"configTracker")},
        {"3.4 host manager", StringId(u"hostMan")},
        {"3.4 force feedback", StringId(u"forceFeedbackManager")},
        {"3.6 user-data files", StringId(u"LocalUserDataFileSystem")},
        {"3.7 downloads", StringId(u"downloadManagerCtrl")},
        {"3.8 URL generator", StringId(u"urlGenerator")},
        {"3.9 object properties", StringId(u"OidpropManager")},
        {"3.9 GUI puppet", GuiPuppetClientEnvName},
        {"3.10 broadcaster", BroadcasterEnvName},
        {"3.10 avatar information", ZsAvInfoManEnvName},
        {"3.10 permissions", PermManEnvName},
        {"3.10 script assets", ScriptAssetManagerEnvName},
        {"3.10 script engine", StringId(u"scriptEngine")},
        {"3.12 login manager", StringId(u"LoginManager")},
        {"3.12 session keys", StringId(u"loginServiceSessionKeyDirectory")},
        {"3.12 session client", StringId(u"sessionClient")},
        {"3.12 settings", StringId(u"SettingsManager")},
        {"3.12 avatar directory", StringId(u"AvatarDirectory")},
        {"3.12 briefcase", StringId(u"PobBriefcase")},
        {"3.12 fact sender", StringId(u"factSenderExplicit")},
        {"3.12 warehouse facts", StringId(u"DataWarehouseFactSender")},
        {"3.12 game statistics", StringId(u"gstatsManager")},
        {"3.12 graphics assets", StringId(u"GraAssetManager")},
        {"3.15 trade client", StringId(u"TradeClientManager")},
        {"3.15 physical environment", StringId(u"physEnv")},
        {"3.15 world", StringId(u"world")},
        {"3.15 object factories", StringId(u"diraFactoryManager")},
        {"3.15 step service", StringId(u"WobStepService")},
        {"3.15 world clock", WobClockEnvName},
        {"3.15 presences", StringId(u"WobPresenceDirectory")},
        {"3.15 locatars", StringId(u"WobLocatarDirectory")},
        {"3.15 light source", StringId(u"renLightSource")},
        {"3.15 cluster clock", StringId(u"ClusterTimeClock")},
        {"3.15 sound assets", StringId(u"soundAssetManager2")},
        {"3.15 preferences", StringId(u"ClientPreferencesManager")},
        {"3.16 window places", StringId(u"outZamtaPositionAdviceManager")},
        {"3.16 interface textures", StringId(u"interfaceTexAssetManager")},
        {"3.16 content textures", StringId(u"contentTexAssetManager")},
        {"3.16 terrain textures", StringId(u"terrainTexAssetManager")},
        {"3.16 texture folder", TexAssetDirectoryEnvName},
        {"3.16 texture pattern", TexAssetExpectedFilePatternEnvName},
        {"3.16 skins", SkuteAggregateSkinFactoryEnvName},
        {"3.16 material factory", MaterialFactoryEnvName},
        {"3.16 decals", StringId(u"DecalManager")},
        {"3.16 groups", StringId(u"groupManager")},
        {"3.16 avatar customisation", StringId(u"avCustManager")},
        {"3.16 weather", StringId(u"WeatherRenderer")},
        {"3.17 viewer", StringId(u"Viewer")},
        {"3.17 scene renderer", StringId(u"uiRenSceneRenderer")},
        {"3.17 light manager", StringId(u"LightManager")},
        {"3.17 light registrar", StringId(u"LightRegistrar")},
        {"3.17 labels", StringId(u"LabelManager")},
        {"3.17 give and lend", StringId(u"GiveLendManager")},
        {"3.18 organizer", StringId(u"Organizer")},
        {"3.18 ePob manager", StringId(u"EpobManager")},
        {"3.18 this place", StringId(u"ThisPlaceManager")},
        {"3.18 GUI choice", StringId(u"guiManGuiChoice")},
        {"3.19 GUI volume", StringId(u"GuiVolumeControl")},
        {"3.19 about product", StringId(u"ClientAboutProductAssistant")},
        {"3.19 annotations", StringId(u"AvAnnotClient")},
        {"3.19 profiles", ProfilesClientManagerEnvName},
        {"3.19 system-message handler", StringId(u"sysMesgHandler")},
        {"3.19 object selection", StringId(u"wobSelectionService")},
        {"3.20 animations", StringId(u"animationAssetManager")},
        {"3.20 morphs", StringId(u"morphAssetManager")},
        {"3.20 skin configurations", StringId(u"aggregateSkinConfigAssetManager")},
        {"3.20 expressions", StringId(u"expressionAssetManager")},
        {"3.20 emoticons", StringId(u"emoticonAssetManager")},
        {"3.20 emotions", StringId(u"emotionAssetManager")},
        {"3.20 emotion instances", StringId(u"emotionInstanceFactory")},
        {"3.20 dalloc", StringId(u"dallocMan")},
        {"3.20 calls", StringId(u"CallManager")},
        {"3.21 local service host", StringId(u"avMan")},
        {"3.21 activity flags", StringId(u"ActivityFlagClientManager")},
        {"3.23 sector map", StringId(u"SectorMap")},
        {"3.24 local host address", StringId(u"localHostAddr")},
        {"3.24 network stack", StringId(u"inetStack")},
        {"3.24 teleport effects", StringId(u"teleportEffectsManager")},
        {"3.27 movies", StringId(u"MovieManager")},
        {"3.29 log filter", StringId(u"LogFilter")},
    };
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    std::vector<std::string> missing;
    for (const Row& row : rows)
        if (env->variablePresence(row.name) == EnvVarUnset ||
            (env->variablePresence(row.name) == EnvVarPointer && env->variable(row.name) == nullptr))
            missing.push_back(std::string(row.step) + " \"" + NarrowText(row.name.chars()) + "\"");
    EXPECT_EQ(missing, std::vector<std::string>{});
    // The avatar names come from the service, not the fallback that names doid 42 "[Av42]".
    PixAvatarDirectory* directory = GetAvatarDirectory(env);
    ASSERT_NE(directory, nullptr);
    EXPECT_NE(std::u16string(directory->nameOfDoid(42)), u"[Av42]");
    // Game kits of every type the program has a logic for get one.
    for (const char16_t* kind : {u"race", u"gun", u"party", u"action"}) {
        PixGameLogicUnit* unit = NewGameLogicUnit(kind);
        EXPECT_NE(unit, nullptr) << NarrowText(kind);
        if (unit != nullptr)
            unit->deleteMe();
    }
}

// The script and texture settings the start-up publishes; the texture managers and the material
// factory live while operating and make no texture before the client window's render system.
TEST_F(ClientAppFixture, TheScriptAndTextureSettingsAndManagersLiveWhileOperating)
{
    std::filesystem::create_directories(std::filesystem::path(folder) / "install" / "bin" / "Resources");
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    auto text = [&](const StringId& name) { return NarrowText(env->stringVariable(name).chars()); };
    EXPECT_EQ(text(ScriptExpectedFilePatternEnvName), "*.zs");
    EXPECT_EQ(text(AnimobAconfExpectedFilePatternEnvName), "*.aconf");
    EXPECT_EQ(text(ScriptExpectedDirectoryEnvName), "Resources");
    EXPECT_EQ(text(TexAssetExpectedFilePatternEnvName), "*.jpg;*.jpeg;*.png;*.dds;*.tga");
    // The full path of the resource root's "Resources" (here the current folder's).
    EXPECT_EQ(text(TexAssetDirectoryEnvName),
              (std::filesystem::canonical(std::filesystem::current_path()) / "Resources").string());
    const std::vector<const char16_t*> managers = {u"interfaceTexAssetManager", u"contentTexAssetManager",
                                                   u"terrainTexAssetManager"};
    std::vector<void*> seen;
    for (const char16_t* name : managers) {
        void* manager = env->variable(StringId(name));
        EXPECT_NE(manager, nullptr) << NarrowText(name);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), manager), 0) << NarrowText(name);
        seen.push_back(manager);
    }
    EXPECT_EQ(env->variable(StringId(u"renderSystem")), nullptr);
    ASSERT_NE(env->variable(MaterialFactoryEnvName), nullptr);
    EXPECT_FALSE(static_cast<PixMaterialFactory*>(env->variable(MaterialFactoryEnvName))->rendersTextures());
    EXPECT_NE(GetGraAssetManager(env), nullptr);
    EXPECT_NE(GetVersionedXmlServiceMan(env), nullptr);

    app->setRunMode(RunModeFrozen);
    for (const char16_t* name : managers)
        EXPECT_EQ(env->variable(StringId(name)), nullptr) << NarrowText(name);
    EXPECT_EQ(env->variable(MaterialFactoryEnvName), nullptr);
    EXPECT_EQ(GetGraAssetManager(env), nullptr);
    EXPECT_EQ(GetVersionedXmlServiceMan(env), nullptr);
}

// Records where the main step puts the listener.
struct ListenerRecordingSampleDriver final : PixSoundSampleDriver
{
    u32 numPlayers() override { return 0; }
    PixSoundSamplePlayer* player(u32) override { return nullptr; }
    void setListenerPosition(const Triple& p) override { positions.push_back(p); }
    void setListenerVelocity(const Triple& v) override { velocities.push_back(v); }
    void setListenerOrientation(const FastOri&) override { ++orientations; }
    void setListenerVector(const Triple&) override {}
    void setMasterVolume(double) override {}
    void setVolumeScale(double) override {}
    void step() override { ++steps; }
    double cpuLoad() override { return 0.0; }
    std::vector<Triple> positions;
    std::vector<Triple> velocities;
    int orientations = 0;
    int steps = 0;
};

// Each main step puts the listener where the viewer's camera is, standing still, once per driver
// step; the 3-D sounds' microphone is moved there from its start at (0, 0, 1).
TEST_F(ClientAppFixture, EachStepPutsTheSoundListenerAtTheViewersCamera)
{
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEnvironment* env = app->environment();
    auto* sounds = static_cast<PixSoundAssetManager2*>(env->variable(StringId(u"soundAssetManager2")));
    ASSERT_NE(sounds, nullptr);
    SoundMicState before;
    sounds->mic()->micState(&before);
    ExpectTriple(before.position, 0, 0, 1, 0);
    const StringId samplesName(u"SoundSampleDriver");
    void* published = env->variable(samplesName);
    ListenerRecordingSampleDriver samples;
    env->setVariable(samplesName, static_cast<PixSoundSampleDriver*>(&samples), true);
    scheduler->runUntil(500.2);
    env->setVariable(samplesName, published, true);
    ASSERT_FALSE(samples.positions.empty());
    EXPECT_EQ(samples.positions.size(), static_cast<size_t>(samples.steps));
    EXPECT_EQ(samples.velocities.size(), samples.positions.size());
    EXPECT_EQ(samples.orientations, static_cast<int>(samples.positions.size()));
    for (const Triple& v : samples.velocities)
        ExpectTriple(v, 0, 0, 0, 0);
    SoundMicState after;
    sounds->mic()->micState(&after);
    // Without a window the viewer's view stays where it starts: the compass's point above the z
    // axis, 10,000 m over the planet's radius of 6,000,000 m.
    ExpectTriple(samples.positions.back(), 0, 0, 6010000, 0);
    ExpectTriple(after.position, 0, 0, 6010000, 0);
}

// The TLS manager trusts the CA file the installation's setting "tlsCaFile" names, as the
// messenger's does.
TEST_F(ClientAppFixture, TheTlsManagerTrustsTheCaFileOfItsSetting)
{
    TestLogCapture log(u"ssl");
    app->environment()->setStringVariable(StringId(u"tlsCaFile"), StringId(u"/nonexistent/zamta-ca.pem"));
    configure();
    EXPECT_EQ(app->runMode(), RunModeOperating);
    // The manager went for the named file (and, unable to load it, trusts nothing rather than the
    // system's store).
    EXPECT_TRUE(log.contains(u"cannot load the CA file /nonexistent/zamta-ca.pem"));
}

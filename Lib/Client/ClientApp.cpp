#include "Client/ClientApp.h"

#include "CallClient/CallManager1.h"
#include "CallClient/CallMessageTransportManager.h"
#include "CommClient/CommUiFlashDisplay.h"
#include "ChatLog/ChatLogManager.h"
#include "Filter/ProfanityFilter.h"
#include "SysMesgClient/SysMesgSoundManager1.h"

#include "Animation/AnimationAssetManager.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Emotion/EmotionAssetManager.h"
#include "Emotion/EmotionEngine.h"
#include "Expression/ExpressionAssetManager.h"
#include "Moodicon/MoodicloudGroup.h"
#include "Morph/MorphAssetManager.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "SwobArt/SwobArtSkuteSkinFactory.h"
#include "Client/ClientAboutProductAssistant.h"
#include "App/AppTaskServices.h"
#include "Client/ClientCrashDumps.h"
#include "Client/ClientDefaultCamera.h"
#include "Client/ClientDistributedConfigurer.h"
#include "Client/ClientPostcardSender.h"
#include "Client/ClientScreenGrabber.h"
#include "Client/ClientScreenSubsystem.h"
#include "Client/ClientTextures.h"
#include "Gra/GraAssetManager.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "Client/ClientDummyDiraView.h"
#include "Client/ClientWorldView.h"
#include "Client/ClientScriptHooksInstaller.h"
#include "Client/DaspRepairVisualizer.h"
#include "Viewer/Viewer1.h"
#include "Client/ClientObjectServices.h"
#include "UuDob/UuDobMan.h"
#include "UuDob/UuDobManSession.h"
#include "Camera/CameraUserAdvisableManager.h"
#include "SatCam/SatCam1.h"
#include "Client/ClientPlaces.h"
#include "Client/ClientSessionServer.h"
#include "Client/DisplayAndStepTracker.h"
#include "Client/ClientHealthHelper.h"
#include "Client/ClientHealthInfoGatherer.h"
#include "Client/ClientHealthXml.h"
#include "Client/PoxClientBandwidthManager.h"
#include "Client/ClientBrowserWindows.h"
#include "Client/ClientLoginBrowser.h"
#include "Datatype/PoxWordDictionary.h"
#include "AvCust/PixAvCustManager.h"
#include "AvCustResource/PixAvCustResource1.h"
#include "Client/ClientLoginGui.h"
#include "Client/ClientLocalSettings.h"
#include "Client/ClientPerfReporter.h"
#include "Client/ClientStepPacer.h"
#include "Client/ClientControlPanelSubsystem.h"
#include "Client/ClientGuiSubsystem.h"
#include "Client/ClientChatHistoryWindow.h"
#include "Client/ClientPilot.h"
#include "Client/ClientPilotScriptGlobals.h"
#include "Client/ClientViewportSize.h"
#include "Client/ClientActivityFlags.h"
#include "Client/StubAvatarDirectory.h"

#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManHost/AvMan1.h"
#include "AvManHost/FileServ.h"
#include "Broadcast/PoxBroadcaster1.h"
#include "CacheRevision/CacheRevisionMan.h"
#include "Causality/CausalityService.h"
#include "Causality/PixCausality.h"
#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "DallocClient/PoxDallocMan1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dns/PoxUdpDnsResolver.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "GuiPuppetClient/GuiPuppetClient.h"
#include "ProfilesClient/PixProfilesRelations.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixAvAnnotClient.h"
#include "AppApi/PixGuiManVeilManager.h"
#include "AvAnnot/AvAnnotClient.h"
#include "Label/LabelManager1.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Acc/AccChatBalloons1.h"
#include "Acc/AccFilterOverProfanityFilter.h"
#include "Acc/AccManager.h"
#include "Acc/AccMessageTransportManager1.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "DobHome/PoxDobHomeService.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EnvService/EnvService.h"
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Fact/PoxFactSender.h"
#include "Fid/FidExceptFilter.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "GiveLend/PixGiveLendManager.h"
#include "Group/PoxGroupManager.h"
#include "ZsAvInfoManager/ZsAvInfoManager.h"
#include "Gstats/GstatsManager.h"
#include "Http/PoxHttpClientFactory.h"
#include "LogApi/Log.h"
#include "Prof/Prof.h"
#include "LogFilter/LogFilter.h"
#include "Host/HostHttpMan.h"
#include "Host/HostMan.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "SkillsCommon/SkillsCommon.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Sound/SoundManager3.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/SoundDrivers.h"
#include "SoundDriver/StubSoundDriver.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Zone/ZoneMan.h"
#include "ZoneViewer/ZoneViewer.h"
#include "Zone/ZoneVisZoneMan.h"
#include "ZoneApi/PixZoneMan.h"
#include "Terrain/BwTerrain.h"
#include "TerrainEditor/TerrainEditor2.h"
#include "Uhost/Uhost.h"
#include "Client/ClientVoice.h"
#include "Vis/PixVisClientRouter.h"
#include "Voice/VoiceFaces.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEventGenerator.h"
#include "UiWin32/PiFlashRuntime.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiWindow.h"
#include "UiWin32/Win32UiManager.h"
#include "Client/ClientAnimobControls.h"
#include "World/WorldHostFace.h"
#include "LogMgmtService/LogMgmtService.h"
#include "AutoPilotService/AutoPilotService.h"
#include "ProfMgmtService/ProfMgmtService.h"
#include "LoginManager/LoginManager1.h"
#include "Math/MathFpu.h"
#include "Naming/AvatarDirectoryViaSessionClient.h"
#include "Naming/PixAvatarDirectory.h"
#include "Inet/InetAddr.h"
#include "Unicode/UniString.h"
#include "Os/OsClock.h"
#include "Os/OsProcess.h"
#include "Perf/PerfKnobManager.h"
#include "Perm/PermMan.h"
#include "PhysEnv/PhysEnv1.h"
#include "PhysEnv/PhysEnvScriptEngineSource.h"
#include "InventoryManager/InventoryManager.h"
#include "Oidprop/OidpropBrowserService.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "Organizer/PixOrganizer.h"
#include "UiWin32/Win32UiManagerEnvName.h"
#include "Parts/PartsManager.h"
#include "Pob/EpobManager.h"
#include "Pob/PobBriefcase.h"
#include "Ren/LightManager1.h"
#include "Repo/PoxRepoMan1.h"
#include "RemoteTfs/DownloadTfsWiring.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/PoxFactTfsRateControl.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Resource/PixResourceDispenser.h"
#include "Script/FidSafeScriptFactory.h"
#include "ScriptHookService/ScriptHookService.h"
#include "GuiService/PoxGuiService.h"
#include "Script/PoxScriptAssetManager.h"
#include "SecUpdate/PoxSectorMapUpdate.h"
#include "Session/PixSessionClient.h"
#include "Settings/ClientPreferencesManager.h"
#include "Decal/DecalManager.h"
#include "DummyDira/AveAssetManager.h"
#include "DummyDira/DummyDiraManager.h"
#include "Movie/MovieManager.h"
#include "Movie/MoviePobNotifications.h"
#include "Music/MusicGuiVolumeSource.h"
#include "Music/StreamingMusicPlayer.h"
#include "ZamtaText/Utf8.h"
#include "Settings/SettingsManager.h"
#include "TerrainRen/WeatherRenderer.h"
#include "TeleportFx/TeleportEffectsManager.h"
#include "SslManager/SslManager.h"
#include "StringService/StringService.h"
#include "SysMesgClient/SysMesgClientSender.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/XmlSourceFileSynchronous.h"
#include "SysMesgClient/SysMesgManager1.h"
#include "SysMesgClient/SysMesgStandardProcessor1.h"
#include "Stub/FrozenClockService.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "TimeApi/PoxAdjustableTimeClock.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHttpResolver.h"
#include "TimeApi/TimeClock.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TradeClient/PixTradeClientManager.h"
#include "Tunnel/PoxTunnelInetStack.h"
#include "Url/PoxUrlGenerator.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "World/PixWorld.h"
#include "Zamta/UnicodeStringTable.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr s32 DefaultClientPort = 9999;
constexpr int LocalhostBacklog = 10;
constexpr u32 GoToUrlMessageType = 2;
constexpr u32 GoToUrlMaxUnits = 1023;

struct ClientAppNames
{
    StringId clientAppPort{u"clientAppPort"};
    StringId inetStack{u"inetStack"};
    StringId clientLocalSettings{u"clientLocalSettings"};
    StringId world{u"world"};
    StringId urlGenerator{u"urlGenerator"};
    StringId diraFactoryManager{u"diraFactoryManager"};
    StringId renLightSource{u"renLightSource"};
    StringId uiRenSceneRenderer{u"uiRenSceneRenderer"};
    StringId avMan{u"avMan"};
    StringId loginServiceSessionKeyDirectory{u"loginServiceSessionKeyDirectory"};
    StringId disableSidRefCounting{u"disableSidRefCounting"};
    StringId allowExternalConnections{u"allowExternalConnections"};
    StringId enableClientAvman{u"enableClientAvman"};
    StringId deprecatedPilotAvManAddr{u"deprecatedPilotAvManAddr"};
    StringId pilotDoid{u"pilotDoid"};
    StringId navigateEndTime{u"navigateEndTime"};
    StringId navigateSleep{u"navigateSleep"};
    StringId downloadManagerCtrl{DownloadManagerCtrlEnvName};
    StringId debugCachingTfs{u"debugCachingTfs"};
    StringId configTracker{u"configTracker"};
    StringId httpClientFactory{u"httpClientFactory"};
    StringId authTimeClock{u"authTimeClock"};
    StringId factSenderExplicit{u"factSenderExplicit"};
    StringId sessionClient{u"sessionClient"};
    StringId gstatsManager{u"gstatsManager"};
    StringId groupManager{u"groupManager"};
    StringId avCustManager{u"avCustManager"};
    StringId dallocMan{u"dallocMan"};
    StringId scriptEngine{u"scriptEngine"};
    StringId avManClientFactory{u"avManClientFactory"};
    StringId sectorMapUpdateControl{u"sectorMapUpdateControl"};
    StringId guiManGuiChoice{u"guiManGuiChoice"};
    StringId forceFeedbackManager{u"forceFeedbackManager"};
    StringId tlsCaFile{u"tlsCaFile"};
};

// Kept-alive connections of the HTTP client factory.
constexpr int HttpConnectionPoolSize = 16;

constexpr s64 DefaultTotalBandwidth = 1000000;
// The script assets' size setting.
constexpr u32 ScriptAssetPoolBytes = 500000000;
// The aggregate skin configurations' budget setting, as the messenger's.
constexpr u32 SkinConfigAssetBudgetBytes = 500000000;
constexpr s64 DefaultMaxDownloads = 5;

// A process environment variable read as a decimal integer; the fallback when unset or not a
// number.
s64 ProcessEnvInteger(const char* name, s64 fallback)
{
    const char* text = OsGetenv(name);
    if (text == nullptr)
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end != text ? static_cast<s64>(value) : fallback;
}

const ClientAppNames& Names()
{
    static const ClientAppNames* names = ZAMTA_NEW_LEAKY(ClientAppNames)();
    return *names;
}

u32 BigEndian32(const u8* p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

}  // namespace

bool ClientAppGoToUrl(const u8* message, u32 length, std::u16string& url)
{
    url.clear();
    if (message == nullptr || length <= 5)
        return false;
    const u32 count = length >= 8 ? BigEndian32(message + 4) : 0;
    const u32 room = length >= 8 ? (length - 8) / 2 : 0;
    const u32 units = std::min({count, GoToUrlMaxUnits, room});
    for (u32 i = 0; i < units; ++i)
        url.push_back(static_cast<char16_t>((message[8 + 2 * i] << 8) | message[8 + 2 * i + 1]));
    return true;
}

bool ClientAppUrlAllowed(const std::u16string& url)
{
    auto startsWith = [&](const std::u16string& prefix) {
        if (url.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = url[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith(u"http://") || startsWith(u"https://");
}

namespace {

// The chat manager's filter over the client's profanity filter; the chat manager deletes it.
// The annotations client's flags shown on the name tags.
class AnnotationFlagsOnLabels final : public PixAvAnnotListener
{
public:
    explicit AnnotationFlagsOnLabels(LabelManager1* labels) : labels_(labels) {}
    void onAvAnnotFlag(u64 doid, bool annotated) override { labels_->setAnnotationFlag(doid, annotated); }

private:
    LabelManager1* labels_;
};

// The pilot's avatar for the name tags: asked of the user host's doid map at each login, handed
// to the label manager whenever the pilot's object comes up, and taken back when it ends.
class LabelPilotFromHost final : private PixDoidDiraMapRequester
{
public:
    LabelPilotFromHost(LabelManager1* labels, PixAvCustInterfaces* interfaces)
        : labels_(labels), interfaces_(interfaces)
    {
    }
    LabelPilotFromHost(const LabelPilotFromHost&) = delete;
    LabelPilotFromHost& operator=(const LabelPilotFromHost&) = delete;
    ~LabelPilotFromHost() { follow(nullptr, 0); }

    // Forgets the pilot and, with a map and a doid, asks for that doid's avatar.
    void follow(PixDoidDiraMap* map, u64 doid)
    {
        if (request_ != nullptr) {
            request_->cancelRequest();
            request_ = nullptr;
        }
        labels_->setPilotPresence(nullptr, 0, nullptr);
        if (map != nullptr && doid != 0)
            request_ = map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), this);
        if (request_ != nullptr)
            request_->startRequest();
    }

private:
    void onDoidInterface(u64 doid, void* face) override
    {
        labels_->setPilotPresence(static_cast<PiWobAvatar*>(face), doid, interfaces_);
    }

    LabelManager1* labels_;
    PixAvCustInterfaces* interfaces_;
    PixRequest* request_ = nullptr;
};

// The causality service's factory has no owner release: one serves every start in the process.
PixAvManSessionFactory* CausalityServiceFactory(PixCausalityReport* report)
{
    static PixAvManSessionFactory* factory = NewCausalityService(report);
    return factory;
}

// The loading veil of a login: the request while it is current, forgotten when it ends (faded out,
// replaced or dropped with the GUI manager).
class LoginVeil final : public PixRequester
{
public:
    LoginVeil() = default;
    LoginVeil(const LoginVeil&) = delete;
    LoginVeil& operator=(const LoginVeil&) = delete;
    ~LoginVeil() { cancel(); }

    // A new request takes over from the current one; without a veil manager nothing shows.
    void show(PixGuiManVeilManager* veils, const PoClientApp::VeilChoice& choice)
    {
        if (veils == nullptr)
            return;
        PixGuiManVeilRequest* veil = veils->newVeilRequest();
        if (veil == nullptr)
            return;
        veil->setFadeInTime(kFadeIn);
        veil->setMaxTimeUntilViewerReady(kMaximum);
        if (!choice.teleportUrl.empty())
            veil->setUrl(StringId(choice.teleportUrl.c_str()));
        if (!choice.hintsUrl.empty())
            veil->setSecondUrl(StringId(choice.hintsUrl.c_str()));
        veil->setRequester(this);
        PixRequest* request = veil->request();
        // Starting it drops the one it replaces, which reports here first.
        request->startRequest();
        request_ = request;
        veil_ = veil;
    }
    // Fades the current request out (the requester is not told).
    void cancel()
    {
        PixRequest* request = request_;
        request_ = nullptr;
        if (request != nullptr)
            request->cancelRequest();
    }
    // Lifts the current request without a fade.
    void hide()
    {
        if (request_ != nullptr)
            veil_->setFadeOutTime(0.0);
        cancel();
    }

    void onRequestComplete() override { request_ = nullptr; }
    void onRequestError(int, const WChar*) override { request_ = nullptr; }

private:
    // Nothing of the world is shown before the login's veil: it is up at once.
    static constexpr double kFadeIn = 0.0;
    static constexpr double kMaximum = 60.0;
    // Both faces of the current request, valid while request_ is set.
    PixRequest* request_ = nullptr;
    PixGuiManVeilRequest* veil_ = nullptr;
};

class ClientApp final : public PoClientApp,
                        public PiApp,
                        public PiEventHandler,
                        public PiClientLoginNotify,
                        public PixClientHealthMonitorUser,
                        public PixClientHealthXmlProvider,
                        public PixPerfKnobListener,
                        public PixAvCustResource1User
{
public:
    ClientApp() { name_.buffer()[0] = 0; }

    // --- life cycle ---------------------------------------------------------------------------

    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }

    void createResources()
    {
        hashingEnv_ = NewHashingEnvironment();
        if (hashingEnv_->runMode() != RunModeOperating)
            hashingEnv_->setRunMode(RunModeOperating);
        env_ = hashingEnv_->environment();
        cluster_ = NewDobCluster();
        cluster_->setEnvironment(env_);
        SetDobCluster(env_, cluster_);
        sectorMapUpdate_ = NewSectorMapUpdate();
        sectorMapUpdate_->setEnvironment(env_);
        sectorMapUpdate_->setUseTnsLookup(false);
        env_->setVariable(Names().sectorMapUpdateControl, sectorMapUpdate_->asInterestControl());
        avManClientFactory_ = NewAvManClientFactory();
        SetAvManClientFactory(env_, avManClientFactory_);
        // The homes of doids for the factory's requests; it lives with the factory and is
        // configured at each start, once the name service exists.
        homes_ = NewDobHomeService();
        // The login manager and the local service host read it under this name.
        env_->setVariable(Names().avManClientFactory, avManClientFactory_);
    }

    // The start runs in four phases, one function each (phase 3 in two).
    void startOperating() override
    {
        localServices_.clear();
        startupTimes_.clear();
        // What the last stop left to finish its requests.
        startupStep("0 last stop's requests");
        releaseNetworkClients();
        createObjects();
        startTextsAndScriptHooks();
        wireAndPublish();
        wireWorldAndServices();
        startLastServices();
        startupStep(nullptr);
    }

    // Ends the start-up step under way, if any, and begins the named one (null: none).
    void startupStep(const char* name)
    {
        const double now = OsMonotonicSeconds();
        if (!startupTimes_.empty() && startupTimes_.back().seconds < 0.0)
            startupTimes_.back().seconds = now - startupMark_;
        startupMark_ = now;
        if (name != nullptr)
            startupTimes_.push_back({name, -1.0});
    }

    void createObjects()
    {
        // Phase 1: creation.
        startupStep("1.1 local settings");
        // 1. Local settings and the banner.
        openLocalSettings();
        ZLOG(sLog, 4, u"%s\n", banner());
        startupStep("1.2 login manager, terrain");
        // 2. The login manager, the force-feedback manager and the terrain. The asset manager
        //    comes with the asset subsystem.
        loginManager_ = NewLoginManager1();
        terrain_ = NewBwTerrain();
        forceFeedback_ = NewForceFeedbackManager();
        startupStep("1.3 file systems");
        // 3. The file-system stack: HTTP (a stand-in when one was given), caching, cache
        //    revisions, downloads; the four local ones are made and rooted in phase 3, step 6.
        if (httpFsOverride_ == nullptr)
            httpFs_ = NewHttpTfsFileSystem();
        cachingFs_ = NewCachingTfsFileSystem();
        cacheRevisionMan_ = NewCacheRevisionMan();
        downloadFs_ = NewDownloadTfsFileSystem();
        startupStep("1.4 HTTP, TLS, sessions");
        // 4. The HTTP client factory, the TLS manager, the session client, the avatar directory
        //    over it, game statistics, the briefcase and the process's broadcaster; the light
        //    manager comes with rendering; the string table's reference counting:
        httpClientFactory_ = NewHttpClientFactory();
        sslManager_ = NewSslManager();
        sessionClient_ = NewSessionClient();
        avatarDirectory_ = NewAvatarDirectoryViaSessionClient();
        gstats_ = NewGstatsManager();
        briefcase_ = NewPobBriefcase();
        broadcaster_ = NewBroadcaster1();
        if (env_->integerVariable(Names().disableSidRefCounting, 0) == 1) {
            if (PixUnicodeStringTable* table = GlobalUnicodeStringTable())
                table->disableRefCounting();
        }
        startupStep("1.5 repository, physics");
        // 5. The object repository, the physical environment and the about-product assistant;
        //    graphics and the GUI's managers come with their subsystems.
        graAssets_ = NewGraAssetManager();
        repoMan_ = NewRepoMan1();
        physEnv_ = NewPhysEnv1();
        versionedXml_ = new VersionedXmlServiceFactory();
        aboutAssistant_ = NewClientAboutProductAssistant();
        aboutAssistant_->setEnvironment(env_);
        startupStep("1.6 performance knobs");
        // 6. The control panel comes with the client window; the performance knobs, kept in
        //    "PerfKnob.xml" in the user-data folder, stay with the application and tell it of
        //    their changes.
        if (perfKnobs_ == nullptr) {
            perfKnobs_ = NewPerfKnobManager();
            perfKnobs_->setFileFolder(knobFolder_.empty() ? U16ToUtf8String(PlatformDefaultLocalUserDataRootPath())
                                                          : knobFolder_);
        }
        perfKnobs_->setEnvironment(env_);
        perfKnobs_->setEventQueue(eventQueue_);
        perfKnobs_->setRunMode(RunModeOperating);
        SetPerfKnobManager(env_, perfKnobs_->perfKnobManager());
        SetPerfKnobManagerController(env_, perfKnobs_->perfKnobManagerController());
        SetPerfKnobClientHealthXmlProvider(env_, perfKnobs_->perfKnobHealthXmlProvider());
        perfKnobs_->perfKnobManager()->addPerfKnobListener(this);
        startupStep("1.7 publishing");
        // 7. The HTTP client factory is published; the client screen's managers, script
        //    patterns and versioned XML come with the client window.
        env_->setVariable(Names().httpClientFactory, httpClientFactory_->httpClientFactory());
        env_->setStringVariable(ScriptExpectedFilePatternEnvName, StringId(u"*.zs"), true);
        env_->setStringVariable(AnimobAconfExpectedFilePatternEnvName, StringId(u"*.aconf"), true);
        env_->setStringVariable(ScriptExpectedDirectoryEnvName, StringId(u"Resources"), true);
        SetVersionedXmlServiceMan(env_, versionedXml_);
        startupStep("1.8 sound drivers");
        // 8. Sound: the device driver (tried once per process), else the silent drivers for
        //    General MIDI and downloadable sounds.
        startSoundDrivers();
        startupStep("1.9 trackers, grabber, parts");
        // 9. The frames-and-steps tracker; the external-window, GUI window, grapher, grabber,
        //    postcard, parts and repair services come with the client window and objects.
        if (tracker_ == nullptr) {
            tracker_ = NewDisplayAndStepTracker();
            tracker_->setEventQueue(eventQueue_);
            tracker_->start();
        }
        screenGrabber_ = NewClientScreenGrabber();
        screenGrabber_->setEnvironment(env_);
        postcardSender_ = NewClientPostcardSender();
        partsManager_ = NewPartsManager();
        partsManager_->setEnvironment(env_);
        repairVisualizer_ = NewDaspRepairVisualizer();
        startupStep("1.10 channel manager");
        // 10. The channel's service and connection manager, with the login manager.
        if (loginManager_ != nullptr) {
            etp_ = NewEtpServiceAndConnectionManager1();
            SetEtpServiceManager(env_, etp_->etpServiceManager());
            SetEtpConnectionManager(env_, etp_->etpConnectionManager());
        }
        startupStep("1.11 groups, trade");
        // 11. - 13. The group manager, the trade client and the give-lend processor; presence,
        //     system messages and the asset managers come with their subsystems.
        whosOnline_ = NewWhosOnlineClient();
        groupManager_ = NewGroupManager();
        SetGroupManager(env_, groupManager_->groupManager());
        avCust_ = NewAvCust1();
        tradeClient_ = NewTradeClientManager();
        giveLend_ = NewGiveLendProcessorManager1();
        startupStep("1.12 system messages");
        // 12. System messages: the channel's manager and the local sender; their sound manager
        //     and standard processor come with the GUI.
        sysMesgManager_ = NewSysMesgManager1();
        sysMesgSender_ = NewSysMesgClientSender();
        startupStep("1.13 dalloc, facts");
        // 13. The dalloc manager and the fact senders; the other asset managers come with their
        //     subsystems.
        dallocMan_ = NewDallocMan1();
        factSender_ = NewFactSender();
        dataWarehouseFactSender_ = NewDataWarehouseFactSender();
        dataWarehouseFactSender_->setFactSender(factSender_->factSender());
        startupStep("1.14 world, viewer, service host");
        // 14. The world, the viewer and the local service host; the login GUI and zones come with
        //     the client window.
        world_ = NewWorld();
        viewer_ = NewViewer1();
        avMan_ = NewAvMan();
        permMan_ = NewPermMan();
        authClock_ = NewAdjustableTimeClock();
        authClock_->setBaseClock(eventClock_);
        preferences_ = NewClientPreferencesManager();
        loginGui_ = NewClientLoginGui();
        startupStep("1.15 health, bandwidth");
        // 15. Health and traffic: the channels, the monitor (its face for the services' messages
        //     and this application's data), the helper, the performance reporter and the
        //     bandwidth manager, started at once; the teleport effects come with the objects.
        healthChannels_ = NewClientHealthChannelMan();
        healthChannels_->setRunMode(RunModeOperating);
        env_->setVariable(ClientHealthChannelManEnvName, healthChannels_);
        healthMonitor_ = NewClientHealthMonitor();
        healthMonitor_->setEnvironment(env_);
        healthMonitor_->setRunMode(RunModeOperating);
        healthMonitor_->clientHealthMonitor()->addXmlProvider(this);
        healthMonitor_->clientHealthMonitor()->addUser(this);
        env_->setVariable(ClientHealthMonitorEnvName, healthMonitor_->clientHealthMonitor());
        healthHelper_ = NewClientHealthHelper();
        healthHelper_->setEnvironment(env_);
        healthHelper_->setSteppableClock(steppable_);
        healthHelper_->setRunMode(RunModeOperating);
        perfReporter_ = NewClientPerfReporter();
        bandwidthManager_ = NewClientBandwidthManager();
        bandwidthManager_->setEnvironment(env_);
        bandwidthManager_->setEventQueue(eventQueue_);
        bandwidthManager_->start();
        // The local service host gets the causality factory.
        avMan_->setCausalityFactory(causalityFactory_);
        avMan_->setEnvironment(env_);
        avMan_->setEventQueue(eventQueue_);
    }

    void startTextsAndScriptHooks()
    {
        // Phase 2: the data-driven texts and the script hooks.
        startupStep("2.1 data-driven texts");
        // 1. - 2. The data-driven formats in the configurer's language and the system messages,
        //     read below the installation root (the synchronous source takes names below it).
        if (avMan_ != nullptr) {
            Name formats;
            formats.sprintf(u"Resources/Messages/data_driven_sprintf.%s.xml", configurer_->language());
            loadStaticTexts(dataDrivenFormats_, dataDrivenSource_, formats.text(), u"DataDrivenSprintf");
            loadStaticTexts(sysMesgTexts_, sysMesgSource_, u"Resources/Messages/data_driven_sysmesg.en.xml",
                            u"SysMesgMessage");
        }
        startupStep("2.3 script-hook service");
        // 3. The script-hook service on the pool scheduler.
        if (avMan_ != nullptr) {
            scriptHooks_ = new ScriptHookService();
            scriptHooks_->setEnvironment(env_);
            scriptHooks_->configure(taskServices_.poolScheduler());
            registerLocalService(u"ScriptHook", scriptHooks_->sessionFactory(), true);
            // The developers' GUI service beside it, for the local user only.
            guiService_ = NewGuiService();
            guiService_->configure(taskServices_.poolScheduler());
            registerLocalService(u"GuiService", guiService_->sessionFactory(), true);
            guiService_->setEnvironment(env_);
            SetGuiService(env_, guiService_);
        }
        startupStep("2.4 organizer, inventory");
        // 4. The organizer, the ePob manager and the inventory manager.
        organizer_ = NewOrganizer();
        epob_ = NewEpobManager();
        inventory_ = NewInventoryManager();
    }

    void wireAndPublish()
    {
        // Phase 3: wiring and publishing.
        startupStep("3.1 knobs, login face");
        // 1. The knob page; the login GUI's face; GUI and user-host wiring come with their
        //    subsystems.
        registerLocalService(u"PerfKnobManager", perfKnobs_->avManSessionFactory(), true);
        SetClientLoginManager(env_, loginGui_->clientLoginManager());
        authClock_->setRunMode(RunModeOperating);
        env_->setVariable(Names().authTimeClock, authClock_->timeClock());
        sysMesgSender_->setEnvironment(env_);
        sysMesgSender_->setRunMode(RunModeOperating);
        SetSysMesgSender(env_, sysMesgSender_->asSysMesgSender());
        startupStep("3.2 earth, terrain, zones");
        // 2. The earth's coordinate system; the terrain, published and operating (its renderer goes
        //    to the viewer, its editor comes with terrain editing; its host object goes to the user
        //    host when that is made, below); the zone manager over the coordinate system, published.
        earth_ = NewEarthCoordSystem();
        startTerrain();
        startTerrainEditor();
        startZones();
        startupStep("3.3 environment subset");
        // 3. The environment subset tracker.
        configTracker_ = NewEnvSubsetTracker();
        configTracker_->setEnvironment(env_);
        configTracker_->setEventQueue(eventQueue_);
        configTracker_->setFileName(u"env.txt");
        env_->setVariable(Names().configTracker, configTracker_);
        configTracker_->setRunMode(RunModeOperating);
        startupStep("3.4 user host");
        // 4. The user host and its host manager, the skills cache; the host manager is published.
        //    The user-upload object manager comes with its subsystem. The force-feedback manager
        //    is published and holds the process's driver (its device opens on the first effect);
        //    the viewer that carries it to the objects comes with rendering.
        makeUserHost();
        // The zone manager looks at every incoming dup before the host takes it.
        uhost_->sectorConnector()->setVisZoneMan(visZones_);
        zoneMan_->setNextVisItemSink(uhost_->sectorConnector()->hostSink());
        uhost_->sectorConnector()->setIncomingSink(zoneMan_->visItemSink());
        startForceFeedback();
        startupStep("3.5 name resolution");
        // 5. Name resolution.
        makeNameResolvers();
        startupStep("3.6 local files, HTTP client");
        // 6. Local files, the TLS manager and the HTTP client factory.
        makeLocalFileSystems();
        sslManager_->setEnvironment(env_);
        // The installation's trust anchor when it names one, as the messenger takes it: the
        // setting "tlsCaFile".
        if (const StringId caFile = env_->stringVariable(Names().tlsCaFile); !caFile.isNull())
            sslManager_->setCaFile(caFile.chars());
        sslManager_->setRunMode(RunModeOperating);
        httpClientFactory_->setSessionKeyDirectory(loginManager_->loginServiceSessionKeyDirectory());
        httpClientFactory_->setInetStack(netStack());
        httpClientFactory_->setDnsResolver(tnsHttpResolver_);
        httpClientFactory_->setTnsResolver(tnsHttpResolver_);
        httpClientFactory_->setAuthClock(authClock_->timeClock());
        httpClientFactory_->setEventQueue(eventQueue_);
        httpClientFactory_->setIsExternal(true);
        httpClientFactory_->setConnectionPoolSize(HttpConnectionPoolSize);
        httpClientFactory_->setSslManager(sslManager_->sslManager());
        httpClientFactory_->setRunMode(RunModeOperating);
        // Service requests go out through it. Requests that name no host go to the HTTP client's
        // default host, the pilot's home once signed on; only those naming this host run here.
        avManClientFactory_->setHttpClientFactory(httpClientFactory_->httpClientFactory());
        avManClientFactory_->setNullHostAddrIsLocal(false);
        avManClientFactory_->setAvMan(avMan_);
        if (httpFs_ != nullptr)
            httpFs_->setHttpClientFactory(httpClientFactory_->httpClientFactory());
        startupStep("3.7 downloads, cache");
        // 7. Downloads and the caching file system.
        wireDownloadFileSystems();
        startupStep("3.8 URL generator, file service");
        // 8. The URL generator and the file service (the local service host's default service).
        urlGenerator_ = NewUrlGenerator();
        urlGenerator_->setEventQueue(eventQueue_);
        urlGenerator_->setEnvironment(env_);
        urlGenerator_->setSource(resourceFs_, u"/Resources/Config/UrlGenConfig.xml");
        urlGenerator_->setRunMode(RunModeOperating);
        env_->setVariable(Names().urlGenerator, urlGenerator_->urlGenerate());
        // Flash movies reach the client's own URLs through this environment.
        Win32SetFlashEnvironment(env_);
        makeFileServ();
        startupStep("3.9 object properties");
        // 9. Object properties: the client on the channel, the database and its browser; the
        //    versioned XML service.
        wireObjectProperties();
        versionedXml_->registerWithAvMan(avMan_);
        versionedXml_->setEventQueue(eventQueue_);
        versionedXml_->setRunMode(RunModeOperating);
        startupStep("3.10 broadcaster, scripts");
        // 10. The broadcaster, the object-property services, the permissions, the script assets
        //     and the script engine; avatar information and the vis-sector cache come with their
        //     subsystems.
        if (broadcaster_->runMode() != RunModeOperating)
            broadcaster_->setRunMode(RunModeOperating);
        env_->setVariable(BroadcasterEnvName, broadcaster_);
        if (oidpropDb_ != nullptr)
            oidpropDb_->setRunMode(RunModeOperating);
        if (ovpClient_ != nullptr)
            ovpClient_->setRunMode(RunModeOperating);
        permMan_->setEnvironment(env_);
        permMan_->setEventQueue(eventQueue_);
        // Operating, it publishes itself as "permMan".
        permMan_->setRunMode(RunModeOperating);
        startScripts();
        startupStep("3.11 cache revisions");
        // 11. Cache revisions: the queue waits until the manager is set up.
        wireCacheRevisions();
        startupStep("3.12 login manager, directory");
        // 12. The login manager and the avatar directory.
        loginManager_->setEnvironment(env_);
        // The user's name and password go to the login service over TLS only.
        loginManager_->setUseSsl(true);
        SetLoginManager(env_, loginManager_->loginManager());
        env_->setVariable(Names().loginServiceSessionKeyDirectory,
                          loginManager_->loginServiceSessionKeyDirectory());
        {
            HostAddr loginHost = 0;
            PixAppConfig* config = GetAppConfig(env_);
            if (config != nullptr && config->hostAddrOption(u"a", &loginHost) == AppOptionRead)
                loginManager_->setLoginHostAddr(loginHost);
        }
        // The channel manager signs its connections with the login's session keys.
        if (etp_ != nullptr) {
            etp_->setAvManClientFactory(avManClientFactory_);
            etp_->setEventQueue(eventQueue_);
            etp_->setLoginSessionKeyDirectory(loginManager_->loginServiceSessionKeyDirectory());
            etp_->setRunMode(RunModeOperating);
            sysMesgManager_->setEtpServiceManager(etp_->etpServiceManager());
            // The chat transport; the chat manager takes it once the world and the window exist.
            accTransport_ = NewAccMessageTransportManager1();
            accTransport_->setEtpServiceManager(etp_->etpServiceManager());
            accTransport_->setRunMode(RunModeOperating);
            // GUI commands from the servers; the GUI manager and the organizer add handlers.
            guiPuppet_ = NewGuiPuppetClient();
            guiPuppet_->setEnvironment(env_);
            guiPuppet_->setRunMode(RunModeOperating);
            env_->setVariable(GuiPuppetClientEnvName, guiPuppet_->commandClient(), true);
        }
        // System messages over the channel.
        sysMesgManager_->setEnvironment(env_);
        sysMesgManager_->setRunMode(RunModeOperating);
        // The session client reads from the main file system.
        sessionClient_->setFileSystem(mainFs_);
        sessionClient_->setEventQueue(eventQueue_);
        sessionClient_->setRunMode(3);
        env_->setVariable(Names().sessionClient, sessionClient_);
        // The settings store publishes itself as "SettingsManager".
        settings_ = new SettingsManager();
        settings_->setEnvironment(env_);
        wireAvatarDirectory();
        wireBriefcase();
        // The fact senders.
        factSender_->setEnvironment(env_);
        factSender_->setInetStack(netStack());
        factSender_->setRunMode(RunModeOperating);
        env_->setVariable(Names().factSenderExplicit, factSender_->factSender());
        dataWarehouseFactSender_->setRunMode(RunModeOperating);
        SetDataWarehouseFactSender(env_, dataWarehouseFactSender_->dataWarehouseFactSender());
        // Game statistics over the service-request factory, as the pilot.
        gstats_->setAvManClientFactory(avManClientFactory_);
        gstats_->setHostAuthFlag(0);
        gstats_->setEnvironment(env_);
        gstats_->setRunMode(3);
        env_->setVariable(Names().gstatsManager, gstats_);
        // Pictures below the resources.
        graAssets_->setEventQueue(eventQueue_);
        graAssets_->setFileSystem(resourceFs_);
        graAssets_->setEnvironment(env_);
        graAssets_->setRunMode(RunModeOperating);
        SetGraAssetManager(env_, graAssets_->manager());
        // The graphics assets come with their subsystem.
        startupStep("3.14 local services");
        // 13. Graphics asset blocks come with the graphics assets.
        // 14. Local services.
        envServiceFactory_ = NewEnvServiceFactory();
        envServiceFactory_->setEnvironment(env_);
        registerLocalService(u"environment", envServiceFactory_, true);
        stringServiceFactory_ = new StringServiceFactory();
        stringServiceFactory_->setStringTable(GlobalUnicodeStringTable());
        registerLocalService(u"strings", stringServiceFactory_, true);
        registerLocalService(u"loginMan", loginManager_->avManSessionFactory(), true);
    }

    // Phase 3, steps 15 to 29.
    void wireWorldAndServices()
    {
        startupStep("3.15 world, sound, conversations");
        // 15. The world's faces.
        world_->setEnvironment(env_);
        world_->setEventQueue(eventQueue_);
        // The physical environment runs its zone scripts on this application's script engine.
        physEnvScripts_ = NewPhysEnvScriptEngineSource(MyFidScriptEngineIfExists(env_));
        physEnv_->setScriptSource(physEnvScripts_);
        physEnv_->setRunMode(RunModeOperating);
        PhysEnvPublish(env_, physEnv_);
        env_->setVariable(Names().world, world_);
        env_->setVariable(Names().diraFactoryManager, world_->diraFactoryManager());
        SetWobStepService(env_, world_->wobStepService());
        env_->setVariable(WobClockEnvName, world_->wobClock());
        // The riders' keys and each vehicle's pilot input tunnel, for the animated objects.
        animobControls_ = std::make_unique<ClientAnimobControls>(uiManager_);
        pilotInput_ = std::make_unique<AnimobTunnelPilotInput>(animobControls_.get());
        SetAnimobPilotInput(env_, pilotInput_.get());
        SetWobPresenceDirectory(env_, world_->wobPresenceDirectory());
        SetWobLocatarDirectory(env_, world_->wobLocatarDirectory());
        env_->setVariable(Names().renLightSource, world_->renLightSource());
        SetClusterTimeClock(env_, world_->clusterTimeClock());
        repoMan_->setClientFactory(avManClientFactory_);
        tradeClient_->setEnvironment(env_);
        tradeClient_->setRunMode(RunModeOperating);
        SetTradeClientManager(env_, tradeClient_->tradeClientManager());
        SetRepoMan(env_, repoMan_);
        preferences_->setEnvironment(env_);
        preferences_->setOidpropManager(GetOidpropManager(env_));
        preferences_->setRunMode(RunModeOperating);
        startSoundManager();
        SetClientPreferencesManager(env_, preferences_->clientPreferencesManager());
        // Presence over the channel, once the avatar names, the system messages and the
        // preferences are there for its notices.
        whosOnline_->setEnvironment(env_);
        whosOnline_->setRunMode(RunModeOperating);
        // The browser windows (published as the window spawner) before the system messages and
        // calls that open them.
        startBrowserWindows();
        startConversationServices();
        startupStep("3.16 groups, avatar customisation");
        // 16. The group manager and the avatar customisation; rendering and the asset managers
        //     come with their subsystems.
        wireGroupManager();
        startAvatarInfo();
        wireAvatarCustomisation();
        // The call manager keeps its preferences in the avatar customisation.
        startCalls();
        startupStep("3.16 textures");
        // 16. The texture asset managers and the material factory, before the services that look
        //     them up; they make textures over the client window's render system.
        clientTextures_.start(env_, eventQueue_, resourceFs_, resourceRoot());
        startupStep("3.17 viewer, lights, labels, decals, weather");
        // 17. The viewer, published for viewables and for the window painter (its render system
        //     and terrain come with the client window and the terrain); the give-lend processor
        //     sends through the service-request client.
        viewer_->setEnvironment(env_);
        viewer_->setEventQueue(eventQueue_);
        viewer_->setRunMode(RunModeOperating);
        SetViewer(env_, viewer_->viewer());
        env_->setVariable(Names().uiRenSceneRenderer, viewer_->sceneRenderer());
        // The light manager: the sun (the atmosphere's) and the world objects' lights, written to
        // the render system's view once the client window has it.
        lights_ = NewLightManager1();
        lights_->setRunMode(RunModeOperating);
        SetLightManager(env_, lights_->lightManager());
        SetLightRegistrar(env_, lights_->lightRegistrar());
        clientTextures_.setLightManager(lights_);
        // The application's own camera advisor drives the camera while no other does; the
        // pilot's, of a higher rank, takes it over once mapped.
        defaultCamera_.setClock(platformClock_);
        if (viewer_->cameraManager() != nullptr)
            viewer_->cameraManager()->setDefaultCameraAdvisor(&defaultCamera_);
        startLabels();
        // The interactable manager and the selection service, when their module is in the program.
        if (ClientObjectServicesMaker make = GetClientObjectServicesMaker())
            objectServices_ = make(env_);
        if (objectServices_ != nullptr) {
            objectServices_->setPilotDoid(loginDoid_);
            viewer_->setInteractableManager(objectServices_->viewerInteractables());
        }
        // The decal manager: its painters are configured when its manifest script has run.
        decals_ = NewImpDecalManager();
        decals_->setEnvironment(env_);
        decals_->setFid(FidActiveFidId());
        decals_->setManifestScript(u"decal/manifest.zs");
        decals_->setPresenceDirectory(GetWobPresenceDirectory(env_));
        SetDecalManager(env_, decals_->asDecalManager());
        decals_->setRunMode(RunModeOperating);
        startTeleportEffects();
        startWeather();
        giveLend_->setAvManClientFactory(avManClientFactory_);
        // The satellite camera over the viewer's camera, for the menus, the avatar and scripts.
        satCam_ = NewSatCam1();
        satCam_->setEnvironment(env_);
        if (viewer_->cameraManager() != nullptr)
            satCam_->setCameraAdvisorManager(viewer_->cameraManager()->advisorManager());
        satCam_->setPilotDoid(loginDoid_);
        satCam_->setRunMode(RunModeOperating);
        env_->setVariable(SatCamEnvName, satCam_->satCam());
        // The places and this-place managers, when their module is in the program.
        if (ClientPlacesMaker make = GetClientPlacesMaker())
            places_ = make(env_);
        if (places_ != nullptr)
            places_->setPilotDoid(loginDoid_);
        giveLend_->setAvatarDirectory(GetAvatarDirectory(env_));
        giveLend_->setEventQueue(eventQueue_);
        giveLend_->setRunMode(RunModeOperating);
        SetGiveLendManager(env_, giveLend_->giveLendManager());
        startupStep("3.18 inventory");
        // 18. The inventory, the organizer and the ePob manager, the configurer's GUI choice;
        //     the organizer's asset block and the chat logs come with the GUI.
        wireInventory();
        env_->setIntegerVariable(Names().guiManGuiChoice, static_cast<u64>(static_cast<s64>(configurer_->guiChoice())));
        startupStep("3.19 about-product");
        // 19. The about-product assistant; the GUI's helpers come with the GUI.
        aboutAssistant_->setRunMode(RunModeOperating);
        SetClientAboutProductAssistant(env_, aboutAssistant_->aboutProductAssistant());
        startupStep("3.20 animation, skin, emotion assets");
        // 20. The animation asset manager over the resources, the skute factory with the morph
        //     and expression asset managers, the emotion asset manager and engine, the emoticon asset manager, and the dalloc manager;
        //     the other asset managers come with their subsystems.
        startAnimationAssets();
        startSkinAssets();
        startEmotionAssets();
        dallocMan_->setAvManClientFactory(avManClientFactory_);
        dallocMan_->setEnvironment(env_);
        dallocMan_->setRunMode(RunModeOperating);
        env_->setVariable(Names().dallocMan, dallocMan_->castToPixDallocMan());
        startupStep("3.21 login browser, login GUI");
        // 21. The login browser, when a login page is configured (its windows come with the
        //     client window's GUI window manager); the login GUI comes with the client window.
        makeLoginBrowser(!configurer_->skipLoginPage());
        startLoginGui();
        env_->setVariable(Names().avMan, avMan_);
        startupStep("3.21 GUI manager");
        // The in-world GUI (the GUI manager with its volume control), over the sound manager and
        // the preferences; its windows, viewer and pages come with the client window.
        if (ClientGuiSubsystemMaker makeGui = GetClientGuiSubsystemMaker())
            gui_ = makeGui(env_);
        if (gui_ != nullptr)
            gui_->setPilotDoid(loginDoid_);
        // Activity flags over the message bar, the service-request clients and the browser windows.
        activityFlags_ = MakeClientActivityFlags(env_, avManClientFactory_);
        if (activityFlags_ != nullptr)
            activityFlags_->setPilotDoid(loginDoid_);
        // The browser windows hear the GUI manager's focus changes (back in the world they close).
        if (gui_ != nullptr && browserWindows_ != nullptr)
            gui_->setOutZamtaFocusListener(browserWindows_->transitionNotify());
        startupStep("3.21 client window");
        startClientScreen();
        startupStep("3.21 control panel, chat");
        // The control panel: the volume sliders and the compass at once, over the client window's
        // movie windows; the speed gauge and guide arrow over its GUI window manager when the
        // pilot is known.
        if (screen_ != nullptr)
            if (ClientControlPanelSubsystemMaker makePanel = GetClientControlPanelSubsystemMaker())
                controlPanel_ = makePanel(env_);
        if (controlPanel_ != nullptr)
            controlPanel_->setPilotDoid(loginDoid_);
        startChat();
        startupStep("3.22 local services");
        // 22. More local services.
        logMgmtFactory_ = NewLogMgmtServiceFactory();
        registerLocalService(u"LogManagementService", logMgmtFactory_, true);
        profMgmtFactory_ = NewProfMgmtServiceFactory();
        registerLocalService(u"ProfMgmtService", profMgmtFactory_, true);
        autoPilotFactory_ = new AutoPilotServiceFactory();
        autoPilotFactory_->setEnvironment(env_);
        registerLocalService(u"AutoPilot", autoPilotFactory_, true);
        startupStep("3.23 cluster");
        // 23. The cluster's network and session wiring, then the sector-map update; the homes of
        //     doids over the name service that now exists.
        wireCluster();
        startDobHome();
        startupStep("3.24 user host operating, first step");
        // 24. The user host over the cluster, with the world's face, goes Operating; the world
        //     goes Operating; the first step; the login manager; auto login.
        startUserHost();
        // The voice objects, after the call manager, on the user host's real-time thread.
        startVoice();
        world_->setRunMode(PixWorld::RunModeOperating);
        screenGrabber_->setRunMode(RunModeOperating);
        startPostcardSender();
        partsManager_->setRunMode(RunModeOperating);
        SetPartsManager(env_, partsManager_->partsManager());
        pacer_->resetState();
        pacer_->start();
        stepId_ = eventQueue_->addEvent(static_cast<PiEventHandler*>(this), pacer_->nextStepTime());
        loginManager_->setRunMode(RunModeOperating);
        attemptAutoLogin();
        env_->setVariable(Names().inetStack, netStack());
        ProfSetEnvironment(env_);
        LogSetEnvironment(env_);
        startupStep("3.25 host pages");
        // 25. The host pages over the host manager (for this machine's user only); the frozen
        //     clock.
        registerHostPages();
        if (PixFrozenTimeClock* frozen = configurer_->frozenClock()) {
            frozenClockFactory_ = NewFrozenClockServiceFactory(frozen);
            registerLocalService(u"frozentimeclock", frozenClockFactory_, true);
        }
        startupStep("3.26 local service host");
        // 26. The local service host.
        {
            Name label;
            label.sprintf(u"%s.AvMan", name_.text());
            avMan_->setName(label.text());
        }
        const bool external = env_->integerVariable(Names().allowExternalConnections, 0) != 0;
        bool enable = env_->integerVariable(Names().enableClientAvman, 0) != 0;
        if (external && !enable) {
            ZLOG(sLog, 2,
                 u"allowExternalConnections was set as an env variable but not enableClientAvMan!  Setting "
                 u"enableClientAvMan true.\n");
            enable = true;
        }
        if (external)
            ZLOG(sLog, 2, u"ClientApp: external connections are allowed; administrative services still answer "
                          u"only this machine's user.\n");
        if (enable)
            enableLocalhost();
        avMan_->setExternal(external);
        avMan_->setTnsServiceName(u"uhost:srv");
        avMan_->setRunMode(RunModeOperating);
        fileServ_->setRunMode(3);
        startupStep("3.27 movies, music, dummies");
        // 27. Movies and music.
        startMovieManager();
        startMusicPlayer();
        // The average colours of looks, and the dummies that stand for far-away people.
        startDummies();
        // 28. Voice and the login GUI's data sink come with their subsystems.
        startupStep("3.29 log filter");
        // 29. The log filter over the installation root.
        logFilter_ = NewLogFilter();
        logFilter_->setEnvironment(env_);
        logFilter_->setFileSystem(localFs_[1]->tfsFileSystem());
        logFilter_->setRunMode(RunModeOperating);
        SetLogFilter(env_, logFilter_->logFilter());
    }

    void startLastServices()
    {
        // Phase 4.
        startupStep("4.1 causality service");
        // 1. The causality service.
        if (PixCausalityReport* report = GetCausalityReport(env_))
            registerLocalService(u"Causality", CausalityServiceFactory(report), true);
        startupStep("4.2 script hooks");
        // 2. With a viewport window: the UI event generator and the "/client" script hooks.
        startScriptHooks();
        startupStep("4.3 repair visualiser");
        // 3. The repair visualiser (the host manager reports no repairs yet, so it has no
        //    source); the profanity filter comes with its subsystem.
        repairVisualizer_->setEnvironment(env_);
        repairVisualizer_->start();
    }

    // The postcard page and the photo it shows are wherever the album folder is: their file
    // system is rooted at "/" (the names come from the screen grabber).
    void startPostcardSender()
    {
        photoFs_ = NewWin32AsyncLocalTfs();
        photoFs_->tfsFileSystem()->setEventQueue(eventQueue_);
        photoFs_->tfsFileSystem()->setRoot(u"/");
        postcardSender_->setEnvironment(env_);
        postcardSender_->setResourceFileSystem(resourceFs_);
        postcardSender_->setLocalFileSystem(photoFs_->tfsFileSystem());
        postcardSender_->setRunMode(RunModeOperating);
    }

    void startScriptHooks()
    {
        auto* viewport = GetViewportWindow(env_);
        if (avMan_ == nullptr || viewport == nullptr)
            return;
        uiEventGenerator_ = NewUiEventGenerator();
        uiEventGenerator_->setEnvironment(env_);
        uiEventGenerator_->setEventQueue(eventQueue_);
        uiEventGenerator_->setUiEventSink(static_cast<Win32UiWindow*>(viewport)->uiEventSink());
        uiEventGenerator_->setRunMode(RunModeOperating);
        if (const ClientScriptHooksInstaller* hooks = GetClientScriptHooksInstaller())
            hooks->install(env_, uiEventGenerator_->uiEventGenerator(), GetGuiWindowManager(env_));
    }

    // The hooks leave the tree before the generator they send through goes.
    void stopScriptHooks()
    {
        if (uiEventGenerator_ == nullptr)
            return;
        if (const ClientScriptHooksInstaller* hooks = GetClientScriptHooksInstaller(); hooks && hooks->remove)
            hooks->remove(env_);
        uiEventGenerator_->setRunMode(RunModeFrozen);
        uiEventGenerator_->deleteMe();
        uiEventGenerator_ = nullptr;
    }

    void stopOperating() override
    {
        loginCompletionPending_ = false;
        // The pilot gives back the keyboard, the camera and the locatar while they all still exist.
        pilot_.reset();
        stopScriptHooks();
        if (repairVisualizer_ != nullptr) {
            repairVisualizer_->deleteMe();
            repairVisualizer_ = nullptr;
        }
        // Made last at the start, released first: they listen to services released below.
        releaseMusicPlayer();
        releaseMovieManager();
        releaseVoice();
        // The process's log and profiling keep no environment of a stopped application.
        if (LogManager()->environment() == env_)
            LogSetEnvironment(nullptr);
        ProfSetEnvironment(nullptr);
        // The position saver is released here once it exists.
        veil_ = VeilChoice();
        loginVeil_.cancel();
        if (logFilter_ != nullptr) {
            SetLogFilter(env_, nullptr);
            logFilter_->setRunMode(RunModeFrozen);
            logFilter_->deleteMe();
            logFilter_ = nullptr;
        }
        // The chat manager goes before the window its balloons draw in.
        stopChat();
        // The control panel's windows go with the client window's GUI window manager.
        if (controlPanel_ != nullptr) {
            controlPanel_->stop();
            controlPanel_ = nullptr;
        }
        // The client window goes before the GUI it hands its windows to, and the browser windows
        // on it before the client window.
        if (screen_ != nullptr) {
            if (browserWindows_ != nullptr)
                browserWindows_->setClientWindow(nullptr, nullptr, nullptr);
            screen_->stop();
            screen_ = nullptr;
        }
        if (uiDistributor_ != nullptr) {
            if (viewer_ != nullptr)
                viewer_->setUiDistributor(nullptr);
            uiDistributor_->setRunMode(RunModeFrozen);
            uiDistributor_->deleteMe();
            uiDistributor_ = nullptr;
        }
        worldView_.reset();
        // The activity flags show on the GUI's message bar.
        activityFlags_.reset();
        if (gui_ != nullptr) {
            gui_->stop();
            gui_ = nullptr;
        }
        // The camera is released here once it exists; then the reporter and the helper.
        if (perfReporter_ != nullptr) {
            perfReporter_->setRunMode(RunModeFrozen);
            perfReporter_->deleteMe();
            perfReporter_ = nullptr;
        }
        if (healthHelper_ != nullptr) {
            healthHelper_->setRunMode(RunModeFrozen);
            healthHelper_->deleteMe();
            healthHelper_ = nullptr;
        }
        // The knobs stay with the application; it listens again at the next start.
        if (perfKnobs_ != nullptr)
            perfKnobs_->perfKnobManager()->removePerfKnobListener(this);
        // The health helper and filters are released here once they exist.
        if (anticipatoryFs_ != nullptr) {
            anticipatoryFs_->deleteMe();
            anticipatoryFs_ = nullptr;
        }
        if (healthMonitor_ != nullptr) {
            env_->setVariable(ClientHealthMonitorEnvName, nullptr);
            healthMonitor_->clientHealthMonitor()->removeXmlProvider(this);
            healthMonitor_->clientHealthMonitor()->removeUser(this);
            healthMonitor_->setRunMode(RunModeFrozen);
            healthMonitor_->deleteMe();
            healthMonitor_ = nullptr;
        }
        if (healthChannels_ != nullptr) {
            env_->setVariable(ClientHealthChannelManEnvName, nullptr);
            healthChannels_->setRunMode(RunModeFrozen);
            healthChannels_->deleteMe();
            healthChannels_ = nullptr;
        }
        // The control panel, skins and the world's neighbours are released here once they exist.
        // The user host steps the world's objects: it goes first.
        releaseUserHost();
        releaseWeather();
        releaseTeleportEffects();
        // The decals go with the objects that lie under them.
        if (decals_ != nullptr) {
            SetDecalManager(env_, nullptr);
            decals_->deleteMe();
            decals_ = nullptr;
        }
        if (places_ != nullptr) {
            places_->stop();
            places_ = nullptr;
        }
        if (satCam_ != nullptr) {
            env_->setVariable(SatCamEnvName, nullptr);
            satCam_->deleteMe();
            satCam_ = nullptr;
        }
        if (objectServices_ != nullptr) {
            if (viewer_ != nullptr)
                viewer_->setInteractableManager(nullptr);
            objectServices_->stop();
            objectServices_ = nullptr;
        }
        stopLabels();
        // The viewer outlives the objects it draws; its camera uses the world's presences.
        if (viewer_ != nullptr) {
            if (viewer_->cameraManager() != nullptr)
                viewer_->cameraManager()->setDefaultCameraAdvisor(nullptr);
            releaseDummyView();
            env_->setVariable(Names().uiRenSceneRenderer, nullptr);
            SetViewer(env_, nullptr);
            viewer_->deleteMe();
            viewer_ = nullptr;
        }
        if (world_ != nullptr) {
            env_->setVariable(Names().world, nullptr);
            env_->setVariable(Names().diraFactoryManager, nullptr);
            env_->setVariable(Names().renLightSource, nullptr);
            SetWobStepService(env_, nullptr);
            env_->setVariable(WobClockEnvName, nullptr);
            SetWobPresenceDirectory(env_, nullptr);
            SetWobLocatarDirectory(env_, nullptr);
            SetClusterTimeClock(env_, nullptr);
            world_->deleteMe();
            world_ = nullptr;
        }
        // After the vis clients, which hold a dummy registration, and the avatars, which hold
        // average-colour assets.
        releaseDummies();
        // After the objects, which detach their tunnels as they go.
        if (pilotInput_ != nullptr) {
            SetAnimobPilotInput(env_, nullptr);
            pilotInput_.reset();
            animobControls_.reset();
        }
        // The physical environment goes before the script engine its source runs on.
        if (physEnv_ != nullptr) {
            PhysEnvWithdraw(env_, physEnv_);
            physEnv_->setRunMode(RunModeFrozen);
            physEnv_->deleteMe();
            physEnv_ = nullptr;
        }
        if (physEnvScripts_ != nullptr) {
            physEnvScripts_->deleteMe();
            physEnvScripts_ = nullptr;
        }
        releaseAvCustResource();
        avCustResourceReady_ = false;
        if (avCust_ != nullptr) {
            env_->setVariable(Names().avCustManager, nullptr);
            avCust_->setRunMode(RunModeFrozen);
            avCust_->deleteMe();
            avCust_ = nullptr;
        }
        if (dallocMan_ != nullptr) {
            env_->setVariable(Names().dallocMan, nullptr);
            dallocMan_->deleteMe();
            dallocMan_ = nullptr;
        }
        stopEmotionAssets();
        stopSkinAssets();
        stopAnimationAssets();
        if (stepId_ != EventIdNull && eventQueue_ != nullptr)
            eventQueue_->removeEvent(stepId_);
        stepId_ = EventIdNull;
        if (screenGrabber_ != nullptr) {
            screenGrabber_->deleteMe();
            screenGrabber_ = nullptr;
        }
        if (postcardSender_ != nullptr) {
            postcardSender_->deleteMe();
            postcardSender_ = nullptr;
        }
        if (partsManager_ != nullptr) {
            if (GetPartsManager(env_) == partsManager_->partsManager())
                env_->setVariable(PartsManagerEnvName, nullptr, true);
            partsManager_->deleteMe();
            partsManager_ = nullptr;
        }
        if (photoFs_ != nullptr) {
            photoFs_->deleteMe();
            photoFs_ = nullptr;
        }
        if (sessionClient_ != nullptr) {
            env_->setVariable(Names().sessionClient, nullptr);
            sessionClient_->deleteMe();
            sessionClient_ = nullptr;
        }
        if (avatarInfo_ != nullptr) {
            env_->setVariable(ZsAvInfoManEnvName, nullptr);
            avatarInfo_->setRunMode(RunModeReboot);
            avatarInfo_->deleteMe();
            avatarInfo_ = nullptr;
        }
        if (groupManager_ != nullptr) {
            SetGroupManager(env_, nullptr);
            env_->setVariable(Names().groupManager, nullptr);
            groupManager_->setRunMode(RunModeFrozen);
            groupManager_->deleteMe();
            groupManager_ = nullptr;
        }
        // Presence asks the avatar names, the system messages and the preferences: it goes first.
        if (whosOnline_ != nullptr) {
            whosOnline_->setRunMode(RunModeFrozen);
            whosOnline_->deleteMe();
            whosOnline_ = nullptr;
        }
        // The chat logs, the profanity filter and the system-message sounds listen to the
        // preferences and read the file systems and the sound assets: they go before all three.
        releaseConversationServices();
        releaseBrowserWindows();
        if (preferences_ != nullptr) {
            SetClientPreferencesManager(env_, nullptr);
            preferences_->setRunMode(RunModeFrozen);
            preferences_->deleteMe();
            preferences_ = nullptr;
        }
        if (gstats_ != nullptr) {
            env_->setVariable(Names().gstatsManager, nullptr);
            gstats_->deleteMe();
            gstats_ = nullptr;
        }
        // The broadcaster is the process's: it is only forgotten.
        if (broadcaster_ != nullptr)
            env_->setVariable(BroadcasterEnvName, nullptr);
        broadcaster_ = nullptr;
        if (briefcase_ != nullptr) {
            SetPobBriefcase(env_, nullptr);
            briefcase_->deleteMe();
            briefcase_ = nullptr;
        }
        // The give-lend processor and the trade client look names up: they stop before the
        // directory.
        if (giveLend_ != nullptr) {
            SetGiveLendManager(env_, nullptr);
            giveLend_->setRunMode(RunModeFrozen);
            giveLend_->deleteMe();
            giveLend_ = nullptr;
        }
        if (tradeClient_ != nullptr) {
            SetTradeClientManager(env_, nullptr);
            tradeClient_->setRunMode(RunModeFrozen);
            tradeClient_->deleteMe();
            tradeClient_ = nullptr;
        }
        releaseAvatarDirectory();
        // The service-request factory is only forgotten; its home lookups stop before the local
        // service host and the name service they use.
        stopDobHome();
        if (fileServ_ != nullptr) {
            fileServ_->setRunMode(1);
            fileServ_->deleteMe();
            fileServ_ = nullptr;
        }
        if (versionedXml_ != nullptr) {
            if (GetVersionedXmlServiceMan(env_) == versionedXml_)
                env_->setVariable(StringId(u"VersionedXmlServiceMan"), nullptr, true);
            versionedXml_->setRunMode(RunModeFrozen);
            versionedXml_->deleteMe();
            versionedXml_ = nullptr;
        }
        if (avMan_ != nullptr) {
            env_->setVariable(Names().avMan, nullptr);
            avMan_->deleteMe();
            avMan_ = nullptr;
        }
        if (uuDobMan_ != nullptr) {
            uuDobMan_->deleteMe();
            uuDobMan_ = nullptr;
        }
        if (aboutAssistant_ != nullptr) {
            SetClientAboutProductAssistant(env_, nullptr);
            aboutAssistant_->deleteMe();
            aboutAssistant_ = nullptr;
        }
        if (repoMan_ != nullptr) {
            if (GetRepoMan(env_) == repoMan_)
                SetRepoMan(env_, nullptr);
            repoMan_->deleteMe();
            repoMan_ = nullptr;
        }
        releaseForceFeedback();
        releaseInventory();
        delete frozenClockFactory_;
        frozenClockFactory_ = nullptr;
        delete hostPages_;
        hostPages_ = nullptr;
        releaseZones();
        releaseTerrainEditor();
        releaseTerrain();
        if (earth_ != nullptr)
            earth_->deleteMe();
        earth_ = nullptr;
        // The pictures and textures after the terrain and the GUI that show them.
        if (graAssets_ != nullptr) {
            if (GetGraAssetManager(env_) == graAssets_->manager())
                env_->setVariable(StringId(u"GraAssetManager"), nullptr, true);
            graAssets_->setRunMode(RunModeFrozen);
            graAssets_->deleteMe();
            graAssets_ = nullptr;
        }
        clientTextures_.stop();
        if (lights_ != nullptr) {
            clientTextures_.setLightManager(nullptr);
            if (GetLightManager(env_) == lights_->lightManager())
                SetLightManager(env_, nullptr);
            if (GetLightRegistrar(env_) == lights_->lightRegistrar())
                SetLightRegistrar(env_, nullptr);
            lights_->setRunMode(RunModeFrozen);
            lights_->deleteMe();
            lights_ = nullptr;
        }
        delete envServiceFactory_;
        envServiceFactory_ = nullptr;
        delete stringServiceFactory_;
        stringServiceFactory_ = nullptr;
        delete logMgmtFactory_;
        logMgmtFactory_ = nullptr;
        delete profMgmtFactory_;
        profMgmtFactory_ = nullptr;
        delete autoPilotFactory_;
        autoPilotFactory_ = nullptr;
        delete scriptHooks_;
        scriptHooks_ = nullptr;
        if (guiService_ != nullptr && GetGuiService(env_) == guiService_)
            SetGuiService(env_, nullptr);
        delete guiService_;
        guiService_ = nullptr;
        if (settings_ != nullptr) {
            env_->setVariable(GetStringId(u"SettingsManager"), nullptr);
            delete settings_;
            settings_ = nullptr;
        }
        freeNameResolvers();
        if (permMan_ != nullptr) {
            permMan_->setRunMode(RunModeFrozen);
            permMan_->deleteMe();
            permMan_ = nullptr;
        }
        stopScripts();
        // The URL generator listens to the login front end, which uses the login manager: they
        // go in that order.
        if (Win32FlashEnvironment() == env_)
            Win32SetFlashEnvironment(nullptr);
        if (urlGenerator_ != nullptr) {
            env_->setVariable(Names().urlGenerator, nullptr);
            urlGenerator_->setRunMode(RunModeFrozen);
            urlGenerator_->deleteMe();
            urlGenerator_ = nullptr;
        }
        releaseLoginGui();
        if (loginManager_ != nullptr) {
            SetLoginManager(env_, nullptr);
            env_->setVariable(Names().loginServiceSessionKeyDirectory, nullptr);
            loginManager_->deleteMe();
            loginManager_ = nullptr;
        }
        localhostEnabled_ = false;
        releaseLoginBrowser();
        // Not in the release order: the file-system stack and the configuration tracker, so that
        // a second start makes them again.
        if (configTracker_ != nullptr) {
            env_->setVariable(Names().configTracker, nullptr);
            configTracker_->setRunMode(RunModeFrozen);
            configTracker_->deleteMe();
            configTracker_ = nullptr;
        }
        // The sound manager's asset manager reads the resources: it goes before the file systems.
        releaseSoundManager();
        freeSessionWiring();
        freeDownloadFileSystems();
        freeLocalFileSystems();
        freeNetworkClients();
        releaseSoundDrivers();
        closeLocalSettings();
    }

    void clearConfiguredState() override { resetState(); }

    // The zone manager lives from the coordinate system's making until its release; the vis
    // layer's face over it goes to the user host's connections.
    void startZones()
    {
        zoneMan_ = new ZoneMan1();
        zoneMan_->setCoordSystem(earth_->coordinateSystem());
        zoneCvpFactory_ = NewZoneCvpFactory();
        zoneViewerFactory_ = NewZoneViewerFactory();
        zoneMan_->setContentViewProviderFactory(zoneCvpFactory_);
        zoneMan_->setZoneViewerFactory(zoneViewerFactory_ != nullptr ? zoneViewerFactory_->creator() : nullptr);
        zoneMan_->setEnvironment(env_);
        zoneMan_->setEventQueue(eventQueue_);
        visZones_ = new ZoneVisZoneMan(zoneMan_->zoneMan());
        SetZoneMan(zoneMan_->zoneMan(), env_);
    }
    void releaseZones()
    {
        if (zoneMan_ == nullptr)
            return;
        SetZoneMan(nullptr, env_);
        zoneMan_->setEventQueue(nullptr);
        delete visZones_;
        visZones_ = nullptr;
        delete zoneMan_;
        zoneMan_ = nullptr;
        if (zoneViewerFactory_ != nullptr)
            zoneViewerFactory_->deleteMe();
        zoneViewerFactory_ = nullptr;
        if (zoneCvpFactory_ != nullptr)
            zoneCvpFactory_->deleteMe();
        zoneCvpFactory_ = nullptr;
    }
    // The local weather: its script is the "WeatherPatterns.zs" resource; published for the
    // terrain and the atmosphere and handed to the physical environment, which names the weather
    // and the climate of the zone.
    void startWeather()
    {
        weather_ = NewWeatherRenderer();
        weather_->setEnvironment(env_);
        weather_->setScriptAssetManager(scriptAssets_ != nullptr ? scriptAssets_->myScriptAssetManager() : nullptr);
        weather_->setScriptName(StringId(u"WeatherPatterns.zs"));
        if (world_ != nullptr)
            weather_->setClock(world_->wobClock());
        weather_->setProbeContext(GetWobPresenceDirectory(env_));
        weather_->setTerrainRenderer(terrainRenderer_);
        weather_->setRunMode(RunModeOperating);
        SetWeatherRenderer(env_, weather_);
        if (physEnv_ != nullptr)
            physEnv_->setWeather(weather_);
    }
    void releaseWeather()
    {
        if (weather_ == nullptr)
            return;
        if (physEnv_ != nullptr)
            physEnv_->setWeather(nullptr);
        SetWeatherRenderer(env_, nullptr);
        weather_->setRunMode(RunModeFrozen);
        weather_->deleteMe();
        weather_ = nullptr;
    }
    void startTerrain()
    {
        terrain_->setEnvironment(env_);
        terrain_->setDetailFlag(1);
        terrainRenderer_ = terrain_->newRenderer();
        if (viewer_ != nullptr)
            viewer_->setTerrainRenderer(terrainRenderer_);
        env_->setVariable(TerrainDbEnvName, terrain_->terrainDb(), true);
        terrain_->setRunMode(RunModeOperating);
    }

    // The terrain editor on the terrain's database, published as "terrainEditor"; it scans the
    // edit sessions below the installation root.
    void startTerrainEditor()
    {
        terrainEditor_ = NewTerrainEditor2(terrain_->database());
        terrainEditor_->setEnvironment(env_);
        terrainEditor_->setLoginDoid(loginDoid_);
        env_->setVariable(TerrainEditorEnvName, terrainEditor_, true);
        terrainEditor_->startOperating();
    }

    void releaseTerrainEditor()
    {
        if (terrainEditor_ == nullptr)
            return;
        if (env_->variable(TerrainEditorEnvName) == terrainEditor_)
            env_->setVariable(TerrainEditorEnvName, nullptr, true);
        terrainEditor_->stopOperating();
        EndTerrainEditor2(terrainEditor_);
        terrainEditor_ = nullptr;
    }

    void releaseTerrain()
    {
        if (terrain_ == nullptr)
            return;
        if (terrainRenderer_ != nullptr) {
            if (viewer_ != nullptr)
                viewer_->setTerrainRenderer(nullptr);
            terrainRenderer_->stopOperating();
            delete terrainRenderer_->drawable();
            terrainRenderer_ = nullptr;
        }
        if (env_->variable(TerrainDbEnvName) == terrain_->terrainDb())
            env_->setVariable(TerrainDbEnvName, nullptr, true);
        if (uhost_ != nullptr)
            uhost_->hostMan()->removeHostObject(terrain_->hostObject());
        terrain_->setRunMode(RunModeFrozen);
        terrain_->deleteMe();
        terrain_ = nullptr;
    }

    void resetState()
    {
        loginDoid_ = 0;
        dobHome_ = 0;
        loginName_.clear();
        loginChanged_ = false;
        loginCompletionPending_ = false;
        pilotInfoPending_ = false;
        stepId_ = EventIdNull;
        localhostEnabled_ = false;
        banner_ = StringId();
        if (pacer_ != nullptr)
            pacer_->resetState();
    }

    // --- PoClientApp --------------------------------------------------------------------------

    void setDistributedConfigurer(PixClientDistributedConfigurer* configurer) override
    {
        configurer_ = configurer;
        if (configurer_ != nullptr)
            configurer_->autoLoginValues(&autoLoginDoid_, autoLoginName_, autoLoginPassword_);
    }
    PixEnvironment* environment() override { return env_; }
    PiApp* appFace() override { return this; }

    const WChar* banner() override
    {
        if (banner_.isNull()) {
            Name text;
            text.sprintf(u"%s (%s%s) - %s Compiled %a", u"Zamta", u"Release", u" final", ZamtaVersionString(),
                         __DATE__ ":" __TIME__);
            banner_ = StringId(text.text());
        }
        return banner_.chars();
    }

    void showRateHud(bool show) override
    {
        env_->setIntegerVariable(StringId(ClientFpsPpsHudEnvName), show ? 1 : 0);
        if (tracker_ != nullptr)
            tracker_->setVisible(show);
    }

    void enableLocalhost() override
    {
        if (localhostEnabled_ || avMan_ == nullptr)
            return;
        localhostEnabled_ = true;
        const u16 port = static_cast<u16>(env_->integerVariable(Names().clientAppPort, DefaultClientPort) & 0xFFFF);
        PiInetStack* tunnel = tunnelStack_ != nullptr ? tunnelStack_->inetStack() : inetStack_;
        if (defaultInetStack_ != nullptr && tunnel != nullptr &&
            defaultInetStack_->hostInetAddr() != tunnel->hostInetAddr())
            avMan_->addInetStack(defaultInetStack_, false, InetPortToNet(port), LocalhostBacklog, true);
        if (tunnel == nullptr ||
            avMan_->addInetStack(tunnel, false, InetPortToNet(port), LocalhostBacklog, true) < 0) {
            ZLOG(sLog, 2, u"could not enable localhost");
            localhostEnabled_ = false;
        }
    }

    void installUuDobs(const WChar* clusterId, const std::function<void()>& progress) override
    {
        cluster_->setClusterId(clusterId);
        // A refused id leaves the stash at its root, where the harvest's own directory lies.
        const WChar* kept = cluster_->clusterId();
        if (clusterId == nullptr || clusterId[0] == 0 || kept == nullptr || std::u16string_view(kept) != clusterId) {
            ZLOG(sLog, 2, u"ClientApp::installUuDobs: cluster id refused; nothing installed\n");
            return;
        }
        if (uuDobMan_ == nullptr) {
            ZLOG(sLog, 2, u"ClientApp::installUuDobs: no uudob manager (not operating); nothing installed\n");
            return;
        }
        PixUuDobMan* manager = uuDobMan_->asUuDobMan();
        manager->setPilotPosition(Triple(0.0, 0.0, 6000000.0));
        manager->reloadUuDobDir();
        manager->copyAllUuDobs(progress);
    }

    void setPlatformClock(PiTimeClock* clock) override
    {
        platformClock_ = clock != nullptr ? clock : PlatformDefaultTimeClock();
        remakePacer();
    }
    void setSteppableClock(PixSteppableTimeClock* clock) override { steppable_ = clock; }

    ClientLocalSettings* localSettings() override { return &localSettings_; }
    PoxAvMan* localServiceHost() override { return avMan_; }
    PoxClientLoginBrowser* loginBrowser() override { return loginBrowser_; }
    ClientScreenGrabber* screenGrabber() override { return screenGrabber_; }
    PixWorld* world() override { return world_; }
    PiTfsFileSystem* mainFileSystem() override { return mainFs_; }
    void setHttpFileSystem(PiTfsFileSystem* fs) override { httpFsOverride_ = fs; }
    void setKnobFileFolder(const std::string& folder) override { knobFolder_ = folder; }
    void setOidpropManager(PixOidpropManager* manager) override { oidpropOverride_ = manager; }
    void setUiManager(MyWin32UiManager* manager) override { uiManager_ = manager; }
    const WChar* resourceRoot() override { return resourceFs_ != nullptr ? resourceFs_->getRoot() : nullptr; }
    ClientStepPacer* pacer() override { return pacer_; }
    PoxDisplayAndStepTracker* rateTracker() override { return tracker_; }
    Uhost* userHost() override { return uhost_; }
    UuDobMan* uuDobManager() override { return uuDobMan_; }
    PoxClientBandwidthManager* bandwidthManager() override { return bandwidthManager_; }
    unsigned framesSinceLogin() override { return framesSinceLogin_; }
    u64 loginDoid() override { return loginDoid_; }
    u64 autoLoginDoid() override { return autoLoginDoid_; }
    bool loginCompletionPending() override { return loginCompletionPending_; }
    const VeilChoice& veilChoice() override { return veil_; }
    const std::vector<std::u16string>& localServices() override { return localServices_; }
    const std::vector<StartupStepTime>& startupStepTimes() override { return startupTimes_; }
    void setStepObserver(std::function<void(double, double, bool)> observer) override { stepObserver_ = std::move(observer); }

    // --- client health ------------------------------------------------------------------------

    void onClientHealthMessage(const u8* message, u32 length) override
    {
        if (message == nullptr || length < 4 || BigEndian32(message) != GoToUrlMessageType)
            return;
        ZLOG(sLog, 4, u"ClientApp: got GoToUrl client health message\n");
        std::u16string url;
        if (!ClientAppGoToUrl(message, length, url)) {
            ZLOG(sLog, 2, u"ClientApp: message too small (%d bytes)\n", static_cast<int>(length));
            return;
        }
        if (!ClientAppUrlAllowed(url)) {
            ZLOG(sLog, 2, u"ClientApp: GoToUrl refused, not an http or https address\n");
            return;
        }
        // The external window spawner and transition manager come with the external windows.
        ZLOG(sLog, 2, u"ClientApp: could not find OutZamtaWindowSpawner and OutZamtaTransitionManager\n");
    }

    // The monitor's suggestions arrive as client health messages.
    void onSuggestion(u32 type, const u8* body, u32 length) override
    {
        std::vector<u8> message = {static_cast<u8>(type >> 24), static_cast<u8>(type >> 16), static_cast<u8>(type >> 8),
                                   static_cast<u8>(type)};
        if (body != nullptr)
            message.insert(message.end(), body, body + length);
        onClientHealthMessage(message.data(), static_cast<u32>(message.size()));
    }
    void fillSample(PoXmlElement* sample) override { fillClientHealthData(sample); }

    // --- performance knobs: the screen size is not changed while running -------------------------

    void onPerfKnobChanged(PixPerfKnobManager* knobs) override
    {
        const int width = static_cast<int>(ViewportClientAreaWidth());
        const int height = static_cast<int>(ViewportClientAreaHeight());
        if (knobs->screenWidth() == width && knobs->screenHeight() == height) {
            ZLOG(sLog, 4, u"ClientApp::onPerfKnobChanged - no change in screen resolution requested.\n");
            return;
        }
        ZLOG(sLog, 4, u"ClientApp::onPerfKnobChanged - changing screen resolution from %dx%d to %dx%d\n", width, height,
             static_cast<int>(knobs->screenWidth()), static_cast<int>(knobs->screenHeight()));
        ZLOG(sLog, 4, u"Resolution change not yet implemented, ignorning perfknob screen change request\n");
    }

    void fillClientHealthData(PoXmlElement* reply) override
    {
        if (reply == nullptr)
            return;
        for (PoXmlElement* c = reply->firstChild(); c != nullptr; c = c->nextSibling()) {
            if (ClientHealthIs(c, ClientHealthComponentZamtaTag)) {
                ClientHealthFill(c, ClientHealthDataVersionTag, u"%s", banner());
                ClientHealthFill(c, ClientHealthDataRootPathTag, u"%s", ZamtaRootPath());
            } else if (ClientHealthIs(c, ClientHealthComponentGraphicsTag)) {
                ClientHealthFill(c, ClientHealthDataFramesTag, u"%u", framesSinceLogin_);
                ClientHealthFill(c, ClientHealthDataFramesMissedTag, u"%u", pacer_->skippedViews());
                ClientHealthFill(c, ClientHealthDataFrameRateTag, u"%.1lf", 0.0);
                ClientHealthFill(c, ClientHealthDataGapsTag, u"%u", pacer_->gapCount());
            } else if (ClientHealthIs(c, ClientHealthComponentPhysicsTag)) {
                const double period = world_ != nullptr ? world_->stepPeriod() : 0.0;
                ClientHealthFill(c, ClientHealthDataFrameRateTag, u"%.1lf", period > 0.0 ? 1.0 / period : 0.0);
                ClientHealthFill(c, ClientHealthDataGapsTag, u"%u", pacer_->lateSteps());
            } else if (ClientHealthIs(c, ClientHealthComponentTimingTag)) {
                if (PoXmlElement* a = ClientHealthChild(c, ClientHealthComponentClientAppTag)) {
                    ClientHealthFill(a, ClientHealthDataWorldTag, u"%.3f", pacer_->worldMillisecondsPerStep());
                    ClientHealthFill(a, ClientHealthDataRenderTag, u"%.3f", pacer_->renderMillisecondsPerStep());
                    ClientHealthFill(a, ClientHealthDataOtherTag, u"%.3f", 0.0);
                }
                pacer_->clearTimingSums();
            } else if (ClientHealthIs(c, ClientHealthComponentCurrentStepNumberTag)) {
                const s64 step = world_ != nullptr ? world_->wobClock()->currentStepNumber : 0;
                ClientHealthSetText(c, u"%lld", static_cast<long long>(step));
            }
        }
    }

    // --- login --------------------------------------------------------------------------------

    void onLoginDoidChange(u64 loginDoid, const WChar* name, u64 dobHome) override
    {
        loginCompletionPending_ = false;
        pilotInfoPending_ = false;
        if (loginDoid != 0)
            ZLOG(sLog, 4, u"ClientApp::onLoginDoidChange: loginDoid %llu, name %s, dobHome %s\n",
                 static_cast<unsigned long long>(loginDoid), name != nullptr ? name : u"",
                 HostAddrString(dobHome, true));
        else
            ZLOG(sLog, 4, u"ClientApp::onLoginDoidChange: loginDoid DoidNull\n");
        if (loginDoid != 0) {
            if (loginBrowser_ != nullptr)
                loginBrowser_->showClientLoginBrowser(false);
        } else if (loginBrowser_ != nullptr) {
            releaseLoginBrowser();
            makeLoginBrowser(true);
        }
        // The session client, HTTP client factory, speed panel, call manager and external
        // windows are told here once they exist.
        if (sessionClient_ != nullptr)
            sessionClient_->setAuthDoid(loginDoid);
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setDefaultAuthDoid(loginDoid);
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultAuthDoid(loginDoid);
        // The external windows' settings are flushed here once they exist.
        releaseAvCustResource();
        if (avCust_ != nullptr && avCust_->runMode() == RunModeOperating)
            avCust_->setPilotDoid(loginDoid);
        if (healthMonitor_ != nullptr)
            healthMonitor_->setMonitoredDoid(loginDoid);
        if (etp_ != nullptr)
            etp_->setPilotDoid(loginDoid);
        if (terrainEditor_ != nullptr)
            terrainEditor_->setLoginDoid(loginDoid);
        if (profiles_ != nullptr)
            profiles_->profilesRelations()->setPilotDoid(loginDoid);
        if (avAnnot_ != nullptr)
            avAnnot_->setPilotDoid(loginDoid);
        if (activityFlags_ != nullptr)
            activityFlags_->setPilotDoid(loginDoid);
        if (screenGrabber_ != nullptr)
            screenGrabber_->setAvatar(loginDoid, name);
        if (partsManager_ != nullptr)
            partsManager_->setLoginDoid(loginDoid, name);
        // The pilot's login is the weather's source.
        if (weather_ != nullptr)
            weather_->setWeatherSource(loginDoid);
        if (satCam_ != nullptr)
            satCam_->setPilotDoid(loginDoid);
        // The veil waits for the pilot's avatar to arrive.
        if (viewer_ != nullptr)
            viewer_->setPilotDoid(loginDoid);
        if (places_ != nullptr)
            places_->setPilotDoid(loginDoid);
        if (objectServices_ != nullptr)
            objectServices_->setPilotDoid(loginDoid);
        dobHome_ = dobHome;
        loginDoid_ = loginDoid;
        if (movieManager_ != nullptr)
            movieManager_->onLoginDoidChange(loginDoid);
        loginName_ = name != nullptr ? name : u"";
        loginChanged_ = true;
        // The home host serves requests that name no host; the download file system takes none.
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultHostAddr(dobHome);
        if (dataWarehouseFactSender_ != nullptr)
            dataWarehouseFactSender_->setFixedHostAddr(dobHome);
        env_->setIntegerVariable(Names().deprecatedPilotAvManAddr, dobHome);
        // Downloads and prefetching ask for files in the user's name.
        if (cachingFs_ != nullptr)
            cachingFs_->setDefaultAuthDoid(loginDoid);
        if (anticipatoryFs_ != nullptr)
            anticipatoryFs_->setAuthDoid(loginDoid);
        makeBestVeilPossible(loginDoid);
        if (loginDoid != 0 && avCust_ != nullptr && avCust_->runMode() == RunModeOperating) {
            // The external windows' positions are kept in the pilot's store; completion follows
            // once it has loaded.
            avCustResourceReady_ = false;
            avCustResource_ = avCust_->avCustInterfaces()->newAvCustResource();
            avCustResource_->setResourceName(u"OZMgrPosRec.xml");
            avCustResource_->setAvCustResourceUser(this);
            avCustResource_->setRunMode(RunModeOperating);
            maybeCleanupCrashdumps();
            pacer_->resetState();
            pacer_->start();
            framesSinceLogin_ = 0;
        } else {
            onAvCustResourceReady();
        }
    }

    void onAvCustResourceReady(PixAvCustResource1*) override { onAvCustResourceReady(); }
    // Writes the browser windows' changed positions into the pilot's store, at most every 5 s of
    // step time.
    void saveOutZamtaAvCustResource(double now)
    {
        if (now - lastOutZamtaSave_ < 5.0 || outZamtaSaveRunning_ || browserWindows_ == nullptr ||
            avCustResource_ == nullptr || loginDoid_ == 0 || !avCustResource_->isLoaded())
            return;
        lastOutZamtaSave_ = now;
        if (!browserWindows_->saveSettingsIfChanged(avCustResource_->avCustResourceValues()))
            return;
        ZLOG(sLog, 4, u"Calling saveOutZamtaAvCustResource\n");
        if (PixRequest* save = avCustResource_->save()) {
            outZamtaSaveRunning_ = true;
            save->startRequest();
        }
    }

    void onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1*) override
    {
        outZamtaSaveRunning_ = false;
        ZLOG(sLog, 4, u"ClientApp::onAvCustResourceSaveSuccess: loginDoid %llu\n",
             static_cast<unsigned long long>(loginDoid_));
    }
    void onAvCustResourceSaveFailure(PixRequest*, PixAvCustResource1*) override
    {
        outZamtaSaveRunning_ = false;
        ZLOG(sLog, 4, u"ClientApp::onAvCustResourceSaveFailure: unable to save the Out Zamta settings, will try "
                      u"again next time.\n");
    }

    void onAvCustResourceReady()
    {
        ZLOG(sLog, 4, u"ClientApp::onAvCustResourceReady: loginDoid %llu\n",
             static_cast<unsigned long long>(loginDoid_));
        avCustResourceReady_ = true;
        onLoginDoidChangeComplete();
    }

    void onLoginDoidChangeComplete()
    {
        if (!urlGeneratorReady()) {
            loginCompletionPending_ = true;
            return;
        }
        loginCompletionPending_ = false;
        ZLOG(sLog, 4, u"ClientApp::onLoginDoidChangeComplete: loginDoid %llu\n",
             static_cast<unsigned long long>(loginDoid_));
        loginChanged_ = false;
        if (world_ != nullptr)
            world_->setPilotDoid(loginDoid_);
        if (sysMesgProcessor_ != nullptr)
            sysMesgProcessor_->setHomeAvManDoid(loginDoid_);
        if (callManager_ != nullptr)
            callManager_->setPilotDoid(loginDoid_);
        if (voice_ != nullptr)
            voice_->setPilotDoid(loginDoid_);
        if (browserWindows_ != nullptr) {
            browserWindows_->setPilotSettingsStore(loginDoid_ != 0 && avCustResource_ != nullptr &&
                                                           avCustResource_->isLoaded()
                                                       ? avCustResource_->avCustResourceValues()
                                                       : nullptr);
            browserWindows_->setPilotDoid(loginDoid_);
        }
        // The user host goes after the pilot's sector.
        if (uhost_ != nullptr)
            uhost_->hostMan()->setPilotDoid(loginDoid_);
        followLabelPilot();
        followPilot();
        env_->setIntegerVariable(Names().pilotDoid, loginDoid_);
        followScriptPilot();
        if (repoMan_ != nullptr) {
            repoMan_->setOwnerValue(loginDoid_);
            repoMan_->setRunMode(RunModeOperating);
        }
        // The process's curse-word dictionary runs from the first login on.
        PoxWordDictionary* curseWords = DefaultCurseWordDictionary();
        if (curseWords->runMode() != RunModeOperating && loginDoid_ != 0)
            curseWords->setRunMode(RunModeOperating);
        if (briefcase_ != nullptr)
            briefcase_->setPilotDoid(loginDoid_);
        if (screen_ != nullptr)
            screen_->setPilotDoid(loginDoid_);
        if (preferences_ != nullptr)
            preferences_->setPilotDoid(loginDoid_);
        if (giveLend_ != nullptr)
            giveLend_->setPilotDoid(loginDoid_);
        if (organizer_ != nullptr)
            organizer_->setPilotDoid(loginDoid_);
        if (epob_ != nullptr)
            epob_->setPilotDoid(loginDoid_);
        if (healthHelper_ != nullptr)
            healthHelper_->setPilotDoid(loginDoid_);
        if (controlPanel_ != nullptr)
            controlPanel_->setPilotDoid(loginDoid_);
        if (tradeClient_ != nullptr)
            tradeClient_->setPilotDoid(loginDoid_);
        if (settings_ != nullptr)
            settings_->setPilotDoid(loginDoid_);
        if (gui_ != nullptr)
            gui_->setPilotDoid(loginDoid_);
        // The cache revisions' refresh, the object host's doid manager, the system-message
        // processor, the GUI and the other followers of the login come with their subsystems.
    }

    // --- the main step ------------------------------------------------------------------------

    void onEvent(unsigned) override
    {
        const double observedStart = stepObserver_ ? OsMonotonicSeconds() : 0.0;
        stepId_ = EventIdNull;
        const double now0 = platformClock_->time();
        const double navigateEnd = env_->doubleVariable(Names().navigateEndTime, 0.0);
        const bool navigating = navigateEnd > now0;
        const bool busy = navigating;
        const double stepStart = eventClock_->time();
        if (navigating) {
            const double sleep = env_->doubleVariable(Names().navigateSleep, 0.1);
            if (sleep > 0.0) {
                platformClock_->sleep(sleep);
                ZLOG(sLog, 4, u"ClientApp::onEvent() slept %d ms (of %d ms) during navigation\n",
                     static_cast<int>((platformClock_->time() - now0) * 1000.0), static_cast<int>(sleep * 1000.0));
            }
        }
        if (pacer_->totalSteps() % 4 == 1 && steppable_ != nullptr)
            steppable_->step();
        PiInetStack* stack = tunnelStack_ != nullptr ? tunnelStack_->inetStack() : inetStack_;
        if (stack != nullptr)
            stack->poll();
        if (pacer_->totalSteps() % 32 == 29 && MathCheckAndSetFpuPrecisionAndRounding() != Ok)
            ZLOG(sLog, 2, u"tag=7e09af73 FPU precision/rounding problem detected; applying fix.\n");
        if (world_ != nullptr)
            world_->advanceStepNumber();
        const double worldStart = eventClock_->time();
        if (world_ != nullptr)
            world_->step();
        if (weather_ != nullptr)
            weather_->step();
        if (teleportEffects_ != nullptr)
            teleportEffects_->step();
        const double worldEnd = eventClock_->time();
        const s64 lag = world_ != nullptr ? world_->goalOffset() : 0;
        moveSoundListener();
        if (urlGeneratorReady() && loginCompletionPending_)
            onLoginDoidChangeComplete();
        if (urlGeneratorReady() && veil_.pending)
            makeBestVeilPossible(loginDoid_);
        saveOutZamtaAvCustResource(stepStart);
        if (healthHelper_ != nullptr)
            healthHelper_->step();
        // Per-step updates of the services that have them.
        if (epob_ != nullptr)
            epob_->step();
        if (viewer_ != nullptr)
            viewer_->step();
        if (worldView_ != nullptr)
            worldView_->step();
        if (animationAssets_ != nullptr)
            animationAssets_->step();
        clientTextures_.step();
        stepSound();
        if (gui_ != nullptr)
            gui_->step();
        if (controlPanel_ != nullptr)
            controlPanel_->step();
        if (movieManager_ != nullptr)
            movieManager_->step();
        if (musicPlayer_ != nullptr)
            musicPlayer_->step();
        if (whosOnline_ != nullptr)
            whosOnline_->step();
        if (accManager_ != nullptr)
            accManager_->step();
        pacer_->countStep(lag);
        if (tracker_ != nullptr)
            tracker_->countStep();
        const double period = world_ != nullptr && world_->stepPeriod() > 0.0 ? world_->stepPeriod()
                                                                              : 1.0 / ClientAppStepRate;
        const ClientStepPacer::View view = pacer_->pace(stepStart, now0, lag, period, busy);
        stepId_ = eventQueue_->addEvent(static_cast<PiEventHandler*>(this), pacer_->nextStepTime());
        double renderStart = eventClock_->time();
        double renderEnd = renderStart;
        if (view == ClientStepPacer::View::Draw) {
            // The materials' update and the client window's frame; without a window only the
            // counters run.
            clientTextures_.frame();
            if (screen_ != nullptr)
                screen_->drawFrame();
            ++framesSinceLogin_;
            if (tracker_ != nullptr) {
                tracker_->countFrame();
                if (pacer_->hudCheckDue())
                    tracker_->setVisible(env_->integerVariable(StringId(ClientFpsPpsHudEnvName), 0) != 0);
            }
            renderEnd = eventClock_->time();
        }
        pacer_->finishStep(worldEnd - worldStart, renderEnd - renderStart);
        if (stepObserver_)
            stepObserver_(observedStart, OsMonotonicSeconds(), view == ClientStepPacer::View::Draw);
    }

    Name name() override
    {
        Name n;
        n.sprintf(u"%s", name_.text());
        return n;
    }

    // --- the application face -----------------------------------------------------------------

    void setEventQueue(PiEventQueue* queue) override
    {
        eventQueue_ = queue;
        env_->setVariable(EventQueueEnvName, queue);
        eventClock_ = queue->timeClock();
        SetEventTimeClock(env_, eventClock_);
        if (cluster_ != nullptr)
            cluster_->setEventQueue(queue);
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setEventQueue(queue);
        remakePacer();
    }

    void setCausalityFactory(PixCausalityFactory* factory) override
    {
        causalityFactory_ = factory;
        Name label;
        label.sprintf(u"ClientApp.%s", name_.text());
        taskServices_.setCausalityFactory(env_, factory, label.text(), eventClock_, &resourceReport_);
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setCausalityFactory(factory);
    }

    void setScheduler(PixScheduler* scheduler) override
    {
        taskServices_.setScheduler(scheduler);
        // The data-driven format and system-message services; the GUI service comes with the GUI.
        if (dataDrivenFormats_ == nullptr)
            dataDrivenFormats_ = NewDataDrivenSprintfServiceFactory();
        dataDrivenFormats_->configureStaticData(taskServices_.poolScheduler());
        if (sysMesgTexts_ == nullptr)
            sysMesgTexts_ = NewSysMesgMessageServiceFactory();
        sysMesgTexts_->configureStaticData(taskServices_.poolScheduler());
    }

    void setEventHandler(PiEventHandler*) override {}

    void setInetStack(PiInetStack* stack) override
    {
        inetStack_ = stack;
        s32 port = DefaultClientPort;
        PixAppConfig* config = GetAppConfig(env_);
        if (config == nullptr || config->intOption(u"clientport", &port) != AppOptionRead)
            port = DefaultClientPort;
        env_->setIntegerVariable(Names().clientAppPort, static_cast<u64>(static_cast<s64>(port)));
        if (tunnelStack_ != nullptr)
            tunnelStack_->deleteMe();
        tunnelStack_ = NewTunnelInetStack();
        tunnelStack_->setInnerStack(stack);
        tunnelStack_->setEnvironment(env_);
        tunnelStack_->setServerMode(false);
        tunnelStack_->setUdpTunneling(true);
        tunnelStack_->start();
        env_->setVariable(Names().inetStack, tunnelStack_->inetStack());
    }

    void setDefaultInetStack(PiInetStack* stack) override { defaultInetStack_ = stack; }
    // Its type comes with the client window; nothing here uses it yet.
    void setSharedObject(void* object) override { sharedObject_ = object; }

    void setName(const WChar* name) override
    {
        name_.sprintf(u"%s", name != nullptr ? name : u"");
        if (cluster_ != nullptr) {
            Name label;
            label.sprintf(u"%s.dobCluster", name_.text());
            cluster_->setName(label.text());
        }
        nameUserHost();
        remakePacer();
    }

    // "%s.uhost" and "%s.hm" after the application's name, when the user host exists.
    void nameUserHost()
    {
        if (uhost_ == nullptr || name_.text()[0] == 0)
            return;
        Name label;
        label.sprintf(u"%s.uhost", name_.text());
        uhost_->setName(label.text());
        label.sprintf(u"%s.hm", name_.text());
        uhost_->hostMan()->setName(label.text());
    }

    void setReserved(int) override {}
    void setAppId(u32 id) override { appId_ = id; }
    u32 appId() override { return appId_; }

private:
    ~ClientApp() override
    {
        if (runMode() == RunModeOperating)
            stopOperating();
        for (PixStaticDataServiceFactory* service : {dataDrivenFormats_, sysMesgTexts_})
            if (service != nullptr)
                service->deleteMe();
        for (PoxXmlSourceFileSynchronous* source : {dataDrivenSource_, sysMesgSource_})
            if (source != nullptr)
                source->deleteMe();
        taskServices_.release();
        delete pacer_;
        if (tracker_ != nullptr)
            tracker_->deleteMe();
        if (perfKnobs_ != nullptr) {
            SetPerfKnobManager(env_, nullptr);
            SetPerfKnobManagerController(env_, nullptr);
            SetPerfKnobClientHealthXmlProvider(env_, nullptr);
            perfKnobs_->deleteMe();
        }
        // The factory ends the requests nobody waits for (the last stop's logout) now, while what
        // they use is still there; the holders of the others cancel theirs as they go below.
        if (avManClientFactory_ != nullptr) {
            SetAvManClientFactory(env_, nullptr);
            env_->setVariable(Names().avManClientFactory, nullptr);
            avManClientFactory_->setHttpClientFactory(nullptr);
            avManClientFactory_->deleteMe();
            avManClientFactory_ = nullptr;
        }
        // After the factory: the requests it ended held their home lookups.
        if (homes_ != nullptr) {
            homes_->deleteMe();
            homes_ = nullptr;
        }
        if (sectorMapUpdate_ != nullptr) {
            env_->setVariable(Names().sectorMapUpdateControl, nullptr);
            sectorMapUpdate_->deleteMe();
        }
        if (cluster_ != nullptr) {
            SetDobCluster(env_, nullptr);
            cluster_->deleteMe();
        }
        if (env_ != nullptr)
            DeleteDefaultScriptFactory(env_);
        // The HTTP stack, the TLS manager, the authentication clock and the socket stack under
        // them after every request made through them.
        releaseNetworkClients();
        if (tunnelStack_ != nullptr)
            tunnelStack_->deleteMe();
        if (hashingEnv_ != nullptr)
            hashingEnv_->deleteMe();
        SecretWipeText();
    }

    void SecretWipeText()
    {
        for (WChar& c : autoLoginPassword_)
            *static_cast<volatile WChar*>(&c) = 0;
    }

    void remakePacer()
    {
        delete pacer_;
        pacer_ = new ClientStepPacer(env_, eventClock_, platformClock_, name_.text());
    }

    void openLocalSettings()
    {
        localSettings_.open();
        env_->setVariable(Names().clientLocalSettings, &localSettings_);
        SetViewportLocalSettings(&localSettings_);
        bool richDump = false;
        localSettings_.getBoolValue(u"richDump", &richDump, false);
        Win32FidSetRichDump(richDump);
    }

    void closeLocalSettings()
    {
        if (!localSettings_.isOpen())
            return;
        if (ViewportLocalSettings() == &localSettings_)
            SetViewportLocalSettings(nullptr);
        env_->setVariable(Names().clientLocalSettings, nullptr);
        localSettings_.close();
    }

    // The administrative services answer only this machine's user, whatever the host allows.
    // The login front end: this application hears its login changes; with a local service host
    // it serves "ClientLoginGui" on the pool scheduler. The performance reporter follows it.
    void startLoginGui()
    {
        loginGui_->setEnvironment(env_);
        loginGui_->setLoginManager(loginManager_ != nullptr ? loginManager_->loginManager() : nullptr);
        loginGui_->clientLoginManager()->addClientLoginNotify(static_cast<PiClientLoginNotify*>(this));
        if (avMan_ != nullptr) {
            loginGui_->setFiberScheduler(taskServices_.poolScheduler());
            registerLocalService(u"ClientLoginGui", loginGui_->avManSessionFactory(), true);
        }
        loginGui_->setRunMode(RunModeOperating);
        perfReporter_->setEnvironment(env_);
        perfReporter_->setRunMode(RunModeOperating);
    }
    void makeUserHost()
    {
        uhost_ = NewUhost();
        // Made at each start, after the application got its name.
        nameUserHost();
        HostMan* host = uhost_->hostMan();
        skillsCache_ = MakeSkillsCache(env_, avManClientFactory_);
        host->setEnvironment(env_);
        uhost_->sectorConnector()->setBandwidthManager(bandwidthManager_->visClientListener());
        env_->setVariable(GetStringId(u"hostMan"), static_cast<PixHostMan*>(host));
        // The objects find their host records through the host's dira manager.
        env_->setVariable(DiraManEnvName, host->diraMan());
        // The map from doids to the objects this client holds, for the services that ask for faces.
        env_->setVariable(DoidDiraMapEnvName, host->doidDiraMap());
        // The operating terrain's object goes to the host.
        if (terrain_ != nullptr)
            host->addHostObject(terrain_->hostObject());
    }
    void startUserHost()
    {
        HostMan* host = uhost_->hostMan();
        uhost_->setCluster(cluster_);
        uhost_->setEventQueue(eventQueue_);
        uhost_->setEnvironment(env_);
        host->setEnvironment(env_);
        worldHostFace_ = NewWorldHostFace(world_);
        host->setWorld(worldHostFace_);
        // The world's step goal follows the servers' time as the host estimates it.
        world_->setRemoteClock(host);
        uhost_->setRunMode(RunModeOperating);
        env_->setIntegerVariable(GetStringId(u"localHostAddr"), host->ownHostAddress());
        // The user-uploaded dob manager: told of the host's user-uploaded objects.
        if (uuDobMan_ != nullptr)
            uuDobMan_->deleteMe();
        uuDobMan_ = NewUuDobMan();
        uuDobMan_->setEnvironment(env_);
        uuDobMan_->setCluster(cluster_);
        uuDobMan_->setAvManClientFactory(avManClientFactory_);
        host->setUuDobManager(uuDobMan_->asUuDobMan());
        registerLocalService(UuDobManServiceName, uuDobMan_->asAvManSessionFactory(), true);
        // The clones' user-upload records go through the manager's per-doid queue.
        host->setUuDaspStore(uuDobMan_->asUuDaspStore());
        uuDobMan_->setRunMode(RunModeOperating);
    }
    void registerHostPages()
    {
        if (avMan_ == nullptr || uhost_ == nullptr)
            return;
        hostPages_ = NewHostHttpMan();
        Name label;
        label.sprintf(u"%s.hmHttp", name_.text());
        hostPages_->setName(label.text());
        hostPages_->setHost(uhost_->hostMan());
        hostPages_->setClientFactory(avManClientFactory_);
        hostPages_->setEarthCoordSystem(earth_);
        registerLocalService(u"zivoz", hostPages_, true);
    }
    void startSoundDrivers()
    {
        // The device is tried on the first start of the process only.
        static bool tried = false;
        if (!tried) {
            tried = true;
            soundDriver_ = NewMilesSoundDriver();
            soundDriver_->setRunMode(RunModeOperating);
            if (soundDriver_->errorStatus() != 0) {
                soundDriver_->setRunMode(RunModeFrozen);
                soundDriver_->deleteMe();
                soundDriver_ = nullptr;
                ZLOG(sLog, 3, u"Failed to allocate sound system.\n");
                const StringId help = env_->stringVariable(GetStringId(u"soundHelpUrl"));
                if (!help.isNull() && help.chars()[0] != 0)
                    PlatformDefaultUiLaunchBrowser(help.chars());
            }
        }
        if (soundDriver_ != nullptr) {
            PutDlsSoundMidiDriver(soundDriver_->dlsMidiDriver(), env_);
            PutGmSoundMidiDriver(soundDriver_->gmMidiDriver(), env_);
            PutSoundSampleDriver(soundDriver_->sampleDriver(), env_);
        } else {
            silentSound_ = PublishSilentSoundDrivers(env_);
        }
    }
    void releaseSoundDrivers()
    {
        releaseSoundManager();
        ReleaseSilentSoundDrivers(env_, &silentSound_);
        if (soundDriver_ != nullptr) {
            PutDlsSoundMidiDriver(nullptr, env_);
            PutGmSoundMidiDriver(nullptr, env_);
            PutSoundSampleDriver(nullptr, env_);
            ShutdownSound();
            soundDriver_->deleteMe();
            soundDriver_ = nullptr;
        }
    }
    // The movie manager publishes itself as "MovieManager" for the materials' movie textures.
    void startMovieManager()
    {
        if (movieManager_ != nullptr)
            return;
        movieManager_ = NewMovieManager();
        movieManager_->setEnvironment(env_);
        movieManager_->setFileSystem(resourceFs_);
        movieManager_->setInetStack(netStack());
        if (dnsResolver_ != nullptr)
            movieManager_->setDnsResolver(dnsResolver_->dnsResolver());
        movieManager_->setEventQueue(eventQueue_);
        movieManager_->setFactSender(GetDataWarehouseFactSender(env_));
        // The pilot's channel pobs come from the pob directory's notifications.
        if (PixPobDirectory* pobs = GetPobDirectory(env_)) {
            moviePobs_ = std::make_unique<MoviePobNotifications>(pobs->notificationSource());
            movieManager_->setPobService(moviePobs_.get());
        }
        if (const WChar* root = resourceRoot()) {
            std::vector<char> bytes(WcharsToUtf8NumBytes(root) + 1);
            movieManager_->setResourceRoot(std::string(bytes.data(), WcharsToUtf8(bytes.data(), bytes.size(), root)));
        }
        movieManager_->setRunMode(RunModeOperating);
        movieManager_->onLoginDoidChange(loginDoid_);
    }
    // Internet radio of the world's jukeboxes; only with a DNS resolver.
    void startVoice()
    {
        if (voice_ != nullptr || uhost_ == nullptr || uhost_->routerFactory() == nullptr)
            return;
        ClientVoiceServices services;
        services.environment = env_;
        services.queue = eventQueue_;
        services.sound = soundAssets_;
        services.directory = uhost_->hostMan()->doidDiraMap();
        services.connector = uhost_->sectorConnector();
        services.registrar = uhost_->routerFactory()->realtimeRegistrar();
        services.ducking =
            static_cast<PixVoiceDuckingSource*>(env_->variable(GetStringId(VoiceDuckingSourceEnvName)));
        // The client window (made before) carries the talk key.
        services.keys = GetUiEventManager(env_);
        voice_ = NewClientVoice(services);
        if (voice_ == nullptr)
            return;
        voice_->setPilotDoid(loginDoid_);
        // The client window's focus is the voice's.
        voiceFocus_.setVoice(voice_);
        if (callManager_ != nullptr)
            callManager_->setVoiceCallFactory(voice_->voiceCallFactory());
    }
    void releaseVoice()
    {
        if (voice_ == nullptr)
            return;
        if (callManager_ != nullptr)
            callManager_->setVoiceCallFactory(nullptr);
        voiceFocus_.setVoice(nullptr);
        voice_->deleteMe();
        voice_ = nullptr;
    }
    void startMusicPlayer()
    {
        if (musicPlayer_ != nullptr || dnsResolver_ == nullptr)
            return;
        musicPlayer_ = NewStreamingMusicPlayer();
        musicPlayer_->setSoundAssetManager(soundAssets_);
        musicPlayer_->setInetStack(netStack());
        musicPlayer_->setDnsResolver(dnsResolver_->dnsResolver());
        musicPlayer_->setHttpClientFactory(httpClientFactory_ != nullptr ? httpClientFactory_->httpClientFactory()
                                                                         : nullptr);
        musicPlayer_->registerLoginDoidListener(GetClientLoginManager(env_));
        musicPlayer_->setDoidDiraMapper(uhost_ != nullptr ? uhost_->hostMan()->doidDiraMap() : nullptr);
        musicPlayer_->setSysMesgSender(GetSysMesgSender(env_));
        // The master volume follows the GUI's volume control (full volume while there is none).
        musicVolume_ = std::make_unique<MusicGuiVolumeSource>(env_);
        musicPlayer_->setVolumeSource(musicVolume_.get());
        musicPlayer_->setEnvironment(env_);
        // The HUD is a window of the GUI's window module when it is part of the program.
        musicPlayer_->setHudMaker(GetStreamingMusicHudMaker());
        SetStreamingMusicPlayer(env_, musicPlayer_->asStreamingMusicPlayer());
    }
    void releaseMusicPlayer()
    {
        if (musicPlayer_ == nullptr)
            return;
        if (GetStreamingMusicPlayer(env_) == musicPlayer_->asStreamingMusicPlayer())
            env_->setVariable(GetStringId(u"StreamingMusicPlayer"), nullptr, true);
        musicPlayer_->deleteMe();
        musicPlayer_ = nullptr;
        musicVolume_.reset();
    }
    void startDummies()
    {
        if (aves_ == nullptr) {
            aves_ = NewAveAssetManager();
            aves_->setEnvironment(env_);
            env_->setVariable(GetStringId(AveAssetManagerEnvName), aves_->aveAssetManager(), true);
            aves_->setRunMode(RunModeOperating);
        }
        if (dummies_ == nullptr) {
            dummies_ = NewDummyDiraManager();
            dummies_->setEnvironment(env_);
            dummies_->setRunMode(RunModeOperating);
            env_->setVariable(GetStringId(u"dummyDiraManager"), dummies_->dummyDiraManager(), true);
        }
        // The viewer draws the dummies in each frame's view, through its own render system.
        if (viewer_ != nullptr && dummyView_ == nullptr) {
            dummyView_ = std::make_unique<ClientDummyDiraView>(
                dummies_, [this] { return viewer_ != nullptr ? viewer_->renderSystem() : nullptr; },
                [this](FastOri* o) {
                    if (viewer_ != nullptr)
                        viewer_->viewOrientation(o);
                });
            viewer_->setDummyDiraManager(dummyView_.get());
            if (worldView_ != nullptr)
                worldView_->setDummyView(dummyView_.get());
        }
    }
    void releaseDummyView()
    {
        if (dummyView_ == nullptr)
            return;
        if (worldView_ != nullptr)
            worldView_->setDummyView(nullptr);
        if (viewer_ != nullptr)
            viewer_->setDummyDiraManager(nullptr);
        dummyView_.reset();
    }
    void releaseDummies()
    {
        releaseDummyView();
        if (dummies_ != nullptr) {
            if (env_->variable(GetStringId(u"dummyDiraManager")) == dummies_->dummyDiraManager())
                env_->setVariable(GetStringId(u"dummyDiraManager"), nullptr, true);
            dummies_->setRunMode(RunModeFrozen);
            dummies_->deleteMe();
            dummies_ = nullptr;
        }
        if (aves_ != nullptr) {
            if (env_->variable(GetStringId(AveAssetManagerEnvName)) == aves_->aveAssetManager())
                env_->setVariable(GetStringId(AveAssetManagerEnvName), nullptr, true);
            aves_->setRunMode(RunModeFrozen);
            aves_->deleteMe();
            aves_ = nullptr;
        }
    }
    void releaseMovieManager()
    {
        if (movieManager_ == nullptr)
            return;
        movieManager_->setRunMode(RunModeFrozen);
        delete movieManager_;
        movieManager_ = nullptr;
        moviePobs_.reset();
    }
    // The sound manager over the published sample driver, on the resources.
    // Then the script sound faces over it.
    // The chat logs under the installation root's "ChatLogs" (published as "chatLogManager"), the
    // profanity filter over the resources and the user's files, and the sounds the server asks to
    // play with its system messages.
    void startConversationServices()
    {
        if (chatLogs_ == nullptr) {
            chatLogs_ = NewChatLogManager();
            env_->setVariable(GetStringId(u"chatLogManager"), chatLogs_->chatLogFactory(), true);
            const std::u16string folder = std::u16string(ZamtaRootPath()) + u"/ChatLogs";
            chatLogs_->setDirectory(folder.c_str());
            chatLogs_->setEventQueue(eventQueue_);
            chatLogs_->setEnvironment(env_);
            chatLogs_->setRunMode(RunModeOperating);
        }
        if (profanityFilter_ == nullptr) {
            profanityFilter_ = NewProfanityFilter();
            profanityFilter_->setEnvironment(env_);
            profanityFilter_->setSystemFileSystem(resourceFs_);
            profanityFilter_->setUserDataFileSystem(localFs_[2] != nullptr ? localFs_[2]->tfsFileSystem() : nullptr);
            profanityFilter_->setSystemDictionaryName(ProfanityFilterSystemDictionaryName);
            profanityFilter_->setUserDictionaryName(ProfanityFilterUserDictionaryName);
            profanityFilter_->setReplacementCharacter(u'*');
            profanityFilter_->start();
        }
        if (sysMesgSounds_ == nullptr) {
            sysMesgSounds_ = NewSysMesgSoundManager1();
            sysMesgSounds_->setEnvironment(env_);
            sysMesgSounds_->setRunMode(RunModeOperating);
        }
        if (sysMesgProcessor_ == nullptr) {
            sysMesgProcessor_ = NewSysMesgStandardProcessor1();
            sysMesgProcessor_->setEnvironment(env_);
            sysMesgProcessor_->setSysMesgReplySender(sysMesgManager_ != nullptr ? sysMesgManager_->asSysMesgReplySender()
                                                                                 : nullptr);
            sysMesgProcessor_->setRunMode(RunModeOperating);
            env_->setVariable(StringId(SysMesgHandlerVariableName), sysMesgProcessor_->asSysMesgHandler(), true);
            if (sysMesgManager_ != nullptr)
                sysMesgManager_->setSysMesgHandler(sysMesgProcessor_->asSysMesgHandler());
            if (sysMesgSender_ != nullptr)
                sysMesgSender_->setSysMesgHandler(sysMesgProcessor_->asSysMesgHandler());
        }
    }
    // The call manager and its record transport on the channel, wired to each other, with the
    // Flash conversation windows.
    void startCalls()
    {
        if (callManager_ != nullptr)
            return;
        callManager_ = NewCallManager1();
        callManager_->setEnvironment(env_);
        callManager_->setAvatarDirectory(GetAvatarDirectory(env_));
        callManager_->setSysMesgSender(GetSysMesgSender(env_));
        callFilter_ = profanityFilter_ != nullptr ? profanityFilter_->filterInterface() : nullptr;
        callManager_->setProfanityFilter(callFilter_);
        callManager_->setDisplayMaker(NewCommUiFlashDisplay);
        // Its IM windows' default places, from the screen's width.
        callManager_->setPlacementRegistry(browserWindows_ != nullptr ? browserWindows_->placementRegistry() : nullptr);
        callManager_->setScreen(uiManager_);
        if (etp_ != nullptr) {
            callTransport_ = NewCallMessageTransportManager();
            callTransport_->setEtpServiceManager(etp_->etpServiceManager());
            callTransport_->setCallMessageReceiver(callManager_->callMessageReceiver());
            callTransport_->setConnectionNotify(callManager_->connectionListener());
            callManager_->setCallMessageTransmitter(callTransport_->transmitter());
        }
        callManager_->setRunMode(RunModeOperating);
        if (callTransport_ != nullptr)
            callTransport_->setRunMode(RunModeOperating);
        SetCallManager(env_, callManager_->callManager());
    }
    void releaseCalls()
    {
        if (callManager_ == nullptr)
            return;
        if (GetCallManager(env_) == callManager_->callManager())
            SetCallManager(env_, nullptr);
        // The manager leaves its conversations while the transport still carries records.
        callManager_->setRunMode(RunModeFrozen);
        if (callTransport_ != nullptr) {
            callTransport_->setRunMode(RunModeFrozen);
            callTransport_->deleteMe();
            callTransport_ = nullptr;
        }
        callManager_->deleteMe();
        callManager_ = nullptr;
        if (callFilter_ != nullptr)
            callFilter_->release();
        callFilter_ = nullptr;
    }
    void startBrowserWindows()
    {
        if (browserWindows_ != nullptr)
            return;
        if (ClientBrowserWindowsMaker make = GetClientBrowserWindowsMaker())
            browserWindows_ = make(env_);
    }
    void releaseBrowserWindows()
    {
        if (browserWindows_ == nullptr)
            return;
        browserWindows_->stop();
        browserWindows_ = nullptr;
    }
    void releaseConversationServices()
    {
        if (sysMesgProcessor_ != nullptr) {
            if (sysMesgManager_ != nullptr)
                sysMesgManager_->setSysMesgHandler(nullptr);
            if (sysMesgSender_ != nullptr)
                sysMesgSender_->setSysMesgHandler(nullptr);
            if (env_->variable(StringId(SysMesgHandlerVariableName)) == sysMesgProcessor_->asSysMesgHandler())
                env_->setVariable(StringId(SysMesgHandlerVariableName), nullptr, true);
            sysMesgProcessor_->setRunMode(RunModeFrozen);
            sysMesgProcessor_->deleteMe();
            sysMesgProcessor_ = nullptr;
        }
        releaseCalls();
        if (sysMesgSounds_ != nullptr) {
            sysMesgSounds_->setRunMode(RunModeFrozen);
            sysMesgSounds_->deleteMe();
            sysMesgSounds_ = nullptr;
        }
        if (profanityFilter_ != nullptr) {
            profanityFilter_->deleteMe();
            profanityFilter_ = nullptr;
        }
        if (chatLogs_ != nullptr) {
            if (env_->variable(GetStringId(u"chatLogManager")) == chatLogs_->chatLogFactory())
                env_->setVariable(GetStringId(u"chatLogManager"), nullptr, true);
            chatLogs_->setRunMode(RunModeFrozen);
            chatLogs_->deleteMe();
            chatLogs_ = nullptr;
        }
    }
    // The swirls and sounds of arrivals and departures by teleport, after the sound manager and
    // the viewer; the avatars find them under "teleportEffectsManager".
    void startTeleportEffects()
    {
        if (teleportEffects_ != nullptr)
            return;
        teleportEffects_ = NewTeleportEffectsManager();
        teleportEffects_->setEnvironment(env_);
        teleportEffects_->setName(u"ClientApp.TEM");
        env_->setVariable(StringId(TeleportEffectsEnvName), teleportEffects_->teleportEffects());
        teleportEffects_->setRunMode(RunModeOperating);
    }
    void releaseTeleportEffects()
    {
        if (teleportEffects_ == nullptr)
            return;
        if (env_->variable(StringId(TeleportEffectsEnvName)) == teleportEffects_->teleportEffects())
            env_->setVariable(StringId(TeleportEffectsEnvName), nullptr);
        teleportEffects_->setRunMode(RunModeFrozen);
        teleportEffects_->deleteMe();
        teleportEffects_ = nullptr;
    }
    void startSoundManager()
    {
        if (soundManager_ == nullptr)
            soundManager_ = NewSoundManager3(GetSoundSampleDriver(env_), eventQueue_, resourceFs_, env_);
        if (soundAssets_ == nullptr)
            soundAssets_ = MakeAndPutSoundAssetManager2Adaptor(soundManager_->soundManager3(), nullptr, env_, env_);
    }
    void releaseSoundManager()
    {
        ReleaseSoundAssetManager2Adaptor(soundAssets_, env_);
        soundAssets_ = nullptr;
        if (soundManager_ == nullptr)
            return;
        if (GetSoundManager3(env_) == soundManager_->soundManager3())
            SetSoundManager3(env_, nullptr);
        soundManager_->setRunMode(RunModeFrozen);
        soundManager_->deleteMe();
        soundManager_ = nullptr;
    }
    // The listener is where the camera looks from: the sound manager, both MIDI drivers, the
    // sample driver (standing still), the 3-D sounds' microphone and the movies hear from there.
    void moveSoundListener()
    {
        if (viewer_ == nullptr)
            return;
        Triple position;
        FastOri orientation;
        viewer_->viewPosition(&position);
        viewer_->viewOrientation(&orientation);
        if (soundManager_ != nullptr)
            soundManager_->setListenerPosition(position);
        for (PixSoundMidiDriver* midi : {GetDlsSoundMidiDriver(env_), GetGmSoundMidiDriver(env_)}) {
            if (midi == nullptr)
                continue;
            midi->setListenerPosition(position);
            midi->setListenerOrientation(orientation);
        }
        if (PixSoundSampleDriver* samples = GetSoundSampleDriver(env_)) {
            samples->setListenerPosition(position);
            samples->setListenerVelocity(Triple(0, 0, 0));
            samples->setListenerOrientation(orientation);
        }
        if (soundAssets_ != nullptr)
            soundAssets_->setMic3dPosition(SoundMicIdNull, position, Triple(0, 0, 0), orientation);
        if (movieManager_ != nullptr)
            movieManager_->setAvatarPosition(position, orientation);
    }
    // The sound manager and the drivers take their step.
    void stepSound()
    {
        if (soundManager_ != nullptr)
            soundManager_->step();
        if (PixSoundSampleDriver* samples = GetSoundSampleDriver(env_))
            samples->step();
        if (PixSoundMidiDriver* gm = GetGmSoundMidiDriver(env_))
            gm->step();
        if (PixSoundMidiDriver* dls = GetDlsSoundMidiDriver(env_))
            dls->step();
    }
    void releaseUserHost()
    {
        if (uhost_ == nullptr)
            return;
        // The pilot's avatar goes with the host's objects.
        if (labelPilot_ != nullptr)
            labelPilot_->follow(nullptr, 0);
        if (scriptPilot_ != nullptr)
            scriptPilot_->follow(nullptr, 0);
        if (pilot_ != nullptr)
            pilot_->follow(nullptr, 0, 0);
        env_->setVariable(GetStringId(u"hostMan"), nullptr);
        env_->setVariable(DiraManEnvName, nullptr);
        if (env_->variable(DoidDiraMapEnvName) == static_cast<void*>(uhost_->hostMan()->doidDiraMap()))
            env_->setVariable(DoidDiraMapEnvName, nullptr);
        uhost_->sectorConnector()->setIncomingSink(nullptr);
        if (zoneMan_ != nullptr)
            zoneMan_->setNextVisItemSink(nullptr);
        if (hostPages_ != nullptr)
            hostPages_->setHost(nullptr);
        // The uudob manager stops with the host; the service host, which names its pages, frees it.
        if (uuDobMan_ != nullptr) {
            uhost_->hostMan()->setUuDobManager(nullptr);
            uhost_->hostMan()->setUuDaspStore(nullptr);
            uuDobMan_->setRunMode(RunModeReboot);
        }
        uhost_->setRunMode(RunModeFrozen);
        uhost_->hostMan()->setWorld(nullptr);
        if (world_ != nullptr && world_->remoteClock() == static_cast<PixRemoteClock*>(uhost_->hostMan()))
            world_->setRemoteClock(nullptr);
        delete uhost_;
        uhost_ = nullptr;
        if (worldHostFace_ != nullptr)
            DeleteWorldHostFace(worldHostFace_);
        worldHostFace_ = nullptr;
        if (skillsCache_ != nullptr) {
            env_->setVariable(GetStringId(u"skillsCacheEnvName"), nullptr);
            SetSkillsManager(env_, nullptr);
            skillsCache_->deleteMe();
        }
        skillsCache_ = nullptr;
    }

    void releaseLoginGui()
    {
        if (loginGui_ == nullptr)
            return;
        SetClientLoginManager(env_, nullptr);
        loginGui_->setRunMode(RunModeFrozen);
        loginGui_->deleteMe();
        loginGui_ = nullptr;
    }

    void registerLocalService(const WChar* name, PixAvManSessionFactory* factory, bool administrative)
    {
        if (avMan_ == nullptr || factory == nullptr)
            return;
        avMan_->setAvManSessionFactory(name, factory);
        avMan_->setAllowDoidNull(name, false);
        avMan_->setDoidRootOnly(name, true);
        if (administrative)
            avMan_->setLocalOnly(name, true);
        localServices_.push_back(name);
    }

    // The login manager is always made here; the login GUI's quick link comes with the client
    // window.
    void attemptAutoLogin()
    {
        if (loginBrowser_ != nullptr && loginDoid_ == 0 && autoLoginDoid_ != 0) {
            loginBrowser_->navigateToLogin(configurer_->loginPageUrl(), autoLoginName_, autoLoginDoid_,
                                           autoLoginPassword_);
            autoLoginDoid_ = 0;
        } else {
            ZLOG(sLog, 4, u"ClientApp::attemptAutoLogin failed to login %llu\n",
                 static_cast<unsigned long long>(autoLoginDoid_));
        }
        SecretWipeText();
    }

    // The client window with its managers, when the application has a UI manager and a module
    // registered the window's maker; the machine information takes the viewport's size from it.
    // The in-world chat manager with its balloons: records go over the chat transport when a
    // channel manager exists, else they are only echoed locally.
    // The name tags, published and drawn by the viewer; they follow the chat manager's tracker
    // once it exists.
    void startLabels()
    {
        labels_ = new LabelManager1(nullptr, GetAvatarDirectory(env_),
                                    static_cast<PixZoneMan*>(env_->variable(StringId(ZoneManEnvName))));
        labels_->setEnvironment(env_);
        labels_->start();
        labelPilot_ =
            std::make_unique<LabelPilotFromHost>(labels_, avCust_ != nullptr ? avCust_->avCustInterfaces() : nullptr);
        followLabelPilot();
        SetLabelManager(env_, labels_);
        viewer_->setLabelManager(labels_);
    }
    // The pilot mapping follows the logged-in pilot's avatar on the user host.
    void followPilot()
    {
        if (pilot_ == nullptr) {
            ClientPilotServices services;
            if (viewer_ != nullptr && viewer_->cameraManager() != nullptr)
                services.cameraAdvisors = viewer_->cameraManager()->advisorManager();
            services.world = world_;
            services.chat = accManager_;
            services.uiDistributor = uiDistributor_;
            pilot_ = std::make_unique<ClientPilot>(services);
        }
        if (uhost_ != nullptr)
            pilot_->follow(uhost_->hostMan()->doidDiraMap(), loginDoid_, uhost_->hostMan()->ownHostAddress());
        else
            pilot_->follow(nullptr, 0, 0);
    }
    // The name tags follow the logged-in pilot's avatar on the user host.
    void followLabelPilot()
    {
        if (labelPilot_ != nullptr)
            labelPilot_->follow(uhost_ != nullptr ? uhost_->hostMan()->doidDiraMap() : nullptr, loginDoid_);
    }
    void stopLabels()
    {
        if (labels_ == nullptr)
            return;
        if (viewer_ != nullptr)
            viewer_->setLabelManager(nullptr);
        SetLabelManager(env_, nullptr);
        labelPilot_.reset();
        labels_->stop();
        delete labels_;
        labels_ = nullptr;
    }
    void startChat()
    {
        SetAccChatBalloonsFactory(AccChatBalloonsFactory());
        accManager_ = NewAccManager();
        // The chat history of the pilot's chat group, in a conversation window.
        env_->setVariable(StringId(AccChatWindowFactoryEnvName), chatHistoryWindows_.factory(), true);
        env_->setVariable(AccManagerEnvName, accManager_->accManager(), true);
        env_->setVariable(AccMessageSenderEnvName, accManager_->accMessageSender(), true);
        accManager_->setEnvironment(env_);
        accManager_->setFileSystem(mainFs_);
        accManager_->setMessageTransport(accTransport_ != nullptr ? accTransport_->configuration() : nullptr);
        accManager_->setClientScreen(screen_);
        if (profanityFilter_ != nullptr)
            accManager_->setProfanityFilter(NewAccFilterOverProfanityFilter(profanityFilter_->filterInterface()));
        accManager_->setRunMode(RunModeOperating);
        if (labels_ != nullptr)
            labels_->setAvatarTracker(static_cast<PixAccAvatarTracker*>(env_->variable(StringId(AccAvatarTrackerEnvName))));
        startProfileMatches();
    }
    // Profile matches with the avatars the chat manager's tracker reports, over the channel.
    void startProfileMatches()
    {
        profiles_ = NewProfilesClientManager();
        profiles_->setAvatarTracker(static_cast<PixAccAvatarTracker*>(env_->variable(StringId(AccAvatarTrackerEnvName))));
        if (etp_ != nullptr) {
            profiles_->setEtpConnectionManager(etp_->etpConnectionManager());
            profiles_->setEtpServiceManager(etp_->etpServiceManager());
        }
        profiles_->setEventQueue(eventQueue_);
        profiles_->setEnvironment(env_);
        env_->setVariable(ProfilesClientManagerEnvName, profiles_->profilesRelations(), true);
        profiles_->setRunMode(RunModeOperating);
        profiles_->profilesRelations()->setPilotDoid(loginDoid_);
        startAvAnnot();
    }
    // The pilot's notes on other avatars over the object properties, flagged on the avatars the
    // chat manager's tracker reports; published as "avAnnotClient".
    void startAvAnnot()
    {
        avAnnot_ = NewAvAnnotClient();
        avAnnot_->setAvatarTracker(static_cast<PixAccAvatarTracker*>(env_->variable(StringId(AccAvatarTrackerEnvName))));
        avAnnot_->setEnvironment(env_);
        avAnnot_->setEventQueue(eventQueue_);
        avAnnot_->setOidpropManager(GetOidpropManager(env_));
        avAnnot_->setUrlGenerator(urlGenerator_ != nullptr ? urlGenerator_->urlGenerate() : nullptr);
        avAnnot_->setWindowSpawner(
            static_cast<PixOutZamtaWindowSpawner*>(env_->variable(StringId(OutZamtaWindowSpawnerEnvName))));
        avAnnot_->setTransitionManager(
            static_cast<PixOutZamtaTransitionManager*>(env_->variable(StringId(OutZamtaTransitionManagerEnvName))));
        if (labels_ != nullptr) {
            annotationFlags_ = std::make_unique<AnnotationFlagsOnLabels>(labels_);
            avAnnot_->setAvAnnotListener(annotationFlags_.get());
        }
        avAnnot_->setRunMode(RunModeOperating);
        SetAvAnnotClient(env_, avAnnot_->avAnnotClient());
        avAnnot_->setPilotDoid(loginDoid_);
    }
    void stopChat()
    {
        if (labels_ != nullptr)
            labels_->setAvatarTracker(nullptr);
        if (avAnnot_ != nullptr) {
            SetAvAnnotClient(env_, nullptr);
            avAnnot_->deleteMe();
            avAnnot_ = nullptr;
            annotationFlags_.reset();
        }
        if (profiles_ != nullptr) {
            profiles_->setRunMode(RunModeFrozen);
            env_->setVariable(ProfilesClientManagerEnvName, nullptr, true);
            profiles_->deleteMe();
            profiles_ = nullptr;
        }
        if (accManager_ == nullptr)
            return;
        accManager_->setRunMode(RunModeFrozen);
        env_->setVariable(AccMessageSenderEnvName, nullptr, true);
        env_->setVariable(AccManagerEnvName, nullptr, true);
        accManager_->deleteMe();
        accManager_ = nullptr;
        env_->setVariable(StringId(AccChatWindowFactoryEnvName), nullptr, true);
    }

    void startClientScreen()
    {
        ClientScreenSubsystemMaker make = GetClientScreenSubsystemMaker();
        if (uiManager_ == nullptr || make == nullptr)
            return;
        ClientScreenSubsystemServices services;
        services.uiManager = uiManager_;
        services.eventQueue = eventQueue_;
        services.localSettings = &localSettings_;
        services.startupScreenMode = configurer_->startupScreenMode();
        services.frameHidden = configurer_->screenFlag();
        services.rateTracker = tracker_;
        // The viewer draws in the viewport once its render system is up.
        if (viewer_ != nullptr) {
            worldView_ = std::make_unique<ClientWorldView>(env_, viewer_, &clientTextures_);
            worldView_->setDummyView(dummyView_.get());
            services.worldDrawing = worldView_.get();
        }
        services.objectServices = objectServices_;
        services.windowFocus = &voiceFocus_;
        // The viewport's UI distributor takes what the screen's stages leave; the pilot's avatar
        // takes its keyboard.
        uiDistributor_ = NewUiDistributor();
        uiDistributor_->setRunMode(RunModeOperating);
        services.defaultUiEventSink = uiDistributor_->uiEventSink();
        // The viewer's debugging keys are bound in it.
        if (viewer_ != nullptr)
            viewer_->setUiDistributor(uiDistributor_);
        // The in-world chat takes the keys first (the chat manager comes after the window).
        chatKeys_.manager = &accManager_;
        services.chatInput = &chatKeys_;
        screen_ = make(env_, services);
        if (screen_ == nullptr)
            return;
        s32 width = 0, height = 0, depth = 0;
        screen_->screenSize(&width, &height, &depth);
        if (browserWindows_ != nullptr) {
            browserWindows_->setViewportSize(width, height);
            // The browser windows open beside the client window or inside its view.
            browserWindows_->setClientWindow(uiManager_, eventQueue_, GetViewportWindow(env_));
        }
        if (healthHelper_ != nullptr && healthHelper_->infoGatherer() != nullptr)
            healthHelper_->infoGatherer()->setScreen(width, height, depth);
    }

    void makeLoginBrowser(bool show)
    {
        const WChar* url = configurer_->loginPageUrl();
        if (url == nullptr)
            return;
        loginBrowser_ = NewClientLoginBrowser();
        loginBrowser_->setWindowMaker(nullptr);
        loginBrowser_->setLoginPageUrl(url);
        loginBrowser_->setEventQueue(eventQueue_);
        loginBrowser_->setRunMode(RunModeOperating);
        if (show)
            loginBrowser_->showClientLoginBrowser(true);
    }

    void releaseLoginBrowser()
    {
        if (loginBrowser_ == nullptr)
            return;
        loginBrowser_->setRunMode(RunModeFrozen);
        loginBrowser_->deleteMe();
        loginBrowser_ = nullptr;
    }

    bool urlGeneratorReady() { return urlGenerator_ != nullptr && urlGenerator_->isConfigured(); }

    // With a login the veil covers the view until the viewer reports the world ready, for 60
    // seconds at most, with the generated teleport and hints pages once the URL generator is
    // ready, else the darkening alone while the main step retries; without a login it is lifted.
    void makeBestVeilPossible(u64 loginDoid)
    {
        veil_ = VeilChoice();
        if (loginDoid == 0) {
            loginVeil_.hide();
            return;
        }
        veil_.shown = true;
        if (urlGeneratorReady()) {
            ZLOG(sLog, 4, u"ClientApp::makeBestVeilPossible - GenerateGenericUrl is ready, using Flash Piece\n");
            PixUrlGenerate* urls = urlGenerator_->urlGenerate();
            StringId teleport, hints;
            if (urls->getUrl(&teleport, u"AvatarTeleportUrl") == Ok)
                veil_.teleportUrl = teleport.chars();
            if (urls->getUrl(&hints, u"AvatarHintsUrl") == Ok)
                veil_.hintsUrl = hints.chars();
        } else {
            ZLOG(sLog, 4, u"ClientApp::makeBestVeilPossible - GenerateGenericUrl is NOT ready, using NO Flash Piece\n");
            veil_.title = name_.text();
            veil_.pending = true;
        }
        loginVeil_.show(GetGuiManVeilManager(env_), veil_);
    }

    // The local file systems on the event queue: ".", the root path, the user data and the
    // resources ("." with a "Resources" folder here, else "../..").
    // The file service over the resource files and the user-data folder, on the local service
    // host; its files never expire. Forwarding to other hosts comes with the HTTP file system.
    void makeFileServ()
    {
        fileServ_ = NewFileServ();
        Name label;
        label.sprintf(u"%s.fileServ", name_.text());
        fileServ_->setName(label.text());
        fileServ_->setLocalTfs(resourceFs_);
        fileServ_->setUserTfs(localFs_[2] != nullptr ? localFs_[2]->tfsFileSystem() : nullptr);
        fileServ_->setCacheTimeout(-1.0);
        fileServ_->setAvMan(avMan_);
        fileServ_->setEventQueue(eventQueue_);
    }

    void makeLocalFileSystems()
    {
        std::error_code error;
        const bool resourcesHere = std::filesystem::is_directory("Resources", error);
        const WChar* roots[4] = {u".", ZamtaRootPath(), PlatformDefaultLocalUserDataRootPath(),
                                 resourcesHere ? u"." : u"../.."};
        for (int i = 0; i < 4; ++i) {
            localFs_[i] = NewWin32AsyncLocalTfs();
            localFs_[i]->tfsFileSystem()->setEventQueue(eventQueue_);
            localFs_[i]->tfsFileSystem()->setRoot(roots[i]);
        }
        SetLocalUserDataFileSystem(env_, localFs_[2]->tfsFileSystem());
        resourceFs_ = localFs_[3]->tfsFileSystem();
    }

    void wireDownloadFileSystems()
    {
        const s64 bandwidth = ProcessEnvInteger("TOTAL_BANDWIDTH", DefaultTotalBandwidth);
        const s64 maxDownloads = ProcessEnvInteger("MAX_DOWNLOADS", DefaultMaxDownloads);
        // Content kept locally comes from the installation root, never over HTTP; fetches over
        // HTTP report their rate through the fact sender.
        PiTfsFileSystem* remote = configurer_->contentIsLocal() ? localFs_[1]->tfsFileSystem() : httpFileSystem();
        WireDownloadAndCachingTfs(downloadFs_, cachingFs_, env_, eventQueue_, resourceFs_, remote,
                                  static_cast<int>(maxDownloads), static_cast<int>(bandwidth));
        env_->setIntegerVariable(Names().debugCachingTfs, 0);
        if (!configurer_->contentIsLocal()) {
            rateControl_ = NewFactTfsRateControl();
            rateControl_->setFactSender(factSender_->factSender());
            downloadFs_->setRateControl(rateControl_->rateControl());
        }
        mainFs_ = cachingFs_->tfsFileSystem();
        // The system's resource file system, for the services that find it in the environment.
        env_->setVariable(FileSystemAvManEnvName, mainFs_);
        env_->setVariable(FileSystemResourcesEnvName, mainFs_);
    }
    PiInetStack* netStack() { return tunnelStack_ != nullptr ? tunnelStack_->inetStack() : inetStack_; }
    void makeNameResolvers()
    {
        const ClientDnsServer* dns = configurer_->dnsServer();
        if (dns == nullptr) {
            ZLOG(sLog, 4, u" no host address provided for DNS server, no client DNS resolver created.\n");
            return;
        }
        dnsResolver_ = NewUdpDnsResolver();
        dnsResolver_->setInetStack(netStack());
        dnsResolver_->setEventQueue(eventQueue_);
        dnsResolver_->setServerHostAddr(dns->hostAddr);
        dnsResolver_->setRunMode(RunModeOperating);
        tnsResolver_ = NewTnsResolver1();
        tnsResolver_->setDnsResolver(dnsResolver_->dnsResolver());
        tnsResolver_->setRunMode(RunModeOperating);
        tnsHttpResolver_ = NewTnsHttpResolver(tnsResolver_->tnsResolver(), dnsResolver_->dnsResolver());
    }
    void freeNameResolvers()
    {
        if (httpClientFactory_ != nullptr) {
            httpClientFactory_->setDnsResolver(nullptr);
            httpClientFactory_->setTnsResolver(nullptr);
        }
        if (tnsHttpResolver_ != nullptr)
            tnsHttpResolver_->deleteMe();
        tnsHttpResolver_ = nullptr;
        if (tnsResolver_ != nullptr) {
            tnsResolver_->setRunMode(RunModeFrozen);
            tnsResolver_->deleteMe();
        }
        tnsResolver_ = nullptr;
        if (dnsResolver_ != nullptr) {
            dnsResolver_->setRunMode(RunModeFrozen);
            dnsResolver_->deleteMe();
        }
        dnsResolver_ = nullptr;
    }
    // The HTTP client factory, TLS manager, fact senders and authentication clock, after the
    // file systems that use them.
    void freeNetworkClients()
    {
        if (bandwidthManager_ != nullptr)
            bandwidthManager_->deleteMe();
        bandwidthManager_ = nullptr;
        if (rateControl_ != nullptr)
            rateControl_->deleteMe();
        rateControl_ = nullptr;
        if (dataWarehouseFactSender_ != nullptr) {
            SetDataWarehouseFactSender(env_, nullptr);
            dataWarehouseFactSender_->setRunMode(RunModeFrozen);
            dataWarehouseFactSender_->deleteMe();
        }
        dataWarehouseFactSender_ = nullptr;
        if (factSender_ != nullptr) {
            env_->setVariable(Names().factSenderExplicit, nullptr);
            factSender_->setRunMode(RunModeFrozen);
            factSender_->deleteMe();
        }
        factSender_ = nullptr;
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setAvMan(nullptr);
        // The HTTP client factory, the TLS manager and the authentication clock outlive the stop:
        // a request started while stopping (the logout) still goes out. The login manager's
        // keys went with it. The next start or the application's end releases them.
        if (httpClientFactory_ != nullptr) {
            env_->setVariable(Names().httpClientFactory, nullptr);
            httpClientFactory_->setSessionKeyDirectory(nullptr);
        }
        if (authClock_ != nullptr)
            env_->setVariable(Names().authTimeClock, nullptr);
    }
    // A request still running keeps the HTTP client factory, which then no longer reaches the TLS
    // manager and the authentication clock freed here: a late connection fails, a late answer
    // moves no clock.
    void releaseNetworkClients()
    {
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setHttpClientFactory(nullptr);
        if (httpClientFactory_ != nullptr) {
            httpClientFactory_->setSslManager(nullptr);
            httpClientFactory_->setAuthClock(nullptr);
            httpClientFactory_->setRunMode(RunModeFrozen);
            httpClientFactory_->deleteMe();
        }
        httpClientFactory_ = nullptr;
        if (sslManager_ != nullptr) {
            sslManager_->setRunMode(RunModeFrozen);
            sslManager_->deleteMe();
        }
        sslManager_ = nullptr;
        if (authClock_ != nullptr) {
            authClock_->deleteMe();
        }
        authClock_ = nullptr;
    }
    PiTfsFileSystem* httpFileSystem()
    {
        if (httpFsOverride_ != nullptr)
            return httpFsOverride_;
        return httpFs_ != nullptr ? httpFs_->tfsFileSystem() : nullptr;
    }
    void wireCacheRevisions()
    {
        PixTfsCacheControl* cache = cachingFs_->cacheControl();
        cache->holdCacheQueue();
        if (cacheRevisionMan_ == nullptr) {
            cache->releaseCacheQueue();
            return;
        }
        PixAppConfig* config = GetAppConfig(env_);
        ConfigureCacheRevisionManForRole(cacheRevisionMan_, config != nullptr && config->hasOption(u"U"));
        cacheRevisionMan_->setAvManClientFactory(avManClientFactory_);
        cacheRevisionMan_->setCachingFileSystem(cache, u"");
        cacheRevisionMan_->setSerialFileSystem(resourceFs_);
        cacheRevisionMan_->setEventQueue(eventQueue_);
        cacheRevisionMan_->start();
        // The manager tells no one when its first update is done: waiting for it would hold
        // every read, so the queue goes on at once.
        cache->releaseCacheQueue();
        anticipatoryFs_ = NewAnticipatoryTfs();
        anticipatoryFs_->setAvManFactory(avManClientFactory_);
        anticipatoryFs_->setStatFileSystem(resourceFs_);
        anticipatoryFs_->setCacheFileSystem(cachingFs_->tfsFileSystem());
        anticipatoryFs_->setEventQueue(eventQueue_);
        anticipatoryFs_->setEnvironment(env_);
        anticipatoryFs_->start();
    }
    void freeDownloadFileSystems()
    {
        if (cacheRevisionMan_ != nullptr)
            cacheRevisionMan_->deleteMe();
        cacheRevisionMan_ = nullptr;
        if (mainFs_ != nullptr && env_ != nullptr) {
            if (env_->variable(FileSystemAvManEnvName) == mainFs_)
                env_->setVariable(FileSystemAvManEnvName, nullptr);
            if (env_->variable(FileSystemResourcesEnvName) == mainFs_)
                env_->setVariable(FileSystemResourcesEnvName, nullptr);
        }
        mainFs_ = nullptr;
        if (cachingFs_ != nullptr)
            cachingFs_->deleteMe();
        cachingFs_ = nullptr;
        if (downloadFs_ != nullptr) {
            env_->setVariable(Names().downloadManagerCtrl, nullptr);
            downloadFs_->deleteMe();
        }
        downloadFs_ = nullptr;
        // The HTTP file system is only forgotten in the release order; it is freed here.
        delete httpFs_;
        httpFs_ = nullptr;
    }
    void freeLocalFileSystems()
    {
        if (localFs_[2] != nullptr)
            SetLocalUserDataFileSystem(env_, nullptr);
        for (PoxWin32AsyncLocalTfs*& fs : localFs_) {
            if (fs != nullptr)
                fs->deleteMe();
            fs = nullptr;
        }
        resourceFs_ = nullptr;
    }

    // A static-text service reads its file through a synchronous source over the installation's
    // files, serves its rows as a local service and loads them now.
    void loadStaticTexts(PixStaticDataServiceFactory* service, PoxXmlSourceFileSynchronous*& source,
                         const WChar* fileName, const WChar* serviceName)
    {
        if (service == nullptr)
            return;
        if (source == nullptr)
            source = NewXmlSourceFileSynchronous();
        service->setXmlSource(source->xmlSource());
        service->setXmlSourceName(fileName);
        registerLocalService(serviceName, service->staticDataSessionFactory(), true);
        service->loadStaticData();
    }

    // The OVP client on the channel feeds the database, whose manager face is published (or the
    // one a test gave); both and the database's browser are local services.
    void wireObjectProperties()
    {
        if (etp_ != nullptr) {
            ovpClient_ = NewOVPClient();
            ovpClient_->setName(u"ClientApp.ovpClient");
            ovpClient_->setEtpServiceManager(etp_->etpServiceManager());
            ovpClient_->setEtpConnectionManager(etp_->etpConnectionManager());
            ovpClient_->setSingleChannel(true);
            ovpClient_->setEventQueue(eventQueue_);
            registerLocalService(u"ovpClient", ovpClient_->asAvManSessionFactory(), true);
        }
        if (avMan_ == nullptr)
            return;
        oidpropDb_ = NewOidpropDb();
        oidpropDb_->setName(u"ClientApp.oidpropDbRemote");
        oidpropDb_->setEventQueue(eventQueue_);
        oidpropDb_->setFiberTaskFactory(taskServices_.poolScheduler());
        oidpropDb_->setCausalityFactory(causalityFactory_);
        oidpropDb_->setAvManClientFactory(avManClientFactory_);
        registerLocalService(u"oidpropDbRemote", oidpropDb_->asAvManSessionFactory(), true);
        oidpropBrowser_ = NewOidpropBrowserService();
        oidpropBrowser_->setOidpropManager(oidpropDb_->asOidpropManager());
        registerLocalService(u"oidpropBrowser", oidpropBrowser_->asAvManSessionFactory(), true);
        if (ovpClient_ != nullptr) {
            ovpClient_->setOidpropSink(oidpropDb_->asOidpropSink());
            oidpropDb_->setOidpropSource(ovpClient_->asOidpropSource());
        }
        SetOidpropManager(env_, oidpropOverride_ != nullptr ? oidpropOverride_ : oidpropDb_->asOidpropManager());
    }
    // After the local service host and the property's users.
    void releaseObjectProperties()
    {
        if (oidpropDb_ != nullptr || oidpropOverride_ != nullptr)
            SetOidpropManager(env_, nullptr);
        if (oidpropBrowser_ != nullptr)
            oidpropBrowser_->deleteMe();
        oidpropBrowser_ = nullptr;
        if (ovpClient_ != nullptr) {
            ovpClient_->setRunMode(RunModeFrozen);
            ovpClient_->deleteMe();
        }
        ovpClient_ = nullptr;
        if (oidpropDb_ != nullptr) {
            oidpropDb_->setRunMode(RunModeFrozen);
            oidpropDb_->deleteMe();
        }
        oidpropDb_ = nullptr;
    }

    // "inventoryManager" serves the pilot's possessions; the organizer and the ePob manager are
    // published.
    void wireInventory()
    {
        ZLOG(sLog, 4, u"Configuring InventoryManager xyzzy");
        inventory_->setEventQueue(eventQueue_);
        inventory_->setAvManClientFactory(avManClientFactory_);
        inventory_->setOidpropManager(GetOidpropManager(env_));
        inventory_->setSysMesgSender(GetSysMesgSender(env_));
        inventory_->setRunMode(RunModeOperating);
        registerLocalService(u"inventoryManager", inventory_->avManSessionFactory(), true);
        // The Organizer window makes its own platform window.
        if (uiManager_ != nullptr)
            env_->setVariable(Win32UiManagerEnvName(), uiManager_);
        organizer_->setEnvironment(env_);
        organizer_->setRunMode(RunModeOperating);
        SetOrganizer(env_, organizer_->organizerFace());
        // The places manager is published by now: the translators find it.
        organizer_->enableTranslators();
        epob_->setEnvironment(env_);
        epob_->setEventQueue(eventQueue_);
        epob_->setRunMode(RunModeOperating);
        SetEpobManager(env_, epob_->pixEpobManager());
    }
    // The organizer and the ePob manager in the release order; the inventory manager after them.
    void startForceFeedback()
    {
        env_->setVariable(Names().forceFeedbackManager, forceFeedback_);
        if (forceFeedback_ == nullptr)
            return;
        if (PixWin32ForceFeedbackDriver* driver = GetWin32ImmersionFFDriver())
            forceFeedback_->setDriver(driver->forceFeedbackDriver());
        forceFeedback_->setRunMode(RunModeOperating);
    }
    // The manager forgets the driver as it goes; the driver stays with the process.
    void releaseForceFeedback()
    {
        if (forceFeedback_ == nullptr)
            return;
        env_->setVariable(Names().forceFeedbackManager, nullptr);
        forceFeedback_->deleteMe();
        forceFeedback_ = nullptr;
    }

    void releaseInventory()
    {
        if (organizer_ != nullptr) {
            SetOrganizer(env_, nullptr);
            organizer_->setRunMode(RunModeFrozen);
            organizer_->deleteMe();
            organizer_ = nullptr;
            env_->setVariable(Win32UiManagerEnvName(), nullptr);
        }
        if (epob_ != nullptr) {
            SetEpobManager(env_, nullptr);
            epob_->setRunMode(RunModeFrozen);
            epob_->deleteMe();
            epob_ = nullptr;
        }
        if (inventory_ != nullptr) {
            inventory_->setRunMode(RunModeFrozen);
            inventory_->deleteMe();
            inventory_ = nullptr;
        }
    }

    // Shared animations read below the resources, their poses within the default budget.
    void startAnimationAssets()
    {
        animationAssets_ = NewAnimationAssetManager();
        animationAssets_->setEnvironment(env_);
        animationAssets_->setFileSystem(resourceFs_);
        animationAssets_->setEventQueue(eventQueue_);
        animationAssets_->setMemoryBudget(AnimationMemoryBudgetDefault);
        animationAssets_->setLoadPoses(true);
        animationAssets_->setRunMode(RunModeOperating);
        SetAnimationAssetManager(animationAssets_->userInterface(), env_);
    }
    void stopAnimationAssets()
    {
        if (animationAssets_ == nullptr)
            return;
        SetAnimationAssetManager(nullptr, env_);
        animationAssets_->setRunMode(RunModeFrozen);
        animationAssets_->deleteMe();
        animationAssets_ = nullptr;
    }

    // Emotion files loaded once, the emotion engine that makes the avatars' instances, and the
    // chat emoticon tables.
    void startEmotionAssets()
    {
        emotionAssets_ = NewEmotionAssetManager();
        emotionAssets_->setEnvironment(env_);
        emotionAssets_->setRunMode(RunModeOperating);
        env_->setVariable(EmotionAssetManagerEnvName(), emotionAssets_->emotionAssetManager(), true);
        emotionEngine_ = NewEmotionEngine();
        emotionEngine_->setEnvironment(env_);
        emotionEngine_->setMoodicloudGroupMaker(NewMoodicloudGroup);
        emotionEngine_->setRunMode(RunModeOperating);
        env_->setVariable(EmotionInstanceFactoryEnvName(), emotionEngine_->instanceFactory(), true);
        emoticonAssets_ = NewEmoticonAssetManager();
        emoticonAssets_->setEnvironment(env_);
        emoticonAssets_->setRunMode(RunModeOperating);
        env_->setVariable(EmoticonAssetManagerEnvName(), emoticonAssets_->emoticonAssetManager(), true);
    }
    void stopEmotionAssets()
    {
        if (emotionAssets_ == nullptr)
            return;
        env_->setVariable(EmoticonAssetManagerEnvName(), nullptr, true);
        env_->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
        env_->setVariable(EmotionAssetManagerEnvName(), nullptr, true);
        for (RunModeMixIn* service : {static_cast<RunModeMixIn*>(emoticonAssets_),
                                      static_cast<RunModeMixIn*>(emotionEngine_),
                                      static_cast<RunModeMixIn*>(emotionAssets_)}) {
            service->setRunMode(RunModeFrozen);
            service->deleteMe();
        }
        emoticonAssets_ = nullptr;
        emotionEngine_ = nullptr;
        emotionAssets_ = nullptr;
    }

    // Skute skins read below the resources and shared through the factory; morph, expression and
    // aggregate skin configuration files loaded once.
    void startSkinAssets()
    {
        // Its skins draw through the render system's vertex buffers once the client window has it.
        skuteFactory_ = NewImpSkuteAggregateSkinFactory(resourceFs_, nullptr, env_);
        clientTextures_.setSkinFactory(skuteFactory_);
        morphAssets_ = NewMorphAssetManager();
        morphAssets_->setEnvironment(env_);
        morphAssets_->setRunMode(RunModeOperating);
        env_->setVariable(MorphAssetManagerEnvName, morphAssets_->morphAssetManager(), true);
        expressionAssets_ = NewExpressionAssetManager();
        expressionAssets_->setEnvironment(env_);
        expressionAssets_->setRunMode(RunModeOperating);
        env_->setVariable(ExpressionAssetManagerEnvName, expressionAssets_->expressionAssetManager(), true);
        skinConfigAssets_ = NewAggregateSkinConfigAssetManager();
        env_->setVariable(AggregateSkinConfigAssetManagerEnvName, skinConfigAssets_->aggregateSkinConfigAssetManager(),
                          true);
        skinConfigAssets_->setEnvironment(env_);
        skinConfigAssets_->setMemoryBudget(SkinConfigAssetBudgetBytes);
        skinConfigAssets_->setRunMode(RunModeOperating);
        // World objects' skins are built over the services above.
        artSkins_ = new SwobArtSkuteSkinFactory(env_);
        env_->setVariable(GetStringId(SwobArtSkinFactoryEnvName), static_cast<PixSwobArtSkinFactory*>(artSkins_), true);
    }
    void stopSkinAssets()
    {
        if (skuteFactory_ == nullptr)
            return;
        clientTextures_.setSkinFactory(nullptr);
        env_->setVariable(GetStringId(SwobArtSkinFactoryEnvName), nullptr, true);
        delete artSkins_;
        artSkins_ = nullptr;
        env_->setVariable(AggregateSkinConfigAssetManagerEnvName, nullptr, true);
        env_->setVariable(ExpressionAssetManagerEnvName, nullptr, true);
        env_->setVariable(MorphAssetManagerEnvName, nullptr, true);
        env_->setVariable(SkuteAggregateSkinFactoryEnvName, nullptr, true);
        for (RunModeMixIn* service : {static_cast<RunModeMixIn*>(skinConfigAssets_),
                                      static_cast<RunModeMixIn*>(expressionAssets_),
                                      static_cast<RunModeMixIn*>(morphAssets_),
                                      static_cast<RunModeMixIn*>(skuteFactory_)}) {
            if (service->runMode() == RunModeOperating)
                service->setRunMode(RunModeFrozen);
            service->deleteMe();
        }
        skinConfigAssets_ = nullptr;
        expressionAssets_ = nullptr;
        morphAssets_ = nullptr;
        skuteFactory_ = nullptr;
    }

    // The script assets over the resource files, and this application's script engine on the
    // event queue.
    void startScripts()
    {
        scriptAssets_ = NewScriptAssetManager();
        scriptAssets_->setEnvironment(env_);
        scriptAssets_->setPoolSize(ScriptAssetPoolBytes);
        scriptAssets_->setEventQueue(eventQueue_);
        scriptAssets_->setFileSystem(resourceFs_);
        scriptAssets_->setRunMode(RunModeOperating);
        env_->setVariable(ScriptAssetManagerEnvName, scriptAssets_->myScriptAssetManager());
        DefaultScriptFactory(env_)->eventQueue = eventQueue_;
        PixScriptEngine* engine = MyFidScriptEngine(env_, StringId(u"ClientApp System Default ZevurUvazod Engine"));
        env_->setVariable(Names().scriptEngine, engine);
        scriptPilot_ = std::make_unique<ClientPilotScriptGlobals>(engine);
        followScriptPilot();
    }
    // The scripts' pilot globals follow the logged-in pilot's avatar on the user host.
    void followScriptPilot()
    {
        if (scriptPilot_ != nullptr)
            scriptPilot_->follow(uhost_ != nullptr ? uhost_->hostMan()->doidDiraMap() : nullptr, loginDoid_);
    }
    void stopScripts()
    {
        scriptPilot_.reset();
        env_->setVariable(Names().scriptEngine, nullptr);
        // The engine belongs to the domain it was made in, this application's.
        if (MyFidScriptEngineIfExists(env_) != nullptr)
            DeleteMyFidScriptEngine(env_);
        if (scriptAssets_ != nullptr) {
            env_->setVariable(ScriptAssetManagerEnvName, nullptr);
            scriptAssets_->setRunMode(RunModeFrozen);
            scriptAssets_->deleteMe();
            scriptAssets_ = nullptr;
        }
    }

    // The avatar names come from the service over the session client; the fallback answers
    // only when that directory is absent.
    void wireAvatarDirectory()
    {
        if (avatarDirectory_ == nullptr) {
            stubAvatarDirectory_ = NewStubAvatarDirectory();
            SetAvatarDirectory(env_, stubAvatarDirectory_);
            return;
        }
        avatarDirectory_->setFileSystem(mainFs_);
        avatarDirectory_->setAvManClientFactory(avManClientFactory_);
        avatarDirectory_->setEventQueue(eventQueue_);
        avatarDirectory_->setRunMode(AvatarDirectoryOperating);
        SetAvatarDirectory(env_, avatarDirectory_->avatarDirectory());
    }
    void releaseAvatarDirectory()
    {
        if (stubAvatarDirectory_ != nullptr || avatarDirectory_ != nullptr)
            SetAvatarDirectory(env_, nullptr);
        delete stubAvatarDirectory_;
        stubAvatarDirectory_ = nullptr;
        if (avatarDirectory_ != nullptr)
            avatarDirectory_->deleteMe();
        avatarDirectory_ = nullptr;
    }
    // The briefcase keeps its cache in the user-data folder and follows the channel.
    void wireBriefcase()
    {
        briefcase_->setAvManClientFactory(avManClientFactory_);
        briefcase_->setTimeClock(eventClock_);
        briefcase_->setEtpServiceManager(etp_ != nullptr ? etp_->etpServiceManager() : nullptr);
        briefcase_->setEventQueue(eventQueue_);
        briefcase_->setScheduler(taskServices_.poolScheduler());
        briefcase_->setOidpropManager(GetOidpropManager(env_));
        briefcase_->setCausalityFactory(causalityFactory_);
        briefcase_->setEnvironment(env_);
        briefcase_->setFileSystem(localFs_[2]->tfsFileSystem());
        briefcase_->setRunMode(RunModeOperating);
        SetPobBriefcase(env_, briefcase_);
    }
    void wireAvatarCustomisation()
    {
        avCust_->setGroupManager(groupManager_->groupManager());
        avCust_->setAvManClientFactory(avManClientFactory_);
        avCust_->setEventQueue(eventQueue_);
        avCust_->setEnvironment(env_);
        avCust_->setCausalityFactory(causalityFactory_);
        avCust_->setRunMode(RunModeOperating);
        env_->setVariable(Names().avCustManager, static_cast<PixAvCustManager*>(avCust_));
    }
    void releaseAvCustResource()
    {
        if (avCustResource_ == nullptr)
            return;
        if (browserWindows_ != nullptr)
            browserWindows_->setPilotSettingsStore(nullptr);
        outZamtaSaveRunning_ = false;
        avCustResource_->setRunMode(RunModeFrozen);
        avCustResource_->deleteMe();
        avCustResource_ = nullptr;
    }

    void wireGroupManager()
    {
        Name label;
        label.sprintf(u"%s.gm", name_.text());
        groupManager_->setName(label.text());
        groupManager_->setAvManClientFactory(avManClientFactory_);
        groupManager_->setEventQueue(eventQueue_);
        if (etp_ != nullptr) {
            groupManager_->setEtpServiceManager(etp_->etpServiceManager());
            groupManager_->setEtpConnectionManager(etp_->etpConnectionManager());
        }
        groupManager_->setMode(GroupManagerModeClient);
        groupManager_->setRunMode(RunModeOperating);
        env_->setVariable(Names().groupManager, groupManager_->groupManager());
    }

    // Scripts ask about avatars through the avatar-information manager over the group manager.
    void startAvatarInfo()
    {
        avatarInfo_ = NewZsAvInfoManager();
        avatarInfo_->setEnvironment(env_);
        avatarInfo_->setGroupManager(groupManager_->groupManager());
        avatarInfo_->setRunMode(RunModeOperating);
        env_->setVariable(ZsAvInfoManEnvName, avatarInfo_->zsAvInfoManager());
    }

    // The sector-map update opens its connections through the channel's connection manager.
    class SectorMapConnectionStarter final : public PixSectorMapUpdateConnectionStarter
    {
    public:
        explicit SectorMapConnectionStarter(PixEtpConnectionManager* connections) : connections_(connections) {}
        bool connectToHost(u64 hostAddr) override
        {
            if (connections_ == nullptr || hostAddr == 0)
                return false;
            connections_->requestMakeEtpConnection(hostAddr);
            return true;
        }

    private:
        PixEtpConnectionManager* connections_;
    };

    // The cluster over the tunnel's stack, the "." files and the session client, with the
    // command line's subnet; then the sector-map update when the channel exists.
    void wireCluster()
    {
        cluster_->setInetStack(netStack());
        cluster_->setFileSystem(localFs_[0]->tfsFileSystem());
        cluster_->setSectorMapFileSystem(localFs_[0]->tfsFileSystem());
        sessionServer_ = new ClientSessionServer(sessionClient_);
        cluster_->setSessionServer(sessionServer_);
        cluster_->setUuDaspStashRoot(u"");
        addSubnetOption();
        cluster_->setRunMode(RunModeOperating);
        // Going Operating, the cluster makes its sector map and publishes it itself (under both
        // names its readers use).
        sectorMapStarter_ = new SectorMapConnectionStarter(etp_ != nullptr ? etp_->etpConnectionManager() : nullptr);
        sectorMapUpdate_->setConnectionStarter(sectorMapStarter_);
        sectorMapUpdate_->setSectorMap(cluster_->sectorMapUpdateFace());
        sectorMapUpdate_->setEventQueue(eventQueue_);
        if (etp_ != nullptr)
            sectorMapUpdate_->setRunMode(RunModeOperating);
    }
    // Requests naming a doid find its home through the client's own name resolver when the
    // configurer named a DNS server, else through the cluster's. The client offers no "dobhome"
    // service of its own.
    void startDobHome()
    {
        PixTnsResolver* resolver = tnsResolver_ != nullptr ? tnsResolver_->tnsResolver() : cluster_->tnsResolver();
        if (homes_ == nullptr || resolver == nullptr) {
            ZLOG(sLog, 2, u"ClientApp::startOperating - no name service: requests to the home of a doid fail.\n");
            return;
        }
        homes_->setNameResolver(resolver);
        homes_->setClientFactory(avManClientFactory_);
        homes_->setRunMode(RunModeOperating);
        avManClientFactory_->setDobHomeService(homes_->dobHomeService());
    }
    // Leaving Operating, the service forgets the resolver and the factory; lookups asked later
    // fail at once.
    void stopDobHome()
    {
        if (avManClientFactory_ != nullptr)
            avManClientFactory_->setDobHomeService(nullptr);
        if (homes_ != nullptr)
            homes_->setRunMode(RunModeFrozen);
    }
    // Option "subnet": "address/mask", the address at most 19 characters.
    void addSubnetOption()
    {
        PixAppConfig* config = GetAppConfig(env_);
        UniString option;
        if (config == nullptr || config->stringOption(u"subnet", &option) != AppOptionRead || option.text() == nullptr)
            return;
        const std::u16string value(option.text());
        const size_t slash = value.find(u'/');
        const InetAddr address = slash != std::u16string::npos && slash <= 19
                                     ? ParseInetAddr(value.substr(0, slash).c_str())
                                     : 0;
        if (address == 0) {
            ZLOG(sLog, 2, u"ClientApp::startOperating - subnet parameter %s is not address/mask\n", value.c_str());
            return;
        }
        const InetAddr mask = ParseInetAddr(value.substr(slash + 1).c_str());
        ZLOG(sLog, 4, u"ClientApp::startOperating - using command-line subnet parameter: %s\n", value.c_str());
        cluster_->addSubnet(address, mask);
    }
    // The cluster, the sector-map update, the channel and the avatar names' session are the
    // application's own: after the release order they stop, so that a second start wires them
    // again.
    void freeSessionWiring()
    {
        // The update stays with the application; it forgets its peers when it stops.
        if (sectorMapUpdate_ != nullptr) {
            sectorMapUpdate_->setRunMode(RunModeFrozen);
            sectorMapUpdate_->setConnectionStarter(nullptr);
            sectorMapUpdate_->setSectorMap(nullptr);
        }
        delete sectorMapStarter_;
        sectorMapStarter_ = nullptr;
        if (cluster_ != nullptr) {
            SetSectorMap(env_, nullptr);
            cluster_->setSessionServer(nullptr);
            cluster_->setRunMode(RunModeFrozen);
        }
        delete sessionServer_;
        sessionServer_ = nullptr;
        releaseObjectProperties();
        if (sysMesgSender_ != nullptr) {
            SetSysMesgSender(env_, nullptr);
            sysMesgSender_->setRunMode(RunModeFrozen);
            sysMesgSender_->deleteMe();
            sysMesgSender_ = nullptr;
        }
        if (sysMesgManager_ != nullptr) {
            sysMesgManager_->setRunMode(RunModeFrozen);
            sysMesgManager_->deleteMe();
            sysMesgManager_ = nullptr;
        }
        if (guiPuppet_ != nullptr) {
            env_->setVariable(GuiPuppetClientEnvName, nullptr, true);
            guiPuppet_->setRunMode(RunModeFrozen);
            guiPuppet_->deleteMe();
            guiPuppet_ = nullptr;
        }
        if (accTransport_ != nullptr) {
            accTransport_->setRunMode(RunModeFrozen);
            accTransport_->deleteMe();
            accTransport_ = nullptr;
        }
        if (etp_ != nullptr) {
            SetEtpServiceManager(env_, nullptr);
            SetEtpConnectionManager(env_, nullptr);
            etp_->setRunMode(RunModeFrozen);
            etp_->deleteMe();
            etp_ = nullptr;
        }
    }

    void maybeCleanupCrashdumps()
    {
        MaybeCleanupCrashdumps(".", GetDataWarehouseFactSender(env_), loginDoid_, platformClock_->time());
    }

    PoxHashingEnvironment* hashingEnv_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    PoxDobHomeService* homes_ = nullptr;
    Uhost* uhost_ = nullptr;
    PiForceFeedbackManager* forceFeedback_ = nullptr;
    PixHostWorld* worldHostFace_ = nullptr;
    PixSkillsCache* skillsCache_ = nullptr;
    HostHttpMan* hostPages_ = nullptr;
    PoxEarthCoordSystem* earth_ = nullptr;
    ZoneMan1* zoneMan_ = nullptr;
    ZoneCvpFactory* zoneCvpFactory_ = nullptr;
    ZoneViewerFactory* zoneViewerFactory_ = nullptr;
    ZoneVisZoneMan* visZones_ = nullptr;
    PoxTerrain* terrain_ = nullptr;
    // Drawn by the viewer; ended through its drawable.
    PixTerrainRenderer* terrainRenderer_ = nullptr;
    // The viewer and the terrain's textures over the client window's render system.
    std::unique_ptr<ClientWorldView> worldView_;
    std::unique_ptr<ClientAnimobControls> animobControls_;
    std::unique_ptr<AnimobTunnelPilotInput> pilotInput_;
    PixTerrainEditorService* terrainEditor_ = nullptr;
    SilentSoundDrivers silentSound_;
    PoxMilesSoundDriver* soundDriver_ = nullptr;
    PoxSoundManager3* soundManager_ = nullptr;
    PixSoundAssetManager2* soundAssets_ = nullptr;
    PixClientGuiSubsystem* gui_ = nullptr;
    PixClientScreenSubsystem* screen_ = nullptr;
    PixClientControlPanelSubsystem* controlPanel_ = nullptr;
    MyWin32UiManager* uiManager_ = nullptr;
    PoxAvManClientFactory* avManClientFactory_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PiTimeClock* eventClock_ = nullptr;
    PiTimeClock* platformClock_ = PlatformDefaultTimeClock();
    PixSteppableTimeClock* steppable_ = PlatformDefaultSteppableTimeClock();
    PixCausalityFactory* causalityFactory_ = nullptr;
    AppTaskServices taskServices_;
    PixResourceReport* resourceReport_ = nullptr;
    PiInetStack* inetStack_ = nullptr;
    PiInetStack* defaultInetStack_ = nullptr;
    PoxTunnelInetStack* tunnelStack_ = nullptr;
    void* sharedObject_ = nullptr;
    Name name_;
    u32 appId_ = 0;
    PixClientDistributedConfigurer* configurer_ = nullptr;
    StringId banner_;
    ClientLocalSettings localSettings_;
    ClientStepPacer* pacer_ = nullptr;

    PoxDisplayAndStepTracker* tracker_ = nullptr;
    PoxPerfKnobManager* perfKnobs_ = nullptr;
    PoxGstatsManager* gstats_ = nullptr;
    PoxClientAboutProductAssistant* aboutAssistant_ = nullptr;
    std::string knobFolder_;
    ClientScreenGrabber* screenGrabber_ = nullptr;
    ClientPostcardSender* postcardSender_ = nullptr;
    PartsManager* partsManager_ = nullptr;
    PoxWin32AsyncLocalTfs* photoFs_ = nullptr;
    DaspRepairVisualizer* repairVisualizer_ = nullptr;
    UiEventGenerator* uiEventGenerator_ = nullptr;
    PoxClientLoginBrowser* loginBrowser_ = nullptr;
    PoxLoginManager1* loginManager_ = nullptr;
    PoxClientLoginGui* loginGui_ = nullptr;
    PoxClientPreferencesManager* preferences_ = nullptr;
    SettingsManager* settings_ = nullptr;
    MovieManager* movieManager_ = nullptr;
    AveAssetManager* aves_ = nullptr;
    DummyDiraManager* dummies_ = nullptr;
    std::unique_ptr<ClientDummyDiraView> dummyView_;
    std::unique_ptr<MoviePobNotifications> moviePobs_;
    PoxClientPerfReporter* perfReporter_ = nullptr;
    PoxClientHealthChannelMan* healthChannels_ = nullptr;
    PoxClientHealthMonitor* healthMonitor_ = nullptr;
    PoxClientHealthHelper* healthHelper_ = nullptr;
    PoxClientBandwidthManager* bandwidthManager_ = nullptr;
    PixWorld* world_ = nullptr;
    PoxAvMan* avMan_ = nullptr;
    StubAvatarDirectory* stubAvatarDirectory_ = nullptr;
    PoxAvatarDirectoryViaSessionClient* avatarDirectory_ = nullptr;
    PixSessionClient* sessionClient_ = nullptr;
    PoPobBriefcase* briefcase_ = nullptr;
    PoxEtpServiceAndConnectionManager1* etp_ = nullptr;
    PoxGroupManager* groupManager_ = nullptr;
    ZsAvInfoManager* avatarInfo_ = nullptr;
    PoxWhosOnlineClient* whosOnline_ = nullptr;
    PoxAccMessageTransportManager1* accTransport_ = nullptr;
    PoxAccManager* accManager_ = nullptr;
    ClientChatHistoryWindows chatHistoryWindows_{NewCommUiFlashDisplay};
    PoxGuiPuppetClient* guiPuppet_ = nullptr;
    PoxProfilesClientManager* profiles_ = nullptr;
    AvAnnotClient* avAnnot_ = nullptr;
    LabelManager1* labels_ = nullptr;
    PixClientObjectServices* objectServices_ = nullptr;
    UuDobMan* uuDobMan_ = nullptr;
    std::unique_ptr<LabelPilotFromHost> labelPilot_;
    std::unique_ptr<ClientPilot> pilot_;
    PoUiDistributor* uiDistributor_ = nullptr;
    std::unique_ptr<ClientPilotScriptGlobals> scriptPilot_;
    std::unique_ptr<ClientActivityFlags> activityFlags_;
    std::unique_ptr<AnnotationFlagsOnLabels> annotationFlags_;
    PoxSysMesgManager1* sysMesgManager_ = nullptr;
    PoxSysMesgClientSender* sysMesgSender_ = nullptr;
    PoxSysMesgSoundManager1* sysMesgSounds_ = nullptr;
    PoxChatLogManager* chatLogs_ = nullptr;
    PoxProfanityFilter* profanityFilter_ = nullptr;
    PixProfanityFilter* callFilter_ = nullptr;
    PoxCallManager1* callManager_ = nullptr;
    PoxCallMessageTransportManager* callTransport_ = nullptr;
    PoxSysMesgStandardProcessor1* sysMesgProcessor_ = nullptr;
    PixClientBrowserWindows* browserWindows_ = nullptr;
    PoxDallocMan1* dallocMan_ = nullptr;
    PoxAnimationAssetManager* animationAssets_ = nullptr;
    ImpSkuteAggregateSkinFactory* skuteFactory_ = nullptr;
    MorphAssetManager* morphAssets_ = nullptr;
    ExpressionAssetManager* expressionAssets_ = nullptr;
    EmotionAssetManager* emotionAssets_ = nullptr;
    EmotionEngine* emotionEngine_ = nullptr;
    EmoticonAssetManager* emoticonAssets_ = nullptr;
    AggregateSkinConfigAssetManager* skinConfigAssets_ = nullptr;
    SwobArtSkuteSkinFactory* artSkins_ = nullptr;
    PoxRepoMan1* repoMan_ = nullptr;
    PoGraAssetManager* graAssets_ = nullptr;
    VersionedXmlServiceFactory* versionedXml_ = nullptr;
    ClientTextures clientTextures_;
    PoxLightManager* lights_ = nullptr;
    PoxPhysEnv* physEnv_ = nullptr;
    PoxPhysEnvScriptSource* physEnvScripts_ = nullptr;
    PoxPermMan* permMan_ = nullptr;
    PoxScriptAssetManager* scriptAssets_ = nullptr;
    PoxOVPClient* ovpClient_ = nullptr;
    PoxOidpropDb* oidpropDb_ = nullptr;
    OidpropBrowserService* oidpropBrowser_ = nullptr;
    PixOidpropManager* oidpropOverride_ = nullptr;
    Organizer* organizer_ = nullptr;
    PoxEpobManager* epob_ = nullptr;
    PoxInventoryManager* inventory_ = nullptr;
    ClientSessionServer* sessionServer_ = nullptr;
    PoxSectorMapUpdate* sectorMapUpdate_ = nullptr;
    SectorMapConnectionStarter* sectorMapStarter_ = nullptr;
    EnvServiceFactory* envServiceFactory_ = nullptr;
    LogMgmtServiceFactory* logMgmtFactory_ = nullptr;
    ProfMgmtServiceFactory* profMgmtFactory_ = nullptr;
    AutoPilotServiceFactory* autoPilotFactory_ = nullptr;
    ScriptHookService* scriptHooks_ = nullptr;
    PoxGuiService* guiService_ = nullptr;
    // Made with the scheduler; they and their sources stay with the application.
    PixStaticDataServiceFactory* dataDrivenFormats_ = nullptr;
    PixStaticDataServiceFactory* sysMesgTexts_ = nullptr;
    PoxXmlSourceFileSynchronous* dataDrivenSource_ = nullptr;
    PoxXmlSourceFileSynchronous* sysMesgSource_ = nullptr;
    FrozenClockServiceFactory* frozenClockFactory_ = nullptr;
    PoxWin32AsyncLocalTfs* localFs_[4] = {};
    PiTfsFileSystem* resourceFs_ = nullptr;
    PoxHttpTfsFileSystem* httpFs_ = nullptr;
    PiTfsFileSystem* httpFsOverride_ = nullptr;
    PoxCachingTfsFileSystem* cachingFs_ = nullptr;
    PoxCacheRevisionMan* cacheRevisionMan_ = nullptr;
    PoxDownloadTfsFileSystem* downloadFs_ = nullptr;
    PoAnticipatoryTfs* anticipatoryFs_ = nullptr;
    PiTfsFileSystem* mainFs_ = nullptr;
    PoxEnvSubsetTracker* configTracker_ = nullptr;
    PoxBroadcaster1* broadcaster_ = nullptr;
    PoxHttpClientFactory* httpClientFactory_ = nullptr;
    PoxStreamingMusicPlayer* musicPlayer_ = nullptr;
    std::unique_ptr<MusicGuiVolumeSource> musicVolume_;
    PoxClientVoice* voice_ = nullptr;
    ClientVoiceFocus voiceFocus_;
    // The client window's chat input: the in-world chat's typing while the chat manager operates.
    struct ChatKeys final : PiUiEventSink
    {
        void onUiEvent(UiEvent& event) override
        {
            PoxAccManager* chat = manager != nullptr ? *manager : nullptr;
            if (auto* sink = chat != nullptr ? static_cast<PiUiEventSink*>(chat->keySink()) : nullptr)
                sink->onUiEvent(event);
        }
        PoxAccManager* const* manager = nullptr;
    } chatKeys_;
    SslManager* sslManager_ = nullptr;
    PoxAdjustableTimeClock* authClock_ = nullptr;
    PoxFactSender* factSender_ = nullptr;
    PoxDataWarehouseFactSender* dataWarehouseFactSender_ = nullptr;
    PoxFactTfsRateControl* rateControl_ = nullptr;
    PoxUdpDnsResolver* dnsResolver_ = nullptr;
    PoxTnsResolver1* tnsResolver_ = nullptr;
    PoxTnsHttpResolver* tnsHttpResolver_ = nullptr;
    LogFilter* logFilter_ = nullptr;
    StringServiceFactory* stringServiceFactory_ = nullptr;
    PoxUrlGenerator* urlGenerator_ = nullptr;
    PoxFileServ* fileServ_ = nullptr;
    PoxTradeClientManager* tradeClient_ = nullptr;
    PoxGiveLendProcessorManager* giveLend_ = nullptr;
    PixViewerSetup* viewer_ = nullptr;
    ClientDefaultCamera defaultCamera_;
    PoxSatCam1* satCam_ = nullptr;
    PixClientPlaces* places_ = nullptr;
    ImpDecalManager* decals_ = nullptr;
    WeatherRenderer1* weather_ = nullptr;
    PoxTeleportEffectsManager* teleportEffects_ = nullptr;
    std::vector<std::u16string> localServices_;
    std::vector<StartupStepTime> startupTimes_;
    double startupMark_ = 0.0;
    std::function<void(double, double, bool)> stepObserver_;
    bool localhostEnabled_ = false;
    unsigned stepId_ = EventIdNull;
    unsigned framesSinceLogin_ = 0;

    u64 loginDoid_ = 0;
    u64 dobHome_ = 0;
    std::u16string loginName_;
    bool loginChanged_ = false;
    bool loginCompletionPending_ = false;
    VeilChoice veil_;
    LoginVeil loginVeil_;
    bool pilotInfoPending_ = false;
    bool avCustResourceReady_ = false;
    PixAvCustManager* avCust_ = nullptr;
    // The pilot's store of the external windows' positions, open while logged in.
    PixAvCustResource1* avCustResource_ = nullptr;
    bool outZamtaSaveRunning_ = false;
    double lastOutZamtaSave_ = 0.0;
    u64 autoLoginDoid_ = 0;
    WChar autoLoginName_[ClientAutoLoginTextRoom] = {};
    WChar autoLoginPassword_[ClientAutoLoginTextRoom] = {};
};

}  // namespace

PoClientApp* NewClientApp()
{
    LoadMiniDumpWriter();
    ClientApp* app = new ClientApp();
    app->createResources();
    app->resetState();
    return app;
}

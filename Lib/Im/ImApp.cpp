#include "Im/ImApp.h"

#include "Im/ImAppHub.h"
#include "Im/ImUrlOpener.h"

#include "App/AppTaskServices.h"
#include "Im/ImDownloadFileSystems.h"
#include "Im/ImEdpropsManager.h"
#include "Im/ImPluginZamta.h"
#include "Im/ImSessionFaces.h"
#include "Im/ImSessionManager.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "Im/ImServices.h"

#include "AppApi/PiApp.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManHost/AvMan1.h"
#include "Broadcast/PoxBroadcaster1.h"
#include "Causality/PixCausality.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "EnvService/EnvService.h"
#include "EventApi/PiInetStack.h"
#include "Fact/PoxFactSender.h"
#include "Inet/InetAddr.h"
#include "Http/PoxHttpClientFactory.h"
#include "ImLocalWorld/ImChatLocalWorld.h"
#include "LogApi/Log.h"
#include "LogMgmtService/LogMgmtService.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/PoxFactTfsRateControl.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Resource/PixResourceDispenser.h"
#include "SoundDriver/SoundDrivers.h"
#include "SoundDriver/StubSoundDriver.h"
#include "SslManager/SslManager.h"
#include "TimeApi/PoxAdjustableTimeClock.h"
#include "Tns/TnsHostId.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32UiFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <string>

static LogFacilityHandle sLog(u"ImApp");

namespace {

// Names under which the application registers services of its own.
struct ImAppNames
{
    StringId authTimeClock{u"authTimeClock"};
    StringId inetStack{u"inetStack"};
    StringId avMan{u"avMan"};
    StringId httpClientFactory{u"httpClientFactory"};
    // Settings: the CA file TLS clients trust instead of the system's store, and the local
    // listener's port (host order; 0 any free one) in place of the usual one.
    StringId tlsCaFile{u"tlsCaFile"};
    StringId localhostPort{u"localhostPort"};
    StringId factSenderExplicit{u"factSenderExplicit"};
    // The address of the sound help page, opened when the sound system cannot be made.
    StringId soundHelpUrl{u"soundHelpUrl"};
};

const ImAppNames& Names()
{
    static const ImAppNames* names = ZAMTA_NEW_LEAKY(ImAppNames)();
    return *names;
}

// Resource instances per nesting depth of the fiber pool's dispenser, and the pool's size.
// The local listener: its port and its connections.
constexpr u16 LocalhostPort = 9950;
constexpr int LocalhostConnections = 5;
constexpr int HttpConnectionPoolSize = 16;

class ImApp final : public PoImApp,
                    public PiApp,
                    public PiEventHandler,
                    public ImHubApplication,
                    public ImSessionApplication,
                    public ImSessionCore,
                    public ImSessionHost
{
public:
    ImApp() { name_.buffer()[0] = 0; }

    // --- life cycle ---------------------------------------------------------------------------

    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }

    void startOperating() override
    {
        // 1. Qt names: come with the Qt application object.
        // 2. The conversation table: the hub's, made with the application.
        // 3. Services made now and configured below; the others come with their modules. Those
        //    of an earlier start go first (a restart from Frozen makes them anew).
        freeStartedServices();
        avMan_ = NewAvMan();
        if (authClock_ == nullptr)
            authClock_ = NewAdjustableTimeClock();
        broadcaster_ = NewBroadcaster1();
        httpClientFactory_ = NewHttpClientFactory();
        sslManager_ = NewSslManager();
        fileSystems_.make();
        localFs_ = NewWin32AsyncLocalTfs();
        factSender_ = NewFactSender();
        // The optional services present in this build, in their order of making (the broadcaster,
        // HTTP client factory, TLS manager and fact sender have their places among them).
        for (ImServiceId id : {ImServiceScriptAssetManager, ImServicePerfKnobManager, ImServicePhysEnv,
                               ImServiceAnimationAssetManager, ImServiceAveAssetManager,
                               ImServiceAggregateSkinConfigAssetManager, ImServiceEmotionAssetManager,
                               ImServiceExpressionAssetManager, ImServiceEmoticonAssetManager,
                               ImServiceGraAssetManager})
            services_.make(id);
        // 4. The call transport adapter, when the build has one: the hub is its conversation
        //    lookup and its command filter.
        if (ImTransportAdapterFactory makeAdapter = ImHubTransportAdapterFactory()) {
            adapter_ = makeAdapter();
            if (adapter_ != nullptr) {
                adapter_->setOutgoingChatMessageSinkSource(&hub_);
                adapter_->setCommandChatMessageSink(&hub_);
            }
        }
        hub_.setTransportAdapter(adapter_);
        // 5., 6. The Qt application on the queue and the window manager, when the build has
        //    windows; the window manager reports chat windows to the hub.
        if (PixImService* windows = services_.make(ImServiceWindows)) {
            services_.configure(ImServiceWindows, serviceContext());
            windows->setChatWindowReports(&hub_);
        }
        hub_.setUrlOpener(&urlOpener_);
        hub_.setEnvironment(hashingEnv_, env_);
        hub_.setEventQueue(eventQueue_);
        hub_.setDialogs(dialogManager());
        // 7. The plug-in.
        plugin_ = NewPluginZamta();
        // 8. The session manager, when there are windows to sign on in.
        makeSessionManager();
        // 9. The edprops manager, with the application listening.
        edprops_ = NewImEdpropsManager();
        edpropsListenerId_ = edprops_->imEdpropsManager()->addListener(&hub_);
        hub_.setEdpropsManager(edprops_);
        // 10. The log-management service factory.
        logMgmtFactory_ = NewLogMgmtServiceFactory();
        // 11. The buddy window controller, with the hub as its host.
        hub_.setController(newBuddyWindowController());
        // 12. File systems and downloads.
        makeFileSystems();
        // 13. The cluster object: the local file system for its files and its sector map, the
        //     network stack, and the process's host id.
        if (cluster_ != nullptr) {
            PiTfsFileSystem* local = localFs_->tfsFileSystem();
            cluster_->setFileSystem(local);
            cluster_->setSectorMapFileSystem(local);
            cluster_->setInetStack(inetStack_);
            cluster_->setReservedValues(1, ZivozHostId(1));
        }
        // 14. The broadcaster.
        if (broadcaster_->runMode() != RunModeOperating)
            broadcaster_->setRunMode(RunModeOperating);
        env_->setVariable(BroadcasterEnvName, broadcaster_);
        const ImServiceContext context = serviceContext();
        // 15. Script asset manager and script engine.
        services_.configure(ImServiceScriptAssetManager, context);
        services_.make(ImServiceScriptEngine);
        services_.configure(ImServiceScriptEngine, context);
        // 16. Physics. 17. Performance knobs. 18. Graphic assets.
        services_.configure(ImServicePhysEnv, context);
        services_.configure(ImServicePerfKnobManager, context);
        services_.configure(ImServiceGraAssetManager, context);
        // 19. Operating: performance knobs and physics (the cluster object stays Frozen: the
        //     messenger reads no cluster configuration).
        services_.setOperating(ImServicePerfKnobManager);
        services_.setOperating(ImServicePhysEnv);
        // 20. Authentication clock.
        authClock_->setBaseClock(eventClock_);
        env_->setVariable(Names().authTimeClock, authClock_->timeClock());
        // 21. Sound.
        startSound(context);
        // 22. Asset managers, and among them the local service host.
        services_.configure(ImServiceEmotionAssetManager, context);
        services_.configure(ImServiceEmoticonAssetManager, context);
        avMan_->setCausalityFactory(causalityFactory_);
        avMan_->setEnvironment(env_);
        avMan_->setEventQueue(eventQueue_);
        {
            Name label;
            label.sprintf(u"%s.AvMan", name_.text());
            avMan_->setName(label.text());
        }
        env_->setVariable(Names().avMan, avMan_);
        services_.configure(ImServiceAveAssetManager, context);
        services_.configure(ImServiceAnimationAssetManager, context);
        // 23. The network stack.
        env_->setVariable(Names().inetStack, inetStack_);
        // 24. The fact sender.
        factSender_->setEnvironment(env_);
        factSender_->setInetStack(inetStack_);
        env_->setVariable(Names().factSenderExplicit, factSender_->factSender());
        // 25. TLS manager, trusting the CA file of the setting "tlsCaFile" when there is one.
        sslManager_->setEnvironment(env_);
        {
            const StringId caFile = env_->stringVariable(Names().tlsCaFile);
            if (!caFile.isNull())
                sslManager_->setCaFile(caFile.chars());
        }
        sslManager_->setRunMode(RunModeOperating);
        // 26. HTTP client factory.
        env_->setVariable(Names().httpClientFactory, httpClientFactory_->httpClientFactory());
        httpClientFactory_->setDefaultHostAddr(0);
        httpClientFactory_->setAuthClock(authClock_->timeClock());
        httpClientFactory_->setInetStack(inetStack_);
        httpClientFactory_->setEventQueue(eventQueue_);
        httpClientFactory_->setIsExternal(true);
        httpClientFactory_->setConnectionPoolSize(HttpConnectionPoolSize);
        httpClientFactory_->setSslManager(sslManager_->sslManager());
        // 27. Further asset managers.
        services_.configure(ImServiceExpressionAssetManager, context);
        services_.configure(ImServiceAggregateSkinConfigAssetManager, context);
        // 28. Host manager names.
        hub_.updateHostManagerNames(name_.text());
        // 29. Environment service: its pages show and change the whole environment, so only
        //     requests that carry the host's local key are served.
        if ((envServiceFactory_ = NewEnvServiceFactory()) != nullptr) {
            envServiceFactory_->setEnvironment(env_);
            registerLocalService(u"environment", envServiceFactory_);
        }
        // 30. Edprops: saves run on the pool's fibers, fetch retries wait in the queue.
        edprops_->setFiberScheduler(taskServices_.poolScheduler());
        edprops_->setEventQueue(eventQueue_);
        // 31. Log management.
        if (logMgmtFactory_ != nullptr)
            registerLocalService(u"LogManagementService", logMgmtFactory_);
        // 32. Binary asset loader.
        services_.make(ImServiceBinaryAssetLoader);
        services_.configure(ImServiceBinaryAssetLoader, context);
        // 33. Set Operating.
        if (authClock_->runMode() != RunModeOperating)
            authClock_->setRunMode(RunModeOperating);
        services_.setOperating(ImServiceGraAssetManager);
        services_.setOperating(ImServiceEmoticonAssetManager);
        if (factSender_->runMode() != RunModeOperating)
            factSender_->setRunMode(RunModeOperating);
        services_.setOperating(ImServiceEmotionAssetManager);
        services_.setOperating(ImServiceExpressionAssetManager);
        services_.setOperating(ImServiceAnimationAssetManager);
        services_.setOperating(ImServiceAggregateSkinConfigAssetManager);
        if (httpClientFactory_->runMode() != RunModeOperating)
            httpClientFactory_->setRunMode(RunModeOperating);
        services_.setOperating(ImServiceScriptAssetManager);
        // 34. The local service host, then the ave asset manager.
        avMan_->setTnsServiceName(u"zuvuva:srv");
        avMan_->setRunMode(3);
        services_.setOperating(ImServiceAveAssetManager);
        // 35. Step.
        firstStepTime_ = eventClock_->time() + ImAppStepInterval;
        stepCount_ = 0;
        stepId_ = eventQueue_->addEvent(static_cast<PiEventHandler*>(this), firstStepTime_);
        // 36. The local listener.
        enableLocalhost();
        // 37. The session manager (the login shows). 38. The buddy window controller gets the
        //     environment and the resources file system (newBuddyWindowController gave them).
        if (sessionManager_ != nullptr)
            sessionManager_->setRunMode(RunModeOperating);
        hub_.setChatServices(chatServices());
        ZLOG(sLog, 4, u"ImApp %s operating\n", name_.text());
    }

    void stopOperating() override
    {
        // The buddy window and the chats go first: they hold the session's services, the edprops
        // store and the transport adapter's trampolines, and they go before the window manager.
        hub_.shutDown();
        releaseEdprops();
        releaseAdapter();
        // The session manager and its session go before the local service host, which the
        // session's requests may still use.
        releaseSessionManager();
        // The transport adapter, HTTP file system and cluster are released here once they exist.
        if (avMan_ != nullptr) {
            env_->setVariable(Names().avMan, nullptr);
            avMan_->deleteMe();
        }
        avMan_ = nullptr;
        for (ImServiceId id : {ImServiceScriptAssetManager, ImServiceAnimationAssetManager, ImServiceAveAssetManager,
                               ImServiceEmotionAssetManager, ImServiceEmoticonAssetManager,
                               ImServiceExpressionAssetManager, ImServiceGraAssetManager})
            services_.release(id);
        services_.release(ImServiceWindows);
        localhostEnabled_ = false;
        // A stopped application no longer steps.
        if (stepId_ != EventIdNull && eventQueue_ != nullptr)
            eventQueue_->removeEvent(stepId_);
        stepId_ = EventIdNull;
        ZLOG(sLog, 4, u"ImApp %s stopped\n", name_.text());
    }

    void clearConfiguredState() override { reset(); }

    void reset() override
    {
        freeServices();
        eventQueue_ = nullptr;
        eventClock_ = nullptr;
        causalityFactory_ = nullptr;
        hostScheduler_ = nullptr;
        inetStack_ = nullptr;
        defaultInetStack_ = nullptr;
        eventHandler_ = nullptr;
        sharedObject_ = nullptr;
        appId_ = 0;
        configurer_ = nullptr;
        resourceReport_ = nullptr;
        broadcaster_ = nullptr;
        stepId_ = EventIdNull;
        firstStepTime_ = 0.0;
        stepCount_ = 0;
        pilotDoid_ = 0;
        plugin_ = nullptr;
        localhostEnabled_ = false;
        name_.buffer()[0] = 0;
    }

    void makeEnvironment() override
    {
        hashingEnv_ = NewHashingEnvironment();
        if (hashingEnv_->runMode() != RunModeOperating)
            hashingEnv_->setRunMode(RunModeOperating);
        env_ = hashingEnv_->environment();
        env_->setIntegerVariable(StringId(u"ZamtaIm"), 1);
        // The cluster object lives as long as the environment; it stays Frozen in the messenger.
        cluster_ = NewDobCluster();
        cluster_->setEnvironment(env_);
        SetDobCluster(env_, cluster_);
        hostScheduler_ = nullptr;
    }

    void setConfigurer(ImLoginSettings* settings) override { configurer_ = settings; }
    PixEnvironment* environment() override { return env_; }
    PiApp* appFace() override { return this; }
    void setSteppableClock(PixSteppableTimeClock* clock) override { steppable_ = clock; }
    void setUrlLaunch(ImUrlLaunch launch) override { launchBrowser_ = launch != nullptr ? launch : PlatformDefaultUiLaunchBrowser; }
    const WChar* appName() override { return name_.text(); }
    unsigned stepId() override { return stepId_; }
    u64 stepCount() override { return stepCount_; }
    double firstStepTime() override { return firstStepTime_; }
    u64 pilotDoid() override { return pilotDoid_; }
    ImLoginSettings* configurer() override { return configurer_; }
    PoxAvMan* localServiceHost() override { return avMan_; }
    PiImEdpropsManager* edpropsManager() override { return edprops_ != nullptr ? edprops_->imEdpropsManager() : nullptr; }
    ImPlugin* plugin() override { return plugin_; }
    ImAppHub* hub() override { return &hub_; }

    // Adds the local listener on 127.0.0.1 (the host listens on loopback only), once.
    void enableLocalhost() override
    {
        if (localhostEnabled_ || avMan_ == nullptr)
            return;
        localhostEnabled_ = true;
        const u16 port = static_cast<u16>(
            env_->integerVariable(Names().localhostPort, LocalhostPort) & 0xFFFF);
        // Auxiliary: a port that is taken leaves the messenger running without the listener.
        if (avMan_->addInetStack(inetStack_, false, InetPortToNet(port), LocalhostConnections, true) < 0) {
            ZLOG(sLog, 2, u"could not enable localhost\n");
            localhostEnabled_ = false;
        }
        avMan_->setHttpdConnFlag(false);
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
    }

    void setCausalityFactory(PixCausalityFactory* factory) override
    {
        causalityFactory_ = factory;
        Name label;
        label.sprintf(u"ImApp.%s", name_.text());
        taskServices_.setCausalityFactory(env_, factory, label.text(), eventClock_, &resourceReport_);
    }

    void setScheduler(PixScheduler* scheduler) override
    {
        hostScheduler_ = scheduler;
        taskServices_.setScheduler(scheduler);
    }

    void setEventHandler(PiEventHandler* handler) override { eventHandler_ = handler; }
    void setInetStack(PiInetStack* stack) override { inetStack_ = stack; }
    void setDefaultInetStack(PiInetStack* stack) override { defaultInetStack_ = stack; }
    void setSharedObject(void* object) override { sharedObject_ = object; }

    void setName(const WChar* name) override
    {
        name_.sprintf(u"%s", name != nullptr ? name : u"");
        hub_.updateHostManagerNames(name_.text());
    }

    void setReserved(int) override {}
    void setAppId(u32 id) override { appId_ = id; }
    u32 appId() override { return appId_; }

    // --- the step -----------------------------------------------------------------------------

    void onEvent(unsigned) override
    {
        if (stepCount_ == 0)
            ZLOG(sLog, 4, u"ImApp %s first step\n", name_.text());
        if (stepCount_ % 4 == 1 && steppable_ != nullptr)
            steppable_->step();
        if (inetStack_ != nullptr)
            inetStack_->poll();
        services_.step(ImServiceAnimationAssetManager);
        services_.step(ImServiceSound);
        services_.step(ImServiceWindows);
        ++stepCount_;
        stepId_ = eventQueue_->addRescheduledCurrentEventAtInterval(ImAppStepInterval);
    }

    Name name() override
    {
        Name n;
        n.sprintf(u"%s", name_.text());
        return n;
    }

private:
    ~ImApp() override
    {
        freeServices();
        if (cluster_ != nullptr) {
            SetDobCluster(env_, nullptr);
            cluster_->deleteMe();
        }
        if (hashingEnv_ != nullptr)
            hashingEnv_->deleteMe();
    }

    void makeFileSystems()
    {
        fileSystems_.setHttpClientFactory(httpClientFactory_->httpClientFactory());
        PiTfsFileSystem* local = localFs_->tfsFileSystem();
        local->setEventQueue(eventQueue_);
        local->setRoot(ZamtaRootPath());
        fileSystems_.wire(env_, eventQueue_, local);
        resourcesFs_ = fileSystems_.resources();
        // Download rate messages go out through the fact sender.
        rateControl_ = NewFactTfsRateControl();
        rateControl_->setFactSender(factSender_->factSender());
        fileSystems_.download()->setRateControl(rateControl_->rateControl());
    }

    ImServiceContext serviceContext()
    {
        ImServiceContext context;
        context.environment = env_;
        context.eventQueue = eventQueue_;
        context.causalityFactory = causalityFactory_;
        context.scheduler = taskServices_.poolScheduler();
        context.inetStack = inetStack_;
        context.localFileSystem = localFs_ != nullptr ? localFs_->tfsFileSystem() : nullptr;
        context.resourcesFileSystem = resourcesFs_;
        context.ownerName = name_.text();
        return context;
    }

    // The sound service tries the device and publishes its drivers; without them (no device, or
    // no sound service in the build) the failure line, the help page when its address is set,
    // and the silent drivers. The service then makes the sound manager over whichever drivers
    // are published.
    void startSound(const ImServiceContext& context)
    {
        PixImService* sound = services_.make(ImServiceSound);
        if (sound != nullptr)
            services_.configure(ImServiceSound, context);
        if (GetSoundSampleDriver(env_) == nullptr) {
            ZLOG(sLog, 3, u"Failed to allocate sound system for ZamtaIM.\n");
            const StringId help = env_->stringVariable(Names().soundHelpUrl);
            if (!help.isNull() && help.chars()[0] != 0)
                launchBrowser_(help.chars());
            silentSound_ = PublishSilentSoundDrivers(env_);
        }
        if (sound != nullptr)
            services_.setOperating(ImServiceSound);
    }

    // Withdraws the silent drivers from the environment and frees them.
    void freeSilentSoundDrivers() { ReleaseSilentSoundDrivers(env_, &silentSound_); }

    void registerLocalService(const WChar* name, PixAvManSessionFactory* factory)
    {
        avMan_->setAvManSessionFactory(name, factory);
        avMan_->setAllowDoidNull(name, false);
        avMan_->setDoidRootOnly(name, true);
    }

    // Frees the services the application made and forgets them in its environment.
    void freeServices()
    {
        freeStartedServices();
        taskServices_.release();
        if (authClock_ != nullptr) {
            env_->setVariable(Names().authTimeClock, nullptr);
            authClock_->deleteMe();
        }
        authClock_ = nullptr;
    }

    // What startOperating makes anew on each start.
    // --- the session's faces -------------------------------------------------------------------

    void signedOn(u64 doid, const WChar* name) override
    {
        userName_ = name != nullptr ? name : u"";
        ZLOG(sLog, 4, u"ImApp %s signed on\n", name_.text());
        hub_.signedOn(doid, name);
    }
    void setUserName(const WChar* name) override
    {
        userName_ = name != nullptr ? name : u"";
        hub_.setUserName(name);
    }
    void signedOff() override
    {
        ZLOG(sLog, 4, u"ImApp %s signed off\n", name_.text());
        hub_.signedOff();
        if (edprops_ != nullptr) {
            edprops_->setFiberScheduler(taskServices_.poolScheduler());
            edprops_->setEventQueue(eventQueue_);
        }
    }
    void conversationAdded(ImPluginConversation* conversation) override { hub_.conversationAdded(conversation); }
    void conversationOpened(ImPluginConversation* conversation) override { hub_.conversationOpened(conversation); }
    void conversationEnded(ImCpid cpid) override { hub_.conversationEnded(cpid); }
    void conversationResult(const char* name, int kind, const char* message, ImCpid cpid) override
    {
        hub_.conversationResult(name, kind, message, cpid);
    }
    void transportNotice(PixImChatMessage* message) override { hub_.transportNotice(message); }
    void addBuddyError(const char* message) override { hub_.addBuddyError(message); }

    // --- what only the application does for the hub -----------------------------------------

    // Stores the pilot in the environment ("pilotDoid"); a signed-on pilot also reaches the
    // caching file system and the HTTP client factory.
    void storePilotDoid(u64 doid) override
    {
        pilotDoid_ = doid;
        if (env_ != nullptr)
            env_->setIntegerVariable(StringId(u"pilotDoid"), doid, true);
        if (doid == 0)
            return;
        fileSystems_.setPilotDoid(doid);
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultAuthDoid(doid);
    }
    PiImBuddyWindowController* newBuddyWindowController() override
    {
        PixImService* windows = services_.get(ImServiceWindows);
        PiImBuddyWindowController* controller = windows != nullptr ? windows->newBuddyWindowController() : nullptr;
        if (controller != nullptr) {
            controller->setEnvironment(env_);
            controller->setResourcesFileSystem(resourcesFs_);
        }
        return controller;
    }
    void alertChatWindow(u32 windowId) override
    {
        if (PixImService* windows = services_.get(ImServiceWindows))
            windows->alertChatWindow(windowId);
    }
    ImSessionCore* sessionCore() override { return this; }
    ImSessionHost* sessionHost() override { return this; }
    void* systemMessageContext() override { return nullptr; }
    PiEventQueue* eventQueue() override { return eventQueue_; }
    ImSessionDialogs* dialogManager() override
    {
        PixImService* windows = services_.get(ImServiceWindows);
        return windows != nullptr ? windows->sessionDialogs() : nullptr;
    }
    PixCausalityFactory* causalityFactory() override { return causalityFactory_; }
    PiInetStack* inetStack() override { return inetStack_; }
    PoxAvMan* localAvMan() override { return avMan_; }
    PixScheduler* poolScheduler() override { return taskServices_.poolScheduler(); }
    PoxScriptAssetManager* scriptAssetManager() override { return nullptr; }
    ImLoginSettings* loginSettings() override { return configurer_; }
    PoxHttpClientFactory* httpClientFactory() override { return httpClientFactory_; }

    ImChatServices chatServices()
    {
        ImChatServices services;
        services.eventQueue = eventQueue_;
        services.cluster = cluster_;
        services.resourcesFileSystem = resourcesFs_;
        services.localFileSystem = localFs_ != nullptr ? localFs_->tfsFileSystem() : nullptr;
        services.localServiceHost = avMan_;
        // The chat windows are placed by the windows' manager and show the conversations' worlds.
        if (PixImService* windows = services_.get(ImServiceWindows)) {
            services.windowManager = windows->chatWindowManager();
            services.localWorldFactory = &NewImChatLocalWorld;
        }
        return services;
    }

    void releaseAdapter()
    {
        hub_.setTransportAdapter(nullptr);
        if (adapter_ != nullptr)
            adapter_->release();
        adapter_ = nullptr;
    }

    void makeSessionManager()
    {
        PixImService* windows = services_.get(ImServiceWindows);
        if (windows == nullptr || windows->sessionWindows() == nullptr)
            return;
        sessionManager_ = NewImSessionManager();
        sessionManager_->setEnvironment(env_);
        sessionManager_->setPlugin(plugin_);
        sessionManager_->setWindowManager(windows->sessionWindows());
        sessionManager_->setApplication(this);
        hub_.setSession(sessionManager_->hubSession());
        if (ImPluginSessionServices* services = sessionManager_->sessionServices())
            if (PoxAvManClientFactory* factory = services->avManClientFactory())
                SetAvManClientFactory(env_, factory);
    }

    void releaseSessionManager()
    {
        hub_.setSession(nullptr);
        if (sessionManager_ == nullptr)
            return;
        ImPluginSession* session = sessionManager_->session();
        sessionManager_->setRunMode(RunModeFrozen);
        sessionManager_->deleteMe();
        sessionManager_ = nullptr;
        if (session != nullptr)
            session->destroy();
    }

    void releaseEdprops()
    {
        hub_.setEdpropsManager(nullptr);
        if (edprops_ == nullptr)
            return;
        edprops_->imEdpropsManager()->removeListener(edpropsListenerId_);
        edprops_->deleteMe();
        edprops_ = nullptr;
    }

    void freeStartedServices()
    {
        hub_.shutDown();
        releaseSessionManager();
        releaseEdprops();
        releaseAdapter();
        localhostEnabled_ = false;
        services_.releaseAll();
        freeSilentSoundDrivers();
        if (avMan_ != nullptr) {
            env_->setVariable(Names().avMan, nullptr);
            avMan_->deleteMe();
        }
        avMan_ = nullptr;
        // A request still out keeps the HTTP client factory, which then no longer reaches the TLS
        // manager freed here or the authentication clock freed with the services: a late
        // connection fails, a late answer moves no clock.
        if (httpClientFactory_ != nullptr) {
            env_->setVariable(Names().httpClientFactory, nullptr);
            httpClientFactory_->setSslManager(nullptr);
            httpClientFactory_->setAuthClock(nullptr);
            httpClientFactory_->deleteMe();
        }
        httpClientFactory_ = nullptr;
        if (sslManager_ != nullptr)
            sslManager_->deleteMe();
        sslManager_ = nullptr;
        fileSystems_.release();
        resourcesFs_ = nullptr;
        if (rateControl_ != nullptr)
            rateControl_->deleteMe();
        rateControl_ = nullptr;
        if (localFs_ != nullptr)
            localFs_->deleteMe();
        localFs_ = nullptr;
        if (factSender_ != nullptr) {
            env_->setVariable(Names().factSenderExplicit, nullptr);
            factSender_->deleteMe();
        }
        factSender_ = nullptr;
        delete envServiceFactory_;
        envServiceFactory_ = nullptr;
        delete logMgmtFactory_;
        logMgmtFactory_ = nullptr;
    }

    Name name_;
    PoxHashingEnvironment* hashingEnv_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    PoxFactTfsRateControl* rateControl_ = nullptr;
    SilentSoundDrivers silentSound_;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PiTimeClock* eventClock_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixScheduler* hostScheduler_ = nullptr;
    PiInetStack* inetStack_ = nullptr;
    PiInetStack* defaultInetStack_ = nullptr;
    PiEventHandler* eventHandler_ = nullptr;
    void* sharedObject_ = nullptr;
    u32 appId_ = 0;
    ImLoginSettings* configurer_ = nullptr;
    AppTaskServices taskServices_;
    PixResourceReport* resourceReport_ = nullptr;
    PoxBroadcaster1* broadcaster_ = nullptr;
    PoxAdjustableTimeClock* authClock_ = nullptr;
    PoxAvMan* avMan_ = nullptr;
    PoxHttpClientFactory* httpClientFactory_ = nullptr;
    SslManager* sslManager_ = nullptr;
    ImDownloadFileSystems fileSystems_;
    PoxWin32AsyncLocalTfs* localFs_ = nullptr;
    PiTfsFileSystem* resourcesFs_ = nullptr;
    PoxFactSender* factSender_ = nullptr;
    EnvServiceFactory* envServiceFactory_ = nullptr;
    LogMgmtServiceFactory* logMgmtFactory_ = nullptr;
    PixSteppableTimeClock* steppable_ = PlatformDefaultSteppableTimeClock();
    ImServiceSet services_{sLog, u"ImApp"};
    ImPlugin* plugin_ = nullptr;
    PoImEdpropsManager* edprops_ = nullptr;
    PoImSessionManager* sessionManager_ = nullptr;
    PixImTransportAdapter* adapter_ = nullptr;
    // Opens web pages for the buddy window and the chats (with a ticket when signed on).
    ImUrlOpener urlOpener_;
    // The conversation table and the faces the messenger's parts reach each other through.
    ImAppHub hub_{this};
    std::u16string userName_;
    int edpropsListenerId_ = 0;
    ImUrlLaunch launchBrowser_ = PlatformDefaultUiLaunchBrowser;
    unsigned stepId_ = EventIdNull;
    double firstStepTime_ = 0.0;
    u64 stepCount_ = 0;
    u64 pilotDoid_ = 0;
    bool localhostEnabled_ = false;
};

}  // namespace

PoImApp* NewImApp()
{
    ImApp* app = ZAMTA_NEW_TAG("ImApp", SystemNew, false) ImApp();
    app->makeEnvironment();
    app->reset();
    return app;
}

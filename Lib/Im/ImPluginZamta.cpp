#include "Im/ImPluginZamta.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityTaskRequestAdapter.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Dns/PoxUdpDnsResolver.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "Fact/PoxFactSender.h"
#include "Fid/Fid.h"
#include "Group/PoxGroupManager.h"
#include "Http/PoxHttpClientFactory.h"
#include "Im/ImDownloadFileSystems.h"
#include "Im/ImServices.h"
#include "Im/ImSessionFaces.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "LoginManager/LoginManager1.h"
#include "Naming/AvatarDirectoryViaSessionClient.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "Settings/ClientPreferencesManager.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "Tns/PixTnsResolver.h"
#include "TimeApi/TimeClock.h"
#include "Tns/TnsHostId.h"
#include "Tns/TnsHttpResolver.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaText/Name.h"

static LogFacilityHandle sLog(u"ImPluginZamta");

namespace {

constexpr double SessionStepInterval = 0.03333333333333333;

struct SessionNames
{
    StringId factSenderExplicit{u"factSenderExplicit"};
    StringId sessionKeyDirectory{u"loginServiceSessionKeyDirectory"};
    StringId httpClientFactory{u"httpClientFactory"};
    StringId urlGenerator{u"urlGenerator"};
};

const SessionNames& Names()
{
    static const SessionNames* names = ZAMTA_NEW_LEAKY(SessionNames)();
    return *names;
}

class AccountZamta final : public ImPluginAccount
{
public:
    void setName(const char* utf8) override { name_ = utf8 != nullptr ? utf8 : ""; }
    const char* name() override { return name_.c_str(); }
    void destroy() override { delete this; }

private:
    std::string name_;
};

class SessionZamta final : public ImPluginSession, public ImPluginSessionServices, public PiEventHandler
{
public:
    // Makes the services, unconfigured. The call transport, the messenger's system messages,
    // buddy names, the organizer and its folder-tree builder come with the chats and the buddy
    // list.
    SessionZamta()
    {
        loginManager_ = NewLoginManager1();
        etp_ = NewEtpServiceAndConnectionManager1();
        groupManager_ = NewGroupManager();
        avManClientFactory_ = NewAvManClientFactory();
        avatarDirectory_ = NewAvatarDirectoryViaSessionClient();
        services_.make(ImServiceUiSounds);
        services_.make(ImServiceSysMesgManager);
        fileSystems_.make();
        preferences_ = NewClientPreferencesManager();
        factSender_ = NewFactSender();
        services_.make(ImServiceAvCustGroups);
        services_.make(ImServiceWhosOnlineClient);
        services_.make(ImServiceOrganizerStorage);
        services_.make(ImServiceBriefcase);
    }

    // --- ImPluginSession ----------------------------------------------------------------------

    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        SetAvManClientFactory(env_, avManClientFactory_);
        if (cluster_ == nullptr)
            cluster_ = NewDobCluster();
        cluster_->setEnvironment(env_);
        SetDobCluster(env_, cluster_);
    }

    void setSessionListener(ImPluginSessionListener* listener) override { listener_ = listener; }
    void setSessionCore(ImSessionCore* core) override { core_ = core; }
    const std::string& userName() override { return userName_; }
    ImPluginSessionServices* services() override { return this; }
    u64 loginDoid() override { return loginDoid_; }

    void initialize() override
    {
        if (!firstUse_)
            return;
        if (env_ == nullptr || core_ == nullptr || host_ == nullptr) {
            ZLOG(sLog, 3, u"SessionZamta::initialize - no environment, core or host\n");
            return;
        }
        firstUse_ = false;
        // 1., 2. The event queue and its clock.
        httpClientFactory_ = host_->httpClientFactory();
        queue_ = core_->eventQueue();
        env_->setVariable(EventQueueEnvName, queue_);
        avManClientFactory_->setEventQueue(queue_);
        cluster_->setEventQueue(queue_);
        clock_ = queue_->timeClock();
        SetEventTimeClock(env_, clock_);
        // 3. Causality.
        causalityAdapter_ = NewAutoCausalityTaskRequestAdapter(host_->causalityFactory(), u"SessionZamta", nullptr);
        SetAutoCausalityTaskRequestAdapter(env_, causalityAdapter_);
        // 4. The dialog manager is read when the session asks questions; the script assets.
        if (PoxScriptAssetManager* scripts = host_->scriptAssetManager())
            env_->setVariable(ScriptAssetManagerEnvName, scripts);
        // 5. The local file system.
        localTfs_ = NewWin32AsyncLocalTfs();
        localFs_ = localTfs_->tfsFileSystem();
        localFs_->setEventQueue(queue_);
        localFs_->setRoot(ZamtaRootPath());
        // 6. Fact sender.
        factSender_->setEnvironment(env_);
        factSender_->setInetStack(host_->inetStack());
        env_->setVariable(Names().factSenderExplicit, factSender_->factSender());
        // 7. Login manager, over TLS.
        loginManager_->setTfsFileSystem(localFs_);
        loginManager_->setEnvironment(env_);
        loginManager_->setUseSsl(true);
        SetLoginManager(env_, loginManager_->loginManager());
        env_->setVariable(Names().sessionKeyDirectory, loginManager_->loginServiceSessionKeyDirectory());
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setSessionKeyDirectory(loginManager_->loginServiceSessionKeyDirectory());
        // 8. Where to sign on.
        readLoginSettings();
        // 9. Channel manager.
        SetEtpServiceManager(env_, etp_->etpServiceManager());
        SetEtpConnectionManager(env_, etp_->etpConnectionManager());
        etp_->setAvManClientFactory(avManClientFactory_);
        etp_->setEventQueue(queue_);
        etp_->setLoginSessionKeyDirectory(loginManager_->loginServiceSessionKeyDirectory());
        // 10. Groups.
        SetGroupManager(env_, groupManager_->groupManager());
        groupManager_->setAvManClientFactory(avManClientFactory_);
        groupManager_->setEtpServiceManager(etp_->etpServiceManager());
        groupManager_->setName(u"ImPluginZamta.gm");
        groupManager_->setEventQueue(queue_);
        groupManager_->setMode(GroupManagerModeClient);
        // 11. Service requests.
        if (httpClientFactory_ != nullptr)
            avManClientFactory_->setHttpClientFactory(httpClientFactory_->httpClientFactory());
        avManClientFactory_->setEventQueue(queue_);
        avManClientFactory_->setNullHostAddrIsLocal(false);
        avManClientFactory_->setAvMan(host_->localAvMan());
        avManClientFactory_->setCausalityFactory(host_->causalityFactory());
        // 12. The call transport comes with the chats.
        // 13. HTTP and names.
        if (httpClientFactory_ != nullptr) {
            env_->setVariable(Names().httpClientFactory, httpClientFactory_->httpClientFactory());
            makeNameResolvers();
            httpClientFactory_->setSessionKeyDirectory(loginManager_->loginServiceSessionKeyDirectory());
            fileSystems_.setHttpClientFactory(httpClientFactory_->httpClientFactory());
        }
        // 14. The cluster object.
        cluster_->setFileSystem(localFs_);
        cluster_->setSectorMapFileSystem(localFs_);
        cluster_->setInetStack(host_->inetStack());
        cluster_->setReservedValues(1, ZivozHostId(1));
        // 15., 16. Downloads and the resources file system.
        fileSystems_.wire(env_, queue_, localFs_);
        // 17. Avatar names.
        avatarDirectory_->setFileSystem(fileSystems_.resources());
        avatarDirectory_->setAvManClientFactory(avManClientFactory_);
        avatarDirectory_->setEventQueue(queue_);
        SetAvatarDirectory(env_, avatarDirectory_->avatarDirectory());
        // 18., 19. The object-property client and database.
        const ImServiceContext context = serviceContext();
        services_.make(ImServiceOvpClient);
        services_.configure(ImServiceOvpClient, context);
        services_.make(ImServiceOidpropDatabase);
        services_.configure(ImServiceOidpropDatabase, context);
        // 20. Preferences (kept on the object-property database when there is one).
        preferences_->setEnvironment(env_);
        preferences_->setOidpropManager(GetOidpropManager(env_));
        SetClientPreferencesManager(env_, preferences_->clientPreferencesManager());
        // 21. Avatar customisation. 22. Buddy names come with the buddy list.
        services_.configure(ImServiceAvCustGroups, context);
        // 23. System messages and presence.
        services_.configure(ImServiceSysMesgManager, context);
        services_.configure(ImServiceUiSounds, context);
        services_.configure(ImServiceWhosOnlineClient, context);
        // 24. The organizer's storage (the organizer comes with the buddy list). 25. Briefcase.
        services_.configure(ImServiceOrganizerStorage, context);
        services_.configure(ImServiceBriefcase, context);
        // 26. URLs of the world's pages.
        urlGenerator_ = DefaultUrlGenerator();
        urlGenerator_->setEnvironment(env_);
        urlGenerator_->setSource(fileSystems_.download()->tfsFileSystem(), u"/Resources/Config/UrlGenConfig.xml");
        urlGenerator_->setEventQueue(queue_);
        if (urlGenerator_->runMode() != RunModeOperating)
            urlGenerator_->setRunMode(RunModeOperating);
        env_->setVariable(Names().urlGenerator, urlGenerator_->urlGenerate());
        // 27. Operating. The cluster object stays Frozen: the messenger reads no cluster
        //     configuration.
        operate(factSender_);
        operate(etp_);
        operate(groupManager_);
        services_.setOperating(ImServiceSysMesgManager);
        services_.setOperating(ImServiceUiSounds);
        if (httpClientFactory_ != nullptr)
            operate(httpClientFactory_);
        operate(loginManager_);
        avatarDirectory_->setRunMode(AvatarDirectoryOperating);
        services_.setOperating(ImServiceWhosOnlineClient);
        services_.setOperating(ImServiceOidpropDatabase);
        services_.setOperating(ImServiceOvpClient);
        operate(preferences_);
        services_.setOperating(ImServiceBriefcase);
        // 28. The step.
        nextStepTime_ = clock_->time() + SessionStepInterval;
        stepEventId_ = queue_->addEvent(static_cast<PiEventHandler*>(this), nextStepTime_);
        ZLOG(sLog, 4, u"SessionZamta::initialize stepEventId %d", static_cast<int>(stepEventId_));
    }

    void destroy() override { delete this; }

    // --- ImPluginSessionServices --------------------------------------------------------------

    void setSessionHost(ImSessionHost* host) override { host_ = host; }
    PoxAvManClientFactory* avManClientFactory() override { return avManClientFactory_; }
    PixAvatarDirectory* avatarDirectory() override { return avatarDirectory_->avatarDirectory(); }
    PixClientPreferencesManager* clientPreferencesManager() override
    {
        return preferences_->clientPreferencesManager();
    }
    PixUrlGenerate* urlGenerator() override { return urlGenerator_ != nullptr ? urlGenerator_->urlGenerate() : nullptr; }

    // --- the step -----------------------------------------------------------------------------

    void onEvent(unsigned id) override
    {
        if (id != stepEventId_)
            return;
        ++stepCount_;
        stepEventId_ = queue_->addRescheduledCurrentEventAtInterval(SessionStepInterval);
    }

    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"ImPluginZamta");
        return n;
    }

private:
    ~SessionZamta()
    {
        if (stepEventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(stepEventId_);
        stepEventId_ = EventIdNull;
        services_.releaseAll();
        if (env_ != nullptr) {
            withdraw(Names().urlGenerator);
            withdraw(Names().httpClientFactory);
            withdraw(Names().factSenderExplicit);
            withdraw(Names().sessionKeyDirectory);
            if (GetAvatarDirectory(env_) == avatarDirectory_->avatarDirectory())
                SetAvatarDirectory(env_, nullptr);
            if (GetClientPreferencesManager(env_) == preferences_->clientPreferencesManager())
                SetClientPreferencesManager(env_, nullptr);
            if (GetGroupManager(env_) == groupManager_->groupManager())
                SetGroupManager(env_, nullptr);
            if (GetEtpServiceManager(env_) == etp_->etpServiceManager()) {
                SetEtpServiceManager(env_, nullptr);
                SetEtpConnectionManager(env_, nullptr);
            }
            if (GetLoginManager(env_) == loginManager_->loginManager())
                SetLoginManager(env_, nullptr);
            if (GetAvManClientFactory(env_) == avManClientFactory_)
                SetAvManClientFactory(env_, nullptr);
            if (cluster_ != nullptr && GetDobCluster(env_) == cluster_)
                SetDobCluster(env_, nullptr);
            if (causalityAdapter_ != nullptr && GetAutoCausalityTaskRequestAdapter(env_) == causalityAdapter_)
                SetAutoCausalityTaskRequestAdapter(env_, nullptr);
        }
        if (urlGenerator_ != nullptr && urlGenerator_->runMode() == RunModeOperating)
            urlGenerator_->setRunMode(RunModeFrozen);
        preferences_->deleteMe();
        avatarDirectory_->deleteMe();
        fileSystems_.release();
        groupManager_->deleteMe();
        etp_->deleteMe();
        loginManager_->deleteMe();
        factSender_->deleteMe();
        if (cluster_ != nullptr)
            cluster_->deleteMe();
        avManClientFactory_->deleteMe();
        if (tnsHttpResolver_ != nullptr)
            tnsHttpResolver_->deleteMe();
        if (tnsResolver_ != nullptr)
            tnsResolver_->deleteMe();
        if (dnsResolver_ != nullptr)
            dnsResolver_->deleteMe();
        if (localTfs_ != nullptr)
            localTfs_->deleteMe();
        if (causalityAdapter_ != nullptr)
            causalityAdapter_->deleteMe();
    }

    template <class T>
    static void operate(T* service)
    {
        if (service->runMode() != RunModeOperating)
            service->setRunMode(RunModeOperating);
    }

    void withdraw(const StringId& name)
    {
        if (env_->variablePresence(name) == EnvVarPointer)
            env_->setVariable(name, nullptr);
    }

    // The discovery address, or else the default host of the service requests.
    void readLoginSettings()
    {
        ImLoginSettings* settings = host_->loginSettings();
        if (settings == nullptr)
            return;
        if (const WChar* discovery = settings->addressDiscoveryText()) {
            discoveryUrl_ = discovery;
            defaultAvManHostAddr_ = 0;
            ZLOG(sLog, 4, u"Using addrDiscoveryUrl: %s\n", discovery);
        } else if (settings->hostAddr() != 0) {
            defaultAvManHostAddr_ = settings->hostAddr();
            ZLOG(sLog, 4, u"Using default avman addr: %s\n", HostAddrString(defaultAvManHostAddr_, true));
        }
    }

    // A DNS resolver and a name resolver over it when the login settings name a DNS server.
    void makeNameResolvers()
    {
        ImLoginSettings* settings = host_->loginSettings();
        const ImDnsServerSettings* dns = settings != nullptr ? &settings->dnsServerSettings() : nullptr;
        if (dns == nullptr || dns->address == 0) {
            ZLOG(sLog, 4, u" no host address provided for DNS server, no client DNS resolver created.\n");
            return;
        }
        dnsResolver_ = NewUdpDnsResolver();
        dnsResolver_->setInetStack(host_->inetStack());
        dnsResolver_->setEventQueue(queue_);
        dnsResolver_->setRequestPostfixQualifier(dns->text);
        dnsResolver_->setServerHostAddr(MakeHostAddr(dns->address, static_cast<u16>(dns->port)));
        operate(dnsResolver_);
        tnsResolver_ = NewTnsResolver1();
        tnsResolver_->setDnsResolver(dnsResolver_->dnsResolver());
        operate(tnsResolver_);
        tnsHttpResolver_ = NewTnsHttpResolver(tnsResolver_->tnsResolver(), dnsResolver_->dnsResolver());
        httpClientFactory_->setDnsResolver(tnsHttpResolver_);
        httpClientFactory_->setTnsResolver(tnsHttpResolver_);
    }

    ImServiceContext serviceContext()
    {
        ImServiceContext context;
        context.environment = env_;
        context.eventQueue = queue_;
        context.causalityFactory = host_->causalityFactory();
        context.scheduler = host_->poolScheduler();
        context.inetStack = host_->inetStack();
        context.localFileSystem = localFs_;
        context.resourcesFileSystem = fileSystems_.resources();
        context.ownerName = u"SessionZamta";
        return context;
    }

    PixEnvironment* env_ = nullptr;
    ImPluginSessionListener* listener_ = nullptr;
    ImSessionCore* core_ = nullptr;
    ImSessionHost* host_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PoxHttpClientFactory* httpClientFactory_ = nullptr;
    PoxLoginManager1* loginManager_ = nullptr;
    PoxEtpServiceAndConnectionManager1* etp_ = nullptr;
    PoxGroupManager* groupManager_ = nullptr;
    PoxAvManClientFactory* avManClientFactory_ = nullptr;
    PoxAvatarDirectoryViaSessionClient* avatarDirectory_ = nullptr;
    ImDownloadFileSystems fileSystems_;
    PoxClientPreferencesManager* preferences_ = nullptr;
    PoxFactSender* factSender_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    PoxWin32AsyncLocalTfs* localTfs_ = nullptr;
    PiTfsFileSystem* localFs_ = nullptr;
    PixTaskRequestAdapter* causalityAdapter_ = nullptr;
    PoxUdpDnsResolver* dnsResolver_ = nullptr;
    PoxTnsResolver1* tnsResolver_ = nullptr;
    PoxTnsHttpResolver* tnsHttpResolver_ = nullptr;
    PoxUrlGenerator* urlGenerator_ = nullptr;
    ImServiceSet services_{sLog, u"ImPluginZamta"};
    std::u16string discoveryUrl_;
    HostAddr defaultAvManHostAddr_ = 0;
    std::string userName_;
    u64 loginDoid_ = 0;
    bool firstUse_ = true;
    unsigned stepEventId_ = EventIdNull;
    double nextStepTime_ = 0.0;
    u32 stepCount_ = 0;
};

class PluginZamta final : public ImPlugin
{
public:
    ImPluginSession* newSession() override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("SessionZamta", SystemNew, false) SessionZamta;
    }
    ImPluginAccount* newAccount() override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("AccountZamta", SystemNew, false) AccountZamta;
    }
};

}  // namespace

ImPlugin* NewPluginZamta()
{
    static PluginZamta* plugin = [] {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("PluginZamta", SystemNew, true) PluginZamta;
    }();
    return plugin;
}

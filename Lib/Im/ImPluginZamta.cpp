/*
 * Runs one messenger sign-on session over a set of network, naming, preference and buddy services.
 * The session makes most services in its constructor, wires and starts them once in initialize(),
 * and login() then signs on directly or first asks a discovery address for the login host. Answers
 * come back through callbacks on the session, which passes the pilot's doid to the services and
 * reports to the session listener; a failure may lead through a question or the terms window into
 * another attempt. Environment entries and outstanding requests refer to the session's objects, so
 * the destructor cancels, withdraws and frees in a set order. The plugin object just makes
 * sessions and accounts.
 */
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
#include "HttpQuery/PoxHttpQuery.h"
#include "Im/ImDownloadFileSystems.h"
#include "Im/ImServices.h"
#include "ImTransport/CallToPluginTransportAdapter.h"
#include "ImTransport/ImSessionConversations.h"
#include "Im/ImSessionFaces.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "LoginManager/LoginManager1.h"
#include "LoginManager/PixLoginManager.h"
#include "Naming/AvatarDirectoryViaSessionClient.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "Settings/ClientPreferencesManager.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "AvCust/PixAvCustManager.h"
#include "ImOrganizer/ImBuddyList.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "Tns/PixTnsResolver.h"
#include "TimeApi/TimeClock.h"
#include "Tns/TnsHostId.h"
#include "Tns/TnsHttpResolver.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "ZamtaText/Utf8Strings.h"
#include "ZamtaText/Name.h"

#include <memory>

static LogFacilityHandle sLog(u"ImPluginZamta");

namespace {

// One thirtieth of a second, which makes 30 steps a second.
constexpr double SessionStepInterval = 0.03333333333333333;
constexpr double BriefcasePollInterval = 0.3;
// The button numbers are given to the dialog and come back in onDialogAnswer(). A number other
// than yes, or other than accept for the terms, counts as a refusal.
constexpr int QuestionYes = 1;
constexpr int QuestionNo = 2;
constexpr int TermsAccept = 1;

std::u16string Wide(const std::string& utf8)
{
    return Utf8ToU16String(utf8.c_str());
}


// Overwrites a secret before it is let go.
void Wipe(std::string& text)
{
    // The writes go through a volatile pointer because plain writes to text that is cleared right
    // afterwards could be dropped by the compiler.
    for (char& c : text)
        *static_cast<volatile char*>(&c) = 0;
    text.clear();
}

// The same for the UTF-16 password copies that signOn() and acceptTerms() make, and for the
// sign-on texts.
void Wipe(std::u16string& text)
{
    for (char16_t& c : text)
        *static_cast<volatile char16_t*>(&c) = 0;
    text.clear();
}

bool IsWebUrl(const WChar* url)
{
    const std::u16string text = url != nullptr ? url : u"";
    auto starts = [&](const char16_t* prefix) {
        const std::u16string p(prefix);
        if (text.size() <= p.size())
            return false;
        // Only the text is lowered, so the prefixes passed in have to be lower case.
        for (size_t i = 0; i < p.size(); ++i)
            if (towlowerU(text[i]) != p[i])
                return false;
        return true;
    };
    return starts(u"http://") || starts(u"https://");
}

struct SessionNames
{
    StringId factSenderExplicit{u"factSenderExplicit"};
    StringId sessionKeyDirectory{u"loginServiceSessionKeyDirectory"};
    StringId httpClientFactory{u"httpClientFactory"};
    StringId urlGenerator{u"urlGenerator"};
};

// Made at the first call and not freed, so the names can still be used by a session that is
// destroyed late in the process's shutdown.
const SessionNames& Names()
{
    static const SessionNames* names = ZAMTA_NEW_LEAKY(SessionNames)();
    return *names;
}

class AccountZamta final : public ImPluginAccount
{
public:
    void setName(const char* utf8) override { name_ = utf8 != nullptr ? utf8 : ""; }
    // The pointer goes stale with the next setName() or with destroy().
    const char* name() override { return name_.c_str(); }
    void destroy() override { delete this; }

private:
    std::string name_;
};

class SessionZamta;

// The session's answers from a question or from the terms window.
class SessionDialogAnswer final : public ImSessionDialogUser
{
public:
    SessionDialogAnswer(SessionZamta* session, bool terms) : session_(session), terms_(terms) {}
    // Defined below the session, since it calls into that class.
    void onDialogAnswer(int button) override;

private:
    SessionZamta* session_;
    bool terms_;
};

// A session has three stages: made but unconfigured, wired by a successful initialize(), and
// signed on. It is the callback object for the event queue, the login manager, HTTP requests,
// service requests and name lookups, so a callback that serves several requests has to tell them
// apart itself. It must be freed through destroy(), as its destructor is private.
class SessionZamta final : public ImPluginSession,
                           public ImPluginSessionServices,
                           public PiEventHandler,
                           public PixLoginManagerSessionUser,
                           public PixHttpClientUser,
                           public PixAvManClientXmlUser,
                           public PixAvatarDirectoryUser
{
public:
    // Makes the services, unconfigured. The call transport, the messenger's system messages,
    // buddy names, the organizer and its folder-tree builder come with the chats and the buddy
    // list.
    SessionZamta()
    {
        // What is made here exists for the session's whole life, so the destructor frees it
        // without a null test. Objects made in initialize() may be missing and are tested there.
        loginManager_ = NewLoginManager1();
        etp_ = NewEtpServiceAndConnectionManager1();
        groupManager_ = NewGroupManager();
        callAdapter_ = NewCallToPluginTransportAdapter();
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
        // Has to be set before initialize(), which refuses to run without it. A second call
        // changes the environment but keeps the cluster object chosen first.
        env_ = environment;
        SetAvManClientFactory(env_, avManClientFactory_);
        // The login manager and the local service host read it under this name.
        env_->setVariable(StringId(u"avManClientFactory"), avManClientFactory_);
        // The application's cluster object serves when its environment has one; a second one
        // would take its place there.
        if (cluster_ == nullptr) {
            if (auto* existing = dynamic_cast<PoxDobCluster*>(GetDobCluster(env_))) {
                // A borrowed cluster object leaves ownsCluster_ false, so the destructor neither
                // withdraws nor frees it.
                cluster_ = existing;
            } else {
                cluster_ = NewDobCluster();
                ownsCluster_ = true;
                cluster_->setEnvironment(env_);
                SetDobCluster(env_, cluster_);
            }
        }
    }

    void setSessionListener(ImPluginSessionListener* listener) override { listener_ = listener; }
    void setSessionCore(ImSessionCore* core) override { core_ = core; }
    const std::string& userName() override { return userName_; }
    ImPluginSessionServices* services() override { return this; }
    u64 loginDoid() override { return loginDoid_; }
    ImBuddyList* buddyList() override { return buddyList_.get(); }

    void initialize() override
    {
        if (!firstUse_)
            return;
        // firstUse_ stays true on this path. A later call can therefore try again, and login() can
        // tell that the services did not start.
        if (env_ == nullptr || core_ == nullptr || host_ == nullptr) {
            ZLOG(sLog, 3, u"SessionZamta::initialize - no environment, core or host\n");
            return;
        }
        firstUse_ = false;
        // 1., 2. The event queue and its clock.
        httpClientFactory_ = host_->httpClientFactory();
        // The factory fetched just before may be null, in which case the steps that depend on it
        // are skipped; the queue and the core are required.
        queue_ = core_->eventQueue();
        env_->setVariable(EventQueueEnvName, queue_);
        avManClientFactory_->setEventQueue(queue_);
        cluster_->setEventQueue(queue_);
        // The time comes from the queue's own clock, so the first step's absolute time is on the
        // scale the queue measures by.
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
        // Belongs to localTfs_ and is not freed by itself. It is used below by the login manager,
        // the cluster object and the download file systems, so it has to come first.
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
        // The call transport: conversation records on the channel, groups for their members.
        callAdapter_->setEtpServiceManager(etp_->etpServiceManager());
        // The transport and the conversations are tied both ways: conversations_ receives incoming
        // messages and transport events, and sends through the adapter. The destructor releases it
        // before the adapter for that reason.
        callAdapter_->setGroupManager(groupManager_->groupManager());
        callAdapter_->setIncomingChatMessageSink(&conversations_);
        callAdapter_->conversationTransport()->setConversationTransportUser(&conversations_);
        conversations_.setTransport(callAdapter_);
        conversations_.setAvatarDirectory(avatarDirectory_->avatarDirectory());
        conversations_.setListener(&conversationReports_);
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
            // Comes after the HTTP factory is known, because the resolvers are handed to that
            // factory.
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
        // The directory was just given the resources file system, which has its wiring from
        // wire(); it therefore cannot be configured further up.
        avatarDirectory_->setAvManClientFactory(avManClientFactory_);
        avatarDirectory_->setEventQueue(queue_);
        SetAvatarDirectory(env_, avatarDirectory_->avatarDirectory());
        // 18., 19. The object-property client and database.
        const ImServiceContext context = serviceContext();
        // The context copies the queue, the local and the resources file system as they are now.
        // It can be built only after wire(), and the services configured below share it.
        services_.make(ImServiceOvpClient);
        services_.configure(ImServiceOvpClient, context);
        services_.make(ImServiceOidpropDatabase);
        services_.configure(ImServiceOidpropDatabase, context);
        // 20. Preferences (kept on the object-property database when there is one).
        preferences_->setEnvironment(env_);
        // Read from the environment after the object-property database has been configured. Asked
        // earlier, the environment might not hold a manager yet.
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
        // The generator reads its configuration through the download file system, so it too
        // depends on wire().
        urlGenerator_->setSource(fileSystems_.download()->tfsFileSystem(), u"/Resources/Config/UrlGenConfig.xml");
        urlGenerator_->setEventQueue(queue_);
        // DefaultUrlGenerator() hands out an object that the session does not free, and it may be
        // operating already. The destructor sets it back to Frozen instead of deleting it.
        if (urlGenerator_->runMode() != RunModeOperating)
            urlGenerator_->setRunMode(RunModeOperating);
        env_->setVariable(Names().urlGenerator, urlGenerator_->urlGenerate());
        // 27. Operating. The cluster object stays Frozen: the messenger reads no cluster
        //     configuration.
        operate(factSender_);
        // Services are started after all the wiring above, so that none of them begins work with a
        // missing partner. operate() passes over one that already runs, which can be so for the
        // host's HTTP factory.
        operate(etp_);
        operate(groupManager_);
        operate(callAdapter_);
        services_.setOperating(ImServiceSysMesgManager);
        services_.setOperating(ImServiceUiSounds);
        if (httpClientFactory_ != nullptr)
            operate(httpClientFactory_);
        operate(loginManager_);
        avatarDirectory_->setRunMode(AvatarDirectoryOperating);
        services_.setOperating(ImServiceAvCustGroups);
        services_.setOperating(ImServiceWhosOnlineClient);
        services_.setOperating(ImServiceOidpropDatabase);
        services_.setOperating(ImServiceOvpClient);
        operate(preferences_);
        services_.setOperating(ImServiceBriefcase);
        // 28. The step.
        nextStepTime_ = clock_->time() + SessionStepInterval;
        // This first event takes an absolute time: with the clock at 100.0 it fires at about
        // 100.033. Later steps are rescheduled from onEvent().
        stepEventId_ = queue_->addEvent(static_cast<PiEventHandler*>(this), nextStepTime_);
        ZLOG(sLog, 4, u"SessionZamta::initialize stepEventId %d", static_cast<int>(stepEventId_));
    }

    void destroy() override { delete this; }

    // Null brings back the platform's browser launcher, so failed() can call launch_ without a
    // test.
    void setUrlLaunch(ImUrlLaunch launch) override
    {
        launch_ = launch != nullptr ? launch : PlatformDefaultUiLaunchBrowser;
    }

    void setBriefcaseListener(PiImBalanceUser* listener) override
    {
        // The listener is kept in either case. Before the briefcase is ready nothing is passed on;
        // pollBriefcase() does that later with the balance.
        balanceListener_ = listener;
        if (briefcaseReady_)
            if (PixImService* briefcase = services_.get(ImServiceBriefcase))
                briefcase->setBalanceListener(listener);
    }

    // --- conversations, over the call transport -------------------------------------------------

    ImCpid inviteByName(const char* name, ImCpid cpid) override { return conversations_.inviteByName(name, cpid); }
    void leaveConversation(ImCpid cpid) override { conversations_.leaveConversation(cpid); }
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override
    {
        return conversations_.outgoingChatMessageSink(cpid);
    }
    ImCpid cpidForConversationId(u64 conversationId) override
    {
        return conversations_.cpidForConversationId(conversationId);
    }
    u64 conversationIdForCpid(ImCpid cpid) override
    {
        // Callers test for 0, so the transport's own "no conversation" value is turned into it.
        const u64 id = conversations_.conversationIdForCpid(cpid);
        return id != ImConversationIdNone ? id : 0;
    }

    // --- sign-on ------------------------------------------------------------------------------

    void login(const char* name, const char* password) override
    {
        // The first sign-on starts the services if the host has not done so itself.
        if (firstUse_)
            initialize();
        // The old password is overwritten before the new one is assigned, since an assignment may
        // leave the old characters in a released or partly used buffer.
        Wipe(password_);
        name_ = name != nullptr ? name : "";
        password_ = password != nullptr ? password : "";
        // The typed name serves until the directory gives the avatar's own name in
        // nameAndDoidResponse().
        userName_ = name_;
        // initialize() refused to run, so there is no login manager wiring to use. Type 4 gives
        // the system error message, and lastError_ supplies the details.
        if (firstUse_) {
            lastError_ = "the session could not start its services";
            failed(4, nullptr);
            return;
        }
        // With a discovery address the host is asked for at each sign-on, and discovered() goes on
        // to signOn(); otherwise the host from the settings is already in place.
        if (discoveryUrl_.empty())
            signOn(false);
        else
            discover();
    }

    // May also be called when nobody is signed on: there is then no request to cancel, but the
    // services are still told 0 and the listener still hears signedOff().
    void logout() override
    {
        // The organizer's tree is cleared here once the organizer exists.
        PixLoginManagerSession* request = loginRequest_;
        // Forgotten before the cancel, so a callback during the cancel does not find it. The
        // request is held all through a signed-on session, because onLoginSucceeded() does not
        // clear it; cancelling it is this method's way to end both a pending and a completed
        // sign-on.
        loginRequest_ = nullptr;
        if (request != nullptr)
            request->request()->cancelRequest();
        signedOffHandling();
    }

    void onLoginSucceeded(PixLoginManagerSession*, u64 doid, const WChar*, u64 dobHome, const WChar*,
                          const WChar* ticket, const WChar* sslTicket, const WChar* domain) override
    {
        // The services learn the pilot before the listener hears signedOn(), so a listener can use
        // them and the buddy list from inside that call.
        loginDoid_ = doid;
        signedOn_ = true;
        // A string cannot be built from a null pointer, so missing texts become empty ones.
        signOnTexts_[0] = ticket != nullptr ? ticket : u"";
        signOnTexts_[1] = sslTicket != nullptr ? sslTicket : u"";
        signOnTexts_[2] = domain != nullptr ? domain : u"";
        onLoginDoidChange(doid, dobHome);
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultHostAddr(dobHome);
        if (listener_ != nullptr)
            listener_->signedOn();
        // The folder configuration is loaded here once avatar customisation exists.
        env_->setIntegerVariable(StringId(u"deprecatedPilotAvManAddr"), dobHome);
        // A lookup left from an earlier sign-on is cancelled, so its answer cannot rename the new
        // pilot.
        releasePilotLookup();
        if (PixRequest* lookup = avatarDirectory_->avatarDirectory()->asynchronousGetName(doid, this)) {
            // Kept before the start, because nameAndDoidResponse() compares the answering request
            // with it and ignores one it does not know. Without a lookup the typed name stays.
            pilotLookup_ = lookup;
            lookup->startRequest();
        }
        // The messenger's system messages get the core's context here once they exist.
    }

    void onLoginFailed(PixLoginManagerSession*, int code, const WChar* message, double, const WChar* url) override
    {
        // Also called by reReport() with a null request, so the first argument must not be used
        // here. The message is kept as lastError_ for the details of this report and of a repeated
        // one.
        loginRequest_ = nullptr;
        signedOn_ = false;
        lastError_ = U16ToUtf8String(message);
        failed(code, url);
    }

    void onLoggedOut(PixLoginManagerSession*) override
    {
        // The login manager ended the session by itself, so the request is forgotten without a
        // cancel.
        loginRequest_ = nullptr;
        signedOffHandling();
    }

    // The pilot's name as the directory gives it.
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64) override
    {
        // An answer to a lookup that has been replaced or given up is ignored.
        if (request != pilotLookup_)
            return;
        pilotLookup_ = nullptr;
        // A null or empty name does not replace the typed one, and the listener is told only of a
        // real name.
        if (name != nullptr && name[0] != 0) {
            userName_ = U16ToUtf8String(name);
            if (listener_ != nullptr)
                listener_->userNameKnown();
        }
    }

    // --- discovery and the terms' page (HTTP) -------------------------------------------------

    void onHttpClientUserResult(PixRequest* request, PoTbufChain* body, u32 remaining) override
    {
        // A part with more to come is freed and the wait goes on; the part that arrives with
        // remaining at 0 is the one used.
        if (remaining != 0) {
            TbufChainDelete(body, TBUF_HERE);
            return;
        }
        // Terms and discovery share this callback. The terms request is recognised by its pointer,
        // and what is left is taken as the discovery answer.
        if (termsRequest_ != nullptr && request == termsRequest_->httpClientRequest()) {
            termsRequest_ = nullptr;
            showTerms(body);
            return;
        }
        discoveryRequest_ = nullptr;
        discovered(body);
    }

    void onHttpClientUserError(PixRequest* request, int, const WChar* text) override
    {
        if (termsRequest_ != nullptr && request == termsRequest_->httpClientRequest()) {
            termsRequest_ = nullptr;
            // The user first sees why the terms are missing; then the original sign-on failure is
            // reported again, so the listener still gets an end to the attempt.
            message(u"Unable to retrieve TOS terms.  Please check the connection and try again.");
            reReport();
            return;
        }
        discoveryRequest_ = nullptr;
        ZLOG(sLog, 3, u"Fetch of addr discovery URL failed: %s\n", text != nullptr ? text : u"");
        // Details are held to 512 bytes: an error text of 900 bytes loses its last 388.
        std::string details = U16ToUtf8String(text);
        if (details.size() > 512)
            details.resize(512);
        report("Unable to look up server address.  Please check the connection and try again.", details);
    }

    // --- the terms' acceptance ----------------------------------------------------------------

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override
    {
        // The sign-on starts over through the listener with the kept name and password. That is
        // one reason password_ is held after signOn(); the forced sign-on in onQuestionAnswer() is
        // another.
        acceptRequest_ = nullptr;
        if (listener_ != nullptr)
            listener_->signOnAgain(name_.c_str(), password_.c_str());
    }

    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        acceptRequest_ = nullptr;
        ZLOG(sLog, 3, u"::onAvManClientXmlUserResult: failed to deal with accept Tos request: %s\n",
             text != nullptr ? text : u"");
        // The acceptance did not go through, so the listener hears the failure that led to the
        // terms.
        reReport();
    }

    void onQuestionAnswer(int button)
    {
        // Cleared first, because the dialog is gone and must not be dropped again by the
        // destructor or by the next question.
        questionOpen_ = false;
        if (button == QuestionYes)
            signOn(true);
        else
            reReport();
    }

    void onTermsAnswer(int button)
    {
        // As with the question, the window is closed by now, whatever the answer is.
        termsOpen_ = false;
        if (button == TermsAccept)
            acceptTerms();
        else
            reReport();
    }

    // --- ImPluginSessionServices --------------------------------------------------------------

    void setSessionHost(ImSessionHost* host) override { host_ = host; }
    PoxAvManClientFactory* avManClientFactory() override { return avManClientFactory_; }
    PixAvatarDirectory* avatarDirectory() override { return avatarDirectory_->avatarDirectory(); }
    PixClientPreferencesManager* clientPreferencesManager() override
    {
        return preferences_->clientPreferencesManager();
    }
    // Null until initialize() has fetched the generator.
    PixUrlGenerate* urlGenerator() override { return urlGenerator_ != nullptr ? urlGenerator_->urlGenerate() : nullptr; }
    void setInfoMessageSink(PiImInfoMessageSink* sink) override
    {
        // Passed straight on and not kept here, so it has an effect only when the service exists.
        if (PixImService* sysMesg = services_.get(ImServiceSysMesgManager))
            sysMesg->setInfoMessageSink(sink);
    }
    bool loginInfo(std::u16string* first, std::u16string* second, std::u16string* third) override
    {
        // When nobody is signed on, the three strings are left untouched. Any of the pointers may
        // be null if the caller does not want that text.
        if (!signedOn_)
            return false;
        std::u16string* out[3] = {first, second, third};
        for (int i = 0; i < 3; ++i)
            if (out[i] != nullptr)
                *out[i] = signOnTexts_[i];
        return true;
    }

    // --- the step -----------------------------------------------------------------------------

    void onEvent(unsigned id) override
    {
        // The session has two timers on one handler, told apart by their ids. The briefcase id is
        // cleared before the poll, since pollBriefcase() may store a new one.
        if (id == briefcaseEventId_) {
            briefcaseEventId_ = EventIdNull;
            pollBriefcase(id);
            return;
        }
        // An event that belongs to neither timer does nothing.
        if (id != stepEventId_)
            return;
        ++stepCount_;
        // The same event is scheduled again, and its new id is needed for the next comparison and
        // for removal in the destructor.
        stepEventId_ = queue_->addRescheduledCurrentEventAtInterval(SessionStepInterval);
    }

    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"ImPluginZamta");
        return n;
    }

private:
    // Works in four stages: stop what could still call back, release the conversations and
    // services, withdraw the published objects, then free them with the users ahead of what they
    // use. The first stage must stay in front, as callbacks go to this object.
    ~SessionZamta()
    {
        if (stepEventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(stepEventId_);
        stepEventId_ = EventIdNull;
        if (briefcaseEventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(briefcaseEventId_);
        briefcaseEventId_ = EventIdNull;
        releaseHttp(discoveryRequest_);
        releaseHttp(termsRequest_);
        // The two answer objects are members of the session, so an open dialog must let go of them
        // before they disappear. The flags show which dialogs are open.
        if (ImSessionDialogs* dialogs = host_ != nullptr ? host_->dialogManager() : nullptr) {
            if (questionOpen_)
                dialogs->drop(&question_);
            if (termsOpen_)
                dialogs->drop(&terms_);
        }
        if (PixAvManClient* accept = acceptRequest_) {
            // As with the other requests, the pointer is cleared before the cancel.
            acceptRequest_ = nullptr;
            accept->avManClientRequest()->cancelRequest();
        }
        releasePilotLookup();
        if (PixLoginManagerSession* request = loginRequest_) {
            loginRequest_ = nullptr;
            request->request()->cancelRequest();
        }
        Wipe(password_);
        for (std::u16string& text : signOnTexts_)
            Wipe(text);
        // The buddy list was built on the groups, directory and presence services, so it goes
        // before they are released.
        buddyList_.reset();
        // Conversations and their lookups go before the directory and the groups they use.
        conversations_.release();
        callAdapter_->deleteMe();
        services_.releaseAll();
        if (env_ != nullptr) {
            // Done while the published objects still exist, so that no reader of the environment
            // gets a pointer to a freed one.
            withdraw(Names().urlGenerator);
            withdraw(Names().httpClientFactory);
            withdraw(Names().factSenderExplicit);
            withdraw(Names().sessionKeyDirectory);
            // This entry and those below are cleared only while they still hold this session's own
            // object; one that somebody else has put there since is left in place.
            if (GetAvatarDirectory(env_) == avatarDirectory_->avatarDirectory())
                SetAvatarDirectory(env_, nullptr);
            if (GetClientPreferencesManager(env_) == preferences_->clientPreferencesManager())
                SetClientPreferencesManager(env_, nullptr);
            if (GetGroupManager(env_) == groupManager_->groupManager())
                SetGroupManager(env_, nullptr);
            // The two channel entries were set together from the same object, so one comparison
            // decides for both.
            if (GetEtpServiceManager(env_) == etp_->etpServiceManager()) {
                SetEtpServiceManager(env_, nullptr);
                SetEtpConnectionManager(env_, nullptr);
            }
            if (GetLoginManager(env_) == loginManager_->loginManager())
                SetLoginManager(env_, nullptr);
            if (GetAvManClientFactory(env_) == avManClientFactory_)
                SetAvManClientFactory(env_, nullptr);
            if (ownsCluster_ && GetDobCluster(env_) == cluster_)
                SetDobCluster(env_, nullptr);
            if (causalityAdapter_ != nullptr && GetAutoCausalityTaskRequestAdapter(env_) == causalityAdapter_)
                SetAutoCausalityTaskRequestAdapter(env_, nullptr);
        }
        // The host's HTTP client factory outlives the session: it forgets what the session gave it.
        if (httpClientFactory_ != nullptr) {
            httpClientFactory_->setSessionKeyDirectory(nullptr);
            // tnsHttpResolver_ is non-null exactly when makeNameResolvers() gave the factory its
            // resolvers, so resolvers set by someone else are not cleared.
            if (tnsHttpResolver_ != nullptr) {
                httpClientFactory_->setDnsResolver(nullptr);
                httpClientFactory_->setTnsResolver(nullptr);
            }
        }
        if (urlGenerator_ != nullptr && urlGenerator_->runMode() == RunModeOperating)
            urlGenerator_->setRunMode(RunModeFrozen);
        // The service request factory goes late because the directory, groups, channel manager and
        // cluster object were configured with it.
        preferences_->deleteMe();
        avatarDirectory_->deleteMe();
        fileSystems_.release();
        groupManager_->deleteMe();
        etp_->deleteMe();
        loginManager_->deleteMe();
        factSender_->deleteMe();
        if (ownsCluster_)
            cluster_->deleteMe();
        avManClientFactory_->deleteMe();
        // The resolvers go in the reverse order of their making, since the HTTP one was built over
        // the other two and the name resolver over the DNS one.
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

    // --- sign-on, private ---------------------------------------------------------------------

    void setDefaultAvManHostAddr(HostAddr host)
    {
        // Keeps three places in step: the login manager signs on at this address, the HTTP factory
        // uses it as its default, and acceptTerms() derives its own address from the copy held
        // here.
        defaultAvManHostAddr_ = host;
        loginManager_->setLoginHostAddr(host);
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultHostAddr(host);
    }

    void signOn(bool force)
    {
        // Each attempt makes a new login session, set up in full before it starts. With force the
        // request asks to override a session that is already signed in, which is what a yes to the
        // question leads to.
        PixLoginManagerSession* request = loginManager_->loginManager()->newLoginManagerSession();
        request->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
        std::u16string name = Wide(name_);
        std::u16string password = Wide(password_);
        request->setAvName(name.c_str());
        request->setPassword(password.c_str());
        // The UTF-16 copy is overwritten as soon as the request has been given it; password_
        // itself stays for a repeated attempt.
        Wipe(password);
        request->setLoginOverride(force);
        request->setLoginManagerSessionUser(this);
        request->setNoInstantiate(true);
        request->setClientName(u"ZamtaIM");
        Name version;
        version.sprintf(u"%s%s", u"im-", ZamtaVersionString());
        request->setClientVersion(version.text());
        // Stored before the start, so that a failure reported from inside startRequest() clears it
        // and is not overwritten afterwards.
        loginRequest_ = request;
        request->request()->startRequest();
    }

    void discover()
    {
        // A sign-on during an earlier discovery replaces it, so at most one answer can lead on to
        // signOn().
        releaseHttp(discoveryRequest_);
        // The name goes percent-encoded into the query.
        std::u16string url = discoveryUrl_ + u"?av=" + Wide(ImPercentEncode(name_));
        // The name has been encoded for the query by now: a name "a b" ends the address with
        // "?av=a%20b".
        PixHttpClient* client = httpClientFactory_->httpClientFactory()->newHttpClient();
        client->setHttpClientUser(this);
        client->setUrl(url.c_str(), true);
        discoveryRequest_ = client;
        client->httpClientRequest()->startRequest();
    }

    // The discovery answer: the root's "DobHome" is where to sign on.
    void discovered(PoTbufChain* body)
    {
        // A null body gives a null text and so counts as a document that could not be read.
        PoTbufChain* text = body != nullptr ? ConvertUtf8ToUcs2(body) : nullptr;
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        const bool parsed = text != nullptr && document->readFromTbufChain(text);
        PoXmlElement* root = parsed ? document->rootElement() : nullptr;
        const WChar* home = root != nullptr ? root->searchTreeForStringValue(u"DobHome", 1) : nullptr;
        // The address is parsed before the document is released, because home points into its
        // tree. A missing "DobHome" and one that parses to 0 both end as host 0.
        const HostAddr host = home != nullptr ? ParseHostAddr(home) : 0;
        document->release();
        // There are three outcomes: no usable document, a document without an address, which is
        // taken to mean an unknown avatar, and an address, which is adopted before signing on.
        if (!parsed || root == nullptr) {
            report("Failed to determine server address.", "Invalid address discovery XML document.");
        } else if (host == 0) {
            report("Server not found for that avatar.  Have you mistyped your avatar name?",
                   "No server address found in address discovery XML response.");
        } else {
            setDefaultAvManHostAddr(host);
            signOn(false);
        }
    }

    // A failure of the given type: its message, then the flow the type asks for or the report.
    void failed(int type, const WChar* url)
    {
        // Only type 0 has no text of its own, and then failureMessage_ keeps the one from the
        // failure before. reReport() relies on that.
        if (const char* text = ImSignOnFailureMessage(type))
            failureMessage_ = text;
        switch (type) {
        // Types 12 and 2 return without a report, since the user's answer decides whether the
        // attempt goes on. Type 8 may open the upgrade page and is reported as well.
        case 12:
            startTerms();
            return;
        case 2:
            askAlreadySignedIn();
            return;
        case 8:
            if (url != nullptr && url[0] != 0) {
                if (IsWebUrl(url))
                    launch_(url);
                else
                    ZLOG(sLog, 3, u"SessionZamta: the upgrade address is not a web page; not opened\n");
            }
            break;
        default:
            break;
        }
        report(failureMessage_, lastError_);
    }

    void report(const std::string& message, const std::string& details)
    {
        if (listener_ != nullptr)
            listener_->signOnFailed(message.c_str(), details.c_str());
    }

    // The last failure again, with its details.
    void reReport()
    {
        // Repeats a failure by passing code 0. For example, type 12 sets the terms message and
        // opens the window; on a refusal code 0 leaves that message alone, failed() takes its
        // default branch, and the listener gets the terms message with the original details. The
        // null address keeps a browser from being opened.
        const std::u16string details = Wide(lastError_);
        onLoginFailed(nullptr, 0, details.c_str(), -1.0, nullptr);
    }

    void askAlreadySignedIn()
    {
        ImSessionDialogs* dialogs = host_->dialogManager();
        // With nobody to ask, the failure is reported as it is.
        if (dialogs == nullptr) {
            report(failureMessage_, lastError_);
            return;
        }
        // There is one answer object for questions, so an older question must be dropped before a
        // new one uses it.
        if (questionOpen_)
            dialogs->drop(&question_);
        Name text;
        const std::u16string name = Wide(name_);
        text.sprintf(u"%s is already signed in.  Would you like to sign in again, ending your other session?",
                     name.c_str());
        // Set before the call, so an answer given inside showQuestion() can clear it again.
        questionOpen_ = true;
        dialogs->showQuestion(text.text(), u"Yes", QuestionYes, u"No", QuestionNo, &question_);
    }

    void message(const WChar* text)
    {
        // Without a dialog manager the text is not shown; callers go on to report the failure in
        // either case.
        if (ImSessionDialogs* dialogs = host_->dialogManager())
            dialogs->showMessage(text, u"OK");
    }

    void startTerms()
    {
        // Cancels a terms request still under way, so that onHttpClientUserResult() has a single
        // one to compare with.
        releaseHttp(termsRequest_);
        const StringId url = GenerateGenericUrl(u"EulaXml");
        // Both a null id and an empty text mean that no terms address is known.
        if (url.isNull() || url.chars()[0] == 0) {
            message(u"Cannot find TOS url.  Please check the connection and try again.");
            reReport();
            return;
        }
        PixHttpClient* client = httpClientFactory_->httpClientFactory()->newHttpClient();
        client->setHttpClientUser(this);
        client->setUrl(url.chars(), true);
        termsRequest_ = client;
        client->httpClientRequest()->startRequest();
    }

    void showTerms(PoTbufChain* body)
    {
        // The body is a chain of buffers, so it is copied into one string of the full length
        // first. The chain is freed right after, before the branch that returns early.
        std::string text(TbufChainLength(body), '\0');
        if (body != nullptr)
            body->copyChainData(0, text.data(), static_cast<u32>(text.size()));
        TbufChainDelete(body, TBUF_HERE);
        ImSessionDialogs* dialogs = host_->dialogManager();
        if (dialogs == nullptr) {
            reReport();
            return;
        }
        // Set before the window is shown, for the same reason as with the question.
        termsOpen_ = true;
        dialogs->showTerms(Wide(text).c_str(), &terms_);
    }

    // The acceptance goes over TLS to the login host, 15536 ports below the login port.
    void acceptTerms()
    {
        // The packed address holds the port in network byte order from bit 32 up and the IP
        // address in the low 32 bits, so the port is shifted down and converted before it is used
        // as a number.
        const u16 loginPort = InetPortFromNet(static_cast<u16>(defaultAvManHostAddr_ >> 32));
        const u16 port = ImAcceptTermsPort(loginPort);
        // A login port of 15536 or less leaves nothing to connect to, so the request is not made
        // and the failure is reported again.
        if (port == 0) {
            ZLOG(sLog, 3, u"SessionZamta: login port %d leaves no port for accepting the terms\n",
                 static_cast<int>(loginPort));
            reReport();
            return;
        }
        PixAvManClient* client = avManClientFactory_->newAvManClient(__FILE__, __LINE__);
        // Same IP address, new port: a login port of 27000 gives 27000 - 15536 = 11464, put back
        // into network byte order.
        client->setHostAddr(MakeHostAddr(static_cast<InetAddr>(defaultAvManHostAddr_ & 0xFFFFFFFFu), InetPortToNet(port)));
        client->setUseSsl(true);
        client->setXmlUser(this);
        client->setService(u"ImSupport");
        client->setCommand(u"AcceptTos");
        std::u16string name = Wide(name_);
        std::u16string password = Wide(password_);
        client->httpQuery()->setValue(u"userName", name.c_str(), true);
        client->httpQuery()->setValue(u"userPassword", password.c_str(), true);
        // The local copy is overwritten once the query has been given it.
        Wipe(password);
        acceptRequest_ = client;
        client->avManClientRequest()->startRequest();
    }

    // Asks the briefcase whether it is ready: then the balance listener hears the balance and
    // the briefcase's later changes; until then every 0.3 s.
    void pollBriefcase(unsigned id)
    {
        PixImService* briefcase = services_.get(ImServiceBriefcase);
        // The session was signed off since the poll was scheduled, or there is no briefcase:
        // polling ends by not scheduling again.
        if (briefcase == nullptr || loginDoid_ == 0)
            return;
        u64 balance = 0;
        if (briefcase->briefcaseReady(&balance)) {
            // From here on setBriefcaseListener() passes a new listener straight to the service.
            briefcaseReady_ = true;
            if (balanceListener_ != nullptr)
                balanceListener_->onBalance(balance);
            briefcase->setBalanceListener(balanceListener_);
            return;
        }
        // Not ready yet, so one more event is scheduled; its id lets onEvent() recognise it and a
        // sign-off remove it.
        briefcaseEventId_ = queue_->addEventWithDelay(static_cast<PiEventHandler*>(this), BriefcasePollInterval);
        ZLOG(sLog, 4, u"SessionZamta::onEvent id %d briefcaseReadyEventId_ %d\n", static_cast<int>(id),
             static_cast<int>(briefcaseEventId_));
    }

    // Every service learns the pilot and its host; 0 and 0 at sign-off.
    void onLoginDoidChange(u64 doid, HostAddr host)
    {
        // Serves both directions, so what it does for a real doid must also make sense for 0. On a
        // sign-on loginDoid_ is already set when this runs; on a sign-off it is cleared
        // afterwards.
        if (PixImService* sounds = services_.get(ImServiceUiSounds)) {
            sounds->playUiSound(4107);
            sounds->playUiSound(4106);
        }
        avManClientFactory_->setDefaultAuthDoid(doid);
        if (httpClientFactory_ != nullptr) {
            httpClientFactory_->setDefaultAuthDoid(doid);
            httpClientFactory_->setDefaultHostAddr(host);
        }
        etp_->setPilotDoid(doid);
        // At this point userName_ is still the typed name, as the directory is asked later.
        conversations_.setPilot(doid, userName_.c_str());
        preferences_->setPilotDoid(doid);
        services_.setPilotDoid(doid);
        // The buddy list follows the pilot, over the services this build has.
        if (doid != 0 && buddyList_ == nullptr && env_ != nullptr) {
            ImBuddyListServices buddies;
            // A static_cast checks nothing at run time, so the entry under this name must really
            // be of this type. The same holds for the presence entry below.
            buddies.groups = static_cast<PixAvCustGroups*>(env_->variable(StringId(AvCustGroupsEnvName)));
            PixAvCustManager* avCust = GetAvCustManager(env_);
            // A missing customisation manager leaves the stores null, and the buddy list is made
            // all the same.
            buddies.stores = avCust != nullptr ? avCust->avCustInterfaces() : nullptr;
            buddies.directory = avatarDirectory_->avatarDirectory();
            buddies.presence =
                static_cast<PixWhosOnlineEtpClient*>(env_->variable(StringId(WhosOnlineEtpClientEnvName)));
            buddies.queue = queue_;
            // Made at the first sign-on and kept over later sign-offs, so a pointer from
            // buddyList() stays valid until the session ends. A new pilot reaches it through
            // signOn().
            buddyList_ = std::make_unique<ImBuddyList>(buddies);
        }
        if (buddyList_ != nullptr)
            buddyList_->signOn(doid);
        // The briefcase learns the doid and is polled every 0.3 s until it is ready.
        briefcaseReady_ = false;
        // Removes a poll left from the previous pilot, so that two polls do not run side by side.
        if (briefcaseEventId_ != EventIdNull) {
            queue_->removeEvent(briefcaseEventId_);
            briefcaseEventId_ = EventIdNull;
        }
        // The listener is taken off until the briefcase reports ready for the new pilot, and put
        // back by pollBriefcase().
        if (PixImService* briefcase = services_.get(ImServiceBriefcase))
            briefcase->setBalanceListener(nullptr);
        if (doid != 0 && services_.get(ImServiceBriefcase) != nullptr) {
            briefcaseEventId_ = queue_->addEventWithDelay(static_cast<PiEventHandler*>(this), BriefcasePollInterval);
            ZLOG(sLog, 4, u"SessionZamta::onLoginDoidChange briefcaseReadyEventId_ %d", static_cast<int>(briefcaseEventId_));
        }
    }

    void signedOffHandling()
    {
        // The services hear 0 first and the listener comes last, so when signedOff() is called the
        // session already answers as signed off: loginDoid() is 0 and loginInfo() returns false.
        onLoginDoidChange(0, 0);
        signedOn_ = false;
        loginRequest_ = nullptr;
        loginDoid_ = 0;
        for (std::u16string& text : signOnTexts_)
            Wipe(text);
        if (httpClientFactory_ != nullptr)
            httpClientFactory_->setDefaultHostAddr(0);
        if (listener_ != nullptr)
            listener_->signedOff();
    }

    // Takes the pointer by reference and clears it before the cancel, so a callback during the
    // cancel does not match it and a second call does nothing. Null is allowed.
    static void releaseHttp(PixHttpClient*& client)
    {
        if (PixHttpClient* c = client) {
            client = nullptr;
            c->httpClientRequest()->cancelRequest();
        }
    }

    // The lookup is forgotten first; an answer that still arrives then fails the comparison in
    // nameAndDoidResponse().
    void releasePilotLookup()
    {
        if (PixRequest* lookup = pilotLookup_) {
            pilotLookup_ = nullptr;
            lookup->cancelRequest();
        }
    }

    // A template, since it needs no more of a service than runMode() and setRunMode(). A service
    // that already operates is not set again.
    template <class T>
    static void operate(T* service)
    {
        if (service->runMode() != RunModeOperating)
            service->setRunMode(RunModeOperating);
    }

    void withdraw(const StringId& name)
    {
        // Clears an entry only if it holds a pointer, so a name that was not published is not
        // created here with a null value.
        if (env_->variablePresence(name) == EnvVarPointer)
            env_->setVariable(name, nullptr);
    }

    // The discovery address, or else the default host of the service requests.
    void readLoginSettings()
    {
        ImLoginSettings* settings = host_->loginSettings();
        // Without settings both the discovery address and the default host stay empty.
        if (settings == nullptr)
            return;
        // Discovery wins over a fixed address. The host then stays 0 until discovered() learns it.
        if (const WChar* discovery = settings->addressDiscoveryText()) {
            discoveryUrl_ = discovery;
            defaultAvManHostAddr_ = 0;
            ZLOG(sLog, 4, u"Using addrDiscoveryUrl: %s\n", discovery);
        } else if (settings->hostAddr() != 0) {
            ZLOG(sLog, 4, u"Using default avman addr: %s\n", HostAddrString(settings->hostAddr(), true));
            setDefaultAvManHostAddr(settings->hostAddr());
        }
    }

    // A DNS resolver and a name resolver over it when the login settings name a DNS server.
    void makeNameResolvers()
    {
        ImLoginSettings* settings = host_->loginSettings();
        const ImDnsServerSettings* dns = settings != nullptr ? &settings->dnsServerSettings() : nullptr;
        // No settings and an address of 0 both mean that no resolver is made; the three pointers
        // stay null and the destructor passes over them.
        if (dns == nullptr || dns->address == 0) {
            ZLOG(sLog, 4, u" no host address provided for DNS server, no client DNS resolver created.\n");
            return;
        }
        // Built from the bottom up: the DNS resolver is configured and operating before the name
        // resolver is put on it, and the HTTP resolver takes both.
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
        // One object answers both kinds of lookup for the factory. As the factory belongs to the
        // host, the destructor has to take it back from there.
        httpClientFactory_->setDnsResolver(tnsHttpResolver_);
        httpClientFactory_->setTnsResolver(tnsHttpResolver_);
    }

    ImServiceContext serviceContext()
    {
        // Copies pointers as they stand, so the queue, the local file system and the download file
        // systems must be set before this is called.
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

    // This and the pointers down to httpClientFactory_ are borrowed: the session uses them and
    // does not free them, so their owners must outlive it.
    PixEnvironment* env_ = nullptr;
    ImPluginSessionListener* listener_ = nullptr;
    ImSessionCore* core_ = nullptr;
    ImSessionHost* host_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PoxHttpClientFactory* httpClientFactory_ = nullptr;
    // From here on most service pointers are the session's own and are freed in the destructor.
    PoxLoginManager1* loginManager_ = nullptr;
    PoxEtpServiceAndConnectionManager1* etp_ = nullptr;
    PoxGroupManager* groupManager_ = nullptr;
    PoxCallToPluginTransportAdapter* callAdapter_ = nullptr;
    // The session's conversations, reported to the session listener.
    struct ConversationReports final : ImConversationsListener
    {
        explicit ConversationReports(SessionZamta* s) : session(s) {}
        // Read through the session at each call, so a listener that is set or changed later takes
        // effect at once.
        ImPluginSessionListener* listener() const { return session->listener_; }
        void conversationCreated(ImPluginConversation* c) override
        {
            if (listener() != nullptr)
                listener()->conversationCreated(c);
        }
        void conversationInvited(ImPluginConversation* c) override
        {
            if (listener() != nullptr)
                listener()->invitedToConversation(c);
        }
        void conversationEnded(ImCpid cpid) override
        {
            if (listener() != nullptr)
                listener()->conversationEnded(cpid);
        }
        void chatMessage(PixImChatMessage* m) override
        {
            // A message must end somewhere: the listener takes it over, and without one it is
            // released here so that it does not leak.
            if (listener() != nullptr)
                listener()->chatMessage(m);
            else
                m->release();
        }
        void invitationResult(const char* invitee, const char* own, int kind, const char* text, ImCpid cpid,
                              u64 id) override
        {
            if (listener() != nullptr)
                listener()->invitationResult(invitee, own, kind, text, cpid, id);
        }
        SessionZamta* session;
    };
    ImSessionConversations conversations_{this};
    ConversationReports conversationReports_{this};
    PoxAvManClientFactory* avManClientFactory_ = nullptr;
    PoxAvatarDirectoryViaSessionClient* avatarDirectory_ = nullptr;
    ImDownloadFileSystems fileSystems_;
    PoxClientPreferencesManager* preferences_ = nullptr;
    PoxFactSender* factSender_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    // True only when setEnvironment() made the cluster object itself; it decides who withdraws and
    // frees it.
    bool ownsCluster_ = false;
    PoxWin32AsyncLocalTfs* localTfs_ = nullptr;
    PiTfsFileSystem* localFs_ = nullptr;
    PixTaskRequestAdapter* causalityAdapter_ = nullptr;
    PoxUdpDnsResolver* dnsResolver_ = nullptr;
    PoxTnsResolver1* tnsResolver_ = nullptr;
    PoxTnsHttpResolver* tnsHttpResolver_ = nullptr;
    PoxUrlGenerator* urlGenerator_ = nullptr;
    std::unique_ptr<ImBuddyList> buddyList_;
    ImServiceSet services_{sLog, u"ImPluginZamta"};
    // Empty means that the login host comes from the settings, and login() chooses its path by
    // that.
    std::u16string discoveryUrl_;
    // IP address in the low 32 bits, port in network byte order above them; 0 while the host is
    // unknown.
    HostAddr defaultAvManHostAddr_ = 0;
    // The name for display, first as typed and later as the directory gives it. name_ below stays
    // as typed and is the one sent with requests.
    std::string userName_;
    std::string name_;
    std::string password_;
    // The detail text of the last failed sign-on; failureMessage_ is the sentence shown with it.
    // Both outlive the failure so that reReport() can repeat them.
    std::string lastError_;
    std::string failureMessage_;
    // Ticket, TLS ticket and domain, in this order, which loginInfo() follows. Overwritten at
    // sign-off and in the destructor.
    std::u16string signOnTexts_[3];
    // Set from signOn() until a failure, a logout or the end of the session, so non-null does not
    // by itself mean signed on; signedOn_ tells that.
    PixLoginManagerSession* loginRequest_ = nullptr;
    PixHttpClient* discoveryRequest_ = nullptr;
    PixHttpClient* termsRequest_ = nullptr;
    PixAvManClient* acceptRequest_ = nullptr;
    PixRequest* pilotLookup_ = nullptr;
    // Two answer objects, because the dialogs return just a button number and accept and yes are
    // both 1; the flag says which dialog it came from.
    SessionDialogAnswer question_{this, false};
    SessionDialogAnswer terms_{this, true};
    bool questionOpen_ = false;
    bool termsOpen_ = false;
    bool signedOn_ = false;
    unsigned briefcaseEventId_ = EventIdNull;
    PiImBalanceUser* balanceListener_ = nullptr;
    bool briefcaseReady_ = false;
    ImUrlLaunch launch_ = PlatformDefaultUiLaunchBrowser;
    u64 loginDoid_ = 0;
    // Turns false once initialize() has found what it requires; from then on another call does
    // nothing.
    bool firstUse_ = true;
    unsigned stepEventId_ = EventIdNull;
    double nextStepTime_ = 0.0;
    u32 stepCount_ = 0;
};

void SessionDialogAnswer::onDialogAnswer(int button)
{
    if (terms_)
        session_->onTermsAnswer(button);
    else
        session_->onQuestionAnswer(button);
}

// Holds no state, so one object can serve all callers. Sessions and accounts belong to the caller,
// who ends them with destroy().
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
    // The static is initialised at the first call, once even with several threads, and later calls
    // return the same plugin.
    static PluginZamta* plugin = [] {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("PluginZamta", SystemNew, true) PluginZamta;
    }();
    return plugin;
}

// Returns fixed texts that the caller must not free. Null comes back for 0 alone; 1, 13 and other
// unlisted types get the general sentence.
const char* ImSignOnFailureMessage(int type)
{
    switch (type) {
    case 0:
        return nullptr;
    case 2:
        return "You are already signed on.";
    case 3:
        return "Your user name and/or password is incorrect.";
    case 4:
        return "A system error occurred.  See details for more information.";
    case 5:
        return "Your avatar already has a sign in attempt in progress.  Please wait for it to finish.";
    case 6:
        return "Signing on is not allowed at this time.  See details for more information.";
    case 7:
        return "Your sign in privileges have been suspended.";
    case 8:
        return "The software version you are using is no longer supported.  Please upgrade to the new version.";
    case 9:
        return "There have been too many attempts to sign in as this avatar with incorrect passwords.";
    case 10:
        return "Your account has expired.  To sign in please reinstate your account.";
    case 11:
        return "Your account has been closed, to sign in please reinstate your account.";
    case 12:
        return "You have not accepted to the Terms of Service.  Please read and accept them.";
    default:
        return "See details for error information.";
    }
}

u16 ImAcceptTermsPort(u16 loginPort)
{
    constexpr u16 Offset = 15536;
    // The test avoids wrapping below zero in 16 bits: 15537 gives 1, while 15536 and less give 0,
    // which acceptTerms() takes as no port.
    return loginPort > Offset ? static_cast<u16>(loginPort - Offset) : 0;
}

std::string ImPercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Goes byte by byte as unsigned, so bytes of 128 and more give an index from 0 to 15 in the
    // shift below instead of a negative one.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // Each other byte becomes three characters: a space, hex 20, gives "%20", and a
            // two-byte UTF-8 letter C3 A9 gives "%C3%A9". The percent sign is itself encoded, so
            // text encoded twice changes twice.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

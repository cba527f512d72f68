// The full client's login end to end: the login page's "loginPilot" command on the client's local
// service host, through the real login manager and the client's HTTP stack over TLS, to a login
// service on 127.0.0.1; then the doid change and the completion reach the present services. Also
// service requests still out over that stack when the client ends or starts again.
#include "Client/ClientApp.h"

#include "Client/ClientDistributedConfigurer.h"

#include "AppApi/PiApp.h"
#include "AppApi/PixAppConfig.h"
#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/PixCausality.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Env/EnvAccessors.h"
#include "Parts/PartsManager.h"
#include "Settings/ClientPreferencesManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "Fiber/Scheduler.h"
#include "EventApi/PoEventScheduler.h"
#include "Host/HostMan.h"
#include "Host/HostSectorTable.h"
#include "Http/PoxHttpClientFactory.h"
#include "Http/test/HttpPeers.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Os/OsRegistry.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "Tns/TnsHostId.h"
#include "Tbuf/PoTbufChain.h"
#include "Uhost/Uhost.h"
#include "World/PixWorld.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaCore/StringId.h"

#include "AvManFakes.h"
#include "ClientAppHost.h"
#include "EnvRegistrations.h"
#include "FakeOidpropNode.h"
#include "HttpTestSupport.h"
#include "LoopbackLoginServer.h"
#include "LoopbackWorld/LoopbackWorldHomes.h"
#include "LoopbackWorld/LoopbackWorldServer.h"
#include "NarrowText.h"
#include "ScopedVariable.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr u64 kAnn = 4242;
// A control id no service of the client or the world uses.
constexpr int kProbe = 120;

std::vector<u8> ChainBytes(PoTbufChain* chain)
{
    std::vector<u8> bytes(chain->chainLength());
    chain->copyChainData(0, bytes.data(), chain->chainLength());
    TbufChainDelete(chain, TBUF_HERE);
    return bytes;
}

PoTbufChain* BytesChain(const std::vector<u8>& bytes)
{
    return HttpChainFromBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The client's side: a service on the client's channel manager that hears of every operating
// connection, opens the probe endpoint on it and keeps what comes back.
struct Probe final : PixEtpService, PixEtpSession
{
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        opened.push_back(connection->connectionPointDoid());
        if (endpoint == nullptr)
            endpoint = connection->newEtpEndpoint(kProbe, this);
    }
    void receiveTbufChain(PoTbufChain* chain) override { answers.push_back(ChainBytes(chain)); }
    void onEtpConnectionClosed() override
    {
        closed = true;
        endpoint = nullptr;
    }
    std::vector<u64> opened;
    PixEtpEndpoint* endpoint = nullptr;
    std::vector<std::vector<u8>> answers;
    bool closed = false;
};

// The world's side: answers each probe record on the server half with "ok:" and the record.
struct ProbeAnswerer final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        std::vector<u8> record = ChainBytes(chain);
        received.push_back(record);
        record.insert(record.begin(), {'o', 'k', ':'});
        if (endpoint != nullptr)
            endpoint->sendTbufChain(BytesChain(record));
    }
    void onEtpConnectionClosed() override { endpoint = nullptr; }
    PixEtpEndpoint* endpoint = nullptr;
    std::vector<std::vector<u8>> received;
};

struct PageAnswer final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        TbufChainDelete(answer, TBUF_HERE);
        done = true;
    }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        error = NarrowText(text);
        done = true;
    }
    bool done = false;
    std::string error;
};

struct XmlAnswer final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override { ++results; }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override { errors.push_back(NarrowText(text)); }
    int results = 0;
    std::vector<std::string> errors;
};

struct HttpAnswer final : PixHttpClientUser
{
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining) override
    {
        if (body != nullptr)
            TbufChainDelete(body, TBUF_HERE);
        done = done || remaining == 0;
    }
    void onHttpClientUserError(PixRequest*, int, const WChar* text) override
    {
        error = NarrowText(text);
        done = true;
    }
    bool done = false;
    std::string error;
};

class ClientAppLoginTest : public HttpStackFixture
{
protected:
    // The object properties a test hands the client; a member, so it outlives the client
    // whatever the test ends with.
    FakeOidpropManager oidprops;
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        install_ = std::make_unique<ClientInstallFolder>("zamta-clientlogin");
        // The URL generator's configuration is there from the start.
        const auto config = std::filesystem::path("../..") / "Resources" / "Config" / "UrlGenConfig.xml";
        std::filesystem::create_directories(config.parent_path());
        std::ofstream(config) << "<UrlConfig><UrlMappings><Help>Base/help</Help></UrlMappings></UrlConfig>";

        ASSERT_TRUE(certs.make());
        const std::string runtime = certs.path("run");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        runtimeVariable_.emplace("XDG_RUNTIME_DIR", runtime.c_str());
        // The client trusts the test's authority through the default verify paths.
        caVariable_.emplace("SSL_CERT_FILE", certs.path("ca.crt").c_str());

        serverSsl = NewSslManager();
        serverSsl->setCertificateFile(Wide(certs.path("server.crt")).c_str());
        serverSsl->setPrivateKeyFile(Wide(certs.path("server.key")).c_str());
        serverSsl->setCaFile(Wide(certs.path("ca.crt")).c_str());
        serverSsl->setRunMode(RunModeOperating);
        serverStore = NewHashingEnvironment();
        serverStore->environment()->setVariable(GetStringId(u"sslManager"), serverSsl->sslManager());
        // The servers know the session key the login hands out, and so verify the client's signed
        // requests on the client's clock.
        for (int i = 0; i < 16; ++i)
            serverKeys.entries[4242].key[i] = static_cast<u8>(i);
        serverKeys.entries[4242].session = 9;
        serverStore->environment()->setVariable(GetStringId(u"loginServiceSessionKeyDirectory"), &serverKeys);
        serverStore->environment()->setVariable(GetStringId(u"authTimeClock"),
                                                static_cast<PiTimeClock*>(&appQueue.clock));
        server = std::make_unique<LoopbackLoginServer>(stack, serverStore->environment());
        const std::u16string home = HostAddrString(server->plainHostAddr, true);
        server->answers[u"avatarlogin"] =
            u"<Answer><success>1</success><avname>ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
            u"<dobhome>" + home + u"</dobhome><ticket>T1</ticket><sslticket>S1</sslticket><domain>zamta.test</domain>"
            u"<sessionnumber>9</sessionnumber><avdoid>4242</avdoid></Answer>";

        PixCausalityScheduler* causalityScheduler = nullptr;
        factory = NewCausalityFactory(u"ClientAppLoginTest", CausalityCompleteModePermissive, &causalityScheduler,
                                      &report);
        SetGlobalCausalityScheduler(causalityScheduler);
        fibers = NewScheduler(NewPlatformFiberDriver(), &appQueue.clock, nullptr);
        makeApp();
    }
    void TearDown() override
    {
        // Stopping logs the user out: the logout request runs on the client's queue, which goes
        // on a little so that it ends.
        if (app != nullptr && app->runMode() == RunModeOperating)
            app->setRunMode(RunModeFrozen);
        runUntil([] { return false; }, 0.1);
        releaseApp();
        pollFor(0.02);
        world.reset();
        server.reset();
        pollFor(0.02);
        serverStore->deleteMe();
        serverSsl->deleteMe();
        fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        factory->deleteMe();
        install_.reset();
        HttpStackFixture::TearDown();
    }
    void makeApp()
    {
        app = NewClientApp();
        // "PerfKnob.xml" goes to the temporary installation, not the user-data folder.
        app->setKnobFileFolder(install_->path);
        app->setPlatformClock(&appQueue.clock);
        appConfig = NewAppConfig();
    }
    void releaseApp()
    {
        if (app == nullptr)
            return;
        ReleaseClientApp(app, configurer, appConfig);
        app = nullptr;
        configurer = nullptr;
        appConfig = nullptr;
    }
    // A service request through the client's factory to a host of this machine.
    PixAvManClient* startRequest(u16 hostPort, bool ssl, const WChar* service, PixAvManClientXmlUser* user)
    {
        PixAvManClient* request = GetAvManClientFactory(app->environment())->newAvManClient(__FILE__, __LINE__);
        request->setHostAddr(MakeHostAddr(InetAddrLoopback, InetPortToNet(hostPort)));
        request->setUseSsl(ssl);
        request->setService(service);
        request->setCommand(u"wait");
        request->setXmlUser(user);
        request->avManClientRequest()->startRequest();
        return request;
    }
    // The service answers the requests it holds: the answer reaches the request's user.
    void expectHeldAnswered(FakeAvManService& held, const XmlAnswer& answer)
    {
        held.answerHeld();
        ASSERT_TRUE(runUntil([&] { return answer.results + static_cast<int>(answer.errors.size()) > 0; }, 10.0));
        EXPECT_EQ(answer.results, 1);
        EXPECT_TRUE(answer.errors.empty()) << answer.errors[0];
    }
    // A loopback world where Ann signs on with "pw". It checks signatures against the wall clock,
    // as the programs sign them: the client's virtual clock starts at the present time.
    void makeWorld()
    {
        appQueue.clock.setTime(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        world = std::make_unique<LoopbackWorldServer>(stack, serverStore->environment(), vq.queue());
        world->addAvatar(u"ann", u"pw", kAnn);
        world->login.answers[u"avatarlogout"] = u"<Answer><success>1</success></Answer>";
    }
    // The login host is the service's login port (its TLS port raised by 15536).
    void configure()
    {
        const std::string options = "-a " + NarrowText(HostAddrString(server->loginHostAddr(), true));
        ConfigureClientApp(app, appConfig, configurer, options.c_str(), {appQueue.queue(), factory, report, fibers, stack});
    }
    // Polls the stack and moves both virtual clocks on with each pass (5 ms a pass), running
    // what fell due, until done() or the time is up.
    template <class F>
    bool runUntil(F done, double seconds)
    {
        return pollUntil([&] {
            appQueue.advance(0.005);
            vq.advance(0.005);
            return done();
        }, seconds);
    }
    // The login page's command on the client's local service host.
    void loginPilot(const WChar* query, PageAnswer& page)
    {
        PixAvManSession* session = app->localServiceHost()->newAvManSession(u"ClientLoginGui");
        ASSERT_NE(session, nullptr);
        query_.setQueryString(query);
        session->setCommand(u"loginPilot");
        session->setQuery(&query_);
        session->setRequester(&page);
        session->startRequest();
    }

    // The client's queue, with room for its many events.
    VirtualQueue appQueue{1000.0, 1000};
    TestCertificates certs;
    SslManager* serverSsl = nullptr;
    PoxHashingEnvironment* serverStore = nullptr;
    FakeKeyDirectory serverKeys;
    std::unique_ptr<LoopbackLoginServer> server;
    // A whole loopback world, for the tests that sign on to it.
    std::unique_ptr<LoopbackWorldServer> world;
    // The homes its names give; its host serves their "dobhome" until the world goes.
    std::unique_ptr<LoopbackWorldHomes> homes;
    // Both ends of a probe on a world's channel; they outlive the application and the world.
    Probe probe;
    ProbeAnswerer answerer;
    PixCausalityFactory* factory = nullptr;
    PixCausalityReport* report = nullptr;
    PixScheduler* fibers = nullptr;
    PixAppConfig* appConfig = nullptr;
    ClientDistributedConfigurer* configurer = nullptr;
    PoClientApp* app = nullptr;

private:
    std::unique_ptr<ClientInstallFolder> install_;
    std::optional<ScopedVariable> runtimeVariable_;
    std::optional<ScopedVariable> caVariable_;
    PoxHttpQuery query_;
};

TEST_F(ClientAppLoginTest, TheLoginPageLogsInOverTlsAndTheLoginReachesThePresentServices)
{
    PixEnvironment* env = app->environment();
    // Published in place of the client's property database.
    app->setOidpropManager(&oidprops);
    EnvRegistrations order(env, {u"deprecatedPilotAvManAddr", u"pilotDoid"});
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    order.order.clear();

    PageAnswer page;
    loginPilot(u"avatar=ann&password=a%26b", page);
    ASSERT_TRUE(runUntil([&] { return app->loginDoid() == 4242 && !app->loginCompletionPending(); }, 20.0))
        << page.error;
    // The login went to the service's TLS port with the name and the password, encoded once.
    ASSERT_GE(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].command, u"avatarlogin");
    EXPECT_NE(server->calls[0].query.find(u"avname=ann"), std::u16string::npos) << NarrowText(server->calls[0].query.c_str());
    EXPECT_NE(server->calls[0].query.find(u"password=a%26b"), std::u16string::npos);
    // The doid change (the dob home as the pilot's host) comes before the completion's "pilotDoid".
    const std::vector<std::string> expected = {"deprecatedPilotAvManAddr", "pilotDoid"};
    EXPECT_EQ(order.order, expected);
    EXPECT_EQ(env->integerVariable(StringId(u"deprecatedPilotAvManAddr")), server->plainHostAddr);
    EXPECT_EQ(env->integerVariable(StringId(u"pilotDoid")), 4242u);
    EXPECT_EQ(app->world()->wobLocatarDirectory()->pilotDoid(), 4242u);
    EXPECT_EQ(static_cast<PartsManager*>(GetPartsManager(env))->loginDoid(), 4242u);
    EXPECT_EQ(static_cast<PartsManager*>(GetPartsManager(env))->loginName(), StringId(u"ann"));
    // The pilot's annotations, the pilot's listed activity flag, the places manager's names of
    // favourite places, the store of the external windows' positions, the call manager's
    // preferences and the pilot's chat colour, then the preferences, the Organizer's folders and
    // the settings store, then the GUI manager's emotions bar settings, cursor preferences and
    // Flash properties. The remote HUDs' entries are opened
    // once as well, at a place that depends on when their manager hears of the pilot.
    const std::vector<std::pair<u64, std::u16string>> opened = {
        {4242, u"/p_annots"}, {4242, u"/p_activityflags"}, {4242, u"/p_AvCustResource/p_FavoritePlaces.conf"},
        {4242, u"/p_AvCustResource/p_OZMgrPosRec.xml"}, {4242, u"/p_AvCustResource/p_CallManager.conf"},
        {4242, u"/p_IMChatColor"}, {4242, u"/p_preferences"}, {4242, u"/p_AvCustResource/p_Folders.conf"},
        {4242, u"/p_preferences"}, {4242, u"/p_AvCustResource/p_EmotionsBarResources"},
        {4242, u"/p_AvCustResource/p_GuiManResources"}, {4242, u"/p_FlashProps"}};
    const std::pair<u64, std::u16string> huds = {4242, u"/p_huds/n_huds"};
    std::vector<std::pair<u64, std::u16string>> others = oidprops.opened;
    std::erase(others, huds);
    EXPECT_EQ(others, opened);
    EXPECT_EQ(std::count(oidprops.opened.begin(), oidprops.opened.end(), huds), 1);
    app->setRunMode(RunModeFrozen);
    EXPECT_EQ(GetOidpropManager(env), nullptr);
}

TEST_F(ClientAppLoginTest, TheBrowserWindowPositionsLoadFromThePilotsStoreAndChangesAreSaved)
{
    PixEnvironment* env = app->environment();
    app->setOidpropManager(&oidprops);
    // The pilot's saved position of the help window, of either parent type.
    FakeOidpropSubtree& store = oidprops.subtree(kAnn, u"/p_AvCustResource/p_OZMgrPosRec.xml");
    const std::pair<const char16_t*, const char16_t*> saved[] = {
        {u"otnname_0", u"Help"}, {u"otnx_0", u"10"},       {u"otny_0", u"20"},
        {u"otnwidth_0", u"300"}, {u"otnheight_0", u"200"}, {u"otnint_0", u"2"}};
    for (const auto& [key, value] : saved)
        store.root.add(key, value);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PageAnswer page;
    loginPilot(u"avatar=ann&password=pw", page);
    ASSERT_TRUE(runUntil([&] { return app->loginDoid() == kAnn && !app->loginCompletionPending(); }, 20.0))
        << page.error;

    // The client state starts in the world, as the published notifier tells.
    auto* notifier = static_cast<PixOutZamtaTransitionNotifier*>(env->variable(StringId(u"outZamtaTransitionNotifier")));
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(notifier->transitionState(), 2);
    auto* advice = static_cast<PixGuiWindowPositionAdvice*>(env->variable(StringId(u"outZamtaPositionAdviceManager")));
    ASSERT_NE(advice, nullptr);
    PixGuiWindowPositionRecord* record = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(record, nullptr);
    OutZamtaPositionAdvice rect;
    ASSERT_TRUE(record->readPosition(rect));
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 20);
    EXPECT_EQ(rect.width, 300);
    EXPECT_EQ(rect.height, 200);

    // The window moved: within the next saving period its place reaches the store, under the
    // index of its record (the call manager's IM windows have records too, sorted before it).
    record->writePosition({50, 60, 300, 200, false});
    record->release();
    const auto helpIndex = [&]() -> std::u16string {
        const std::u16string prefix = u"2 otnname_";
        for (const std::u16string& u : store.updates)
            if (u.rfind(prefix, 0) == 0 && u.size() > 11 && u.substr(u.size() - 11) == u"=Zamta_Help")
                return u.substr(prefix.size(), u.size() - prefix.size() - 11);
        return u"";
    };
    const auto has = [&](const std::u16string& update) {
        return std::find(store.updates.begin(), store.updates.end(), update) != store.updates.end();
    };
    appQueue.advance(5.5);
    ASSERT_TRUE(runUntil([&] { return !helpIndex().empty() && has(u"2 otnx_" + helpIndex() + u"=50"); }, 20.0));
    EXPECT_TRUE(has(u"2 otny_" + helpIndex() + u"=60"));
    EXPECT_TRUE(has(u"2 otnint_" + helpIndex() + u"=2"));
    app->setRunMode(RunModeFrozen);
}

TEST_F(ClientAppLoginTest, StoppingWhileLoggedInTellsTheLoginServiceOfTheLogout)
{
    app->setOidpropManager(&oidprops);
    configure();
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PageAnswer page;
    loginPilot(u"avatar=ann&password=pw", page);
    ASSERT_TRUE(runUntil([&] { return app->loginDoid() == 4242 && !app->loginCompletionPending(); }, 20.0))
        << page.error;

    app->setRunMode(RunModeFrozen);
    // The logout goes out with the pilot and the login's session number after the stop.
    const auto loggedOut = [&] {
        for (const auto& call : server->calls)
            if (call.command == u"avatarlogout")
                return true;
        return false;
    };
    ASSERT_TRUE(runUntil(loggedOut, 5.0));
    for (const auto& call : server->calls)
        if (call.command == u"avatarlogout") {
            // Query names compare without case.
            std::string query = NarrowText(call.query.c_str());
            std::transform(query.begin(), query.end(), query.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_NE(query.find("avdoid=4242"), std::string::npos) << query;
            EXPECT_NE(query.find("sessionnumber=9"), std::string::npos) << query;
        }
}


TEST_F(ClientAppLoginTest, ConfiguredByAppConfigTheLoggedInClientStepsAndItsUserHostFollowsThePilot)
{
    app->setOidpropManager(&oidprops);
    // The pilot's home keeps the object repository, which places the pilot on the ihost of host
    // index 3, layer 0; its home lookup names itself as the home of the pilot.
    FakeDobHome homes;
    homes.homes[4242] = server->plainHostAddr;
    server->setDobHome(&homes);
    server->alsoServe(u"dobRepository");
    server->answers[u"dobSectorLookup"] =
        u"<answer><host>" + Wide(std::to_string(ZivozHostId(3))) + u"</host><layer>0</layer></answer>";

    TestLogCapture visLog(u"Vis");
    // Configured as the program's host configures an application, on the test's clock and stack.
    const std::string options = "-n ZamtaClient -a " + NarrowText(HostAddrString(server->loginHostAddr(), true));
    appConfig->parseCommandLine(options.c_str());
    appConfig->setTimeClock(&appQueue.clock);
    appConfig->setInetStack(stack);
    // Initialising sets the process's root path; the tests after this one keep theirs.
    const std::u16string rootPath = ZamtaRootPath() != nullptr ? ZamtaRootPath() : u"";
    appConfig->initialize();
    SetZamtaRootPath(rootPath.c_str());
    SetAppConfig(app->environment(), appConfig);
    configurer = new ClientDistributedConfigurer(app->environment());
    app->setDistributedConfigurer(configurer);
    appConfig->configureApp(app->appFace());
    ASSERT_EQ(app->runMode(), RunModeOperating);
    EXPECT_EQ(GetAppConfig(app->environment()), appConfig);
    PoEventScheduler* events = appConfig->eventScheduler();
    const auto run = [&](auto done, double seconds) {
        return pollUntil([&] {
            appQueue.clock.setTime(appQueue.clock.time() + 0.005);
            events->runDueEvents();
            vq.advance(0.005);
            return done();
        }, seconds);
    };

    PageAnswer page;
    loginPilot(u"avatar=ann&password=pw", page);
    ASSERT_TRUE(run([&] { return app->loginDoid() == 4242 && !app->loginCompletionPending(); }, 20.0)) << page.error;

    // A request that names no host goes to the pilot's home host.
    auto* http = static_cast<PixHttpClientFactory*>(app->environment()->variable(StringId(u"httpClientFactory")));
    ASSERT_NE(http, nullptr);
    HttpAnswer answer;
    PixHttpClient* client = http->newHttpClient();
    client->setPath(u"/login/ping");
    client->setHttpClientUser(&answer);
    client->httpClientRequest()->startRequest();
    const auto pinged = [&] {
        for (const auto& call : server->calls)
            if (call.command == u"ping")
                return true;
        return false;
    };
    ASSERT_TRUE(run(pinged, 5.0)) << answer.error;
    run([&] { return answer.done; }, 5.0);
    // The user host follows the pilot.
    Uhost* uhost = app->userHost();
    ASSERT_NE(uhost, nullptr);
    EXPECT_EQ(uhost->hostMan()->pilotDoid(), 4242u);
    // Named after the configuration's host name.
    EXPECT_EQ(NarrowText(uhost->hostMan()->hostName()), "ZamtaClient.hm");
    // Its sector lookup names no host: it reaches the pilot's home, not the client's own file
    // service, and the user host keeps a pilot connection to the view server of that host.
    const auto sectorOf = [&] { return uhost->hostMan()->sectors().find(ViewServerHostId(3)); };
    ASSERT_TRUE(run([&] { return sectorOf() != nullptr; }, 5.0));
    const auto lookup = std::find_if(server->calls.begin(), server->calls.end(),
                                     [](const auto& call) { return call.command == u"dobSectorLookup"; });
    ASSERT_NE(lookup, server->calls.end());
    EXPECT_NE(lookup->query.find(u"doid=4242"), std::u16string::npos) << NarrowText(lookup->query.c_str());
    ASSERT_FALSE(homes.lookups.empty());
    EXPECT_EQ(homes.lookups[0], (std::pair<u64, bool>{4242, false}));
    EXPECT_EQ(sectorOf()->kind, HostSectorPilot);
    EXPECT_EQ(sectorOf()->layer, 0);
    EXPECT_EQ(uhost->hostMan()->layer(), 0);
    // That connection signs with the login's session key and asks where the view server's
    // management port is.
    ASSERT_TRUE(run([&] { return visLog.count(u"maybeDoNameLookup: looking up addr for") > 0; }, 5.0));
    EXPECT_EQ(visLog.count(u"unable to lookup session key"), 0);
    // The world steps thirty times a second on the configuration's clock.
    const s64 step0 = app->world()->wobClock()->currentStepNumber;
    const double t0 = appQueue.clock.time();
    run([&] { return appQueue.clock.time() >= t0 + 1.0; }, 5.0);
    EXPECT_NEAR(static_cast<double>(app->world()->wobClock()->currentStepNumber - step0), 30.0, 1.0);

    app->setRunMode(RunModeFrozen);
    // The logout runs on the configuration's queue.
    run([&] { return false; }, 0.1);
    events->eventQueue()->removeAllEvents();
}

// The pilot's message channel in the loopback world: the client's channel manager opens it on the
// dob home, whose "etp" service takes the connection over and checks the client's frames with the
// login's session key; once it operates, a record goes out on it and the world answers. The
// channel's request names no host: it goes to the pilot's home, not to the client's own services.
TEST_F(ClientAppLoginTest, TheSignedOnClientsChannelOperatesAndCarriesARecordBothWays)
{
    makeWorld();
    // The world answers probes on every channel that opens, besides its own services.
    auto opened = world->channels.opened;
    world->channels.opened = [this, opened](u64 doid, PixEtpConnection* c) {
        opened(doid, c);
        answerer.endpoint = c->newEtpEndpoint(kProbe, &answerer);
    };
    const std::string options = "-a " + world->loginAddress();
    ConfigureClientApp(app, appConfig, configurer, options.c_str(), {appQueue.queue(), factory, report, fibers, stack});
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PixEtpServiceManager* services = GetEtpServiceManager(app->environment());
    ASSERT_NE(services, nullptr);
    services->addEtpService(&probe);
    EXPECT_FALSE(world->online(kAnn));

    PageAnswer page;
    loginPilot(u"avatar=ann&password=pw", page);
    ASSERT_TRUE(runUntil([&] { return app->loginDoid() == kAnn && !app->loginCompletionPending(); }, 20.0))
        << page.error;

    // The pilot's channel opens on the dob home and the client's services hear of it operating.
    ASSERT_TRUE(runUntil([&] { return world->online(kAnn) && probe.endpoint != nullptr; }, 10.0))
        << "online " << world->online(kAnn) << " opened " << probe.opened.size() << " refused " << world->channels.refused
        << " calls " << world->login.calls.size() << " last " << NarrowText(world->login.calls.back().command.c_str());
    EXPECT_EQ(probe.opened, std::vector<u64>{kAnn});
    EXPECT_EQ(world->channels.refused, 0);
    PixEtpConnectionManager* connections = GetEtpConnectionManager(app->environment());
    ASSERT_NE(connections, nullptr);
    EXPECT_NE(connections->etpConnectionForDoid(kAnn), nullptr);

    // A record out, signed with the login's key and checked by the world; its answer back.
    const std::vector<u8> record = {'p', 'i', 'n', 'g', 0, 1, 2};
    ASSERT_TRUE(probe.endpoint->sendTbufChain(BytesChain(record)));
    ASSERT_TRUE(runUntil([&] { return !probe.answers.empty(); }, 5.0));
    ASSERT_EQ(answerer.received.size(), 1u);
    EXPECT_EQ(answerer.received[0], record);
    std::vector<u8> expected = {'o', 'k', ':'};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(probe.answers[0], expected);
    EXPECT_FALSE(probe.closed);
    EXPECT_TRUE(world->online(kAnn));

    services->removeEtpService(&probe);
    for (PixEtpEndpoint* e : {probe.endpoint, answerer.endpoint})
        if (e != nullptr)
            e->releaseEtpEndpoint();
    world->channels.opened = opened;
}

// The home a service request's XML answer names, or its error.
struct HomeAnswer final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        const WChar* text = root != nullptr ? root->searchTreeForStringValue(u"home", -1) : nullptr;
        home = text != nullptr ? NarrowText(text) : "(no home)";
        done = true;
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        error = NarrowText(text);
        done = true;
    }
    std::string home;
    std::string error;
    bool done = false;
};

// Signed on, the pilot's setting and favourites go to the pilot's home, which the client finds
// in the world's names through its cluster: the world's object-property service stores the
// setting and its teleport service lists the favourites, both asked in the pilot's name, and no
// request fails for want of a home-lookup service. The world's "dobhome" names the same home.
TEST_F(ClientAppLoginTest, ThePilotsSettingAndFavouritesReachTheHomeTheWorldsNamesGive)
{
    makeWorld();
    world->login.alsoServe(u"teleport");
    world->login.answers[u"listFavorites"] =
        u"<Answer><success>1</success><favorites></favorites><numfavorites>0</numfavorites></Answer>";
    // The pilot has preferences saved.
    world->properties.fill(kAnn, u"/p_preferences", u"volume", u"5");
    homes = std::make_unique<LoopbackWorldHomes>(&world->login, vq.queue(), kAnn, kAnn);
    // Doids below 9,000 share one home name, that of block 0.
    EXPECT_NE(homes->hostsText().find("C \"avman1:srv\" \"0.00.oh\"\n"), std::string::npos) << homes->hostsText();
    std::ofstream("clusterconf.dob") << "DnsServer file\nDnsFile \"clusterdns.dob\"\n";
    std::ofstream("clusterdns.dob") << homes->hostsText();
    TestLogCapture log;
    const std::string options = "-a " + world->loginAddress();
    ConfigureClientApp(app, appConfig, configurer, options.c_str(), {appQueue.queue(), factory, report, fibers, stack});
    ASSERT_EQ(app->runMode(), RunModeOperating);
    PageAnswer page;
    loginPilot(u"avatar=ann&password=pw", page);
    ASSERT_TRUE(runUntil([&] { return app->loginDoid() == kAnn && !app->loginCompletionPending(); }, 20.0))
        << page.error;

    // The favourites, listed at sign-on, and their answer handled.
    const auto listed = [&] {
        return std::any_of(world->login.calls.begin(), world->login.calls.end(), [](const LoopbackLoginServer::Call& c) {
            return c.command == u"listFavorites" && c.authDoid == kAnn;
        });
    };
    EXPECT_TRUE(runUntil([&] { return listed() && log.has(u"PlacesManager::handleListFavoritesRequest\n"); }, 20.0));
    // A setting of the pilot's, once the preferences have loaded.
    PixClientPreferencesManager* preferences = GetClientPreferencesManager(app->environment());
    ASSERT_NE(preferences, nullptr);
    ASSERT_TRUE(runUntil([&] { return preferences->preferencesLoaded(); }, 20.0));
    preferences->setPreference(StringId(u"homeTest"), StringId(u"on"));
    const auto stored = [&] {
        const auto& values = world->properties.oids[kAnn][u"/p_preferences"].values;
        for (const auto& [path, value] : values)
            if (path.find(u"homeTest") != std::u16string::npos && value.text == std::u16string(u"on"))
                return true;
        return false;
    };
    EXPECT_TRUE(runUntil(stored, 20.0));
    EXPECT_FALSE(std::any_of(log.lines.begin(), log.lines.end(), [](const TestLogCapture::Line& l) {
        return l.message.find(u"Cannot find the DobHome service") != std::u16string::npos;
    }));

    // The world's "dobhome" names the pilot's home: the world's host.
    HomeAnswer answer;
    PixAvManClient* lookup = GetAvManClientFactory(app->environment())->newAvManClient(__FILE__, __LINE__);
    lookup->setHostAddr(world->login.plainHostAddr);
    lookup->setService(u"dobhome");
    lookup->setCommand(u"lookup");
    lookup->httpQuery()->setNumericValue(u"doid", kAnn, true);
    lookup->setXmlUser(&answer);
    lookup->avManClientRequest()->startRequest();
    ASSERT_TRUE(runUntil([&] { return answer.done; }, 10.0));
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.home, NarrowText(HostAddrString(world->login.plainHostAddr, true)));

    // Stopped, the factory has no home-lookup service; started again, it has one again.
    const auto favouritesOfAnn = [&](HomeAnswer* user) {
        PixAvManClient* c = GetAvManClientFactory(app->environment())->newAvManClient(__FILE__, __LINE__);
        c->setAvManDoid(kAnn);
        c->setService(u"teleport");
        c->setCommand(u"listFavorites");
        c->setXmlUser(user);
        c->avManClientRequest()->startRequest();
    };
    app->setRunMode(RunModeFrozen);
    HomeAnswer stopped;
    favouritesOfAnn(&stopped);
    ASSERT_TRUE(runUntil([&] { return stopped.done; }, 5.0));
    EXPECT_EQ(stopped.error.rfind("Cannot find the DobHome service", 0), 0u) << stopped.error;
    app->setRunMode(RunModeOperating);
    ASSERT_EQ(app->runMode(), RunModeOperating);
    HomeAnswer again;
    favouritesOfAnn(&again);
    ASSERT_TRUE(runUntil([&] { return again.done; }, 10.0));
    EXPECT_EQ(again.error, "");
    app->setRunMode(RunModeFrozen);
}

// The client ends while a service request whose answer nobody waits for is still out: in its TLS
// handshake with a peer that never answers, waiting for a plain answer on a pooled connection, or
// waiting for the answer a service holds back over TLS. The request ends with the client, while
// the sockets, the TLS manager and the clock it uses are still there, and its peer sees the
// connection close.
TEST_F(ClientAppLoginTest, AServiceRequestStillOutWhenTheClientEndsEndsWithIt)
{
    FakeAvManService held(u"held");
    held.hold = true;
    server->serve(u"held", &held);
    struct Case
    {
        const char* name;
        bool ssl;
        bool silent;
    };
    for (const Case& c : {Case{"in its TLS handshake", true, true}, Case{"waiting on a pooled connection", false, true},
                          Case{"waiting for a held answer over TLS", true, false}}) {
        SCOPED_TRACE(c.name);
        if (app == nullptr)
            makeApp();
        configure();
        ASSERT_EQ(app->runMode(), RunModeOperating);
        CannedServer silent(stack, "", false);
        const int cancels = held.cancels;
        startRequest(c.silent ? HostPort(silent.netPort) : server->tlsPort, c.ssl, u"held",
                     NewNullAvManClientXmlUser());
        if (c.silent)
            ASSERT_TRUE(runUntil([&] { return !silent.received.empty(); }, 10.0));
        else
            ASSERT_TRUE(runUntil([&] { return !held.held.empty(); }, 10.0));
        releaseApp();
        if (c.silent)
            EXPECT_TRUE(runUntil([&] { return silent.closed > 0; }, 5.0));
        else
            EXPECT_TRUE(runUntil([&] { return held.cancels > cancels; }, 5.0));
        EXPECT_TRUE(held.held.empty());
    }
}

// A request the last run left waiting for its answer over TLS (the server's answer carries its
// time) gets the answer after the next start has made the HTTP stack, the TLS manager and the
// authentication clock anew; also when the host gave the stopped client a socket stack again, the
// same or another, while the request's connection goes through the client's tunnel stack.
TEST_F(ClientAppLoginTest, ARequestTheLastRunLeftGetsItsAnswerAfterTheNextStart)
{
    FakeAvManService held(u"held");
    held.hold = true;
    server->serve(u"held", &held);
    PoBsdlikeInetStack* another = NewBsdlikeInetStack();
    struct Case
    {
        const char* name;
        PiInetStack* given;  // null: none
    };
    for (const Case& c : {Case{"started again", nullptr}, Case{"the same stack given", stack},
                          Case{"another stack given", another->inetStack()}}) {
        SCOPED_TRACE(c.name);
        if (app == nullptr)
            makeApp();
        configure();
        ASSERT_EQ(app->runMode(), RunModeOperating);
        XmlAnswer answer;
        startRequest(server->tlsPort, true, u"held", &answer);
        ASSERT_TRUE(runUntil([&] { return !held.held.empty(); }, 10.0));
        app->setRunMode(RunModeFrozen);
        if (c.given != nullptr)
            app->appFace()->setInetStack(c.given);
        app->setRunMode(RunModeOperating);
        ASSERT_EQ(app->runMode(), RunModeOperating);
        expectHeldAnswered(held, answer);
        app->setRunMode(RunModeFrozen);
        runUntil([] { return false; }, 0.1);
        releaseApp();
    }
    another->deleteMe();
}

// A request whose user still waits for its answer when the client ends, over TLS through the
// client's tunnel stack: the answer that comes afterwards reaches the user, and a user that gives
// up instead ends the request and its connection.
TEST_F(ClientAppLoginTest, ARequestItsUserStillWaitsForWhenTheClientEndsStaysUsable)
{
    FakeAvManService held(u"held");
    held.hold = true;
    server->serve(u"held", &held);
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "given up");
        if (app == nullptr)
            makeApp();
        configure();
        ASSERT_EQ(app->runMode(), RunModeOperating);
        XmlAnswer answer;
        PixAvManClient* request = startRequest(server->tlsPort, true, u"held", &answer);
        ASSERT_TRUE(runUntil([&] { return !held.held.empty(); }, 10.0));
        releaseApp();
        runUntil([] { return false; }, 0.1);
        if (answered) {
            expectHeldAnswered(held, answer);
        } else {
            const int cancels = held.cancels;
            request->avManClientRequest()->cancelRequest();
            EXPECT_TRUE(runUntil([&] { return held.cancels > cancels; }, 5.0));
            EXPECT_TRUE(held.held.empty());
            EXPECT_EQ(answer.results + static_cast<int>(answer.errors.size()), 0);
        }
    }
}

}  // namespace

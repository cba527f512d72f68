// Signing on through the plug-in session against a loopback login service over TLS (certificates
// made at test time): success, the failure types, the already-signed-in question, the upgrade
// page, the terms without an address, discovery and logout.
#include "Im/ImPluginZamta.h"
#include "Im/ImServices.h"
#include "ImOrganizer/ImBuddyList.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManHost/AvMan1.h"
#include "Causality/PixCausality.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "ImSessionTestSupport.h"
#include "LoopbackLoginServer.h"
#include "ScopedVariable.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "TestLogCapture.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

std::vector<std::string> gLaunched;

class ImSignOnTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(certs.make());
        runtime_ = certs.path("run");
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        runtimeVariable_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
        clientSsl = NewSslManager();
        clientSsl->setCaFile(Wide(certs.path("ca.crt")).c_str());
        clientSsl->setRunMode(RunModeOperating);
        PixCausalityScheduler* causalityScheduler = nullptr;
        PixCausalityReport* report = nullptr;
        host.causality = NewCausalityFactory(u"SignOnTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
        SetGlobalCausalityScheduler(causalityScheduler);
        host.fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        host.avMan = NewAvMan();
        host.realStack = stack;
        host.queue = vq.queue();
        host.http = NewHttpClientFactory();
        host.http->setInetStack(stack);
        host.http->setEventQueue(vq.queue());
        host.http->setSslManager(clientSsl->sslManager());
        // The loopback login service.
        serverSsl = NewTestServerSslManager(certs);
        serverStore = NewHashingEnvironment();
        serverStore->environment()->setVariable(GetStringId(u"sslManager"), serverSsl->sslManager());
        server = std::make_unique<LoopbackLoginServer>(stack, serverStore->environment());
        home = HostAddrString(server->plainHostAddr, true);
        success =
            u"<Answer><success>1</success><avname>ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
            u"<dobhome>" + home + u"</dobhome><ticket>T1</ticket><sslticket>S1</sslticket><domain>zamta.test</domain>"
            u"<sessionnumber>9</sessionnumber><avdoid>4242</avdoid></Answer>";
        server->answers[u"avatarlogin"] = success;
        server->answers[u"avatarlogout"] = u"<Answer><success>1</success></Answer>";
        host.settings = NewZuvuvaDistributedConfigurer(0, 0, nullptr, server->loginHostAddr(), nullptr);
        clientStore = NewHashingEnvironment();
        clientStore->setRunMode(RunModeOperating);
        env = clientStore->environment();
        gLaunched.clear();
    }
    void TearDown() override
    {
        if (session != nullptr)
            session->destroy();
        // A logout sent at the end is fire-and-forget: its client frees itself once the answer is
        // back, which takes a few passes of the loop on a loaded machine.
        pollFor(0.3);
        server.reset();
        pollFor(0.02);
        host.http->deleteMe();
        delete host.settings;
        host.avMan->deleteMe();
        host.fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        host.causality->deleteMe();
        clientStore->deleteMe();
        serverStore->deleteMe();
        serverSsl->deleteMe();
        clientSsl->deleteMe();
        // No password, ticket or session key reached a log line.
        for (const TestLogCapture::Line& line : log.lines) {
            const std::string text = NarrowText(line.message.c_str());
            for (const char* secret : {"pw&1", "pw%261", "T1<", "S1<", "AAECAwQFBgcICQoLDA0ODw"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
        HttpStackFixture::TearDown();
    }
    void makeSession()
    {
        session = NewPluginZamta()->newSession();
        session->setEnvironment(env);
        session->services()->setSessionHost(&host);
        session->setSessionListener(&listener);
        session->setSessionCore(&host);
        session->setUrlLaunch([](const WChar* url) { gLaunched.push_back(NarrowText(url)); });
    }
    // Signs on and waits for the first word from the session.
    void login(const char* name = "ann", const char* password = "pw&1")
    {
        const size_t before = listener.events.size();
        session->login(name, password);
        ASSERT_TRUE(pollUntil([&] { return listener.events.size() > before; }, 20.0));
    }
    std::u16string failure(int errorCode, const std::u16string& extra = u"")
    {
        // A refusal carries no "success".
        std::u16string code;
        for (char c : std::to_string(errorCode))
            code.push_back(static_cast<char16_t>(c));
        return u"<Answer><errorCode>" + code + u"</errorCode><error>refused by the test</error>" + extra + u"</Answer>";
    }

    TestLogCapture log;
    TestCertificates certs;
    SslManager* clientSsl = nullptr;
    SslManager* serverSsl = nullptr;
    PoxHashingEnvironment* serverStore = nullptr;
    PoxHashingEnvironment* clientStore = nullptr;
    PixEnvironment* env = nullptr;
    std::unique_ptr<LoopbackLoginServer> server;
    std::u16string home;
    std::u16string success;
    TestSessionHost host;
    RecordingSessionListener listener;
    ImPluginSession* session = nullptr;

private:
    std::string runtime_;
    std::optional<ScopedVariable> runtimeVariable_;
};

TEST_F(ImSignOnTest, SignsOnOverTlsAndTellsTheListener)
{
    makeSession();
    login();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"signed on"}));
    EXPECT_EQ(session->loginDoid(), 4242u);
    EXPECT_EQ(session->userName(), "ann");
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].command, u"avatarlogin");
    const std::string query = NarrowText(server->calls[0].query.c_str());
    EXPECT_NE(query.find("clientname=ZamtaIM"), std::string::npos) << query;
    EXPECT_NE(query.find("clientversion=im-"), std::string::npos) << query;
    EXPECT_NE(query.find("loginoverride=0"), std::string::npos) << query;
    EXPECT_EQ(env->integerVariable(StringId(u"deprecatedPilotAvManAddr")), server->plainHostAddr);
    // The buddy list starts with the sign-on: the organizer runs and waits for "Folders.conf".
    ASSERT_NE(session->buddyList(), nullptr);
    ASSERT_NE(session->buddyList()->organizer()->root(), nullptr);
    EXPECT_FALSE(session->buddyList()->folderConfigurationLoaded());
    // The texts of the success are the login information while signed on.
    std::u16string texts[3];
    ASSERT_TRUE(session->services()->loginInfo(&texts[0], &texts[1], &texts[2]));
    EXPECT_EQ(texts[0], u"T1");
    EXPECT_EQ(texts[1], u"S1");
    EXPECT_EQ(texts[2], u"zamta.test");

    // A logout signs off once, whether or not a login request is held.
    session->logout();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"signed on", "signed off"}));
    EXPECT_FALSE(session->services()->loginInfo(&texts[0], &texts[1], &texts[2]));
    EXPECT_EQ(session->loginDoid(), 0u);
    EXPECT_EQ(session->buddyList()->organizer()->root(), nullptr);  // the tree went with the sign-off
    session->logout();
    EXPECT_EQ(listener.events.size(), 3u);
}

TEST_F(ImSignOnTest, EachFailureTypeGivesItsMessage)
{
    // The server's error codes as the login manager maps them, and each message.
    const struct {
        int serverCode;
        const char* message;
    } cases[] = {
        {3, "Your user name and/or password is incorrect."},
        {5, "Signing on is not allowed at this time.  See details for more information."},
        {6, "Your sign in privileges have been suspended."},
        {8, "There have been too many attempts to sign in as this avatar with incorrect passwords."},
        {9, "Your account has expired.  To sign in please reinstate your account."},
        {4, "A system error occurred.  See details for more information."},
    };
    makeSession();
    for (const auto& c : cases) {
        server->answers[u"avatarlogin"] = failure(c.serverCode);
        listener.events.clear();
        login();
        ASSERT_EQ(listener.events.size(), 1u) << c.serverCode;
        EXPECT_EQ(listener.events[0], std::string("failed ") + c.message + " | refused by the test") << c.serverCode;
    }
}

TEST_F(ImSignOnTest, TheMessagesOfEveryType)
{
    const std::pair<int, const char*> table[] = {
        {2, "You are already signed on."},
        {3, "Your user name and/or password is incorrect."},
        {4, "A system error occurred.  See details for more information."},
        {5, "Your avatar already has a sign in attempt in progress.  Please wait for it to finish."},
        {6, "Signing on is not allowed at this time.  See details for more information."},
        {7, "Your sign in privileges have been suspended."},
        {8, "The software version you are using is no longer supported.  Please upgrade to the new version."},
        {9, "There have been too many attempts to sign in as this avatar with incorrect passwords."},
        {10, "Your account has expired.  To sign in please reinstate your account."},
        {11, "Your account has been closed, to sign in please reinstate your account."},
        {12, "You have not accepted to the Terms of Service.  Please read and accept them."},
        {1, "See details for error information."},
        {99, "See details for error information."},
    };
    for (const auto& [type, text] : table)
        EXPECT_STREQ(ImSignOnFailureMessage(type), text) << type;
    EXPECT_EQ(ImSignOnFailureMessage(0), nullptr);
}

TEST_F(ImSignOnTest, AlreadySignedInAsksAndYesSignsOnAgainForcingIt)
{
    makeSession();
    server->answers[u"avatarlogin"] = failure(2);
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return !host.dialogs.shown.empty(); }, 20.0));
    EXPECT_EQ(host.dialogs.shown[0],
              "question ann is already signed in.  Would you like to sign in again, ending your other session? "
              "[Yes 1, No 2]");
    EXPECT_TRUE(listener.events.empty());
    // No: the failure is reported, with the last message repeated by the type-0 re-report.
    host.dialogs.answer(2);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], "failed You are already signed on. | refused by the test");

    // Closed without a button: also reported.
    listener.events.clear();
    host.dialogs.shown.clear();
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return !host.dialogs.shown.empty(); }, 20.0));
    host.dialogs.answer(0);
    EXPECT_EQ(listener.events.size(), 1u);

    // Yes: signs on again with the override.
    listener.events.clear();
    host.dialogs.shown.clear();
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return !host.dialogs.shown.empty(); }, 20.0));
    server->answers[u"avatarlogin"] = success;
    host.dialogs.answer(1);
    ASSERT_TRUE(pollUntil([&] { return !listener.events.empty(); }, 20.0));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"signed on"}));
    EXPECT_NE(NarrowText(server->calls.back().query.c_str()).find("loginoverride=1"), std::string::npos);
}

TEST_F(ImSignOnTest, TheUpgradePageOpensOnlyWhenItIsAWebPage)
{
    makeSession();
    for (const char16_t* url : {u"https://w.example/upgrade", u"file:///etc/passwd", u""}) {
        server->answers[u"avatarlogin"] = failure(7, u"<versionerrorurl>" + std::u16string(url) + u"</versionerrorurl>");
        listener.events.clear();
        login();
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].rfind("failed The software version you are using is no longer supported.", 0), 0u)
            << listener.events[0];
    }
    EXPECT_EQ(gLaunched, (std::vector<std::string>{"https://w.example/upgrade"}));
}

TEST_F(ImSignOnTest, TermsWithoutAnAddressSayWhyAndReport)
{
    makeSession();
    server->answers[u"avatarlogin"] = u"<Answer><errorCode>13</errorCode><error>no tos</error></Answer>";
    login();
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_EQ(host.dialogs.shown[0], "message Cannot find TOS url.  Please check the connection and try again. [OK]");
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{
                  "failed You have not accepted to the Terms of Service.  Please read and accept them. | no tos"}));
}

// Points the process-wide URL generator's "EulaXml" at the text (null: no mappings at all).
void ConfigureEula(const std::u16string* url)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    const std::u16string text = url != nullptr
        ? u"<UrlConfig><UrlMappings><EulaXml>" + *url + u"</EulaXml></UrlMappings></UrlConfig>"
        : std::u16string(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    chain.appendString(text.c_str());
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

TEST_F(ImSignOnTest, AcceptedTermsGoOverTlsToTheLoginPortLessItsOffsetThenSignOnAgain)
{
    server->alsoServe(u"ImSupport");
    server->answers[u"avatarlogin"] = failure(13);
    server->answers[u"eula"] = u"<html>The terms</html>";
    server->answers[u"AcceptTos"] = u"<Answer><Result>1</Result></Answer>";
    makeSession();
    session->initialize();
    const std::u16string eula = u"http://" + home + u"/login/eula";
    ConfigureEula(&eula);
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return !host.dialogs.shown.empty(); }, 20.0));
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_NE(host.dialogs.shown[0].find("terms "), std::string::npos) << host.dialogs.shown[0];
    EXPECT_NE(host.dialogs.shown[0].find("The terms"), std::string::npos) << host.dialogs.shown[0];
    EXPECT_TRUE(listener.events.empty());
    host.dialogs.answer(1);
    ASSERT_TRUE(pollUntil([&] { return !listener.events.empty(); }, 20.0));
    ConfigureEula(nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"again ann"}));
    // The acceptance reached the TLS port (the login port less 15536) with the name.
    ASSERT_GE(server->calls.size(), 3u);
    EXPECT_EQ(server->calls.back().command, u"AcceptTos");
    EXPECT_NE(NarrowText(server->calls.back().query.c_str()).find("username=ann"), std::string::npos);
}

TEST_F(ImSignOnTest, DeclinedOrUnfetchedTermsReportTheFailure)
{
    server->answers[u"avatarlogin"] = failure(13);
    makeSession();
    session->initialize();
    // Declined (closing the window declines too).
    const std::u16string eula = u"http://" + home + u"/login/eula";
    ConfigureEula(&eula);
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return !host.dialogs.shown.empty(); }, 20.0));
    host.dialogs.answer(0);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0],
              "failed You have not accepted to the Terms of Service.  Please read and accept them. | refused by the test");
    // The page cannot be fetched: a port nobody listens on.
    const std::u16string closed = u"http://127.0.0.1:1/eula";
    ConfigureEula(&closed);
    host.dialogs.shown.clear();
    session->login("ann", "pw&1");
    ASSERT_TRUE(pollUntil([&] { return listener.events.size() == 2; }, 20.0));
    ConfigureEula(nullptr);
    EXPECT_EQ(host.dialogs.shown,
              (std::vector<std::string>{"message Unable to retrieve TOS terms.  Please check the connection and try again. [OK]"}));
    EXPECT_EQ(listener.events[1], listener.events[0]);
}

TEST_F(ImSignOnTest, AnUnreachableDiscoveryAddressIsReported)
{
    host.settings->setAddressDiscoveryText(u"http://127.0.0.1:1/discover");
    makeSession();
    login();
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].rfind("failed Unable to look up server address.  Please check the connection and try again. | ", 0),
              0u)
        << listener.events[0];
    EXPECT_TRUE(server->calls.empty());
    EXPECT_TRUE(log.contains(u"Fetch of addr discovery URL failed: ", 3));
}

TEST_F(ImSignOnTest, DiscoveryFindsTheLoginHostWithTheNameEncoded)
{
    const std::u16string discovery = u"http://" + home + u"/login/discover";
    host.settings->setAddressDiscoveryText(discovery.c_str());
    server->answers[u"discover"] = u"<Disc><DobHome>" + std::u16string(HostAddrString(server->loginHostAddr(), true)) +
                                   u"</DobHome></Disc>";
    makeSession();
    login("a&b c", "pw&1");
    EXPECT_EQ(listener.events, (std::vector<std::string>{"signed on"}));
    ASSERT_EQ(server->calls.size(), 2u);
    EXPECT_EQ(server->calls[0].command, u"discover");
    // The name arrived whole: it was encoded in the query.
    const std::string query = NarrowText(server->calls[0].query.c_str());
    EXPECT_NE(query.find("av=a%26b"), std::string::npos) << query;
    EXPECT_EQ(server->calls[1].command, u"avatarlogin");
}

TEST_F(ImSignOnTest, DiscoveryFailures)
{
    const std::u16string discovery = u"http://" + home + u"/login/discover";
    host.settings->setAddressDiscoveryText(discovery.c_str());
    makeSession();
    server->answers[u"discover"] = u"<Disc><Other>1</Other></Disc>";
    login();
    EXPECT_EQ(listener.events.back(), "failed Server not found for that avatar.  Have you mistyped your avatar name? | "
                                      "No server address found in address discovery XML response.");
    server->answers[u"discover"] = u"not xml at all <";
    login();
    EXPECT_EQ(listener.events.back(), "failed Failed to determine server address. | Invalid address discovery XML document.");
    EXPECT_EQ(server->calls.size(), 2u);
}

TEST(ImSignOnText, NamesArePercentEncodedAndTheAcceptPortIsBelowTheLoginPort)
{
    EXPECT_EQ(ImPercentEncode("a&b c"), "a%26b%20c");
    EXPECT_EQ(ImPercentEncode("Zo\xc3\xa9-_.~"), "Zo%C3%A9-_.~");
    EXPECT_EQ(ImPercentEncode("?av=x#y"), "%3Fav%3Dx%23y");
    EXPECT_EQ(ImAcceptTermsPort(15616), 80);
    EXPECT_EQ(ImAcceptTermsPort(15537), 1);
    EXPECT_EQ(ImAcceptTermsPort(15536), 0);
    EXPECT_EQ(ImAcceptTermsPort(443), 0);
}

}  // namespace

namespace {

std::vector<std::string> gServiceCalls;
int gPollsUntilReady = 0;

// The UI sounds and the briefcase of a build that has them, recording what the session asks.
class RecordingUiSounds final : public PixImService
{
public:
    static PixImService* make() { return new RecordingUiSounds; }
    void configure(const ImServiceContext&) override {}
    void setOperating() override {}
    void step() override {}
    void release() override { delete this; }
    void playUiSound(int selector) override { gServiceCalls.push_back("sound " + std::to_string(selector)); }
};

class RecordingBriefcase final : public PixImService
{
public:
    static PixImService* make() { return new RecordingBriefcase; }
    void configure(const ImServiceContext&) override {}
    void setOperating() override {}
    void step() override {}
    void release() override { delete this; }
    bool briefcaseReady(u64* balance) override
    {
        gServiceCalls.push_back("ready?");
        if (--gPollsUntilReady > 0)
            return false;
        *balance = 1234567;
        return true;
    }
    void setBalanceListener(PiImBalanceUser* listener) override
    {
        gServiceCalls.push_back(std::string("balance listener ") + (listener != nullptr ? "set" : "none"));
    }
};

class RecordingBalance final : public PiImBalanceUser
{
public:
    void onBalance(u64 amount) override { gServiceCalls.push_back("balance " + std::to_string(amount)); }
};

// Fills the two slots for the life of the object.
class UiSoundsAndBriefcase
{
public:
    UiSoundsAndBriefcase()
    {
        ImRegisterService(ImServiceUiSounds, &RecordingUiSounds::make, &sounds_);
        ImRegisterService(ImServiceBriefcase, &RecordingBriefcase::make, &briefcase_);
    }
    ~UiSoundsAndBriefcase()
    {
        ImRegisterService(ImServiceUiSounds, sounds_);
        ImRegisterService(ImServiceBriefcase, briefcase_);
    }

private:
    ImServiceFactory sounds_ = nullptr;
    ImServiceFactory briefcase_ = nullptr;
};

}  // namespace

TEST_F(ImSignOnTest, SignOnPlaysTheUiSoundsAndPollsTheBriefcaseUntilItIsReady)
{
    UiSoundsAndBriefcase present;
    gServiceCalls.clear();
    gPollsUntilReady = 3;
    RecordingBalance balance;
    makeSession();
    session->setBriefcaseListener(&balance);
    login();
    EXPECT_EQ(gServiceCalls, (std::vector<std::string>{"sound 4107", "sound 4106", "balance listener none"}));
    gServiceCalls.clear();
    // Every 0.3 s until ready: then the balance, and the briefcase reports to the listener.
    vq.advance(0.29);
    EXPECT_TRUE(gServiceCalls.empty());
    vq.advance(0.02);
    EXPECT_EQ(gServiceCalls, std::vector<std::string>{"ready?"});
    vq.advance(0.3);
    vq.advance(0.3);
    const std::vector<std::string> ready = {"ready?", "ready?", "ready?", "balance 1234567", "balance listener set"};
    EXPECT_EQ(gServiceCalls, ready);
    EXPECT_EQ(log.count(u"SessionZamta::onEvent id ", 4), 2);
    vq.advance(1.0);
    EXPECT_EQ(gServiceCalls.size(), ready.size());
    // Signing off plays the sounds again and schedules no poll.
    gServiceCalls.clear();
    session->logout();
    vq.advance(1.0);
    EXPECT_EQ(gServiceCalls, (std::vector<std::string>{"sound 4107", "sound 4106", "balance listener none"}));
    // The logout reaches the server and its answer comes back before the test ends.
    ASSERT_TRUE(pollUntil([&] {
        for (const LoopbackLoginServer::Call& call : server->calls)
            if (call.command == u"avatarlogout")
                return true;
        return false;
    }, 20.0));
    pollFor(0.3);
}

// The login manager against a loopback login service over TLS, with certificates made at test
// time: a login, its key, the verify and logout requests, and a server whose certificate does not
// name 127.0.0.1.
#include "LoginManager/LoginManager1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"
#include "LoginTestDoubles.h"
#include "LoopbackLoginServer.h"
#include "Os/OsEnvironment.h"
#include "SslManager/test/SslTestSupport.h"
#include "ZamtaCore/StringId.h"

#include "ScopedVariable.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class LoginManagerTlsTest : public HttpStackFixture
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
        http = NewHttpClientFactory();
        http->setInetStack(stack);
        http->setEventQueue(vq.queue());
        http->setSslManager(clientSsl->sslManager());
        clients = NewAvManClientFactory();
        clients->setEventQueue(vq.queue());
        clients->setHttpClientFactory(http->httpClientFactory());
        clientStore = NewHashingEnvironment();
        clientStore->environment()->setVariable(GetStringId(u"avManClientFactory"), clients);
        clientStore->environment()->setVariable(GetStringId(u"eventQueue"), vq.queue());
        manager = NewLoginManager1();
        manager->setEnvironment(clientStore->environment());
        manager->setUseSsl(true);
        manager->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        manager->deleteMe();
        pollFor(0.02);
        server.reset();
        pollFor(0.02);
        if (serverStore)
            serverStore->deleteMe();
        if (serverSsl)
            serverSsl->deleteMe();
        clients->deleteMe();
        http->deleteMe();
        silentHome.reset();
        clientStore->deleteMe();
        clientSsl->deleteMe();
        HttpStackFixture::TearDown();
    }
    void startServer(const std::string& certificate)
    {
        serverSsl = NewSslManager();
        serverSsl->setCertificateFile(Wide(certs.path(certificate + ".crt")).c_str());
        serverSsl->setPrivateKeyFile(Wide(certs.path(certificate + ".key")).c_str());
        serverSsl->setCaFile(Wide(certs.path("ca.crt")).c_str());
        serverSsl->setRunMode(RunModeOperating);
        serverStore = NewHashingEnvironment();
        serverStore->environment()->setVariable(GetStringId(u"sslManager"), serverSsl->sslManager());
        server = std::make_unique<LoopbackLoginServer>(stack, serverStore->environment());
        manager->setLoginHostAddr(server->loginHostAddr());
        answerLoginWithHome(server->plainHostAddr);
        server->answers[u"loginverify"] = u"<Answer><status>0</status></Answer>";
    }
    // The login's answer names home as the avatar's dob home (where its logout goes).
    void answerLoginWithHome(u64 home)
    {
        server->answers[u"avatarlogin"] =
            u"<Answer><success>1</success><avname>ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
            u"<dobhome>" + std::u16string(HostAddrString(home, true)) +
            u"</dobhome><ticket>T1</ticket><sslticket>S1</sslticket><domain>zamta.test</domain>"
            u"<sessionnumber>9</sessionnumber><avdoid>4242</avdoid></Answer>";
    }
    PixLoginManagerSession* start()
    {
        PixLoginManagerSession* s = manager->loginManager()->newLoginManagerSession();
        s->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
        s->setAvName(u"ann");
        s->setPassword(u"a&b");
        s->setLoginManagerSessionUser(&user);
        s->request()->startRequest();
        return s;
    }

    TestCertificates certs;
    SslManager* clientSsl = nullptr;
    SslManager* serverSsl = nullptr;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxHashingEnvironment* clientStore = nullptr;
    PoxHashingEnvironment* serverStore = nullptr;
    std::unique_ptr<LoopbackLoginServer> server;
    // A dob home that takes requests and never answers; it goes after the request factories.
    std::unique_ptr<TestHttpServer> silentHome;
    PoxLoginManager1* manager = nullptr;
    RecordingSessionUser user;

private:
    std::string runtime_;
    // Put back at the end of the test: the folder goes with the certificates.
    std::optional<ScopedVariable> runtimeVariable_;
};

TEST_F(LoginManagerTlsTest, LogsInOverTlsVerifiesAndLogsOut)
{
    startServer("server");
    start();
    ASSERT_TRUE(pollUntil([&] { return !user.successes.empty() || !user.failures.empty(); }, 20.0));
    ASSERT_EQ(user.successes.size(), 1u) << (user.failures.empty() ? std::string() : Narrow(user.failures[0].message));
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].command, u"avatarlogin");
    EXPECT_NE(server->calls[0].query.find(u"password=a%26b"), std::u16string::npos) << Narrow(server->calls[0].query);
    EXPECT_EQ(user.successes[0].dobHome, server->plainHostAddr);
    u8 key[16] = {};
    u32 number = 0;
    ASSERT_EQ(manager->loginServiceSessionKeyDirectory()->sessionKeyAndNumber(4242, key, 16, &number), 0);
    EXPECT_EQ(key[15], 15);
    EXPECT_EQ(number, 9u);

    // The server refuses the key: the verify goes to the dob home and its status 0 logs out.
    manager->loginServiceSessionKeyDirectory()->onSessionKeyFailure(4242, 9);
    ASSERT_TRUE(pollUntil([&] { return user.loggedOut == 1 && server->calls.size() >= 3; }, 20.0));
    EXPECT_EQ(server->calls[1].command, u"loginverify");
    EXPECT_EQ(server->calls[1].query, u"avdoid=4242");
    EXPECT_EQ(server->calls[2].command, u"avatarlogout");
    // The host's query map reads keys without regard to case and hands them on lowered.
    EXPECT_EQ(server->calls[2].query, u"avdoid=4242&sessionnumber=9");
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 0);
}

// The logout's peer stays silent and the client stops with the logout still pending: the request
// ends with the client's request factory instead of staying behind, unfreed.
TEST_F(LoginManagerTlsTest, LogoutPendingWhenTheClientStopsEndsWithIt)
{
    startServer("server");
    silentHome = std::make_unique<TestHttpServer>(stack);
    silentHome->handler = [](PoxHttpdConn*, SeenRequest&) {};
    answerLoginWithHome(MakeHostAddr(InetAddrLoopback, silentHome->netPort));
    PixLoginManagerSession* s = start();
    ASSERT_TRUE(pollUntil([&] { return !user.successes.empty() || !user.failures.empty(); }, 20.0));
    ASSERT_EQ(user.successes.size(), 1u) << (user.failures.empty() ? std::string() : Narrow(user.failures[0].message));

    s->request()->cancelRequest();
    ASSERT_TRUE(pollUntil([&] { return !silentHome->requests.empty(); }, 20.0));
    EXPECT_EQ(silentHome->requests[0].path, "/login/avatarlogout");
    // The server's query map hands keys on lowered.
    EXPECT_EQ(silentHome->requests[0].query, "avdoid=4242&sessionnumber=9");
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 0);
    // Given time, the silent peer still has not answered: the logout is pending at the stop.
    pollFor(0.1);
    EXPECT_EQ(silentHome->requests.size(), 1u);
}

TEST_F(LoginManagerTlsTest, CertificateWithoutTheAddressFailsTheLogin)
{
    startServer("wrong");
    start();
    ASSERT_TRUE(pollUntil([&] { return !user.successes.empty() || !user.failures.empty(); }, 20.0));
    ASSERT_EQ(user.failures.size(), 1u);
    EXPECT_EQ(user.failures[0].code, 4);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_NE(Narrow(user.failures[0].message).find("certificate verify failed (IP address mismatch)"), std::string::npos)
        << Narrow(user.failures[0].message);
}

}  // namespace

// The plug-in session's services: construction, the one-time initialisation's publications in
// order, the DNS branch, the absent optional services and the teardown.
#include "Im/ImPluginZamta.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManHost/AvMan1.h"
#include "Causality/PixCausality.h"
#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Http/PoxHttpClientFactory.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "ImSessionTestSupport.h"
#include "Im/ZuvuvaDistributedConfigurer.h"
#include "Naming/PixAvatarDirectory.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "EnvRegistrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Stands a session on hand-built host services and a hashing environment, then reads back what it
// published there and what it logged. SetUp makes the services, makeSession() creates a session
// and hands it the environment and the host, and each test decides when initialize() runs. One
// TestSessionHost object plays both the session host and the session core. TearDown destroys the
// session before the services it borrows, so a test that destroys its session itself must set the
// pointer to null. After that every captured log line is checked.
class ImPluginZamtaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PixCausalityScheduler* causalityScheduler = nullptr;
        PixCausalityReport* report = nullptr;
        host.causality =
            NewCausalityFactory(u"SessionTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
        // Made global before the other services are built. TearDown clears it again before the
        // causality factory it came from is deleted, so the global never points at a scheduler
        // whose factory is gone.
        SetGlobalCausalityScheduler(causalityScheduler);
        // The fibers take their time from the virtual queue's clock, not from the wall clock.
        host.fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        host.avMan = NewAvMan();
        host.settings = NewZuvuvaDistributedConfigurer(0, 0, nullptr, 0, nullptr);
        host.http = NewHttpClientFactory();
        host.queue = vq.queue();
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
    }
    void TearDown() override
    {
        // Null when the test made no session or has already destroyed it.
        if (session != nullptr)
            session->destroy();
        host.http->deleteMe();
        delete host.settings;
        host.avMan->deleteMe();
        host.fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        host.causality->deleteMe();
        hashing->deleteMe();
        // Runs after the session and the services are gone, so lines logged during their teardown
        // are checked too. It looks for the word itself in lower case, not for a particular value.
        for (const TestLogCapture::Line& line : log.lines) {
            const std::string text = NarrowText(line.message.c_str());
            EXPECT_EQ(text.find("password"), std::string::npos) << text;
        }
    }
    // The session manager's order of calls, then the application's introduction.
    void makeSession()
    {
        // Stops short of initialize(), so that a test can change the settings first or look at the
        // state in between.
        session = NewPluginZamta()->newSession();
        session->setEnvironment(env);
        session->services()->setSessionHost(&host);
        session->setSessionCore(&host);
    }

    // Declared first, so it is built before the queue and the host and destroyed after them. The
    // host holds a pointer to the queue and therefore follows it.
    TestLogCapture log{u"ImPluginZamta"};
    VirtualQueue vq;
    TestSessionHost host;
    PoxHashingEnvironment* hashing = nullptr;
    // Borrowed from hashing and gone with it; it is not deleted on its own.
    PixEnvironment* env = nullptr;
    ImPluginSession* session = nullptr;
};

TEST_F(ImPluginZamtaTest, InitialisationPublishesTheServicesInOrderOnce)
{
    // The recorder has to exist before makeSession(), because the first two names are published
    // while the session is being handed its environment and host, before initialize().
    EnvRegistrations published(env, {u"AvManClientFactory", u"DobCluster", u"eventQueue", u"EventTimeClock",
                                  u"AutoCausalityTaskRequestAdapter", u"factSenderExplicit", u"LoginManager",
                                  u"loginServiceSessionKeyDirectory", u"EtpServiceManager", u"EtpConnectionManager",
                                  u"GroupManager", u"httpClientFactory", u"downloadManagerCtrl",
                                  u"DownloadTfsActiveDownloadsMax", u"DownloadTfsBandwidthMax", u"fileSystemAvMan",
                                  u"fileSystemResources", u"AvatarDirectory", u"ClientPreferencesManager",
                                  u"avCustManager", u"avCustGroups", u"whosOnlineEtpClient", u"urlGenerator"},
                               true);
    makeSession();
    EXPECT_EQ(published.order, (std::vector<std::string>{"AvManClientFactory", "DobCluster"}));
    EXPECT_EQ(GetAvManClientFactory(env), session->services()->avManClientFactory());
    EXPECT_EQ(session->services()->urlGenerator(), nullptr);

    session->initialize();
    const std::vector<std::string> expected = {
        "AvManClientFactory", "DobCluster", "eventQueue", "EventTimeClock", "AutoCausalityTaskRequestAdapter",
        "factSenderExplicit", "LoginManager", "loginServiceSessionKeyDirectory", "EtpServiceManager",
        "EtpConnectionManager", "GroupManager", "httpClientFactory", "downloadManagerCtrl",
        "DownloadTfsActiveDownloadsMax", "DownloadTfsBandwidthMax", "fileSystemAvMan", "fileSystemResources",
        "AvatarDirectory", "ClientPreferencesManager", "avCustManager", "avCustGroups", "whosOnlineEtpClient",
        "urlGenerator"};
    // The whole list is compared, so a watched name that is missing, extra or out of place fails.
    // A new publication needs its name both in the watched set and at its position in expected.
    EXPECT_EQ(published.order, expected);
    // Variables come back as untyped pointers, so this compares addresses: the environment holds
    // the host's own queue.
    EXPECT_EQ(env->variable(StringId(u"eventQueue")), static_cast<void*>(vq.queue()));
    EXPECT_EQ(GetAvatarDirectory(env), session->services()->avatarDirectory());
    EXPECT_EQ(GetClientPreferencesManager(env), session->services()->clientPreferencesManager());
    EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsActiveDownloadsMax")), 5u);
    EXPECT_EQ(env->integerVariable(StringId(u"DownloadTfsBandwidthMax")), 1000000u);
    EXPECT_NE(session->services()->urlGenerator(), nullptr);
    // The real groups and presence services: the groups run on the session's group manager.
    ASSERT_NE(GetAvCustManager(env), nullptr);
    // The manager is already operating when initialize() returns; nothing else here starts it.
    EXPECT_EQ(GetAvCustManager(env)->runMode(), RunModeOperating);
    EXPECT_EQ(env->variable(StringId(u"avCustGroups")),
              static_cast<void*>(GetAvCustManager(env)->avCustInterfaces()->avCustGroups()));
    EXPECT_NE(env->variable(StringId(u"whosOnlineEtpClient")), nullptr);
    // No DNS server in the login settings.
    EXPECT_EQ(log.count(u" no host address provided for DNS server, no client DNS resolver created.\n", 4), 1);
    // The optional services of this build's missing subsystems, each logged once.
    for (const char16_t* name : {u"organizerStorage", u"briefcase", u"ovpClient"})
        EXPECT_EQ(log.count(u"ImPluginZamta: " + std::u16string(name) + u" not in this build\n", 3), 1)
            << NarrowText(name);
    // A count of zero is the opposite check: this service must not be reported as absent.
    EXPECT_EQ(log.count(u"ImPluginZamta: uiSounds not in this build\n", 3), 0);
    EXPECT_TRUE(log.contains(u"SessionZamta::initialize stepEventId ", 4));
    // The system messages are in this build: their sound cues play silently without a sound system.
    EXPECT_EQ(log.count(u"ImPluginZamta: sysMesgManager not in this build\n", 3), 0);
    EXPECT_NE(env->variable(SoundAssetManagerEnvName), nullptr);
    // The object-property database is in this build (with its own subscription client): the
    // preferences are kept on it.
    EXPECT_EQ(log.count(u"ImPluginZamta: oidpropDatabase not in this build\n", 3), 0);
    EXPECT_NE(GetOidpropManager(env), nullptr);

    // A second initialisation does nothing.
    const size_t lines = log.lines.size();
    // The line count is the finer test: a second run that published nothing but still logged
    // something would fail on it.
    session->initialize();
    EXPECT_EQ(published.order.size(), expected.size());
    EXPECT_EQ(log.lines.size(), lines);
}

TEST_F(ImPluginZamtaTest, InitialisationNeedsTheEnvironmentTheCoreAndTheHost)
{
    // Built by hand because makeSession() would supply everything. Only the environment is given,
    // so the core and the host are both absent at the first initialize().
    session = NewPluginZamta()->newSession();
    session->setEnvironment(env);
    session->initialize();
    EXPECT_TRUE(log.contains(u"SessionZamta::initialize - no environment, core or host", 3));
    EXPECT_EQ(env->variable(StringId(u"eventQueue")), nullptr);
    // Given them, it runs.
    session->services()->setSessionHost(&host);
    session->setSessionCore(&host);
    // The refused call must not count as the one initialisation, otherwise this one would do
    // nothing and the queue would stay unpublished.
    session->initialize();
    EXPECT_EQ(env->variable(StringId(u"eventQueue")), static_cast<void*>(vq.queue()));
}

TEST_F(ImPluginZamtaTest, ADnsServerInTheLoginSettingsGivesTheHttpClientItsResolvers)
{
    PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
    host.realStack = stack->inetStack();
    ImDnsServerSettings dns;
    dns.address = 0x0100007F;  // 127.0.0.1 in network order; nothing is asked of it here
    dns.port = 0;
    // The settings must be in place before initialize(), which is where the choice about the DNS
    // resolvers is logged.
    host.settings->setDnsServerSettings(dns);
    makeSession();
    session->initialize();
    EXPECT_FALSE(log.contains(u"no host address provided for DNS server"));
    // The session goes here and not in TearDown, because the stack it was given through the host
    // is local to this test and is deleted two lines down.
    session->destroy();
    session = nullptr;
    stack->deleteMe();
}

TEST_F(ImPluginZamtaTest, WhereToSignOnComesFromTheLoginSettings)
{
    host.settings->setHostAddr(MakeHostAddr(0x0100007F, 0x5000));
    makeSession();
    session->initialize();
    EXPECT_TRUE(log.contains(u"Using default avman addr: 127.0.0.1:80\n", 4)) << NarrowText(log.text().c_str());

    session->destroy();
    session = nullptr;
    // A fresh capture for the second session, since the first one already holds the default
    // address line that must not appear now.
    TestLogCapture second(u"ImPluginZamta");
    // The host address set above is still there, so this shows that the discovery text wins when
    // both are given.
    host.settings->setAddressDiscoveryText(u"https://w.example/discover");
    makeSession();
    session->initialize();
    EXPECT_TRUE(second.contains(u"Using addrDiscoveryUrl: https://w.example/discover\n", 4));
    EXPECT_FALSE(second.contains(u"Using default avman addr"));
}

TEST_F(ImPluginZamtaTest, TeardownWithdrawsThePublicationsAndTheStep)
{
    makeSession();
    session->initialize();
    // Initialisation leaves work on the queue; this is the step that the teardown has to withdraw.
    EXPECT_FALSE(vq.queue()->isEmpty());
    vq.advance(1.0);
    session->destroy();
    session = nullptr;
    EXPECT_EQ(GetAvatarDirectory(env), nullptr);
    EXPECT_EQ(GetGroupManager(env), nullptr);
    EXPECT_EQ(GetLoginManager(env), nullptr);
    // Published before initialize(), yet withdrawn by destroy() like the rest.
    EXPECT_EQ(GetAvManClientFactory(env), nullptr);
    EXPECT_EQ(GetClientPreferencesManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"fileSystemResources")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"urlGenerator")), nullptr);
    // The groups and presence services left with the session.
    EXPECT_EQ(GetAvCustManager(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"avCustGroups")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"whosOnlineEtpClient")), nullptr);
    // Nothing is expected of this call itself: work left behind by the session would run now,
    // after its destruction, and show up as a crash.
    vq.advance(1.0);
}

TEST_F(ImPluginZamtaTest, ConversationsRunOverTheSessionsCallTransport)
{
    makeSession();
    session->initialize();
    // Before the server created it, a conversation has a cpid but no id and no sink.
    const ImCpid cpid = session->inviteByName("Bob", 0);
    // Cpids count from 1, which leaves 0 free to mean "none" in the two lookups below.
    EXPECT_EQ(cpid, 1u);
    EXPECT_EQ(session->conversationIdForCpid(cpid), 0u);
    EXPECT_EQ(session->cpidForConversationId(5000), 0u);
    EXPECT_EQ(session->outgoingChatMessageSink(cpid), nullptr);
    EXPECT_TRUE(log.has(u"Unknown Cpid 1: cannot provide outgoingChatMessageSink\n", 3));
    // The failed lookups used up no number, so the second invitation gets 2.
    EXPECT_EQ(session->inviteByName("Cy", 0), 2u);
    // An unknown cpid is only logged. The two invited conversations stay open until TearDown
    // destroys the session.
    session->leaveConversation(77);
    EXPECT_TRUE(log.has(u"SessionZamta::leaveConversation - Cannot find ImConversationId for cpid 77\n", 3));
    // The session's teardown frees what it still holds (a leak shows under the sanitizers).
}

TEST(ImPluginAccount, KeepsItsName)
{
    ImPluginAccount* account = NewPluginZamta()->newAccount();
    // A new account's name is an empty string, not null.
    EXPECT_STREQ(account->name(), "");
    // The last two bytes are one accented letter in UTF-8 and must come back unchanged.
    account->setName("Ann \xc3\xa9");
    EXPECT_STREQ(account->name(), "Ann \xc3\xa9");
    account->destroy();
    // The plug-in is one shared object, so the tests never delete it.
    EXPECT_EQ(NewPluginZamta(), NewPluginZamta());
}

}  // namespace

// The "GiveLend" service on one local service host, the services it calls on a second host, and
// its data-warehouse facts sent by UDP to a fact receiver; everything on 127.0.0.1. Requests come
// from curl with the first host's local key.
#include "GiveLend/PoxGiveLendServiceFactory.h"

#include "AvManClient/PoxAvMan.h"
#include "AvManClientsOverHttp.h"
#include "AvManHost/AvMan1.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "FakeOidpropNode.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "GiveLendFakes.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"
#include "Inet/InetAddr.h"
#include "Os/OsEnvironment.h"
#include "Os/OsTcpPeer.h"
#include "PrivateRuntimeDir.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

using namespace givelendtest;

namespace {

// Every fact the receiver got: "handler query".
struct FactReceiver final : PixFactSink
{
    // The handler text already carries the fact code, the doid and the position, as in
    // "32,501,0.000000,0.000000,0.000000", so the query only has to be appended to it.
    void onFact(const WChar*, u64, const WChar* handler, PoxHttpQuery* query) override
    {
        got.push_back(NarrowText(handler) + " " + NarrowText(query->queryString() ? query->queryString() : u""));
    }
    std::vector<std::string> got;
};

// Facts for any doid go to the receiver.
struct ReceiverHome final : PixLocalDobHomeService
{
    u64 dobHomeHostAddr(u64) override { return home; }
    u64 home = 0;
};

// A status of 0 with an empty body means that curl printed no HTTP answer.
struct CurlAnswerText
{
    int status = 0;
    std::string body;
};

// Both hosts, the fact receiver and the test share one process and one event loop. A request goes
// from the curl child to the give-and-lend host, whose service calls the scripted services over
// HTTP; its facts take the separate UDP way. Nothing moves unless the test polls.
class GiveLendLoopbackTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: the inet stack and the event queue used below belong to the base
        // fixture.
        HttpStackFixture::SetUp();
        // The call list is a global that outlives a test, so calls of an earlier test would
        // otherwise break the counts of this one.
        gCalls.clear();
        runtime_ = std::make_unique<PrivateRuntimeDir>("givelend");

        // The servers' service host with the services the give-and-lend service calls: external
        // (yet on loopback), and it admits requests without an identity, as the calls come unsigned.
        services = NewAvMan();
        services->setName(u"ServiceHost");
        services->setExternal(true);
        services->setBindAddr(InetAddrLoopback);
        services->setEventQueue(vq.queue());
        services->addInetStack(stack, false, 0, 8, false);
        for (ScriptedService* s : {&avPriv, &avPro, &pobman, &repo, &money, &message, &doc, &historySvc, &email}) {
            s->registerWithHost(dynamic_cast<PixAvManServiceHost*>(services));
            // description() returns the name the service was registered under, so the permission
            // is given for just that service.
            services->setAllowDoidNull(s->description(), true);
        }
        services->setRunMode(3);
        // Read after the run mode is set, since no port was chosen above. All lookups of homes
        // then lead to this host.
        homes.home = services->primaryHostAddr();
        // Commands without an entry, such as addcommerceevent of History, get an empty answer
        // element, which is enough for the calls these tests make.
        pobman.answers[u"checkpobowner"] = u"<Answer><Owner>1</Owner><Flags>0</Flags></Answer>";
        pobman.answers[u"changepobowner"] = u"<Answer><Success>1</Success></Answer>";
        avPriv.answers[u"getpriv"] = std::u16string(u"<Answer><avprivbtst>") + kCommerce + u"</avprivbtst></Answer>";
        // Just the 300 that the Zamtabucks test gives away, so the balance covers the amount with
        // nothing to spare.
        money.answers[u"getbalance"] = u"<Answer><Balance>300</Balance></Answer>";
        money.answers[u"debitzamtabucksaccount"] = u"<Answer><Balance>0</Balance></Answer>";
        money.answers[u"creditzamtabucksaccount"] = u"<Answer><Balance>900</Balance></Answer>";
        // Result 0 matches answer0 of the question, which is Accept. The same answer also goes to
        // the plain message sent after a give.
        message.answers[u"add"] = u"<Answer><Result>0</Result></Answer>";

        // Facts: the sender's UDP port to the receiver's.
        env = NewHashingEnvironment();
        receiver = NewFactMan();
        receiver->setEnvironment(env->environment());
        receiver->setInetStack(stack);
        // Port 0 lets the system pick a free UDP port, so the real address can only be read back
        // once the receiver runs.
        receiver->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        receiver->addFactHandler(DataWarehouseFactSenderIdentifierStr().chars(), &received);
        receiver->setRunMode(RunModeOperating);
        factHome.home = receiver->hostAddr();
        factSender = NewFactSender();
        factSender->setInetStack(stack);
        factSender->setEnvironment(env->environment());
        // Sends the facts of giver and taker alike to the one receiver, whatever doid they are
        // about.
        factSender->setLocalDobHomeService(&factHome);
        factSender->setRunMode(RunModeOperating);
        warehouse = NewDataWarehouseFactSender();
        warehouse->setFactSender(factSender->factSender());
        warehouse->setRunMode(RunModeOperating);

        // The host of the give-and-lend service, reaching the service host over HTTP.
        host = NewAvMan();
        // The local key file is looked up by this name further down, so the two must stay the
        // same.
        host->setName(u"GiveHost");
        host->setEventQueue(vq.queue());
        host->addInetStack(stack, false, 0, 4, false);
        // Also fills http with the HTTP client factory beneath the clients, which TearDown has to
        // delete on its own.
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        clients->setAvMan(host);
        clients->setDobHomeService(&homes);
        // The giver's privileges come from this assistant inside the process, while the taker's
        // are asked of the scripted AvPriv service. That is why the expected calls hold a getpriv
        // for 602 alone.
        privileges.bitsOf[kGiver] = u64{1} << 11;
        // A fixed time, so that the history record can be compared as a whole, "time 1000"
        // included.
        clock.setTime(1000.0);
        factory = NewGiveLendServiceFactory();
        factory->setAvManClientFactory(clients);
        factory->setDataWarehouseFactSender(warehouse->dataWarehouseFactSender());
        factory->setTimeClock(&clock);
        factory->setHistorySender(&histories);
        // Any pointer that is not null will do here, as the service only looks at whether there is
        // one.
        factory->setDocumentManager(&histories);
        factory->setPrivilegeAssistant(&privileges);
        factory->setTransactionIdSource(&ids);
        factory->setOidpropManager(&oidprops);
        scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        factory->setScheduler(scheduler);
        factory->sessionFactory()->registerWithHost(dynamic_cast<PixAvManServiceHost*>(host));
        host->setRunMode(3);
        // The port sits in the upper half of the 64-bit address, so it is shifted down by 32 and
        // cut to 16 bits before HostPort turns it into the number for the URL.
        const u16 port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        base = "http://127.0.0.1:" + std::to_string(port) + "/GiveLend/";
        // The path contains the port, so the key can be read only after the host runs. If the file
        // cannot be read, key stays empty and the requests go out with an empty key.
        std::ifstream in(AvManLocalKeyPath(u"GiveHost", port));
        std::getline(in, key);
    }
    void TearDown() override
    {
        host->deleteMe();
        services->deleteMe();
        // Runs the loop for another 20 ms once the hosts are gone, so that work still queued finds
        // the factory, the clients and the scheduler alive.
        pollFor(0.02);
        // From here on users go before what they use: the factory before its scheduler and
        // clients, the warehouse before the fact sender, and the environment last of these.
        factory->deleteMe();
        scheduler->deleteMe();
        clients->deleteMe();
        http->deleteMe();
        warehouse->deleteMe();
        factSender->deleteMe();
        receiver->deleteMe();
        env->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // One request by curl while both hosts serve; withKey sends the host's local key (DoidRoot).
    CurlAnswerText curl(const std::string& commandAndQuery, bool withKey = true)
    {
        // The -i option puts the status line and headers into the output, which the parsing below
        // needs. Curl gives up after 10 seconds, well before the 20 seconds allowed for the poll.
        std::vector<std::string> args = {"curl", "-s", "-i", "--max-time", "10"};
        if (withKey)
            args.insert(args.end(), {"-H", "zamta-local-key: " + key});
        args.push_back(base + commandAndQuery);
        ChildPeer child;
        EXPECT_TRUE(child.start(args));
        // The hosts run on this thread, so the test must keep polling while curl works; a blocking
        // wait for the child would leave its request unanswered.
        EXPECT_TRUE(pollUntil([&] { return child.pump(); }, 20.0));
        CurlAnswerText a;
        // In "HTTP/1.1 200 OK" the first nine characters are the version and a space, so the
        // number read from there is 200.
        if (child.out.compare(0, 5, "HTTP/") == 0)
            a.status = std::atoi(child.out.c_str() + 9);
        const size_t end = child.out.find("\r\n\r\n");
        a.body = end == std::string::npos ? "" : child.out.substr(end + 4);
        return a;
    }
    // The item goes between fixed keys, so Give("poidtogive=5") is a complete give of pob 5 by 501
    // to 602 under transaction 77. A caller may append further keys.
    static std::string Give(const std::string& item)
    {
        return "initiategivelend?doid1=501&doid2=602&doid1name=Ann&description=a%20hat&islend=0&" + item +
               "&TransactionId=77&initiatorTransactionType=9&recipientTransactionType=10&Application=2&"
               "ApplicationReference=0";
    }
    // The calls match the expected ones as prefixes, in order (calls not waited for may reach the
    // service host after the answer).
    void expectCalls(const std::vector<std::string>& expected)
    {
        // The result of the wait is not checked, because the size check that follows fails with
        // the list of calls printed.
        pollUntil([&] { return gCalls.size() >= expected.size(); }, 5.0);
        // A failed assertion leaves this helper only; the test that called it goes on with its
        // next line.
        ASSERT_EQ(gCalls.size(), expected.size()) << ::testing::PrintToString(gCalls);
        // rfind with position 0 is a prefix test, so "History/addcommerceevent eventtime=" matches
        // whatever time follows.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(gCalls[i].rfind(expected[i], 0), 0u) << gCalls[i];
    }

    static constexpr const char* kSuccess = "<Answer><Success>1</Success><Message>All is well!</Message></Answer>";

    PoxAvMan* services = nullptr;
    PoxAvMan* host = nullptr;
    ScriptedService avPriv{u"AvPriv"}, avPro{u"AvPro"}, pobman{u"pobman"}, repo{u"reposervice"}, money{u"moneyman"},
        message{u"message"}, doc{u"ZamtaDoc"}, historySvc{u"History"}, email{u"Email"};
    LocalHomes homes;
    PoxHashingEnvironment* env = nullptr;
    PoxFactMan* receiver = nullptr;
    FactReceiver received;
    ReceiverHome factHome;
    PoxFactSender* factSender = nullptr;
    PoxDataWarehouseFactSender* warehouse = nullptr;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxGiveLendServiceFactory* factory = nullptr;
    PixScheduler* scheduler = nullptr;
    VirtualClock clock;
    Privileges privileges;
    Ids ids;
    Histories histories;
    FakeOidpropManager oidprops;
    std::string base;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(GiveLendLoopbackTest, APobGiveCrossesBothHostsAndItsFactReachesTheReceiver)
{
    // The sysmesg key is what adds the last of the seven expected calls, the message of type 1
    // with the text "enjoy".
    const CurlAnswerText a = curl(Give("poidtogive=5") + "&sysmesg=enjoy");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, kSuccess);
    // The order matters: ownership is checked before the taker is asked, and the pob changes hands
    // only after the taker has accepted.
    expectCalls({
        "AvPriv/getpriv doid=602",
        "pobman/checkpobowner poid=5&ownerdoid=501",
        "message/add initiatordoid=501&doid=602&messagetype=5&timeout=20&text=Ann+has+offered+to+give+you+a+hat.%0a&"
        "answer0=Accept&answer1=Decline",
        "pobman/changepobowner poid=5&currentownerdoid=501&newownerdoid=602",
        "History/addcommerceevent eventtime=",
        "History/addcommerceevent eventtime=",
        "message/add initiatordoid=501&doid=602&messagetype=1&text=enjoy",
    });
    // Every call reached the service host over HTTP.
    EXPECT_EQ(services->numRequestsIssued(), 7);
    // The record goes to the history sender inside the process, apart from the two calls to the
    // History service. Its object is the poid of the give.
    EXPECT_EQ(histories.records,
              std::vector<std::string>{"category 4 kind 1 from 501 to 602 transaction 77 time 1000 object 5"});
    // The fact travels by UDP independently of the HTTP answer, so it may arrive after curl has
    // finished.
    ASSERT_TRUE(pollUntil([&] { return !received.got.empty(); }, 5.0));
    ASSERT_EQ(received.got.size(), 1u);
    EXPECT_EQ(received.got[0].rfind("32,501,0.000000,0.000000,0.000000 poid=5&initiator=501&receiver=602&accepted=1", 0),
              0u)
        << received.got[0];
}

TEST_F(GiveLendLoopbackTest, ZamtabucksAreDebitedThenCreditedAndBothFactsArrive)
{
    const CurlAnswerText a = curl(Give("zamtabucksamount=300"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, kSuccess);
    std::vector<std::string> moneyCalls;
    // Only the calls to moneyman are compared, as calls to other services lie between them. They
    // are read without waiting, so all three have to be made before the answer is sent.
    for (const std::string& c : gCalls)
        if (c.rfind("moneyman/", 0) == 0)
            moneyCalls.push_back(c);
    ASSERT_EQ(moneyCalls.size(), 3u) << ::testing::PrintToString(gCalls);
    EXPECT_EQ(moneyCalls[0].rfind("moneyman/getbalance avatardoid=501", 0), 0u);
    // The debit carries the initiator's transaction type 9 and the credit the recipient's 10. Each
    // names the other avatar as secondary, and both share transaction 77.
    EXPECT_EQ(moneyCalls[1].rfind("moneyman/debitzamtabucksaccount avatardoid=501&purchasingdoid=501&amount=300&"
                                  "secondaryavatar=602&transactionid=77&transactiontype=9&application=2&"
                                  "applicationreference=0",
                                  0),
              0u)
        << moneyCalls[1];
    EXPECT_EQ(moneyCalls[2].rfind("moneyman/creditzamtabucksaccount avatardoid=602&purchasingdoid=602&amount=300&"
                                  "secondaryavatar=501&transactionid=77&transactiontype=10&application=2&"
                                  "applicationreference=0",
                                  0),
              0u)
        << moneyCalls[2];
    ASSERT_TRUE(pollUntil([&] { return received.got.size() >= 2; }, 5.0));
    // Two datagrams may arrive in either order. Sorting puts the debit fact 144 before the credit
    // fact 145.
    std::sort(received.got.begin(), received.got.end());
    EXPECT_EQ(received.got[0].rfind("144,501,0.000000,0.000000,0.000000 "
                                    "zamtabucksamount=300&initiator=501&receiver=602&accepted=1",
                                    0),
              0u)
        << received.got[0];
    EXPECT_EQ(received.got[1].rfind("145,602,0.000000,0.000000,0.000000 "
                                    "zamtabucksamount=300&initiator=501&receiver=602&accepted=1",
                                    0),
              0u)
        << received.got[1];
}

// The host keeps the service from requests without an identity.
TEST_F(GiveLendLoopbackTest, RequestsWithoutAnIdentityAreRefused)
{
    const CurlAnswerText a = curl(Give("poidtogive=5"), false);
    EXPECT_EQ(a.status, 403);
    EXPECT_NE(a.body.find("the local key is required"), std::string::npos) << a.body;
    // The refusal comes before the service gets to call anyone, so not even a privilege check is
    // recorded.
    EXPECT_TRUE(gCalls.empty());
}

} // namespace

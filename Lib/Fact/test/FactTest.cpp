// Facts end to end over UDP on 127.0.0.1: the receiver's parsing, authentication and ping, the
// sender's signing and host lookups, and the forwarder.
#include "Fact/FactDatagram.h"
#include "Fact/FactForwarder.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"

#include "AvManFakes.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Os/OsChildProcess.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Key
{
    u8 bytes[16];
    u32 session;
};

class FakeKeyDirectory final : public PixLoginServiceSessionKeyDirectory
{
public:
    // Returns 0 when the doid has a key and 1 when it has none, which sender and receiver both
    // treat as no signature possible. The copy is 16 bytes, the size of the key array both of them
    // pass.
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override
    {
        const auto it = keys.find(doid);
        if (it == keys.end())
            return 1;
        if (keyLength != 0)
            std::memcpy(key, it->second.bytes, 16);
        *sessionNumber = it->second.session;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
    std::map<u64, Key> keys;
};

class FakeValidator final : public PixDobClusterAddrValidator
{
public:
    // Only the address is compared, not the port. The default of 0 does not match the loopback
    // peer, so facts count as coming from outside the cluster until a test changes the field.
    bool isClusterHostAddr(u64 hostAddr) override { return HostAddrInetAddr(hostAddr) == trusted; }
    bool isInternalToCluster(u32 address) override { return address == trusted; }
    const char* sectorMapType() override { return "simple"; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
    InetAddr trusted = 0;
};

// Holds copies of the strings, because the receiver reuses its query object for the next datagram.
struct SeenFact
{
    std::u16string service;
    std::u16string handler;
    std::u16string query;
    u64 src = 0;
    std::u16string authDoid;
};

class RecordingSink final : public PixFactSink, public PixRawFactSink
{
public:
    void onFact(const WChar* service, u64 src, const WChar* handler, PoxHttpQuery* query) override
    {
        // A missing authDoid is recorded as "(none)", so a test can tell it from the 0 the
        // receiver writes.
        const WChar* auth = query->value(u"authDoid");
        facts.push_back({service, handler, query->queryString(), src, auth != nullptr ? auth : u"(none)"});
    }
    void onRawFact(u64 src, const WChar* handler, PoTbuf* datagram) override
    {
        std::string bytes(datagram->length(), '\0');
        datagram->copyData(0, bytes.data(), datagram->length());
        // A raw sink owns the datagram it is given, so it is deleted once the bytes are copied
        // out.
        datagram->deleteMe(TBUF_HERE);
        raw.push_back({handler, bytes});
        rawSrc = src;
    }
    std::vector<SeenFact> facts;
    std::vector<std::pair<std::u16string, std::string>> raw;
    u64 rawSrc = 0;
};

// A plain UDP endpoint on 127.0.0.1 that sends bytes and keeps what it receives.
class Peer final : public PiUdpDatagramSink
{
public:
    explicit Peer(PiInetStack* stack) : socket_(stack->newUdpSocket())
    {
        // Port 0 lets the system choose, so tests do not compete for a fixed port; hostAddr()
        // reports the result.
        socket_->bind(InetAddrLoopback, 0);
        socket_->setReceiveSink(this);
    }
    // The sink is detached before the socket is released, so no datagram can be handed to a peer
    // that is going away.
    ~Peer()
    {
        socket_->setReceiveSink(nullptr);
        socket_->deleteMe();
    }
    void send(const std::string& bytes, u64 to)
    {
        socket_->udpSocket()->sendDatagram(FactBytesToTbuf(reinterpret_cast<const u8*>(bytes.data()), bytes.size()),
                                          HostAddrInetAddr(to), HostAddrNetPort(to));
    }
    u64 hostAddr() { return MakeHostAddr(InetAddrLoopback, socket_->localPort()); }
    Name name() override { return Name(u"FactTestPeer"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        std::string bytes(tbuf->length(), '\0');
        tbuf->copyData(0, bytes.data(), tbuf->length());
        tbuf->deleteMe(TBUF_HERE);
        received.push_back(bytes);
    }
    std::vector<std::string> received;

private:
    InetUdpSocket* socket_;
};

// Runs a real receiver on a real UDP stack with a fake key directory and validator. Doid 5001 is
// the only one with a session key, so a claim to be any other doid cannot be verified.
class FactTest : public ::testing::Test
{
protected:
    FactTest()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The directory and the validator must be in the environment before the receiver starts,
        // because it looks them up once at that point.
        env->setVariable(GetStringId(u"loginServiceSessionKeyDirectory"), &directory, true);
        SetDobClusterAddrValidator(env, &validator);
        Key key{{}, 77};
        for (int i = 0; i < 16; ++i)
            key.bytes[i] = static_cast<u8>(0xA0 + i);
        directory.keys[5001] = key;

        man = NewFactMan();
        man->setEnvironment(env);
        man->setInetStack(stack);
        // With port 0 the bound port is known only after the start, so tests ask man->hostAddr()
        // for the address to send to.
        man->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        man->setRunMode(RunModeOperating);
        man->addFactHandler(u"stats", &sink);
        man->addFactHandler(u"v", &sink);
    }
    ~FactTest() override
    {
        // The peer is released by hand because members are destroyed after this body, when the
        // stack that made its socket would already be gone. Receiver, environment, stack and
        // platform follow, users before what they use.
        peerOwner.reset();
        man->deleteMe();
        henv->deleteMe();
        owner->deleteMe();
        platform->deleteMe();
    }
    // Polls the sockets and runs due events for up to 300 rounds, checking the condition before
    // each round and once more at the end. A condition that stays false runs all the rounds, which
    // is how tests give an unwanted fact time to show up.
    bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300; ++i) {
            if (done())
                return true;
            stack->poll(0.01);
            vq.scheduler->runDueEvents();
        }
        return done();
    }
    // Sends raw bytes to the receiver and waits for n facts at the sink.
    bool deliver(const std::string& bytes, size_t n = 1)
    {
        peer.send(bytes, man->hostAddr());
        // Counts what the sink already holds, so a test that delivers twice has to clear the sink
        // first or the second wait ends at once.
        return runUntil([&] { return sink.facts.size() + sink.raw.size() >= n; });
    }

    static PoBsdlikeInetStack* NewStack(PiBsdlikeInetPlatform* platform)
    {
        PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
        stack->setPlatform(platform);
        return stack;
    }
    // Declaration order matters here: the stack needs the platform, and the peer opens its socket
    // on the stack while the members are being initialised.
    PiBsdlikeInetPlatform* platform = NewOsInetPlatform();
    PoBsdlikeInetStack* owner = NewStack(platform);
    PiInetStack* stack = owner->inetStack();
    VirtualQueue vq;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    FakeKeyDirectory directory;
    FakeValidator validator;
    PoxFactMan* man = nullptr;
    RecordingSink sink;
    std::unique_ptr<Peer> peerOwner = std::make_unique<Peer>(stack);
    Peer& peer = *peerOwner;
};

TEST_F(FactTest, BindsTheLoopbackAndRecordsTheBoundPort)
{
    EXPECT_EQ(man->runMode(), RunModeOperating);
    EXPECT_EQ(HostAddrInetAddr(man->hostAddr()), InetAddrLoopback);
    // The fixture asked for port 0, so a nonzero port shows that the address was updated after the
    // bind.
    EXPECT_NE(HostAddrNetPort(man->hostAddr()), 0);
    EXPECT_NE(man->udpSender(), nullptr);
}

TEST_F(FactTest, BothFormsReachTheirServiceSinks)
{
    struct Case
    {
        std::string datagram;
        std::u16string service, handler, query;
    };
    // Lengths are given in full because a string built from a plain literal would stop at the
    // embedded zero byte. The short form with an exclamation mark goes to service v with an empty
    // handler; in the long form the handler runs to the question mark, so x/y keeps its slash. The
    // expected queries end in authdoid=0 because the peer is outside the cluster and sends no MAC.
    const Case cases[] = {
        {std::string("!a=1", 4), u"v", u"", u"a=1&authdoid=0"},
        {std::string("/stats/login?a=1\n\0", 18), u"stats", u"login", u"a=1&authdoid=0"},
        {std::string("/stats\n\0", 8), u"stats", u"", u"authdoid=0"},
        {std::string("/stats/x/y?k=%C3%A9\n", 20), u"stats", u"x/y", u"k=%c3%a9&authdoid=0"},
    };
    for (const Case& c : cases) {
        sink.facts.clear();
        ASSERT_TRUE(deliver(c.datagram)) << NarrowText(c.service.c_str());
        ASSERT_EQ(sink.facts.size(), 1u);
        EXPECT_EQ(sink.facts[0].service, c.service);
        EXPECT_EQ(sink.facts[0].handler, c.handler);
        EXPECT_EQ(sink.facts[0].query, c.query);
        EXPECT_EQ(sink.facts[0].src, peer.hostAddr());
    }
}

TEST_F(FactTest, QueryTextIsReadAsUtf8)
{
    ASSERT_TRUE(deliver(std::string("/stats/h?name=\xC3\xA9t\xC3\xA9\n", 19)));
    // The recorded query string is in escaped form, so it is parsed again to compare the decoded
    // value.
    PoxHttpQuery q;
    q.setQueryString(sink.facts[0].query.c_str());
    EXPECT_EQ(std::u16string(q.value(u"name")), u"\u00e9t\u00e9");
}

TEST_F(FactTest, MalformedAndUnroutableDatagramsAreLoggedAndDropped)
{
    TestLogCapture log(u"Fact");
    // One datagram for each way to be refused: no recognisable service, a byte outside ASCII in
    // the service name, and a well-formed fact for a service nobody registered.
    const std::string bad[] = {std::string("xyz", 3), std::string("/st\xC3\xA9ts?a=1", 11), std::string("/nobody?a=1", 11)};
    for (const std::string& b : bad)
        peer.send(b, man->hostAddr());
    runUntil([&] { return log.lines.size() >= 3; });
    EXPECT_EQ(log.count(u"malformatted fact, could not find service", 4), 1);
    EXPECT_EQ(log.count(u"the addressing info is supposed to be ascii, but isn't", 4), 1);
    EXPECT_EQ(log.count(u"no handler found for nobody, dropping fact", 4), 1);
    EXPECT_TRUE(sink.facts.empty());
    // The receiver keeps running.
    ASSERT_TRUE(deliver(std::string("!a=2", 4)));
}

TEST_F(FactTest, RawSinksGetTheQueryBytesAndParsedSinksTheQuery)
{
    RecordingSink raw;
    man->addRawFactHandler(u"stats", &raw);
    // The wait watches only the fixture's parsed sink. That is enough, because the receiver calls
    // the raw sinks before the parsed ones.
    ASSERT_TRUE(deliver(std::string("/stats/h?a=1\n\0", 14)));
    ASSERT_EQ(raw.raw.size(), 1u);
    EXPECT_EQ(raw.raw[0].first, u"h");
    // The raw copy begins right after the question mark and keeps the newline and the zero byte:
    // 14 bytes less the 9 of "/stats/h?" leaves 5.
    EXPECT_EQ(raw.raw[0].second, std::string("a=1\n\0", 5));
    EXPECT_EQ(sink.facts.size(), 1u);
}

TEST_F(FactTest, ASignedQueryVerifiesAndAWrongMacGivesAuthDoidZero)
{
    const Key& key = directory.keys[5001];
    PoxHttpQuery signedQuery;
    signedQuery.setValue(u"what", u"jump", false);
    signedQuery.setNumericValue(u"authDoid", 5001, false);
    // Signs with the same key and session number the directory returns for 5001, so the receiver
    // computes the same MAC.
    FactSignQuery(&signedQuery, key.bytes, key.session);
    const std::string good = "/stats/h?" + FactUtf8(signedQuery.queryString()) + "\n" + std::string(1, '\0');
    ASSERT_TRUE(deliver(good));
    EXPECT_EQ(sink.facts[0].authDoid, u"5001");
    // Verification leaves the query without its signature.
    EXPECT_EQ(sink.facts[0].query, u"what=jump&authdoid=5001");

    sink.facts.clear();
    // The copy keeps the MAC made for what=jump while the value becomes fly, so the MACs differ.
    // The signature is removed before the result is known, so it is missing from the refused query
    // as well.
    PoxHttpQuery forged(signedQuery);
    forged.setValue(u"what", u"fly", true);
    ASSERT_TRUE(deliver("/stats/h?" + FactUtf8(forged.queryString()) + "\n"));
    EXPECT_EQ(sink.facts[0].authDoid, u"0");
    // Without the signature and with the claimed doid replaced.
    EXPECT_EQ(sink.facts[0].query, u"what=fly&authdoid=0");
}

TEST_F(FactTest, ClusterAddressesAreTrustedWithoutAMac)
{
    // With the loopback address in the cluster the MAC check is skipped, and the claim of 42
    // survives although the directory has no key for that doid.
    validator.trusted = InetAddrLoopback;
    ASSERT_TRUE(deliver(std::string("/stats/h?authDoid=42\n\0", 22)));
    EXPECT_EQ(sink.facts[0].authDoid, u"42");
}

TEST_F(FactTest, PingIsAnsweredWithPong)
{
    peer.send(std::string("/ping/?\n\0", 9), man->hostAddr());
    ASSERT_TRUE(runUntil([&] { return !peer.received.empty(); }));
    // The answer is five bytes long, as it includes the closing zero byte.
    EXPECT_EQ(peer.received[0], std::string("pong\0", 5));
}

TEST_F(FactTest, StoppingForgetsTheHandlers)
{
    // Any mode other than operating ends up as RunModeReboot, which is also the only mode the
    // receiver can start from again.
    man->setRunMode(RunModeFrozen);
    EXPECT_EQ(man->runMode(), RunModeReboot);
    EXPECT_EQ(man->udpSender(), nullptr);
    man->setRunMode(RunModeOperating);
    TestLogCapture log(u"Fact");
    // The receiver kept its bound port over the restart, so the peer still reaches it. Only ping
    // is registered again by the start, so service v, added by the fixture, has no handler now.
    peer.send(std::string("!a=1", 4), man->hostAddr());
    runUntil([&] { return log.contains(u"no handler found for v"); });
    EXPECT_TRUE(log.contains(u"no handler found for v, dropping fact"));
}

using FactDeathTest = FactTest;

// A port held by another process without address reuse.
class PortHolder
{
public:
    PortHolder()
    {
        // The child prints its port as soon as it is bound, flushing so that the parent does not
        // wait on a buffer, and then holds the port for ten seconds.
        const std::string script =
            "import socket,time\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
            "s.bind(('127.0.0.1',0))\nprint(s.getsockname()[1],flush=True)\ntime.sleep(10)\n";
        if (OsSpawnWithPipes({"/usr/bin/python3", "-c", script}, &child_) != 0)
            return;
        started_ = true;
        std::string out;
        char buffer[64];
        // Reads until a whole line has arrived. Each empty read sleeps 5 ms, so 400 of them give
        // up after about two seconds.
        for (int i = 0; i < 400 && out.find('\n') == std::string::npos; ++i) {
            const long long n = OsReadPipe(child_.outFd, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The conversion stops at the newline, and no output gives 0, which the test checks before
        // using the port.
        port = std::atoi(out.c_str());
    }
    // The child is ended only if it was started, while both pipe ends are closed in either case.
    ~PortHolder()
    {
        if (started_)
            OsEndChild(child_.pid, 500);
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    int port = 0;

private:
    OsChildProcess child_{};
    bool started_ = false;
};

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why the
// fixture has an alias.
TEST_F(FactDeathTest, AFailedBindEndsTheProcessWithCodeOne)
{
    PortHolder holder;
    ASSERT_NE(holder.port, 0);
    // The child prints the port in host byte order, while a host address carries it in network
    // order.
    const u64 taken = MakeHostAddr(InetAddrLoopback, InetPortToNet(static_cast<u16>(holder.port)));
    // The statement runs in a child process, so the exit does not end the test run and the
    // fixture's own receiver is untouched. No environment is needed, since a start without one
    // still reaches the bind.
    EXPECT_EXIT(
        {
            PoxFactMan* second = NewFactMan();
            second->setInetStack(stack);
            second->setHostAddr(taken);
            second->setRunMode(RunModeOperating);
        },
        ::testing::ExitedWithCode(1), "");
}

// The sender, signing and looking up hosts.
class FactSenderTest : public FactTest
{
protected:
    // The base fixture is built first, so the receiver is already bound and its address can be put
    // into the canned answers. Both lookups therefore lead back to it.
    FactSenderTest()
    {
        avMan.setAvManSessionFactory(u"dobRepository", &repository);
        avMan.setAvManSessionFactory(u"dobhome", &dobhome);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        // The sender fetches the factory once, when it starts operating, so it has to be in the
        // environment before the mode is set.
        SetAvManClientFactory(env, factory);
        sender = NewFactSender();
        sender->setEnvironment(env);
        sender->setInetStack(stack);
        sender->setRunMode(RunModeOperating);
        const std::u16string addr = HostAddrString(man->hostAddr(), true);
        repository.answer = u"<Answer><Result>1</Result><addr>" + addr + u"</addr></Answer>";
        dobhome.answer = u"<Answer><Result>1</Result><home>" + addr + u"</home></Answer>";
    }
    ~FactSenderTest() override
    {
        // The sender goes before the factory it uses, and both go before the base fixture frees
        // the environment and the stack.
        sender->deleteMe();
        factory->deleteMe();
    }
    FakeAvMan avMan;
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService dobhome{u"dobhome"};
    PoxAvManClientFactory* factory;
    PoxFactSender* sender;
};

TEST_F(FactSenderTest, SendFactSignsWhatTheReceiverVerifies)
{
    PoxHttpQuery q;
    // The accented text makes the MAC depend on both sides escaping and decoding the query alike.
    // A mismatch would show up as authDoid 0 below.
    q.setValue(u"what", u"\u00e9l\u00e8ve", false);
    q.setNumericValue(u"authDoid", 5001, false);
    sender->factSender()->sendFact(man->hostAddr(), u"stats", u"login", &q);
    EXPECT_NE(q.value(u"md5mac"), nullptr);
    ASSERT_TRUE(runUntil([&] { return !sink.facts.empty(); }));
    EXPECT_EQ(sink.facts[0].handler, u"login");
    EXPECT_EQ(sink.facts[0].authDoid, u"5001");
}

TEST_F(FactSenderTest, AnUnknownAuthDoidIsSentUnsigned)
{
    PoxHttpQuery q;
    q.setNumericValue(u"authDoid", 9, false);
    // Doid 9 is not in the directory, so the fact goes out without md5mac. It is still delivered,
    // but the receiver replaces the claim with 0.
    sender->factSender()->sendFact(man->hostAddr(), u"stats", u"h", &q);
    EXPECT_EQ(q.value(u"md5mac"), nullptr);
    ASSERT_TRUE(runUntil([&] { return !sink.facts.empty(); }));
    EXPECT_EQ(sink.facts[0].authDoid, u"0");
}

TEST_F(FactSenderTest, ANullQuerySendsAnEmptyQuery)
{
    sender->factSender()->sendFact(man->hostAddr(), u"stats", u"h", nullptr);
    ASSERT_TRUE(runUntil([&] { return !sink.facts.empty(); }));
    // The sender wrote nothing after the question mark; this value was added by the receiver.
    EXPECT_EQ(sink.facts[0].query, u"authdoid=0");
}

TEST_F(FactSenderTest, ZivozAndDobHomeFactsGoUnsignedToTheHostLookedUp)
{
    PoxHttpQuery q;
    // The directory has a key for 5001, so a missing signature is down to the lookup paths, which
    // do not sign, and not to an unknown doid.
    q.setNumericValue(u"authDoid", 5001, false);
    sender->factSender()->sendFactToZivoz(321, u"stats", u"z", &q);
    ASSERT_TRUE(runUntil([&] { return sink.facts.size() == 1; }));
    EXPECT_EQ(q.value(u"md5mac"), nullptr);
    EXPECT_EQ(sink.facts[0].handler, u"z");
    EXPECT_EQ(sink.facts[0].authDoid, u"0");
    ASSERT_EQ(repository.calls.size(), 1u);
    EXPECT_EQ(repository.calls[0].command, u"dobZivozLookup");
    EXPECT_EQ(repository.calls[0].query, u"doid=321&homedoid=321");
    EXPECT_EQ(repository.calls[0].authDoid, 1u);

    sender->factSender()->sendFactToDobHome(654, u"stats", u"d", &q);
    ASSERT_TRUE(runUntil([&] { return sink.facts.size() == 2; }));
    EXPECT_EQ(sink.facts[1].handler, u"d");
    ASSERT_EQ(dobhome.calls.size(), 1u);
    EXPECT_EQ(dobhome.calls[0].command, u"lookup");
    EXPECT_EQ(dobhome.calls[0].query, u"doid=654");
}

// A local home table that knows one doid, 7, and answers 0, meaning unknown, for the others.
class TableHome final : public PixLocalDobHomeService
{
public:
    u64 dobHomeHostAddr(u64 doid) override { return doid == 7 ? home : 0; }
    u64 home = 0;
};

TEST_F(FactSenderTest, ALocalHomeServiceAnswersWithoutARequest)
{
    TableHome local;
    local.home = man->hostAddr();
    sender->setLocalDobHomeService(&local);
    sender->factSender()->sendFactToDobHome(7, u"stats", u"l", nullptr);
    ASSERT_TRUE(runUntil([&] { return !sink.facts.empty(); }));
    // The fact arrived although the lookup service was never called, so the address came from the
    // table.
    EXPECT_TRUE(dobhome.calls.empty());
}

TEST_F(FactSenderTest, LookupFailuresAreLoggedAndTheFactDropped)
{
    TestLogCapture log(u"Fact");
    // The first lookup succeeds but carries no addr element, and the second fails with an error
    // text, so the two callbacks of a session each drop a fact.
    repository.answer = u"<Answer><Result>1</Result></Answer>";
    sender->factSender()->sendFactToZivoz(11, u"stats", u"z", nullptr);
    dobhome.errorText = u"no home";
    sender->factSender()->sendFactToDobHome(12, u"stats", u"d", nullptr);
    runUntil([&] { return log.lines.size() >= 2; });
    EXPECT_TRUE(log.contains(u"FactSenderZivozSession::onAvManClientXmlUserResult: error, no addr in result for doid 11"));
    // The logged fact text ends with the newline that belongs to the wire form, so the message is
    // split over two lines and checked in two parts.
    EXPECT_TRUE(log.contains(u"FactSenderDobHomeSession::onAvManClientXmlUserError: discarding fact /stats/d?\n"));
    EXPECT_TRUE(log.contains(u"for doid 12 - no home"));
    EXPECT_TRUE(sink.facts.empty());
}

TEST_F(FactSenderTest, NothingIsSentWhileNotOperating)
{
    sender->setRunMode(RunModeFrozen);
    sender->factSender()->sendFact(man->hostAddr(), u"stats", u"h", nullptr);
    sender->factSender()->sendFactToZivoz(1, u"stats", u"h", nullptr);
    sender->factSender()->sendFactToDobHome(1, u"stats", u"h", nullptr);
    // Runs all 300 rounds, so a fact sent by mistake would have time to arrive before the checks.
    runUntil([] { return false; });
    EXPECT_TRUE(sink.facts.empty());
    EXPECT_TRUE(repository.calls.empty());
}

TEST_F(FactSenderTest, ALookupAnsweredAfterTheSenderStoppedDropsItsFact)
{
    // The fake service keeps the request open, so the sender can be stopped while the lookup is
    // pending.
    repository.hold = true;
    sender->factSender()->sendFactToZivoz(5, u"stats", u"z", nullptr);
    runUntil([&] { return !repository.held.empty(); });
    sender->setRunMode(RunModeFrozen);
    // Stopping has already cancelled and freed the session, so a late answer must find nobody to
    // call and no fact to send.
    repository.answerHeld();
    runUntil([] { return false; });
    EXPECT_TRUE(sink.facts.empty());
}

TEST_F(FactSenderTest, StoppingCancelsThePendingLookupsAndDropsTheirFacts)
{
    repository.hold = true;
    dobhome.hold = true;
    sender->factSender()->sendFactToZivoz(5, u"stats", u"z", nullptr);
    sender->factSender()->sendFactToDobHome(6, u"stats", u"d", nullptr);
    runUntil([&] { return repository.held.size() == 1 && dobhome.held.size() == 1; });
    sender->setRunMode(RunModeFrozen);
    // One cancel for each service shows that stopping walks through both kinds of session.
    EXPECT_EQ(repository.cancels, 1);
    EXPECT_EQ(dobhome.cancels, 1);
    EXPECT_TRUE(repository.held.empty());
    EXPECT_TRUE(dobhome.held.empty());
    runUntil([] { return false; });
    EXPECT_TRUE(sink.facts.empty());
}

// Forwarder.
class RecordingReceiver final : public PixFactForwarderReceiver
{
public:
    void beginFacts() override { log += "B"; }
    void endFacts() override { log += "E"; }
    void onFact(u64 a, u32, u64, u64, u32) override { log += std::to_string(a); }
    void onDetached(FactForwarder*, int id) override { detachedAs = id; }
    std::string log;
    int detachedAs = 0;
};

TEST(FactForwarder, DuplicatesLimitsAndFlushing)
{
    FactForwarder* f = NewFactForwarder();
    f->setRunMode(RunModeOperating);
    RecordingReceiver a, b;
    EXPECT_EQ(f->attach(&a), 1);
    EXPECT_EQ(f->attach(&b), 2);
    // Attaching a receiver again returns the id it already has and does not use another slot.
    EXPECT_EQ(f->attach(&a), 1);
    f->addFact(1, 2, 3, 4, 5);
    f->addFact(1, 2, 3, 4, 5);
    f->addFact(2, 2, 3, 4, 5);
    // The second record equals the first in all five values and is not kept; the third differs in
    // one value and is.
    EXPECT_EQ(f->factCount(), 2);
    f->setAllowDuplicates(true);
    f->addFact(1, 2, 3, 4, 5);
    EXPECT_EQ(f->factCount(), 3);
    // Three records are held and 20 fit, so 17 of these 30 are taken and 13 dropped.
    for (int i = 0; i < 30; ++i)
        f->addFact(100 + i, 0, 0, 0, 0);
    EXPECT_EQ(f->factCount(), FactForwarder::MaxFacts);
    // Discards the 20 gathered records, so only 7 and 8 are left to flush.
    f->beginFacts();
    f->addFact(7, 0, 0, 0, 0);
    f->addFact(8, 0, 0, 0, 0);
    f->flushFacts();
    EXPECT_EQ(a.log, "B78E");
    EXPECT_EQ(b.log, "B78E");
    EXPECT_EQ(f->factCount(), 0);
    f->detach(1);
    EXPECT_EQ(f->receiverCount(), 1);
    f->setRunMode(RunModeReboot);
    // The second receiver keeps id 2 although slot 1 was freed before it.
    EXPECT_EQ(b.detachedAs, 2);
    EXPECT_EQ(f->receiverCount(), 0);
    f->deleteMe();
}

TEST(FactForwarder, SixteenReceiversAtMostAndDeleteDetachesThem)
{
    FactForwarder* f = NewFactForwarder();
    // One receiver more than there are slots, so the last attach has to be refused.
    RecordingReceiver r[17];
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f->attach(&r[i]), i + 1);
    EXPECT_EQ(f->attach(&r[16]), -1);
    f->deleteMe();
    // Deleting the forwarder tells the receivers too, down to the last slot, whose id is 16.
    EXPECT_EQ(r[15].detachedAs, 16);
}

}  // namespace

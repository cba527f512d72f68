// The health monitor end to end: the client's channel manager and monitor on one end of a memory
// transport (or of a 127.0.0.1 TCP connection), a small health service of the host on the other,
// codes on in both directions, the clock virtual.
#include "EtpTcpTransport.h"
#include "EtpTestSupport.h"

#include "ClientHealth/ClientHealthChannel.h"
#include "ClientHealth/PoxClientHealthChannelMan.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Compression/Compression.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "EventApi/PiInetStack.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LogApi/PixLogFilter.h"
#include "TextSysMesgSender.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 42;
constexpr u64 kHost = 77;

std::string Be32(u32 v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    return out;
}
u32 Le32(const std::string& bytes, size_t at)
{
    u32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<u8>(bytes[at + static_cast<size_t>(i)]);
    return v;
}
std::string Utf16Be(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}
std::string Toggle(const std::u16string& channel, bool on, u32 period)
{
    return Be32(ClientHealthSuggestionToggleChannel) + Be32((on ? 0x80000000u : 0u) | period) +
           Be32(static_cast<u32>(channel.size())) + Utf16Be(channel);
}
std::string GetLog(u32 level, u32 flag, const std::u16string& facility)
{
    return Be32(ClientHealthSuggestionSendLog) + Be32(level) + Be32(flag) + Be32(static_cast<u32>(facility.size())) +
           Utf16Be(facility);
}

struct SentText
{
    double time;
    u64 target;
    int type;
    std::string text;
};

struct RecordingSender final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int type, const WChar* text) override { sendSysMesgWithDelay(target, type, text, 0.0); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sent.push_back({clock->time(), target, type, Narrow(text)});
    }
    int count(const std::string& part) const
    {
        int n = 0;
        for (const SentText& s : sent)
            n += s.text.find(part) != std::string::npos;
        return n;
    }
    PiTimeClock* clock = nullptr;
    std::vector<SentText> sent;
};

struct FakeLogFilter final : PixLogFilter
{
    bool setSearchText(const WChar* text, bool fromFirstMatch) override
    {
        search = text ? Narrow(text) : "(null)";
        this->fromFirstMatch = fromFirstMatch;
        return true;
    }
    bool setMaxLines(int count) override
    {
        maxLines = count;
        return true;
    }
    void setResultSink(LogFilterResultSink*) override {}
    bool startFilter(bool local) override
    {
        starts.push_back(local);
        return true;
    }
    const char* filteredText(u32* length) override
    {
        *length = static_cast<u32>(text.size());
        return text.c_str();
    }
    std::string text;
    std::string search;
    bool fromFirstMatch = false;
    int maxLines = 0;
    std::vector<bool> starts;
};

struct RecordingUser final : PixClientHealthMonitorUser
{
    void onSuggestion(u32 type, const u8* body, u32 length) override
    {
        seen.push_back({type, std::string(reinterpret_cast<const char*>(body), length)});
    }
    std::vector<std::pair<u32, std::string>> seen;
};

// Writes the avatar's client version into every "sys" sample.
struct VersionProvider final : PixClientHealthXmlProvider
{
    void fillSample(PoXmlElement* sample) override
    {
        ++calls;
        if (PoXmlElement* t = sample->searchTreeForXmlElement(u"t", 1))
            if (PoXmlElement* v = t->searchTreeForXmlElement(u"v", 1))
                v->createValue()->setStringValue(u"2.5 \u00e9t\u00e9");
    }
    int calls = 0;
};

// The host's side: a connection that signs what it sends and checks what it receives, with an
// endpoint on the health control id.
struct HostHealthService
{
    HostHealthService(PiEventQueue* queue, FakeKeyDirectory* keys, PixEtpPreplumbedTransport* transport)
    {
        connection = NewEtpConnection1();
        connection->setEventQueue(queue);
        connection->setConnectionPointDoid(kPilot);
        connection->setOutgoingAuthDoid(kHost);
        connection->setLoginSessionKeyDirectory(keys);
        connection->setPreplumbedTransport(transport);
        connection->setStateObserver(&states);
        etp()->setAuthOutgoing(true);
        etp()->setAuthIncoming(true);
        connection->setRunMode(RunModeOperating);
        endpoint = etp()->newEtpEndpoint(EtpControlIdClientHealth, &session);
    }
    ~HostHealthService()
    {
        if (states.events.empty() || states.events.back() != "closed")
            connection->deleteMe();
    }
    PixEtpConnection* etp() { return connection->castToPixEtpConnection(); }
    bool suggest(const std::string& bytes) { return endpoint->sendTbufChain(ChainOf(bytes)); }
    bool heartbeat() { return etp()->sendTbufChain(EtpControlIdHeartbeat, ChainOf(FromHex("feedbead"))); }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(session.payloads);
        return out;
    }

    PoxEtpConnection1* connection;
    PixEtpEndpoint* endpoint;
    RecordingSession session;
    StateRecorder states;
};

class ClientHealthMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeKeyDirectory::Entry pilotKey{}, hostKey{};
        for (int i = 0; i < 16; ++i) {
            pilotKey.key[i] = static_cast<u8>(0x10 + i);
            hostKey.key[i] = static_cast<u8>(0xC0 + i);
        }
        keys.entries[kPilot] = pilotKey;
        keys.entries[kHost] = hostKey;
        henv = NewHashingEnvironment();
        env = henv->environment();

        etpMan = NewEtpServiceAndConnectionManager1();
        etpMan->setEventQueue(vq.queue());
        etpMan->setAvManClientFactory(&factory);
        etpMan->setLoginSessionKeyDirectory(&keys);
        etpMan->setRunMode(RunModeOperating);
        etpMan->setPilotDoid(kPilot);  // outgoing frames are signed with the pilot's key
        SetEtpServiceManager(env, etpMan->etpServiceManager());
        SetEtpConnectionManager(env, etpMan->etpConnectionManager());

        channels = NewClientHealthChannelMan();
        channels->setRunMode(RunModeOperating);
        env->setVariable(ClientHealthChannelManEnvName, channels);
        env->setVariable(EventQueueEnvName, vq.queue());
        sender.clock = &vq.clock;
        SetSysMesgSender(env, &sender);
        SetLogFilter(env, &logFilter);

        monitor = NewClientHealthMonitor();
        monitor->setEnvironment(env);
        monitor->setMonitoredDoid(kPilot);
        monitor->setRunMode(RunModeOperating);
        health()->addXmlProvider(&provider);
        health()->addUser(&user);
    }
    void TearDown() override
    {
        monitor->deleteMe();
        host.reset();
        etpMan->deleteMe();
        pair->deleteMe();
        channels->deleteMe();
        henv->deleteMe();
    }
    PixClientHealthMonitor* health() { return monitor->clientHealthMonitor(); }
    PixEtpConnectionManager* connections() { return etpMan->etpConnectionManager(); }
    // Joins the host to the client; the client's connection signs and checks too.
    void connect()
    {
        host = std::make_unique<HostHealthService>(vq.queue(), &keys, pair->end(1));
        client = connections()->makeEtpConnectionGivenDoid(kHost, pair->end(0));
        ASSERT_NE(client, nullptr);
        client->setAuthOutgoing(true);
    }
    // Runs the clock in steps of 0.25 s and records when the host got each update.
    std::vector<double> updateTimes(double seconds, std::vector<std::string>* payloads = nullptr)
    {
        std::vector<double> times;
        for (double t = 0; t < seconds; t += 0.25) {
            vq.advance(0.25);
            for (std::string& p : host->take()) {
                times.push_back(vq.clock.time());
                if (payloads)
                    payloads->push_back(p);
            }
        }
        return times;
    }
    ClientHealthChannel* channel(const char16_t* name) { return channels->channelByName(name); }
    // Runs the clock in steps of 0.25 s, so that every check falls due at its own time.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.25)
            vq.advance(0.25);
    }

    VirtualQueue vq;
    FakeKeyDirectory keys;
    FakeClientFactory factory;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    PoxEtpServiceAndConnectionManager1* etpMan = nullptr;
    PoxClientHealthChannelMan* channels = nullptr;
    PoxClientHealthMonitor* monitor = nullptr;
    RecordingSender sender;
    FakeLogFilter logFilter;
    RecordingUser user;
    VersionProvider provider;
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    std::unique_ptr<HostHealthService> host;
    PixEtpConnection* client = nullptr;
    TestLogCapture log{u"ClientHealth"};
};

TEST_F(ClientHealthMonitorTest, SystemSampleGoesOutOneSecondAfterTheFirstConnection)
{
    vq.advance(5.0);  // no connection yet: nothing is sampled
    EXPECT_EQ(provider.calls, 0);
    const double opened = vq.clock.time();
    connect();
    std::vector<std::string> payloads;
    const std::vector<double> times = updateTimes(30.0, &payloads);
    ASSERT_EQ(times, std::vector<double>{opened + 1.0});  // once: "sys" has period 0
    const std::string& update = payloads[0];
    const std::string head = "<chu><c><sys><t><v>2.5 \xc3\xa9t\xc3\xa9</><rp></></><o><v></></>";
    EXPECT_EQ(update.substr(0, head.size()), head);  // UTF-8, compact closing tags
    const std::string tail = "<n><li></><gi></></></></></>";
    ASSERT_GT(update.size(), tail.size());
    EXPECT_EQ(update.substr(update.size() - tail.size()), tail);
    EXPECT_EQ(provider.calls, 1);
    ClientHealthChannel* sys = channel(u"sys");
    ASSERT_EQ(sys->numSamples(), 1);
    EXPECT_EQ(Narrow(sys->sample(0)->tag()), "sys");
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: sending update for channel sys\n"));
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: update for channel sys sent\n"));

    // A second connection does not sample again.
    PoxEtpMemoryTransportPair* other = NewEtpMemoryTransportPair();
    ASSERT_NE(connections()->makeEtpConnectionGivenDoid(kHost + 1, other->end(0)), nullptr);
    vq.advance(5.0);
    EXPECT_EQ(provider.calls, 1);
    connections()->closeEtpConnection(connections()->etpConnectionForDoid(kHost + 1));
    other->deleteMe();
}

// The same two ends over two sockets of a loopback stack; the stack is polled between steps of the
// virtual clock.
class ClientHealthTcpTest : public ClientHealthMonitorTest
{
protected:
    void TearDown() override
    {
        ClientHealthMonitorTest::TearDown();
        tcp.clear();
        if (stackOwner != nullptr) {
            SetDefaultEventQueue(previousQueue);
            stackOwner->deleteMe();
        }
    }
    void connectOverTcp()
    {
        stackOwner = NewBsdlikeInetStack();
        stack = stackOwner->inetStack();
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        ASSERT_TRUE(StartTcpTransportPair(stack, tcp));
        ASSERT_TRUE(poll([&] { return tcp[0]->state == InetTcpStateOpen && tcp[1]->state == InetTcpStateOpen; }, 0));
        host = std::make_unique<HostHealthService>(vq.queue(), &keys, tcp[0].get());
        client = connections()->makeEtpConnectionGivenDoid(kHost, tcp[1].get());
        ASSERT_NE(client, nullptr);
        client->setAuthOutgoing(true);
    }
    // Polls the sockets and moves the clock by step until done, bounded in real time.
    bool poll(const std::function<bool()>& done, double step)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            stack->poll(0.002);
            vq.advance(step);
        }
        return done();
    }
    // Waits for the host's next update; its virtual time goes to at.
    bool nextUpdate(std::string* payload, double* at)
    {
        std::vector<std::string> got;
        if (!poll([&] { return !(got = host->take()).empty(); }, 0.25))
            return false;
        *payload = got.front();
        *at = vq.clock.time();
        return got.size() == 1;
    }

    PoBsdlikeInetStack* stackOwner = nullptr;
    PiInetStack* stack = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::vector<std::unique_ptr<TcpTransport>> tcp;
};

TEST_F(ClientHealthTcpTest, FirstSampleAndAToggleRoundTripOverLoopbackTcp)
{
    const double opened = vq.clock.time();
    connectOverTcp();
    std::string update;
    double at = 0;
    ASSERT_TRUE(nextUpdate(&update, &at));
    EXPECT_GE(at, opened + 1.0);
    EXPECT_LE(at, opened + 1.25);
    EXPECT_EQ(update.substr(0, 19), "<chu><c><sys><t><v>");
    EXPECT_EQ(provider.calls, 1);

    ASSERT_TRUE(host->suggest(Toggle(u"perf", true, 5)));
    ClientHealthChannel* perf = channel(u"perf");
    ASSERT_TRUE(poll([&] { return perf->toggled(); }, 0));
    EXPECT_EQ(perf->period(), 5.0);
    const double toggled = vq.clock.time();
    ASSERT_TRUE(nextUpdate(&update, &at));
    EXPECT_EQ(update.substr(0, 21), "<chu><c><perf><s></><");
    EXPECT_GE(at, toggled + 1.0);
    EXPECT_LE(at, toggled + 1.25);
    ASSERT_TRUE(nextUpdate(&update, &at));
    EXPECT_EQ(update.substr(0, 21), "<chu><c><perf><s></><");
    EXPECT_GE(at, toggled + 6.0);
    EXPECT_LE(at, toggled + 6.25);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].first, ClientHealthSuggestionToggleChannel);
}

TEST_F(ClientHealthMonitorTest, SamplesAreKeptWithoutAnEndpoint)
{
    connect();
    vq.advance(0.5);
    connections()->closeEtpConnection(client);
    vq.advance(1.0);
    EXPECT_EQ(channel(u"sys")->numSamples(), 1);
    EXPECT_EQ(provider.calls, 1);
    EXPECT_FALSE(log.contains(u"sending update"));
}

struct ToggleCase
{
    const char* title;
    bool on;
    u32 period;
    double expectedPeriod;
    std::vector<double> updates;  // seconds after the suggestion
    bool invalidPeriod;
};

class ClientHealthToggleTest : public ClientHealthMonitorTest, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P(ClientHealthToggleTest, SwitchesAndSchedulesThePerformanceChannel)
{
    const ToggleCase& c = GetParam();
    connect();
    vq.advance(2.0);
    host->take();
    log.clear();
    const double at = vq.clock.time();
    ASSERT_TRUE(host->suggest(Toggle(u"perf", c.on, c.period)));
    ClientHealthChannel* perf = channel(u"perf");
    EXPECT_EQ(perf->toggled(), c.on);
    EXPECT_EQ(perf->period(), c.expectedPeriod);
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: got toggle channel message\n"));
    EXPECT_EQ(log.contains(u"ClientHealthMonitor: invalid sample period: 3601 seconds"), c.invalidPeriod);
    std::vector<std::string> payloads;
    std::vector<double> times = updateTimes(25.0, &payloads);
    for (double& t : times)
        t -= at;
    EXPECT_EQ(times, c.updates);
    for (const std::string& p : payloads)
        EXPECT_EQ(p.substr(0, 21), "<chu><c><perf><s></><");
    EXPECT_EQ(perf->numSamples(), std::min<int>(static_cast<int>(c.updates.size()), 6));
    ASSERT_EQ(user.seen.size(), 1u);  // users hear every well-formed suggestion
    EXPECT_EQ(user.seen[0].first, ClientHealthSuggestionToggleChannel);
    EXPECT_EQ(user.seen[0].second, Toggle(u"perf", c.on, c.period).substr(4));
}

INSTANTIATE_TEST_SUITE_P(
    Suggestions, ClientHealthToggleTest,
    ::testing::Values(ToggleCase{"OnEveryFiveSeconds", true, 5, 5.0, {1, 6, 11, 16, 21}, false},
                      ToggleCase{"OnWithPeriodZeroSamplesOnce", true, 0, 0.0, {1}, false},
                      ToggleCase{"OnWithTheLongestPeriod", true, 3600, 3600.0, {1}, false},
                      ToggleCase{"PeriodTooLongKeepsTheOldOne", true, 3601, 10.0, {1, 11, 21}, true},
                      ToggleCase{"Off", false, 5, 5.0, {}, false},
                      ToggleCase{"OffWithPeriodTooLong", false, 3601, 10.0, {}, true}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.title); });

TEST_F(ClientHealthMonitorTest, SwitchingOffStopsTheSampling)
{
    connect();
    vq.advance(2.0);
    host->take();
    ASSERT_TRUE(host->suggest(Toggle(u"vr", true, 2)));
    EXPECT_EQ(updateTimes(4.0).size(), 2u);  // at 1 and 3 seconds
    ASSERT_TRUE(host->suggest(Toggle(u"vr", false, 2)));
    EXPECT_TRUE(updateTimes(10.0).empty());
    EXPECT_EQ(channel(u"vr")->numSamples(), 2);
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: set channel vr to OFF with sample period of 2 seconds\n"));
}

struct BadCase
{
    const char* title;
    std::string bytes;
    const char16_t* logged;
};

class ClientHealthBadSuggestionTest : public ClientHealthMonitorTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(ClientHealthBadSuggestionTest, IsLoggedAndIgnored)
{
    const BadCase& c = GetParam();
    connect();
    vq.advance(2.0);
    host->take();
    ASSERT_TRUE(host->suggest(c.bytes));
    EXPECT_TRUE(log.has(c.logged)) << Narrow(log.text());
    EXPECT_TRUE(user.seen.empty());
    EXPECT_FALSE(channel(u"perf")->toggled());
    EXPECT_TRUE(logFilter.starts.empty());
    EXPECT_TRUE(updateTimes(5.0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Suggestions, ClientHealthBadSuggestionTest,
    ::testing::Values(
        BadCase{"NoType", FromHex("0001"), u"ClientHealthMonitor: received invalid suggestion, length 2"},
        BadCase{"ToggleWithoutCount", Be32(1) + Be32(0x80000005u) + std::string(2, '\0'), u"ClientHealthMonitor: message too small (6 bytes)\n"},
        BadCase{"ToggleNameCutShort", Toggle(u"perf", true, 5).substr(0, 4 + 8 + 6),
                u"ClientHealthMonitor: message too small (14 bytes)\n"},
        BadCase{"ToggleCountPastTheEnd", Be32(1) + Be32(0x80000005u) + Be32(0x80000000u) + Utf16Be(u"perf"),
                u"ClientHealthMonitor: message too small (16 bytes)\n"},
        BadCase{"GetLogWithoutCount", Be32(3) + Be32(10) + Be32(1) + std::string(3, '\0'), u"ClientHealthMonitor: message too small (11 bytes)\n"},
        BadCase{"GetLogNameCutShort", GetLog(10, 1, u"Etp").substr(0, 4 + 12 + 5),
                u"ClientHealthMonitor: message too small (17 bytes)\n"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.title); });

TEST_F(ClientHealthMonitorTest, NamesAreCutToTheirRoom)
{
    connect();
    vq.advance(2.0);
    const std::u16string longName(ClientHealthChannelNameRoom, u'q');
    ClientHealthChannel* q = channels->channel(StringId(longName.c_str()));
    q->setToggled(false);
    ASSERT_TRUE(host->suggest(Toggle(longName + u"EXTRA", true, 0)));
    EXPECT_TRUE(q->toggled());
    ASSERT_TRUE(host->suggest(Toggle(u"nosuch", true, 0)));
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: unrecognized channel nosuch"));
    EXPECT_EQ(user.seen.size(), 2u);  // well-formed, so users hear both

    const std::u16string longFacility(ClientHealthLogFacilityNameRoom + 10, u'f');
    ASSERT_TRUE(host->suggest(GetLog(5, 0, longFacility)));
    EXPECT_EQ(logFilter.search, std::string(ClientHealthLogFacilityNameRoom, 'f'));
}

TEST_F(ClientHealthMonitorTest, OtherSuggestionTypesGoOnlyToTheUsers)
{
    connect();
    const std::string other = Be32(7) + "payload";
    ASSERT_TRUE(host->suggest(other));
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0], (std::pair<u32, std::string>{7u, "payload"}));
    health()->removeUser(&user);
    ASSERT_TRUE(host->suggest(other));
    EXPECT_EQ(user.seen.size(), 1u);
}

struct LogReplyCase
{
    const char* title;
    std::string text;
    bool compresses;
};

std::string Incompressible(size_t n)
{
    std::string out(n, '\0');
    u32 state = 12345;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return out;
}

std::string Repetitive()
{
    std::string out;
    for (int i = 0; i < 200; ++i)
        out += "12/14:07:45:33.00042 1a2b  EtpConnection:5   EtpConnection1::startOperating.\n";
    return out;
}

class ClientHealthLogReplyTest : public ClientHealthMonitorTest, public ::testing::WithParamInterface<LogReplyCase>
{
};

TEST_P(ClientHealthLogReplyTest, IsLittleEndianWithTheMarker)
{
    const LogReplyCase& c = GetParam();
    logFilter.text = c.text;
    connect();
    vq.advance(2.0);
    host->take();
    ASSERT_TRUE(host->suggest(GetLog(250, 1, u"EtpConnection")));
    EXPECT_TRUE(log.has(u"ClientHealthMonitor: got get log message\n"));
    EXPECT_EQ(logFilter.maxLines, 250);
    EXPECT_EQ(logFilter.search, "EtpConnection");
    EXPECT_TRUE(logFilter.fromFirstMatch);
    EXPECT_EQ(logFilter.starts, std::vector<bool>{true});
    const std::vector<std::string> replies = host->take();
    ASSERT_EQ(replies.size(), 1u);
    const std::string& reply = replies[0];
    ASSERT_GE(reply.size(), 12u);
    EXPECT_EQ(ToHex(reply.substr(0, 4)), "78563412");
    EXPECT_EQ(Le32(reply, 4), c.text.size());
    const u32 packed = Le32(reply, 8);
    ASSERT_EQ(reply.size(), 12u + packed);
    if (!c.compresses) {
        EXPECT_EQ(packed, c.text.size());
        EXPECT_EQ(reply.substr(12), c.text);
        return;
    }
    EXPECT_LT(packed, c.text.size());
    std::string text(c.text.size(), '\0');
    unsigned written = 0;
    ASSERT_EQ(DecompressBlock(reply.data() + 12, packed, text.data(), static_cast<unsigned>(text.size()), &written),
              CompressionSuccess);
    EXPECT_EQ(written, c.text.size());
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Logs, ClientHealthLogReplyTest,
                         ::testing::Values(LogReplyCase{"Compressed", Repetitive(), true},
                                           LogReplyCase{"Incompressible", Incompressible(3000), false},
                                           LogReplyCase{"Empty", "", false}),
                         [](const ::testing::TestParamInfo<LogReplyCase>& info) { return std::string(info.param.title); });

TEST_F(ClientHealthMonitorTest, HeartbeatWarnsOnceAndTellsOfTheRepairOnce)
{
    connect();
    const double start = vq.clock.time();  // checks at start + 2, + 4, ...
    vq.advance(0.5);
    ASSERT_TRUE(host->heartbeat());
    EXPECT_TRUE(log.contains(u"Heartbeat: got 4 byte etp msg, id 17 (heartbeat) ("));
    const double last = vq.clock.time();
    for (int i = 0; i < 60; ++i)
        vq.advance(0.5);
    const std::string difficulties =
        "System Message: Due to technical difficulties, you may have momentary problems chatting or interacting in the world";
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.count(difficulties), 1);
    EXPECT_EQ(sender.sent[0].time, start + 24.0);  // the fifth check without traffic in 14 s
    EXPECT_GT(sender.sent[0].time - last, 22.0);
    EXPECT_LE(sender.sent[0].time - last, 24.0);
    EXPECT_TRUE(log.contains(u"Heartbeat: Told user 'tech difficulties' after no heartbeats in 23.5 seconds"));

    // Any frame on any control id is a sign of life.
    ASSERT_TRUE(host->suggest(Be32(9)));
    vq.advance(2.0);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.count("System Message: System has been repaired, enjoy!"), 1);
    EXPECT_TRUE(log.contains(u"Heartbeat: Told user 'system repaired' "));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(host->heartbeat());
        vq.advance(2.0);
    }
    EXPECT_EQ(sender.sent.size(), 2u);
    // The texts are data-driven; without their rows they say so.
    EXPECT_EQ(sender.sent[0].text.rfind("*NO DATA*: ", 0), 0u);
}

TEST_F(ClientHealthMonitorTest, NothingIsShownBeforeAnyTraffic)
{
    connect();
    run(120.0);
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ClientHealthMonitorTest, ANewIdentityForgetsAnOutstandingWarning)
{
    connect();
    ASSERT_TRUE(host->heartbeat());
    run(30.0);
    ASSERT_EQ(sender.sent.size(), 1u);  // warned
    monitor->setMonitoredDoid(kPilot);  // the same: nothing changes
    ASSERT_TRUE(host->heartbeat());
    run(4.0);
    ASSERT_EQ(sender.sent.size(), 2u);  // repaired
    run(30.0);
    ASSERT_EQ(sender.sent.size(), 3u);  // warned again
    monitor->setMonitoredDoid(kPilot + 1);
    ASSERT_TRUE(host->heartbeat());
    run(4.0);
    EXPECT_EQ(sender.sent.size(), 3u);  // no repair to tell the new identity of
    run(30.0);
    EXPECT_EQ(sender.sent.size(), 4u);  // traffic armed the warning again
    EXPECT_EQ(sender.count("technical difficulties"), 3);
}

TEST_F(ClientHealthMonitorTest, QueryFillsTheHolderWithAFreshSample)
{
    PoXmlElement* holder = NewXmlElement();
    holder->setTag(u"old");
    NewXmlElement(holder, u"stale", u"%d", 1);
    EXPECT_EQ(health()->queryClientHealth(u"sys", holder), 0);
    EXPECT_EQ(Narrow(holder->tag()), "sys");
    EXPECT_EQ(holder->searchTreeForXmlElement(u"stale", -1), nullptr);
    EXPECT_EQ(Narrow(holder->searchTreeForStringValue(u"v", -1)), "2.5 ?t?");  // non-ASCII narrows to ?
    EXPECT_EQ(channel(u"sys")->numSamples(), 0);  // a query keeps nothing
    EXPECT_EQ(health()->queryClientHealth(u"nosuch", holder), 1);
    holder->deleteMe();
}

TEST_F(ClientHealthMonitorTest, StoppingLeavesTheChannelAndItsManager)
{
    connect();
    monitor->setRunMode(RunModeFrozen);
    ASSERT_TRUE(host->suggest(Toggle(u"perf", true, 1)));
    EXPECT_TRUE(user.seen.empty());
    ASSERT_TRUE(host->heartbeat());
    run(60.0);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(provider.calls, 0);
}

}  // namespace

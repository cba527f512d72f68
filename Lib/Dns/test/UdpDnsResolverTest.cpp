// The UDP resolver against dnsmasq, a hostile responder and a silent socket.
#include "PeerSkip.h"
#include "DnsPeers.h"

#include "Dns/PoxUdpDnsResolver.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>

namespace {

// Runs the resolver over sockets while its timers follow the virtual clock in loop. The
// constructor can't create the resolver, because the server address is known only once a test has
// its peer running; each test therefore calls start itself.
class UdpDnsResolverTest : public ::testing::Test
{
protected:
    // The postfix is appended to the names asked for: with .test a lookup of host1 queries
    // host1.test. With the default dot, quiet.example goes out as it is.
    void start(HostAddr server, const WChar* postfix = u".")
    {
        resolver = StartUdpResolver(loop, server, postfix);
    }
    // Runs before the members are destroyed, so the resolver is stopped while loop still exists. A
    // test skipped before start arrives here with a null resolver.
    void TearDown() override { StopComponent(resolver); }
    // Waits with EXPECT_TRUE because the ASSERT macros return without a value and can't be used in
    // a function that returns an outcome.
    DnsOutcome lookup(const WChar* name, int type)
    {
        DnsOutcome outcome;
        resolver->dnsResolver()->newSingleResultDnsRequest(name, &outcome, type)->startRequest();
        EXPECT_TRUE(loop.runUntil([&] { return outcome.done(); })) << DnsNarrow(name);
        return outcome;
    }

    DnsLoop loop;
    PoxUdpDnsResolver* resolver = nullptr;
};

// The local line makes dnsmasq answer for test from its own data instead of forwarding. One SRV
// target is written with a trailing dot, and the last alias points at a name that has no record.
const char* kDnsmasqConfig = "local=/test/\n"
                             "host-record=host1.test,10.1.2.3\n"
                             "srv-host=avman12:srv.test,asset1.test,9000\n"
                             "srv-host=_svc._tcp.test,target.zone.,9000\n"
                             "cname=alias.test,host1.test\n"
                             "cname=dangling.test,nowhere.test\n";
// Two lines for multi.test give that name two A records, which the set lookup needs.
const char* kDnsmasqHosts = "10.1.2.3 multi.test\n10.1.2.4 multi.test\n10.9.9.9 asset1.test\n";

TEST_F(UdpDnsResolverTest, AnswersFromDnsmasq)
{
    if (!DnsmasqPeer::available())
        ZAMTA_SKIP_WITHOUT_PEER("dnsmasq is not installed (tools/zamta deps test)");
    DnsmasqPeer dnsmasq;
    ASSERT_TRUE(dnsmasq.start(kDnsmasqConfig, kDnsmasqHosts));
    start(dnsmasq.hostAddr(), u".test");

    // An SRV result is joined as host:port without the trailing dot of the target. Names without a
    // usable record end with kind 3, whether the name is missing or just the asked type.
    const DnsLookupCase cases[] = {
        {u"host1", DnsTypeA, "10.1.2.3", 0},
        {u"HOST1", DnsTypeA, "10.1.2.3", 0},
        {u"asset1", DnsTypeA, "10.9.9.9", 0},
        {u"avman12:srv", DnsTypeSrv, "asset1.test:9000", 0},
        {u"_svc._tcp", DnsTypeSrv, "target.zone:9000", 0},
        {u"alias", DnsTypeCname, "host1.test", 0},
        {u"nothere", DnsTypeA, "", 3},
        // dnsmasq answers with the CNAME only: nothing of the asked type.
        {u"dangling", DnsTypeA, "", 3},
    };
    for (const auto& c : cases) {
        const DnsOutcome outcome = lookup(c.name, c.type);
        EXPECT_EQ(outcome.reports, 1) << DnsNarrow(c.name);
        EXPECT_EQ(outcome.result, c.result) << DnsNarrow(c.name);
        EXPECT_EQ(outcome.kind, c.kind) << DnsNarrow(c.name) << ": " << outcome.error;
    }
    // Both failures have kind 3, so the text alone tells an answer without matching records from a
    // server that denies the name. It quotes the name with its postfix, as it was sent.
    EXPECT_EQ(lookup(u"dangling", DnsTypeA).error,
              "UdpDnsRequest::nothing matched your query: for lookup on A for dangling.test");
    EXPECT_EQ(lookup(u"nothere", DnsTypeA).error, "Server said name did not exist: for lookup on A for nothere.test");
    // Answered and failed requests alike must leave the pending table, otherwise their ids would
    // stay occupied.
    EXPECT_EQ(resolver->pendingCount(), 0);
}

TEST_F(UdpDnsResolverTest, SetLookupReportsEveryAddress)
{
    if (!DnsmasqPeer::available())
        ZAMTA_SKIP_WITHOUT_PEER("dnsmasq is not installed (tools/zamta deps test)");
    DnsmasqPeer dnsmasq;
    ASSERT_TRUE(dnsmasq.start(kDnsmasqConfig, kDnsmasqHosts));
    start(dnsmasq.hostAddr(), u".test");

    DnsOutcome set;
    resolver->dnsResolver()->newSetResultDnsRequest(u"multi", &set)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return set.done(); }));
    EXPECT_TRUE(set.complete);
    // The order of the addresses is left open, but a multiset still notices an address that is
    // reported twice.
    EXPECT_EQ(std::multiset<std::string>(set.addresses.begin(), set.addresses.end()),
              (std::multiset<std::string>{"10.1.2.3", "10.1.2.4"}));

    // A single lookup of the same name takes the first answer.
    const DnsOutcome single = lookup(u"multi", DnsTypeA);
    EXPECT_EQ(single.result, set.addresses.front());

    // Cancelled while it reports: no further address and no completion.
    DnsOutcome cancelled;
    // Cancels from inside the request's own callback, with the second address of multi still to be
    // reported. The request has to notice this before it goes on with its list.
    cancelled.onAddress = [](PixRequest* request) { request->cancelRequest(); };
    resolver->dnsResolver()->newSetResultDnsRequest(u"multi", &cancelled)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return !cancelled.addresses.empty(); }));
    // The predicate stays false, so the loop runs up to its limit and gives a stray address or
    // completion the chance to appear.
    loop.runUntil([] { return false; }, 20);
    EXPECT_EQ(cancelled.addresses.size(), 1u);
    EXPECT_EQ(cancelled.reports, 0);

    DnsOutcome none;
    // A set lookup that finds nothing must still complete, with the same kind 3 as a single
    // lookup.
    resolver->dnsResolver()->newSetResultDnsRequest(u"nothere", &none)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return none.done(); }));
    EXPECT_EQ(none.kind, 3);
    EXPECT_EQ(resolver->pendingCount(), 0);
}

TEST_F(UdpDnsResolverTest, ErrorAnswersToAnotherQuestionAreIgnored)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    // An answer is the query with the response bit and a response code; its id is right.
    auto answer = [](std::string query, int code) {
        // Sets the response bit and keeps recursion desired. The next byte holds recursion
        // available and the code, so NXDOMAIN gives 0x83. The id in the first two bytes isn't
        // touched.
        query[2] = static_cast<char>(0x81);
        query[3] = static_cast<char>(0x80 | code);
        return query;
    };
    for (const int code : {3, 5}) {  // NXDOMAIN, REFUSED
        DnsOutcome outcome;
        resolver->dnsResolver()->newSingleResultDnsRequest(u"asked.example", &outcome, DnsTypeA)->startRequest();
        ASSERT_TRUE(loop.runUntil([&] { return !server.datagrams.empty(); }));
        const std::string query = server.datagrams.back();
        std::string otherName = answer(query, code);
        // The header takes 12 bytes and the length of the first label one more, so index 13 is the
        // a of asked.
        otherName[13] = 'x';  // "xsked.example"
        std::string otherType = answer(query, code);
        // A query ends with two bytes of type and two of class, which makes the third byte from
        // the end the low byte of the type.
        otherType[otherType.size() - 3] = 28;  // AAAA
        // Cuts the answer down to its header; the question count is then set to zero so that the
        // message is still well formed.
        std::string noQuestion = answer(query, code).substr(0, 12);
        noQuestion[5] = 0;
        for (const std::string& forged : {otherName, otherType, noQuestion})
            server.reply(forged);
        // Time for the three forgeries to be handled. Their id is right, so the question is the
        // one thing that can give them away, and the request must stay open for the real answer.
        loop.runUntil([] { return false; }, 10);
        EXPECT_FALSE(outcome.done()) << code << ": " << outcome.error;
        server.reply(answer(query, code));
        ASSERT_TRUE(loop.runUntil([&] { return outcome.done(); }));
        EXPECT_EQ(outcome.kind, code == 3 ? 3 : 4) << outcome.error;
        // Without this the next round would find the old query at once and build its answers with
        // a stale id.
        server.datagrams.clear();
    }
}

TEST_F(UdpDnsResolverTest, RetransmitsOnTheVirtualClockAndGivesUpAfter112Seconds)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    const double begin = loop.queue.clock.time();
    DnsOutcome outcome;
    resolver->dnsResolver()->newSingleResultDnsRequest(u"quiet.example", &outcome, DnsTypeA)->startRequest();
    // Checks just before and just after the limit, at 111 and 113 seconds.
    loop.advance(111.0);
    EXPECT_FALSE(outcome.done());
    loop.advance(2.0);
    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(outcome.kind, 4);
    EXPECT_EQ(outcome.error,
              "UdpDnsRequest::onEvent - timeout waiting for server: for lookup on A for quiet.example");
    ASSERT_EQ(server.datagrams.size(), 7u);
    // The waits grow by four seconds each time: 4, 8, 12, 16, 20, 24. A last wait of 28 seconds
    // after the send at 84 ends at 112.
    const double expected[] = {0, 4, 12, 24, 40, 60, 84};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(server.times[i] - begin, expected[i]) << i;
        // Retransmissions repeat the query byte for byte, id included, so an answer to any of them
        // fits.
        EXPECT_EQ(server.datagrams[i], server.datagrams[0]);
    }
    // The query: id, flags 0x0100, one question, the name, type A, class IN.
    const std::string& q = server.datagrams[0];
    // The length is passed because the expected text contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(q.substr(2, 10), std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    // The literal is split after \x07 because the e of example is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(q.substr(12), std::string("\x05quiet\x07" "example\x00\x00\x01\x00\x01", 19));
    // A request that has given up must neither report again nor send an eighth datagram.
    loop.advance(200.0);
    EXPECT_EQ(outcome.reports, 1);
    EXPECT_EQ(server.datagrams.size(), 7u);
}

TEST_F(UdpDnsResolverTest, QueryIdsAreRandomAndUniqueAmongPendingRequests)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    // Sized before the requests take addresses of its elements, since growing it later would move
    // them.
    std::vector<DnsOutcome> outcomes(64);
    std::vector<PixRequest*> requests;
    for (auto& outcome : outcomes) {
        requests.push_back(resolver->dnsResolver()->newSingleResultDnsRequest(u"ids.example", &outcome, DnsTypeA));
        requests.back()->startRequest();
    }
    ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 64; }));
    std::set<u16> ids;
    int consecutive = 0;
    u16 previous = 0;
    for (const std::string& d : server.datagrams) {
        // The casts through u8 keep bytes above 0x7f from being sign-extended and spoiling the id.
        const u16 id = static_cast<u16>(static_cast<u8>(d[0]) << 8 | static_cast<u8>(d[1]));
        EXPECT_NE(id, 0);
        // The cast makes the successor wrap, so 0 counts as following 65535.
        consecutive += id == static_cast<u16>(previous + 1);
        previous = id;
        ids.insert(id);
    }
    // Purely random ids would not be enough: 64 draws from 16 bits collide in about 3 percent of
    // runs. The ids have to be checked against the requests still pending.
    EXPECT_EQ(ids.size(), 64u);
    // A counter would give at least 63 successors, while random ids give about 0.001 on average,
    // so a limit of four leaves ample room for chance.
    EXPECT_LT(consecutive, 4);
    // Cancelling must free the id at once and must not count as a report.
    for (PixRequest* r : requests)
        r->cancelRequest();
    EXPECT_EQ(resolver->pendingCount(), 0);
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome.reports, 0);
}

TEST_F(UdpDnsResolverTest, RefusesNamesItCannotSend)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr(), u".zone");
    const std::u16string longLabel = std::u16string(64, u'a');
    const std::u16string longName = std::u16string(190, u'a');
    // Both long names are a single label over the DNS limit of 63 octets and give kind 5.
    // Characters outside ASCII and an empty first label give kind 1.
    const struct {
        std::u16string name;
        int kind;
    } cases[] = {
        {longLabel, 5},
        {longName, 5},
        {u"caf\x00e9\x263a", 1},
        {u".lead", 1},
    };
    for (const auto& c : cases) {
        DnsOutcome outcome;
        resolver->dnsResolver()->newSingleResultDnsRequest(c.name.c_str(), &outcome, DnsTypeA)->startRequest();
        // The loop has not run yet, so the refusal must come from within startRequest.
        EXPECT_EQ(outcome.reports, 1);
        EXPECT_EQ(outcome.kind, c.kind) << outcome.error;
    }
    loop.runUntil([] { return false; }, 5);
    EXPECT_TRUE(server.datagrams.empty());
    EXPECT_EQ(resolver->pendingCount(), 0);
}

TEST_F(UdpDnsResolverTest, HostileAnswersAreIgnored)
{
    if (!HostilePeer::available())
        ZAMTA_SKIP_WITHOUT_PEER("python3-dnspython is not installed (tools/zamta deps test)");
    HostilePeer hostile;
    ASSERT_TRUE(hostile.start());
    start(hostile.hostAddr());
    // Each name first gets a broken or foreign answer carrying 6.6.6.6, then the good one.
    const struct {
        const WChar* name;
        const char* good;
    } cases[] = {
        {u"wrongid.test", "1.1.1.1"}, {u"wrongq.test", "1.1.1.2"}, {u"loop.test", "1.1.1.3"},
        {u"trunc.test", "1.1.1.4"},   {u"other.test", "1.1.1.5"},  {u"badlen.test", "1.1.1.6"},
    };
    for (const auto& c : cases) {
        const DnsOutcome outcome = lookup(c.name, DnsTypeA);
        EXPECT_EQ(outcome.reports, 1);
        EXPECT_EQ(outcome.result, c.good) << DnsNarrow(c.name) << ": " << outcome.error;
    }
    // Only a looping answer: the request times out.
    DnsOutcome loopOnly;
    resolver->dnsResolver()->newSingleResultDnsRequest(u"looponly.test", &loopOnly, DnsTypeA)->startRequest();
    loop.runUntil([] { return false; }, 20);
    EXPECT_FALSE(loopOnly.done());
    // The looping answers neither end the request nor extend it, so the usual limit of 112 seconds
    // still applies.
    loop.advance(113.0);
    EXPECT_EQ(loopOnly.kind, 4);
}

TEST(PeerSkipTest, AMissingPeerFailsWhenCiIsSet)
{
    const char* was = std::getenv("CI");
    // Copied into a string because the pointer from getenv may become invalid when setenv changes
    // the variable.
    const std::string saved = was != nullptr ? was : "";
    setenv("CI", "1", 1);
    EXPECT_FATAL_FAILURE(ZAMTA_SKIP_WITHOUT_PEER("dnsmasq is not installed"), "CI is set");
    // An unset variable is unset again rather than left empty, so later tests find the environment
    // as it was.
    if (was != nullptr)
        setenv("CI", saved.c_str(), 1);
    else
        unsetenv("CI");
}

} // namespace

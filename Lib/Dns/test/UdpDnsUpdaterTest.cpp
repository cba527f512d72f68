// The UDP updater against BIND, cross-checked with dig, and against a silent socket.
#include "DnsPeers.h"

#include "Dns/PoxUdpDnsResolver.h"
#include "Dns/PoxUdpDnsUpdater.h"

#include <gtest/gtest.h>

namespace {

class UdpDnsUpdaterTest : public ::testing::Test
{
protected:
    void start(HostAddr server, const WChar* postfix = u".test.zone")
    {
        resolver = StartUdpResolver(loop, server, postfix);
        updater = NewUdpDnsUpdater();
        updater->setInetStack(loop.stack);
        updater->setEventQueue(loop.queue.queue());
        updater->setServerHostAddr(server);
        updater->setDnsResolver(resolver->dnsResolver());
        updater->setRequestPostfixQualifier(postfix);
        updater->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        StopComponent(updater);
        StopComponent(resolver);
    }
    DnsUpdateOutcome add(const WChar* name, const WChar* value, int type)
    {
        DnsUpdateOutcome outcome;
        updater->dnsUpdater()->newAddDnsRecordRequest(name, value, type, 3600, &outcome)->startRequest();
        EXPECT_TRUE(loop.runUntil([&] { return outcome.done(); }));
        return outcome;
    }
    DnsUpdateOutcome remove(const WChar* name, const WChar* value, int type)
    {
        DnsUpdateOutcome outcome;
        updater->dnsUpdater()->newRemoveDnsCnameRecordRequest(name, value, type, &outcome)->startRequest();
        EXPECT_TRUE(loop.runUntil([&] { return outcome.done(); }));
        return outcome;
    }

    DnsLoop loop;
    PoxUdpDnsResolver* resolver = nullptr;
    PoxUdpDnsUpdater* updater = nullptr;
};

TEST_F(UdpDnsUpdaterTest, AddsAndRemovesARecords)
{
    if (!BindPeer::available())
        GTEST_SKIP() << "bind9 (named) is not installed (tools/zamta deps test)";
    BindPeer bind;
    ASSERT_TRUE(bind.start());
    start(bind.hostAddr());
    EXPECT_TRUE(add(u"Host7", u"10.0.0.7", DnsTypeA).ok);
    EXPECT_TRUE(add(u"host7", u"10.0.0.8", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "host7.test.zone").size(), std::string("10.0.0.7\n10.0.0.8").size());
    EXPECT_TRUE(remove(u"host7", u"10.0.0.7", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "host7.test.zone"), "10.0.0.8");
    EXPECT_TRUE(remove(u"host7", u"10.0.0.8", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "host7.test.zone"), "");
}

TEST_F(UdpDnsUpdaterTest, CnamesWithTheirPrerequisites)
{
    if (!BindPeer::available())
        GTEST_SKIP() << "bind9 (named) is not installed (tools/zamta deps test)";
    BindPeer bind;
    ASSERT_TRUE(bind.start());
    start(bind.hostAddr());

    EXPECT_TRUE(add(u"bob.b.av", u"12345", DnsTypeCname).ok);
    EXPECT_EQ(bind.dig("CNAME", "bob.b.av.test.zone"), "12345.");
    // The name exists with this value: confirmed by a lookup.
    const DnsUpdateOutcome again = add(u"BOB.b.av", u"12345", DnsTypeCname);
    EXPECT_TRUE(again.ok) << again.error;
    // With another value: the name exists.
    const DnsUpdateOutcome other = add(u"bob.b.av", u"999", DnsTypeCname);
    EXPECT_EQ(other.kind, 2);
    EXPECT_EQ(other.error, "The key 'bob.b.av' already exists in dns server with a different value");
    EXPECT_EQ(bind.dig("CNAME", "bob.b.av.test.zone"), "12345.");
    // Removing with a value other than the registered one: the record set is missing (code 8).
    const DnsUpdateOutcome wrong = remove(u"bob.b.av", u"999", DnsTypeCname);
    EXPECT_EQ(wrong.kind, 4);
    EXPECT_EQ(wrong.error, "Prerequisite check failed - some RRSet that ought to exist does not.");
    EXPECT_EQ(bind.dig("CNAME", "bob.b.av.test.zone"), "12345.");
    EXPECT_TRUE(remove(u"bob.b.av", u"12345", DnsTypeCname).ok);
    EXPECT_EQ(bind.dig("CNAME", "bob.b.av.test.zone"), "");
    // A zone the server does not serve.
    const DnsUpdateOutcome elsewhere = add(u"x.nowhere", u"1.2.3.4", DnsTypeA);
    EXPECT_EQ(elsewhere.kind, 1);
}

TEST_F(UdpDnsUpdaterTest, SignedUpdates)
{
    if (!BindPeer::available())
        GTEST_SKIP() << "bind9 (named) is not installed (tools/zamta deps test)";
    BindPeer bind;
    ASSERT_TRUE(bind.start());
    start(bind.hostAddr(), u".signed.zone");
    // Unsigned: refused by policy.
    const DnsUpdateOutcome refused = add(u"s1", u"10.1.1.1", DnsTypeA);
    EXPECT_EQ(refused.kind, 1);
    EXPECT_EQ(refused.error, "Server refused due to policy issue");
    // A wrong key: not authorised.
    ASSERT_EQ(updater->setTsigKey("upd", "d3Jvbmcta2V5LXdyb25nLWtleS13cm9uZy1rZXkhIQ=="), Ok);
    EXPECT_EQ(add(u"s1", u"10.1.1.1", DnsTypeA).kind, 1);
    EXPECT_EQ(bind.dig("A", "s1.signed.zone"), "");
    ASSERT_EQ(updater->setTsigKey("UPD.", BindPeer::secret), Ok);
    const DnsUpdateOutcome signedAdd = add(u"s1", u"10.1.1.1", DnsTypeA);
    EXPECT_TRUE(signedAdd.ok) << signedAdd.error;
    EXPECT_EQ(bind.dig("A", "s1.signed.zone"), "10.1.1.1");
    EXPECT_TRUE(remove(u"s1", u"10.1.1.1", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "s1.signed.zone"), "");
    EXPECT_EQ(updater->setTsigKey("upd", "not base64!"), Error);
}

TEST_F(UdpDnsUpdaterTest, RefusesBadValuesBeforeSending)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    const DnsUpdateCase cases[] = {
        {u"host", u"not-an-address", DnsTypeA, 1},
        {u"host", u"10.0.0", DnsTypeA, 1},
        {u"host", u"a..b", DnsTypeCname, 1},
        {u"host", u"", DnsTypeCname, 1},
        {u"host", u"1.2.3.4", DnsTypeMx, 1},
    };
    for (const auto& c : cases) {
        DnsUpdateOutcome outcome;
        updater->dnsUpdater()->newAddDnsRecordRequest(c.name, c.value, c.type, 60, &outcome)->startRequest();
        EXPECT_EQ(outcome.kind, c.kind) << DnsNarrow(c.value);
        EXPECT_EQ(outcome.error, "UdpDnsUpdateRequest::startRequest - could not create the Tbuf for request.");
    }
    const std::u16string longLabel(64, u'v');
    DnsUpdateOutcome outcome;
    updater->dnsUpdater()->newAddDnsRecordRequest(u"host", longLabel.c_str(), DnsTypeCname, 60, &outcome)->startRequest();
    EXPECT_EQ(outcome.kind, 1);
    const std::u16string longName(190, u'n');
    DnsUpdateOutcome tooLong;
    updater->dnsUpdater()->newAddDnsRecordRequest(longName.c_str(), u"1.2.3.4", DnsTypeA, 60, &tooLong)->startRequest();
    EXPECT_EQ(tooLong.kind, 5);
    loop.runUntil([] { return false; }, 5);
    EXPECT_TRUE(server.datagrams.empty());
}

TEST_F(UdpDnsUpdaterTest, RetransmitsFourTimesWithConsecutiveIds)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    DnsUpdateOutcome first;
    DnsUpdateOutcome second;
    const double begin = loop.queue.clock.time();
    PixRequest* a = updater->dnsUpdater()->newAddDnsRecordRequest(u"h1", u"10.0.0.1", DnsTypeA, 60, &first);
    PixRequest* b = updater->dnsUpdater()->newRemoveDnsCnameRecordRequest(u"h2", u"x.y", DnsTypeCname, &second);
    a->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 1; }));
    b->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 2; }));
    auto id = [](const std::string& d) { return static_cast<u16>(static_cast<u8>(d[0]) << 8 | static_cast<u8>(d[1])); };
    EXPECT_EQ(static_cast<u16>(id(server.datagrams[0]) + 1), id(server.datagrams[1]));
    // Header of the remove: opcode UPDATE, one zone, one prerequisite, one update.
    EXPECT_EQ(server.datagrams[1].substr(2, 10), std::string("\x28\x00\x00\x01\x00\x01\x00\x01\x00\x00", 10));
    b->cancelRequest();
    loop.advance(59.0);
    EXPECT_FALSE(first.done());
    loop.advance(2.0);
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.error, "UdpDnsUpdateRequest::onEvent - timeout waiting for server");
    EXPECT_FALSE(second.done());
    std::vector<double> sends;
    for (size_t i = 0; i < server.datagrams.size(); ++i)
        if (id(server.datagrams[i]) == id(server.datagrams[0]))
            sends.push_back(server.times[i] - begin);
    EXPECT_EQ(sends, (std::vector<double>{0, 4, 12, 28}));
}

} // namespace

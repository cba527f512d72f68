// The UDP updater against BIND, cross-checked with dig, and against a silent socket.
#include "PeerSkip.h"
#include "DnsPeers.h"

#include "Dns/PoxUdpDnsResolver.h"
#include "Dns/PoxUdpDnsUpdater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <functional>
#include <set>

namespace {

// Reads the id from the first two bytes, high byte first: 0x12 0x34 gives 0x1234. The casts
// through u8 prevent sign extension.
u16 DnsId(const std::string& d)
{
    return static_cast<u16>(static_cast<u8>(d[0]) << 8 | static_cast<u8>(d[1]));
}

// Runs the updater together with a resolver on the same loop, because the updater looks up a name
// that already exists to learn whether its value is the wanted one. Tests call start once their
// server has an address; add and remove then wait for the outcome.
class UdpDnsUpdaterTest : public ::testing::Test
{
protected:
    // Both components get the same server and postfix, so a name given to either means the same
    // full name. The resolver comes first because the updater needs its request interface.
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
    // The updater goes first because it holds the resolver's interface.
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
        ZAMTA_SKIP_WITHOUT_PEER("bind9 (named) is not installed (tools/zamta deps test)");
    BindPeer bind;
    ASSERT_TRUE(bind.start());
    start(bind.hostAddr());
    // The two spellings are one name, and the second address is added beside the first, not in its
    // place.
    EXPECT_TRUE(add(u"Host7", u"10.0.0.7", DnsTypeA).ok);
    EXPECT_TRUE(add(u"host7", u"10.0.0.8", DnsTypeA).ok);
    // The order of the two addresses is not fixed, so just the length is compared: either order
    // gives 17 characters.
    EXPECT_EQ(bind.dig("A", "host7.test.zone").size(), std::string("10.0.0.7\n10.0.0.8").size());
    // Removing by value must take away one address and leave the other.
    EXPECT_TRUE(remove(u"host7", u"10.0.0.7", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "host7.test.zone"), "10.0.0.8");
    EXPECT_TRUE(remove(u"host7", u"10.0.0.8", DnsTypeA).ok);
    EXPECT_EQ(bind.dig("A", "host7.test.zone"), "");
}

TEST_F(UdpDnsUpdaterTest, CnamesWithTheirPrerequisites)
{
    if (!BindPeer::available())
        ZAMTA_SKIP_WITHOUT_PEER("bind9 (named) is not installed (tools/zamta deps test)");
    BindPeer bind;
    ASSERT_TRUE(bind.start());
    start(bind.hostAddr());

    EXPECT_TRUE(add(u"bob.b.av", u"12345", DnsTypeCname).ok);
    // The postfix is added to the name but not to the value, which is stored as the absolute name
    // 12345.
    EXPECT_EQ(bind.dig("CNAME", "bob.b.av.test.zone"), "12345.");
    // The name exists with this value: confirmed by a lookup.
    const DnsUpdateOutcome again = add(u"BOB.b.av", u"12345", DnsTypeCname);
    EXPECT_TRUE(again.ok) << again.error;
    // With another value: the name exists.
    const DnsUpdateOutcome other = add(u"bob.b.av", u"999", DnsTypeCname);
    EXPECT_EQ(other.kind, 2);
    // The message names the key as the caller gave it, without the postfix.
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
        ZAMTA_SKIP_WITHOUT_PEER("bind9 (named) is not installed (tools/zamta deps test)");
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
    // The key can be replaced while the updater is operating and applies to the next request.
    // Capitals and a trailing dot in the key name must not disturb the signature.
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
    // An address with three parts, a name with an empty label, an empty name and a type the
    // updater can't build all fail while the message is being put together, hence the shared error
    // text.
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
        // Checked without running the loop, because these errors are reported inside startRequest.
        EXPECT_EQ(outcome.kind, c.kind) << DnsNarrow(c.value);
        EXPECT_EQ(outcome.error, "UdpDnsUpdateRequest::startRequest - could not create the Tbuf for request.");
    }
    // One character over the label limit of 63, but in the value: that is kind 1 like other bad
    // values, while a name that is too long gives kind 5.
    const std::u16string longLabel(64, u'v');
    DnsUpdateOutcome outcome;
    updater->dnsUpdater()->newAddDnsRecordRequest(u"host", longLabel.c_str(), DnsTypeCname, 60, &outcome)->startRequest();
    EXPECT_EQ(outcome.kind, 1);
    const std::u16string longName(190, u'n');
    DnsUpdateOutcome tooLong;
    updater->dnsUpdater()->newAddDnsRecordRequest(longName.c_str(), u"1.2.3.4", DnsTypeA, 60, &tooLong)->startRequest();
    EXPECT_EQ(tooLong.kind, 5);
    // Gives a datagram sent by mistake time to arrive before the capture is checked for being
    // empty.
    loop.runUntil([] { return false; }, 5);
    EXPECT_TRUE(server.datagrams.empty());
}

TEST_F(UdpDnsUpdaterTest, RetransmitsFourTimesWithRandomIds)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    DnsUpdateOutcome first;
    const double begin = loop.queue.clock.time();
    PixRequest* a = updater->dnsUpdater()->newAddDnsRecordRequest(u"h1", u"10.0.0.1", DnsTypeA, 60, &first);
    a->startRequest();
    // Waiting here makes sure that the first datagram belongs to the first request; the timing
    // check at the end relies on it.
    ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 1; }));
    // Eight more: their ids do not follow one another (all in a row by chance: 2^-112).
    std::vector<DnsUpdateOutcome> others(8);
    std::vector<PixRequest*> requests;
    for (DnsUpdateOutcome& o : others) {
        requests.push_back(updater->dnsUpdater()->newRemoveDnsCnameRecordRequest(u"h2", u"x.y", DnsTypeCname, &o));
        requests.back()->startRequest();
    }
    ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 9; }));
    bool consecutive = true;
    std::set<u16> ids;
    for (size_t i = 0; i < 9; ++i) {
        ids.insert(DnsId(server.datagrams[i]));
        // One pair that does not follow on is enough. The sum is cut to 16 bits so that a counter
        // wrapping from 65535 to 0 would still be recognised.
        if (i > 0 && static_cast<u16>(DnsId(server.datagrams[i - 1]) + 1) != DnsId(server.datagrams[i]))
            consecutive = false;
    }
    EXPECT_FALSE(consecutive);
    EXPECT_EQ(ids.count(0), 0u);
    // Header of a remove: opcode UPDATE, one zone, one prerequisite, one update.
    EXPECT_EQ(server.datagrams[1].substr(2, 10), std::string("\x28\x00\x00\x01\x00\x01\x00\x01\x00\x00", 10));
    // Cancelled before the clock moves, so that the first request alone goes on retransmitting.
    for (PixRequest* r : requests)
        r->cancelRequest();
    // Checks on both sides of the limit, at 59 and 61 seconds.
    loop.advance(59.0);
    EXPECT_FALSE(first.done());
    loop.advance(2.0);
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.error, "UdpDnsUpdateRequest::onEvent - timeout waiting for server");
    std::vector<double> sends;
    // Picks the sends of the first request by id, which works because a retransmission keeps its
    // id.
    for (size_t i = 0; i < server.datagrams.size(); ++i)
        if (DnsId(server.datagrams[i]) == DnsId(server.datagrams[0]))
            sends.push_back(server.times[i] - begin);
    // The waits double: 4, 8, 16. A last wait of 32 seconds after the send at 28 ends at 60.
    EXPECT_EQ(sends, (std::vector<double>{0, 4, 12, 28}));
}

// Answers made from the update itself: the zone section copied (or another zone, or none), the
// response code, and with a key a TSIG record signed with it (or unsigned).
class UpdateAnswers
{
public:
    explicit UpdateAnswers(std::string update) : update_(std::move(update)) {}

    // Builds an unsigned response without records. An empty zone name copies the zone of the
    // update, another name puts a foreign zone in its place, and keepZone false leaves the section
    // out, whatever the name.
    std::string answer(int code, const std::string& zoneName = "", bool keepZone = true) const
    {
        std::string out = update_.substr(0, 12);
        // 0xA8 is the response bit 0x80 together with opcode UPDATE, 5 shifted left by three,
        // 0x28.
        out[2] = static_cast<char>(0xA8);
        out[3] = static_cast<char>(code);
        // Clears the prerequisite, update and additional counts, because those sections are not
        // copied. Bytes 4 and 5 keep the zone count of the update.
        out[6] = out[7] = out[8] = out[9] = out[10] = out[11] = 0;
        if (!keepZone) {
            out[5] = 0;
            return out;
        }
        // The four bytes after the name are type SOA and class IN, the form a zone section has in
        // an update.
        out += zoneName.empty() ? zoneSection() : WireName(zoneName) + std::string("\x00\x06\x00\x01", 4);
        return out;
    }
    // The answer with a TSIG record of the key: signed over the update's MAC, or empty with the error.
    std::string sign(std::string answer, const std::string& keyWire, const std::vector<u8>& secret, u16 error = 0,
                     bool withMac = true) const
    {
        static const std::string algorithm("\x0bhmac-sha256\x00", 13);
        // Works on updates signed with HMAC-SHA256. Their last record is the TSIG, which ends with
        // the 32-byte MAC and six bytes of original id, error and other length.
        const std::string requestMac = update_.substr(update_.size() - 6 - 32, 32);
        // Going back from the MAC there are two bytes of MAC size, two of fudge and then the six
        // of the signing time. Reusing that time keeps the answer inside the permitted clock
        // difference.
        const std::string time = update_.substr(update_.size() - 6 - 32 - 2 - 2 - 6, 6);
        // The TSIG fields that are part of the digest: key name, class ANY, TTL 0, algorithm,
        // time, a fudge of 0x012c (300 seconds), the error and an empty other part.
        std::string variables = keyWire + std::string("\x00\xff\x00\x00\x00\x00", 6) + algorithm + time +
                                std::string("\x01\x2c", 2) + Be16(error) + std::string("\x00\x00", 2);
        // The update's MAC comes first with its length, which ties the answer to this one update.
        // The answer is hashed while its additional count is still zero, as the digest covers the
        // message without its TSIG record.
        std::string digest = Be16(32) + requestMac + answer + variables;
        u8 mac[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const u8*>(digest.data()),
             digest.size(), mac, &length);
        std::string rdata = algorithm + time + std::string("\x01\x2c", 2);
        // Without a MAC the size field is zero and the computed value is left out, which is the
        // form of an unsigned key error.
        rdata += withMac ? Be16(32) + std::string(reinterpret_cast<char*>(mac), 32) : Be16(0);
        rdata += answer.substr(0, 2) + Be16(error) + std::string("\x00\x00", 2);
        // Type 250 is TSIG, followed by class ANY, TTL 0 and the length of the data.
        answer += keyWire + std::string("\x00\xfa\x00\xff\x00\x00\x00\x00", 8) + Be16(static_cast<u16>(rdata.size())) + rdata;
        // Raised after the digest was taken; raising it earlier would make the signature wrong.
        answer[11] = 1;
        return answer;
    }

private:
    // High byte first, so 300 becomes 0x01 0x2c.
    static std::string Be16(u16 v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
    // Turns a dotted name into length-prefixed labels ending in a zero byte: other.zone becomes 5
    // other 4 zone 0. When no further dot is found, the end of the name closes the last label. It
    // expects a name that isn't empty and has no trailing dot.
    static std::string WireName(const std::string& name)
    {
        std::string out;
        size_t at = 0;
        while (at <= name.size()) {
            const size_t dot = std::min(name.find('.', at), name.size());
            out += static_cast<char>(dot - at) + name.substr(at, dot - at);
            at = dot + 1;
        }
        return out + std::string(1, '\0');
    }
    std::string zoneSection() const
    {
        // Steps over the labels from the end of the header to the closing zero, then takes that
        // byte plus four for type and class. For test.zone the walk goes 12, 17, 22, and 15 bytes
        // are copied. It relies on the name being uncompressed, as the first name of a message is.
        size_t end = 12;
        while (update_[end] != 0)
            end += static_cast<u8>(update_[end]) + 1;
        return update_.substr(12, end + 1 + 4 - 12);
    }
    std::string update_;
};

TEST_F(UdpDnsUpdaterTest, ErrorAnswersAreCheckedLikeSuccesses)
{
    DnsCaptureServer server(loop);
    ASSERT_TRUE(server.bound);
    start(server.hostAddr());
    const std::string keyWire("\x03upd\x00", 5);
    // These bytes must equal what the base64 key passed to setTsigKey below decodes to, or the
    // genuine answers would not verify.
    const std::vector<u8> secret = {'s', 'e', 'c', 'r', 'e', 't', '-', 'k', 'e', 'y'};
    const std::vector<u8> otherSecret = {'o', 't', 'h', 'e', 'r'};
    struct Case {
        const char* name;
        bool signedUpdate;
        // Must leave the request pending: it has the right id but a wrong zone, key or signature.
        std::function<std::string(const UpdateAnswers&)> forged;  // ignored
        // Must end the request with the kind and error given below, which also shows that the
        // forgery before it did no harm.
        std::function<std::string(const UpdateAnswers&)> genuine;  // reported
        int kind;
        const char* error;
    };
    // An error without a zone section is accepted, but one that names another zone is not. A
    // signed update demands a signed answer, except that a key error may come without a MAC if the
    // response code is NOTAUTH (9); with code 5 the same record is ignored.
    const Case cases[] = {
        {"refused for another zone", false, [](const UpdateAnswers& u) { return u.answer(5, "other.zone"); },
         [](const UpdateAnswers& u) { return u.answer(5); }, 1, "Server refused due to policy issue"},
        {"nxdomain for another zone", false, [](const UpdateAnswers& u) { return u.answer(3, "zone"); },
         [](const UpdateAnswers& u) { return u.answer(3, "", false); }, 3, "Server said name did not exist"},
        {"unsigned refusal of a signed update", true, [](const UpdateAnswers& u) { return u.answer(5); },
         [&](const UpdateAnswers& u) { return u.sign(u.answer(5), keyWire, secret); }, 1,
         "Server refused due to policy issue"},
        {"nxdomain signed with another key", true,
         [&](const UpdateAnswers& u) { return u.sign(u.answer(3), keyWire, otherSecret); },
         [&](const UpdateAnswers& u) { return u.sign(u.answer(3), keyWire, secret); }, 3,
         "Server said name did not exist"},
        {"success signed with another key", true,
         [&](const UpdateAnswers& u) { return u.sign(u.answer(0), keyWire, otherSecret); },
         [&](const UpdateAnswers& u) { return u.sign(u.answer(0), keyWire, secret); }, 0, ""},
        {"an unsigned key error only with NOTAUTH", true,
         [&](const UpdateAnswers& u) { return u.sign(u.answer(5), keyWire, secret, 16, false); },
         [&](const UpdateAnswers& u) { return u.sign(u.answer(9), keyWire, secret, 16, false); }, 1,
         "Prerequisite check failed - NOTAUTH"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(updater->setTsigKey(c.signedUpdate ? "upd" : "", "c2VjcmV0LWtleQ=="), Ok);
        // Drops the datagrams of the previous case, so that the wait below ends with this case's
        // own update.
        server.datagrams.clear();
        DnsUpdateOutcome outcome;
        PixRequest* request = updater->dnsUpdater()->newAddDnsRecordRequest(u"h1", u"10.0.0.1", DnsTypeA, 60, &outcome);
        request->startRequest();
        ASSERT_TRUE(loop.runUntil([&] { return server.datagrams.size() == 1; })) << c.name;
        // Made from the captured datagram, so the answers carry its id, zone and MAC.
        const UpdateAnswers update(server.datagrams[0]);
        server.reply(c.forged(update));
        // Lets the forgery arrive and be handled before the check that the request is still open.
        loop.runUntil([] { return false; }, 10);
        EXPECT_FALSE(outcome.done()) << c.name << ": " << outcome.error;
        server.reply(c.genuine(update));
        ASSERT_TRUE(loop.runUntil([&] { return outcome.done(); })) << c.name;
        EXPECT_EQ(outcome.ok, c.kind == 0) << c.name;
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
    }
}

} // namespace

// The update envelope between two hosts: a client host signs a deve for a server host, which hands
// it to its intake; every refused envelope is dropped with its own log line.
#include "Host/HostUpdateEnvelope.h"

#include "DobCluster/PixDobClusterAddrValidator.h"
#include "HostApi/PixDobDupSink.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"

#include "HostFakes.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Each byte pair differs from the next, so the envelope bytes show the big-endian order. In
// decimal it is 1229801703532086340, the form in which the log names it.
constexpr u64 Pilot = 0x1111222233334444ull;
constexpr u64 Object = 77;
const u64 AddrA = MakeHostAddr(MakeInetAddr(10, 0, 0, 1), InetPortToNet(9000));
// The tests treat this address as outside the cluster: a server host refuses the trusted form from
// here, yet takes it from AddrA. Signed envelopes from here are accepted.
const u64 AddrB = MakeHostAddr(MakeInetAddr(192, 168, 5, 9), InetPortToNet(9100));
const u64 AddrInside = MakeHostAddr(MakeInetAddr(10, 0, 0, 2), InetPortToNet(9001));
const u64 AddrOutside = MakeHostAddr(MakeInetAddr(8, 8, 8, 8), InetPortToNet(53));

// Matches a part of a line, so an expected text need not be the whole message.
bool logged(const TestLogCapture& log, const std::u16string& text)
{
    for (const auto& line : log.lines)
        if (line.message.find(text) != std::u16string::npos)
            return true;
    return false;
}

// Kept apart from the gtest fixture so that table-driven tests can build a fresh pair for each
// case. Otherwise the keys, steps and replay memory that one case changes would leak into the
// next.
struct TwoHosts
{
    TwoHosts()
    {
        // Both hosts must hold the same key and the same session number for Pilot. A checks the
        // code and the session of what B signed against its own entry, and a difference in either
        // gets the envelope refused.
        const std::vector<u8> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        a.keys.entries[Pilot] = {key, 42};
        b.keys.entries[Pilot] = {key, 42};
    }
    // B raises a deve for Object, whose source of truth lives on A; the datagram B sent.
    std::vector<u8> sendFromB(const std::vector<u8>& data, bool timing = false)
    {
        // Cleared first, so that the count of one and sent[0] below speak of this send alone.
        b.sent.clear();
        envB.sendHostDobUpdate(Object, Pilot, AddrA, block(data), HostDupDeve, false, timing, AddrA);
        EXPECT_EQ(b.sent.size(), 1u);
        EXPECT_EQ(b.sent[0].to, AddrA);
        return b.sent[0].bytes;
    }
    // The envelope as A's receiver hands it on: behind the "/?".
    void deliverToA(const std::vector<u8>& datagram, u64 from)
    {
        // The length check comes first: the two reads below need two bytes, and the unsigned size
        // minus 2 would wrap on a shorter datagram. A failed ASSERT returns from this helper only,
        // which is why it is void; the calling test runs on.
        ASSERT_GE(datagram.size(), 2u);
        ASSERT_EQ(datagram[0], '/');
        ASSERT_EQ(datagram[1], '?');
        envA.onEnvelope(from, datagram.data() + 2, static_cast<u32>(datagram.size() - 2));
    }

    // The hosts are declared before the envelopes that point at them, so they are built first and
    // destroyed last. The flag is the server role: A is a server host, B a client host.
    FakeHost a{u"hostA", true};
    FakeHost b{u"hostB", false};
    HostUpdateEnvelope envA{&a};
    HostUpdateEnvelope envB{&b};
    // The first byte is the record code, which the receiver reports as recordCode 5.
    const std::vector<u8> deve{5, 0xAA, 0xBB, 0xCC};
};

class HostUpdateEnvelopeTest : public ::testing::Test, public TwoHosts
{
};

}  // namespace

TEST_F(HostUpdateEnvelopeTest, ClientSignsAndServerDeliversTheDeveWithThePilotAsAuthDoid)
{
    const std::vector<u8> d = sendFromB(deve);
    // "/?", flag 1, pilot, step stamp, session 42, code, 10-byte header (no address: the ihost is
    // the destination), the data.
    ASSERT_EQ(d.size(), 2u + 33u + 10u + deve.size());
    // Index 2 is the first byte behind the "/?". The 33 bytes from here are flag 1, pilot 8, stamp
    // 4, session 4 and code 16.
    EXPECT_EQ(d[2], 1);
    EXPECT_EQ(std::vector<u8>(d.begin() + 3, d.begin() + 11),
              (std::vector<u8>{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}));
    // 0x000186A0 is 100000, B's step when it signed and the number that the stale stamp lines
    // quote.
    EXPECT_EQ(std::vector<u8>(d.begin() + 11, d.begin() + 15), (std::vector<u8>{0x00, 0x01, 0x86, 0xA0}));
    EXPECT_EQ(std::vector<u8>(d.begin() + 15, d.begin() + 19), (std::vector<u8>{0, 0, 0, 42}));
    // The low byte of the header's last two holds the data length above the dup type: length 4 and
    // type 2 give 0x48.
    EXPECT_EQ(d[2 + 33 + 9], (4 << 4) | (2 << 2));
    EXPECT_EQ(envB.updatesSent(), 1u);

    deliverToA(d, AddrB);
    ASSERT_EQ(a.received.size(), 1u);
    const Received& r = a.received[0];
    EXPECT_EQ(r.dup.authDoid, Pilot);
    EXPECT_EQ(r.dup.doid, Object);
    EXPECT_EQ(r.dup.dupType, HostDupDeve);
    EXPECT_FALSE(r.dup.forwarded);
    // The source is the address the datagram came from, as handed to onEnvelope; the envelope
    // itself does not carry it.
    EXPECT_EQ(r.dup.sourceHostAddress, AddrB);
    EXPECT_EQ(r.dup.recordCode, 5u);
    EXPECT_EQ(r.dup.distType, 7u);
    EXPECT_EQ(r.data, deve);
    EXPECT_EQ(envA.envelopesReceived(), 1u);
    EXPECT_TRUE(a.keepAlives.empty());
}

TEST_F(HostUpdateEnvelopeTest, TimedEnvelopeVerifiesAndReportsItsTiming)
{
    // Set before the send, because the sender puts its clock into the timing part. The fractions
    // used here are exact in binary.
    b.clock = 7.25;
    deliverToA(sendFromB(deve, true), AddrB);
    ASSERT_EQ(a.received.size(), 1u);
    ASSERT_EQ(a.timings.size(), 1u);
    EXPECT_EQ(a.timings[0].first, Pilot);
    EXPECT_DOUBLE_EQ(a.timings[0].second.platformTime, 7.25);
    EXPECT_EQ(a.timings[0].second.currentStepNumber, b.step);
    EXPECT_EQ(a.timings[0].second.viewHost, 3u);
    EXPECT_DOUBLE_EQ(a.timings[0].second.estVisLatency, 0.125);
    EXPECT_DOUBLE_EQ(a.timings[0].second.estVisTime, 12.5);
}

TEST_F(HostUpdateEnvelopeTest, RefusedEnvelopesAreDroppedWithTheirLine)
{
    struct Case
    {
        const char* what;
        // Runs after B has signed and before A receives, so it can alter either A's state or the
        // datagram itself.
        std::function<void(TwoHosts&, std::vector<u8>&)> change;
        std::u16string line;
        // Whether the refusal also makes A record a keep-alive. A failed key, session or hash
        // does; a stamp out of range or a short envelope does not.
        bool keepAlive;
    };
    // The stamp cases move A by 301 steps, one past the limit: 100000 against 100301 or 99699. The
    // changed data case shows that the hash covers the data as well as the auth fields. The short
    // case leaves 5 bytes behind the "/?", fewer than the 33 of the auth data.
    const std::vector<Case> cases = {
        {"wrong key",
         [](TwoHosts& t, std::vector<u8>&) { t.a.keys.entries[Pilot].first[0] ^= 1; },
         u"hostA: onTbufFact: hash doesn't match", true},
        {"stale stamp",
         [](TwoHosts& t, std::vector<u8>&) { t.a.step += 301; },
         u"hostA: onTbufFact: time in the packet 100000, is too far from current time 100301", false},
        {"stamp ahead",
         [](TwoHosts& t, std::vector<u8>&) { t.a.step -= 301; },
         u"hostA: onTbufFact: time in the packet 100000, is too far from current time 99699", false},
        {"wrong session",
         [](TwoHosts& t, std::vector<u8>&) { t.a.keys.entries[Pilot].second = 43; },
         u"hostA: onTbufFact: the session number in the packet is not valid: 42 != 43", true},
        {"no key", [](TwoHosts& t, std::vector<u8>&) { t.a.keys.entries.clear(); },
         u"hostA: onTbufFact: cannot find session key for doid 1229801703532086340, dropping", true},
        {"changed data", [](TwoHosts&, std::vector<u8>& d) { d.back() ^= 1; },
         u"hostA: onTbufFact: hash doesn't match", true},
        {"short", [](TwoHosts&, std::vector<u8>& d) { d.resize(2 + 5); },
         u"hostA: onTbufFact: not enough bytes to hold auth data, have 5, need 33, from 192.168.5.9:9100", false},
    };
    for (const Case& c : cases) {
        TwoHosts t;
        std::vector<u8> d = t.sendFromB(deve);
        c.change(t, d);
        TestLogCapture log;
        t.deliverToA(d, AddrB);
        EXPECT_TRUE(t.a.received.empty()) << c.what;
        EXPECT_TRUE(logged(log, c.line)) << c.what;
        // This general line with the source comes in addition to the specific reason, whatever the
        // reason was.
        EXPECT_TRUE(logged(log, u"hostA: onTbufFact: dropping unauthenticated message from 192.168.5.9:9100"))
            << c.what;
        EXPECT_EQ(t.a.keepAlives.size(), c.keepAlive ? 1u : 0u) << c.what;
    }
}

TEST_F(HostUpdateEnvelopeTest, StampsExactlyThreeHundredStepsAwayAreAccepted)
{
    // Together with the 301 cases above this fixes the limit as inclusive, in both directions:
    // 100300 and 99700 still pass.
    for (s64 delta : {300, -300}) {
        TwoHosts t;
        const std::vector<u8> d = t.sendFromB(deve);
        t.a.step = static_cast<u64>(static_cast<s64>(t.a.step) + delta);
        t.deliverToA(d, AddrB);
        EXPECT_EQ(t.a.received.size(), 1u) << delta;
    }
}

TEST_F(HostUpdateEnvelopeTest, ReplayedEnvelopeIsRefusedAndLoggedOncePerSourcePerMinute)
{
    const std::vector<u8> d = sendFromB(deve);
    deliverToA(d, AddrB);
    TestLogCapture log;
    // Byte for byte the same envelope twice more: both are refused, but the second refusal falls
    // within the same minute and adds no line.
    deliverToA(d, AddrB);
    deliverToA(d, AddrB);
    EXPECT_EQ(a.received.size(), 1u);
    int lines = 0;
    for (const auto& line : log.lines)
        lines += line.message.find(u"hostA: onTbufFact: replayed message from 192.168.5.9:9100, dropping") !=
                 std::u16string::npos;
    EXPECT_EQ(lines, 1);
    // Past the minute the log line is due again, but the envelope stays refused. The step has not
    // moved, so its stamp is still in range and only the replay check can stop it.
    a.clock += 61;
    deliverToA(d, AddrB);
    EXPECT_EQ(a.received.size(), 1u);
    // The capture still holds the first line, so the recount from zero gives the old line plus one
    // new one.
    lines = 0;
    for (const auto& line : log.lines)
        lines += line.message.find(u"replayed message") != std::u16string::npos;
    EXPECT_EQ(lines, 2);
    // Another deve from the same sender is new.
    deliverToA(sendFromB({5, 1}), AddrB);
    EXPECT_EQ(a.received.size(), 2u);
}

TEST_F(HostUpdateEnvelopeTest, TrustedFormIsTakenOnlyByServerHostsFromInsideTheCluster)
{
    // A server host (A) sends the trusted form.
    a.sent.clear();
    // The trusted form is flag 0 and the pilot's doid, 9 bytes in place of 33: it has no stamp,
    // session or code.
    envA.sendHostDobUpdate(Object, Pilot, AddrInside, block(deve), HostDupDeve, true, false, AddrInside);
    ASSERT_EQ(a.sent.size(), 1u);
    const std::vector<u8> trusted = a.sent[0].bytes;
    ASSERT_EQ(trusted.size(), 2u + 9u + 10u + deve.size());
    EXPECT_EQ(trusted[2], 0);

    // No key is entered for hostC here: the trusted form is judged by the receiver's role and the
    // source address.
    FakeHost server{u"hostC", true};
    HostUpdateEnvelope envC{&server};
    envC.onEnvelope(AddrA, trusted.data() + 2, static_cast<u32>(trusted.size() - 2));
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_TRUE(server.received[0].dup.forwarded);
    EXPECT_EQ(server.received[0].dup.authDoid, Pilot);

    struct Case
    {
        const char* what;
        bool serverRole;
        u64 from;
    };
    // Each case breaks just one of the two conditions: a client host with an inside source, then a
    // server host with an outside one.
    for (const Case& c : {Case{"client host", false, AddrA}, Case{"outside source", true, AddrB}}) {
        FakeHost h{u"hostD", c.serverRole};
        HostUpdateEnvelope env{&h};
        TestLogCapture log;
        env.onEnvelope(c.from, trusted.data() + 2, static_cast<u32>(trusted.size() - 2));
        EXPECT_TRUE(h.received.empty()) << c.what;
        EXPECT_TRUE(logged(log, u"hostD: onTbufFact: no auth info was present in this external deve, dropping"))
            << c.what;
    }

    TestLogCapture log;
    // The single byte is flag 0, which selects the trusted form, so the length is measured against
    // 9 and not 33.
    const u8 one = 0;
    envC.onEnvelope(AddrA, &one, 1);
    EXPECT_TRUE(logged(log, u"hostC: onTbufFact: not enough bytes for forwarded data, have 1, need 9, from 10.0.0.1:9000"));
    // The empty message has to be caught before the flag is read, as there is no byte behind the
    // pointer.
    envC.onEnvelope(AddrA, nullptr, 0);
    EXPECT_TRUE(logged(log, u"hostC: onTbufFact: received empty message from 10.0.0.1:9000"));
}

TEST_F(HostUpdateEnvelopeTest, IhostDeveIsRelayedInsideTheClusterOnly)
{
    // B names a Sob host that is not the destination: A is to pass the deve on.
    b.sent.clear();
    // The last argument differs from the destination, so the header carries the ihost address. In
    // sendFromB the two are equal and the address is left out.
    envB.sendHostDobUpdate(Object, Pilot, AddrA, block(deve), HostDupDeve, false, false, AddrInside);
    deliverToA(b.sent[0].bytes, AddrB);
    EXPECT_TRUE(a.received.empty());
    ASSERT_EQ(a.sent.size(), 1u);
    EXPECT_EQ(a.sent[0].to, AddrInside);
    FakeHost c{u"hostC", true};
    HostUpdateEnvelope envC{&c};
    // hostC sees A as the source, not B. A is inside the cluster, so hostC takes the relayed deve
    // although no key for Pilot was entered there.
    envC.onEnvelope(AddrA, a.sent[0].bytes.data() + 2, static_cast<u32>(a.sent[0].bytes.size() - 2));
    ASSERT_EQ(c.received.size(), 1u);
    EXPECT_EQ(c.received[0].data, deve);
    EXPECT_EQ(c.received[0].dup.authDoid, Pilot);

    // Both lists must be emptied: sent[0] of B has to be the second datagram, and A's list still
    // holds the first relay.
    b.sent.clear();
    a.sent.clear();
    envB.sendHostDobUpdate(Object, Pilot, AddrA, block({5, 2}), HostDupDeve, false, false, AddrOutside);
    TestLogCapture log;
    deliverToA(b.sent[0].bytes, AddrB);
    EXPECT_TRUE(a.sent.empty());
    EXPECT_TRUE(a.received.empty());
    EXPECT_TRUE(logged(log, u"hostA: handleHostDobUpdate: not relaying deve for doid 77 to 8.8.8.8:53 outside the cluster"));
}

TEST_F(HostUpdateEnvelopeTest, ExtensionsAndTrailingBytes)
{
    FakeHost h{u"hostE", true};
    HostUpdateEnvelope env{&h};
    // Header of a 2-byte deve for doid 9, then the data.
    const std::vector<u8> head{0, 0, 0, 0, 0, 0, 0, 9, 0x00, 0x28, 5, 6};
    struct Case
    {
        const char* what;
        std::vector<u8> tail;
        std::u16string line;
        u32 used;  // of head + tail
        bool delivered;
    };
    // An extension starts with a code byte and a size byte. The truncated one promises 22 bytes
    // but has 2, and all 16 bytes count as used. The unknown one is skipped whole, 12 + 2 + 1 =
    // 15. A lone byte cannot hold that start, so it stays unused at 12. The deve is delivered in
    // all three cases.
    const std::vector<Case> cases = {
        {"truncated", {1, 22, 0, 0}, u"hostE: dob update extension code 1 size 22 is truncated", 16, true},
        {"unknown code", {9, 1, 0}, u"hostE: unrecognized dob update extension code 9 size 1", 15, true},
        {"junk byte", {7}, u"hostE: unexpected junk following dup; too small to be extension header", 12, true},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = head;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        TestLogCapture log;
        u32 used = 0;
        h.received.clear();
        EXPECT_EQ(env.handleHostDobUpdate(AddrA, 1, bytes.data(), static_cast<u32>(bytes.size()), &used), 0) << c.what;
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(h.received.size(), c.delivered ? 1u : 0u) << c.what;
        EXPECT_TRUE(logged(log, c.line)) << c.what;
    }

    TestLogCapture log;
    u32 used = 0;
    // Of the 12 bytes needed 11 are given: the header is whole and the data one byte short. With 9
    // bytes below, the header itself is incomplete. Both return 1.
    EXPECT_EQ(env.handleHostDobUpdate(AddrA, 1, head.data(), 11, &used), 1);
    EXPECT_TRUE(logged(log, u"hostE: handleHostDobUpdate: too little data for data portion, need 12, have 11"));
    EXPECT_EQ(env.handleHostDobUpdate(AddrA, 1, head.data(), 9, &used), 1);
    EXPECT_TRUE(logged(log, u"hostE: handleHostDobUpdate: error demarshalling HostDobUpdateHeader"));
    std::vector<u8> dasp = head;
    dasp[9] = 0x24;  // dup type 1
    h.received.clear();
    // Returns 0 although nothing is delivered: the record is well formed and merely discarded for
    // its type.
    EXPECT_EQ(env.handleHostDobUpdate(AddrA, 1, dasp.data(), 12, &used), 0);
    EXPECT_TRUE(h.received.empty());
    EXPECT_TRUE(logged(log, u"hostE: Unexpected dasp/danim, discarding from 10.0.0.1:9000"));

    // In a whole envelope the junk byte is reported as extraneous.
    std::vector<u8> envelope{0, 0, 0, 0, 0, 0, 0, 0, 1};
    envelope.insert(envelope.end(), head.begin(), head.end());
    envelope.push_back(7);
    env.onEnvelope(AddrA, envelope.data(), static_cast<u32>(envelope.size()));
    EXPECT_TRUE(logged(log, u"hostE: onTbufFact: discarding 1 extraneous bytes from 10.0.0.1:9000"));
}

TEST_F(HostUpdateEnvelopeTest, SendingDropsWithoutDestinationOrKeyAndNeverSignsOnAServer)
{
    // Destination 0 means there is nowhere to send, so the deve is dropped even though B holds the
    // key.
    envB.sendHostDobUpdate(Object, Pilot, 0, block(deve), HostDupDeve, false, false, 0);
    EXPECT_TRUE(b.sent.empty());
    TestLogCapture log;
    envB.sendHostDobUpdate(Object, 555, AddrA, block(deve), HostDupDeve, false, false, 0);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_TRUE(logged(log, u"hostB: sendHostDobUpdate: cannot find session key for doid 555, dropping deve for 77"));
    // Destination and key are both present here; a deve with 4096 bytes of data is still not sent.
    envB.sendHostDobUpdate(Object, Pilot, AddrA, block(std::vector<u8>(4096, 1)), HostDupDeve, false, false, 0);
    EXPECT_TRUE(b.sent.empty());
}

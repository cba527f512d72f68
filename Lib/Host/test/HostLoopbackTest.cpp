// Two hosts, each with its own fact receiver on 127.0.0.1 and an ephemeral port: the client host
// raises a deve for an object whose source of truth the server host holds.
#include "Host/HostDeveTiming.h"
#include "Host/HostEnvelopeFactSink.h"

#include "Tbuf/PoTbufChain.h"

#include "HostFakes.h"
#include "HostLoopbackNet.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr u64 Pilot = 4242;
constexpr u64 Sob = 900;

// A deve runs from envB through client.send and manB's UDP socket to manA, whose raw datagrams
// sinkA hands to envA, and it ends in server.received; the other direction mirrors this. The hosts
// are declared before the envelopes and the envelopes before the sinks, because each is built on a
// pointer to the one before.
class HostLoopbackTest : public ::testing::Test
{
protected:
    HostLoopbackTest()
    {
        henv = NewHashingEnvironment();
        const std::vector<u8> key(16, 0x3C);
        // Both ends hold the same key bytes and session number for the pilot, since the receiver
        // checks a signed envelope against its own entry.
        server.keys.entries[Pilot] = {key, 9};
        client.keys.entries[Pilot] = {key, 9};
        server.cluster.loopback = true;
        client.hasValidator = false;
        manA = net.startFacts(henv->environment(), &sinkA);
        manB = net.startFacts(henv->environment(), &sinkB);
        server.send = [this](u64 to, const u8* d, u32 n) { send(manA, to, d, n); };
        client.send = [this](u64 to, const u8* d, u32 n) { send(manB, to, d, n); };
        // Keeps the timing of the pilot's deves alone, paired with the server's clock and step at
        // the moment the callback runs.
        server.onTiming = [this](u64 authDoid, const HostManDupTimingInfo& t) {
            if (authDoid == Pilot)
                timing.note(server.clock, server.step, t);
        };
    }
    ~HostLoopbackTest() override
    {
        // The managers use the stack that net owns and the environment in henv, so they go first;
        // net is a member and outlives this body.
        manA->deleteMe();
        manB->deleteMe();
        henv->deleteMe();
    }
    static void send(PoxFactMan* from, u64 to, const u8* data, u32 length) { HostLoopbackNet::send(from, to, data, length); }
    bool runUntil(const std::function<bool()>& done) { return net.runUntil(vq, done); }

    HostLoopbackNet net;
    VirtualQueue vq;
    PoxHashingEnvironment* henv = nullptr;
    FakeHost server{u"zivozA", true};
    FakeHost client{u"uhostB", false};
    HostUpdateEnvelope envA{&server};
    HostUpdateEnvelope envB{&client};
    HostEnvelopeFactSink sinkA{&envA};
    HostEnvelopeFactSink sinkB{&envB};
    PoxFactMan* manA = nullptr;
    PoxFactMan* manB = nullptr;
    // timing refers into this object, so the owner has to be declared before it.
    std::unique_ptr<PerDoidTimingInfo> timingOwner = std::make_unique<PerDoidTimingInfo>();
    PerDoidTimingInfo& timing = *timingOwner;
};

}  // namespace

TEST_F(HostLoopbackTest, ClientDeveReachesTheServerWithThePilotAndItsTiming)
{
    client.step = server.step - 12;
    client.clock = 31.5;
    const std::vector<u8> deve{3, 1, 2};
    envB.sendHostDobUpdate(Sob, Pilot, manA->hostAddr(), block(deve), HostDupDeve, false, true, manA->hostAddr());
    ASSERT_TRUE(runUntil([&] { return !server.received.empty(); }));
    const Received& r = server.received[0];
    EXPECT_EQ(r.dup.doid, Sob);
    EXPECT_EQ(r.dup.authDoid, Pilot);
    // Both managers sit on the loopback address, so it is the port that shows the datagram came
    // from B.
    EXPECT_EQ(r.dup.sourceHostAddress, manB->hostAddr());
    EXPECT_EQ(r.data, deve);

    const std::string page = pageText(HostDeveTimingPage(Pilot, &timing, {}));
    EXPECT_NE(page.find("<h1>Deve timing data for doid 4242</h1>"), std::string::npos);
    // The server's step is 100000 and the client was set 12 behind it, hence 99988; 31.5 is the
    // client clock set above.
    EXPECT_NE(page.find("<tr><td>50.000000</td><td>100000</td><td>31.500000</td><td>99988</td><td></td>"
                        "<td>0.125000</td><td>12.500000</td></tr>"),
              std::string::npos);

    // The same datagram again is a replay; a trusted-form envelope to the client host is refused.
    TestLogCapture log;
    const std::vector<u8> again = client.sent.back().bytes;
    send(manB, manA->hostAddr(), again.data(), static_cast<u32>(again.size()));
    envA.sendHostDobUpdate(Sob, Pilot, manB->hostAddr(), block(deve), HostDupDeve, false, false, 0);
    // The two datagrams go to different sockets and may be handled in either order, so one wait
    // covers both lines.
    ASSERT_TRUE(runUntil([&] {
        return log.count(u"zivozA: onTbufFact: replayed message from") == 1 &&
               log.count(u"uhostB: onTbufFact: no auth info was present in this external deve, dropping") == 1;
    }));
    EXPECT_EQ(server.received.size(), 1u);
    EXPECT_TRUE(client.received.empty());
}

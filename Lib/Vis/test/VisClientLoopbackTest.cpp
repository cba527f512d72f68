#include "VisLoopbackFixture.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Vis/PixClientUIMessage.h"
#include "Vis/PixDummyDiraManager.h"
#include "DummyDira/DummyDiraManager.h"
#include "Vis/DummyDiraDasp.h"
#include "ZamtaCore/Heap.h"

#include "HeldTnsResolver.h"
#include "HostFakes.h"
#include "Vis/PoxVisDb.h"
#include "Vis/VisMgmtAddrQuery.h"
#include "TimeApi/TimeClock.h"

namespace vistest {
namespace {

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

TEST_P(VisLoopback, PilotObjectsArriveAndAreAcknowledged)
{
    ASSERT_TRUE(connect());
    ASSERT_EQ(visMan.calls.size(), 1u);
    EXPECT_EQ(visMan.calls[0].command, u"newSession");
    EXPECT_EQ(visMan.calls[0].authDoid, kPilot);
    EXPECT_NE(visMan.calls[0].query.find(u"doid=5000"), std::u16string::npos) << NarrowText(visMan.calls[0].query.c_str());
    EXPECT_EQ(client->sessionNumber(), kSessionId);
    EXPECT_EQ(client->zivozHostAddr(), ParseHostAddr(u"127.0.0.1:7001"));
    ASSERT_NE(routerPort(), 0);

    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    EXPECT_EQ(word, 256 | TvpItemWordParityBit);
    const Bytes avatar = StaticDasp(u"Avatar3", true);
    deliver(server->vdu({binding, {word, avatar}}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0; }));
    EXPECT_EQ(host.objects[1000][0], avatar);
    EXPECT_EQ(host.resends, std::vector<u64>{1000});
    EXPECT_EQ(client->doidForTvpDoid(word), 1000u);
    EXPECT_EQ(client->doidForTvpDoid(256), 0u);
    EXPECT_TRUE(logged(u"vc::handleDup: staticDasp: doid 1000, visible 1, path \"\", clide \"Avatar3\"\n"));

    const size_t before = server->acks().size();
    local.vq.advance(0.2);
    ASSERT_TRUE(pump([&] { return server->acks().size() > before; }));
    const TvpVduAck ack = server->acks().back();
    EXPECT_EQ(ack.sessionId.sessionId, kSessionId);
    EXPECT_EQ(ack.opcode, 1u);
    ASSERT_EQ(ack.ackCount, 1u);
    EXPECT_EQ(ack.ackArray[0].seqNo, 256u);
    EXPECT_EQ(ack.ackArray[0].count, 1u);
    EXPECT_EQ(ack.bandwidthLimit, 20000u);
    EXPECT_EQ(ack.resendCount, 0u);
}

TEST_P(VisLoopback, LostVduShowsTheSkipAndTheNextAckAsksAgain)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    deliver(server->vdu({binding, {word, StaticDasp(u"Avatar3", true)}}));
    // 257 is lost on the way.
    server->seq = TvpSeqAdvance(server->seq, 1);
    deliver(server->vdu({{TvpDoidConnection, {}, TvpItemDanim}}));
    EXPECT_TRUE(logged(u"vc: probably lost a packet because of skip from seq 65792 to seq 65794\n"));
    EXPECT_EQ(client->connectionStats().lostPackets, 1u);
    // The host finds the record of code 5 out of line and asks for it.
    ASSERT_NE(host.source, nullptr);
    host.source->onUuVersionError(1000, 5);
    const size_t before = server->acks().size();
    local.vq.advance(0.2);
    ASSERT_TRUE(pump([&] { return server->acks().size() > before; }));
    const TvpVduAck ack = server->acks().back();
    ASSERT_EQ(ack.ackCount, 2u);
    EXPECT_EQ(ack.ackArray[0].seqNo, 256u);
    EXPECT_EQ(ack.ackArray[1].seqNo, 258u);
    ASSERT_EQ(ack.resendCount, 1u);
    EXPECT_EQ(ack.resend[0].doid, 256u);
    EXPECT_EQ(ack.resend[0].code, 5u);
}

Bytes signatureAlone()
{
    Bytes b(16);
    u8* end = b.data();
    TvpVdu::setSignature(b.data(), &end, 16, kSessionKey, 16);
    return b;
}

TEST_P(VisLoopback, BadDatagramsAreDroppedWithTheirLines)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    const u8 otherKey[16] = {1, 2, 3};
    std::vector<ViewServer::Item> fill(5, ViewServer::Item{300, Bytes(255, 1), TvpItemDanim});
    fill.push_back({300, Bytes(107, 1), TvpItemDanim});
    Bytes exact = server->vdu(fill);
    ASSERT_EQ(exact.size(), 1420u);
    Bytes oversize = exact;
    oversize.push_back(0);
    const std::string serverText = "127.0.0.1:" + std::to_string(InetPortFromNet(server->port()));
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::u16string line;
        bool accepted;
    } cases[] = {
        {"wrong signature", server->vdu({}, otherKey),
         u"vc::doUdpDatagram: invalid signature from " + Wide(serverText) + u", discarding message\n", false},
        {"tiny", {1, 2, 3}, u"vc: dropping tiny packet, 3 bytes\n", false},
        {"oversize", oversize, u"vc::onNormalPriorityMessage: dropping oversize packet, 1421 bytes\n", false},
        {"exactly 1,420 bytes", exact, u"", true},
        // Only a signature (of no bytes): it verifies, and there is nothing to walk.
        {"signature alone", signatureAlone(), u"", true},
    };
    for (const Case& c : cases) {
        log.clear();
        const u32 accepted = client->connectionStats().accepted;
        deliver(c.bytes);
        if (!c.line.empty()) {
            EXPECT_TRUE(pump([&] { return logged(c.line); })) << c.what;
        }
        EXPECT_EQ(client->connectionStats().accepted, accepted + (c.accepted ? 1 : 0)) << c.what;
    }

    // A valid vdu from another address.
    log.clear();
    ViewServer intruder(stack);
    const u32 accepted = client->connectionStats().accepted;
    intruder.sendRaw(server->vdu({}), routerPort());
    EXPECT_TRUE(pump([&] { return logged(u"vc: doUdpDatagram: dropping packet from bad source\n"); }));
    EXPECT_EQ(client->connectionStats().accepted, accepted);
}

TEST_P(VisLoopback, WrongParityClearsTheEntryAndKeepsTheRecordForTheNextBinding)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    deliver(server->vdu({binding}));
    ASSERT_EQ(client->doidForTvpDoid(word), 1000u);
    // The slot's other parity: a record about the slot's next object.
    const u16 other = static_cast<u16>(word ^ TvpItemWordParityBit);
    const Bytes next = StaticDasp(u"Avatar3", true);
    deliver(server->vdu({{other, next}}));
    EXPECT_TRUE(logged(u"vc::doUdpDatagram: wrong parity, tvpDoid 256, parity 0, doid 1000, clearing TvpDoidTable entry\n"));
    EXPECT_EQ(client->doidForTvpDoid(word), 0u);
    EXPECT_TRUE(host.objects[1000].empty());
    // The slot goes to doid 2000 with that parity: the kept record is delivered for it.
    Bytes rebinding(TvpDoidAnnouncementSize);
    TvpDoidTable::announcement(256, 2000, 0, rebinding.data());
    deliver(server->vdu({{TvpDoidTableAssign, rebinding}}));
    ASSERT_TRUE(pump([&] { return host.objects[2000].count(0) != 0; }));
    EXPECT_EQ(host.objects[2000][0], next);
}

TEST_P(VisLoopback, SilenceOfAHundredSecondsRestartsTheSession)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    for (int i = 0; i < 510 && !logged(u"giving up on my connection"); ++i)
        local.vq.advance(0.2);
    EXPECT_TRUE(logged(u"vc: a packet has not been received in over 1.0 seconds\n") ||
                logged(u"vc: a packet has not been received in over 1.1 seconds\n") ||
                logged(u"vc: a packet has not been received in over 1.2 seconds\n"));
    EXPECT_TRUE(logged(u"vc: giving up on my connection since idle for 100."));
    local.settle();
    EXPECT_EQ(visMan.calls.size(), 2u);
    EXPECT_TRUE(pump([&] { return client->isConnected(); }));
}

TEST_P(VisLoopback, SessionErrorTwoRestartsTheSession)
{
    visMan.hold = true;
    client->setRunMode(RunModeOperating);
    local.vq.advance(0);
    local.settle();
    ASSERT_EQ(visMan.held.size(), 1u);
    visMan.answer = u"<Answer><error>2</error></Answer>";
    visMan.answerHeld();
    local.settle();
    EXPECT_FALSE(client->isConnected());
    // The restart asked for a new session at once.
    ASSERT_EQ(visMan.calls.size(), 2u);
    ASSERT_EQ(visMan.held.size(), 1u);
    visMan.answer = goodAnswer();
    visMan.answerHeld();
    local.settle();
    EXPECT_TRUE(client->isConnected());
    // Any other error leaves the retry to the poll.
    log.clear();
    client->setVisMgmtAddr(local.address, 0);
    local.settle();
    visMan.answer = u"<Answer><error>5</error></Answer>";
    visMan.answerHeld();
    local.settle();
    EXPECT_EQ(visMan.calls.size(), 3u);
    EXPECT_FALSE(client->isConnected());
}

TEST_P(VisLoopback, NoSessionWithoutTheSessionKey)
{
    keys.known = false;
    client->setRunMode(RunModeOperating);
    local.vq.advance(0);
    local.settle();
    EXPECT_TRUE(logged(u"vc: error, unable to lookup session key for loginDoid 5000\n"));
    EXPECT_TRUE(visMan.calls.empty());
    EXPECT_FALSE(client->isConnected());
    // The key appears: the poll's next attempt (10 s after the first) starts the session.
    keys.known = true;
    for (int i = 0; i < 60 && visMan.calls.empty(); ++i)
        local.vq.advance(0.2);
    local.settle();
    EXPECT_EQ(visMan.calls.size(), 1u);
    EXPECT_TRUE(pump([&] { return client->isConnected(); }));
}

// A server host's connection to another host has no login doid, so no key: it asks for a session
// only with the cluster's address check set, and takes only a view server inside the cluster.
TEST_P(VisLoopback, AConnectionWithoutALoginDoidAsksOnlyInsideTheCluster)
{
    client->setLoginDoid(0);
    client->setRunMode(RunModeOperating);
    local.vq.advance(0);
    local.settle();
    EXPECT_TRUE(visMan.calls.empty());

    // With the check, the next attempt asks as a host; a view server outside the cluster (here
    // 127.0.0.1, which this cluster does not hold) is refused.
    Cluster cluster;
    client->setClusterAddrValidator(&cluster);
    for (int i = 0; i < 60 && visMan.calls.empty(); ++i)
        local.vq.advance(0.2);
    local.settle();
    ASSERT_EQ(visMan.calls.size(), 1u);
    EXPECT_EQ(visMan.calls[0].authDoid, 1u);
    const std::string query = NarrowText(visMan.calls[0].query.c_str());
    // Query names travel in lower case.
    EXPECT_NE(query.find("sendserversecret=1"), std::string::npos) << query;
    EXPECT_EQ(query.find("doid="), std::string::npos) << query;
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(logged(u"vc: refusing view server 127.0.0.1:"));
}

TEST_P(VisLoopback, AConnectionWithoutALoginDoidInsideTheClusterTakesUnsignedVdus)
{
    Cluster cluster;
    cluster.loopback = true;
    client->setLoginDoid(0);
    client->setClusterAddrValidator(&cluster);
    ASSERT_TRUE(connect());
    EXPECT_EQ(visMan.calls.back().authDoid, 1u);

    // A vdu signed with a key is not the session's; the unsigned one is.
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    const Bytes chair = StaticDasp(u"Chair", true);
    deliver(server->vdu({binding, {word, chair}}, kSessionKey));
    EXPECT_TRUE(logged(u"invalid signature"));
    EXPECT_EQ(host.objects.count(1000), 0u);
    deliver(server->vdu({binding, {word, chair}}, nullptr));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0; }));
    EXPECT_EQ(host.objects[1000][0], chair);
}

// An operating vis database between the client and the host.
PoxVisDb* VisDbBetween(PoxVisClient* client, PixDobDupSink* host)
{
    PoxVisDb* db = NewVisDb();
    db->setName(u"vc.visDb");
    db->setClock(client->serverClock());
    client->setDupSink(db->dupSink());
    db->setUser(host);
    db->setRunMode(RunModeOperating);
    return db;
}

TEST_P(VisLoopback, TheVisDatabaseBetweenClientAndHostDropsARepeatedRecord)
{
    PoxVisDb* db = VisDbBetween(client, &host);
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    const Bytes avatar = StaticDasp(u"Avatar3", true);
    deliver(server->vdu({binding, {word, avatar}}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0; }));
    const auto staticDups = [&] {
        size_t n = 0;
        for (const auto& d : host.dups)
            n += d.doid == 1000 && d.code == 0;
        return n;
    };
    // Becoming alive sends the object's records, then the dup itself.
    EXPECT_EQ(staticDups(), 2u);
    EXPECT_TRUE(db->isAlive(1000));
    // The server sends the same record again in a later vdu: the client passes it (a newer
    // sequence), the vis database does not.
    deliver(server->vdu({{word, avatar}}));
    EXPECT_EQ(client->connectionStats().dasps, 2u);
    EXPECT_EQ(staticDups(), 2u);
    // A changed record goes through.
    const Bytes hidden = StaticDasp(u"Avatar3", false);
    deliver(server->vdu({{word, hidden}}));
    ASSERT_TRUE(pump([&] { return staticDups() == 3u; }));
    EXPECT_EQ(host.objects[1000][0], hidden);
    client->deleteMe();
    client = nullptr;
    db->deleteMe();
}

TEST_P(VisLoopback, TheNameServiceFindsTheVisManagementServerWhenTheCacheHasNone)
{
    HeldTnsResolver tns;
    PoxVisMgmtAddrQuery* query = NewVisMgmtAddrQuery(&tns);
    client->setVisMgmtAddrQuery(query->query());
    cache.entries.clear();
    client->setRunMode(RunModeOperating);
    local.vq.advance(0);
    ASSERT_EQ(tns.held.size(), 1u);
    const StringId id = HostIdentifier(sector);
    EXPECT_EQ(tns.held[0].type, std::u16string(id.chars()) + u":srv");
    EXPECT_TRUE(logged(u"(it was not in the cache)"));
    tns.answer(0, local.address);
    local.settle();
    EXPECT_TRUE(logged(u"maybeDoNameLookup success: vc: host addr is 10.0.0.5:"));
    EXPECT_TRUE(pump([&] { return client->isConnected(); }));
    // A failed lookup is retried by the poll with the next attempt.
    client->setVisMgmtAddr(0, 0);
    ASSERT_EQ(tns.held.size(), 2u);
    tns.fail(1, TnsErrorNotFound, u"no such name");
    EXPECT_TRUE(logged(u"maybeDoNameLookup failure: vc::hostAddrQueryFailure( \"no such name\" )"));
    client->deleteMe();
    client = nullptr;
    query->deleteMe();
}

TEST_P(VisLoopback, ItemsOutsideTheTableAndTooManyWaitingRecordsAreBounded)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    // tvpDoid 16,383 names no slot of the table.
    deliver(server->vdu({{0x3FFF, StaticDasp(u"Avatar3", true)}}));
    EXPECT_TRUE(logged(u"vc::doUdpDatagram: dropping item for tvpDoid 16383, outside the table\n"));
    log.clear();
    // Seventeen records wait for slot 256 (parity 1): the oldest goes, with one line.
    std::vector<ViewServer::Item> waiting;
    for (u32 i = 1; i <= 17; ++i)
        waiting.push_back({256 | TvpItemWordParityBit, StaticDasp(u"Avatar3", true, i)});
    deliver(server->vdu(waiting));
    EXPECT_EQ(log.count(u"vc: too many records wait for their tvpDoid; dropping the oldest\n"), 1);
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    ASSERT_EQ(word, 256 | TvpItemWordParityBit);
    deliver(server->vdu({binding}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0; }));
    std::vector<Bytes> delivered;
    for (const auto& d : host.dups)
        if (d.doid == 1000 && d.code == 0)
            delivered.push_back(d.bytes);
    ASSERT_EQ(delivered.size(), 16u);
    EXPECT_EQ(delivered.front(), StaticDasp(u"Avatar3", true, 2));
    EXPECT_EQ(delivered.back(), StaticDasp(u"Avatar3", true, 17));
}

struct Neighbours final : PixVisAdjacentSectorsUser
{
    void onAdjacentSectors(int, const VisAdjacentSector*, int) override {}
    int connectedSectors(u32* out, int capacity) override
    {
        const u32 hosts[] = {ZivozHostId(12), ZivozHostId(65535), ZivozHostId(40)};
        int n = 0;
        for (u32 h : hosts)
            if (n < capacity)
                out[n++] = h;
        return n;
    }
};

struct FarCamera final : PixVisCamera
{
    bool visCamera(Triple* position, Triple* front) override
    {
        *position = Triple(8000000, 0, 0);
        *front = Triple(2, 0, -2);
        return true;
    }
};

TEST_P(VisLoopback, TheAcknowledgementReportsNeighboursAndTheCamera)
{
    Neighbours neighbours;
    FarCamera camera;
    client->setAdjacentSectorsUser(&neighbours);
    client->setCamera(&camera);
    client->setBandwidthLimit(20001);
    EXPECT_TRUE(logged(u"vc: 20001 exceeds bandwidth limit maximum of 20000, clamping to max allowed.\n"));
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    const std::vector<TvpVduAck> acks = server->acks();
    ASSERT_FALSE(acks.empty());
    const TvpVduAck& ack = acks.back();
    EXPECT_EQ(ack.bandwidthLimit, 20000u);
    // Index 65,535 does not fit the field: it is left out.
    ASSERT_EQ(ack.connectionCount, 2u);
    EXPECT_EQ(ack.connectionArray[0], 12u);
    EXPECT_EQ(ack.connectionArray[1], 40u);
    // 8,000,000 from the origin is pulled in to 6,993,000; the front is normalised.
    EXPECT_NEAR(ack.cameraPos.x, 6993000, 1);
    EXPECT_NEAR(ack.cameraPos.y, 0, 1);
    EXPECT_NEAR(ack.cameraFront.x, 0.70711, 1e-4);
    EXPECT_NEAR(ack.cameraFront.z, -0.70711, 1e-4);
    client->clearAdjacentSectorsUser();
    client->setCamera(nullptr);
}

Bytes ConnectionDanim(double serverTime)
{
    TvpConnectionDanim r{};
    r.code = 17;
    r.stats.time = serverTime;
    r.stats.timeMultiplier = TimeMultiplier();
    r.stats.rttEstimate = 0;
    r.stats.desiredBandwidth = 9000;
    u8 buffer[512];
    const unsigned n = TvpConnectionDanimMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

// The view-server addresses of the hosts around the pilot go into the shared cache under the
// host that the entry's index (its position in the list plus one) names.
TEST_P(VisLoopback, TheConnectionDanimsAddressesGoToTheCache)
{
    Neighbours neighbours;
    client->setAdjacentSectorsUser(&neighbours);
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    TvpConnectionDanim r{};
    r.code = 17;
    r.stats.time = local.vq.clock.time();
    r.stats.timeMultiplier = TimeMultiplier();
    r.stats.adjacentSectorCount = 2;
    r.stats.adjacentSectorArray[0] = {12, 0.0};
    r.stats.adjacentSectorArray[1] = {40, 5.0};
    r.stats.adjacentSectorAddrCount = 2;
    r.stats.adjacentSectorAddrArray[0] = {2, InetAddrLoopback, 9040};
    r.stats.adjacentSectorAddrArray[1] = {3, InetAddrLoopback, 9999};  // past the list: ignored
    u8 buffer[512];
    const Bytes danim(buffer, buffer + TvpConnectionDanimMarshal(r, buffer, sizeof buffer));
    deliver(server->vdu({{TvpDoidConnection, danim, TvpItemDanim}}));
    EXPECT_EQ(cache.entries[ViewServerHostId(40)], MakeHostAddr(InetAddrLoopback, InetPortToNet(9040)));
    // Host 12 (the first entry) keeps the management address the test gave it.
    EXPECT_EQ(cache.entries[ViewServerHostId(12)], local.address);
    client->clearAdjacentSectorsUser();
}

TEST_P(VisLoopback, TheServerClockFollowsDeviationsOfOneSign)
{
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    const double now = local.vq.clock.time();
    // The first sample sets the offset (0); then five deviations of one sign move it by the
    // smallest, 0.1.
    for (double d : {0.0, 0.3, 0.1, 0.2, 0.5, 0.4})
        deliver(server->vdu({{TvpDoidConnection, ConnectionDanim(now + d), TvpItemDanim}}));
    EXPECT_NEAR(client->serverClock()->time() - now, 0.1, 1e-9);
    EXPECT_TRUE(logged(u"vc: Adjusting estimated server time offset by 0.100000.  Now: 0.100000\n"));
    // Mixed signs leave it.
    for (double d : {0.4, -0.2, 0.3, 0.2, 0.5})
        deliver(server->vdu({{TvpDoidConnection, ConnectionDanim(now + d), TvpItemDanim}}));
    EXPECT_NEAR(client->serverClock()->time() - now, 0.1, 1e-9);
}

struct Bandwidth final : PixVisClientListener
{
    std::vector<std::string> calls;
    PixVisClient* added = nullptr;
    void visClientAdded(u32, PixVisClient* c) override
    {
        added = c;
        calls.push_back("added");
    }
    void visClientRemoved(u32) override { calls.push_back("removed"); }
    void visClientConnected(u32) override { calls.push_back("connected"); }
    void visClientDisconnected(u32) override { calls.push_back("disconnected"); }
    void visClientLostPacket(u32) override { calls.push_back("lost"); }
    PixVisClient* visClient(u32) override { return added; }
    void visClientBandwidthDesired(u32, u32 b) override { calls.push_back("desired " + std::to_string(b)); }
    void visClientViewWeight(u32 sector, double weight) override
    {
        calls.push_back("weight " + std::to_string(sector) + " " + std::to_string(weight));
    }
};

TEST_P(VisLoopback, TheBandwidthManagerHearsOfTheConnection)
{
    Bandwidth bw;
    client->setBandwidthManager(&bw);
    // Before operating the weight is only kept.
    client->setViewWeight(0.5);
    EXPECT_TRUE(bw.calls.empty());
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    EXPECT_EQ(bw.added, client->visClientFace());
    bw.added->setBandwidthLimit(12000);
    EXPECT_EQ(client->bandwidthLimit(), 12000u);
    deliver(server->vdu({{TvpDoidConnection, ConnectionDanim(local.vq.clock.time()), TvpItemDanim}}));
    server->seq = TvpSeqAdvance(server->seq, 1);
    deliver(server->vdu({}));
    const std::vector<std::string> expected = {"added", "connected", "desired 9000", "lost"};
    EXPECT_EQ(std::vector<std::string>(bw.calls.begin(), bw.calls.begin() + std::min<size_t>(4, bw.calls.size())),
              expected);
    // While operating the manager hears of a new view weight for the client's sector.
    client->setViewWeight(2.5);
    EXPECT_EQ(bw.calls.back(), "weight " + std::to_string(sector) + " 2.500000");
    EXPECT_EQ(client->viewWeight(), 2.5);
    client->deleteMe();
    client = nullptr;
    EXPECT_EQ(bw.calls.back(), "removed");
}

// The vis database calls into the client from inside whatever object is running: what the client
// makes in those calls belongs to its own domain and outlives that object's.
TEST_P(VisLoopback, DupSourceCallsRunInTheClientsDomain)
{
    FidEnableFidsInThread();
    // Allocation follows the active domain, as on the full client's main thread.
    PixStore* const plain = DefaultStore();
    FidProcessManager()->setDefaultStoreForFid(FidIdSystem);
    unsigned object = 0;
    {
        FidSystemScope system;
        object = FidProcessManager()->newFid(0x10000);
    }
    void* token = FidPushEntry(object);
    client->dupSource()->setDaspDistType(4321, 40, 4);  // usually uniform: wanted
    client->dupSource()->onUuVersionError(4322, 41);
    client->dupSource()->onCcDaspDigestError(4323, 42);
    FidPopEntry(token);
    FidProcessManager()->terminateFid(object);

    // The records those calls made are still whole: the client connects, runs and ends with them.
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 word = 0;
    ViewServer::Item binding = server->bind(4321, &word);
    deliver(server->vdu({binding, {word, StaticDasp(u"Chair", true, 2)}}));
    ASSERT_TRUE(pump([&] { return host.objects[4321].count(0) != 0; }));
    local.vq.advance(0.6);
    client->deleteMe();
    client = nullptr;
    SetDefaultStore(plain);
}

struct MessageBox final : PixClientUIMessage
{
    std::vector<std::u16string> texts;
    bool isError = true;
    int width = 0, height = 0;
    bool answer = false;
    bool showClientUiMessage(const WChar* text, bool error, int w, int h) override
    {
        texts.push_back(text);
        isError = error;
        width = w;
        height = h;
        return answer;
    }
};

// No vdu at all in the process: from the fourth connection attempt on, the client shows the
// firewall warning until the message service has shown it once.
TEST_P(VisLoopback, TheFirewallWarningAppearsAfterThreeAttemptsWithoutAnyVdu)
{
    VisClientForgetAcceptedDatagrams();
    MessageBox box;
    env->setVariable(ClientUIMessageEnvName, static_cast<PixClientUIMessage*>(&box), true);
    visMan.hold = true;
    client->setRunMode(RunModeOperating);
    // The attempts' problem lines: resolving the management address first, then contacting it.
    const std::u16string problems = u"vc: problems ";
    auto untilProblems = [&](int n) {
        for (int i = 0; i < 400 && log.count(problems) < n; ++i) {
            local.vq.advance(0.5);
            local.settle();
        }
        return log.count(problems) == n;
    };
    ASSERT_TRUE(untilProblems(3));
    EXPECT_TRUE(box.texts.empty());
    ASSERT_TRUE(untilProblems(4));
    ASSERT_EQ(box.texts.size(), 1u);
    // Without a row of the data-driven texts the warning reads as its description.
    EXPECT_EQ(box.texts[0], u"*NO DATA*: Firewall warning");
    EXPECT_FALSE(box.isError);
    EXPECT_EQ(box.width, 400);
    EXPECT_EQ(box.height, 300);
    // Not shown (a box was open): the next attempt tries again; once shown, never again.
    box.answer = true;
    ASSERT_TRUE(untilProblems(5));
    EXPECT_EQ(box.texts.size(), 2u);
    ASSERT_TRUE(untilProblems(7));
    EXPECT_EQ(box.texts.size(), 2u);
    env->setVariable(ClientUIMessageEnvName, nullptr, true);
}

struct Dummies final : PixDummyDiraManager
{
    std::vector<std::string> calls;
    PixVisTvpDoidMap* map = nullptr;
    RecordingHost sink;
    u32 registerTvpDoidMap(PixVisTvpDoidMap* m) override
    {
        map = m;
        calls.push_back("register");
        return 42;
    }
    void releaseRegistration(u32 cookie) override { calls.push_back("release " + std::to_string(cookie)); }
    void forgetObjects(u32 cookie) override { calls.push_back("forget " + std::to_string(cookie)); }
    PixDobDupSink* dupSink(u32) override { return &sink; }
    void objectInvisible(u32 cookie, u64 doid) override
    {
        calls.push_back("invisible " + std::to_string(cookie) + " " + std::to_string(doid));
    }
    void setLoginDoid(u64 doid) override { calls.push_back("login " + std::to_string(doid)); }
};

// The dummy-object manager of the environment: the client registers its tvpDoid names with it,
// hands it the dummy server's dups and the invisibility notices, and lets go at the end.
TEST_P(VisLoopback, TheDummyDiraManagerGetsTheDummyServersDupsAndNotices)
{
    Dummies dummies;
    env->setVariable(StringId(u"dummyDiraManager"), static_cast<PixDummyDiraManager*>(&dummies), true);
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    // Every restart of the session (the first connection's too) has it forget the objects.
    ASSERT_GE(dummies.calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(dummies.calls.begin(), dummies.calls.begin() + 2),
              (std::vector<std::string>{"login 5000", "register"}));
    auto called = [&](const std::string& call) {
        return std::find(dummies.calls.begin(), dummies.calls.end(), call) != dummies.calls.end();
    };
    ASSERT_NE(dummies.map, nullptr);

    u16 chair = 0, server11 = 0;
    ViewServer::Item bindChair = server->bind(1000, &chair);
    ViewServer::Item bindServer = server->bind(11, &server11);
    const Bytes chairStatic = StaticDasp(u"Chair", true, 2);
    const Bytes serverStatic = StaticDasp(u"DummyDiraServer", true, 13);
    deliver(server->vdu({bindChair, bindServer, {chair, chairStatic}, {server11, serverStatic}}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0 && dummies.sink.objects[11].count(0) != 0; }));
    EXPECT_EQ(dummies.sink.objects[11][0], serverStatic);
    EXPECT_EQ(host.objects.count(11), 0u);
    EXPECT_EQ(dummies.sink.objects.count(1000), 0u);
    // The registered face names the client's tvpDoids.
    EXPECT_EQ(dummies.map->doidForTvpDoid(chair), 1000u);
    EXPECT_EQ(dummies.map->doidForTvpDoid(static_cast<u16>(chair ^ TvpItemWordParityBit)), 0u);

    // An invisibility notice for the chair.
    TvpInvisibleDasp inv{};
    inv.tvpDoid = chair;
    u8 buffer[16];
    const Bytes notice(buffer, buffer + TvpInvisibleDaspMarshal(inv, buffer, sizeof buffer));
    deliver(server->vdu({{TvpDoidInvisible, notice, TvpItemDasp}}));
    EXPECT_TRUE(pump([&] { return called("invisible 42 1000"); }));

    const size_t atLogin = dummies.calls.size();
    client->setLoginDoid(6000);
    ASSERT_GT(dummies.calls.size(), atLogin);
    EXPECT_EQ(dummies.calls[atLogin], "login 6000");
    const size_t before = dummies.calls.size();
    client->deleteMe();
    client = nullptr;
    // The session's objects are forgotten, then the registration is released.
    const std::vector<std::string> last(dummies.calls.begin() + static_cast<long>(before), dummies.calls.end());
    EXPECT_EQ(last, (std::vector<std::string>{"forget 42", "release 42"}));
    env->setVariable(StringId(u"dummyDiraManager"), nullptr, true);
}

// The dummy manager itself behind the client: the dummy server's look of a slot and its position
// batch reach the dummy of the person the look names, and the client's end gives the slot back.
TEST_P(VisLoopback, TheDummyServersLooksAndPositionsReachTheDummyManager)
{
    DummyDiraManager* manager = NewDummyDiraManager();
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    DummyDiraTypeRenderData* males = manager->typeData(0);
    env->setVariable(StringId(u"dummyDiraManager"), static_cast<PixDummyDiraManager*>(manager), true);
    ASSERT_TRUE(connect());
    u16 person = 0, server11 = 0;
    ViewServer::Item bindPerson = server->bind(1000, &person);
    ViewServer::Item bindServer = server->bind(11, &server11);
    DummyDiraDasp look{};
    look.code = 144;
    look.dummies.code = 16 + 3;
    look.dummies.visual.tvpDoid = person | 0x8000u;
    look.dummies.visual.visible = 1;
    look.dummies.visual.numColors = 1;
    look.dummies.visual.colors[0] = 2;
    u8 buffer[64];
    const Bytes lookBytes(buffer, buffer + DummyDiraDaspMarshal(look, buffer, sizeof buffer));
    deliver(server->vdu({bindPerson, bindServer, {server11, StaticDasp(u"DummyDiraServer", true, 13)},
                         {server11, lookBytes}}));
    ASSERT_TRUE(pump([&] { return males->find(1000) != nullptr; }));
    DummyDiraData* dummy = males->find(1000);
    EXPECT_EQ(dummy->visReferences, 1);

    DummyDiraDanim batch{};
    batch.code = 16;
    batch.posUpdate.basePos = DummyDiraBasePosition{100, 0, 100};
    batch.posUpdate.numChunks = 1;
    batch.posUpdate.chunkArray[0].baseIndex = 3;
    batch.posUpdate.chunkArray[0].numUpdates = 1;
    batch.posUpdate.chunkArray[0].updateArray[0] = DummyDiraPosUpdate{{1, 2, 3.5}, 1, 0};
    u8 positions[64];
    const Bytes batchBytes(positions, positions + DummyDiraDanimMarshal(batch, positions, sizeof positions));
    deliver(server->vdu({{server11, batchBytes, TvpItemDanim}}));
    ASSERT_TRUE(pump([&] { return dummy->hasPosition; }));
    EXPECT_EQ(dummy->currentPosition.x(), 101.0);
    EXPECT_EQ(dummy->currentPosition.y(), 2.0);
    EXPECT_EQ(dummy->currentPosition.z(), 103.5);

    client->deleteMe();
    client = nullptr;
    EXPECT_EQ(dummy->visReferences, 0);
    EXPECT_EQ(manager->trampolineCount(), 0);
    env->setVariable(StringId(u"dummyDiraManager"), nullptr, true);
    manager->setRunMode(RunModeFrozen);
    manager->deleteMe();
}

// One state per object and dasp code, from the process-wide pools of the vis clients and the vis
// databases; all of them go back when the client and its database end.
TEST_P(VisLoopback, PerRecordStatesComeFromTheNamedPoolsAndGoBack)
{
    PoxVisDb* db = VisDbBetween(client, &host);
    const size_t clientStates = VisClientDaspStatesInUse();
    const size_t dbStates = VisDbDaspStatesInUse();
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 a = 0, b = 0;
    ViewServer::Item bindA = server->bind(1000, &a);
    ViewServer::Item bindB = server->bind(1001, &b);
    Bytes record(12, 0x55);
    record[0] = 20;
    deliver(server->vdu({bindA, bindB, {a, StaticDasp(u"Chair", true, 2)}, {b, StaticDasp(u"Lamp", true, 2)}, {a, record}}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(20) != 0 && host.objects[1001].count(0) != 0; }));
    EXPECT_EQ(VisClientDaspStatesInUse(), clientStates + 3);
    EXPECT_EQ(VisDbDaspStatesInUse(), dbStates + 3);
    client->deleteMe();
    client = nullptr;
    EXPECT_EQ(VisClientDaspStatesInUse(), clientStates);
    db->deleteMe();
    EXPECT_EQ(VisDbDaspStatesInUse(), dbStates);
}

// Passes everything to the router it wraps and notes the blocks of each datagram sent.
struct BlockNotingRouter final : PixVisClientRouter
{
    explicit BlockNotingRouter(PixVisClientRouter* r) : inner(r) {}
    void start(PixVisClientRouterUser* user) override { inner->start(user); }
    void stop() override { inner->stop(); }
    void send(PoTbuf* tbuf, u64 destination) override
    {
        std::vector<u32> capacities;
        for (int i = 0; i < tbuf->blocks(); ++i)
            capacities.push_back(tbuf->block(i)->maxLength());
        sent.push_back(capacities);
        inner->send(tbuf, destination);
    }
    void deleteMe() override
    {
        inner->deleteMe();
        delete this;
    }
    u16 localPort() override { return inner->localPort(); }
    PixVisClientRouter* inner;
    std::vector<std::vector<u32>> sent;
};

TEST_P(VisLoopback, TheAcknowledgementIsWrittenIntoOneBlockOf993Bytes)
{
    auto* noting = new BlockNotingRouter(router);
    client->setVisClientRouter(noting);
    ASSERT_TRUE(connect());
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    deliver(server->vdu({binding, {word, StaticDasp(u"Avatar3", true)}}));
    ASSERT_TRUE(pump([&] { return host.objects[1000].count(0) != 0; }));
    const size_t before = server->acks().size();
    local.vq.advance(0.2);
    ASSERT_TRUE(pump([&] { return server->acks().size() > before; }));
    ASSERT_FALSE(noting->sent.empty());
    for (const std::vector<u32>& blocks : noting->sent) {
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_GE(blocks[0], 993u);
    }
    EXPECT_EQ(server->acks().back().ackArray[0].seqNo, 256u);
}

struct RecordingVoice final : PixVisVoiceReceiver
{
    std::atomic<int> taken{0};
    std::atomic<u64> doid{0};
    bool receiveVoice(const TvpVoiceHeader&, PoTbuf* tbuf, u64 d) override
    {
        doid = d;
        tbuf->deleteMe(TBUF_HERE);
        ++taken;
        return true;
    }
    void releaseVoiceReceiver(void*) override {}
};

TEST_P(VisLoopback, VoiceDatagramsGoToTheVoiceReceiverAndAreNotAcknowledged)
{
    RecordingVoice voice;
    client->setVoiceReceiver(&voice);
    ASSERT_TRUE(connect());
    ASSERT_NE(routerPort(), 0);
    u16 word = 0;
    ViewServer::Item binding = server->bind(1000, &word);
    deliver(server->vdu({binding}));
    TvpVoiceHeader h{};
    h.sessionId.sessionId = 256;
    h.opcode = 2;
    u8 head[16];
    const unsigned n = TvpVoiceHeaderMarshal(h, head, sizeof head);
    ASSERT_GT(n, 0u);
    Bytes datagram(head, head + n);
    datagram.insert(datagram.end(), {9, 9, 9});
    const u32 packets = client->connectionStats().packets;
    server->sendRaw(datagram, routerPort());
    ASSERT_TRUE(pump([&] { return voice.taken.load() == 1; }));
    EXPECT_EQ(voice.doid.load(), 1000u);
    EXPECT_EQ(client->connectionStats().packets, packets);
    // From another address it is dropped.
    ViewServer intruder(stack);
    intruder.sendRaw(datagram, routerPort());
    EXPECT_TRUE(pump([&] { return logged(u"dropping packet from bad source"); }));
    EXPECT_EQ(voice.taken.load(), 1);
    client->setVoiceReceiver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Routers, VisLoopback, ::testing::Values(RouterKind::Simple, RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

}  // namespace
}  // namespace vistest

// Migration of a TestDob source of truth between two hosts whose "zivoz" requests are served in
// process: the clone's host asks, the binary state moves, "migrateComplete" makes the old record a
// clone; and the refusals.
#include "HostManFixture.h"

#include "AvMan/PixAvManSession.h"
#include "Host/HostDobState.h"
#include "FakeSectorMap.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "LocalServices.h"
#include "TestEditable.h"
#include "Tns/TnsHostId.h"
#include "Math/Triple.h"

namespace {

constexpr u64 Doid = 6660001;
const u64 NewHost = MakeHostAddr(Ip(10, 0, 0, 6), InetPortToNet(7000));
// Places in sector 1 (x < 0) and sector 2 (x >= 0).
const Triple InSector1(-1234567.0, -2345678.0, 5432109.0);
const Triple InSector2(1234567.0, -2345678.0, 5432109.0);

// Hands every dup of host A to host B as the network would, and keeps a copy.
struct Forward final : PixDobDupSink
{
    HostMan* to = nullptr;
    RecordingSink seen;
    void receiveDup(DobDup dup) override
    {
        dup.payload->hold();
        seen.receiveDup(dup);
        if (to != nullptr)
            to->receiveDup(dup);
        else
            dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

// An answer of an in-process session.
struct Answer final : PixAvManRequester
{
    std::u16string error;
    std::vector<u8> bytes;
    bool answered = false;
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        answered = true;
        bytes.resize(answer->chainLength());
        answer->copyChainData(0, bytes.data(), answer->chainLength());
        answer->deleteMe(TBUF_HERE);
    }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        answered = true;
        error = text;
    }
};

// Host A (fixture's host) serves sector 1 (with a second layer's host 0x12) and holds the source of
// truth; host B serves sector 2.
class HostMigrationTest : public HostManTest
{
public:
    HostMigrationTest()
    {
        host->setDistributor(&forward);
        host->setSectorMap(&map);
        host->setSectorHost(0x11);
        local.serve(&repository);
        local.homeHere({Doid});
        TestDobEditable = &editable;
        editable.addInteger(u"size", 7);
        host->setOwnHostAddress(HostAddrInetAddr(local.address), HostAddrNetPort(local.address));
        host->setRequestFactory(local.factory);
        host->setClusterAddrValidator(&cluster);
        local.avMan.setAvManSessionFactory(u"zivoz", host->zivozService());

        b = NewHostMan();
        b->setName(u"zivozB");
        b->setEventQueue(vq.queue());
        b->setWorld(&worldB);
        b->setDistributor(&distB);
        b->setOwnHostAddress(HostAddrInetAddr(NewHost), HostAddrNetPort(NewHost));
        b->setServerRole(true);
        b->setNoStartSpacing(true);
        b->setRequestFactory(local.factory);
        b->setSectorMap(&map);
        b->setSectorHost(0x22);
        b->setRunMode(RunModeOperating);
        forward.to = b;
    }
    ~HostMigrationTest() override
    {
        forward.to = nullptr;
        delete b;
        host->deleteAllThobs();
        TestDobEditable = nullptr;
    }
    // Runs both hosts and the requests.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            local.settle();
            run();
        }
    }
    // The source of truth on A, placed in a sector, with its own dasps, and its clone on B.
    void sobAndClone(const Triple& at = InSector1)
    {
        HostManDira* a = operatingSob(Doid);
        ASSERT_TRUE(a->setVisClass(1));
        ASSERT_TRUE(TestDob::write(a, GlobalDasp(at, 0, 0)));
        ASSERT_TRUE(TestDob::write(a, LocalDasp(0, Triple(1, 2, 3), 0)));
        ASSERT_TRUE(TestDob::write(a, Record(20, 5000, {4, 5, 6})));
        // B's clone starts from what A sent when the object started.
        a->distributeAll();
        settle();
        ASSERT_NE(b->findDira(Doid), nullptr);
        ASSERT_EQ(b->findDira(Doid)->state(), DiraStateOperating);
        ASSERT_EQ(b->findDira(Doid)->kind(), DiraTypeClob);
        ASSERT_EQ(b->findDira(Doid)->sobHostAddress(), local.address);
    }
    // Runs for the seconds in steps of 0.1 s.
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            local.settle();
            run(0.1);
        }
    }

    FakeSectorMap map{{0x11, 0x12}, {0x22}};
    Forward forward;
    TestEditable editable;
    FakeAvManService repository{u"dobRepository"};
    LocalServices local;
    Cluster cluster;
    TestWorld worldB;
    RecordingSink distB;
    HostMan* b = nullptr;
};

}  // namespace

TEST_F(HostMigrationTest, SourceOfTruthWalksIntoTheNextSectorAndMovesToItsHost)
{
    sobAndClone();
    HostManDira* clone = b->findDira(Doid);
    // In sector 1 the clone stays a clone.
    runFor(3.0);
    EXPECT_EQ(clone->kind(), DiraTypeClob);
    EXPECT_FALSE(clone->migrateInDesirable());

    // The object walks into sector 2; B asks for it once it has been there a second.
    TestLogCapture log;
    ASSERT_TRUE(TestDob::write(host->findDira(Doid), GlobalDasp(InSector2, 0, 0)));
    local.settle();
    run(0.1);
    EXPECT_FALSE(clone->migrateRequestPending());
    EXPECT_EQ(clone->positionSectorHost(), 0x22u);
    runFor(1.5);

    // B holds the source of truth now, its object has the state.
    EXPECT_FALSE(clone->migrateRequestPending());
    EXPECT_EQ(b->migrationsInFlight(), 0u);
    EXPECT_EQ(clone->kind(), DiraTypeSob);
    EXPECT_EQ(clone->state(), DiraStateOperating);
    EXPECT_EQ(clone->sobHostAddress(), NewHost);
    EXPECT_EQ(clone->staticRecord().zivozInetAddr, HostAddrInetAddr(NewHost));
    TestDob* moved = static_cast<TestDob*>(clone->object());
    ASSERT_NE(moved, nullptr);
    bool got = false;
    for (const TestDobReceived& r : moved->dasps)
        got |= r.bytes() == Record(20, 5000, {4, 5, 6});
    EXPECT_TRUE(got);
    EXPECT_TRUE(log.has(u"zivozB-6660001: migrate complete\n"));
    EXPECT_TRUE(log.has(u"zivozB: doid 6660001 is in my sector (0x00000022); asking 10.0.0.5:80 to migrate it.  "
                        u"Current concurrent migs: 0\n"));
    // The static record that names B went out to B's viewers.
    bool announced = false;
    for (const Dup& d : distB.dups) {
        DobStandardDasp s{};
        unsigned used = 0;
        if (d.doid == Doid && d.code == DaspCodeStatic &&
            DobStandardDaspDemarshal(d.bytes.data(), static_cast<u32>(d.bytes.size()), &s, &used) == Ok)
            announced |= s.dStatic.zivozInetAddr == HostAddrInetAddr(NewHost);
    }
    EXPECT_TRUE(announced);

    // "migrateComplete" made A's record a clone of B's source of truth.
    HostManDira* old = host->findDira(Doid);
    EXPECT_EQ(old->kind(), DiraTypeClob);
    EXPECT_EQ(old->state(), DiraStateOperating);
    EXPECT_EQ(old->sobHostAddress(), NewHost);
    // A second completion finds a clone.
    const WChar* error = nullptr;
    EXPECT_FALSE(host->migrateOutComplete(Doid, NewHost, &error));
    EXPECT_EQ(std::u16string(error), u"already clob");
}

TEST_F(HostMigrationTest, RefusedMigrationsChangeNothing)
{
    sobAndClone();
    struct Case
    {
        u64 doid;
        const WChar* error;
    } cases[] = {{999, u"dira does not exist"}};
    for (const Case& c : cases) {
        PoTbufChain* state = nullptr;
        const WChar* error = nullptr;
        EXPECT_FALSE(host->startMigrateOut(c.doid, NewHost, 0x22, &state, &error));
        EXPECT_EQ(std::u16string(error), c.error);
        EXPECT_EQ(state, nullptr);
    }
    // B's record is a clone: it is not the Sob.
    PoTbufChain* state = nullptr;
    const WChar* error = nullptr;
    EXPECT_FALSE(b->startMigrateOut(Doid, local.address, 0x11, &state, &error));
    EXPECT_EQ(std::u16string(error), u"dira is not the Sob");
    // Asked by the host it is on already.
    host->setSectorHost(0x11);
    EXPECT_FALSE(host->startMigrateOut(Doid, NewHost, 0x11, &state, &error));
    EXPECT_EQ(std::u16string(error), u"dira is already on the best host");
    EXPECT_EQ(host->findDira(Doid)->state(), DiraStateOperating);

    // Answers that hold no state fail the request and leave the clone a clone.
    HostManDira* clone = b->findDira(Doid);
    struct Bad
    {
        std::vector<u8> bytes;
        const WChar* line;
    } bad[] = {
        {{0}, u"zivozB.hostManDira-6660001: migrateRequestFailed: error looking up details: not enough data for "
              u"migration metadata\n"},
        {{0, 0}, u"zivozB.hostManDira-6660001: migrateRequestFailed: error looking up details: no dasp data found\n"},
        {{0, 0, 0, 0, 0, 20, 0, 0, 9}, u"zivozB-hostManDira-6660001: unable to process dob state, migration failed\n"},
    };
    for (const Bad& c : bad) {
        TestLogCapture log;
        PoTbufChain* chain = HostChainOfBytes(c.bytes.data(), c.bytes.size());
        clone->migrationDobStateReceived(chain);
        chain->deleteMe(TBUF_HERE);
        EXPECT_TRUE(log.has(c.line));
        EXPECT_EQ(clone->kind(), DiraTypeClob);
        EXPECT_EQ(clone->sobHostAddress(), local.address);
    }
    TestLogCapture log;
    clone->migrationDobStateReceived(nullptr);
    EXPECT_TRUE(log.has(u"zivozB.hostManDira-6660001: migrateRequestFailed: error looking up details: the response did "
                        u"not contain any data\n"));
}

TEST_F(HostMigrationTest, ServiceRefusesCallersOutsideTheCluster)
{
    sobAndClone();
    struct Case
    {
        u64 peer;
        bool refused;
    } cases[] = {{MakeHostAddr(Ip(192, 168, 1, 2), InetPortToNet(7000)), true},
                 {MakeHostAddr(Ip(10, 0, 0, 6), InetPortToNet(7000)), false}};
    for (const Case& c : cases) {
        Answer answer;
        PixAvManSession* session = host->zivozService()->newAvManSession();
        PoxHttpQuery query;
        query.setQueryString(u"doid=6660001&host=34&sobaddr=10.0.0.6%3a7000");
        session->setCommand(u"migrateRequest");
        session->setQuery(&query);
        session->setPeerHostAddr(c.peer);
        session->setRequester(&answer);
        session->startRequest();
        ASSERT_TRUE(answer.answered);
        if (c.refused) {
            EXPECT_EQ(answer.error, u"not a host of this cluster");
            EXPECT_EQ(host->findDira(Doid)->state(), DiraStateOperating);
        } else {
            EXPECT_TRUE(answer.error.empty());
            // The binary state: its two flag bytes, then the static record first with version 0.
            ASSERT_GT(answer.bytes.size(), 9u);
            EXPECT_EQ(answer.bytes[2], 0u);
            EXPECT_EQ(answer.bytes[5], 0u);
            EXPECT_EQ(answer.bytes[6], 0u);
            EXPECT_EQ(host->findDira(Doid)->state(), DiraStateMigratingOut);
            EXPECT_EQ(host->findDira(Doid)->newSobHostAddress(), NewHost);
        }
    }
    // Without "migrateComplete" the record is operating again 9 s later.
    for (int i = 0; i < 92; ++i)
        run(0.1);
    EXPECT_EQ(host->findDira(Doid)->state(), DiraStateOperating);
    EXPECT_EQ(host->findDira(Doid)->kind(), DiraTypeSob);
}

TEST_F(HostMigrationTest, SourceOfTruthThatStraysTooLongIsCheckpointedAndAbandoned)
{
    // No host takes it: B does not see it.
    forward.to = nullptr;
    struct Case
    {
        bool adjacent;
        double keptFor;
        const WChar* line;
    } cases[] = {
        {true, 30.0, u"zivoz-6660001: abandoning since it has been out the primary sector for "},
        {false, 0.0, u"zivoz-6660001: abandoning since it is not in the primary or adjacent sectors\n"},
    };
    for (const Case& c : cases) {
        map.adjacent = c.adjacent;
        const size_t checkpoints = repository.calls.size();
        HostManDira* d = operatingSob(Doid);
        ASSERT_TRUE(d->setVisClass(1));
        ASSERT_TRUE(TestDob::write(d, GlobalDasp(InSector2, 0, 0)));
        ASSERT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
        TestLogCapture log;
        if (c.keptFor > 0) {
            runFor(c.keptFor - 0.5);
            ASSERT_NE(host->findDira(Doid), nullptr);
            EXPECT_EQ(repository.calls.size(), checkpoints);
        }
        runFor(1.5);
        EXPECT_EQ(host->findDira(Doid), nullptr) << c.adjacent;
        bool logged = false;
        for (const auto& line : log.lines)
            logged |= line.message.rfind(c.line, 0) == 0;
        EXPECT_TRUE(logged) << c.adjacent;
        // The abandon checkpoint reached the repository first.
        ASSERT_EQ(repository.calls.size(), checkpoints + 1) << c.adjacent;
        EXPECT_EQ(repository.calls.back().command, u"sobCheckpoint");
        EXPECT_NE(repository.calls.back().query.find(u"&abandon=1"), std::u16string::npos);
        EXPECT_NE(repository.calls.back().query.find(u"&host=34&"), std::u16string::npos);
    }
}

namespace {

struct WarehouseFacts final : PixDataWarehouseFactSender
{
    struct Fact
    {
        u32 code;
        u64 doid;
        bool placed;
        std::u16string query;
    };
    std::vector<Fact> facts;
    void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, position != nullptr, query != nullptr ? query->queryString() : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
};

}  // namespace

TEST_F(HostMigrationTest, OverloadedLayerScuttlesANewOwnedSourceOfTruthToTheOtherLayer)
{
    forward.to = nullptr;
    WarehouseFacts warehouse;
    host->setDataWarehouseFactSender(&warehouse);
    const u32 position = editable.add(u"posOrDel", EdpropTypePosOrDel);
    // Host 0x12 serves the other layer of sector 1 and is lightly loaded; this host is overloaded.
    host->layering().setBuddies({0x12});
    const std::vector<u8> report = HostLoadLayering::encodeLoadReport(0.1, false);
    host->layering().onLoadReport(0x12, report.data(), static_cast<u32>(report.size()));
    for (int i = 0; i < 6; ++i)
        host->layering().noteLoad(0.99);
    ASSERT_EQ(host->layering().derivePrimaryLoadHost(), 0x12u);

    // Not owned: stays.
    HostManDira* plain = operatingSob(Doid + 1);
    ASSERT_TRUE(TestDob::write(plain, GlobalDasp(InSector1, 0, 0)));
    ASSERT_TRUE(TestDob::write(plain, LocalDasp(0, Triple(1, 2, 3), 0)));
    runFor(0.5);
    EXPECT_TRUE(warehouse.facts.empty());
    host->maybeDeleteDira(Doid + 1);

    HostManDira* d = operatingSob(Doid);
    ASSERT_TRUE(d->setOwnerDoid(7000001));
    ASSERT_TRUE(TestDob::write(d, GlobalDasp(InSector1, 0, 0)));
    ASSERT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
    TestLogCapture log;
    runFor(0.5);
    EXPECT_TRUE(log.has(u"SCUT: Overloaded HostMan zivoz scuttles new sob doid 6660001 to host 0x00000012 (layer 1)\n"));
    EXPECT_EQ(editable.edprop(position).value.posOrDel.layer, 1u);
    ASSERT_EQ(warehouse.facts.size(), 1u);
    EXPECT_EQ(warehouse.facts[0].code, 167u);
    EXPECT_EQ(warehouse.facts[0].doid, Doid);
    EXPECT_TRUE(warehouse.facts[0].placed);
    EXPECT_EQ(warehouse.facts[0].query, u"secsrc=1&hostsrc=17&hostdst=18&laysrc=0&laysrc=1&distance=0");
    // Moved once: later checks find it on that layer.
    runFor(1.0);
    EXPECT_EQ(warehouse.facts.size(), 1u);
    host->setDataWarehouseFactSender(nullptr);
}

TEST_F(HostMigrationTest, AvatarLeavingItsSectorAdvisesItsViewersWhichHostIsPrimary)
{
    // World host ids, so that the advisory's host index names a view server.
    FakeSectorMap world{{ZivozHostId(1), ZivozHostId(3)}, {ZivozHostId(2)}};
    host->setSectorMap(&world);
    host->setSectorHost(ZivozHostId(1));
    b->setSectorMap(&world);
    b->setSectorHost(ZivozHostId(2));
    // B follows the avatar as its pilot and must not take it over in this test.
    b->setRequestFactory(nullptr);
    b->setPilotDoid(Doid);
    const u32 position = editable.add(u"posOrDel", EdpropTypePosOrDel);
    (void)position;
    const std::u16string edprops = u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>8</WV></WAVP></edprops>";
    ASSERT_EQ(host->sobAdd(Doid, StringId(u"Avatar3"), 0, InSector1.x(), InSector1.y(), InSector1.z(),
                           HostChainOfBytes(reinterpret_cast<const u8*>(edprops.data()), edprops.size() * 2), nullptr,
                           true, nullptr),
              0);
    HostManDira* d = host->findDira(Doid);
    ASSERT_TRUE(d->isAvatar());
    ASSERT_TRUE(TestDob::write(d, GlobalDasp(InSector1, 0, 0)));
    ASSERT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
    runFor(0.5);
    auto advisories = [&] {
        std::vector<DobMigrationAdvisory> out;
        for (const Dup& dup : forward.seen.dups) {
            DobStandardDanim a{};
            unsigned used = 0;
            if (dup.doid == Doid && dup.dupType == HostDupDanim && dup.code == 10 &&
                DobStandardDanimDemarshal(dup.bytes.data(), static_cast<u32>(dup.bytes.size()), &a, &used) == Ok)
                out.push_back(a.migrationAdvisory);
        }
        return out;
    };
    EXPECT_TRUE(advisories().empty());

    // Into sector 2: one advisory naming host index 2, layer 0.
    TestLogCapture log;
    ASSERT_TRUE(TestDob::write(d, GlobalDasp(InSector2, 0, 0)));
    runFor(0.5);
    ASSERT_EQ(advisories().size(), 1u);
    EXPECT_EQ(advisories()[0].host, 2u);
    EXPECT_EQ(advisories()[0].layer, 0u);
    // The same primary again within 5 s: nothing; another one: sent.
    d->sendMigrationAdvisory(ZivozHostId(2));
    EXPECT_EQ(advisories().size(), 1u);
    d->sendMigrationAdvisory(ZivozHostId(3));
    ASSERT_EQ(advisories().size(), 2u);
    EXPECT_EQ(advisories()[1].host, 3u);
    EXPECT_EQ(advisories()[1].layer, 1u);

    // B, whose pilot it is, connects the view server of host index 2 and keeps it 15 s.
    HostSectorRecord* r = b->sectors().find(ViewServerHostId(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, HostSectorPilot);
    EXPECT_GE(r->disconnectAt, b->now() + 14.0);
    EXPECT_TRUE(log.has(u"zivozB::handleMigrationAdvisoryDanim: doid 6660001 is now on host 0x00000002 layer 0\n"));
    b->setPilotDoid(0);
}

class HostPrimarySectorTest : public HostManTest
{
};

TEST_F(HostPrimarySectorTest, APositionIsInThePrimarySectorWhenThisHostServesItsLayerThere)
{
    FakeSectorMap map{{0x11, 0x12}, {0x22}};
    // Without a sector of its own the host has nothing to hand the object to.
    EXPECT_TRUE(host->posInPrimarySector(Triple(5, 0, 0), 0)) << "no sector map";
    host->setSectorMap(&map);
    EXPECT_TRUE(host->posInPrimarySector(Triple(5, 0, 0), 0)) << "no sector host";
    host->setSectorHost(0x11);
    struct Case
    {
        Triple at;
        int layer;
        bool served;
    } const cases[] = {
        {Triple(-5, 0, 0), 0, true},   // this host's sector and layer
        {Triple(-5, 9, -3), 0, true},  // anywhere in the sector
        {Triple(-5, 0, 0), 1, false},  // the other layer's host there
        {Triple(5, 0, 0), 0, false},   // the next sector's host
        {Triple(5, 0, 0), 3, false},   // a layer no host serves
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->posInPrimarySector(c.at, c.layer), c.served) << c.at.x() << " layer " << c.layer;
    host->setSectorHost(0x12);
    EXPECT_TRUE(host->posInPrimarySector(Triple(-5, 0, 0), 1)) << "the second layer's host";
    EXPECT_FALSE(host->posInPrimarySector(Triple(-5, 0, 0), 0));
    host->setSectorMap(nullptr);
}

// The host's doid map: interface requests that wait for an object to come up, its listeners, the
// dummy objects that stand for doids without a record, and the position listeners.
#include "Host/HostDiraMapRequest.h"

#include "DomainRun.h"
#include "Fid/FidExceptFilter.h"
#include "HostManFixture.h"

#include <typeinfo>
#include <utility>

namespace {

struct Answer
{
    u64 doid;
    void* face;
};

struct RecordingRequester final : PixDoidDiraMapRequester
{
    std::vector<Answer> answers;
    // Cancelled from inside its first answer when set.
    PixRequest* cancelInAnswer = nullptr;
    void onDoidInterface(u64 doid, void* face) override
    {
        answers.push_back({doid, face});
        if (PixRequest* r = std::exchange(cancelInAnswer, nullptr))
            r->cancelRequest();
    }
};

// A requester of an object's code, made in that object's domain; it counts outside itself (its
// memory goes with the domain) and faults in its answer when told to.
struct DomainRequester final : PixDoidDiraMapRequester
{
    DomainRequester(int* calls, bool faults) : calls(calls), faults(faults) {}
    void onDoidInterface(u64, void*) override
    {
        ++*calls;
        if (faults)
            FidExit();
    }
    int* calls;
    bool faults;
};

struct RecordingListener final : PixDoidDiraMapListener
{
    std::vector<std::pair<u64, PiDira*>> changes;
    void onDoidDiraChanged(u64 doid, PiDira* object) override { changes.push_back({doid, object}); }
};

struct Dummy final : PixDummyDiraProvider
{
    explicit Dummy(u64 d) : doid(d) {}
    u64 doid;
    int face = 0;
    std::vector<std::pair<StringId, int>> asked;
    u64 dummyDoid() override { return doid; }
    void* dummyInterface(const StringId& name, int index) override
    {
        asked.push_back({name, index});
        return &face;
    }
};

struct Move
{
    u64 doid;
    bool known;
    Triple position, previous;
};

struct RecordingMoves final : PixHostPositionListener
{
    std::vector<Move> moves;
    void onDiraMoved(u64 doid, bool known, const Triple& position, const Triple& previous) override
    {
        moves.push_back({doid, known, position, previous});
    }
};

class HostDiraMapTest : public HostManTest
{
};

StringId DiraName() { return InterfaceStringIdFromTypeInfo(typeid(PiDira)); }

// The world position of a local record through a global record's frame, as any receiver reads them.
Triple WorldPosition(const std::vector<u8>& global, const std::vector<u8>& local)
{
    DobStandardDasp g{}, l{};
    unsigned used = 0;
    EXPECT_EQ(DobStandardDaspDemarshal(global.data(), static_cast<u32>(global.size()), &g, &used), Ok);
    EXPECT_EQ(DobStandardDaspDemarshal(local.data(), static_cast<u32>(local.size()), &l, &used), Ok);
    DobRefFrame frame;
    frame.setDobGlobalPos(g.global.globalPos);
    const DobLocalPos& p = l.local.outAndAbout.localPos;
    return frame.toGlobal(Triple(p.localX, p.localY, p.localZ));
}

}  // namespace

TEST_F(HostDiraMapTest, InterfaceRequestWaitsForTheObjectAndHearsWhenItEnds)
{
    RecordingRequester requester;
    RecordingListener listener;
    ASSERT_TRUE(host->addListener(&listener));
    PixDoidDiraMap* map = host;
    PixRequest* request = map->interfaceOf(300, DiraName(), &requester);
    ASSERT_NE(request, nullptr);
    // The request made a record for the doid, in Limbo until its static dasp comes.
    HostManDira* d = host->findDira(300);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state(), DiraStateLimbo);
    request->startRequest();
    EXPECT_TRUE(requester.answers.empty());

    operatingClob(300);
    PiDira* object = d->object();
    ASSERT_EQ(requester.answers.size(), 1u);
    EXPECT_EQ(requester.answers[0].doid, 300u);
    EXPECT_EQ(requester.answers[0].face, object);
    EXPECT_EQ(static_cast<HostDiraMapRequest*>(request)->delivered(), 1u);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0], std::make_pair(u64{300}, object));

    // A dead static dasp ends the object: the request and the listener hear of it with none.
    host->receiveDup(MakeDup(300, HostDupDasp, StaticDasp(u"corpse", SobHost, true)));
    ASSERT_EQ(requester.answers.size(), 2u);
    EXPECT_EQ(requester.answers[1].face, nullptr);
    EXPECT_EQ(listener.changes.back(), std::make_pair(u64{300}, static_cast<PiDira*>(nullptr)));
    EXPECT_EQ(static_cast<HostDiraMapRequest*>(request)->delivered(), 2u);
    request->cancelRequest();

    // Once cancelled, the next object is not answered.
    host->receiveDup(MakeDup(300, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true)));
    run();
    run();
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(requester.answers.size(), 2u);
    host->removeListener(&listener);
}

TEST_F(HostDiraMapTest, InterfaceRequestOfAnOperatingObjectIsAnsweredWhenStarted)
{
    HostManDira* d = operatingSob(301);
    RecordingRequester self, named, missing;
    PixDoidDiraMap* map = host;
    PixRequest* r1 = map->interfaceOf(301, DiraName(), &self);
    PixRequest* r2 = map->interfaceOf(301, StringId(TestDob::Clide), -1, &named);
    PixRequest* r3 = map->interfaceOf(301, StringId(TestDob::Clide), 2, &missing);
    // Nothing before the owner starts them.
    EXPECT_TRUE(self.answers.empty());
    for (PixRequest* r : {r1, r2, r3})
        r->startRequest();
    ASSERT_EQ(self.answers.size(), 1u);
    EXPECT_EQ(self.answers[0].face, d->object());
    ASSERT_EQ(named.answers.size(), 1u);
    // TestDob answers its own name at index -1 only.
    EXPECT_EQ(named.answers[0].face, static_cast<PiDira*>(objectOf(301)));
    ASSERT_EQ(missing.answers.size(), 1u);
    EXPECT_EQ(missing.answers[0].face, nullptr);
    for (PixRequest* r : {r1, r2, r3})
        r->cancelRequest();
    // Doid 0 and a missing requester make no request.
    EXPECT_EQ(map->interfaceOf(0, DiraName(), &self), nullptr);
    EXPECT_EQ(map->interfaceOf(302, DiraName(), nullptr), nullptr);
    EXPECT_EQ(host->findDira(302), nullptr);
}

TEST_F(HostDiraMapTest, RecordWithWaitingRequestsIsClearedButNotDeleted)
{
    RecordingRequester requester;
    PixDoidDiraMap* map = host;
    PixRequest* request = map->interfaceOf(303, DiraName(), &requester);
    request->startRequest();
    {
        TestLogCapture log;
        host->maybeDeleteDira(303);
        EXPECT_TRUE(log.has(
            u"zivoz: HostMan::maybeDeleteDira( 303 ): clearing, but not deleting since doidDiraMapRequestList_ != NULL\n"));
        EXPECT_NE(host->findDira(303), nullptr);
    }
    request->cancelRequest();
    TestLogCapture log;
    host->maybeDeleteDira(303);
    EXPECT_TRUE(log.has(u"zivoz: HostMan::maybeDeleteDira( 303 ): really deleting since doidDiraMapRequestList_ == NULL\n"));
    EXPECT_EQ(host->findDira(303), nullptr);
}

TEST_F(HostDiraMapTest, RequesterMayCancelFromItsAnswerAndRequestsOutliveTheHost)
{
    RecordingRequester first, second, own;
    PixDoidDiraMap* map = host;
    PixRequest* a = map->interfaceOf(304, DiraName(), &first);
    PixRequest* b = map->interfaceOf(304, DiraName(), &second);
    PixRequest* c = map->interfaceOf(304, DiraName(), &own);
    for (PixRequest* r : {a, b, c})
        r->startRequest();
    // Told first, the first requester cancels the second request; the third cancels its own.
    first.cancelInAnswer = b;
    own.cancelInAnswer = c;
    operatingClob(304);
    EXPECT_EQ(first.answers.size(), 1u);
    EXPECT_TRUE(second.answers.empty());
    EXPECT_EQ(own.answers.size(), 1u);

    RecordingRequester fourth;
    PixRequest* d = map->interfaceOf(305, DiraName(), &fourth);
    d->startRequest();
    delete host;
    host = nullptr;
    // The host went first: the requests stay with their owners, unanswered, and free cleanly.
    a->cancelRequest();
    d->cancelRequest();
    EXPECT_EQ(fourth.answers.size(), 0u);
    EXPECT_EQ(first.answers.size(), 1u);
}

TEST_F(HostDiraMapTest, DoidMapTakesTwoListenersAndTwoDummyProviders)
{
    RecordingListener l1, l2, l3;
    EXPECT_TRUE(host->addListener(&l1));
    EXPECT_TRUE(host->addListener(&l2));
    EXPECT_FALSE(host->addListener(&l3));
    host->removeListener(&l1);
    EXPECT_TRUE(host->addListener(&l3));
    operatingSob(306);
    EXPECT_TRUE(l1.changes.empty());
    EXPECT_EQ(l2.changes.size(), 1u);
    EXPECT_EQ(l3.changes.size(), 1u);
    host->removeListener(&l2);
    host->removeListener(&l3);

    Dummy d11(11), d12(12), d13(13);
    host->addDummyDiraProvider(&d11);
    host->addDummyDiraProvider(&d12);
    host->addDummyDiraProvider(&d13);
    PixDoidDiraMap* map = host;
    EXPECT_EQ(map->interfaceOfDoid(11, DiraName(), 3), &d11.face);
    ASSERT_EQ(d11.asked.size(), 1u);
    EXPECT_EQ(d11.asked[0].second, 3);
    EXPECT_EQ(map->interfaceOfDoid(12, DiraName(), -1), &d12.face);
    // A third provider is ignored.
    EXPECT_EQ(map->interfaceOfDoid(13, DiraName(), -1), nullptr);
    EXPECT_TRUE(d13.asked.empty());
    // A doid with a record is its object's to answer.
    d11.doid = 306;
    EXPECT_EQ(map->interfaceOfDoid(306, StringId(TestDob::Clide), -1), host->findDira(306)->object());
}

TEST_F(HostDiraMapTest, PendingLocalMoveIsReportedToThePositionListeners)
{
    const Triple at(1234567.0, -2345678.0, 5432109.0);
    HostManDira* d = operatingClob(307);
    const std::vector<u8> global = GlobalDasp(at, 0, 4);
    const std::vector<u8> before = LocalDasp(0, Triple(10, 20, 30), 0), after = LocalDasp(0, Triple(11, 22, 33), 0);
    host->receiveDup(MakeDup(307, HostDupDasp, global));
    host->receiveDup(MakeDup(307, HostDupDasp, before));
    RecordingMoves moves;
    host->addPositionListener(&moves);
    // Without a pending move nothing is reported.
    host->receiveDup(MakeDup(307, HostDupDasp, before));
    EXPECT_TRUE(moves.moves.empty());

    d->slot(2)->pending = true;
    host->receiveDup(MakeDup(307, HostDupDasp, after));
    ASSERT_EQ(moves.moves.size(), 1u);
    const Move& m = moves.moves[0];
    EXPECT_EQ(m.doid, 307u);
    EXPECT_TRUE(m.known);
    const Triple expectedNew = WorldPosition(global, after), expectedOld = WorldPosition(global, before);
    EXPECT_EQ(m.position.x(), expectedNew.x());
    EXPECT_EQ(m.position.z(), expectedNew.z());
    EXPECT_EQ(m.previous.x(), expectedOld.x());
    EXPECT_EQ(m.previous.y(), expectedOld.y());
    EXPECT_FALSE(d->slot(2)->pending);

    // Carried objects have no position of their own here: reported as not known.
    d->slot(2)->pending = true;
    host->receiveDup(MakeDup(307, HostDupDasp, LocalDasp(2, Triple(0, 0, 0), 99)));
    ASSERT_EQ(moves.moves.size(), 2u);
    EXPECT_FALSE(moves.moves[1].known);

    host->removePositionListener(&moves);
    d->slot(2)->pending = true;
    host->receiveDup(MakeDup(307, HostDupDasp, before));
    EXPECT_EQ(moves.moves.size(), 2u);
}

// An object's code asks the doid map from inside its domain, for a doid the host has no record of
// yet and for an operating one; then its domain ends. What the host keeps is none of that domain's
// heap, and the requests of the ended domain are dropped: neither answered nor holding a record.
TEST_F(HostDiraMapTest, RequestsOfADomainThatEndedAreDroppedAndTheRecordsStayWhole)
{
    int calls = 0;
    PixDoidDiraMap* map = host;
    operatingSob(311);
    DomainRun object;
    object([&] {
        auto* requester = new DomainRequester(&calls, false);
        for (u64 doid : {u64{310}, u64{311}})
            map->interfaceOf(doid, DiraName(), requester)->startRequest();
    });
    EXPECT_EQ(calls, 1);
    RecordingRequester live;
    PixRequest* kept = map->interfaceOf(310, DiraName(), &live);
    kept->startRequest();
    object.end();

    HostManDira* d = operatingClob(310);
    EXPECT_EQ(d->state(), DiraStateOperating);
    PiDira* came = d->object();
    host->receiveDup(MakeDup(310, HostDupDasp, StaticDasp(u"corpse", SobHost, true)));
    ASSERT_EQ(live.answers.size(), 2u);
    EXPECT_EQ(live.answers[0].face, came);
    EXPECT_EQ(live.answers[1].face, nullptr);
    kept->cancelRequest();
    TestLogCapture log;
    host->maybeDeleteDira(311);
    host->maybeDeleteDira(310);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.has(u"zivoz: HostMan::maybeDeleteDira( 311 ): really deleting since doidDiraMapRequestList_ == NULL\n"));
    EXPECT_TRUE(log.has(u"zivoz: HostMan::maybeDeleteDira( 310 ): really deleting since doidDiraMapRequestList_ == NULL\n"));
    EXPECT_EQ(host->findDira(310), nullptr);
    EXPECT_EQ(host->findDira(311), nullptr);
}

// A requester that faults in its answer ends its own domain only: the host and the other requesters
// go on, and the ended domain hears nothing more.
TEST_F(HostDiraMapTest, ARequesterThatFaultsInItsAnswerEndsOnlyItsOwnDomain)
{
    int calls = 0;
    PixDoidDiraMap* map = host;
    DomainRun object;
    object([&] { map->interfaceOf(312, DiraName(), new DomainRequester(&calls, true))->startRequest(); });
    RecordingRequester live;
    PixRequest* kept = map->interfaceOf(312, DiraName(), &live);
    kept->startRequest();

    HostManDira* d = operatingClob(312);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FidProcessManager()->heapOf(object.id()), nullptr);
    EXPECT_EQ(d->state(), DiraStateOperating);
    ASSERT_EQ(live.answers.size(), 1u);
    EXPECT_EQ(live.answers[0].face, d->object());

    host->receiveDup(MakeDup(312, HostDupDasp, StaticDasp(u"corpse", SobHost, true)));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(live.answers.size(), 2u);
    EXPECT_EQ(live.answers[1].face, nullptr);
    kept->cancelRequest();
    TestLogCapture log;
    host->maybeDeleteDira(312);
    EXPECT_TRUE(log.has(u"zivoz: HostMan::maybeDeleteDira( 312 ): really deleting since doidDiraMapRequestList_ == NULL\n"));
}

// The request's holder and its requester in different domains: the requester's domain ending stops
// its answers while the holder may still cancel; the holder's domain ending frees the request.
TEST_F(HostDiraMapTest, RequestsHeldAcrossDomainsStopWithTheRequesterAndGoWithTheHolder)
{
    int calls = 0;
    PixDoidDiraMap* map = host;
    DomainRun requesterDomain, holderDomain;
    DomainRequester* inDomain = nullptr;
    requesterDomain([&] { inDomain = new DomainRequester(&calls, false); });
    PixRequest* heldHere = map->interfaceOf(313, DiraName(), inDomain);
    heldHere->startRequest();
    RecordingRequester live;
    holderDomain([&] { map->interfaceOf(313, DiraName(), &live)->startRequest(); });
    requesterDomain.end();
    holderDomain.end();

    operatingClob(313);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(live.answers.empty());
    heldHere->cancelRequest();
    TestLogCapture log;
    host->maybeDeleteDira(313);
    EXPECT_TRUE(log.has(u"zivoz: HostMan::maybeDeleteDira( 313 ): really deleting since doidDiraMapRequestList_ == NULL\n"));
}

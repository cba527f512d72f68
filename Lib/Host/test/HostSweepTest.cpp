// The object host's periodic sweep (ten records per pass, Limbo records deleted after 30 s, the
// automatic return of objects after their negotiated time) and its test faults (kill and hold-back
// rates on a seeded generator).
#include "HostManFixture.h"
#include "TestEditable.h"

#include "Math/Triple.h"

#include <map>

namespace {

constexpr u64 Owner = 7000001;
// Without a skill-reward service the negotiated time is this many steps.
constexpr u64 NegotiatedSteps = 946080000ull;

class HostSweepTest : public HostManTest
{
public:
    std::map<u64, u32> phases() const
    {
        std::map<u64, u32> out;
        for (HostManDira* d : host->diras())
            out[d->doid()] = d->sweepPhase();
        return out;
    }
    // An operating source of truth owned by Owner, placed, whose object can be returned.
    HostManDira* ownedSob(u64 doid, TestDob** object)
    {
        *object = static_cast<TestDob*>(world.newDira(StringId(TestDob::Clide), u"TestDob:owned"));
        (*object)->repossessFace = true;
        host->addDira(*object, doid, StringId(TestDob::Clide));
        run();
        HostManDira* d = host->findDira(doid);
        EXPECT_TRUE(d->setOwnerDoid(Owner));
        EXPECT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
        return d;
    }
    // The clock in steps of 0.1 s, so that periodic events run as they would.
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            run(std::min(0.1, seconds - t));
    }
    bool AllOperating() const
    {
        for (HostManDira* d : host->diras())
            if (d->state() != DiraStateOperating)
                return false;
        return true;
    }
};

}  // namespace

TEST_F(HostSweepTest, EachPassVisitsTenRecordsContinuingWhereTheLastStopped)
{
    for (u64 doid = 1; doid <= 25; ++doid)
        host->createDira(1000 + doid);
    // Newest first: the list order of the walk.
    std::vector<u64> order;
    for (HostManDira* d : host->diras())
        order.push_back(d->doid());
    const std::map<u64, u32> start = phases();
    auto visitedSince = [&](const std::map<u64, u32>& before) {
        std::vector<u64> out;
        for (u64 doid : order)
            if (phases().at(doid) != before.at(doid))
                out.push_back(doid);
        return out;
    };
    host->sweepThobs();
    EXPECT_EQ(visitedSince(start), std::vector<u64>(order.begin(), order.begin() + 10));
    const std::map<u64, u32> first = phases();
    host->sweepThobs();
    EXPECT_EQ(visitedSince(first), std::vector<u64>(order.begin() + 10, order.begin() + 20));
    const std::map<u64, u32> second = phases();
    host->sweepThobs();
    // The last five, then the walk starts again at the head.
    std::vector<u64> third(order.begin(), order.begin() + 5);
    third.insert(third.end(), order.begin() + 20, order.end());
    EXPECT_EQ(visitedSince(second), third);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(phases().at(order[i]) - start.at(order[i]), i < 5 ? 2u : 1u) << i;
    // A phase counts up from the doid's hash mod 100.
    for (u64 doid : order)
        EXPECT_LE(start.at(doid), 99u);
}

TEST_F(HostSweepTest, LimboRecordIsDeletedOnceMoreThanThirtySecondsOld)
{
    host->createDira(500);
    ASSERT_EQ(host->findDira(500)->state(), DiraStateLimbo);
    runFor(30.0);
    EXPECT_NE(host->findDira(500), nullptr);
    // The sweep looks every tenth visit, once a second with few records.
    runFor(1.0);
    EXPECT_EQ(host->findDira(500), nullptr);
    // Operating records stay.
    operatingSob(501);
    runFor(40.0);
    EXPECT_NE(host->findDira(501), nullptr);
}

TEST_F(HostSweepTest, AutomaticReturnAfterTheNegotiatedTime)
{
    TestDob* object = nullptr;
    HostManDira* d = ownedSob(600, &object);
    run(0.2);
    // The first visits negotiate the retrieve step, and a placed object gets its dropped step.
    const u64 negotiatedAt = world.step;
    EXPECT_EQ(d->retrieveStep(), negotiatedAt + NegotiatedSteps);
    EXPECT_EQ(d->droppedStep(), negotiatedAt);
    EXPECT_EQ(object->postponeAsked, 0u);

    // Due, but within the first 1,200 s nothing is returned.
    world.step = d->retrieveStep() + 1;
    run(1.0);
    EXPECT_EQ(object->postponeAsked, 0u);
    EXPECT_TRUE(host->autoRetrievePaused());
    run(1200.0);
    ASSERT_FALSE(host->autoRetrievePaused());

    struct Case
    {
        bool postpone;
        s64 delay;
        u64 expectedAhead;
    } cases[] = {{true, 600, 1800}, {true, 5000, 5000}, {true, -1, 3600}};
    for (const Case& c : cases) {
        object->postponeAnswer = c.postpone;
        object->postponeDelay = c.delay;
        world.step = d->retrieveStep() + 1;
        TestLogCapture log;
        const u32 asked = object->postponeAsked;
        host->sweepThobs();
        ASSERT_EQ(object->postponeAsked, asked + 1) << c.delay;
        EXPECT_EQ(d->retrieveStep(), world.step + c.expectedAhead) << c.delay;
        const std::string line = "initiating auto-retrieve of doid 600 (retrieve step " + std::to_string(world.step - 1) +
                                 ", current " + std::to_string(world.step) + ", owner 7000001)\n";
        EXPECT_TRUE(log.has(std::u16string(line.begin(), line.end()))) << c.delay;
    }
    // Not postponed: the return goes to the record, whose object has no editable face to take it
    // into the owner's possessions here, so the return is put off.
    object->postponeAnswer = false;
    world.step = d->retrieveStep() + 1;
    TestLogCapture log;
    host->sweepThobs();
    EXPECT_TRUE(log.has(u"Postponing auto-retrieve of doid 600 for owner 7000001 because setting edprop failed\n"));
}

TEST_F(HostSweepTest, CarriedAndHiddenObjectLosesItsRetrieveStepUnlessRetained)
{
    TestDob* object = nullptr;
    HostManDira* d = ownedSob(610, &object);
    run(0.2);
    ASSERT_NE(d->retrieveStep(), 0u);
    EXPECT_TRUE(d->setRetain(true));
    EXPECT_TRUE(TestDob::write(d, LocalDasp(3, Triple(0, 0, 0), Owner)));
    host->sweepThobs();
    EXPECT_NE(d->retrieveStep(), 0u);
    // Carried and hidden, the dropped step is cleared.
    EXPECT_EQ(d->droppedStep(), 0u);
    EXPECT_TRUE(d->setRetain(false));
    host->sweepThobs();
    EXPECT_EQ(d->retrieveStep(), 0u);
    // An object in use is held too.
    TestDob* other = nullptr;
    HostManDira* e = ownedSob(611, &other);
    run(0.2);
    ASSERT_NE(e->retrieveStep(), 0u);
    other->inUseAnswer = true;
    host->sweepThobs();
    EXPECT_EQ(e->retrieveStep(), 0u);
}

TEST_F(HostSweepTest, KillRatesOnASeededGenerator)
{
    // Objects not on a leave-alone list, and one of each list.
    for (u64 doid = 1; doid <= 40; ++doid)
        operatingSob(20000 + doid);
    operatingSob(301);
    host->addEvilDoid(20001);
    EXPECT_FALSE(host->addEvilDoid(20001));
    EXPECT_FALSE(host->addEvilDoid(301));
    EXPECT_FALSE(host->addEvilClide(StringId(u"VectorThreedTerrainModification")));
    run(1.0);
    struct Case
    {
        double bounce, shootdown;
        int ticks;
        // Expected kills of each kind over the ticks, and the band around them.
        double bounces, shootdowns, band;
    } cases[] = {
        {0, 0, 30, 0, 0, 0},
        {1, 0, 10, 10, 0, 0},
        {0, 1, 10, 0, 10, 0},
        {0.3, 0.2, 100, 30, 20, 12},
    };
    u32 seed = 1;
    for (const Case& c : cases) {
        host->seedRandom(seed++);
        int bounces = 0, shootdowns = 0;
        for (int i = 0; i < c.ticks; ++i) {
            std::map<u64, std::pair<bool, bool>> before;
            for (HostManDira* d : host->diras())
                before[d->doid()] = {d->evilBounced(), d->evilShotDown()};
            host->evilOptions().bounceRate = c.bounce;
            host->evilOptions().shootdownRate = c.shootdown;
            TestLogCapture log;
            host->evilTick();
            // The host's own ticks kill nothing while the objects come back.
            host->evilOptions().bounceRate = 0;
            host->evilOptions().shootdownRate = 0;
            int killed = 0;
            for (const auto& line : log.lines)
                killed += line.message.find(u"evilly killing TestDob:") != std::u16string::npos;
            EXPECT_LE(killed, 1);
            for (HostManDira* d : host->diras()) {
                const bool bounced = d->evilBounced() && !before[d->doid()].first;
                const bool shot = d->evilShotDown() && !before[d->doid()].second;
                if (bounced || shot) {
                    EXPECT_NE(d->doid(), 20001u);
                    EXPECT_NE(d->doid(), 301u);
                }
            }
            // The kind of each kill: the record's flag, or for a record killed before, the rates.
            if (killed == 1) {
                bool newBounce = false, newShot = false;
                for (HostManDira* d : host->diras()) {
                    newBounce |= d->evilBounced() && !before[d->doid()].first;
                    newShot |= d->evilShotDown() && !before[d->doid()].second;
                }
                if (newBounce)
                    ++bounces;
                else if (newShot)
                    ++shootdowns;
                else
                    (c.shootdown == 0 ? bounces : shootdowns)++;
            }
            for (int k = 0; k < 10 && !AllOperating(); ++k)
                run(3.0);
        }
        EXPECT_NEAR(bounces, c.bounces, c.band) << c.bounce << "/" << c.shootdown;
        EXPECT_NEAR(shootdowns, c.shootdowns, c.band) << c.bounce << "/" << c.shootdown;
    }
    host->evilOptions().bounceRate = 0;
    host->evilOptions().shootdownRate = 0;
}

TEST_F(HostSweepTest, HoldBackRatesOnASeededGenerator)
{
    struct Case
    {
        int type;
        double rate;
        int dups;
        // Held copies expected: a held dasp takes the next dup to release it and the one after to
        // be fixed; a held deve or danim takes one to release it.
        double held, band;
    } cases[] = {
        {HostDupDasp, 0, 90, 0, 0},      {HostDupDasp, 1, 90, 30, 0},      {HostDupDasp, 0.5, 300, 75, 15},
        {HostDupDeve, 1, 90, 45, 0},     {HostDupDanim, 1, 90, 45, 0},     {HostDupDanim, 0.5, 300, 100, 18},
    };
    u64 doid = 800;
    for (const Case& c : cases) {
        if (c.type == HostDupDeve)
            operatingSob(++doid);
        else
            operatingClob(++doid);
        TestDob* object = objectOf(doid);
        HostManEvilOptions& o = host->evilOptions();
        o.daspDelayRate = c.type == HostDupDasp ? c.rate : 0;
        o.deveDelayRate = c.type == HostDupDeve ? c.rate : 0;
        o.danimDelayRate = c.type == HostDupDanim ? c.rate : 0;
        o.daspDelayRange = o.deveDelayRange = o.danimDelayRange = 0;
        host->seedRandom(77);
        TestLogCapture log;
        const TestDobLog& got = c.type == HostDupDasp ? object->dasps : c.type == HostDupDeve ? object->deves : object->danims;
        const size_t before = got.size();
        int sent = 0;
        for (int i = 0; i < c.dups; ++i) {
            const std::vector<u8> bytes = Record(30, 5000 + i, {static_cast<u8>(i), static_cast<u8>(i >> 8)});
            host->receiveDup(MakeDup(doid, c.type, bytes, c.type == HostDupDeve ? 4242 : 0));
            ++sent;
        }
        int holds = 0;
        for (const auto& line : log.lines)
            holds += line.message.find(u"evilly delaying dup type") != std::u16string::npos;
        EXPECT_NEAR(holds, c.held, c.band) << c.type << " " << c.rate;
        // Every dup is still delivered once (the object keeps at most 32 of them).
        EXPECT_EQ(got.size(), std::min<size_t>(before + sent, TestDobLog::Max)) << c.type << " " << c.rate;
    }
    host->evilOptions() = HostManEvilOptions{};
}

// Returned, the object is put into its owner's possessions (carried and hidden) through its
// placement edprop, its custom-transfer edprops taken in before and given out after; the retrieve
// and dropped steps are cleared. An object whose placement refuses the value keeps its time.
TEST_F(HostSweepTest, AReturnedObjectGoesIntoItsOwnersPossessionsThroughItsPlacementEdprop)
{
    TestEditable editable;
    const u32 place = editable.add(u"posOrDel", EdpropTypePosOrDel);
    TestDobEditable = &editable;
    TestDob* object = nullptr;
    HostManDira* d = ownedSob(600, &object);
    ASSERT_TRUE(d->returnToInventory());
    const EdpropValue& v = editable.edprop(place).value;
    EXPECT_EQ(v.posOrDel.posMode, 3);
    EXPECT_EQ(v.posOrDel.posDelegate, Owner);
    EXPECT_EQ(editable.transfers, (std::vector<int>{EdpropUpdateDirectionBufferToMember,
                                                    EdpropUpdateDirectionMemberToBuffer}));

    // Through the sweep once its time has come (and the first 1,200 s have passed).
    editable.edprop(place).value.posOrDel.posMode = 0;
    run(0.2);
    ASSERT_NE(d->retrieveStep(), 0u);
    world.step = d->retrieveStep() + 1;
    run(1201.0);
    ASSERT_FALSE(host->autoRetrievePaused());
    host->sweepThobs();
    EXPECT_EQ(editable.edprop(place).value.posOrDel.posMode, 3);
    EXPECT_EQ(d->retrieveStep(), 0u);
    EXPECT_EQ(d->droppedStep(), 0u);

    // A placement of another type refuses the value: not returned.
    editable.edprop(place).type = EdpropTypeIntegerRange;
    EXPECT_FALSE(d->returnToInventory());
    TestDobEditable = nullptr;
}

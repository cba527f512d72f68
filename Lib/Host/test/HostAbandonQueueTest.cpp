// The riders of an abandoned source of truth: the carrier's rider table, the abandon queue that
// gives each rider its aggressive abandon check (at most five at once), the record kept until its
// abandon checkpoint is answered, and the retries of failed checkpoints with their growing delay.
#include "HostRepositoryFixture.h"

#include "Math/Triple.h"

#include <set>

namespace {

constexpr u64 Carrier = 6660001;
const Triple At(1234567.0, -2345678.0, 5432109.0);

class HostAbandonQueueTest : public HostRepositoryTest
{
public:
    HostAbandonQueueTest() { repository.hold = true; }
    // A placed source of truth with a vis class; carried (position mode 2) when a carrier is given.
    HostManDira* sob(u64 doid, u64 carrier = 0)
    {
        local.homeHere({doid});
        HostManDira* d = operatingSob(doid);
        EXPECT_TRUE(d->setVisClass(2));
        EXPECT_TRUE(TestDob::write(d, GlobalDasp(At, 0, 0)));
        EXPECT_TRUE(TestDob::write(d, LocalDasp(carrier != 0 ? 2 : 0, Triple(1, 2, 3), carrier)));
        return d;
    }
    std::vector<u64> riders(u64 first, int count)
    {
        std::vector<u64> out;
        for (int i = 0; i < count; ++i) {
            sob(first + static_cast<u64>(i), Carrier);
            out.push_back(first + static_cast<u64>(i));
        }
        return out;
    }
    size_t abandonCalls() const
    {
        size_t n = 0;
        for (const FakeServiceCall& c : repository.calls)
            n += c.command == u"sobCheckpoint" && c.query.find(u"&abandon=1") != std::u16string::npos;
        return n;
    }

};

}  // namespace

TEST_F(HostAbandonQueueTest, RiderTableFollowsTheCarrierOfEachLocalDasp)
{
    HostManDira* carrier = sob(Carrier);
    HostManDira* other = sob(Carrier + 100);
    HostManDira* rider = sob(7001, Carrier);
    sob(7002, Carrier);
    EXPECT_EQ(carrier->riders(), (std::set<u64>{7001, 7002}));
    // Moved to another carrier, then put down.
    ASSERT_TRUE(TestDob::write(rider, LocalDasp(3, Triple(0, 0, 0), Carrier + 100)));
    EXPECT_EQ(carrier->riders(), std::set<u64>{7002});
    EXPECT_EQ(other->riders(), std::set<u64>{7001});
    ASSERT_TRUE(TestDob::write(rider, LocalDasp(0, Triple(0, 0, 0), 0)));
    EXPECT_TRUE(other->riders().empty());
    // A deleted rider leaves its carrier's table.
    host->maybeDeleteDira(7002);
    EXPECT_TRUE(carrier->riders().empty());
}

TEST_F(HostAbandonQueueTest, RiderWhoseCarrierIsGoneOrNotRunningIsAbandoned)
{
    sob(Carrier);
    HostManDira* rider = sob(7001, Carrier);
    // The carrier runs here: the rider stays.
    EXPECT_FALSE(rider->abandonCheck(false));
    EXPECT_EQ(abandonCalls(), 0u);
    // The carrier in Limbo: the rider is checkpointed with the abandon flag and dropped.
    host->findDira(Carrier)->goLimbo();
    EXPECT_TRUE(rider->abandonCheck(false));
    local.settle();
    EXPECT_EQ(abandonCalls(), 1u);
    EXPECT_EQ(host->findDira(7001), nullptr);
}

TEST_F(HostAbandonQueueTest, RiderCarriedAndHiddenByAnAvatarItTakesIsAbandonedAfterFifteenSeconds)
{
    // The sweep checks every record: a rider that qualifies goes (checkpointed with the abandon
    // flag) once more than 15 s have passed since its position mode or carrier changed.
    struct Case
    {
        const char* what;
        u32 mode;
        bool carrierAvatar;
        int offered;
        bool abandoned;
    } cases[] = {
        {"hidden, offers 2", 3, true, 2, true},
        {"hidden, offers none", 3, true, 0, false},
        {"hidden, carrier no avatar", 3, false, 2, false},
        {"carried, not hidden", 2, true, 2, false},
    };
    sob(Carrier);
    auto* avatar = objectOf(Carrier);
    u64 doid = 7001;
    for (const Case& c : cases) {
        avatar->avatarObject = c.carrierAvatar;
        HostManDira* rider = sob(++doid, Carrier);
        TestDob* object = objectOf(doid);
        object->interactableFace = true;
        object->interactionsOffered = c.offered;
        PiWobAvatar* askedBy = nullptr;
        object->interactionsAskedBy = &askedBy;
        ASSERT_TRUE(TestDob::write(rider, LocalDasp(c.mode, Triple(0, 0, 0), Carrier))) << c.what;
        const std::string query = "doid=" + std::to_string(doid) + "&";
        auto calls = [&] {
            size_t n = 0;
            for (const FakeServiceCall& call : repository.calls)
                n += call.command == u"sobCheckpoint" && call.query.find(u"&abandon=1") != std::u16string::npos &&
                     call.query.find(std::u16string(query.begin(), query.end())) != std::u16string::npos;
            return n;
        };
        TestLogCapture log;
        for (int i = 0; i < 58; ++i)
            run(0.25);
        // 14.5 s: kept.
        EXPECT_NE(host->findDira(doid), nullptr) << c.what;
        EXPECT_EQ(calls(), 0u) << c.what;
        for (int i = 0; i < 4; ++i)
            run(0.25);
        local.settle();
        // 15.5 s.
        EXPECT_EQ(host->findDira(doid) == nullptr, c.abandoned) << c.what;
        EXPECT_EQ(calls(), c.abandoned ? 1u : 0u) << c.what;
        if (!c.abandoned)
            objectOf(doid)->interactionsAskedBy = nullptr;
        if (c.abandoned) {
            EXPECT_EQ(askedBy, static_cast<PiWobAvatar*>(avatar)) << c.what;
            const std::string line =
                "zivoz-" + std::to_string(doid) + ": abandoning since been carriedAndHidden to 6660001 since ";
            EXPECT_TRUE(log.hasPrefix(std::u16string(line.begin(), line.end()))) << c.what;
        }
    }
    EXPECT_NE(host->findDira(Carrier), nullptr);
}

TEST_F(HostAbandonQueueTest, AbandonedCarrierQueuesItsRidersWhoStayUntilTheirCheckpointsAreAnswered)
{
    sob(Carrier);
    const std::vector<u64> all = riders(7001, 7);
    EXPECT_EQ(host->sobAbandon(Carrier, false), 0);
    local.settle();
    EXPECT_EQ(host->findDira(Carrier), nullptr);
    // Five checks at once: five abandon checkpoints under way, their records kept.
    EXPECT_EQ(host->abandonChecksInFlight(), 5u);
    EXPECT_EQ(abandonCalls(), 5u);
    EXPECT_EQ(host->abandonQueue().size(), 7u);
    for (u64 doid : all)
        EXPECT_NE(host->findDira(doid), nullptr) << doid;
    // The answers free the places: the first five go, the last two are checked and sent.
    repository.answerHeld();
    local.settle();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(host->findDira(all[i]), nullptr) << all[i];
    EXPECT_EQ(abandonCalls(), 7u);
    EXPECT_EQ(host->abandonChecksInFlight(), 2u);
    repository.answerHeld();
    local.settle();
    for (u64 doid : all)
        EXPECT_EQ(host->findDira(doid), nullptr) << doid;
    EXPECT_EQ(host->abandonChecksInFlight(), 0u);
    EXPECT_TRUE(host->abandonQueue().empty());
}

TEST_F(HostAbandonQueueTest, FailedCheckpointsAreRetriedWithAGrowingDelay)
{
    sob(Carrier);
    riders(7001, 1);
    repository.errorText = u"repository down";
    host->sobAbandon(Carrier, false);
    local.settle();
    ASSERT_EQ(abandonCalls(), 1u);
    struct Round
    {
        double delay;
    } rounds[] = {{2}, {4}, {8}, {16}};
    size_t calls = 1;
    for (const Round& r : rounds) {
        repository.answerHeld();
        local.settle();
        // Failed: the record waits in the retry list, kept, with no check in flight.
        EXPECT_EQ(host->abandonRetryList(), std::set<u64>{7001});
        EXPECT_NE(host->findDira(7001), nullptr);
        EXPECT_EQ(host->abandonChecksInFlight(), 0u);
        EXPECT_DOUBLE_EQ(host->abandonRetryDelay(), r.delay);
        run(r.delay - 0.05);
        local.settle();
        EXPECT_EQ(abandonCalls(), calls) << r.delay;
        run(0.1);
        local.settle();
        EXPECT_EQ(abandonCalls(), ++calls) << r.delay;
        EXPECT_TRUE(host->abandonRetryList().empty());
        // The same checkpoint again: query and edprops as first sent.
        EXPECT_EQ(repository.calls.back().query, repository.calls.front().query);
        EXPECT_EQ(repository.calls.back().body, "<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>7</WV></WAVP></edprops>");
    }
    // The repository answers: the record goes.
    repository.errorText.clear();
    repository.answerHeld();
    local.settle();
    EXPECT_EQ(host->findDira(7001), nullptr);
    EXPECT_TRUE(host->abandonQueue().empty());
    EXPECT_EQ(host->abandonChecksInFlight(), 0u);
}

TEST_F(HostAbandonQueueTest, RiderThatCannotBeCheckpointedIsDroppedWithoutHoldingAPlace)
{
    sob(Carrier);
    HostManDira* rider = sob(7001, Carrier);
    ASSERT_TRUE(rider->setVisClass(0));
    host->sobAbandon(Carrier, false);
    local.settle();
    EXPECT_EQ(abandonCalls(), 0u);
    EXPECT_EQ(host->findDira(7001), nullptr);
    EXPECT_EQ(host->abandonChecksInFlight(), 0u);
    EXPECT_TRUE(host->abandonQueue().empty());
}

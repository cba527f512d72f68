// The bandwidth manager on a virtual queue: first grants, growth on request, cuts on loss, the
// knob's bounds, proportional shrinking and deletion.
#include "Perf/PixPerfKnobManager.h"
#include "Client/PoxClientBandwidthManager.h"

#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "HostApi/PixVisClient.h"
#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "WorldFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FixedKnobs final : PixPerfKnobManager
{
    u32 visBandwidth() override { return value; }
    u32 value = 20000;

    // Listeners are dropped, so a changed value is never announced: the manager notices it only
    // when it reads the knob again.
    void addPerfKnobListener(PixPerfKnobListener*) override {}
    void removePerfKnobListener(PixPerfKnobListener*) override {}
    u8 shadowsViewable() override { return 1; }
    s32 terrainResolution() override { return 2; }
    float viewScale() override { return 1.0f; }
    float uuDobRadius() override { return 700.0f; }
    s32 numLightSources() override { return 8; }
    s32 skuteSkinLodDelta() override { return 0; }
    float skuteLodDistDelta() override { return 0.0f; }
    s32 screenWidth() override { return 800; }
    s32 screenHeight() override { return 600; }
    float veilSensitivityDistance() override { return 15.0f; }
    float veilUuSensitivityDistance() override { return 200.0f; }
    float veilReadyPercentage() override { return 50.0f; }
    float veilUuReadyPercentage() override { return 93.0f; }
    u8 gammaAdjustmentActive() override { return 1; }
    float gammaValue() override { return 1.2f; }
    float dummyDiraBillboardDistScale() override { return 1.0f; }
    void reloadPerfKnobs() override {}
};

struct BandwidthFixture : ::testing::Test
{
    BandwidthFixture() : henv(NewHashingEnvironment())
    {
        manager = NewClientBandwidthManager();
        manager->setEnvironment(henv->environment());
        manager->setEventQueue(vq.queue());
        listener = manager->visClientListener();
    }
    // A test may have deleted the manager already and set the pointer to null. The manager goes
    // before the environment it was given; the queue and the clients are members, so they outlive
    // this body.
    ~BandwidthFixture() override
    {
        if (manager != nullptr)
            manager->deleteMe();
        henv->deleteMe();
    }

    // Adds the sector first and then connects it, as two separate reports. The name keeps only the
    // last digit of the sector, so 7 gives vis7 and 12 would give vis2.
    RecordingVisClient* connect(u32 sector)
    {
        clients.push_back(std::make_unique<RecordingVisClient>(u"vis" + std::u16string(1, u'0' + sector % 10)));
        listener->visClientAdded(sector, clients.back().get());
        listener->visClientConnected(sector);
        return clients.back().get();
    }

    VirtualQueue vq;
    PoxHashingEnvironment* henv;
    PoxClientBandwidthManager* manager;
    PixVisClientListener* listener;
    // Held by pointer so that a client keeps its address when the vector grows; the listener and
    // the tests keep raw pointers to it.
    std::vector<std::unique_ptr<RecordingVisClient>> clients;
};

TEST_F(BandwidthFixture, FirstClientGetsAThousandThenGrowsOnRequest)
{
    TestLogCapture log(u"Client");
    RecordingVisClient* c = connect(7);
    EXPECT_EQ(listener->visClient(7), c);
    // The first grant comes about 0.05 s after the connection: nothing yet at 0.04, exactly one
    // limit of 1000 by 0.06.
    vq.advance(0.04);
    EXPECT_TRUE(c->limits.empty());
    vq.advance(0.02);
    ASSERT_EQ(c->limits, std::vector<u32>{1000});
    EXPECT_TRUE(log.has(u"Changing bandwidth limit for vis7 from 0 to 1000\n", 4));
    EXPECT_TRUE(log.has(u"ClientBandwidthManager::visClientConnected - sector 0x00000007\n", 5));
    // Satisfied: nothing more happens.
    vq.advance(5.0);
    EXPECT_EQ(manager->aggregateLimit(), 3000u);

    // Each new wish grows the aggregate by 10 times its square root, up to 20000.
    listener->visClientBandwidthDesired(7, 4000);
    // Advancing by zero runs what is due now. No adjustment was made in the last second, so this
    // one need not wait: 3000 + 10 × √3000 (547.7, cut to 547) = 3547.
    vq.advance(0.0);
    EXPECT_EQ(manager->aggregateLimit(), 3547u);
    EXPECT_TRUE(log.has(u"Changing aggregate Vis bandwidth limit from 3000 B/s to 3547 B/s due to server request\n", 4));
    EXPECT_EQ(manager->limit(7), 3547u);
    u32 expected = 3547;
    // The wish rises by one each round so that every request is a new value, and it stays far
    // above the aggregate, which therefore limits the growth.
    for (u32 wish = 100000; expected < 20000; ++wish) {
        listener->visClientBandwidthDesired(7, wish);
        vq.advance(1.0);
        // The cast drops the fraction before the addition, which the exact comparison below
        // depends on: 3547 gains 595, not 595.6, and becomes 4142.
        const u32 grown = expected + static_cast<u32>(10.0 * std::sqrt(static_cast<double>(expected)));
        expected = grown < 20000 ? grown : 20000;
        ASSERT_EQ(manager->aggregateLimit(), expected);
        ASSERT_EQ(manager->limit(7), expected);
    }
    listener->visClientBandwidthDesired(7, 1);
    listener->visClientBandwidthDesired(7, 90000);
    vq.advance(1.0);
    EXPECT_EQ(manager->aggregateLimit(), 20000u);
}

TEST_F(BandwidthFixture, AdjustmentsAtMostOncePerSecond)
{
    connect(1);
    vq.advance(0.05);
    listener->visClientBandwidthDesired(1, 50000);
    vq.advance(0.0);
    EXPECT_EQ(manager->aggregateLimit(), 3547u);
    listener->visClientBandwidthDesired(1, 60000);
    // Half a second after the last adjustment the new wish is still held back; the other half
    // releases it, without a second request.
    vq.advance(0.5);
    EXPECT_EQ(manager->aggregateLimit(), 3547u);
    vq.advance(0.5);
    EXPECT_EQ(manager->aggregateLimit(), 3547u + 595u);
}

TEST_F(BandwidthFixture, LostPacketsHalveThePartAboveTwoThousand)
{
    TestLogCapture log(u"Client");
    connect(2);
    vq.advance(0.05);
    // Two losses reported before the queue runs make one cut: 2000 + 1000 / 2 = 2500. Two cuts
    // would have given 2250.
    listener->visClientLostPacket(2);
    listener->visClientLostPacket(2);
    vq.advance(0.0);
    EXPECT_EQ(manager->aggregateLimit(), 2500u);
    EXPECT_TRUE(log.has(u"Changing aggregate Vis bandwidth limit from 3000 B/s to 2500 B/s due to packet loss\n", 4));
    listener->visClientLostPacket(2);
    vq.advance(0.5);
    EXPECT_EQ(manager->aggregateLimit(), 2500u);
    vq.advance(0.5);
    EXPECT_EQ(manager->aggregateLimit(), 2250u);
    // Loss reported for an unknown sector is ignored.
    listener->visClientLostPacket(99);
    vq.advance(2.0);
    EXPECT_EQ(manager->aggregateLimit(), 2250u);
}

TEST_F(BandwidthFixture, KnobIsClampedAndLogged)
{
    TestLogCapture log(u"Client");
    FixedKnobs knobs;
    henv->environment()->setVariable(GetStringId(u"PerfKnobManager"), &knobs, true);
    manager->start();
    struct Case
    {
        u32 knob;
        u32 maximum;
        const char16_t* line;
    };
    // The order matters: the last case expects a change from 2000, which is the maximum the second
    // case leaves behind. The cases cover a knob above the range, one below it and one inside it.
    const Case cases[] = {
        {50000, 20000, u"Clamping illegal PerfKnob Vis bandwidth limit from 50000 B/s to 20000 B/s\n"},
        {1000, 2000, u"Clamping illegal PerfKnob Vis bandwidth limit from 1000 B/s to 2000 B/s\n"},
        {2500, 2500, u"Changing max Vis bandwidth limit from 2000 B/s to 2500 B/s to comply with PerfKnob\n"},
    };
    for (const Case& c : cases) {
        knobs.value = c.knob;
        vq.advance(3.0);
        EXPECT_EQ(manager->maxAggregateLimit(), c.maximum);
        EXPECT_TRUE(log.contains(std::u16string(c.line)));
    }
    // The 2000 maximum pulled the aggregate down with it.
    EXPECT_TRUE(log.has(
        u"Changing aggregate Vis bandwidth limit from 3000 B/s to 2000 B/s to comply with new max limit\n", 4));
    // Raising the maximum to 2500 afterwards does not raise the aggregate again; no client has
    // asked for more.
    EXPECT_EQ(manager->aggregateLimit(), 2000u);
}

TEST_F(BandwidthFixture, TwoClientsShrinkInProportionNeverBelowFiveHundred)
{
    RecordingVisClient* a = connect(1);
    RecordingVisClient* b = connect(2);
    vq.advance(0.05);
    EXPECT_EQ(manager->limit(1), 1000u);
    EXPECT_EQ(manager->limit(2), 1000u);
    listener->visClientBandwidthDesired(1, 3000);
    vq.advance(0.0);
    // 3000 − 2000 used leaves 1000 for the one that wants more, then the aggregate grows.
    EXPECT_EQ(manager->aggregateLimit(), 3547u);
    // The other client keeps its 1000, so the one that asked gets the rest: 3547 − 1000 = 2547.
    EXPECT_EQ(manager->limit(1), 2547u);
    EXPECT_EQ(manager->limit(2), 1000u);
    listener->visClientLostPacket(1);
    vq.advance(1.0);
    // 2773: spare −774 shared in proportion to 2547 and 1000.
    EXPECT_EQ(manager->aggregateLimit(), 2773u);
    // The casts cut toward zero, so each client loses slightly less than its exact share: −555.8
    // becomes −555 and gives 1992, −218.2 becomes −218 and gives 782.
    const u32 la = 2547 + static_cast<s64>(2547.0 / 3547.0 * -774.0);
    const u32 lb = 1000 + static_cast<s64>(1000.0 / 3547.0 * -774.0);
    EXPECT_EQ(manager->limit(1), la);
    EXPECT_EQ(manager->limit(2), lb);
    EXPECT_EQ(a->limits.back(), la);
    EXPECT_EQ(b->limits.back(), lb);
    // The part above 2000 is halved each time, fractions dropped: 773, 386, 193, 96, 48, 24, 12.
    for (int i = 0; i < 6; ++i) {
        listener->visClientLostPacket(1);
        vq.advance(1.0);
    }
    EXPECT_EQ(manager->aggregateLimit(), 2012u);
    EXPECT_GE(manager->limit(1), 500u);
    EXPECT_GE(manager->limit(2), 500u);
    // The slack of 2 allows for that rounding, under one byte per client. The first cut already
    // shows it: 1992 + 782 = 2774 against an aggregate of 2773.
    EXPECT_LE(manager->limit(1) + manager->limit(2), 2012u + 2u);
}

TEST_F(BandwidthFixture, ClientsAllAtZeroWithNoSpareGetTheMinimum)
{
    // 3000 → 2500 → 2250, then five clients that want 2500 between them.
    listener->visClientAdded(50, nullptr);
    // This sector was added with a null client and never connected, yet its losses count; being
    // known to the manager is enough.
    listener->visClientLostPacket(50);
    vq.advance(0.0);
    listener->visClientLostPacket(50);
    vq.advance(1.0);
    ASSERT_EQ(manager->aggregateLimit(), 2250u);
    // Removed before the others arrive, so that only the five share the aggregate.
    listener->visClientRemoved(50);
    std::vector<RecordingVisClient*> five;
    for (u32 s = 1; s <= 5; ++s)
        five.push_back(connect(s));
    vq.advance(0.05);
    // With all limits still 0 there is nothing to share in proportion to, so each client gets 500,
    // even though 5 × 500 = 2500 exceeds the aggregate of 2250. Comparing the whole list also
    // shows that each was told just once.
    for (RecordingVisClient* c : five)
        EXPECT_EQ(c->limits, std::vector<u32>{500});
}

TEST_F(BandwidthFixture, DisconnectAndRemoveGiveTheBandwidthBack)
{
    TestLogCapture log(u"Client");
    RecordingVisClient* a = connect(1);
    connect(2);
    vq.advance(0.05);
    // The limit drops to 0 inside this call; the checks that follow run before the queue moves on.
    listener->visClientDisconnected(1);
    EXPECT_TRUE(log.has(u"Changing bandwidth limit for vis1 from 1000 to 0 due to disconnection\n", 4));
    EXPECT_EQ(a->limits.back(), 0u);
    listener->visClientRemoved(2);
    EXPECT_EQ(listener->visClient(2), nullptr);
    EXPECT_EQ(manager->limit(2), 0u);
    // Sector 1 is still added but no longer connected, so a later redistribution must not grant it
    // anything.
    vq.advance(0.05);
    EXPECT_EQ(manager->limit(1), 0u);
}

TEST_F(BandwidthFixture, DeletingRemovesThePendingEvents)
{
    FixedKnobs knobs;
    henv->environment()->setVariable(GetStringId(u"PerfKnobManager"), &knobs, true);
    manager->start();
    connect(1);
    listener->visClientLostPacket(1);
    // Redistribution, adjustment and knob check are pending.
    manager->deleteMe();
    // Keeps the fixture's destructor from deleting the manager a second time.
    manager = nullptr;
    EXPECT_TRUE(vq.queue()->isEmpty());
    // Runs well past the times at which the events were due; one left behind would call into the
    // deleted manager.
    vq.advance(5.0);
}

}  // namespace

// The health helper on a virtual step counter: snapping notices and their quiet time, repair
// buckets, slow web-application requests, avatar-input echo timing and the filled reply.
#include "Client/ClientHealthHelper.h"

#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;
constexpr u64 kPilot = 5005;

struct Steps final : PixClientStepSource
{
    u64 currentStep() override { return now; }
    u64 now = 0;
};

struct Sender final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64, int) override
    {
        names.push_back(handle != nullptr && handle->shortName.chars() != nullptr ? handle->shortName.chars() : u"");
        targets.push_back(target);
    }
    std::vector<Text> names;
    std::vector<u64> targets;
};

struct Tunnel final : PixClientTunnelStats
{
    u32 currentRttMs() override { return 120; }
    u32 minimumRttMs() override { return 80; }
    u32 rttVarianceMs() override { return 15; }
    double lossRate() override { return 1.256; }
    std::u16string localAddress() override { return u"192.168.1.20"; }
};

struct Stack final : PixClientStackCounter
{
    explicit Stack(ClientStackCounts c) : counts(c) {}
    ClientStackCounts stackCounts() override { return counts; }
    ClientStackCounts counts;
};

struct Downloads final : PixClientDownloadStatus
{
    u32 downloadQueue() override { return 4; }
    u64 downloadedBytes() override { return 5000000000ull; }
};

struct Host final : PixClientHostStats
{
    u32 dynamicObjectCount() override { return 17; }
};

struct Transition final : PixClientTransitionState
{
    bool inTransition() override { return transition; }
    bool loading() override { return load; }
    bool transition = false, load = false;
};

struct HelperFixture : ::testing::Test
{
    HelperFixture()
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        hashing->environment()->setStringVariable(GetStringId(u"webAppDomain"), GetStringId(u"webapps.zamta.test"));
        helper = NewClientHealthHelper();
        helper->setEnvironment(hashing->environment());
        helper->setStepSource(&steps);
        helper->setSysMesgSender(&sender);
        helper->setRunMode(RunModeOperating);
        helper->setPilotDoid(kPilot);
    }
    ~HelperFixture() override
    {
        helper->deleteMe();
        hashing->deleteMe();
    }
    void correct(u64 doid, double metres, u64 step)
    {
        ClientRepairRecord r;
        r.doid = doid;
        r.after[0] = metres;
        r.step = step;
        helper->repairReported(r);
    }
    ClientInputRecord input(u64 step, u32 sent, u32 onTime = 0)
    {
        ClientInputRecord r;
        r.doid = kPilot;
        r.step = step;
        r.sent = sent;
        r.onTime = onTime;
        return r;
    }

    Steps steps;
    Sender sender;
    PoxHashingEnvironment* hashing = nullptr;
    PoxClientHealthHelper* helper = nullptr;
};

TEST_F(HelperFixture, ThirtyOneCorrectionsGiveOneNoticeThenQuiet)
{
    TestLogCapture log(u"ClientHealth");
    // 31 corrections of 2 m within 20 s (one every 18 steps from step 3000).
    u64 step = 3000;
    for (int i = 0; i < 30; ++i, step += 18)
        correct(kPilot, 2.0, step);
    EXPECT_EQ(helper->noticesGiven(), 0u);
    correct(kPilot, 2.0, step);
    EXPECT_EQ(helper->noticesGiven(), 1u);
    ASSERT_EQ(sender.names, std::vector<Text>{u"ClientHealthHelperApology"});
    EXPECT_EQ(sender.targets, std::vector<u64>{kPilot});
    EXPECT_TRUE(log.has(u"TOO MANY DASP REPAIRS! (user notice delivered 1 time(s))", 3));
    // Another burst within the quiet 5400 steps gives none; after it, one more.
    const u64 quietEnd = step + 5400;
    for (int i = 0; i < 40; ++i)
        correct(kPilot, 2.0, step + 100 + static_cast<u64>(i) * 10);
    EXPECT_EQ(helper->noticesGiven(), 1u);
    for (int i = 0; i < 31; ++i)
        correct(kPilot, 2.0, quietEnd + static_cast<u64>(i) * 10);
    EXPECT_EQ(helper->noticesGiven(), 2u);
    // Spread over more than 20 seconds, corrections never add up.
    helper->setPilotDoid(kPilot);
    for (int i = 0; i < 100; ++i)
        correct(kPilot, 2.0, 100000 + static_cast<u64>(i) * 30);
    EXPECT_EQ(helper->noticesGiven(), 0u);
}

TEST_F(HelperFixture, RepairBucketsAndSignificance)
{
    const struct
    {
        double metres;
        int bucket;
    } cases[] = {{0.0, RepairZero}, {0.4, RepairXSmall}, {0.5, RepairSmall}, {2.9, RepairSmall},
                 {3.0, RepairMedium}, {10.0, RepairLarge}, {50.0, RepairXLarge}};
    for (const auto& c : cases) {
        helper->setPilotDoid(kPilot);
        correct(kPilot, c.metres, 300);
        EXPECT_EQ(helper->pilotRepairs().buckets[c.bucket], 1u) << c.metres;
    }
    // 0.5 m (squared 0.25): Small, significant, not in the ring.
    helper->setPilotDoid(kPilot);
    for (int i = 0; i < 40; ++i)
        correct(kPilot, 0.5, 300 + static_cast<u64>(i));
    EXPECT_EQ(helper->pilotRepairs().buckets[RepairSmall], 40u);
    EXPECT_EQ(helper->pilotRepairs().significant, 40u);
    EXPECT_EQ(helper->noticesGiven(), 0u);
    // Other objects count as significant only beyond 1 m squared; no significance data: Unknown.
    correct(77, 0.5, 1);
    correct(77, 1.5, 1);
    ClientRepairRecord unknown;
    unknown.doid = 77;
    unknown.hasSignificance = false;
    helper->repairReported(unknown);
    EXPECT_EQ(helper->otherRepairs().significant, 1u);
    EXPECT_EQ(helper->otherRepairs().buckets[RepairUnknown], 1u);
}

TEST_F(HelperFixture, SlowWebAppRequestsOnlyToTheConfiguredDomain)
{
    TestLogCapture log(u"ClientHealth");
    helper->webAppRequestCompleted(6.0, u"http://other.example.test/page");
    EXPECT_EQ(helper->slowWebAppRequests(), 0u);
    helper->webAppRequestCompleted(6.0, u"http://webapps.zamta.test/page");
    EXPECT_EQ(helper->slowWebAppRequests(), 1u);
    helper->webAppRequestCompleted(4.0, u"http://webapps.zamta.test/page");
    EXPECT_EQ(helper->slowWebAppRequests(), 1u);
    EXPECT_TRUE(log.has(u"ClientHealthHelper: notified webapps request complete, time = 6.000, url = http://other.example.test/page\n", 4));

    // Without a configured domain nothing is slow.
    hashing->environment()->setStringVariable(GetStringId(u"webAppDomain"), GetStringId(u""));
    helper->setRunMode(RunModeFrozen);
    helper->setRunMode(RunModeOperating);
    helper->webAppRequestCompleted(60.0, u"http://webapps.zamta.test/page");
    EXPECT_EQ(helper->slowWebAppRequests(), 0u);
}

TEST_F(HelperFixture, UnechoedInputCountsOnlyThirtyStepsLater)
{
    helper->inputRecordSent(input(100, 2));
    steps.now = 129;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 0u);
    steps.now = 130;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 2u);
    EXPECT_EQ(helper->inputReceivedOnTime(), 0u);
}

TEST_F(HelperFixture, EchoMatchesPendingAndHeldBackEchoMatchesLaterSend)
{
    helper->inputRecordSent(input(200, 1));
    helper->inputEchoReceived(input(200, 0, 1));
    EXPECT_EQ(helper->inputSent(), 1u);
    EXPECT_EQ(helper->inputReceivedOnTime(), 1u);
    // An echo before its send is held back and matched by the send.
    helper->inputEchoReceived(input(210, 0, 3));
    EXPECT_EQ(helper->inputReceivedOnTime(), 1u);
    helper->inputRecordSent(input(210, 3));
    EXPECT_EQ(helper->inputSent(), 4u);
    EXPECT_EQ(helper->inputReceivedOnTime(), 4u);
    steps.now = 1000;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 4u); // nothing left pending
}

TEST_F(HelperFixture, FreezesClockChangesAndReplyTags)
{
    Tunnel tunnel;
    ClientStackCounts a, b;
    a.bytesIn = 100, a.bytesOut = 50, a.udpIn = 3, a.tcpIn = 4, a.udpOut = 5, a.tcpOut = 6;
    b.bytesIn = 1, b.bytesOut = 2, b.udpIn = 1, b.tcpIn = 1, b.udpOut = 1, b.tcpOut = 1;
    Stack tunnelStack(a), routerStack(b);
    Downloads downloads;
    Host host;
    Transition transition;
    helper->setTunnelStats(&tunnel);
    helper->setStackCounters(&tunnelStack, &routerStack);
    helper->setDownloadStatus(&downloads);
    helper->setHostStats(&host);
    helper->setTransitionState(&transition);
    ClientCpuSpeedFigures cpu;
    cpu.jumps = 2, cpu.minimum = 800, cpu.maximum = 2400, cpu.delta = 1600;
    helper->setCpuSpeedFigures(cpu);

    helper->eventFreeze();
    transition.load = true;
    helper->eventFreeze();
    helper->clockChanged(0.05);
    helper->clockChanged(-0.25);
    helper->pilotPresent(false, 10.0);
    helper->pilotPresent(true, 12.5);
    helper->avManRequestSlow();
    helper->objectStartupSlow();
    helper->pilotFidExit();
    correct(kPilot, 2.0, 30);
    correct(9, 2.0, 30);
    helper->inputRecordSent(input(1, 1));
    helper->inputEchoReceived(input(1, 0, 1));

    PoXmlElement* sample = NewXmlElement_(__FILE__, __LINE__);
    auto add = [](PoXmlElement* parent, const StringId& tag) {
        PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
        c->setTag(tag);
        parent->appendChild(c);
        return c;
    };
    PoXmlElement* net = add(sample, ClientHealthComponentNetworkTag);
    for (const StringId* t : {&ClientHealthDataCurrentRttTag, &ClientHealthDataMinimumRttTag, &ClientHealthDataRttVarianceTag,
                              &ClientHealthDataLossRateTag, &ClientHealthDataLocalIPAddressTag,
                              &ClientHealthDataBandwidthUsedInTag, &ClientHealthDataBandwidthUsedOutTag,
                              &ClientHealthDataNetworkUdpInTag, &ClientHealthDataNetworkTcpOutTag,
                              &ClientHealthDataDownloadQueueTag, &ClientHealthDataDownloadedBytesTag,
                              &ClientHealthDataUiSentTag, &ClientHealthDataUiReceivedOnTimeTag})
        add(net, *t);
    PoXmlElement* phys = add(sample, ClientHealthComponentPhysicsTag);
    add(phys, ClientHealthDataRovivCountTag);
    PoXmlElement* repairs = add(phys, ClientHealthDataRovivRepairsTag);
    PoXmlElement* pilot = add(repairs, ClientHealthDataPilotTag);
    add(pilot, ClientHealthDataSmallTag);
    add(pilot, ClientHealthDataSignificantTag);
    PoXmlElement* other = add(repairs, ClientHealthDataOtherTag);
    add(other, ClientHealthDataSmallTag);
    PoXmlElement* misc = add(sample, ClientHealthComponentMiscTag);
    for (const StringId* t : {&ClientHealthDataSlowObjectStartupsTag, &ClientHealthDataSlowAvmanRequestsTag,
                              &ClientHealthDataPilotFidExitsTag, &ClientHealthDataTimeWithoutPilotTag,
                              &ClientHealthDataEventFreezesTag, &ClientHealthDataClockChangesTag,
                              &ClientHealthDataNetClockDivergenceTag, &ClientHealthDataCpuSpeedJumpsTag,
                              &ClientHealthDataMaxCpuSpeedTag})
        add(misc, *t);

    helper->healthXmlProvider()->fillSample(sample);
    auto values = [](const PoXmlElement* parent) {
        std::map<Text, Text> out;
        for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling())
            if (c->value() != nullptr && c->value()->stringValue() != nullptr)
                out[c->tag()] = c->value()->stringValue();
        return out;
    };
    EXPECT_EQ(values(net), (std::map<Text, Text>{{u"rc", u"120"}, {u"rm", u"80"}, {u"rv", u"15"}, {u"l", u"1.26"},
                                                 {u"li", u"192.168.1.20"}, {u"bi", u"101"}, {u"bo", u"52"},
                                                 {u"di", u"4"}, {u"to", u"7"}, {u"q", u"4"},
                                                 {u"z", u"5000000000"}, {u"us", u"1"}, {u"uo", u"1"}}))
        << "tags as defined by the channel's tag table";
    EXPECT_EQ(values(phys)[ClientHealthDataRovivCountTag.chars()], u"17");
    EXPECT_EQ(values(pilot)[ClientHealthDataSmallTag.chars()], u"1");
    EXPECT_EQ(values(pilot)[ClientHealthDataSignificantTag.chars()], u"1");
    EXPECT_EQ(values(other)[ClientHealthDataSmallTag.chars()], u"1");
    const std::map<Text, Text> m = values(misc);
    EXPECT_EQ(m.at(ClientHealthDataSlowObjectStartupsTag.chars()), u"1");
    EXPECT_EQ(m.at(ClientHealthDataSlowAvmanRequestsTag.chars()), u"1");
    EXPECT_EQ(m.at(ClientHealthDataPilotFidExitsTag.chars()), u"1");
    EXPECT_EQ(m.at(ClientHealthDataTimeWithoutPilotTag.chars()), u"2.500");
    EXPECT_EQ(m.at(ClientHealthDataEventFreezesTag.chars()), u"1");
    EXPECT_EQ(m.at(ClientHealthDataClockChangesTag.chars()), u"1");
    EXPECT_EQ(m.at(ClientHealthDataNetClockDivergenceTag.chars()), u"300");
    EXPECT_EQ(m.at(ClientHealthDataCpuSpeedJumpsTag.chars()), u"2");
    EXPECT_EQ(m.at(ClientHealthDataMaxCpuSpeedTag.chars()), u"2400");
    sample->deleteMe();
}

} // namespace

// The health helper on a virtual step counter: snapping notices and their quiet time, repair
// buckets, slow web-application requests, avatar-input echo timing and the filled reply.
#include "Client/ClientHealthHelper.h"

#include "Client/ClientHealthInfoGatherer.h"
#include "ClientHealth/ClientHealthTags.h"
#include "World/PixSuiTunnelStatsListener.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/PoxInetStatsHelper.h"
#include "Perf/PerfKnobManager.h"
#include "Prof/Prof.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "World/PixWorld.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;
// The fixtures hand this id to the helper as the pilot's. Repair records that carry another id,
// such as 77 or 9 below, are expected in the figures for other objects.
constexpr u64 kPilot = 5005;

// The test moves time by assigning now, and nothing else advances it. That lets an expectation sit
// on an exact step, such as 129 against 130.
struct Steps final : PixClientStepSource
{
    u64 currentStep() override { return now; }
    u64 now = 0;
};

// Keeps the data-driven messages and drops the two numeric kinds. names and targets grow together,
// so entry i of one belongs to entry i of the other.
struct Sender final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64, int) override
    {
        // A null handle, or one without a name, is stored as empty text. Building a u16string from
        // a null pointer would be undefined, and skipping the entry would put names out of step
        // with targets.
        names.push_back(handle != nullptr && handle->shortName.chars() != nullptr ? handle->shortName.chars() : u"");
        targets.push_back(target);
    }
    std::vector<Text> names;
    std::vector<u64> targets;
};

// Fixed figures for the network part of the reply. The loss rate has three decimals so that the
// expected text 1.26 shows the rounding to two.
struct Tunnel final : PixClientTunnelStats
{
    u32 currentRttMs() override { return 120; }
    u32 minimumRttMs() override { return 80; }
    u32 rttVarianceMs() override { return 15; }
    double lossRate() override { return 1.256; }
    std::u16string localAddress() override { return u"192.168.1.20"; }
};

// One type serves for both the tunnel's and the router's stack. The counts are taken by value, so
// changing the test's own variables after construction has no effect on the reply.
struct Stack final : PixClientStackCounter
{
    explicit Stack(ClientStackCounts c) : counts(c) {}
    ClientStackCounts stackCounts() override { return counts; }
    ClientStackCounts counts;
};

// 5,000,000,000 bytes is more than a 32-bit counter can hold (4,294,967,295), so a narrowing
// anywhere on the way to the reply would change the expected text.
struct Downloads final : PixClientDownloadStatus
{
    u32 downloadQueue() override { return 4; }
    u64 downloadedBytes() override { return 5000000000ull; }
};

struct Host final : PixClientHostStats
{
    u32 dynamicObjectCount() override { return 17; }
};

// Both flags start false. The freeze test raises load between two freezes to show that the second
// is left out of the count.
struct Transition final : PixClientTransitionState
{
    bool inTransition() override { return transition; }
    bool loading() override { return load; }
    bool transition = false, load = false;
};

// Gives the helper its sources directly through setters, unlike the wiring fixture further down,
// which places them in the environment. The web domain is set before the helper goes to Operating,
// and setPilotDoid comes last, so each test starts with cleared counters.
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
    // The helper goes first because it was given the environment that hashing owns. The
    // destructor's body runs before the members are destroyed, so steps and sender still exist
    // while the helper is being deleted.
    ~HelperFixture() override
    {
        helper->deleteMe();
        hashing->deleteMe();
    }
    // Only the first component of after is set. The other fields keep the record's defaults, so
    // the repair's length comes out as metres, as the bucket test confirms with 0.0 landing in
    // RepairZero.
    void correct(u64 doid, double metres, u64 step)
    {
        ClientRepairRecord r;
        r.doid = doid;
        r.after[0] = metres;
        r.step = step;
        helper->repairReported(r);
    }
    // The same record type describes a send and an echo. A send fills sent and leaves onTime at 0,
    // while an echo is written as input(step, 0, n). The step is what pairs the two.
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

// The notice needs 31 large repairs of the pilot inside the window. The 30 in the loop run from
// step 3000 to 3522, and the 31st comes at 3540, which is 540 steps after the first and still
// counts.
TEST_F(HelperFixture, ThirtyOneCorrectionsGiveOneNoticeThenQuiet)
{
    TestLogCapture log(u"ClientHealth");
    // 31 corrections of 2 m within 20 s (one every 18 steps from step 3000).
    u64 step = 3000;
    // The loop advances step itself, so on leaving it step is 3000 + 30 * 18 = 3540. The deciding
    // repair uses that value, and quietEnd is derived from it as 8940.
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
    // These 40 repairs lie between steps 3640 and 4030, dense enough for a notice on their own.
    // They give none because they fall before step 8940.
    for (int i = 0; i < 40; ++i)
        correct(kPilot, 2.0, step + 100 + static_cast<u64>(i) * 10);
    EXPECT_EQ(helper->noticesGiven(), 1u);
    // Starting exactly at quietEnd, 31 repairs at steps 8940 to 9240 are enough for the second
    // notice, so the last step of the quiet time is not itself quiet.
    for (int i = 0; i < 31; ++i)
        correct(kPilot, 2.0, quietEnd + static_cast<u64>(i) * 10);
    EXPECT_EQ(helper->noticesGiven(), 2u);
    // Spread over more than 20 seconds, corrections never add up.
    helper->setPilotDoid(kPilot);
    // At one repair every 30 steps, a window of 540 steps holds at most 540 / 30 + 1 = 19 of them,
    // short of 31 however long the series goes on. The expected count is 0 and not 2 because
    // setPilotDoid clears the counters even when the id stays the same.
    for (int i = 0; i < 100; ++i)
        correct(kPilot, 2.0, 100000 + static_cast<u64>(i) * 30);
    EXPECT_EQ(helper->noticesGiven(), 0u);
}

// The cases sit on the bucket edges: 0.5, 3, 10 and 50 m each belong to the larger bucket, while
// 0.4 and 2.9 stay in the smaller one.
TEST_F(HelperFixture, RepairBucketsAndSignificance)
{
    const struct
    {
        double metres;
        int bucket;
    } cases[] = {{0.0, RepairZero}, {0.4, RepairXSmall}, {0.5, RepairSmall}, {2.9, RepairSmall},
                 {3.0, RepairMedium}, {10.0, RepairLarge}, {50.0, RepairXLarge}};
    for (const auto& c : cases) {
        // Clearing before each case makes the expected 1 belong to that case alone. Without it,
        // 0.5 and 2.9 would add up to 2 in RepairSmall.
        helper->setPilotDoid(kPilot);
        correct(kPilot, c.metres, 300);
        EXPECT_EQ(helper->pilotRepairs().buckets[c.bucket], 1u) << c.metres;
    }
    // 0.5 m (squared 0.25): Small, significant, not in the ring.
    helper->setPilotDoid(kPilot);
    // Forty repairs in 40 steps would be more than enough for a notice at 2 m. At 0.5 m they are
    // counted as significant but do not lead to one.
    for (int i = 0; i < 40; ++i)
        correct(kPilot, 0.5, 300 + static_cast<u64>(i));
    EXPECT_EQ(helper->pilotRepairs().buckets[RepairSmall], 40u);
    EXPECT_EQ(helper->pilotRepairs().significant, 40u);
    EXPECT_EQ(helper->noticesGiven(), 0u);
    // Other objects count as significant only beyond 1 m squared; no significance data: Unknown.
    correct(77, 0.5, 1);
    // 1.5 m squared is 2.25 and passes the limit for other objects, whereas 0.5 m squared is 0.25
    // and does not. The same 0.5 m was significant for the pilot, so the two limits must stay
    // separate.
    correct(77, 1.5, 1);
    ClientRepairRecord unknown;
    unknown.doid = 77;
    unknown.hasSignificance = false;
    // The record without significance data adds to RepairUnknown and leaves significant at 1, the
    // one repair of 1.5 m.
    helper->repairReported(unknown);
    EXPECT_EQ(helper->otherRepairs().significant, 1u);
    EXPECT_EQ(helper->otherRepairs().buckets[RepairUnknown], 1u);
}

// A request counts as slow when two conditions hold: its address is in the configured domain and
// it took long enough. 6 s passes and 4 s does not. The log line is written for the foreign
// address too, so logging does not depend on the domain check.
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
    // The test takes the helper through Frozen and back to Operating after changing the domain, so
    // that it starts with the new value. The restart also clears the count, which is why 0 is
    // expected after the earlier 1.
    helper->setRunMode(RunModeFrozen);
    helper->setRunMode(RunModeOperating);
    helper->webAppRequestCompleted(60.0, u"http://webapps.zamta.test/page");
    EXPECT_EQ(helper->slowWebAppRequests(), 0u);
}

// A send stays out of both totals until its fate is known. Sent at step 100, it is 29 steps old at
// 129 and still waiting. At 130 it is 30 steps old, and its 2 are added to the sent total with
// nothing on time.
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

// An echo settles its send at once, with no call to step(), so both totals change together.
// Records may arrive in either order: the echo for step 210 adds nothing until its send comes, and
// then both totals go from 1 to 4.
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
    // Step 1000 is far more than 30 steps past both sends. A record left pending after its echo
    // would be counted a second time here and raise the total above 4.
    steps.now = 1000;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 4u); // nothing left pending
}

// Feeds every source and event once, then asks for a reply and compares the texts. The two stacks
// are expected as sums: bytes in 100 + 1 = 101, bytes out 50 + 2 = 52, UDP in 3 + 1 = 4 and TCP
// out 6 + 1 = 7.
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

    // This freeze comes while no transition or loading is on and is counted. The next one comes
    // with load set and is not, so the reply says 1.
    helper->eventFreeze();
    transition.load = true;
    helper->eventFreeze();
    // The small change of 0.05 s is not counted as a clock change, but it still adds to the
    // divergence. Sizes are added without their sign: 50 ms + 250 ms = 300 ms, with one counted
    // change.
    helper->clockChanged(0.05);
    helper->clockChanged(-0.25);
    // The times are passed in by the caller here, so the absence is 12.5 - 10.0 = 2.5 s and is
    // written with three decimals as 2.500.
    helper->pilotPresent(false, 10.0);
    helper->pilotPresent(true, 12.5);
    helper->avManRequestSlow();
    helper->objectStartupSlow();
    helper->pilotFidExit();
    // At 2 m both repairs fall in the Small bucket. The pilot's also shows under the significant
    // tag, and the one for object 9 must appear under the other element only.
    correct(kPilot, 2.0, 30);
    correct(9, 2.0, 30);
    helper->inputRecordSent(input(1, 1));
    helper->inputEchoReceived(input(1, 0, 1));

    // The sample starts as a tree of empty elements that name the wanted fields, and the helper
    // writes values into those it finds.
    PoXmlElement* sample = NewXmlElement_(__FILE__, __LINE__);
    // Returns the new child so that deeper levels can be hung below it, as repairs and pilot are.
    // The parent owns what is appended, so deleting the sample at the end frees the whole tree.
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
    // Elements without a value are left out of the map. A field the helper did not answer then
    // shows up as a missing key in the comparison, not as empty text.
    auto values = [](const PoXmlElement* parent) {
        std::map<Text, Text> out;
        for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling())
            if (c->value() != nullptr && c->value()->stringValue() != nullptr)
                out[c->tag()] = c->value()->stringValue();
        return out;
    };
    // Comparing the whole map also catches a requested field that was left unfilled, which checks
    // on single tags would miss.
    EXPECT_EQ(values(net), (std::map<Text, Text>{{u"rc", u"120"}, {u"rm", u"80"}, {u"rv", u"15"}, {u"l", u"1.26"},
                                                 {u"li", u"192.168.1.20"}, {u"bi", u"101"}, {u"bo", u"52"},
                                                 {u"di", u"4"}, {u"to", u"7"}, {u"q", u"4"},
                                                 {u"z", u"5000000000"}, {u"us", u"1"}, {u"uo", u"1"}}))
        << "tags as defined by the channel's tag table";
    EXPECT_EQ(values(phys)[ClientHealthDataRovivCountTag.chars()], u"17");
    EXPECT_EQ(values(pilot)[ClientHealthDataSmallTag.chars()], u"1");
    EXPECT_EQ(values(pilot)[ClientHealthDataSignificantTag.chars()], u"1");
    EXPECT_EQ(values(other)[ClientHealthDataSmallTag.chars()], u"1");
    // The map is const, so its entries are read with at(), which throws on a missing tag. The
    // lookups with [] above work on temporary maps, and there a missing tag gives empty text and a
    // failed comparison.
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

// --- Start-up wiring: the sources found in the environment and what the helper publishes ---

namespace fs = std::filesystem;

// The tests write currentStepNumber directly. The position is ignored, so every place is at the
// same step.
struct StepClock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// sleep() moves the time forward and returns at once, so no real time passes and durations come
// out exact.
struct ManualClock final : PiTimeClock
{
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 0.0;
};

// Stands in for the directory that tells its users which avatar is the locatar. It keeps plain
// pointers and owns neither users nor avatar.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser* user) override
    {
        users.push_back(user);
        // A new user is told the present state straight away. This is how a helper started without
        // a locatar learns that the pilot is away, with no change having taken place.
        user->onLocatarChanged(current, current == nullptr);
    }
    void removeLocatarUser(PixWobLocatarUser* user) override
    {
        users.erase(std::remove(users.begin(), users.end(), user), users.end());
    }
    PiWobAvatar* locatar() override { return current; }
    u64 pilotDoid() override { return current != nullptr ? kPilot : 0; }
    // current is set before anyone is told, so a user that asks locatar() or pilotDoid() from its
    // callback gets the new answer. The loop runs over users itself, so a callback must not add or
    // remove a user.
    void change(PiWobAvatar* locatar)
    {
        current = locatar;
        for (PixWobLocatarUser* u : users)
            u->onLocatarChanged(current, current == nullptr);
    }
    PiWobAvatar* current = nullptr;
    std::vector<PixWobLocatarUser*> users;
};

// Keeps the registered providers in order so that fill() can ask each of them. Removing one that
// is not in the list changes nothing.
struct Monitor final : PixClientHealthMonitor
{
    void addUser(PixClientHealthMonitorUser*) override {}
    void removeUser(PixClientHealthMonitorUser*) override {}
    void addXmlProvider(PixClientHealthXmlProvider* p) override { providers.push_back(p); }
    void removeXmlProvider(PixClientHealthXmlProvider* p) override
    {
        providers.erase(std::remove(providers.begin(), providers.end(), p), providers.end());
    }
    int queryClientHealth(const WChar*, PoXmlElement*) override { return 1; }
    std::vector<PixClientHealthXmlProvider*> providers;
};

// The queue length of 3 and the 123456 bytes are expected in the reply. The number of active
// downloads differs from both, so a mix-up of the calls would show.
struct DownloadStatus final : PixTfsDownloadStatus
{
    int activeDownloads() override { return 1; }
    u64 bytesDownloaded() override { return 123456; }
    int queueLength() override { return 3; }
};

struct Totals final : PiInetStats
{
    double tcpInRate() override { return 0; }
    double udpInRate() override { return 0; }
    double tcpOutRate() override { return 0; }
    double udpOutRate() override { return 0; }
    u64 tcpInTotal() override { return tcpIn; }
    u64 udpInTotal() override { return udpIn; }
    u64 tcpOutTotal() override { return tcpOut; }
    u64 udpOutTotal() override { return udpOut; }
    u64 tcpIn = 0, udpIn = 0, tcpOut = 0, udpOut = 0;
};

// Opens no sockets and serves for its address and totals alone. stats() points into the object
// itself, so the pointer is good only as long as the stack lives.
struct CountingStack final : PiInetStack
{
    Name hostName() override { return Name(); }
    u32 hostInetAddr() override { return address; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override {}
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return &totals; }
    u32 address = 0;
    Totals totals;
};

// Places the sources in an environment and leaves the helper to find them when it starts. The
// constructor stops short of setRunMode on the helper, so each test can still set clocks, locatar
// or variables that the start depends on.
struct HelperWiringFixture : ::testing::Test
{
    HelperWiringFixture()
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        // A machine with an Intel "BrookdaleG" device, as the gatherer reads it below a folder.
        root = fs::temp_directory_path() / ("zamta-helper-wiring-" + std::to_string(::getpid()));
        // The folder name holds the process id, which keeps test processes running side by side
        // apart. A leftover from an earlier process with the same id is removed first, since it
        // could add devices or make the symlink fail.
        fs::remove_all(root);
        fs::create_directories(root / "etc");
        std::ofstream(root / "etc/os-release") << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
        const fs::path device = root / "sys/class/drm/card0/device";
        fs::create_directories(device);
        fs::create_directories(root / "sys/bus/pci/drivers/i915");
        // The driver entry is a link to a folder named i915, the shape sysfs gives it, so the
        // driver's name can be read from the link's target.
        fs::create_directory_symlink(root / "sys/bus/pci/drivers/i915", device / "driver");
        std::ofstream(device / "boot_vga") << "1\n";
        gatherer = NewClientHealthInfoGatherer();
        gatherer->setRoot(root.string());
        gatherer->setCpuMhz(2400);
        gatherer->setGlStrings("Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "4.6 (Compatibility Profile) Mesa 22.3.6");

        // Each object is cast to its interface before it is stored, because readers cast the
        // variable back to that interface. The test does the same when it fetches the tunnel
        // listener.
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        SetWobLocatarDirectory(env, &locatars);
        SetSysMesgSender(env, &sender);
        env->setVariable(ClientHealthMonitorEnvName, static_cast<PixClientHealthMonitor*>(&monitor));
        env->setVariable(GetStringId(u"downloadManagerCtrl"), static_cast<PixTfsDownloadStatus*>(&downloads));
        stack.address = MakeInetAddr(10, 1, 2, 3);
        stack.totals.tcpIn = 1000, stack.totals.udpIn = 200, stack.totals.tcpOut = 30, stack.totals.udpOut = 4;
        env->setVariable(GetStringId(u"inetStack"), static_cast<PiInetStack*>(&stack));
        // The router has its totals here but is not yet in the environment. The start-up test adds
        // it after the helper is running.
        router.totals.tcpIn = 5, router.totals.udpOut = 6;

        knobs = NewPerfKnobManager();
        knobs->setEnvironment(env);
        knobs->setMachine(256ull << 20, 2400);
        knobs->setFileFolder(root.string());
        knobs->setRunMode(RunModeOperating);
        SetPerfKnobManager(env, knobs->perfKnobManager());
        SetPerfKnobClientHealthXmlProvider(env, knobs->perfKnobHealthXmlProvider());

        helper = NewClientHealthHelper();
        helper->setEnvironment(env);
        helper->setInfoGatherer(gatherer);
        helper->setPlatformClock(&wall);
    }
    // The helper goes first, as it was given the gatherer and the environment and finds the knobs
    // through it. The environment outlives all three, and the folder is removed last.
    ~HelperWiringFixture() override
    {
        helper->deleteMe();
        knobs->deleteMe();
        gatherer->deleteMe();
        hashing->deleteMe();
        fs::remove_all(root);
    }
    void correct(u64 step)
    {
        ClientRepairRecord r;
        r.doid = kPilot;
        r.after[0] = 2.0;
        r.step = step;
        helper->repairReported(r);
    }
    // A reply with the requested fields, filled by every provider the monitor holds.
    std::map<Text, Text> fill(const StringId& component, std::initializer_list<const StringId*> tags)
    {
        PoXmlElement* sample = NewXmlElement_(__FILE__, __LINE__);
        PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
        c->setTag(component);
        sample->appendChild(c);
        for (const StringId* t : tags) {
            PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
            e->setTag(*t);
            c->appendChild(e);
        }
        // Every provider gets the same sample and fills in what it knows, so one request can draw
        // on the gatherer, the helper and the knobs together.
        for (PixClientHealthXmlProvider* p : monitor.providers)
            p->fillSample(sample);
        std::map<Text, Text> out;
        for (const PoXmlElement* e = c->firstChild(); e != nullptr; e = e->nextSibling())
            if (e->value() != nullptr && e->value()->stringValue() != nullptr)
                out[e->tag()] = e->value()->stringValue();
        // The map holds its own copies of the texts, so the tree can be deleted before returning.
        sample->deleteMe();
        return out;
    }

    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    fs::path root;
    PoxClientHealthInfoGatherer* gatherer = nullptr;
    StepClock clock;
    ManualClock wall;
    Locatars locatars;
    Sender sender;
    Monitor monitor;
    DownloadStatus downloads;
    CountingStack stack, router;
    PoxPerfKnobManager* knobs = nullptr;
    PoxClientHealthHelper* helper = nullptr;
};

TEST_F(HelperWiringFixture, StartPublishesTheHelperAndTheMachineAndTellsTheKnobs)
{
    // Without the machine's graphics device the knobs keep their table defaults.
    EXPECT_EQ(knobs->perfKnobManager()->numLightSources(), 8);
    // Set before the start because no locatar exists yet, so the absence is measured from this
    // moment. The locatar appears at 104, which gives 4.000.
    wall.now = 100.0;
    helper->setRunMode(RunModeOperating);

    EXPECT_EQ(GetClientInfoProvider(env), gatherer->clientInfoProvider());
    EXPECT_EQ(monitor.providers.size(), 3u) << "the gatherer's, the helper's and the knobs'";
    EXPECT_EQ(locatars.users.size(), 1u);
    auto* tunnelListener = static_cast<PixSuiTunnelStatsListener*>(env->variable(SuiTunnelStatsListenerEnvName));
    ASSERT_NE(tunnelListener, nullptr);
    PixProfEventListener* prof = GetProfEventListener(env);
    ASSERT_NE(prof, nullptr);
    // The Intel "BrookdaleG" device on a 2,400 MHz, 256 MB machine: 3 lights, radius 380.
    EXPECT_EQ(knobs->perfKnobManager()->numLightSources(), 3);
    EXPECT_FLOAT_EQ(knobs->perfKnobManager()->uuDobRadius(), 380.0f);
    // The knob channel's sample carries the knob tags itself.
    PoXmlElement* knobSample = NewXmlElement_(__FILE__, __LINE__);
    // Here the root element itself carries the channel's tag and the fields hang directly below
    // it. fill() always puts a component element between them, so it cannot be used for this
    // sample.
    knobSample->setTag(GetStringId(u"knob"));
    for (const WChar* tag : {u"ls", u"uur"}) {
        PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
        e->setTag(GetStringId(tag));
        knobSample->appendChild(e);
    }
    for (PixClientHealthXmlProvider* p : monitor.providers)
        p->fillSample(knobSample);
    std::map<Text, Text> knobFields;
    for (const PoXmlElement* e = knobSample->firstChild(); e != nullptr; e = e->nextSibling())
        if (e->value() != nullptr && e->value()->stringValue() != nullptr)
            knobFields[e->tag()] = e->value()->stringValue();
    knobSample->deleteMe();
    EXPECT_EQ(knobFields, (std::map<Text, Text>{{u"ls", u"3"}, {u"uur", u"380.0000"}}));

    // The tunnel's reports are the input records: one echoed, one never echoed and counted as
    // sent once the world clock is 30 steps past it.
    tunnelListener->onBlocksSent(SuiTunnelClobStats{kPilot, 300, 2});
    // The report arrives for step 300, the step of the blocks just sent, and settles them at once:
    // 2 sent and 1 on time, without a call to step().
    tunnelListener->onSobReport(SuiTunnelSobReport{kPilot, 300, 1, 1, 0});
    EXPECT_EQ(helper->inputSent(), 2u);
    EXPECT_EQ(helper->inputReceivedOnTime(), 1u);
    tunnelListener->onBlocksSent(SuiTunnelClobStats{kPilot, 556, 5});
    // Step 585 is 29 steps after 556, so the 5 blocks still wait. At 586 the 30 steps are reached
    // and the total goes from 2 to 7.
    clock.currentStepNumber = 585;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 2u);
    clock.currentStepNumber = 586;
    helper->step();
    EXPECT_EQ(helper->inputSent(), 7u);

    // A long event is a freeze.
    prof->onLongEvent();
    EXPECT_EQ(helper->eventFreezes(), 1u);
    // A service request slower than 5 s counts as a slow service-host request.
    prof->onSlowRequest();
    EXPECT_EQ(fill(ClientHealthComponentMiscTag, {&ClientHealthDataSlowAvmanRequestsTag})
                  [ClientHealthDataSlowAvmanRequestsTag.chars()],
              u"1");

    // No locatar at start: the pilot is away until the directory names one 4 s later.
    int avatar = 0;
    wall.now = 104.0;
    // The address of a local int serves as a non-null mark for an avatar. It may be passed on and
    // compared with null, but nothing may read through it.
    locatars.change(reinterpret_cast<PiWobAvatar*>(&avatar));
    EXPECT_EQ(fill(ClientHealthComponentMiscTag, {&ClientHealthDataTimeWithoutPilotTag})
                  [ClientHealthDataTimeWithoutPilotTag.chars()],
              u"4.000");

    // The notice goes through the environment's system-message sender.
    helper->setPilotDoid(kPilot);
    // Steps 0 to 540 in strides of 18 repeat the smallest burst that earns a notice. Clearing the
    // counters just before keeps earlier events out of it.
    for (int i = 0; i < 31; ++i)
        correct(static_cast<u64>(i) * 18);
    EXPECT_EQ(sender.names, std::vector<Text>{u"ClientHealthHelperApology"});

    // The reply: the gatherer's fields and the helper's, the stack totals and downloads found in
    // the environment, the vis router's stack looked up when first needed.
    env->setVariable(GetStringId(u"win32VisClientRouterInetStack"), static_cast<PiInetStack*>(&router));
    EXPECT_EQ(fill(ClientHealthComponentOsTag, {&ClientHealthDataVersionTag})[ClientHealthDataVersionTag.chars()],
              u"Debian GNU/Linux 12 (bookworm) (build 0)");
    const std::map<Text, Text> net =
        fill(ClientHealthComponentNetworkTag,
             {&ClientHealthDataLocalIPAddressTag, &ClientHealthDataBandwidthUsedInTag, &ClientHealthDataBandwidthUsedOutTag,
              &ClientHealthDataNetworkTcpInTag, &ClientHealthDataNetworkUdpInTag, &ClientHealthDataNetworkTcpOutTag,
              &ClientHealthDataNetworkUdpOutTag, &ClientHealthDataDownloadQueueTag, &ClientHealthDataDownloadedBytesTag});
    // The totals join both stacks: TCP in 1000 + 5 = 1005 and UDP out 4 + 6 = 10. Bytes in are
    // 1000 + 200 + 5 = 1205, and bytes out 30 + 4 + 6 = 40. The address comes from the main stack.
    EXPECT_EQ(net, (std::map<Text, Text>{{ClientHealthDataLocalIPAddressTag.chars(), u"10.1.2.3"},
                                         {ClientHealthDataBandwidthUsedInTag.chars(), u"1205"},
                                         {ClientHealthDataBandwidthUsedOutTag.chars(), u"40"},
                                         {ClientHealthDataNetworkTcpInTag.chars(), u"1005"},
                                         {ClientHealthDataNetworkUdpInTag.chars(), u"200"},
                                         {ClientHealthDataNetworkTcpOutTag.chars(), u"30"},
                                         {ClientHealthDataNetworkUdpOutTag.chars(), u"10"},
                                         {ClientHealthDataDownloadQueueTag.chars(), u"3"},
                                         {ClientHealthDataDownloadedBytesTag.chars(), u"123456"}}));

    // Stopping undoes each step.
    helper->setRunMode(RunModeFrozen);
    // These checks mirror the ones made after the start. Anything still registered would keep
    // pointing at the helper or gatherer after the fixture deletes them.
    EXPECT_EQ(GetClientInfoProvider(env), nullptr);
    EXPECT_EQ(env->variable(SuiTunnelStatsListenerEnvName), nullptr);
    EXPECT_EQ(GetProfEventListener(env), nullptr);
    EXPECT_TRUE(monitor.providers.empty());
    EXPECT_TRUE(locatars.users.empty());
}

TEST_F(HelperWiringFixture, TimeWithoutPilotRunsFromTheLocatarGoingToItsReturn)
{
    int avatar = 0;
    // Assigned directly and not through change(), since no user is registered yet. The helper
    // hears of this locatar when it adds itself, so the 10 s from 50 to 60 do not count as
    // absence.
    locatars.current = reinterpret_cast<PiWobAvatar*>(&avatar);
    wall.now = 50.0;
    helper->setRunMode(RunModeOperating);
    wall.now = 60.0;
    locatars.change(nullptr);
    wall.now = 62.5;
    locatars.change(reinterpret_cast<PiWobAvatar*>(&avatar));
    EXPECT_EQ(fill(ClientHealthComponentMiscTag, {&ClientHealthDataTimeWithoutPilotTag})
                  [ClientHealthDataTimeWithoutPilotTag.chars()],
              u"2.500");
    // Without a world clock or a step source, the step does nothing.
    env->setVariable(WobClockEnvName, nullptr);
    // The helper goes through Frozen and Operating again so that it starts once more with the
    // clock variable cleared. The send below then stays uncounted, as there is no step to measure
    // its age by.
    helper->setRunMode(RunModeFrozen);
    helper->setRunMode(RunModeOperating);
    ClientInputRecord sent;
    sent.doid = kPilot, sent.step = 1, sent.sent = 1;
    helper->inputRecordSent(sent);
    helper->step();
    EXPECT_EQ(helper->inputSent(), 0u);
}

// Reports the number of jumps, the lowest speed and the present speed. The highest speed is not
// part of the report, so the helper has to keep it from the values it has seen.
struct SpeedReport final : PixSteppableTimeClock
{
    void step() override {}
    void onCpuFrequencyChangePossiblyDetected() override {}
    PiTimeClock* timeClock() override { return nullptr; }
    void cpuSpeedReport(unsigned* j, double* minimum, double* mhz) override
    {
        *j = jumps;
        *minimum = low;
        *mhz = current;
    }
    unsigned jumps = 0;
    double low = 0.0, current = 0.0;
};

TEST_F(HelperWiringFixture, CpuSpeedFieldsFollowTheClocksReport)
{
    SpeedReport speed;
    helper->setSteppableClock(&speed);
    helper->setRunMode(RunModeOperating);
    // Each call builds a new reply and so reads the clock's report afresh. The calls also have an
    // effect: the first one is what lets the helper see 2400, and without it the second reply
    // would give 1600 as the highest.
    const auto cpu = [&] {
        return fill(ClientHealthComponentMiscTag, {&ClientHealthDataCpuSpeedJumpsTag, &ClientHealthDataMinCpuSpeedTag,
                                                   &ClientHealthDataMaxCpuSpeedTag, &ClientHealthDataCpuSpeedDeltaTag});
    };
    const Text jumps = ClientHealthDataCpuSpeedJumpsTag.chars(), low = ClientHealthDataMinCpuSpeedTag.chars(),
               high = ClientHealthDataMaxCpuSpeedTag.chars(), delta = ClientHealthDataCpuSpeedDeltaTag.chars();
    // Two jumps: the lowest speed 800 MHz, now 2,400; later 1,600: the highest seen stays.
    speed.jumps = 2, speed.low = 800.0, speed.current = 2400.0;
    EXPECT_EQ(cpu(), (std::map<Text, Text>{{jumps, u"2"}, {low, u"800"}, {high, u"2400"}, {delta, u"1600"}}));
    // The present speed falls to 1600, but the highest stays at 2400, so the delta is still 2400 -
    // 800 = 1600. The jumps follow the report.
    speed.jumps = 3, speed.current = 1600.0;
    EXPECT_EQ(cpu(), (std::map<Text, Text>{{jumps, u"3"}, {low, u"800"}, {high, u"2400"}, {delta, u"1600"}}));
    // Cleared counters start the highest speed afresh.
    helper->setPilotDoid(kPilot);
    // After clearing, the highest restarts from the present 1600 and the delta becomes 1600 - 800
    // = 800. Jumps and lowest speed come straight from the clock's report, so clearing the helper
    // leaves them at 3 and 800.
    EXPECT_EQ(cpu(), (std::map<Text, Text>{{jumps, u"3"}, {low, u"800"}, {high, u"1600"}, {delta, u"800"}}));
}

} // namespace

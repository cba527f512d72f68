// The pilot input tunnel on a virtual clock: the pilot's clone sending blocks, the source of truth
// counting, applying and relaying them, clones applying the relay, statistics intervals, sender
// checks and the refusals of channels and actions the blocks cannot carry.
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiTunnel.h"
#include "Sui/SuiInputBlock.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivVsnCalc2.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixSuiTunnelStatsListener.h"

#include "FixedPilotSources.h"
#include "RowStateMan.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "TunnelHostEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 Sob = 1;
constexpr u32 Clob = 2;
constexpr u64 Doid = 0x1234505;  // low byte 5
constexpr u64 PilotHost = 0x0100007f;
constexpr u64 OtherHost = 0x0200007f;

std::vector<u8> bytesOf(PoTbuf* tbuf, u32 offset, u32 length)
{
    std::vector<u8> out(length);
    u8 scratch[256];
    const u8* p = tbuf->getData(offset, scratch, length);
    std::copy(p, p + length, out.begin());
    return out;
}

// The object's entry on one host: named "Avatar"; its sinks keep what the tunnel sends.
struct Entry final : StubDiraAdmin, PiDobDeveSink, PiDobDanimSink
{
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back({sender, bytesOf(buffer, offset, length)});
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back(bytesOf(buffer, offset, length));
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    const WChar* adminName() override { return u"Avatar"; }

    std::vector<std::pair<u64, std::vector<u8>>> deves;
    std::vector<std::vector<u8>> danims;
};

struct Listener final : PixSuiTunnelStatsListener
{
    void onBlocksSent(const SuiTunnelClobStats& s) override { sent.push_back(s); }
    void onSobReport(const SuiTunnelSobReport& r) override { reports.push_back(r); }
    std::vector<SuiTunnelClobStats> sent;
    std::vector<SuiTunnelSobReport> reports;
};

SuiAction large(u32 n)
{
    SuiAction a{};
    a.type_ = SuiActionTypeLargeInt;
    a.largeInt = n;
    return a;
}

const u32 AvatarTypes[] = {SuiActionTypeLargeInt, SuiActionTypeFineAnalog, SuiActionTypeFineAnalog};

// One host's copy of the avatar: its environment, clock, entry and tunnel (an avatar's channels).
struct Host : TunnelHostEnvironment
{
    Host(u32 diraType, u64 localAddr, bool withStateMan, s64 now) : TunnelHostEnvironment(now, localAddr, 99)
    {
        SetSuiTunnelStatsListener(env, &listener);
        man.admins[Doid] = &entry;
        tunnel = NewSuiTunnel();
        tunnel->addChannel(SuiActionTypeLargeInt, SuiChannelTypeContinuous);
        tunnel->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
        tunnel->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
        if (withStateMan)
            tunnel->setRovivStateMan(&stateMan);
        hostSource.addr = PilotHost;
        tunnel->setRovivPilotHostAddrSource(&hostSource);
        PixSubthob* part = tunnel->subthob();
        part->setEnvironment(env);
        part->setDoid(Doid);
        part->setDiraType(diraType);
        EXPECT_TRUE(part->readyToGoOperating());
        part->setRunMode(RunModeOperating);
    }
    ~Host()
    {
        tunnel->subthob()->releaseSubthob();
    }

    void step() { tunnel->subthob()->step(); }

    // The blocks of the deves sent so far, read with the avatar's channels.
    std::vector<SuiInputBlock> deveBlocks()
    {
        std::vector<SuiInputBlock> out;
        for (const auto& d : entry.deves) {
            SuiTunnelDeveHolder h{};
            unsigned consumed = 0;
            EXPECT_EQ(SuiTunnelDeveHolderDemarshal(d.second.data(), static_cast<unsigned>(d.second.size()), &h, &consumed),
                      Ok);
            SuiInputBlock b;
            SuiInputBlockDecode(h.suiTunnel.raw.raw.bytes, h.suiTunnel.raw.raw.count, AvatarTypes, 3, &b);
            out.push_back(b);
        }
        return out;
    }

    Entry entry;
    Listener listener;
    RowStateMan stateMan;
    FixedPilotHostAddrSource hostSource;
    PoxSuiTunnel* tunnel = nullptr;
};

// The step of each entry of the blocks, in order.
std::vector<u64> entrySteps(const std::vector<SuiInputBlock>& blocks)
{
    std::vector<u64> out;
    for (const SuiInputBlock& b : blocks)
        for (u32 k = 0; k < b.entryCount; ++k)
            out.push_back(b.step + k);
    return out;
}

// Hands every deve the pilot sent since the last call to the source of truth.
void deliverDeves(Host& from, Host& to, size_t* done, u64 authDoid = 99)
{
    for (; *done < from.entry.deves.size(); ++*done) {
        const auto& d = from.entry.deves[*done];
        SuiTunnelDeveHolder h{};
        unsigned consumed = 0;
        ASSERT_EQ(SuiTunnelDeveHolderDemarshal(d.second.data(), static_cast<unsigned>(d.second.size()), &h, &consumed), Ok);
        to.tunnel->dupSink()->receiveDeve(authDoid, h.suiTunnel);
    }
}

void deliverDanims(Host& from, Host& to, size_t* done)
{
    for (; *done < from.entry.danims.size(); ++*done) {
        const auto& d = from.entry.danims[*done];
        SuiTunnelDanimHolder h{};
        unsigned consumed = 0;
        ASSERT_EQ(SuiTunnelDanimHolderDemarshal(d.data(), static_cast<unsigned>(d.size()), &h, &consumed), Ok);
        to.tunnel->dupSink()->receiveDanim(h.suiTunnel);
    }
}

// A raw deve holder carrying a one-entry avatar block for the step.
SuiTunnelDeve deveFor(u64 step, u32 largeValue)
{
    SuiInputBlock b{};
    b.step = static_cast<u32>(step % 4096);
    b.entryCount = 1;
    b.entries[0].channelCount = 3;
    b.entries[0].values[0].type = SuiActionTypeLargeInt;
    b.entries[0].values[0].largeInt = largeValue;
    SuiTunnelDeve h{};
    h.raw.raw.count = SuiInputBlockEncode(b, h.raw.raw.bytes);
    return h;
}

u32 statCount(const char* name)
{
    return GetSysStatValues()->valueCount(name, nullptr);
}

}  // namespace

TEST(SuiTunnel, PilotSendsOneTwoStepBlockEverySecondStep)
{
    Host pilot(Clob, PilotHost, false, 1000);
    EXPECT_EQ(pilot.tunnel->pilotMode(), 2u);  // no state manager: the pilot's host
    EXPECT_EQ(pilot.tunnel->vsnPeer()->vsnLevel(), 1);
    EXPECT_EQ(pilot.tunnel->suggestedUiStepNumber(), 1001u);
    // The first step catches up: next step 0 lies far behind the limit.
    pilot.step();
    pilot.entry.deves.clear();
    std::vector<size_t> sentAt;
    for (u32 i = 0; i < 20; ++i) {
        pilot.clock.advance();
        const u64 s = pilot.tunnel->suggestedUiStepNumber();
        pilot.tunnel->addAction(s, 0, large(s));  // a new value each step
        const size_t before = pilot.entry.deves.size();
        pilot.step();
        if (pilot.entry.deves.size() != before)
            sentAt.push_back(i);
    }
    const std::vector<SuiInputBlock> blocks = pilot.deveBlocks();
    ASSERT_FALSE(blocks.empty());
    for (size_t k = 1; k < sentAt.size(); ++k)
        EXPECT_EQ(sentAt[k] - sentAt[k - 1], 2u);
    // The first block starts at the first step with a value; then two steps each.
    ASSERT_GE(blocks.size(), 9u);
    EXPECT_EQ(blocks[1].step, blocks[0].step + blocks[0].entryCount);
    for (size_t k = 2; k < blocks.size(); ++k) {
        EXPECT_EQ(blocks[k].entryCount, 2u);
        EXPECT_EQ(blocks[k].step, blocks[k - 1].step + 2);
        EXPECT_EQ(blocks[k].entries[0].values[0].largeInt, blocks[k].step);
    }
    EXPECT_EQ(pilot.entry.deves.back().first, 99u);  // sent on behalf of the user's pilot doid
}

TEST(SuiTunnel, AStallOfThirtyStepsSendsTheLastSixteenInEightBlocks)
{
    Host pilot(Clob, PilotHost, false, 500);
    pilot.step();
    pilot.clock.advance();
    pilot.step();
    pilot.entry.deves.clear();
    const s64 from = pilot.clock.currentStepNumber;
    for (s64 s = from + 1; s <= from + 30; ++s)
        pilot.tunnel->addAction(static_cast<u64>(s), 0, large(static_cast<u32>(s)));
    pilot.clock.advance(30);
    pilot.step();
    const std::vector<SuiInputBlock> blocks = pilot.deveBlocks();
    ASSERT_EQ(blocks.size(), 8u);
    std::vector<u64> expected;
    for (s64 s = from + 15; s <= from + 30; ++s)
        expected.push_back(static_cast<u64>(s));
    EXPECT_EQ(entrySteps(blocks), expected);
}

TEST(SuiTunnel, AnUnchangedContinuousValueIsResentTwoFourAndEightStepsAfterEachSend)
{
    Host pilot(Clob, PilotHost, false, 2000);
    // Hold one value long enough for the resends to die out.
    const auto run = [&](u32 steps, u32 value) {
        for (u32 i = 0; i < steps; ++i) {
            pilot.clock.advance();
            pilot.tunnel->addAction(pilot.tunnel->suggestedUiStepNumber(), 0, large(value));
            pilot.step();
        }
    };
    run(80, 5);
    pilot.entry.deves.clear();
    run(40, 5);
    EXPECT_TRUE(pilot.entry.deves.empty());

    run(60, 9);
    const std::vector<SuiInputBlock> blocks = pilot.deveBlocks();
    ASSERT_FALSE(blocks.empty());
    // The first step that carries the new value is sent at once with the rest of its block.
    const u64 change = blocks[0].step;
    EXPECT_EQ(blocks[0].entries[0].values[0].largeInt, 9u);
    const std::vector<u64> steps = entrySteps(blocks);
    const bool firstOfBlock = steps.size() > 1 && steps[1] == change + 1;
    const u64 end = firstOfBlock ? change + 1 : change;
    std::vector<u64> expected = {change};
    if (firstOfBlock)
        expected.push_back(change + 1);
    // Then again 2, 4 and 8 steps after each previous send, and no more.
    for (u64 s : {end + 2, end + 6, end + 14})
        expected.push_back(s);
    EXPECT_EQ(steps, expected);
}

TEST(SuiTunnel, ANextStepFarAheadIsPulledBackWithoutSending)
{
    Host pilot(Clob, PilotHost, false, 3000);
    pilot.step();
    pilot.clock.advance();
    pilot.step();
    pilot.entry.deves.clear();
    // The clock goes back 150 steps: the next step to send lies more than 100 ahead.
    pilot.clock.currentStepNumber -= 150;
    for (s64 s = pilot.clock.currentStepNumber - 20; s < pilot.clock.currentStepNumber + 5; ++s)
        pilot.tunnel->addAction(static_cast<u64>(s), 0, large(static_cast<u32>(s)));
    pilot.step();
    EXPECT_TRUE(pilot.entry.deves.empty());
    pilot.clock.advance();
    pilot.step();
    EXPECT_TRUE(pilot.entry.deves.empty());
    pilot.clock.advance();
    pilot.step();
    const std::vector<u64> steps = entrySteps(pilot.deveBlocks());
    const u64 now = static_cast<u64>(pilot.clock.currentStepNumber);
    EXPECT_EQ(steps, (std::vector<u64>{now - 1, now}));
}

TEST(SuiTunnel, SourceOfTruthCountsPunctualityAppliesLateBlocksAndRelays)
{
    Host sob(Sob, OtherHost, false, 4000);
    GetSysStatValues()->resetValues(nullptr);
    struct Case
    {
        const char* name;
        s64 offset;  // block step - current step
        u32 onTime, late, early;
        s64 appliedAt;  // relative to the current step
    };
    const Case cases[] = {
        {"ahead", 3, 1, 0, 0, 3},
        {"at the current step", 0, 0, 1, 0, 1},
        {"20 late", -20, 0, 1, 0, 1},
        {"21 late", -21, 0, 2, 0, 1},
        {"21 early", 21, 1, 0, 1, 1},
    };
    u32 value = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sob.clock.advance(50);
        const s64 now = sob.clock.currentStepNumber;
        const u32 onTime = statCount("UiOntime"), late = statCount("UiLate"), early = statCount("UiEarly");
        sob.entry.danims.clear();
        sob.tunnel->dupSink()->receiveDeve(99, deveFor(static_cast<u64>(now + c.offset), ++value));
        EXPECT_EQ(statCount("UiOntime") - onTime, c.onTime);
        EXPECT_EQ(statCount("UiLate") - late, c.late);
        EXPECT_EQ(statCount("UiEarly") - early, c.early);
        const u64 applied = static_cast<u64>(now + c.appliedAt);
        const SuiAction a = sob.tunnel->action(applied, 0, false);
        EXPECT_EQ(a.type_, u32{SuiActionTypeLargeInt});
        EXPECT_EQ(a.largeInt, value);
        // Relayed to the clones from the step where it was applied.
        ASSERT_EQ(sob.entry.danims.size(), 1u);
        SuiTunnelDanimHolder h{};
        unsigned consumed = 0;
        ASSERT_EQ(SuiTunnelDanimHolderDemarshal(sob.entry.danims[0].data(), 64, &h, &consumed), Ok);
        EXPECT_EQ(h.suiTunnel.type, 0u);
        SuiInputBlock b;
        SuiInputBlockDecode(h.suiTunnel.raw.raw.bytes, h.suiTunnel.raw.raw.count, AvatarTypes, 3, &b);
        EXPECT_EQ(b.step, applied % 4096);
        EXPECT_EQ(b.entries[0].values[0].largeInt, value);
    }
}

TEST(SuiTunnel, AForgedSenderIsDroppedWithOneLine)
{
    Host sob(Sob, OtherHost, false, 6000);
    FixedPilotDoidSource pilotDoid;
    pilotDoid.doid = 77;
    sob.tunnel->setRovivPilotDoidSource(&pilotDoid);
    TestLogCapture log(u"SuiTunnel");
    sob.tunnel->dupSink()->receiveDeve(66, deveFor(6003, 1));
    EXPECT_TRUE(log.has(u"Avatar.SuiTunnel: dropping deve of batch 1 for step 6003 at step 6000 from wrong authDoid 66 "
                        u"(expecting 77), was this forged?\n",
                        3));
    EXPECT_EQ(sob.tunnel->action(6003, 0, false).type_, u32{SuiActionTypeNull});
    EXPECT_TRUE(sob.entry.danims.empty());

    // No pilot expected: dropped silently.
    pilotDoid.doid = 0;
    sob.tunnel->dupSink()->receiveDeve(66, deveFor(6004, 1));
    EXPECT_EQ(log.count(u"dropping deve"), 1);
    EXPECT_EQ(sob.tunnel->action(6004, 0, false).type_, u32{SuiActionTypeNull});

    pilotDoid.doid = 66;
    sob.tunnel->dupSink()->receiveDeve(66, deveFor(6005, 8));
    EXPECT_EQ(sob.tunnel->action(6005, 0, false).largeInt, 8u);
}

TEST(SuiTunnel, PilotToSourceOfTruthToClone)
{
    Host pilot(Clob, PilotHost, true, 7000);
    Host sob(Sob, OtherHost, false, 7000);
    Host clone(Clob, OtherHost, true, 7000);
    pilot.clock.uiLead = 5;  // the pilot's input runs ahead and reaches the source of truth in time
    EXPECT_EQ(pilot.tunnel->pilotMode(), 2u);
    EXPECT_EQ(clone.tunnel->pilotMode(), 1u);
    EXPECT_EQ(clone.tunnel->vsnPeer()->vsnLevel(), 0);
    size_t deves = 0, danims = 0;
    u64 firstAction = 0;
    for (u32 i = 0; i < 12; ++i) {
        for (Host* h : {&pilot, &sob, &clone})
            h->clock.advance();
        const u64 s = pilot.tunnel->suggestedUiStepNumber();
        if (firstAction == 0)
            firstAction = s;
        pilot.tunnel->addAction(s, 0, large(static_cast<u32>(s % 1000)));
        pilot.step();
        sob.step();
        clone.step();
        deliverDeves(pilot, sob, &deves);
        deliverDanims(sob, clone, &danims);
    }
    const u64 now = static_cast<u64>(pilot.clock.currentStepNumber);
    EXPECT_EQ(firstAction, 7007u);  // 5 steps ahead, and one more
    // What the pilot sent (up to 5 steps ahead of now) reached the source of truth and the clone
    // at the same steps.
    for (u64 s = firstAction; s <= now + 4; ++s) {
        SCOPED_TRACE(s);
        const SuiAction atSob = sob.tunnel->action(s, 0, false);
        EXPECT_EQ(atSob.type_, u32{SuiActionTypeLargeInt});
        EXPECT_EQ(atSob.largeInt, s % 1000);
        const SuiAction atClone = clone.tunnel->action(s, 0, false);
        EXPECT_EQ(atClone.largeInt, s % 1000);
    }
}

TEST(SuiTunnel, StatisticsIntervalsArePhasedByTheDoidAndReported)
{
    // Doid low byte 5: from step 1000 the first interval ends at 1029.
    Host pilot(Clob, PilotHost, false, 1000);
    Host sob(Sob, OtherHost, false, 1000);
    pilot.clock.uiLead = 5;
    size_t deves = 0, danims = 0;
    const auto run = [&](s64 until) {
        while (pilot.clock.currentStepNumber < until) {
            pilot.clock.advance();
            sob.clock.advance();
            const u64 s = pilot.tunnel->suggestedUiStepNumber();
            pilot.tunnel->addAction(s, 0, large(static_cast<u32>(s % 4000)));
            pilot.step();
            deliverDeves(pilot, sob, &deves);
            sob.step();
            deliverDanims(sob, pilot, &danims);
        }
    };
    // Only the statistics danims count here (the source of truth relays the input too).
    const auto statsDanims = [&] {
        std::vector<std::vector<u8>> out;
        for (const auto& d : sob.entry.danims)
            if (d.size() > 1 && (d[1] & 0x80) != 0)
                out.push_back(d);
        return out;
    };
    run(1029);
    // The first interval is never reported.
    EXPECT_TRUE(statsDanims().empty());
    EXPECT_TRUE(pilot.listener.sent.empty());
    run(1285);
    ASSERT_EQ(statsDanims().size(), 1u);
    SuiTunnelDanimHolder stats{};
    unsigned consumed = 0;
    const std::vector<u8> wire = statsDanims()[0];
    ASSERT_EQ(SuiTunnelDanimHolderDemarshal(wire.data(), static_cast<unsigned>(wire.size()), &stats, &consumed), Ok);
    EXPECT_EQ(stats.suiTunnel.type, 1u);
    EXPECT_EQ(stats.suiTunnel.stats.timeInterval, 5u);  // 1285 / 256 = 5
    // Every step of the interval 1029 .. 1284 arrived once, ahead of its step.
    EXPECT_EQ(stats.suiTunnel.stats.blocksReceivedOnTime, 256u);
    EXPECT_EQ(stats.suiTunnel.stats.blocksReceivedLate, 0u);
    EXPECT_EQ(stats.suiTunnel.stats.blocksReceivedEarly, 0u);
    ASSERT_EQ(pilot.listener.reports.size(), 1u);
    EXPECT_EQ(pilot.listener.reports[0].doid, Doid);
    EXPECT_EQ(pilot.listener.reports[0].intervalEndStep, 1285u);
    EXPECT_EQ(pilot.listener.reports[0].onTime, stats.suiTunnel.stats.blocksReceivedOnTime);
    // The pilot's clone reports its own intervals the step after their ends.
    run(1286);
    ASSERT_EQ(pilot.listener.sent.size(), 1u);
    EXPECT_EQ(pilot.listener.sent[0].intervalEndStep, 1285u);
    EXPECT_EQ(pilot.listener.sent[0].doid, Doid);
    EXPECT_EQ(pilot.listener.sent[0].stepsSent, 256u);

    // The interval ending at 1541 holds the few steps sent ahead; the one after it nothing.
    sob.entry.danims.clear();
    while (sob.clock.currentStepNumber < 1541) {
        sob.clock.advance();
        sob.step();
    }
    EXPECT_EQ(statsDanims().size(), 1u);
    sob.entry.danims.clear();
    while (sob.clock.currentStepNumber < 1800) {
        sob.clock.advance();
        sob.step();
    }
    EXPECT_TRUE(statsDanims().empty());
}

TEST(SuiTunnel, TheEleventhChannelIsRefused)
{
    PoxSuiTunnel* tunnel = NewSuiTunnel();
    for (u32 c = 0; c < 10; ++c)
        EXPECT_EQ(tunnel->addChannel(SuiActionTypeBoolean, SuiChannelTypeOneShot), c);
    TestLogCapture log(u"SuiTunnel");
    EXPECT_EQ(tunnel->addChannel(SuiActionTypeBoolean, SuiChannelTypeOneShot), SuiActionChannelIdNull);
    EXPECT_EQ(log.count(u"addChannel"), 1);
    tunnel->subthob()->releaseSubthob();
}

TEST(SuiTunnel, AnEightByteOpaqueActionIsRefused)
{
    Host pilot(Clob, PilotHost, false, 100);
    PoxSuiTunnel* tunnel = NewSuiTunnel();
    tunnel->addChannel(SuiActionTypeOpaque, SuiChannelTypeOneShot);
    tunnel->setRovivPilotHostAddrSource(&pilot.hostSource);
    tunnel->subthob()->setEnvironment(pilot.env);
    tunnel->subthob()->setDiraType(Clob);
    tunnel->subthob()->setRunMode(RunModeOperating);
    SuiAction a{};
    a.type_ = SuiActionTypeOpaque;
    a.opaque.length = 8;
    TestLogCapture log(u"SuiTunnel");
    tunnel->addAction(105, 0, a);
    EXPECT_EQ(log.count(u"opaque bytes"), 1);
    EXPECT_EQ(tunnel->action(105, 0, false).type_, u32{SuiActionTypeNull});
    a.opaque.length = 7;
    tunnel->addAction(106, 0, a);
    EXPECT_EQ(tunnel->action(106, 0, false).opaque.length, 7u);
    EXPECT_EQ(log.count(u"opaque bytes"), 1);
    tunnel->subthob()->releaseSubthob();
}

TEST(SuiTunnel, ContinuousChannelWithNothingLoggedIsNullOnThePilotsHostOnly)
{
    Host pilot(Clob, PilotHost, true, 800);
    Host clone(Clob, OtherHost, true, 800);
    // The state of step 799 holds 42 on the LargeInt channel (state index 0) on both hosts.
    SuiChannelState row[3] = {};
    row[0].currentValue.type = SuiActionTypeLargeInt;
    row[0].currentValue.largeInt = 42;
    for (Host* h : {&pilot, &clone})
        ASSERT_EQ(h->stateMan.setUserState(0, 799, row, sizeof row), 0);
    EXPECT_EQ(pilot.tunnel->action(800, 0, false).type_, u32{SuiActionTypeNull});
    const SuiAction predicted = clone.tunnel->action(800, 0, false);
    EXPECT_EQ(predicted.type_, u32{SuiActionTypeLargeInt});
    EXPECT_EQ(predicted.largeInt, 42u);
}

TEST(SuiTunnel, GoingBackBeforeTheIntervalStartInvalidatesItsReport)
{
    Host pilot(Clob, PilotHost, false, 1000);
    const auto run = [&](s64 until) {
        while (pilot.clock.currentStepNumber < until) {
            pilot.clock.advance();
            pilot.tunnel->addAction(pilot.tunnel->suggestedUiStepNumber(), 0,
                                    large(static_cast<u32>(pilot.clock.currentStepNumber % 4000)));
            pilot.step();
        }
    };
    run(1030);  // past the first end (1029): the interval 1029 .. 1285 is counted
    TestLogCapture log(u"SuiTunnel");
    pilot.clock.currentStepNumber = 1020;
    pilot.step();
    EXPECT_TRUE(log.has(u"SuiTunnel: now = 1020, going back in time to before stats interval started at 1029, "
                        u"invalidating stats",
                        4));
    run(1290);
    EXPECT_TRUE(pilot.listener.sent.empty());
    run(1545);  // the next interval is whole again
    ASSERT_EQ(pilot.listener.sent.size(), 1u);
    EXPECT_EQ(pilot.listener.sent[0].intervalEndStep, 1541u);
}

TEST(SuiTunnel, APilotMovingAwayFlushesThePendingStepsAndStopsSending)
{
    Host pilot(Clob, PilotHost, true, 900);
    ASSERT_EQ(pilot.tunnel->pilotMode(), 2u);
    const auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            pilot.clock.advance();
            const u64 s = pilot.tunnel->suggestedUiStepNumber();
            pilot.tunnel->addAction(s, 0, large(static_cast<u32>(s % 4000)));
            pilot.step();
        }
    };
    run(9);
    const std::vector<u64> before = entrySteps(pilot.deveBlocks());
    ASSERT_FALSE(before.empty());
    const u64 lastSent = before.back();
    pilot.entry.deves.clear();
    pilot.hostSource.addr = OtherHost;
    run(1);
    EXPECT_EQ(pilot.tunnel->pilotMode(), 1u);
    EXPECT_EQ(pilot.tunnel->vsnPeer()->vsnLevel(), 0);
    // The two steps after the last block went out; nothing more follows.
    EXPECT_EQ(entrySteps(pilot.deveBlocks()), (std::vector<u64>{lastSent + 1, lastSent + 2}));
    run(10);
    EXPECT_EQ(pilot.entry.deves.size(), 1u);
}

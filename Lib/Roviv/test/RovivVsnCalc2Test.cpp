// The presentation step calculator: agreeing a level among peers, the reference step per level and
// the smoothed step's limits.
#include "Roviv/RovivVsnCalc2.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "ZamtaCore/RunMode.h"

#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakePeer final : public PixRovivVsnPeer
{
public:
    explicit FakePeer(s32 level = 0) : level(level) {}
    s32 vsnLevel() override { return level; }
    void setVsnLevel(s32 value) override { told.push_back(value); }
    void refreshVsn() override {}

    s32 level;
    std::vector<s32> told;
};

class ListSource final : public PixRovivVsnPeerSource
{
public:
    s32 vsnLevelFloor() override { return 0; }
    u32 vsnPeers(PixRovivVsnPeer** out, u32 max) override
    {
        askedMax = max;
        for (u32 i = 0; i < peers.size() && i < max; ++i)
            out[i] = peers[i];
        return static_cast<u32>(peers.size());  // may claim more than it wrote
    }

    std::vector<PixRovivVsnPeer*> peers;
    u32 askedMax = 0;
};

struct VsnFixture : ::testing::Test
{
    VsnFixture()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 1000;
        clock.uiLead = 10;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    ~VsnFixture() override
    {
        for (PixRovivVsnCalc* c : calcs)
            c->subthob()->releaseSubthob();
        env->deleteMe();
    }

    PixRovivVsnCalc* make(u32 diraType = 2)
    {
        PixRovivVsnCalc* c = NewRovivVsnCalc2();
        c->subthob()->setEnvironment(env->environment());
        c->subthob()->setDiraType(diraType);
        calcs.push_back(c);
        return c;
    }

    // Makes the calculator agree on the level of one peer.
    void agree(PixRovivVsnCalc* c, ListSource* source, FakePeer* peer)
    {
        source->peers = {peer};
        c->setPeerSource(source);
        c->refreshVsn();
    }

    PoxHashingEnvironment* env;
    TestWobClock clock;
    std::vector<PixRovivVsnCalc*> calcs;
};

TEST_F(VsnFixture, StartsFrozenAtLevelFourAndRefreshesWhenOperating)
{
    PixRovivVsnCalc* c = make();
    EXPECT_EQ(c->currentVsnLevel(), 4);
    EXPECT_EQ(c->subthob()->runMode(), 0);
    EXPECT_TRUE(c->subthob()->readyToGoOperating());
    ListSource source;
    FakePeer peer(2);
    source.peers = {&peer};
    c->setPeerSource(&source);
    c->subthob()->setRunMode(RunModeOperating);
    EXPECT_EQ(c->currentVsnLevel(), 2);
    EXPECT_EQ(peer.told, std::vector<s32>{2});
}

TEST_F(VsnFixture, PeersWithoutOpinionAgreeOnThree)
{
    // Two calculators listing each other and a peer without opinion: the walk visits each once.
    PixRovivVsnCalc* a = make();
    PixRovivVsnCalc* b = make();
    FakePeer quiet(0);
    ListSource sa, sb;
    sa.peers = {b->vsnPeer(), &quiet};
    sb.peers = {a->vsnPeer()};
    a->setPeerSource(&sa);
    b->setPeerSource(&sb);
    a->refreshVsn();
    EXPECT_EQ(a->currentVsnLevel(), 3);
    EXPECT_EQ(b->currentVsnLevel(), 3);
    EXPECT_EQ(quiet.told, std::vector<s32>{3});
}

TEST_F(VsnFixture, HighestOpinionWins)
{
    PixRovivVsnCalc* c = make();
    FakePeer one(1), two(2), none(0);
    ListSource source;
    source.peers = {&one, &two, &none};
    c->setPeerSource(&source);
    c->refreshVsn();
    EXPECT_EQ(c->currentVsnLevel(), 2);
    EXPECT_EQ(one.told, std::vector<s32>{2});
    EXPECT_EQ(none.told, std::vector<s32>{2});
}

TEST_F(VsnFixture, OnlyTwentyPeersAreTaken)
{
    PixRovivVsnCalc* c = make();
    std::vector<FakePeer> peers(21, FakePeer(0));
    peers[20].level = 4;  // the twenty-first is never asked
    ListSource source;
    for (FakePeer& p : peers)
        source.peers.push_back(&p);
    c->setPeerSource(&source);
    c->refreshVsn();
    EXPECT_EQ(source.askedMax, 20u);
    EXPECT_EQ(c->currentVsnLevel(), 3);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(peers[i].told, std::vector<s32>{3}) << i;
    EXPECT_TRUE(peers[20].told.empty());
}

TEST_F(VsnFixture, ReferenceStepByLevelAndTruthCopy)
{
    struct Case
    {
        s32 peerLevel;  // 0: level 3 by default
        s64 expected;   // now 1000, lead 10
    };
    const Case cases[] = {{1, 1010}, {0, 1010}, {2, 1000}, {4, 990}, {7, 990}};
    for (const Case& k : cases) {
        PixRovivVsnCalc* c = make();
        ListSource source;
        FakePeer peer(k.peerLevel);
        agree(c, &source, &peer);
        EXPECT_EQ(c->referenceStep(), k.expected) << k.peerLevel;
    }
    PixRovivVsnCalc* truth = make(1);
    EXPECT_EQ(truth->referenceStep(), 1000);
    EXPECT_EQ(truth->smoothedStep(), 1000);
}

TEST_F(VsnFixture, ReferenceStepHoldsWithinFortySteps)
{
    PixRovivVsnCalc* c = make();
    ListSource source;
    FakePeer peer(1);
    agree(c, &source, &peer);
    EXPECT_EQ(c->referenceStep(), 1010);
    clock.currentStepNumber = 990;  // new value 1000: 1010 is kept
    EXPECT_EQ(c->referenceStep(), 1010);
    clock.currentStepNumber = 960;  // new value 970: 1010 is 40 above, replaced
    EXPECT_EQ(c->referenceStep(), 970);
    clock.currentStepNumber = 961;  // new value 971 above the kept one: replaced
    EXPECT_EQ(c->referenceStep(), 971);
}

TEST_F(VsnFixture, LevelTwoFollowsTheClockAndNeverGoesBack)
{
    PixRovivVsnCalc* c = make();
    ListSource source;
    FakePeer peer(2);
    agree(c, &source, &peer);
    for (s64 step = 1000; step <= 1010; ++step) {
        clock.currentStepNumber = step;
        EXPECT_EQ(c->smoothedStep(), step);
    }
    // The clock jumps back ten steps: the smoothed step stays, then moves on by one every other
    // (even) clock step until the clock catches up at 1020, and follows it again.
    clock.currentStepNumber = 1000;
    EXPECT_EQ(c->smoothedStep(), 1010);
    for (s64 step = 1001; step <= 1030; ++step) {
        clock.currentStepNumber = step;
        const s64 expected = step <= 1020 ? 1010 + (step - 1000) / 2 : step;
        EXPECT_EQ(c->smoothedStep(), expected) << step;
    }
}

TEST_F(VsnFixture, CatchesUpAtMostTwoStepsPerClockStep)
{
    clock.uiLead = 18;
    PixRovivVsnCalc* c = make();
    // Level 4 (behind): 1000 - 18.
    EXPECT_EQ(c->smoothedStep(), 982);
    ListSource source;
    FakePeer peer(2);
    agree(c, &source, &peer);
    for (s64 k = 1; k <= 25; ++k) {
        clock.currentStepNumber = 1000 + k;
        const s64 expected = k <= 18 ? 982 + 2 * k : 1000 + k;
        EXPECT_EQ(c->smoothedStep(), expected) << k;
    }
}

TEST_F(VsnFixture, LevelThreeAsksTheClockAndStaysInTheWindow)
{
    PixRovivVsnCalc* c = make();
    ListSource source;
    FakePeer peer(3);
    agree(c, &source, &peer);
    c->setRate(2.5);
    clock.stepForPosition = 1005;
    EXPECT_EQ(c->smoothedStep(Triple(1, 2, 3)), 1005);
    EXPECT_EQ(clock.lastRadius, 2.5);
    EXPECT_EQ(clock.lastPosition.y(), 2.0);
    // 100 ahead: at most two per clock step, and never beyond now + 19.
    clock.stepForPosition = 1100;
    clock.currentStepNumber = 1001;
    EXPECT_EQ(c->smoothedStep(), 1007);
    clock.currentStepNumber = 1002;
    EXPECT_EQ(c->smoothedStep(), 1009);
    // A jump of more than 40 clock steps is not limited, only bounded by the window.
    clock.currentStepNumber = 1100;
    EXPECT_EQ(c->smoothedStep(), 1100);
    clock.stepForPosition = 500;
    clock.currentStepNumber = 1200;
    EXPECT_EQ(c->smoothedStep(), 1180);
}

}  // namespace

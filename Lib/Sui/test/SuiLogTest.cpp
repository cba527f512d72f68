// The input log's window: where writes land, when the window slides or restarts, which writes
// are refused and what reads find.
#include "Sui/PoxSuiLog.h"

#include <gtest/gtest.h>

namespace {

SuiAction large(u32 n)
{
    SuiAction a{};
    a.type_ = SuiActionTypeLargeInt;
    a.largeInt = n;
    return a;
}

struct SuiLogWindow : ::testing::Test
{
    SuiLogWindow()
    {
        log = NewSuiLog();
        log->setLifetime(40);
        log->setNumChannels(2);
        log->setRunMode(RunModeOperating);
    }
    ~SuiLogWindow() override { log->deleteMe(); }

    bool has(u64 step, u32 channel = 0)
    {
        SuiAction a{};
        a.type_ = SuiActionTypeBoolean;
        const bool found = log->getAction(step, channel, &a);
        if (!found) {
            EXPECT_EQ(a.type_, u32{SuiActionTypeNull});
        }
        return found;
    }
    PoxSuiLog* log = nullptr;
};

}  // namespace

TEST_F(SuiLogWindow, WindowFollowsTheNewestWrite)
{
    EXPECT_EQ(log->runMode(), RunModeOperating);
    ASSERT_TRUE(log->putAction(100, 0, large(7)));
    SuiAction a{};
    ASSERT_TRUE(log->getAction(100, 0, &a));
    EXPECT_EQ(a.largeInt, 7u);
    // Window 61 .. 100: 60 is outside, 61 inside (empty), 101 beyond.
    EXPECT_FALSE(has(60));
    EXPECT_FALSE(has(61));
    EXPECT_FALSE(has(101));
    EXPECT_FALSE(has(100, 1));
    ASSERT_TRUE(log->putAction(61, 0, large(61)));
    EXPECT_TRUE(has(61));

    // 140 slides the window to 101 .. 140: 100 and 61 are dropped.
    ASSERT_TRUE(log->putAction(140, 0, large(140)));
    EXPECT_TRUE(has(140));
    EXPECT_FALSE(has(100));
    EXPECT_FALSE(log->putAction(100, 0, large(1)));  // now behind the window, less than 400 back
    ASSERT_TRUE(log->putAction(101, 0, large(101)));
    EXPECT_TRUE(has(101));

    // 181 is two lifetimes past the base: restart as 142 .. 181 with only that step.
    ASSERT_TRUE(log->putAction(181, 0, large(181)));
    EXPECT_TRUE(has(181));
    EXPECT_FALSE(has(140));
    for (u64 s = 142; s < 181; ++s)
        EXPECT_FALSE(has(s)) << s;
    ASSERT_TRUE(log->putAction(142, 1, large(142)));
    EXPECT_FALSE(log->putAction(141, 1, large(141)));
}

TEST_F(SuiLogWindow, WritesFarBehindRestartTheWindow)
{
    ASSERT_TRUE(log->putAction(100, 0, large(1)));  // base 61
    EXPECT_FALSE(log->putAction(50, 0, large(2)));
    EXPECT_FALSE(log->putAction(21, 0, large(3)));  // 40 steps back, less than 400
    EXPECT_TRUE(has(100));

    ASSERT_TRUE(log->putAction(539, 0, large(4)));  // restarts as 500 .. 539
    ASSERT_TRUE(log->putAction(500, 1, large(5)));
    EXPECT_FALSE(log->putAction(499, 1, large(5)));
    // 450 steps back: restart as 11 .. 50.
    ASSERT_TRUE(log->putAction(50, 0, large(6)));
    EXPECT_TRUE(has(50));
    EXPECT_FALSE(has(539));
    EXPECT_FALSE(has(500, 1));
    ASSERT_TRUE(log->putAction(11, 1, large(7)));
    EXPECT_FALSE(log->putAction(10, 1, large(7)));
    EXPECT_FALSE(has(51));
}

TEST_F(SuiLogWindow, ClearStopAndChannels)
{
    ASSERT_TRUE(log->putAction(5, 1, large(9)));
    EXPECT_FALSE(log->putAction(5, 2, large(9)));  // no such channel
    log->clear();
    EXPECT_FALSE(has(5, 1));

    log->setRunMode(RunModeFrozen);
    EXPECT_EQ(log->runMode(), RunModeReboot);
    EXPECT_FALSE(log->putAction(5, 0, large(1)));  // stopped: no entries, lifetime forgotten
    log->setLifetime(3);
    log->setNumChannels(1);
    log->setRunMode(RunModeOperating);
    ASSERT_TRUE(log->putAction(2, 0, large(2)));
    ASSERT_TRUE(log->putAction(4, 0, large(4)));  // window 2 .. 4
    EXPECT_TRUE(has(2));
    ASSERT_TRUE(log->putAction(5, 0, large(5)));  // slides to 3 .. 5
    EXPECT_FALSE(has(2));
    EXPECT_TRUE(has(4));
}

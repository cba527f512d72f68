/*
 * Checks when a requested exit posts the platform's quit message: at once without a default event
 * queue or with a zero delay, otherwise from the queue. The fixture drives a scheduler with a
 * virtual clock, so no test waits in real time.
 */
#include "EventApi/PiEventQueue.h"

#include "VirtualClock.h"
#include "EventApi/PoEventScheduler.h"
#include "Platform/PlatformQuit.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaProcessApi/ZamtaExit.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class ZamtaExit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformClearQuitMessage();
        scheduler = NewEventScheduler();
        scheduler->setCapacity(16);
        scheduler->setTimeClock(&clock);
        previous = DefaultEventQueue();
    }
    void TearDown() override
    {
        // The previous default queue goes back before the scheduler is deleted, so the default
        // never refers to a deleted scheduler's queue.
        SetDefaultEventQueue(previous);
        scheduler->deleteMe();
        PlatformClearQuitMessage();
    }
    VirtualClock clock{100.0};
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* previous = nullptr;
};

}  // namespace

TEST_F(ZamtaExit, WithoutQueueQuitsAtOnce)
{
    SetDefaultEventQueue(nullptr);
    ZamtaExitWithDelay(5.0);
    int code = -1;
    ASSERT_TRUE(PlatformQuitPosted(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(ZamtaExit, ZeroQuitsAtOnceEvenWithQueue)
{
    SetDefaultEventQueue(scheduler->eventQueue());
    ZamtaExitWithDelay(0.0);
    EXPECT_TRUE(PlatformQuitPosted(nullptr));
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
}

TEST_F(ZamtaExit, DelayedQuitComesFromTheQueueAtTheDueTime)
{
    SetDefaultEventQueue(scheduler->eventQueue());
    // The clock starts at 100.0, so the quit is due at 102.5, between the two runs below.
    ZamtaExitWithDelay(2.5);
    EXPECT_FALSE(PlatformQuitPosted(nullptr));
    scheduler->runUntil(102.0);
    EXPECT_FALSE(PlatformQuitPosted(nullptr));
    scheduler->runUntil(103.0);
    int code = -1;
    ASSERT_TRUE(PlatformQuitPosted(&code));
    EXPECT_EQ(code, 0);
}

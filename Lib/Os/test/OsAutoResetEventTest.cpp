/*
 * Checks an auto-reset event first on one thread, for its set, clear and reset states, and then as
 * the only means by which two threads take turns on a shared counter.
 */
#include "Os/OsAutoResetEvent.h"
#include "Os/OsWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

TEST(OsAutoResetEvent, ASetReleasesOneWaitAndClearsItself)
{
    OsAutoResetEvent* event = OsAutoResetEventCreate("ChatLogComplete-1", true);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(std::string(OsAutoResetEventName(event)), "ChatLogComplete-1");
    // Created set, so the first wait succeeds and uses that up.
    EXPECT_TRUE(OsAutoResetEventWait(event, 0));
    EXPECT_FALSE(OsAutoResetEventWait(event, 0));
    OsAutoResetEventSet(event);
    // Sets do not add up: after two of them one wait succeeds and the next runs out of time.
    OsAutoResetEventSet(event);
    EXPECT_TRUE(OsAutoResetEventWait(event, 0));
    EXPECT_FALSE(OsAutoResetEventWait(event, 5));
    OsAutoResetEventSet(event);
    OsAutoResetEventReset(event);
    EXPECT_FALSE(OsAutoResetEventWait(event, 0));
    OsAutoResetEventClose(event);
}

struct PingPong
{
    OsAutoResetEvent* ping = OsAutoResetEventCreate("ping", false);
    OsAutoResetEvent* pong = OsAutoResetEventCreate("pong", false);
    // A plain int is enough, because the events let just one side touch it at a time.
    int counter = 0;
    std::atomic<bool> done{false};
};

TEST(OsAutoResetEvent, HandsTurnsBetweenThreads)
{
    PingPong p;
    OsWorkerThread* thread = OsStartWorkerThread(
        [](void* arg) {
            auto* s = static_cast<PingPong*>(arg);
            for (int i = 0; i < 1000; ++i) {
                OsAutoResetEventWait(s->ping);
                ++s->counter;
                OsAutoResetEventSet(s->pong);
            }
            s->done = true;
        },
        &p);
    ASSERT_NE(thread, nullptr);
    for (int i = 0; i < 1000; ++i) {
        ++p.counter;
        OsAutoResetEventSet(p.ping);
        // The limit of ten seconds turns a lost wake into a failure instead of a hang.
        ASSERT_TRUE(OsAutoResetEventWait(p.pong, 10000));
    }
    OsJoinWorkerThread(thread);
    EXPECT_TRUE(p.done);
    // Each side adds 1 in each of its 1000 rounds.
    EXPECT_EQ(p.counter, 2000);
    OsAutoResetEventClose(p.ping);
    OsAutoResetEventClose(p.pong);
}

} // namespace

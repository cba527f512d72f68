/*
 * Drives the rate limiter with a virtual clock and event queue, so windows, blacklistings and
 * delayed errors are checked without real waiting. Each test gets a fresh limiter and moves time
 * with vq.advance(), which lets a window end or a pending error arrive. Counts are kept per avatar
 * inside the limiter, so the order of calls and advances within a test matters.
 */
#include "AvManSession/PoxRequestRateLimiter.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Receiver final : PixRateLimiterErrorReceiver
{
    void onRateLimiterError(const WChar* text, int code) override
    {
        errors.push_back(std::u16string(text));
        codes.push_back(code);
    }
    std::vector<std::u16string> errors;
    std::vector<int> codes;
};

class RateLimiterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        limiter = NewRequestRateLimiter();
        limiter->setTimeClock(&vq.clock);
        limiter->setEventQueue(vq.queue());
        // The tests rely on these limits: 3 requests in 10 s, a blacklisting of 30 s and an error
        // delay of 2 s.
        limiter->configure(10, 3, 30, 2);
        limiter->setRunMode(RunModeOperating);
    }
    // Runs before the fixture's members are destroyed, so the clock and queue in vq outlive the
    // limiter.
    void TearDown() override { limiter->deleteMe(); }

    VirtualQueue vq;
    PoxRequestRateLimiter* limiter = nullptr;
};

TEST_F(RateLimiterTest, WindowAndBlacklist)
{
    TestLogCapture log(u"AvManSession");
    EXPECT_FALSE(limiter->isBlacklisted(7));
    vq.advance(1);
    EXPECT_FALSE(limiter->isBlacklisted(7));
    EXPECT_FALSE(limiter->isBlacklisted(7));
    EXPECT_TRUE(limiter->isBlacklisted(7));  // the fourth within 10 s of the first
    EXPECT_TRUE(log.has(u"RateLimiter::Avatar 7 is put on the blacklist for the service\n", 4));
    EXPECT_FALSE(limiter->isBlacklisted(8));  // others are counted apart
    // A new window starts with count 1, but the blacklisting lasts 30 s from the last excess.
    vq.advance(10);
    EXPECT_TRUE(limiter->isBlacklisted(7));
    vq.advance(20);
    // Now at 31 s, exactly 30 s after the excess at 1 s: the end itself still counts as
    // blacklisted.
    EXPECT_TRUE(limiter->isBlacklisted(7));
    vq.advance(1);
    EXPECT_FALSE(limiter->isBlacklisted(7));
}

TEST_F(RateLimiterTest, DelayedErrorsAndCancel)
{
    Receiver receiver;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(limiter->refuseWithDelayedError(9, &receiver, u"slow down", 5));
    EXPECT_TRUE(limiter->refuseWithDelayedError(9, &receiver, u"slow down", 5));
    vq.advance(1.9);
    EXPECT_TRUE(receiver.errors.empty());
    vq.advance(0.2);
    ASSERT_EQ(receiver.errors.size(), 1u);
    EXPECT_EQ(receiver.errors[0], u"slow down");
    EXPECT_EQ(receiver.codes[0], 5);

    // The null text never reaches the receiver, which would build a string from it, because the
    // error is cancelled before its 2 s are over.
    EXPECT_TRUE(limiter->refuseWithDelayedError(9, &receiver, nullptr, 6));
    EXPECT_TRUE(limiter->cancelDelayedError(&receiver));
    vq.advance(5);
    EXPECT_EQ(receiver.errors.size(), 1u);
    Receiver idle;
    EXPECT_TRUE(limiter->cancelDelayedError(&idle));  // nothing pending still answers true
}

TEST_F(RateLimiterTest, StoppingDropsPendingErrors)
{
    Receiver receiver;
    for (int i = 0; i < 4; ++i)
        limiter->refuseWithDelayedError(1, &receiver, u"x", 1);
    // The fourth call has left an error due at 2 s; freezing at 0 s must drop it.
    limiter->setRunMode(RunModeFrozen);
    vq.advance(10);
    EXPECT_TRUE(receiver.errors.empty());
}

TEST_F(RateLimiterTest, IdleAvatarsAreForgotten)
{
    for (u64 doid = 1; doid <= 2000; ++doid)
        limiter->isBlacklisted(doid);
    for (int i = 0; i < 4; ++i)
        limiter->isBlacklisted(5000);  // blacklisted: kept while its blacklisting runs
    EXPECT_GE(limiter->trackedAvatars(), 2001u);
    vq.advance(11);
    limiter->isBlacklisted(1);
    // At 11 s the windows begun at 0 s are over, which leaves avatar 1, just counted anew, and
    // avatar 5000, blacklisted until 30 s.
    EXPECT_EQ(limiter->trackedAvatars(), 2u);
    vq.advance(30);
    limiter->isBlacklisted(1);
    EXPECT_FALSE(limiter->isBlacklisted(5000));
}

}  // namespace

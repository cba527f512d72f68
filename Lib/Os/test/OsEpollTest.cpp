/*
 * Checks the epoll wrapper on a pipe whose read end is watched and whose write end makes it ready.
 * The fixture opens a fresh epoll descriptor and pipe for each test, so no watch or unread byte
 * carries over.
 */
#include "Os/OsEpoll.h"
#include "Os/OsIovec.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class OsEpollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        epfd = OsEpollOpen();
        ASSERT_GE(epfd, 0);
        ASSERT_EQ(OsPipe(pipeFds), 0);
    }
    void TearDown() override
    {
        OsCloseFd(pipeFds[0]);
        OsCloseFd(pipeFds[1]);
        OsCloseFd(epfd);
    }
    void writeByte()
    {
        char c = 'x';
        Iovec piece{&c, 1};
        ASSERT_EQ(OsWriteIovecs(pipeFds[1], &piece, 1), 1);
    }
    int epfd = -1;
    int pipeFds[2] = {-1, -1};
};

TEST_F(OsEpollTest, ReportsReadinessWithTheKeyWhileItLasts)
{
    OsReadyEvent events[4];
    // The third argument is the flags watched so far and the fourth the wanted ones, so 0 to
    // OsPollIn adds the descriptor with key 42.
    ASSERT_EQ(OsEpollChange(epfd, pipeFds[0], 0, OsPollIn, 42), 0);
    EXPECT_EQ(OsEpollWait(epfd, events, 4, 0.0), 0);
    writeByte();
    ASSERT_EQ(OsEpollWait(epfd, events, 4, 1.0), 1);
    EXPECT_EQ(events[0].key, 42u);
    EXPECT_NE(events[0].events & OsPollIn, 0u);
    // Level-triggered: still ready while the byte is unread.
    EXPECT_EQ(OsEpollWait(epfd, events, 4, 0.0), 1);
    // A new key and flags replace the old ones; removal stops the reports.
    ASSERT_EQ(OsEpollChange(epfd, pipeFds[0], OsPollIn, OsPollIn | OsPollPri, 7), 0);
    ASSERT_EQ(OsEpollWait(epfd, events, 4, 0.0), 1);
    EXPECT_EQ(events[0].key, 7u);
    ASSERT_EQ(OsEpollChange(epfd, pipeFds[0], OsPollIn | OsPollPri, 0, 7), 0);
    EXPECT_EQ(OsEpollWait(epfd, events, 4, 0.0), 0);
    // Removing what is not watched is no call at all; changing it is an error.
    EXPECT_EQ(OsEpollChange(epfd, pipeFds[0], 0, 0, 7), 0);
    // The descriptor was removed above, so claiming OsPollIn as its old flags makes this a change
    // of something not watched.
    EXPECT_EQ(OsEpollChange(epfd, pipeFds[0], OsPollIn, OsPollOut, 7), -1);
}

TEST_F(OsEpollTest, WaitsOutItsTimeWhenNothingIsReady)
{
    OsReadyEvent events[1];
    ASSERT_EQ(OsEpollChange(epfd, pipeFds[0], 0, OsPollIn, 1), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OsEpollWait(epfd, events, 1, 0.004), 0);
    // The wait is 4 ms; 3.5 ms is accepted to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(3500));
    // Room for no events is an error, not an empty result.
    EXPECT_EQ(OsEpollWait(epfd, events, 0, 0.0), -1);
}

}  // namespace

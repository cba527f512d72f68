// The stack as the event scheduler's wait, the send loop over a scripted platform, and the
// traffic statistics.
#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Inet/PoxInetStatsHelper.h"
#include "InetTestSupport.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/StringId.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

class ScriptedPlatform final : public DelegatingPlatform
{
public:
    int send(int fd, const Iovec* pieces, int count) override
    {
        ++sends;
        if (zeroSends > 0) {
            --zeroSends;
            return 0;
        }
        return real_->send(fd, pieces, count);
    }
    int zeroSends = 0;
};

class StackServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner_ = NewBsdlikeInetStack();
        owner_->setPlatform(&platform);
        stack = owner_->inetStack();
    }
    void TearDown() override { owner_->deleteMe(); }

    void connectPair()
    {
        const u16 port = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 4));
        ASSERT_NE(port, 0);
        server = stack->newTcpSocket();
        server->inetSocket()->setReceiveSink(&serverSink);
        server->acceptOnPort(port);
        server->inetSocket()->setOpen(true);
        client = stack->newTcpSocket();
        client->setRemoteAddr(InetAddrLoopback);
        client->setRemotePort(port);
        client->inetSocket()->setOpen(true);
        ASSERT_TRUE(PollUntil(stack, [&] {
            return server->inetSocket()->state() == InetTcpStateOpen &&
                   client->inetSocket()->state() == InetTcpStateOpen;
        }));
        // Let the first write readiness pass.
        for (int i = 0; i < 3; ++i)
            stack->poll(0.001);
    }

    ScriptedPlatform platform;
    PiInetStack* stack = nullptr;
    InetTcpSocket* server = nullptr;
    InetTcpSocket* client = nullptr;
    CollectingSink serverSink;

private:
    PoBsdlikeInetStack* owner_ = nullptr;
};

TEST_F(StackServiceTest, SendReturningZeroEndsTheLoopAndRetriesWhenWritable)
{
    connectPair();
    platform.zeroSends = 1;
    const int sends = platform.sends;
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("after a zero send")));
    EXPECT_EQ(platform.sends, sends + 1);  // one try, no spinning
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.data == "after a zero send"; }));
}

TEST_F(StackServiceTest, SocketDeletedRightAfterASendThatWaitsIsDestroyedByThePoll)
{
    connectPair();
    // The send waits for writability, then the socket goes before any poll ran.
    platform.zeroSends = 1;
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("never sent")));
    client->deleteMe();
    client = nullptr;
    ASSERT_TRUE(PollUntil(stack, [&] { return server->inetSocket()->state() == InetTcpStateClosed; }));
    EXPECT_EQ(serverSink.data, "");
}

TEST_F(StackServiceTest, EmptyBuffersAreDroppedWithoutSending)
{
    connectPair();
    const int sends = platform.sends;
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("")));
    EXPECT_EQ(platform.sends, sends);
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("data")));
    ASSERT_TRUE(PollUntil(stack, [&] { return serverSink.data == "data"; }));

    // An empty buffer queued behind data does not keep the socket open once closing.
    client->inetSocket()->setHoldSends(true);
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("x")));
    ASSERT_TRUE(client->inetSocket()->tbufSink()->doTbuf(MakeDataTbuf("")));
    client->inetSocket()->setOpen(false);
    client->inetSocket()->setHoldSends(false);
    EXPECT_EQ(client->inetSocket()->state(), InetTcpStateClosed);
    ASSERT_TRUE(PollUntil(stack, [&] { return server->inetSocket()->state() == InetTcpStateClosed; }));
    EXPECT_EQ(serverSink.data, "datax");
}

class StopHandler final : public PiEventHandler
{
public:
    explicit StopHandler(PiEventQueue* queue) : queue_(queue) {}
    void onEvent(unsigned) override
    {
        ++runs;
        queue_->removeAllEvents();
    }
    Name name() override { return Name(u"StopHandler"); }
    std::atomic<int> runs{0};

private:
    PiEventQueue* queue_;
};

class DatagramCounter final : public PiUdpDatagramSink
{
public:
    Name name() override { return Name(u"DatagramCounter"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        ++count;
        tbuf->deleteMe(TBUF_HERE);
    }
    int count = 0;
};

TEST_F(StackServiceTest, ServesSocketsWhileTheSchedulerWaits)
{
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(PlatformDefaultTimeClock());
    scheduler->setInetStack(stack);
    PiEventQueue* queue = scheduler->eventQueue();

    InetUdpSocket* a = stack->newUdpSocket();
    InetUdpSocket* b = stack->newUdpSocket();
    ASSERT_FALSE(a->bind(InetAddrLoopback, 0));
    ASSERT_FALSE(b->bind(InetAddrLoopback, 0));
    DatagramCounter counter;
    b->setReceiveSink(&counter);
    a->udpSocket()->sendDatagram(MakeDataTbuf("ping"), InetAddrLoopback, b->localPort());

    StopHandler stop(queue);
    const double start = PlatformDefaultTimeClock()->time();
    queue->addEventWithDelay(&stop, 0.03);
    scheduler->run();
    const double elapsed = PlatformDefaultTimeClock()->time() - start;
    EXPECT_EQ(stop.runs.load(), 1);
    EXPECT_EQ(counter.count, 1);     // delivered during the wait
    EXPECT_GE(elapsed, 0.025);
    EXPECT_LT(platform.waits, 10);  // waited rather than spun

    // With no socket at all the wait still lasts, and another thread's event ends it early.
    a->deleteMe();
    b->deleteMe();
    stack->poll();
    queue->addEventWithDelay(&stop, 3.0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        unsigned id = 0;
        queue->addEventThreadSafe(&stop, 0.0, StringId(u"stop"), &id);
    });
    const int waits = platform.waits;
    const double t0 = PlatformDefaultTimeClock()->time();
    scheduler->run();
    other.join();
    EXPECT_LT(PlatformDefaultTimeClock()->time() - t0, 1.0);
    EXPECT_EQ(stop.runs.load(), 2);
    EXPECT_LT(platform.waits - waits, 10);
    scheduler->deleteMe();
}

TEST(InetStats, CountsOverheadAndSmoothsRates)
{
    VirtualClock clock(10.0);
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(&clock);
    PiEventQueue* previous = DefaultEventQueue();
    SetDefaultEventQueue(scheduler->eventQueue());

    PoxInetStatsHelper* helper = NewInetStatsHelper();
    PiInetStats* stats = helper->stats();
    helper->countTcpIn(100);
    helper->countUdpOut(100);
    helper->countTcpOut(0);
    EXPECT_EQ(stats->tcpInTotal(), 145u);
    EXPECT_EQ(stats->udpOutTotal(), 133u);
    EXPECT_EQ(stats->tcpOutTotal(), 45u);
    EXPECT_EQ(stats->udpInTotal(), 0u);

    clock.now = 12.0;
    helper->update();
    const double c = std::exp(-0.7 * 2.0);
    const double k = (1.0 - c) * 8.0 / 2.0;
    EXPECT_DOUBLE_EQ(stats->tcpInRate(), k * 145);
    EXPECT_DOUBLE_EQ(stats->udpOutRate(), k * 133);
    EXPECT_DOUBLE_EQ(stats->udpInRate(), 0.0);

    // Too short an interval: nothing folds in, the bytes wait for the next update.
    helper->countTcpIn(55);
    clock.now = 12.0005;
    helper->update();
    EXPECT_DOUBLE_EQ(stats->tcpInRate(), k * 145);
    clock.now = 13.0005;
    helper->update();
    const double c1 = std::exp(-0.7 * 1.0);
    const double k1 = (1.0 - c1) * 8.0;
    EXPECT_NEAR(stats->tcpInRate(), k1 * 100 + c1 * k * 145, 1e-9);
    EXPECT_NEAR(stats->udpOutRate(), c1 * k * 133, 1e-9);

    // Too long an interval: likewise.
    const double rate = stats->tcpInRate();
    helper->countTcpIn(55);
    clock.now = 30.0;
    helper->update();
    EXPECT_DOUBLE_EQ(stats->tcpInRate(), rate);
    EXPECT_EQ(stats->tcpInTotal(), 345u);

    helper->deleteMe();
    SetDefaultEventQueue(previous);
    scheduler->deleteMe();
}

}  // namespace

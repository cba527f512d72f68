#include "Os/OsThread.h"
#include "Vis/VisMultiPriorityPoll.h"
#include "VisLoopbackFixture.h"

#include <atomic>
#include <thread>

namespace vistest {
namespace {

// Counts the events the network thread adds; everything else goes to the test's queue.
struct CountingQueue final : PiEventQueue
{
    explicit CountingQueue(PiEventQueue* q) : inner(q) {}
    PiTimeClock* timeClock() override { return inner->timeClock(); }
    void setIdleTimeDepreciation(double d) override { inner->setIdleTimeDepreciation(d); }
    unsigned addEvent(PiEventHandler* h, double t) override { return inner->addEvent(h, t); }
    Result addEventThreadSafe(PiEventHandler* h, double t, const StringId& name, unsigned* id) override
    {
        ++threadSafeAdds;
        return inner->addEventThreadSafe(h, t, name, id);
    }
    unsigned addEventWithDelay(PiEventHandler* h, double d) override { return inner->addEventWithDelay(h, d); }
    unsigned addRescheduledCurrentEventAtInterval(double i) override
    {
        return inner->addRescheduledCurrentEventAtInterval(i);
    }
    bool isEmpty() override { return inner->isEmpty(); }
    void removeEvent(unsigned id) override
    {
        ++removes;
        inner->removeEvent(id);
    }
    void removeAllEvents() override { inner->removeAllEvents(); }
    PiEventQueue* inner;
    std::atomic<int> threadSafeAdds{0};
    std::atomic<int> removes{0};
};

struct User final : PixVisClientRouterUser
{
    std::atomic<int> classified{0};
    std::vector<Bytes> normal;
    std::atomic<int> high{0};
    int answer = HandOnToMain;
    int doUdpDatagram(PoTbuf*, u64) override
    {
        ++classified;
        return answer;
    }
    void onNormalPriorityMessage(PoTbuf* tbuf, u64) override
    {
        Bytes b(tbuf->length());
        tbuf->copyData(0, b.data(), tbuf->length());
        tbuf->deleteMe(TBUF_HERE);
        normal.push_back(b);
    }
    void onHighPriorityMessage(PoTbuf* tbuf, u64) override
    {
        tbuf->deleteMe(TBUF_HERE);
        ++high;
    }
};

class ThreadedRouter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        stack = PlatformDefaultInetStack();
        server = new ViewServer(stack);
    }
    void TearDown() override
    {
        if (router != nullptr)
            router->deleteMe();
        if (factory != nullptr)
            factory->deleteMe();
        delete server;
        stack->poll();
        envStore->deleteMe();
    }
    void make(VisMultiPriorityPoll* poll = nullptr)
    {
        factory = NewWin32VisClientRouterFactory(&counting, poll, env);
        ASSERT_NE(factory, nullptr);
        router = factory->routerFactory()->newRouter();
    }
    // Waits (a millisecond at a time, at most a second) for what the network thread does.
    bool waitFor(const std::function<bool()>& pred)
    {
        for (int i = 0; i < 1000; ++i) {
            if (pred())
                return true;
            stack->poll(0.001);
        }
        return pred();
    }
    // The router's port once its socket is open; the server sends there.
    u16 open()
    {
        router->start(&user);
        waitFor([&] { return router->localPort() != 0; });
        return router->localPort();
    }

    VirtualQueue vq;
    CountingQueue counting{vq.queue()};
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    PiInetStack* stack = nullptr;
    ViewServer* server = nullptr;
    PoxWin32VisClientRouterFactory* factory = nullptr;
    PixVisClientRouter* router = nullptr;
    User user;
};

TEST_F(ThreadedRouter, PublishesItsStackAndDeliversABatchWithOneEvent)
{
    make();
    EXPECT_EQ(env->variable(GetStringId(u"win32VisClientRouterInetStack")), factory->inetStack());
    EXPECT_NE(factory->inetStack(), stack);
    const u16 port = open();
    ASSERT_NE(port, 0);
    server->sendRaw({1, 1, 1, 1}, port);
    server->sendRaw({2, 2, 2, 2}, port);
    ASSERT_TRUE(waitFor([&] { return user.classified.load() == 2; }));
    // The router thread adds the batch's event after classifying: wait for it.
    ASSERT_TRUE(waitFor([&] { return counting.threadSafeAdds.load() == 1; }));
    EXPECT_TRUE(user.normal.empty());
    vq.advance(0);
    ASSERT_EQ(user.normal.size(), 2u);
    EXPECT_EQ(user.normal[0], (Bytes{1, 1, 1, 1}));
    EXPECT_EQ(user.normal[1], (Bytes{2, 2, 2, 2}));
    // The next datagram makes a new event.
    server->sendRaw({3, 3, 3, 3}, port);
    ASSERT_TRUE(waitFor([&] { return user.classified.load() == 3; }));
    ASSERT_TRUE(waitFor([&] { return counting.threadSafeAdds.load() == 2; }));
    vq.advance(0);
    EXPECT_EQ(user.normal.size(), 3u);
}

TEST_F(ThreadedRouter, HighPriorityDatagramsAreHandledOnTheNetworkThread)
{
    make();
    user.answer = PixVisClientRouterUser::HandleNow;
    const u16 port = open();
    server->sendRaw({0, 0, 0, 2}, port);
    ASSERT_TRUE(waitFor([&] { return user.high.load() == 1; }));
    EXPECT_EQ(counting.threadSafeAdds.load(), 0);
}

TEST_F(ThreadedRouter, StopRemovesThePendingEventAndDropsWhatWasQueued)
{
    make();
    const u16 port = open();
    server->sendRaw({1, 1, 1, 1}, port);
    ASSERT_TRUE(waitFor([&] { return user.classified.load() == 1; }));
    router->stop();
    EXPECT_EQ(counting.removes.load(), 1);
    vq.advance(0);
    EXPECT_TRUE(user.normal.empty());
    ASSERT_TRUE(waitFor([&] { return router->localPort() == 0; }));
    // Started again: a new socket, and datagrams reach the user again.
    const u16 again = open();
    ASSERT_NE(again, 0);
    server->sendRaw({2, 2, 2, 2}, again);
    ASSERT_TRUE(waitFor([&] { return user.classified.load() == 2; }));
    vq.advance(0);
    ASSERT_EQ(user.normal.size(), 1u);
    EXPECT_EQ(user.normal[0], (Bytes{2, 2, 2, 2}));
}

TEST_F(ThreadedRouter, StartThenSendFromTheMainThreadOpensFirst)
{
    make();
    router->start(&user);
    PoTbuf* t = NewTbuf();
    t->addTail(NewBlock({7, 7, 7}));
    router->send(t, server->address());
    ASSERT_TRUE(waitFor([&] { return !server->received.empty(); }));
    EXPECT_EQ(server->received[0].bytes, (Bytes{7, 7, 7}));
    EXPECT_EQ(HostAddrNetPort(server->received[0].source), router->localPort());
}

TEST_F(ThreadedRouter, DeleteWithoutStopForgetsTheUser)
{
    make();
    const u16 port = open();
    server->sendRaw({1, 1, 1, 1}, port);
    ASSERT_TRUE(waitFor([&] { return user.classified.load() == 1; }));
    // The queued datagram and its event go with the router; the socket is closed on the network
    // thread.
    router->deleteMe();
    router = nullptr;
    EXPECT_EQ(counting.removes.load(), 1);
    vq.advance(0);
    EXPECT_TRUE(user.normal.empty());
}

struct FixedSource final : PixVisPollSource
{
    double due;
    explicit FixedSource(double d) : due(d) {}
    double timeUntilDue() override { return due; }
};

TEST_F(ThreadedRouter, RealtimeVoiceModePollsWithTheProvidersInterval)
{
    env->setIntegerVariable(GetStringId(u"voiceRealtime"), 1, true);
    struct Case
    {
        double asked;  // < 0: no provider
        double expected;
    } cases[] = {{-1, 0.02}, {0.001, 0.005}, {0.01, 0.01}, {0.5, 0.02}};
    for (const Case& c : cases) {
        VisMultiPriorityPoll poll;
        FixedSource source(c.asked);
        if (c.asked >= 0)
            poll.add(&source);
        make(c.asked >= 0 ? &poll : nullptr);
        // A few passes make the thread use the provider's answer.
        EXPECT_TRUE(waitFor([&] {
            return std::fabs(VisRouterFactoryLastRealtimeTimeout(factory) - c.expected) < 1e-9;
        })) << c.asked;
        router->deleteMe();
        router = nullptr;
        factory->deleteMe();
        factory = nullptr;
    }
}

// A real-time service: counts its passes, notes the thread, answers a fixed wait and can be held
// inside a pass.
struct CountingService final : PixVoiceRealtimeService
{
    explicit CountingService(double w) : wait(w) {}
    double serviceVoice() override
    {
        thread.store(OsCurrentThreadId());
        ++calls;
        inside.store(true);
        while (hold.load())
            std::this_thread::yield();
        inside.store(false);
        return wait;
    }
    double wait;
    std::atomic<int> calls{0};
    std::atomic<u32> thread{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
};

TEST_F(ThreadedRouter, RegisteredServicesRunOnTheNetworkThreadAfterTheWaitTheyAnswer)
{
    for (int realtime : {0, 1}) {
        env->setIntegerVariable(GetStringId(u"voiceRealtime"), realtime, true);
        make();
        PixVoiceRealtimeRegistrar* registrar = factory->realtimeRegistrar();
        ASSERT_NE(registrar, nullptr);
        CountingService often(0.001);
        CountingService hourly(3600);
        registrar->registerVoiceService(&often);
        registrar->registerVoiceService(&hourly);
        registrar->registerVoiceService(&often);  // once only
        // The often one runs again and again; the hourly one waits its hour.
        EXPECT_TRUE(waitFor([&] { return often.calls.load() >= 20; })) << realtime;
        EXPECT_EQ(hourly.calls.load(), 1) << realtime;
        EXPECT_NE(often.thread.load(), OsCurrentThreadId());
        EXPECT_EQ(often.thread.load(), hourly.thread.load());
        registrar->unregisterVoiceService(&often);
        const int after = often.calls.load();
        for (int i = 0; i < 30; ++i)
            stack->poll(0.001);
        EXPECT_EQ(often.calls.load(), after) << realtime;
        registrar->unregisterVoiceService(&hourly);
        router->deleteMe();
        router = nullptr;
        factory->deleteMe();
        factory = nullptr;
    }
}

TEST_F(ThreadedRouter, UnregisteringWaitsForAPassThatIsRunningTheService)
{
    make();
    CountingService service(0.001);
    service.hold.store(true);
    factory->realtimeRegistrar()->registerVoiceService(&service);
    ASSERT_TRUE(waitFor([&] { return service.inside.load(); }));
    std::atomic<bool> returned{false};
    std::thread other([&] {
        factory->realtimeRegistrar()->unregisterVoiceService(&service);
        returned.store(true);
    });
    for (int i = 0; i < 20; ++i)
        stack->poll(0.001);
    EXPECT_FALSE(returned.load());
    service.hold.store(false);
    other.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(service.inside.load());
    EXPECT_EQ(service.calls.load(), 1);
}

TEST(VisMultiPriorityPoll, AnswersTheSmallestDueTimeUpToTwentyMilliseconds)
{
    VisMultiPriorityPoll poll;
    EXPECT_DOUBLE_EQ(poll.nextPollTime(), 0.02);
    FixedSource a(0.5), b(0.007);
    poll.add(&a);
    EXPECT_DOUBLE_EQ(poll.nextPollTime(), 0.02);
    poll.add(&b);
    EXPECT_DOUBLE_EQ(poll.nextPollTime(), 0.007);
    poll.remove(&b);
    EXPECT_DOUBLE_EQ(poll.nextPollTime(), 0.02);
}

TEST(SimpleRouter, HandsDatagramsOnAtOnceAndReleasesWithoutUser)
{
    PiInetStack* stack = PlatformDefaultInetStack();
    ViewServer server(stack);
    User user;
    PixVisClientRouter* router = NewSimpleVisClientRouter(stack);
    router->start(&user);
    const u16 port = router->localPort();
    ASSERT_NE(port, 0);
    server.sendRaw({5, 5, 5, 5}, port);
    for (int i = 0; i < 500 && user.normal.empty(); ++i)
        stack->poll(0.002);
    ASSERT_EQ(user.normal.size(), 1u);
    user.answer = PixVisClientRouterUser::Discard;
    server.sendRaw({6, 6, 6, 6}, port);
    for (int i = 0; i < 500 && user.classified.load() < 2; ++i)
        stack->poll(0.002);
    EXPECT_EQ(user.normal.size(), 1u);
    router->stop();
    EXPECT_EQ(router->localPort(), 0);
    PoTbuf* t = NewTbuf();
    t->addTail(NewBlock({1}));
    router->send(t, server.address());  // no socket: released
    router->deleteMe();
    stack->poll();
}

}  // namespace
}  // namespace vistest

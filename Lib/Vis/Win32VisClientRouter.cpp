// The full client's routers. One network thread per factory owns its own socket stack and every
// socket operation; it waits in the stack's poll until the next 20 ms tick (or the provider's
// interval in real-time voice mode), and queued work wakes it through a wake event that the
// stack's readiness set watches instead of the main thread's wake signal. Received datagrams go
// to the main thread as a locked queue plus one thread-safe event per batch. Linux gives no
// higher thread priority without privileges, so the thread keeps the normal one.
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LogApi/Log.h"
#include "Os/OsEpoll.h"
#include "Os/OsIovec.h"
#include "Os/OsThread.h"
#include "Os/OsWorkerThread.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/VisMultiPriorityPoll.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

static LogFacilityHandle sLog(u"Vis");

namespace {

// The normal wait between passes of the network thread, and the shortest time-out the provider's
// interval may lead to in real-time mode.
constexpr double TickSeconds = 0.02;
constexpr double RealtimeFloor = 0.005;

// The network thread's readiness set: the platform's sockets plus the factory's wake event, and
// not the main thread's wake signal, which belongs to the main thread's waits.
class WakeReadiness final : public PiInetReadiness
{
public:
    WakeReadiness(int epfd, int wakeFd) : epfd_(epfd), wakeFd_(wakeFd) {}

    int watch(int fd, u32 before, u32 wanted, void* key) override
    {
        // A negative descriptor counts as success and changes nothing.
        if (fd < 0)
            return 0;
        return OsEpollChange(epfd_, fd, before, wanted, reinterpret_cast<uintptr_t>(key)) == 0 ? 0 : -1;
    }

    int wait(InetReady* ready, int max, double seconds) override
    {
        constexpr int Batch = 65;
        OsReadyEvent events[Batch];
        // One more than max is asked for, so that the wake event does not take a socket's place in
        // the batch: max 64 asks for 65. The array caps larger requests at 65 too.
        const int asked = max + 1 < Batch ? max + 1 : Batch;
        const int n = OsEpollWait(epfd_, events, asked, seconds);
        if (n < 0)
            return errno == EINTR ? 0 : -1;
        // A signal that interrupts the wait is reported as no sockets ready, not as a failure.
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (events[i].key == WakeKey) {
                // The wake event is consumed here and not reported; left raised, it would end the
                // following waits at once. The count returned may therefore be 0 although the wait
                // ended early.
                OsWakeEventConsume(wakeFd_);
                continue;
            }
            if (count < max)
                ready[count++] = InetReady{events[i].events, reinterpret_cast<void*>(static_cast<uintptr_t>(events[i].key))};
        }
        return count;
    }

    int descriptor() override { return epfd_; }

    void deleteMe() override
    {
        // Only the epoll descriptor belongs to the set; the wake descriptor is the factory's,
        // which closes it after the thread has ended.
        OsCloseFd(epfd_);
        delete this;
    }

    // Sockets are registered with a pointer as key, and no object lies at the all-ones address, so
    // the wake event cannot be mistaken for one.
    static constexpr u64 WakeKey = ~u64{0};

private:
    int epfd_;
    int wakeFd_;
};

// The thread's platform with WakeReadiness sets; everything else is the inner platform's.
class WakePlatform final : public PiBsdlikeInetPlatform
{
public:
    WakePlatform(PiBsdlikeInetPlatform* inner, int wakeFd) : inner_(inner), wakeFd_(wakeFd) {}

    Name hostName() override { return inner_->hostName(); }
    u32 hostInetAddr() override { return inner_->hostInetAddr(); }
    int newTcpSocket() override { return inner_->newTcpSocket(); }
    int newUdpSocket() override { return inner_->newUdpSocket(); }
    int bind(int fd, u32 address, u16 port) override { return inner_->bind(fd, address, port); }
    int select(int count, InetFdSet* read, InetFdSet* write, InetFdSet* error, double seconds) override
    {
        return inner_->select(count, read, write, error, seconds);
    }
    int close(int fd) override { return inner_->close(fd); }
    int lastError() override { return inner_->lastError(); }
    int socketError(int fd) override { return inner_->socketError(fd); }
    InetResult genericResult(int error) override { return inner_->genericResult(error); }
    const WChar* errorText(int error) override { return inner_->errorText(error); }
    int maxOpenFiles() override { return inner_->maxOpenFiles(); }
    // Gives a plain platform of the inner kind, whose readiness sets do not watch the wake event.
    PiBsdlikeInetPlatform* newPlatform() override { return inner_->newPlatform(); }
    int listen(int fd, int backlog) override { return inner_->listen(fd, backlog); }
    int accept(int fd) override { return inner_->accept(fd); }
    int connect(int fd, u32 address, u16 port) override { return inner_->connect(fd, address, port); }
    int getsockname(int fd, u32* address, u16* port) override { return inner_->getsockname(fd, address, port); }
    int getpeername(int fd, u32* address, u16* port) override { return inner_->getpeername(fd, address, port); }
    int send(int fd, const Iovec* pieces, int count) override { return inner_->send(fd, pieces, count); }
    int recv(int fd, void* buffer, int size) override { return inner_->recv(fd, buffer, size); }
    int recvPieces(int fd, const Iovec* pieces, int count) override { return inner_->recvPieces(fd, pieces, count); }
    PiInetReadiness* newReadiness() override
    {
        const int epfd = OsEpollOpen();
        if (epfd < 0)
            return nullptr;
        // Every set gets the wake event from the start, so a wait on it can be ended by queueCall.
        // If that fails the set is given up and the caller gets null.
        if (OsEpollChange(epfd, wakeFd_, 0, OsPollIn, WakeReadiness::WakeKey) != 0) {
            OsCloseFd(epfd);
            return nullptr;
        }
        return new WakeReadiness(epfd, wakeFd_);
    }
    int setNoDelay(int fd, bool on) override { return inner_->setNoDelay(fd, on); }
    int inputPending(int fd) override { return inner_->inputPending(fd); }
    int sendto(int fd, const Iovec* pieces, int count, u32 address, u16 port) override
    {
        return inner_->sendto(fd, pieces, count, address, port);
    }
    int recvfrom(int fd, void* buffer, int size, u32* address, u16* port) override
    {
        return inner_->recvfrom(fd, buffer, size, address, port);
    }
    int recvfromBatch(int fd, OsDatagram* datagrams, int count) override
    {
        return inner_->recvfromBatch(fd, datagrams, count);
    }
    int sendtoBatch(int fd, OsOutDatagram* datagrams, int count) override
    {
        return inner_->sendtoBatch(fd, datagrams, count);
    }
    // The inner platform is not deleted along with the wrapper; run ends it separately, after this
    // one.
    void deleteMe() override { delete this; }

private:
    PiBsdlikeInetPlatform* inner_;
    int wakeFd_;
};

class Router;

// Owns the network thread and is the meeting point of its threads. lock guards calls_ and also
// each router's user, received datagrams and pending event; servicesMutex_ guards the service
// list, and runMutex_ is held for the length of a service pass. Routers hold a plain pointer to
// the factory, so they have to be deleted before it.
class Factory final : public PoxWin32VisClientRouterFactory,
                      public PixVisClientRouterFactory,
                      public PixVoiceRealtimeRegistrar
{
public:
    Factory(PiEventQueue* queue, VisMultiPriorityPoll* poll, PixEnvironment* environment)
        : lock(u"Win32VisClientRouterFactory"),
          eventQueue(queue),
          poll_(poll),
          environment_(environment),
          voiceRealtime_(GetStringId(u"voiceRealtime"))
    {
    }

    bool startThread()
    {
        // Opened before the thread starts, since the thread builds its platform around this
        // descriptor.
        wakeFd_ = OsWakeEventOpen();
        if (wakeFd_ < 0)
            return false;
        thread_ = OsStartWorkerThread(&Factory::threadMain, this);
        if (thread_ == nullptr) {
            OsWakeEventClose(wakeFd_);
            return false;
        }
        std::unique_lock<std::mutex> hold(startMutex_);
        // Waits until the thread has built its stack, so that stack_ is set for every caller of
        // inetStack once this returns true.
        startCv_.wait(hold, [this] { return started_; });
        if (environment_ != nullptr)
            environment_->setVariable(GetStringId(u"win32VisClientRouterInetStack"), stack_, true);
        return true;
    }

    PixVisClientRouterFactory* routerFactory() override { return this; }
    PiInetStack* inetStack() override { return stack_; }
    PixVisClientRouter* newRouter() override;
    PixVoiceRealtimeRegistrar* realtimeRegistrar() override { return this; }

    // A new service is due at once.
    void registerVoiceService(PixVoiceRealtimeService* service) override
    {
        if (service == nullptr)
            return;
        {
            std::lock_guard<std::mutex> hold(servicesMutex_);
            // Registering a service twice has no effect; its due time stays as it was.
            for (const Service& s : services_)
                if (s.service == service)
                    return;
            services_.push_back({service, 0.0});
        }
        // Ends the poll under way, whose time-out was worked out without this service; the next
        // pass then runs it.
        OsWakeEventRaise(wakeFd_);
    }

    void unregisterVoiceService(PixVoiceRealtimeService* service) override
    {
        {
            std::lock_guard<std::mutex> hold(servicesMutex_);
            std::erase_if(services_, [service](const Service& s) { return s.service == service; });
        }
        // A pass running the service ends before the caller may delete it.
        if (!onNetworkThread()) {
            // Taking the mutex waits for a running pass to end. On the network thread that pass
            // may be the caller itself, which would block for ever, hence the test above. A caller
            // on another thread must not hold a lock that serviceVoice needs.
            std::lock_guard<std::mutex> wait(runMutex_);
        }
    }

    void deleteMe() override
    {
        // Quitting is queued like other work, so the closes and deletions that routers queued
        // earlier are carried out first.
        queueCall([this] { quit_ = true; });
        // The thread uses the wake event and the factory to its very end, so both may go only
        // after the join. For the same reason this must not be called on the network thread, which
        // would wait for itself.
        OsJoinWorkerThread(thread_);
        OsWakeEventClose(wakeFd_);
        delete this;
    }

    // Runs call on the network thread after the calls queued before it.
    void queueCall(std::function<void()> call)
    {
        {
            LockHolder hold(&lock);
            calls_.push_back(std::move(call));
        }
        // Raised after the call is in the list: if the thread consumes the event, its next pass is
        // sure to find the call.
        OsWakeEventRaise(wakeFd_);
    }

    // Before the thread has stored its id this compares with 0.
    bool onNetworkThread() const { return OsCurrentThreadId() == threadId_.load(std::memory_order_acquire); }

    Lock lock;
    PiEventQueue* eventQueue;

private:
    static void threadMain(void* self) { static_cast<Factory*>(self)->run(); }

    struct Service
    {
        PixVoiceRealtimeService* service;
        // In seconds of the clock that run passes to runServices; 0.0 lies in the past and means
        // at once.
        double due;
    };

public:
    size_t serviceCount()
    {
        std::lock_guard<std::mutex> hold(servicesMutex_);
        return services_.size();
    }

private:
    // The caller holds servicesMutex_.
    bool registered(PixVoiceRealtimeService* service)
    {
        for (const Service& s : services_)
            if (s.service == service)
                return true;
        return false;
    }

    // Runs the services that are due; the seconds until the next one is due (an hour when none).
    double runServices(PiTimeClock* clock)
    {
        constexpr double NoneDue = 3600.0;
        // Held to the end of the pass, so that unregisterVoiceService can wait until no service is
        // being called.
        std::lock_guard<std::mutex> running(runMutex_);
        const double now = clock->time();
        // The due services are copied out so that serviceVoice runs without servicesMutex_ and may
        // register or unregister services itself.
        std::vector<PixVoiceRealtimeService*> due;
        {
            std::lock_guard<std::mutex> hold(servicesMutex_);
            for (const Service& s : services_)
                if (s.due <= now)
                    due.push_back(s.service);
        }
        for (PixVoiceRealtimeService* service : due) {
            {
                // A service may unregister another one (or itself).
                std::lock_guard<std::mutex> hold(servicesMutex_);
                if (!registered(service))
                    continue;
            }
            // Another thread may unregister the service just after the check above. It then waits
            // for runMutex_, so the service still exists during this call.
            const double wait = service->serviceVoice();
            // The wait counts from the end of the call. Zero or less makes the service due again
            // in the next pass, not in this one, whose list is already fixed.
            const double next = clock->time() + (wait > 0 ? wait : 0);
            std::lock_guard<std::mutex> hold(servicesMutex_);
            // Looked up by pointer again, because the call may have removed the service or shifted
            // its place in the vector.
            for (Service& s : services_)
                if (s.service == service)
                    s.due = next;
        }
        std::lock_guard<std::mutex> hold(servicesMutex_);
        double until = NoneDue;
        const double after = clock->time();
        for (const Service& s : services_)
            until = std::min(until, s.due - after);
        // An overdue service gives 0, so the poll does not wait. With services due at 10.03 and
        // 10.05 and the clock at 10.01 the result is 0.02.
        return until > 0 ? until : 0;
    }

    void run()
    {
        // These defaults are set on this thread before anything is built or run on it.
        FidEnableFidsInThread();
        SetDefaultStore(PlatformDefaultStore());
        SetDefaultEventQueue(eventQueue);
        // Stored before the first queued call or service runs, so that onNetworkThread is right
        // inside them.
        threadId_.store(OsCurrentThreadId(), std::memory_order_release);
        // The thread owns its platform and stack, and ends them with itself.
        PiBsdlikeInetPlatform* inner = NewOsInetPlatform();
        PiBsdlikeInetPlatform* platform = new WakePlatform(inner, wakeFd_);
        PoBsdlikeInetStack* bsd = NewBsdlikeInetStackOnPlatform(platform);
        stack_ = bsd->inetStack();
        {
            // Changed under the mutex so that startThread cannot miss the notification between its
            // test and its wait; this also makes stack_ visible to it.
            std::lock_guard<std::mutex> hold(startMutex_);
            started_ = true;
        }
        startCv_.notify_all();

        PiTimeClock* clock = PlatformDefaultTimeClock();
        double nextTick = clock->time() + TickSeconds;
        double realtimeTimeout = TickSeconds;
        bool realtime = false;
        for (u64 pass = 0; !quit_; ++pass) {
            // The variable is read on every hundredth pass only. With full 20 ms waits a change
            // takes up to about two seconds to show.
            if (pass % 100 == 0 && environment_ != nullptr)
                realtime = environment_->integerVariable(voiceRealtime_, 0) != 0;
            std::vector<std::function<void()>> taken;
            {
                LockHolder hold(&lock);
                // The calls are swapped out and run without the lock, so a call may queue further
                // ones. Those wait for the next pass, and the wake event raised for them keeps the
                // poll from delaying it.
                taken.swap(calls_);
            }
            for (auto& call : taken)
                call();
            taken.clear();
            // Leaves before any service runs or the poll waits again; the calls taken together
            // with the quitting one have all been run.
            if (quit_)
                break;
            const double untilService = runServices(clock);
            if (!realtime) {
                // Up to the next tick or the next due service; a datagram or queued work ends the
                // wait at once.
                const double now = clock->time();
                // Missed ticks are not made up for. With nextTick at 5.013 and now at 5.000 the
                // wait is 0.013 s; with now at 5.020 the next tick becomes 5.040.
                if (now >= nextTick)
                    nextTick = now + TickSeconds;
                stack_->poll(std::min(nextTick - now, untilService));
                continue;
            }
            const double before = clock->time();
            lastRealtimeTimeout = realtimeTimeout;
            stack_->poll(std::min(realtimeTimeout, untilService));
            // A wait cut short by a datagram, a service or queued work carries its remainder over.
            // Of 0.020 s, 0.008 s spent leaves 0.012 s for the next pass. After 0.017 s only 0.003
            // s would be left, which is under the floor, so a new interval is asked for.
            const double rest = realtimeTimeout - (clock->time() - before);
            if (rest > RealtimeFloor) {
                realtimeTimeout = rest;
                continue;
            }
            // The interval is at most 0.02 s, and an overdue source can make it zero or negative;
            // the floor below keeps the loop from spinning then.
            realtimeTimeout = poll_ != nullptr ? poll_->nextPollTime() : TickSeconds;
            if (realtimeTimeout < RealtimeFloor)
                realtimeTimeout = RealtimeFloor;
        }
        // Sockets left open by routers deleted without stop were closed by their queued calls;
        // the stack goes with the thread.
        bsd->deleteMe();
        // Taken down in the reverse of the building order, because the stack works on the platform
        // and the platform on the inner one.
        platform->deleteMe();
        inner->deleteMe();
    }

public:
    // For tests: the last real-time poll time-out.
    std::atomic<double> lastRealtimeTimeout{0};

private:
    VisMultiPriorityPoll* poll_;
    PixEnvironment* environment_;
    StringId voiceRealtime_;
    int wakeFd_ = -1;
    OsWorkerThread* thread_ = nullptr;
    std::atomic<u32> threadId_{0};
    // Written once by the network thread before started_ is set, and only read after that.
    PiInetStack* stack_ = nullptr;
    std::vector<std::function<void()>> calls_;
    // Set by a queued call on the network thread, so it changes only between passes or while calls
    // run.
    std::atomic<bool> quit_{false};
    std::mutex startMutex_;
    std::condition_variable startCv_;
    // The registered services; runMutex_ is held while a pass runs them.
    std::mutex servicesMutex_;
    std::mutex runMutex_;
    std::vector<Service> services_;
    bool started_ = false;
};

// Lives on two threads. socket_ is touched on the network thread only, through queued calls;
// user_, received_ and pendingEvent_ are guarded by the factory's lock; port_ is atomic so that it
// can be read from elsewhere. A datagram goes from the socket to doUdpDatagram, is queued in
// received_ and reaches the user in onEvent.
class Router final : public PixVisClientRouter, public PiUdpDatagramSink, public PiEventHandler
{
public:
    explicit Router(Factory* factory) : factory_(factory) {}

    void start(PixVisClientRouterUser* user) override
    {
        {
            // The user is in place before the socket opens, so the first datagram already finds
            // it.
            LockHolder hold(&factory_->lock);
            user_ = user;
        }
        // The socket opens later on the network thread, and a failure there is only logged;
        // localPort gives 0 until the socket is bound.
        factory_->queueCall([this] { open(); });
    }

    void stop() override
    {
        // The user is cut off at once, while the socket may stay open a little longer; datagrams
        // that still arrive are deleted.
        forgetUser();
        factory_->queueCall([this] { close(); });
    }

    void send(PoTbuf* tbuf, u64 destination) override
    {
        if (factory_->onNetworkThread()) {
            sendNow(tbuf, destination);
            return;
        }
        // The plain this stays good because deleteMe queues the deletion behind the calls already
        // waiting. The router takes over the tbuf in either case.
        factory_->queueCall([this, tbuf, destination] { sendNow(tbuf, destination); });
    }

    void deleteMe() override
    {
        // Nothing may reach the user or the main thread from here on; the socket is closed on
        // the network thread even when stop was not called.
        forgetUser();
        factory_->queueCall([this] {
            close();
            // Deleted on the network thread, after the earlier calls that use this router have
            // run. A close after an earlier stop finds no socket and does nothing.
            delete this;
        });
    }

    u16 localPort() override { return port_.load(std::memory_order_acquire); }

    Name name() override { return Name(u"Win32VisClientRouter"); }

    // Network thread.
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        // Held through the routing below, so forgetUser cannot take the user away in the middle of
        // it, and after forgetUser has returned nothing more reaches the user from here.
        LockHolder hold(&factory_->lock);
        if (user_ == nullptr) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        VisRouteDatagram(user_, tbuf, MakeHostAddr(address, port), [this](PoTbuf* t, u64 source) {
            received_.push_back({source, t});
            // One event serves a whole batch: of three datagrams that arrive before the main
            // thread runs, the first posts the event and the other two only join the list.
            if (pendingEvent_ != EventIdNull)
                return;
            PiEventQueue* q = factory_->eventQueue;
            unsigned id = EventIdNull;
            // If posting fails the id stays null and the datagram stays queued, so the next
            // datagram tries again and both are delivered together.
            if (q->addEventThreadSafe(this, q->timeClock()->time(), GetStringId(u"Win32VisClientRouter"), &id) == Ok)
                pendingEvent_ = id;
        });
    }

    // Main thread.
    void onEvent(unsigned) override
    {
        // Stays held during the user's calls. A stop from inside one takes the lock again on the
        // same thread, so this relies on the lock being re-entrant.
        LockHolder hold(&factory_->lock);
        // Cleared with the list under one lock, so a datagram that comes afterwards posts a new
        // event.
        pendingEvent_ = EventIdNull;
        std::vector<Received> batch;
        // The batch is moved out because forgetUser, called by the user in the middle of the loop,
        // deletes what is in received_. The rest of the batch is then deleted below, so each tbuf
        // ends exactly once.
        batch.swap(received_);
        for (size_t i = 0; i < batch.size(); ++i) {
            // The user may stop the router while it handles a datagram.
            if (user_ != nullptr)
                user_->onNormalPriorityMessage(batch[i].tbuf, batch[i].source);
            else
                batch[i].tbuf->deleteMe(TBUF_HERE);
        }
    }

private:
    struct Received
    {
        u64 source;
        PoTbuf* tbuf;
    };

    void forgetUser()
    {
        LockHolder hold(&factory_->lock);
        // A pending event refers to this router and would otherwise reach it after its deletion.
        if (pendingEvent_ != EventIdNull) {
            factory_->eventQueue->removeEvent(pendingEvent_);
            pendingEvent_ = EventIdNull;
        }
        for (Received& r : received_)
            r.tbuf->deleteMe(TBUF_HERE);
        received_.clear();
        user_ = nullptr;
    }

    void open()
    {
        // A second start without a stop keeps the socket that is open.
        if (socket_ != nullptr)
            return;
        socket_ = factory_->inetStack()->newUdpSocket();
        if (socket_ == nullptr) {
            ZLOG(sLog, 2, u"Win32VisClientRouter: unable to make a UDP socket\n");
            return;
        }
        // Set before the bind, so that there is a receiver from the first datagram on.
        socket_->setReceiveSink(this);
        // Port 0 lets the system choose a free port, which is read back below for localPort. Any
        // non-zero result is a failure and leaves the router without a socket.
        if (socket_->bind(0, 0)) {
            ZLOG(sLog, 2, u"Win32VisClientRouter: unable to open the UDP socket\n");
            socket_->deleteMe();
            socket_ = nullptr;
            return;
        }
        port_.store(socket_->localPort(), std::memory_order_release);
    }

    void close()
    {
        if (socket_ == nullptr)
            return;
        // Detached first, so that the socket cannot call the router while it is being taken down.
        socket_->setReceiveSink(nullptr);
        socket_->deleteMe();
        socket_ = nullptr;
        port_.store(0, std::memory_order_release);
    }

    void sendNow(PoTbuf* tbuf, u64 destination)
    {
        // Without a socket, because it was not opened, failed to open or was closed, the datagram
        // is dropped silently and its tbuf is deleted here.
        if (socket_ == nullptr) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        socket_->udpSocket()->sendDatagram(tbuf, HostAddrInetAddr(destination), HostAddrNetPort(destination));
    }

    Factory* factory_;
    PixVisClientRouterUser* user_ = nullptr;
    unsigned pendingEvent_ = EventIdNull;
    std::vector<Received> received_;
    InetUdpSocket* socket_ = nullptr;
    std::atomic<u16> port_{0};
};

PixVisClientRouter* Factory::newRouter()
{
    // The new router has no socket until start; its holder ends it with deleteMe.
    return new Router(this);
}

}  // namespace

PoxWin32VisClientRouterFactory* NewWin32VisClientRouterFactory(PiEventQueue* eventQueue, VisMultiPriorityPoll* poll,
                                                              PixEnvironment* environment)
{
    Factory* f = new Factory(eventQueue, poll, environment);
    if (!f->startThread()) {
        // Deleted directly and not through deleteMe, which would queue a call and join a thread
        // that does not exist.
        delete f;
        return nullptr;
    }
    return f;
}

double VisRouterFactoryLastRealtimeTimeout(PoxWin32VisClientRouterFactory* factory)
{
    // The cast holds only for factories made by NewWin32VisClientRouterFactory.
    return static_cast<Factory*>(factory)->lastRealtimeTimeout.load();
}

size_t VisRouterFactoryRealtimeServiceCount(PoxWin32VisClientRouterFactory* factory)
{
    return static_cast<Factory*>(factory)->serviceCount();
}

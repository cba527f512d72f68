// Shared pieces of the HTTP tests: a socket stack on loopback with a virtual event queue, an
// embedded test server, raw socket clients, child-process peers and a fake key directory.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Http/HttpText.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Http/PoxHttpHeader.h"
#include "Http/PoxHttpdConn.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "LogApi/Log.h"
#include "Os/OsChildProcess.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Lets HTTP clients and a server talk over loopback within a test, with received bytes turned into
// plain strings that are easy to compare. The fixture owns the socket stack and a virtual timer
// queue, and its polling loop drives both, so callbacks on the server and the raw clients arrive
// as the test polls. The server keeps one connection waiting, records what it is asked and replies
// through a test's handler or with a fixed body. Clients and servers hold sockets made by the
// fixture's stack, so they should be destroyed before TearDown deletes its owner. A peer process
// runs beside this loop and has to be pumped from it.
inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    // Works per UTF-16 unit, so a character outside ASCII becomes one '?', and a surrogate pair
    // becomes two.
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
// Null is caught here because building a std::u16string from a null pointer is undefined.
inline std::string Narrow(const WChar* text)
{
    return text ? Narrow(std::u16string(text)) : std::string("(null)");
}
// The buffer's bytes; the buffer is released.
inline std::string TakeTbufBytes(PoTbuf* tbuf)
{
    std::string bytes(tbuf->length(), '\0');
    tbuf->copyData(0, bytes.data(), tbuf->length());
    tbuf->deleteMe(TBUF_HERE);
    return bytes;
}
// Swaps the two bytes: 8080 is 0x1F90 and becomes 0x901F; the cast drops the bits that the left
// shift pushes above 16.
inline u16 NetPort(u16 hostPort)
{
    return static_cast<u16>((hostPort >> 8) | (hostPort << 8));
}
// The swap is its own inverse, so the same function converts back.
inline u16 HostPort(u16 netPort)
{
    return NetPort(netPort);
}

class FakeKeyDirectory final : public PixLoginServiceSessionKeyDirectory
{
public:
    // An unknown doid returns 1 and leaves both outputs untouched; a known one returns 0. With a
    // keyLength of 0 the key is not written, but the session number still is.
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override
    {
        auto it = entries.find(doid);
        if (it == entries.end())
            return 1;
        if (keyLength > 0)
            std::copy(it->second.key, it->second.key + 16, key);
        *sessionNumber = it->second.session;
        return 0;
    }
    void onSessionKeyFailure(u64 doid, u32 sessionNumber) override { failures.push_back({doid, sessionNumber}); }

    struct Entry
    {
        u8 key[16];
        u32 session;
    };
    std::map<u64, Entry> entries;
    std::vector<std::pair<u64, u32>> failures;
};

// A loopback stack whose timers run on a virtual queue (the thread's default queue meanwhile).
class HttpStackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner_ = NewBsdlikeInetStack();
        stack = owner_->inetStack();
        // Saved before it is replaced, so that TearDown can put it back; otherwise the thread's
        // default would still point at this fixture's queue after the fixture is gone.
        previousQueue_ = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
    }
    void TearDown() override
    {
        SetDefaultEventQueue(previousQueue_);
        owner_->deleteMe();
    }
    // Checks done() before each round, so a condition that already holds returns without polling.
    // The deadline is real time, not the virtual queue's.
    template <class F>
    bool pollUntil(F done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            stack->poll(0.005);
            vq.scheduler->runDueEvents();
        }
        // The last round may have met the condition just as time ran out, so it is checked once
        // more.
        return done();
    }
    void pollFor(double seconds)
    {
        // The condition is never met, so the loop runs for its full time.
        pollUntil([] { return false; }, seconds);
    }

    VirtualQueue vq;
    PiInetStack* stack = nullptr;

private:
    PoBsdlikeInetStack* owner_ = nullptr;
    PiEventQueue* previousQueue_ = nullptr;
};

// Received bytes and the socket's states, for raw clients.
class RawClient final : public PiTbufSink, public PiInetTcpSocketUser
{
public:
    // Takes the port in network order, as in the server's netPort, not its port(). The user and
    // the sink are set before the socket opens, so that no state change or byte is missed.
    RawClient(PiInetStack* stack, u16 netPort)
    {
        socket = stack->newTcpSocket();
        socket->inetSocket()->setUser(this);
        socket->inetSocket()->setReceiveSink(this);
        socket->setRemoteAddr(InetAddrLoopback);
        socket->setRemotePort(netPort);
        socket->inetSocket()->setOpen(true);
    }
    ~RawClient()
    {
        // Detached first, so that deleting the socket cannot report a state to a client being
        // destroyed.
        socket->inetSocket()->setUser(nullptr);
        socket->deleteMe();
    }
    bool send(const std::string& bytes)
    {
        // Without a sink nothing is sent. True means the bytes were handed to the socket, not that
        // the peer has them.
        if (!socket->inetSocket()->tbufSink())
            return false;
        HttpFeedSink(socket->inetSocket()->tbufSink(), HttpChainFromBytes(bytes.data(), bytes.size()));
        return true;
    }
    bool doTbuf(PoTbuf* tbuf) override
    {
        data += TakeTbufBytes(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"RawClient"); }
    void onTcpSocketState(InetTcpSocket*, int s) override { state = s; }
    bool open() const { return state == InetTcpStateOpen; }
    // Also true before the first state callback, because state starts as closed; a test waiting
    // for the peer to close should first see the connection open.
    bool closed() const { return state == InetTcpStateClosed || state == InetTcpStateFailed; }

    InetTcpSocket* socket = nullptr;
    std::string data;
    int state = InetTcpStateClosed;
};

// One request as the handler saw it.
struct SeenRequest
{
    int method = 0;
    bool external = false;
    std::string path;
    std::string query;
    // A repeated name keeps its last value: two fields of the same name leave one entry here,
    // while fields counts 2.
    std::map<std::string, std::string> headers;
    u32 fields = 0;  // header fields, duplicates included
    std::string body;
    u64 doid = 0;
    bool authenticated = false;
    int authResult = -1;
    int conn = 0;
};

// The embedded server over the stack: one waiting acceptor, one PoxHttpdConn per connection.
class TestHttpServer final : public PixHttpdServer, public PixHttpdConnStateListener
{
public:
    explicit TestHttpServer(PiInetStack* stack, PixLoginServiceSessionKeyDirectory* keys = nullptr,
                            PiTimeClock* authClock = nullptr)
        : stack_(stack), keys_(keys), authClock_(authClock)
    {
        const u32 result = stack->listen(InetAddrLoopback, 0, 16);
        // The low 16 bits carry the chosen port in network order. addAcceptor() needs it, so it is
        // stored first.
        netPort = static_cast<u16>(result & 0xFFFF);
        EXPECT_NE(netPort, 0);
        addAcceptor();
    }
    ~TestHttpServer()
    {
        for (auto& c : conns_) {
            // Without this, a state report during deletion could erase from conns_ while this loop
            // walks it.
            c.conn->setStateListener(nullptr);
            c.conn->deleteMe();
            c.socket->deleteMe();
        }
    }
    u16 port() const { return HostPort(netPort); }

    int checkHttpdHostAddr(u64 hostAddr) override
    {
        return hostAddr == MakeHostAddr(InetAddrLoopback, netPort) ? 0 : 1;
    }
    void onHttpdRequest(PoxHttpdConn* conn, int method, bool external, const WChar* path, PoxHttpQuery* query,
                        PoxHttpHeader* header, PoTbufChain* body, u64 doid, bool authenticated,
                        int authResult) override
    {
        // Skips both the record and the handler. The body chain is this method's to delete, on
        // this path as on the other.
        if (!record) {
            TbufChainDelete(body, TBUF_HERE);
            conn->sendResponse(200, u"OK", static_cast<u32>(answerBody.size()), u"text/plain", nullptr, 0,
                               HttpChainFromBytes(answerBody.data(), answerBody.size()),
                               static_cast<u32>(answerBody.size()), false);
            return;
        }
        SeenRequest r;
        r.method = method;
        r.external = external;
        r.path = Narrow(path);
        r.query = Narrow(query->queryString());
        for (u32 i = 0; i < header->numKeys(); ++i)
            r.headers[Narrow(header->nthKey(i))] = Narrow(header->nthValue(i));
        r.fields = header->numKeys();
        // Copied out before the chain is deleted on the next line.
        r.body = HttpChainBytes(body);
        TbufChainDelete(body, TBUF_HERE);
        r.doid = doid;
        r.authenticated = authenticated;
        r.authResult = authResult;
        for (auto& c : conns_)
            if (c.conn == conn)
                r.conn = c.id;
        requests.push_back(r);
        // A handler takes over the reply, as the fixed answer is then not sent. Its SeenRequest
        // reference points into a vector and may dangle once another request is recorded, so it
        // should not be kept.
        if (handler) {
            handler(conn, requests.back());
            return;
        }
        const std::string text = answerBody;
        conn->sendResponse(200, u"OK", static_cast<u32>(text.size()), u"text/plain", nullptr, 0,
                           HttpChainFromBytes(text.data(), text.size()), static_cast<u32>(text.size()), false);
    }
    Name httpdPeerName(PoxHttpdConn*) override { return Name(u"test-peer"); }
    void onHttpdConnState(PoxHttpdConn* conn, int state) override
    {
        // The waiting connection has been taken, so another is added to keep one ready for the
        // next client.
        if (state == 3) {
            ++accepted;
            addAcceptor();
        } else if (state == 1) {
            ++closed;
            for (size_t i = 0; i < conns_.size(); ++i) {
                if (conns_[i].conn == conn) {
                    conn->deleteMe();
                    conns_[i].socket->deleteMe();
                    // Erasing shifts the later entries, so the loop must stop here.
                    conns_.erase(conns_.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
    }

    u16 netPort = 0;
    std::vector<SeenRequest> requests;
    std::function<void(PoxHttpdConn*, SeenRequest&)> handler;
    std::string answerBody = "hello";
    // Off: requests are answered without being kept (for benchmarks).
    bool record = true;
    int accepted = 0;
    int closed = 0;

private:
    // Server, listener and socket are all attached before the socket opens, so that no event finds
    // the connection half set up. Ids start at 1, which leaves a SeenRequest's conn of 0 to mean
    // that no entry matched.
    void addAcceptor()
    {
        Conn c;
        c.id = ++nextId_;
        c.socket = stack_->newTcpSocket();
        c.conn = NewHttpdConn(c.id);
        c.conn->setAuthentication(keys_, authClock_);
        c.conn->setServer(this);
        c.conn->setStateListener(this);
        c.conn->setConnection(c.socket->inetSocket());
        c.socket->acceptOnPort(netPort);
        c.socket->inetSocket()->setOpen(true);
        conns_.push_back(c);
    }
    struct Conn
    {
        int id;
        InetTcpSocket* socket;
        PoxHttpdConn* conn;
    };
    PiInetStack* stack_;
    PixLoginServiceSessionKeyDirectory* keys_;
    PiTimeClock* authClock_;
    // Owns the raw pointers in its entries: they are deleted when a connection closes or, for
    // those left, in the destructor.
    std::vector<Conn> conns_;
    int nextId_ = 0;
};

// A child process whose output is collected while the caller's loop keeps polling.
class ChildPeer
{
public:
    bool start(const std::vector<std::string>& args)
    {
        if (OsSpawnWithPipes(args, &child_) != 0)
            return false;
        running_ = true;
        return true;
    }
    ~ChildPeer() { stop(); }
    // Reads what is waiting; true once the child has ended.
    bool pump()
    {
        char buffer[4096];
        for (;;) {
            const long long n = child_.outFd >= 0 ? OsReadPipe(child_.outFd, buffer, sizeof buffer) : -1;
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
        }
        for (;;) {
            const long long n = child_.errFd >= 0 ? OsReadPipe(child_.errFd, buffer, sizeof buffer) : -1;
            if (n <= 0)
                break;
            err.append(buffer, static_cast<size_t>(n));
        }
        // The child may write between the reads above and its exit, so both pipes are drained once
        // more after it is reaped.
        if (running_ && OsTryReapChild(child_.pid, &status)) {
            running_ = false;
            // Whatever the pipes still hold.
            for (int fd : {child_.outFd, child_.errFd}) {
                for (;;) {
                    const long long n = fd >= 0 ? OsReadPipe(fd, buffer, sizeof buffer) : -1;
                    if (n <= 0)
                        break;
                    (fd == child_.outFd ? out : err).append(buffer, static_cast<size_t>(n));
                }
            }
        }
        // Also true for a peer that was never started or whose start failed.
        return !running_;
    }
    // The pipes are closed here rather than when the child is reaped, so pump() can still be
    // called after the child has ended.
    void stop()
    {
        if (running_) {
            OsEndChild(child_.pid, 2000);
            running_ = false;
        }
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    bool running() const { return running_; }

    std::string out;
    std::string err;
    // Filled when pump() reaps the child; stop() does not set it, so a child ended that way leaves
    // -1.
    int status = -1;

private:
    OsChildProcess child_;
    bool running_ = false;
};

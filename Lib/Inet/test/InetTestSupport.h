// Test doubles for the socket stack: data sinks, state recorders, a log capture and a platform
// that passes every call to the real one unless a test overrides it.
#pragma once

#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "LogApi/Log.h"
#include "Inet/OsInetPlatform.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"

#include <functional>
#include <string>
#include <vector>

// A buffer holding the bytes of text (in blocks of at most 1,000 bytes).
inline PoTbuf* MakeDataTbuf(const std::string& text)
{
    PoTbuf* tbuf = NewTbuf();
    size_t at = 0;
    // Runs at least once, so an empty text still yields a buffer with one block of length 0. A
    // text of 2,500 bytes becomes blocks of 1,000, 1,000 and 500.
    do {
        const u32 n = static_cast<u32>(std::min<size_t>(1000, text.size() - at));
        PiTbufBlock* block = NewTbufBlock(n, TBUF_HERE);
        if (n != 0)
            std::copy(text.data() + at, text.data() + at + n, block->rwData());
        tbuf->addTail(block);
        at += n;
    } while (at < text.size());
    return tbuf;
}

// Sizes the string first and then copies length() bytes from offset 0 into it, so bytes of value
// zero survive and the buffer keeps its data.
inline std::string TbufText(const PoTbuf* tbuf)
{
    std::string out(tbuf->length(), '\0');
    tbuf->copyData(0, out.data(), tbuf->length());
    return out;
}

// Collects the data it takes; refuses while refuse is set.
class CollectingSink final : public PiTbufSink
{
public:
    // Returning true means the sink has taken the buffer over and deleted it. Returning false
    // leaves it with the caller, who may offer it again.
    bool doTbuf(PoTbuf* tbuf) override
    {
        // Refused offers count too, so offers can be larger than the number of buffers in data.
        ++offers;
        // The hook runs before refuse is read, so a test can change the answer to the very offer
        // that triggered it.
        if (onOffer)
            onOffer();
        if (refuse)
            return false;
        data += TbufText(tbuf);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // The listener is dropped, so clearing refuse tells nobody. A test that lifts a refusal has to
    // get the sender to offer again by other means.
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"CollectingSink"); }

    std::string data;
    int offers = 0;
    bool refuse = false;
    std::function<void()> onOffer;
};

// Keeps the states of a socket in the order they were reported and lets a test react to each one
// from inside the callback.
class StateRecorder final : public PiInetTcpSocketUser
{
public:
    void onTcpSocketState(InetTcpSocket* socket, int state) override
    {
        // Stored before the hook runs, so last() called from within onState already gives the new
        // state.
        states.push_back(state);
        if (onState)
            onState(socket, state);
    }
    // The value -1 means that no state has been reported yet.
    int last() const { return states.empty() ? -1 : states.back(); }

    std::vector<int> states;
    std::function<void(InetTcpSocket*, int)> onState;
};

// Kept over the shared capture: it records two facilities, Inet and Time.
class InetLogCapture final : public PixLogCapture
{
public:
    // Installs itself for its lifetime and puts the earlier capture back at the end. Nested
    // captures must therefore be destroyed in the reverse order of their creation.
    InetLogCapture() { previous_ = LogSetCapture(this); }
    ~InetLogCapture() { LogSetCapture(previous_); }
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (std::u16string(facility) == u"Inet" || std::u16string(facility) == u"Time")
            lines.push_back({priority, message});
    }
    // A line shorter than the prefix does not match, and an empty prefix counts each stored line.
    int count(const std::u16string& prefix) const
    {
        int n = 0;
        for (const auto& l : lines)
            if (l.second.compare(0, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }

    std::vector<std::pair<int, std::u16string>> lines;

private:
    PixLogCapture* previous_;
};

// Passes every call to a real readiness set and counts the waits.
class CountingReadiness final : public PiInetReadiness
{
public:
    // The counter belongs to the platform that made this object, so that platform must outlive it.
    CountingReadiness(PiInetReadiness* real, int* waits) : real_(real), waits_(waits) {}
    int watch(int fd, u32 before, u32 wanted, void* key) override { return real_->watch(fd, before, wanted, key); }
    int wait(InetReady* ready, int max, double seconds) override
    {
        // Counted before the call, so waits that time out or fail are included.
        ++*waits_;
        return real_->wait(ready, max, seconds);
    }
    // Releases the wrapped set first and then itself, so it must have been made with new and must
    // not be touched afterwards.
    void deleteMe() override
    {
        real_->deleteMe();
        delete this;
    }

private:
    PiInetReadiness* real_;
    int* waits_;
};

// Passes every call to a real platform.
class DelegatingPlatform : public PiBsdlikeInetPlatform
{
public:
    DelegatingPlatform() : real_(NewOsInetPlatform()) {}
    virtual ~DelegatingPlatform() { real_->deleteMe(); }

    Name hostName() override { return real_->hostName(); }
    u32 hostInetAddr() override { return real_->hostInetAddr(); }
    int newTcpSocket() override { return real_->newTcpSocket(); }
    // Remembers the newest UDP descriptor, so a test can act on a socket the stack opened itself.
    // A failed open is stored as well.
    int newUdpSocket() override { return lastUdpFd = real_->newUdpSocket(); }
    int bind(int fd, u32 address, u16 port) override { return real_->bind(fd, address, port); }
    int select(int count, InetFdSet* r, InetFdSet* w, InetFdSet* e, double seconds) override
    {
        return real_->select(count, r, w, e, seconds);
    }
    int close(int fd) override { return real_->close(fd); }
    int lastError() override { return real_->lastError(); }
    int socketError(int fd) override { return real_->socketError(fd); }
    InetResult genericResult(int error) override { return real_->genericResult(error); }
    const WChar* errorText(int error) override { return real_->errorText(error); }
    int maxOpenFiles() override { return real_->maxOpenFiles(); }
    // Comes straight from the real platform, so calls made on the new one reach neither the
    // counters nor the overrides here.
    PiBsdlikeInetPlatform* newPlatform() override { return real_->newPlatform(); }
    int listen(int fd, int backlog) override { return real_->listen(fd, backlog); }
    int accept(int fd) override
    {
        ++accepts;
        return real_->accept(fd);
    }
    int connect(int fd, u32 address, u16 port) override { return real_->connect(fd, address, port); }
    int getsockname(int fd, u32* address, u16* port) override { return real_->getsockname(fd, address, port); }
    int getpeername(int fd, u32* address, u16* port) override { return real_->getpeername(fd, address, port); }
    int send(int fd, const Iovec* pieces, int count) override
    {
        ++sends;
        return real_->send(fd, pieces, count);
    }
    int recv(int fd, void* buffer, int size) override
    {
        ++recvs;
        return real_->recv(fd, buffer, size);
    }
    int recvPieces(int fd, const Iovec* pieces, int count) override
    {
        // Shares one counter with recv, so a test counts receive calls whichever form the stack
        // uses.
        ++recvs;
        return real_->recvPieces(fd, pieces, count);
    }
    PiInetReadiness* newReadiness() override
    {
        PiInetReadiness* real = real_->newReadiness();
        // A null set is passed on as null and not wrapped, so the caller still sees that the
        // platform offers none.
        return real != nullptr ? new CountingReadiness(real, &waits) : nullptr;
    }
    int setNoDelay(int fd, bool on) override { return real_->setNoDelay(fd, on); }
    int inputPending(int fd) override { return real_->inputPending(fd); }
    int sendto(int fd, const Iovec* pieces, int count, u32 address, u16 port) override
    {
        return real_->sendto(fd, pieces, count, address, port);
    }
    int recvfrom(int fd, void* buffer, int size, u32* address, u16* port) override
    {
        return real_->recvfrom(fd, buffer, size, address, port);
    }
    int recvfromBatch(int fd, OsDatagram* datagrams, int count) override
    {
        ++datagramReceives;
        return real_->recvfromBatch(fd, datagrams, count);
    }
    int sendtoBatch(int fd, OsOutDatagram* datagrams, int count) override
    {
        ++datagramSendBatches;
        return real_->sendtoBatch(fd, datagrams, count);
    }
    // Does nothing because the test owns this object, often as a local variable. The destructor is
    // what releases the real platform.
    void deleteMe() override {}

    int accepts = 0;
    int sends = 0;
    int recvs = 0;
    int datagramReceives = 0;
    int datagramSendBatches = 0;
    int lastUdpFd = -1;
    int waits = 0;

protected:
    PiBsdlikeInetPlatform* real_;
};

// Polls the stack until done() holds or the rounds run out; true when done() held.
template <class F>
bool PollUntil(PiInetStack* stack, F done, int rounds = 500)
{
    // The condition is tested before each poll, so one that already holds costs no poll at all.
    for (int i = 0; i < rounds; ++i) {
        if (done())
            return true;
        stack->poll(0.01);
    }
    // Catches a condition that came true in the last round, which the loop has no further turn to
    // test.
    return done();
}

// The channel's frame reader: any incoming bytes, cut into any pieces, with or without chained
// codes, are read without reading outside them; frames go to their endpoints, control frames
// are echoed, and a frame whose code does not match closes the connection.
#include "EtpConnection/PoxEtpConnection1.h"
#include "EventApi/PoEventScheduler.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"

#include <cstring>

namespace {

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override
    {
        if (doid != 7)
            return 1;
        for (int i = 0; i < keyLength && i < 16; ++i)
            key[i] = static_cast<u8>(i * 17);
        *sessionNumber = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct Session final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        bytes += TbufChainLength(chain);
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override { closed = true; }
    size_t bytes = 0;
    bool closed = false;
};

struct Discard final : PiTbufSink
{
    bool doTbuf(PoTbuf* tbuf) override
    {
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"FuzzDiscard"); }
};

struct Observer final : PixEtpConnectionStateObserver
{
    void onEtpConnectionOpenConfirmed(PixEtpConnection*) override {}
    void onEtpConnectionClosing(PixEtpConnection*) override {}
    void onEtpConnectionClosed(PixEtpConnection*) override { closed = true; }
    bool closed = false;
};

}  // namespace

// First byte: bit 0 signs incoming frames, bits 1-7 the piece size (0: everything at once).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static PoEventScheduler* scheduler = [] {
        PoEventScheduler* s = NewEventScheduler();
        s->setTimeClock(PlatformDefaultTimeClock());
        return s;
    }();
    static Keys keys;
    const bool signedIncoming = (data[0] & 1) != 0;
    const size_t piece = data[0] >> 1;
    ++data;
    --size;

    Discard far;
    Observer observer;
    Session sessions[3];
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    pair->end(1)->setReceiveSink(&far);
    pair->end(1)->start();
    PoxEtpConnection1* connection = NewEtpConnection1();
    connection->setEventQueue(scheduler->eventQueue());
    connection->setConnectionPointDoid(7);
    connection->setLoginSessionKeyDirectory(&keys);
    connection->setPreplumbedTransport(pair->end(0));
    connection->setStateObserver(&observer);
    connection->castToPixEtpConnection()->setAuthIncoming(signedIncoming);
    connection->setRunMode(RunModeOperating);
    connection->castToPixEtpConnection()->newEtpEndpoint(2, &sessions[0]);
    connection->castToPixEtpConnection()->newEtpEndpoint(2, &sessions[1]);
    connection->castToPixEtpConnection()->newEtpEndpoint(8, &sessions[2]);

    size_t at = 0;
    while (at < size && !observer.closed) {
        // One buffer of one block per piece (at most 1,024 bytes).
        size_t n = piece == 0 || size - at < piece ? size - at : piece;
        if (n > 1024)
            n = 1024;
        PoTbufChain* chain = MakeTbufChain(static_cast<u32>(n), TBUF_HERE);
        std::memcpy(chain->head()->rwData(0, static_cast<u32>(n), TBUF_HERE), data + at, n);
        at += n;
        PoTbuf* first = chain->head();
        first->setNext(nullptr);
        pair->end(1)->transmitSink()->doTbuf(first);
    }
    if (sessions[0].bytes != sessions[1].bytes)
        __builtin_trap();  // both endpoints of one control id see every frame
    if (!observer.closed)
        connection->deleteMe();
    pair->deleteMe();
    scheduler->eventQueue()->removeAllEvents();
    return 0;
}

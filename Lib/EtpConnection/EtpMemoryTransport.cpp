#include "EtpConnection/PoxEtpConnection1.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

namespace {

class MemoryTransportPair;

class MemoryEnd final : public PixEtpPreplumbedTransport, public PiTbufSink
{
public:
    // --- PixEtpPreplumbedTransport ---
    PiTbufSink* transmitSink() override { return this; }
    void setReceiveSink(PiTbufSink* sink) override
    {
        receiveSink = sink;
        deliver();
    }
    void start() override
    {
        started = true;
        deliver();
    }

    // --- PiTbufSink: bytes written by this end go to the peer ---
    bool doTbuf(PoTbuf* tbuf) override
    {
        TbufChainAppend(&peer->held, MakeTbufChain(tbuf));
        peer->deliver();
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"EtpMemoryTransport"); }

    // Hands held bytes to the receive sink one buffer at a time; bytes that arrive meanwhile are
    // handed out by the running loop, so order is kept and nothing recurses.
    void deliver()
    {
        if (delivering)
            return;
        delivering = true;
        while (held && started && receiveSink) {
            PoTbuf* first = held->head();
            held = held->rest();
            first->setNext(nullptr);
            receiveSink->doTbuf(first);
        }
        delivering = false;
    }

    MemoryEnd* peer = nullptr;
    PiTbufSink* receiveSink = nullptr;
    PoTbufChain* held = nullptr;
    bool started = false;
    bool delivering = false;
};

class MemoryTransportPair final : public PoxEtpMemoryTransportPair
{
public:
    MemoryTransportPair()
    {
        ends_[0].peer = &ends_[1];
        ends_[1].peer = &ends_[0];
    }
    ~MemoryTransportPair()
    {
        for (MemoryEnd& end : ends_)
            TbufChainDelete(end.held, TBUF_HERE);
    }
    PixEtpPreplumbedTransport* end(int i) override { return &ends_[i & 1]; }
    u32 bytesHeld(int i) override { return TbufChainLength(ends_[i & 1].held); }
    void deleteMe() override { delete this; }

private:
    MemoryEnd ends_[2];
};

}  // namespace

PoxEtpMemoryTransportPair* NewEtpMemoryTransportPair()
{
    return ZAMTA_NEW_TAG("EtpMemoryTransportPair", SystemNew, false) MemoryTransportPair();
}

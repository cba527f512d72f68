// Consumers of buffers.
//
// A producer offers one buffer at a time with doTbuf. A sink that takes it owns it; a sink that
// refuses it (false) leaves it with the caller and later tells its listener, with
// tbufSinkReady, that it can take buffers again. A sink ignores the buffer's next link and
// clears it before keeping the buffer.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
class PiTbufSink;

// The feeder of a sink: told when the sink can take buffers again after a refusal.
class PiTbufSinkListener
{
public:
    virtual void tbufSinkReady(PiTbufSink* sink) = 0;

protected:
    ~PiTbufSinkListener() = default;
};

class PiTbufSink
{
public:
    // True: the sink has taken the buffer and owns it. False: refused for now; the caller keeps it.
    virtual bool doTbuf(PoTbuf* tbuf) = 0;
    // Who to tell when the sink can take buffers again (null: nobody).
    virtual void setTbufSinkListener(PiTbufSinkListener* listener) = 0;
    virtual Name name() = 0;

protected:
    ~PiTbufSink() = default;
};

// The process-wide sink that deletes every buffer it gets ("TbufSinkNullImpl").
ZAMTA_KERNEL_API PiTbufSink* TbufSinkNull();

// The dribbler: a queue of buffers passed on to a sink in order, optionally no faster than a
// number of bytes per interval (paced by a timer on an event queue).
//
//     PoxTbufDribbler* d = NewTbufDribbler();
//     d->setEventQueue(queue);
//     d->setRateLimit(0.25, 206);        // at most 206 bytes every 0.25 s
//     d->setTbufSink(connectionSink);
//     d->addTbufChain(chain);            // the dribbler owns the chain
//     ...
//     d->deleteMe();
//
// A sink may refuse a buffer: the dribbler keeps it at the head of its queue and resumes when the
// sink calls tbufSinkReady. A sink may delete the dribbler from inside doTbuf; the deletion is
// carried out when that call returns.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PoTbuf;
class PoTbufChain;
class PoxTbufDribbler;

// Told when the dribbler's queue has become empty.
class PixTbufDribblerDrainedListener
{
public:
    virtual void tbufDribblerDrained(PoxTbufDribbler* dribbler) = 0;

protected:
    ~PixTbufDribblerDrainedListener() = default;
};

class PoxTbufDribbler
{
public:
    // Detaches the old sink, attaches the new one (null: none) with the dribbler as its listener,
    // then passes buffers.
    virtual void setTbufSink(PiTbufSink* sink) = 0;
    // Stores the listener (null: none), then passes buffers.
    virtual void setDrainedNotify(PixTbufDribblerDrainedListener* listener) = 0;
    // At most bytes every seconds (bytes 0: no limit); the full allowance is available at once.
    // A limit with an interval that is not a positive number is refused (logged, nothing changed).
    virtual void setRateLimit(double seconds, u32 bytes) = 0;
    // The queue whose clock and timer pace a rate limit (null: the thread's default queue).
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Queues the buffer as a chain of one (its next link is cleared), then passes buffers.
    virtual void addTbuf(PoTbuf* tbuf) = 0;
    // Appends the chain (null: nothing) to the queue, then passes buffers.
    virtual void addTbufChain(PoTbufChain* chain) = 0;
    // The dribbler as a sink: its doTbuf queues the buffer and answers true.
    virtual PiTbufSink* tbufSink() = 0;
    // Deletes every queued buffer.
    virtual void clear() = 0;
    // Bytes waiting in the queue.
    virtual u32 bytesQueued() = 0;
    // Frees the dribbler (deferred while it is inside a call to its sink).
    virtual void deleteMe() = 0;

protected:
    ~PoxTbufDribbler() = default;
};

// A dribbler on the tracked heap ("TbufDribbler").
ZAMTA_KERNEL_API PoxTbufDribbler* NewTbufDribbler();

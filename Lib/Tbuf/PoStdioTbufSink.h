// Sink and source over stdio streams.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

// Writes every buffer it gets to its stream and deletes it. A failed write refuses the buffer,
// which then holds only the bytes not written.
class PoStdioTbufSink
{
public:
    // The stream to write to (null: buffers are deleted unwritten).
    virtual void setFile(FILE* file) = 0;
    virtual PiTbufSink* myPiTbufSink() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoStdioTbufSink() = default;
};

// Reads its stream in buffers of up to 1,000 bytes and offers them to its sink.
class PoStdioTbufSource
{
public:
    // Where the buffers go (null: nowhere; pump then reads nothing).
    virtual void setTbufSink(PiTbufSink* sink) = 0;
    // The stream to read (null: pump reads nothing).
    virtual void setFile(FILE* file) = 0;
    // Offers buffers until the sink refuses one or the stream gives no more. A refused buffer
    // stays pending and is offered first when the sink is ready again.
    virtual void pump() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoStdioTbufSource() = default;
};

// On the tracked heap ("StdioTbufSink", "StdioTbufSource").
ZAMTA_KERNEL_API PoStdioTbufSink* NewStdioTbufSink();
ZAMTA_KERNEL_API PoStdioTbufSource* NewStdioTbufSource();

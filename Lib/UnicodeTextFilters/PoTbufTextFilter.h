// Common part of the text encoding filters: the input sink face, the downstream sink, the
// allocation tag and the output writer, which fills 1,024-byte blocks, gathers them into buffers
// and hands a buffer downstream when it can take no more blocks and at the end of each write.
#pragma once

#include "Tbuf/PiTbufFilter.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

class PoTbufTextFilter : public PiTbufFilter, public PiTbufSink
{
public:
    static constexpr u32 BlockSize = 1024;

    // PiTbufFilter
    void setTbufSink(PiTbufSink* sink) override;
    PiTbufSink* tbufSink() override { return this; }
    void reset() override;
    bool hasFailed() override { return false; }
    void deleteMe() override;

    // PiTbufSink (the input face)
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    PoTbufTextFilter(const char* file, int line) : file_(file), line_(line) {}

protected:
    virtual ~PoTbufTextFilter();

    // Converts n input bytes, writing through room() and pos_; false on a failure of the
    // output (already released).
    virtual bool convert(const u8* data, u32 n) = 0;
    // Drops pending input.
    virtual void resetInput() = 0;
    // Saves and restores the pending input around a write that fails.
    virtual void saveInput() {}
    virtual void restoreInput() {}
    // Called when a write fails.
    virtual void onFailure() {}

    // Makes room for n bytes at pos_ (n at most BlockSize), closing the current block and
    // opening a new one as needed. False on failure (what was built is released).
    bool room(u32 n)
    {
        if (static_cast<u32>(end_ - pos_) >= n)
            return true;
        return newBlock();
    }

    // Releases the unfinished block and buffer.
    void dropOutput();

    u8* pos_ = nullptr;
    u8* end_ = nullptr;
    PiTbufSink* sink_ = nullptr;
    const char* file_;
    int line_;

private:
    bool newBlock();
    // Appends the current block (when it holds data) to the output buffer, handing the buffer
    // downstream once it has no room for more blocks.
    bool closeBlock();
    // Hands the output buffer downstream; false when the sink refuses it (it is then released).
    bool handOver();

    PiTbufBlock* block_ = nullptr;
    PoTbuf* out_ = nullptr;
};

// Runs chain through filter (with a filter wrapper) and deletes the filter; the converted chain
// or null.
PoTbufChain* TbufTextFilterConvert(PiTbufFilter* filter, PoTbufChain* chain);

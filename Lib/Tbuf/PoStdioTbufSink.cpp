/*
 * Connects stdio streams to the buffer sinks. The source reads up to 1,000 bytes into a block,
 * wraps it in a buffer and offers it to its sink; the stdio sink writes a buffer piece by piece
 * and deletes it. Ownership moves when doTbuf returns true. After a refusal the source keeps the
 * buffer in pending_ and offers it again at the next pump, before reading more.
 */
#include "Tbuf/PoStdioTbufSink.h"

#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Tbuf");

// Bytes handed to fwrite at a time.
constexpr u32 kWritePiece = 4096;
// Bytes read with fread into each buffer.
constexpr u32 kReadBlock = 1000;

class PoStdioTbufSinkImpl final : public PoStdioTbufSink, public PiTbufSink
{
public:
    void setFile(FILE* file) override { file_ = file; }
    PiTbufSink* myPiTbufSink() override { return this; }
    void deleteMe() override { delete this; }

    bool doTbuf(PoTbuf* tbuf) override
    {
        if (!tbuf)
            return true;
        tbuf->setNext(nullptr);
        if (file_) {
            u8 scratch[kWritePiece];
            const u32 length = tbuf->length();
            for (u32 offset = 0; offset < length;) {
                const u32 n = length - offset < kWritePiece ? length - offset : kWritePiece;
                // getData points straight into a block when the piece lies within one and fills
                // scratch only when it crosses blocks. A buffer of 10,000 bytes is written as
                // 4,096, 4,096 and 1,808.
                const u8* data = tbuf->getData(offset, scratch, n);
                const size_t written = std::fwrite(data, 1, n, file_);
                if (written != n) {
                    // Refused: the caller keeps what was not written, and the stream may be tried again.
                    offset += static_cast<u32>(written);
                    ZLOG(sLog, 2, u"StdioTbufSink: write failed, %u of %u bytes not written", length - offset, length);
                    // The new skip replaces the old one, so the old one is added in. With 100
                    // bytes already skipped and 4,296 written, the skip becomes 4,396.
                    tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + offset, TBUF_HERE);
                    std::clearerr(file_);
                    return false;
                }
                offset += n;
            }
        }
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"StdioTbufSink"); }

private:
    ~PoStdioTbufSinkImpl() = default;

    FILE* file_ = nullptr;
};

class PoStdioTbufSourceImpl final : public PoStdioTbufSource, public PiTbufSinkListener
{
public:
    void setTbufSink(PiTbufSink* sink) override
    {
        // The old sink is told to forget this listener before the new one learns of it, so only
        // the current sink can trigger a pump.
        if (sink_)
            sink_->setTbufSinkListener(nullptr);
        sink_ = sink;
        if (sink_)
            sink_->setTbufSinkListener(this);
    }
    void setFile(FILE* file) override { file_ = file; }
    void deleteMe() override
    {
        // Unregisters first, so that the sink is not left with a pointer to a deleted listener.
        setTbufSink(nullptr);
        if (pending_)
            pending_->deleteMe(TBUF_HERE);
        delete this;
    }

    void pump() override
    {
        if (!sink_)
            return;
        for (;;) {
            if (pending_) {
                if (!sink_->doTbuf(pending_))
                    return;
                // The sink owns the buffer now; keeping the pointer would make deleteMe free it a
                // second time.
                pending_ = nullptr;
            }
            if (!file_)
                return;
            // The buffer is obtained before the read, so running out of buffers does not lose
            // bytes already taken from the stream.
            PoTbuf* tbuf = DebuggingNewTbuf(TBUF_HERE);
            if (!tbuf) {
                ZLOG(sLog, 2, u"StdioTbufSource: no buffer to read into");
                return;
            }
            PiTbufBlock* block = NewTbufBlock(kReadBlock, TBUF_HERE);
            const size_t got = std::fread(block->rwData(), 1, kReadBlock, file_);
            // Zero means end of file or a read error, and both end the pump. A short read does
            // not: 300 bytes are sent on and the loop reads again.
            if (got == 0) {
                tbuf->deleteMe(TBUF_HERE);
                block->release(TBUF_HERE);
                return;
            }
            block->setLength(static_cast<u32>(got));
            // The buffer takes over the block's only hold, so the block is not released here.
            tbuf->addTail(block);
            pending_ = tbuf;
        }
    }

    void tbufSinkReady(PiTbufSink*) override { pump(); }

private:
    ~PoStdioTbufSourceImpl() = default;

    PiTbufSink* sink_ = nullptr;
    FILE* file_ = nullptr;
    PoTbuf* pending_ = nullptr;
};

}  // namespace

PoStdioTbufSink* NewStdioTbufSink()
{
    return ZAMTA_NEW_TAG("StdioTbufSink", SystemNew, false) PoStdioTbufSinkImpl;
}

PoStdioTbufSource* NewStdioTbufSource()
{
    return ZAMTA_NEW_TAG("StdioTbufSource", SystemNew, false) PoStdioTbufSourceImpl;
}

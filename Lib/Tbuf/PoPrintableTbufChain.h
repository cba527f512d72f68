// Writes formatted UTF-16 text and raw bytes into fresh blocks and hands them over as a chain.
//
//     PoPrintableTbufChain out(TBUF_HERE);
//     out.print(u"<n>%d</n>", n);
//     PoTbufChain* chain = out.getTbufChain();   // the caller owns it (null when empty)
//
// Text is UTF-16 (2 bytes per character) without a terminator. Blocks are requested with 10,000
// bytes (capacity 12,288); a buffer takes blocks until its 12th slot. A writer belongs to one
// thread at a time.
#pragma once

#include "Tbuf/PoTbufChain.h"
#include "PrintfArg/PrintfArg.h"
#include "ZamtaBase/ZamtaBase.h"

class PoPrintableTbufChain;

// Writes text onto chain with XML entity escapes (null text: nothing). The XML module installs
// it when the kernel library loads.
using PrintableTbufChainXmlEscaper = void (*)(PoPrintableTbufChain* chain, const WChar* text);
ZAMTA_KERNEL_API void SetPrintableTbufChainXmlEscaper(PrintableTbufChainXmlEscaper escaper);

class ZAMTA_KERNEL_API PoPrintableTbufChain
{
public:
    // Characters of the formatting buffer of one print (the text is cut there).
    static constexpr u32 PrintBufferSize = 180000;
    static constexpr u32 BlockRequest = 10000;

    PoPrintableTbufChain(const char* file, int line);
    ~PoPrintableTbufChain();
    PoPrintableTbufChain(const PoPrintableTbufChain&) = delete;
    PoPrintableTbufChain& operator=(const PoPrintableTbufChain&) = delete;

    template <PrintfArgument... A>
    void print(const WChar* format, const A&... args)
    {
        const auto pack = MakePrintfArgPack(args...);
        vprint(format, pack.list());
    }
    void vprint(const WChar* format, PrintfArgList args);
    // The characters of a terminated wide string, without the terminator.
    void appendString(const WChar* text);
    void appendData(const void* bytes, u32 n);
    // The block (or null) becomes the current block, taking over the caller's hold; later writes
    // continue after its length.
    void appendTbufBlk(PiTbufBlock* block);
    // The buffer (or null) becomes the current buffer, which later blocks join.
    void appendTbuf(PoTbuf* tbuf);
    // Links the chain (or null) at the end of what was written.
    void appendTbufChain(PoTbufChain* chain);
    // The text with XML entity escapes (null: nothing).
    void printEscapedXmlString(const WChar* text);
    // "<tag>", the text with XML entity escapes (null: nothing), "</tag>" and a line feed.
    void printEscapedXmlStringWithTag(const WChar* text, const WChar* tag);

    u32 length() const;
    // Hands what was written over as a chain; null when nothing (or only empty buffers) was
    // written, in which case the empty chain stays with the writer.
    PoTbufChain* getTbufChain();
    // What was written, read as UCS-2 text, as UTF-8 into out (size bytes, terminated); the bytes
    // written. The writer is empty afterwards.
    u32 extractUtf8(char* out, u32 size);
    // Frees everything the writer holds.
    void clear(const char* file, int line);

private:
    void roomForBlock();
    void roomForBuffer();
    void flushBuffer();

    PiTbufBlock* currentBlock_ = nullptr;
    PoTbuf* currentBuffer_ = nullptr;
    PoTbufChain* chain_ = nullptr;
    const char* creatorFile_;
    u32 creatorLine_;
};

// A writer made on the tracked heap under the type name "PoPrintableTbufChain"; release with
// delete.
ZAMTA_KERNEL_API PoPrintableTbufChain* NewPrintableTbufChain(const char* file, int line);

/*
 * Collects text and bytes in three stages: a current block being filled, a current buffer that
 * takes finished blocks, and a chain that takes finished buffers. The chain holds the oldest data
 * and the block the newest, so each append pushes the later stages down before it adds something
 * behind them. Printing formats into a temporary array and passes the result to appendData. Taking
 * the result first moves everything into the chain.
 */
#include "Tbuf/PoPrintableTbufChain.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <cstring>

namespace {

// Characters formatted on the stack first; longer texts are formatted again into a heap buffer
// of PrintBufferSize characters. No buffer is shared, so a print nested inside a conversion
// (an extension letter that prints, %Ts of a chain) cannot overwrite the text of the outer one.
constexpr size_t kStackChars = 1024;

}  // namespace

PoPrintableTbufChain::PoPrintableTbufChain(const char* file, int line)
    : creatorFile_(file), creatorLine_(static_cast<u32>(line))
{
}

PoPrintableTbufChain::~PoPrintableTbufChain()
{
    // Blocks and buffers still held are released under the source position where the writer was
    // made.
    clear(creatorFile_, static_cast<int>(creatorLine_));
}

PoPrintableTbufChain* NewPrintableTbufChain(const char* file, int line)
{
    return new (AllocTag{file, line, "PoPrintableTbufChain", SystemNew, false}) PoPrintableTbufChain(file, line);
}

void PoPrintableTbufChain::vprint(const WChar* format, PrintfArgList args)
{
    WChar text[kStackChars];
    const int n = VsnprintfU(text, kStackChars, format, args);
    // A result of 1,023 or more may mean that the text was cut, so it is formatted again with more
    // room. The longest text taken from the stack array has 1,022 characters.
    if (n < static_cast<int>(kStackChars) - 1) {
        appendData(text, static_cast<u32>(n) * sizeof(WChar));
        return;
    }
    WChar* big = ZAMTA_NEW_ARRAY(WChar, PrintBufferSize);
    const int m = VsnprintfU(big, PrintBufferSize, format, args);
    appendData(big, static_cast<u32>(m) * sizeof(WChar));
    delete[] big;
}

void PoPrintableTbufChain::appendString(const WChar* text)
{
    if (!text)
        return;
    size_t n = 0;
    while (text[n])
        ++n;
    appendData(text, static_cast<u32>(n * sizeof(WChar)));
}

void PoPrintableTbufChain::roomForBuffer()
{
    // addTail is fatal at MaxBlocks, so a full buffer goes to the chain before a new one is
    // started.
    if (currentBuffer_ && currentBuffer_->topIndex() < PoTbuf::MaxBlocks)
        return;
    flushBuffer();
    currentBuffer_ = DebuggingNewTbuf(creatorFile_, static_cast<int>(creatorLine_));
}

void PoPrintableTbufChain::flushBuffer()
{
    if (!currentBuffer_)
        return;
    // The buffer joins the chain as a single element, so an old link must not bring other buffers
    // along.
    currentBuffer_->setNext(nullptr);
    TbufChainAppend(&chain_, PoTbufChain::fromTbuf(currentBuffer_));
    currentBuffer_ = nullptr;
}

void PoPrintableTbufChain::roomForBlock()
{
    if (currentBlock_ && currentBlock_->length() < currentBlock_->maxLength())
        return;
    // The full block moves into the buffer before its successor is requested, which keeps the
    // bytes in the order written.
    if (currentBlock_) {
        roomForBuffer();
        currentBuffer_->addTail(currentBlock_);
        currentBlock_ = nullptr;
    }
    currentBlock_ = NewTbufBlock(BlockRequest, creatorFile_, static_cast<int>(creatorLine_));
    // A new block arrives with its length equal to the requested size. Writing starts at the
    // length, so it has to be 0 here.
    currentBlock_->setLength(0);
}

// Fills the current block to its capacity, then goes on in the next. With blocks of 12,288 bytes,
// 30,000 bytes written to an empty writer are split into 12,288, 12,288 and 5,424. For n = 0 no
// block is requested.
void PoPrintableTbufChain::appendData(const void* bytes, u32 n)
{
    const u8* from = static_cast<const u8*>(bytes);
    while (n > 0) {
        roomForBlock();
        const u32 used = currentBlock_->length();
        u32 take = currentBlock_->maxLength() - used;
        if (take > n)
            take = n;
        u8* to = TbufBlockWritableData_(&currentBlock_, creatorFile_, static_cast<int>(creatorLine_));
        std::memcpy(to + used, from, take);
        currentBlock_->setLength(used + take);
        from += take;
        n -= take;
    }
}

void PoPrintableTbufChain::appendTbufBlk(PiTbufBlock* block)
{
    // A partly filled block is closed here too. Passing null therefore just moves the current
    // block into the buffer, which is how appendTbuf uses it.
    if (currentBlock_) {
        roomForBuffer();
        currentBuffer_->addTail(currentBlock_);
    }
    currentBlock_ = block;
}

void PoPrintableTbufChain::appendTbuf(PoTbuf* tbuf)
{
    // The block must reach the buffer before the buffer reaches the chain; in the other order the
    // newest bytes would miss this flush.
    appendTbufBlk(nullptr);
    flushBuffer();
    currentBuffer_ = tbuf;
}

void PoPrintableTbufChain::appendTbufChain(PoTbufChain* chain)
{
    appendTbuf(nullptr);
    TbufChainAppend(&chain_, chain);
}

u32 PoPrintableTbufChain::length() const
{
    // Counts bytes, not characters: after printing two characters to an empty writer it is 4.
    return (currentBlock_ ? currentBlock_->length() : 0) + (currentBuffer_ ? currentBuffer_->length() : 0) +
           TbufChainLength(chain_);
}

PoTbufChain* PoPrintableTbufChain::getTbufChain()
{
    appendTbuf(nullptr);
    // The caller gets no pointer to the empty chain, so it stays in chain_ and is freed by clear.
    if (chain_ && chain_->chainLength() == 0)
        return nullptr;
    PoTbufChain* chain = chain_;
    chain_ = nullptr;
    return chain;
}

u32 PoPrintableTbufChain::extractUtf8(char* out, u32 size)
{
    // A size of 0 returns before anything is flushed, so in this case the writer keeps its
    // contents.
    if (size == 0)
        return 0;
    appendTbuf(nullptr);
    if (!chain_) {
        out[0] = 0;
        return 0;
    }
    const u32 n = chain_->extractUtf8(out, size);
    chain_->deleteMe(creatorFile_, static_cast<int>(creatorLine_));
    chain_ = nullptr;
    return n;
}

void PoPrintableTbufChain::clear(const char* file, int line)
{
    // Pointers are set to null as their objects go, so the destructor can run clear again after an
    // explicit call.
    if (currentBlock_) {
        currentBlock_->release(file, line);
        currentBlock_ = nullptr;
    }
    if (currentBuffer_) {
        currentBuffer_->deleteMe(file, line);
        currentBuffer_ = nullptr;
    }
    TbufChainDelete(chain_, file, line);
    chain_ = nullptr;
}

namespace {

std::atomic<PrintableTbufChainXmlEscaper> gXmlEscaper{nullptr};

}  // namespace

void SetPrintableTbufChainXmlEscaper(PrintableTbufChainXmlEscaper escaper)
{
    // Release here pairs with the acquire in printEscapedXmlString: a thread that sees the escaper
    // also sees what was written before it was installed.
    gXmlEscaper.store(escaper, std::memory_order_release);
}

void PoPrintableTbufChain::printEscapedXmlString(const WChar* text)
{
    PrintableTbufChainXmlEscaper escape = gXmlEscaper.load(std::memory_order_acquire);
    if (escape == nullptr)
        ZAMTA_FATAL("XML text printed before the XML module installed its escaper");
    // The escaper writes its output back through this writer, so the escaped text lands behind
    // what was already printed.
    escape(this, text);
}

void PoPrintableTbufChain::printEscapedXmlStringWithTag(const WChar* text, const WChar* tag)
{
    // The tag itself is printed as given; only the text goes through the escaper.
    print(u"<%s>", tag);
    printEscapedXmlString(text);
    print(u"</%s>\n", tag);
}

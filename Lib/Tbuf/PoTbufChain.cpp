#include "Tbuf/PoTbufChain.h"

#include "LogApi/Log.h"
#include "Tbuf/PoxTbufChainWalker.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Tbuf");

}  // namespace

PoTbuf* PoTbufChain::lastTbuf()
{
    PoTbuf* t = head();
    while (t->next())
        t = t->next();
    return t;
}

PoTbufChain* PoTbufChain::deleteHead(const char* file, int line)
{
    PoTbuf* first = head();
    PoTbufChain* rest = fromTbuf(first->next());
    first->setNext(nullptr);
    first->deleteMe(file, line);
    return rest;
}

void PoTbufChain::deleteMe(const char* file, int line)
{
    PoTbufChain* chain = this;
    while (chain)
        chain = chain->deleteHead(file, line);
}

void PoTbufChain::append(PoTbuf* tbuf)
{
    tbuf->setNext(nullptr);
    lastTbuf()->setNext(tbuf);
}

void PoTbufChain::append(PoTbufChain* chain)
{
    lastTbuf()->setNext(chain ? chain->head() : nullptr);
}

PoTbufChain* PoTbufChain::insert(PoTbuf* tbuf)
{
    tbuf->setNext(head());
    return fromTbuf(tbuf);
}

PoTbufChain* PoTbufChain::insert(PoTbufChain* chain)
{
    if (!chain)
        return this;
    chain->lastTbuf()->setNext(head());
    return chain;
}

u8* PoTbufChain::extend(u32 n, const char* file, int line)
{
    if (n > TbufBlockMaxSize)
        return nullptr;
    PoTbuf* last = lastTbuf();
    if (u8* room = last->extend(n, file, line))
        return room;
    PoTbuf* t = DebuggingNewTbuf(file, line);
    if (!t)
        return nullptr;
    PiTbufBlock* block = NewTbufBlockAnySize(n > 1024 ? n : 1024, file, line);
    block->setLength(n);
    t->addTail(block);
    last->setNext(t);
    return block->rwData();
}

u32 PoTbufChain::chainLength() const
{
    u32 total = 0;
    for (const PoTbuf* t = constHead(); t; t = t->next())
        total += t->length();
    return total;
}

void PoTbufChain::setChainLength(u32 n, const char* file, int line)
{
    PoTbuf* t = head();
    u32 left = n;
    const u32 firstLength = t->length();
    if (firstLength > left)
        t->setLength(left, file, line);
    left -= firstLength < left ? firstLength : left;
    while (PoTbuf* next = t->next()) {
        if (left == 0) {
            t->setNext(nullptr);
            fromTbuf(next)->deleteMe(file, line);
            return;
        }
        const u32 len = next->length();
        if (len > left)
            next->setLength(left, file, line);
        left -= len < left ? len : left;
        t = next;
    }
}

u32 PoTbufChain::copyChainData(u32 offset, void* destination, u32 n) const
{
    u8* out = static_cast<u8*>(destination);
    u32 copied = 0;
    for (const PoTbuf* t = constHead(); t && copied < n; t = t->next()) {
        const u32 c = t->copyData(offset, out + copied, n - copied);
        if (c) {
            copied += c;
            offset = 0;
        } else {
            const u32 len = t->length();
            offset = offset > len ? offset - len : 0;
        }
    }
    return copied;
}

void* PoTbufChain::getChainData(u32 offset, void* destination, u32 n) const
{
    copyChainData(offset, destination, n);
    return destination;
}

int PoTbufChain::getChainIovec(u32 offset, Iovec* iovecs, int max, bool flag) const
{
    int filled = 0;
    for (const PoTbuf* t = constHead(); t && filled < max; t = t->next()) {
        if (offset == 0) {
            // From a buffer's start its length is not needed: an empty buffer gives no piece.
            filled += t->getIovec(0, iovecs + filled, max - filled, flag);
            continue;
        }
        const u32 len = t->length();
        if (offset >= len) {
            offset -= len;
            continue;
        }
        filled += t->getIovec(offset, iovecs + filled, max - filled, flag);
        offset = 0;
    }
    return filled;
}

PoTbufChain* PoTbufChain::deleteBytesAtFront(u32 n, const char* file, int line)
{
    PoTbufChain* chain = this;
    while (chain) {
        PoTbuf* t = chain->head();
        const u32 len = t->length();
        if (len > n) {
            t->setBytesAtFrontToSkip(t->bytesAtFrontToSkip() + n, file, line);
            return chain;
        }
        n -= len;
        chain = chain->deleteHead(file, line);
    }
    return nullptr;
}

PoTbufChain* PoTbufChain::newCopy(const char* file, int line) const
{
    PoTbuf* first = nullptr;
    PoTbuf* last = nullptr;
    for (const PoTbuf* t = constHead(); t; t = t->next()) {
        PoTbuf* copy = t->newCopy(file, line);
        if (!copy) {
            if (first)
                fromTbuf(first)->deleteMe(file, line);
            return nullptr;
        }
        if (last)
            last->setNext(copy);
        else
            first = copy;
        last = copy;
    }
    return fromTbuf(first);
}

u32 PoTbufChain::extractUtf8(char* out, u32 size) const
{
    if (size == 0)
        return 0;
    out[0] = 0;
    u32 total = 0;
    for (const PoTbuf* t = constHead(); t && total + 1 < size; t = t->next())
        total += t->extractUtf8(out + total, size - total);
    return total;
}

bool PoTbufChain::equals(const PoTbufChain* other) const
{
    if (!other)
        return false;
    PoxTbufChainWalker a(this);
    PoxTbufChainWalker b(other);
    const u8* pa = nullptr;
    const u8* pb = nullptr;
    u32 la = 0, lb = 0;
    for (;;) {
        while (la == 0 && (pa = a.nextChunk()) != nullptr)
            la = a.chunkLength();
        while (lb == 0 && (pb = b.nextChunk()) != nullptr)
            lb = b.chunkLength();
        if (!pa || !pb)
            return !pa && !pb;
        const u32 n = la < lb ? la : lb;
        if (std::memcmp(pa, pb, n) != 0)
            return false;
        pa += n;
        pb += n;
        la -= n;
        lb -= n;
    }
}

PoTbufChain* MakeTbufChain(PoTbuf* tbuf)
{
    if (tbuf)
        tbuf->setNext(nullptr);
    return PoTbufChain::fromTbuf(tbuf);
}

PoTbufChain* MakeTbufChain(u32 n, const char* file, int line)
{
    PoTbuf* first = DebuggingNewTbuf(file, line);
    if (!first)
        return nullptr;
    PoTbuf* current = first;
    u32 left = n;
    int inBuffer = 0;
    do {
        if (inBuffer == 8) {
            PoTbuf* t = DebuggingNewTbuf(file, line);
            if (!t) {
                PoTbufChain::fromTbuf(first)->deleteMe(file, line);
                return nullptr;
            }
            current->setNext(t);
            current = t;
            inBuffer = 0;
        }
        PiTbufBlock* block = NewTbufBlock(left < 1024 ? left : 1024, file, line);
        const u32 take = left < block->maxLength() ? left : block->maxLength();
        block->setLength(take);
        current->addTail(block);
        ++inBuffer;
        left -= take;
    } while (left > 0);
    return PoTbufChain::fromTbuf(first);
}

void LogTbufChain(const PoTbufChain* chain)
{
    if (!chain || chain->chainLength() == 0 || !sLog.enabled(4))
        return;
    WChar text[512 + 1];
    const u32 length = chain->chainLength();
    u32 offset = 0;
    while (offset < length) {
        u32 piece = length - offset < 1024 ? length - offset : 1024;
        chain->copyChainData(offset, text, piece);
        offset += piece;
        text[piece / 2] = 0;
        ZLOG(sLog, 4, u"%s", static_cast<const WChar*>(text));
    }
}

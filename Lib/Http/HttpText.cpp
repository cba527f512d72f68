#include "Http/HttpText.h"

#include "HttpQuery/HttpQueryFunctions.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>

PoTbufChain* HttpChainFromBytes(const void* data, size_t length)
{
    if (length == 0)
        return nullptr;
    const u8* bytes = static_cast<const u8*>(data);
    PoTbufChain* chain = nullptr;
    size_t at = 0;
    while (at < length) {
        PoTbuf* tbuf = NewTbuf();
        while (at < length && tbuf->tailRoom() > 0) {
            const u32 n = static_cast<u32>(std::min<size_t>(TbufBlockMaxPoolSize, length - at));
            PiTbufBlock* block = NewTbufBlock(n, TBUF_HERE);
            std::copy(bytes + at, bytes + at + n, block->rwData());
            tbuf->addTail(block);
            at += n;
        }
        TbufChainAppend(&chain, MakeTbufChain(tbuf));
    }
    return chain;
}

void HttpFeedSink(PiTbufSink* sink, PoTbufChain* chain)
{
    while (chain) {
        PoTbuf* head = chain->head();
        chain = chain->rest();
        head->setNext(nullptr);
        if (!sink->doTbuf(head))
            head->deleteMe(TBUF_HERE);
    }
}

std::string HttpChainBytes(const PoTbufChain* chain)
{
    std::string out(TbufChainLength(chain), '\0');
    if (!out.empty())
        chain->copyChainData(0, out.data(), static_cast<u32>(out.size()));
    return out;
}

std::string HttpUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        u32 c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string HttpFromUtf8(const std::string& bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const u8 b = static_cast<u8>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size() + (extra == 0 ? 1 : 0)) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        u32 c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const u8 next = static_cast<u8>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        static const u32 minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!good || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::u16string HttpFromLatin1(const char* bytes, size_t length)
{
    std::u16string out(length, u'\0');
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<u8>(bytes[i]);
    return out;
}

std::u16string HttpRedactSecrets(const std::u16string& text)
{
    return UrlRedactSecrets(text);
}

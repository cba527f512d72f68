/*
 * Splits incoming fact datagrams into service, handler and query, and signs and packs outgoing
 * ones. Parsing only finds where the query starts; FactQueryText then decodes the bytes from that
 * offset. Signing hashes the query string as it stands at that moment, so the order in which
 * values are set matters.
 */
#include "Fact/FactDatagram.h"

#include "Auth/KeyedMd5.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Utf8.h"

#include <algorithm>

#include <vector>

FactParse ParseFactDatagram(const u8* data, size_t length, FactDatagramParts* out)
{
    out->service.clear();
    out->handler.clear();
    out->queryOffset = 0;
    if (length == 0)
        return FactParse::Empty;
    std::u16string address;
    // The short form stands for "/v", so it goes through the same split below and ends with
    // service "v" and an empty handler.
    if (data[0] == '!') {
        address = u"/v";
        out->queryOffset = 1;
    } else if (data[0] == '/') {
        size_t end = 0;
        while (end < length && data[end] != '?')
            ++end;
        for (size_t i = 0; i < end; ++i) {
            // Only bytes before the "?" are held to ASCII; the query may carry UTF-8.
            if (data[i] >= 0x80)
                return FactParse::NotAscii;
            address.push_back(static_cast<char16_t>(data[i]));
        }
        // For "/a/b?x=1" the offset is 5, the "x". Without a "?" it equals the length, which
        // leaves an empty query.
        out->queryOffset = end < length ? end + 1 : end;
        // A fact without a query ends its address with the sender's line feed and zero.
        const size_t zero = address.find(u'\0');
        if (zero != std::u16string::npos)
            address.resize(zero);
        if (!address.empty() && address.back() == u'\n')
            address.pop_back();
    } else {
        return FactParse::NoService;
    }
    // The search starts after the leading slash. "/a/b/c" gives service "a" and handler "b/c", and
    // an address without a second slash leaves the handler empty.
    const size_t slash = address.find(u'/', 1);
    if (slash == std::u16string::npos) {
        out->service = address.substr(1);
    } else {
        out->service = address.substr(1, slash - 1);
        out->handler = address.substr(slash + 1);
    }
    if (out->service.size() > FactServiceNameMaxLength)
        out->service.resize(FactServiceNameMaxLength);
    return FactParse::Ok;
}

std::u16string FactQueryText(const u8* data, size_t length)
{
    size_t end = 0;
    while (end < length && data[end] != 0)
        ++end;
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so one unit per byte, plus one
    // spare, is enough.
    std::u16string text(end + 1, u'\0');
    Buffer out{reinterpret_cast<u8*>(text.data()), reinterpret_cast<u8*>(text.data()), text.size() * sizeof(WChar)};
    Buffer in{const_cast<u8*>(data), const_cast<u8*>(data), end};
    Utf8ToWchars(out, in);  // an invalid sequence ends the text
    text.resize(static_cast<size_t>(out.position - out.start) / sizeof(WChar));
    if (!text.empty() && text.back() == u'\n')
        text.pop_back();
    return text;
}

std::string FactUtf8(const WChar* text)
{
    if (text == nullptr)
        return {};
    // The extra byte leaves room for a terminator; the resize then keeps just the count the
    // conversion returns.
    std::string bytes(WcharsToUtf8NumBytes(text) + 1, '\0');
    bytes.resize(WcharsToUtf8(bytes.data(), bytes.size(), text));
    return bytes;
}

std::u16string FactQueryMac(const PoxHttpQuery* query, const u8 key[16])
{
    KeyedMd5 mac;
    mac.setKey(key, 16);
    const std::string bytes = FactUtf8(query->queryString());
    mac.addData(reinterpret_cast<const u8*>(bytes.data()), static_cast<int>(bytes.size()));
    return mac.finalizeHashAndResetData();
}

void FactSignQuery(PoxHttpQuery* query, const u8 key[16], u32 sessionNumber)
{
    // Set before the hash is taken so that the code covers the session number. The code itself is
    // added last and is not part of what was hashed.
    query->setNumericValue(u"sessionNumber", sessionNumber, true);
    const std::u16string code = FactQueryMac(query, key);
    query->setValue(u"md5mac", code.c_str(), true);
}

PoTbuf* FactBytesToTbuf(const u8* data, size_t length)
{
    PoTbuf* tbuf = NewTbuf();
    constexpr size_t kPiece = 4096;
    // Copies in blocks of up to 4096 bytes: 10000 bytes become 4096, 4096 and 1808. Zero bytes
    // give a buffer with no blocks.
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(kPiece, length - done);
        PiTbufBlock* block = NewTbufBlock(static_cast<u32>(n), TBUF_HERE);
        std::copy(data + done, data + done + n, block->rwData());
        block->setLength(static_cast<u32>(n));
        tbuf->addTail(block);
        done += n;
    }
    return tbuf;
}

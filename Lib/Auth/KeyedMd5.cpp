#include "Auth/KeyedMd5.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Utf8.h"

#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"Auth");

namespace {

void hex(const u8* bytes, WChar* out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = static_cast<WChar>(digits[bytes[i] >> 4]);
        out[2 * i + 1] = static_cast<WChar>(digits[bytes[i] & 0xF]);
    }
    out[32] = 0;
}

// Latin-1 bytes of text; false when a character is above 255.
bool latin1(const WChar* text, std::vector<u8>* out)
{
    for (const WChar* p = text; *p; ++p) {
        if (*p > 0xFF)
            return false;
        out->push_back(static_cast<u8>(*p));
    }
    return true;
}

}  // namespace

KeyedMd5::~KeyedMd5()
{
    SecretWipe(this, sizeof *this);
}

void KeyedMd5::setKey(const u8* key, int length)
{
    if (length < 0 || (!key && length > 0))
        length = 0;
    std::memset(key_, 0, sizeof key_);
    if (length > 64) {
        MD5_CTX c;
        MD5Init(&c);
        MD5Update(&c, key, static_cast<unsigned>(length));
        MD5Final(key_, &c);
        keyLength_ = 16;
    } else {
        if (length > 0)
            std::memcpy(key_, key, static_cast<size_t>(length));
        keyLength_ = length;
    }
    u8 pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = key_[i] ^ 0x36;
    MD5Init(&savedInner_);
    MD5Update(&savedInner_, pad, 64);
    for (int i = 0; i < 64; ++i)
        pad[i] = key_[i] ^ 0x5c;
    MD5Init(&savedOuter_);
    MD5Update(&savedOuter_, pad, 64);
    SecretWipe(pad, sizeof pad);
    inner_ = savedInner_;
    outer_ = savedOuter_;
}

void KeyedMd5::setKey(const char* key)
{
    setKey(reinterpret_cast<const u8*>(key), key ? static_cast<int>(std::strlen(key)) : 0);
}

void KeyedMd5::setKey(const WChar* key)
{
    std::vector<u8> bytes;
    if (key && !latin1(key, &bytes)) {
        bytes.assign(WcharsToUtf8NumBytes(key) + 1, 0);
        WcharsToUtf8(reinterpret_cast<char*>(bytes.data()), bytes.size(), key);
        bytes.pop_back();
    }
    setKey(bytes.data(), static_cast<int>(bytes.size()));
    SecretWipe(bytes.data(), bytes.size());
}

void KeyedMd5::resetData()
{
    inner_ = savedInner_;
    outer_ = savedOuter_;
}

void KeyedMd5::addData(const u8* data, int length)
{
    if (!data || length <= 0)
        return;
    MD5Update(&inner_, data, static_cast<unsigned>(length));
}

void KeyedMd5::addData(const char* text)
{
    if (!text)
        return;
    addData(reinterpret_cast<const u8*>(text), static_cast<int>(std::strlen(text)));
}

void KeyedMd5::addData(const WChar* text)
{
    if (!text || !*text)
        return;
    std::vector<u8> bytes;
    if (!latin1(text, &bytes)) {
        ZLOG(sLog, 4, u"KeyedMd5::addData(wchar_t const * dataIn): dataIn can not be converted to utf8, ignoring\n");
        return;
    }
    addData(bytes.data(), static_cast<int>(bytes.size()));
    SecretWipe(bytes.data(), bytes.size());
}

void KeyedMd5::addData(const PiTbufBlock* block, unsigned offset)
{
    if (!block || offset >= block->length())
        return;
    MD5Update(&inner_, block->roData() + offset, block->length() - offset);
}

void KeyedMd5::addData(const PoTbuf* tbuf, unsigned offset, unsigned length)
{
    if (!tbuf)
        return;
    u64 skip = static_cast<u64>(offset) + tbuf->bytesAtFrontToSkip();
    u64 left = length;
    for (int i = 0; i < tbuf->blocks() && left > 0; ++i) {
        const PiTbufBlock* block = tbuf->block(i);
        const u32 n = block->length();
        if (skip >= n) {
            skip -= n;
            continue;
        }
        const u64 take = n - skip < left ? n - skip : left;
        MD5Update(&inner_, block->roData() + skip, static_cast<unsigned>(take));
        left -= take;
        skip = 0;
    }
}

void KeyedMd5::addData(const PoTbuf* tbuf)
{
    if (tbuf)
        addData(tbuf, 0, tbuf->length());
}

void KeyedMd5::addData(const PoTbufChain* chain)
{
    for (const PoTbuf* t = chain ? chain->constHead() : nullptr; t; t = t->next())
        addData(t);
}

void KeyedMd5::finalizeHashAndResetData(u8 out[16])
{
    u8 innerDigest[16];
    MD5Final(innerDigest, &inner_);
    MD5Update(&outer_, innerDigest, 16);
    MD5Final(out, &outer_);
    SecretWipe(innerDigest, sizeof innerDigest);
    inner_ = savedInner_;
    outer_ = savedOuter_;
}

const WChar* KeyedMd5::finalizeHashAndResetData()
{
    u8 digest[16];
    finalizeHashAndResetData(digest);
    hex(digest, text_);
    return text_;
}

void KeyedMd5HashToString(const u8 digest[16], WChar* out)
{
    hex(digest, out);
}

void KeyedMd5KeyToString(const u8* key, WChar* out)
{
    hex(key, out);
}

// HMAC-MD5 (RFC 2104 over RFC 1321 MD5): the message code of every authenticated byte stream.
//
//     KeyedMd5 mac;
//     mac.setKey(key, keyLength);
//     mac.addData(bytes, n);
//     mac.finalizeHashAndResetData(code);  // 16 bytes; the next addData starts a new message
//
// The key's pads are hashed once per setKey; each message starts from copies of the saved states.
#pragma once

#include "Auth/Md5.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTbufBlock;
class PoTbuf;
class PoTbufChain;

class ZAMTA_KERNEL_API KeyedMd5
{
public:
    KeyedMd5() : keyLength_(0) {}
    KeyedMd5(const KeyedMd5& other) = default;
    KeyedMd5& operator=(const KeyedMd5& other) = default;
    // Wipes the key and the hash states.
    ~KeyedMd5();

    // Keys over 64 bytes are replaced by their MD5 digest. Discards any message in progress.
    void setKey(const u8* key, int length);
    void setKey(const char* key);
    // The key's characters as Latin-1 bytes; a key with a character above 255 uses its UTF-8 form.
    void setKey(const WChar* key);

    // Drops the message in progress.
    void resetData();

    // Null or empty input adds nothing.
    void addData(const u8* data, int length);
    void addData(const char* text);
    // One byte per character (Latin-1). A text with a character above 255 is not hashed (logged).
    void addData(const WChar* text);
    // The block's bytes from offset to its length.
    void addData(const PiTbufBlock* block, unsigned offset);
    // length bytes of the buffer's visible contents from offset (at most what it holds); the
    // blocks are hashed in place.
    void addData(const PoTbuf* tbuf, unsigned offset, unsigned length);
    void addData(const PoTbuf* tbuf);
    // Every buffer of the chain, in order.
    void addData(const PoTbufChain* chain);

    // Writes the 16-byte code of the message and starts a new one under the same key.
    void finalizeHashAndResetData(u8 out[16]);
    // The same; answers the code as 32 lower-case hexadecimal digits, valid until the next call.
    const WChar* finalizeHashAndResetData();

private:
    u8 key_[64];
    s32 keyLength_;
    MD5_CTX inner_;
    MD5_CTX outer_;
    MD5_CTX savedInner_;
    MD5_CTX savedOuter_;
    WChar text_[33];
};

// 32 lower-case hexadecimal digits and a terminator (out holds at least 33 characters).
ZAMTA_KERNEL_API void KeyedMd5HashToString(const u8 digest[16], WChar* out);
// The key's first 16 bytes, the same way.
ZAMTA_KERNEL_API void KeyedMd5KeyToString(const u8* key, WChar* out);

/*
 * Builds and checks files made of 8 time bytes, 16 digest bytes and the data. Writing and
 * verifying share Digest, so both hash the same sequence.
 */
#include "Swob/SwobLargeDaspFile.h"

#include "Auth/Md5.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cstring>

namespace {

// The double's bytes, least significant first whatever the host's order.
void TimeBytes(double time, u8* out)
{
    // For 1.0 the pattern is 0x3FF0000000000000, giving six zero bytes, then F0 and 3F.
    u64 bits = 0;
    std::memcpy(&bits, &time, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = u8(bits >> (8 * i));
}

void Digest(const u8* time, const u8* data, size_t length, u8* out)
{
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, time, 8);
    while (length > 0) {
        // Pieces of at most 2^30 bytes keep a size_t length within the unsigned count passed on.
        const unsigned n = unsigned(std::min<size_t>(length, 1u << 30));
        MD5Update(&md5, data, n);
        data += n;
        length -= n;
    }
    MD5Final(out, &md5);
}

}  // namespace

std::vector<u8> MakeSwobLargeDaspFile(double time, const u8* data, size_t length)
{
    std::vector<u8> file(SwobLargeDaspHeaderSize + length);
    TimeBytes(time, file.data());
    if (length > 0)
        std::memcpy(file.data() + SwobLargeDaspHeaderSize, data, length);
    // Runs last, because it hashes the time and data already in the buffer; bytes 8 to 23 receive
    // the digest and are not hashed.
    Digest(file.data(), file.data() + SwobLargeDaspHeaderSize, length, file.data() + 8);
    return file;
}

PoTbufChain* MakeSwobLargeDaspDigestedChain(const PoTbufChain* chain)
{
    std::vector<u8> data(chain != nullptr ? chain->chainLength() : 0);
    if (!data.empty())
        chain->copyChainData(0, data.data(), u32(data.size()));
    return SwobLargeDaspFileChain(MakeSwobLargeDaspFile(1.0, data.data(), data.size()));
}

PoTbufChain* SwobLargeDaspFileChain(const std::vector<u8>& file)
{
    PoTbufChain* out = MakeTbufChain(0, __FILE__, __LINE__);
    for (size_t at = 0; at < file.size();) {
        // 2500 bytes become pieces of 1024, 1024 and 452.
        const u32 n = u32(std::min<size_t>(file.size() - at, 1024));
        std::memcpy(out->extend(n, __FILE__, __LINE__), file.data() + at, n);
        at += n;
    }
    return out;
}

bool SwobLargeDaspFileVerifies(const u8* file, size_t length, u64* timeBits)
{
    if (length < SwobLargeDaspHeaderSize)
        return false;
    u8 digest[16];
    Digest(file, file + SwobLargeDaspHeaderSize, length - SwobLargeDaspHeaderSize, digest);
    // The time is delivered even when the digest then fails; a file that is too short leaves
    // *timeBits untouched.
    if (timeBits != nullptr) {
        u64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= u64(file[i]) << (8 * i);
        *timeBits = bits;
    }
    return std::memcmp(digest, file + 8, 16) == 0;
}

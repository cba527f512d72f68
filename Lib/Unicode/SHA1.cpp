/*
 * Computes a SHA-1 digest of data fed in pieces or read from a file. Update collects input into
 * 64-byte blocks, transform folds each into state_, and Final pads the message and writes digest_,
 * which GetHash and ReportHash only read. Final changes the running state, so another message
 * needs Reset first.
 */
#include "Unicode/SHA1.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/ZamtaSnprintf.h"

#include <cstdio>
#include <cstring>

namespace {
// n must be 1 to 31, as a shift by 32 is undefined.
inline u32 Rol(u32 v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

void CSHA1::Reset()
{
    state_[0] = 0x67452301u;
    state_[1] = 0xEFCDAB89u;
    state_[2] = 0x98BADCFEu;
    state_[3] = 0x10325476u;
    state_[4] = 0xC3D2E1F0u;
    count_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    std::memset(digest_, 0, sizeof digest_);
}

void CSHA1::transform(const u8* block)
{
    u32 w[80];
    // Words are big-endian: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (u32{block[4 * i]} << 24) | (u32{block[4 * i + 1]} << 16) | (u32{block[4 * i + 2]} << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    u32 a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        u32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const u32 t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state chains this block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

// With 100 bytes already counted, 36 wait in buffer_; 40 more fill it with 28, and 12 stay for
// later.
void CSHA1::Update(const u8* data, size_t length)
{
    size_t used = static_cast<size_t>(count_ % 64);
    count_ += length;
    if (used) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(buffer_ + used, data, take);
        data += take;
        length -= take;
        used += take;
        if (used < 64)
            return;
        transform(buffer_);
    }
    while (length >= 64) {
        transform(data);
        data += 64;
        length -= 64;
    }
    std::memcpy(buffer_, data, length);
}

// Neither resets nor finalizes: the file's bytes join whatever was hashed before.
bool CSHA1::HashFile(const WChar* fileName)
{
    FILE* f = FopenU(fileName, u"rb");
    if (!f)
        return false;
    u8 piece[8000];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0)
        Update(piece, n);
    // fread returns 0 at the end and on an error alike.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void CSHA1::Final()
{
    // Taken before padding, because Update raises count_.
    const u64 bits = count_ * 8;
    u8 pad[72] = {0x80};
    const size_t used = static_cast<size_t>(count_ % 64);
    // Leaves 8 bytes of a block for the length: 3 used bytes take 53 of padding, 60 take 60 and
    // spill into a second block.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    u8 length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<u8>(bits >> (56 - 8 * i));
    Update(pad, padLength);
    Update(length, 8);
    for (int i = 0; i < 20; ++i)
        digest_[i] = static_cast<u8>(state_[i / 4] >> (24 - 8 * (i % 4)));
}

void CSHA1::GetHash(u8* digest20) const
{
    std::memcpy(digest20, digest_, sizeof digest_);
}

void CSHA1::ReportHash(char* report, size_t size, int type) const
{
    if (size == 0)
        return;
    if (type != REPORT_HEX && type != REPORT_DIGIT) {
        ZamtaSnprintf(report, size, "%s", "Error: Unknown report type!");
        return;
    }
    size_t n = 0;
    report[0] = 0;
    // n < size keeps size - n from wrapping. Full hex output needs 60 bytes with its terminator.
    for (int i = 0; i < 20 && n < size; ++i) {
        const int w = type == REPORT_HEX ? ZamtaSnprintf(report + n, size - n, i ? " %02X" : "%02X", digest_[i])
                                         : ZamtaSnprintf(report + n, size - n, i ? " %u" : "%u", digest_[i]);
        if (w <= 0)
            break;
        n += static_cast<size_t>(w);
    }
}

// Bytes of wire records in tests: a written buffer's bytes, a chain holding given bytes (split
// over two buffers, so readers must gather them), and the check that every cut of a record is
// refused.
#pragma once

#include "AccCommon/WireText.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

// A value's big-endian bytes, and parts joined.
inline std::vector<u8> WireU64(u64 v)
{
    std::vector<u8> b(8);
    u8* out = b.data();
    WriteBigEndianUint64(out, v);
    return b;
}
inline std::vector<u8> WireU32(u32 v)
{
    std::vector<u8> b(4);
    u8* out = b.data();
    WriteBigEndianUint32(out, v);
    return b;
}
inline std::vector<u8> WireCat(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> all;
    for (const std::vector<u8>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The buffer's bytes; the buffer is released.
inline std::vector<u8> TakeTbufBytes(PoTbuf* tbuf)
{
    std::vector<u8> bytes(tbuf->length());
    tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_EQ(tbuf->blocks(), 1);
    tbuf->deleteMe(TBUF_HERE);
    return bytes;
}

inline std::vector<u8> TakeChainBytes(PoTbufChain* chain)
{
    std::vector<u8> bytes = WireChainBytes(chain);
    chain->deleteMe(TBUF_HERE);
    return bytes;
}

// Owns a chain holding bytes, split in two buffers when there are two or more.
class WireChain
{
public:
    explicit WireChain(const std::vector<u8>& bytes)
    {
        const size_t half = bytes.size() / 2;
        u8* data;
        chain_ = MakeTbufChain(NewWireTbuf(half, &data, TBUF_HERE));
        if (half)
            std::memcpy(data, bytes.data(), half);
        if (bytes.size() > half) {
            PoTbuf* rest = NewWireTbuf(bytes.size() - half, &data, TBUF_HERE);
            std::memcpy(data, bytes.data() + half, bytes.size() - half);
            chain_->append(rest);
        }
    }
    ~WireChain() { chain_->deleteMe(TBUF_HERE); }
    WireChain(const WireChain&) = delete;
    WireChain& operator=(const WireChain&) = delete;

    PoTbufChain* get() const { return chain_; }
    operator PoTbufChain*() const { return chain_; }

private:
    PoTbufChain* chain_;
};

// Every proper prefix of bytes (from minimum on) is refused: accepted(chain) answers false.
template <class Accepted>
void ExpectEveryCutRefused(const std::vector<u8>& bytes, Accepted accepted, size_t minimum = 0)
{
    for (size_t n = minimum; n < bytes.size(); ++n) {
        const std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        WireChain chain(cut);
        EXPECT_FALSE(accepted(chain.get())) << "cut at " << n << " of " << bytes.size();
    }
}

// Keyed MD5 over buffer blocks, buffers and chains: the same codes as over the flat bytes.
#include "Auth/KeyedMd5.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<u8> flat(size_t n, u8 seed)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 13 + seed);
    return v;
}

std::u16string finish(KeyedMd5& k)
{
    return k.finalizeHashAndResetData();
}

// A buffer of blocks holding the given lengths of consecutive bytes of data.
PoTbuf* makeTbuf(const std::vector<u8>& data, const std::vector<u32>& lengths)
{
    PoTbuf* t = DebuggingNewTbuf(TBUF_HERE);
    size_t at = 0;
    for (u32 n : lengths) {
        PiTbufBlock* b = NewTbufBlock(n, TBUF_HERE);
        std::memcpy(b->rwData(), data.data() + at, n);
        b->setLength(n);
        t->addTail(b);
        at += n;
    }
    return t;
}

std::u16string flatCode(const std::vector<u8>& data, size_t offset, size_t length)
{
    KeyedMd5 k;
    k.setKey("tbuf key");
    k.addData(data.data() + offset, static_cast<int>(length));
    return finish(k);
}

TEST(KeyedMd5Tbuf, BufferFromAnOffsetInItsThirdBlock)
{
    const std::vector<u8> data = flat(300, 3);
    PoTbuf* t = makeTbuf(data, {100, 60, 90, 50});
    for (unsigned offset : {0u, 99u, 100u, 170u, 299u, 300u}) {
        KeyedMd5 k;
        k.setKey("tbuf key");
        k.addData(t, offset, 300 - offset);
        EXPECT_EQ(finish(k), flatCode(data, offset, 300 - offset)) << offset;
    }
    KeyedMd5 k;
    k.setKey("tbuf key");
    k.addData(t, 170, 20);
    EXPECT_EQ(finish(k), flatCode(data, 170, 20));
    k.addData(t);
    EXPECT_EQ(finish(k), flatCode(data, 0, 300));
    t->deleteMe(TBUF_HERE);
}

TEST(KeyedMd5Tbuf, SkippedFrontBytesAreNotHashed)
{
    const std::vector<u8> data = flat(120, 9);
    PoTbuf* t = makeTbuf(data, {40, 80});
    t->setBytesAtFrontToSkip(50, TBUF_HERE);
    KeyedMd5 k;
    k.setKey("tbuf key");
    k.addData(t);
    EXPECT_EQ(finish(k), flatCode(data, 50, 70));
    k.addData(t, 10, 5);
    EXPECT_EQ(finish(k), flatCode(data, 60, 5));
    t->deleteMe(TBUF_HERE);
}

TEST(KeyedMd5Tbuf, BlocksAndChains)
{
    const std::vector<u8> data = flat(200, 1);
    PoTbuf* first = makeTbuf(data, {30, 70});
    const std::vector<u8> second(data.begin() + 100, data.end());
    PoTbuf* other = makeTbuf(second, {100});
    PoTbufChain* chain = MakeTbufChain(first);
    chain->append(other);
    KeyedMd5 k;
    k.setKey("tbuf key");
    k.addData(chain);
    EXPECT_EQ(finish(k), flatCode(data, 0, 200));
    k.addData(first->block(1), 20);
    EXPECT_EQ(finish(k), flatCode(data, 50, 50));
    k.addData(first->block(1), 70);  // at the end: nothing
    k.addData(static_cast<const PiTbufBlock*>(nullptr), 0);
    k.addData(static_cast<const PoTbuf*>(nullptr));
    k.addData(static_cast<const PoTbufChain*>(nullptr));
    EXPECT_EQ(finish(k), flatCode(data, 0, 0));
    chain->deleteMe(TBUF_HERE);
}

}  // namespace

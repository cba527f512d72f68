// A dasp slot: which blocks it holds and releases, repeats, and its ring of four digests.
#include "Host/HostDaspState.h"

#include "Tbuf/PiTbufBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PiTbufBlock* bytes(const char* text)
{
    const u32 n = static_cast<u32>(std::strlen(text));
    PiTbufBlock* b = NewTbufBlockAnySize(n, __FILE__, __LINE__);
    std::memcpy(b->rwData(), text, n);
    b->setLength(n);
    return b;
}

}  // namespace

TEST(HostDaspState, StoringReplacesAndReleasesTheOldBlock)
{
    PiTbufBlock* a = bytes("aa");
    PiTbufBlock* b = bytes("bb");
    a->hold();
    b->hold();
    {
        HostDaspState s;
        s.code = 1;
        s.store(a);
        EXPECT_EQ(s.current(), a);
        EXPECT_EQ(a->holdCount(), 2u);
        // The same block again: the caller's extra hold is given back, nothing else changes.
        a->hold();
        s.store(a);
        EXPECT_EQ(a->holdCount(), 2u);
        s.store(b);
        EXPECT_EQ(s.current(), b);
        EXPECT_EQ(s.previous(), nullptr);
        EXPECT_EQ(a->holdCount(), 1u);
        EXPECT_EQ(b->holdCount(), 2u);
    }
    EXPECT_EQ(b->holdCount(), 1u);
    a->release(__FILE__, __LINE__);
    b->release(__FILE__, __LINE__);
}

TEST(HostDaspState, DigestVerifiedLocalPositionKeepsThePreviousBlock)
{
    HostDaspState s;
    s.code = HostDaspState::LocalPositionCode;
    s.distType = HostDaspState::DigestVerified;
    PiTbufBlock* a = bytes("a");
    PiTbufBlock* b = bytes("b");
    PiTbufBlock* c = bytes("c");
    s.store(a);
    s.store(b);
    EXPECT_EQ(s.previous(), a);
    EXPECT_EQ(s.current(), b);
    b->hold();
    s.store(c);
    EXPECT_EQ(s.previous(), b);
    EXPECT_EQ(b->holdCount(), 2u);
    b->release(__FILE__, __LINE__);
}

TEST(HostDaspState, EqualBytesAreARepeatUnlessDigestVerified)
{
    HostDaspState s;
    s.code = 5;
    s.store(bytes("same"));
    PiTbufBlock* again = bytes("same");
    PiTbufBlock* other = bytes("diff");
    EXPECT_TRUE(s.isRepeat(again));
    EXPECT_FALSE(s.isRepeat(other));
    s.distType = HostDaspState::DigestVerified;
    EXPECT_FALSE(s.isRepeat(again));
    again->release(__FILE__, __LINE__);
    other->release(__FILE__, __LINE__);
}

TEST(HostDaspState, DigestRingKeepsTheLastFour)
{
    HostDaspState s;
    EXPECT_EQ(s.findDaspDigest(1), -1);
    for (u64 step = 1; step <= 5; ++step)
        s.noteDaspDigest(static_cast<u8>(step & 3), step);
    EXPECT_EQ(s.findDaspDigest(1), -1);
    EXPECT_EQ(s.findDaspDigest(2), 2);
    EXPECT_EQ(s.findDaspDigest(5), 1);
}

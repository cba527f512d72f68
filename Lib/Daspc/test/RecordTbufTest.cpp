// Generated record functions over buffers, chains and printable chains.
#include "Daspc/SampleRecords.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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

SampleSpot spot(u32 i)
{
    return SampleSpot{{static_cast<double>(i), static_cast<double>(2 * i), 3.0}, 0xC0DE0000u + i};
}

TEST(GeneratedRecordsTbuf, MarshalToANewBuffer)
{
    PoTbuf* t = SampleSpotMarshal(spot(5));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->blocks(), 1);
    EXPECT_EQ(t->length(), 10u);
    u8 flat[10];
    SampleSpotMarshal(spot(5), flat, sizeof flat);
    EXPECT_EQ(std::memcmp(t->block(0)->roData(), flat, 10), 0);
    t->deleteMe(TBUF_HERE);
}

TEST(GeneratedRecordsTbuf, DemarshalAcrossBlocksAndFromChains)
{
    std::vector<u8> data(30);
    for (u32 i = 0; i < 3; ++i)
        SampleSpotMarshal(spot(i), data.data() + 10 * i, 10);
    PoTbuf* t = makeTbuf(data, {7, 8, 15});  // records straddle the blocks
    for (u32 i = 0; i < 3; ++i) {
        SampleSpot s{};
        unsigned consumed = 0;
        ASSERT_EQ(SampleSpotDemarshal(t, 10 * i, 10, &s, &consumed), Ok) << i;
        EXPECT_EQ(s.colour, spot(i).colour);
        EXPECT_EQ(s.position.y, 2.0 * i);
        EXPECT_EQ(consumed, 10u);
    }
    SampleSpot back[4] = {};
    unsigned consumed = 0;
    ASSERT_EQ(SampleSpotDemarshal(t, 0, SampleSpotWireSize, back, 3, &consumed), Ok);
    EXPECT_EQ(consumed, 30u);
    EXPECT_EQ(back[2].colour, spot(2).colour);
    {
        TestLogCapture capture;
        EXPECT_EQ(SampleSpotDemarshal(t, 10, SampleSpotWireSize, back, 3, &consumed), Error);
        EXPECT_TRUE(capture.has(u"daspc: 10 + 20 >= 30\n", 4));
    }
    // Beyond the data: fails as short input.
    SampleSpot s{};
    EXPECT_EQ(SampleSpotDemarshal(t, 25, 10, &s, &consumed), Error);
    EXPECT_EQ(SampleSpotDemarshal(t, 40, 10, &s, &consumed), Error);

    PoTbuf* second = makeTbuf(std::vector<u8>(data.begin() + 15, data.end()), {15});
    t->setLength(15, TBUF_HERE);
    PoTbufChain* chain = MakeTbufChain(t);
    chain->append(second);
    ASSERT_EQ(SampleSpotDemarshal(chain, 10, 10, &s, &consumed), Ok);
    EXPECT_EQ(s.colour, spot(1).colour);
    EXPECT_EQ(SampleSpotDemarshal(chain, 25, 10, &s, &consumed), Error);
    chain->deleteMe(TBUF_HERE);
}

TEST(GeneratedRecordsTbuf, PrintIntoChainsAndFromBuffers)
{
    const SampleNibbles r{2, {4, 5, 0}};
    PoPrintableTbufChain out(TBUF_HERE);
    const char* expected = "SampleNibbles={count=2 values=[=4, =5]}\n";
    EXPECT_EQ(SampleNibblesPrettyPrint(&out, 1000, &r), static_cast<int>(std::strlen(expected)));
    char text[64];
    out.extractUtf8(text, sizeof text);
    EXPECT_STREQ(text, expected);
    PoPrintableTbufChain small(TBUF_HERE);
    EXPECT_EQ(SampleNibblesPrettyPrint(&small, 5, &r), 5);  // counted against the room, stops at 0
    small.clear(TBUF_HERE);

    PoTbuf* t = SampleNibblesMarshal(r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SampleNibblesPrettyPrintTbuf(text, sizeof text, t), static_cast<int>(std::strlen(expected)));
    EXPECT_STREQ(text, expected);
    unsigned consumed = 0;
    SampleNibblesPrettyPrintTbuf(text, sizeof text, t, 0, &consumed);
    EXPECT_EQ(consumed, 2u);
    t->deleteMe(TBUF_HERE);
}

}  // namespace

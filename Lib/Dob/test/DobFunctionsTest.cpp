// Record codes, step numbers, digests, distribution types, the initialised-dasp set, path hosts
// and the table indexed by record code.
#include "Dob/DobFunctions.h"

#include "Dob/DobConstants.h"
#include "Dob/TableIndexedByDaspCode.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a chain with one block for each inner vector, in order, so the caller chooses where the
// bytes are split. An inner vector may hold at most the 256 bytes asked for per block. The caller
// ends the chain with deleteMe.
PoTbuf* tbufOf(const std::vector<std::vector<u8>>& blocks)
{
    PoTbuf* tbuf = DebuggingNewTbuf(__FILE__, __LINE__);
    for (const std::vector<u8>& bytes : blocks) {
        PiTbufBlock* block = NewTbufBlock(256, __FILE__, __LINE__);
        std::memcpy(block->rwData(), bytes.data(), bytes.size());
        block->setLength(static_cast<u32>(bytes.size()));
        tbuf->addTail(block);
    }
    return tbuf;
}

// Picks the number nearest to the reference that has the given low 12 bits. For 3900 near 10000
// the candidates are 7996, 2004 away, and 12092, 2092 away, so 7996 wins. For 3856 both 7952 and
// 12048 are 2048 away, and the tie goes to the higher one.
TEST(DobStepNumbers, Widening)
{
    struct Case
    {
        u32 step12;
        u64 reference, expected;
    } const cases[] = {
        {1808, 10000, 10000},
        {3900, 10000, 7996},
        {3856, 10000, 12048},
        {4095, 4096, 4095},
        {0, 4095, 4096},
        // Below step 0 the 64-bit result wraps: the step nearest to 0 with low bits 4095 is -1.
        {0, 0, 0},
        {4095, 0, ~0ull},
        {2048, 0, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DobExpandStepNumber(c.step12, c.reference), c.expected) << c.step12 << " " << c.reference;
}

TEST(DobStepNumbers, HeaderStampAndRead)
{
    u32 step12 = 99;
    // A one-byte code followed by a single byte: the step needs two, so the call fails and still
    // sets step12 to 0.
    const u8 shortHeader[] = {0x05, 0xAB};
    EXPECT_EQ(DobDaspHeaderDemarshal(shortHeader, 2, &step12), 3);
    EXPECT_EQ(step12, 0u);
    const u8 badCode[] = {0x81, 0x82, 0x83, 0x84, 0x05};
    EXPECT_NE(DobDaspHeaderDemarshal(badCode, 5, &step12), 0);

    // Two-byte code, then the step; the record's low nibble is kept.
    u8 header[] = {0x81, 0x05, 0x00, 0x0A, 0x77};
    // The two-byte code puts the step at indexes 2 and 3. Only the low 12 bits are stored, so
    // adding 3 x 4096 changes nothing and reading near 10100 gives 10000.
    DobSetStepNumber(header, sizeof header, 10000 + 4096 * 3);
    EXPECT_EQ(header[2], 0x71);  // 10000 & 4095 = 1808 = 0x710
    EXPECT_EQ(header[3], 0x0A);
    EXPECT_EQ(DobDaspHeaderDemarshal(header, sizeof header, &step12), 0);
    EXPECT_EQ(step12, 1808u);
    EXPECT_EQ(DobGetStepNumber(header, sizeof header, 10100), 10000u);
    EXPECT_EQ(DobGetStepNumber(header, 3, 10100), 0u);
    // Too short to hold a step after the code, so the stamp must leave it alone.
    u8 untouched[] = {0x05, 0xFF};
    DobSetStepNumber(untouched, 2, 1);
    EXPECT_EQ(untouched[1], 0xFF);

    PoTbuf* tbuf = tbufOf({{0x07, 0x00, 0x03, 0x42}});
    // Writes 0x12 and then 0x3 into the upper half of the next byte, which makes 0x33. The version
    // read below is the first byte after the code, so here it equals the upper eight bits of the
    // step, 0x12. The byte at index 3 stays 0x42.
    DobSetStepNumberInTbuf(tbuf, 0x123);
    EXPECT_EQ(DobGetStepNumberFromTbuf(tbuf, 0x100), 0x123u);
    EXPECT_EQ(DobGetStepNumberFromBlock(tbuf->head(), 0x100), 0x123u);
    EXPECT_EQ(DobDaspCodeFromTbuf(tbuf, 0), 7u);
    EXPECT_EQ(DobDaspCodeFromTbuf(tbuf, 4), DaspCodeNull);
    EXPECT_EQ(DobDaspCodeFromBlock(tbuf->head()), 7u);
    EXPECT_EQ(DobDaspUuVersionFromTbuf(tbuf), 0x12u);
    int flag = 0;
    EXPECT_EQ(TbufChainGetByte(tbuf, 3, &flag), 0x42u);
    EXPECT_EQ(flag, 1);
    tbuf->deleteMe(__FILE__, __LINE__);
    const u8 codeOnly[] = {0x07};
    EXPECT_EQ(DobDaspUuVersion(codeOnly, 1), 0u);
}

TEST(DobDigests, SlicesOfTheCrcOfTheBytesAndFourZeros)
{
    const std::vector<u8> dasp = {0x18, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const u8 zeros[4] = {};
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, dasp.data(), static_cast<uInt>(dasp.size()));
    crc = crc32(crc, zeros, 4);
    // Split over two blocks, and with a skipped front byte.
    PoTbuf* tbuf = tbufOf({{dasp.begin(), dasp.begin() + 4}, {dasp.begin() + 4, dasp.end()}});
    // Bits 4 to 7 of the step choose one of 16 two-bit slices. Steps 0 and 15 share slice 0, 16
    // takes slice 1, 240 and 255 take slice 15, and 256 is back at slice 0. 4129 >> 4 is 258,
    // which selects slice 2.
    for (const u64 step : {0ull, 15ull, 16ull, 240ull, 255ull, 256ull, 4096ull + 33}) {
        const u32 expected = static_cast<u32>((crc >> (2 * ((step >> 4) & 15))) & 3);
        EXPECT_EQ(DobCcDaspCrc2(tbuf, step), expected) << step;
    }
    EXPECT_EQ(DobCcDaspCrc2(tbuf, 0), crc & 3);
    EXPECT_EQ(DobCcDaspCrc2(tbuf, 240), (crc >> 30) & 3);
    tbuf->deleteMe(__FILE__, __LINE__);

    PoTbuf* skipped = tbufOf({{0xEE, 0x18, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}});
    // The 0xEE in front must stay out of the crc, so the digest equals that of the plain bytes;
    // the skip is also logged.
    skipped->setBytesAtFrontToSkip(1, __FILE__, __LINE__);
    TestLogCapture capture;
    EXPECT_EQ(DobCcDaspCrc2(skipped, 256), crc & 3);
    EXPECT_TRUE(capture.has(u"DobCcDaspCrc2: bytesAtFrontToSkip is 1\n", 5));
    PoTbuf* whole = tbufOf({dasp});
    EXPECT_EQ(DobCcDaspBlockCrc2(whole->head(), 100), (crc >> 12) & 3);
    skipped->deleteMe(__FILE__, __LINE__);
    whole->deleteMe(__FILE__, __LINE__);
}

TEST(DobCodes, DefaultDistributionTypes)
{
    struct Case
    {
        u32 code;
        // 7 and 8, 23 and 24, and 31 and 32 pin the edges between the types. 0x8010 and 0x8410 end
        // in the same byte yet differ in type, so the bits above it count too.
        int type;
    } const cases[] = {{12, 2},     {0x8010, 2}, {24, 1}, {31, 1},     {7, 0},        {32, 0},
                       {0x8410, 0}, {8, 2},      {23, 2}, {0x9018, 0}, {0x818010, 0}, {0x858010, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DaspCodeDefaultDistType(c.code), c.type) << c.code;
    EXPECT_EQ(DaspCodeToDaspCodeOffset(0x8105), 0x810500u);
}

// Builds a set in the compact form: useRanges stays 0 and bits holds the flags. In these tests bit
// 0 stands for code 16 and bit 5 for code 65.
DobStandardDaspInitialized compact(u32 bits)
{
    DobStandardDaspInitialized s{};
    s.bits = bits;
    return s;
}

TEST(DobInitialized, CompactSetConvertsToRangesAndBack)
{
    DobStandardDaspInitialized set = compact(1);  // code 16
    EXPECT_TRUE(DobIsDaspInitialized(16, set));
    EXPECT_FALSE(DobIsDaspInitialized(17, set));
    // Adding 17 switches the set to ranges. Codes 16 to 23 form range 2, so 16 and 17 become bits
    // 0 and 1 of dasps2[0], which is 3. Once 17 is cleared, the set returns to the compact form.
    EXPECT_TRUE(DobSetDaspInitialized(17, true, &set));
    EXPECT_EQ(set.useRanges, 1u);
    EXPECT_EQ(set.ranges.range2, 1u);
    EXPECT_EQ(set.ranges.dasps2[0], 3u);
    EXPECT_TRUE(DobIsDaspInitialized(17, set));
    EXPECT_TRUE(DobSetDaspInitialized(17, false, &set));
    EXPECT_EQ(set.useRanges, 0u);
    EXPECT_EQ(set.bits, 1u);
    // False means the set was not changed: 12 cannot be added, and 16 is in it already.
    EXPECT_FALSE(DobSetDaspInitialized(12, true, &set));
    EXPECT_FALSE(DobSetDaspInitialized(16, true, &set));  // already set
}

TEST(DobInitialized, ExtRangesListAndFilter)
{
    DobStandardDaspInitialized set = compact(0x20);       // code 65
    // 100 = 12 x 8 + 4, hence range 12 and the mask 0x10.
    EXPECT_TRUE(DobSetDaspInitialized(100, true, &set));  // range 12, bit 4
    EXPECT_EQ(set.ranges.extRanges, 1u);
    EXPECT_EQ(set.ranges.ext[0].range12, 1u);
    EXPECT_EQ(set.ranges.ext[0].dasps12[0], 0x10u);
    std::vector<u32> codes;
    // The last argument is combined with each listed code, so 65 comes out as 0x8041.
    DobListInitialized(set, &codes, 0x8000);
    EXPECT_EQ(codes, (std::vector<u32>{0x8000 | 65, 0x8000 | 100}));
    DobStandardDaspInitialized uniform{};
    // The filter copies the codes of one distribution type and returns whether it found any. 65
    // and 100 both pass here, so the two other types find nothing. In the last case the set holds
    // 16 and 65, and only 16 is client computable.
    EXPECT_TRUE(DobFilterInitialized(DaspDistTypeUsuallyUniform, set, &uniform));
    EXPECT_TRUE(DobIsDaspInitialized(100, uniform));
    EXPECT_TRUE(DobIsDaspInitialized(65, uniform));
    DobStandardDaspInitialized cc{};
    EXPECT_FALSE(DobFilterInitialized(DaspDistTypeClientComputable, set, &cc));
    EXPECT_FALSE(DobFilterInitialized(DaspDistTypeServerSecret, set, &cc));
    // Clearing the last ext bit drops the ext ranges and compacts.
    EXPECT_TRUE(DobSetDaspInitialized(100, false, &set));
    EXPECT_EQ(set.useRanges, 0u);
    EXPECT_EQ(set.bits, 0x20u);
    EXPECT_TRUE(DobFilterInitialized(DaspDistTypeClientComputable, compact(0x21), &cc));
    EXPECT_EQ(cc.bits, 1u);
}

TEST(DobPathHosts, Formatting)
{
    DobStandardDasp d{};
    WChar text[32];
    // The result is the length of the text without its terminator. A zeroed path has count 0 and
    // prints as none.
    EXPECT_EQ(DobFormatPathHosts(d, text, 32), 4);
    EXPECT_EQ(std::u16string(text), u"none");
    d.dStatic.path.count = 2;
    d.dStatic.path.host[0] = 3;
    d.dStatic.path.host[1] = 12;
    EXPECT_EQ(DobFormatPathHosts(d, text, 32), 4);
    EXPECT_EQ(std::u16string(text), u"3,12");
}

int leafChunks(const VoidTableIndexedByDaspCode& t)
{
    int n = 0;
    for (const VoidTableLeafChunk* c = t.leaves; c; c = c->next)
        ++n;
    return n;
}

TEST(VoidTableIndexedByDaspCode, LookupMakesChunksOnlyWithCreate)
{
    VoidTableIndexedByDaspCode table;
    EXPECT_EQ(table.lookup(5, false), nullptr);
    EXPECT_EQ(leafChunks(table), 0);
    int value = 1;
    // A leaf chunk covers ten codes, and creating one also creates those before it: code 95 needs
    // the chunks with bases 0 to 90, ten in all.
    void** slot = table.lookup(95, true);
    ASSERT_NE(slot, nullptr);
    *slot = &value;
    EXPECT_EQ(leafChunks(table), 10);
    EXPECT_EQ(table.leaves->next->base, 10u);
    EXPECT_EQ(*table.lookup(95, false), &value);
    EXPECT_EQ(table.memoryUsage(), 10 * sizeof(VoidTableLeafChunk));
    table.clear();
    EXPECT_EQ(table.leaves, nullptr);
}

TEST(VoidTableIndexedByDaspCode, IterationOrder)
{
    VoidTableIndexedByDaspCode table;
    int a = 1, b = 2;
    *table.lookup(5, true) = &a;
    *table.lookup(0x8105, true) = &b;
    std::vector<std::pair<u32, void*>> seen;
    VoidTableIndexedByDaspCodeIterator it;
    // The iterator also visits empty slots, so callers must expect null values. The chunk for
    // codes 0 to 9 comes first, then the one for 0x8100 to 0x8109. That makes 20 entries, with the
    // two stored values at 5 and 15.
    for (it.begin(&table); it.current(); it.incr())
        seen.push_back({it.current()->code, it.current()->value});
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen[5], (std::pair<u32, void*>{5, &a}));
    EXPECT_EQ(seen[15], (std::pair<u32, void*>{0x8105, &b}));
    for (size_t i = 0; i < seen.size(); ++i) {
        if (i != 5 && i != 15) {
            EXPECT_EQ(seen[i].second, nullptr) << i;
        }
    }
    EXPECT_EQ(table.memoryUsage(), 2 * sizeof(VoidTableLeafChunk) + sizeof(VoidTableInnerChunk));
    table.clear();
}

TEST(VoidTableIndexedByDaspCode, IteratorEndsOnAFullStackOrAnUnknownNode)
{
    // One iterator serves both parts. The unknown node must leave its stack empty, or the StackMax
    // pushes below could not all succeed.
    VoidTableIndexedByDaspCodeIterator it;
    {
        TestLogCapture capture;
        it.begin(nullptr);
        it.push(9, nullptr);
        it.incr();
        EXPECT_EQ(it.current(), nullptr);
        EXPECT_TRUE(capture.has(u"VoidTableIndexedByDaspCodeIterator::incr: error, invalid node type 9\n", 4));
    }
    // The first capture has gone out of scope by now, so the line count at the end covers only the
    // full stack.
    TestLogCapture capture;
    VoidTableIndexedByDaspCode empty;
    for (int i = 0; i < VoidTableIndexedByDaspCodeIterator::StackMax; ++i)
        EXPECT_TRUE(it.push(VoidTableIndexedByDaspCodeIterator::NodeTable, &empty));
    EXPECT_FALSE(it.push(VoidTableIndexedByDaspCodeIterator::NodeTable, &empty));
    it.incr();
    EXPECT_EQ(it.current(), nullptr);
    EXPECT_EQ(capture.lines.size(), 1u);
}

}  // namespace

// The generated codec of the packed orientation records (OriDaspRecords.dasp): wire bytes, the
// quantisation of every grid value, short input, arrays and the text form.
#include "MathRecords/OriDaspRecords.h"

#include "Math/DoubleOri.h"
#include "Math/FastOri.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The generated forms take void* buffers.
template <class R>
unsigned pack(const R& r, u8* out, unsigned size);
// The primary template is declared without a body, so packing a record type that has no
// specialisation here fails at link time. checkGrid relies on the shared name to pack whichever
// record it is given.
template <>
unsigned pack(const OriDaspCoarse& r, u8* out, unsigned size)
{
    return OriDaspCoarseMarshal(r, static_cast<void*>(out), size);
}
template <>
unsigned pack(const OriDaspFine& r, u8* out, unsigned size)
{
    return OriDaspFineMarshal(r, static_cast<void*>(out), size);
}
template <>
unsigned pack(const OriAnimationDasp& r, u8* out, unsigned size)
{
    return OriAnimationDaspMarshal(r, static_cast<void*>(out), size);
}

// Overloaded on the record pointer, so templated callers need not name the record type. The byte
// count the record needs goes to used, and ShortInputFailsAndLogs expects it even when the input
// is too short.
Result unpack(const u8* in, unsigned size, OriDaspCoarse* r, unsigned* used)
{
    return OriDaspCoarseDemarshal(static_cast<const void*>(in), size, r, used);
}
Result unpack(const u8* in, unsigned size, OriDaspFine* r, unsigned* used)
{
    return OriDaspFineDemarshal(static_cast<const void*>(in), size, r, used);
}
Result unpack(const u8* in, unsigned size, OriAnimationDasp* r, unsigned* used)
{
    return OriAnimationDaspDemarshal(static_cast<const void*>(in), size, r, used);
}

// Each size is the sum of the field widths in bits, in the order axis, w, xy, yz: 2 + 10 + 10 + 10
// = 32 for coarse, 2 + 16 + 15 + 15 = 48 for fine, 2 + 24 + 23 + 23 = 72 for animation.
TEST(OriDaspRecords, WireSizes)
{
    EXPECT_EQ(OriDaspCoarseWireSize, 4u);
    EXPECT_EQ(OriDaspFineWireSize, 6u);
    EXPECT_EQ(OriAnimationDaspWireSize, 9u);
}

TEST(OriDaspRecords, IdentityCoarseBytes)
{
    OriDaspCoarse r;
    FastOri(0, 0, 0, 1).marshalCoarse(&r);
    u8 bytes[4];
    ASSERT_EQ(pack(r, bytes, 4), 4u);
    // Read from the top bit: 10 is axis 2, ten ones are step 1023 for w = 1, and 1000000000 twice
    // is step 512 for xy and for yz.
    const u8 expected[4] = {0xBF, 0xF8, 0x02, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
    OriDaspCoarse back{};
    unsigned used = 0;
    ASSERT_EQ(unpack(bytes, 4, &back, &used), Ok);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(back.rejectedAxis, 2u);
    EXPECT_EQ(back.w, 1.0f);
    // Zero is not on the grid, as it would be step 511.5. It lands on step 512, which reads back
    // as -1 + 2 * 512 / 1023 = 1/1023.
    EXPECT_EQ(back.xy, static_cast<float>(1.0 / 1023));
    EXPECT_EQ(back.yz, static_cast<float>(1.0 / 1023));
}

// The rejected axis is x, -0.6 here, and the record has no place for its sign. Negating all four
// components gives the same rotation, so the kept ones are stored with flipped signs: 0.52 comes
// back as -0.52.
TEST(OriDaspRecords, SignRuleExampleSurvivesTheAnimationForm)
{
    OriAnimationDasp r;
    DoubleOri(-0.6, 0.48, 0.36, 0.52).marshalAnimationDasp(&r);
    u8 bytes[9];
    ASSERT_EQ(pack(r, bytes, 9), 9u);
    OriAnimationDasp back{};
    unsigned used = 0;
    ASSERT_EQ(unpack(bytes, 9, &back, &used), Ok);
    EXPECT_EQ(back.rejectedAxis, 0u);
    // The tolerance is one grid step: the range from -1 to 1 divided by 2^24 - 1 steps for w and
    // by 2^23 - 1 for the other two.
    EXPECT_NEAR(back.w, -0.52, 2.0 / 16777215);
    EXPECT_NEAR(back.xy, -0.48, 2.0 / 8388607);
    EXPECT_NEAR(back.yz, -0.36, 2.0 / 8388607);
}

// Every value on a field's grid packs to its step number and unpacks to itself.
template <class R>
void checkGrid(double (*round)(double), int bits, float R::*field)
{
    // Requires bits below 32, since a wider shift is undefined. Ten bits give steps 0 to 1023, and
    // the loop includes the last one so that exactly 1.0 is covered.
    const u32 steps = (1u << bits) - 1u;
    for (u32 g = 0; g <= steps; ++g) {
        R r{};
        // The axis cycles through 0, 1 and 2 while the field changes, so bits leaking between the
        // two would show up.
        r.rejectedAxis = g % 3;
        // The other fields hold 0, which falls between two steps and cannot come back unchanged,
        // so only the field under test is compared.
        r.w = r.xy = r.yz = 0.0f;
        r.*field = static_cast<float>(round(-1.0 + 2.0 * g / steps));
        u8 bytes[16];
        const unsigned n = pack(r, bytes, sizeof bytes);
        R back{};
        unsigned used = 0;
        // A failed ASSERT leaves only this function; the calling test carries on with its next
        // grid.
        ASSERT_EQ(unpack(bytes, n, &back, &used), Ok);
        ASSERT_EQ(back.*field, r.*field) << g;
        ASSERT_EQ(back.rejectedAxis, g % 3);
    }
}

TEST(OriDaspRecords, CoarseAndFineGridValuesRoundTripExactly)
{
    // The bit count has to equal the field's width on the wire, because it decides which values
    // count as grid values. The rounding function must belong to the same field.
    checkGrid<OriDaspCoarse>(RoundOriDaspCoarseW, 10, &OriDaspCoarse::w);
    checkGrid<OriDaspCoarse>(RoundOriDaspCoarseXyz, 10, &OriDaspCoarse::xy);
    checkGrid<OriDaspCoarse>(RoundOriDaspCoarseXyz, 10, &OriDaspCoarse::yz);
    checkGrid<OriDaspFine>(RoundOriDaspFineW, 16, &OriDaspFine::w);
    checkGrid<OriDaspFine>(RoundOriDaspFineXyz, 15, &OriDaspFine::xy);
    checkGrid<OriDaspFine>(RoundOriDaspFineXyz, 15, &OriDaspFine::yz);
}

TEST(OriDaspRecords, MarshalledOrientationsRoundTrip)
{
    // The fixed seed repeats the same orientations on each run, so the index printed on a failure
    // leads back to the same input.
    std::mt19937 rng(12345);
    std::normal_distribution<double> n;
    for (int i = 0; i < 2000; ++i) {
        double q[4] = {n(rng), n(rng), n(rng), n(rng)};
        // Dividing four normal samples by their common length gives a unit quaternion, with
        // directions spread evenly instead of bunched towards the corners of a cube.
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const FastOri o(static_cast<float>(q[0] / len), static_cast<float>(q[1] / len),
                        static_cast<float>(q[2] / len), static_cast<float>(q[3] / len));
        OriDaspCoarse c;
        o.marshalCoarse(&c);
        OriDaspFine f;
        o.marshalFine(&f);
        u8 bytes[8];
        OriDaspCoarse cb{};
        OriDaspFine fb{};
        unsigned used = 0;
        // pack runs as an argument, so bytes is filled before unpack reads it. One array serves
        // both records, as 8 bytes hold either the 4 or the 6.
        ASSERT_EQ(unpack(bytes, pack(c, bytes, 8), &cb, &used), Ok);
        // Comparing memory asks for identical bits; a comparison with == would accept -0.0 for
        // 0.0.
        ASSERT_EQ(std::memcmp(&c, &cb, sizeof c), 0) << i;
        ASSERT_EQ(unpack(bytes, pack(f, bytes, 8), &fb, &used), Ok);
        ASSERT_EQ(std::memcmp(&f, &fb, sizeof f), 0) << i;
    }
}

TEST(OriDaspRecords, ShortInputFailsAndLogs)
{
    const u8 bytes[4] = {0xBF, 0xF8, 0x02, 0x00};
    // The capture has to exist before the failing call, or the line would not be recorded.
    TestLogCapture capture;
    OriDaspCoarse r{};
    unsigned used = 0;
    EXPECT_EQ(unpack(bytes, 3, &r, &used), Error);
    EXPECT_EQ(used, 4u);
    WChar expected[64];
    // The message gives the start address, the size needed and the end of the input, both
    // addresses cut to 32 bits: start + 4 lies beyond start + 3.
    SnprintfU(expected, 64, u"daspc: 0x%x + %d > 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes)),
              4, static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes + 3)));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].facility, u"Math");
    EXPECT_EQ(capture.lines[0].priority, 4);
    EXPECT_EQ(capture.lines[0].message, expected);
    // Too small an output is refused, not overrun.
    u8 out[8] = {};
    EXPECT_EQ(pack(r, out, 3), 0u);
    OriAnimationDasp a{};
    EXPECT_EQ(pack(a, out, 8), 0u);
}

TEST(OriDaspRecords, Arrays)
{
    OriDaspFine records[3];
    FastOri(0, 0, 0, 1).marshalFine(&records[0]);
    FastOri(1, 0, 0, 0).marshalFine(&records[1]);
    FastOri(0, 0.6f, 0, 0.8f).marshalFine(&records[2]);
    u8 bytes[18];
    EXPECT_EQ(OriDaspFineMarshal(records, 3u, static_cast<void*>(bytes), 18u), 18u);
    // Three records of 6 bytes need 18. With 17 the result is 0, not the two records that would
    // fit.
    EXPECT_EQ(OriDaspFineMarshal(records, 3u, static_cast<void*>(bytes), 17u), 0u);
    OriDaspFine back[4] = {};
    unsigned used = 0;
    ASSERT_EQ(OriDaspFineDemarshal(static_cast<const void*>(bytes), 18u, back, 6u, 3u, &used), Ok);
    EXPECT_EQ(used, 18u);
    EXPECT_EQ(std::memcmp(back, records, sizeof records), 0);
    TestLogCapture capture;
    // The fourth record would begin at 3 * 6 = 18, just past the last input byte, hence 18 >= 18
    // in the log. The output array has four elements, so the input is the only limit.
    EXPECT_EQ(OriDaspFineDemarshal(static_cast<const void*>(bytes), 18u, back, 6u, 4u, &used), Error);
    EXPECT_TRUE(capture.has(u"daspc: 18 >= 18\n", 4));
}

TEST(OriDaspRecords, TextFormPrintsAndParsesBack)
{
    OriDaspCoarse r;
    FastOri(0, 0, 0, 1).marshalCoarse(&r);
    char text[128];
    const int n = OriDaspCoarsePrettyPrintToBuffer(text, sizeof text, &r);
    EXPECT_EQ(std::string(text),
              "OriDaspCoarse={rejectedAxis=2 w=1.0000000000000000e+00 xy=9.7751710563898087e-04 "
              "yz=9.7751710563898087e-04}\n");
    // The returned length leaves out the terminating zero but counts the closing newline.
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    OriDaspCoarse back{};
    EXPECT_EQ(OriDaspCoarsePrettyParse(text, static_cast<u32>(n), &back), static_cast<u32>(n));  // the closing blank included
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    // Fields are matched by name, so their order is free and an unknown one is skipped. Values are
    // not rounded to the wire grid: 0.75 would be step 895.125 of 1023, yet it is read back
    // exactly.
    const char* reordered = "OriDaspCoarse={yz=0.5 other=7 rejectedAxis=1 xy=-0.25 w=0.75}";
    ASSERT_NE(OriDaspCoarsePrettyParse(reordered, static_cast<u32>(std::strlen(reordered)), &back), 0u);
    EXPECT_EQ(back.rejectedAxis, 1u);
    EXPECT_EQ(back.w, 0.75f);
    EXPECT_EQ(back.xy, -0.25f);
    EXPECT_EQ(back.yz, 0.5f);
}

// Bytes of a buffer.
std::vector<u8> bytesOf(const PoTbuf* t)
{
    // Gathers the content of all blocks into one run of bytes, so tests can compare it whatever
    // the block layout. The buffer stays with the caller.
    std::vector<u8> v(t->length());
    t->copyData(0, v.data(), t->length());
    return v;
}

// Keeps the buffers it takes, or refuses them.
class KeepingSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        // Counted before the refusal, so offers tells a refused buffer from one that was never
        // offered.
        ++offers;
        if (refuse)
            return false;
        // Returning true takes over the buffer, which the destructor then deletes. After false it
        // still belongs to the caller.
        kept.push_back(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"KeepingSink"); }
    ~KeepingSink()
    {
        for (PoTbuf* t : kept)
            t->deleteMe(TBUF_HERE);
    }

    bool refuse = false;
    int offers = 0;
    std::vector<PoTbuf*> kept;
};

template <class R>
class RecordingRecordSink final : public PiDaspRecordSink<R>
{
public:
    Result doDaspRecord(const R* record) override
    {
        // Stores a copy, so the record can be compared after the call. It is kept even when the
        // answer is an error, which shows whether the sink was reached.
        records.push_back(*record);
        return answer;
    }
    Result answer = Ok;
    std::vector<R> records;
};

TEST(OriDaspRecords, MarshalToSinkOffersOneBlockBufferAndDeletesRefused)
{
    // Counts are taken before any buffer is made and compared after the inner scope, where the
    // sink's destructor has released what it kept. A refused buffer left undeleted would raise
    // them.
    const int blocksBefore = DefaultPiTbufBlockMan()->blocksInUse();
    const unsigned tbufsBefore = DefaultTbufMan()->tbufsInUse();
    OriDaspCoarse r;
    FastOri(0, 0, 0, 1).marshalCoarse(&r);
    {
        KeepingSink sink;
        OriDaspCoarseMarshalToSink(r, &sink);
        ASSERT_EQ(sink.kept.size(), 1u);
        PoTbuf* t = sink.kept[0];
        EXPECT_EQ(t->blocks(), 1);
        // The block has room for at least 256 bytes although the record fills only 4.
        EXPECT_GE(t->head()->maxLength(), 256u);
        EXPECT_EQ(bytesOf(t), (std::vector<u8>{0xBF, 0xF8, 0x02, 0x00}));

        sink.refuse = true;
        OriDaspCoarseMarshalToSink(r, &sink);
        // A null sink is accepted and gets no offer: the count stays at 2, one buffer taken and
        // one refused.
        OriDaspCoarseMarshalToSink(r, nullptr);
        EXPECT_EQ(sink.offers, 2);
        EXPECT_EQ(sink.kept.size(), 1u);
    }
    EXPECT_EQ(DefaultPiTbufBlockMan()->blocksInUse(), blocksBefore);
    EXPECT_EQ(DefaultTbufMan()->tbufsInUse(), tbufsBefore);
}

TEST(OriDaspRecords, DemarshalToSinkPassesTheRecordOrTheError)
{
    OriDaspFine f;
    DoubleOri(-0.6, 0.48, 0.36, 0.52).marshalFine(&f);
    PoTbuf* t = OriDaspFineMarshal(f);
    ASSERT_NE(t, nullptr);
    // Two bytes in front of the record.
    PoTbuf* shifted = NewTbuf();
    PiTbufBlock* lead = NewTbufBlock(2, TBUF_HERE);
    // Read as a record, 0x55 begins with the bits 01, so ignoring the offset would decode axis 1
    // from this filler.
    lead->rwData()[0] = lead->rwData()[1] = 0x55;
    shifted->addTail(lead);
    // The record's bytes join the new buffer as a block. From here on only shifted is deleted, not
    // t.
    shifted->addTail(TbufToTbufBlock(t, TBUF_HERE));

    RecordingRecordSink<OriDaspFine> sink;
    EXPECT_EQ(OriDaspFineDemarshalToSink(shifted, 2, 6, &sink), Ok);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(std::memcmp(&sink.records[0], &f, sizeof f), 0);
    // The record decodes well and reaches the sink, so the list grows to 2 while the call returns
    // the sink's own error.
    sink.answer = Error;
    EXPECT_EQ(OriDaspFineDemarshalToSink(shifted, 2, 6, &sink), Error);  // the sink's answer
    EXPECT_EQ(sink.records.size(), 2u);

    TestLogCapture capture;
    sink.answer = Ok;
    // The buffer holds 2 + 6 = 8 bytes, and 3 + 6 = 9 goes past it. The sink is not called, so the
    // list stays at 2.
    EXPECT_EQ(OriDaspFineDemarshalToSink(shifted, 3, 6, &sink), Error);  // only 5 bytes there
    EXPECT_EQ(sink.records.size(), 2u);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].facility, u"Math");
    // Only the fixed middle of the message is checked, because the addresses around it differ
    // between runs.
    EXPECT_NE(capture.lines[0].message.find(u" + 6 > 0x"), std::u16string::npos);
    shifted->deleteMe(TBUF_HERE);
}

// A buffer of one block per byte string.
PoTbuf* bufferOf(std::initializer_list<std::vector<u8>> blocks)
{
    PoTbuf* t = NewTbuf();
    for (const std::vector<u8>& bytes : blocks) {
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(bytes.size()), TBUF_HERE);
        std::memcpy(b->rwData(), bytes.data(), bytes.size());
        // The block then goes with the buffer: tests delete the buffer alone.
        t->addTail(b);
    }
    return t;
}

TEST(OriDaspRecords, BufferAndChainForms)
{
    OriAnimationDasp a;
    DoubleOri(-0.6, 0.48, 0.36, 0.52).marshalAnimationDasp(&a);
    std::vector<u8> bytes(9);
    ASSERT_EQ(pack(a, bytes.data(), 9), 9u);
    // The cut after 4 bytes falls inside a field. Axis and w take 26 bits, so the first block ends
    // with 6 bits of xy and the other 17 follow in the second.
    const std::vector<u8> head(bytes.begin(), bytes.begin() + 4), tail(bytes.begin() + 4, bytes.end());
    OriAnimationDasp wire{};  // the record as the wire quantised it
    unsigned used = 0;
    ASSERT_EQ(unpack(bytes.data(), 9, &wire, &used), Ok);

    // Split over two blocks of one buffer, and over two buffers of a chain.
    PoTbuf* split = bufferOf({head, tail});
    // The chain takes both buffers along, and deleting the chain is their only cleanup.
    PoTbufChain* chain = MakeTbufChain(bufferOf({head}));
    chain->append(bufferOf({tail}));
    OriAnimationDasp back{};
    used = 0;
    ASSERT_EQ(OriAnimationDaspDemarshal(split, 0, 9, &back, &used), Ok);
    EXPECT_EQ(used, 9u);
    EXPECT_EQ(std::memcmp(&back, &wire, sizeof wire), 0);
    back = {};
    ASSERT_EQ(OriAnimationDaspDemarshal(chain, 0, 9, &back, &used), Ok);
    EXPECT_EQ(std::memcmp(&back, &wire, sizeof wire), 0);
    chain->deleteMe(TBUF_HERE);

    // Text of the record read from a whole buffer and from an offset of one.
    char expected[160], whole[160], atOffset[160];
    const int n = OriAnimationDaspPrettyPrintToBuffer(expected, sizeof expected, &wire);
    EXPECT_EQ(OriAnimationDaspPrettyPrintTbuf(whole, sizeof whole, split), n);
    EXPECT_STREQ(whole, expected);
    // Three filler bytes precede the record. The consumed count of 9 covers the record alone, not
    // the bytes skipped to reach it.
    PoTbuf* padded = bufferOf({{0x55, 0x55, 0x55}, bytes});
    unsigned consumed = 0;
    EXPECT_EQ(OriAnimationDaspPrettyPrintTbuf(atOffset, sizeof atOffset, padded, 3, &consumed), n);
    EXPECT_EQ(consumed, 9u);
    EXPECT_STREQ(atOffset, expected);
    padded->deleteMe(TBUF_HERE);
    split->deleteMe(TBUF_HERE);
}

TEST(OriDaspRecords, DaspPrettyParseMakesTheMarshalledBuffer)
{
    OriDaspCoarse r;
    FastOri(0, 0, 0, 1).marshalCoarse(&r);
    char text[128];
    const int n = OriDaspCoarsePrettyPrintToBuffer(text, sizeof text, &r);
    PoTbuf* out = nullptr;
    // Returns the number of characters read and hands over a new buffer of wire bytes, which the
    // caller deletes.
    EXPECT_EQ(OriDaspCoarse::daspPrettyParse(&out, text, static_cast<unsigned>(n)), static_cast<unsigned>(n));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bytesOf(out), (std::vector<u8>{0xBF, 0xF8, 0x02, 0x00}));
    out->deleteMe(TBUF_HERE);

    // Failure: logged with the text (only within its length), *out untouched.
    const char bad[] = "OriDaspFine={w=1}XXXX";
    // A marker that points at no buffer. It is only compared, never followed, to show that a
    // failed parse leaves the output pointer alone.
    PoTbuf* untouched = reinterpret_cast<PoTbuf*>(&r);
    TestLogCapture capture;
    // The text names another record, so parsing fails. Length 17 ends at the closing brace, and
    // the X characters after it must not appear in the log.
    EXPECT_EQ(OriDaspCoarse::daspPrettyParse(&untouched, bad, 17), 0u);
    EXPECT_EQ(untouched, reinterpret_cast<PoTbuf*>(&r));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].facility, u"Math");
    EXPECT_EQ(capture.lines[0].priority, 4);
    EXPECT_EQ(capture.lines[0].message, u"OriDaspCoarse::daspPrettyParse: cannot parse my state: OriDaspFine={w=1}\n");

    // The other two records.
    const char fine[] = "OriDaspFine={rejectedAxis=1 w=-1 xy=1 yz=-1}";
    // One is subtracted because sizeof counts the terminating zero, which is not part of the text.
    ASSERT_EQ(OriDaspFine::daspPrettyParse(&out, fine, sizeof fine - 1), sizeof fine - 1);
    // Bits 01 for axis 1, sixteen zeros for w = -1, fifteen ones for xy = 1, fifteen zeros for yz
    // = -1. The end values of the range map to all zeros and all ones.
    EXPECT_EQ(bytesOf(out), (std::vector<u8>{0x40, 0x00, 0x3F, 0xFF, 0x80, 0x00}));
    out->deleteMe(TBUF_HERE);
    const char anim[] = "OriAnimationDasp={rejectedAxis=2 w=1 xy=-1 yz=1}";
    ASSERT_EQ(OriAnimationDasp::daspPrettyParse(&out, anim, sizeof anim - 1), sizeof anim - 1);
    // Bits 10, then 24 ones, 23 zeros and 23 ones. No field ends on a byte boundary until the
    // last, so 0xC0 holds the end of w and the start of xy.
    EXPECT_EQ(bytesOf(out), (std::vector<u8>{0xBF, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x7F, 0xFF, 0xFF}));
    out->deleteMe(TBUF_HERE);
}

}  // namespace

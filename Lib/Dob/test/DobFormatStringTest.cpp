// The bit stream, the field codecs and the format-string walker.
#include "Dob/DobFunctions.h"
#include "Dob/MarshalCodecs.h"
#include "Math/Triple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The origin walk passes for each format. Positions are coded relative to an origin, so the test
// of P and Q calls the marshaller itself with another one.
const Triple Zero(0, 0, 0);

// Records the visitor calls in order, so a test can compare a whole walk. firstParams grows only
// for fields that have parameters, so its indexes do not line up with names: three B, an s and an
// f give five names but two first parameters.
struct Seen final : PixDobFormatStringVisitor
{
    void begin(const WChar*) override { ++begins; }
    void field(const WChar*, WChar kind, int numParams, const double* params, const WChar* name) override
    {
        kinds += kind;
        names.push_back(name);
        counts.push_back(numParams);
        if (numParams > 0)
            firstParams.push_back(params[0]);
    }
    void end(const WChar*, int r) override { results.push_back(r); }
    int begins = 0;
    std::u16string kinds;
    std::vector<std::u16string> names;
    std::vector<int> counts;
    std::vector<double> firstParams;
    std::vector<int> results;
};

// bytes counts the encoded stream and size the record in memory: three u32 fields sent in 16, 8
// and 1 bits give bytes 4 and size 16. walk initialises the members by position, so their order
// matters.
struct Walk
{
    int result;
    u32 bytes;
    u32 size;
    std::vector<u8> out;
};

// Runs one operation and trims out to the bytes the marshaller reports. The buffer starts zeroed,
// so tests that demarshal call DobFormatStringMarshal directly with their own input. Capacity 0
// passes a null buffer. Sanitize works on the record in place, so its callers look at the record
// afterwards, not at out.
Walk walk(const WChar* format, void* record, int op, u32 capacity = 64, PixDobFormatStringVisitor* visitor = nullptr)
{
    Walk w{0, 0, 0, std::vector<u8>(capacity, 0)};
    w.result = DobFormatStringMarshal(capacity ? w.out.data() : nullptr, capacity, &w.bytes, record, &w.size, Zero,
                                      format, visitor, op);
    w.out.resize(w.bytes);
    return w;
}

// 21 is 10101 and 51 is 110011. The second field starts at bit 5, so the stream holds 21 + (51 <<
// 5) = 1653 = 0x675, which is 0x75 and then 0x06.
TEST(MarshalBitStream, FieldsCrossByteBoundariesLeastSignificantFirst)
{
    u8 buf[2] = {};
    MarshalBitStream s{buf, buf, 0, 2};
    EXPECT_EQ(MarshalWriteBits(&s, 21, 5), 0);
    EXPECT_EQ(MarshalWriteBits(&s, 51, 6), 0);
    EXPECT_EQ(buf[0], 0x75);
    EXPECT_EQ(buf[1], 0x06);
    EXPECT_EQ(s.bitsUsed(), 11u);
    EXPECT_EQ(s.bytesUsed(), 2u);
    // Eleven of the 16 bits are used, so five are left and a six-bit field has to be refused.
    EXPECT_EQ(MarshalWriteBits(&s, 0x3F, 6), MarshalEndOfBuffer);
    MarshalBitStream r{buf, buf, 0, 2};
    u32 a = 0, b = 0;
    EXPECT_EQ(MarshalReadBits(&r, 5, &a), 0);
    EXPECT_EQ(MarshalReadBits(&r, 6, &b), 0);
    EXPECT_EQ(a, 21u);
    EXPECT_EQ(b, 51u);
    // Each pair is a largest value and the bits needed to hold it: 3 still fits in 2 bits, 4 needs
    // 3, and 0 needs none.
    const u32 widths[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {1024, 11}, {2047, 11}, {0xFFFFFFFFu, 32}};
    for (const auto& w : widths)
        EXPECT_EQ(MarshalWidth(w[0]), w[1]) << w[0];
}

TEST(MarshalBitStream, ReadsWideFieldsAtEveryOffsetToTheEnd)
{
    // Expected values: the twelve bytes as one little-endian number, sliced (worked in Python).
    u8 buf[12] = {0xF0, 0x0F, 0xA5, 0x5A, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF1};
    MarshalBitStream r{buf, buf, 0, 12};
    // Each row is a width, the expected value and the bits used afterwards. The 32 bits read from
    // bit 4 end at bit 36, so they touch five bytes and do not fit in one 32-bit load. The widths
    // add up to 96, the whole buffer, so the single bit asked for after the loop must fail.
    const u32 reads[][3] = {{4, 0x0u, 4},           {32, 0x25AA50FFu, 36}, {7, 0x41u, 43},
                            {32, 0x934F0AC6u, 75}, {13, 0x1BD7u, 88},     {8, 0xF1u, 96}};
    for (const auto& read : reads) {
        u32 v = 0xDEADBEEFu;
        EXPECT_EQ(MarshalReadBits(&r, read[0], &v), 0) << read[0];
        EXPECT_EQ(v, read[1]) << read[0];
        EXPECT_EQ(r.bitsUsed(), read[2]);
    }
    u32 v = 0;
    EXPECT_EQ(MarshalReadBits(&r, 1, &v), MarshalEndOfBuffer);
    // Every width at every bit offset reads back what the writer wrote.
    for (u32 width = 1; width <= 32; ++width) {
        for (u32 offset = 0; offset < 8; ++offset) {
            u8 bytes[16] = {};
            // The constant has its top bit set, so the shifted value needs exactly width bits:
            // width 4 gives 9, binary 1001. Widths start at 1 because a shift by 32 would be
            // undefined.
            const u32 value = 0x9E3779B9u >> (32 - width);
            MarshalBitStream w{bytes, bytes, 0, 16};
            // 0x55 needs seven bits, so at smaller offsets the writer must drop the upper ones. At
            // offset 3 only 101 may go in; bits left over would spoil the low bits of the value
            // written next.
            ASSERT_EQ(MarshalWriteBits(&w, 0x55, offset), 0);
            ASSERT_EQ(MarshalWriteBits(&w, value, width), 0);
            MarshalBitStream back{bytes, bytes, 0, 16};
            u32 skipped = 0, got = 0;
            ASSERT_EQ(MarshalReadBits(&back, offset, &skipped), 0);
            ASSERT_EQ(MarshalReadBits(&back, width, &got), 0);
            EXPECT_EQ(got, value) << width << " at " << offset;
            EXPECT_EQ(back.bitsUsed(), offset + width);
        }
    }
}

TEST(MarshalBitStream, AlignRoundsTheOffsetFromTheBaseUp)
{
    alignas(16) u8 record[64] = {};
    u8* base = record + 3;  // offsets count from the base, not from the address
    // Each row is an offset, an alignment and the expected offset. Alignments 3 and 5 are not
    // powers of two, so a bit mask would not do for the rounding: 7 by 5 must give 10.
    const u32 cases[][3] = {{0, 8, 0},  {1, 8, 8}, {8, 8, 8},  {9, 8, 16}, {5, 4, 8}, {4, 4, 4},
                            {3, 2, 4},  {7, 1, 7}, {13, 16, 16}, {4, 3, 6}, {6, 3, 6}, {7, 5, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(MarshalAlign(base, base + c[0], c[1]) - base, static_cast<ptrdiff_t>(c[2])) << c[0] << " by " << c[1];
}

TEST(DobFormatString, WorkedExamples)
{
    struct
    {
        u32 score, hitPoints, inGoalZone;
    } game{1000, 200, 1};
    Walk w = walk(u"%{score}0,65535u%{hitPoints}0,255u%{inGoalZone}0,1u", &game, MarshalOperationMarshal);
    EXPECT_EQ(w.result, 0);
    // Three u32 take 12 bytes, and the record size is rounded up to a multiple of 8.
    EXPECT_EQ(w.size, 16u);
    // 16, 8 and 1 bits from the lowest bit up: 1000 = 0x03E8, 200 = 0xC8, 1.
    EXPECT_EQ(w.out, (std::vector<u8>{0xE8, 0x03, 0xC8, 0x01}));
    decltype(game) back{};
    std::vector<u8> in = w.out;
    u32 used = 0, size = 0;
    EXPECT_EQ(DobFormatStringMarshal(in.data(), 4, &used, &back, &size, Zero,
                                     u"%{score}0,65535u%{hitPoints}0,255u%{inGoalZone}0,1u", nullptr,
                                     MarshalOperationDemarshal),
              0);
    EXPECT_EQ(back.hitPoints, 200u);
    EXPECT_EQ(back.inGoalZone, 1u);

    // The range of 16000000 at 64 steps per unit has 1024000000 steps, just below 2^30 =
    // 1073741824, hence 30 bits. The code is 0x1E848060, sent lowest byte first.
    double x = 1.5;  // (1.5 + 8000000) x 64 + 0.5: code 512000096 in 30 bits
    w = walk(u"%{x}-8000000,8000000,.015625f", &x, MarshalOperationMarshal);
    EXPECT_EQ(w.out, (std::vector<u8>{0x60, 0x80, 0x84, 0x1E}));
    EXPECT_EQ(w.size, 8u);
}

TEST(DobFormatString, LayoutAndVisitor)
{
    Walk w = walk(u"", nullptr, MarshalOperationSize, 0);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(w.bytes, 0u);
    EXPECT_EQ(w.size, 0u);
    u8 flags[2] = {1, 1};
    w = walk(u"%B %B", flags, MarshalOperationMarshal);
    EXPECT_EQ(w.out, (std::vector<u8>{0x03}));
    EXPECT_EQ(w.size, 8u);

    Seen seen;
    // White space between fields is skipped. A count in brackets repeats the field and adds the
    // index to its name, giving pos0 to pos2. A count of 0 yields no field, so gone never reaches
    // the visitor and takes no room in the record.
    w = walk(u"%{pos}[3]B %[0]{gone}0,5u\t%{s}8s %{t}0,1,0.5f", nullptr, MarshalOperationSize, 0, &seen);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(seen.kinds, u"BBBsf");
    EXPECT_EQ(seen.names, (std::vector<std::u16string>{u"pos0", u"pos1", u"pos2", u"s", u"t"}));
    EXPECT_EQ(seen.counts, (std::vector<int>{0, 0, 0, 1, 3}));
    EXPECT_EQ(seen.firstParams, (std::vector<double>{8, 0}));
    EXPECT_EQ(seen.begins, 1);
    EXPECT_EQ(seen.results, std::vector<int>{0});
    // B at 0..2, s at 4..19, f at 24: 32 bytes.
    EXPECT_EQ(w.size, 32u);
    // Every kind's record size and alignment: B 1, u 4, D 8, f 8, s 2m, L 4, N 32, O 20, P 32, Q 32.
    const struct
    {
        const WChar* format;
        // The leading B takes offset 0, so the size shows where the second field starts. 3s is
        // aligned to 2 and fills 2..7, giving 8; O starts at 4 and ends at 24. The total is
        // rounded up to a multiple of 8.
        u32 size;
    } layouts[] = {{u"%B%0,1u", 8}, {u"%B%D", 16}, {u"%B%0,1,1f", 16}, {u"%B%3s", 8}, {u"%B%L", 8},
                   {u"%B%N", 40},   {u"%B%O", 24}, {u"%B%P", 40},      {u"%B%Q", 40}, {u"%B%0,1u%0,1,1f", 16}};
    for (const auto& l : layouts)
        EXPECT_EQ(walk(l.format, nullptr, MarshalOperationSize, 0).size, l.size);
}

TEST(DobFormatString, FormatErrors)
{
    // Wrong parameter counts, unknown kinds, stray text, broken counts and names, and sizes that
    // are too large. The long name has 33 characters, one more than is accepted.
    const WChar* bad[] = {
        u"%0u",      u"%0,1f",   u"%1B",
        u"%b",       u"x%B",     u"%B%",
        u"%?B",      u"%,0,1u",  u"%1,2,3,4f",
        u"%[2B",     u"%{a-b}B", u"%{abcdefghijklmnopqrstuvwxyz0123456}B",
        u"%[9999]B", u"%70000s", u"%[600]B%[600]B",
    };
    // Size needs neither record nor buffer, so the error can only come from the format. The
    // visitor's end must still be called once, with the same result.
    for (const WChar* format : bad) {
        Seen seen;
        const Walk w = walk(format, nullptr, MarshalOperationSize, 0, &seen);
        EXPECT_EQ(w.result, 2) << std::string(format, format + std::char_traits<char16_t>::length(format));
        EXPECT_EQ(seen.results, std::vector<int>{2});
    }
    // A format that ends inside a name ends without that field.
    Seen seen;
    const Walk w = walk(u"%B%{abc", nullptr, MarshalOperationSize, 0, &seen);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(seen.kinds, u"B");
    // A name of exactly 32 characters is fine.
    EXPECT_EQ(walk(u"%{abcdefghijklmnopqrstuvwxyz012345}B", nullptr, MarshalOperationSize, 0).result, 0);
    // The fields before a fault are processed.
    u32 values[2] = {5, 6};
    // 5 goes into the low four bits and 6 into the high four, giving 0x65, before the walker meets
    // the unknown kind. Output can therefore be present although the call failed, and a caller has
    // to check the result.
    const Walk partial = walk(u"%0,15u%0,15u%x", values, MarshalOperationMarshal);
    EXPECT_EQ(partial.result, 2);
    EXPECT_EQ(partial.out, (std::vector<u8>{0x65}));
}

TEST(DobFormatString, BufferTooSmall)
{
    // The first two fields fill 4 bytes and the third needs 2 more, but only one is left. bytes
    // still reads 5, so only the result tells that the record was cut short.
    u32 values[3] = {1, 2, 3};
    const Walk w = walk(u"%0,65535u%0,65535u%0,65535u", values, MarshalOperationMarshal, 5);
    EXPECT_EQ(w.result, 3);
    EXPECT_EQ(w.bytes, 5u);
}

// sent and sanitized are separate because the two operations differ above the upper bound:
// marshalling is limited by the width of the field, sanitizing is not.
struct Codec
{
    const WChar* format;
    double in;
    double sent;  // what the receiver gets
    double sanitized;
};

TEST(DobFormatString, RangedFieldsAtTheirBounds)
{
    // The first format has 40 steps, so codes take 6 bits. 0.33 is 26.6 steps above -1, rounds to
    // code 27 and comes back as 0.35. 3 would be code 80, is held to 63, and comes back as -1 + 63
    // x 0.05 = 2.15. -2 is raised to the lower bound.
    const Codec doubles[] = {
        {u"%-1,1,0.05f", 0.33, 0.35, 0.35},
        {u"%-1,1,0.05f", -2, -1, -1},
        {u"%-1,1,0.05f", 3, 2.15, 3.0},
        {u"%-180,180,0.01f", 179.994, 179.99, 179.99},
    };
    for (const Codec& c : doubles) {
        double v = c.in, back = 0;
        const Walk w = walk(c.format, &v, MarshalOperationMarshal);
        u32 used = 0, size = 0;
        std::vector<u8> in = w.out;
        ASSERT_EQ(DobFormatStringMarshal(in.data(), static_cast<u32>(in.size()), &used, &back, &size, Zero, c.format,
                                         nullptr, MarshalOperationDemarshal),
                  0);
        EXPECT_NEAR(back, c.sent, 1e-9) << c.in;
        double s = c.in;
        walk(c.format, &s, MarshalOperationSanitize, 0);
        EXPECT_NEAR(s, c.sanitized, 1e-9) << c.in;
    }
    EXPECT_EQ(walk(u"%-1,1,0.05f", nullptr, MarshalOperationSize, 0).size, 8u);
    double v = 0.33;
    EXPECT_EQ(walk(u"%-1,1,0.05f", &v, MarshalOperationMarshal).out, std::vector<u8>{27});
    v = 0;
    EXPECT_EQ(walk(u"%-180,180,0.01f", &v, MarshalOperationMarshal).out.size(), 2u);    // 16 bits
    EXPECT_EQ(walk(u"%-1024,1024,0.01f", &v, MarshalOperationMarshal).out.size(), 3u);  // 18 bits

    struct
    {
        u32 in, received;
        size_t bytes;
    } const unsigneds[] = {{400, 400, 2}, {600, 511, 2}, {0, 0, 2}};
    // 300 needs 9 bits, so what limits a sent value is 511 and not 300: 400 passes unchanged,
    // while 600 arrives as 511.
    for (const auto& c : unsigneds) {
        u32 value = c.in, back = 0;
        const Walk w = walk(u"%0,300u", &value, MarshalOperationMarshal);
        EXPECT_EQ(w.out.size(), c.bytes);
        u32 used = 0, size = 0;
        std::vector<u8> in = w.out;
        DobFormatStringMarshal(in.data(), 2, &used, &back, &size, Zero, u"%0,300u", nullptr, MarshalOperationDemarshal);
        EXPECT_EQ(back, c.received);
    }
    // Equal bounds need zero bits, so the 77 is not sent and the receiver fills in the bound, 5,
    // without any input.
    u32 same = 77, back = 0;
    EXPECT_EQ(walk(u"%5,5u", &same, MarshalOperationMarshal).bytes, 0u);
    u32 used = 0, size = 0;
    EXPECT_EQ(
        DobFormatStringMarshal(nullptr, 0, &used, &back, &size, Zero, u"%5,5u", nullptr, MarshalOperationDemarshal), 0);
    EXPECT_EQ(back, 5u);
    u32 below = 2;
    walk(u"%5,9u", &below, MarshalOperationSanitize, 0);
    EXPECT_EQ(below, 5u);
}

TEST(DobFormatString, TextDurationAndVectors)
{
    WChar text[10] = u"abc";
    const Walk w = walk(u"%10s", text, MarshalOperationMarshal);
    // 4 bits of length 3, then 8 bits per character.
    EXPECT_EQ(w.out, (std::vector<u8>{0x13, 0x26, 0x36, 0x06}));
    WChar back[10];
    // Filled with nonzero bytes so that the comparison depends on the terminator the reader
    // writes.
    std::memset(back, 0xFF, sizeof back);
    std::vector<u8> in = w.out;
    u32 used = 0, size = 0;
    EXPECT_EQ(
        DobFormatStringMarshal(in.data(), 4, &used, back, &size, Zero, u"%10s", nullptr, MarshalOperationDemarshal), 0);
    EXPECT_EQ(std::u16string(back), u"abc");
    // Length 10 fits the 4-bit length field but would leave no room for the terminator in ten
    // characters, so it is a fault.
    u8 tooLong[] = {0x0A};
    EXPECT_EQ(DobFormatStringMarshal(tooLong, 1, &used, back, &size, Zero, u"%10s", nullptr, MarshalOperationDemarshal),
              2);

    u32 duration = 5000;
    EXPECT_EQ(walk(u"%L", &duration, MarshalOperationMarshal).out, (std::vector<u8>{0x08, 0x07}));  // 1800
    // The writer limits a duration to 1800, but the reader takes any 11-bit value, so up to 2047
    // can arrive.
    u8 top[] = {0xFF, 0x07};
    EXPECT_EQ(DobFormatStringMarshal(top, 2, &used, &duration, &size, Zero, u"%L", nullptr, MarshalOperationDemarshal),
              0);
    EXPECT_EQ(duration, 2047u);

    struct Normal
    {
        u8 present;
        double x, y, z;
    } normal{1, 0.6, 0.0, -0.8}, received{};
    const Walk n = walk(u"%N", &normal, MarshalOperationMarshal);
    EXPECT_EQ(n.bytes, 2u);  // 1 + 13 bits
    in = n.out;
    ASSERT_EQ(
        DobFormatStringMarshal(in.data(), 2, &used, &received, &size, Zero, u"%N", nullptr, MarshalOperationDemarshal),
        0);
    EXPECT_NEAR(received.x, 0.6, 1e-9);
    EXPECT_NEAR(received.y, 0.0, 1e-9);
    EXPECT_NEAR(received.z, -0.8, 1e-9);
    Normal absent{0, 1, 2, 3};
    const Walk a = walk(u"%N", &absent, MarshalOperationMarshal);
    EXPECT_EQ(a.out, std::vector<u8>{0});
    // Filled with nonzero values first, to show that the reader clears the vector when the present
    // bit is 0.
    received = {1, 5, 5, 5};
    in = a.out;
    DobFormatStringMarshal(in.data(), 1, &used, &received, &size, Zero, u"%N", nullptr, MarshalOperationDemarshal);
    EXPECT_EQ(received.present, 0);
    EXPECT_EQ(received.x + received.y + received.z, 0.0);
}

TEST(DobFormatString, PositionsRelativeToTheRoundedOrigin)
{
    struct Pos
    {
        u8 present;
        double x, y, z;
    } pos{1, 1000.3, -20.0, 5000.0}, back{};
    // Only offsets from the origin are sent, so both ends must pass the same one. x is rounded
    // from 1000.1 to 1000; the offset 0.3 is then sent as 0.25.
    const Triple origin(1000.1, 0.0, 4900.0);
    u8 buf[16] = {};
    u32 used = 0, size = 0;
    ASSERT_EQ(DobFormatStringMarshal(buf, 16, &used, &pos, &size, origin, u"%P", nullptr, MarshalOperationMarshal), 0);
    EXPECT_EQ(used, 4u);  // 1 + 3 x 10 bits
    ASSERT_EQ(DobFormatStringMarshal(buf, used, &used, &back, &size, origin, u"%P", nullptr, MarshalOperationDemarshal),
              0);
    EXPECT_EQ(back.x, 1000.25);  // origin 1000 (quarter grid) + 0.25
    EXPECT_EQ(back.y, -20.0);
    EXPECT_EQ(back.z, 4900.0 + 100.0);
    // The wider Q fields keep the 0.3 that P rounded to 0.25, at a cost of 55 bits instead of 31.
    ASSERT_EQ(DobFormatStringMarshal(buf, 16, &used, &pos, &size, origin, u"%Q", nullptr, MarshalOperationMarshal), 0);
    EXPECT_EQ(used, 7u);  // 1 + 3 x 18 bits
    ASSERT_EQ(DobFormatStringMarshal(buf, used, &used, &back, &size, origin, u"%Q", nullptr, MarshalOperationDemarshal),
              0);
    EXPECT_NEAR(back.x, 1000.3, 1e-6);
}

}  // namespace

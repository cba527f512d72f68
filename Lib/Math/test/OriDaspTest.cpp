/*
 * Checks how an orientation quaternion is packed by leaving out its largest vector component, in a
 * coarse, a fine and an animation form. An orientation is first marshalled to a record of floats,
 * and the record is then packed to bytes or printed as text; reading runs the same way back and
 * rebuilds the dropped component. Coarse and fine fields are put on their grid while the record is
 * made, so bytes reproduce them exactly, whereas animation fields lose precision only when packed.
 * Bounds errors are checked through the return value, the reported size and the captured log.
 */
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"
#include "MathRecords/OriDaspText.h"
#include "MathTestUtil.h"

#include <cmath>
#include <cstring>
#include <random>

TEST(OriDasp, IdentityPacksCoarse)
{
    const FastOri id = FastOri::identity();
    OriDaspCoarse r;
    id.marshalCoarse(&r);
    EXPECT_EQ(r.rejectedAxis, 2u);  // z wins the three-way tie at 0
    EXPECT_EQ(r.w, 1.0f);
    // Zero is not on the ten-bit grid, whose values are 2k/1023 - 1. It falls midway between k =
    // 511 and k = 512 and goes up, to 1/1023.
    EXPECT_EQ(r.xy, static_cast<float>(1.0 / 1023));
    EXPECT_EQ(r.yz, static_cast<float>(1.0 / 1023));
    u8 bytes[4];
    ASSERT_EQ(OriDaspCoarseMarshal(r, bytes, sizeof bytes), 4u);
    // Two bits of axis, then ten each for w, xy and yz, highest bit first: 10, 1111111111,
    // 1000000000, 1000000000. That is axis 2, code 1023 and code 512 twice.
    const u8 expected[4] = {0xBF, 0xF8, 0x02, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);

    // Rebuilt, the fix-up lifts z above the rebuilt y.
    FastOri o;
    o.demarshalCoarse(r);
    EXPECT_FLOAT_EQ(o.x, 1.0f / 1023);
    EXPECT_FLOAT_EQ(o.y, 1.0f / 1023);
    // w is 1 and x and y are above 0, so the squares already exceed 1 and leave nothing for z. It
    // is set just above y instead, so that packing again drops the same axis.
    EXPECT_FLOAT_EQ(o.z, 1.0f / 1023 + 0.000001f);
    EXPECT_GT(o.z, o.y);
    EXPECT_EQ(o.w, 1.0f);
    OriDaspCoarse again;
    o.marshalCoarse(&again);
    EXPECT_EQ(again.rejectedAxis, 2u);
}

TEST(OriDasp, SmallestThreeSignRule)
{
    // x has the largest magnitude and is negative. A quaternion and its negative are the same
    // rotation, so all signs are flipped to make the dropped component positive; the reader can
    // then take the positive root. With x gone, xy carries y and yz carries z.
    const DoubleOri o(-0.6, 0.48, 0.36, 0.52);
    OriAnimationDasp r;
    o.marshalAnimationDasp(&r);
    EXPECT_EQ(r.rejectedAxis, 0u);
    EXPECT_FLOAT_EQ(r.w, -0.52f);
    EXPECT_FLOAT_EQ(r.xy, -0.48f);
    EXPECT_FLOAT_EQ(r.yz, -0.36f);
}

// The axis with the largest magnitude is dropped, and on a tie the later axis wins: x and y equal
// gives y, x and z equal gives z. The last case shows that the sign does not count. w takes no
// part in the choice.
TEST(OriDasp, TieRuleTable)
{
    struct Case
    {
        float x, y, z;
        u32 axis;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 2}, {0.6f, 0.5f, 0.1f, 0}, {0.5f, 0.5f, 0.1f, 1}, {0.1f, 0.6f, 0.2f, 1},
        {0.1f, 0.2f, 0.6f, 2}, {0.6f, 0.1f, 0.6f, 2}, {-0.7f, 0.1f, 0.1f, 0},
    };
    for (const auto& c : cases) {
        OriAnimationDasp r;
        FastOri(c.x, c.y, c.z, 0.1f).marshalAnimationDasp(&r);
        EXPECT_EQ(r.rejectedAxis, c.axis) << c.x << " " << c.y << " " << c.z;
    }
}

// Fields made by the marshal operations survive packing and unpacking bit for bit.
TEST(OriDasp, MarshalledFieldsRoundTripExactly)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(9);
    std::normal_distribution<double> n;
    for (int i = 0; i < 5000; ++i) {
        DoubleOri o;
        {
        // Separate variables fix the order of the draws; as function arguments they could be
        // evaluated in any order and give other quaternions.
        const auto qx = n(rng), qy = n(rng), qz = n(rng), qw = n(rng);  // drawn in order
        o.setQuat(qx, qy, qz, qw);
    }
        OriDaspCoarse c, c2;
        OriDaspFine f, f2;
        o.marshalCoarse(&c);
        o.marshalFine(&f);
        // Nine bytes hold the largest of the three forms, so one buffer serves them all.
        u8 bytes[9];
        u32 used = 0;
        ASSERT_EQ(OriDaspCoarseMarshal(c, bytes, 9), 4u);
        ASSERT_EQ(OriDaspCoarseDemarshal(bytes, 4, &c2, &used), Ok);
        EXPECT_EQ(used, 4u);
        EXPECT_EQ(c2.rejectedAxis, c.rejectedAxis);
        // Exact comparison is right here: marshalCoarse already rounded the fields to values the
        // wire format can hold.
        EXPECT_EQ(c2.w, c.w);
        EXPECT_EQ(c2.xy, c.xy);
        EXPECT_EQ(c2.yz, c.yz);
        ASSERT_EQ(OriDaspFineMarshal(f, bytes, 9), 6u);
        ASSERT_EQ(OriDaspFineDemarshal(bytes, 6, &f2, &used), Ok);
        EXPECT_EQ(f2.w, f.w);
        EXPECT_EQ(f2.xy, f.xy);
        EXPECT_EQ(f2.yz, f.yz);
        // The rebuilt orientation is close and keeps the dropped axis. The rebuilt component is a
        // square root of what the other three leave, so a field error e can cost up to about
        // sqrt(6 e) where that component is small: 0.08 coarse, 0.015 fine, 2e-3 animation.
        DoubleOri rc, rf;
        rc.demarshalCoarse(c2);
        rf.demarshalFine(f2);
        EXPECT_LT(DoubleOri::compare(rc, o), 0.08);
        EXPECT_LT(DoubleOri::compare(rf, o), 0.015);
        OriDaspCoarse c3;
        rc.marshalCoarse(&c3);
        // The rebuilt orientation must choose the same axis again, or repeated packing could jump
        // between representations.
        EXPECT_EQ(c3.rejectedAxis, c.rejectedAxis);
        // Animation records quantise on the wire only.
        OriAnimationDasp a, a2;
        o.marshalAnimationDasp(&a);
        ASSERT_EQ(OriAnimationDaspMarshal(a, bytes, 9), 9u);
        ASSERT_EQ(OriAnimationDaspDemarshal(bytes, 9, &a2, &used), Ok);
        // w has 24 bits on the wire, a step of about 1.2e-7. Half a step plus float rounding stays
        // below this limit.
        EXPECT_NEAR(a2.w, a.w, 1.5e-7);
        DoubleOri ra;
        ra.demarshalAnimationDasp(a2);
        EXPECT_LT(DoubleOri::compare(ra, o), 2e-3);
    }
}

TEST(OriDasp, GridRounding)
{
    EXPECT_EQ(RoundOriDaspCoarseW(1.0), 1.0);
    EXPECT_EQ(RoundOriDaspCoarseW(-1.0), -1.0);
    EXPECT_DOUBLE_EQ(RoundOriDaspCoarseXyz(0.0), 1.0 / 1023);
    EXPECT_EQ(RoundOriDaspCoarseXyz(1.7), 1.0);  // limited to the grid
    // The step is 2/65535, so rounding to the nearest grid value is off by at most 1/65535. The
    // fine xyz grid has 32767 steps and a matching limit.
    EXPECT_NEAR(RoundOriDaspFineW(0.3), 0.3, 1.0 / 65535);
    EXPECT_NEAR(RoundOriDaspFineXyz(0.3), 0.3, 1.0 / 32767);
    const double g = RoundOriDaspFineXyz(-0.123);
    // A grid value must round to itself, otherwise a record would drift each time it is packed.
    EXPECT_EQ(RoundOriDaspFineXyz(g), g);
}

// Opposite extremes in neighbouring fields make the field borders visible in the bytes. The fine
// form is 2 + 16 + 15 + 15 = 48 bits, and the animation form 2 + 24 + 23 + 23 = 72 bits, both with
// the axis in the top two bits. So 0x40 starts the first with axis 1, and 0xBF the second with
// axis 2 followed by the ones of w.
TEST(OriDasp, BitLayouts)
{
    // rejectedAxis 1, w = -1 (0), xy = 1 (all ones), yz = -1 (0).
    const OriDaspFine f{1, -1.0f, 1.0f, -1.0f};
    u8 b[6];
    ASSERT_EQ(OriDaspFineMarshal(f, b, 6), 6u);
    const u8 ef[6] = {0x40, 0x00, 0x3F, 0xFF, 0x80, 0x00};
    EXPECT_EQ(std::memcmp(b, ef, 6), 0);
    const OriAnimationDasp a{2, 1.0f, -1.0f, 1.0f};
    u8 c[9];
    ASSERT_EQ(OriAnimationDaspMarshal(a, c, 9), 9u);
    const u8 ea[9] = {0xBF, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x7F, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(c, ea, 9), 0);
    OriAnimationDasp back;
    u32 used;
    ASSERT_EQ(OriAnimationDaspDemarshal(c, 9, &back, &used), Ok);
    EXPECT_EQ(back.rejectedAxis, 2u);
    EXPECT_EQ(back.w, 1.0f);
    EXPECT_EQ(back.xy, -1.0f);
}

TEST(OriDasp, ShortInputIsAnErrorAndLogged)
{
    const u8 bytes[3] = {0xBF, 0xF8, 0x02};
    OriDaspCoarse r;
    // An arbitrary start value, to show that the failing call still writes the size.
    u32 used = 77;
    TestLogCapture log;
    EXPECT_EQ(OriDaspCoarseDemarshal(bytes, 3, &r, &used), Error);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].facility, u"Math");
    EXPECT_EQ(log.lines[0].priority, 4);
    const std::string m = Narrow(log.lines[0].message);
    // The hexadecimal numbers in the message are not known in advance, so only the text around
    // them is matched.
    EXPECT_EQ(m.rfind("daspc: 0x", 0), 0u) << m;
    EXPECT_NE(m.find(" + 4 > 0x"), std::string::npos) << m;
    EXPECT_EQ(used, 4u);  // the record's size, set before the bounds check
    u8 small[3];
    // Writing into a buffer that is too short returns 0 bytes as its failure value.
    EXPECT_EQ(OriDaspCoarseMarshal(r, small, 3), 0u);
}

TEST(OriDasp, ArrayForms)
{
    FastOri oris[3];
    oris[0].setHpr(10, 20, 30);
    oris[1].setHpr(-40, 5, 0);
    oris[2].setIdentity();
    OriDaspCoarse recs[3], back[3];
    FastOri::marshalCoarseArray(recs, oris, 3);
    u8 bytes[12];
    // One byte short of three records: the array form reports 0 for the whole call, not the two
    // records that would fit.
    EXPECT_EQ(OriDaspCoarseMarshal(recs, 3, bytes, 11), 0u);
    ASSERT_EQ(OriDaspCoarseMarshal(recs, 3, bytes, 12), 12u);
    u32 used = 0;
    // Here 4 is the distance between records in bytes and 3 the number of records, which gives the
    // 12 bytes reported as used.
    ASSERT_EQ(OriDaspCoarseDemarshal(bytes, 12, back, 4, 3, &used), Ok);
    EXPECT_EQ(used, 12u);
    FastOri rebuilt[3];
    FastOri::demarshalCoarseArray(rebuilt, back, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].w, recs[i].w);
        EXPECT_LT(FastOri::compare(rebuilt[i], oris[i]), 0.01);
    }
    // Running off the end: the next record starts at or beyond the length.
    TestLogCapture log;
    OriDaspCoarse four[4];
    EXPECT_EQ(OriDaspCoarseDemarshal(bytes, 12, four, 4, 4, &used), Error);
    ASSERT_EQ(log.lines.size(), 1u);
    // A fourth record would start at 3 * 4 = 12, which is already the length, so this message
    // differs from that of a cut record.
    EXPECT_EQ(log.lines[0].message, u"daspc: 12 >= 12\n");
    // A short last record.
    log.lines.clear();
    // The third record starts at byte 8, inside the 10 bytes, but needs bytes up to 12.
    EXPECT_EQ(OriDaspCoarseDemarshal(bytes, 10, four, 4, 3, &used), Error);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(Narrow(log.lines[0].message).find(" + 4 > "), std::string::npos);

    DoubleOri d[2];
    d[0].setHpr(1, 2, 3);
    d[1].setHpr(4, 5, 6);
    OriDaspFine fine[2];
    OriAnimationDasp anim[2];
    DoubleOri::marshalFineArray(fine, d, 2);
    DoubleOri::marshalAnimationDaspArray(anim, d, 2);
    DoubleOri df[2], da[2];
    DoubleOri::demarshalFineArray(df, fine, 2);
    DoubleOri::demarshalAnimationDaspArray(da, anim, 2);
    EXPECT_LT(DoubleOri::compare(df[1], d[1]), 1e-3);
    // These records never pass through bytes. Fine fields were still rounded to their grid, while
    // animation fields lost only what a float loses, hence the much tighter limit.
    EXPECT_LT(DoubleOri::compare(da[1], d[1]), 1e-6);
}

TEST(OriDasp, TextFormRoundTrip)
{
    FastOri o;
    o.setHpr(33, -12, 87);
    OriDaspCoarse r;
    o.marshalCoarse(&r);
    char text[200];
    const u32 n = OriDaspCoarsePrettyPrintChars(text, sizeof text, r);
    // The returned count leaves out the terminating zero.
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_EQ(std::string(text).rfind("OriDaspCoarse={rejectedAxis=", 0), 0u) << text;
    EXPECT_EQ(text[n - 1], '\n');
    OriDaspCoarse parsed;
    EXPECT_EQ(OriDaspCoarsePrettyParse(text, n, &parsed), n);  // after the "}" and the blanks after it
    EXPECT_EQ(parsed.rejectedAxis, r.rejectedAxis);
    EXPECT_EQ(parsed.w, r.w);
    EXPECT_EQ(parsed.xy, r.xy);
    EXPECT_EQ(parsed.yz, r.yz);

    char small[20];
    // A buffer of 20 receives 19 characters and the terminating zero; the rest of the text is cut.
    EXPECT_EQ(OriDaspCoarsePrettyPrintChars(small, sizeof small, r), 19u);
    EXPECT_EQ(small[19], 0);

    OriDaspFine f{1, 0.5f, -0.25f, 0.125f};
    OriAnimationDasp a{0, -0.5f, 0.75f, 0.0625f};
    char ft[200], at[200];
    const u32 fn = OriDaspFinePrettyPrintChars(ft, sizeof ft, f);
    const u32 an = OriAnimationDaspPrettyPrintChars(at, sizeof at, a);
    // Seventeen significant digits are enough to read a float back unchanged, which the
    // comparisons after parsing rely on.
    EXPECT_STREQ(ft, "OriDaspFine={rejectedAxis=1 w=5.0000000000000000e-01 xy=-2.5000000000000000e-01 "
                     "yz=1.2500000000000000e-01}\n");
    OriDaspFine fp;
    OriAnimationDasp ap;
    EXPECT_GT(OriDaspFinePrettyParse(ft, fn, &fp), 0u);
    EXPECT_GT(OriAnimationDaspPrettyParse(at, an, &ap), 0u);
    EXPECT_EQ(fp.yz, 0.125f);
    EXPECT_EQ(ap.xy, 0.75f);
}

TEST(OriDasp, TextParseAnyOrderAndUnknownItems)
{
    struct Case
    {
        const char* text;
        // Number of characters after the record that the parser must leave alone, such as the four
        // of "tail".
        u32 unread;
        u32 axis;
        float w, xy, yz;
    } cases[] = {
        {"OriDaspCoarse={yz=0.5 w=-0.25 rejectedAxis=1 xy=0.125}", 0, 1, -0.25f, 0.125f, 0.5f},
        {"  OriDaspCoarse={ other=7 w=1 note=\"a b\" nested={x=1 y={2}} xy=-1 }tail", 4, 0, 1, -1, 0},
        {"OriDaspCoarse={rejectedAxis=0x2}", 0, 2, 0, 0, 0},
        {"OriDaspCoarse={}", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The nines show that fields missing from the text are set to 0 rather than left as they
        // were. In the second case unknown items, a quoted string with a blank and nested braces
        // are stepped over without disturbing w and xy.
        OriDaspCoarse r{9, 9, 9, 9};
        const u32 len = static_cast<u32>(std::strlen(c.text));
        EXPECT_EQ(OriDaspCoarsePrettyParse(c.text, len, &r), len - c.unread) << c.text;
        EXPECT_EQ(r.rejectedAxis, c.axis) << c.text;
        EXPECT_EQ(r.w, c.w) << c.text;
        EXPECT_EQ(r.xy, c.xy) << c.text;
        EXPECT_EQ(r.yz, c.yz) << c.text;
    }
    OriDaspCoarse r;
    // Another record's name is refused with 0 characters read, even though its body would parse.
    EXPECT_EQ(OriDaspCoarsePrettyParse("OriDaspFine={w=1}", 17, &r), 0u);
    EXPECT_EQ(OriDaspCoarsePrettyParse("OriDaspCoarse=", 14, &r), 0u);
    // No closing brace: the record's balanced text, which is not there either.
    EXPECT_EQ(OriDaspCoarsePrettyParse("OriDaspCoarse={w=1", 18, &r), 0u);
}

// The ball state records: exact bytes of inactive and active records in both forms, the
// quantiser's reading, clamping of out-of-range values, refusal of short buffers, and the text form.
#include "Roviv/RovivBallDasp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The buffer is cut to the count the marshal returns, so comparing vectors checks length and
// contents together. The 0xEE filler makes a counted but unwritten byte show up, and a refused
// marshal (0) gives an empty vector.
template <class R, class F>
std::vector<u8> Marshal(const R& r, F marshal)
{
    std::vector<u8> out(64, 0xEE);
    out.resize(marshal(r, out.data(), 64));
    return out;
}

std::vector<u8> Bytes(const RovivBallLocal& r) { return Marshal(r, [](const RovivBallLocal& x, void* b, unsigned n) { return RovivBallLocalMarshal(x, b, n); }); }
std::vector<u8> Bytes(const RovivBallRelative& r) { return Marshal(r, [](const RovivBallRelative& x, void* b, unsigned n) { return RovivBallRelativeMarshal(x, b, n); }); }

// Mode 1 selects the yes part, which holds position and velocity; with mode 0 neither is written.
RovivBallLocal ActiveLocal(double x, double y, double z, double vx, double vy, double vz)
{
    RovivBallLocal r{};
    r.mode = 1;
    r.yes.lpos.localX = x;
    r.yes.lpos.localY = y;
    r.yes.lpos.localZ = z;
    r.yes.lvel.localVelX = vx;
    r.yes.lvel.localVelY = vy;
    r.yes.lvel.localVelZ = vz;
    return r;
}

RovivBallRelative ActiveRelative(double x, double y, double z, double vx, double vy, double vz)
{
    RovivBallRelative r{};
    r.mode = 1;
    r.yes.dpos.deltaX = x;
    r.yes.dpos.deltaY = y;
    r.yes.dpos.deltaZ = z;
    r.yes.dvel.deltaVelX = vx;
    r.yes.dvel.deltaVelY = vy;
    r.yes.dvel.deltaVelZ = vz;
    return r;
}

// n x (max - min) / (2^bits - 1) + min: the reading of wire value n.
double Read(unsigned n, int bits, double lo, double hi) { return n * (hi - lo) / ((1u << bits) - 1) + lo; }

} // namespace

TEST(RovivBallDaspTest, InactiveRecordsAreOneZeroByte)
{
    RovivBallLocal l{};
    EXPECT_EQ(Bytes(l), std::vector<u8>{0x00});
    RovivBallRelative r{};
    EXPECT_EQ(Bytes(r), std::vector<u8>{0x00});
    RovivBallLocal back{};
    // A nonzero start value proves that the demarshal itself writes the mode.
    back.mode = 7;
    unsigned used = 0;
    const u8 zero = 0;
    ASSERT_EQ(RovivBallLocalDemarshal(&zero, 1, &back, &used), Ok);
    EXPECT_EQ(back.mode, 0u);
    EXPECT_EQ(used, 1u);
}

TEST(RovivBallDaspTest, ActiveLocalRecordBytes)
{
    // mode 1; x -1024 -> 0, y 1024 -> 2097151, z 0.5 -> round(1024.5 x 2097151 / 2048) = 1049087;
    // vx -1024 -> 0, vy 1024 -> 262143, vz -3.25 -> round(1020.75 x 262143 / 2048) = 130656;
    // 118 bits and two zero bits.
    const RovivBallLocal r = ActiveLocal(-1024, 1024, 0.5, -1024, 1024, -3.25);
    // Fields are packed most significant bit first without gaps: 1 mode bit, three positions of 21
    // bits, three velocities of 18. Mode and positions fill exactly 64 bits, so the velocities
    // start at the ninth byte. The leading 0x80 is the mode bit followed by zeros of x.
    const std::vector<u8> expected = {0x80, 0x00, 0x03, 0xFF, 0xFF, 0xF0, 0x01, 0xFF,
                                      0x00, 0x00, 0x3F, 0xFF, 0xF7, 0xF9, 0x80};
    EXPECT_EQ(Bytes(r), expected);
    RovivBallLocal back{};
    unsigned used = 0;
    ASSERT_EQ(RovivBallLocalDemarshal(expected.data(), 15, &back, &used), Ok);
    EXPECT_EQ(used, 15u);
    EXPECT_EQ(back.mode, 1u);
    // The ends of the range survive exactly: wire value 0 reads as the minimum and the all-ones
    // value as the maximum, so no tolerance is needed.
    EXPECT_EQ(back.yes.lpos.localX, -1024.0);
    EXPECT_EQ(back.yes.lpos.localY, 1024.0);
    EXPECT_NEAR(back.yes.lpos.localZ, Read(1049087, 21, -1024, 1024), 1e-12);
    EXPECT_NEAR(back.yes.lvel.localVelZ, Read(130656, 18, -1024, 1024), 1e-12);
    // The tolerance is one position step, about 0.00098. Here 0.5 scales to about 1049087.4998 and
    // rounds down, so it comes back as roughly 0.4995.
    EXPECT_NEAR(back.yes.lpos.localZ, 0.5, 2048.0 / 2097151);
}

// The layout is that of the local record, but the range is -102.4 to 102.4, which makes each wire
// step ten times finer. Mode and x together are 22 one bits, hence the leading FF FF FC.
TEST(RovivBallDaspTest, ActiveRelativeRecordBytes)
{
    // x 102.4 -> 2097151, y -102.4 -> 0, z 1.5 -> 1063935; vx -0.75 -> 130112, vy 100 -> 259071,
    // vz -102.4 -> 0.
    const RovivBallRelative r = ActiveRelative(102.4, -102.4, 1.5, -0.75, 100, -102.4);
    const std::vector<u8> expected = {0xFF, 0xFF, 0xFC, 0x00, 0x00, 0x10, 0x3B, 0xFF,
                                      0x7F, 0x10, 0x3F, 0x3F, 0xF0, 0x00, 0x00};
    EXPECT_EQ(Bytes(r), expected);
    RovivBallRelative back{};
    unsigned used = 0;
    ASSERT_EQ(RovivBallRelativeDemarshal(expected.data(), 15, &back, &used), Ok);
    EXPECT_NEAR(back.yes.dpos.deltaZ, Read(1063935, 21, -102.4, 102.4), 1e-12);
    EXPECT_NEAR(back.yes.dvel.deltaVelY, Read(259071, 18, -102.4, 102.4), 1e-12);
}

// Clamping is checked by comparing with a record already at the ends. Values just outside matter
// as much as huge ones: z 1024.5 would scale to about 2097663, which needs 22 bits and does not
// fit its 21-bit field.
TEST(RovivBallDaspTest, OutOfRangeValuesAreClampedToTheFieldEnds)
{
    const RovivBallLocal wide = ActiveLocal(5000, -5000, 1024.5, 1e9, -1e9, 0);
    const RovivBallLocal ends = ActiveLocal(1024, -1024, 1024, 1024, -1024, 0);
    EXPECT_EQ(Bytes(wide), Bytes(ends));
    const RovivBallRelative wideR = ActiveRelative(-500, 500, 0, 0, 103, -103);
    const RovivBallRelative endsR = ActiveRelative(-102.4, 102.4, 0, 0, 102.4, -102.4);
    EXPECT_EQ(Bytes(wideR), Bytes(endsR));
}

TEST(RovivBallDaspTest, ShortBuffersAreRefused)
{
    const std::vector<u8> active = Bytes(ActiveLocal(1, 2, 3, 4, 5, 6));
    ASSERT_EQ(active.size(), 15u);
    RovivBallLocal back{};
    unsigned used = 0;
    // 14 bytes hold 112 of the 118 bits, so the last velocity would be cut short. With length 0
    // even the mode bit is lacking.
    EXPECT_NE(RovivBallLocalDemarshal(active.data(), 14, &back, &used), Ok);
    EXPECT_NE(RovivBallLocalDemarshal(active.data(), 0, &back, &used), Ok);
    u8 small[14];
    // The marshal signals refusal by returning 0 rather than a partial length, whereas the
    // demarshal returns something other than Ok.
    EXPECT_EQ(RovivBallLocalMarshal(ActiveLocal(1, 2, 3, 4, 5, 6), small, sizeof small), 0u);
}

TEST(RovivBallDaspTest, TextFormRoundTrips)
{
    char text[1024];
    const RovivBallLocal r = ActiveLocal(-1024, 1024, 0.5, -1024, 1024, -3.25);
    ASSERT_GT(RovivBallLocalPrettyPrintToBuffer(text, sizeof text, &r), 0);
    const std::string s = text;
    // The exact text is pinned, including the space after "yes={" and the closing newline. Sixteen
    // decimals give 17 significant digits, enough to restore any finite double.
    EXPECT_EQ(s, "RovivBallLocal={mode=1 yes={ lpos={localX=-1.0240000000000000e+03 localY=1.0240000000000000e+03 "
                 "localZ=5.0000000000000000e-01} lvel={localVelX=-1.0240000000000000e+03 "
                 "localVelY=1.0240000000000000e+03 localVelZ=-3.2500000000000000e+00}}}\n");
    RovivBallLocal parsed{};
    EXPECT_GT(RovivBallLocalPrettyParse(text, static_cast<unsigned>(s.size()), &parsed), 0u);
    // Comparing the marshalled bytes checks all fields at once, but only to the resolution of the
    // wire form.
    EXPECT_EQ(Bytes(parsed), Bytes(r));

    // An inactive record prints its mode alone, without a yes part.
    RovivBallRelative inactive{};
    ASSERT_GT(RovivBallRelativePrettyPrintToBuffer(text, sizeof text, &inactive), 0);
    EXPECT_EQ(std::string(text), "RovivBallRelative={mode=0}\n");
    const RovivBallRelative rel = ActiveRelative(1, 2, 3, 4, 5, 6);
    ASSERT_GT(RovivBallRelativePrettyPrintToBuffer(text, sizeof text, &rel), 0);
    // Only the presence of each key is checked here, not order or number format; the values are
    // covered by the parse below.
    for (const char* key : {"RovivBallRelative={mode=1", "dpos={", "deltaX=", "deltaY=", "deltaZ=", "dvel={",
                            "deltaVelX=", "deltaVelY=", "deltaVelZ="})
        EXPECT_NE(std::string(text).find(key), std::string::npos) << key << " in " << text;
    RovivBallRelative parsedR{};
    EXPECT_GT(RovivBallRelativePrettyParse(text, static_cast<unsigned>(std::strlen(text)), &parsedR), 0u);
    EXPECT_EQ(Bytes(parsedR), Bytes(rel));
    // Text that is not the record is refused.
    RovivBallLocal bad{};
    // The length 11 counts the characters without the terminator, so the refusal is due to the
    // unknown name and not to a wrong length.
    EXPECT_EQ(RovivBallLocalPrettyParse("Nonsense={}", 11, &bad), 0u);
}

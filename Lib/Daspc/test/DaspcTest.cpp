#include "Daspc/Daspc.h"

#include "Math/Triple.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <vector>
#include <string>

namespace {

u32 len(const char* s)
{
    return static_cast<u32>(std::strlen(s));
}

TEST(DaspCode, DecodesOneToFourBytes)
{
    struct Case
    {
        std::vector<u8> bytes;
        Result result;
        u32 code;
        u32 size;
    };
    const Case cases[] = {
        {{0x05}, Ok, 0x05, 1},
        {{0x81, 0x05}, Ok, 0x8105, 2},
        {{0x81, 0x82, 0x83, 0x04}, Ok, 0x81828304, 4},
        {{0x81, 0x05, 0x99}, Ok, 0x8105, 2},
        {{0x81, 0x82, 0x83, 0x84, 0x05}, Error, 0, 0},
        {{0x81}, Error, 0, 0},
        {{}, Error, 0, 0},
    };
    for (const Case& c : cases) {
        u32 code = 0xDEAD, size = 0xBEEF;
        EXPECT_EQ(DaspCodeDemarshal(c.bytes.data(), static_cast<u32>(c.bytes.size()), &code, &size), c.result);
        if (c.result == Ok) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(size, c.size);
        } else {
            EXPECT_EQ(code, 0xDEADu);  // untouched
            EXPECT_EQ(size, 0xBEEFu);
        }
    }
}

TEST(DaspCode, ReadsNothingBeyondTheLength)
{
    const u8 bytes[] = {0x81, 0x05};
    u32 code = 0, size = 0;
    EXPECT_EQ(DaspCodeDemarshal(bytes, 1, &code, &size), Error);
}

TEST(DaspcParse, Null)
{
    struct Case
    {
        const char* text;
        const char* literal;
        u32 result;
    };
    const Case cases[] = {
        {"R={a=1}", "R={", 3},  {"  R={ \t\na=1", "R={", 8}, {"R=", "R={", 0},
        {"X={", "R={", 0},      {"}", "}", 1},              {"  }  x", "}", 5},
        {"abc", "", 0},         {" abc", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaspcParseNull(c.text, len(c.text), c.literal), c.result) << c.text;
}

TEST(DaspcParse, Integers)
{
    struct Case
    {
        const char* text;
        const char* literal;
        u32 result;
        u32 value;
    };
    const Case cases[] = {
        {"a= 0x1F rest", "a=", 7, 0x1F},
        {"a=0X1f", "a=", 6, 0x1F},
        {"a=017", "a=", 5, 15},
        {"a=42}", "a=", 4, 42},
        {"a=-1", "a=", 4, 0xFFFFFFFFu},
        {"b=1", "a=", 0, 0},
        {"a=x", "a=", 0, 0},
        {"  7 ", nullptr, 3, 7},
    };
    for (const Case& c : cases) {
        u32 v = 0;
        EXPECT_EQ(DaspcParseUint32(c.text, len(c.text), c.literal, &v), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    u64 big = 0;
    const char* t = "id=0x123456789abcdef0 ";
    EXPECT_EQ(DaspcParseUint64(t, len(t), "id=", &big), 21u);
    EXPECT_EQ(big, 0x123456789abcdef0ull);
    EXPECT_EQ(DaspcParseUint64(t, len(t), "ix=", &big), 0u);
}

TEST(DaspcParse, IntegerDigitsStayWithinTheLength)
{
    const char text[] = "a=12345";
    u32 v = 0;
    EXPECT_EQ(DaspcParseUint32(text, 4, "a=", &v), 4u);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(DaspcParseUint32(text, 2, "a=", &v), 0u);
}

TEST(DaspcParse, FloatingPoint)
{
    struct Case
    {
        const char* text;
        u32 result;
        double value;
    };
    const Case cases[] = {
        {"x=1.5 ", 5, 1.5},
        {"x= -2.5e-3}", 10, -2.5e-3},
        {"x=+3", 4, 3.0},
        {"x=1.0000000000000000e+00", 24, 1.0},
        {"x=.", 0, 0.0},
        {"y=1", 0, 0.0},
    };
    for (const Case& c : cases) {
        double d = 0;
        float f = 0;
        EXPECT_EQ(DaspcParseDouble(c.text, len(c.text), "x=", &d), c.result) << c.text;
        EXPECT_EQ(DaspcParseFloat(c.text, len(c.text), "x=", &f), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(d, c.value);
            EXPECT_EQ(f, static_cast<float>(c.value));
        }
    }
}

TEST(DaspcParse, AbsentLiteralStoresNothing)
{
    double d = 5;
    float f = 5;
    u32 u = 5;
    EXPECT_EQ(DaspcParseDouble("y=1", 3, "x=", &d), 0u);
    EXPECT_EQ(DaspcParseFloat("y=1", 3, "x=", &f), 0u);
    EXPECT_EQ(DaspcParseUint32("y=1", 3, "x=", &u), 0u);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(f, 5.0f);
    EXPECT_EQ(u, 5u);
}

TEST(DaspcParse, Triple)
{
    const char* t = "p= ( 1.5 , -2 , 3e2 ) q";
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(DaspcParseTriple(t, len(t), "p=", &x, &y, &z), 22u);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.0);
    EXPECT_EQ(z, 300.0);
    const char* tight = "p=(4,5,6)";
    EXPECT_EQ(DaspcParseTriple(tight, len(tight), "p=", &x, &y, &z), 9u);
    EXPECT_EQ(z, 6.0);
    Triple tr(9, 9, 9);
    EXPECT_EQ(DaspcParseTriple(tight, len(tight), "p=", &tr), 9u);
    EXPECT_EQ(tr.x(), 4.0);
    EXPECT_EQ(tr.z(), 6.0);
    const char* half = "p=(1,2";
    EXPECT_EQ(DaspcParseTriple(half, len(half), "p=", &tr), 0u);
    EXPECT_EQ(tr.x(), 1.0);
    EXPECT_EQ(tr.y(), 2.0);
    EXPECT_EQ(tr.z(), 6.0);
    const char* broken = "p=(7,8 9)";
    EXPECT_EQ(DaspcParseTriple(broken, len(broken), "p=", &x, &y, &z), 0u);
    EXPECT_EQ(x, 7.0);  // stored as read
    EXPECT_EQ(y, 8.0);
    EXPECT_EQ(z, 6.0);
}

TEST(DaspcParse, Unicode)
{
    StringId s;
    const char* t = "name= \"h\xC3\xA9llo\" x";
    EXPECT_EQ(DaspcParseUnicode(t, len(t), "name=", &s, 64), 14u);
    EXPECT_EQ(std::u16string(s.chars()), u"h\u00E9llo");
    const char* empty = "name=\"\"";
    EXPECT_EQ(DaspcParseUnicode(empty, len(empty), "name=", &s, 64), 7u);
    EXPECT_EQ(std::u16string(s.chars()), u"");
    // Capacity: at most maxChars - 1 characters.
    const char* four = "n=\"abcd\"";
    EXPECT_EQ(DaspcParseUnicode(four, len(four), "n=", &s, 4), 0u);
    EXPECT_EQ(DaspcParseUnicode(four, len(four), "n=", &s, 5), 8u);
    // Ends at a zero byte inside the length; fails when neither quote nor zero byte is there.
    const char zero[] = "n=\"ab\0cd\"";
    EXPECT_EQ(DaspcParseUnicode(zero, sizeof zero - 1, "n=", &s, 10), 5u);
    EXPECT_EQ(std::u16string(s.chars()), u"ab");
    EXPECT_EQ(DaspcParseUnicode(four, 6, "n=", &s, 10), 0u);
    const char* unquoted = "n=abc";
    EXPECT_EQ(DaspcParseUnicode(unquoted, len(unquoted), "n=", &s, 10), 0u);
    EXPECT_EQ(DaspcParseUnicode("n=", 2, "n=", &s, 10), 0u);
}

TEST(DaspcParse, InetAddr)
{
    struct Case
    {
        const char* text;
        u32 result;
        u8 bytes[4];
    };
    const Case cases[] = {
        {"ip=10.0.0.1 ", 11, {10, 0, 0, 1}},
        {"ip= 192.168.010.255", 19, {192, 168, 8, 255}},
        {"ip=256.1.1.1", 0, {}},
        {"ip=1.2.3", 0, {}},
        {"ip=1.2.3.x", 0, {}},
        {"ip=1..2.3", 0, {}},
    };
    for (const Case& c : cases) {
        u32 v = 0;
        EXPECT_EQ(DaspcParseInetAddr(c.text, len(c.text), "ip=", &v), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(std::memcmp(&v, c.bytes, 4), 0) << c.text;
        }
    }
    u32 v = 0;
    const char* partial = "ip=9.8.300.1";
    EXPECT_EQ(DaspcParseInetAddr(partial, len(partial), "ip=", &v), 0u);
    const u8* b = reinterpret_cast<const u8*>(&v);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[1], 8);
}

TEST(DaspcParse, Time)
{
    struct Case
    {
        const char* text;
        u32 result;
        double value;
    };
    const Case cases[] = {
        {"t=1970-01-02@00:00:00", 21, 86400.0},
        {"t=1970-01-01@00:00:00", 21, 0.0},
        {"t= 2000 - 03 - 01 @ 12 : 34 : 56 ", 32, 951914096.0},
        {"t=2038-01-19@03:14:08", 21, 2147483648.0},
        {"t=1969-12-31@23:59:59", 21, -1.0},
        {"t=1970-01-02", 0, 0},
        {"t=1970/01/02@00:00:00", 0, 0},
        {"u=1970-01-02@00:00:00", 0, 0},
    };
    for (const Case& c : cases) {
        double v = -7;
        EXPECT_EQ(DaspcParseTime(c.text, len(c.text), "t=", &v), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    EXPECT_EQ(DaspcParseTime("1970-01-02@00:00:00", 19, nullptr, &v), 0u);
}

TEST(DaspcParse, SkipUntil)
{
    const char* t = "abc}def}";
    EXPECT_EQ(DaspcParseSkipUntil(t, len(t), "}"), 4u);
    EXPECT_EQ(DaspcParseSkipUntil(t, len(t), "def}"), 8u);
    EXPECT_EQ(DaspcParseSkipUntil(t, len(t), "xyz"), 0u);
    EXPECT_EQ(DaspcParseSkipUntil(t, 3, "c}"), 0u);
}

TEST(DaspcSkip, Items)
{
    struct Case
    {
        const char* text;
        u32 result;
    };
    const Case cases[] = {
        {"name={a={b=1} c=\"x}y\"} rest", 22},
        {"a=1 b=2", 3},
        {"  a=1}", 5},
        {"s=\"x y\" b=2", 7},
        {"l=[1, 2] b=2", 8},
        {" }", 0},
        {"noequals", 8},
        {"a=", 2},
        {"r={a=1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaspcSkipItem(c.text, len(c.text)), c.result) << c.text;
}

TEST(DaspcSkip, Gobble)
{
    struct Case
    {
        const char* text;
        u32 result;
    };
    const Case cases[] = {
        {"{a=\"}\"}", 7},
        {"R={a={b=1}} tail", 11},
        {"x={a", 0},
        {"no braces", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaspcGobbleDasp(c.text, len(c.text)), c.result) << c.text;
}

TEST(DaspcPrint, RoomStopsAtZero)
{
    char data[16] = {};
    DaspcTextBuffer out{data, sizeof data, 0};
    u32 room = 3;
    EXPECT_EQ(DaspcPrint(&out, &room, u"%d", 12345), 5);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(out.used, 5u);
    EXPECT_EQ(std::string(data, 5), "12345");
    room = 10;
    EXPECT_EQ(DaspcPrint(&out, &room, u"x=%0.16le", 1.0), 24);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(out.used, 29u);  // counted beyond the buffer, stored only within it
}

TEST(DaspcPrint, Utf8AndLongPieces)
{
    std::string data(5000, '\0');
    DaspcTextBuffer out{data.data(), static_cast<u32>(data.size()), 0};
    u32 room = 100000;
    EXPECT_EQ(DaspcPrint(&out, &room, u"%'s", u"\u00E9\"\u20AC"), 3);
    EXPECT_EQ(data.substr(0, out.used), "\xC3\xA9'\xE2\x82\xAC");
    std::u16string longText(3000, u'a');
    out.used = 0;
    EXPECT_EQ(DaspcPrint(&out, &room, u"%s", longText.c_str()), 3000);
    EXPECT_EQ(out.used, 3000u);
}

TEST(DaspcPrint, Print2IntoBytes)
{
    char data[8] = {};
    char* cursor = data;
    u32 room = 6;
    EXPECT_EQ(DaspcPrint2(&cursor, &room, u"%d-", 42), 3);
    EXPECT_EQ(cursor, data + 3);
    EXPECT_EQ(room, 3u);
    // The wide piece is cut to room characters, its terminator included.
    EXPECT_EQ(DaspcPrint2(&cursor, &room, u"%s", u"abcdef"), 2);
    EXPECT_EQ(room, 1u);
    EXPECT_EQ(std::string(data, 5), "42-ab");
    // A character without an 8-bit form produces nothing.
    char more[4] = {};
    cursor = more;
    room = 4;
    EXPECT_EQ(DaspcPrint2(&cursor, &room, u"\u20AC"), 0);
    EXPECT_EQ(cursor, more);
    EXPECT_EQ(room, 4u);
}

TEST(DaspcClock, ReadsTheClockSet)
{
    static VirtualClock clock(1234.5);
    SetDaspcClock(&clock);
    EXPECT_EQ(DaspcTime(), 1234.5);
    clock.now = 99.0;
    EXPECT_EQ(DaspcTime(), 99.0);
}

TEST(DaspcClock, WithoutClockIsFatal)
{
    EXPECT_EXIT(
        {
            SetDaspcClock(nullptr);
            DaspcTime();
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(DaspQuantize, Examples)
{
    EXPECT_EQ(DaspQuantizeDouble(1.0, -100, 100, 24), 1.0000050663951043);
    EXPECT_EQ(DaspQuantizeDouble(150, -100, 100, 24), 100.0);
    EXPECT_EQ(DaspQuantizeDouble(-150, -100, 100, 24), -100.0);
    EXPECT_EQ(DaspQuantizeDouble(0.3, 0, 1, 8), 0.30196078431372547);
    // 32 bits over [0, 360]: the nearest of 2^32 steps.
    const double step = 360.0 / 4294967295.0;
    for (double v : {0.0, 1e-9, 90.0, 123.456789, 359.99999, 360.0}) {
        const double q = DaspQuantizeDouble(v, 0, 360, 32);
        EXPECT_LE(std::abs(q - v), step / 2 * 1.000001) << v;
        EXPECT_EQ(DaspQuantizeDouble(q, 0, 360, 32), q) << v;
    }
    EXPECT_EQ(DaspQuantizeDouble(std::nan(""), -1, 1, 10), -1.0);
}

TEST(DaspBits, PutAndGet)
{
    u8 buf[8];
    std::memset(buf, 0xFF, sizeof buf);
    DaspcPutBits(buf, 0, 2, 2);
    DaspcPutBits(buf, 2, 1023, 10);
    DaspcPutBits(buf, 12, 512, 10);
    DaspcPutBits(buf, 22, 512, 10);
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0xF8);
    EXPECT_EQ(buf[2], 0x02);
    EXPECT_EQ(buf[3], 0x00);
    EXPECT_EQ(DaspcGetBits(buf, 2, 10), 1023u);
    EXPECT_EQ(DaspcGetBits(buf, 22, 10), 512u);
    DaspcPutBits(buf, 3, 0xDEADBEEF, 32);
    EXPECT_EQ(DaspcGetBits(buf, 3, 32), 0xDEADBEEFu);
    EXPECT_EQ(DaspcGetBits(buf, 0, 3), 5u);  // earlier bits kept
}

TEST(DaspBits, WholeBytesFromAByteBoundaryAreStoredMostSignificantFirst)
{
    u8 buf[10];
    std::memset(buf, 0xAA, sizeof buf);
    DaspcPutBits(buf, 8, 0x123456, 24);
    DaspcPutBits(buf, 32, 0x1FF, 8);  // the field keeps its low 8 bits
    DaspcPutBits(buf, 40, 0xDEADBEEF, 32);
    const u8 expected[10] = {0xAA, 0x12, 0x34, 0x56, 0xFF, 0xDE, 0xAD, 0xBE, 0xEF, 0xAA};
    EXPECT_EQ(std::memcmp(buf, expected, sizeof buf), 0);
    EXPECT_EQ(DaspcGetBits(buf, 8, 24), 0x123456u);
}

}  // namespace

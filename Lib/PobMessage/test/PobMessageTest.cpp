// Owned-item change records: golden bytes, round trips, text limits and refusals.
#include "PobMessage/PobMessageFunctions.h"

#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;
using Msg = std::unique_ptr<PobMessage>;

Msg Decode(const Bytes& bytes)
{
    WireChain chain(bytes);
    return Msg(NewPobMessageFromTbufChain(chain));
}

Bytes Encode(const PobMessage& m)
{
    return TakeTbufBytes(MakeTbufForPobMessage(&m));
}

TEST(PobMessageTest, AddWithEmptyTextsIs93BytesAndReadsBackEqual)
{
    PobMessage m;
    EXPECT_EQ(m.type, PobMessageTypeNull);
    m.type = PobMessageTypeAdd;
    m.poid = 0x0102030405060708ull;
    m.piad = 0x1112131415161718ull;
    m.pobType = 0x21;
    m.details = 0x3132333435363738ull;
    m.owner = 0x4142434445464748ull;
    m.purchasePrice = 0x5152535455565758ull;
    m.returnPriceGridsId = 0x6162636465666768ull;
    m.productsPid = 0x7172737475767778ull;
    m.possessorId = 0x8182838485868788ull;
    m.flags = 0x9192939495969798ull;
    const Bytes bytes = Encode(m);
    // Every byte, field by field, all numbers big-endian; productsPid travels before returnPriceGridsId.
    const Bytes expected{
        0x00,                                            // type: add
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // poid
        0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  // piad
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21,  // pobType
        0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,  // details
        0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,  // owner
        0x00, 0x00, 0x00, 0x00,                          // url: 0 units
        0x00, 0x00, 0x00, 0x00,                          // purchaseTime: 0 units
        0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,  // purchasePrice
        0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78,  // productsPid
        0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,  // returnPriceGridsId
        0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,  // possessorId
        0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,  // flags
        0x00, 0x00, 0x00, 0x00,                          // purchaseAction: 0 units
    };
    ASSERT_EQ(expected.size(), 93u);
    EXPECT_EQ(bytes, expected);
    Msg back = Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back.get(), &m, sizeof m), 0);
    ExpectEveryCutRefused(bytes, [](PoTbufChain* c) { return Msg(NewPobMessageFromTbufChain(c)) != nullptr; });
}

TEST(PobMessageTest, TextsOfUpTo192UnitsTravel)
{
    PobMessage m;
    m.type = PobMessageTypeChange;
    const std::u16string url(192, u'\u20AC');
    url.copy(m.url, url.size());
    std::u16string(u"now").copy(m.purchaseTime, 3);
    std::u16string(u"wear").copy(m.purchaseAction, 4);
    const Bytes bytes = Encode(m);
    EXPECT_EQ(bytes.size(), 93u + 2 * (192 + 3 + 4));
    Msg back = Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::u16string(back->url), url);
    EXPECT_EQ(std::u16string(back->purchaseAction), u"wear");
    ExpectEveryCutRefused(bytes, [](PoTbufChain* c) { return Msg(NewPobMessageFromTbufChain(c)) != nullptr; });
}

TEST(PobMessageTest, TooLongTextsAreRefusedWithTheirLine)
{
    PobMessage m;
    m.type = PobMessageTypeAdd;
    Bytes bytes = Encode(m);
    bytes[41 + 3] = 193;  // the url's count
    bytes.resize(bytes.size() + 2 * 193, 0);
    TestLogCapture log(u"PobMessage");
    EXPECT_FALSE(Decode(bytes));
    EXPECT_TRUE(log.has(u"::NewPobMessageFromTbufChain - 193 is too long of a url (192 is max).", 4));
}

TEST(PobMessageTest, SmallTypes)
{
    EXPECT_EQ(Decode({5})->type, PobMessageTypeInvalidateCache);
    EXPECT_FALSE(Decode({3}));
    Msg resources = Decode({3, 0, 0, 0, 0, 0, 0, 0, 42});
    EXPECT_EQ(resources->poid, 42u);
    TestLogCapture log(u"PobMessage");
    EXPECT_FALSE(Decode({6}));
    EXPECT_TRUE(log.has(u"::NewPobMessageFromTbufChain - 6 is unknown type.", 4));
    EXPECT_FALSE(Decode({7}));
    EXPECT_FALSE(Decode({}));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(PobMessageTest, PrinterLines)
{
    TestLogCapture log(u"PobMessage");
    LogSetFacilityLevelSink(u"PobMessage", 4, LogSinkFile);
    PobMessage m;
    m.type = PobMessageTypeZamtabucksBalance;
    m.poid = ~0ull;
    m.details = 250;
    PrintPobMessage(u"p", &m);
    EXPECT_TRUE(log.has(u"p - update zamtabucks:  Poid: 18446744073709551615, new balance: 250.\n", 4));
}

}  // namespace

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
    m.poid = 1;
    m.piad = 2;
    m.pobType = 3;
    m.details = 4;
    m.owner = 5;
    m.purchasePrice = 6;
    m.returnPriceGridsId = 7;
    m.productsPid = 8;
    m.possessorId = 9;
    m.flags = 10;
    const Bytes bytes = Encode(m);
    ASSERT_EQ(bytes.size(), 93u);
    // productsPid travels before returnPriceGridsId.
    const Bytes expectedTail{0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 7,
                             0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.end() - 45, bytes.end()), expectedTail);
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

// Trade records, value names and the printers of a trade's property tree.
#include "TradeCommon/TradeCommonFunctions.h"

#include "FakeOidpropNode.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

using Node = FakeOidpropNode;

std::u16string Printed(PoPrintableTbufChain& out)
{
    std::vector<u8> bytes = TakeChainBytes(out.getTbufChain());
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

TEST(TradeMessageTest, GoldenBytesAndRoundTrip)
{
    std::unique_ptr<TradeMessage> add(NewTradeMessageAddItem(10, 20, 30));
    EXPECT_EQ(add->tradeMessageType, TradeMessageTypeAddItem);
    EXPECT_EQ(add->tradeAvatarState, TradeAvatarStateTrading);
    EXPECT_EQ(add->recipientOid, 10u);
    add->tradeAvatarState = static_cast<TradeAvatarState>(0x102);  // only the low byte travels
    const Bytes bytes = TakeTbufBytes(MakeTbufForTradeMessage(add.get()));
    const Bytes golden{2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 20,
                       0, 0, 0, 0, 0, 0, 0, 10, 2, 0, 0, 0, 0, 0, 0, 0, 30};
    EXPECT_EQ(bytes, golden);
    WireChain chain(bytes);
    std::unique_ptr<TradeMessage> back(NewTradeMessageFromTbufChain(chain));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objectPoidOrZamtabucks, 30u);
    EXPECT_EQ(back->tradeAvatarState, TradeAvatarStateTrading);
    ExpectEveryCutRefused(bytes, [](PoTbufChain* c) { return std::unique_ptr<TradeMessage>(NewTradeMessageFromTbufChain(c)) != nullptr; });
    Bytes longer = bytes;
    longer.push_back(0);
    WireChain tooLong(longer);
    EXPECT_EQ(NewTradeMessageFromTbufChain(tooLong), nullptr);

    std::unique_ptr<TradeMessage> end(NewTradeMessageEndTrade(5, 6, TradeEndReasonTradeCanceled));
    WireChain endChain(TakeTbufBytes(MakeTbufForTradeMessage(end.get())));
    std::unique_ptr<TradeMessage> endBack(NewTradeMessageFromTbufChain(endChain));
    EXPECT_EQ(endBack->tradeEndReason, TradeEndReasonNull);
    EXPECT_EQ(endBack->senderDoid, 1u);
}

TEST(TradeMessageTest, PrinterHonoursItsPriority)
{
    TestLogCapture log(u"TradeCommon");
    std::unique_ptr<TradeMessage> end(NewTradeMessageEndTrade(5, 6, TradeEndReasonSystemAborted));
    LogSetFacilityLevelSink(u"TradeCommon", 5, LogSinkFile);
    PrintTradeMessageContents(5, u"p", end.get());
    EXPECT_TRUE(log.lines.empty());
    PrintTradeMessageContents(2, u"p", end.get());
    EXPECT_TRUE(log.has(u"p - EndTrade - TradeOid: 5, TradeEndReason: 3, SenderDoid: 1.\n", 2));
}

TEST(TradeMessageTest, ValueNames)
{
    EXPECT_EQ(std::u16string(TradeMessageTypeToWchar(4)), u"TradeMessageTypeSetZamtabucks");
    EXPECT_EQ(std::u16string(TradeMessageTypeToWchar(8)), u"Unknown");
    EXPECT_EQ(std::u16string(TradeMessageTradeAvatarStateToWchar(5)), u"TradeAvatarCanceledTheTrade");
    EXPECT_EQ(std::u16string(TradeMessageTradeAvatarStateToWchar(6)), u"unknown");
    EXPECT_EQ(std::u16string(TradeMessageTradeStateToWchar(6)), u"TradeStateCanceled");
    EXPECT_EQ(std::u16string(TradeInviteResponseToWchar(8)), u"TradeInviteResponseEndMarker");
    EXPECT_EQ(std::u16string(TradeInviteResponseToWchar(9)), u"unknown");
}

TEST(TradeStateTest, PrintsTheTree)
{
    Node root;
    root.add(u"TimeStart", u"t0");
    root.add(u"Trader1Info")->add(u"AvatarName", u"Ann");
    Node* offers = root.add(u"Trader1Offers");
    offers->add(u"Zamtabucks", u"50");
    offers->add(u"item7")->add(u"Pid", u"77");
    root.add(u"Trader2Offers");
    PoPrintableTbufChain out(TBUF_HERE);
    OutputAllTradeState(&root, &out);
    EXPECT_EQ(Printed(out), u"  TimeStart - t0\n"
                            u"  TimeComplete - [unset]\n"
                            u"  LastKnownState - [unset]\n"
                            u"  Trader1Info/AvatarDoid - [unset]\n"
                            u"  Trader1Info/AvatarName - Ann\n"
                            u"  Trader1Info/State - [unset]\n"
                            u"  Trader2Info/AvatarDoid - [unset]\n"
                            u"  Trader2Info/AvatarName - [unset]\n"
                            u"  Trader2Info/State - [unset]\n"
                            u"  Trader1Offers [2 children]\n"
                            u"   - 50 zamtabucks\n"
                            u"   - item7\n"
                            u"     ObjectName - [unset]\n"
                            u"     OriginalPrice - [unset]\n"
                            u"     ProductType - [unset]\n"
                            u"     Pid - 77\n"
                            u"     LongName - [unset]\n"
                            u"  Trader2Offers [0 children]\n");
    PoPrintableTbufChain missing(TBUF_HERE);
    OutputTradeStateOffers(&missing, &root, u"Nothing");
    EXPECT_EQ(Printed(missing), u"  Nothing - [Unset]\n");
}

}  // namespace

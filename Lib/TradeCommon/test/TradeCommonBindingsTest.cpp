// The trade package on the real engine: the record's seven variables, its makers and wire form,
// the values' constants and the printers of a trade's tree.
#include "Script/test/ScriptEngineTestSupport.h"

#include "FakeOidpropNode.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TradeCommon/TradeCommonFunctions.h"
#include "WireRecordBytes.h"

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<u8>;

TradeMessage* Record(PixScriptEngine* e, const char* name)
{
    return static_cast<TradeMessage*>(static_cast<void*>(e->getGlobal(name)));
}

TEST(TradeCommonPackage, IsFiledAtLevelZero) { ExpectPackageFiled("TradeCommon", 0); }

TEST_F(SharedStatesFixture, TradeCommonNewRecordReadsZeroThenItsFields)
{
    const char* const fields[] = {"tradeMessageType", "tradeOid",      "senderDoid",    "recipientOid",
                                  "tradeAvatarState", "objectPoidOrZamtabucks", "tradeEndReason"};
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e, "T = newTradeMessage()");
        for (const char* f : fields) EXPECT_EQ(Eval(e, std::string("T.") + f), "0") << f;
        RunOk(e, "T.tradeMessageType = 6; T.tradeOid = 1234567890123; T.tradeEndReason = TradeEndReasonSystemAborted");
        TradeMessage* t = Record(e, "T");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tradeMessageType, TradeMessageTypeEndTrade);
        EXPECT_EQ(t->tradeOid, 1234567890123u);
        EXPECT_EQ(t->tradeEndReason, TradeEndReasonSystemAborted);
        EXPECT_EQ(ErrorOf(e, "T.senderDoid = 'me'"),
                  "invalid type in variable assignment. in func toluaI_set_TradeCommon_TradeMessage_senderDoid\n"
                  "     value is 'string'; 'number' expected.\n");
        EXPECT_EQ(Eval(e, "castToTradeMessage"), "nil");
        RunOk(e, "deleteTradeMessage(T)");
    }
}

TEST_F(SharedStatesFixture, TradeCommonMakersAndTheWireForm)
{
    RunOk(system, "A = NewTradeMessageAddItem(10, 20, 30); B = MakeTbufForTradeMessage(A)");
    EXPECT_EQ(Eval(system, "A.tradeMessageType"), "2");
    EXPECT_EQ(Eval(system, "A.tradeAvatarState"), "2");
    EXPECT_EQ(Eval(system, "A.tradeOid .. ' ' .. A.recipientOid .. ' ' .. A.senderDoid .. ' ' .. A.objectPoidOrZamtabucks"),
              "10 10 20 30");
    const Bytes golden{2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 20,
                       0, 0, 0, 0, 0, 0, 0, 10, 2, 0, 0, 0, 0, 0, 0, 0, 30};
    EXPECT_EQ(TakeTbufBytes(static_cast<PoTbuf*>(static_cast<void*>(system->getGlobal("B")))), golden);
    WireChain chain(golden);
    system->setGlobalUserType("C", chain.get(), "PoTbufChain");
    RunOk(system, "D = NewTradeMessageFromTbufChain(C)");
    EXPECT_EQ(Eval(system, "D.objectPoidOrZamtabucks"), "30");
    WireChain cut(Bytes(golden.begin(), golden.end() - 1));
    system->setGlobalUserType("C", cut.get(), "PoTbufChain");
    EXPECT_EQ(Eval(system, "NewTradeMessageFromTbufChain(C)"), "nil");
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"E = NewTradeMessageBeginTrade(7, 8); return E.tradeMessageType .. E.senderDoid .. E.recipientOid", "178"},
        {"E = NewTradeMessageChangeState(1, 2, TradeAvatarStateAccept); return E.tradeMessageType .. E.tradeAvatarState", "54"},
        {"E = NewTradeMessageEndTrade(5, 6, 2); return E.tradeMessageType .. E.senderDoid .. E.tradeEndReason", "612"},
        {"E = NewTradeMessageSetZamtabucks(1, 2, 99); return E.tradeMessageType .. E.objectPoidOrZamtabucks", "499"},
        {"E = NewTradeMessageRemoveItem(1, 2, 3); return E.tradeMessageType .. E.objectPoidOrZamtabucks", "33"},
    };
    for (const auto& c : cases) {
        ScriptValue result;
        ASSERT_EQ(system->runBufferWithResult(&result, c.expression, 0, "maker"), 0) << c.expression;
        EXPECT_EQ(TextOf(result), c.value) << c.expression;
        delete Record(system, "E");
    }
    RunOk(system, "PrintTradeMessageContents(6, 'label', A); deleteTradeMessage(A); deleteTradeMessage(D)");
}

TEST_F(SharedStatesFixture, TradeCommonConstantsAndPrinters)
{
    const struct
    {
        const char* name;
        const char* value;
    } cases[] = {{"TradeMessageTypeSetZamtabucks", "4"}, {"TradeMessageTypeEndMarker", "7"},
                 {"TradeAvatarStateEndMarker", "6"},     {"TradeStateCanceled", "6"},
                 {"TradeEndReasonSystemAborted", "3"},   {"TradeInviteResponseEndMarker", "8"},
                 {"TradeOidNull", "0"}};
    for (const auto& c : cases) EXPECT_EQ(Eval(borrower, c.name), c.value) << c.name;
    FakeOidpropNode root;
    root.add(u"TimeStart", u"t0");
    root.add(u"Trader1Offers")->add(u"Zamtabucks", u"50");
    PoPrintableTbufChain out(TBUF_HERE);
    system->setGlobalUserType("R", &root, "PixOidpropNode");
    system->setGlobalUserType("O", &out, "PoPrintableTbufChain");
    RunOk(system, "OutputTradeStateString(R, O, '> ', 'TimeStart'); OutputTradeStateString(nil, O, '> ', 'Gone');"
                  "OutputTradeStateOffers(O, R, 'Trader1Offers')");
    const Bytes bytes = TakeChainBytes(out.getTbufChain());
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    EXPECT_EQ(text, u"> TimeStart - t0\n> Gone - [unset]\n  Trader1Offers [1 children]\n   - 50 zamtabucks\n");
    EXPECT_NE(ErrorOf(system, "OutputAllTradeState(R, nil)"), "");
}

TEST(TradeCommonPackage, CloseRemovesTheGlobals)
{
    ExpectCloseRemoves("TradeCommon", {"TradeMessage", "newTradeMessage", "deleteTradeMessage", "OutputAllTradeState",
                                       "NewTradeMessageAddItem", "MakeTbufForTradeMessage", "TradeOidNull",
                                       "TradeInviteResponseEndMarker"});
}

}  // namespace

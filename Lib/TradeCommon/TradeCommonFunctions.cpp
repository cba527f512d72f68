#include "TradeCommon/TradeCommonFunctions.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"

static LogFacilityHandle sLog(u"TradeCommon");

static TradeMessage* NewTrade(TradeMessageType type, u64 tradeOid, u64 senderDoid, u64 recipientOid,
                              TradeAvatarState state, u64 value)
{
    TradeMessage* m = ZAMTA_NEW(TradeMessage)();
    m->tradeMessageType = type;
    m->tradeOid = tradeOid;
    m->senderDoid = senderDoid;
    m->recipientOid = recipientOid;
    m->tradeAvatarState = state;
    m->objectPoidOrZamtabucks = value;
    return m;
}

TradeMessage* NewTradeMessageBeginTrade(u64 senderDoid, u64 recipientOid)
{
    return NewTrade(TradeMessageTypeBeginTrade, TradeOidNull, senderDoid, recipientOid, TradeAvatarStateNull, 0);
}

TradeMessage* NewTradeMessageAddItem(u64 tradeOid, u64 senderDoid, u64 poid)
{
    return NewTrade(TradeMessageTypeAddItem, tradeOid, senderDoid, tradeOid, TradeAvatarStateTrading, poid);
}

TradeMessage* NewTradeMessageRemoveItem(u64 tradeOid, u64 senderDoid, u64 poid)
{
    return NewTrade(TradeMessageTypeRemoveItem, tradeOid, senderDoid, tradeOid, TradeAvatarStateTrading, poid);
}

TradeMessage* NewTradeMessageSetZamtabucks(u64 tradeOid, u64 senderDoid, u64 amount)
{
    return NewTrade(TradeMessageTypeSetZamtabucks, tradeOid, senderDoid, tradeOid, TradeAvatarStateTrading, amount);
}

TradeMessage* NewTradeMessageChangeState(u64 tradeOid, u64 senderDoid, TradeAvatarState state)
{
    return NewTrade(TradeMessageTypeChangeAvatarState, tradeOid, senderDoid, tradeOid, state, 0);
}

TradeMessage* NewTradeMessageEndTrade(u64 tradeOid, u64 recipientOid, TradeEndReason reason)
{
    TradeMessage* m = NewTrade(TradeMessageTypeEndTrade, tradeOid, 1, recipientOid, TradeAvatarStateNull, 0);
    m->tradeEndReason = reason;
    return m;
}

PoTbuf* MakeTbufForTradeMessage(const TradeMessage* m)
{
    u8* out;
    PoTbuf* tbuf = NewWireTbuf(TradeMessageWireLength, &out, __FILE__, __LINE__);
    *out++ = static_cast<u8>(m->tradeMessageType);
    WriteBigEndianUint64(out, m->tradeOid);
    WriteBigEndianUint64(out, m->senderDoid);
    WriteBigEndianUint64(out, m->recipientOid);
    *out++ = static_cast<u8>(m->tradeAvatarState);
    WriteBigEndianUint64(out, m->objectPoidOrZamtabucks);
    return tbuf;
}

TradeMessage* NewTradeMessageFromTbufChain(const PoTbufChain* chain)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    if (bytes.size() != TradeMessageWireLength)
        return nullptr;
    WireReader in(bytes.data(), bytes.size());
    TradeMessage* m = ZAMTA_NEW(TradeMessage)();
    m->tradeMessageType = static_cast<TradeMessageType>(in.readUint8());
    m->tradeOid = in.readUint64();
    m->senderDoid = in.readUint64();
    m->recipientOid = in.readUint64();
    m->tradeAvatarState = static_cast<TradeAvatarState>(in.readUint8());
    m->objectPoidOrZamtabucks = in.readUint64();
    return m;
}

void PrintTradeMessageContents(int priority, const WChar* prefix, const TradeMessage* m)
{
    if (priority >= 5 || priority < 0 || !m || !sLog.enabled(priority))
        return;
    const auto trade = PrintU64(m->tradeOid);
    const auto sender = PrintU64(m->senderDoid);
    const auto value = PrintU64(m->objectPoidOrZamtabucks);
    switch (m->tradeMessageType) {
    case TradeMessageTypeBeginTrade:
        ZLOG(sLog, priority, u"%s - BeginTrade - TradeOid: %llu, SenderDoid: %llu, recipientOid: %llu.\n", prefix,
             trade, sender, PrintU64(m->recipientOid));
        break;
    case TradeMessageTypeAddItem:
        ZLOG(sLog, priority, u"%s - AddItem - TradeOid: %llu, SenderDoid: %llu, Poid: %llu.\n", prefix, trade, sender,
             value);
        break;
    case TradeMessageTypeRemoveItem:
        ZLOG(sLog, priority, u"%s - RemoveItem - TradeOid: %llu, SenderDoid: %llu, Poid: %llu.\n", prefix, trade,
             sender, value);
        break;
    case TradeMessageTypeSetZamtabucks:
        ZLOG(sLog, priority, u"%s - SetZamtabucks - TradeOid: %llu, SenderDoid: %llu, Zamtabucks: %llu.\n", prefix,
             trade, sender, value);
        break;
    case TradeMessageTypeChangeAvatarState:
        ZLOG(sLog, priority, u"%s - ChangeState - TradeOid: %llu, SenderDoid: %llu, State: %d.\n", prefix, trade,
             sender, static_cast<int>(m->tradeAvatarState));
        break;
    case TradeMessageTypeEndTrade:
        ZLOG(sLog, priority, u"%s - EndTrade - TradeOid: %llu, TradeEndReason: %d, SenderDoid: %llu.\n", prefix, trade,
             static_cast<int>(m->tradeEndReason), sender);
        break;
    default: break;
    }
}

template <size_t N>
static const WChar* NameOf(const WChar* const (&names)[N], u32 value, const WChar* unknown)
{
    return value < N ? names[value] : unknown;
}

const WChar* TradeMessageTypeToWchar(u32 type)
{
    static const WChar* const names[] = {
        u"TradeMessageTypeNull",          u"TradeMessageTypeBeginTrade",        u"TradeMessageTypeAddItem",
        u"TradeMessageTypeRemoveItem",    u"TradeMessageTypeSetZamtabucks",     u"TradeMessageTypeChangeAvatarState",
        u"TradeMessageTypeEndTrade",      u"TradeMessageTypeEndMarker"};
    return NameOf(names, type, u"Unknown");
}

const WChar* TradeMessageTradeAvatarStateToWchar(u32 state)
{
    static const WChar* const names[] = {u"TradeAvatarStateNull",    u"TradeAvatarStateNotYetInTrade",
                                         u"TradeAvatarStateTrading", u"TradeAvatarStateOffer",
                                         u"TradeAvatarStateAccept",  u"TradeAvatarCanceledTheTrade"};
    return NameOf(names, state, u"unknown");
}

const WChar* TradeMessageTradeStateToWchar(u32 state)
{
    static const WChar* const names[] = {u"TradeStateNull",
                                         u"TradeStateTrading",
                                         u"TradeStateCommitting",
                                         u"TradeStateComplete",
                                         u"TradeStateFailedWithRollback",
                                         u"TradeStateFailedWithNoRollback",
                                         u"TradeStateCanceled"};
    return NameOf(names, state, u"unknown");
}

const WChar* TradeInviteResponseToWchar(u32 response)
{
    static const WChar* const names[] = {u"TradeInviteResponseNull",         u"TradeInviteResponseBeingIgnored",
                                         u"TradeInviteResponseNo",           u"TradeInviteResponseNoResponse",
                                         u"TradeInviteResponseNotOnline",    u"TradeInviteResponseAlreadyInTrade",
                                         u"TradeInviteResponseYes",          u"TradeInviteResponseInternalError",
                                         u"TradeInviteResponseEndMarker"};
    return NameOf(names, response, u"unknown");
}

void OutputTradeStateString(PixOidpropNode* node, PoPrintableTbufChain* out, const WChar* prefix, const WChar* key)
{
    PixOidpropNode* found = node ? node->child(GetStringId(key)) : nullptr;
    const StringId value = found ? found->value() : StringIdNull;
    if (!value.isNull())
        out->print(u"%s%s - %s\n", prefix, key, value.chars());
    else
        out->print(u"%s%s - [unset]\n", prefix, key);
}

void OutputTradeStateOffers(PoPrintableTbufChain* out, PixOidpropNode* node, const WChar* key)
{
    PixOidpropNode* offers = node ? node->child(GetStringId(key)) : nullptr;
    if (!offers) {
        out->print(u"  %s - [Unset]\n", key);
        return;
    }
    const u32 n = offers->numChildren();
    out->print(u"  %s [%d children]\n", key, static_cast<int>(n));
    for (u32 i = 0; i < n; ++i) {
        StringId name;
        PixOidpropNode* child = nullptr;
        offers->getChild(i, &name, &child);
        const WChar* text = name.isNull() ? u"" : name.chars();
        if (name == GetStringId(u"Zamtabucks")) {
            const StringId amount = child ? child->value() : StringIdNull;
            if (!amount.isNull())
                out->print(u"   - %s zamtabucks\n", amount.chars());
            else
                out->print(u"   - No zamtabucks offered\n");
            continue;
        }
        out->print(u"   - %s\n", text);
        for (const WChar* field : {u"ObjectName", u"OriginalPrice", u"ProductType", u"Pid", u"LongName"})
            OutputTradeStateString(child, out, u"     ", field);
    }
}

void OutputAllTradeState(PixOidpropNode* node, PoPrintableTbufChain* out)
{
    const WChar* prefix = u"  ";
    for (const WChar* key : {u"TimeStart", u"TimeComplete", u"LastKnownState"})
        OutputTradeStateString(node, out, prefix, key);
    for (const WChar* trader : {u"Trader1Info", u"Trader2Info"})
        for (const WChar* field : {u"AvatarDoid", u"AvatarName", u"State"}) {
            WChar path[128];
            SnprintfU(path, 128, u"%s/%s", trader, field);
            OutputTradeStateString(node, out, prefix, path);
        }
    OutputTradeStateOffers(out, node, u"Trader1Offers");
    OutputTradeStateOffers(out, node, u"Trader2Offers");
}

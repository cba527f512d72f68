// Trade records of the channel (control id Trade), the names of the trade values and the
// printers of a trade's property tree.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixOidpropNode;
class PoPrintableTbufChain;
class PoTbuf;
class PoTbufChain;

enum TradeMessageType : u32
{
    TradeMessageTypeNull = 0,
    TradeMessageTypeBeginTrade = 1,
    TradeMessageTypeAddItem = 2,
    TradeMessageTypeRemoveItem = 3,
    TradeMessageTypeSetZamtabucks = 4,
    TradeMessageTypeChangeAvatarState = 5,
    TradeMessageTypeEndTrade = 6,
    TradeMessageTypeEndMarker = 7,
};

enum TradeAvatarState : u32
{
    TradeAvatarStateNull = 0,
    TradeAvatarStateNotYetInTrade = 1,
    TradeAvatarStateTrading = 2,
    TradeAvatarStateOffer = 3,
    TradeAvatarStateAccept = 4,
    TradeAvatarStateCanceledTrade = 5,
    TradeAvatarStateEndMarker = 6,
};

enum TradeState : u32
{
    TradeStateNull = 0,
    TradeStateTrading = 1,
    TradeStateCommitting = 2,
    TradeStateComplete = 3,
    TradeStateFailedWithRollback = 4,
    TradeStateFailedWithNoRollback = 5,
    TradeStateCanceled = 6,
};

enum TradeEndReason : u32
{
    TradeEndReasonNull = 0,
    TradeEndReasonTradeComplete = 1,
    TradeEndReasonTradeCanceled = 2,
    TradeEndReasonSystemAborted = 3,
};

enum TradeInviteResponse : u32
{
    TradeInviteResponseNull = 0,
    TradeInviteResponseBeingIgnored = 1,
    TradeInviteResponseNo = 2,
    TradeInviteResponseNoResponse = 3,
    TradeInviteResponseNotOnline = 4,
    TradeInviteResponseAlreadyInTrade = 5,
    TradeInviteResponseYes = 6,
    TradeInviteResponseInternalError = 7,
    TradeInviteResponseEndMarker = 8,
};

constexpr u64 TradeOidNull = 0;
constexpr size_t TradeMessageWireLength = 34;

struct TradeMessage
{
    TradeMessageType tradeMessageType = TradeMessageTypeNull;
    u64 tradeOid = 0;
    u64 senderDoid = 0;
    u64 recipientOid = 0;
    TradeAvatarState tradeAvatarState = TradeAvatarStateNull;
    u64 objectPoidOrZamtabucks = 0;
    // In memory only; never on the wire.
    TradeEndReason tradeEndReason = TradeEndReasonNull;
};

ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageBeginTrade(u64 senderDoid, u64 recipientOid);
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageAddItem(u64 tradeOid, u64 senderDoid, u64 poid);
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageRemoveItem(u64 tradeOid, u64 senderDoid, u64 poid);
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageSetZamtabucks(u64 tradeOid, u64 senderDoid, u64 amount);
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageChangeState(u64 tradeOid, u64 senderDoid, TradeAvatarState state);
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageEndTrade(u64 tradeOid, u64 recipientOid, TradeEndReason reason);

// One 34-byte block.
ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForTradeMessage(const TradeMessage* message);
// Null unless the chain holds exactly 34 bytes.
ZAMTA_NETCLIENT_API TradeMessage* NewTradeMessageFromTbufChain(const PoTbufChain* chain);
// One line at priority (nothing at 5 or more).
ZAMTA_NETCLIENT_API void PrintTradeMessageContents(int priority, const WChar* prefix, const TradeMessage* message);

ZAMTA_NETCLIENT_API const WChar* TradeMessageTypeToWchar(u32 type);
ZAMTA_NETCLIENT_API const WChar* TradeMessageTradeAvatarStateToWchar(u32 state);
ZAMTA_NETCLIENT_API const WChar* TradeMessageTradeStateToWchar(u32 state);
ZAMTA_NETCLIENT_API const WChar* TradeInviteResponseToWchar(u32 response);

ZAMTA_NETCLIENT_API void OutputTradeStateString(PixOidpropNode* node, PoPrintableTbufChain* out, const WChar* prefix,
                                                const WChar* key);
ZAMTA_NETCLIENT_API void OutputTradeStateOffers(PoPrintableTbufChain* out, PixOidpropNode* node, const WChar* key);
ZAMTA_NETCLIENT_API void OutputAllTradeState(PixOidpropNode* node, PoPrintableTbufChain* out);

// Owned-item change records of the channel (control id Pob).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
class PoTbufChain;

enum PobMessageType : s32
{
    PobMessageTypeAdd = 0,
    PobMessageTypeRemove = 1,
    PobMessageTypeChange = 2,
    PobMessageTypeChangeResources = 3,
    PobMessageTypeZamtabucksBalance = 4,
    PobMessageTypeInvalidateCache = 5,
    PobMessageTypeNull = 99,
};

// Units a text may carry on the wire; each field has room for them and the terminator.
constexpr u32 PobMessageTextUnitsMax = 192;

struct ZAMTA_NETCLIENT_API PobMessage
{
    PobMessage();

    s32 type;
    u64 poid;
    u64 piad;
    u64 pobType;
    u64 details;
    u64 owner;
    WChar url[PobMessageTextUnitsMax + 1];
    WChar purchaseTime[PobMessageTextUnitsMax + 1];
    u64 purchasePrice;
    u64 returnPriceGridsId;
    u64 productsPid;
    u64 possessorId;
    u64 flags;
    WChar purchaseAction[PobMessageTextUnitsMax + 1];
};

// One block of exactly the wire form.
ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForPobMessage(const PobMessage* message);
// The message read from one frame's payload, or null (logged where the payload is malformed).
ZAMTA_NETCLIENT_API PobMessage* NewPobMessageFromTbufChain(const PoTbufChain* chain);
ZAMTA_NETCLIENT_API void PrintPobMessage(const WChar* prefix, const PobMessage* message);

// Presence records of the channel (control id WhosOnline): fixed-length, one per frame.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

enum WhosOnlineMessageType : u32
{
    WhosOnlineMessageTypeRegisterForAvailabilityInfo = 1,
    WhosOnlineMessageTypeUnregisterForAvailabilityInfo = 2,
    WhosOnlineMessageTypeLogIn = 3,
    WhosOnlineMessageTypeLogOut = 4,
    WhosOnlineMessageTypeSetAvailability = 5,
    WhosOnlineMessageTypeNotifyAvailability = 6,
    WhosOnlineMessageTypeAvailabilityIdleSettings = 7,
    WhosOnlineMessageTypeOtherLogIn = 8,
    WhosOnlineMessageTypeOtherLogOut = 9,
};

struct WhosOnlineMessage
{
    WhosOnlineMessageType type;
    union
    {
        u64 requesterDoid;
        struct
        {
            bool idleEnabled;
            u8 idleMinutes;
        } idle;
    };
    u64 subjectDoid;
    u8 availability;
};

// True, with the wire length through length when given, for types 1 to 9.
ZAMTA_NETCLIENT_API bool EncodedWhosOnlineMessageLength(u32 type, u32* length);
// A new chain holding the record; null for a type outside 1 to 9.
ZAMTA_NETCLIENT_API PoTbufChain* EncodeWhosOnlineMessage(const WhosOnlineMessage* message);
// True when the chain holds a well-formed record; fills message when given. A rejected chain
// leaves the record unchanged.
ZAMTA_NETCLIENT_API bool DecodeTbufChainIntoWhosOnlineMessage(const PoTbufChain* chain, WhosOnlineMessage* message);

// OVP messages: the subscription protocol of object-property subtrees on the message channel.
// Paths and short values may be replaced by indexes of the connection's item tables.
#pragma once

#include "Oidprop/OVPItemTable.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PoTbufChain;

enum OVPMessageType : u8
{
    OVPMessageTypeSubscribe = 1,
    OVPMessageTypeUnsubscribe = 2,
    OVPMessageTypeSet = 3,
    OVPMessageTypeSubscriptionCancelled = 4,
    OVPMessageTypeBeginSubscriptionSync = 5,
    OVPMessageTypeSubscriptionSynced = 6,
    OVPMessageTypeChildSubtreeAdded = 7,
    OVPMessageTypeChildSubtreeRemoved = 8,
    OVPMessageTypeSetFlags = 9,
    OVPMessageTypeUnsubscribed = 10,
};

struct OVPMessage
{
    u8 type = 0;
    u64 oid = 0;
    StringId subtreeName;
    StringId nodeName;
    StringId value;
    u32 version = 0;
    u8 flags = 0;
    u8 reason = 0;
    u8 makeIfNecessary = 0;
    u32 counter = 0;
};

// Limits of what the format carries.
constexpr u32 OVPMaxComponentBytes = 32;
constexpr u32 OVPMaxComponents = 32;
constexpr u32 OVPMaxPathChars = 1024;
constexpr u32 OVPMaxValueBytes = 256;

// The message as a new chain, or null for a type outside 1 to 16 or a field the format cannot
// carry (logged). Tables may be null; given tables receive the writer's additions.
PoTbufChain* OVPMessageEncode(const OVPMessage& message, OVPStringTable* strings, OVPOidTable* oids);
// 0 and the message, or 1 and the error text (logged). The chain is released in every case.
int OVPMessageDecode(PoTbufChain* chain, OVPStringTable* strings, OVPOidTable* oids, OVPMessage* message,
                     std::u16string* error);
// The first byte without consuming the chain; 1 on an empty chain (logged).
int OVPMessageDecodeType(const PoTbufChain* chain, u8* type);

// Whether a path can be written: components of at most 32 UTF-8 bytes, at most 32 of them, at
// most 1,024 characters.
bool OVPPathIsWritable(const StringId& path);

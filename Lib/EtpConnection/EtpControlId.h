// The message kinds of the persistent channel (the first byte of every frame) and the constants
// published with them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum EtpControlId
{
    EtpControlIdNull = 0,
    EtpControlIdEtpControl = 1,
    EtpControlIdAcc = 2,
    EtpControlIdGiveLend = 3,
    EtpControlIdSysMesg = 4,
    EtpControlIdSysMesgSound = 5,
    EtpControlIdWhosOnline = 6,
    EtpControlIdGroup = 7,
    EtpControlIdCall = 8,
    EtpControlIdPob = 9,
    EtpControlIdSectorMapUpdate = 10,
    EtpControlIdListings = 11,
    EtpControlIdClientHealth = 12,
    EtpControlIDGuiPuppet = 13,
    EtpControlIdZamtaMatch = 14,
    EtpControlIdPaging = 15,
    EtpControlIdOVP = 16,
    EtpControlIdHeartbeat = 17,
    EtpControlIdTrade = 18,
    EtpControlIdInventorySourceOfTruth = 19,
    EtpControlIdClusterprops = 20,
    EtpControlIdMessageQueueMin = 21,
    EtpControlIdMessageQueueMax = 121,
    EtpControlIdHostMan = 122,
    EtpControlIdMax = 123,
};

// The services send a heartbeat this often.
constexpr int EtpConnectionHeartbeatSeconds = 10;
// Carried by heartbeat messages; the client does not read it.
constexpr u32 EtpConnectionHeartbeatMessageSanityCheck = 0xFEEDBEADu;

// Which peers a request factory over the channel accepts and reaches.
constexpr int EtpConnectionFilterDoidIncoming = 1;
constexpr int EtpConnectionFilterDoidOutgoing = 2;
constexpr int EtpConnectionFilterHostAddrIncoming = 4;
constexpr int EtpConnectionFilterHostAddrOutgoing = 8;

// The payload of an EtpControl frame that is not echoed back.
constexpr u32 EtpControlNoEchoValue = 1010;

// The short name of a control id in channel logs and statistics: a name for 0 to 20, else
// "<ETP ID %d>" (in a per-thread buffer that the next call overwrites).
ZAMTA_NETCLIENT_API const WChar* EtpControlIdLogName(int id);

// The client's health monitor: a channel service on EtpControlIdClientHealth that sends the health
// channels' samples to the services on their schedule and obeys their suggestions, and the traffic
// monitor of every channel connection, which warns the user through a system message when the
// services fell silent.
//
// Suggestions (services to client; big-endian; characters are UTF-16 units, two bytes each):
//   u32 type: 1 toggle a channel, 3 send the log, any other only for the users;
//   type 1: u32 (bit 31 on, bits 0-30 the sample period in seconds), u32 n, n characters (name);
//   type 3: u32 log level, u32 flag, u32 n, n characters (log facility name).
// Updates (client to services): UTF-8 "<chu><c>", the sample in compact XML, "</></>".
// Log reply (client to services; little-endian): u32 0x12345678, u32 text length, u32 compressed
// length, then the compressed text, or the plain text when the compressed length equals the
// text length.
//
// The monitor finds in its environment the channel service and connection managers
// (GetEtpServiceManager, GetEtpConnectionManager), the channels (ClientHealthChannelManEnvName),
// the event queue (EventQueueEnvName), the system-message sender (GetSysMesgSender) and, for
// the log, the log filter (GetLogFilter).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoXmlElement;

constexpr u32 ClientHealthSuggestionToggleChannel = 1;
constexpr u32 ClientHealthSuggestionSendLog = 3;
constexpr u32 ClientHealthLogReplyMarker = 0x12345678;
// Characters of a channel name and of a log facility name that a suggestion may carry.
constexpr u32 ClientHealthChannelNameRoom = 75;
constexpr u32 ClientHealthLogFacilityNameRoom = 128;
// Seconds between heartbeat checks; silence longer than the limit counts as a miss.
constexpr double ClientHealthHeartbeatCheckSeconds = 2.0;
constexpr double ClientHealthHeartbeatSilenceSeconds = 14.0;
constexpr int ClientHealthHeartbeatMisses = 5;
// Longest sample period a suggestion may set.
constexpr u32 ClientHealthMaxPeriodSeconds = 3600;

// Told of every well-formed suggestion; body is what follows the type.
class PixClientHealthMonitorUser
{
public:
    virtual void onSuggestion(u32 type, const u8* body, u32 length) = 0;

protected:
    ~PixClientHealthMonitorUser() = default;
};

// Fills the fields of every new sample.
class PixClientHealthXmlProvider
{
public:
    virtual void fillSample(PoXmlElement* sample) = 0;

protected:
    ~PixClientHealthXmlProvider() = default;
};

class PixClientHealthMonitor
{
public:
    virtual void addUser(PixClientHealthMonitorUser* user) = 0;
    virtual void removeUser(PixClientHealthMonitorUser* user) = 0;
    // Providers fill each sample in registration order.
    virtual void addXmlProvider(PixClientHealthXmlProvider* provider) = 0;
    virtual void removeXmlProvider(PixClientHealthXmlProvider* provider) = 0;
    // 0 when the channel exists: the holder's tag, children and value become those of a fresh
    // filled sample of it. 1 otherwise.
    virtual int queryClientHealth(const WChar* channelName, PoXmlElement* holder) = 0;

protected:
    ~PixClientHealthMonitor() = default;
};

class PoxClientHealthMonitor : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The identity watched; a new one starts the heartbeat warnings afresh.
    virtual void setMonitoredDoid(u64 doid) = 0;
    virtual PixClientHealthMonitor* clientHealthMonitor() = 0;
};

ZAMTA_NETCLIENT_API PoxClientHealthMonitor* NewClientHealthMonitor();

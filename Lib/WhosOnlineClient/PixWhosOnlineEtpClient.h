// The who's-online channel client: it owns the presence endpoint (control id WhosOnline) on the
// pilot's primary channel connection, sends the pilot's registrations of interest and
// availability, and hands the records that arrive to its users.
//
//     PoxWhosOnlineEtpClient* c = NewWhosOnlineEtpClient();
//     c->setEnvironment(env);                      // its Etp service and connection managers
//     c->setRunMode(RunModeOperating);
//     PixWhosOnlineEtpClient* presence = c->userList();
//     void* handle = presence->addWhosOnlineEtpClientUser(user);
//     presence->registerForAvailabilityInfo(buddy);   // remembered and sent on every opening
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// An avatar's availability (one byte on the wire).
enum WhosOnlineAvailability : int
{
    WhosOnlineAvailabilityAvailable = 0,
    WhosOnlineAvailabilityAway = 1,
    WhosOnlineAvailabilityDoNotDisturb = 2,
    WhosOnlineAvailabilityBuddiesOnly = 3,
    WhosOnlineAvailabilityOffline = 4,
    // A change requested and not yet confirmed.
    WhosOnlineAvailabilityWorking = 5,
};

class PixWhosOnlineEtpClientUser
{
public:
    virtual void onBuddyLogInMessage(u64 doid, int clientType) = 0;
    virtual void onBuddyLogOutMessage(u64 doid) = 0;
    virtual void onRegisteredLogInMessage(u64 doid, int clientType) = 0;
    virtual void onRegisteredLogOutMessage(u64 doid) = 0;
    virtual void onNotifyAvailabilityMessage(u64 doid, int availability) = 0;
    virtual void onAvailabilityIdleSettingsMessage(bool enabled, int minutes) = 0;
    // The channel closed: what the users know of others' presence is out of date.
    virtual void avatarAvailabilityDataOutdated() = 0;
    virtual void onEtpConnectionOpened(u64 pilotDoid) = 0;

protected:
    ~PixWhosOnlineEtpClientUser() = default;
};

using WhosOnlineEtpClientUserHandle = void*;

class PixWhosOnlineEtpClient
{
public:
    // Sent while the channel is open; remembered always and sent again on every opening.
    virtual void registerForAvailabilityInfo(u64 doid) = 0;
    // Sent while the channel is open; forgets the first registration of the doid.
    virtual void unRegisterForAvailabilityInfo(u64 doid) = 0;
    // Sent while the channel is open, else dropped.
    virtual void setPilotAvailability(int availability) = 0;
    // Users are called newest first.
    virtual WhosOnlineEtpClientUserHandle addWhosOnlineEtpClientUser(PixWhosOnlineEtpClientUser* user) = 0;
    // A null handle is ignored.
    virtual void removeWhosOnlineEtpClientUser(WhosOnlineEtpClientUserHandle handle) = 0;

protected:
    ~PixWhosOnlineEtpClient() = default;
};

class PoxWhosOnlineEtpClient : public RunModeMixIn
{
public:
    virtual PixWhosOnlineEtpClient* userList() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
};

PoxWhosOnlineEtpClient* NewWhosOnlineEtpClient();

// The environment variable under which the messenger session publishes the client's userList.
inline constexpr const WChar* WhosOnlineEtpClientEnvName = u"whosOnlineEtpClient";

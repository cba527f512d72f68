// The presence model of the full client: who near the pilot and among the buddies is logged in
// and how available, the pilot's own availability with idle detection, log-in notices, and the
// availability texts and icons for the windows.
//
//     PoxWhosOnlineClient* w = NewWhosOnlineClient();
//     w->setEnvironment(env);          // publishes "whosOnlineClient" and "buddyNotificationManager"
//     ui->addSink(w->myUiEventSink());  // input counts as activity
//     w->setRunMode(RunModeOperating);  // makes the channel client, loads the icons
//     w->step();                        // every main-loop turn
#pragma once

#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class PiUiEventSink;
class PixEnvironment;
class PoGraster;

// Told of every change of the pilot's availability.
class PixPilotAvailabilityNotify
{
public:
    virtual void onPilotAvailabilityChanged(int availability) = 0;

protected:
    ~PixPilotAvailabilityNotify() = default;
};

using PilotAvailabilityNotifyHandle = void*;

class PixWhosOnlineClient
{
public:
    // "Available" ... "Working..."; other values "INVALID VALUE (n)" in one shared buffer that the
    // next such call overwrites.
    virtual const WChar* availabilityName(int availability) = 0;
    // The icon and mask loaded at start; null for other values or a file that did not load.
    virtual PoGraster* availabilityIcon(int availability) = 0;
    virtual PoGraster* availabilityIconMask(int availability) = 0;
    // Offline for doid 0 and for avatars the model has no interest in.
    virtual int availabilityOf(u64 doid) = 0;
    virtual int pilotAvailability() = 0;
    // 0 and 1 the 3-D client, 2 the messenger; 0 for avatars the model does not know.
    virtual int clientTypeOf(u64 doid) = 0;
    // Asks the server; the pilot reads Working until it confirms.
    virtual void setPilotAvailability(int availability) = 0;
    // The newest listener is called first; a null handle is ignored.
    virtual PilotAvailabilityNotifyHandle addPilotAvailabilityNotify(PixPilotAvailabilityNotify* notify) = 0;
    virtual void removePilotAvailabilityNotify(PilotAvailabilityNotifyHandle handle) = 0;
    // The icon files below the root folder ("INVALID" for other values).
    virtual StringId availabilityIconFileName(int availability) = 0;
    virtual StringId availabilityIconMaskFileName(int availability) = 0;

protected:
    ~PixWhosOnlineClient() = default;
};

class PixBuddyLoginUser
{
public:
    virtual void onBuddyLogIn(u64 doid) = 0;
    virtual void onBuddyLogOut(u64 doid) = 0;
    // The channel closed: the user is told once and forgotten.
    virtual void onBuddyDataOutdated() = 0;

protected:
    ~PixBuddyLoginUser() = default;
};

class PixBuddyNotificationManager
{
public:
    // Two users at most; a third is not added.
    virtual void addBuddyLoginUser(PixBuddyLoginUser* user) = 0;
    virtual void removeBuddyLoginUser(PixBuddyLoginUser* user) = 0;
    virtual int numOnlineBuddies() = 0;
    // 0 past the end.
    virtual u64 nthOnlineBuddy(int index) = 0;
    virtual bool isBuddyOnline(u64 doid) = 0;

protected:
    ~PixBuddyNotificationManager() = default;
};

class PoxWhosOnlineClient : public RunModeMixIn
{
public:
    // Keeps the environment and publishes the two faces in it.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    // Releases the log-in notices once the preferences are ready, and turns the pilot Away
    // after the idle time.
    virtual void step() = 0;
    virtual PixWhosOnlineClient* whosOnlineClient() = 0;
    virtual PixBuddyNotificationManager* buddyNotificationManager() = 0;
    // The clock of the idle time (the platform's default clock unless set).
    virtual void setTimeClock(PiTimeClock* clock) = 0;
};

PoxWhosOnlineClient* NewWhosOnlineClient();

inline constexpr const WChar* BuddyNotificationManagerEnvName = u"buddyNotificationManager";

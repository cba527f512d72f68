// The pob briefcase: keeps the pilot's pobs current. At log-in it fills the pob directory from the
// checksummed cache file "%llu_pobCache.xml" and asks "pobman" whether that cache is still right;
// it follows pob messages on the channel (control id 9), compares a digest with the server's every
// 1140 seconds, exposes the Zamtabucks balance and carries out purchase actions.
//
//     PoPobBriefcase* b = NewPobBriefcase();
//     b->setAvManClientFactory(factory); ... b->setFileSystem(fs);
//     b->setRunMode(RunModeOperating);
//     b->setPilotDoid(pilot);
#pragma once

#include "Pob/PobDirectory.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PiTimeClock;
class PixCausalityFactory;
class PixEnvironment;
class PixEtpServiceManager;
class PixOidpropManager;
class PixScheduler;
class PoxAvManClientFactory;

// The pilot avatar as the briefcase's purchase actions need it.
class PixPurchaseActionAvatar
{
public:
    virtual u64 doid() = 0;
    // Sends the activatable-pob action (for example "putOn") for the poid.
    virtual void sendActivatablePobDeve(u64 poid, const WChar* action) = 0;
    // Hands a bought deed's details and the action text to the avatar's inventory.
    virtual void inventoryHandleDeedPurchase(u64 details, const WChar* action) = 0;

protected:
    ~PixPurchaseActionAvatar() = default;
};

class PixZamtabucksBalanceSource
{
public:
    virtual u64 zamtabucksBalance(bool* found) = 0;
    virtual bool setZamtabucksBalance(u64 amount) = 0;

protected:
    ~PixZamtabucksBalanceSource() = default;
};

class ZAMTA_NETCLIENT_API PoPobBriefcase
{
public:
    // From Reboot: start operating; otherwise stop and return to Reboot.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setPilotAvatar(PixPurchaseActionAvatar* avatar) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setEtpServiceManager(PixEtpServiceManager* manager) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setScheduler(PixScheduler* scheduler) = 0;
    virtual void setOidpropManager(PixOidpropManager* oidprop) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual bool isReady() = 0;
    virtual u32 numPobs() = 0;
    virtual PiPob* nthPob(u32 index) = 0;
    virtual PiPob* pob(u64 poid) = 0;
    virtual void saveCache() = 0;
    virtual PixZamtabucksBalanceSource* zamtabucksBalanceSource() = 0;
    virtual PixPobNotificationSource* notificationSource() = 0;

    // The directory made while operating, or null.
    virtual PoxPobDirectory* pobDirectory() = 0;

protected:
    ~PoPobBriefcase() = default;
};

ZAMTA_NETCLIENT_API PoPobBriefcase* NewPobBriefcase();

// Seconds between digest comparisons.
constexpr double PobBriefcaseDigestInterval = 1140.0;
// The channel control id of pob messages.
constexpr int PobEtpControlId = 9;

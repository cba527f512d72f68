// The client's one parts manager: it finds the parts framework of a vehicle (by default the car
// the logged-in avatar sits in) through the doid-to-object map and forwards each call to it. It
// keeps no framework between calls.
#pragma once

#include "Parts/PiPartsManager.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiPartsFramework;
class PixDoidDiraMap;
class PixEnvironment;
class WobClock;

class PartsManager final : public RunModeMixIn, public PiPartsManager
{
public:
    PartsManager();
    ~PartsManager() override;
    PartsManager(const PartsManager&) = delete;
    PartsManager& operator=(const PartsManager&) = delete;

    // Keeps the environment and takes its world clock.
    void setEnvironment(PixEnvironment* environment);
    // The logged-in avatar (0 when logged out) and its login name.
    void setLoginDoid(u64 doid, const WChar* name);
    PiPartsManager* partsManager() { return this; }
    // The framework of the vehicle (0: the car the logged-in avatar is attached to now), or null.
    PiPartsFramework* frameworkForVehicle(u64 vehicleDoid);

    WobClock* worldClock() const { return clock_; }
    u64 loginDoid() const { return loginDoid_; }
    const StringId& loginName() const { return loginName_; }

    // PiPartsManager.
    u32 installedPartCount(u64 vehicleDoid) override;
    s32 attachPart(u64 poid, u64 pid, u64 vehicleDoid) override;
    s32 detachPart(u64 poid, u64 pid, u64 vehicleDoid) override;
    bool hasPart(u64 poid, u64 pid, u64 vehicleDoid) override;
    bool canAttachPart(u64 poid, u64 pid, u64 vehicleDoid) override;
    bool isPartInstalled(u64 poid, u64 pid, u64 vehicleDoid) override;
    bool offerPrepareForSale(u64 vehicleDoid) override;

private:
    PixEnvironment* environment_ = nullptr;
    PixDoidDiraMap* doidDiraMap_ = nullptr;
    WobClock* clock_ = nullptr;
    u64 loginDoid_ = 0;
    StringId loginName_;
};

// A new manager, Frozen, with nothing set.
PartsManager* NewPartsManager();

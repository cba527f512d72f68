// The vehicle parts of the pilot: whether an owned part can go on the pilot's vehicle or is on it,
// and putting it on or taking it off. Found in the environment under OrganizerPartsManagerEnvName.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr const WChar* OrganizerPartsManagerEnvName = u"partsManager";

class PixOrganizerPartsManager
{
public:
    virtual bool canUseOnVehicle(u64 poid, u64 productsPid) = 0;
    virtual bool isInstalled(u64 poid, u64 productsPid) = 0;
    virtual void install(u64 poid, u64 productsPid) = 0;
    virtual void uninstall(u64 poid, u64 productsPid) = 0;

protected:
    ~PixOrganizerPartsManager() = default;
};

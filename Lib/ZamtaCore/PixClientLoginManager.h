// The client's login manager, as services that follow the logged-in user see it. The client
// program implements it and publishes it in the environment under ClientLoginManagerEnvName.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Told of each change of the logged-in user (doid 0 after a logout).
class PiClientLoginNotify
{
public:
    virtual void onLoginDoidChange(u64 doid, const WChar* name, u64 dobHome) = 0;

protected:
    ~PiClientLoginNotify() = default;
};

class PixClientLoginManager
{
public:
    virtual void doLogout() = 0;
    // The answer identifies the registration for removeClientLoginNotify.
    virtual unsigned addClientLoginNotify(PiClientLoginNotify* notify) = 0;
    virtual void removeClientLoginNotify(unsigned registration) = 0;
    virtual void showExitDialog() = 0;

protected:
    ~PixClientLoginManager() = default;
};

inline constexpr const WChar* ClientLoginManagerEnvName = u"ClientLoginManager";

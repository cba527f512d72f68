// A client login manager that keeps its notifies and records what it is asked; tell() calls every
// registered notify, as the client's manager does on a change of the logged-in id.
#pragma once

#include "ZamtaCore/PixClientLoginManager.h"

#include <map>

class RecordingClientLoginManager final : public PixClientLoginManager
{
public:
    void doLogout() override { ++logouts; }
    unsigned addClientLoginNotify(PiClientLoginNotify* notify) override
    {
        notifies[++last] = notify;
        return last;
    }
    void removeClientLoginNotify(unsigned registration) override { notifies.erase(registration); }
    void showExitDialog() override { ++exitDialogs; }

    void tell(u64 doid, const WChar* name, u64 dobHome)
    {
        for (auto& [registration, notify] : notifies) notify->onLoginDoidChange(doid, name, dobHome);
    }

    std::map<unsigned, PiClientLoginNotify*> notifies;
    unsigned last = 0;
    int logouts = 0;
    int exitDialogs = 0;
};

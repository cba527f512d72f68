// Profiling accounts and trackers. Profiling is switched off: every member does nothing.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixProfAccount;

// Hears of events and requests that took long.
class PixProfEventListener
{
public:
    virtual void onProfEvent() = 0;
    // A service request over HTTP took more than 5 seconds.
    virtual void onSlowRequest() = 0;
    // An event ran longer than its budget.
    virtual void onLongEvent() = 0;

protected:
    ~PixProfEventListener() = default;
};

class ProfAccountHandle
{
public:
    enum Constant { None = 0 };

    ProfAccountHandle() = default;
    explicit ProfAccountHandle(const WChar*) {}
    explicit ProfAccountHandle(PixProfAccount*) {}
    ProfAccountHandle(Constant) {}
};

class ProfTracker
{
public:
    ProfTracker(const ProfAccountHandle&, u64, const WChar*) {}
    void stop() {}
};

// The fault-isolation layer's profiling account: one handle for the process.
inline const ProfAccountHandle& FidProfAccount()
{
    static const ProfAccountHandle sAccount;
    return sAccount;
}

// Chooses the profiling account of the current domain; profiling being off, it does nothing.
inline void SetFidProfAccount(const ProfAccountHandle&) {}

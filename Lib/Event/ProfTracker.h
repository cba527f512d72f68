// Profiling accounts and trackers. Profiling is switched off: every member does nothing.
#pragma once

#include "Zamta/ZamtaBase.h"

class PixProfAccount;

// Hears of events and requests that took long.
class PixProfEventListener
{
public:
    virtual void onProfEvent() = 0;
    // An event or request ran longer than its budget.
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

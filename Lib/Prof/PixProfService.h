// The profiling service's face: its switch and what it has measured, per account and region.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// One profiling region of an account, per world step.
struct ProfRegionFigures
{
    const WChar* name;
    double callsPerStep;
    double selfMicros;   // its own time
    double totalMicros;  // with the regions it called
    double other;        // a further figure; regions above 1.0 here are shown
};

// An account: where a part of the program's time per step goes.
class PixProfAccount
{
public:
    virtual const WChar* name() = 0;
    // Microseconds per step: the account's own, and with its sub-accounts.
    virtual double selfMicrosPerStep() = 0;
    virtual double totalMicrosPerStep() = 0;
    virtual int numUsers() = 0;
    // Microseconds per step; negative: none.
    virtual double budgetMicrosPerStep() = 0;
    virtual bool isSubaccount() = 0;
    virtual int numSubaccounts() = 0;
    virtual PixProfAccount* subaccount(int index) = 0;
    virtual int numRegions() = 0;
    virtual ProfRegionFigures region(int index) = 0;

protected:
    ~PixProfAccount() = default;
};

// The profiling service (none in this build).
class PixProfService
{
public:
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() = 0;
    virtual int numAccounts() = 0;
    virtual PixProfAccount* account(int index) = 0;
    // Null for an unknown name.
    virtual PixProfAccount* accountByName(const WChar* name) = 0;

protected:
    ~PixProfService() = default;
};

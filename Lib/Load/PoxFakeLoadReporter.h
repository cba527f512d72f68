// A load reporter that reports what it is told.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Reports the share of time the process is busy, from 0 to 1.
class PixLoadReporter
{
public:
    virtual double load() = 0;

protected:
    ~PixLoadReporter() = default;
};

class PoxFakeLoadReporter : public RunModeMixIn
{
public:
    // The reported load becomes 1 - idleFraction.
    virtual void setIdleFraction(double idleFraction) = 0;
    virtual PixLoadReporter* loadReporter() = 0;
};

// A reporter (Frozen) whose load is 1 - idleFraction.
ZAMTA_KERNEL_API PoxFakeLoadReporter* NewFakeLoadReporter(double idleFraction);

// The clock interface every part reads time through.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock
{
public:
    // The clock's current time in seconds.
    virtual double time() = 0;
    // Makes the clock read this value now.
    virtual void setTime(double seconds) = 0;
    // Waits, or for a virtual clock advances, by this amount.
    virtual void sleep(double seconds) = 0;
    // True when the clock's time is not tied to the wall clock.
    virtual bool virtualClock() = 0;

protected:
    ~PiTimeClock() = default;
};

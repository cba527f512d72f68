// The frozen-clock service on the local service host ("frozentimeclock"): an operator advances a
// frozen time clock's limit by hand, and the answer comes once the clock has run up to it.
#pragma once

#include "AvMan/PixAvManSession.h"

class PixFrozenTimeClock;

class FrozenClockServiceFactory final : public PixAvManSessionFactory
{
public:
    explicit FrozenClockServiceFactory(PixFrozenTimeClock* clock) : clock_(clock) {}
    // Start-up registers the factory itself.
    void registerWithHost(PixAvManServiceHost*) override {}
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Frozen clock service"; }

private:
    PixFrozenTimeClock* clock_;
};

FrozenClockServiceFactory* NewFrozenClockServiceFactory(PixFrozenTimeClock* clock);

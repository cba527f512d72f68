// One host's environment for a pilot input tunnel under test: the host's clock at a step, its
// object entries, its address and its local pilot.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"

#include "StubDiraMan.h"
#include "TestWobClock.h"

struct TunnelHostEnvironment
{
    TunnelHostEnvironment(s64 now, u64 localAddr, u64 pilotDoid)
    {
        store = NewHashingEnvironment();
        env = store->environment();
        clock.currentStepNumber = now;
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&man));
        env->setIntegerVariable(StringId(u"localHostAddr"), localAddr);
        env->setIntegerVariable(StringId(u"pilotDoid"), pilotDoid);
    }
    ~TunnelHostEnvironment() { store->deleteMe(); }
    TunnelHostEnvironment(const TunnelHostEnvironment&) = delete;
    TunnelHostEnvironment& operator=(const TunnelHostEnvironment&) = delete;

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    TestWobClock clock;
    StubDiraMan man;
};

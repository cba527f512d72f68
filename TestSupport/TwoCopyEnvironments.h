// The two copies' own environments around a two-copy host, both on the host's clock, the clock at
// step 100 with a window of 20 steps back and 19 ahead.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "TimeApi/WobClock.h"

#include "TwoCopyHost.h"

struct TwoCopyEnvironments
{
    explicit TwoCopyEnvironments(TwoCopyHost& host)
    {
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        for (PoxHashingEnvironment* e : {sobEnv, cloneEnv})
            e->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
    }
    ~TwoCopyEnvironments()
    {
        sobEnv->deleteMe();
        cloneEnv->deleteMe();
    }
    TwoCopyEnvironments(const TwoCopyEnvironments&) = delete;
    TwoCopyEnvironments& operator=(const TwoCopyEnvironments&) = delete;

    PixEnvironment* sob() { return sobEnv->environment(); }
    PixEnvironment* clone() { return cloneEnv->environment(); }

    PoxHashingEnvironment* sobEnv = NewHashingEnvironment();
    PoxHashingEnvironment* cloneEnv = NewHashingEnvironment();
};

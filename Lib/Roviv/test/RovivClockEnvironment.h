// An environment holding a test world clock at step 100 with the window of 20 steps back and 19
// ahead, as the physics state log's tests use it.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "TestWobClock.h"

struct RovivClockEnvironment
{
    RovivClockEnvironment()
    {
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    ~RovivClockEnvironment() { env->deleteMe(); }
    RovivClockEnvironment(const RovivClockEnvironment&) = delete;
    RovivClockEnvironment& operator=(const RovivClockEnvironment&) = delete;

    PoxHashingEnvironment* env;
    TestWobClock clock;
};

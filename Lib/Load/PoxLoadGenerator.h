// The load generator: keeps the thread that runs the event queue busy for a share of every 1/30
// second tick, so that the rest of the program can be watched under load. The share, in percent,
// is the environment variable "loadGenLevel" (integer or double); the queue is the environment's
// pointer variable "eventQueue". Busy time is spent in the queue clock's sleep.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PoxLoadGenerator : public RunModeMixIn
{
public:
    // Set before the generator starts operating.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The share of each tick it keeps the thread busy, in percent.
    virtual double level() = 0;
};

// A generator (Frozen, level 0); it starts ticking when it starts operating.
ZAMTA_KERNEL_API PoxLoadGenerator* NewLoadGenerator();

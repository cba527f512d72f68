// The process's environment store and its factory.
#pragma once

#include "Env/PixEnvironment.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// The store's life cycle face. Setting the variable "ENV_LOAD" or "ENV_SAVE" (any kind) runs
// doLoadCmd or doSaveCmd and stores nothing. Stopping (a run mode other than Operating) empties
// the store; deleteMe releases it.
class PoxHashingEnvironment : public RunModeMixIn
{
public:
    virtual PixEnvironment* environment() = 0;
    // Writes every Integer, Double and String variable to the environment file
    // "resources/envtestfile.txt" below the current folder.
    virtual void doSaveCmd() = 0;
    // Sets the variables of the environment file (without override); a missing file is normal.
    virtual void doLoadCmd() = 0;
    // A new store made as NewHashingEnvironment makes one, holding copies of this store's
    // variables (set without override) but none of its watchers.
    virtual PoxHashingEnvironment* clone() = 0;
};

// A new store, Operating, seeded from the environment file when present, with its dump service
// (PixEnvDumpService) published as the pointer variable "envSelfDumpService".
ZAMTA_KERNEL_API PoxHashingEnvironment* NewHashingEnvironment();

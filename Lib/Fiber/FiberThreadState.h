// The per-thread state that belongs to the code running on one fiber (or the main context):
// the current causality, the domain stack and guard chain, and the C++ exception globals. The
// switching side saves its own and loads the incoming side's.
#pragma once

#include "Fid/FidFiberState.h"
#include "Zamta/ZamtaBase.h"

class PixCausalityRef;
class PixCausalityScheduler;

class FiberThreadState
{
public:
    FiberThreadState() = default;
    FiberThreadState(const FiberThreadState&) = delete;
    FiberThreadState& operator=(const FiberThreadState&) = delete;

    // Gives a fiber that never ran its own domain stack (system domain at the bottom).
    void initForNewFiber();
    // Frees the domain stack made by initForNewFiber and the held causality reference.
    void release();
    // Takes over a reference on the causality the fiber runs under when it is next loaded.
    void setCausality(PixCausalityRef* reference);
    // Keeps a reference on the current causality (through the given scheduler, else the thread's
    // global one).
    void save(PixCausalityScheduler* scheduler);
    void load() const;

private:
    struct EhGlobals
    {
        void* caughtExceptions = nullptr;
        unsigned uncaughtExceptions = 0;
    };

    PixCausalityRef* causality_ = nullptr;
    FidThreadState fid_;
    EhGlobals eh_;
    bool ownsFidStack_ = false;
};

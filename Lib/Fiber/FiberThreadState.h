// The per-thread state that belongs to the code running on one fiber (or the main context):
// the current causality, the domain stack and guard chain, and the C++ exception globals. The
// switching side saves its own and loads the incoming side's.
//
// A switch reads and writes the thread's slots directly: their addresses are looked up once per
// thread (FiberThreadSlots), so that saving and loading cost no calls into other libraries and
// no thread-local lookups.
#pragma once

#include "Causality/PixCausality.h"
#include "Fid/FidFiberState.h"
#include "Zamta/ZamtaBase.h"

#include <cstring>

// Where the owning thread keeps the state a fiber switch saves and loads.
struct FiberThreadSlots
{
    // Looks the slots of the calling thread up (and turns fault isolation on for it).
    static FiberThreadSlots OfThread();

    FidThreadStateSlots fid;
    void* ehGlobals = nullptr;  // the C++ runtime's caught-exception stack and uncaught count
    PixCausalityScheduler* const* globalCausalities = nullptr;
};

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

    // Keeps the thread's state and a reference on the current causality (of the given scheduler,
    // else the thread's global one). A reference already held on that causality is kept.
    void save(const FiberThreadSlots& slots, PixCausalityScheduler* scheduler)
    {
        fid_.stack = *slots.fid.stack;
        fid_.guards = *slots.fid.guards;
        std::memcpy(&eh_, slots.ehGlobals, sizeof eh_);
        if (scheduler == nullptr)
            scheduler = *slots.globalCausalities;
        if (scheduler == nullptr) {
            setCausality(nullptr);
            return;
        }
        saveCausality(scheduler);
    }
    void load(const FiberThreadSlots& slots) const
    {
        *slots.fid.stack = fid_.stack;
        *slots.fid.guards = fid_.guards;
        std::memcpy(slots.ehGlobals, &eh_, sizeof eh_);
        if (causality_ != nullptr)
            causality_->switchTo();
        else if (PixCausalityScheduler* global = *slots.globalCausalities)
            global->suspend();
    }

private:
    struct EhGlobals
    {
        void* caughtExceptions = nullptr;
        unsigned uncaughtExceptions = 0;
    };

    void saveCausality(PixCausalityScheduler* scheduler);

    PixCausalityRef* causality_ = nullptr;
    FidThreadState fid_;
    EhGlobals eh_;
    bool ownsFidStack_ = false;
};

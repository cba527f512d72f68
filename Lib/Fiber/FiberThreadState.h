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
#include "ZamtaBase/ZamtaBase.h"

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

    // The outgoing side keeps the thread's state and a reference on the current causality (of
    // the given scheduler, else the thread's global one); the incoming side's state is loaded and
    // its causality made current. A reference the outgoing side already holds on its causality
    // is kept rather than replaced.
    static void Switch(FiberThreadState& out, const FiberThreadState& in, const FiberThreadSlots& slots,
                       PixCausalityScheduler* scheduler)
    {
        out.fid_.stack = *slots.fid.stack;
        out.fid_.guards = *slots.fid.guards;
        *slots.fid.stack = in.fid_.stack;
        *slots.fid.guards = in.fid_.guards;
        *slots.fid.heapDomainStore = nullptr;
        std::memcpy(&out.eh_, slots.ehGlobals, sizeof out.eh_);
        std::memcpy(slots.ehGlobals, &in.eh_, sizeof in.eh_);

        PixCausalityScheduler* global = *slots.globalCausalities;
        if (scheduler == nullptr)
            scheduler = global;
        if (scheduler == nullptr) {
            if (out.causality_ != nullptr)
                out.setCausality(nullptr);
            if (in.causality_ != nullptr)
                in.causality_->switchTo();
            return;
        }
        if (scheduler != global) {
            out.saveCausality(scheduler);
            in.loadCausality(global);
            return;
        }
        // Making the incoming causality current answers the outgoing one.
        PixCausalityRef* outgoing = in.loadCausality(global);
        if (outgoing != out.canonical_) {
            outgoing->switchTo();
            out.setCausality(scheduler->globalRef(u"Scheduler::swapCurrent( save_current = true )"));
            in.loadCausality(global);
        }
    }

private:
    struct EhGlobals
    {
        void* caughtExceptions = nullptr;
        unsigned uncaughtExceptions = 0;
    };

    void saveCausality(PixCausalityScheduler* scheduler);
    // Makes the causality current (none without one); the canonical reference of the previous.
    PixCausalityRef* loadCausality(PixCausalityScheduler* global) const
    {
        if (causality_ != nullptr)
            return causality_->switchTo();
        return global != nullptr ? global->suspend() : nullptr;
    }

    PixCausalityRef* causality_ = nullptr;
    PixCausalityRef* canonical_ = nullptr;  // causality_->causality()
    FidThreadState fid_;
    EhGlobals eh_;
    bool ownsFidStack_ = false;
};

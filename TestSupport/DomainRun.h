// Runs test code as a world object's code runs: inside a fault-isolation domain of its own, its
// allocations going to that domain's heap (the process store, as in the application); end() ends
// the domain and its heap goes with it.
//
//     DomainRun avatar;
//     avatar([&] { tracker.comes(7); });   // the manager is called from inside the domain
//     avatar.end();
#pragma once

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"

#include <utility>

class DomainRun
{
public:
    DomainRun()
    {
        FidEnableFidsInThread();
        FidSystemScope system;
        id_ = FidProcessManager()->newFid(0x1000);
        FidProcessManager()->setFidName(id_, u"DomainRun");
    }
    DomainRun(const DomainRun&) = delete;
    DomainRun& operator=(const DomainRun&) = delete;

    template <class F>
    void operator()(F&& code)
    {
        PixStore* previous = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        void* token = FidPushEntry(id_);
        code();
        FidPopEntry(token);
        SetDefaultStore(previous);
    }
    void end() { FidProcessManager()->terminateFid(id_); }
    unsigned id() const { return id_; }

private:
    unsigned id_ = 0;
};

// An object made in a fault-isolation domain of its own, as an object's code makes it; it is never
// freed (its heap goes with the domain when a fault ends it).
template <class T, class... A>
T* NewInOwnDomain(A&&... args)
{
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
    }
    return new (FidProcessManager()->allocateIn(fid, sizeof(T))) T(std::forward<A>(args)...);
}

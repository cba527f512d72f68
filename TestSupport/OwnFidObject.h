// An object made in a fault-isolation domain of its own, so that a test can end the domain under
// it (terminate) or let a fault inside it end the domain.
#pragma once

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"

#include <new>
#include <utility>

template <class T>
struct OwnFidObject
{
    template <class... Args>
    explicit OwnFidObject(Args&&... args)
    {
        FidEnableFidsInThread();
        FidSystemScope system;
        id = FidProcessManager()->newFid(0x100);
        object = new (FidProcessManager()->allocateIn(id, sizeof(T))) T(std::forward<Args>(args)...);
    }
    void terminate() { FidProcessManager()->terminateFid(id); }

    unsigned id = 0;
    T* object = nullptr;
};

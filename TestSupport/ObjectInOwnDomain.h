// An object made in a fault-isolation domain of its own, for tests of what happens to its
// watchers when that domain ends: end() ends it (its memory becomes inaccessible; the object's
// destructor never runs).
//
//     ObjectInOwnDomain<MyListener> doomed;
//     manager.addListener(doomed.object);
//     doomed.end();
#pragma once

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"

#include <new>
#include <utility>

template <class T>
class ObjectInOwnDomain
{
public:
    template <class... Args>
    explicit ObjectInOwnDomain(Args&&... args)
    {
        FidEnableFidsInThread();
        fids_ = FidProcessManager();
        void* memory = nullptr;
        {
            FidSystemScope system;
            id_ = fids_->newFid(0x1000);
            memory = fids_->allocateIn(id_, sizeof(T));
        }
        void* token = FidPushEntry(id_);
        object = new (memory) T(std::forward<Args>(args)...);
        FidPopEntry(token);
    }
    ObjectInOwnDomain(const ObjectInOwnDomain&) = delete;
    ObjectInOwnDomain& operator=(const ObjectInOwnDomain&) = delete;

    void end() { fids_->terminateFid(id_); }

    T* object = nullptr;

private:
    StdFidImpl* fids_ = nullptr;
    unsigned id_ = 0;
};

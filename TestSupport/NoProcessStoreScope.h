// While alive, the process is as before the kernel library has loaded: no process store is
// published and no maker can make one. When it goes, whatever was published meanwhile is taken
// back and the kernel's maker publishes the process store again.
#pragma once

#include "ZamtaCore/Heap.h"

class NoProcessStoreScope
{
public:
    NoProcessStoreScope() : maker_(SetHeapProcessStoreMaker(nullptr)) { SetHeapProcessStore(nullptr, false); }
    ~NoProcessStoreScope()
    {
        SetHeapProcessStore(nullptr, false);
        SetHeapProcessStoreMaker(maker_);
        PlatformDefaultStore();
    }
    NoProcessStoreScope(const NoProcessStoreScope&) = delete;
    NoProcessStoreScope& operator=(const NoProcessStoreScope&) = delete;

    HeapProcessStoreMaker maker() const { return maker_; }

private:
    HeapProcessStoreMaker maker_;
};

// Named re-entrant lock.
#pragma once

#include "Os/OsCriticalSection.h"
#include "Zamta/ZamtaBase.h"

// A re-entrant critical section with a name for diagnostics. The holding thread may hold it
// again; each hold needs its release. The name is not copied and must outlive the lock.
class ZAMTA_KERNEL_API Lock
{
public:
    explicit Lock(const WChar* name);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void hold();
    void release();
    const WChar* name() const { return name_; }

private:
    OsCriticalSection section_;
    const WChar* name_;
};

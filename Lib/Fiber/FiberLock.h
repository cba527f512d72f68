// Locks for fibers: a fiber takes a shared or exclusive lock by waiting on a lock request.
//
//     int result = 1;
//     if (fiber->wait(lock->newLockRequest(true, &result, __FILE__, __LINE__)) == WaitResultCompleted) {
//         ...                      // result is 0: the lock is held
//         lock->unlock();
//     }
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class ZAMTA_NETCLIENT_API PixFiberLock
{
public:
    // A request that completes when the lock is granted; *result becomes 0 when granted and 1
    // when the request is cancelled. Waiting requests are granted first come, first served.
    virtual PixTaskRequest* newLockRequest(bool exclusive, int* result, const char* file, int line) = 0;
    // 0 when acquired at once, non-zero when not (also whenever requests are waiting).
    virtual int tryLock(bool exclusive, const char* file, int line) = 0;
    // Releases one hold and grants waiting requests that can now acquire.
    virtual void unlock() = 0;
    // Frees the lock; requests still waiting get an error.
    virtual void deleteMe() = 0;

protected:
    ~PixFiberLock() = default;
};

ZAMTA_NETCLIENT_API PixFiberLock* NewFiberLock();
// The process-wide lock of that name, made on first use; it lives as long as the process.
ZAMTA_NETCLIENT_API PixFiberLock* NamedFiberLock(StringId name);

// A lock of the pool, found by key.
class ZAMTA_NETCLIENT_API PixFiberLockHandle
{
public:
    // A request that takes the key's lock for its requester.
    virtual PixTaskRequest* newUser(bool exclusive, const char* file, int line) = 0;
    // Releases the lock taken through newUser and gives up this use of the key.
    virtual void unlock() = 0;
    virtual void reserved() {}

protected:
    ~PixFiberLockHandle() = default;
};

// Locks by 64-bit key, recycled once no use of a key remains.
class ZAMTA_NETCLIENT_API FiberLockFactory
{
public:
    FiberLockFactory() = default;
    ~FiberLockFactory();
    FiberLockFactory(const FiberLockFactory&) = delete;
    FiberLockFactory& operator=(const FiberLockFactory&) = delete;

    // The lock of the key, counting one more use of it.
    PixFiberLockHandle* lockForKey(u64 key);

    class Entry;

private:
    friend class Entry;
    void released(Entry* entry);

    std::vector<Entry*> entries_;
    Entry* freeHint_ = nullptr;
};

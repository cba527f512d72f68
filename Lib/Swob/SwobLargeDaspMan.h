// The large record manager of a world object: up to 16 records too large for the object's state
// records, each kept as a file "/usr/<doid>/public/largedasp<prefix>-<code>" (write time, MD5
// digest, data). Only the write times are replicated; a copy whose known time differs from the
// time of the file it holds fetches the file again (one fetch at a time, lowest index first),
// checks its digest and hands the data to its user. Retries after a bad digest or a failed fetch
// run on the object's event queue.
#pragma once

#include "Swob/SwobLargeDaspManDasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEditableObject;
class PixSubthob;
class PixSwobLargeDaspMan;

constexpr int SwobLargeDaspCount = 16;
constexpr u32 SwobLargeDaspFirstCode = 3;
constexpr u32 SwobLargeDaspLastCode = 18;
// Retry waits: 15 s after a bad digest, 15 s times the multiplier after a failed fetch, the
// multiplier growing by 1.3 up to 5.
constexpr double SwobLargeDaspRetrySeconds = 15.0;
constexpr double SwobLargeDaspRetryGrowth = 1.3;
constexpr double SwobLargeDaspRetryMaxMultiplier = 5.0;

// The root that owns a manager.
class PixSwobLargeDaspManUser
{
public:
    // A verified file of that code (3 to 18) is loaded: read its size, copy it, release it.
    virtual void receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code) = 0;

protected:
    ~PixSwobLargeDaspManUser() = default;
};

class PixSwobLargeDaspMan
{
public:
    virtual PixSubthob* subthob() = 0;
    virtual void setSwobLargeDaspManUser(PixSwobLargeDaspManUser* user) = 0;
    // Declares a code (3 to 18) the root uses.
    virtual void useLargeDaspCode(u32 code) = 0;
    // The root's record code prefix; the manager keeps it shifted left by 8.
    virtual void setDaspCodePrefix(u32 prefix) = 0;
    virtual void receiveDasp(const SwobLargeDaspManDasp& record) = 0;
    virtual PixEditableObject* editableObject() = 0;
    // Bytes of data of the loaded file of the code (0 when none is loaded).
    virtual u32 largeDaspSize(u32 code) = 0;
    // Copies data bytes from offset (counted from the end of the file's header); false when the
    // range is not inside the loaded data.
    virtual bool copyLargeDasp(u32 code, u32 offset, void* destination, u32 length) = 0;
    virtual void releaseLargeDasp(u32 code) = 0;
    // Writes a new file of the code (the source of truth's copy).
    virtual void writeLargeDasp(u32 code, const void* data, u32 length) = 0;
    virtual void setUseFileCache(bool use) = 0;

protected:
    ~PixSwobLargeDaspMan() = default;
};

PixSwobLargeDaspMan* NewSwobLargeDaspMan();

// Starts loading what a manager's step reads (its first two cache lines), for an owner that steps
// many objects in turn.
inline void PrefetchLargeDaspMan(const PixSwobLargeDaspMan* manager)
{
    if (manager == nullptr)
        return;
    __builtin_prefetch(manager);
    __builtin_prefetch(reinterpret_cast<const char*>(manager) + 64);
}

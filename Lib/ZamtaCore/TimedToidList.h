// Set of 64-bit ids whose entries expire after a lifetime, read against a time clock.
#pragma once

#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

// Told the id of each entry that expired.
class PixTimedToidListUser
{
public:
    virtual void onToidExpired(u64 id) = 0;

protected:
    ~PixTimedToidListUser() = default;
};

struct TimedToidHashTableEntry
{
    u64 id;
    double expiry;  // clock time; negative: never expires
};

class TimedToidHashTableInternal : public HashTableTemplate<TimedToidHashTableEntry>
{
};

class ZAMTA_KERNEL_API TimedToidList
{
public:
    TimedToidList();
    virtual ~TimedToidList();

    // The table is owned by this list; copies would share it.
    TimedToidList(const TimedToidList&) = delete;
    TimedToidList& operator=(const TimedToidList&) = delete;

    // Without a clock the list reads the platform's default clock.
    virtual void setTimeClock(PiTimeClock* clock);
    // Bucket count (a power of two); call before any other use.
    virtual void setBuckets(unsigned n);
    virtual void setUser(PixTimedToidListUser* user);
    // lifetime < 0: the entry never expires. An id already present only gets the new expiry.
    virtual void addToid(u64 id, double lifetime);
    // Clears expired entries first. remaining (when not null): seconds left, -1 for no expiry.
    virtual bool isMember(u64 id, double* remaining = nullptr);
    virtual void removeToid(u64 id);
    // Clears expired entries first.
    virtual unsigned members();
    // n below members(); expired entries are not cleared first.
    virtual u64 nthMember(unsigned n, double* remaining = nullptr);
    virtual void removeAllToids();
    // Clears expired entries, telling the user of each.
    virtual void removeOldToids();

private:
    double now();
    void clearOldToids();
    TimedToidHashTableEntry* find(u64 id) const;
    double remainingOf(const TimedToidHashTableEntry& entry, double now) const;

    PiTimeClock* clock_;
    PixTimedToidListUser* user_;
    TimedToidHashTableInternal* table_;
};

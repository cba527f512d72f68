/*
 * Keeps a set of ids, each with an absolute expiry time, in a hash table that the list owns.
 * Expired ids are not removed by a timer: isMember, members and removeOldToids sweep them out when
 * called, and only that sweep tells the user object.
 */
#include "ZamtaCore/TimedToidList.h"

#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"

TimedToidList::TimedToidList()
    : clock_(nullptr),
      user_(nullptr),
      table_(ZAMTA_NEW_TAG("TimedToidHashTableInternal", DefaultNew, false) TimedToidHashTableInternal)
{
}

TimedToidList::~TimedToidList()
{
    delete table_;
}

void TimedToidList::setTimeClock(PiTimeClock* clock)
{
    clock_ = clock;
}

void TimedToidList::setBuckets(unsigned n)
{
    table_->setBuckets(n);
}

void TimedToidList::setUser(PixTimedToidListUser* user)
{
    user_ = user;
}

double TimedToidList::now()
{
    // Stored expiry times are readings of this clock, so changing the clock while ids are present
    // changes when they expire.
    return (clock_ ? clock_ : PlatformDefaultTimeClock())->time();
}

TimedToidHashTableEntry* TimedToidList::find(u64 id) const
{
    return table_->findMember(DoidHash(id), [id](const TimedToidHashTableEntry& e) { return e.id == id; });
}

double TimedToidList::remainingOf(const TimedToidHashTableEntry& entry, double nowTime) const
{
    return entry.expiry < 0 ? -1.0 : entry.expiry - nowTime;
}

void TimedToidList::addToid(u64 id, double lifetime)
{
    // A lifetime of 5 added at time 100 gives 105. Any negative lifetime is stored as -1, meaning
    // that the id never expires. Adding a known id replaces its time.
    const double expiry = lifetime < 0 ? -1.0 : now() + lifetime;
    if (TimedToidHashTableEntry* e = find(id)) {
        e->expiry = expiry;
        return;
    }
    table_->addMember(DoidHash(id), TimedToidHashTableEntry{id, expiry});
}

bool TimedToidList::isMember(u64 id, double* remaining)
{
    clearOldToids();
    TimedToidHashTableEntry* e = find(id);
    if (e && remaining)
        *remaining = remainingOf(*e, now());
    return e != nullptr;
}

void TimedToidList::removeToid(u64 id)
{
    if (TimedToidHashTableEntry* e = find(id))
        table_->removeMember(e);
}

unsigned TimedToidList::members()
{
    clearOldToids();
    return table_->members();
}

u64 TimedToidList::nthMember(unsigned n, double* remaining)
{
    // Does not sweep, so positions hold still during a walk. n must be below the table's member
    // count, because the entry is used without a test.
    TimedToidHashTableEntry* e = table_->nthMember(n);
    if (remaining)
        *remaining = remainingOf(*e, now());
    return e->id;
}

void TimedToidList::removeAllToids()
{
    table_->removeAllMembers();
}

void TimedToidList::removeOldToids()
{
    clearOldToids();
}

void TimedToidList::clearOldToids()
{
    const double nowTime = now();
    unsigned i = 0;
    while (i < table_->members()) {
        TimedToidHashTableEntry* e = table_->nthMember(i);
        // i moves on only when an entry is kept, since a removal changes what stands at position
        // i. The id is copied first because the entry is gone after removeMember, and the user is
        // told last, when the id is no longer in the table.
        if (e->expiry > 0 && e->expiry < nowTime) {
            const u64 id = e->id;
            table_->removeMember(e);
            if (user_)
                user_->onToidExpired(id);
        } else {
            ++i;
        }
    }
}

/*
 * Builds a recursive pthread mutex inside the object's own byte array. The other methods reach it
 * by casting the array's address, so construction must come first.
 */
#include "Os/OsCriticalSection.h"

#include <pthread.h>

#include <new>

// 48 repeats the size of storage_ in the header, so change both together.
static_assert(sizeof(pthread_mutex_t) <= 48, "storage too small for pthread_mutex_t");

static pthread_mutex_t* Mutex(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

OsCriticalSection::OsCriticalSection()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

OsCriticalSection::~OsCriticalSection()
{
    pthread_mutex_destroy(Mutex(storage_));
}

void OsCriticalSection::enter()
{
    pthread_mutex_lock(Mutex(storage_));
}

bool OsCriticalSection::tryEnter()
{
    // EBUSY and every other error count as not entered.
    return pthread_mutex_trylock(Mutex(storage_)) == 0;
}

void OsCriticalSection::leave()
{
    pthread_mutex_unlock(Mutex(storage_));
}

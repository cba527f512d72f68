/*
 * Thin wrappers over malloc_usable_size and pthread keys, with the key carried as an int so that
 * -1 can mean failure.
 */
#include "Os/OsHeapSupport.h"

#include <malloc.h>
#include <pthread.h>

size_t OsMallocBlockSize(void* block)
{
    return malloc_usable_size(block);
}

int OsThreadExitSlotCreate(void (*atExit)(void* value))
{
    pthread_key_t key;
    if (pthread_key_create(&key, atExit) != 0)
        return -1;
    return static_cast<int>(key);
}

void OsThreadExitSlotSet(int slot, void* value)
{
    // The -1 of a failed creation is ignored, and nothing is stored.
    if (slot >= 0)
        pthread_setspecific(static_cast<pthread_key_t>(slot), value);
}

// Two category tables (indices 0 and 1), each with the time it was set and a manager over it.
#pragma once

#include "CategoryManager/PiCategoryManager.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

class PixCategoryCache
{
public:
    static constexpr int Entries = 2;

    // Null for an index other than 0 or 1.
    virtual PiCategoryManager* categoryManager(int index) = 0;
    virtual CategoryHash* categoryHash(int index) = 0;
    // The cache takes the table, frees the one it held and records the time.
    virtual void setCategoryHash(int index, CategoryHash* table) = 0;
    // Holds a table set less than the age ago.
    virtual bool isFresh(int index, double maximumAge) = 0;
    virtual void release() = 0;

protected:
    ~PixCategoryCache() = default;
};

// clock: where load times and ages are read (the platform clock when null).
ZAMTA_NETCLIENT_API PixCategoryCache* NewCategoryCache(PiTimeClock* clock = nullptr);

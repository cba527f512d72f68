// Which item service serves an item: a table of item id ranges and of product hierarchy ids with
// validity intervals, each naming an item service.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

struct ItemDispatcherEntry
{
    u32 phid = 0;
    u64 itemIdLow = 0;
    u64 itemIdHigh = 0;
    double start = 0.0;
    double end = 0.0;
    u64 serviceId = 0;
};

// Three-way comparisons for binary searches (not for sorting: overlapping intervals compare
// equal). By phid, then by where the first entry's start falls against the second's interval.
ZAMTA_NETCLIENT_API int ItemDispatcherOrderByPhid(const ItemDispatcherEntry* a, const ItemDispatcherEntry* b);
// By the low bound of the item id range.
ZAMTA_NETCLIENT_API int ItemDispatcherOrderByItemId(const ItemDispatcherEntry* a, const ItemDispatcherEntry* b);
// Strict orderings for sorting the tables: by phid then start, and by low bound.
ZAMTA_NETCLIENT_API bool ItemDispatcherLessByPhid(const ItemDispatcherEntry& a, const ItemDispatcherEntry& b);
ZAMTA_NETCLIENT_API bool ItemDispatcherLessByItemId(const ItemDispatcherEntry& a, const ItemDispatcherEntry& b);

class PixItemDispatcherData
{
public:
    virtual u32 numEntries() = 0;
    virtual const ItemDispatcherEntry* entriesByPhid() = 0;
    virtual const ItemDispatcherEntry* entriesByItemId() = 0;
    virtual u32 mapId(u64 id) = 0;

protected:
    ~PixItemDispatcherData() = default;
};

class PixItemDispatcherConverter
{
public:
    virtual u32 phidOf(u32 value) = 0;

protected:
    ~PixItemDispatcherConverter() = default;
};

class PixItemDispatcher
{
public:
    virtual bool isItemIdServedHere(u64 itemId) = 0;
    // 0 when no entry holds the id.
    virtual u64 serviceOfItemId(u64 itemId) = 0;
    // The entry of the id's phid valid now; 0 when none.
    virtual u64 serviceOfIdByPhid(u64 id) = 0;
    virtual bool isIdServedHereByPhid(u64 id) = 0;
    virtual bool isServiceKnown(u64 serviceId) = 0;

protected:
    ~PixItemDispatcher() = default;
};

class ZAMTA_NETCLIENT_API PoItemDispatcher : public RunModeMixIn
{
public:
    virtual void setDataSource(PixItemDispatcherData* data) = 0;
    virtual void setConverter(PixItemDispatcherConverter* converter) = 0;
    virtual void setServiceId(u64 serviceId) = 0;
    virtual PixItemDispatcher* dispatcher() = 0;
};

ZAMTA_NETCLIENT_API PoItemDispatcher* NewItemDispatcher();

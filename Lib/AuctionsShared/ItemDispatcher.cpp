#include "AuctionsShared/PoItemDispatcher.h"

#include "LogApi/Log.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"AuctionsShared");

// Where a time falls against an entry's validity interval.
int CompareTimeToInterval(double t, const ItemDispatcherEntry& e, const WChar* impossible)
{
    if (t < e.start)
        return -1;
    if (t < e.end)
        return 0;
    if (t > e.end)
        return 1;
    ZLOG(sLog, 3, impossible);
    return 0;
}

class ItemDispatcher final : public PoItemDispatcher, public PixItemDispatcher
{
public:
    void clearConfiguredState() override
    {
        data_ = nullptr;
        converter_ = nullptr;
        serviceId_ = 0;
    }
    void setDataSource(PixItemDispatcherData* data) override { data_ = data; }
    void setConverter(PixItemDispatcherConverter* converter) override { converter_ = converter; }
    void setServiceId(u64 serviceId) override { serviceId_ = serviceId; }
    PixItemDispatcher* dispatcher() override { return this; }

    bool isItemIdServedHere(u64 itemId) override { return serviceOfItemId(itemId) == serviceId_; }
    u64 serviceOfItemId(u64 itemId) override
    {
        if (data_ == nullptr)
            return 0;
        const ItemDispatcherEntry* entries = data_->entriesByItemId();
        u32 low = 0, high = data_->numEntries();
        while (entries != nullptr && low < high) {
            const u32 mid = low + (high - low) / 2;
            const ItemDispatcherEntry& e = entries[mid];
            if (itemId < e.itemIdLow)
                high = mid;
            else if (itemId > e.itemIdHigh)
                low = mid + 1;
            else
                return e.serviceId;
        }
        return 0;
    }
    u64 serviceOfIdByPhid(u64 id) override
    {
        if (data_ == nullptr || converter_ == nullptr)
            return 0;
        const u32 phid = converter_->phidOf(data_->mapId(id));
        const double now = TGetCurrentGreenwichTimeInSeconds();
        const ItemDispatcherEntry* entries = data_->entriesByPhid();
        u32 low = 0, high = data_->numEntries();
        while (entries != nullptr && low < high) {
            const u32 mid = low + (high - low) / 2;
            const ItemDispatcherEntry& e = entries[mid];
            int c = phid < e.phid ? -1 : phid > e.phid ? 1 : 0;
            if (c == 0)
                c = CompareTimeToInterval(now, e,
                                          u"ItemDispatcherData itemFactoryOrderByDate Ack! Impossible compare condition!\n");
            if (c < 0)
                high = mid;
            else if (c > 0)
                low = mid + 1;
            else
                return e.serviceId;
        }
        return 0;
    }
    bool isIdServedHereByPhid(u64 id) override { return serviceOfIdByPhid(id) == serviceId_; }
    bool isServiceKnown(u64 serviceId) override
    {
        if (data_ == nullptr)
            return false;
        const ItemDispatcherEntry* entries = data_->entriesByPhid();
        for (u32 i = 0; entries != nullptr && i < data_->numEntries(); ++i)
            if (entries[i].serviceId == serviceId)
                return true;
        return false;
    }

private:
    PixItemDispatcherData* data_ = nullptr;
    PixItemDispatcherConverter* converter_ = nullptr;
    u64 serviceId_ = 0;
};

}  // namespace

int ItemDispatcherOrderByPhid(const ItemDispatcherEntry* a, const ItemDispatcherEntry* b)
{
    if (a->phid != b->phid)
        return a->phid < b->phid ? -1 : 1;
    return CompareTimeToInterval(a->start, *b,
                                 u"ItemDispatcher itemDispatcherOrderByDate Ack! Impossible compare condition!\n");
}

int ItemDispatcherOrderByItemId(const ItemDispatcherEntry* a, const ItemDispatcherEntry* b)
{
    return a->itemIdLow < b->itemIdLow ? -1 : a->itemIdLow > b->itemIdLow ? 1 : 0;
}

bool ItemDispatcherLessByPhid(const ItemDispatcherEntry& a, const ItemDispatcherEntry& b)
{
    return a.phid != b.phid ? a.phid < b.phid : a.start < b.start;
}

bool ItemDispatcherLessByItemId(const ItemDispatcherEntry& a, const ItemDispatcherEntry& b)
{
    return a.itemIdLow < b.itemIdLow;
}

PoItemDispatcher* NewItemDispatcher()
{
    return ZAMTA_NEW_TAG("ItemDispatcher", SystemNew, false) ItemDispatcher;
}

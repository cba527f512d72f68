/*
 * Keeps two category tables, each in an entry that is also the data source of its own category
 * manager. Storing a table frees the one before and stamps the entry with the clock's time; the
 * managers read table and stamp through the entry when asked, so they follow a replacement without
 * being told. Tables and managers handed out stay the cache's own: a table lasts until it is
 * replaced, a manager until release.
 */
#include "CategoryCommon/PixCategoryCache.h"

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"CategoryCommon");

class CacheEntry final : public PixCategoryManagerData
{
public:
    bool isLoaded() override { return table != nullptr; }
    double loadTime() override { return time; }
    // Does nothing, so freshenCategoryData on these managers changes nothing: a new table arrives
    // only through setCategoryHash.
    void reload() override {}
    u32 numCategories() override { return table != nullptr ? table->members() : 0; }
    CategoryHash* categoryHash() override { return table; }

    CategoryHash* table = nullptr;
    double time = 0;
    PoCategoryManager* manager = nullptr;
};

class CategoryCache final : public PixCategoryCache
{
public:
    explicit CategoryCache(PiTimeClock* clock) : clock_(clock != nullptr ? clock : PlatformDefaultTimeClock())
    {
        for (CacheEntry& e : entries_) {
            e.manager = NewCategoryManager();
            e.manager->setCategoryManagerData(&e);
            e.manager->setTimeClock(clock_);
            e.manager->setRunMode(RunModeOperating);
        }
    }
    ~CategoryCache()
    {
        // Each manager ends before the table it reads through its entry.
        for (CacheEntry& e : entries_) {
            e.manager->deleteMe();
            delete e.table;
        }
    }

    PiCategoryManager* categoryManager(int index) override
    {
        return valid(index) ? entries_[index].manager->categoryManager() : nullptr;
    }
    CategoryHash* categoryHash(int index) override { return valid(index) ? entries_[index].table : nullptr; }
    void setCategoryHash(int index, CategoryHash* table) override
    {
        if (!valid(index)) {
            ZLOG(sLog, 3, u"CategoryCache::setCategoryHash - no entry %d\n", index);
            // The cache takes the table even when it refuses the index, so the caller never frees
            // it.
            delete table;
            return;
        }
        CacheEntry& e = entries_[index];
        // Storing the same table again only renews its time; deleting it would leave the entry
        // pointing at freed memory.
        if (e.table != table)
            delete e.table;
        e.table = table;
        e.time = clock_->time();
    }
    bool isFresh(int index, double maximumAge) override
    {
        return valid(index) && entries_[index].table != nullptr && clock_->time() < entries_[index].time + maximumAge;
    }
    void release() override { delete this; }

private:
    static bool valid(int index) { return index >= 0 && index < Entries; }

    PiTimeClock* clock_;
    CacheEntry entries_[Entries];
};

}  // namespace

PixCategoryCache* NewCategoryCache(PiTimeClock* clock)
{
    return ZAMTA_NEW_TAG("CategoryCache", SystemNew, false) CategoryCache(clock);
}

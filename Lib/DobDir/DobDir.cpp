/*
 * Keeps a table of entries by key and mirrors them as presences in a database of its own, so that
 * they can be looked up, walked in full or asked for by sphere. The map owns the entries, while a
 * vector of plain pointers to the same entries drives the full walk. One object is at once the
 * configured component, the directory and the iterator, so all callers share a single query or
 * walk. Environment and user-data size are set first, starting to operate then creates the
 * database, and clearing drops the entries before the database goes.
 */
#include "DobDir/DobDir.h"

#include "Fid/Fid.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

constexpr size_t Buckets = 32768;

const StringId& InfoName()
{
    // Built on first use and never deleted, so the name stays valid even while other statics are
    // destroyed at exit.
    static const StringId* name = new StringId(InterfaceStringIdFromTypeInfo(typeid(DobDirDobInfo)));
    return *name;
}

class DobDirImpl final : public DobDir, public PixDobDir, public PixDobDirIterator
{
public:
    ~DobDirImpl() override { dropAll(); }

    // DobDir
    void setUserDataSize(u32 bytes) override { userDataSize_ = bytes; }
    u32 userDataSize() override { return userDataSize_; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixDobDir* directory() override { return this; }

    void startOperating() override
    {
        // Makes room for 32768 entries up front, so the map does not rehash until it outgrows
        // that.
        entries_.reserve(Buckets);
        database_ = NewWorldPresenceDatabase();
        database_->setEnvironment(environment_);
        database_->setRunMode(RunModeOperating);
        presences_ = database_->wobPresenceDirectory();
    }
    void stopOperating() override { end(); }
    void clearConfiguredState() override
    {
        end();
        // Must run while the database still exists, because dropAll takes the presences out
        // through presences_.
        dropAll();
        environment_ = nullptr;
        if (database_ != nullptr) {
            database_->deleteMe();
            database_ = nullptr;
        }
        presences_ = nullptr;
        userDataSize_ = 0;
    }
    void releaseResources() override { clearConfiguredState(); }

    // PixDobDir
    u32 count() override { return static_cast<u32>(order_.size()); }
    int update(u64 key, const Triple& position, double radius) override
    {
        DobDirDobInfo* entry = find(key);
        if (entry == nullptr) {
            auto made = std::make_unique<DobDirDobInfo>();
            made->key = key;
            // The size is fixed here for the life of the entry; a later setUserDataSize does not
            // resize it.
            made->userData.assign(userDataSize_, 0);
            // The index push_back is about to fill: with two entries present, the new one gets
            // slot 2.
            made->slot = order_.size();
            entry = made.get();
            order_.push_back(entry);
            entries_.emplace(key, std::move(made));
        }
        if (presences_ == nullptr)
            return 0;
        // Added once only; later updates move the same presence by its handle, so a query does not
        // meet the key twice.
        if (entry->handle == nullptr)
            entry->handle = presences_->addPresence(entry);
        presences_->updatePresence(entry->handle, position, radius);
        entry->position = position;
        entry->radius = radius;
        return 0;
    }
    u32 setUserData(u64 key, const u8* bytes) override
    {
        // The length comes from the entry, so the caller must supply at least that many bytes.
        if (DobDirDobInfo* entry = find(key); entry != nullptr && bytes != nullptr && !entry->userData.empty())
            std::memcpy(entry->userData.data(), bytes, entry->userData.size());
        return userDataSize_;
    }
    int remove(u64 key) override
    {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return 1;
        DobDirDobInfo* entry = it->second.get();
        if (entry->handle != nullptr && presences_ != nullptr)
            presences_->removePresence(entry->handle);
        // Fills the gap with the last entry, which avoids shifting the rest but changes the walk
        // order. With keys 1, 2, 3 in slots 0, 1, 2, removing 1 leaves 3, 2 and gives 3 slot 0.
        // Removing the last entry just assigns it to itself.
        DobDirDobInfo* last = order_.back();
        order_[entry->slot] = last;
        last->slot = entry->slot;
        order_.pop_back();
        // Frees the entry, so it comes after the last use of entry.
        entries_.erase(it);
        return 0;
    }
    void removeAll() override
    {
        end();
        dropAll();
    }
    int lookup(u64 key, Triple* position, double* radius, const u8** userData) override
    {
        DobDirDobInfo* entry = find(key);
        if (entry == nullptr)
            return 1;
        if (position != nullptr)
            *position = entry->position;
        if (radius != nullptr)
            *radius = entry->radius;
        if (userData != nullptr)
            *userData = entry->userData.data();
        return 0;
    }
    PixDobDirIterator* startQuery(const Triple& point, double radius) override
    {
        end();
        if (presences_ != nullptr)
            query_ = presences_->presencesInSphere(point, radius);
        return this;
    }
    PixDobDirIterator* startAll() override
    {
        end();
        all_ = true;
        allIndex_ = 0;
        return this;
    }

    // PixDobDirIterator
    u64 next() override
    {
        if (all_) {
            if (allIndex_ >= order_.size())
                return 0;
            return order_[allIndex_++]->key;
        }
        if (query_ == nullptr)
            return 0;
        // A presence that does not answer to the entry's interface name is skipped and does not
        // end the walk.
        while (PiWobPresence* presence = query_->nextPresence()) {
            auto* entry = static_cast<DobDirDobInfo*>(presence->presenceQueryInterface(InfoName(), 0));
            if (entry != nullptr)
                return entry->key;
        }
        return 0;
    }
    void end() override
    {
        if (query_ != nullptr) {
            PixWobPresenceIterator* query = query_;
            // Cleared before the release, so another end finds nothing to release twice.
            query_ = nullptr;
            query->releaseIterator();
        }
        all_ = false;
        allIndex_ = 0;
    }

private:
    DobDirDobInfo* find(u64 key)
    {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.get();
    }
    void dropAll()
    {
        // The directory was given raw pointers to the entries, so presences go before the map
        // frees them.
        if (presences_ != nullptr)
            for (DobDirDobInfo* entry : order_)
                if (entry->handle != nullptr)
                    presences_->removePresence(entry->handle);
        order_.clear();
        entries_.clear();
    }

    PixEnvironment* environment_ = nullptr;
    u32 userDataSize_ = 0;
    std::unordered_map<u64, std::unique_ptr<DobDirDobInfo>> entries_;
    // For each entry, order_[entry->slot] is that entry; update and remove keep this true.
    std::vector<DobDirDobInfo*> order_;
    PoxWorldPresenceDatabase* database_ = nullptr;
    PixWobPresenceDirectory* presences_ = nullptr;
    PixWobPresenceIterator* query_ = nullptr;
    bool all_ = false;
    size_t allIndex_ = 0;
};

}  // namespace

void* DobDirDobInfo::presenceQueryInterface(const StringId& name, s32 index)
{
    return index <= 0 && name == InfoName() ? this : nullptr;
}

DobDir* NewDobDir()
{
    FidSystemScope system;
    return ZAMTA_NEW(DobDirImpl)();
}

/*
 * Presents a customisation store as the resource and key table that the folder code works with.
 * Calls go straight through to the store, and the store's ready and save events come back through
 * the same object to one user. Since that object is resource, table and store listener at once,
 * the table from keyTable() lives just as long as the resource.
 */
#include "Organizer/AvCustFolderResource.h"

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "AvCustResourceApi/PixAvCustResource.h"

namespace {

// The store's per-pair user flag carries the read mark.
class AvCustFolderResource final : public PixAvCustResource,
                                   public PixAvCustKeyTable,
                                   public PixAvCustResource1User
{
public:
    // Needs a store that is not null. Events that arrive before setUser() are dropped.
    explicit AvCustFolderResource(PixAvCustResource1* store) : store_(store)
    {
        store_->setAvCustResourceUser(this);
    }

    // PixAvCustResource
    void setName(const WChar* name) override { store_->setResourceName(name); }
    void setUser(PixAvCustResourceUser* user) override { user_ = user; }
    void load(int mode) override { store_->setRunMode(mode); }
    PixAvCustKeyTable* keyTable() override { return this; }
    PixRequest* save() override { return store_->save(); }
    // Ends the table from keyTable() too. The store goes first, while the user registered with it
    // still exists.
    void release() override
    {
        store_->deleteMe();
        delete this;
    }

    // PixAvCustKeyTable
    int count() override { return store_->avCustResourceValues()->numValues(); }
    const WChar* key(int index) override { return store_->avCustResourceValues()->nthKey(index); }
    const WChar* value(const WChar* key) override { return store_->avCustResourceValues()->value(key); }
    void setValue(const WChar* key, const WChar* value) override
    {
        store_->avCustResourceValues()->setValue(key, value);
    }
    void markRead(const WChar* key, bool read) override
    {
        store_->avCustResourceValues()->setUserFlag(key, read ? 1 : 0);
    }
    bool wasRead(const WChar* key) override { return store_->avCustResourceValues()->userFlag(key) != 0; }

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1*) override
    {
        if (user_ != nullptr)
            user_->onAvCustResourceReady();
    }
    void onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1*) override
    {
        if (user_ != nullptr)
            user_->onAvCustResourceSaveSuccess();
    }
    void onAvCustResourceSaveFailure(PixRequest*, PixAvCustResource1*) override
    {
        if (user_ != nullptr)
            user_->onAvCustResourceSaveFailure();
    }

private:
    // Private, so that code outside cannot delete an object of this class directly and leave the
    // store behind.
    ~AvCustFolderResource() = default;

    PixAvCustResource1* store_;
    PixAvCustResourceUser* user_ = nullptr;
};

}  // namespace

// Gives null for a null store, so callers have to test the result.
PixAvCustResource* NewAvCustFolderResource(PixAvCustResource1* store)
{
    return store != nullptr ? new AvCustFolderResource(store) : nullptr;
}

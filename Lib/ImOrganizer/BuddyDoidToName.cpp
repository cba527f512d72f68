/*
 * Turns doids into names and names into doids through an avatar directory that answers later. Two
 * lists hold the queued lookups, and each entry remembers the request now pending for it. Starting
 * a batch fills in those request pointers, and nameAndDoidResponse finds the entry again by
 * comparing them. A found entry leaves its list before the user hears of it; one without a result
 * stays, with its pointer cleared.
 */
#include "ImOrganizer/BuddyDoidToName.h"

#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <list>
#include <string>

namespace {

LogFacilityHandle sLog(u"BuddyDoidToName");

struct DoidNode
{
    u64 doid;
    // Null while nothing is pending. An answer is matched by this pointer alone, not by the doid.
    PixRequest* request;
};

struct NameNode
{
    std::u16string name;
    PixRequest* request;
};

class BuddyDoidToName final : public PixBuddyDoidToName, public PixAvatarDirectoryUser
{
public:
    ~BuddyDoidToName() override { dropAll(); }

    // RunModeMixIn
    void stopOperating() override { dropAll(); }
    void clearConfiguredState() override
    {
        directory_ = nullptr;
        user_ = nullptr;
    }

    // PixBuddyDoidToName
    void setUser(PixBuddyNameUser* user) override { user_ = user; }
    void setDirectory(PixAvatarDirectory* directory) override { directory_ = directory; }
    void addDoidLookup(u64 doid) override { doidLookups_.push_back({doid, nullptr}); }
    void addNameLookup(const char* utf8Name) override { nameLookups_.push_back({Utf8ToU16String(utf8Name), nullptr}); }
    void startDoidLookups() override
    {
        if (directory_ == nullptr)
            return;
        for (DoidNode& node : doidLookups_) {
            // The pointer is stored before the request starts, because an answer can be matched
            // only once it is here.
            node.request = directory_->asynchronousGetName(node.doid, this);
            if (node.request != nullptr)
                node.request->startRequest();
        }
    }
    void startNameLookups() override
    {
        if (directory_ == nullptr)
            return;
        for (NameNode& node : nameLookups_) {
            node.request = directory_->asynchronousGetDoid(node.name.c_str(), this);
            if (node.request != nullptr)
                node.request->startRequest();
        }
    }
    void cancelAll() override
    {
        for (DoidNode& node : doidLookups_)
            cancel(node.request);
        for (NameNode& node : nameLookups_)
            cancel(node.request);
    }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        if (request == nullptr)
            return;
        // A request that is in neither list, such as one cancelled or replaced by a newer batch,
        // falls through both loops and is ignored.
        for (auto it = doidLookups_.begin(); it != doidLookups_.end(); ++it) {
            if (it->request != request)
                continue;
            // The request has ended, so the entry lets go of it; a later cancelAll must not cancel
            // it again.
            it->request = nullptr;
            if (name != nullptr && name[0] != 0) {
                // The entry is erased before the user is called, so a callback that queues or
                // cancels lookups finds the list already settled.
                doidLookups_.erase(it);
                const std::string found = U16ToUtf8String(name);
                if (user_ != nullptr)
                    user_->onNameFound(found.c_str(), doid);
            } else {
                ZLOG(sLog, 3, u"::nameAndDoidResponse: No name found for avatar with doid: %lld\n",
                     static_cast<long long>(doid));
                if (user_ != nullptr)
                    user_->onNameNotFound(doid);
            }
            return;
        }
        for (auto it = nameLookups_.begin(); it != nameLookups_.end(); ++it) {
            if (it->request != request)
                continue;
            it->request = nullptr;
            // Here a doid of 0 means not found. On success the user gets the name from the
            // directory's answer, on failure the name that was queued.
            if (doid != 0) {
                nameLookups_.erase(it);
                const std::string found = U16ToUtf8String(name);
                if (user_ != nullptr)
                    user_->onDoidFound(found.c_str(), doid);
            } else {
                ZLOG(sLog, 3, u"::nameAndDoidResponse: No doid found for avatar with name: %s\n", it->name.c_str());
                // The name is copied out first, since the callback may stop this object and so
                // clear the list that holds the entry.
                const std::string asked = U16ToUtf8String(it->name.c_str());
                if (user_ != nullptr)
                    user_->onDoidNotFound(asked.c_str());
            }
            return;
        }
    }

private:
    // Takes the pointer by reference and clears it before cancelling, so an answer raised during
    // the cancel no longer matches an entry.
    static void cancel(PixRequest*& request)
    {
        if (PixRequest* r = request) {
            request = nullptr;
            r->cancelRequest();
        }
    }
    void dropAll()
    {
        // Cancelling comes before clearing, because the lists hold the only pointers kept here to
        // the pending requests.
        cancelAll();
        doidLookups_.clear();
        nameLookups_.clear();
    }

    PixAvatarDirectory* directory_ = nullptr;
    PixBuddyNameUser* user_ = nullptr;
    std::list<DoidNode> doidLookups_;
    std::list<NameNode> nameLookups_;
};

}  // namespace

PixBuddyDoidToName* NewBuddyDoidToName()
{
    return ZAMTA_NEW(BuddyDoidToName)();
}

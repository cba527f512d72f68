/*
 * Runs one pilot's buddy list by joining the organizer to its storage, the avatar directory, the
 * presence client and the stored folder configuration. signOn starts the organizer and opens the
 * store; when the store is ready, its values become the organizer's key table and the tree is
 * loaded. From then on tree changes flow back as saves, presence messages become buddy statuses,
 * and typed names become doids before a buddy is added or removed. Most of these answers arrive
 * later as callbacks on Impl, which matches them by request pointer. signOff ends the session but
 * keeps the parts for the next signOn.
 */
#include "ImOrganizer/ImBuddyList.h"

#include "EventApi/PiEventQueue.h"
#include "ZamtaText/Name.h"

#include "AvCust/PixAvCustManager.h"
#include "AvCustResource/PixAvCustResource1.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "ImOrganizer/BuddyDoidToName.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/OrganizerStorage.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <list>
#include <string>

namespace {

constexpr const char* NoSuchBuddy = "The buddy you are trying to add does not exist.  Please try adding someone else.";
constexpr const char* NotYourself = "You cannot add yourself as a buddy!";

// The organizer storage's key table over the folder configuration's pairs.
class ValuesTable final : public PixAvCustKeyTable
{
public:
    // The values are borrowed from the store, so a table must not be used after its store is
    // deleted.
    explicit ValuesTable(PixAvCustResourceValues* values) : values_(values) {}
    int count() override { return values_->numValues(); }
    const WChar* key(int index) override { return values_->nthKey(index); }
    const WChar* value(const WChar* key) override { return values_->value(key); }
    void setValue(const WChar* key, const WChar* value) override { values_->setValue(key, value); }
    // The read mark is kept as the pair's user flag, 1 or 0; when read back, any value other than
    // 0 counts as read.
    void markRead(const WChar* key, bool read) override { values_->setUserFlag(key, read ? 1 : 0); }
    bool wasRead(const WChar* key) override { return values_->userFlag(key) != 0; }

private:
    PixAvCustResourceValues* values_;
};

// One typed name waiting for its doid. The folder matters for an add; a removal passes 0 and does
// not read it.
struct RequestNode
{
    PixRequest* request;
    u64 folderId;
};

}  // namespace

struct ImBuddyList::Impl final : PixImOrganizerTreeListener,
                                 PixAvatarDirectoryUser,
                                 PixWhosOnlineEtpClientUser,
                                 PixImPresenceWatcher,
                                 PixAvCustResource1User,
                                 PixRequester,
                                 PiEventHandler
{
    // Makes and wires the parts once for the object's whole life, without setting any of them
    // operating. The presence client is joined here too, not at signOn, so its messages can also
    // arrive between sessions.
    explicit Impl(const ImBuddyListServices& s) : services(s)
    {
        storage = NewOrganizerStorage();
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        names = NewBuddyDoidToName();
        names->setDirectory(services.directory);
        organizerComponent = NewImOrganizer();
        organizerComponent->setOrganizerStorage(storage->storageFace());
        organizerComponent->setFolderTreeBuilder(builder->builderFace());
        organizerComponent->setBuddyDoidToName(names);
        organizerComponent->setAvCustGroups(services.groups);
        organizerComponent->setPresenceWatcher(this);
        if (services.presence != nullptr)
            presenceHandle = services.presence->addWhosOnlineEtpClientUser(this);
    }
    ~Impl()
    {
        // The delayed event and the session end first, while all parts still exist. The organizer
        // is then deleted before the lookups, tree builder and storage it was given.
        cancelOwnPresence();
        signOff();
        if (services.presence != nullptr)
            services.presence->removeWhosOnlineEtpClientUser(presenceHandle);
        organizerComponent->deleteMe();
        names->deleteMe();
        builder->deleteMe();
        storage->deleteMe();
    }

    void signOn(u64 doid)
    {
        // Signing on again first ends the running session, so nothing pending carries over to
        // another pilot. A doid of 0 therefore amounts to a plain signOff.
        signOff();
        if (doid == 0)
            return;
        pilot = doid;
        // The name lookups are operating before the organizer that uses them; signOff freezes the
        // two in the opposite order.
        names->setRunMode(RunModeOperating);
        organizerComponent->setRunMode(RunModeOperating);
        organizerComponent->organizer()->setTreeChangeListener(this);
        // Without a store the organizer still runs, but loaded stays false and both kinds of save
        // stop at their guards.
        if (services.stores != nullptr) {
            store = services.stores->newAvCustResource();
            if (store != nullptr) {
                store->setResourceName(u"Folders.conf");
                // The user is set before the store starts running, so that the ready callback has
                // somewhere to go.
                store->setAvCustResourceUser(this);
                store->setRunMode(RunModeOperating);
            }
        }
    }

    void signOff()
    {
        for (std::list<RequestNode>* list : {&adds, &removes})
            for (RequestNode& node : *list)
                node.request->cancelRequest();
        adds.clear();
        removes.clear();
        // The slot is emptied before the cancel, so an end reported during it matches no slot in
        // saveEnded and starts no further save.
        if (PixRequest* r = treeSave) {
            treeSave = nullptr;
            r->cancelRequest();
        }
        if (PixRequest* r = explicitSave) {
            explicitSave = nullptr;
            r->cancelRequest();
        }
        if (organizerComponent->runMode() == RunModeOperating)
            organizerComponent->setRunMode(RunModeFrozen);
        if (names->runMode() == RunModeOperating)
            names->setRunMode(RunModeFrozen);
        // The table reads the store's values, so it goes before the store, and after the organizer
        // that reads through it has been frozen.
        table.reset();
        if (PixAvCustResource1* s = store) {
            // With the member already null, a ready callback raised while the store shuts down
            // fails the comparison in onAvCustResourceReady.
            store = nullptr;
            s->setRunMode(RunModeFrozen);
            s->deleteMe();
        }
        loaded = false;
        pilot = 0;
    }

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* resource) override
    {
        // Drops a callback from any resource other than the current session's store.
        if (resource != store)
            return;
        loaded = true;
        table = std::make_unique<ValuesTable>(resource->avCustResourceValues());
        PixImOrganizer* o = organizerComponent->organizer();
        o->setStorageKey(u"b");
        // The table must be in place before loadTree, which reads the folders through it. Since
        // loaded is already true, a change reported during loading gets past that guard in
        // saveTree.
        o->setStorageStore(table.get());
        o->loadTree();
    }
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*) override { saveEnded(save); }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*) override { saveEnded(save, false); }
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}

    void saveEnded(PixRequest* save, bool succeeded = true)
    {
        // The ended save is recognised by its slot. If three tree changes arrive during a tree
        // save, each sets the same flag, and the successful end starts one more save, not three. A
        // failure frees the slot but starts nothing, so a store that keeps failing is not asked in
        // a loop.
        if (save == treeSave) {
            treeSave = nullptr;
            if (succeeded && treeSaveWanted)
                saveTree();
        } else if (save == explicitSave) {
            explicitSave = nullptr;
            if (succeeded && explicitSaveWanted)
                saveExplicitly();
        }
    }

    // One save at a time of each kind; changes during a save are written by one save after it.
    void saveTree()
    {
        // The wish is noted before the guard, so a call that cannot save now still leaves its
        // mark. The flag is cleared only once the store has really made a request.
        treeSaveWanted = true;
        if (store == nullptr || !loaded || treeSave != nullptr || explicitSave != nullptr)
            return;
        // The organizer saves its tree before the store makes its request. An explicit save leaves
        // this step out and saves the store's values as they stand.
        organizerComponent->organizer()->saveTree();
        treeSave = store->save();
        if (treeSave != nullptr) {
            treeSaveWanted = false;
            // The slot and flag are settled before the start, so even an end reported during
            // startRequest is matched and can lead to a follow-up save.
            treeSave->startRequest();
        }
    }
    void saveExplicitly()
    {
        explicitSaveWanted = true;
        if (store == nullptr || !loaded || explicitSave != nullptr || treeSave != nullptr)
            return;
        // Both kinds of save go to the same store, which is why the guard above also waits for a
        // running tree save.
        explicitSave = store->save();
        if (explicitSave != nullptr) {
            explicitSaveWanted = false;
            explicitSave->startRequest();
        }
    }

    // PixImOrganizerTreeListener
    void onOrganizerTreeChanged() override { saveTree(); }

    // Name lookups of typed buddy names.
    void lookUp(std::list<RequestNode>& list, const char* name, u64 folderId)
    {
        // With no directory, or no request from it, the call ends without a message to the owner.
        if (services.directory == nullptr)
            return;
        const std::u16string wide = Utf8ToU16String(name);
        PixRequest* request = services.directory->asynchronousGetDoid(wide.c_str(), this);
        if (request == nullptr)
            return;
        // The entry is listed before the request starts, so its answer can be matched. The list
        // chosen by the caller decides what the answer will do.
        list.push_back({request, folderId});
        request->startRequest();
    }
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        for (auto it = adds.begin(); it != adds.end(); ++it)
            if (it->request == request) {
                // The folder is copied out because erasing the entry destroys it. The entry goes
                // before the organizer or owner is called, so this request is no longer pending by
                // then.
                const u64 folder = it->folderId;
                adds.erase(it);
                // With pilot 91, an answer of 0 reports an unknown buddy, 91 is refused as the
                // pilot itself, and 92 is added to the folder under the name the directory
                // returned.
                if (doid == 0)
                    error(NoSuchBuddy);
                else if (doid == pilot)
                    error(NotYourself);
                else
                    organizerComponent->organizer()->addBuddy(U16ToUtf8String(name).c_str(), doid, folder);
                return;
            }
        for (auto it = removes.begin(); it != removes.end(); ++it)
            if (it->request == request) {
                removes.erase(it);
                // Removing a name that has no doid does nothing and reports no error, unlike
                // adding one.
                if (doid != 0)
                    organizerComponent->organizer()->removeBuddy(doid);
                return;
            }
    }
    void error(const char* message)
    {
        if (owner != nullptr)
            owner->onBuddyListError(message);
    }

    // PixImPresenceWatcher
    void watch(u64 doid) override
    {
        if (services.presence != nullptr)
            services.presence->registerForAvailabilityInfo(doid);
    }
    void unwatch(u64 doid) override
    {
        if (services.presence != nullptr)
            services.presence->unRegisterForAvailabilityInfo(doid);
    }

    // PixWhosOnlineEtpClientUser
    void onBuddyLogInMessage(u64 doid, int) override { setStatus(doid, StatusActive); }
    void onBuddyLogOutMessage(u64 doid) override { setStatus(doid, StatusOffline); }
    void onRegisteredLogInMessage(u64 doid, int) override { setStatus(doid, StatusActive); }
    void onRegisteredLogOutMessage(u64 doid) override { setStatus(doid, StatusOffline); }
    void onNotifyAvailabilityMessage(u64 doid, int code) override
    {
        const int status = ImStatusOfPresenceCode(code);
        // A negative status means the code has no status to show, so the message is dropped.
        if (status < 0)
            return;
        // The pilot's own presence goes to the owner and not into the buddy list. Both doids are
        // compared because one comes from signOn and the other from the channel opening. The tests
        // against 0 keep a doid of 0 from matching while either is unset.
        if ((doid == pilot && pilot != 0) || (doid == ownPresenceDoid && ownPresenceDoid != 0)) {
            if (owner != nullptr)
                owner->onOwnPresence(status);
            return;
        }
        setStatus(doid, status);
    }
    void onAvailabilityIdleSettingsMessage(bool, int) override {}
    void avatarAvailabilityDataOutdated() override
    {
        // Presence messages can arrive while signed off, when the organizer is frozen and must be
        // left alone.
        if (organizerComponent->runMode() == RunModeOperating)
            organizerComponent->organizer()->resetBuddyStatuses();
    }
    // The channel opened for the pilot: its own presence is asked for 0.1 s later.
    void onEtpConnectionOpened(u64 doid) override
    {
        ownPresenceDoid = doid;
        // Reopening replaces a waiting event, so at most one is pending. With a doid of 0 the old
        // event is removed and no new one is set.
        cancelOwnPresence();
        if (services.queue != nullptr && doid != 0)
            ownPresenceEvent = services.queue->addEventWithDelay(this, ImOwnPresenceDelay);
    }
    void onEvent(unsigned) override
    {
        // This event has fired, so its id is forgotten before anything else; otherwise
        // cancelOwnPresence would later try to remove it.
        ownPresenceEvent = EventIdNull;
        if (services.presence != nullptr && ownPresenceDoid != 0)
            services.presence->registerForAvailabilityInfo(ownPresenceDoid);
    }
    Name name() override { return Name(u"ImBuddyList"); }
    void cancelOwnPresence()
    {
        // Harmless when nothing is waiting, which lets the destructor and each channel opening
        // call it unconditionally.
        if (ownPresenceEvent != EventIdNull && services.queue != nullptr)
            services.queue->removeEvent(ownPresenceEvent);
        ownPresenceEvent = EventIdNull;
    }
    void setStatus(u64 doid, int status)
    {
        if (organizerComponent->runMode() == RunModeOperating)
            organizerComponent->organizer()->setBuddyStatus(doid, status);
    }

    ImBuddyListServices services;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    PixBuddyDoidToName* names = nullptr;
    PixImOrganizerComponent* organizerComponent = nullptr;
    WhosOnlineEtpClientUserHandle presenceHandle = nullptr;
    // Set when the channel opens and kept through signOff, unlike pilot.
    u64 ownPresenceDoid = 0;
    unsigned ownPresenceEvent = EventIdNull;
    ImBuddyListOwner* owner = nullptr;
    PixAvCustResource1* store = nullptr;
    std::unique_ptr<ValuesTable> table;
    // True from the store's ready callback until signOff; no save is started while it is false.
    bool loaded = false;
    // 0 while signed off.
    u64 pilot = 0;
    // The save in flight, or null. At most one of treeSave and explicitSave is set at a time,
    // since each save method checks both.
    PixRequest* treeSave = nullptr;
    PixRequest* explicitSave = nullptr;
    bool treeSaveWanted = false;
    bool explicitSaveWanted = false;
    std::list<RequestNode> adds;
    std::list<RequestNode> removes;
};

ImBuddyList::ImBuddyList(const ImBuddyListServices& services) : impl_(std::make_unique<Impl>(services)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
ImBuddyList::~ImBuddyList() = default;

void ImBuddyList::setListeners(PixImOrganizerFolderListener* folders, PixImOrganizerBuddyListener* buddies,
                               PixImOrganizerIgnoreListener* ignores, ImBuddyListOwner* owner)
{
    impl_->organizerComponent->setFolderListener(folders);
    impl_->organizerComponent->setBuddyListener(buddies);
    impl_->organizerComponent->setIgnoreListener(ignores);
    // The owner may be null; errors and own presence are then dropped.
    impl_->owner = owner;
}

void ImBuddyList::signOn(u64 pilotDoid)
{
    impl_->signOn(pilotDoid);
}

void ImBuddyList::signOff()
{
    impl_->signOff();
}

PixImOrganizer* ImBuddyList::organizer()
{
    return impl_->organizerComponent->organizer();
}

void ImBuddyList::setPresence(int status)
{
    // Without a presence client the status is dropped, not kept for later.
    if (impl_->services.presence != nullptr)
        impl_->services.presence->setPilotAvailability(ImPresenceCodeOfStatus(status));
}

void ImBuddyList::addBuddyByName(const char* name, u64 folderId)
{
    // Returns before the name is resolved; the buddy is added, or an error sent to the owner, when
    // the directory answers.
    impl_->lookUp(impl_->adds, name, folderId);
}

void ImBuddyList::removeBuddyByName(const char* name)
{
    // The folder is passed as 0 because a removal goes by doid alone.
    impl_->lookUp(impl_->removes, name, 0);
}

void ImBuddyList::saveFolderConfiguration()
{
    // Before the configuration is loaded, or during another save, this only marks the save as
    // wanted.
    impl_->saveExplicitly();
}

bool ImBuddyList::folderConfigurationLoaded() const
{
    return impl_->loaded;
}

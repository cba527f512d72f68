/*
 * Keeps one pilot's root folders, one for each folder kind, in step with a key/value resource that
 * is loaded and saved through callbacks. Setting the pilot or enabling translators while operating
 * rebuilds the roots and opens the resource; its ready callback then fills the roots and tells the
 * users. Folder changes schedule a delayed save, which writes the dirty roots into the resource's
 * table. state_ tells the ready callback what to go on with and holds saves back during a load.
 * Pilot change, pilot loss and shutdown drop everything through handlePilotLoss().
 */
#include "Organizer/PixOrganizer.h"

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Organizer/AvCustFolderResource.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "TimeApi/PiTimeClock.h"

#include <climits>
#include <vector>

static LogFacilityHandle sLog(u"Organizer");

namespace {

// Added to the time of the event queue's clock when a folder changes.
constexpr double kSaveDelay = 5.0;
constexpr size_t kTextSize = 256;

// StateNone holds before startOperating() and after shutDown(), and folder changes are ignored in
// it. StateLoading lasts until the resource has arrived and the roots are filled.
enum OrganizerState : u32
{
    StateNone = 0,
    StateIdle = 1,
    StateLoading = 2,
    StateSaving = 3,
};

_dataDrivenSprintfHandle* const sDeleteTitle = RegisterDataDrivenSprintfHandle(u"Dialog Title: Confirm delete", u"");
_dataDrivenSprintfHandle* const sDeleteText =
    RegisterDataDrivenSprintfHandle(u"Dialog Text: Do you really want to delete this item?", u"");
_dataDrivenSprintfHandle* const sWardrobeTab = RegisterDataDrivenSprintfHandle(u"Organizer: Wardrobe Tab Name", u"");

OrganizerWindowFactory gWindowFactory = nullptr;
OrganizerTranslatorsFactory gTranslatorsFactory = nullptr;

// Formats on the first call and returns the same text from then on. The buffer must hold kTextSize
// characters, and buffer and done must belong to one handle alone, or one text would be returned
// for another.
const WChar* FormatOnce(_dataDrivenSprintfHandle* handle, WChar* buffer, bool& done)
{
    if (!done) {
        DataDrivenFormatter f(handle);
        f.format(buffer, kTextSize);
        done = true;
    }
    return buffer;
}

// Folders, resource and event queue call back into this one object, so shutDown() has to release
// or unschedule them before it goes.
class Organizer1 final : public Organizer,
                         public PixOrganizer,
                         public PiEventHandler,
                         public PixAvCustResourceUser,
                         public PixOrganizerChangeListener,
                         public PixGuiCommandHandler
{
public:
    // May follow stopOperating(); shutDown() nulls what it releases, so the second run finds
    // nothing left.
    ~Organizer1() override { shutDown(); }

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override { shutDown(); }

    // Organizer
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setPilotDoid(u64 doid) override
    {
        // Setting the same pilot again keeps the loaded folders instead of rebuilding them.
        if (doid == pilot_)
            return;
        // Another pilot's folders live in another resource: drop this one's first.
        if (pilot_ != 0 && doid != 0 && runMode() == RunModeOperating)
            handlePilotLoss();
        pilot_ = doid;
        if (runMode() == RunModeOperating && translatorsEnabled_)
            rebuildFolders();
    }
    // May be called before operating; startOperating() then does the rebuild. Without a factory
    // the folders are still built, with null translators.
    void enableTranslators() override
    {
        translatorsEnabled_ = true;
        if (translators_ == nullptr && gTranslatorsFactory != nullptr) {
            translators_ = gTranslatorsFactory(env_);
            if (translators_ != nullptr)
                translators_->connectServices();
        }
        if (runMode() == RunModeOperating)
            rebuildFolders();
    }
    PixOrganizer* organizerFace() override { return this; }

    // PixOrganizer
    PixOrganizerFolder* folder(int kind) override
    {
        return kind >= 0 && kind < OrganizerFolderTypeCount ? roots_[kind] : nullptr;
    }
    // Made on first use. The translators' own window comes before the factory's; when neither
    // gives one the result is null, and the next call tries again.
    PixOrganizerWindow* window() override
    {
        if (window_ == nullptr && translators_ != nullptr)
            window_ = translators_->newWindow();
        if (window_ == nullptr && gWindowFactory != nullptr)
            window_ = gWindowFactory(env_);
        return window_;
    }
    // New users go to the front and are therefore told first. The current state is reported at
    // once, which may be "not ready".
    void addUser(PixOrganizerUser* user) override
    {
        users_.insert(users_.begin(), user);
        user->organizerReady(ready_, pilot_);
    }
    // Takes out one registration, so a user added twice stays registered once.
    void removeUser(PixOrganizerUser* user) override
    {
        for (auto it = users_.begin(); it != users_.end(); ++it)
            if (*it == user) {
                users_.erase(it);
                return;
            }
    }
    void showWindow(int kind) override
    {
        PixOrganizerWindow* w = window();
        auto* transition = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                                 env_->variable(OutZamtaTransitionManagerEnvName))
                                           : nullptr;
        if (transition != nullptr)
            transition->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
        if (w != nullptr)
            w->show(kind);
    }
    // The folder gets its translator, storage and builder before it starts operating, and users
    // hear of it after that. Storage and builder are null unless startOperating() has run.
    PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator* translator) override
    {
        PoxOrganizerFolder* folder = NewOrganizerRootFolder();
        folder->setEnvironment(env_);
        folder->setChangeListener(this);
        folder->setTranslator(translator);
        folder->setStorage(storage_ != nullptr ? storage_->storageFace() : nullptr);
        folder->setTreeBuilder(builder_ != nullptr ? builder_->builderFace() : nullptr);
        folder->setRunMode(RunModeOperating);
        // Walks a copy, because a user may add or remove users from inside the call. One removed
        // during the walk is still called, so it must outlive the walk.
        for (PixOrganizerUser* u : std::vector<PixOrganizerUser*>(users_))
            u->folderCreated(folder->folderFace());
        return folder->folderFace();
    }
    // Zero is refused first, since it would otherwise match pilot_ when there is no pilot.
    bool isReadyFor(u64 doid) override { return doid != 0 && doid == pilot_ && ready_; }
    int shownCategory() override
    {
        if (window_ == nullptr || !window_->isShown())
            return 4;
        // Several kinds share a category: 1, 2 and 12 all give 0. The value 4 stands for no
        // window, a hidden window and the kinds not listed.
        switch (window_->shownKind()) {
        case 0:
            return 2;
        case 1:
        case 2:
        case 12:
            return 0;
        case 3:
            return 1;
        case 4:
            return 3;
        default:
            return 4;
        }
    }
    // Held back until the ready callback, as the table must not be read earlier.
    PixAvCustResource* folderResource() override { return resourceLoaded_ ? resource_ : nullptr; }

    // PiEventHandler
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is forgotten before saving; a later change must not try
        // to remove it from the queue.
        pendingEvent_ = EventIdNull;
        saveBuiltinFolders();
    }
    Name name() override { return Name(u"Organizer"); }

    // PixAvCustResourceUser
    void onAvCustResourceReady() override
    {
        resourceLoaded_ = true;
        ZLOG(sLog, 5, u"Organizer::loadAvCustResource() - Done\n");
        // Takes up the step that was waiting for the resource; in the idle state nothing is
        // waiting.
        if (state_ == StateLoading)
            loadBuiltinFolders();
        else if (state_ == StateSaving)
            saveBuiltinFolders();
    }
    void onAvCustResourceSaveSuccess() override
    {
        ZLOG(sLog, 5, u"Organizer::onAvCustResourceSaveSuccess()\n");
        pendingSave_ = nullptr;
        failedSaves_ = 0;
    }
    void onAvCustResourceSaveFailure() override
    {
        ZLOG(sLog, 3, u"Organizer::onAvCustResourceSaveFailure()\n");
        pendingSave_ = nullptr;
        // Stops counting at INT_MAX, as one more would overflow the int. From there on no further
        // retry is scheduled.
        if (failedSaves_ < INT_MAX)
            ++failedSaves_;
        if (failedSaves_ < INT_MAX)
            onOrganizerFolderChanged();
    }

    // PixOrganizerChangeListener: saves are debounced.
    void onOrganizerFolderChanged() override
    {
        if (state_ == StateNone || queue_ == nullptr)
            return;
        // Replaces the waiting event. Changes at 10 and 12 give one save at 17: the event for 15
        // is removed and 12 + 5 is scheduled.
        if (pendingEvent_ != EventIdNull)
            queue_->removeEvent(pendingEvent_);
        PiTimeClock* clock = queue_->timeClock();
        double now = clock != nullptr ? clock->time() : 0.0;
        pendingEvent_ = queue_->addEvent(this, now + kSaveDelay);
    }

    // PixGuiCommandHandler: "openFolders".
    void onGuiCommand() override { showWindow(OrganizerFolderTypeFavoritePlaces); }

private:
    void rebuildFolders();
    void loadBuiltinFolders();
    void saveBuiltinFolders();
    void handlePilotLoss();
    void releaseWindow()
    {
        if (window_ != nullptr)
            window_->release();
        window_ = nullptr;
    }
    // The order matters. With the users cleared, handlePilotLoss() notifies nobody; the roots go
    // before the storage and the builder they were given; and state_ is set last, because
    // handlePilotLoss() leaves it idle.
    void shutDown()
    {
        users_.clear();
        releaseWindow();
        handlePilotLoss();
        if (translators_ != nullptr)
            translators_->release();
        translators_ = nullptr;
        if (storage_ != nullptr)
            storage_->deleteMe();
        storage_ = nullptr;
        if (builder_ != nullptr)
            builder_->deleteMe();
        builder_ = nullptr;
        state_ = StateNone;
    }

    PixEnvironment* env_ = nullptr;
    u64 pilot_ = 0;
    std::vector<PixOrganizerUser*> users_;
    PixOrganizerFolder* roots_[OrganizerFolderTypeCount] = {};
    u32 state_ = StateNone;
    PixOrganizerWindow* window_ = nullptr;
    PixAvCustManager* manager_ = nullptr;
    // Owned. Set as soon as loading starts, but its table may be used just when resourceLoaded_ is
    // true.
    PixAvCustResource* resource_ = nullptr;
    bool resourceLoaded_ = false;
    OrganizerStorage* storage_ = nullptr;
    OrganizerFolderTreeBuilder* builder_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned pendingEvent_ = EventIdNull;
    int failedSaves_ = 0;
    // Set from the start of a save until its success or failure callback, or until the pilot is
    // lost; blocks a second save meanwhile.
    PixRequest* pendingSave_ = nullptr;
    bool translatorsEnabled_ = false;
    PixOrganizerTranslators* translators_ = nullptr;
    // True once the roots were filled from the resource, false again after handlePilotLoss().
    bool ready_ = false;
};

// The environment has to be set before this. Without one there is no manager and no queue, so
// nothing is loaded and no save is scheduled.
void Organizer1::startOperating()
{
    manager_ = env_ != nullptr ? GetAvCustManager(env_) : nullptr;
    queue_ = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
    pendingEvent_ = EventIdNull;
    failedSaves_ = 0;
    window_ = nullptr;
    resourceLoaded_ = false;
    state_ = StateIdle;
    storage_ = NewOrganizerStorage();
    storage_->setClock(env_ != nullptr ? GetClusterTimeClock(env_) : nullptr);
    builder_ = NewOrganizerFolderTreeBuilder();
    // The builder hands this storage to the requests it makes, so the storage has to be created
    // first.
    builder_->setStorage(storage_->storageFace());
    auto* commands = env_ != nullptr ? static_cast<PixGuiCommandClient*>(env_->variable(GuiPuppetClientEnvName)) : nullptr;
    if (commands != nullptr)
        commands->addGuiCommandHandler(StringId(u"openFolders"), this);
    if (translatorsEnabled_)
        rebuildFolders();
}

void Organizer1::rebuildFolders()
{
    // The window may show the old roots, so it goes before they do; window() makes a new one on
    // demand.
    releaseWindow();
    if (pilot_ == 0) {
        handlePilotLoss();
        return;
    }
    // While a load is under way the roots are fresh and still waiting for their content, so they
    // are kept.
    if (state_ != StateLoading) {
        // Takes the pilot away from the translators while folders are exchanged; they get it back
        // at the end, after the load has begun.
        if (translators_ != nullptr)
            translators_->setPilotDoid(0);
        for (int kind = 0; kind < OrganizerFolderTypeCount; ++kind) {
            if (roots_[kind] != nullptr)
                roots_[kind]->release();
            roots_[kind] = createFolder(translators_ != nullptr ? translators_->folderTranslator(kind) : nullptr);
            roots_[kind]->setName(OrganizerFolderTypeName(kind));
        }
    }
    loadBuiltinFolders();
    if (translators_ != nullptr)
        translators_->setPilotDoid(pilot_);
}

// Runs twice for a new resource: the first call opens it and returns in StateLoading, then the
// ready callback calls again and the roots are filled. With the resource already loaded, one call
// does it all.
void Organizer1::loadBuiltinFolders()
{
    state_ = StateLoading;
    if (!resourceLoaded_) {
        // An existing resource_ means that its load is already running, so it is not opened again.
        if (pilot_ != 0 && resource_ == nullptr) {
            ZLOG(sLog, 5, u"Organizer::loadAvCustResource() - Started\n");
            PixAvCustInterfaces* faces = manager_ != nullptr ? manager_->avCustInterfaces() : nullptr;
            resource_ = faces != nullptr ? NewAvCustFolderResource(faces->newAvCustResource()) : nullptr;
            if (resource_ != nullptr) {
                // The user is set before load(), so that a ready callback from inside load() would
                // still arrive.
                resource_->setUser(this);
                resource_->setName(u"Folders.conf");
                resource_->load(3);
            }
        }
        return;
    }
    PixAvCustKeyTable* table = resource_->keyTable();
    const WChar* prefixes[OrganizerFolderTypeCount];
    for (int kind = 0; kind < OrganizerFolderTypeCount; ++kind) {
        prefixes[kind] = OrganizerFolderPrefix(kind);
        if (roots_[kind] != nullptr)
            roots_[kind]->loadFromStorage(table, prefixes[kind], kind);
    }
    // Comes after the loop, when the roots have been told to load, and gets all prefixes because
    // the roots share one table.
    if (roots_[0] != nullptr)
        roots_[0]->sanityCheckStorage(table, prefixes, OrganizerFolderTypeCount);
    // Set before the users are told, so that isReadyFor() already agrees when they ask from inside
    // the call. state_ stays at loading until they return, which holds back a save they might
    // cause.
    ready_ = true;
    for (PixOrganizerUser* u : std::vector<PixOrganizerUser*>(users_))
        u->organizerReady(true, pilot_);
    state_ = StateIdle;
}

// Writes the dirty roots into the table, then asks the resource for a request that stores it.
// Nothing happens during a load, since half-filled roots must not replace what is stored.
void Organizer1::saveBuiltinFolders()
{
    if (state_ == StateLoading || !resourceLoaded_ || resource_ == nullptr)
        return;
    state_ = StateSaving;
    // Returns with state_ still at saving, so a ready callback in that state calls this method
    // again.
    if (pendingSave_ != nullptr) {
        ZLOG(sLog, 3, u"SaveBuiltInFolders called but request to save is already initiated\n");
        return;
    }
    PixAvCustKeyTable* table = resource_->keyTable();
    for (int kind = 0; kind < OrganizerFolderTypeCount; ++kind)
        if (roots_[kind] != nullptr && roots_[kind]->isDirty())
            roots_[kind]->saveToStorage(table, OrganizerFolderPrefix(kind));
    ZLOG(sLog, 5, u"Organizer::saveBuiltinFolders() Save started\n");
    PixRequest* request = resource_->save();
    if (request != nullptr) {
        // Stored before the start: if the request finished inside startRequest(), the callback
        // would clear pendingSave_, and setting it afterwards would block later saves.
        pendingSave_ = request;
        request->startRequest();
    } else {
        ZLOG(sLog, 3, u"saveBuiltinFolders called when there is no actual change to the folders!\n");
    }
    state_ = StateIdle;
}

// Drops everything tied to the pilot and ends idle, ready for the next one. Translators and window
// let go of the folders before the roots are released.
void Organizer1::handlePilotLoss()
{
    ZLOG(sLog, 5, u"Organizer:: handlePilotLoss()");
    if (translators_ != nullptr)
        translators_->setPilotDoid(0);
    if (window_ != nullptr)
        window_->removeAllRootFolders();
    for (PixOrganizerFolder*& root : roots_) {
        if (root != nullptr)
            root->release();
        root = nullptr;
    }
    // Cleared before the users are told, so isReadyFor() gives false inside their calls.
    ready_ = false;
    for (PixOrganizerUser* u : std::vector<PixOrganizerUser*>(users_))
        u->organizerReady(false, 0);
    if (pendingSave_ != nullptr) {
        PixRequest* request = pendingSave_;
        // Cleared before cancelling, so a callback from inside the cancel finds no save pending.
        // An event it might schedule is removed further down.
        pendingSave_ = nullptr;
        request->cancelRequest();
    }
    if (resource_ != nullptr)
        resource_->release();
    resource_ = nullptr;
    resourceLoaded_ = false;
    if (pendingEvent_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(pendingEvent_);
    pendingEvent_ = EventIdNull;
    state_ = StateIdle;
}

}  // namespace

// Looked up when a window is made, so a new factory leaves an existing window alone.
void SetOrganizerWindowFactory(OrganizerWindowFactory factory)
{
    gWindowFactory = factory;
}

// Has to be set before enableTranslators(), which is where the factory is used.
void SetOrganizerTranslatorsFactory(OrganizerTranslatorsFactory factory)
{
    gTranslatorsFactory = factory;
}

Organizer* NewOrganizer()
{
    return new Organizer1();
}

const WChar* OrganizerFolderPrefix(int kind)
{
    // Indexed by folder kind. Keys in the resource are the prefix and a decimal node id, "s04" and
    // 12 giving "s0412", so a changed or moved prefix would no longer find stored entries.
    static const WChar* const kPrefixes[OrganizerFolderTypeCount] = {
        u"g", u"b", u"i", u"p", u"s04", u"s05", u"s06", u"s07", u"s08", u"s09", u"s10", u"s11", u"w"};
    return kind >= 0 && kind < OrganizerFolderTypeCount ? kPrefixes[kind] : u"";
}

const WChar* OrganizerConfirmDeleteTitle()
{
    // The buffer is static, so the returned pointer stays valid and callers must not free it.
    static WChar text[kTextSize];
    static bool done = false;
    return FormatOnce(sDeleteTitle, text, done);
}

const WChar* OrganizerConfirmDeleteText()
{
    static WChar text[kTextSize];
    static bool done = false;
    return FormatOnce(sDeleteText, text, done);
}

const WChar* OrganizerWardrobeTabName()
{
    static WChar text[kTextSize];
    static bool done = false;
    return FormatOnce(sWardrobeTab, text, done);
}

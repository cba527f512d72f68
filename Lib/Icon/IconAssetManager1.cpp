/*
 * Hands out icons by doid and raster format, sharing one IconAsset among the callers that ask for
 * the same two. An asset looks for its name and picture file in a local object first, then asks a
 * server with GetIcon, and gets the picture from the graphics asset manager. The outcome goes to
 * the registered users whose notice is pending; after a failure the blank icon stands in. A user
 * can ask for another try, which the event queue starts after a delay. An asset lives until its
 * counter reports no more domain references or the manager releases its resources, and its
 * deletion waits while users are being told.
 */
#include "Icon/IconAssetManager1.h"

#include "Asset/AssetFileRead.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EditableObjectFunctions.h"
#include "EventApi/PiEventQueue.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Icon");

// Characters of an icon's name, the terminator included.
constexpr size_t IconNameSize = 192;
// The formats whose blank icon is loaded ahead; the index is also that of blanks_. For another
// format fallBackToBlank gets the picture through acquirePicture.
constexpr int BlankFormats[2] = {5, 8};

// Matches the %llu of the log formats whatever type u64 is on the platform.
unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

class IconAssetManager1;

// The state goes from waiting to looking up, then to loaded or failed; requestIconAssetReload
// takes a failed asset back to waiting. A method that tells users can end in the deletion of the
// asset, so telling comes last in each path.
class IconAsset final : public PixIconAsset,
                        public PiEventHandler,
                        public PiGraAssetUser,
                        public PixAvManClientXmlUser,
                        public PixFidRefCounterOwner
{
public:
    // The first reference is the creating domain's.
    IconAsset(IconAssetManager1* manager, u64 doid, int format, unsigned creatorFidId);
    ~IconAsset();
    IconAsset(const IconAsset&) = delete;
    IconAsset& operator=(const IconAsset&) = delete;

    u64 doid() const { return doid_; }
    int format() const { return format_; }
    void lookup();

    // --- PixIconAsset ---
    PixIconAsset* addRef() override
    {
        counter_->addRef(FidActiveFidId(), StringIdNull);
        return this;
    }
    // The record starts with its notice pending, but adding it tells nothing. A user added after
    // the outcome hears it through renotifyIconAssetUsers(3) or requestIconAssetReload.
    IconAssetUserRecord* addIconAssetUser(PixIconAssetUser* user, void* cookie) override
    {
        IconAssetUserRecord* record;
        {
            FidSystemScope system;
            record = ZAMTA_NEW_TAG("IconAssetUserRecord", SystemNew, false) IconAssetUserRecord{user, cookie, true, 0};
        }
        // Read after the system scope has closed, so the record carries the caller's domain;
        // onFidRefsTerminated finds it by this id.
        record->fidId = FidActiveFidId();
        users_.insert(users_.begin(), record);
        return record;
    }
    void removeIconAssetUser(IconAssetUserRecord* record) override
    {
        const auto it = std::find(users_.begin(), users_.end(), record);
        // A record that is already gone, for instance with its domain, is ignored and not deleted
        // twice.
        if (it == users_.end())
            return;
        users_.erase(it);
        delete record;
    }
    int iconAssetState() override { return state_; }
    const WChar* iconName() override { return name_.c_str(); }
    const StringId& iconFileName() override { return fileName_; }
    // Null until the picture has loaded. In the failed state this can be the blank icon, so a
    // result here does not mean that the icon was found.
    PoGraster* iconGraster() override { return pictureLoaded() ? picture_->graster() : nullptr; }
    const GrasterDesc* iconGrasterDesc() override { return pictureLoaded() ? &picture_->grasterDesc() : nullptr; }
    int iconGrasterFormat() override { return format_; }
    u32 iconCornerColor() override;
    void renotifyIconAssetUsers(int what) override
    {
        // Tells the known outcome to users whose notice is still pending; those already told are
        // left out.
        if (what != 3)
            return;
        if (state_ == IconAssetLoaded)
            notifyLoaded();
        else if (state_ == IconAssetFailed)
            notifyError(u"Load unsuccessful");
    }
    void requestIconAssetReload(int delay, IconAssetUserRecord* record) override;
    void release() override { counter_->release(FidActiveFidId()); }

    // --- PiEventHandler: the retry ---
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is cleared before the lookup; otherwise a later reload or
        // the destructor would remove an event that is gone. The lookup may delete this asset and
        // therefore comes last.
        retryEvent_ = EventIdNull;
        lookup();
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"IconAsset");
        return n;
    }

    // --- PiGraAssetUser: the picture ---
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetReady(PiGraAsset* asset) override
    {
        // An earlier picture no longer counts. In the failed state the picture is the blank icon,
        // whose loading must not be announced as success.
        if (asset == picture_ && state_ != IconAssetFailed)
            notifyLoaded();
    }
    void onGraAssetChanged(PiGraAsset*) override {}

    // --- PixAvManClientXmlUser: the "GetIcon" answer ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // --- PixFidRefCounterOwner ---
    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned fidId) override
    {
        // The records of the ended domain are deleted without a notice; the others keep their
        // order.
        std::vector<IconAssetUserRecord*> keep;
        for (IconAssetUserRecord* r : users_) {
            if (r->fidId == fidId)
                delete r;
            else
                keep.push_back(r);
        }
        users_.swap(keep);
    }

private:
    bool pictureLoaded() const { return picture_ != nullptr && picture_->status() == 1; }
    bool lookForIconLocally();
    void setName(const WChar* text)
    {
        // Null becomes an empty name, and a name of 192 characters or more is cut to 191.
        name_.assign(text != nullptr ? text : u"");
        if (name_.size() >= IconNameSize)
            name_.resize(IconNameSize - 1);
    }
    // The file name given, or the blank icon's when it leaves the resource root.
    void setFileName(const WChar* file)
    {
        fileName_ = AssetNameLengthBelowRoot(file, u"IconAsset") < 0 ? GetStringId(IconBlankFileName)
                                                                     : GetStringId(file);
    }
    void loadPicture();
    void usePicture(PiGraAsset* asset, bool notify);
    void dropPicture();
    // The blank icon after a failure: the users hear the failure, not that a picture loaded.
    void fallBackToBlank();
    void notifyLoaded();
    void notifyError(const WChar* text);
    // Each user whose notice is pending, in its own domain, its notice cleared first. A user may
    // add or remove records while it is told: the next pending one is looked for each time.
    // A user may drop the last reference while it is told: the asset then goes once the telling is
    // over, and callers touch nothing of it afterwards.
    template <class Tell>
    void tellPendingUsers(Tell tell)
    {
        // Keeps the asset alive during the calls: onNoFidRefs sees a count above 0 and only marks
        // it released.
        ++telling_;
        while (!released_) {
            const auto it =
                std::find_if(users_.begin(), users_.end(), [](IconAssetUserRecord* r) { return r->pendingNotice; });
            if (it == users_.end())
                break;
            IconAssetUserRecord* r = *it;
            // Cleared before the call, since the search would otherwise find this record again.
            // User and cookie are copied because the user may remove, and so free, its record
            // while it is told.
            r->pendingNotice = false;
            PixIconAssetUser* user = r->user;
            void* cookie = r->cookie;
            FidGuardedCall(user, [&] { tell(r, user, cookie); });
        }
        // Tellings can nest when a user calls back into the asset. An inner one goes from 2 to 1
        // and leaves the deletion to the outermost.
        if (--telling_ == 0 && released_)
            delete this;
    }
    void releaseRequest()
    {
        if (request_ == nullptr)
            return;
        // The member is cleared before the cancel, so code reached from that call finds no request
        // under way.
        PixAvManClient* request = request_;
        request_ = nullptr;
        request->avManClientRequest()->cancelRequest();
    }

    IconAssetManager1* manager_;
    u64 doid_;
    int format_;
    int state_ = IconAssetWaitingToRetry;
    std::u16string name_;
    StringId fileName_;
    // Held with a reference and a user record; dropPicture gives both back.
    PiGraAsset* picture_ = nullptr;
    GraAssetUserRecord* pictureUser_ = nullptr;
    u32 cornerColor_ = 0;
    bool cornerColorRead_ = false;
    PixAvManClient* request_ = nullptr;
    // Negative until a first reload has been asked for.
    int retryDelay_ = -1;
    unsigned retryEvent_ = EventIdNull;
    // Newest first.
    std::vector<IconAssetUserRecord*> users_;
    // Owned by this asset, which it tells through onNoFidRefs when no reference is left.
    PoxFidRefCounter* counter_;
    int telling_ = 0;
    bool released_ = false;
};

// Owns the assets in icons_, while the configured managers, queue and directory are borrowed
// pointers. startOperating needs the graphics asset manager set, or no blank icon is loaded ahead.
class IconAssetManager1 final : public PoIconAssetManager, public PixIconAssetManager, public PiGraAssetUser
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlockId(const GraAssetBlockDesc* block) override { block_ = block; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setObjectDirectory(PixDoidDiraMap* directory) override { directory_ = directory; }
    PixIconAssetManager* iconAssetManager() override { return this; }

    PixIconAsset* iconAsset(u64 doid, int rasterFormat) override
    {
        for (IconAsset* a : icons_) {
            if (a->doid() == doid && a->format() == rasterFormat)
                return a->addRef();
        }
        // Read before the system scope opens, so the first reference goes to the domain that
        // asked.
        const unsigned caller = FidActiveFidId();
        IconAsset* a;
        {
            FidSystemScope system;
            a = ZAMTA_NEW_TAG("IconAsset", SystemNew, false) IconAsset(this, doid, rasterFormat, caller);
        }
        // The new asset has no users yet, so an outcome reached inside lookup tells nobody; it
        // shows in iconAssetState.
        icons_.insert(icons_.begin(), a);
        a->lookup();
        return a;
    }

    void startOperating() override
    {
        for (int i = 0; i < 2; ++i) {
            Blank& b = blanks_[i];
            b.asset = acquirePicture(GetStringId(IconBlankFileName), BlankFormats[i]);
            if (b.asset == nullptr)
                continue;
            b.user = b.asset->addUser(this);
            b.loaded = b.asset->status() == 1;
        }
    }
    void stopOperating() override
    {
        // The user record goes before the reference that keeps the picture. Resetting the slot
        // makes a second stop do nothing and blankIcon return null.
        for (Blank& b : blanks_) {
            if (b.asset == nullptr)
                continue;
            b.asset->removeUser(b.user);
            releasePicture(b.asset);
            b = Blank{};
        }
    }
    void clearConfiguredState() override
    {
        // The pointers are forgotten, not deleted. A lookup without directory and factory ends in
        // the failed state.
        factory_ = nullptr;
        assets_ = nullptr;
        block_ = nullptr;
        queue_ = nullptr;
        directory_ = nullptr;
    }
    void releaseResources() override
    {
        // Deletes the assets whatever references the domains still hold. The list is emptied
        // first, so a call to forget during the deletions would not change the vector being
        // walked.
        std::vector<IconAsset*> icons;
        icons.swap(icons_);
        for (IconAsset* a : icons)
            delete a;
    }

    void onGraAssetPurged(PiGraAsset* asset) override { setBlankLoaded(asset, false); }
    void onGraAssetReady(PiGraAsset* asset) override { setBlankLoaded(asset, true); }
    void onGraAssetChanged(PiGraAsset*) override {}

    // The blank icon of the format with a new reference, or null when none was made.
    PiGraAsset* blankIcon(int format)
    {
        for (int i = 0; i < 2; ++i) {
            if (BlankFormats[i] == format && blanks_[i].asset != nullptr) {
                // The reference is taken in the system domain because releasePicture gives it back
                // there.
                FidSystemScope system;
                return blanks_[i].asset->addRef(StringIdNull);
            }
        }
        return nullptr;
    }
    // Pictures are held with a system-domain reference per holder, whatever domain asks; each
    // holder lets go of its own, so icons sharing a picture keep it.
    PiGraAsset* acquirePicture(const StringId& name, int format)
    {
        if (assets_ == nullptr)
            return nullptr;
        FidSystemScope system;
        return assets_->getAsset(name, format, 0, StringIdNull);
    }
    void releasePicture(PiGraAsset* asset)
    {
        FidSystemScope system;
        asset->releaseRef();
    }
    // Takes the asset off the list without deleting it; onNoFidRefs sees to that.
    void forget(IconAsset* asset) { std::erase(icons_, asset); }

    PoxAvManClientFactory* factory_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixDoidDiraMap* directory_ = nullptr;

private:
    struct Blank
    {
        PiGraAsset* asset = nullptr;
        GraAssetUserRecord* user = nullptr;
        bool loaded = false;
    };
    void setBlankLoaded(PiGraAsset* asset, bool loaded)
    {
        for (Blank& b : blanks_) {
            if (b.asset == asset)
                b.loaded = loaded;
        }
    }

    Blank blanks_[2];
    // Newest first.
    std::vector<IconAsset*> icons_;
};

// The creator's domain comes as a parameter because iconAsset runs this constructor inside a
// system scope, where the active domain is no longer the caller's.
IconAsset::IconAsset(IconAssetManager1* manager, u64 doid, int format, unsigned creatorFidId)
    : manager_(manager), doid_(doid), format_(format)
{
    {
        FidSystemScope system;
        counter_ = NewFidRefCounter();
    }
    counter_->setOwner(this);
    counter_->addRef(creatorFidId, StringIdNull);
}

// Undoes whatever is still pending. A retry event left in the queue would call onEvent on a
// deleted asset, and a running request would answer one. Remaining user records are freed without
// a notice.
IconAsset::~IconAsset()
{
    dropPicture();
    releaseRequest();
    if (retryEvent_ != EventIdNull && manager_->queue_ != nullptr)
        manager_->queue_->removeEvent(retryEvent_);
    for (IconAssetUserRecord* r : users_)
        delete r;
    counter_->deleteMe();
}

// Leaving the manager's list first keeps iconAsset from handing out an asset that is about to go.
// While users are being told, released_ makes the outermost telling delete it instead.
void IconAsset::onNoFidRefs()
{
    manager_->forget(this);
    released_ = true;
    if (telling_ == 0)
        delete this;
}

// Tries the local object, then the server. A true from the local search may mean that users were
// told and the asset is already deleted, so nothing follows it.
void IconAsset::lookup()
{
    state_ = IconAssetLookingUp;
    if (lookForIconLocally())
        return;
    ZLOG(sLog, 4, u"IconAsset::lookForIconLocally returned false for doid %llu.\n", Ull(doid_));
    if (manager_->factory_ == nullptr) {
        // The blank icon is put in place before the users hear of the error, so one that asks for
        // the picture in its callback gets the blank if it has loaded.
        fallBackToBlank();
        notifyError(u"Server unspecified error");
        return;
    }
    PixAvManClient* request = manager_->factory_->newAvManClient(__FILE__, __LINE__);
    request->setService(u"Icon");
    request->setCommand(u"GetIcon");
    request->setXmlUser(this);
    request->httpQuery()->setNumericValue(u"doid", doid_, true);
    // Stored before the start: an answer arriving inside startRequest clears request_, and a later
    // assignment would bring a finished request back.
    request_ = request;
    request->avManClientRequest()->startRequest();
}

// Reads name and icon file from the editable object behind the doid. Each false comes before a
// member is changed, so the server path starts from an untouched asset. True means the icon was
// found, not that its picture has loaded.
bool IconAsset::lookForIconLocally()
{
    ZLOG(sLog, 4, u"IconAsset::lookForIconLocally for Doid %llu.\n", Ull(doid_));
    PixDoidDiraMap* directory = manager_->directory_;
    if (directory == nullptr)
        return false;
    auto* object = static_cast<PixEditableObject*>(
        directory->interfaceOfDoid(doid_, InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), 0));
    if (object == nullptr)
        return false;
    // A value of the path's edprop, read inside its owner's domain; false when it does not resolve.
    auto read = [](PixEditableObject* root, const WChar* path, EdpropValue* out) {
        PixEditableObject* owner = nullptr;
        u32 index = 0;
        // The path may lead to a property of another object, as grabHelper/icon can, so the value
        // is read from the resolved owner in that owner's domain. A guarded call that fails counts
        // as unreadable.
        if (ResolveEdpropPathRecursive(path, root, &owner, &index) != Ok || owner == nullptr)
            return false;
        bool readable = false;
        if (!FidGuardedCall(owner, [&] { readable = owner->getEdpropValue(index, out); }))
            return false;
        return readable;
    };
    EdpropValue name, icon;
    if (!read(object, u"objectName", &name))
        return false;
    // The object's own icon comes first, its grab helper's second.
    if (!read(object, u"icon", &icon) && !read(object, u"grabHelper/icon", &icon))
        return false;
    // A value of another type counts as missing. An empty name is accepted, an empty file name is
    // not.
    const WChar* nameText = name.type == EdpropTypeString ? name.string.chars() : nullptr;
    const WChar* file = icon.type == EdpropTypeFilename ? icon.filename.chars() : nullptr;
    if (nameText == nullptr || file == nullptr || file[0] == 0)
        return false;
    setName(nameText);
    setFileName(file);
    ZLOG(sLog, 4, u"IconAsset::lookForIconLocally found Name: %s, iconFileName: %s.\n", name_.c_str(), fileName_);
    loadPicture();
    return true;
}

void IconAsset::loadPicture()
{
    dropPicture();
    usePicture(manager_->acquirePicture(fileName_, format_), true);
}

void IconAsset::usePicture(PiGraAsset* asset, bool notify)
{
    picture_ = asset;
    if (asset == nullptr)
        return;
    // A picture that is loaded already is announced here; one still loading is announced later by
    // onGraAssetReady.
    pictureUser_ = asset->addUser(this);
    if (notify && asset->status() == 1)
        notifyLoaded();
}

void IconAsset::dropPicture()
{
    if (picture_ == nullptr)
        return;
    PiGraAsset* asset = picture_;
    // Cleared first, so a notice for the old picture no longer matches in onGraAssetReady. The
    // user record goes before the reference.
    picture_ = nullptr;
    asset->removeUser(pictureUser_);
    pictureUser_ = nullptr;
    manager_->releasePicture(asset);
}

// Does not set the state or tell anyone; each caller goes on to notifyError. The corner colour is
// forgotten because it belonged to the dropped picture.
void IconAsset::fallBackToBlank()
{
    dropPicture();
    fileName_ = GetStringId(IconBlankFileName);
    name_.clear();
    cornerColor_ = 0;
    cornerColorRead_ = false;
    PiGraAsset* blank = manager_->blankIcon(format_);
    usePicture(blank != nullptr ? blank : manager_->acquirePicture(fileName_, format_), false);
}

void IconAsset::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The request has answered, so the destructor must not cancel it and a reload may schedule a
    // new try.
    request_ = nullptr;
    u64 success = 0;
    const bool found = root != nullptr && root->searchTreeForNumericValue(u"Success", &success, -1);
    if (found && success != 0) {
        ZLOG(sLog, 4, u"IconAsset::onAvManClientXmlUserResult (%llu) - success indicated from server.\n", Ull(doid_));
        const WChar* name = root->searchTreeForStringValue(u"Name", -1);
        // A missing name fails the whole answer, whereas a missing file name gives the blank icon
        // under the received name and counts as a success.
        if (name == nullptr) {
            ZLOG(sLog, 3, u"IconAsset::readFromXmlElement - no name element in Xml from server.\n");
            fallBackToBlank();
            notifyError(u"Incomlete answer from server");
            return;
        }
        setName(name);
        const WChar* file = root->searchTreeForStringValue(u"IconFileName", -1);
        setFileName(file != nullptr ? file : IconBlankFileName);
        ZLOG(sLog, 4, u"IconAsset::readFromXmlElement found Name: %s, iconFileName: %s.\n", name_.c_str(), fileName_);
        loadPicture();
        return;
    }
    if (!found)
        ZLOG(sLog, 4, u"IconAsset::onAvManClientXmlUserResult (%llu) - no success element from server.\n", Ull(doid_));
    const WChar* error = root != nullptr ? root->searchTreeForStringValue(u"Error", -1) : nullptr;
    // Copied, so the text outlasts the answer's tree while the users are told.
    const std::u16string text = error != nullptr ? error : u"Server unspecified error";
    fallBackToBlank();
    notifyError(text.c_str());
}

void IconAsset::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    request_ = nullptr;
    const std::u16string error = text != nullptr ? text : u"";
    ZLOG(sLog, 3, u"IconAsset::onAvManClientXmlUserError (%llu) - Error: '%s'.\n", Ull(doid_), error.c_str());
    fallBackToBlank();
    notifyError(error.c_str());
}

u32 IconAsset::iconCornerColor()
{
    if (!cornerColorRead_ && pictureLoaded()) {
        const GrasterDesc& d = picture_->grasterDesc();
        if (d.data != nullptr && d.width > 0 && d.height > 0 && d.bytesPerPixel > 0) {
            u32 colour = 0;
            // Copies at most four bytes of the top left pixel. With three bytes per pixel the last
            // byte of colour stays 0. The result is kept, and until a pixel can be read the method
            // returns 0.
            std::memcpy(&colour, d.pixel(0, 0), std::min<size_t>(sizeof colour, static_cast<size_t>(d.bytesPerPixel)));
            cornerColor_ = colour;
            cornerColorRead_ = true;
        }
    }
    return cornerColor_;
}

void IconAsset::notifyLoaded()
{
    ZLOG(sLog, 4, u"IconAsset::notifyAllUsersNotYetNotifiedAssetLoaded (%llu) - Name: %s, iconFileName: %s.\n",
         Ull(doid_), name_.c_str(), fileName_);
    // Set before the telling, so a user that asks for the state or a reload from its callback
    // finds the asset loaded.
    state_ = IconAssetLoaded;
    tellPendingUsers([this](IconAssetUserRecord* r, PixIconAssetUser* user, void* cookie) {
        user->onIconAssetLoaded(r, this, cookie);
    });
}

void IconAsset::notifyError(const WChar* text)
{
    ZLOG(sLog, 3, u"IconAsset::notifyAllUsersNotYetNotifiedAssetError (%llu) - error: %s.\n", Ull(doid_), text);
    state_ = IconAssetFailed;
    // The lambda keeps the bare pointer, so text must stay valid until the last user has been
    // told; the request callbacks pass a copy of their own.
    tellPendingUsers([this, text](IconAssetUserRecord* r, PixIconAssetUser* user, void* cookie) {
        user->onIconAssetLoadingError(r, this, cookie, text);
    });
}

void IconAsset::requestIconAssetReload(int delay, IconAssetUserRecord* record)
{
    if (std::find(users_.begin(), users_.end(), record) == users_.end())
        return;
    // A loaded asset needs no new try: this one user is told at once, whatever the delay. The
    // count guards against deletion during the call, as in tellPendingUsers.
    if (state_ == IconAssetLoaded) {
        PixIconAssetUser* user = record->user;
        void* cookie = record->cookie;
        ++telling_;
        FidGuardedCall(user, [&] { user->onIconAssetLoaded(record, this, cookie); });
        if (--telling_ == 0 && released_)
            delete this;
        return;
    }
    record->pendingNotice = true;
    // The answer under way will reach this user through its pending notice.
    if (request_ != nullptr)
        return;
    dropPicture();
    state_ = IconAssetWaitingToRetry;
    PiEventQueue* queue = manager_->queue_;
    // A shorter delay moves a waiting retry forward, a longer one leaves it. After 500, a request
    // for 200 removes the event and adds one at 200; a further request for 900 keeps that.
    if (retryDelay_ < 0 || delay < retryDelay_) {
        retryDelay_ = delay;
        if (retryEvent_ != EventIdNull && queue != nullptr)
            queue->removeEvent(retryEvent_);
        retryEvent_ = EventIdNull;
    }
    // Without a queue no retry is scheduled, and the notice stays pending.
    if (retryEvent_ == EventIdNull && queue != nullptr)
        retryEvent_ = queue->addEvent(this, queue->timeClock()->time() + retryDelay_);
}

}  // namespace

PoIconAssetManager* NewIconAssetManager1()
{
    // Created in the system domain, like the assets and records the manager makes later, and so
    // not tied to the domain of the caller.
    FidSystemScope system;
    return ZAMTA_NEW_TAG("IconAssetManager1", SystemNew, false) IconAssetManager1();
}

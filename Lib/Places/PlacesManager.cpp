/*
 * Keeps one pilot's favourite places and owned places and sends the teleport, summon and favourite
 * requests made in that pilot's name. Configuration comes first, then startOperating looks up the
 * services, and setPilotDoid starts the loading of names, favourites and owned items. Requests
 * wait in a list until their answer is matched back to a handler; deletes wait with a responder
 * object of their own. Favourite ids come from the service while their names live in a
 * customisation resource that is saved after a delay. Registered users hear of changes through
 * guarded calls, and a user that faults is dropped.
 */
#include "Places/PlacesManager.h"

#include "AdaPages/DialogWithEditBox.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Pob/DeedLivePob.h"
#include "Pob/FidSafePtr.h"
#include "Pob/PobBriefcase.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/PobMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Places");

namespace {

// The owned-item flag of neighbourhood real estate that is not (yet) a place item.
constexpr u64 TempRealEstateFlag = 0x2000;
// Characters of a place name with the terminator.
constexpr size_t PlaceNameUnits = 192;
// Elements the favourites array grows by.
constexpr size_t FavoritesSlack = 10;

// Bits that setReady collects. The two loads finish in either order, and users are told only when
// both bits are present: 1 | 2 = 3.
enum ReadyBit : u32
{
    ReadyFavoritesListed = 1,
    ReadyNamesLoaded = 2,
    ReadyAll = 3,
};

// Indexes into tables_, and also into the log texts of removePlace, so a new table needs an entry
// in both and a higher TableCount.
enum PlaceTable : int
{
    TableHouses = 0,
    TableFunZones = 1,
    TableNeighborhood = 2,
    TableCount = 3,
};

// PlacesTexts fills this by position, so the order of the fields has to match the order of its
// initialisers.
struct Texts
{
    _dataDrivenSprintfHandle* dialogTitle;
    _dataDrivenSprintfHandle* dialogMessage;
    _dataDrivenSprintfHandle* canceled;
    _dataDrivenSprintfHandle* saveFailed;
    _dataDrivenSprintfHandle* changed;
    _dataDrivenSprintfHandle* teleportFailed;
};

const Texts& PlacesTexts()
{
    // A function-local static is built on first use, so a caller that runs during program start-up
    // still finds the handles registered.
    static const Texts texts{
        RegisterDataDrivenSprintfHandle(u"System Message: Set Favorite Place Name", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: What do you want to name this favorite place?", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: The favorite place change was canceled.", u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Unable to set the favorite place at this time. Please try again later.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: The favorite place was changed.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: The teleport request failed because of error.", u"error=%s"),
    };
    return texts;
}

// Registered when the program starts.
const Texts& sTextsAtStart = PlacesTexts();

// Fills in the error argument only when one is given. Of the texts here only teleportFailed
// declares that argument; the others are formatted without it.
StringId Formatted(_dataDrivenSprintfHandle* handle, const WChar* error = nullptr)
{
    DataDrivenFormatter f(handle);
    if (error != nullptr)
        f.setArg(u"error", error);
    return f.format();
}

// A whole decimal number, optionally signed; false for anything else or an overflow.
bool ParseSigned(const WChar* text, s64* out)
{
    // Every failure returns before the write at the end, so the caller's value is untouched unless
    // the result is true.
    if (text == nullptr)
        return false;
    // One leading sign is consumed here and remembered. For "-12" negative becomes true and the
    // digits start at '1'; for "+7" the sign is merely skipped.
    bool negative = false;
    if (*text == u'-' || *text == u'+')
        negative = *text++ == u'-';
    // Catches both the empty string and a sign with no digits after it, which would otherwise read
    // as 0.
    if (*text == 0)
        return false;
    u64 n = 0;
    for (; *text != 0; ++text) {
        if (*text < u'0' || *text > u'9' || n > (u64{1} << 62))
            return false;
        n = n * 10 + static_cast<u64>(*text - u'0');
    }
    // A magnitude of at most 2^62 fits s64 with room to spare, so neither the cast nor the
    // negation below can overflow.
    if (n > (u64{1} << 62))
        return false;
    *out = negative ? -static_cast<s64>(n) : static_cast<s64>(n);
    return true;
}

// Takes a null element as "not found", which lets the answer handlers pass a missing root without
// a check of their own.
bool ReadU64(const PoXmlElement* e, const WChar* tag, u64* out)
{
    return e != nullptr && e->searchTreeForNumericValue(tag, out, -1);
}

// Goes through the text and ParseSigned because the value may carry a minus sign, while the
// numeric search used by ReadU64 fills an unsigned number.
bool ReadS64(const PoXmlElement* e, const WChar* tag, s64* out)
{
    return e != nullptr && ParseSigned(e->searchTreeForStringValue(tag, -1), out);
}

// Builds the name under which a favourite's text is kept in the resource: favid 42 gives
// "favplace42". Changing the prefix would cut off the names already stored under it.
std::u16string FavoriteKey(u64 favid)
{
    // The largest u64 has 20 digits, so 24 bytes hold any id with its terminator.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(favid));
    std::u16string key(u"favplace");
    for (const char* p = digits; *p != 0; ++p)
        key.push_back(static_cast<char16_t>(*p));
    return key;
}

// Decides on the first character alone: "My house" passes, " My house" does not, and neither does
// empty or null text. Spaces further in are accepted.
class FavoriteNameFilter final : public PixDatatypeStringChecker
{
public:
    bool checkString(const WChar* text) override
    {
        if (text == nullptr || *text == 0)
            return false;
        // Besides the ASCII blanks this refuses the no-break space (0x00A0) and the ideographic
        // space (0x3000), which look just as blank at the start of a name.
        const WChar c = *text;
        return !(c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x00A0 ||
                 c == 0x3000);
    }
};

}  // namespace

// Hands out one shared instance with static lifetime, so a dialog may hold the pointer for as long
// as it exists and must not delete it.
PixDatatypeStringChecker* PlacesFavoriteNameFilter()
{
    static FavoriteNameFilter filter;
    return &filter;
}

namespace {

class PlacesManager;

// The answer handler a request waits with.
enum class Handler
{
    GotoSafePlace,
    GotoFavorite,
    GotoAvatar,
    GotoDoid,
    UndoLastTeleport,
    Summon,
    SaveFavorite,
    ListFavorites,
    DeleteFavorite,
};

// The service's part of a favourite. The name is not here; it is looked up in the resource by
// favid.
struct FavoritePlace
{
    u64 favid;
    s32 creator;
};

// Expected order of use: setters, startOperating, then setPilotDoid. The setters only store what
// they are given, and the services found in startOperating are what setPilotDoid needs to open the
// name resource and send the listing. Pointers to the environment, notifier, briefcase and
// services are borrowed and never deleted here.
class PlacesManager final : public PoxPlacesManager,
                            public PixPlacesManager,
                            private PiEventHandler,
                            private PixAvCustResource1User,
                            private PixAvManClientXmlUser,
                            private PixPobNotificationSink,
                            public PixNoticeDialogWithEditBoxUser
{
public:
    PlacesManager() { clearConfiguredState(); }
    ~PlacesManager() override
    {
        // Everything that could still call back into this object is detached before its members
        // go: requests, dialog, name resource and timers.
        cancelRequests();
        closeDialog();
        dropResource();
        removeTimers();
        avatar_.watch(nullptr);
    }
    PlacesManager(const PlacesManager&) = delete;
    PlacesManager& operator=(const PlacesManager&) = delete;

    // --- Run mode ---
    void startOperating() override
    {
        FidInnerScope scope(this);
        if (environment_ != nullptr) {
            // The variable is cast first to the type it is stored as and only then to the notifier
            // base, so that the compiler can adjust the pointer. Casting straight to the base
            // could give a wrong address.
            assistant_ = static_cast<PixAvPrivDenialNotifier*>(
                static_cast<PoxAvPrivClientAssistant1*>(environment_->variable(AvPrivClientAssistantEnvName)));
            factory_ = GetAvManClientFactory(environment_);
            windows_ = GetGuiWindowManager(environment_);
            transitions_ = static_cast<PixOutZamtaTransitionManager*>(
                environment_->variable(OutZamtaTransitionManagerEnvName));
            avCust_ = static_cast<PixAvCustManager*>(environment_->variable(StringId(u"avCustManager")));
            queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
            sender_ = GetSysMesgSender(environment_);
        }
        ready_ = 0;
        favorites_.clear();
        // Runs after queue_ has been looked up, because rescan also arms the timer for the next
        // scan.
        rescan();
        if (notifier_ != nullptr)
            notifier_->addPobNotificationSink(this);
    }
    void stopOperating() override
    {
        FidInnerScope scope(this);
        closeDialog();
        // The sink is removed before the favourites, requests and timers go, so no item
        // notification is taken in by a stopped manager.
        if (notifier_ != nullptr)
            notifier_->removePobNotificationSink(this);
        favorites_.clear();
        favorites_.shrink_to_fit();
        cancelRequests();
        removeTimers();
    }
    void clearConfiguredState() override
    {
        // Has to come first: removeTimers needs queue_, which is set to null a few lines further
        // down.
        removeTimers();
        environment_ = nullptr;
        assistant_ = nullptr;
        factory_ = nullptr;
        windows_ = nullptr;
        transitions_ = nullptr;
        avCust_ = nullptr;
        queue_ = nullptr;
        sender_ = nullptr;
        notifier_ = nullptr;
        briefcase_ = nullptr;
        pilot_ = 0;
        avatar_.watch(nullptr);
        ready_ = 0;
        namesLoaded_ = false;
        namesDirty_ = false;
        // Empties the tables directly, without the onHousesCleared family of calls that
        // clearTables makes. This also runs from the constructor, when there are no users yet.
        for (auto& table : tables_)
            table.clear();
        favorites_.clear();
    }

    void setPilotDoid(u64 doid) override;
    void setPilotAvatar(PiWobAvatar* avatar) override { avatar_.watch(avatar); }
    void setPobNotifier(PixPobNotificationSource* notifier) override { notifier_ = notifier; }
    void setBriefcase(PoPobBriefcase* briefcase) override { briefcase_ = briefcase; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixPlacesManager* placesManager() override { return this; }

    // --- PixPlacesManager ---
    void gotoSafePlace() override
    {
        FidInnerScope scope(this);
        if (teleportAllowed())
            send(Handler::GotoSafePlace, u"gotoSafePlace", [](PoxHttpQuery*) {});
    }
    void gotoFavoritePlace(u64 favid) override
    {
        FidInnerScope scope(this);
        if (teleportAllowed())
            send(Handler::GotoFavorite, u"gotoFavorite",
                 [favid](PoxHttpQuery* q) { q->setNumericValue(u"favid", favid, true); });
    }
    void newFavoritePlace() override;
    void deleteFavoritePlace(u64 favid) override;
    int numFavoritePlaces() override { return static_cast<int>(favorites_.size()); }
    // Answers 0 for a negative index or one past the end. 0 can stand for "none" because
    // handleSaveFavorite refuses a favid of 0.
    u64 nthFavoritePlace(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < favorites_.size() ? favorites_[static_cast<size_t>(index)].favid
                                                                            : 0;
    }
    // Null until the resource has reported ready, so a caller can tell names that are still
    // loading from names that are there.
    const WChar* favoritePlaceName(u64 favid) override
    {
        if (!namesLoaded_ || resource_ == nullptr)
            return nullptr;
        return resource_->avCustResourceValues()->value(FavoriteKey(favid).c_str());
    }
    // The name changes in memory at once, while the save waits for the flush timer. Several
    // renames within that delay therefore end in one save.
    void setFavoritePlaceName(u64 favid, const WChar* name) override
    {
        FidInnerScope scope(this);
        storeName(favid, name);
        namesDirty_ = true;
        flushNames();
    }
    // An unknown favid gives 0, the same value as a listed favourite whose creator could not be
    // read.
    int favoritePlaceCreator(u64 favid) override
    {
        for (const FavoritePlace& f : favorites_)
            if (f.favid == favid)
                return f.creator;
        return 0;
    }
    bool favoritePlacesReady() override { return ready_ == ReadyAll; }
    void addFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) override
    {
        FidInnerScope scope(this);
        if (user == nullptr)
            return;
        // New users go to the front, so the latest one is called first. Duplicates are not
        // filtered: a user added twice is called twice and has to be removed twice.
        users_.insert(users_.begin(), user);
        // A user that arrives after both loads have finished would miss the one-time call in
        // setReady, so it is told here right away.
        if (ready_ == ReadyAll && !FidGuardedCall(user, [&] { user->onFavoritePlacesReady(); }))
            dropFaultedUser(user);
    }
    void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) override
    {
        FidInnerScope scope(this);
        auto it = std::find(users_.begin(), users_.end(), user);
        if (it != users_.end())
            users_.erase(it);
    }
    void summon(u64 doid, const StringId& factDetails) override;
    void gotoAvatar(u64 doid) override
    {
        FidInnerScope scope(this);
        if (teleportAllowed())
            send(Handler::GotoAvatar, u"gotoAvatar",
                 [doid](PoxHttpQuery* q) { q->setNumericValue(u"objdoid", doid, true); });
    }
    // Differs from gotoAvatar in its command and in the extra ismine key, which goes out as 1 with
    // every such request.
    void gotoDoid(u64 doid) override
    {
        FidInnerScope scope(this);
        if (teleportAllowed())
            send(Handler::GotoDoid, u"gotoObject", [doid](PoxHttpQuery* q) {
                q->setNumericValue(u"objdoid", doid, true);
                q->setNumericValue(u"ismine", 1, true);
            });
    }
    void undoLastTeleport() override
    {
        FidInnerScope scope(this);
        if (teleportAllowed())
            send(Handler::UndoLastTeleport, u"gotoPrevPlace", [](PoxHttpQuery*) {});
    }
    u32 numHousesOwnedByPilot() override { return static_cast<u32>(tables_[TableHouses].size()); }
    u32 numFunZonesOwnedByPilot() override { return static_cast<u32>(tables_[TableFunZones].size()); }
    u32 numNeighborhoodREOwnedByPilot() override { return static_cast<u32>(tables_[TableNeighborhood].size()); }
    const PlaceInformation* nthHousePlaceInformation(u32 n) override { return nth(TableHouses, n); }
    const PlaceInformation* nthFunZonePlaceInformation(u32 n) override { return nth(TableFunZones, n); }
    const PlaceInformation* nthNeighborhoodPlaceInformation(u32 n) override { return nth(TableNeighborhood, n); }

private:
    // One request under way. The client's request pointer identifies the answer; summonTarget is
    // filled only for a summon and name only for a new favourite, since the answer handlers need
    // them later.
    struct Pending
    {
        PixAvManClient* client;
        Handler handler;
        u64 summonTarget;
        std::u16string name;
    };

    // --- PiEventHandler ---
    void onEvent(unsigned id) override
    {
        FidInnerScope scope(this);
        if (id == flushEvent_) {
            // The event has fired, so its id is forgotten first. Otherwise flushNames would think
            // a timer is still running and never arm another.
            flushEvent_ = EventIdNull;
            // Only one save runs at a time. If a save is under way or the names are not loaded,
            // namesDirty_ stays true and the ready, success or failure callback arms the timer
            // again.
            if (namesDirty_ && saveRequest_ == nullptr && namesLoaded_ && resource_ != nullptr) {
                // Cleared before the save starts, so a rename made while the save is running sets
                // it again and gets a save of its own.
                namesDirty_ = false;
                saveRequest_ = resource_->save();
                if (saveRequest_ != nullptr)
                    saveRequest_->startRequest();
            }
        } else if (id == rescanEvent_) {
            // Forgetting the fired id keeps rescan from removing an event that is already gone.
            // rescan then arms the next one, which makes the scan periodic.
            rescanEvent_ = EventIdNull;
            rescan();
        }
    }
    Name name() override { return Name(u"PlacesManager"); }

    // --- PixAvCustResource1User ---
    void onAvCustResourceReady(PixAvCustResource1* resource) override
    {
        FidInnerScope scope(this);
        // A report from a resource that has since been replaced, for instance after a change of
        // pilot, must not mark the new one as loaded.
        if (resource != resource_)
            return;
        namesLoaded_ = true;
        setReady(ReadyNamesLoaded);
        listFavorites();
        // A name stored before the resource was ready could not be saved by the timer, so the
        // timer is armed again now that it can.
        flushNames();
    }
    void onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1* resource) override
    {
        FidInnerScope scope(this);
        if (resource != resource_)
            return;
        saveRequest_ = nullptr;
        // Picks up names changed during the save. When nothing has changed, the timer fires, finds
        // namesDirty_ false and does nothing.
        flushNames();
    }
    void onAvCustResourceSaveFailure(PixRequest*, PixAvCustResource1* resource) override
    {
        FidInnerScope scope(this);
        if (resource != resource_)
            return;
        saveRequest_ = nullptr;
        // The values are still unsaved, so they are marked again and the timer retries after the
        // usual delay, for as long as saves keep failing.
        namesDirty_ = true;
        flushNames();
    }

    // --- PixAvManClientXmlUser ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override
    {
        FidInnerScope scope(this);
        answer(request, root, nullptr);
    }
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override
    {
        FidInnerScope scope(this);
        // Null text becomes an empty string because the handlers take a non-null error as the sign
        // of failure; passing null on would hide it.
        answer(request, nullptr, text != nullptr ? text : u"");
    }

    // --- PixPobNotificationSink ---
    void onPobNotification(PobMessage* message, bool) override
    {
        FidInnerScope scope(this);
        ZLOG(sLog, 4, u"PlacesManager::onPobNotification\n");
        if (message == nullptr)
            return;
        switch (message->type) {
        case PobMessageTypeAdd:
        // Adding and changing share one path, since addOrUpdatePlace finds out by itself whether
        // the item is already known.
        case PobMessageTypeChange:
            extract(message->poid);
            break;
        case PobMessageTypeRemove:
            removePlace(message->poid);
            break;
        case PobMessageTypeInvalidateCache:
            rescan();
            break;
        default:
            break;
        }
    }

public:
    // --- PixNoticeDialogWithEditBoxUser ---
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int) override
    {
        FidInnerScope scope(this);
        dialog_ = nullptr;
        // Text is read only if the result has an edit box. A null result, no box and an empty box
        // are treated alike: nothing is sent.
        const WChar* text = result != nullptr && result->numEditBoxes() > 0 ? result->editBoxText(0) : nullptr;
        if (text == nullptr || *text == 0)
            return;
        std::u16string name(text);
        if (name.size() > PlacesFavoriteNameKeptLength)
            name.resize(PlacesFavoriteNameKeptLength);
        // The name is not put into the query. It waits in the pending entry until the service
        // answers with a favid, and only then can it be stored under that favourite's key.
        send(Handler::SaveFavorite, u"saveFavorite", [](PoxHttpQuery*) {}, 0, std::move(name));
    }
    void onNoticeDialogWithEditBoxCancel(int) override
    {
        FidInnerScope scope(this);
        dialog_ = nullptr;
        showMessage(Formatted(PlacesTexts().canceled));
        setClientState(OutZamtaClientStateInZamta);
    }

private:
    // --- Requests ---
    bool teleportAllowed();
    // Builds a request without starting it, so that the caller can record it first. The pilot is
    // set as both the acting and the authorising id, which is why pilot_ must be current before a
    // call.
    template <class F>
    PixAvManClient* newClient(const WChar* command, F&& keys, PixAvManClientXmlUser* user)
    {
        // Without a factory no request can be made. Both callers check for this null and give up
        // quietly.
        if (factory_ == nullptr)
            return nullptr;
        PixAvManClient* c = factory_->newAvManClient(__FILE__, __LINE__);
        c->setXmlUser(user);
        c->setAvManDoid(pilot_);
        c->setAuthDoid(pilot_);
        c->setService(u"teleport");
        c->setCommand(command);
        c->httpQuery()->setNumericValue(u"doid", pilot_, true);
        // Called before this function returns, so a lambda may capture the caller's locals by
        // reference, as summon does.
        keys(c->httpQuery());
        return c;
    }
    template <class F>
    void send(Handler handler, const WChar* command, F&& keys, u64 summonTarget = 0, std::u16string name = {})
    {
        PixAvManClient* c = newClient(command, keys, this);
        if (c == nullptr)
            return;
        // Recorded before the start, so that an answer arriving during startRequest would already
        // find its entry.
        pending_.push_back({c, handler, summonTarget, std::move(name)});
        c->avManClientRequest()->startRequest();
    }
    void listFavorites() { send(Handler::ListFavorites, u"listFavorites", [](PoxHttpQuery*) {}); }
    void answer(PixRequest* request, PoXmlElement* root, const WChar* error);
    void cancelRequests();

    // --- Answers ---
    // The failure reason of a teleport-like answer, or null for success.
    static const WChar* failure(PoXmlElement* root, const WChar* error)
    {
        // Checked in order of weight: a failed request, then an error named in the answer, then an
        // answer without a success element. An empty error string still counts as a failure,
        // because only null means success.
        if (error != nullptr)
            return error;
        if (const WChar* e = root != nullptr ? root->searchTreeForStringValue(u"error", -1) : nullptr)
            return e;
        if (root == nullptr || root->searchTreeForXmlElement(u"success", -1) == nullptr)
            return u"no result found in response";
        return nullptr;
    }
    void handleTeleport(Handler handler, PoXmlElement* root, const WChar* error);
    void handleSummon(u64 target, PoXmlElement* root, const WChar* error);
    void handleSaveFavorite(const std::u16string& name, PoXmlElement* root, const WChar* error);
    void handleListFavorites(PoXmlElement* root, const WChar* error);
    void handleDeleteFavorite(PoXmlElement* root, const WChar* error);

    // --- Favourites and names ---
    void setReady(u32 bit)
    {
        // A bit that is already set changes nothing, so a second listing for a ready manager does
        // not call onFavoritePlacesReady again.
        if ((ready_ & bit) != 0)
            return;
        ready_ |= bit;
        if (ready_ == ReadyAll)
            tellUsers([](PixPlacesFavoritePlacesUser* u) { u->onFavoritePlacesReady(); });
    }
    // Changes only the values in memory; saving is up to the caller through namesDirty_ and
    // flushNames. Does nothing without a resource, and a null name is stored as empty text.
    void storeName(u64 favid, const WChar* name)
    {
        if (resource_ != nullptr)
            resource_->avCustResourceValues()->setValue(FavoriteKey(favid).c_str(), name != nullptr ? name : u"");
    }
    // Leaves a running timer alone instead of pushing it back, so steady renaming cannot put off
    // the save for ever.
    void flushNames()
    {
        if (flushEvent_ == EventIdNull && queue_ != nullptr)
            flushEvent_ = queue_->addEventWithDelay(this, PlacesNameFlushSeconds);
    }
    // Cancels a running save before the resource goes, then takes this object off as the
    // resource's user so that it gets no callback for a resource it no longer holds.
    void dropResource()
    {
        if (saveRequest_ != nullptr) {
            saveRequest_->cancelRequest();
            saveRequest_ = nullptr;
            namesDirty_ = true;
        }
        if (resource_ != nullptr) {
            resource_->setAvCustResourceUser(nullptr);
            resource_->deleteMe();
            resource_ = nullptr;
        }
    }
    template <class F>
    void tellUsers(F&& call)
    {
        // Works on a copy because a callback may add or remove users and so invalidate iterators
        // into users_. Each user is looked up in the live list before its call, so one removed by
        // an earlier callback is skipped, and one added meanwhile waits for the next round.
        const std::vector<PixPlacesFavoritePlacesUser*> users = users_;
        for (PixPlacesFavoritePlacesUser* u : users)
            if (std::find(users_.begin(), users_.end(), u) != users_.end() && !FidGuardedCall(u, [&] { call(u); }))
                dropFaultedUser(u);
    }
    // A user whose call faulted has lost its domain: it is not called again.
    void dropFaultedUser(PixPlacesFavoritePlacesUser* user)
    {
        ZLOG(sLog, 2, u"PlacesManager: a favorite places user faulted; removed\n");
        // Takes out every entry of this user, unlike removeFavoritePlaceUser, which takes out one.
        users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
    }

    // --- Owned places ---
    const PlaceInformation* nth(int table, u32 n) const
    {
        // Null past the end. The pointer leads into a vector, so it holds only until the table
        // next grows, loses an entry or is cleared.
        return n < tables_[table].size() ? &tables_[table][n] : nullptr;
    }
    void rescan();
    void extract(u64 poid);
    void extractPob(PiPob* pob);
    void addOrUpdatePlace(u64 poid, u64 placeOid, int type, const WChar* name);
    void removePlace(u64 poid);
    // All three tables are empty before the first user is called, so a count read inside any of
    // the callbacks is 0.
    void clearTables()
    {
        for (auto& table : tables_)
            table.clear();
        tellUsers([](PixPlacesFavoritePlacesUser* u) {
            u->onHousesCleared();
            u->onFunZonesCleared();
            u->onNeighborhoodREsCleared();
        });
    }

    // --- User interface ---
    void showMessage(const StringId& text)
    {
        if (sender_ != nullptr && !text.isNull())
            sender_->sendSysMesg(0, 0, text.chars());
    }
    void setClientState(u32 state)
    {
        if (transitions_ != nullptr)
            transitions_->requestSetOutZamtaClientState(state);
    }
    void closeDialog()
    {
        if (dialog_ != nullptr) {
            PixNoticeDialogWithEditBox* d = dialog_;
            // Forgotten before the delete, so that a call that led back here would find no dialog
            // to delete a second time.
            dialog_ = nullptr;
            d->deleteMe();
        }
    }
    void removeTimers()
    {
        if (queue_ != nullptr) {
            if (flushEvent_ != EventIdNull)
                queue_->removeEvent(flushEvent_);
            if (rescanEvent_ != EventIdNull)
                queue_->removeEvent(rescanEvent_);
        }
        // Reset even without a queue, since flushNames arms a timer only when the id is
        // EventIdNull.
        flushEvent_ = EventIdNull;
        rescanEvent_ = EventIdNull;
    }

    // A one-off user of a delete request.
    class DeleteFavoriteResponder final : public PixAvManClientXmlUser
    {
    public:
        // Each delete has its own responder, so its answer goes to finish directly and needs no
        // entry in pending_. The object lives on the heap and ends in finish, in cancelRequests
        // or, if no client could be made, in deleteFavoritePlace.
        explicit DeleteFavoriteResponder(PlacesManager* owner) : owner_(owner) {}
        void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override { finish(root, nullptr); }
        void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
        {
            finish(nullptr, text != nullptr ? text : u"");
        }
        PixAvManClient* client = nullptr;

    private:
        void finish(PoXmlElement* root, const WChar* error)
        {
            PlacesManager* owner = owner_;
            auto& list = owner->responders_;
            // Off the list before the handler runs: the handler calls users, and if one of them
            // led to cancelRequests, this responder would otherwise be deleted there and again
            // below.
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            owner->handleDeleteFavorite(root, error);
            // Must stay the last statement, as no member may be touched afterwards.
            delete this;
        }
        PlacesManager* owner_;
    };

    PixEnvironment* environment_ = nullptr;
    PixAvPrivDenialNotifier* assistant_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    PiGuiWindowManager* windows_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    PixAvCustManager* avCust_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixPobNotificationSource* notifier_ = nullptr;
    PoPobBriefcase* briefcase_ = nullptr;

    // 0 means no pilot; teleports, summons and new favourites are then refused.
    u64 pilot_ = 0;
    // Watched, not owned. get() can return null, so each use checks it first.
    FidSafePtr<PiWobAvatar> avatar_;
    // ReadyBit values gathered so far; favoritePlacesReady compares them with ReadyAll.
    u32 ready_ = 0;
    // The pilot's favourite names. Replaced on each change of pilot, and callbacks are compared
    // with it to sort out late ones.
    PixAvCustResource1* resource_ = nullptr;
    // Non-null while a save is running, which holds back a second one.
    PixRequest* saveRequest_ = nullptr;
    bool namesLoaded_ = false;
    // True while names in memory differ from what the last started save took in.
    bool namesDirty_ = false;
    unsigned flushEvent_ = EventIdNull;
    unsigned rescanEvent_ = EventIdNull;
    std::vector<FavoritePlace> favorites_;
    std::vector<PlaceInformation> tables_[TableCount];
    // Borrowed pointers: a user has to remove itself before it goes away.
    std::vector<PixPlacesFavoritePlacesUser*> users_;
    std::vector<Pending> pending_;
    // Owned here while their requests run; cancelRequests deletes what is left.
    std::vector<DeleteFavoriteResponder*> responders_;
    // Non-null while the naming dialog is open, which stops newFavoritePlace from opening another.
    PixNoticeDialogWithEditBox* dialog_ = nullptr;
};

void PlacesManager::setPilotDoid(u64 doid)
{
    FidInnerScope scope(this);
    // Setting the same pilot again is a no-op, so names and favourites are not loaded anew. To
    // reload, the id has to change in between.
    if (doid == pilot_)
        return;
    // Set before the rescan and the listing below, because newClient writes pilot_ into the
    // request.
    pilot_ = doid;
    closeDialog();
    // Without a pilot nothing will be listed, so the old favourites and the ready state have to go
    // here.
    if (doid == 0) {
        favorites_.clear();
        ready_ = 0;
    }
    namesLoaded_ = false;
    dropResource();
    // Emptied before the rescan so that the new pilot's places are read in, not thrown away.
    clearTables();
    if (doid == 0)
        return;
    rescan();
    if (avCust_ != nullptr && avCust_->avCustInterfaces() != nullptr)
        resource_ = avCust_->avCustInterfaces()->newAvCustResource();
    if (resource_ != nullptr) {
        // The user is set before the run mode starts the resource, so that its ready report has
        // somewhere to go.
        resource_->setAvCustResourceUser(this);
        resource_->setResourceName(u"FavoritePlaces.conf");
        resource_->setRunMode(RunModeOperating);
    }
    // Sent without waiting for the names. The listing and the name resource each set their own
    // ready bit.
    listFavorites();
}

// Gate for all teleport commands. It needs a pilot, a live avatar and the move privilege; only a
// missing privilege is reported to the assistant, while the other refusals are silent.
bool PlacesManager::teleportAllowed()
{
    if (pilot_ == 0)
        return false;
    PiWobAvatar* avatar = avatar_.get();
    if (avatar == nullptr)
        return false;
    u32 words[2] = {0, 0};
    // The avatar may fault when called. The privileges are then unknown, and the answer is no.
    if (!FidGuardedCall(avatar, [&] { avatar->privileges(words); }))
        return false;
    // Each privilege id is a bit position, so an id of 3 would be tested with 1 << 3 = 8. Only the
    // first word is read here.
    if ((words[0] & (1u << AvPrivIdCanMove)) != 0)
        return true;
    if (assistant_ != nullptr) {
        // The suspension's end is not known here: 0 reads as indefinite.
        const StringId action = GetStringId(u"canTeleport");
        // The action name travels as an integer holding its address, so the local string has to
        // stay alive until the call returns.
        assistant_->avPrivDenied(AvPrivIdCanMove, 0.0, reinterpret_cast<uintptr_t>(action.chars()));
    }
    return false;
}

// Needs a pilot but not the move privilege, as it is the other avatar that would travel. The
// pilot's own avatar is told before the request goes out, whether or not a request can then be
// made.
void PlacesManager::summon(u64 doid, const StringId& factDetails)
{
    FidInnerScope scope(this);
    if (pilot_ == 0)
        return;
    if (PiWobAvatar* avatar = avatar_.get()) {
        FidGuardedCall(avatar, [&] {
            if (auto* sink =
                    static_cast<PixPlacesNotifierSink*>(avatar->getInterface(StringId(u"PixPlacesNotifierSink"), 0)))
                sink->onSummonRequested(doid);
        });
    }
    const StringId details = factDetails;
    send(
        Handler::Summon, u"summon",
        [&](PoxHttpQuery* q) {
            q->setNumericValue(u"summonTarget", doid, true);
            if (!details.isNull())
                q->setValue(u"factDetails", details.chars(), true);
        },
        doid);
}

void PlacesManager::newFavoritePlace()
{
    FidInnerScope scope(this);
    if (pilot_ == 0 || dialog_ != nullptr)
        return;
    // The creator struct below holds plain pointers into title, message and box, so these locals
    // must outlive the call that makes the dialog.
    const StringId title = Formatted(PlacesTexts().dialogTitle);
    const StringId message = Formatted(PlacesTexts().dialogMessage);
    AdaPagesEditBoxConfig box;
    box.defaultText_ = u"";
    box.maxTextLength_ = PlacesFavoriteNameMaxLength;
    box.filter_ = PlacesFavoriteNameFilter();
    AdaPagesDialogWithEditBoxesCreatorStruct creator;
    creator.title_ = title.chars();
    creator.message_ = message.chars();
    creator.user_ = this;
    creator.numEditBoxes_ = 1;
    creator.editBoxConfig_ = &box;
    creator.guiWindowManager_ = windows_;
    dialog_ = NewAdaPagesDialogWithEditBoxes(creator);
    if (dialog_ == nullptr)
        return;
    // Input focus and client state move to the dialog here. Cancelling, or the answer to the save
    // request, sets the state back to in-zamta.
    if (transitions_ != nullptr) {
        transitions_->setOutZamtaFocus(dialog_->guiWindow());
        transitions_->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    }
}

void PlacesManager::deleteFavoritePlace(u64 favid)
{
    FidInnerScope scope(this);
    auto* responder = new DeleteFavoriteResponder(this);
    PixAvManClient* c = newClient(
        u"deleteFavorite", [favid](PoxHttpQuery* q) { q->setNumericValue(u"favid", favid, true); }, responder);
    // No client means no answer will ever come, so the responder has to be deleted here.
    if (c == nullptr) {
        delete responder;
        return;
    }
    responder->client = c;
    // Listed before the start for the same reason as in send: finish expects to find itself in the
    // list.
    responders_.push_back(responder);
    c->avManClientRequest()->startRequest();
}

void PlacesManager::answer(PixRequest* request, PoXmlElement* root, const WChar* error)
{
    FidInnerScope scope(this);
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.client->avManClientRequest() == request; });
    // The request may have been cancelled and its entry dropped, in which case the answer is
    // ignored.
    if (it == pending_.end())
        return;
    // Copied and erased before the handler runs. Handlers call users, who may send new requests,
    // and growing pending_ would invalidate the iterator.
    const Pending p = *it;
    pending_.erase(it);
    switch (p.handler) {
    case Handler::Summon:
        handleSummon(p.summonTarget, root, error);
        break;
    case Handler::SaveFavorite:
        handleSaveFavorite(p.name, root, error);
        break;
    case Handler::ListFavorites:
        handleListFavorites(root, error);
        break;
    case Handler::DeleteFavorite:
        handleDeleteFavorite(root, error);
        break;
    default:
        handleTeleport(p.handler, root, error);
        break;
    }
}

void PlacesManager::cancelRequests()
{
    // The lists are moved out first, so an answer delivered during a cancel finds no entry, and
    // requests added meanwhile are not touched by the loop.
    const std::vector<Pending> pending = std::move(pending_);
    // A moved-from vector may hold anything, so it is emptied explicitly.
    pending_.clear();
    for (const Pending& p : pending)
        p.client->avManClientRequest()->cancelRequest();
    const std::vector<DeleteFavoriteResponder*> responders = std::move(responders_);
    responders_.clear();
    for (DeleteFavoriteResponder* r : responders) {
        // The client still points at the responder, so the request is cancelled before the
        // responder is deleted.
        r->client->avManClientRequest()->cancelRequest();
        delete r;
    }
}

// All teleport commands share one success test but report differently: favourite and safe place
// failures are only logged, while the other three also show the pilot a message.
void PlacesManager::handleTeleport(Handler handler, PoXmlElement* root, const WChar* error)
{
    const WChar* reason = failure(root, error);
    switch (handler) {
    case Handler::GotoFavorite:
        ZLOG(sLog, 4, u"PlacesManager::handleGotoFavoriteRequest\n");
        if (reason != nullptr)
            ZLOG(sLog, 3, u"Goto favorite failed: %s\n", reason);
        break;
    case Handler::GotoSafePlace:
        ZLOG(sLog, 4, u"PlacesManager::handleGotoSafePlaceRequest\n");
        if (reason != nullptr)
            ZLOG(sLog, 3, u"Goto safe place failed: %s\n", reason);
        break;
    case Handler::GotoAvatar:
        ZLOG(sLog, 4, u"PlacesManager::handleGotoAvatarRequest\n");
        if (reason != nullptr) {
            ZLOG(sLog, 3, u"Goto avatar failed: %s\n", reason);
            showMessage(Formatted(PlacesTexts().teleportFailed, reason));
        }
        break;
    case Handler::UndoLastTeleport:
        ZLOG(sLog, 4, u"PlacesManager::handleUndoLastTeleportRequest\n");
        if (reason != nullptr) {
            ZLOG(sLog, 3, u"Undo Last Teleport failed: %s\n", reason);
            showMessage(Formatted(PlacesTexts().teleportFailed, reason));
        }
        break;
    case Handler::GotoDoid:
        ZLOG(sLog, 4, u"PlacesManager::handleGotoDoidRequest\n");
        if (reason != nullptr) {
            ZLOG(sLog, 3, u"Goto Doid Teleport failed: %s\n", reason);
            // The pilot sees a fixed text here; the actual reason goes only to the log.
            showMessage(Formatted(PlacesTexts().teleportFailed, u"Destination unavailable."));
        }
        break;
    default:
        break;
    }
}

void PlacesManager::handleSummon(u64 target, PoXmlElement* root, const WChar* error)
{
    ZLOG(sLog, 4, u"PlacesManager::handleSummonRequest\n");
    if (const WChar* reason = failure(root, error))
        ZLOG(sLog, 3, u"summon of %llu failed: %s\n", static_cast<unsigned long long>(target), reason);
    else
        ZLOG(sLog, 4, u"summon of %llu requested, waiting for response\n", static_cast<unsigned long long>(target));
}

void PlacesManager::handleSaveFavorite(const std::u16string& name, PoXmlElement* root, const WChar* error)
{
    ZLOG(sLog, 4, u"PlacesManager::handleSaveFavoriteRequest\n");
    u64 favid = 0;
    s64 creator = 0;
    // Each check below runs only while reason is still null, so the first failure is the one
    // reported. A missing root fails at the favid check.
    const WChar* reason = error;
    if (reason == nullptr && root != nullptr)
        reason = root->searchTreeForStringValue(u"error", -1);
    if (reason == nullptr && !ReadU64(root, u"favid", &favid))
        reason = u"No favid in result";
    if (reason == nullptr && !ReadS64(root, u"creator", &creator))
        reason = u"No creator in result";
    if (reason == nullptr && favid == 0)
        reason = u"Bad favid in result";
    if (reason == nullptr) {
        ZLOG(sLog, 4, u"Save favorite succeeded.\n");
        showMessage(Formatted(PlacesTexts().changed));
        // Stored before the users are told, so that a callback asking for the new favourite's name
        // can already find it.
        storeName(favid, name.c_str());
        // Grows in steps of ten: with 20 entries and a capacity of 20, room for 30 is reserved.
        if (favorites_.size() == favorites_.capacity())
            favorites_.reserve(favorites_.size() + FavoritesSlack);
        favorites_.push_back({favid, static_cast<s32>(creator)});
        tellUsers([favid](PixPlacesFavoritePlacesUser* u) { u->onFavoritePlaceAdded(favid); });
        namesDirty_ = true;
        flushNames();
    } else {
        ZLOG(sLog, 3, u"Save favorite failed: %s\n", reason);
        // A non-zero messagedOnFail means the pilot has already had a message about this failure,
        // so a second is held back. After a failed request there is no root, and the message is
        // shown.
        u64 messaged = 0;
        if (!(ReadU64(root, u"messagedOnFail", &messaged) && messaged != 0))
            showMessage(Formatted(PlacesTexts().saveFailed));
    }
    setClientState(OutZamtaClientStateInZamta);
}

void PlacesManager::handleDeleteFavorite(PoXmlElement* root, const WChar* error)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 4, u"PlacesManager::handleDeleteFavoriteRequest\n");
    u64 favid = 0;
    const WChar* reason = failure(root, error);
    if (reason == nullptr && !ReadU64(root, u"favid", &favid))
        reason = u"No favid in result";
    if (reason != nullptr) {
        favid = 0;
        ZLOG(sLog, 3, u"Delete favorite failed: %s\n", reason);
    } else {
        ZLOG(sLog, 4, u"Delete favorite succeeded.\n");
    }
    storeName(favid, u"");
    favorites_.erase(std::remove_if(favorites_.begin(), favorites_.end(),
                                    [favid](const FavoritePlace& f) { return f.favid == favid; }),
                     favorites_.end());
    tellUsers([favid](PixPlacesFavoritePlacesUser* u) { u->onFavoritePlaceDeleted(favid); });
    namesDirty_ = true;
    flushNames();
    setClientState(OutZamtaClientStateInZamta);
}

void PlacesManager::handleListFavorites(PoXmlElement* root, const WChar* error)
{
    ZLOG(sLog, 4, u"PlacesManager::handleListFavoritesRequest\n");
    const WChar* reason = failure(root, error);
    PoXmlElement* list = nullptr;
    u64 count = 0;
    if (reason == nullptr) {
        // failure() has returned null, which it does only for a non-null root, so root can be used
        // directly here.
        list = root->searchTreeForXmlElement(u"favorites", -1);
        if (list == nullptr || !ReadU64(root, u"numfavorites", &count))
            reason = u"No answer in result";
    }
    // The count sizes the array: an absurd one is refused rather than allocated.
    if (reason == nullptr && count > PlacesMaxFavorites)
        reason = u"can't allocate favorites list";
    if (reason != nullptr) {
        ZLOG(sLog, 3, u"Places Manager failed to load favorites: %s\n", reason);
        favorites_.clear();
        return;
    }
    // Built aside and moved in whole, so favorites_ never holds a half-read list.
    std::vector<FavoritePlace> fresh;
    fresh.reserve(static_cast<size_t>(count) + FavoritesSlack);
    for (u32 i = 0; i < count; ++i) {
        const PoXmlElement* e = list->nthTagElement(u"favorite", i);
        u64 favid = 0;
        // An entry that is missing or has no readable favid is skipped, not counted as an error.
        // If the count is 3 and one entry lacks its favid, two are kept.
        if (e == nullptr || !ReadU64(e, u"favid", &favid))
            continue;
        s64 creator = 0;
        if (!ReadS64(e, u"creator", &creator))
            creator = 0;
        fresh.push_back({favid, static_cast<s32>(creator)});
    }
    favorites_ = std::move(fresh);
    // Comes after the new list is in place, because users may read the favourites from within the
    // ready call.
    setReady(ReadyFavoritesListed);
}

// Reads the whole briefcase and arms the next scan. It adds and updates entries but takes none
// out; that is left to removePlace and clearTables.
void PlacesManager::rescan()
{
    // A scan can also be set off by a notification or a new pilot. Dropping the waiting timer
    // first keeps a single chain of scans going instead of one more per call.
    if (queue_ != nullptr && rescanEvent_ != EventIdNull)
        queue_->removeEvent(rescanEvent_);
    rescanEvent_ = EventIdNull;
    if (briefcase_ != nullptr && briefcase_->isReady()) {
        const u32 n = briefcase_->numPobs();
        for (u32 i = 0; i < n; ++i)
            if (PiPob* pob = briefcase_->nthPob(i))
                extractPob(pob);
    }
    // Armed even if the briefcase was missing or not ready, so a later scan gets another chance.
    if (queue_ != nullptr)
        rescanEvent_ = queue_->addEventWithDelay(this, PlacesRescanSeconds);
}

void PlacesManager::extract(u64 poid)
{
    ZLOG(sLog, 4, u"PlacesManager::maybeExtractZoneInformation - poid: %llu.\n", static_cast<unsigned long long>(poid));
    if (briefcase_ == nullptr)
        return;
    if (PiPob* pob = briefcase_->pob(poid))
        extractPob(pob);
}

// An item is a place if it offers the PixPlacePob interface. Failing that, the real estate flag
// makes it one of type 4 with a fixed name, and any other item is only logged.
void PlacesManager::extractPob(PiPob* pob)
{
    const u64 poid = pob->poid();
    bool isPlace = false;
    int type = 0;
    std::u16string name;
    FidGuardedCall(pob, [&] {
        if (auto* place = static_cast<PixPlacePob*>(pob->getInterface(StringId(u"PixPlacePob"), 0))) {
            isPlace = true;
            type = place->placeType();
            const WChar* n = place->placeName();
            // Copied inside the guarded call, because the text belongs to the item and is needed
            // after the call has ended.
            name = n != nullptr ? n : u"";
        }
    });
    if (isPlace) {
        ZLOG(sLog, 4, u"PlacesManager::maybeExtractZoneInformation - poid: %llu is a place.  Name: %s, Type: %d.\n",
             static_cast<unsigned long long>(poid), name.c_str(), type);
        addOrUpdatePlace(poid, pob->details(), type, name.c_str());
    } else if ((pob->flags() & TempRealEstateFlag) != 0) {
        addOrUpdatePlace(poid, pob->details(), 4, u"TempRealEstatename");
    } else {
        ZLOG(sLog, 4, u"PlacesManager::maybeExtractZoneInformation - poid: %llu is not a place.\n",
             static_cast<unsigned long long>(poid));
    }
}

void PlacesManager::addOrUpdatePlace(u64 poid, u64 placeOid, int type, const WChar* name)
{
    ZLOG(sLog, 4, u"PlacesManager::addOrUpdatePlace - poid: %llu, placeOid: %llu, placeType: %d, name: %s\n",
         static_cast<unsigned long long>(poid), static_cast<unsigned long long>(placeOid), type, name);
    std::u16string kept(name != nullptr ? name : u"");
    // Leaves room for the terminator: a name of 200 characters is cut to 191.
    if (kept.size() > PlaceNameUnits - 1)
        kept.resize(PlaceNameUnits - 1);
    // A poid is searched for in all tables, not just the one its type points to, so an item never
    // gets a second entry elsewhere.
    for (auto& table : tables_)
        for (PlaceInformation& entry : table)
            if (entry.poid == poid) {
                ZLOG(sLog, 4, u"PlacesManager::addOrUpdatePlace - poid: %llu is already registered so just updating\n",
                     static_cast<unsigned long long>(poid));
                entry.doid = placeOid;
                entry.name = StringId(kept.c_str());
                if (type == 1 || type == 3)
                    tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onHouseUpdated(poid); });
                else if (type == 2)
                    tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onFunZoneUpdated(poid); });
                else if (type == 4)
                    tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onNeighborhoodREUpdated(poid); });
                // Returning at once also matters for the loops: a user's callback may have changed
                // the tables, and their iterators could be invalid by now.
                return;
            }
    ZLOG(sLog, 4, u"PlacesManager::addOrUpdatePlace - poid: %llu is a new place -- registering\n",
         static_cast<unsigned long long>(poid));
    PlaceInformation entry;
    entry.doid = placeOid;
    entry.poid = poid;
    entry.placeType = type;
    entry.name = StringId(kept.c_str());
    // Types 1 and 3 both count as houses, 2 as a fun zone and 4 as neighbourhood real estate. An
    // item of another type is stored nowhere and nobody is told. The entry goes in before the
    // call, so users can read it from there.
    if (type == 1 || type == 3) {
        tables_[TableHouses].push_back(entry);
        tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onHouseAdded(poid); });
    } else if (type == 2) {
        tables_[TableFunZones].push_back(entry);
        tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onFunZoneAdded(poid); });
    } else if (type == 4) {
        tables_[TableNeighborhood].push_back(entry);
        tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onNeighborhoodREAdded(poid); });
    }
}

void PlacesManager::removePlace(u64 poid)
{
    ZLOG(sLog, 4, u"PlacesManager::maybeRemovePlace - poid: %llu.\n", static_cast<unsigned long long>(poid));
    // Indexed by table number, so the order has to be that of PlaceTable.
    static constexpr const WChar* kLogs[TableCount] = {
        u"PlacesManager::maybeRemovePlace - poid: %llu is a house.\n",
        u"PlacesManager::maybeRemovePlace - poid: %llu is a funzone.\n",
        u"PlacesManager::maybeRemovePlace - poid: %llu is a RE zone or lot.\n",
    };
    for (int t = 0; t < TableCount; ++t) {
        auto& table = tables_[t];
        auto it = std::find_if(table.begin(), table.end(), [poid](const PlaceInformation& e) { return e.poid == poid; });
        if (it == table.end())
            continue;
        // Removed before the users are told, so the counts they read no longer include it. The
        // callbacks carry the poid, as the entry itself is gone.
        table.erase(it);
        ZLOG(sLog, 4, kLogs[t], static_cast<unsigned long long>(poid));
        if (t == TableHouses)
            tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onHouseRemoved(poid); });
        else if (t == TableFunZones)
            tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onFunZoneRemoved(poid); });
        else
            tellUsers([poid](PixPlacesFavoritePlacesUser* u) { u->onNeighborhoodRERemoved(poid); });
        // A poid is in at most one table, so the search ends with the first hit.
        return;
    }
    ZLOG(sLog, 4, u"PlacesManager::maybeRemovePlace - poid: %llu is not a place.\n",
         static_cast<unsigned long long>(poid));
}

}  // namespace

// The result is a fresh heap object without pilot or environment, and the caller takes it over. It
// does nothing useful until it has been configured and started.
PoxPlacesManager* NewPlacesManager()
{
    return new PlacesManager();
}

// The presence model of the full client over its own channel client.
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Gra/GraImageFile.h"
#include "LogApi/PixSysMesgSender.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Settings/ClientPreferencesManager.h"
#include "TimeApi/TimeClock.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Ui/UiEvent.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Merges two sources into one table of avatars, interested_: the tracker reports who is near, the
// channel client who logs in or out and how available each is. The queries and the idle check in
// step() read that table, where the pilot has an entry too. Logins and logouts also become
// notices, which wait in queued_ until the preferences are loaded and in started_ until the
// avatar's name arrives. The environment has to be set before the run mode becomes Operating,
// because startOperating looks up its services there.
LogFacilityHandle sLog(u"WhosOnlineClient");

// The argument name avname has to match the one that nameAndDoidResponse sets, in all four texts.
_dataDrivenSprintfHandle* const sBuddyLoggedIn =
    RegisterDataDrivenSprintfHandle(u"System Message: Your buddy $avname is logged in.", u"avname=%s");
_dataDrivenSprintfHandle* const sBuddyLoggedOut =
    RegisterDataDrivenSprintfHandle(u"System Message: Your buddy $avname is logged out.", u"avname=%s");
_dataDrivenSprintfHandle* const sOtherLoggedIn =
    RegisterDataDrivenSprintfHandle(u"System Message: $avname is logged in.", u"avname=%s");
_dataDrivenSprintfHandle* const sOtherLoggedOut =
    RegisterDataDrivenSprintfHandle(u"System Message: $avname is logged out.", u"avname=%s");

// One more than the highest WhosOnlineAvailability value, Working = 5. The tables below are
// indexed by that enum, so their order has to follow it.
constexpr int AvailabilityCount = 6;
constexpr size_t Buckets = 64;
// In seconds, so five minutes; it holds until the server sends its own idle settings.
constexpr double DefaultIdleTimeout = 300.0;
// Seconds added to the idle limit after each automatic change to Away.
constexpr double IdleGraceStep = 30.0;
constexpr double NoticeDelay = 2.5;
constexpr size_t NoticeUnits = 256;

const WChar* const sNames[AvailabilityCount] = {u"Available", u"Away",    u"Do Not Disturb",
                                                u"Buddies Only", u"Offline", u"Working..."};
const WChar* const sIcons[AvailabilityCount] = {
    u"Resources/GuiMan/avail_available.png",    u"Resources/GuiMan/avail_away.png",
    u"Resources/GuiMan/avail_donotdisturb.png", u"Resources/GuiMan/avail_buddiesonly.png",
    u"Resources/GuiMan/avail_offline.png",      u"Resources/GuiMan/avail_working.png"};
const WChar* const sMasks[AvailabilityCount] = {
    u"Resources/GuiMan/avail_available_mask.png",    u"Resources/GuiMan/avail_away_mask.png",
    u"Resources/GuiMan/avail_donotdisturb_mask.png", u"Resources/GuiMan/avail_buddiesonly_mask.png",
    u"Resources/GuiMan/avail_offline_mask.png",      u"Resources/GuiMan/avail_working_mask.png"};

// A variadic %llu needs exactly this type, while u64 can be another 64-bit type on some platforms.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

bool Valid(int availability)
{
    return availability >= 0 && availability < AvailabilityCount;
}

// The value restored after Away: Working, Away and Offline become Available.
int Restorable(int availability)
{
    // Going back to Away or Offline would not bring the pilot back, and Working is only the
    // placeholder from before the first confirmed value. Do Not Disturb and Buddies Only pass
    // through unchanged.
    return availability == WhosOnlineAvailabilityWorking || availability == WhosOnlineAvailabilityAway ||
                   availability == WhosOnlineAvailabilityOffline
               ? WhosOnlineAvailabilityAvailable
               : availability;
}

// Returns null for a missing, empty or undecodable file, and the caller keeps that null in its
// table. An icon that fails to load therefore does not stop the start.
PoGraster* LoadRaster(const WChar* name)
{
    const u64 length = LocalFileLengthAsObjectName(name);
    u8* bytes = length != 0 ? LocalFileBloadAsObjectName(name, nullptr) : nullptr;
    if (bytes == nullptr) {
        ZLOG(sLog, 3, u"availability picture %s could not be read", name);
        return nullptr;
    }
    GraLoadRequest request;
    request.fileName = name;
    request.data = bytes;
    request.dataSize = static_cast<size_t>(length);
    PoGraster* raster = LoadGraster(request);
    // The file's bytes belong to this function and are freed whether or not the decoding worked.
    delete[] bytes;
    if (raster == nullptr)
        ZLOG(sLog, 3, u"availability picture %s does not decode", name);
    return raster;
}

// One entry of interested_. The defaults describe an avatar of whom nothing has been heard yet:
// not near and Offline.
struct WhosOnlineClientAvatarStatus
{
    u64 doid = 0;
    bool isNearby_ = false;
    int availability = WhosOnlineAvailabilityOffline;
    int clientType = 0;
};

// The node's address is the handle given to the caller, so a listener added twice has two handles
// that are removed separately.
struct WhosOnlineClientPilotAvailabilityNotify
{
    PixPilotAvailabilityNotify* notify;
};

class WhosOnlineClient;

// One "logged in" or "logged out" notice: the avatar's name is asked for, then the message goes out
// with a delay.
class WhosOnlineClientScreenNotifier final : public PixAvatarDirectoryUser
{
public:
    WhosOnlineClientScreenNotifier(WhosOnlineClient* owner, bool login, bool notBuddy, u64 doid,
                                   PixAvatarDirectory* directory, PixSysMesgSender* sender)
        : owner_(owner), login_(login), notBuddy_(notBuddy), doid_(doid), directory_(directory), sender_(sender)
    {
    }
    // False when it cannot start (and is to be deleted).
    bool start()
    {
        // Without a directory there is no name and without a sender no way to show it, so the
        // notice is given up at once.
        if (directory_ == nullptr || sender_ == nullptr)
            return false;
        request_ = directory_->asynchronousGetName(doid_, this);
        if (request_ == nullptr)
            return false;
        // request_ is stored before this call. Should the answer come while the call still runs,
        // noticeDone deletes this object, so no member is used afterwards.
        request_->startRequest();
        return true;
    }
    void cancel()
    {
        // The member is cleared before the request is cancelled, so a second cancel finds nothing
        // to do.
        if (request_ != nullptr) {
            PixRequest* r = request_;
            request_ = nullptr;
            r->cancelRequest();
        }
    }
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;

private:
    // A plain pointer is enough: the owner holds the notice in its lists and cancels the started
    // ones when it drops them.
    WhosOnlineClient* owner_;
    bool login_;
    bool notBuddy_;
    u64 doid_;
    PixAvatarDirectory* directory_;
    PixSysMesgSender* sender_;
    PixRequest* request_ = nullptr;
};

// One object serves seven interfaces at different base addresses. Where it is handed out through
// the environment, it is therefore cast to the wanted interface first.
class WhosOnlineClient final : public PoxWhosOnlineClient,
                               public PixWhosOnlineClient,
                               public PixBuddyNotificationManager,
                               public PiUiEventSink,
                               public PixAccAvatarTrackerUser,
                               public PixOutZamtaTransitionNotify,
                               public PixWhosOnlineEtpClientUser
{
public:
    // The members' initialisers have already run, so the icon tables hold nulls here and there is
    // nothing to release.
    WhosOnlineClient() { clearConfiguredState(); }
    // Frees the nodes of listeners that were never removed; the listeners themselves belong to
    // others.
    ~WhosOnlineClient() override
    {
        for (WhosOnlineClientPilotAvailabilityNotify* node : notifies_)
            delete node;
    }

    // PoxWhosOnlineClient
    void setEnvironment(PixEnvironment* environment) override
    {
        // Null is accepted and publishes nothing; startOperating then runs without the looked-up
        // services.
        environment_ = environment;
        if (environment_ == nullptr)
            return;
        environment_->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(this), true);
        environment_->setVariable(StringId(BuddyNotificationManagerEnvName),
                                  static_cast<PixBuddyNotificationManager*>(this), true);
    }
    PiUiEventSink* myUiEventSink() override { return this; }
    PixWhosOnlineClient* whosOnlineClient() override { return this; }
    PixBuddyNotificationManager* buddyNotificationManager() override { return this; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

    void startOperating() override
    {
        etp_ = NewWhosOnlineEtpClient();
        etp_->setEnvironment(environment_);
        etp_->setRunMode(RunModeOperating);
        // The handle is kept because stopOperating needs it to take this listener out again.
        etpUser_ = etp_->userList()->addWhosOnlineEtpClientUser(this);
        // Any of these services can be absent, so the code that uses them tests for null first.
        if (environment_ != nullptr) {
            transitions_ =
                static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
            notifier_ =
                static_cast<PixOutZamtaTransitionNotifier*>(environment_->variable(OutZamtaTransitionNotifierEnvName));
            if (notifier_ != nullptr)
                notifierId_ = notifier_->addTransitionNotify(this);
            focus_ = static_cast<PiUiFocusDistributor*>(environment_->variable(StringId(u"uiFocusDistributor")));
            tracker_ = static_cast<PixAccAvatarTracker*>(environment_->variable(StringId(AccAvatarTrackerEnvName)));
            if (tracker_ != nullptr)
                tracker_->addAvatarTrackerUser(this);
        }
        // Asks for at least 64 buckets up front, which spares the tables from regrowing while they
        // are small.
        onlineBuddies_.rehash(Buckets);
        onlineRegistered_.rehash(Buckets);
        interested_.rehash(Buckets);
        for (int i = 0; i < AvailabilityCount; ++i)
            icons_[i] = LoadRaster(sIcons[i]);
        for (int i = 0; i < AvailabilityCount; ++i)
            masks_[i] = LoadRaster(sMasks[i]);
        if (environment_ != nullptr) {
            directory_ = GetAvatarDirectory(environment_);
            sysMesg_ = GetSysMesgSender(environment_);
            preferences_ = GetClientPreferencesManager(environment_);
        }
        // Idle time counts from the start, not from the clock's origin.
        lastActivityTime_ = clock()->time();
    }
    void stopOperating() override
    {
        // The listener is removed before the channel client is deleted. The null pointer then
        // makes setPilotAvailability and the tracker callbacks skip their sending.
        if (etp_ != nullptr) {
            etp_->userList()->removeWhosOnlineEtpClientUser(etpUser_);
            etpUser_ = nullptr;
            etp_->deleteMe();
            etp_ = nullptr;
        }
        // The notifier and the tracker hold plain pointers to this object, so it signs off before
        // it forgets them.
        if (notifier_ != nullptr)
            notifier_->removeTransitionNotify(notifierId_);
        notifier_ = nullptr;
        if (tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        tracker_ = nullptr;
        // Open name requests point at the notices and have to be cancelled before those are
        // destroyed.
        dropNotices();
    }
    void clearConfiguredState() override
    {
        idleTimeout_ = DefaultIdleTimeout;
        idleGrace_ = 0.0;
        lastActivityTime_ = 0.0;
        mouseX_ = mouseY_ = 0;
        // Working stands for "nothing confirmed yet"; Restorable turns it into Available if the
        // pilot comes back that early.
        availabilityToRestore_ = WhosOnlineAvailabilityWorking;
        awayDueToIdle_ = false;
        busyRequested_ = false;
        transitions_ = nullptr;
        notifier_ = nullptr;
        focus_ = nullptr;
        tracker_ = nullptr;
        directory_ = nullptr;
        sysMesg_ = nullptr;
        preferences_ = nullptr;
        pilot_ = 0;
        for (int i = 0; i < AvailabilityCount; ++i) {
            if (icons_[i] != nullptr)
                icons_[i]->deleteMe();
            if (masks_[i] != nullptr)
                masks_[i]->deleteMe();
            // The constructor and later resets share this code, so the pointers are nulled to keep
            // a raster from being released twice.
            icons_[i] = masks_[i] = nullptr;
        }
        dropNotices();
    }

    void step() override
    {
        if (!queued_.empty() && preferencesReady()) {
            // The preference is read once for the whole batch. When it is 0, the waiting notices
            // are destroyed with the local list; none of them has a request yet.
            const bool show = preferences_->integerPreference(StringId(u"ShowBuddiesLogin")) != 0;
            std::vector<std::unique_ptr<WhosOnlineClientScreenNotifier>> queued;
            // The list is taken out first, so that anything queued while these notices start does
            // not change the vector being walked.
            queued.swap(queued_);
            for (auto& notice : queued)
                if (show)
                    startNotice(std::move(notice));
        }
        const int a = pilotAvailability();
        // Away needs no change, and Working means a request is still unanswered, which keeps this
        // from asking again every turn. A timeout of 0 switches the idle check off.
        if (a == WhosOnlineAvailabilityAway || a == WhosOnlineAvailabilityWorking || idleTimeout_ == 0.0)
            return;
        if (clock()->time() - lastActivityTime_ > idleTimeout_ + idleGrace_) {
            ZLOG(sLog, 4, u"[%llu] step(): set pilot to be away due to idle timeout (availability was %d)", Ull(pilot_),
                 a);
            // Marks this Away as automatic, so that the next input ends it; an Away the pilot
            // chose has no such mark.
            awayDueToIdle_ = true;
            setPilotAvailability(WhosOnlineAvailabilityAway);
            // If the pilot leaves Away again without any input, the next try waits longer: with a
            // timeout of 300 the limits are 300, 330, 360 and so on. Input that ends an automatic
            // Away sets the extra time back to 0.
            idleGrace_ += IdleGraceStep;
        }
    }

    // PixWhosOnlineClient
    const WChar* availabilityName(int availability) override
    {
        if (Valid(availability))
            return sNames[availability];
        static WChar invalid[256];
        SnprintfU(invalid, 256, u"INVALID VALUE (%d)", availability);
        return invalid;
    }
    PoGraster* availabilityIcon(int availability) override { return Valid(availability) ? icons_[availability] : nullptr; }
    PoGraster* availabilityIconMask(int availability) override
    {
        return Valid(availability) ? masks_[availability] : nullptr;
    }
    int availabilityOf(u64 doid) override
    {
        // Doid 0 means no avatar. pilot_ is 0 until the channel first opens, so the pilot reads
        // Offline until then.
        const WhosOnlineClientAvatarStatus* s = doid != 0 ? find(doid) : nullptr;
        return s != nullptr ? s->availability : WhosOnlineAvailabilityOffline;
    }
    int pilotAvailability() override { return availabilityOf(pilot_); }
    int clientTypeOf(u64 doid) override
    {
        const WhosOnlineClientAvatarStatus* s = doid != 0 ? find(doid) : nullptr;
        return s != nullptr ? s->clientType : 0;
    }
    void setPilotAvailability(int availability) override
    {
        if (etp_ != nullptr)
            etp_->userList()->setPilotAvailability(availability);
        // The requested value is not stored here; it takes effect when onNotifyAvailabilityMessage
        // brings the answer. entry() makes the pilot's entry if there is none.
        if (pilot_ != 0)
            entry(pilot_, 0).availability = WhosOnlineAvailabilityWorking;
    }
    PilotAvailabilityNotifyHandle addPilotAvailabilityNotify(PixPilotAvailabilityNotify* notify) override
    {
        auto* node = ZAMTA_NEW(WhosOnlineClientPilotAvailabilityNotify){notify};
        // Inserted at the front, since the listeners are called in list order and the newest comes
        // first.
        notifies_.insert(notifies_.begin(), node);
        return node;
    }
    void removePilotAvailabilityNotify(PilotAvailabilityNotifyHandle handle) override
    {
        // Only addresses are compared, so a handle that was already removed is not found and is
        // ignored without being read.
        auto it = std::find(notifies_.begin(), notifies_.end(), static_cast<WhosOnlineClientPilotAvailabilityNotify*>(handle));
        if (handle == nullptr || it == notifies_.end())
            return;
        delete *it;
        notifies_.erase(it);
    }
    StringId availabilityIconFileName(int availability) override
    {
        return StringId(Valid(availability) ? sIcons[availability] : u"INVALID");
    }
    StringId availabilityIconMaskFileName(int availability) override
    {
        return StringId(Valid(availability) ? sMasks[availability] : u"INVALID");
    }

    // PixBuddyNotificationManager
    void addBuddyLoginUser(PixBuddyLoginUser* user) override
    {
        // Takes the first free slot and does not look for duplicates: a user added twice fills
        // both slots and is called twice, and one removal clears both.
        for (PixBuddyLoginUser*& slot : buddyUsers_)
            if (slot == nullptr) {
                slot = user;
                return;
            }
    }
    void removeBuddyLoginUser(PixBuddyLoginUser* user) override
    {
        for (PixBuddyLoginUser*& slot : buddyUsers_)
            if (slot == user)
                slot = nullptr;
    }
    int numOnlineBuddies() override { return static_cast<int>(onlineBuddies_.size()); }
    u64 nthOnlineBuddy(int index) override
    {
        if (index < 0 || index >= numOnlineBuddies())
            return 0;
        // Walks the hash set from its start, so the cost grows with the index. The order is not
        // sorted and can change when a buddy logs in or out, so an index should not be kept across
        // messages.
        return *std::next(onlineBuddies_.begin(), index);
    }
    bool isBuddyOnline(u64 doid) override { return onlineBuddies_.count(doid) != 0; }

    // PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        const s32 t = event.type;
        // Repaints, the mouse wheel and types outside the range from KeyDown to KeypadButtonB do
        // not count as activity.
        if (t == UiEventTypeRepaint || t == UiEventTypeMouseWheel || t < UiEventTypeKeyDown ||
            t > UiEventTypeKeypadButtonB)
            return;
        if (t == UiEventTypeMousePositionChange) {
            // A position event that repeats the last point means the mouse did not move, so it
            // must not keep the pilot from going idle.
            if (event.value0 == mouseX_ && event.value1 == mouseY_)
                return;
            mouseX_ = event.value0;
            mouseY_ = event.value1;
        }
        lastActivityTime_ = clock()->time();
        // Only an automatic Away ends with input. The mark is cleared before the request, so the
        // events that follow do not ask again.
        if (awayDueToIdle_) {
            awayDueToIdle_ = false;
            idleGrace_ = 0.0;
            comeBack();
        }
    }

    // PixOutZamtaTransitionNotify
    void onOutZamtaTransition(int state) override
    {
        lastActivityTime_ = clock()->time();
        // Entering this state ends any Away, also one the pilot chose, unlike input, which ends
        // only the automatic one.
        if (state == static_cast<int>(OutZamtaClientStateInZamta) && pilotAvailability() == WhosOnlineAvailabilityAway)
            comeBack();
    }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        ZLOG(sLog, 5, u"[%llu] onAvatarNewlyAvailable(%llu): setting isNearby_ = true.", Ull(pilot_), Ull(doid));
        WhosOnlineClientAvatarStatus& s = entry(doid, 0);
        // The channel client remembers every registration, so a second report for a near avatar
        // must not register it again.
        if (s.isNearby_)
            return;
        s.isNearby_ = true;
        if (etp_ != nullptr)
            etp_->userList()->registerForAvailabilityInfo(doid);
    }
    void onAvatarNoLongerAvailable(u64 doid) override
    {
        ZLOG(sLog, 5, u"[%llu] onAvatarNoLongerAvailable(%llu): setting isNearby_ = false.", Ull(pilot_), Ull(doid));
        if (etp_ != nullptr)
            etp_->userList()->unRegisterForAvailabilityInfo(doid);
        auto it = interested_.find(doid);
        // The registration is withdrawn even when the table has no entry for the avatar.
        if (it == interested_.end())
            return;
        it->second.isNearby_ = false;
        // The entry outlives the avatar's nearness for the pilot, whose availability is read from
        // it, and for buddies who are online.
        if (doid == pilot_)
            ZLOG(sLog, 5, u"[%llu] onAvatarNoLongerAvailable(%llu): but still interested in ourselves.", Ull(pilot_),
                 Ull(doid));
        else if (onlineBuddies_.count(doid) != 0)
            ZLOG(sLog, 5, u"[%llu] onAvatarNoLongerAvailable(%llu): but still interested in this buddy.", Ull(pilot_),
                 Ull(doid));
        else {
            ZLOG(sLog, 5, u"[%llu] onAvatarNoLongerAvailable(%llu): removing from interestedList.", Ull(pilot_),
                 Ull(doid));
            interested_.erase(it);
        }
    }

    // PixWhosOnlineEtpClientUser
    void onBuddyLogInMessage(u64 doid, int clientType) override { handleLogin(doid, clientType, onlineBuddies_, false); }
    void onBuddyLogOutMessage(u64 doid) override { handleLogout(doid, onlineBuddies_, false); }
    // Takes the same path as a buddy's login, with its own set and with the wording for others.
    void onRegisteredLogInMessage(u64 doid, int clientType) override
    {
        handleLogin(doid, clientType, onlineRegistered_, true);
    }
    void onRegisteredLogOutMessage(u64 doid) override { handleLogout(doid, onlineRegistered_, true); }
    void onNotifyAvailabilityMessage(u64 doid, int availability) override
    {
        const WChar* name = availabilityName(availability);
        ZLOG(sLog, 5, u"[%llu] onNotifyAvailabilityMessage:WhosOnlineMessageTypeNotifyAvailability(%llu,%s)",
             Ull(pilot_), Ull(doid), name);
        // Messages about unknown avatars are dropped instead of creating entries; only logins, the
        // tracker and the pilot's own code add to the table.
        WhosOnlineClientAvatarStatus* s = find(doid);
        if (s == nullptr) {
            ZLOG(sLog, 5, u"[%llu] aborting WhosOnlineMessageTypeNotifyAvailability(%llu,%s): not interested.",
                 Ull(pilot_), Ull(doid), name);
            return;
        }
        const bool pilot = doid == pilot_;
        if (pilot && availability != availabilityToRestore_) {
            // Listeners may add or remove listeners while being called. The loop walks a copy, and
            // the search in the live list skips nodes deleted in the meantime; a listener added
            // now is not called in this round.
            const std::vector<WhosOnlineClientPilotAvailabilityNotify*> nodes = notifies_;
            for (WhosOnlineClientPilotAvailabilityNotify* node : nodes)
                if (std::find(notifies_.begin(), notifies_.end(), node) != notifies_.end())
                    node->notify->onPilotAvailabilityChanged(availability);
            // A listener may have caused the entry to be erased, which would leave the old pointer
            // dangling, so it is looked up again.
            s = find(doid);
            if (s == nullptr)
                return;
        }
        switch (availability) {
        case WhosOnlineAvailabilityAvailable:
        case WhosOnlineAvailabilityDoNotDisturb:
        case WhosOnlineAvailabilityBuddiesOnly:
            s->availability = availability;
            if (pilot) {
                // Remembers the state to return to. If the pilot was on Do Not Disturb (2) and
                // then goes Away, this stays 2 and comeBack asks for 2.
                availabilityToRestore_ = availability;
                // Takes back the one busy request made on going Away; the flag keeps additions and
                // removals paired.
                if (busyRequested_) {
                    if (transitions_ != nullptr)
                        transitions_->removeBusyRequest();
                    busyRequested_ = false;
                }
            }
            break;
        case WhosOnlineAvailabilityAway:
            s->availability = availability;
            // Repeated Away messages add only one busy request.
            if (pilot && !busyRequested_) {
                if (transitions_ != nullptr)
                    transitions_->addBusyRequest();
                busyRequested_ = true;
            }
            break;
        case WhosOnlineAvailabilityOffline:
            s->availability = availability;
            break;
        // Working and unknown values change nothing, so the entry keeps what it had.
        default:
            break;
        }
    }
    void onAvailabilityIdleSettingsMessage(bool enabled, int minutes) override
    {
        // Stays 0 when the server switches the check off, which step() reads as disabled. The
        // extra time starts again as well.
        idleTimeout_ = 0.0;
        idleGrace_ = 0.0;
        if (enabled) {
            ZLOG(sLog, 4,
                 u"[%llu] onAvailabilityIdleSettingsMessage:WhosOnlineMessageTypeAvailabilityIdleSettings(%s,%d "
                 u"minutes)",
                 Ull(pilot_), u"on", minutes);
            // Minutes become seconds: 5 gives 300. Enabled with 0 minutes comes to the same as
            // disabled.
            idleTimeout_ = minutes * 60.0;
        } else {
            ZLOG(sLog, 4, u"[%llu] receiveTbuf:WhosOnlineMessageTypeAvailabilityIdleSettings(%s)", Ull(pilot_), u"off");
        }
    }
    void avatarAvailabilityDataOutdated() override
    {
        ZLOG(sLog, 4, u"[%llu] avatarAvailabilityDataOutdated", Ull(pilot_));
        // The entries are kept, because the interest in these avatars outlasts the connection;
        // only their state is no longer known.
        for (auto& [doid, s] : interested_)
            s.availability = WhosOnlineAvailabilityOffline;
        for (PixBuddyLoginUser*& slot : buddyUsers_)
            if (slot != nullptr) {
                PixBuddyLoginUser* user = slot;
                // The slot is emptied before the call, so the user can add itself again from
                // inside onBuddyDataOutdated.
                slot = nullptr;
                user->onBuddyDataOutdated();
            }
    }
    void onEtpConnectionOpened(u64 pilotDoid) override
    {
        pilot_ = pilotDoid;
        // Makes sure the pilot has an entry, as onNotifyAvailabilityMessage would otherwise drop
        // the server's messages about the pilot.
        entry(pilot_, 0);
    }

    // A notice has been shown or has nothing to show.
    void noticeDone(WhosOnlineClientScreenNotifier* notice)
    {
        // Erasing destroys the notice, so the caller must not touch it afterwards. A notice that
        // is not found is ignored, as when dropNotices has already taken the list away.
        auto it = std::find_if(started_.begin(), started_.end(), [&](auto& n) { return n.get() == notice; });
        if (it != started_.end())
            started_.erase(it);
    }

private:
    PiTimeClock* clock() { return clock_ != nullptr ? clock_ : PlatformDefaultTimeClock(); }
    bool preferencesReady() { return preferences_ != nullptr && preferences_->preferencesLoaded(); }
    WhosOnlineClientAvatarStatus* find(u64 doid)
    {
        auto it = interested_.find(doid);
        return it == interested_.end() ? nullptr : &it->second;
    }
    // The entry of the doid, made (not nearby, Offline, with the client type) when missing.
    WhosOnlineClientAvatarStatus& entry(u64 doid, int clientType)
    {
        // The returned reference stays valid when other entries are added, even if the table
        // rehashes; only erasing this entry ends it.
        auto [it, made] = interested_.try_emplace(doid);
        if (made) {
            it->second.doid = doid;
            it->second.clientType = clientType;
        }
        return it->second;
    }
    void comeBack()
    {
        const int restore = Restorable(availabilityToRestore_);
        ZLOG(sLog, 4, u"[%llu] pilot back from being away.", Ull(pilot_));
        setPilotAvailability(restore);
    }
    void handleLogin(u64 doid, int clientType, std::unordered_set<u64>& set, bool notBuddy)
    {
        ZLOG(sLog, 5, u"[%llu] handleLoginMessage:WhosOnlineMessageTypeLogIn(%llu)", Ull(pilot_), Ull(doid));
        // A repeated login of an avatar already in the set gives no second notice and no second
        // call.
        if (!set.insert(doid).second)
            return;
        // The entry exists before the users are told, so they can ask for the avatar's client type
        // from inside onBuddyLogIn.
        entry(doid, clientType);
        notice(true, notBuddy, doid);
        forEachBuddyUser([&](PixBuddyLoginUser* u) { u->onBuddyLogIn(doid); });
    }
    void handleLogout(u64 doid, std::unordered_set<u64>& set, bool notBuddy)
    {
        ZLOG(sLog, 5, u"[%llu] handleLogoutMessage:WhosOnlineMessageTypeLogOut(%llu)", Ull(pilot_), Ull(doid));
        set.erase(doid);
        auto it = interested_.find(doid);
        if (it != interested_.end()) {
            // The tracker still reports this avatar as near, so its entry stays until
            // onAvatarNoLongerAvailable.
            if (it->second.isNearby_) {
                ZLOG(sLog, 5, u"[%llu] receiveTbuf:WhosOnlineMessageTypeLogOut(%llu): but still interested in this nearby.",
                     Ull(pilot_), Ull(doid));
            } else {
                ZLOG(sLog, 5, u"[%llu] receiveTbuf:WhosOnlineMessageTypeLogOut(%llu): removing from interestedList.",
                     Ull(pilot_), Ull(doid));
                interested_.erase(it);
            }
        }
        notice(false, notBuddy, doid);
        forEachBuddyUser([&](PixBuddyLoginUser* u) { u->onBuddyLogOut(doid); });
    }
    template <class F>
    void forEachBuddyUser(F&& call)
    {
        // The slots are a fixed array read one at a time, so a user can remove itself during its
        // own call. Logins and logouts of registered avatars who are not buddies come through here
        // too.
        for (PixBuddyLoginUser* user : buddyUsers_)
            if (user != nullptr)
                call(user);
    }
    void notice(bool login, bool notBuddy, u64 doid)
    {
        // Drops the notice only when the preference is known to be 0. Before the preferences are
        // loaded it is queued, and step() decides later.
        if (preferencesReady() && preferences_->integerPreference(StringId(u"ShowBuddiesLogin")) == 0)
            return;
        auto n = std::make_unique<WhosOnlineClientScreenNotifier>(this, login, notBuddy, doid, directory_, sysMesg_);
        if (preferencesReady())
            startNotice(std::move(n));
        else
            queued_.push_back(std::move(n));
    }
    void startNotice(std::unique_ptr<WhosOnlineClientScreenNotifier> n)
    {
        WhosOnlineClientScreenNotifier* raw = n.get();
        // The notice enters started_ before it starts, because noticeDone looks for it there.
        // Moving the unique_ptr does not move the object, so raw still points to it.
        started_.push_back(std::move(n));
        // After a true result raw is not used again, since the notice may already be finished and
        // deleted.
        if (!raw->start())
            noticeDone(raw);
    }
    void dropNotices()
    {
        queued_.clear();
        std::vector<std::unique_ptr<WhosOnlineClientScreenNotifier>> started;
        // With the list taken out first, a noticeDone that arrives during a cancel finds nothing
        // to erase; the notices are destroyed once, when the local vector ends.
        started.swap(started_);
        for (auto& n : started)
            n->cancel();
    }

    PixEnvironment* environment_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PoxWhosOnlineEtpClient* etp_ = nullptr;
    WhosOnlineEtpClientUserHandle etpUser_ = nullptr;
    u64 pilot_ = 0;
    std::unordered_set<u64> onlineBuddies_;
    std::unordered_set<u64> onlineRegistered_;
    // Whoever the model follows: the pilot, near avatars and those who have logged in. An avatar
    // without an entry reads as Offline.
    std::unordered_map<u64, WhosOnlineClientAvatarStatus> interested_;
    PixBuddyLoginUser* buddyUsers_[2] = {nullptr, nullptr};
    std::vector<WhosOnlineClientPilotAvailabilityNotify*> notifies_;
    PoGraster* icons_[AvailabilityCount] = {};
    PoGraster* masks_[AvailabilityCount] = {};
    double idleTimeout_ = DefaultIdleTimeout;
    // Extra seconds on top of idleTimeout_, raised with each automatic Away.
    double idleGrace_ = 0.0;
    double lastActivityTime_ = 0.0;
    int mouseX_ = 0;
    int mouseY_ = 0;
    // The last confirmed Available, Do Not Disturb or Buddies Only; Away and Offline leave it as
    // it is.
    int availabilityToRestore_ = WhosOnlineAvailabilityWorking;
    bool awayDueToIdle_ = false;
    // True while this object has a busy request open with transitions_.
    bool busyRequested_ = false;
    std::vector<std::unique_ptr<WhosOnlineClientScreenNotifier>> queued_;
    std::vector<std::unique_ptr<WhosOnlineClientScreenNotifier>> started_;
    PixAvatarDirectory* directory_ = nullptr;
    PixSysMesgSender* sysMesg_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    int notifierId_ = 0;
    PiUiFocusDistributor* focus_ = nullptr;
    PixAccAvatarTracker* tracker_ = nullptr;
};

void WhosOnlineClientScreenNotifier::nameAndDoidResponse(PixRequest*, const WChar* name, u64)
{
    // The request has been answered, so a later cancel must not touch it.
    request_ = nullptr;
    // Without a name there is no sentence to show, but the notice is still finished below.
    if (name == nullptr || name[0] == 0) {
        ZLOG(sLog, 4, u"nameAndDoidResponse returned NULL or \"\" for %llu", Ull(doid_));
    } else {
        _dataDrivenSprintfHandle* handle =
            login_ ? (notBuddy_ ? sOtherLoggedIn : sBuddyLoggedIn) : (notBuddy_ ? sOtherLoggedOut : sBuddyLoggedOut);
        DataDrivenFormatter formatter(handle);
        formatter.setArg(u"avname", name);
        WChar text[NoticeUnits];
        formatter.format(text, NoticeUnits);
        sender_->sendSysMesgWithDelay(0, 0, text, NoticeDelay);
    }
    // Has to stay the last statement: the owner deletes this notice in the call.
    owner_->noticeDone(this);
}

} // namespace

PoxWhosOnlineClient* NewWhosOnlineClient()
{
    return ZAMTA_NEW(WhosOnlineClient)();
}

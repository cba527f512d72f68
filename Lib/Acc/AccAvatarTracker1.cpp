/*
 * Keeps one heap record per avatar, reachable by doid through a map and by position through a
 * vector, and answers queries from these records. Avatars push body and head reports in; camera
 * changes turn the stored positions into screen coordinates. Each record watches its avatar's
 * object and runs its own name lookup, calling back into the tracker when the object ends. Such an
 * end only marks the record, and the next step call deletes it. Switching the run mode away from
 * stopped picks up the event queue and layout from the environment, so the environment has to be
 * set first.
 */
#include "Acc/AccAvatarTracker1.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Layout/LayoutManager.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Acc");

constexpr int RunStopped = 1;
constexpr int RunRunning = 3;
constexpr int BodyUpdatesBeforeHeadFollows = 5;

// Copies at most units - 1 characters and always terminates, so a long text is cut: with units 4,
// "abcdef" becomes "abc". Since the terminator is written even when nothing is copied, units must
// be at least 1.
void CopyUnits(WChar* to, const WChar* from, size_t units)
{
    size_t n = 0;
    while (n + 1 < units && from[n] != 0) {
        to[n] = from[n];
        ++n;
    }
    to[n] = 0;
}

// Folds only the ASCII letters A to Z; accented and other letters pass unchanged and so compare
// case-sensitively.
WChar FoldCase(WChar c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<WChar>(c - u'A' + u'a') : c;
}

// Case-insensitive comparison of at most n units.
bool SameNameIgnoringCase(const WChar* a, const WChar* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
        // Both characters matched just above, so a terminator here ends both texts. Without this
        // check the loop would read past the end of short names.
        if (a[i] == 0)
            return true;
    }
    return true;
}

class AccAvatarTracker1;

// One tracked avatar: its record, the watch on its object and its name lookup.
class TrackerEntry final : public FidTerminationWatch::Context, public PixAvatarDirectoryUser, public PiEventHandler
{
public:
    explicit TrackerEntry(AccAvatarTracker1* tracker) : tracker_(tracker) { watch.setContext(this); }
    ~TrackerEntry()
    {
        // Cancelling goes through the tracker's queue, so an entry must be deleted while its
        // tracker is still alive. It also keeps a pending event or request from calling back into
        // a deleted entry.
        cancelName();
        watch.watch(nullptr);
    }

    void onWatchedFidTerminated() override;
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"AccAvatarTrackerInfo"); }

    void requestName();
    void startNameRequest();
    void cancelName();

    AccAvatarInfo info;
    FidTerminationWatch watch;
    // Null means the object's domain has ended and the entry is waiting for step to delete it.
    PiWobInteractable* object = nullptr;
    // Body reports since the last head report. It starts at the limit so that the very first body
    // report already places the head.
    int bodyUpdates = BodyUpdatesBeforeHeadFollows;
    // False until the first body report after an add, which then projects at once instead of
    // waiting for the camera to move.
    bool projected = false;
    // Non-null while a lookup is running; together with retryEvent it ensures that an entry has at
    // most one lookup running or scheduled.
    PixRequest* nameRequest = nullptr;
    unsigned retryEvent = EventIdNull;
    // Zero only before the first lookup, which is what lets that one start without waiting.
    double retryDelay = 0.0;

private:
    AccAvatarTracker1* tracker_;
};

class AccAvatarTracker1 final : public PoxAccAvatarTracker1,
                                public PixAccAvatarTracker,
                                public PixLayoutSizeListener,
                                public FidTerminationWatch::Context
{
public:
    AccAvatarTracker1()
    {
        sourceWatch_.setContext(this);
        resetCamera();
    }
    ~AccAvatarTracker1()
    {
        // Entries reach back into the tracker while they are destroyed, so they go here, before
        // the members are torn down. After deleteMe the list is already empty and this does
        // nothing.
        removeAll();
        sourceWatch_.watch(nullptr);
    }

    // PoxAccAvatarTracker1
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        if (environment_ != nullptr)
            environment_->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(this), true);
    }
    // What objects call from their own code runs in the system domain: the tracker's records,
    // watches and lookups are none of the caller's heap, which goes when its domain ends.
    void setChatSource(PiWobAvatar* source) override
    {
        FidSystemScope system;
        // The old source is not asked: its domain may have ended (the watch's call).
        if (source_ != nullptr)
            markPilot(sourceDoid_, 0);
        source_ = source;
        // Reset before the new source is asked, so a null source or a failed call leaves 0 and not
        // the previous pilot's doid.
        sourceDoid_ = 0;
        sourceWatch_.watch(source);
        if (source != nullptr && FidGuardedCall(source, [&] { sourceDoid_ = source->doid(); }))
            markPilot(sourceDoid_, 1);
    }
    void setAvatarDirectory(PixAvatarDirectory* directory) override { directory_ = directory; }
    void setUnusedValue(double) override {}
    PixAccAvatarTracker* accAvatarTracker() override { return this; }
    void setCameraView(const Triple& position, const FastOri& orientation, double fovDegrees) override
    {
        cameraPos_ = position;
        cameraOri_ = orientation;
        fov_ = fovDegrees;
        // Reprojects every record, including those that have had no body report yet and still sit
        // at the origin.
        for (TrackerEntry* e : order_)
            project(*e);
    }
    void step() override
    {
        if (!removalPending_)
            return;
        ZLOG(sLog, 4, u"avatarTracker: attempting to delete removed avatars\n");
        // Cleared before the search, since the loop below runs until no entry without an object is
        // left.
        removalPending_ = false;
        // Removing an entry invalidates the vector's iterators, so the search starts over from the
        // beginning each time. An avatar that was added again before this step has its object back
        // and is kept.
        for (;;) {
            auto gone = std::find_if(order_.begin(), order_.end(), [](TrackerEntry* e) {
                ZLOG(sLog, 5, u"Checking doid %lld\n", static_cast<long long>(e->info.doid));
                return e->object == nullptr;
            });
            if (gone == order_.end())
                break;
            // Copied out because remove deletes the record that the log line below still needs.
            const u64 doid = (*gone)->info.doid;
            remove(gone);
            ZLOG(sLog, 4, u"Doid %lld actually removed from avatarTracker\n", static_cast<long long>(doid));
        }
    }
    void setRunMode(int mode) override
    {
        // The state is only ever 1 or 3, so another mode acts as a toggle: mode 2 starts a stopped
        // tracker and leaves it at 3, and a second mode 2 differs from 3 and stops it.
        if (mode == runState_)
            return;
        if (runState_ == RunStopped) {
            if (environment_ != nullptr) {
                queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
                presences_ = GetWobPresenceDirectory(environment_);
                worldClock_ = environment_->variable(WobClockEnvName);
                eventClock_ = GetEventTimeClock(environment_);
                layout_ = static_cast<PixLayoutManager*>(environment_->variable(StringId(u"layoutManager")));
            }
            // The layout tells the screen's size at once and on every change.
            if (layout_ != nullptr)
                layout_->addTransientManager(this);
            runState_ = RunRunning;
        } else {
            if (layout_ != nullptr)
                layout_->removeTransientManager(this);
            layout_ = nullptr;
            // Drops every record and cancels its lookup without telling the users. The queue
            // pointer is still set here, which lets pending retry events be taken off it.
            removeAll();
            resetCamera();
            runState_ = RunStopped;
        }
    }
    // PixLayoutSizeListener: the screen's height-to-width ratio of the projection. A screen without
    // width keeps the ratio it had.
    void layoutScreenSize(int width, int height) override
    {
        // A 1024 by 768 screen gives 0.75. The new ratio takes effect at the next projection;
        // existing screen positions are not recomputed here.
        if (width > 0)
            ratio_ = static_cast<double>(height) / width;
    }
    int runMode() override { return runState_; }
    void deleteMe() override
    {
        if (layout_ != nullptr)
            layout_->removeTransientManager(this);
        layout_ = nullptr;
        // Nobody finds a tracker that is gone.
        const StringId name(AccAvatarTrackerEnvName);
        // The cast has to match the one used when publishing, because with several bases this
        // subobject can have a different address than the object itself. The comparison leaves the
        // variable alone if another tracker has replaced this one.
        if (environment_ != nullptr && environment_->variable(name) == static_cast<PixAccAvatarTracker*>(this))
            environment_->setVariable(name, nullptr, true);
        removeAll();
        sourceWatch_.watch(nullptr);
        source_ = nullptr;
        delete this;
    }

    // PixAccAvatarTracker
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* user) override
    {
        FidSystemScope system;
        // Inserted at the front, so the user added last is told first.
        users_.insert(users_.begin(), user);
    }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* user) override
    {
        FidSystemScope system;
        auto it = std::find(users_.begin(), users_.end(), user);
        if (it != users_.end())
            users_.erase(it);
    }
    void addAvatar(PiWobInteractable* avatar) override
    {
        if (avatar == nullptr)
            return;
        FidSystemScope system;
        u64 doid = 0;
        // The object's own code runs inside the guarded call; if that call does not complete, the
        // avatar is not added and no record is changed.
        if (!FidGuardedCall(avatar, [&] {
                auto* presence =
                    static_cast<PiWobPresence*>(avatar->interactableQueryInterface(InterfaceStringId<PiWobPresence>(), 0));
                if (presence != nullptr)
                    doid = presence->presenceDoid();
            }))
            return;
        // A doid already known reuses its record, keeping its name, its pilot flag and its place
        // in the order. Only the object, the watch and the motion data are replaced.
        TrackerEntry* entry = find(doid);
        const bool isNew = entry == nullptr;
        if (isNew) {
            entry = ZAMTA_NEW(TrackerEntry)(this);
            entry->info.doid = doid;
            if (source_ != nullptr) {
                // A live source (the watch forgets one whose domain ends) is asked again.
                PiWobAvatar* source = source_;
                FidGuardedCall(source, [&] { sourceDoid_ = source->doid(); });
                entry->info.isPilot = (sourceDoid_ == doid) ? 1 : 0;
            }
            CopyUnits(entry->info.accNameOrUnknown, u"???", AccAvatarNameUnits);
            CopyUnits(entry->info.accNickNameOrUnknown, u"???", AccNickNameLength + 1);
            table_[doid] = entry;
            order_.push_back(entry);
        }
        // Replaces the null left by an ended object, which also saves the record from a removal
        // that is still pending.
        entry->object = avatar;
        entry->watch.watch(avatar);
        // Until the first body report sets this again, lookup by name skips the record, while
        // lookup by doid or index still returns it.
        entry->info.valid = 0;
        entry->info.pos = Triple(0, 0, 0);
        entry->info.vel = Triple(0, 0, 0);
        entry->info.headPos = Triple(0, 0, 0);
        entry->info.ori = FastOri::identity();
        entry->info.headOri = FastOri::identity();
        entry->bodyUpdates = BodyUpdatesBeforeHeadFollows;
        entry->projected = false;
        if (isNew)
            entry->requestName();
        tellUsers(doid, true);
    }
    void setAvatarBodyInfo(u64 doid, const Triple& pos, const FastOri& ori) override
    {
        FidSystemScope system;
        TrackerEntry* e = find(doid);
        if (e == nullptr)
            return;
        AccAvatarInfo& i = e->info;
        i.valid = 1;
        // Must run before pos is overwritten. The result is the distance moved since the previous
        // report, not a rate per second: going from (1, 0, 0) to (3, 0, 0) gives (2, 0, 0) and
        // speed 2.
        i.vel.setToDifference(pos, i.pos);
        i.speed = i.vel.length();
        i.pos = pos;
        i.ori = ori;
        // A head report sets the counter to 0, so the next five body reports leave the head alone
        // and the sixth places it 0.75 above the body along its up axis. Avatars that stop
        // reporting a head thus get a derived one.
        if (++e->bodyUpdates > BodyUpdatesBeforeHeadFollows) {
            i.headPos = pos;
            i.headPos.addScaled(ori.up(), 0.75);
            i.headOri = ori;
        }
        if (!e->projected) {
            project(*e);
            e->projected = true;
        }
    }
    void setAvatarHeadInfo(u64 doid, const Triple& headPos, const FastOri& headOri) override
    {
        TrackerEntry* e = find(doid);
        if (e == nullptr)
            return;
        e->info.headPos = headPos;
        e->info.headOri = headOri;
        // Restarts the count, so regular head reports keep body reports from overwriting the head.
        e->bodyUpdates = 0;
    }
    // Returns the first match in the order of adding. The reference points into the live record
    // and is good only until that record is removed; a miss returns the shared invalid record.
    const AccAvatarInfo& avatarInfoByName(const WChar* name) override
    {
        if (name == nullptr)
            return invalid_;
        for (TrackerEntry* e : order_)
            if (e->info.valid && SameNameIgnoringCase(e->info.accNickNameOrUnknown, name, AccAvatarNameUnits))
                return e->info;
        return invalid_;
    }
    const AccAvatarInfo& avatarInfo(u64 doid) override
    {
        TrackerEntry* e = find(doid);
        return e != nullptr ? e->info : invalid_;
    }
    int numAvatars() override { return static_cast<int>(order_.size()); }
    const AccAvatarInfo& nthAvatarInfo(int index) override
    {
        if (index < 0 || index >= static_cast<int>(order_.size()))
            return invalid_;
        return order_[static_cast<size_t>(index)]->info;
    }
    PiWobInteractable* avatarDefaultInteractions(u64 doid) override
    {
        TrackerEntry* e = find(doid);
        return e != nullptr ? e->object : nullptr;
    }

    // The chat source's domain ended.
    void onWatchedFidTerminated() override { setChatSource(nullptr); }

    // An added avatar's domain ended: its record goes at the next step.
    void onAvatarGone(TrackerEntry* e)
    {
        ZLOG(sLog, 4, u"Doid %lld set to be removed from avatarTracker\n", static_cast<long long>(e->info.doid));
        // The entry is not deleted here because this call comes from its own watch, which is a
        // member of the entry and would be destroyed while still running.
        e->object = nullptr;
        removalPending_ = true;
        tellUsers(e->info.doid, false);
    }
    PixAvatarDirectory* directory() const { return directory_; }
    PiEventQueue* queue() const { return queue_; }

private:
    TrackerEntry* find(u64 doid)
    {
        auto it = table_.find(doid);
        return it != table_.end() ? it->second : nullptr;
    }
    void markPilot(u64 doid, u8 value)
    {
        if (TrackerEntry* e = find(doid))
            e->info.isPilot = value;
    }
    void tellUsers(u64 doid, bool available)
    {
        // Goes through a copy, so a user may add or remove users from within its callback without
        // breaking the loop. One removed during the loop is still called if its turn has not come.
        for (PixAccAvatarTrackerUser* user : std::vector<PixAccAvatarTrackerUser*>(users_)) {
            if (available)
                user->onAvatarNewlyAvailable(doid);
            else
                user->onAvatarNoLongerAvailable(doid);
        }
    }
    void project(TrackerEntry& e)
    {
        AccAvatarInfo& i = e.info;
        MathProjectToScreenUnbounded(cameraPos_, cameraOri_, fov_, i.pos, ratio_, &i.screenX, &i.screenY);
        MathProjectToScreenUnbounded(cameraPos_, cameraOri_, fov_, i.headPos, ratio_, &i.headScreenX, &i.headScreenY);
    }
    void remove(std::vector<TrackerEntry*>::iterator it)
    {
        // The entry must leave both containers before it is deleted, and its doid is read for the
        // map while it still exists.
        TrackerEntry* e = *it;
        order_.erase(it);
        table_.erase(e->info.doid);
        delete e;
    }
    void removeAll()
    {
        while (!order_.empty())
            remove(order_.begin());
    }
    void resetCamera()
    {
        cameraPos_ = Triple(0, 0, 0);
        cameraOri_ = FastOri::identity();
        fov_ = 90.0;
    }

    // Holds the same entries as order_, which fixes the index order; each entry must be in both or
    // in neither. The tracker owns them and deletes them in remove.
    std::unordered_map<u64, TrackerEntry*> table_;
    std::vector<TrackerEntry*> order_;
    std::vector<PixAccAvatarTrackerUser*> users_;
    PiWobAvatar* source_ = nullptr;
    // The source's doid, read when it was set.
    u64 sourceDoid_ = 0;
    FidTerminationWatch sourceWatch_;
    PixEnvironment* environment_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // Taken when the tracker starts, for the avatars' places and times.
    PixWobPresenceDirectory* presences_ = nullptr;
    void* worldClock_ = nullptr;
    PiTimeClock* eventClock_ = nullptr;
    Triple cameraPos_;
    FastOri cameraOri_;
    double fov_ = 90.0;
    double ratio_ = 0.75;
    PixLayoutManager* layout_ = nullptr;
    bool removalPending_ = false;
    int runState_ = RunStopped;
    AccAvatarInfo invalid_;
};

void TrackerEntry::onWatchedFidTerminated()
{
    tracker_->onAvatarGone(this);
}

// Starts the first lookup at once and later ones through the event queue. Without a queue there is
// nothing to wait on, so those start at once too.
void TrackerEntry::requestName()
{
    if (nameRequest != nullptr || retryEvent != EventIdNull)
        return;
    if (retryDelay == 0.0 || tracker_->queue() == nullptr) {
        startNameRequest();
        return;
    }
    retryEvent = tracker_->queue()->addEventWithDelay(this, retryDelay);
}

void TrackerEntry::onEvent(unsigned)
{
    retryEvent = EventIdNull;
    startNameRequest();
}

void TrackerEntry::startNameRequest()
{
    // Grows with each attempt and is never reset: the first lookup starts immediately, the second
    // waits 7.5 seconds after a failure, the third 15, the fourth 22.5.
    retryDelay += AccAvatarTrackerNameRetryStep;
    PixAvatarDirectory* directory = tracker_->directory();
    if (directory == nullptr)
        return;
    // The request is stored before it is started, so a response that arrives inside startRequest
    // clears the member and is not overwritten afterwards.
    nameRequest = directory->asynchronousGetName(info.doid, this);
    if (nameRequest != nullptr)
        nameRequest->startRequest();
}

void TrackerEntry::cancelName()
{
    if (retryEvent != EventIdNull && tracker_->queue() != nullptr)
        tracker_->queue()->removeEvent(retryEvent);
    retryEvent = EventIdNull;
    if (nameRequest != nullptr) {
        PixRequest* r = nameRequest;
        // Cleared before cancelling, so a nested cancelName would find no request to cancel a
        // second time.
        nameRequest = nullptr;
        r->cancelRequest();
    }
}

void TrackerEntry::nameAndDoidResponse(PixRequest*, const WChar* name, u64)
{
    // Has to come first: requestName below does nothing while a request is still recorded.
    nameRequest = nullptr;
    info.accName = nullptr;
    info.accNickName = nullptr;
    // A null name means the lookup failed: the placeholder is put back and another attempt is
    // scheduled. An empty name is an answer, so it is not retried.
    if (name == nullptr) {
        CopyUnits(info.accNameOrUnknown, u"???", AccAvatarNameUnits);
        CopyUnits(info.accNickNameOrUnknown, info.accNameOrUnknown, AccNickNameLength + 1);
        requestName();
        return;
    }
    if (name[0] == 0) {
        // The largest 64-bit number has 20 digits, so it fits with its terminator. The doid then
        // stands in as the displayed name, while accName and accNickName stay null to show that no
        // real name is known.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(info.doid));
        size_t n = 0;
        for (; digits[n] != 0; ++n)
            info.accNameOrUnknown[n] = static_cast<WChar>(digits[n]);
        info.accNameOrUnknown[n] = 0;
    } else {
        CopyUnits(info.accNameOrUnknown, name, AccAvatarNameUnits);
        // These point into the record's own buffers, so they live as long as the record. The
        // nickname buffer is filled just below, cut to its shorter length.
        info.accName = info.accNameOrUnknown;
        info.accNickName = info.accNickNameOrUnknown;
    }
    CopyUnits(info.accNickNameOrUnknown, info.accNameOrUnknown, AccNickNameLength + 1);
}

} // namespace

PoxAccAvatarTracker1* NewAccAvatarTracker1()
{
    return ZAMTA_NEW(AccAvatarTracker1)();
}

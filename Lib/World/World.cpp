/*
 * Keeps a step number in line with a remote clock at 30 steps per second and, on each step(), runs
 * the diras and steppables in its lists. One object serves as world, step clock, locatar
 * directory, step service and factory manager, so these faces share their state. step() does not
 * count the number on by itself; that is advanceStepNumber(), and stepPeriod() tells how long to
 * wait between steps. Objects are held through termination watches: when a domain ends or an
 * object is removed, its watch goes empty, and the next pass frees the list node.
 */
#include "World/PixWobPresenceDirectory.h"
#include "World/PixWorld.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/ProfTracker.h"
#include "Fid/Fid.h"
#include "Fid/FidEntryCursor.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostManDira.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"World");

constexpr int kLocatarUsers = 100;
constexpr double kStepsPerSecond = 30.0;
constexpr double kStepPeriod = 1.0 / 30.0;
// Used while the number is behind the goal: 0.02 s per step is 50 steps a second against the
// goal's 30, so a gap of 2 closes in about 0.1 s.
constexpr double kBehindPeriod = 0.6 / 30.0;
// Used while it is ahead: about 0.047 s per step, or 21.4 steps a second, so a lead of 30 steps
// melts away in about 3.5 s without the number going back.
constexpr double kAheadPeriod = 1.4 / 30.0;
// Upper limit of uiLead in steps; 18 steps are 0.6 s.
constexpr s32 kMaxLead = 18;

class World;

// Shortens an address for the %x log fields; two objects whose addresses differ only in the upper
// half print alike.
u32 Low32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// A dira or steppable in the world's lists; its watch holds the object while it is in the world.
struct ListNode final : FidTerminationWatch
{
    // The domain of the watched object, found once when it joins the list.
    unsigned fid = 0;
    ListNode* next = nullptr;
    // Points at the pointer that leads here, either the list head or the previous node's next, so
    // a node can be unlinked without walking the list.
    ListNode** back = nullptr;
    // The watch callback is a plain function without captures and finds its world through this.
    World* world = nullptr;
};

// A node of the factory list, which addDiraFactory() keeps sorted by type name. The factory itself
// is not owned.
struct FactoryNode
{
    StringId typeName;
    PiDiraFactory* factory;
    FactoryNode* next;
};

// One slot of the users table; a slot whose watch is empty is free.
struct UserEntry final : FidTerminationWatch
{
};

struct LocatarWatch final : FidTerminationWatch
{
    World* world = nullptr;
};

// Reads whichever remote clock the world has at the moment of the call, so a pointer to this clock
// stays good across setRemoteClock(). Setting the time and sleeping have no effect.
class ClusterClock final : public PiTimeClock
{
public:
    explicit ClusterClock(World* w) : world(w) {}
    double time() override;
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override { return false; }
    World* world;
};

class White final : public PixRenLightSource
{
public:
    u32 lightColour(const void*) override { return 0xFFFFFF; }
};

class World final : public PixWorld,
                    public WobClock,
                    public PixWobLocatarDirectory,
                    public PixWobStepService,
                    public PixDiraFactoryManager
{
public:
    explicit World(PixFidManager* fids);
    ~World();

    // PixWorld
    void deleteMe() override;
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setForwardWindow(bool on) override { forwardWindow_ = on; }
    void setTrailingWindow(bool on) override { trailingWindow_ = on; }
    void setGroupFace(void* face) override { groupFace_ = face; }
    void* groupFace() override { return groupFace_; }
    void setGuiFace(void* face) override { guiFace_ = face; }
    void* guiFace() override { return guiFace_; }
    void setRemoteClock(PixRemoteClock* clock) override;
    PixRemoteClock* remoteClock() override { return remoteClock_; }
    PiTimeClock* clusterTimeClock() override { return &clusterClock_; }
    void setLogNameSource(PixLogNameSource* source) override { logNameSource_ = source; }
    PixLogNameSource* logNameSource() override { return logNameSource_; }
    void setDiraRecordDirectory(PixHostManDiraDirectory* directory) override { diraRecords_ = directory; }
    void setViewerFace(void* face) override { viewerFace_ = face; }
    void* viewerFace() override { return viewerFace_; }
    PixRenLightSource* renLightSource() override { return &white_; }
    PixWobStepService* wobStepService() override { return this; }
    void step() override;
    double stepPeriod() override { return stepPeriod_; }
    void advanceStepNumber() override { ++currentStepNumber; }
    void addDira(PiDira* dira) override;
    void removeDira(PiDira* dira) override;
    PixWobPresenceDirectory* wobPresenceDirectory() override { return database_->wobPresenceDirectory(); }
    WobClock* wobClock() override { return this; }
    PixWobLocatarDirectory* wobLocatarDirectory() override { return this; }
    PixDiraFactoryManager* diraFactoryManager() override { return this; }
    void setUserValue(u64 value) override { userValue_ = value; }
    u64 userValue() override { return userValue_; }
    s64 goalOffset() override { return goalOffset_; }
    void setLocatar(PiWobAvatar* locatar) override { setLocatarInternal(locatar, false); }
    void setPilotDoid(u64 doid) override { pilotDoid_ = doid; }
    void setDivergenceLogThreshold(s32 steps) override { divergenceThreshold_ = steps; }

    // WobClock
    s64 stepNumberForPosition(const Triple& position, double radius) override;

    // PixWobLocatarDirectory
    void addLocatarUser(PixWobLocatarUser* user) override;
    void removeLocatarUser(PixWobLocatarUser* user) override;
    // The watch is the only place where the locatar is kept, so clearing the watch clears the
    // locatar.
    PiWobAvatar* locatar() override { return static_cast<PiWobAvatar*>(const_cast<void*>(locatarWatch_.watched())); }
    u64 pilotDoid() override { return pilotDoid_; }

    // PixWobStepService
    void addSteppable(PixWobSteppable* steppable) override;
    void removeSteppable(PixWobSteppable* steppable) override;

    // PixDiraFactoryManager
    void addDiraFactory(PiDiraFactory* factory) override;
    int numDiraFactories() override { return factoryCount_; }
    PiDiraFactory* diraFactory(const StringId& clide) override;
    PiDiraFactory* nthDiraFactory(int index) override;
    PiDira* newDira(const StringId& clide) override;

    PixRemoteClock* remote() const { return remoteClock_; }

    void setLocatarInternal(PiWobAvatar* locatar, bool cleared);

private:
    const WChar* logName();
    void becomeReady();
    void becomeOperating();
    void recomputeLead();
    void stepPass();
    void tellLocatarUser(UserEntry& entry, PiWobAvatar* locatar, bool cleared);
    ListNode* addNode(ListNode*& head, const void* object, FidTerminationWatch::Callback callback);
    ListNode* findNode(ListNode* head, const void* object);
    static void unlinkNode(ListNode* node);
    static void freeList(ListNode*& head);

    int runMode_ = RunModeNone;
    PixEnvironment* environment_ = nullptr;
    PixRemoteClock* remoteClock_ = nullptr;
    PixLogNameSource* logNameSource_ = nullptr;
    PixHostManDiraDirectory* diraRecords_ = nullptr;
    void* groupFace_ = nullptr;
    void* guiFace_ = nullptr;
    void* viewerFace_ = nullptr;
    PoxWorldPresenceDatabase* database_ = nullptr;
    u64 userValue_ = 0;
    ListNode* diras_ = nullptr;
    ListNode* steppables_ = nullptr;
    FactoryNode* factories_ = nullptr;
    int factoryCount_ = 0;
    double stepPeriod_ = kStepPeriod;
    s64 goalOffset_ = 0;
    PiEventQueue* queue_ = nullptr;
    bool forwardWindow_ = false;
    bool trailingWindow_ = false;
    UserEntry users_[kLocatarUsers];
    LocatarWatch locatarWatch_;
    // Where the avatar's main presence was after the last pass. Objects stepped in a pass
    // therefore get step numbers based on the position from the step before.
    Triple pilotPosition_{0, 0, 0};
    u64 pilotDoid_ = 0;
    s32 divergenceThreshold_ = 1;
    PixFidManager* fids_;
    ClusterClock clusterClock_{this};
    White white_;
    // Shared by all log lines of this world; a name from logName() is good only until the next
    // call.
    WChar nameBuffer_[128] = {};
};

double ClusterClock::time()
{
    return world->remote() != nullptr ? world->remote()->time() : 0.0;
}

// The step number the remote clock calls for, rounded towards zero: 10.05 s gives 301.5 and so
// step 301. The clock must not be null.
s64 Goal(PixRemoteClock* clock)
{
    return static_cast<s64>(std::trunc(clock->time() * kStepsPerSecond));
}

World::World(PixFidManager* fids) : fids_(fids)
{
    locatarWatch_.world = this;
    locatarWatch_.setCallback([](FidTerminationWatch* watch, const void*) {
        // The avatar's domain died: the locatar is gone.
        static_cast<LocatarWatch*>(watch)->world->setLocatarInternal(nullptr, true);
    });
    // When a user's domain ends, its slot is simply freed.
    for (UserEntry& e : users_)
        e.setCallback([](FidTerminationWatch* watch, const void*) { watch->watch(nullptr); });
    // Creates the database, so database_ is set from here on and the first run mode is ready.
    becomeReady();
}

World::~World()
{
    // The watches are dropped before anything is freed, so no termination callback can reach a
    // world that is half gone.
    locatarWatch_.watch(nullptr);
    for (UserEntry& e : users_)
        e.watch(nullptr);
    freeList(diras_);
    freeList(steppables_);
    while (factories_ != nullptr) {
        FactoryNode* n = factories_;
        factories_ = n->next;
        delete n;
    }
    if (database_ != nullptr)
        database_->deleteMe();
}

void World::deleteMe()
{
    runMode_ = RunModeNone;
    delete this;
}

const WChar* World::logName()
{
    if (logNameSource_ == nullptr)
        return u"(anon)";
    return logNameSource_->logName(nameBuffer_, 128);
}

// Moves through frozen whenever it changes between ready and operating: operating to ready runs
// operating, frozen, ready. Targets outside ready to operating are ignored, and a target equal to
// the current mode runs no transition.
void World::setRunMode(int target)
{
    if (target < RunModeReady || target > RunModeOperating)
        return;
    FidInnerScope inside(this);
    while (runMode_ != target) {
        if (runMode_ != RunModeFrozen)
            runMode_ = RunModeFrozen;
        else if (target == RunModeReady)
            becomeReady();
        else
            becomeOperating();
    }
    // Passed on even without a change, and after the loop because becomeReady() may just have
    // replaced the database.
    database_->setRunMode(target);
}

// Forgets users, locatar and pilot without telling the users, who have to register again. Diras,
// steppables and factories stay in their lists. Pointers from an earlier wobPresenceDirectory()
// are dead afterwards.
void World::becomeReady()
{
    runMode_ = RunModeReady;
    for (UserEntry& e : users_)
        e.watch(nullptr);
    pilotDoid_ = 0;
    locatarWatch_.watch(nullptr);
    pilotPosition_ = Triple(0, 0, 0);
    // The database of an earlier ready state goes with its nodes.
    if (database_ != nullptr)
        database_->deleteMe();
    database_ = NewWorldPresenceDatabase();
    PixSysStatValues* stats = GetSysStatValues();
    stats->setReportKind("WorldOffByOne", 1);
    stats->setReportKind("WorldOffByFive", 1);
    stats->setReportKind("WorldStepSnapped", 1);
    stats->setReportKind("WorldStepSnapAmount", 6);
}

void World::becomeOperating()
{
    runMode_ = RunModeOperating;
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r != nullptr; r = r->nextFactory()) {
        PiDiraFactory* f = r->factory();
        bool known = false;
        // Compares the factory pointer, not the name, so two factories with the same type name can
        // both be listed.
        for (FactoryNode* n = factories_; n != nullptr && !known; n = n->next)
            known = n->factory == f;
        // Going operating again adds no factory twice.
        if (f != nullptr && !known)
            addDiraFactory(f);
    }
    // Both windows span 39 steps from low to high; the trailing one puts nearly all of them in the
    // past. With both flags set, or neither, the even window is used.
    if (trailingWindow_ && !forwardWindow_) {
        stateWindowLow = -38;
        stateWindowHigh = 1;
    } else {
        stateWindowLow = -20;
        stateWindowHigh = 19;
    }
    // Stays 0 until the next step() or setRemoteClock() computes it from the latency.
    uiLead = 0;
    // Starts right on the goal, so the first step() does not have to snap to it.
    if (remoteClock_ != nullptr)
        currentStepNumber = Goal(remoteClock_);
    database_->setEnvironment(environment_);
    if (environment_ != nullptr) {
        environment_->setDoubleVariable(GetStringId(u"mDiraStepPeriod"), 0.0, true);
        environment_->setDoubleVariable(GetStringId(u"mDiraStepLimit"), 0.1, true);
        environment_->setIntegerVariable(GetStringId(u"mStepContinuous"), 0, true);
    }
    // 0 stands for no step yet, which keeps the first step() from being logged as a jump.
    lastSteppedNumber = 0;
}

void World::recomputeLead()
{
    const double latency = remoteClock_ != nullptr ? remoteClock_->latency() : 0.0;
    // Latency in steps, plus one for the cut-off fraction, plus 5. For 0.25 s: 7.5 + 1 is cut to
    // 8, and the lead is 13. Without latency it is 6; from 0.4 s on the limit of 18 holds.
    s64 lead = static_cast<s64>(std::trunc(latency * kStepsPerSecond + 1.0)) + 5;
    uiLead = static_cast<s32>(lead > kMaxLead ? kMaxLead : lead);
}

// With null the world keeps its step number and goes on at its own pace. A new clock moves the
// number at once only when the gap is large.
void World::setRemoteClock(PixRemoteClock* clock)
{
    FidInnerScope inside(this);
    remoteClock_ = clock;
    if (clock == nullptr)
        return;
    const s64 goal = Goal(clock);
    const s64 d = goal - currentStepNumber;
    // From step 100, a goal of 161 snaps and 160 does not; backwards, a goal of 40 already snaps.
    const bool snap = d > 60 || d <= -60;
    ZLOG(sLog, 4, u"world: changing remote clocks; currentStepNumber %s from %lld to %lld\n",
         snap ? u"snapping" : u"will catch up", static_cast<long long>(currentStepNumber),
         static_cast<long long>(goal));
    if (snap)
        currentStepNumber = goal;
    recomputeLead();
}

// Compares the step number with the goal, snaps or picks the pace, runs the pass and then notes
// where the avatar is. Without an advanceStepNumber() in between, a second call runs the same step
// again.
void World::step()
{
    FidInnerScope inside(this);
    if (queue_ != nullptr && queue_->timeClock() != nullptr)
        queue_->timeClock()->time();
    // Done before the pass, so objects asking for a step number in it get one based on the latest
    // latency.
    recomputeLead();
    // Without a remote clock the world holds its own pace.
    const s64 goal = remoteClock_ != nullptr ? Goal(remoteClock_) : currentStepNumber;
    // Positive when the world is behind the goal, negative when it is ahead, and 0 without a
    // remote clock.
    goalOffset_ = goal - currentStepNumber;
    const s32 low = static_cast<s32>(goalOffset_);
    const s64 magnitude = low < 0 ? -static_cast<s64>(low) : low;
    if (goalOffset_ != 0 && magnitude > divergenceThreshold_)
        ZLOG(sLog, 4, u"0x%x: %s: world: currentStepNumber=%lld goal=%lld ***DIVERGE BY %d***\n", Low32(this), logName(),
             static_cast<long long>(currentStepNumber), static_cast<long long>(goal), low);
    PixSysStatValues* stats = GetSysStatValues();
    const s64 absOffset = goalOffset_ < 0 ? -goalOffset_ : goalOffset_;
    // The counters nest: an offset of 5 counts only as off by one, an offset of 6 counts in both.
    if (absOffset > 1) {
        stats->addToLastValue("WorldOffByOne", 1);
        if (absOffset > 5)
            stats->addToLastValue("WorldOffByFive", 1);
    }
    // The limits are uneven: 4 steps behind is enough to jump forward, while up to 60 steps ahead
    // is worked off by slower stepping, because a jump back repeats steps. At step 100 a goal of
    // 104 snaps, but a goal of 103 or 40 does not.
    if (goalOffset_ > 3 || goalOffset_ < -60) {
        ZLOG(sLog, 4, u"World: snapping currentStepNumber from %lld to %lld since the goalOffset_ is %lld\n",
             static_cast<long long>(currentStepNumber), static_cast<long long>(goal),
             static_cast<long long>(goalOffset_));
        stats->addToLastValue("WorldStepSnapped", 1);
        // The sign is turned round: a jump from 100 to 110 is entered as -10.
        stats->addValue("WorldStepSnapAmount", static_cast<double>(-goalOffset_));
        currentStepNumber = goal;
        stepPeriod_ = kStepPeriod;
    } else {
        // Ahead of the goal the next step waits longer, behind it the wait is shorter, and on it
        // the wait is the plain 1/30 s.
        stepPeriod_ = goalOffset_ < 0 ? kAheadPeriod : goalOffset_ > 0 ? kBehindPeriod : kStepPeriod;
    }
    // Checks that the numbers follow one another. After step 100, 100 is stepping twice, 99 is
    // going back and 102 is skipping; a snap can cause any of these. Without a name source nothing
    // is checked.
    if (logNameSource_ != nullptr && lastSteppedNumber != 0 && currentStepNumber != lastSteppedNumber + 1) {
        const unsigned long long now = static_cast<u64>(currentStepNumber);
        const unsigned long long last = static_cast<u64>(lastSteppedNumber);
        if (now == last)
            ZLOG(sLog, 3, u"%s: World: oops, we are stepping step %llu twice\n", logName(), now);
        else if (now < last)
            ZLOG(sLog, 3, u"%s: World: oops, we are going back in time to step %llu (from %llu)\n", logName(), now,
                 last);
        else
            ZLOG(sLog, 3, u"%s: World: oops, we are skipping to step %llu (from %llu)\n", logName(), now, last);
    }
    // Set before the pass, so it already names the current step while the objects run.
    lastSteppedNumber = currentStepNumber;
    stepPass();

    // Read only after the pass, since an object's step may have changed or ended the locatar.
    PiWobAvatar* avatar = locatar();
    if (avatar != nullptr) {
        PiWobPresence* presence = nullptr;
        Triple position;
        // Guarded, because this code runs in the avatar. An avatar without a main presence leaves
        // pilotPosition_ as it was.
        const bool ok = FidGuardedCall(avatar, [&] {
            presence = avatar->avatarMainPresence();
            if (presence != nullptr)
                position = presence->presencePosition();
        });
        // The end of the avatar's domain may have cleared it already.
        if (!ok && locatar() == avatar)
            setLocatarInternal(nullptr, true);
        else if (presence != nullptr)
            pilotPosition_ = position;
    }
}

// Steps all diras, then all steppables, and frees the nodes whose watch has gone empty. One guard
// covers the whole pass, so if it is cut short, the objects not yet reached wait for the next
// step.
void World::stepPass()
{
    const bool completed = FidGuardedCall(nullptr, [this] {
        // Each object steps in the domain it was found in when it joined (the watch drops it when
        // that domain ends).
        FidEntryCursor domains;
        for (ListNode* n = diras_; n != nullptr;) {
            // Fetched before the object runs. Objects removed during the step only lose their
            // watch and keep their node, so this pointer stays valid; objects added go to the head
            // and are not reached by this loop.
            ListNode* next = n->next;
            auto* dira = static_cast<PiDira*>(const_cast<void*>(n->watched()));
            // An empty watch means the object was removed or its domain ended since the last pass;
            // this is where its node is finally freed.
            if (dira == nullptr) {
                unlinkNode(n);
                delete n;
            } else {
                FidCursorScope in(domains, n->fid);
                // The doid names the host's record, so it is read only when there is a directory.
                PixHostManDiraDirectory* records = diraRecords_;
                // Taken before step(), so the dira is not touched again once it has run.
                const u64 doid = records != nullptr ? dira->doid() : 0;
                ProfTracker tracker(FidProfAccount(), 0, u"step() called from World");
                const int active = dira->step();
                // Stopped here so that the record keeping below is not charged to the dira.
                tracker.stop();
                if (records != nullptr) {
                    if (PixHostManDira* record = records->diraRecord(doid)) {
                        if (active)
                            record->diraActive(false, true);
                        else
                            record->diraIdle();
                        record->countStep();
                    }
                }
            }
            n = next;
        }
        // Runs after the diras, so a steppable that a dira adds in this pass is stepped in the
        // same pass.
        for (ListNode* n = steppables_; n != nullptr;) {
            ListNode* next = n->next;
            auto* steppable = static_cast<PixWobSteppable*>(const_cast<void*>(n->watched()));
            if (steppable == nullptr) {
                unlinkNode(n);
                delete n;
            } else {
                FidCursorScope in(domains, n->fid);
                steppable->step();
            }
            n = next;
        }
    });
    if (!completed)
        ZLOG(sLog, 4, u"World: caught fault while stepping dira\n");
}

// Gives the step number to use for a sphere at position: ahead of the current step close to the
// pilot, behind it far away, and a blend between. The distance counts from the sphere's surface
// and is 0 when the pilot is inside.
s64 World::stepNumberForPosition(const Triple& position, double radius)
{
    const double dx = position.x() - pilotPosition_.x(), dy = position.y() - pilotPosition_.y(),
                 dz = position.z() - pilotPosition_.z();
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double d = radius > distance ? 0.0 : distance - radius;
    const s64 near = currentStepNumber + uiLead;
    const s64 far = currentStepNumber - uiLead;
    if (d < 0.5)
        return near;
    if (d > 3.0)
        return far;
    // The factor 0.4 is 1 / (3.0 - 0.5), so the blend meets both ends. With step 100 and a lead of
    // 6, near is 106 and far 94; at 1.75 m the share is 0.5, which gives 94 + 6 = 100.
    return far + static_cast<s64>(std::trunc((3.0 - d) * 0.4 * static_cast<double>(near - far)));
}

// Puts a new node at the head, so the newest object is stepped first. head must be the member
// itself, not a copy, because its address is stored in back and also chooses the heap tag.
ListNode* World::addNode(ListNode*& head, const void* object, FidTerminationWatch::Callback callback)
{
    auto* node = ZAMTA_NEW_TAG(&head == &diras_ ? "DiraList" : "SteppableList", SystemNew, false) ListNode();
    node->world = this;
    node->setCallback(callback);
    node->fid = FidManagerFidIdFromAddress(object);
    node->watch(object);
    node->next = head;
    if (head != nullptr)
        head->back = &node->next;
    node->back = &head;
    head = node;
    return node;
}

// Removed nodes have an empty watch and no longer match. An object added twice has two nodes, is
// stepped twice per pass, and loses one node per removal.
ListNode* World::findNode(ListNode* head, const void* object)
{
    for (ListNode* n = head; n != nullptr; n = n->next)
        if (n->watched() == object)
            return n;
    return nullptr;
}

// Takes the node out of its list and drops the watch, but leaves the deletion to the caller.
void World::unlinkNode(ListNode* node)
{
    *node->back = node->next;
    if (node->next != nullptr)
        node->next->back = node->back;
    node->watch(nullptr);
}

void World::freeList(ListNode*& head)
{
    while (head != nullptr) {
        ListNode* n = head;
        unlinkNode(n);
        delete n;
    }
}

void World::addDira(PiDira* dira)
{
    FidInnerScope inside(this);
    ListNode* node = addNode(diras_, dira, [](FidTerminationWatch* watch, const void* watched) {
        static_cast<ListNode*>(watch)->world->removeDira(static_cast<PiDira*>(const_cast<void*>(watched)));
    });
    ZLOG(sLog, 4, u"World::addDira: 0x%x, in node 0x%x\n", Low32(dira), Low32(node));
}

// Only empties the watch; the node stays linked until the next pass. That makes it possible for a
// dira to remove itself or another one while the list is being walked.
void World::removeDira(PiDira* dira)
{
    FidInnerScope inside(this);
    ListNode* node = findNode(diras_, dira);
    if (node == nullptr) {
        ZLOG(sLog, 3, u"World::removeDira: 0x%x, error, unable to find in dira list\n", Low32(dira));
        return;
    }
    node->watch(nullptr);
    ZLOG(sLog, 4, u"World::removeDira: 0x%x, was in node 0x%x\n", Low32(dira), Low32(node));
}

void World::addSteppable(PixWobSteppable* steppable)
{
    FidInnerScope inside(this);
    ListNode* node = addNode(steppables_, steppable, [](FidTerminationWatch* watch, const void* watched) {
        static_cast<ListNode*>(watch)->world->removeSteppable(
            static_cast<PixWobSteppable*>(const_cast<void*>(watched)));
    });
    ZLOG(sLog, 4, u"World::addSteppable: 0x%x, in node 0x%x\n", Low32(steppable), Low32(node));
}

// Works like removeDira(): the next pass unlinks and frees the node.
void World::removeSteppable(PixWobSteppable* steppable)
{
    FidInnerScope inside(this);
    ListNode* node = findNode(steppables_, steppable);
    if (node == nullptr) {
        ZLOG(sLog, 3, u"World::removeSteppable: 0x%x, error, unable to find in steppable list list\n",
             Low32(steppable));
        return;
    }
    node->watch(nullptr);
    ZLOG(sLog, 4, u"World::removeSteppable: 0x%x, was in node 0x%x\n", Low32(steppable), Low32(node));
}

// Orders names by their 16-bit units, so capitals come before small letters, and a null name
// counts as empty. "Box" against "Boy" gives -1; "Box" against "Boxer" is negative because the
// shorter name ends first.
int CompareNames(const StringId& a, const StringId& b)
{
    const WChar* x = a.chars() != nullptr ? a.chars() : u"";
    const WChar* y = b.chars() != nullptr ? b.chars() : u"";
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

void World::addDiraFactory(PiDiraFactory* factory)
{
    auto* node = ZAMTA_NEW_TAG("DiraFactoryListNode", SystemNew, false) FactoryNode{factory->typeName(), factory, nullptr};
    FactoryNode** at = &factories_;
    // Goes past equal names as well, so of several factories with one type name the first added
    // stays in front, and diraFactory() returns that one.
    while (*at != nullptr && CompareNames((*at)->typeName, node->typeName) <= 0)
        at = &(*at)->next;
    node->next = *at;
    *at = node;
    ++factoryCount_;
}

PiDiraFactory* World::diraFactory(const StringId& clide)
{
    for (FactoryNode* n = factories_; n != nullptr; n = n->next)
        if (n->typeName == clide)
            return n->factory;
    return nullptr;
}

// Counts from 0 along the sorted list; adding a factory can shift the places of those after it.
PiDiraFactory* World::nthDiraFactory(int index)
{
    if (index < 0)
        return nullptr;
    FactoryNode* n = factories_;
    for (; n != nullptr && index > 0; --index)
        n = n->next;
    return n != nullptr ? n->factory : nullptr;
}

// Finds the factory, asks for its needs, reserves a domain and creates the dira inside it. Each
// step can end in null. The dira is not put in the step list here; addDira() does that.
PiDira* World::newDira(const StringId& clide)
{
    FidInnerScope inside(this);
    const WChar* name = clide.chars() != nullptr ? clide.chars() : u"";
    PiDiraFactory* factory = diraFactory(clide);
    if (factory == nullptr) {
        ZLOG(sLog, 3, u"World: Unknown clide `%s'; cannot create wob\n", name);
        return nullptr;
    }
    PixFidManager* fids = fids_ != nullptr ? fids_ : DefaultFidManager_;
    unsigned heapSize = 0, lowWater = 0;
    PiDira* dira = nullptr;
    // asked stays false when the factory faults; the water check is then skipped and the fault is
    // logged below.
    const bool asked = FidGuardedCall(factory, [&] {
        heapSize = factory->diraHeapSize();
        lowWater = factory->diraLowWaterFids();
    });
    const unsigned free = fids != nullptr ? fids->numFreeFids(heapSize) : 0;
    // The reserve itself may not be touched: with a low water mark of 4, 5 free domains are enough
    // and 4 are not. Without a manager free is 0, so this refuses too.
    if (asked && free <= lowWater) {
        ZLOG(sLog, 3,
             u"World: newDira( '%s' ): numFreeFids %d, is at or below the low water mark, %d, not creating a dira\n",
             name, static_cast<int>(free), static_cast<int>(lowWater));
        return nullptr;
    }
    // 0 means no domain. Past this check fids is known to be set, which the guarded call relies
    // on.
    const unsigned fid = asked && fids != nullptr ? fids->newFid(heapSize) : 0;
    if (fid == 0) {
        if (asked)
            ZLOG(sLog, 3, u"World: Out of fids for %dkb `%s' (free: %d)\n", static_cast<int>(heapSize / 1024), name,
                 static_cast<int>(free));
        else
            ZLOG(sLog, 3, u"World: Caught fault creating dira `%s'\n", name);
        return nullptr;
    }
    const bool made = FidGuardedCall(nullptr, [&] {
        // Everything up to the pop runs in the new domain, so its name and profiling account are
        // set before the factory's code starts there.
        void* token = FidPushEntry(fid);
        fids->setFidName(fid, name);
        SetFidProfAccount(ProfAccountHandle(name));
        dira = factory->createDira();
        if (dira != nullptr)
            dira->setEnvironment(environment_);
        FidPopEntry(token);
    });
    if (!made) {
        ZLOG(sLog, 3, u"World: Caught fault creating dira `%s'\n", name);
        return nullptr;
    }
    return dira;
}

// A user already in the table is not added or told again, and a null user is ignored because it
// matches a free slot.
void World::addLocatarUser(PixWobLocatarUser* user)
{
    FidInnerScope inside(this);
    UserEntry* empty = nullptr;
    for (UserEntry& e : users_) {
        if (e.watched() == user)
            return;
        if (empty == nullptr && e.watched() == nullptr)
            empty = &e;
    }
    // With all 100 slots taken the user is neither registered nor told.
    if (empty == nullptr)
        return;
    // Registered before the first call, so the user can already remove itself from within it.
    empty->watch(user);
    // The user hears the current state at once, even when there is no locatar yet.
    tellLocatarUser(*empty, locatar(), false);
}

void World::removeLocatarUser(PixWobLocatarUser* user)
{
    for (UserEntry& e : users_)
        if (e.watched() == user)
            e.watch(nullptr);
}

// The entry must hold a user. A fault in the user's code ends with this call, so the other users
// are still told.
void World::tellLocatarUser(UserEntry& entry, PiWobAvatar* avatar, bool cleared)
{
    auto* user = static_cast<PixWobLocatarUser*>(const_cast<void*>(entry.watched()));
    FidGuardedCall(user, [&] { user->onLocatarChanged(avatar, cleared); });
}

// Used for plain changes and for losses: cleared is true when the avatar's domain ended or the
// avatar faulted, and false when setLocatar() was called, even with null.
void World::setLocatarInternal(PiWobAvatar* avatar, bool cleared)
{
    FidInnerScope inside(this);
    ZLOG(sLog, 4, u"%s: World::setLocatarInternal = 0x%x\n", logName(), Low32(avatar));
    // Changed before the users are told, so a user that calls locatar() from its callback already
    // gets the new avatar.
    locatarWatch_.watch(avatar);
    for (UserEntry& e : users_)
        if (e.watched() != nullptr)
            tellLocatarUser(e, avatar, cleared);
}

}  // namespace

PixWorld* NewWorld(PixFidManager* fidManager)
{
    return ZAMTA_NEW_TAG("World", SystemNew, false) World(fidManager);
}

// The replicated state machine of dynamic world objects: which presence occupies the object in
// which numbered state, step by step, kept the same on every copy. The owner describes its states
// through PixDswobStateMachineUser; the timeline holds two presence records of ten dynamic states
// each, written into and read from the object's state record.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Dswob/DswobChannel.h"
#include "Dswob/DswobGuardedCall.h"
#include "Dswob/DswobTeleblurHelper.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivDanimLog.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "Roviv/RovivStateManImpl.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "World/PixWorld.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <utility>

class ContentVp1;
class PiWobPresence;
class PixDataWarehouseFactSender;
class PixPermMan;
class PixZoneMan;
class PixZsAvInfoManager;
class PixRequest;
class PixSysMesgSender;
class PixSysMesgSoundSender;
class WobClock;
struct DswobStateMachineDanim;

// What a state at a step is: all zero when no presence covers the step.
struct DswobStateInfo
{
    u8 currentState;
    s64 startStep;
    PiWobPresence* presence;
    u64 presenceDoid;
};

// What the owner is asked to configure: the state, its start and its presence.
using DswobStateQuery = DswobStateInfo;

enum DswobStateKind : u32
{
    DswobStateKindTeleblur = 1,
    DswobStateKindBorrowing = 2,
    DswobStateKindInstant = 3,
};

constexpr s64 DswobUnlimitedDuration = 0x7FFFFFFF;

// Kinds 1 and 2 borrow only with a priority and a presence skeleton; otherwise they are plain
// timed states. A teleport blur borrows the placement and parts 1 to 3; a borrowing state the
// channels whose details it gives.
struct DswobStateConfig
{
    u8 nextState;  // 255: open-ended
    u32 kind;
    u32 priority;
    PixAnimatableSkeleton* presenceSkeleton;
    s64 duration;  // DswobUnlimitedDuration: no end
    PixDinDetails* partDetails[DinSkeletonParts];
    PixDinDetails* posOriDetails;
    u8 posOriFlag;
    PixDinDetails* thirdDetails;
};

class PixDswobStateMachineUser
{
public:
    virtual char* name(char* buffer, u32 length) = 0;
    virtual u64 doid() = 0;
    // The owner's faces by interface name (its own PiWobPresence among them), or null.
    virtual void* queryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }
    // The step at which the owner evaluates interactions (0: none); permission checks take
    // positions at it.
    virtual s64 actionStep() = 0;
    virtual s64 danimHoldStep() = 0;
    // False keeps the previous presence; *state is the state the owner wants instead.
    // The owner's own word before a permission check that asks for it; false denies.
    virtual bool approvePermission(u8 state, PiWobPresence* presence) = 0;
    // False refuses a requested transition; *message may name the system message the requester
    // gets then.
    virtual bool canTransition(u8 fromState, u8 toState, PiWobPresence* presence, const WChar** message) = 0;
    virtual bool acceptTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid, u8* state) = 0;
    virtual void onPermissionViolation(s64 step, u8 permissionState, u64 who) = 0;
    // A presence's notice about a channel it lends, with the presence at that step (0: none).
    virtual void onChannelNotice(s64 step, u64 presenceDoid) = 0;
    virtual void onDistTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid) = 0;
    virtual int stateConfig(const DswobStateQuery& query, u8 goalState, DswobStateConfig* config) = 0;
    // Where a teleport blur of the state leads at step: 0 on success.
    virtual int teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                               Triple* position, FastOri* orientation) = 0;
    virtual bool stateOmitsPresence(u8 state) = 0;
    virtual u64 implicitPresence() = 0;
    // The object of a presence the machine held has ended: pointers to it are no longer valid.
    virtual void onPresenceLost(u64 presenceDoid) { (void)presenceDoid; }

protected:
    ~PixDswobStateMachineUser() = default;
};

// Finds the presence object of a doid (null while unknown).
class PixDswobPresenceLookup
{
public:
    virtual PiWobPresence* findPresence(u64 doid) = 0;
    // The doid map in which the machine watches the presences found (null: the owner tells the
    // machine's presenceChanged itself when one ends).
    virtual PixDoidDiraMap* presenceDoidMap() { return nullptr; }

protected:
    ~PixDswobPresenceLookup() = default;
};

// Carries the machine's records: requests to the source of truth, decided records to every copy.
class PixDswobStateMachineSender
{
public:
    virtual void sendDeve(const u8* bytes, u32 length) = 0;
    virtual void sendDanim(const u8* bytes, u32 length) = 0;

protected:
    ~PixDswobStateMachineSender() = default;
};

struct DswobStateMachineDeve;

// Guards entering a state with a permission of the permission service.
struct DswobPermissionEntry
{
    u8 state = 255;  // 255: free
    const WChar* permission = nullptr;
    u32 defaultResult = 0;
    bool recheck = false;  // checked again every few steps while in the state
    bool fromStateOnly = false;
    u8 fromState = 0;
    bool ownerPreCheck = false;
    bool verbose = false;
    u32 factType = 0;                   // the fact sent on a denial (0: none)
    const WChar* privilege = nullptr;   // reported to the presence's permission helper on a denial
};

// The product and owner the permission check binds.
struct DswobProductAndOwner
{
    u64 productId = 0;
    u64 ownerDoid = 0;
};

// The machine's primary face, as its owner configures and drives it.
class PixDswobStateMachine
{
public:
    virtual PixSubthob* subthob() = 0;
    // The lending face: others borrow the channels of the current dynamic state through it.
    virtual PixAnimatableSkeleton* slaveProvider() = 0;
    virtual void setUser(PixDswobStateMachineUser* user) = 0;
    virtual void setStateMan(PixRovivStateMan* stateMan) = 0;
    // The records carry code x 256 plus their arm.
    virtual void setCodeBase(u32 code) = 0;
    virtual void setProductAndOwner(const DswobProductAndOwner& productAndOwner) = 0;
    // The state a lost channel leads to.
    virtual void setLostSlaveState(u8 state) = 0;
    // Fills the one flags entry while it is free.
    virtual void setStateFlags(u8 state, u32 flags) = 0;
    virtual void setMissingPresenceLimit(s64 limit) = 0;
    // Into the first free of four slots unless the state has an entry.
    virtual void setStatePermission(const DswobPermissionEntry& entry) = 0;
    // The source of truth's handling of a request from sender.
    virtual void receiveDeve(u64 sender, const DswobStateMachineDeve& deve) = 0;
    // A transition or violation record.
    virtual void receiveDanim(const DswobStateMachineDanim& danim) = 0;
    // A state set from outside at a step.
    virtual void pushState(s64 step, s64 startStep, u64 presenceDoid, u8 currentState, u8 goalState) = 0;
    // All zero where no presence covers the step.
    virtual DswobStateInfo stateAtStep(s64 step) const = 0;
    virtual DswobStateInfo knownStateAtStep(s64 step) const = 0;
    // The start of the teleport blur of the state at step: false without one (or without a start).
    virtual bool teleblurStart(s64 step, Triple* position, FastOri* orientation) const = 0;
    // Asks for a transition to state for the presence, at step (0: as soon as possible).
    virtual void requestTransitionToStep(u8 state, u64 presenceDoid, s64 step) = 0;
    // Ends the machine (one made by NewDswobStateMachine is freed).
    virtual void destroy() = 0;

protected:
    ~PixDswobStateMachine() = default;
};

// Also a lender: others borrow through its PixAnimatableSkeleton face the channels it holds
// (served here) or those it does not (forwarded to the presence).
class DswobStateMachine final : public PixDswobStateMachine,
                                public PixRovivStateManUser,
                                public PixAnimatableSkeleton,
                                public PixRovivOrientedPointSource
{
public:
    static constexpr u32 StateNotTiedToStep = 2;
    static constexpr u32 DiraSourceOfTruth = 1;
    static constexpr s64 NeverMissing = 0x7FFFFFFF;

    DswobStateMachine(PixDswobStateMachineUser* user, WobClock* clock);
    ~DswobStateMachine();
    DswobStateMachine(const DswobStateMachine&) = delete;
    DswobStateMachine& operator=(const DswobStateMachine&) = delete;

    // The machine as a helper of its owner: run mode, environment (its clock, presences, record
    // senders and services come from there through its content view provider), doid, stepping.
    PixSubthob* subthob() override { return &subthob_; }
    ContentVp1* contentVp() { return cvp_; }
    void setUser(PixDswobStateMachineUser* user) override;
    // Whether the owner's domain ended inside a call; the owner is not asked again.
    bool userGone() const { return userGone_; }
    // The machine's records as the owner's dispatch hands them on, from their arm byte: a request
    // from sender (on the source of truth) and a decided record. False when unreadable.
    bool receiveDeveRecord(u64 sender, const u8* bytes, u32 length);
    bool receiveDanimRecord(const u8* bytes, u32 length);

    void setStateMan(PixRovivStateMan* stateMan) override;
    // An explicit presence lookup (else the object's doid map); one in the owner's domain ends with
    // it. Presences it finds are watched in the doid map it names; without one its owner tells
    // presenceChanged when an object it answered ends.
    void setPresenceLookup(PixDswobPresenceLookup* lookup);
    // The object of a presence doid came up or ended (null): an ended one is forgotten, with what
    // the machine borrowed from it, and looked up again while its record lasts. Presences found
    // through the doid map are watched there and told here by the map.
    void presenceChanged(u64 doid, PiWobPresence* object);
    void setStateFlags(u8 state, u32 flags) override;
    void setMissingPresenceLimit(s64 limit) override { missingLimit_ = limit; }
    void setLostSlaveState(u8 state) override { lostState_ = state; }
    PixAnimatableSkeleton* slaveProvider() override { return this; }
    // Moves toward the lost-slave state so that it is reached at step (at once when the log has
    // passed it).
    void goToLostSlaveState(s64 step);
    void setDiraType(u32 type) { diraType_ = type; }
    void setSender(PixDswobStateMachineSender* sender) { sender_ = sender; }
    void setCodeBase(u32 code) override { codeBase_ = code << 8; }
    // Steps a request takes to reach the source of truth.
    void setLatency(u32 steps) { latency_ = steps; }

    void setPermMan(PixPermMan* permMan) { permMan_ = permMan; }
    void setZoneMan(PixZoneMan* zoneMan) { zoneMan_ = zoneMan; }
    void setAvInfoMan(PixZsAvInfoManager* avInfoMan) { avInfoMan_ = avInfoMan; }
    void setProductAndOwner(const DswobProductAndOwner& productAndOwner) override
    {
        productId_ = productAndOwner.productId;
        ownerDoid_ = productAndOwner.ownerDoid;
    }
    void setStatePermission(const DswobPermissionEntry& entry) override;
    void setFactSender(PixDataWarehouseFactSender* sender) { factSender_ = sender; }
    // Where a refused requester's message and sound go.
    void setFeedbackSenders(PixSysMesgSender* messages, PixSysMesgSoundSender* sounds)
    {
        sysMesgSender_ = messages;
        soundSender_ = sounds;
    }

    void requestTransitionToStep(u8 state, u64 presenceDoid, s64 step) override;
    void receiveDeve(u64 sender, const DswobStateMachineDeve& deve) override;
    // Operating: presences are resolved and configured, pushed states wait for their step.
    void setOperating(bool operating);

    void receiveDanim(const DswobStateMachineDanim& danim) override;
    void pushState(s64 step, s64 startStep, u64 presenceDoid, u8 currentState, u8 goalState) override;
    // Inside the remembered steady stretch the answer is at hand; elsewhere the timeline is read.
    DswobStateInfo stateAtStep(s64 step) const override
    {
        if (step != 0 && step >= steady_.low && step < steady_.high)
            return steady_.info;
        return timelineStateAt(step);
    }
    // The same; the machine computes nothing for either.
    DswobStateInfo knownStateAtStep(s64 step) const override { return stateAtStep(step); }
    // The state at the step when it lies inside the remembered steady stretch, else null.
    const DswobStateInfo* steadyStateAtStep(s64 step) const
    {
        return step != 0 && step >= steady_.low && step < steady_.high ? &steady_.info : nullptr;
    }
    bool teleblurStart(s64 step, Triple* position, FastOri* orientation) const override;
    // Through the helper face's release: back to Reboot, and freed when made by the factory.
    void destroy() override { subthob_.releaseSubthob(); }
    u8 goalAtStep(s64 step) const;
    // Changes whenever a presence object the machine holds is found, replaced or forgotten: what
    // was learnt of an object under the same value still holds.
    u32 presenceEpoch() const { return presenceEpoch_; }
    // Resolves the current presence (once per world step while operating).
    void step(s64 newestStep)
    {
        if (operating_) {
            checkPermissionsPeriodically();
            if (quiet_)
                return;
        }
        stepRequestsAndPresence(newestStep);
    }
    // The source of truth's periodic permission check, once per world step: every ninth call
    // checks.
    void checkPermissionsPeriodically()
    {
        if (diraType_ != DiraSourceOfTruth)
            return;
        if (periodicCounter_ < PeriodicCheckEvery - 1) {
            ++periodicCounter_;
            return;
        }
        checkPermissionsNow();
    }

    // PixRovivStateManUser
    const char* rovivUserName() override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    // Inside the remembered steady stretch, with nothing kept for this step, nothing happens.
    void stepState(s64 step, const void*, void*) override
    {
        if (step > newestKept_ && step - 1 >= steady_.low && step < steady_.high)
            return;
        stepStateChanging(step);
    }
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64 newest) override;

    // PixAnimatableSkeleton, the lending face
    PixDinSlaveTemplate* channelTemplate(u32 channel, u32 part) override;
    void setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request, PixDinDetailsLookup* details) override;
    void setPosOriFlag(DinSlaveRequest* request, u8 flag) override;
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }

    // PixRovivOrientedPointSource: a teleport blur's point
    void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;

private:
    friend class DswobChannel;
    static constexpr u32 PeriodicCheckEvery = 9;
    // Apart from the per-step calls, so that their quick returns stay cheap.
    [[gnu::noinline]] void checkPermissionsNow();
    [[gnu::noinline]] void stepStateChanging(s64 step);
    friend DswobStateMachine* NewDswobStateMachine(PixDswobStateMachineUser* user);
    friend class DswobActionHelper;
    friend class DswobGrabHelper;

    // Clock, presences, record senders and services from the environment given to the helper face.
    void useOwnContentVp();

    // Calls into the owner in its own domain: fallback when the call was abandoned or the owner
    // is gone.
    template <class R, class F>
    R askUser(R fallback, F&& call)
    {
        return DswobGuardedAsk(user_, &userGone_, fallback, call, [this] { userFaulted(); });
    }
    template <class F>
    void tellUser(F&& call)
    {
        DswobGuardedTell(user_, &userGone_, call, [this] { userFaulted(); });
    }
    void userFaulted();
    u64 userDoid();

    struct SubthobFace final : PixSubthob
    {
        void setRunMode(int mode) override;
        int runMode() override;
        void releaseSubthob() override;
        void* queryInterface(const StringId& name, s32 index) override;
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* environment) override;
        void setDoid(u64 doid) override;
        void setDiraType(u32 type) override;
        bool readyToGoOperating() override;
        int step() override;
        DswobStateMachine* machine = nullptr;
    };
    // Hears from the doid map when a watched presence's object comes up or ends.
    struct PresenceWatch final : PixDoidDiraMapRequester
    {
        void onDoidInterface(u64 doid, void* face) override
        {
            machine->presenceChanged(doid, static_cast<PiWobPresence*>(face));
        }
        DswobStateMachine* machine = nullptr;
    };
    // Stands in until the environment gives the world clock.
    struct NoClock final : WobClock
    {
        s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
    };

    // The machine's own details for one borrowed channel of a dynamic state.
    struct DetailsHandle final : PixDinDetails
    {
        void* detailsQueryInterface(const StringId& name, s32 index) override;
        PixDinDetails* source = nullptr;
    };
    struct ChannelBlock
    {
        bool active = false;
        DinSlaveRequest* request = nullptr;  // on the presence's channel; null until granted
        DetailsHandle details;
        u8 flag = 0;                         // the placement's flag
        u64 lostAt = 0;                      // a loss told before the request was handed back
    };
    // The teleport blur's point source as borrowers' details.
    struct PointDetails final : PixDinDetails
    {
        void* detailsQueryInterface(const StringId& name, s32 index) override;
        DswobStateMachine* machine = nullptr;
    };
    // A dynamic state's channel blocks and blur, kept apart from the fields every step reads.
    struct DynCold
    {
        DswobTeleblurHelper blur;
        ChannelBlock blocks[DswobChannelCount];
    };
    struct DynState
    {
        s64 effective = 0;  // 0: free
        s64 end = 0;        // 0: open-ended
        u8 current = 255;
        u8 goal = 255;
        bool authoritative = false;
        bool hasBlur = false;
        bool blocksUsed = false;  // some channel block differs from its initial form
        u16 startDelta = 0;
        u32 priority = 0;
        PixAnimatableSkeleton* skeleton = nullptr;
        // Bound once to the machine's cold storage; kept across clear(). The blur is found through
        // the machine (blurOf), by the entry's place in the rings.
        ChannelBlock* blocks = nullptr;
        s64 start() const { return effective - startDelta; }
        // Back to a free entry. The blur is set afresh whenever a state gets one.
        void clear()
        {
            if (blocksUsed)
                for (u32 b = 0; b < DswobChannelCount; ++b)
                    blocks[b] = ChannelBlock{};
            effective = 0;
            end = 0;
            current = 255;
            goal = 255;
            authoritative = false;
            hasBlur = false;
            blocksUsed = false;
            startDelta = 0;
            priority = 0;
            skeleton = nullptr;
        }
    };
    struct PresRec
    {
        bool active = false;
        bool pending = false;  // some channel request not granted yet
        bool changed = false;
        u32 latest = 10;
        u16 inUse = 0;  // bit i: ring[i] is in use (effective not 0)
        bool inUseAt(u32 i) const { return (inUse >> i & 1u) != 0; }
        PiWobPresence* presence = nullptr;
        u64 doid = 0;
        // The doid map's request that tells when the presence's object ends (null: none).
        PixRequest* watch = nullptr;
        s64 start = 0;
        s64 end = 0;
        DynState* ring = nullptr;  // ten entries, bound once to the machine's storage
    };
    struct Pushed
    {
        s64 start;
        u64 doid;
        u8 current;
        u8 goal;
        bool operator==(const Pushed&) const = default;
    };
    // A transition record: received from the source of truth, or this clone's own prediction of
    // its request (taken back when the source of truth decides another step for it). A record of
    // a later kind replaces one of an earlier kind at the same step (its log tag is the kind).
    enum TransitionKind : u8
    {
        Predicted = 0,
        Withdrawn = 1,
        Received = 2,
    };
    struct Transition
    {
        u8 state;
        u8 kind;
        u64 who;
    };

    DswobTeleblurHelper* blurOf(const DynState& d) const
    {
        return &cold_[static_cast<size_t>(&d - &rings_[0][0])].blur;
    }
    PresRec& current() { return records_[current_]; }
    PresRec& previous() { return records_[1 - current_]; }
    const PresRec* presenceAt(s64 step) const;
    PresRec* presenceAt(s64 step) { return const_cast<PresRec*>(std::as_const(*this).presenceAt(step)); }
    const DynState* dynAt(const PresRec* rec, s64 step) const;
    DynState* dynAt(PresRec* rec, s64 step) { return const_cast<DynState*>(std::as_const(*this).dynAt(rec, step)); }
    s64 windowStart() const;
    DswobStateInfo timelineStateAt(s64 step) const;
    void keepSteady(s64 step, const PresRec* rec, const DynState* d, const DswobStateInfo& info) const;
    void stepRequestsAndPresence(s64 newestStep);
    // Every change of the records or their dynamic states forgets the remembered steady steps.
    void timelineChanged()
    {
        steady_.high = 0;
        settled_ = false;
        quiet_ = false;
    }
    bool stepIsQuiet() const;
    s64 widen(u32 step12) const;
    bool idleAt(s64 step) const;

    void setState(bool replace, bool authoritative, s64 step, s64 start, u64 doid, u8 current, u8 goal);
    void confirm(bool authoritative, s64 step);
    void restartIfPreviousInWindow();
    void startPresence(s64 step, s64 start, u64 doid, u8 current, u8 goal, bool authoritative);
    void endPresence(s64 step);
    void dropCurrent();
    void resetRecord(PresRec& rec);
    void watchPresence(PresRec& rec);
    void forgetPresence(PresRec& rec);
    void truncateAfter(PresRec& rec, s64 step);
    void addDyn(PresRec& rec, s64 step, s64 start, u8 current, u8 goal, bool authoritative);
    bool recyclable(const DynState& d, bool window) const;
    void dropUselessLatest(PresRec& rec);
    void resolvePresence(s64 step);
    void configure(s64 step);
    void apply(s64 step, DynState& d, const DswobStateConfig& config);
    void processDanim(s64 step);
    void processDanimsAfter(s64 step);
    bool distTransition(s64 from, s64 to, bool askOwner);
    void shareClock();
    void storeTransition(RovivDanimLog& log, s64 step, u8 state, u64 who, TransitionKind kind = Received);
    bool withdrawPrediction(s64 decided, u8 state, u64 who);
    void replayAfter(s64 step);
    void resetStateAt(s64 step);
    const Transition* transitionAt(const RovivDanimLog& log, s64 step) const;
    bool legal(u8 state, s64 step, PiWobPresence* presence, u64 doid, bool earliestCheck);
    s64 transitionStep(u8 state, s64 step, PiWobPresence* presence, u64 doid);
    const DswobPermissionEntry* permissionFor(u8 state) const;
    bool permitted(u8 from, u8 state, s64 step, PiWobPresence* presence);
    bool checkPermission(const DswobPermissionEntry& entry, PiWobPresence* presence);
    void refusalFeedback(u64 presenceDoid, const WChar* message);
    void reportDenial(const DswobPermissionEntry& entry, PiWobPresence* presence);
    PiWobPresence* lookUp(u64 doid);
    void send(bool danim, u64 who, const u8* bytes, u32 length);

    // Channels
    void releaseDyn(DynState& d);
    void releaseRecord(PresRec& rec);
    void issueRequests(PresRec& rec);
    void closeDynamicState(s64 step);
    void notifyMasters();
    s64 requiredEnd(const DinRequestDesc& desc) const;
    u32 cookieOf(const PresRec& rec, const DynState& d) const;
    bool fromCookie(u32 cookie, PresRec** rec, DynState** d);
    void lostSlave(u32 channel, u32 cookie, s64 winnerStart);
    s64 lostSlaveStep(s64 winnerStart);
    s64 stepsToLostSlaveState(s64 step);
    s64 mastersDelay(s64 step);
    void requestEnded(u32 channel, u32 cookie);
    void activeAt(s64 step);
    s64 newestLogged() const;
    Triple blurPosition(DynState& d, s64 step, const Triple& target);

    // Read on every steady step, and by the periodic permission check: first, together.
    bool operating_ = false;
    // The last step found nothing to request, resolve or configure, and nothing changed since.
    bool quiet_ = false;
    // Any violation record or pushed state kept so far: a machine without any skips the lookups.
    bool violationsKept_ = false;
    bool pushesKept_ = false;
    // Some permission entry was set: until then the walks over them are skipped.
    bool anyPermission_ = false;
    u32 diraType_ = 0;
    u32 periodicCounter_ = 0;
    // Counts the changes of the records' presence objects.
    u32 presenceEpoch_ = 0;
    WobClock* clock_;
    // The newest step of a violation record or pushed state kept: later steps skip the lookups.
    s64 newestKept_ = 0;
    // Steps [low, high) over which the timeline answers info (high 0: nothing remembered).
    struct Steady
    {
        s64 low = 0;
        s64 high = 0;
        DswobStateInfo info{};
    };
    mutable Steady steady_;
    // Read when something changes, beside the timeline.
    PixDswobStateMachineUser* user_;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 stateManIndex_ = 0xffff;
    int current_ = 1;
    bool userGone_ = false;
    // Some channel has made its borrowers' requests: until then nobody is asked or told.
    bool channelsLent_ = false;
    // The current record's configuration has nothing to do until the timeline changes.
    bool settled_ = false;
    // Some dynamic state has had channel blocks: until then the walks over them are skipped.
    bool anyBlocksUsed_ = false;
    s64 nextPeriodicStep_ = 0;
    u8 flagState_ = 255;
    u8 lostState_ = 0;
    bool batching_ = false;
    bool goingToLost_ = false;
    u32 flags_ = 0;
    s64 missingLimit_ = NeverMissing;
    s64 missingCount_ = NeverMissing;
    u64 missingDoid_ = 0;
    u64 userDoid_ = 0;  // the owner's doid, kept for the log once known
    unsigned ownFid_ = 0;     // the machine's own domain, where it was made
    unsigned userFid_ = 0;    // the domains the owner and the lookup lived in when given
    // Read on every transition.
    bool lookupGone_ = false;
    unsigned lookupFid_ = 0;
    PixDswobPresenceLookup* lookup_ = nullptr;
    PixDswobStateMachineSender* sender_ = nullptr;
    u32 codeBase_ = 0;
    u32 latency_ = 0;
    s64 lastLateStep_ = 0;
    PresRec records_[2];
    DynState rings_[2][10];

    bool freeOnRelease_ = false;  // made by the factory
    PixPermMan* permMan_ = nullptr;
    PixZoneMan* zoneMan_ = nullptr;
    PixZsAvInfoManager* avInfoMan_ = nullptr;
    PixSysMesgSender* sysMesgSender_ = nullptr;
    PixSysMesgSoundSender* soundSender_ = nullptr;
    s64 lastFeedbackStep_ = 0;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    u64 productId_ = 0;
    u64 ownerDoid_ = 0;
    DswobPermissionEntry permissions_[4];
    s64 lastCheckStep_ = 0;
    u8 lastCheckState_ = 255;
    bool lastCheckPassed_ = false;
    // The state record read last, applied by initState.
    u32 readStart_ = 8191;
    u8 readCurrent_ = 0;
    u8 readGoal_ = 255;
    u64 readDoid_ = 0;
    char name_[64] = {};
    s64 earliestLost_ = 0;
    ContentVp1* cvp_ = nullptr;
    int runMode_ = 1;
    // Received transition and violation records, and pushed states, by step.
    RovivDanimLog transitions_{sizeof(Transition)};
    RovivDanimLog violations_{sizeof(Transition)};
    RovivPushToPullTemplate<Pushed> pushed_;
    DswobChannel channels_[DswobChannelCount];
    PointDetails pointDetails_;
    SubthobFace subthob_;
    PresenceWatch presenceWatch_;
    NoClock noClock_;
    // The dynamic states' cold parts, allocated apart in the machine's domain so that the machine
    // itself stays small.
    std::unique_ptr<DynCold[]> cold_;
};

// A machine with its own content view provider; releasing its helper face frees it.
DswobStateMachine* NewDswobStateMachine(PixDswobStateMachineUser* user);

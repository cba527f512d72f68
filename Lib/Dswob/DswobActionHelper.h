// One action an actor performs with a world object, replicated through a state machine: the actor
// approaches (1), starts (2), performs (3) and ends (4); 0 is idle. The owner asks for the start
// and the stop and learns through PixDswobActionHelperUser what to show locally.
#pragma once

#include "Dswob/DswobGuardedCall.h"
#include "Dswob/DswobStateMachine.h"

class PiWobPresence;
class WobClock;

class PixDswobActionHelperUser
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
    virtual s64 actionStep() = 0;
    // The step the local presentation follows.
    virtual s64 presentationStep() = 0;
    virtual s64 danimHoldStep() = 0;
    // Whether the requesting presence may approach or start; *message is the owner's text for a
    // refusal (may stay null).
    virtual bool permission(PiWobPresence* requester, const WChar** message) = 0;
    virtual bool mayStart(s64 step, PiWobPresence* presence) = 0;
    virtual bool mayEnd(s64 step, PiWobPresence* presence) = 0;
    virtual void onPermissionViolation(s64 step, u8 permissionState, u64 who) = 0;
    virtual void channelNotice(s64 step, u64 presenceDoid) = 0;
    virtual void onTransition(s64 step, u8 fromState, u8 toState, u64 actorDoid) = 0;
    virtual void onLocalStateChanged(u8 localState, PiWobPresence* localActor, bool effectsSkipped) = 0;
    // The local actor's object has ended: pointers to it are no longer valid. The presentation is
    // idle from now; onLocalStateChanged tells so (effects skipped) at the next step.
    virtual void onLocalActorLost(u64 actorDoid) { (void)actorDoid; }
    // Fills, for the state, the priority, the presence skeleton (null: none), the duration and the
    // details of the channels it borrows.
    virtual void stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config) = 0;
    virtual void teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                                Triple* position, FastOri* orientation) = 0;

protected:
    ~PixDswobActionHelperUser() = default;
};

class DswobActionHelper final : public PixDswobStateMachineUser
{
public:
    static constexpr s64 MissingPresenceLimit = 300;

    DswobActionHelper(PixDswobActionHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences);
    ~DswobActionHelper();
    DswobActionHelper(const DswobActionHelper&) = delete;
    DswobActionHelper& operator=(const DswobActionHelper&) = delete;

    // The helper as a part of its owner: run mode, environment (clock, presences, record senders
    // and services reach it and its machine from there), doid, dira type, stepping. Made by
    // NewDswobActionHelper, releasing the face frees it.
    PixSubthob* subthob() { return &subthob_; }
    PixAnimatableSkeleton* stateMachineSlaveProvider() { return machine_.slaveProvider(); }

    DswobStateMachine& stateMachine() { return machine_; }
    // The helper and its machine take presences, clock and record senders from the environment
    // through a content view provider of their own (the owner frees the helper).
    void useOwnContentVp();
    void setUser(PixDswobActionHelperUser* user)
    {
        user_ = user;
        userGone_ = false;
    }
    void setStateMan(PixRovivStateMan* stateMan) { machine_.setStateMan(stateMan); }
    void setCodeBase(u32 code) { machine_.setCodeBase(code); }
    void setProductAndOwner(u64 productId, u64 ownerDoid) { machine_.setProductAndOwner({productId, ownerDoid}); }
    void addPermission(const DswobPermissionEntry& entry) { machine_.setStatePermission(entry); }
    void setApproachDuration(s64 steps) { approachDuration_ = steps; }
    void setDiraType(u32 type) { machine_.setDiraType(type); }
    void receiveDeve(u64 sender, const DswobStateMachineDeve& deve) { machine_.receiveDeve(sender, deve); }
    void receiveDanim(const DswobStateMachineDanim& danim) { machine_.receiveDanim(danim); }

    // Operating starts the helper; any other mode clears it.
    void setOperating(bool operating);
    // One world step: the machine steps, then the local presentation follows the presentation step.
    void step(s64 newestStep);

    void forceActionFromPresence(s64 step, PiWobPresence* presence, bool startIdle);
    // With an actor the object is performing (or idle with the goal to perform when startIdle);
    // without one it is idle.
    void forceAction(s64 step, u64 actorDoid, bool startIdle);
    PiWobPresence* actorAt(s64 step);
    u64 actorDoidAt(s64 step);
    u64 actorDoidAtIfKnown(s64 step) { return actorDoidAt(step); }
    // The state at step; *stepsInState is the step minus the state's start (0 when none).
    u8 stateAt(s64 step, s64* stepsInState);
    PiWobPresence* localActor() const { return localActor_; }
    u8 localState() const { return localState_; }
    void requestStart(s64 step, PiWobPresence* actor);
    void requestStop(s64 step, PiWobPresence* actor);
    PiWobPresence* presenceByDoid(u64 doid);

    // PixDswobStateMachineUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override;
    void* queryInterface(const StringId& name, s32 index) override;
    s64 actionStep() override;
    s64 danimHoldStep() override;
    bool approvePermission(u8, PiWobPresence*) override { return true; }
    bool canTransition(u8 fromState, u8 toState, PiWobPresence* presence, const WChar** message) override;
    bool acceptTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid, u8* state) override;
    void onPermissionViolation(s64 step, u8 permissionState, u64 who) override;
    void onChannelNotice(s64 step, u64 presenceDoid) override;
    void onDistTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid) override;
    int stateConfig(const DswobStateQuery& query, u8 goalState, DswobStateConfig* config) override;
    int teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                       Triple* position, FastOri* orientation) override;
    bool stateOmitsPresence(u8) override { return false; }
    u64 implicitPresence() override { return 0; }
    void onPresenceLost(u64 presenceDoid) override;

private:
    friend DswobActionHelper* NewDswobActionHelper(PixDswobActionHelperUser* user);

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
        DswobActionHelper* helper = nullptr;
    };

    // Calls into the owner run in its domain: an owner that faults gets the fallback, one line,
    // and is never called again.
    template <class R, class F>
    R askOwner(R fallback, F&& call)
    {
        return DswobGuardedAsk(user_, &userGone_, fallback, call, [this] { ownerFaulted(); });
    }
    template <class F>
    void tellOwner(F&& call)
    {
        DswobGuardedTell(user_, &userGone_, call, [this] { ownerFaulted(); });
    }
    void ownerFaulted();
    void makeOwnParts();
    void clear();
    void updatePresentation();

    PixDswobActionHelperUser* user_;
    bool userGone_ = false;
    PixDswobPresenceLookup* presences_;
    ContentVp1* cvp_ = nullptr;  // the helper's own, when made by the factory
    bool freeOnRelease_ = false;
    int runMode_ = 1;            // Reboot
    SubthobFace subthob_;
    DswobStateMachine machine_;
    bool operating_ = false;
    s64 approachDuration_ = 0;
    PiWobPresence* localActor_ = nullptr;
    u64 localActorDoid_ = 0;
    u8 localState_ = 0;
    // The local actor's object ended: the presentation was put back to idle, the owner is told next.
    bool actorLeft_ = false;
    bool firstStepDone_ = false;
    u64 pendingDoid_ = 0;
};

// Makes a helper with its own content view provider and state machine, in Reboot; the machine's
// missing-presence limit is 300. Freed through its subthob's releaseSubthob.
DswobActionHelper* NewDswobActionHelper(PixDswobActionHelperUser* user);

// A place on a world object that a rider gets on and off: a chair, a vehicle, something worn.
// Getting on is the start of a replicated action, riding its performing state, getting off its
// stop; the helper offers the interactions and the seat face on behalf of its owner, checks the
// requester's reach and privilege, and tells the owner what to show.
#pragma once

#include "Dswob/DswobActionHelper.h"
#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "Dswob/DswobPossessorUpdaterSlot.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobSeat.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Roviv/RovivBallHelper.h"
#include "Swob/SwobPossessorUpdater.h"

class PiWobRider;
class PixAvPrivDenialNotifier;
class PixDataWarehouseFactSender;

// What the seat's owner answers and is told.
class PixDswobSeatHelperUser
{
public:
    virtual char* name(char* buffer, u32 length) = 0;
    virtual u64 doid() = 0;
    virtual void* queryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }
    // The step at which interactions and reach are judged (0: none).
    virtual s64 actionStep() = 0;
    virtual s64 presentationStep() = 0;
    virtual s64 danimHoldStep() = 0;
    virtual void updateObject() = 0;
    virtual bool mayGetOn(s64 step, PiWobRider* rider) = 0;
    virtual bool mayGetOff(s64 step, PiWobRider* rider) = 0;
    // The action was forced idle (a riding permission lost, or the rider gone).
    virtual void forcedOffNotice(s64 step, u64 riderDoid) = 0;
    virtual void localStateChanged(PiWobRider* rider, u8 localState, bool effectsSkipped) = 0;
    virtual void transitionNotice(s64 step, u8 fromState, u8 toState, u64 riderDoid) = 0;
    virtual void teleblurTarget(u8 state, s64 step, PiWobRider* rider, bool hasStart, const Triple& start,
                                Triple* position, FastOri* orientation) = 0;
    virtual void stateParameters(PiWobRider* rider, u8 state, DswobStateConfig* config) = 0;
    virtual bool canGetOnNow(PiWobRider* rider) = 0;
    virtual bool menuGetOnTest(s64 step, PiWobRider* rider) = 0;
    // The seat's position and size at step: 0 when known.
    virtual int seatPositionAndSize(s64 step, Triple* position, double* size) = 0;
    virtual void reserved18() {}
    virtual void getOn(s64 step, PiWobPresence* presence) = 0;
    virtual void getOff(s64 step, PiWobPresence* presence) = 0;

protected:
    ~PixDswobSeatHelperUser() = default;
};

// The doid of the rider of a seat at a step, for the physics.
class PixDswobRiderDoidSource
{
public:
    // 0 while the seat is empty at step.
    virtual u64 riderDoidAtStep(s64 step) = 0;
    virtual u64 riderDoidAtStepIfKnown(s64 step) = 0;

protected:
    ~PixDswobRiderDoidSource() = default;
};

class DswobSeatHelper final : private PixDswobActionHelperUser,
                              private PixDswobRiderDoidSource,
                              private PixRovivPilotHostAddrSource,
                              private PiWobInteractable,
                              private PiWobSeat,
                              private PixSwobPossessorUpdaterUser,
                              private PixRovivPeerSource,
                              private PixGuiManNotifierSource
{
public:
    static constexpr s64 ApproachSteps = 20;
    static constexpr s64 PrivilegeCheckSteps = 30;

    DswobSeatHelper(PixDswobSeatHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences);
    DswobSeatHelper(const DswobSeatHelper&) = delete;
    DswobSeatHelper& operator=(const DswobSeatHelper&) = delete;

    // The helper as a part of its owner: run mode, environment (the fact sender comes from there),
    // doid, dira type and stepping reach the action through it.
    PixSubthob* subthob() { return &subthob_; }
    PiWobInteractable* interactable() { return this; }
    // Whether the interaction of that index is shown to the avatar, as `interaction` answers it.
    bool interactionShown(int index, PiWobAvatar* avatar);
    PiWobSeat* seat() { return this; }
    PixRovivPilotHostAddrSource* pilotHostAddrSource() { return this; }
    PixDswobRiderDoidSource* riderDoidSource() { return this; }
    // The local rider's physics peer, for the physics root.
    PixRovivPeerSource* peerSource() { return this; }
    // Who holds the object (the rider at the presentation step) and its owner.
    PixSwobPossessorUpdaterUser* possessorUpdaterUser() { return this; }
    // The floating menu's entry for an avatar: getting on an empty seat, or off the rider's own.
    PixGuiManNotifierSource* notifierSource() { return this; }
    // The face the action asks for permission and notices (its owner's side).
    PixDswobActionHelperUser* actionUser() { return this; }
    DswobActionHelper& action() { return action_; }
    PixAnimatableSkeleton* stateMachineSlaveProvider() { return action_.stateMachineSlaveProvider(); }

    void setUser(PixDswobSeatHelperUser* user) { user_ = user; }
    // The physics log: the action keeps its state there and the peer source joins the root's.
    void setStateMan(PixRovivStateMan* stateMan);
    void setCodeBase(u32 code) { action_.setCodeBase(code); }
    void setProductAndOwner(u64 productId, u64 ownerDoid);
    // Riding then needs the "ObjectRide" permission (privilege "canDrive").
    void setRidePermission(bool on);
    void setApproachDuration(s64 steps) { action_.setApproachDuration(steps); }
    void setDiraType(u32 type);
    void setOperating(bool operating);
    // Where the source of truth reports getting on (fact 3) and off (fact 4); null: nowhere.
    void setFactSender(PixDataWarehouseFactSender* sender) { factSender_ = sender; }
    // Told when an avatar whose move privilege is suspended tries to get on (the environment's
    // privilege assistant unless given).
    void setPrivilegeAssistant(PixAvPrivDenialNotifier* assistant) { privilegeAssistant_ = assistant; }
    void receiveDeve(u64 sender, const DswobStateMachineDeve& deve) { action_.receiveDeve(sender, deve); }
    void receiveDanim(const DswobStateMachineDanim& danim) { action_.receiveDanim(danim); }
    // One world step: on the source of truth a rider that lost the move privilege is asked off
    // every 30 steps; then the action steps.
    void step(s64 newestStep);

    void forceRiderFromPresence(s64 step, PiWobPresence* presence) { action_.forceActionFromPresence(step, presence, false); }
    void forceRider(s64 step, u64 riderDoid) { action_.forceAction(step, riderDoid, false); }
    PiWobRider* riderAt(s64 step);
    u64 riderDoidAt(s64 step) { return action_.actorDoidAt(step); }
    u64 riderDoidAtIfKnown(s64 step) { return action_.actorDoidAtIfKnown(step); }
    u8 stateAt(s64 step, s64* stepsInState) { return action_.stateAt(step, stepsInState); }
    PiWobRider* localRider() override { return localRider_; }
    u8 localState() const { return action_.localState(); }
    void setSeatKind(u32 kind) { seatKind_ = kind; }
    // True makes a possessor updater (once) that reports the rider as the object's possessor.
    void setUsesPossessorUpdater(bool on) { updater_.use(on, possessorUpdaterUser()); }
    // The updater's part, null unless made.
    PixSubthob* possessorUpdater() const { return updater_.part(); }
    u32 seatKind() override { return seatKind_; }

    // The pilot host address of an avatar riding at step (0: none).
    u64 pilotHostAddr(s64 step) override;

private:
    // PixDswobActionHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override;
    void* queryInterface(const StringId& name, s32 index) override;
    s64 actionStep() override;
    s64 presentationStep() override;
    s64 danimHoldStep() override;
    bool permission(PiWobPresence* requester, const WChar** message) override;
    bool mayStart(s64 step, PiWobPresence* presence) override;
    bool mayEnd(s64 step, PiWobPresence* presence) override;
    void onPermissionViolation(s64 step, u8 permissionState, u64 who) override;
    void channelNotice(s64 step, u64 presenceDoid) override;
    void onTransition(s64 step, u8 fromState, u8 toState, u64 actorDoid) override;
    void onLocalStateChanged(u8 localState, PiWobPresence* localActor, bool effectsSkipped) override;
    void onLocalActorLost(u64 actorDoid) override;
    void stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config) override;
    void teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                        Triple* position, FastOri* orientation) override;

    // PiWobInteractable
    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;

    // PiWobSeat
    void getOn(PiWobRider* rider, s64 step) override;
    void getOff(PiWobRider* rider, s64 step) override;
    bool menuGetOnTest(s64 step, PiWobRider* rider) override;

    // PixDswobRiderDoidSource
    u64 riderDoidAtStep(s64 step) override;
    u64 riderDoidAtStepIfKnown(s64 step) override;

    // PixSwobPossessorUpdaterUser
    u64 possessorDoid() override;
    u64 ownerDoid() override { return ownerDoid_; }

    // PixRovivPeerSource
    int peers(PixRovivVsnPeer** out, int capacity) override;

    // PixGuiManNotifierSource: named by the seat kind's words (none for other kinds); where the
    // seat is.
    bool notifier(PiWobAvatar* avatar, GuiManNotifierRecord* record) override;
    void clicked(PiWobAvatar* avatar) override;
    Triple notifierPosition() override;

    struct SubthobFace final : PixSubthob
    {
        void setRunMode(int mode) override;
        int runMode() override { return helper->runMode_; }
        void releaseSubthob() override;
        void* queryInterface(const StringId& name, s32 index) override;
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* environment) override;
        void setDoid(u64 doid) override
        {
            helper->action_.subthob()->setDoid(doid);
            helper->updater_.setDoid(doid);
        }
        void setDiraType(u32 type) override { helper->setDiraType(type); }
        bool readyToGoOperating() override { return helper->action_.subthob()->readyToGoOperating(); }
        int step() override;
        DswobSeatHelper* helper = nullptr;
    };

    // Every 30 steps on the source of truth: a rider that may no longer move is asked off.
    void checkRiderPrivilege();
    void forceOff(s64 step, u64 who);
    void sendFact(u32 code, PiWobPresence* presence);

    friend DswobSeatHelper* NewDswobSeatHelper();

    PixDswobSeatHelperUser* user_;
    WobClock* clock_;
    bool madeByFactory_ = false;
    DswobPossessorUpdaterSlot updater_;
    DswobActionHelper action_;
    SubthobFace subthob_;
    int runMode_ = RunModeReboot;
    PiWobRider* localRider_ = nullptr;
    u32 diraType_ = 0;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    PixAvPrivDenialNotifier* privilegeAssistant_ = nullptr;
    u32 seatKind_ = 1;
    s64 counter_ = 0;
    u64 ownerDoid_ = 0;
};

// A seat with its own content view provider, in Reboot: clock, presences and record senders come
// from the environment given to its part; releasing the part frees it.
DswobSeatHelper* NewDswobSeatHelper();

// The rider face of a presence, or null.
PiWobRider* DswobRiderOf(PiWobPresence* presence);

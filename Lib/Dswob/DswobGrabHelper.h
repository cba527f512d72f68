// Makes a world object something avatars pick up, hold, put away, take out and drop. The
// replicated part is a state machine of seven states (DswobGrabHelperStates.h) whose transitions
// the helper checks (DswobGrabHelperLegality.h); around it every copy keeps a local presentation
// that follows the replicated state one hop at a time, telling carriers to begin and end carrying
// and showing the dust arc, the sounds and the facts of each hop.
#pragma once

#include "Dswob/DswobGrabHelperIconProperty.h"
#include "Dswob/DswobGrabHelperLegality.h"
#include "Dswob/DswobPossessorUpdaterSlot.h"
#include "Dswob/DswobStateMachine.h"
#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobInteractable.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "Roviv/RovivBallHelper.h"
#include "Swob/SwobPossessorUpdater.h"

#include <memory>

class DswobGrabDustArc;
class PiFxDustArc;
class PiWobCarrier;
class PixAvPrivDenialNotifier;
class PixLabelHelperTagManager;
class PixSoundManager3;
struct RenderSettingsBlock;
struct ViewerSubviewableDescNode;
class PixDataWarehouseFactSender;
class PixWobPresenceDirectory;

// What the grabbable object's owner answers and is told.
class PixDswobGrabHelperUser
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
    // The step the local presentation follows.
    virtual s64 presentationStep() = 0;
    virtual s64 danimHoldStep() = 0;
    // Told after the local presentation changed.
    virtual void updateObject() = 0;
    // The carried-status text shown for an avatar; the helper's own text unless replaced.
    virtual const WChar* statusText(u32 avatar, const WChar* text)
    {
        (void)avatar;
        return text;
    }
    virtual bool mayPickUp(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayDrop(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayPutAway(s64 step, PiWobCarrier* carrier) = 0;
    virtual bool mayTakeToHand(s64 step, PiWobCarrier* carrier) = 0;
    // True when the owner itself guarantees a valid drop at step.
    virtual bool dropPositionKnown(s64 step) = 0;
    // The object was forced into the possessions of the carrier (a permission lost, a channel lost).
    virtual void forcedIntoPossessions(s64 step, u64 carrierDoid) = 0;
    // 0 taken from the world, 1 back in the world (validDropPose holds the place), 2 hidden,
    // 3 shown again, 4 into the hand, 5 into the world, 6 into possessions.
    virtual void transitionEvent(s64 step, int event, u64 carrierDoid) = 0;
    virtual void localStateChanged(u8 localState, PiWobCarrier* localCarrier, bool effectsSkipped) = 0;
    virtual void adjustCarriedPose(const Triple& position, const FastOri& orientation, Triple* outPosition,
                                   FastOri* outOrientation)
    {
        *outPosition = position;
        *outOrientation = orientation;
    }
    // The object's position and size at step: 0 when known.
    virtual int positionAndSize(s64 step, Triple* position, double* size) = 0;
    // Where the pick-up entry of the floating menu stands at step; false when nowhere.
    virtual bool menuTargetPosition(s64 step, Triple* position)
    {
        (void)step;
        (void)position;
        return false;
    }
    // The privilege names of the carry and drop permissions (null: "canPickUp", "canDrop").
    virtual StringId carryPrivilegeName() { return StringId(); }
    virtual StringId dropPrivilegeName() { return StringId(); }

protected:
    ~PixDswobGrabHelperUser() = default;
};

// The dust arc drawn from a picked-up object to its carrier: a spray of the radius around a point
// that waits, travels and lingers for the three step counts.
class PixDswobDustArc
{
public:
    virtual void start(const Triple& from, const Triple& to, double radius, const FastOri& orientation, double delay,
                       double travel, double linger) = 0;
    virtual void step() = 0;
    virtual void stop() = 0;

protected:
    ~PixDswobDustArc() = default;
};

// The user-interface sounds ("UiEffects/...").
class PixDswobUiSounds
{
public:
    virtual void playUiSound(const WChar* name, double volume) = 0;

protected:
    ~PixDswobUiSounds() = default;
};

// The tool whose input is refreshed when the object reaches this client's hand.
class PixDswobGrabTool
{
public:
    virtual void refreshTool() = 0;

protected:
    ~PixDswobGrabTool() = default;
};

// Carries the helper's state record (the icon) from the source of truth; false when refused.
class PixDswobGrabDaspSender
{
public:
    virtual bool sendDasp(const u8* bytes, u32 length) = 0;

protected:
    ~PixDswobGrabDaspSender() = default;
};

// Tells the physics root whose position a carried object follows at a step.
class PixDswobCarrierDelegate
{
public:
    // The carrier's doid at step (0: none) with *mode 3 when hidden, 2 when shown, 0 when none.
    virtual u64 delegateCarrierAt(s64 step, u32* mode) = 0;
    virtual Triple delegateOffset(s64 step) = 0;

protected:
    ~PixDswobCarrierDelegate() = default;
};

class DswobGrabHelper;

// The position and orientation of the object while carried.
class DswobGrabHelperCarriedPosOriSource final : public PixRovivPosOriContextSource
{
public:
    explicit DswobGrabHelperCarriedPosOriSource(DswobGrabHelper* helper) : helper_(helper) {}
    void* queryInterface(const StringId& name, s32 index) override;
    void positionAt(Triple* out, s64 step) override;
    void orientationAt(FastOri* out, s64 step) override;
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }

private:
    DswobGrabHelper* helper_;
};

// The object's position while the physics does not simulate it: none while put away, else where
// it is carried, at rest.
class DswobGrabHelperLocalInactivePosVelSource final : public PixRovivPosVelSource, public PixRovivPosVelQuery
{
public:
    explicit DswobGrabHelperLocalInactivePosVelSource(DswobGrabHelper* helper) : helper_(helper) {}
    bool activeAt(s64 step) override;
    Triple* positionAt(Triple* out, s64 step) override;
    Triple* velocityAt(Triple* out, s64 step) override;
    // 1 while put away, with every coordinate not a number.
    int posVelAt(s64 step, Triple* position, Triple* velocity) override;

private:
    DswobGrabHelper* helper_;
};

class DswobGrabHelper final : private PixDswobStateMachineUser,
                              private PixDswobGrabLegalityContext,
                              private PiWobCarriable,
                              private PiWobInteractable,
                              private PixRovivPilotHostAddrSource,
                              private PixRovivPeerSource,
                              private PixSwobPossessorUpdaterUser,
                              private PixDswobCarrierDelegate,
                              private PixGuiManNotifierSource
{
public:
    static constexpr u32 PrivilegeCheckSteps = 30;
    static constexpr s64 PickUpToHandSteps = 210;
    static constexpr s64 ToHandSteps = 151;
    static constexpr s64 ForcedToHandSteps = 150;
    static constexpr u32 CarriedTextChars = 16;

    DswobGrabHelper(PixDswobGrabHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences);
    ~DswobGrabHelper();
    DswobGrabHelper(const DswobGrabHelper&) = delete;
    DswobGrabHelper& operator=(const DswobGrabHelper&) = delete;

    // The helper as a part of its owner: run mode, environment (fact sender, and the clock for a
    // helper made by the factory), doid, dira type and stepping reach its machine through it.
    PixSubthob* subthob() { return &subthob_; }
    PiWobInteractable* interactable() { return this; }
    PiWobCarriable* carriable() override { return this; }
    PixRovivPilotHostAddrSource* pilotHostAddrSource() { return this; }
    // The local carrier's physics peer, for the physics root.
    PixRovivPeerSource* peerSource() { return this; }
    PixSwobPossessorUpdaterUser* possessorUpdaterUser() { return this; }
    // The floating menu's one entry for an avatar (picking up, putting away or taking to hand).
    PixGuiManNotifierSource* notifierSource() { return this; }
    PixDswobStateMachineUser* stateMachineUser() { return this; }
    // Given by the owner to its physics root as the position's delegate.
    PixDswobCarrierDelegate* delegateCarrierSource() { return this; }
    DswobGrabHelperCarriedPosOriSource* carriedPosOriSource() { return &carriedSource_; }
    DswobGrabHelperLocalInactivePosVelSource* inactivePosVelSource() { return &inactiveSource_; }
    // Where the carrier holds the object at step (the zero position and identity without one),
    // through the owner's adjustment.
    void carriedPose(s64 step, Triple* position, FastOri* orientation);
    PixEditableObject* editable() { return &icon_; }
    DswobGrabHelperIconProperty& icon() { return icon_; }
    DswobStateMachine& stateMachine() { return machine_; }
    PixAnimatableSkeleton* stateMachineSlaveProvider() { return machine_.slaveProvider(); }

    void setProductAndOwner(u64 productId, u64 ownerDoid);
    // Until a user is given the helper answers as an owner that allows nothing and knows nothing.
    void setUser(PixDswobGrabHelperUser* user);
    // Keeps code x 256; the machine's records use code x 256 + 128.
    void setHelperCode(u8 code);
    // The physics log: the machine keeps its state there and the peer source joins the root's.
    void setStateMan(PixRovivStateMan* stateMan);
    void setToolUi(PixDswobGrabTool* tool) { tool_ = tool; }
    void setAttachMode(u32 mode) { attachMode_ = mode; }
    void setAttachPoint(u32 point) { attachPoint_ = point; }
    void setDropClearance(double metres) { dropClearance_ = metres; }
    void setHoldable(bool holdable) { holdable_ = holdable; }
    void setUsePosOriOptions(bool on) { usePosOri_ = on; }
    void setPermissionDefault(u32 value) { permissionDefault_ = value; }
    void setTakeOutSound(bool on) { takeOutSound_ = on; }
    void setPutAwaySound(bool on) { putAwaySound_ = on; }
    // True makes a possessor updater (once) that reports the carrier as the object's possessor.
    void setUsesPossessorUpdater(bool on) { updater_.use(on, possessorUpdaterUser()); }
    // The updater's part, null unless made.
    PixSubthob* possessorUpdater() const { return updater_.part(); }
    // Keeps at most 16 characters.
    void setCarriedText(const WChar* text);
    void setDiraType(u32 type);
    // Operating registers the permission entries; leaving it stops the arc and clears the helper.
    void setOperating(bool operating);
    bool operating() const { return operating_; }

    // Neighbours the presentation reaches (each may be null: that effect is skipped).
    void setFactSender(PixDataWarehouseFactSender* sender) { factSender_ = sender; }
    void setDustArc(PixDswobDustArc* arc) { arc_ = arc; }
    // Without sounds of their own the sounds go to the environment's sound manager.
    void setUiSounds(PixDswobUiSounds* sounds) { sounds_ = sounds; }
    // Makes the helper's own dust arc (replacing one made before) drawn in the subviewable with the
    // render settings, operating; the pick-up arcs use it from then on.
    void startArc(ViewerSubviewableDescNode* subviewable, const RenderSettingsBlock& settings);
    // Ends a running arc.
    void stopArc();
    // The helper's own effect, null unless made.
    PiFxDustArc* dustArcEffect() const;
    void setDaspSender(PixDswobGrabDaspSender* sender) { daspSender_ = sender; }
    // Told when a piloted avatar whose carry privilege is suspended tries to pick up or drop (the
    // environment's privilege assistant unless given).
    void setPrivilegeAssistant(PixAvPrivDenialNotifier* assistant) { privilegeAssistant_ = assistant; }
    // Shows the helper tag about getting dropped objects back (the environment's unless given);
    // the tag is taken away when the helper stops.
    void setHelperTagManager(PixLabelHelperTagManager* tags) { tagManager_ = tags; }
    // Where drop rays are cast.
    void setPresenceDirectory(PixWobPresenceDirectory* directory) { directory_ = directory; }
    // This client's host address: avatars piloted from here have it as their pilot host address.
    void setLocalHostAddr(u64 addr) { localHostAddr_ = addr; }

    void forceStateFromPresence(s64 step, PiWobPresence* presence, bool intoPossessions);
    // From step: in the hand (to-hand deadline step + 150) or in the possessions of the carrier;
    // lying in the world for doid 0.
    void forceState(s64 step, u64 carrierDoid, bool intoPossessions);
    // The carrier in a carried state at step (1, 2, 4, 5, 6), or null.
    PiWobCarrier* carrierAt(s64 step) override;
    u64 carrierDoidAt(s64 step);
    u8 stateAtIfKnown(s64 step, s64* stepsInState);
    u64 carrierDoidAtIfKnown(s64 step);
    u8 stateAt(s64 step, s64* stepsInState);
    static u8 carryModeOf(u8 state);
    PiWobCarrier* localCarrier() const { return localCarrier_; }
    u8 localState() const { return localState_; }
    PiWobCarrier* carrierByDoid(u64 doid) override;
    bool validDropPose(Triple* position, FastOri* orientation) const { return legality_.validDropPose(position, orientation); }
    bool computeDropPose(s64 step, Triple* position, FastOri* orientation) override;

    void receiveDasp(const DswobGrabHelperDasp& record);
    // Only records of the machine's arm (128) reach the machine.
    void receiveDeve(u64 sender, const DswobGrabHelperDeve& deve);
    void receiveDanim(const DswobGrabHelperDanim& danim);

    // One world step: arc, icon, machine, local presentation, the carry privilege check every 30
    // steps on the source of truth, the changed icon sent.
    void step(s64 newestStep);

    // PiWobCarriable requests (the avatar's doid is the requester).
    void requestPickUp(u64 avatarDoid) override;
    void requestDrop(u64 avatarDoid) override;
    void requestToHand(u64 avatarDoid) override;
    void requestPutAway(u64 avatarDoid) override;

    // PixRovivPilotHostAddrSource: the pilot host address of an avatar carrying at step (0: none).
    u64 pilotHostAddr(s64 step) override;

private:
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
    int teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override { return 1; }
    bool stateOmitsPresence(u8 state) override { return carryModeOf(state) != 0; }
    u64 implicitPresence() override { return 0; }
    void onPresenceLost(u64 presenceDoid) override;

    // PixDswobGrabLegalityContext
    bool ownerDropPose(s64 step, Triple* position, FastOri* orientation) override;
    bool mayPickUp(s64 step, PiWobCarrier* carrier) override { return user_->mayPickUp(step, carrier); }
    bool mayDrop(s64 step, PiWobCarrier* carrier) override { return user_->mayDrop(step, carrier); }
    bool mayTakeToHand(s64 step, PiWobCarrier* carrier) override { return user_->mayTakeToHand(step, carrier); }
    bool mayPutAway(s64 step, PiWobCarrier* carrier) override { return user_->mayPutAway(step, carrier); }
    bool holdable() override { return holdable_; }
    bool positionAndSize(s64 step, Triple* position, double* size) override;

    // PiWobCarriable
    s64 presentationStep() override { return user_->presentationStep(); }
    bool carrierDoidAtIfKnown(s64 step, u64* doid) override;
    void statusText(u32 avatar, WChar* text, u32 length) override;

    // PiWobInteractable
    int numInteractions(PiWobAvatar*) override { return 4; }
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    int interactionState(PiWobAvatar* avatar) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override { return queryInterface(name, index); }
    StringId objectName(bool flag) override;
    bool canPutAway(PiWobAvatar* avatar) override;

    // PixRovivPeerSource
    int peers(PixRovivVsnPeer** out, int capacity) override;

    // PixGuiManNotifierSource: kind 2 with its place for picking up, kind 1 for putting away or
    // taking to hand; a click does what the entry offers.
    bool notifier(PiWobAvatar* avatar, GuiManNotifierRecord* record) override;
    void clicked(PiWobAvatar* avatar) override;
    Triple notifierPosition() override { return menuPosition_; }
    // Whether the avatar's privileges let it do the interaction; the assistant hears of a refusal.
    bool privilegeAllows(PiWobAvatar* avatar, int interaction);

    // PixDswobCarrierDelegate
    u64 delegateCarrierAt(s64 step, u32* mode) override;
    Triple delegateOffset(s64) override { return Triple(0, 0, 0); }

    // PixSwobPossessorUpdaterUser
    u64 possessorDoid() override { return carrierDoidAt(user_->presentationStep()); }
    u64 ownerDoid() override { return ownerDoid_; }

    // The helper's own faces as the details of the hand's skeleton part.
    struct HandDetails final : PixDinDetails
    {
        void* detailsQueryInterface(const StringId& name, s32 index) override { return helper->queryInterface(name, index); }
        DswobGrabHelper* helper = nullptr;
    };

    struct SubthobFace final : PixSubthob
    {
        void setRunMode(int mode) override;
        int runMode() override { return helper->operating_ ? RunModeOperating : RunModeReboot; }
        void releaseSubthob() override;
        void* queryInterface(const StringId& name, s32 index) override { return helper->queryInterface(name, index); }
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* environment) override;
        void setDoid(u64 doid) override;
        void setDiraType(u32 type) override;
        bool readyToGoOperating() override { return helper->machine_.subthob()->readyToGoOperating(); }
        int step() override;
        DswobGrabHelper* helper = nullptr;
    };
    friend DswobGrabHelper* NewDswobGrabHelper();
    void makeOwnParts();

    // Everything of a step around the machine's own step.
    template <class StepMachine>
    void stepAround(StepMachine&& stepMachine);
    s64 clockStep() const;
    void configureMachine();
    void registerPermissions();
    void clear();
    void endLocalCarrying();
    bool hasUser() const;
    // The carrier face of a presence of the machine, asked once while the machine holds it.
    PiWobCarrier* carrierOfPresence(PiWobPresence* presence);
    void showRepossessTag();
    void removeHelperTag();
    // Whether the replicated state at the step, known without computing, is the one shown and
    // its carrier the one last found: then there is nothing to walk, skip or tell.
    bool showsSteadyStateAt(s64 at) const;
    void updatePresentation(s64 at);
    void hopEffects(PiWobCarrier* targetCarrier, bool skipped, s64 at);
    void pickUpArc();
    // Every thirtieth step: the source of truth puts the object away from a holder that may no
    // longer carry it.
    void checkCarryPrivilege();
    void sendIcon();
    // Whether the carrier is an avatar piloted from this client.
    bool pilotedHere(PiWobCarrier* carrier);
    void playSound(const WChar* name);
    void releaseOwnArc();

    // Read on every steady step: right after the faces and just ahead of the machine, whose own
    // steady fields come right after its faces.
    PixDswobGrabHelperUser* user_;
    bool operating_ = false;
    bool firstStepDone_ = false;
    bool arcRunning_ = false;
    // The local carrier's object ended: the presentation was put back to 0, the user is told next.
    bool carrierLeft_ = false;
    u8 localState_ = 0;
    // The icon may be changed or dirty: only then is it looked at in a step.
    bool iconPending_ = false;
    u32 counter_ = 0;
    // The carrier face of the presence last shown, while the machine's presences stay the same.
    u32 shownEpoch_ = 0;
    PiWobCarrier* localCarrier_ = nullptr;
    PiWobPresence* shownPresence_ = nullptr;
    PiWobCarrier* shownCarrier_ = nullptr;
    DswobPossessorUpdaterSlot updater_;
    DswobStateMachine machine_;
    // Read when the presentation moves, every thirtieth step, or while an arc runs.
    u32 diraType_ = 0;
    u64 localCarrierDoid_ = 0;
    u64 pendingDoid_ = 0;
    PixDswobDustArc* arc_ = nullptr;
    DswobGrabHelperIconProperty icon_;
    WobClock* clock_;
    PixDswobPresenceLookup* presences_;
    DswobGrabHelperLegality legality_{this};
    HandDetails handDetails_;
    SubthobFace subthob_;
    bool madeByFactory_ = false;
    DswobGrabHelperCarriedPosOriSource carriedSource_{this};
    DswobGrabHelperLocalInactivePosVelSource inactiveSource_{this};
    u32 helperCode_ = 0;  // code x 256
    s64 toHandDeadline_ = 0;
    PixDswobGrabTool* tool_ = nullptr;
    u32 attachMode_ = 0;
    u32 attachPoint_ = 0;
    double dropClearance_ = 0.0;
    bool holdable_ = true;
    bool usePosOri_ = true;
    bool takeOutSound_ = true;
    bool putAwaySound_ = true;
    u32 permissionDefault_ = 1;
    WChar carriedText_[CarriedTextChars + 1] = u"On the avatar";
    u64 ownerDoid_ = 0;
    u64 localHostAddr_ = 0;
    PixRovivStateMan* stateMan_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    std::unique_ptr<DswobGrabDustArc> ownArc_;
    PixDswobUiSounds* sounds_ = nullptr;
    PixSoundManager3* soundManager_ = nullptr;
    PixDswobGrabDaspSender* daspSender_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    PixAvPrivDenialNotifier* privilegeAssistant_ = nullptr;
    PixLabelHelperTagManager* tagManager_ = nullptr;
    int tagId_ = -1;
    Triple menuPosition_{0, 0, 0};
};

// A grab helper with its own content view provider, in Reboot: clock, presences and record
// senders come from the environment given to its part; releasing the part frees it.
DswobGrabHelper* NewDswobGrabHelper();

// The carrier face of a presence, or null.
PiWobCarrier* DswobCarrierOf(PiWobPresence* presence);

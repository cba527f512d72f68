/*
 * Lets an object be picked up, held, put away, taken out and dropped by a carrier. Requests and
 * forced states go into the replicated state machine, which calls back here for names, steps,
 * legality and drop poses. In each step, after the machine has run, a separate local state walks
 * hop by hop toward the machine's state at the presentation step, and these hops drive the arc,
 * sounds, facts and the carrier's begin and end of carrying. Stepping does nothing until the
 * helper has an owner and is operating. Pose and pilot queries ask the machine about a given step,
 * whereas peers and tool refreshes use the locally shown carrier.
 */
#include "Dswob/DswobGrabHelper.h"

#include "ActivityFlag/ActivityFlagTexts.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Dswob/DswobGrabHelperStates.h"
#include "Fid/Fid.h"
#include "Fx/PiFxDustArc.h"
#include "Dswob/DswobPrivilegeNotice.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Label/PixLabelHelperTagManager.h"
#include "LogApi/Log.h"
#include "Roviv/RovivContact.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

LogFacilityHandle sLog(u"Dswob");

constexpr u32 PrivilegeCarry = 0x40;
// The low byte of a record's code that marks it as meant for the state machine; receiveDeve and
// receiveDanim ignore records whose low byte is anything else.
constexpr u8 MachineArm = 128;
constexpr u32 MaxDaspBytes = 227;
constexpr double SoundVolume = 0.5;
constexpr double ArcSpeed = 7.0;
constexpr double ArcMinimumSeconds = 0.01;
// How near the floating menu's entry is offered.
constexpr double MenuRange = 5.0;

// Log formats use %lld, which needs exactly long long among variadic arguments; the conversion
// keeps the formats right whatever 64-bit type s64 is.
long long Ll(s64 v)
{
    return v;
}

PiWobAvatar* AvatarOfCarrier(PiWobCarrier* carrier)
{
    return carrier ? static_cast<PiWobAvatar*>(carrier->queryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                   : nullptr;
}


PiWobCarrier* CarrierOfAvatar(PiWobAvatar* avatar)
{
    return avatar ? DswobCarrierOf(avatar->avatarMainPresence()) : nullptr;
}

// The avatar must not be null. Both words start at zero, so privileges that leave them unwritten
// count as no permission; the answer comes from bit 0x40 of the first word.
bool MayCarry(PiWobAvatar* avatar)
{
    u32 words[2] = {0, 0};
    avatar->privileges(words);
    return (words[0] & PrivilegeCarry) != 0;
}

bool HasSkeleton(PiWobCarrier* carrier)
{
    return carrier && carrier->queryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1) != nullptr;
}

StringId Word(const WChar* text)
{
    return GetStringId(text);
}

const WChar kPickUp[] = u"Pick Up";
const WChar kPickUpAndPutAway[] = u"Pick Up And Put Away";
const WChar kDrop[] = u"Drop";
const WChar kTakeOut[] = u"Take Out";
const WChar kPutAway[] = u"Put Away";
const WChar kToHand[] = u"To Hand";
const WChar kUnknown[] = u"???";
// The suspended privilege that keeps an avatar from picking up and dropping, and its names.
constexpr u32 PrivilegeIdGrabDrop = 6;
const WChar kCanPickUp[] = u"canPickUp";
const WChar kCanDrop[] = u"canDrop";

// The owner of a helper not yet given one: it allows nothing and knows no place.
class NoGrabUser final : public PixDswobGrabHelperUser
{
public:
    char* name(char* buffer, u32 length) override
    {
        if (buffer && length > 0)
            buffer[0] = 0;
        return buffer;
    }
    u64 doid() override { return 0; }
    s64 actionStep() override { return 0; }
    s64 presentationStep() override { return 0; }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayPickUp(s64, PiWobCarrier*) override { return false; }
    bool mayDrop(s64, PiWobCarrier*) override { return false; }
    bool mayPutAway(s64, PiWobCarrier*) override { return false; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return false; }
    bool dropPositionKnown(s64) override { return false; }
    void forcedIntoPossessions(s64, u64) override {}
    void transitionEvent(s64, int, u64) override {}
    void localStateChanged(u8, PiWobCarrier*, bool) override {}
    // Nonzero means that no place is known, so pickUpArc draws nothing and the helper's own
    // positionAndSize answers false.
    int positionAndSize(s64, Triple*, double*) override { return 1; }
};

// One shared instance stands in for a missing owner, so user_ is never null and can be called
// without a check. hasUser compares against this address, which is why there must be a single
// instance.
PixDswobGrabHelperUser* NoUser()
{
    static NoGrabUser none;
    return &none;
}

}  // namespace

// The helper's own dust arc: the effect drawn in the owner's subviewable, released with it.
class DswobGrabDustArc final : public PixDswobDustArc
{
public:
    DswobGrabDustArc(ViewerSubviewableDescNode* subviewable, const RenderSettingsBlock& settings)
        : effect_(NewFxDustArc())
    {
        effect_->setSubviewableDesc(subviewable);
        effect_->setRenderSettings(settings);
        effect_->setRunMode(RunModeOperating);
    }
    ~DswobGrabDustArc() { effect_->deleteMe(); }
    // The class owns its effect and hands it back through deleteMe; a copy would do so a second
    // time for the same effect.
    DswobGrabDustArc(const DswobGrabDustArc&) = delete;
    DswobGrabDustArc& operator=(const DswobGrabDustArc&) = delete;

    void start(const Triple& from, const Triple& to, double radius, const FastOri& orientation, double delay,
               double travel, double linger) override
    {
        effect_->setEndPoints(from, to);
        effect_->setRadius(radius);
        effect_->setOrientation(orientation);
        // The casts cut fractions off rather than round: a delay of 0.9 becomes 0. The values
        // passed by pickUpArc, 0, 10 and 5, come through unchanged.
        effect_->setTiming(static_cast<int>(delay), static_cast<int>(travel), static_cast<int>(linger));
        effect_->on();
    }
    void step() override
    {
        if (effect_->isOn())
            effect_->step();
    }
    void stop() override
    {
        if (effect_->isOn())
            effect_->off();
    }
    PiFxDustArc* effect() const { return effect_; }

private:
    PiFxDustArc* effect_;
};

PiWobCarrier* DswobCarrierOf(PiWobPresence* presence)
{
    return presence ? static_cast<PiWobCarrier*>(presence->presenceQueryInterface(InterfaceStringId<PiWobCarrier>(), -1))
                    : nullptr;
}

DswobGrabHelper::DswobGrabHelper(PixDswobGrabHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences)
    : user_(user ? user : NoUser()), machine_(this, clock), clock_(clock), presences_(presences)
{
    if (presences)
        machine_.setPresenceLookup(presences);
    configureMachine();
    // The icon part keeps the address of iconPending_, through which it can ask to be stepped
    // again after stepAround has stopped doing so. The helper must therefore stay where it was
    // constructed.
    icon_.setPendingFlag(&iconPending_);
    handDetails_.helper = this;
    subthob_.helper = this;
}

DswobGrabHelper* NewDswobGrabHelper()
{
    auto* helper = new DswobGrabHelper(nullptr, nullptr, nullptr);
    helper->makeOwnParts();
    return helper;
}

// The clock is copied from the machine after the machine has been told to use its own parts, so
// that both count the same steps. madeByFactory_ later makes releaseSubthob delete the helper and
// lets setEnvironment replace the clock.
void DswobGrabHelper::makeOwnParts()
{
    machine_.useOwnContentVp();
    clock_ = machine_.clock_;
    madeByFactory_ = true;
}

// An arc given by the owner is stopped when the helper stops operating, not when it goes; the
// helper's own arc goes with it.
DswobGrabHelper::~DswobGrabHelper() = default;

// Installs an arc without playing it; pickUpArc starts it at a local hop to state 1. Releasing the
// previous own arc first also clears arcRunning_ if that arc was in use, so stepAround does not
// step the new one before it has been started.
void DswobGrabHelper::startArc(ViewerSubviewableDescNode* subviewable, const RenderSettingsBlock& settings)
{
    releaseOwnArc();
    ownArc_ = std::make_unique<DswobGrabDustArc>(subviewable, settings);
    arc_ = ownArc_.get();
}

// Stops an arc that pickUpArc has started and leaves an idle one alone. The arc stays installed,
// so a later pick-up can start it again.
void DswobGrabHelper::stopArc()
{
    if (arc_ && arcRunning_)
        arc_->stop();
    arcRunning_ = false;
}

PiFxDustArc* DswobGrabHelper::dustArcEffect() const
{
    return ownArc_ ? ownArc_->effect() : nullptr;
}

void DswobGrabHelper::releaseOwnArc()
{
    if (ownArc_ == nullptr)
        return;
    // arc_ may instead point to an arc given by the owner, which must survive this call. When it
    // points to the own arc it is cleared before the reset, or it would dangle.
    if (arc_ == ownArc_.get()) {
        arc_ = nullptr;
        arcRunning_ = false;
    }
    ownArc_.reset();
}

void DswobGrabHelper::setUser(PixDswobGrabHelperUser* user)
{
    user_ = user ? user : NoUser();
}

bool DswobGrabHelper::hasUser() const
{
    return user_ != NoUser();
}

void DswobGrabHelper::setProductAndOwner(u64 productId, u64 ownerDoid)
{
    ownerDoid_ = ownerDoid;
    machine_.setProductAndOwner({productId, ownerDoid});
}

void DswobGrabHelper::setHelperCode(u8 code)
{
    // Kept shifted up by one byte, and shifted back when sendIcon needs the plain code: code 3 is
    // stored as 0x300 and goes to the icon record as 3.
    helperCode_ = static_cast<u32>(code) << 8;
    // The machine keeps its code base x 256 itself.
    machine_.setCodeBase(static_cast<u32>(code));
}

void DswobGrabHelper::setStateMan(PixRovivStateMan* stateMan)
{
    stateMan_ = stateMan;
    machine_.setStateMan(stateMan);
    if (stateMan)
        stateMan->addVsnPeerSource(peerSource());
}

void DswobGrabHelper::setCarriedText(const WChar* text)
{
    // Text longer than CarriedTextChars is cut, and null gives an empty text. The terminator goes
    // to index n, which can equal CarriedTextChars, so the array needs one element more than that.
    u32 n = 0;
    for (; text && n < CarriedTextChars && text[n] != 0; ++n)
        carriedText_[n] = text[n];
    carriedText_[n] = 0;
}

void DswobGrabHelper::setDiraType(u32 type)
{
    diraType_ = type;
    machine_.setDiraType(type);
    updater_.setDiraType(type);
}

void DswobGrabHelper::registerPermissions()
{
    static const WChar kCarry[] = u"ObjectCarry";
    static const WChar kDrop[] = u"ObjectDrop";
    // An owner that names no privileges of its own gets canPickUp and canDrop, the same names that
    // privilegeAllows reports when it refuses an avatar.
    const StringId carryName = user_->carryPrivilegeName();
    const StringId dropName = user_->dropPrivilegeName();
    const WChar* carryPrivilege = carryName.chars() ? carryName.chars() : kCanPickUp;
    const WChar* dropPrivilege = dropName.chars() ? dropName.chars() : kCanDrop;
    // One entry is filled in and handed over several times, so a field keeps its value until it is
    // assigned again. Anyone adding or reordering a block must reset what the block before it left
    // behind, as the lines for recheck, ownerPreCheck and fromStateOnly do.
    DswobPermissionEntry entry;
    entry.defaultResult = permissionDefault_;
    entry.permission = kCarry;
    entry.factType = 93;
    entry.privilege = carryPrivilege;
    // State 2 is the hand, which an object that cannot be held does not use as a goal of
    // requestPickUp, so its entry is registered for holdable objects alone.
    if (holdable_) {
        entry.state = 2;
        entry.recheck = true;
        entry.ownerPreCheck = true;
        machine_.setStatePermission(entry);
    }
    entry.state = 5;
    entry.recheck = false;
    entry.ownerPreCheck = false;
    // This entry is tied to arrivals from state 0, the object taken from its place straight into
    // possessions. The drop entry below switches the restriction off again.
    entry.fromStateOnly = true;
    entry.fromState = 0;
    machine_.setStatePermission(entry);
    entry.state = 0;
    entry.permission = kDrop;
    entry.fromStateOnly = false;
    entry.factType = 92;
    entry.privilege = dropPrivilege;
    entry.verbose = true;
    machine_.setStatePermission(entry);
}

void DswobGrabHelper::clear()
{
    // Stopping must come before releasing: releaseOwnArc clears arc_ and arcRunning_ for the own
    // arc, after which stopArc would find nothing to stop.
    stopArc();
    releaseOwnArc();
    removeHelperTag();
    endLocalCarrying();
    toHandDeadline_ = 0;
    // The next start counts as a first step again, so an object that is already carried by then is
    // shown without the pick-up arc, facts and sounds.
    firstStepDone_ = false;
    pendingDoid_ = 0;
    counter_ = 0;
    legality_.clearValidDrop();
}

// A lost hand puts the object away; the put-away state is not tied to a step. The machine forgets
// both when it stops, so they are given again whenever it starts.
void DswobGrabHelper::configureMachine()
{
    machine_.setLostSlaveState(5);
    machine_.setStateFlags(5, DswobStateMachine::StateNotTiedToStep);
}

void DswobGrabHelper::setOperating(bool operating)
{
    // Repeating the current value does nothing, so permissions are registered once per start and
    // the cleanup runs once per stop.
    if (operating == operating_)
        return;
    if (operating)
        configureMachine();
    operating_ = operating;
    icon_.setOperating(operating);
    machine_.setOperating(operating);
    if (operating)
        registerPermissions();
    else
        clear();
}

// After a drop: how to get the object back (the Repossess command).
void DswobGrabHelper::showRepossessTag()
{
    const StringId& text = RepossessHelperTagText();
    PixLabelHelperTagManager* tags = tagManager_;
    if (tags == nullptr || text.isNull())
        return;
    FidGuardedCall(tags, [&] { tagId_ = tags->addHelperTag(text.chars()); });
}

void DswobGrabHelper::removeHelperTag()
{
    PixLabelHelperTagManager* tags = tagManager_;
    if (tags != nullptr && tagId_ != -1)
        FidGuardedCall(tags, [&] { tags->removeHelperTag(tagId_, true); });
    // Minus one stands for no tag. It is set outside the guarded call, so the same tag is not
    // removed again even if that call faults.
    tagId_ = -1;
}

// A carrier told to begin carrying (local states 1, 2, 4, 5 and 6) is told to end it when the
// object stops showing; one no longer found under its doid has gone and is not called.
void DswobGrabHelper::endLocalCarrying()
{
    PiWobCarrier* carrier = localCarrier_;
    const bool carrying = carrier != nullptr && localState_ != 0 && localState_ != 3;
    // Carrier and state are cleared before the call, so that anything endCarrying asks of the
    // helper already sees it as not carried. The doid is cleared later because the lookup needs
    // it: the stored pointer may be called only if that doid still leads to the same carrier.
    localCarrier_ = nullptr;
    localState_ = 0;
    if (carrying && carrierByDoid(localCarrierDoid_) == carrier)
        FidGuardedCall(carrier, [&] { carrier->endCarrying(this); });
    localCarrierDoid_ = 0;
    carrierLeft_ = false;
}

// The carrier's object has ended: it is not called again, not even to end carrying.
void DswobGrabHelper::onPresenceLost(u64 presenceDoid)
{
    if (localCarrier_ == nullptr || presenceDoid != localCarrierDoid_)
        return;
    localCarrier_ = nullptr;
    localCarrierDoid_ = 0;
    localState_ = 0;
    // The state is set to 0 here without any hop. This flag makes the next updatePresentation tell
    // the owner about it, which would otherwise miss the change.
    carrierLeft_ = true;
}

// The step the user interface works at, or 0 without a clock. With step 1000 and a lead of 3 it
// gives 1003, and requestDrop then asks for step 1004.
s64 DswobGrabHelper::clockStep() const
{
    return clock_ ? clock_->currentStepNumber + clock_->uiLead : 0;
}

// ---- state ------------------------------------------------------------------------------------

u8 DswobGrabHelper::carryModeOf(u8 state)
{
    return DswobGrabCarryMode(state);
}

// Doid 0 means nobody. A doid that is not found, or whose presence is no carrier, gives null as
// well.
PiWobCarrier* DswobGrabHelper::carrierByDoid(u64 doid)
{
    if (doid == 0)
        return nullptr;
    return DswobCarrierOf(presences_ ? presences_->findPresence(doid) : machine_.lookUp(doid));
}

// States 0 and 3 have no carrier here, so an object being dropped already counts as free. The
// query is not a pure read: a carrier that carries the object gets a stepNotice for the step.
PiWobCarrier* DswobGrabHelper::carrierAt(s64 step)
{
    const DswobStateInfo s = machine_.stateAtStep(step);
    switch (s.currentState) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        break;
    default:
        return nullptr;
    }
    PiWobCarrier* carrier = carrierOfPresence(s.presence);
    if (carrier && carrier->carries(this))
        carrier->stepNotice(this, step);
    return carrier;
}

PiWobCarrier* DswobGrabHelper::carrierOfPresence(PiWobPresence* presence)
{
    if (presence == nullptr)
        return nullptr;
    // The last answer is kept so that the interface query is not repeated in each step; a null
    // answer is kept too. The epoch is compared as well as the pointer, because an unchanged
    // address alone does not prove that the presence is still the same. showsSteadyStateAt relies
    // on these three fields.
    const u32 epoch = machine_.presenceEpoch();
    if (presence != shownPresence_ || epoch != shownEpoch_) {
        shownPresence_ = presence;
        shownEpoch_ = epoch;
        shownCarrier_ = DswobCarrierOf(presence);
    }
    return shownCarrier_;
}

// Goes by the state and doid alone, so it can name a carrier whose presence cannot be found here,
// and it sends no stepNotice, unlike carrierAt.
u64 DswobGrabHelper::carrierDoidAt(s64 step)
{
    const DswobStateInfo s = machine_.stateAtStep(step);
    return carryModeOf(s.currentState) != 0 ? s.presenceDoid : 0;
}

u64 DswobGrabHelper::carrierDoidAtIfKnown(s64 step)
{
    const DswobStateInfo s = machine_.knownStateAtStep(step);
    return carryModeOf(s.currentState) != 0 ? s.presenceDoid : 0;
}

// Reads what the machine already knows for the step and notifies no carrier. A start step of 0
// gives 0 steps in the state; a state begun at step 100 gives 30 at step 130.
u8 DswobGrabHelper::stateAtIfKnown(s64 step, s64* stepsInState)
{
    const DswobStateInfo s = machine_.knownStateAtStep(step);
    if (stepsInState)
        *stepsInState = s.startStep != 0 ? step - s.startStep : 0;
    return s.currentState;
}

u8 DswobGrabHelper::stateAt(s64 step, s64* stepsInState)
{
    // The result is dropped on purpose; the call is there for the stepNotice that carrierAt sends
    // to the carrier.
    carrierAt(step);
    const DswobStateInfo s = machine_.stateAtStep(step);
    if (stepsInState)
        *stepsInState = s.startStep != 0 ? step - s.startStep : 0;
    return s.currentState;
}

void DswobGrabHelper::forceStateFromPresence(s64 step, PiWobPresence* presence, bool intoPossessions)
{
    forceState(step, presence ? presence->presenceDoid() : 0, intoPossessions);
}

// Pushes the state into the machine directly instead of requesting a transition. Doid 0 frees the
// object whatever intoPossessions says; otherwise the object goes to state 5, or to state 2 with a
// deadline until which its arrival in the hand refreshes the tool.
void DswobGrabHelper::forceState(s64 step, u64 carrierDoid, bool intoPossessions)
{
    if (carrierDoid == 0) {
        machine_.pushState(step, step, 0, 0, DswobGrabGoalNone);
        return;
    }
    if (intoPossessions) {
        machine_.pushState(step, step, carrierDoid, 5, DswobGrabGoalNone);
    } else {
        machine_.pushState(step, step, carrierDoid, 2, DswobGrabGoalNone);
        toHandDeadline_ = step + ForcedToHandSteps;
    }
}

// ---- records ----------------------------------------------------------------------------------

void DswobGrabHelper::receiveDasp(const DswobGrabHelperDasp& record)
{
    icon_.receiveDasp(record);
}

void DswobGrabHelper::receiveDeve(u64 sender, const DswobGrabHelperDeve& deve)
{
    if ((deve.code & 0xff) == MachineArm)
        machine_.receiveDeve(sender, deve.stateMachine);
}

void DswobGrabHelper::receiveDanim(const DswobGrabHelperDanim& danim)
{
    if ((danim.code & 0xff) == MachineArm)
        machine_.receiveDanim(danim.stateMachine);
}

void DswobGrabHelper::sendIcon()
{
    // The source of truth alone sends the icon, and just when it has changed. takeChange can still
    // decline, and a record that marshals to no bytes is not sent.
    if (diraType_ != DswobStateMachine::DiraSourceOfTruth || !icon_.changed())
        return;
    DswobGrabHelperDasp record{};
    if (!icon_.takeChange(static_cast<u8>(helperCode_ >> 8), &record))
        return;
    u8 bytes[MaxDaspBytes];
    const unsigned length = DswobGrabHelperDaspMarshal(record, bytes, sizeof bytes);
    if (length != 0 && daspSender_)
        daspSender_->sendDasp(bytes, length);
}

// ---- stepping and the local presentation ------------------------------------------------------

void DswobGrabHelper::step(s64 newestStep)
{
    // For an owner that steps the helper itself and knows the newest step. A helper stepped as a
    // part comes in through SubthobFace::step instead; both run the same stepAround, so using both
    // in one step would advance the arc and the privilege counter twice.
    stepAround([&] { machine_.step(newestStep); });
}

// A cheap test that spares the walk when nothing has changed. It compares against the carrier
// cached by carrierOfPresence and resolves nothing itself; whenever the cache does not match it
// answers false, and updatePresentation does the full work.
inline bool DswobGrabHelper::showsSteadyStateAt(s64 at) const
{
    if (!firstStepDone_ || carrierLeft_)
        return false;
    const DswobStateInfo* s = machine_.steadyStateAtStep(at);
    if (s == nullptr)
        return false;
    if (s->currentState == 0)
        return localState_ == 0 && localCarrier_ == nullptr;
    if (s->presence == nullptr || s->presence != shownPresence_ || machine_.presenceEpoch() != shownEpoch_)
        return false;
    // An unknown state, or a presence that is no carrier, is shown as state 0, just as
    // updatePresentation treats it. The two must agree, or changes would be missed or the walk
    // entered for nothing.
    if (shownCarrier_ == nullptr || s->currentState >= DswobGrabStateCount)
        return localState_ == 0 && localCarrier_ == nullptr;
    return localState_ == s->currentState && localCarrier_ == shownCarrier_;
}

template <class StepMachine>
void DswobGrabHelper::stepAround(StepMachine&& stepMachine)
{
    if (!operating_ || !hasUser())
        return;
    // The owner is asked for its presentation step after the machine's step: fetched meanwhile.
    __builtin_prefetch(user_);
    if (arcRunning_ && arc_)
        arc_->step();
    if (iconPending_)
        icon_.step();
    // The machine runs before the owner is asked for its presentation step, so the local state
    // follows what the machine holds after this step and not after the one before.
    stepMachine();
    updater_.step();
    const s64 at = user_->presentationStep();
    if (!showsSteadyStateAt(at))
        updatePresentation(at);
    if (++counter_ >= PrivilegeCheckSteps) {
        counter_ = 0;
        checkCarryPrivilege();
    }
    if (iconPending_) {
        sendIcon();
        // The flag stays up while the icon still has something to send or work out. Once it drops,
        // the icon costs nothing per step until the flag is raised again.
        iconPending_ = icon_.changed() || icon_.dirty();
    }
    // Set last, because updatePresentation must still see the first step as the first to remember
    // who was carrying the object.
    firstStepDone_ = true;
}

// An avatar that loses the carry privilege while carrying has the object put away rather than
// dropped. This is decided by the source of truth, and a carrier that is no avatar is left alone.
void DswobGrabHelper::checkCarryPrivilege()
{
    if (diraType_ != DswobStateMachine::DiraSourceOfTruth || localCarrier_ == nullptr ||
        user_->actionStep() == 0)
        return;
    PiWobAvatar* avatar = AvatarOfCarrier(localCarrier_);
    if (avatar != nullptr && !MayCarry(avatar))
        requestPutAway(avatar->doid());
}

bool DswobGrabHelper::pilotedHere(PiWobCarrier* carrier)
{
    PiWobAvatar* avatar = AvatarOfCarrier(carrier);
    return avatar != nullptr && avatar->pilotHostAddr() == localHostAddr_;
}

// Brings the local state to the machine's one hop at a time instead of jumping, so that a carrier
// told to begin carrying is also told to end. A drop out of possessions goes 5, 6, 2, 3, 0; a
// hand-over from one carrier to another goes 2, 3, 0, 1, 2, changing the carrier at 0.
void DswobGrabHelper::updatePresentation(s64 at)
{
    const DswobStateInfo s = machine_.stateAtStep(at);
    u8 target = s.currentState;
    PiWobCarrier* targetCarrier = target == 0 ? nullptr : carrierOfPresence(s.presence);
    if (targetCarrier == nullptr || target >= DswobGrabStateCount)
        target = 0;
    if (target == 0)
        targetCarrier = nullptr;
    // Already showing the replicated state: nothing to walk, skip or tell.
    if (firstStepDone_ && !carrierLeft_ && localCarrier_ == targetCarrier && localState_ == target)
        return;
    // Remembers who held the object when showing began. Once that carrier can be found, maybe
    // several steps later, the walk to it is marked as skipped: the pick-up happened earlier, so
    // it gets no arc, fact or sound.
    if (!firstStepDone_)
        pendingDoid_ = s.presenceDoid;
    bool skipped = false;
    if (localState_ == 0 && pendingDoid_ != 0 && targetCarrier != nullptr && targetCarrier->doid() == pendingDoid_) {
        pendingDoid_ = 0;
        skipped = true;
    }
    bool hopped = false;
    // onPresenceLost has already set the local state to 0, so no hop would report it. The owner is
    // told here, before the walk goes on from 0 to whoever carries the object now.
    if (carrierLeft_) {
        carrierLeft_ = false;
        user_->localStateChanged(0, nullptr, true);
        hopped = true;
    }
    // The longest walk is 5 -> 6 -> 2 -> 3 -> 0 -> 1 -> 2 -> 4 -> 5.
    for (int hop = 0; hop < 16 && (localCarrier_ != targetCarrier || localState_ != target); ++hop) {
        // Worked out anew for each hop, since states 0 and 3 change the local carrier on the way.
        const bool same = localCarrier_ == targetCarrier;
        switch (localState_) {
        case 0:
            localState_ = 1;
            localCarrier_ = targetCarrier;
            // Kept beside the pointer so that endLocalCarrying and onPresenceLost can tell whether
            // the carrier still exists without touching it.
            localCarrierDoid_ = s.presenceDoid;
            break;
        case 1:
            localState_ = same && target != 0 && target != 3 ? 2 : 3;
            break;
        case 2:
            localState_ = same && target >= 4 && target <= 6 ? 4 : 3;
            break;
        case 3:
            if (target == 0 || !same) {
                localState_ = 0;
                localCarrier_ = nullptr;
                localCarrierDoid_ = 0;
            } else {
                // The same carrier has the object again before the release was finished, so the
                // walk starts over at 1 without passing through 0.
                localState_ = 1;
            }
            break;
        case 4:
            localState_ = same && target == 5 ? 5 : 6;
            break;
        case 5:
            localState_ = 6;
            break;
        default:
            localState_ = same && (target == 4 || target == 5) ? 4 : 2;
            break;
        }
        hopped = true;
        hopEffects(targetCarrier, skipped, at);
    }
    if (hopped)
        user_->updateObject();
}

// Runs after the local state has moved, so localState_ is the state just entered, and on a hop to
// 0 there is no carrier any more. A skipped walk still informs the owner and the carrier.
void DswobGrabHelper::hopEffects(PiWobCarrier* targetCarrier, bool skipped, s64 at)
{
    char name[64] = {};
    user_->name(name, sizeof name);
    const u64 carrierDoid = localCarrier_ ? localCarrier_->doid() : 0;
    ZLOG(sLog, 4, u"***%s %lld GrabHelper local transition to state %d for doid %lld\n", name, Ll(at),
         static_cast<int>(localState_), Ll(static_cast<s64>(carrierDoid)));
    user_->localStateChanged(localState_, localCarrier_, skipped);
    if (!skipped) {
        if (localState_ == 1)
            pickUpArc();
        // Indexed by the state just entered: 1 sends fact 6, 3 sends 7, 4 sends 9 and 6 sends 8,
        // while 0 means no fact. Sending from the source of truth alone keeps the copies from
        // reporting the same event again.
        static constexpr u32 kFacts[DswobGrabStateCount] = {0, 6, 0, 7, 9, 0, 8};
        if (diraType_ == DswobStateMachine::DiraSourceOfTruth && kFacts[localState_] != 0 && localCarrier_)
            ForwardWobPresenceAtTime(factSender_, {kFacts[localState_], user_->doid()}, localCarrier_->presence());
    }
    // The tool is refreshed just on the host that pilots the carrier, and when the object reaches
    // the hand in time. Clearing the deadline keeps one request from refreshing it twice.
    if (localState_ == 2 && tool_ && toHandDeadline_ != 0 && at <= toHandDeadline_ && pilotedHere(localCarrier_)) {
        tool_->refreshTool();
        toHandDeadline_ = 0;
    }
    if (!skipped) {
        // The carrier must still be the target: an object dropped out of possessions also passes
        // through state 6, but its target carrier is null, so it makes no take-out sound.
        if (localState_ == 6 && takeOutSound_ && localCarrier_ == targetCarrier && HasSkeleton(targetCarrier))
            playSound(u"UiEffects/take_out.ogg");
        if (localState_ == 4 && putAwaySound_ && targetCarrier && pilotedHere(localCarrier_)) {
            FidGuardedCall(targetCarrier, [&] { targetCarrier->hideCarriable(this, true); });
            if (HasSkeleton(targetCarrier))
                playSound(u"UiEffects/put_away.ogg");
        }
    }
    // The carrier keeps what it is told in its own domain.
    PiWobCarrier* carrier = localCarrier_;
    if (carrier && localState_ == 1)
        FidGuardedCall(carrier, [&] { carrier->beginCarrying(this); });
    else if (carrier && localState_ == 3)
        FidGuardedCall(carrier, [&] { carrier->endCarrying(this); });
}

void DswobGrabHelper::playSound(const WChar* name)
{
    // Sounds given directly come before the sound manager from the environment; with neither, the
    // helper stays silent.
    if (sounds_)
        sounds_->playUiSound(name, SoundVolume);
    else if (soundManager_)
        soundManager_->playOneShotDirect(GetStringId(name), SoundVolume, 0.0, 0.0, 0);
}

// Draws the arc from the object's place at the clock's current step to the carrier's place at the
// presence's own step. Without an arc, a carrier, a known place or a presence it leaves things as
// they are.
void DswobGrabHelper::pickUpArc()
{
    if (arc_ == nullptr || localCarrier_ == nullptr)
        return;
    const s64 at = clock_ ? clock_->currentStepNumber : 0;
    Triple from{0, 0, 0};
    double size = 0.0;
    if (user_->positionAndSize(at, &from, &size) != 0)
        return;
    PiWobPresence* presence = localCarrier_->presence();
    if (presence == nullptr)
        return;
    Triple to{0, 0, 0};
    double radius = 0.0;
    presence->presencePositionAt(presence->presenceStep(), &to, &radius);
    // The radius is the size divided by 7, with 0.01 as the floor: a size of 1.4 gives 0.2, and a
    // size of 0 gives 0.01.
    arc_->start(from, to, std::max(size / ArcSpeed, ArcMinimumSeconds), FastOri::identity(), 0.0, 10.0, 5.0);
    arcRunning_ = true;
}

// ---- the part face ----------------------------------------------------------------------------

void DswobGrabHelper::SubthobFace::setRunMode(int mode)
{
    DswobGrabHelper& h = *helper;
    if (mode != RunModeOperating) {
        // Must come before the service pointers are cleared, because stopping removes the helper
        // tag through tagManager_; with that pointer gone the tag would stay.
        h.setOperating(false);
        h.factSender_ = nullptr;
        h.soundManager_ = nullptr;
        h.privilegeAssistant_ = nullptr;
        h.tagManager_ = nullptr;
    } else if (!h.operating_ && h.hasUser()) {
        // Without an owner the helper does not start, though the machine and the updater below get
        // the mode all the same. It starts at a later operating call, once setUser has been given
        // one.
        h.setOperating(true);
    }
    h.machine_.subthob()->setRunMode(mode);
    h.updater_.setRunMode(mode);
}

void DswobGrabHelper::SubthobFace::releaseSubthob()
{
    // Rebooting first ends the carrying and removes the tag while the helper is still whole. This
    // face is a member of the helper, so after the delete nothing here may be touched.
    setRunMode(RunModeReboot);
    if (helper->madeByFactory_)
        delete helper;
}

void DswobGrabHelper::SubthobFace::setEnvironment(PixEnvironment* environment)
{
    DswobGrabHelper& h = *helper;
    h.machine_.subthob()->setEnvironment(environment);
    h.updater_.setEnvironment(environment);
    h.factSender_ = environment ? GetDataWarehouseFactSender(environment) : nullptr;
    h.soundManager_ = environment ? GetSoundManager3(environment) : nullptr;
    h.privilegeAssistant_ = DswobPrivilegeAssistantOf(environment);
    h.tagManager_ = environment ? GetLabelHelperTagManager(environment) : nullptr;
    // A helper made by the factory moves to the environment's clock; any other keeps the clock it
    // was constructed with.
    if (h.madeByFactory_ && environment && GetWobClock(environment))
        h.clock_ = GetWobClock(environment);
}

void DswobGrabHelper::SubthobFace::setDoid(u64 doid)
{
    helper->machine_.subthob()->setDoid(doid);
    helper->icon_.setDoid(doid);
    helper->updater_.setDoid(doid);
}

void DswobGrabHelper::SubthobFace::setDiraType(u32 type)
{
    helper->setDiraType(type);
    helper->machine_.subthob()->setDiraType(type);
}

int DswobGrabHelper::SubthobFace::step()
{
    helper->stepAround([this] { helper->machine_.subthob()->step(); });
    return 1;
}

// ---- the machine's owner ----------------------------------------------------------------------

char* DswobGrabHelper::name(char* buffer, u32 length)
{
    return user_->name(buffer, length);
}

u64 DswobGrabHelper::doid()
{
    return user_->doid();
}

void* DswobGrabHelper::queryInterface(const StringId& name, s32 index)
{
    // The helper answers for its own faces just for an index of 0 or below; other names and higher
    // indexes go on to the owner.
    if (index <= 0) {
        if (InterfaceQueryMatches<PiWobCarriable>(name, index))
            return static_cast<PiWobCarriable*>(this);
        if (InterfaceQueryMatches<PixRovivPilotHostAddrSource>(name, index))
            return static_cast<PixRovivPilotHostAddrSource*>(this);
    }
    return user_->queryInterface(name, index);
}

s64 DswobGrabHelper::actionStep()
{
    return user_->actionStep();
}

s64 DswobGrabHelper::danimHoldStep()
{
    return user_->danimHoldStep();
}

bool DswobGrabHelper::canTransition(u8 fromState, u8 toState, PiWobPresence* presence, const WChar** message)
{
    return legality_.canTransition(fromState, toState, presence, message);
}

bool DswobGrabHelper::acceptTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid, u8* state)
{
    return legality_.acceptTransition(fromState, toState, step, presenceDoid, state);
}

void DswobGrabHelper::onPermissionViolation(s64 step, u8 permissionState, u64 who)
{
    // A violation in the hand state does not drop the object: it is pushed into the possessions of
    // the same avatar, and the owner is told. Violations in other states are ignored here.
    if (permissionState != 2)
        return;
    forceState(step, who, true);
    user_->forcedIntoPossessions(step, who);
}

void DswobGrabHelper::onChannelNotice(s64 step, u64 presenceDoid)
{
    forceState(step, presenceDoid, true);
    user_->forcedIntoPossessions(step, presenceDoid);
}

void DswobGrabHelper::onDistTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid)
{
    // One transition can stand for several events, and the owner hears of them in the order given.
    // Event 1 also makes the stored valid drop out of date, so it is forgotten.
    for (int event : DswobGrabTransitionEvents(fromState, toState)) {
        user_->transitionEvent(step, event, presenceDoid);
        if (event == 1)
            legality_.clearValidDrop();
    }
}

int DswobGrabHelper::stateConfig(const DswobStateQuery& query, u8 goalState, DswobStateConfig* config)
{
    // Without a carrier the answer is 1 and the configuration is left as it was. A carrier without
    // a skeleton is accepted, and null is passed on for it.
    PiWobCarrier* carrier = DswobCarrierOf(query.presence);
    if (carrier == nullptr)
        return 1;
    auto* skeleton =
        static_cast<PixAnimatableSkeleton*>(carrier->queryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1));
    return DswobGrabStateConfig(query.currentState, goalState, holdable_, skeleton, usePosOri_ ? &handDetails_ : nullptr,
                                config);
}

// Tells just whether the owner knows the drop place; the position and orientation are not written,
// so the caller must not read them on the strength of a true answer.
bool DswobGrabHelper::ownerDropPose(s64 step, Triple*, FastOri*)
{
    return user_->dropPositionKnown(step);
}

bool DswobGrabHelper::positionAndSize(s64 step, Triple* position, double* size)
{
    return user_->positionAndSize(step, position, size) == 0;
}

// Along the ray from the carrier to the spot it proposes; an obstacle on the way moves the drop
// back from the hit by the clearance.
bool DswobGrabHelper::computeDropPose(s64 step, Triple* position, FastOri* orientation)
{
    *position = Triple(0, 0, 0);
    *orientation = FastOri::identity();
    // Looks one step back, since at the drop step itself the object may already have no carrier.
    // The outputs were reset above, so a false answer leaves the origin and the identity
    // orientation.
    PiWobCarrier* carrier = carrierAt(step - 1);
    if (carrier == nullptr || !carrier->carries(this))
        return false;
    Triple proposed{0, 0, 0};
    FastOri proposedOri = FastOri::identity();
    if (!carrier->proposeDropPose(this, step, &proposed, &proposedOri, 0))
        return false;
    Triple result = proposed;
    PiWobPresence* presence = carrier->presence();
    if (presence != nullptr) {
        const u64 own = presence->presenceStep();
        Triple from{0, 0, 0};
        double radius = 0.0;
        presence->presencePositionAt(own, &from, &radius);
        Triple direction = proposed;
        direction.subtract(from);
        const double length =
            std::sqrt(direction.x() * direction.x() + direction.y() * direction.y() + direction.z() * direction.z());
        // A spot exactly at the carrier has no direction, and dividing by 0 would fill it with
        // NaN; the proposed place then stands as it is.
        if (length > 0.0) {
            direction = Triple(direction.x() / length, direction.y() / length, direction.z() / length);
            RovivHitRecord hit;
            bool found = false;
            RovivRayCast(directory_, nullptr, from, direction, &hit, &found, 0.0, 0.0, length, 0.0);
            if (found) {
                // With the carrier at x = 0, the proposed spot at x = 4, a wall hit at x = 3 and a
                // clearance of 0.5, the object lands at x = 2.5. The orientation stays as
                // proposed.
                result = hit.point;
                result.addScaled(direction, -dropClearance_);
            }
        }
    }
    *position = result;
    *orientation = proposedOri;
    return true;
}

// ---- the carriable ----------------------------------------------------------------------------

void DswobGrabHelper::requestPickUp(u64 avatarDoid)
{
    // The deadline lets hopEffects refresh the tool if the object reaches the hand in time. A
    // holdable object is requested into the hand, any other straight into possessions.
    toHandDeadline_ = user_->presentationStep() + PickUpToHandSteps;
    machine_.requestTransitionToStep(holdable_ ? 2 : 5, avatarDoid, 0);
}

void DswobGrabHelper::requestDrop(u64 avatarDoid)
{
    machine_.requestTransitionToStep(0, avatarDoid, clockStep() + 1);
}

void DswobGrabHelper::requestToHand(u64 avatarDoid)
{
    toHandDeadline_ = clockStep() + ToHandSteps;
    machine_.requestTransitionToStep(2, avatarDoid, clockStep() + 1);
}

void DswobGrabHelper::requestPutAway(u64 avatarDoid)
{
    PiWobCarrier* carrier = carrierByDoid(avatarDoid);
    // The next step is named just when the object is shown here with this very carrier; otherwise
    // 0 is passed, as for a pick-up. The null test matters because an unknown avatar and an object
    // without a carrier would otherwise compare equal.
    const bool local = carrier != nullptr && carrier == localCarrier_;
    machine_.requestTransitionToStep(5, avatarDoid, local ? clockStep() + 1 : 0);
}

bool DswobGrabHelper::carrierDoidAtIfKnown(s64 step, u64* doid)
{
    *doid = carrierDoidAtIfKnown(step);
    return true;
}

void DswobGrabHelper::statusText(u32 avatar, WChar* text, u32 length)
{
    if (text == nullptr || length == 0)
        return;
    const WChar* shown = user_->statusText(avatar, carriedText_);
    u32 n = 0;
    // Leaves room for the terminator: a length of 4 takes at most 3 characters. A null text from
    // the owner gives an empty string.
    for (; shown && n + 1 < length && shown[n] != 0; ++n)
        text[n] = shown[n];
    text[n] = 0;
}

u64 DswobGrabHelper::pilotHostAddr(s64 step)
{
    // State 3 still names a pilot here, though carrierAt reports no carrier for it. The carrier is
    // looked up directly, which leaves the cache behind the shown carrier undisturbed.
    const DswobStateInfo s = machine_.stateAtStep(step);
    if (s.currentState == 0 || s.currentState == DswobGrabGoalNone)
        return 0;
    PiWobAvatar* avatar = AvatarOfCarrier(DswobCarrierOf(s.presence));
    return avatar ? avatar->pilotHostAddr() : 0;
}

int DswobGrabHelper::peers(PixRovivVsnPeer** out, int capacity)
{
    if (localCarrier_ == nullptr || capacity < 1)
        return 0;
    out[0] = static_cast<PixRovivVsnPeer*>(localCarrier_->physicsPeer());
    return 1;
}

// ---- interactions -----------------------------------------------------------------------------

StringId DswobGrabHelper::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = false;
    // The label is returned even when the interaction is not on offer; *shown tells the two apart.
    // An action step of 0 rules out picking up and putting away, and is what taking to the hand
    // requires.
    PiWobCarrier* carrier = CarrierOfAvatar(avatar);
    const s64 action = user_->actionStep();
    const s64 shownAt = user_->presentationStep();
    PiWobCarrier* holder = carrierAt(shownAt);
    switch (index) {
    case 0:
        *shown = carrier && action != 0 && holder == nullptr && user_->mayPickUp(action, carrier) &&
                 carrier->agreesToTake(this, action);
        return Word(holdable_ ? kPickUp : kPickUpAndPutAway);
    case 1: {
        // An object without an action step can still be released, so the presentation step is used
        // in its place.
        const s64 at = action != 0 ? action : shownAt;
        *shown = carrier && holder == carrier && user_->mayDrop(at, carrier) && carrier->agreesToRelease(this, at);
        return Word(holdable_ ? kDrop : kTakeOut);
    }
    case 2:
        *shown = carrier && action != 0 && (holder == carrier || holder == nullptr) && holdable_ &&
                 user_->mayPutAway(action, carrier);
        return Word(kPutAway);
    case 3:
        *shown = carrier && action == 0 && holder == carrier && user_->mayTakeToHand(shownAt, carrier) && holdable_;
        return Word(kToHand);
    default:
        return Word(kUnknown);
    }
}

bool DswobGrabHelper::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    // Checks the carry privilege but not whether interaction() would offer the choice. True means
    // that a request was made, not that the machine will grant it.
    if (avatar == nullptr || index < 0 || index > 3)
        return false;
    if (index != 2 && !privilegeAllows(avatar, index))
        return false;
    const u64 who = avatar->doid();
    switch (index) {
    case 0:
        requestPickUp(who);
        break;
    case 1:
        requestDrop(who);
        showRepossessTag();
        break;
    case 2:
        requestPutAway(who);
        break;
    default:
        requestToHand(who);
        break;
    }
    return true;
}

// Piloted avatars that may not carry are refused everything but putting away; the privilege
// assistant tells the user until when.
bool DswobGrabHelper::privilegeAllows(PiWobAvatar* avatar, int interaction)
{
    if (avatar->pilotMode() != 2 || MayCarry(avatar))
        return true;
    DswobTellPrivilegeDenied(privilegeAssistant_, avatar, PrivilegeIdGrabDrop, interaction == 1 ? kCanDrop : kCanPickUp);
    return false;
}

bool DswobGrabHelper::notifier(PiWobAvatar* avatar, GuiManNotifierRecord* record)
{
    *record = GuiManNotifierRecord{};
    bool shown = false;
    // Picking up comes first and is the one choice that brings a menu place; putting away and
    // taking to the hand follow, in that order. Dropping is not offered by this notice.
    StringId name = interaction(0, avatar, &shown);
    if (shown) {
        record->kind = 2;
        record->range = MenuRange;
        record->text = name;
        record->flag = 1;
        const s64 action = user_->actionStep();
        Triple place{0, 0, 0};
        if (action != 0 && user_->menuTargetPosition(action, &place))
            record->secondFlag = 1;
        // Overwritten even when the owner gives no place, so an old position does not linger;
        // without an action step it becomes the origin.
        menuPosition_ = place;
        return true;
    }
    for (int index : {2, 3}) {
        name = interaction(index, avatar, &shown);
        if (shown) {
            record->kind = 1;
            record->range = MenuRange;
            record->text = name;
            return true;
        }
    }
    return false;
}

void DswobGrabHelper::clicked(PiWobAvatar* avatar)
{
    if (avatar == nullptr)
        return;
    PiWobCarrier* carrier = CarrierOfAvatar(avatar);
    const s64 action = user_->actionStep();
    const bool carries = carrier != nullptr && carrierAt(action != 0 ? action : user_->presentationStep()) == carrier;
    const u64 who = avatar->doid();
    // With no action step, a click by the carrier takes a holdable object to the hand and drops
    // any other. A refused privilege ends the click here and does not fall through to picking up.
    if (action == 0 && carries) {
        if (holdable_ && privilegeAllows(avatar, 3))
            requestToHand(who);
        else if (!holdable_ && privilegeAllows(avatar, 1))
            requestDrop(who);
    } else if (action != 0 && (carries || !holdable_)) {
        // With an action step, a carried object is put away, and so is one that cannot be held,
        // even if nobody carries it yet. As in executeNthInteraction, this needs no privilege.
        requestPutAway(who);
    } else if (privilegeAllows(avatar, 0)) {
        requestPickUp(who);
    }
}

bool DswobGrabHelper::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    // The one name understood is "use", which stands for interaction 1, Drop or Take Out; other
    // names are logged and refused.
    if (name == GetStringId(u"use"))
        return executeNthInteraction(1, avatar);
    ZLOG(sLog, 3, u"DswobGrabHelper::executeNamedInteraction does not take interaction %ls\n",
         name.chars() ? name.chars() : u"");
    return false;
}

int DswobGrabHelper::interactionState(PiWobAvatar*)
{
    // Without an action step the answer is 3; otherwise it is 1 while a carrier has the object and
    // 0 when it is free.
    const s64 action = user_->actionStep();
    if (action == 0)
        return 3;
    return carrierAt(action) != nullptr ? 1 : 0;
}

StringId DswobGrabHelper::objectName(bool flag)
{
    if (flag)
        return StringId();
    char name[64] = {};
    user_->name(name, sizeof name);
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    return GetStringId(wide.c_str());
}

bool DswobGrabHelper::canPutAway(PiWobAvatar* avatar)
{
    PiWobCarrier* carrier = CarrierOfAvatar(avatar);
    const s64 action = user_->actionStep();
    return carrier && carrierAt(user_->presentationStep()) == carrier && action != 0 &&
           user_->mayPutAway(action, carrier);
}

// ---- position sources -------------------------------------------------------------------------

// The holding object gives the place; attachment to a skeleton point needs a humanoid carrier,
// which no carrier offers yet, so attached objects sit at the origin.
void DswobGrabHelper::carriedPose(s64 step, Triple* position, FastOri* orientation)
{
    Triple p{0, 0, 0};
    FastOri o = FastOri::identity();
    // This lookup may send the carrier a stepNotice, so asking for a pose is not free of side
    // effects. Without a carrier the pose is the origin with identity orientation, and the owner
    // is not asked to adjust it.
    PiWobCarrier* carrier = carrierAt(step);
    if (carrier == nullptr) {
        *position = p;
        *orientation = o;
        return;
    }
    if (attachMode_ != 0 && carrier->queryInterface(StringId(u"PixHumanoid"), -1) != nullptr) {
        // A skeleton point of a humanoid carrier; other modes, or a point it lacks, hold it at the origin.
        auto* skeleton = static_cast<PixAnimatableSkeleton*>(
            carrier->queryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1));
        if (skeleton != nullptr && (attachMode_ == 1 || attachMode_ == 3)) {
            // Mode 1 takes the fixed point 1, mode 3 the configured attachPoint_.
            const int point = attachMode_ == 1 ? 1 : static_cast<int>(attachPoint_);
            // The point is read into temporaries and copied on success, so a failed lookup cannot
            // leave a half-written pose.
            Triple q{0, 0, 0};
            FastOri r = FastOri::identity();
            if (skeleton->getAttachPoint(point, &q, &r, true) == 0) {
                p = q;
                o = r;
            }
        }
    } else if (auto* holder = static_cast<PixRovivPosOriContextSource*>(carrier->holdingObject(this))) {
        holder->orientationAt(&o, step);
        holder->positionAt(&p, step);
    }
    // The owner has the last word: it gets the computed pose, even when that is still the origin,
    // and fills in the outputs.
    user_->adjustCarriedPose(p, o, position, orientation);
}

u64 DswobGrabHelper::delegateCarrierAt(s64 step, u32* mode)
{
    const DswobStateInfo s = machine_.knownStateAtStep(step);
    // Carry mode 2 is reported as 3 and carry mode 1 as 2; anything else gives mode 0 and doid 0,
    // so a nonzero doid comes with a nonzero mode. Just what the machine already knows is used,
    // and no carrier is notified.
    const u8 carry = carryModeOf(s.currentState);
    if (s.currentState == 0 || s.presenceDoid == 0) {
        *mode = 0;
        return 0;
    }
    *mode = carry == 2 ? 3 : carry == 1 ? 2 : 0;
    return *mode != 0 ? s.presenceDoid : 0;
}

void* DswobGrabHelperCarriedPosOriSource::queryInterface(const StringId& name, s32 index)
{
    return InterfaceQueryMatches<PixRovivPosOriContextSource>(name, index) ? static_cast<PixRovivPosOriContextSource*>(this)
                                                                             : nullptr;
}

void DswobGrabHelperCarriedPosOriSource::positionAt(Triple* out, s64 step)
{
    // The whole pose is worked out and the unused half thrown away, so asking for position and
    // orientation separately does the work, and any stepNotice, twice.
    FastOri o;
    helper_->carriedPose(step, out, &o);
}

void DswobGrabHelperCarriedPosOriSource::orientationAt(FastOri* out, s64 step)
{
    Triple p;
    helper_->carriedPose(step, &p, out);
}

// The source is inactive while the object is in possessions, state 5, where it has no place in the
// world.
bool DswobGrabHelperLocalInactivePosVelSource::activeAt(s64 step)
{
    return helper_->stateAt(step, nullptr) != 5;
}

Triple* DswobGrabHelperLocalInactivePosVelSource::positionAt(Triple* out, s64 step)
{
    posVelAt(step, out, nullptr);
    return out;
}

Triple* DswobGrabHelperLocalInactivePosVelSource::velocityAt(Triple* out, s64)
{
    *out = Triple(0, 0, 0);
    return out;
}

// Both outputs may be null. In state 5 it returns 1 with a NaN position, which cannot be mistaken
// for a real place; positionAt ignores the return value, so there the NaN is the sole sign.
// Velocity is zero in either case, since the object moves with its carrier.
int DswobGrabHelperLocalInactivePosVelSource::posVelAt(s64 step, Triple* position, Triple* velocity)
{
    if (velocity)
        *velocity = Triple(0, 0, 0);
    if (helper_->stateAt(step, nullptr) == 5) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        if (position)
            *position = Triple(none, none, none);
        return 1;
    }
    FastOri o;
    Triple p;
    helper_->carriedPose(step, &p, &o);
    if (position)
        *position = p;
    return 0;
}

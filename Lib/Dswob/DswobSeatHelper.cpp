/*
 * Turns menu clicks and interactions on one seat into start and stop requests of the replicated
 * action held in action_. The action calls back through the private owner side: reach, move
 * privilege and the owner's tests are judged there, and state changes are passed on to user_ with
 * the presence turned into its rider. localRider_ is shared by the privilege check, the peer
 * source and the notices; it is set on a local state change and cleared when the rider's object
 * ends or operation stops. user_ is called without a null test, so a seat from NewDswobSeatHelper
 * needs setUser before it is asked anything.
 */
#include "Dswob/DswobSeatHelper.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "ActivityFlag/ActivityFlagTexts.h"
#include "Dswob/DswobPrivilegeNotice.h"
#include "Dswob/DswobText.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "LogApi/Log.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/RunMode.h"

namespace {

LogFacilityHandle sLog(u"Dswob");

constexpr u32 PrivilegeMove = 0x4;
constexpr double ReachSquared = 100.0;
// Registered when the program starts.
DswobText sTooFar(u"System Message: You are too far away to get on.");
const WChar kRidePermission[] = u"ObjectRide";
const WChar kRidePrivilege[] = u"canDrive";
// The suspended privilege that keeps an avatar from moving, and its name.
constexpr u32 PrivilegeIdMove = 2;
const WChar kMovePrivilege[] = u"canMove";

PiWobAvatar* AvatarOf(PiWobPresence* presence)
{
    return presence ? static_cast<PiWobAvatar*>(presence->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                    : nullptr;
}

PiWobPresence* PresenceOf(PiWobRider* rider)
{
    return rider ? rider->riderPresence() : nullptr;
}

PiWobRider* RiderOfAvatar(PiWobAvatar* avatar)
{
    return avatar ? DswobRiderOf(avatar->avatarMainPresence()) : nullptr;
}

// The avatar must not be null; the callers test it first. Of the two privilege words filled in,
// only bit 0x4 of the first decides.
bool MayMove(PiWobAvatar* avatar)
{
    u32 words[2] = {0, 0};
    avatar->privileges(words);
    return (words[0] & PrivilegeMove) != 0;
}

const StringId& GetOnWord()
{
    static const StringId word = GetStringId(u"Get On");
    return word;
}

const StringId& GetOffWord()
{
    static const StringId word = GetStringId(u"Get Off");
    return word;
}

const StringId& UnknownWord()
{
    static const StringId word = GetStringId(u"Unknown");
    return word;
}

// The floating menu's words of a seat kind (1 sit, 2 get in, 3 put on); null for other kinds.
StringId MenuWord(u32 kind, bool getOn)
{
    static const WChar* const words[3][2] = {
        {u"Sit", u"Get Up"}, {u"Get In", u"Get Off"}, {u"Put On", u"Take off"}};
    // Kinds start at 1 and the table at 0, so kind 2 with getOn false reads words[1][1], "Get
    // Off". Other kinds give an empty id.
    if (kind < 1 || kind > 3)
        return StringId();
    return GetStringId(words[kind - 1][getOn ? 0 : 1]);
}

constexpr double MenuRange = 5.0;

}  // namespace

PiWobRider* DswobRiderOf(PiWobPresence* presence)
{
    return presence ? static_cast<PiWobRider*>(presence->presenceQueryInterface(InterfaceStringId<PiWobRider>(), -1))
                    : nullptr;
}

// The helper hands itself to the action as its owner, so the action's questions and notices arrive
// at the private overrides below.
DswobSeatHelper::DswobSeatHelper(PixDswobSeatHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences)
    : user_(user), clock_(clock), action_(this, clock, presences)
{
    action_.setApproachDuration(ApproachSteps);
    // The part reaches everything through this pointer, so it must be set before the part is
    // handed out.
    subthob_.helper = this;
}

DswobSeatHelper* NewDswobSeatHelper()
{
    auto* seat = new DswobSeatHelper(nullptr, nullptr, nullptr);
    seat->action_.useOwnContentVp();
    seat->madeByFactory_ = true;
    return seat;
}

void DswobSeatHelper::setStateMan(PixRovivStateMan* stateMan)
{
    action_.setStateMan(stateMan);
    // A null log is still passed to the action, but no peer source is added for it.
    if (stateMan)
        stateMan->addVsnPeerSource(peerSource());
}

void DswobSeatHelper::setProductAndOwner(u64 productId, u64 ownerDoid)
{
    ownerDoid_ = ownerDoid;
    action_.setProductAndOwner(productId, ownerDoid);
}

void DswobSeatHelper::setRidePermission(bool on)
{
    // False changes nothing: an entry added earlier stays in force.
    if (!on)
        return;
    DswobPermissionEntry entry;
    // State 3 is also the only state onPermissionViolation answers with forceOff, so the two
    // numbers must change together.
    entry.state = 3;
    entry.permission = kRidePermission;
    // In DswobStateMachine::checkPermission the default decides when a service or the position is
    // not known; 1 then lets the rider on.
    entry.defaultResult = 1;
    // checkPermissionsNow retests only entries with this set, so without it a permission lost
    // while riding would go unnoticed.
    entry.recheck = true;
    entry.factType = 94;
    entry.privilege = kRidePrivilege;
    action_.addPermission(entry);
}

void DswobSeatHelper::setDiraType(u32 type)
{
    // Kept here as well because the privilege check and the facts are for the source of truth
    // only.
    diraType_ = type;
    action_.setDiraType(type);
    updater_.setDiraType(type);
}

void DswobSeatHelper::setOperating(bool operating)
{
    action_.setOperating(operating);
    if (!operating) {
        localRider_ = nullptr;
        counter_ = 0;
        // Back as made: clearing the action also cleared its approach.
        action_.setApproachDuration(ApproachSteps);
    }
}

void DswobSeatHelper::step(s64 newestStep)
{
    checkRiderPrivilege();
    action_.step(newestStep);
}

void DswobSeatHelper::checkRiderPrivilege()
{
    // The counter moves on every call, whoever rides: from 0, calls 1 to 29 give 1 to 29 and the
    // 30th gives 0 and checks. Both step and SubthobFace::step come here, so stepping a seat
    // through both would double the rate.
    counter_ = (counter_ + 1) % PrivilegeCheckSteps;
    if (diraType_ == DswobStateMachine::DiraSourceOfTruth && counter_ == 0 && localRider_ != nullptr &&
        user_->actionStep() != 0) {
        PiWobAvatar* avatar = AvatarOf(PresenceOf(localRider_));
        if (avatar != nullptr && !MayMove(avatar))
            getOff(localRider_, 0);
    }
}

// ---- the part face ----------------------------------------------------------------------------

void DswobSeatHelper::SubthobFace::setRunMode(int mode)
{
    DswobSeatHelper& h = *helper;
    // Any mode but operating counts as Reboot for the helper itself, while the action and the
    // updater below get the mode as given. The services go too, so the environment must be set
    // again before the next start.
    if (mode != RunModeOperating) {
        h.setOperating(false);
        h.factSender_ = nullptr;
        h.privilegeAssistant_ = nullptr;
        h.runMode_ = RunModeReboot;
    } else if (h.runMode_ == RunModeReboot) {
        h.runMode_ = RunModeOperating;
    }
    h.action_.subthob()->setRunMode(mode);
    h.updater_.setRunMode(mode);
}

void DswobSeatHelper::SubthobFace::releaseSubthob()
{
    // Operation is stopped before the delete. The part is a member of the helper, so the caller
    // must not touch it after releasing a factory-made seat.
    setRunMode(RunModeReboot);
    if (helper->madeByFactory_)
        delete helper;
}

void* DswobSeatHelper::SubthobFace::queryInterface(const StringId& name, s32 index)
{
    if (index <= 0 && InterfaceQueryMatches<PixSubthob>(name, index))
        return static_cast<PixSubthob*>(this);
    if (index <= 0 && InterfaceQueryMatches<PixRovivPilotHostAddrSource>(name, index))
        return static_cast<PixRovivPilotHostAddrSource*>(helper);
    // Whatever the seat does not answer itself is asked of the owner, so the owner's interfaces
    // can be reached through the part.
    return helper->user_->queryInterface(name, index);
}

void DswobSeatHelper::SubthobFace::setEnvironment(PixEnvironment* environment)
{
    helper->action_.subthob()->setEnvironment(environment);
    helper->updater_.setEnvironment(environment);
    // Both services are overwritten here, so one given through setFactSender or
    // setPrivilegeAssistant must be set after the environment to last.
    helper->factSender_ = environment ? GetDataWarehouseFactSender(environment) : nullptr;
    helper->privilegeAssistant_ = DswobPrivilegeAssistantOf(environment);
    // A seat built with a clock of its own keeps it, and a null environment leaves the last clock
    // in place.
    if (helper->madeByFactory_ && environment)
        helper->clock_ = GetWobClock(environment);
}

int DswobSeatHelper::SubthobFace::step()
{
    helper->checkRiderPrivilege();
    helper->updater_.step();
    return helper->action_.subthob()->step();
}

PiWobRider* DswobSeatHelper::riderAt(s64 step)
{
    return DswobRiderOf(action_.actorAt(step));
}

u64 DswobSeatHelper::pilotHostAddr(s64 step)
{
    const u8 state = action_.stateAt(step, nullptr);
    if (state == 0)
        return 0;
    PiWobPresence* presence = action_.actorAt(step);
    // The presence must have a rider face before its avatar is asked; one without it gives address
    // 0.
    PiWobAvatar* avatar = DswobRiderOf(presence) ? AvatarOf(presence) : nullptr;
    return avatar ? avatar->pilotHostAddr() : 0;
}

u64 DswobSeatHelper::riderDoidAtStep(s64 step)
{
    const u8 state = action_.stateAt(step, nullptr);
    // State 255 counts as empty just like 0.
    return state == 0 || state == 255 ? 0 : riderDoidAt(step);
}

u64 DswobSeatHelper::riderDoidAtStepIfKnown(s64 step)
{
    return riderDoidAtIfKnown(step);
}

u64 DswobSeatHelper::possessorDoid()
{
    return riderDoidAt(user_->presentationStep());
}

int DswobSeatHelper::peers(PixRovivVsnPeer** out, int capacity)
{
    // At most one peer is offered, and nothing is written when there is no local rider or no room.
    if (localRider_ == nullptr || capacity < 1)
        return 0;
    out[0] = static_cast<PixRovivVsnPeer*>(localRider_->riderVsnPeer());
    return 1;
}

// ---- the action's owner -----------------------------------------------------------------------

char* DswobSeatHelper::name(char* buffer, u32 length)
{
    return user_->name(buffer, length);
}

u64 DswobSeatHelper::doid()
{
    return user_->doid();
}

void* DswobSeatHelper::queryInterface(const StringId& name, s32 index)
{
    return user_->queryInterface(name, index);
}

s64 DswobSeatHelper::actionStep()
{
    return user_->actionStep();
}

s64 DswobSeatHelper::presentationStep()
{
    return user_->presentationStep();
}

s64 DswobSeatHelper::danimHoldStep()
{
    return user_->danimHoldStep();
}

// Each refusal but the one for distance leaves the message unset. A seat without an action step or
// with an unknown position refuses, as reach cannot be judged.
bool DswobSeatHelper::permission(PiWobPresence* requester, const WChar** message)
{
    if (requester == nullptr)
        return false;
    PiWobAvatar* avatar = AvatarOf(requester);
    if (avatar != nullptr && !MayMove(avatar))
        return false;
    const s64 step = user_->actionStep();
    if (step == 0)
        return false;
    Triple seatPosition{0, 0, 0};
    double seatSize = 0.0;
    if (user_->seatPositionAndSize(step, &seatPosition, &seatSize) != 0)
        return false;
    // The requester is placed at its own step, which need not be the seat's action step.
    const u64 requesterStep = requester->presenceStep();
    Triple position{0, 0, 0};
    double size = 0.0;
    if (requester->presencePositionAt(requesterStep, &position, &size) != 0)
        return false;
    Triple d = position;
    d.subtract(seatPosition);
    // The sizes come off the squared distance. With both sizes 0 a distance of 9 gives 81 and
    // passes, while exactly 10 gives 100 and is refused.
    if (d.x() * d.x() + d.y() * d.y() + d.z() * d.z() - seatSize - size < ReachSquared)
        return true;
    if (message != nullptr)
        *message = sTooFar.text();
    return false;
}

bool DswobSeatHelper::mayStart(s64 step, PiWobPresence* presence)
{
    PiWobRider* rider = DswobRiderOf(presence);
    return rider != nullptr && user_->mayGetOn(step, rider);
}

bool DswobSeatHelper::mayEnd(s64 step, PiWobPresence* presence)
{
    PiWobRider* rider = DswobRiderOf(presence);
    return rider != nullptr && user_->mayGetOff(step, rider);
}

void DswobSeatHelper::forceOff(s64 step, u64 who)
{
    // The null presence stands for nobody. The action is changed first, so an owner that looks at
    // the seat from the notice finds the change made.
    forceRiderFromPresence(step, nullptr);
    user_->forcedOffNotice(step, who);
}

void DswobSeatHelper::onPermissionViolation(s64 step, u8 permissionState, u64 who)
{
    if (permissionState == 3)
        forceOff(step, who);
}

void DswobSeatHelper::channelNotice(s64 step, u64 presenceDoid)
{
    forceOff(step, presenceDoid);
}

void DswobSeatHelper::onTransition(s64 step, u8 fromState, u8 toState, u64 actorDoid)
{
    user_->transitionNotice(step, fromState, toState, actorDoid);
}

void DswobSeatHelper::onLocalStateChanged(u8 localState, PiWobPresence* localActor, bool effectsSkipped)
{
    // Set before the owner is told, so localRider() already answers the new rider inside the
    // notice.
    localRider_ = DswobRiderOf(localActor);
    user_->localStateChanged(localRider_, localState, effectsSkipped);
    user_->updateObject();
    if (diraType_ == DswobStateMachine::DiraSourceOfTruth && !effectsSkipped) {
        if (localState == 2)
            sendFact(3, localActor);
        else if (localState == 4)
            sendFact(4, localActor);
    }
}

// The rider's object has ended: it offers no peer and is asked nothing from now.
void DswobSeatHelper::onLocalActorLost(u64)
{
    localRider_ = nullptr;
}

void DswobSeatHelper::sendFact(u32 code, PiWobPresence* presence)
{
    ForwardWobPresenceAtTime(factSender_, {code, user_->doid()}, presence);
}

void DswobSeatHelper::stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config)
{
    user_->stateParameters(DswobRiderOf(presence), state, config);
    // The owner's duration is replaced in state 3: unlimited with a skeleton to ride on, otherwise
    // 0, so that the riding state does not last without one.
    if (state == 3)
        config->duration = config->presenceSkeleton != nullptr ? DswobUnlimitedDuration : 0;
}

void DswobSeatHelper::teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                                     Triple* position, FastOri* orientation)
{
    user_->teleblurTarget(state, step, DswobRiderOf(presence), hasStart, start, position, orientation);
}

// ---- interactions -----------------------------------------------------------------------------

int DswobSeatHelper::numInteractions(PiWobAvatar*)
{
    return 2;
}

bool DswobSeatHelper::interactionShown(int index, PiWobAvatar* avatar)
{
    if (avatar == nullptr || (index != 0 && index != 1))
        return false;
    PiWobRider* rider = RiderOfAvatar(avatar);
    const s64 step = user_->actionStep();
    if (rider == nullptr || step == 0)
        return false;
    PiWobRider* riding = riderAt(step);
    // Getting on needs an empty seat, getting off needs the asking rider in it; the owner must
    // agree in both cases.
    if (index == 0)
        return riding == nullptr && user_->mayGetOn(step, rider);
    return riding == rider && user_->mayGetOff(step, rider);
}

StringId DswobSeatHelper::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = interactionShown(index, avatar);
    // The shown flag is already written by now, so it is valid on every return, this one included.
    if (avatar == nullptr)
        return StringId();
    if (index != 0 && index != 1)
        return UnknownWord();
    return index == 0 ? GetOnWord() : GetOffWord();
}

bool DswobSeatHelper::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    if (avatar == nullptr)
        return false;
    PiWobPresence* presence = avatar->avatarMainPresence();
    if (index == 0) {
        // The machine's permission check refuses an avatar that may not move; the privilege
        // assistant tells the user until when.
        if (!MayMove(avatar))
            DswobTellPrivilegeDenied(privilegeAssistant_, avatar, PrivilegeIdMove, kMovePrivilege);
        // The request goes out even after the notice above. True means that it was made, not that
        // the avatar got on.
        action_.requestStart(0, presence);
        return true;
    }
    if (index == 1) {
        // The stop is asked for one step past the lead: step 1000 with a lead of 4 gives 1005.
        // Without a clock it is step 1.
        const s64 now = clock_ ? clock_->currentStepNumber + clock_->uiLead : 0;
        action_.requestStop(now + 1, presence);
        return true;
    }
    return false;
}

bool DswobSeatHelper::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    // "use" is the same as interaction 0, getting on; no name leads to getting off.
    if (name == GetStringId(u"use"))
        return executeNthInteraction(0, avatar);
    ZLOG(sLog, 3, u"DswobSeatHelper::executeNamedInteraction does not take interaction %ls\n",
         name.chars() ? name.chars() : u"");
    return false;
}

// ---- the seat face ----------------------------------------------------------------------------

void DswobSeatHelper::getOn(PiWobRider* rider, s64 step)
{
    // The owner is asked before getting on; getting off below has no such test, so a request to
    // leave reaches the owner unfiltered.
    if (rider != nullptr && user_->canGetOnNow(rider))
        user_->getOn(step, rider->riderPresence());
}

void DswobSeatHelper::getOff(PiWobRider* rider, s64 step)
{
    if (rider != nullptr)
        user_->getOff(step, rider->riderPresence());
}

// ---- the floating menu ------------------------------------------------------------------------

bool DswobSeatHelper::notifier(PiWobAvatar* avatar, GuiManNotifierRecord* record)
{
    *record = GuiManNotifierRecord{};
    PiWobRider* rider = RiderOfAvatar(avatar);
    if (rider == nullptr)
        return false;
    const s64 step = user_->actionStep();
    PiWobRider* riding = riderAt(step);
    const bool getOn = user_->menuGetOnTest(step, rider);
    // With getOn true any rider hides the entry; with it false anyone but the asking rider does.
    // The record was cleared first, so a false answer leaves it empty.
    if (getOn ? riding != nullptr : riding != rider)
        return false;
    record->kind = 2;
    record->range = MenuRange;
    record->flag = getOn ? 1 : 0;
    record->text = MenuWord(seatKind_, getOn);
    return true;
}

void DswobSeatHelper::clicked(PiWobAvatar* avatar)
{
    PiWobRider* rider = RiderOfAvatar(avatar);
    if (rider == nullptr)
        return;
    const s64 step = user_->actionStep();
    // The test is made again at the click, because the seat may have changed since the entry was
    // offered.
    if (user_->menuGetOnTest(step, rider))
        getOn(rider, 0);
    else if (riderAt(step) == rider)
        getOff(rider, 0);
}

Triple DswobSeatHelper::notifierPosition()
{
    Triple place{0, 0, 0};
    double size = 0.0;
    // A failed answer may have written part of the position, so a fresh origin is returned instead
    // of place.
    if (user_->seatPositionAndSize(user_->actionStep(), &place, &size) != 0)
        return Triple(0, 0, 0);
    return place;
}

bool DswobSeatHelper::menuGetOnTest(s64 step, PiWobRider* rider)
{
    return user_->menuGetOnTest(step, rider);
}

/*
 * Stands between a replicated state machine and the owner of an action. The machine asks it how
 * each state is set up and who may start or end, and most of these questions go on to the owner.
 * On a step the machine runs first; then a separate local state moves hop by hop towards the
 * machine's state at the owner's presentation step, and the owner is told of each hop. Owner calls
 * go through askOwner and tellOwner, which supply a fallback once userGone_ is set. Stepping does
 * nothing until the helper has been set operating.
 */
#include "Dswob/DswobActionHelper.h"

#include "ContentVp/ContentVp1.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"

#include <cstdint>

namespace {

LogFacilityHandle sLog(u"Dswob");

constexpr u8 Idle = 0;
constexpr u8 Approaching = 1;
constexpr u8 Starting = 2;
constexpr u8 Performing = 3;
constexpr u8 Ending = 4;
constexpr u8 NoGoal = 255;

} // namespace

DswobActionHelper::DswobActionHelper(PixDswobActionHelperUser* user, WobClock* clock, PixDswobPresenceLookup* presences)
    : user_(user), presences_(presences), machine_(this, clock)
{
    if (presences)
        machine_.setPresenceLookup(presences);
    machine_.setMissingPresenceLimit(MissingPresenceLimit);
    // The face's methods use this pointer without a check, so it has to be set before subthob() is
    // handed out.
    subthob_.helper = this;
}

DswobActionHelper::~DswobActionHelper()
{
    if (cvp_)
        cvp_->deleteMe();
}

DswobActionHelper* NewDswobActionHelper(PixDswobActionHelperUser* user)
{
    auto* helper = new DswobActionHelper(user, nullptr, nullptr);
    helper->makeOwnParts();
    return helper;
}

void DswobActionHelper::makeOwnParts()
{
    useOwnContentVp();
    // Only a helper from the factory deletes itself on release. One that merely called
    // useOwnContentVp still belongs to its owner.
    freeOnRelease_ = true;
}

void DswobActionHelper::useOwnContentVp()
{
    machine_.useOwnContentVp();
    // A repeated call keeps the provider already made; a second one would leave the first without
    // anyone to delete it.
    if (!cvp_)
        cvp_ = NewContentVp1();
}

// --- The helper face ----------------------------------------------------------------------------

// The machine is the helper's own member: the face passes everything on to it directly.
void DswobActionHelper::SubthobFace::setRunMode(int mode)
{
    DswobActionHelper& h = *helper;
    // Any mode other than operating is stored as Reboot. Operating acts only when coming from
    // Reboot, so setting it twice does not start the helper again, though the mode is still passed
    // on to the provider and the machine.
    if (mode != RunModeOperating) {
        h.setOperating(false);
        h.runMode_ = RunModeReboot;
    } else if (h.runMode_ == RunModeReboot) {
        h.setOperating(true);
        h.runMode_ = RunModeOperating;
    }
    if (h.cvp_)
        h.cvp_->setRunMode(h.runMode_);
    h.machine_.subthob()->setRunMode(h.runMode_);
    if (h.runMode_ == RunModeOperating)
        h.machine_.setMissingPresenceLimit(MissingPresenceLimit);
}

int DswobActionHelper::SubthobFace::runMode()
{
    return helper->cvp_ ? helper->cvp_->runMode() : helper->runMode_;
}

void DswobActionHelper::SubthobFace::releaseSubthob()
{
    // Going to Reboot first stops the machine and clears the local state while the helper is still
    // whole. The face is a member of the helper, so after the delete neither may be touched.
    setRunMode(RunModeReboot);
    if (helper->freeOnRelease_)
        delete helper;
}

void* DswobActionHelper::SubthobFace::queryInterface(const StringId& name, s32 index)
{
    return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
}

void DswobActionHelper::SubthobFace::setEnvironment(PixEnvironment* environment)
{
    if (helper->cvp_)
        helper->cvp_->setEnvironment(environment);
    helper->machine_.subthob()->setEnvironment(environment);
}

void DswobActionHelper::SubthobFace::setDoid(u64 doid)
{
    if (helper->cvp_)
        helper->cvp_->setDoid(doid);
    helper->machine_.subthob()->setDoid(doid);
}

void DswobActionHelper::SubthobFace::setDiraType(u32 type)
{
    helper->machine_.subthob()->setDiraType(type);
    if (helper->cvp_)
        helper->cvp_->subthobMan()->setDiraType(type);
}

bool DswobActionHelper::SubthobFace::readyToGoOperating()
{
    return helper->machine_.subthob()->readyToGoOperating();
}

// The machine steps first, then the local presentation follows.
int DswobActionHelper::SubthobFace::step()
{
    DswobActionHelper& h = *helper;
    if (!h.operating_)
        return 1;
    h.machine_.subthob()->step();
    h.updatePresentation();
    // Set after the update, because the first update must still see false to note the actor that
    // was already there.
    h.firstStepDone_ = true;
    return 1;
}

void DswobActionHelper::clear()
{
    // The approach duration goes as well, so it has to be set again after each stop. The owner is
    // not told of the drop to idle here, and userGone_ stays as it is until setUser.
    approachDuration_ = 0;
    localActor_ = nullptr;
    localActorDoid_ = 0;
    localState_ = Idle;
    actorLeft_ = false;
    firstStepDone_ = false;
    pendingDoid_ = 0;
}

void DswobActionHelper::setOperating(bool operating)
{
    if (!operating) {
        clear();
        operating_ = false;
        machine_.setOperating(false);
        return;
    }
    operating_ = true;
    machine_.setOperating(true);
    // Set once more after the machine has started, and again in setRunMode after the machine's own
    // mode change, so the limit holds whatever those calls do to it.
    machine_.setMissingPresenceLimit(MissingPresenceLimit);
}

void DswobActionHelper::step(s64 newestStep)
{
    if (!operating_)
        return;
    machine_.step(newestStep);
    updatePresentation();
    firstStepDone_ = true;
}

void DswobActionHelper::updatePresentation()
{
    if (userGone_)
        return;
    // This call can itself mark the owner as gone. Without the second check the fallback 0 would
    // be taken for a real presentation step.
    const s64 at = askOwner<s64>(0, [&] { return user_->presentationStep(); });
    if (userGone_)
        return;
    const DswobStateInfo s = machine_.stateAtStep(at);
    u8 target = s.currentState;
    // Showing an action needs the actor's object. If the machine is performing for a doid whose
    // object is not there, the local state goes to idle and stays there until the object turns up.
    PiWobPresence* presence = target == Idle ? nullptr : s.presence;
    u64 presenceDoid = presence ? s.presenceDoid : 0;
    if (!presence)
        target = Idle;
    // This has to agree with the hop out of Idle below, which skips Approaching when the duration
    // is 0. Otherwise the walk would never meet its target and would circle until the hop limit.
    if (target == Approaching && approachDuration_ == 0)
        target = Starting;
    // The doid is noted even if its object is missing. An actor with doid 7 performing at the
    // first step but found later is then still walked to Performing with effects skipped, unless
    // another doid takes over in between.
    if (!firstStepDone_)
        pendingDoid_ = s.presenceDoid;
    else if (pendingDoid_ != 0 && s.presenceDoid != pendingDoid_)
        pendingDoid_ = 0;  // another actor: shown with its effects
    bool skipped = false;
    if (pendingDoid_ != 0 && localState_ == Idle && target != Idle && presenceDoid == pendingDoid_) {
        pendingDoid_ = 0;
        skipped = true;
    }
    if (actorLeft_) {
        actorLeft_ = false;
        // Told before the walk, so the owner sees the lost actor's idle even when the same actor
        // is shown again in this very step.
        tellOwner([&] { user_->onLocalStateChanged(Idle, nullptr, true); });
        if (userGone_)
            return;
    }
    // At most one walk round the cycle and a second start.
    for (int hop = 0; hop < 10 && (localActor_ != presence || localState_ != target); ++hop) {
        switch (localState_) {
        case Idle:
            localState_ = approachDuration_ == 0 ? Starting : Approaching;
            // Within the walk a new actor is taken up only here, so the old one has gone through
            // Ending and Idle first.
            localActor_ = presence;
            localActorDoid_ = presenceDoid;
            break;
        case Approaching:
            localState_ = Starting;
            break;
        case Starting:
            localState_ = Performing;
            break;
        case Performing:
            localState_ = Ending;
            break;
        default:
            localState_ = Idle;
            // Cleared before the owner is told, so the report of Idle carries a null actor.
            localActor_ = nullptr;
            localActorDoid_ = 0;
        }
        char name[64];
        const char* shown = askOwner<char*>(nullptr, [&] { return user_->name(name, sizeof name); });
        ZLOG(sLog, 5, u"***%s %lld ActionHelper local transition to state %d for doid %lld\n", shown ? shown : "",
             static_cast<long long>(at), static_cast<int>(localState_),
             static_cast<long long>(localActorDoid_));
        tellOwner([&] { user_->onLocalStateChanged(localState_, localActor_, skipped); });
    }
}

// The local actor's object has ended: it is not called again. Seen again under its doid, it is
// shown as a late joiner sees it, without effects.
void DswobActionHelper::onPresenceLost(u64 presenceDoid)
{
    if (localActor_ == nullptr || presenceDoid != localActorDoid_)
        return;
    // The raw pointer is dropped at once so that localActor() cannot return an ended object. The
    // owner hears of the loss now and gets the idle report from the next updatePresentation.
    localActor_ = nullptr;
    localActorDoid_ = 0;
    localState_ = Idle;
    actorLeft_ = true;
    pendingDoid_ = presenceDoid;
    tellOwner([&] { user_->onLocalActorLost(presenceDoid); });
}

void DswobActionHelper::forceActionFromPresence(s64 step, PiWobPresence* presence, bool startIdle)
{
    // A null presence becomes doid 0, which forceAction takes as forcing the object idle.
    forceAction(step, presence ? presence->presenceDoid() : 0, startIdle);
}

void DswobActionHelper::forceAction(s64 step, u64 actorDoid, bool startIdle)
{
    if (actorDoid != 0)
        machine_.pushState(step, step, actorDoid, startIdle ? Idle : Performing, Performing);
    else
        machine_.pushState(step, step, 0, Idle, Idle);
}

PiWobPresence* DswobActionHelper::actorAt(s64 step)
{
    const DswobStateInfo s = machine_.stateAtStep(step);
    // Null can also mean that the actor's object is not known while the state is active;
    // actorDoidAt still gives the doid then.
    return s.currentState >= Approaching && s.currentState <= Ending ? s.presence : nullptr;
}

u64 DswobActionHelper::actorDoidAt(s64 step)
{
    const DswobStateInfo s = machine_.stateAtStep(step);
    return s.currentState == Idle ? 0 : s.presenceDoid;
}

u8 DswobActionHelper::stateAt(s64 step, s64* stepsInState)
{
    const DswobStateInfo s = machine_.stateAtStep(step);
    // A start of 0 counts as no start. For a state begun at 120, step 150 gives 30.
    if (stepsInState)
        *stepsInState = s.startStep != 0 ? step - s.startStep : 0;
    return s.currentState;
}

void DswobActionHelper::requestStart(s64 step, PiWobPresence* actor)
{
    // The goal is Performing, not the next state: the machine gets there through the states that
    // stateConfig names, and canTransition and acceptTransition can still refuse.
    machine_.requestTransitionToStep(Performing, actor ? actor->presenceDoid() : 0, step);
}

void DswobActionHelper::requestStop(s64 step, PiWobPresence* actor)
{
    machine_.requestTransitionToStep(Idle, actor ? actor->presenceDoid() : 0, step);
}

PiWobPresence* DswobActionHelper::presenceByDoid(u64 doid)
{
    if (doid == 0)
        return nullptr;
    // A lookup given to the constructor wins over the helper's own provider. With neither, no doid
    // can be resolved.
    if (presences_)
        return presences_->findPresence(doid);
    return cvp_ ? static_cast<PiWobPresence*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1))
                : nullptr;
}

void DswobActionHelper::ownerFaulted()
{
    // The helper's address identifies it here, since asking the owner for its name would call it
    // again.
    ZLOG(sLog, 2, u"DswobActionHelper %08x: the owner faulted; it is not asked again\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
}

// --- The state machine's user -------------------------------------------------------------------

char* DswobActionHelper::name(char* buffer, u32 length)
{
    return askOwner<char*>(nullptr, [&] { return user_->name(buffer, length); });
}

u64 DswobActionHelper::doid()
{
    return askOwner<u64>(0, [&] { return user_->doid(); });
}

void* DswobActionHelper::queryInterface(const StringId& name, s32 index)
{
    return askOwner<void*>(nullptr, [&] { return user_->queryInterface(name, index); });
}

s64 DswobActionHelper::actionStep()
{
    return askOwner<s64>(0, [&] { return user_->actionStep(); });
}

s64 DswobActionHelper::danimHoldStep()
{
    return askOwner<s64>(0, [&] { return user_->danimHoldStep(); });
}

bool DswobActionHelper::canTransition(u8, u8 toState, PiWobPresence* presence, const WChar** message)
{
    // Starting, Ending and Idle pass without a question. For the other two the fallback is false,
    // so an owner that is gone lets nobody in.
    if (toState != Approaching && toState != Performing)
        return true;
    return askOwner(false, [&] { return user_->permission(presence, message); });
}

bool DswobActionHelper::acceptTransition(u8, u8 toState, s64 step, u64 presenceDoid, u8* state)
{
    // A refusal also names a state in *state: Idle for an unknown state or a refused start,
    // Performing for a refused end.
    if (toState > Ending) {
        *state = Idle;
        return false;
    }
    if (toState == Idle || toState == Ending) {
        // Leaving is the previous actor's to allow, not the requester's.
        PiWobPresence* actor = toState == Idle ? actorAt(step - 1) : presenceByDoid(presenceDoid);
        // An owner that is gone holds no actor back.
        if (actor && !askOwner(true, [&] { return user_->mayEnd(step, actor); })) {
            *state = Performing;
            return false;
        }
        return true;
    }
    PiWobPresence* actor = presenceByDoid(presenceDoid);
    // An actor whose object cannot be found is accepted unasked. For a known one the fallback is
    // false, the opposite of the end above: a gone owner lets actors leave but not start.
    if (actor && !askOwner(false, [&] { return user_->mayStart(step, actor); })) {
        *state = Idle;
        return false;
    }
    return true;
}

void DswobActionHelper::onPermissionViolation(s64 step, u8 permissionState, u64 who)
{
    tellOwner([&] { user_->onPermissionViolation(step, permissionState, who); });
}

void DswobActionHelper::onChannelNotice(s64 step, u64 presenceDoid)
{
    tellOwner([&] { user_->channelNotice(step, presenceDoid); });
}

void DswobActionHelper::onDistTransition(u8 fromState, u8 toState, s64 step, u64 presenceDoid)
{
    tellOwner([&] { user_->onTransition(step, fromState, toState, presenceDoid); });
}

int DswobActionHelper::teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                                      Triple* position, FastOri* orientation)
{
    // Gives 0 when the owner was reached and 1 when it was not. The owner's method returns
    // nothing, so the lambda supplies the 0.
    return askOwner(1, [&] {
        user_->teleblurTarget(state, step, presence, hasStart, start, position, orientation);
        return 0;
    });
}

int DswobActionHelper::stateConfig(const DswobStateQuery& query, u8 goalState, DswobStateConfig* config)
{
    constexpr int Error = 1;
    // Returns 0 with the config filled, or 1 for a query it cannot answer. With an approach
    // duration of 30 and the goal Performing, successive queries lead from Idle through
    // Approaching and Starting to Performing; the goal Idle then leads through Ending back to
    // Idle.
    if (!query.presence || (goalState != Idle && goalState != Performing && goalState != NoGoal))
        return Error;
    DswobStateConfig given{};
    // Set before the owner fills the rest, so an owner that leaves the duration alone, or is gone,
    // gets a performance that lasts until stopped.
    given.duration = DswobUnlimitedDuration;
    if (query.currentState <= Ending)
        tellOwner([&] { user_->stateParameters(query.presence, query.currentState, &given); });
    const bool borrows = given.presenceSkeleton != nullptr;
    // A state that lends the actor's channels for the user's duration, or passes at once.
    const auto lend = [&](s64 duration) {
        if (!borrows) {
            config->kind = DswobStateKindInstant;
            return;
        }
        config->kind = query.currentState == Approaching ? DswobStateKindTeleblur : DswobStateKindBorrowing;
        config->priority = given.priority;
        config->presenceSkeleton = given.presenceSkeleton;
        config->duration = duration;
        for (u32 part = 0; part < DinSkeletonParts; ++part)
            config->partDetails[part] = given.partDetails[part];
        config->posOriDetails = given.posOriDetails;
        config->posOriFlag = given.posOriFlag;
        config->thirdDetails = given.thirdDetails;
    };
    switch (query.currentState) {
    case Idle:
        config->kind = DswobStateKindInstant;
        // Idle with the goal Idle has nowhere to go and is an error, while no goal at all is valid
        // and simply stays.
        if (goalState == Idle)
            return Error;
        config->nextState = goalState == NoGoal ? NoGoal : (approachDuration_ != 0 ? Approaching : Starting);
        return 0;
    case Approaching:
        // The approach lasts as long as setApproachDuration said; a duration the owner fills in
        // for this state is not used.
        lend(approachDuration_);
        config->nextState = Starting;
        return goalState == NoGoal ? Error : 0;
    case Starting:
        lend(given.duration);
        // A stop asked for while starting goes straight to Ending, without performing first.
        config->nextState = goalState == Idle ? Ending : Performing;
        return goalState == NoGoal ? Error : 0;
    case Performing:
        if (goalState == Performing)
            return Error;
        if (goalState == Idle) {
            config->kind = DswobStateKindInstant;
            config->nextState = Ending;
            return 0;
        }
        lend(given.duration);
        if (config->kind == DswobStateKindInstant && given.duration >= DswobUnlimitedDuration) {
            // Without a skeleton an unlimited performance still lasts until stopped.
            config->kind = DswobStateKindBorrowing;
            config->duration = DswobUnlimitedDuration;
        }
        // A performance of 90 steps moves on to Ending by itself. An unlimited one names no next
        // state and waits for the goal Idle.
        config->nextState = given.duration >= DswobUnlimitedDuration ? NoGoal : Ending;
        return 0;
    case Ending:
        lend(given.duration);
        // A new start asked for while ending goes directly to Starting, without Idle or another
        // approach.
        config->nextState = goalState == Performing ? Starting : Idle;
        return 0;
    default:
        return Error;
    }
}

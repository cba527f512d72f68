/*
 * Keeps a timeline of which state an object is in at each recent step, for which presence and with
 * which goal, and keeps it in line with the source of truth. A request enters at
 * requestTransitionToStep, is judged in receiveDeve and goes out as a record, which receiveDanim
 * stores and applies through setState. setState cuts the timeline at a step and rebuilds it:
 * resolvePresence finds the presence's object, configure asks the owner for state after state
 * until one is open-ended, and issueRequests borrows the skeleton channels those states need. The
 * machine lends the same channels onward, and notifyMasters shortens those loans when the timeline
 * ends sooner. Everything rests on two presence records of ten states each, and history still
 * inside the clock's window must not be overwritten.
 */
#include "Dswob/DswobStateMachine.h"

#include "ContentVp/ContentVp1.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Dob/DobFunctions.h"
#include "Dswob/DswobStateMachineDasp.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/Triple.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "SysMesgMessage/SysMesgServerSender.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/TimeClock.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Dswob");

// The two overloads let both steps and doids be printed with %lld whatever the widths are called
// on the platform.
long long Ll(s64 v)
{
    return static_cast<long long>(v);
}
long long Ll(u64 v)
{
    return static_cast<long long>(v);
}

// marshalState writes a start only when it lies less than this many steps back; 12 bits can tell
// just 4096 steps apart.
constexpr s64 StartBackLimit = 1800;
// How far back initState puts a start that the record left out; it is more than StartBackLimit, as
// such a start may be that old.
constexpr s64 UnknownStartAge = 2048;
// Outside the 12-bit range 0 to 4095, so it cannot be mistaken for a masked step.
constexpr u32 NoStep = 8191;

// Calls into a presence run in its domain; a faulting presence answers doid 0 and no position.
u64 PresenceDoidOf(PiWobPresence* presence)
{
    u64 doid = 0;
    if (presence)
        FidGuardedCall(presence, [&] { doid = presence->presenceDoid(); });
    return doid;
}

bool PresencePositionOf(PiWobPresence* presence, Triple* at)
{
    // False covers both no presence and a faulting one; the position may be used only on true.
    return presence && FidGuardedCall(presence, [&] { *at = presence->presencePosition(); });
}

// The position a permission check uses: at the owner's action step from the owner's own presence,
// without one at the presence's own step. Answers 0 when known, 1 when unknown, -1 when the
// presence faulted.
int PermissionPositionOf(PiWobPresence* presence, s64 actionStep, Triple* at)
{
    if (!presence)
        return 1;
    int answer = 1;
    const bool finished = FidGuardedCall(presence, [&] {
        double radius = 0.0;
        const u64 step = actionStep != 0 ? static_cast<u64>(actionStep) : presence->presenceCurrentStep();
        answer = presence->presencePositionAt(step, at, &radius) == 0 ? 0 : 1;
    });
    return finished ? answer : -1;
}

// Keeps the machine's domain pushed around a call from outside, when it was made in a domain of
// its own; a machine of the system's runs in its caller's domain.
class InsideMachine
{
public:
    // A null token means nothing was pushed, and the destructor then pops nothing. Tying the pop
    // to the scope keeps the pair matched on each early return.
    InsideMachine(const void* machine, unsigned fid) : token_(fid != FidIdSystem ? FidPushEntryInner(machine) : nullptr) {}
    ~InsideMachine()
    {
        if (token_)
            FidPopEntry(token_);
    }
    InsideMachine(const InsideMachine&) = delete;
    InsideMachine& operator=(const InsideMachine&) = delete;

private:
    void* token_;
};

} // namespace

DswobStateMachine::DswobStateMachine(PixDswobStateMachineUser* user, WobClock* clock) : clock_(clock), user_(user)
{
    // The domain ids are taken from the addresses; userFaulted later compares them to tell what
    // ended together with the owner.
    ownFid_ = FidManagerFidIdFromAddress(this);
    userFid_ = FidManagerFidIdFromAddress(user);
    for (u32 i = 0; i < DswobChannelCount; ++i)
        channels_[i].bind(this, i);
    pointDetails_.machine = this;
    subthob_.machine = this;
    presenceWatch_.machine = this;
    {
        // The inner block keeps the machine's domain pushed for the allocation only.
        const InsideMachine inside(this, ownFid_);
        cold_.reset(new DynCold[2 * 10]);
    }
    for (u32 r = 0; r < 2; ++r) {
        records_[r].ring = rings_[r];
        for (u32 i = 0; i < 10; ++i) {
            // Each state gets a fixed set of channel blocks for the machine's life: state 3 of
            // record 1 uses cold_[13]. Clearing a state must therefore keep its blocks pointer.
            DynCold& cold = cold_[r * 10 + i];
            records_[r].ring[i].blocks = cold.blocks;
        }
    }
    shareClock();
}

void DswobStateMachine::shareClock()
{
    // The three logs hold the clock by pointer, so this must run after each change of clock_, or
    // they would go on with the old one.
    transitions_.setClock(clock_);
    violations_.setClock(clock_);
    pushed_.helper().setClock(clock_);
}

void DswobStateMachine::setUser(PixDswobStateMachineUser* user)
{
    user_ = user;
    // A new owner starts with a clean slate: it is asked again even if the last one faulted, and
    // the cached doid is dropped because it belonged to the last one.
    userGone_ = false;
    userDoid_ = 0;
    userFid_ = FidManagerFidIdFromAddress(user);
}

void DswobStateMachine::setPresenceLookup(PixDswobPresenceLookup* lookup)
{
    lookup_ = lookup;
    // Setting a lookup ends the ban that a faulted one left behind, so lookUp asks again.
    lookupGone_ = false;
    lookupFid_ = FidManagerFidIdFromAddress(lookup);
}

void DswobStateMachine::userFaulted()
{
    userGone_ = true;
    // A lookup living in the owner's domain has ended with it.
    if (lookup_ && lookupFid_ == userFid_ && userFid_ != FidIdSystem) {
        lookup_ = nullptr;
        lookupGone_ = true;
    }
    // The cached field is logged rather than userDoid(), which would ask the owner again.
    ZLOG(sLog, 2, u"doid %lld sm %08x: the owner faulted; it is not asked again\n", Ll(userDoid_),
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
}

u64 DswobStateMachine::userDoid()
{
    // Only a doid other than 0 is kept; after a 0 the owner is asked again on the next call.
    if (userDoid_ == 0)
        userDoid_ = askUser<u64>(0, [&] { return user_->doid(); });
    return userDoid_;
}

DswobStateMachine::~DswobStateMachine()
{
    for (PresRec& rec : records_) {
        // Borrowed channels go back and the watches stop before the content view provider is
        // deleted below, since the watched map may be the provider's.
        releaseRecord(rec);
        if (rec.watch)
            rec.watch->cancelRequest();
        rec.watch = nullptr;
    }
    if (cvp_)
        cvp_->deleteMe();
}

DswobStateMachine* NewDswobStateMachine(PixDswobStateMachineUser* user)
{
    auto* machine = new DswobStateMachine(user, nullptr);
    machine->useOwnContentVp();
    machine->freeOnRelease_ = true;
    return machine;
}

void DswobStateMachine::useOwnContentVp()
{
    if (cvp_)
        return;
    // Most methods read clock_ without a test, so it must never be left null here.
    if (!clock_)
        clock_ = &noClock_;
    shareClock();
    cvp_ = NewContentVp1();
}

PiWobPresence* DswobStateMachine::lookUp(u64 doid)
{
    // Order of sources: the given lookup alone if there is one, else the content view provider.
    // Doid 0 finds nothing.
    if (doid == 0)
        return nullptr;
    if (lookup_) {
        PiWobPresence* presence = nullptr;
        if (!FidGuardedCall(lookup_, [&] { presence = lookup_->findPresence(doid); })) {
            ZLOG(sLog, 2, u"doid %lld sm %08x: the presence lookup faulted; no presences from now on\n",
                 Ll(userDoid_), static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
            lookup_ = nullptr;
            lookupGone_ = true;
        }
        return presence;
    }
    // After a lookup has faulted the provider is not used in its place, so no presence is found
    // until a new lookup is set.
    if (lookupGone_)
        return nullptr;
    return cvp_ ? static_cast<PiWobPresence*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1))
                : nullptr;
}

// Through the given sender, else through the object's record senders.
void DswobStateMachine::send(bool danim, u64 who, const u8* bytes, u32 length)
{
    // A given sender takes everything and is not told the presence; the provider's senders are
    // used only without one.
    if (sender_) {
        if (danim)
            sender_->sendDanim(bytes, length);
        else
            sender_->sendDeve(bytes, length);
        return;
    }
    if (!cvp_)
        return;
    // Exactly one of the two is asked for, so the other stays null and the test below also picks
    // the right call.
    PiDobDanimSink* danims = danim ? cvp_->danimSender() : nullptr;
    PiDobDeveSink* deves = danim ? nullptr : cvp_->deveSender();
    if (!danims && !deves)
        return;
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
    // A sender that takes the buffer owns it from then on; a refused buffer is still ours and is
    // freed below.
    const bool taken = danims ? danims->takeDanim(buffer, 0, length) : deves->takeDeve(who, buffer, 0, length);
    if (!taken)
        buffer->deleteMe(TBUF_HERE);
}

bool DswobStateMachine::receiveDeveRecord(u64 sender, const u8* bytes, u32 length)
{
    const InsideMachine inside(this, ownFid_);
    DswobStateMachineDeve deve{};
    unsigned used = 0;
    // False means only that the bytes could not be read. True does not tell that the request was
    // granted, as receiveDeve may still reject it.
    if (DswobStateMachineDeveDemarshal(bytes, length, &deve, &used) != Ok)
        return false;
    receiveDeve(sender, deve);
    return true;
}

bool DswobStateMachine::receiveDanimRecord(const u8* bytes, u32 length)
{
    const InsideMachine inside(this, ownFid_);
    DswobStateMachineDanim danim{};
    unsigned used = 0;
    if (DswobStateMachineDanimDemarshal(bytes, length, &danim, &used) != Ok)
        return false;
    receiveDanim(danim);
    return true;
}

// --- The helper face ----------------------------------------------------------------------------

// The helper face and the receiving operations run inside the machine's own domain.

void DswobStateMachine::SubthobFace::setRunMode(int mode)
{
    const InsideMachine inside(machine, machine->ownFid_);
    DswobStateMachine& m = *machine;
    // Any mode but operating is treated as Reboot. The services came from the environment and are
    // dropped with it, so setEnvironment has to run again before the next start.
    if (mode != RunModeOperating) {
        m.setOperating(false);
        m.runMode_ = RunModeReboot;
        m.permMan_ = nullptr;
        m.zoneMan_ = nullptr;
        m.avInfoMan_ = nullptr;
        m.sysMesgSender_ = nullptr;
        m.soundSender_ = nullptr;
        m.factSender_ = nullptr;
    } else if (m.runMode_ == RunModeReboot) {
        // Reached only when leaving Reboot, so giving the operating mode twice does not start the
        // machine twice.
        m.setOperating(true);
        m.runMode_ = RunModeOperating;
    }
    if (m.cvp_)
        m.cvp_->setRunMode(m.runMode_);
}

int DswobStateMachine::SubthobFace::runMode()
{
    const InsideMachine inside(machine, machine->ownFid_);
    return machine->cvp_ ? machine->cvp_->runMode() : machine->runMode_;
}

void DswobStateMachine::SubthobFace::releaseSubthob()
{
    // No domain guard is held here: setRunMode makes its own, and one kept in this scope would
    // still be open when the machine is deleted.
    setRunMode(RunModeReboot);
    if (machine->freeOnRelease_)
        delete machine;
}

void* DswobStateMachine::SubthobFace::queryInterface(const StringId& name, s32 index)
{
    const InsideMachine inside(machine, machine->ownFid_);
    return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
}

void DswobStateMachine::SubthobFace::setEnvironment(PixEnvironment* environment)
{
    const InsideMachine inside(machine, machine->ownFid_);
    DswobStateMachine& m = *machine;
    // Without a provider of its own the machine takes nothing from the environment; clock and
    // lookup then come from whoever made it.
    if (!m.cvp_)
        return;
    m.cvp_->setEnvironment(environment);
    // The clock is replaced only when the provider has one, so clock_ stays usable when the
    // environment goes away.
    if (WobClock* clock = m.cvp_->wobClock()) {
        m.clock_ = clock;
        m.shareClock();
    }
    if (!environment)
        return;
    m.permMan_ = static_cast<PixPermMan*>(environment->variable(PermManEnvName));
    m.zoneMan_ = GetZoneMan(environment);
    m.avInfoMan_ = static_cast<PixZsAvInfoManager*>(environment->variable(ZsAvInfoManEnvName));
    m.sysMesgSender_ = GetSysMesgSender(environment);
    m.soundSender_ = static_cast<PixSysMesgSoundSender*>(environment->variable(SysMesgSoundSenderEnvName));
    m.factSender_ = GetDataWarehouseFactSender(environment);
}

void DswobStateMachine::SubthobFace::setDoid(u64 doid)
{
    const InsideMachine inside(machine, machine->ownFid_);
    if (machine->cvp_)
        machine->cvp_->setDoid(doid);
}

void DswobStateMachine::SubthobFace::setDiraType(u32 type)
{
    const InsideMachine inside(machine, machine->ownFid_);
    machine->setDiraType(type);
    if (machine->cvp_)
        machine->cvp_->subthobMan()->setDiraType(type);
}

bool DswobStateMachine::SubthobFace::readyToGoOperating()
{
    const InsideMachine inside(machine, machine->ownFid_);
    return machine->cvp_ ? machine->cvp_->subthobMan()->readyToGoOperating() : true;
}

int DswobStateMachine::SubthobFace::step()
{
    const InsideMachine inside(machine, machine->ownFid_);
    DswobStateMachine& m = *machine;
    if (m.cvp_)
        m.cvp_->subthobMan()->step();
    // The machine works on the first step not yet logged: with 500 logged it steps 501.
    m.step(m.newestLogged() + 1);
    return 1;
}


void DswobStateMachine::setStateMan(PixRovivStateMan* stateMan)
{
    stateMan_ = stateMan;
    // The index 0xffff stands for not registered; activeAt tests for it before using the log.
    stateManIndex_ = stateMan ? stateMan->registerUser(this, 0) : 0xffff;
    transitions_.setSink(stateMan);
    violations_.setSink(stateMan);
    pushed_.helper().setSink(stateMan);
}

void DswobStateMachine::setStateFlags(u8 state, u32 flags)
{
    // The first call wins, and one state at most carries flags; only setOperating(false) makes
    // room for another.
    if (flagState_ != 255)
        return;
    flagState_ = state;
    flags_ = flags;
}

void DswobStateMachine::setOperating(bool operating)
{
    operating_ = operating;
    quiet_ = false;
    if (operating)
        return;
    // Stopping puts the set-up back to its defaults, among them the miss limit, the state flags
    // and the lost-slave state. They have to be given again before the next run.
    missingLimit_ = NeverMissing;
    missingCount_ = NeverMissing;
    missingDoid_ = 0;
    flagState_ = 255;
    flags_ = 0;
    lostState_ = 0;
    batching_ = false;
    earliestLost_ = 0;
}

s64 DswobStateMachine::windowStart() const
{
    // Steps at or before this are history: receiveDanim ignores records for them, and a presence
    // record ended by then may be reused.
    return clock_->currentStepNumber + clock_->stateWindowLow;
}

s64 DswobStateMachine::widen(u32 step12) const
{
    // Step numbers travel as their low 12 bits, 10000 as 1808 for example, and are made whole
    // again with the current step as the reference.
    return static_cast<s64>(DobExpandStepNumber(step12 & 0xFFF, static_cast<u64>(clock_->currentStepNumber)));
}

// --- Finding the state of a step ---------------------------------------------------------------

const DswobStateMachine::PresRec* DswobStateMachine::presenceAt(s64 step) const
{
    // The current record is asked first and so wins where both cover a step. Start 0 marks an
    // unused record, end 0 an open one; start 100 and end 120 cover 100 to 119.
    for (int i : {current_, 1 - current_}) {
        const PresRec& r = records_[i];
        if (r.start != 0 && r.start <= step && (r.end == 0 || step < r.end))
            return &r;
    }
    return nullptr;
}

const DswobStateMachine::DynState* DswobStateMachine::dynAt(const PresRec* rec, s64 step) const
{
    // A latest of 10 means that the record has no state at all.
    if (!rec || rec->latest >= 10)
        return nullptr;
    u32 i = rec->latest;
    for (int n = 0; n < 10; ++n) {
        // A free entry ends the walk; the mask tells without reading it.
        if (!rec->inUseAt(i))
            return nullptr;
        const DynState& d = rec->ring[i];
        // Step 0 asks for the newest state. A state of no length is passed over: effective 100
        // with end 100 fails end > 100, so the one before it answers.
        if (step == 0 || (d.effective <= step && (d.end == 0 || d.end > step)))
            return &d;
        i = i == 0 ? 9 : i - 1;
    }
    return nullptr;
}

// A record covering the step without a dynamic state there answers idle, like no record.
DswobStateInfo DswobStateMachine::timelineStateAt(s64 step) const
{
    // Step 0 reads the current record even if it has ended; any other step must be covered by a
    // record.
    const PresRec* rec = step == 0 ? &records_[current_] : presenceAt(step);
    const DynState* d = dynAt(rec, step);
    const DswobStateInfo info = d ? DswobStateInfo{d->current, d->start(), rec->presence, rec->doid}
                                  : DswobStateInfo{0, 0, nullptr, 0};
    if (step != 0)
        keepSteady(step, rec, d, info);
    return info;
}

// Remembers the steps around step over which the timeline answers the same as at step: every
// record and dynamic state that could answer instead bounds them.
void DswobStateMachine::keepSteady(s64 step, const PresRec* rec, const DynState* d, const DswobStateInfo& info) const
{
    constexpr s64 Open = std::numeric_limits<s64>::max();
    s64 low = 1;
    s64 high = Open;
    // Narrows the range from one side only, as the interval lies either wholly after step or
    // wholly before it.
    const auto bound = [&](s64 from, s64 to) {
        // Something holds over [from, to) (to 0: open) that does not hold at step.
        if (from > step)
            high = std::min(high, from);
        else if (to != 0 && to <= step)
            low = std::max(low, to);
    };
    for (const PresRec& r : records_) {
        if (&r == rec || r.start == 0)
            continue;
        if (r.start <= step && (r.end == 0 || step < r.end))
            return;  // two records cover the step: not worth remembering
        bound(r.start, r.end);
    }
    if (rec) {
        low = std::max(low, rec->start);
        if (rec->end != 0)
            high = std::min(high, rec->end);
        if (rec->latest < 10) {
            u32 i = rec->latest;
            for (int n = 0; n < 10; ++n) {
                if (!rec->inUseAt(i))
                    break;
                const DynState& e = rec->ring[i];
                // States newer than d have narrowed the top on the way here. With A over 100 to
                // 120 and B from 120, step 110 meets B first, then A, and the range is 100 up to
                // but not including 120. Older states end before d begins and need no look.
                if (&e == d) {
                    low = std::max(low, e.effective);
                    if (e.end != 0)
                        high = std::min(high, e.end);
                    break;
                }
                bound(e.effective, e.end);
                i = i == 0 ? 9 : i - 1;
            }
        }
    }
    // A range that does not hold the step itself is not kept.
    if (low > step || high <= step)
        return;
    steady_.low = low;
    steady_.high = high;
    steady_.info = info;
}

u8 DswobStateMachine::goalAtStep(s64 step) const
{
    const PresRec* rec = step == 0 ? &records_[current_] : presenceAt(step);
    const DynState* d = dynAt(rec, step);
    // 255 means no goal, and is also the answer when there is no state at the step.
    return d ? d->goal : 255;
}

bool DswobStateMachine::idleAt(s64 step) const
{
    const DynState* d = dynAt(presenceAt(step), step);
    // State 0 with a goal is not idle: the object is already on its way somewhere.
    return !d || (d->current == 0 && d->goal == 255);
}

// --- Changing the timeline ----------------------------------------------------------------------

void DswobStateMachine::setState(bool replace, bool authoritative, s64 step, s64 start, u64 doid, u8 currentState,
                                 u8 goalState)
{
    ZLOG(sLog, 5, u"StateMachine %08x: doid %lld pres %lld start %lld cur=%d goal=%d (effective %lld)%s%s\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(doid), Ll(start),
         static_cast<int>(currentState), static_cast<int>(goalState), Ll(step),
         authoritative ? " [authoritative]" : "", replace ? " [replace]" : "");
    if (replace && stateMan_)
        stateMan_->setUserState(stateManIndex_, step, nullptr, 0);
    // A change at a step voids whatever was laid out for later, so records that start after it are
    // dropped; there are only two, hence the limit.
    for (int n = 0; n < 2 && current().start != 0 && step < current().start; ++n)
        dropCurrent();

    // A goal equal to the state is stored as 255, so that "arrived" has one form for the
    // comparison below and for configure.
    const u8 goal = goalState == currentState ? 255 : goalState;
    PresRec* rec = presenceAt(step);
    DynState* d = dynAt(rec, step);
    if (rec && d && rec->doid == doid && d->effective == step && d->start() == start && d->current == currentState &&
        d->goal == goal) {
        // The same state is confirmed instead of rebuilt, which keeps the channel requests it
        // already holds.
        confirm(authoritative, step);
        return;
    }
    const bool idleRequest = currentState == 0 && (goalState == 255 || goalState == 0);
    if (idleRequest) {
        if (idleAt(step)) {
            confirm(authoritative, step);
            return;
        }
        endPresence(step);
        // rec cannot be null here: idleAt answered false, so a record holds a state at this step.
        rec->changed = true;
    } else if (!rec) {
        restartIfPreviousInWindow();
        startPresence(step, start, doid, currentState, goalState, authoritative);
        current().changed = true;
    } else if (rec->doid == doid) {
        // The same presence goes on, so its record and the object found for it are kept; only the
        // states from this step are replaced.
        truncateAfter(*rec, step);
        if (dynAt(rec, step))
            closeDynamicState(step);
        addDyn(*rec, step, start, currentState, goalState, authoritative);
        rec->changed = true;
    } else {
        // The presence changes hands at this step. The slot check comes first, while the older
        // record can still be judged.
        restartIfPreviousInWindow();
        truncateAfter(*rec, step);
        startPresence(step, start, doid, currentState, goalState, authoritative);
        current().changed = true;
    }
    // Step 0 puts no lower bound on the ends that apply works out.
    resolvePresence(0);
}

void DswobStateMachine::confirm(bool authoritative, s64 step)
{
    for (int n = 0; n < 2 && current().start != 0 && step < current().start; ++n)
        dropCurrent();
    PresRec* rec = presenceAt(step);
    if (!rec)
        return;
    // Confirming also removes what was predicted after the step; marking the record changed below
    // makes configure lay it out again.
    truncateAfter(*rec, step);
    if (DynState* d = dynAt(rec, step))
        d->authoritative = authoritative;
    rec->changed = true;
    resolvePresence(0);
}

// A new presence needs the older record's slot: it must have left the window.
void DswobStateMachine::restartIfPreviousInWindow()
{
    const PresRec& old = previous();
    // With a window starting at 900, an older record ended at 900 may be given up, one ended at
    // 905 or still open may not. Its history cannot be dropped, so the last resort is a restart.
    if (!current().active || !old.active || (old.end != 0 && old.end <= windowStart()))
        return;
    ZLOG(sLog, 4, u"This is a FidRestart due to more than two presence states in a window\n");
    ZLOG(sLog, 4, u"Old end %lld, New end %lld\n", Ll(old.end), Ll(current().end));
    FidRestart();
}

void DswobStateMachine::startPresence(s64 step, s64 start, u64 doid, u8 currentState, u8 goalState,
                                      bool authoritative)
{
    timelineChanged();
    ZLOG(sLog, 5, u"StateMachine %08x doid %lld: new presState for %lld at step %lld start %lld (cur=%d goal=%d)\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(doid), Ll(step), Ll(start),
         static_cast<int>(currentState), static_cast<int>(goalState));
    // The older slot is emptied and becomes the current one, and the former current record becomes
    // the previous. If no record is active the current slot is used as it is.
    if (current().active) {
        releaseRecord(previous());
        resetRecord(previous());
        current_ = 1 - current_;
        PresRec& old = previous();
        // An open or longer record is cut where the new one begins, so the two never cover the
        // same step; one that ended earlier keeps its end.
        if (old.end == 0 || old.end > step)
            old.end = step;
    }
    PresRec& rec = current();
    resetRecord(rec);
    rec.start = step;
    rec.doid = doid;
    rec.active = true;
    addDyn(rec, step, start, currentState, goalState, authoritative);
}

void DswobStateMachine::endPresence(s64 step)
{
    timelineChanged();
    PresRec* rec = presenceAt(step);
    if (!rec)
        return;
    truncateAfter(*rec, step);
    if (dynAt(rec, step))
        closeDynamicState(step);
    // Must come after truncateAfter, which opens the record again by setting its end to 0.
    rec->end = step;
    ZLOG(sLog, 5, u"StateMachine %08x doid %lld: ending presence state pres %lld at step %lld\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(rec->doid), Ll(step));
}

void DswobStateMachine::dropCurrent()
{
    timelineChanged();
    // The channels have to go back before the reset, which clears the states without returning
    // requests. The other record takes over as current, even if it is unused.
    releaseRecord(current());
    resetRecord(current());
    current_ = 1 - current_;
}

void DswobStateMachine::truncateAfter(PresRec& rec, s64 step)
{
    timelineChanged();
    if (rec.latest >= 10)
        return;
    u32 i = rec.latest;
    bool found = false;
    for (int n = 0; n < 10; ++n) {
        if (!rec.inUseAt(i))
            break;
        DynState& d = rec.ring[i];
        // The walk goes from the newest state back to the first one in effect by the step. Those
        // passed on the way hand back their channels and free their entries.
        if (d.effective <= step) {
            found = true;
            break;
        }
        releaseDyn(d);
        d.clear();
        rec.inUse &= static_cast<u16>(~(1u << i));
        i = i == 0 ? 9 : i - 1;
    }
    // Nothing in the record was in effect by the step. The entry number becomes 0, not 10, so the
    // next addDyn writes entry 1.
    if (!found) {
        i = 0;
        ZLOG(sLog, 5, u"Doid %lld setting invalid latest to %d\n", Ll(userDoid()), 0);
    }
    rec.latest = i;
    // The record and its newest state are left open-ended; a caller that wants an end has to set
    // it afterwards.
    rec.end = 0;
    rec.ring[i].end = 0;
}

bool DswobStateMachine::recyclable(const DynState& d, bool window) const
{
    // An entry may be given up in two cases: it lasts no step and is not authoritative, or, if the
    // window counts, it ended before the window. With the window from 900, an end of 899 qualifies
    // and 900 does not.
    return d.end != 0 && ((d.end <= d.effective && !d.authoritative) || (window && d.end < windowStart()));
}

void DswobStateMachine::addDyn(PresRec& rec, s64 step, s64 start, u8 currentState, u8 goalState, bool authoritative)
{
    timelineChanged();
    // Entries are used in a circle: 10 (none) and 9 both lead to 0.
    rec.latest = rec.latest >= 10 ? 0 : (rec.latest + 1) % 10;
    DynState& d = rec.ring[rec.latest];
    // The slot still holds a state that may be asked for. Overwriting it would change history
    // inside the window, so the program restarts instead.
    if (d.effective != 0 && !recyclable(d, true)) {
        ZLOG(sLog, 4, u"This is the more than 10 dynamic states in a window FidRestart\n");
        FidRestart();
    }
    // Release before clear: clearing first would lose the channel requests that must be handed
    // back.
    releaseDyn(d);
    d.clear();
    d.authoritative = authoritative;
    d.current = currentState;
    d.goal = goalState == currentState ? 255 : goalState;
    d.effective = step;
    // The start is kept as the distance back from the effective step, so effective 130 and start
    // 100 store 30. It must not lie after the effective step, and the distance must fit in 16
    // bits.
    d.startDelta = static_cast<u16>(step - start);
    // The bit mirrors whether effective is set; the walks trust the mask and do not read entries
    // without it.
    if (step != 0)
        rec.inUse |= static_cast<u16>(1u << rec.latest);
    else
        rec.inUse &= static_cast<u16>(~(1u << rec.latest));
}

void DswobStateMachine::dropUselessLatest(PresRec& rec)
{
    timelineChanged();
    // Only an unauthoritative state of no length goes here, whatever the window. Stepping latest
    // back lets addDyn write the next state into the same entry, so a run of instant states does
    // not fill the ring.
    if (rec.latest >= 10 || !recyclable(rec.ring[rec.latest], false))
        return;
    const u32 back = rec.latest == 0 ? 9 : rec.latest - 1;
    // With no older state in use the record has none left, and 10 says so.
    if (!rec.inUseAt(back)) {
        rec.latest = 10;
        ZLOG(sLog, 5, u"Doid %lld setting useless latest to NULL\n", Ll(userDoid()));
    } else {
        rec.latest = back;
    }
}

// --- The presence and its configuration ---------------------------------------------------------

void DswobStateMachine::resolvePresence(s64 step)
{
    if (!operating_)
        return;
    PresRec& rec = current();
    // An unused or ended record needs no object, so its change is simply marked as seen.
    if (rec.start == 0 || rec.end != 0) {
        rec.changed = false;
        return;
    }
    // A doid without an object is looked up again on each pass until it is found.
    if (rec.doid != 0 && !rec.presence) {
        timelineChanged();
        rec.presence = lookUp(rec.doid);
        ++presenceEpoch_;
        if (rec.presence)
            watchPresence(rec);
        if (!rec.presence) {
            // Only the source of truth gives up on a presence, and only with a limit set; other
            // copies keep looking and wait for its decision.
            if (diraType_ == DiraSourceOfTruth && missingLimit_ != NeverMissing) {
                if (rec.doid != missingDoid_) {
                    missingCount_ = 0;
                    missingDoid_ = rec.doid;
                }
                // The misses must be in a row and for one doid: a limit of 3 allows three and the
                // fourth drops the record.
                if (++missingCount_ > missingLimit_) {
                    ZLOG(sLog, 5, u"StateMachine %08x doid %lld: killing Doid %lld cause I can't find it\n",
                         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(rec.doid));
                    dropCurrent();
                    missingCount_ = 0;
                    missingDoid_ = 0;
                }
            }
            return;
        }
    }
    // Finding the object starts the count afresh, so scattered misses do not add up.
    missingCount_ = 0;
    missingDoid_ = 0;
    configure(step);
    if (current().pending)
        issueRequests(current());
}

void DswobStateMachine::configure(s64 step)
{
    if (settled_)
        return;
    PresRec& rec = current();
    if (rec.latest >= 10) {
        settled_ = true;
        return;
    }
    DynState* d = &rec.ring[rec.latest];
    // An unchanged state without a goal has nothing to work out. One still heading for a goal is
    // put to the owner again each time, as its answer may have changed.
    if (d->goal == 255 && !rec.changed) {
        settled_ = true;
        return;
    }
    rec.changed = false;
    rec.pending = true;
    // Lays out the whole path at once. State 1 from step 100 with goal 3, a duration of 20 and
    // next state 3 ends at 120; state 3 is added from 120, its goal becomes 255, and an open end
    // stops the loop.
    for (int chain = 0; chain < 10; ++chain) {
        DswobStateConfig config{};
        config.nextState = 255;
        const DswobStateQuery query{d->current, d->start(), rec.presence, rec.doid};
        if (askUser(1, [&] { return user_->stateConfig(query, d->goal, &config); }) != 0) {
            ZLOG(sLog, 5, u"StateMachine %08x: User returned error from stateConfig doid %lld pres %lld cur=%d\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(rec.doid),
                 static_cast<int>(d->current));
            // The owner has no answer for this state, so the presence ends where the state would
            // have begun.
            endPresence(d->effective);
            return;
        }
        apply(step, *d, config);
        // A state the source of truth reported must be visible at its step, so one of no length is
        // stretched: effective 200 and end 200 become an end of 201.
        if (d->authoritative && d->end != 0 && d->end <= d->effective) {
            timelineChanged();
            d->end = d->effective + 1;
            ZLOG(sLog, 5, u"StateMachine %08x doid %lld: extending authoritative state %d to end at %lld\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), static_cast<int>(d->current),
                 Ll(d->end));
        }
        // An open end goes with no next state and a real end with one. If the two disagree the
        // path cannot be followed, and the presence ends here.
        if ((d->end == 0) != (config.nextState == 255)) {
            endPresence(d->effective);
            return;
        }
        // The next state takes effect no earlier than this one but counts its time from the true
        // end: effective 100 and end 95 give a next state effective at 100 with start 95. All
        // three values are copied now, because addDyn may write over this entry.
        const s64 effective = std::max(d->effective, d->end);
        const s64 start = d->end;
        const u8 goal = d->goal;
        dropUselessLatest(rec);
        if (config.nextState == 255)
            return;
        addDyn(rec, effective, start, config.nextState, goal, false);
        d = &rec.ring[rec.latest];
        // State 0 is idle, which the timeline shows as the absence of a presence, so the record is
        // closed at the same step.
        if (config.nextState == 0) {
            endPresence(effective);
            return;
        }
    }
}

void DswobStateMachine::apply(s64 step, DynState& d, const DswobStateConfig& config)
{
    timelineChanged();
    // No end may fall before step: start 100 with duration 20 asked for at step 150 ends at 150,
    // not 120. Step 0 leaves the end as reckoned.
    const auto later = [step](s64 v) { return std::max(v, step); };
    if (config.kind == DswobStateKindInstant) {
        // The end equals the start, so the state lasts no step and only leads on to the next.
        d.end = later(d.start());
        return;
    }
    if (config.kind == DswobStateKindTeleblur || config.kind == DswobStateKindBorrowing) {
        d.priority = config.priority;
        // An unlimited duration is stored as end 0, the mark of an open state.
        d.end = config.duration >= DswobUnlimitedDuration ? 0 : later(d.start() + config.duration);
    }
    // Without a priority or a skeleton the state still runs its time but borrows no channels.
    if (config.priority == 0 || !config.presenceSkeleton)
        return;
    d.skeleton = config.presenceSkeleton;
    d.blocksUsed = true;
    anyBlocksUsed_ = true;
    // A null source leaves the block inactive, and issueRequests then asks for nothing there.
    const auto lend = [&d](u32 block, PixDinDetails* source) {
        d.blocks[block].active = source != nullptr;
        d.blocks[block].details.source = source;
    };
    if (config.kind == DswobStateKindTeleblur) {
        // During a blur these channels all take their point from the machine itself, which answers
        // in pointAt; blocks 1 and 5 are not lent.
        for (u32 block : {0u, 2u, 3u, 4u})
            lend(block, &pointDetails_);
        d.hasBlur = true;
        *blurOf(d) = DswobTeleblurHelper{};
        blurOf(d)->setStartStep(d.start());
        // The end of a state is the first step after it, so a blur in a state that ends at 120
        // finishes on step 119.
        blurOf(d)->setEndStep(d.end - 1);
    } else if (config.kind == DswobStateKindBorrowing) {
        lend(0, config.posOriDetails);
        d.blocks[0].flag = config.posOriFlag;
        for (u32 part = 0; part < DinSkeletonParts; ++part)
            lend(1 + part, config.partDetails[part]);
        lend(5, config.thirdDetails);
    }
}

// --- Records ------------------------------------------------------------------------------------

void DswobStateMachine::receiveDanim(const DswobStateMachineDanim& danim)
{
    const InsideMachine inside(this, ownFid_);
    // The code carries the code base, so only its low byte tells the kind: 32 a transition, 33 a
    // permission violation.
    const u32 arm = danim.code & 0xFF;
    if (arm == 33) {
        const s64 step = widen(danim.violation.step);
        if (step > windowStart()) {
            // The violation is only kept here; stepStateChanging tells the owner when that step is
            // worked on.
            storeTransition(violations_, step, static_cast<u8>(danim.violation.permissionState), danim.violation.who);
            violationsKept_ = true;
            newestKept_ = std::max(newestKept_, step);
        }
        return;
    }
    if (arm != 32)
        return;
    const s64 step = widen(danim.transition.step);
    if (step <= windowStart())
        return;
    const s64 hold = askUser<s64>(0, [&] { return user_->danimHoldStep(); });
    // While the clock has not reached the owner's hold step, transitions at or before that step
    // are dropped. With a hold of 300 and the clock at 290, one for 295 is ignored and one for 301
    // is taken.
    if (step <= hold && clock_->currentStepNumber < hold)
        return;
    ZLOG(sLog, 5, u"doid %lld sm %08x: Begin process danim for receiveDanim at %lld\n", Ll(userDoid()),
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(step));
    const u8 state = static_cast<u8>(danim.transition.toState);
    storeTransition(transitions_, step, state, danim.transition.who);
    // A withdrawal replays the stored records, this one among them, so the transition is applied
    // here only when there was none.
    if (!withdrawPrediction(step, state, danim.transition.who))
        processDanim(step);
}

void DswobStateMachine::storeTransition(RovivDanimLog& log, s64 step, u8 state, u64 who, TransitionKind kind)
{
    Transition t;
    // The log is given all bytes of the struct, padding too, so they are cleared for equal entries
    // to be equal byte for byte.
    std::memset(&t, 0, sizeof t);
    t.state = state;
    t.kind = kind;
    t.who = who;
    log.addDanim(step, kind, &t, sizeof t);
}

// The source of truth decided this presence's transition to the state at the step: a prediction
// of it for another step is taken back, and the timeline is built again from the earlier of the
// two steps, so that this copy's history becomes the source of truth's. Answers whether it did.
bool DswobStateMachine::withdrawPrediction(s64 decided, u8 state, u64 who)
{
    // The source of truth stores no predictions, so there is nothing to take back.
    if (diraType_ == DiraSourceOfTruth)
        return false;
    s64 from = 0;
    for (s64 at = transitions_.earliestStepAfter(windowStart()); at != 0; at = transitions_.earliestStepAfter(at)) {
        const Transition* t = transitionAt(transitions_, at);
        // Only a prediction of the same state for the same presence counts. One at the decided
        // step itself was right and stays.
        if (at == decided || !t || t->kind != Predicted || t->state != state || t->who != who)
            continue;
        ZLOG(sLog, 5, u"doid %lld sm %08x: withdrawing the prediction at %lld for the transition at %lld\n",
             Ll(userDoid()), static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(at), Ll(decided));
        // The entry is stored again as Withdrawn, a kind that processDanim skips.
        storeTransition(transitions_, at, state, who, Withdrawn);
        from = from == 0 ? at : std::min(from, at);
    }
    if (from == 0)
        return false;
    // One step earlier, so that both steps lie after the point of replay: predicted at 205 and
    // decided at 210 replays after 204.
    replayAfter(std::min(from, decided) - 1);
    return true;
}

// The state at the step as the timeline holds it, then every transition record after it.
void DswobStateMachine::replayAfter(s64 step)
{
    // The reset cuts off everything laid out after the step, which is why all later records have
    // to be applied again, in step order.
    resetStateAt(step);
    processDanimsAfter(step);
}

void DswobStateMachine::resetStateAt(s64 step)
{
    const PresRec* rec = presenceAt(step);
    const DynState* d = dynAt(rec, step);
    if (d)
        setState(false, d->authoritative, step, d->start(), rec->doid, d->current, d->goal);
    else
        setState(false, false, step, step, 0, 0, 255);
}

const DswobStateMachine::Transition* DswobStateMachine::transitionAt(const RovivDanimLog& log, s64 step) const
{
    return static_cast<const Transition*>(log.danimAtStep(step));
}

void DswobStateMachine::processDanim(s64 step)
{
    const Transition* t = transitionAt(transitions_, step);
    if (!t || t->kind == Withdrawn)
        return;
    // Copied out, so that nothing below depends on the log's own storage while the timeline
    // changes.
    const Transition record = *t;
    ZLOG(sLog, 5, u"doid %lld stateMachine %08x: processDanim to state %d step %lld presence %lld\n",
         Ll(userDoid()), static_cast<u32>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(record.state),
         Ll(step), Ll(record.who));
    // Without a dynamic state at the step the object counts as idle.
    const u8 from = stateAtStep(step).currentState;
    // The record names where to go, not where the object is: its state becomes the goal, and
    // configure lays out the path from the present state.
    setState(false, false, step, step, record.who, from, record.state);
}

void DswobStateMachine::processDanimsAfter(s64 step)
{
    for (s64 at = transitions_.earliestStepAfter(step); at != 0; at = transitions_.earliestStepAfter(at))
        processDanim(at);
}

void DswobStateMachine::pushState(s64 step, s64 startStep, u64 presenceDoid, u8 currentState, u8 goalState)
{
    const InsideMachine inside(this, ownFid_);
    // Before operation there are no steps to wait for, so the state is set at once. While
    // operating it is kept until stepStateChanging reaches its step.
    if (!operating_) {
        setState(true, false, step, startStep, presenceDoid, currentState, goalState);
        return;
    }
    // Cleared whole: the helper compares entries byte by byte.
    Pushed entry;
    std::memset(&entry, 0, sizeof entry);
    entry.start = startStep;
    entry.doid = presenceDoid;
    entry.current = currentState;
    entry.goal = goalState;
    pushesKept_ = true;
    newestKept_ = std::max(newestKept_, step);
    pushed_.addData(step, entry);
}

void DswobStateMachine::stepRequestsAndPresence(s64 newestStep)
{
    // Both records are tried, since the previous one may still have requests that failed earlier
    // and have steps in the window.
    if (operating_)
        for (PresRec* rec : {&current(), &previous()})
            if (rec->pending)
                issueRequests(*rec);
    resolvePresence(newestStep);
    quiet_ = operating_ && stepIsQuiet();
}

// Whether the next step would find nothing to request, resolve or configure.
bool DswobStateMachine::stepIsQuiet() const
{
    const PresRec& rec = records_[current_];
    if (rec.pending || records_[1 - current_].pending)
        return false;
    if (rec.start == 0 || rec.end != 0)
        return !rec.changed;
    // A doid without an object keeps the steps busy, so the lookup is tried again.
    return (rec.doid == 0 || rec.presence) && settled_ && missingCount_ == 0 && missingDoid_ == 0;
}

// --- The state log's user -----------------------------------------------------------------------

const char* DswobStateMachine::rovivUserName()
{
    // An owner that gives no name leaves an empty string. The buffer belongs to the machine and is
    // written over by the next call.
    if (askUser<char*>(nullptr, [&] { return user_->name(name_, sizeof name_); }) == nullptr)
        name_[0] = 0;
    return name_;
}

int DswobStateMachine::marshalState(s64 step, const void*, u8* buffer, u32 maximum, u32* length)
{
    const DswobStateInfo s = stateAtStep(step);
    const u8 goal = goalAtStep(step);
    // For the state flagged as not tied to a step the start carries no meaning and is left out.
    const bool untied = flagState_ != 255 && flagState_ == s.currentState && (flags_ & StateNotTiedToStep);
    DswobStateMachineDaspState part{};
    // At step 5000 a start of 4900 is written as 804, while one of 3000 is 2000 steps back and
    // becomes NoStep.
    part.startStep = untied || s.startStep == 0 || step - s.startStep >= StartBackLimit
                         ? NoStep
                         : static_cast<u32>(s.startStep & 0xFFF);
    part.currentState = s.currentState;
    part.goalState = goal;
    u32 n = DswobStateMachineDaspStateMarshal(part, buffer, maximum);
    const bool idle = s.currentState == 0 && goal == 255;
    // An idle state and one whose presence the owner implies carry no doid. demarshalState must
    // decide this in the same way, or the two would disagree on the length.
    if (!idle && !askUser(false, [&] { return user_->stateOmitsPresence(s.currentState); })) {
        DswobStateMachineDaspDoid doid{};
        doid.presence.doidMode = s.presenceDoid != 0 ? 1 : 0;
        doid.presence.doid = s.presenceDoid;
        n += DswobStateMachineDaspDoidMarshal(doid, buffer + n, maximum > n ? maximum - n : 0);
    }
    *length = n;
    return 0;
}

int DswobStateMachine::demarshalState(s64 step, void*, const u8* buffer, u32 remaining, u32* used)
{
    DswobStateMachineDaspState part{};
    unsigned n = 0;
    if (DswobStateMachineDaspStateDemarshal(buffer, remaining, &part, &n) != Ok)
        return 1;
    // The values wait in the read members for initState, which must follow before another record
    // is read.
    readStart_ = part.startStep;
    readCurrent_ = static_cast<u8>(part.currentState);
    readGoal_ = static_cast<u8>(part.goalState);
    readDoid_ = 0;
    // A start after the record's own step is taken as the record's step.
    if (readStart_ != NoStep && widen(readStart_) > step)
        readStart_ = static_cast<u32>(step & 0xFFF);
    u32 total = n;
    const bool idle = readCurrent_ == 0 && readGoal_ == 255;
    if (!idle && !askUser(false, [&] { return user_->stateOmitsPresence(readCurrent_); })) {
        DswobStateMachineDaspDoid doid{};
        if (DswobStateMachineDaspDoidDemarshal(buffer + total, remaining - total, &doid, &n) != Ok)
            return 1;
        total += n;
        readDoid_ = doid.presence.doidMode == 1 ? doid.presence.doid : 0;
    }
    *used = total;
    return 0;
}

void DswobStateMachine::initState(s64 step, void*)
{
    u64 doid = readDoid_;
    // When the record leaves the presence out, the owner names the implied one.
    if (askUser(false, [&] { return user_->stateOmitsPresence(readCurrent_); }))
        doid = askUser<u64>(0, [&] { return user_->implicitPresence(); });
    s64 start;
    if (readStart_ != NoStep) {
        start = widen(readStart_);
        if (start > step)
            start = step;
    } else if (readCurrent_ != 0 || doid != 0 || (readGoal_ != 0 && readGoal_ != 255)) {
        // The true start is not known, only that there is something going on, so it is put well
        // into the past.
        start = clock_->currentStepNumber - UnknownStartAge;
    } else {
        // An idle state has no running time, so it simply begins at the record's step.
        start = step;
    }
    // Set as authoritative, which keeps configure from discarding the state even when it lasts no
    // step.
    setState(false, true, step, start, doid, readCurrent_, readGoal_);
    // setState removed everything after the step, so the transitions already received for later
    // steps are applied again.
    processDanimsAfter(step);
    const DswobStateInfo now = stateAtStep(step);
    ZLOG(sLog, 5, u"%lld dasp at %lld TOLD us to be in current: %d, goal %d for doid %lld\n",
         Ll(clock_->currentStepNumber), Ll(step), static_cast<int>(readCurrent_), static_cast<int>(readGoal_),
         Ll(userDoid()));
    ZLOG(sLog, 5, u"%lld dasp at %lld PUT us  in current: %d, goal %d\n", Ll(clock_->currentStepNumber), Ll(step),
         static_cast<int>(now.currentState), static_cast<int>(goalAtStep(step)));
    // The owner's configuration did not allow the state that the source of truth holds. The two
    // copies could not agree from here on, so the program restarts.
    if (now.currentState != readCurrent_) {
        ZLOG(sLog, 4, u"StateMachine doid %lld: the state record's state %d could not be applied at %lld (got %d)\n",
             Ll(userDoid()), static_cast<int>(readCurrent_), Ll(step), static_cast<int>(now.currentState));
        FidRestart();
    }
}

void DswobStateMachine::stepStateChanging(s64 step)
{
    if (const Transition* v = violationsKept_ ? transitionAt(violations_, step) : nullptr) {
        const Transition violation = *v;
        // Told before the states are compared below, so a change the owner makes in answer, such
        // as forcing the action idle, still counts for this step.
        tellUser([&] { user_->onPermissionViolation(step, violation.state, violation.who); });
    }
    const Pushed* p = pushesKept_ ? pushed_.dataAtStep(step) : nullptr;
    const bool pushed = p != nullptr;
    if (pushed) {
        const Pushed e = *p;
        ZLOG(sLog, 5, u"StateMachine %08x doid %lld: pushed state at %lld: pres %lld cur=%d goal=%d (start=%lld)\n",
             static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(step), Ll(e.doid),
             static_cast<int>(e.current), static_cast<int>(e.goal), Ll(e.start));
        setState(false, false, step, e.start, e.doid, e.current, e.goal);
    }
    // A pushed state is a decision already made, so the owner is told of it but not asked to
    // accept it.
    distTransition(step - 1, step, !pushed);
}

bool DswobStateMachine::distTransition(s64 from, s64 to, bool askOwner)
{
    // Both steps lie in the range over which the timeline is known to answer the same, so no state
    // needs to be read.
    if (from >= steady_.low && to < steady_.high)
        return false;
    const DswobStateInfo a = stateAtStep(from);
    DswobStateInfo b = stateAtStep(to);
    // Only a different state or presence is a transition; a new start step or goal alone is not.
    if (a.currentState == b.currentState && a.presenceDoid == b.presenceDoid)
        return false;
    if (askOwner) {
        // The owner may name the state to fall back to when it refuses; state 1 is used when it
        // names none.
        u8 supplied = 1;
        if (!askUser(false, [&] { return user_->acceptTransition(a.currentState, b.currentState, to, b.presenceDoid, &supplied); })) {
            ZLOG(sLog, 5, u"StateMachine %08x: doid %lld User could not transition at step %lld.  Old fromStateId %d\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(to),
                 static_cast<int>(a.currentState));
            ZLOG(sLog, 5, u"old toStateId %d, supplied toId %d\n", static_cast<int>(b.currentState),
                 static_cast<int>(supplied));
            // A refused object stays with its old presence in the supplied state, with no goal. If
            // it was idle before, it goes back to idle.
            if (a.presenceDoid != 0 || a.currentState != 0)
                setState(false, false, to, to, a.presenceDoid, supplied, supplied);
            else
                setState(false, false, to, to, 0, 0, 255);
            // The refusal changed the timeline, so it is read again; if nothing differs from the
            // step before, there is no transition to tell.
            b = stateAtStep(to);
            if (a.currentState == b.currentState && a.presenceDoid == b.presenceDoid)
                return false;
        }
    }
    // A blur starts where the presence was the step before.
    PresRec* rec = presenceAt(to);
    DynState* d = dynAt(rec, to);
    if (d && d->hasBlur && d->skeleton) {
        if (PixRovivOrientedPointSource* source = d->skeleton->orientedPointSource()) {
            RovivOrientedPoint point;
            source->pointAt(from, RovivPointPosition | RovivPointOrientation, &point);
            // Only what the source marks as known is taken over as the blur's start.
            if (point.flags & RovivPointPosition)
                blurOf(*d)->setStartPosition(point.position);
            if (point.flags & RovivPointOrientation)
                blurOf(*d)->setStartOrientation(point.orientation);
        }
    }
    ZLOG(sLog, 5, u"doid %lld, stateMachine %08x: dist transition from %d to %d at step %lld for presence %lld\n",
         Ll(userDoid()), static_cast<u32>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(a.currentState),
         static_cast<int>(b.currentState), Ll(to), Ll(b.presenceDoid));
    tellUser([&] { user_->onDistTransition(a.currentState, b.currentState, to, b.presenceDoid); });
    return true;
}

void DswobStateMachine::onLatestStepNumberJump(s64 newest)
{
    ZLOG(sLog, 5, u"Next setState log is from onLatestStepNumberJump\n");
    // The state at the newest step is laid down afresh before the later records are applied on top
    // of it.
    resetStateAt(newest);
    bool processed = false;
    for (s64 at = transitions_.earliestStepAfter(newest); at != 0; at = transitions_.earliestStepAfter(at)) {
        ZLOG(sLog, 5, u"Processing danim at %lld due to latestStepNumberJump at %lld\n", Ll(at), Ll(newest));
        processDanim(at);
        processed = true;
    }
    if (!processed)
        return;
    // Inside a callback closeDynamicState holds its notices to the borrowers back, so they are
    // made up for here. Outside one they have already been sent.
    if (stateMan_ && stateMan_->inCallback())
        notifyMasters();
    else
        ZLOG(sLog, 5, u"Skipping notifyMasters JUMP doid %lld step %lld\n", Ll(userDoid()), Ll(newest));
}

// --- Requests -----------------------------------------------------------------------------------

namespace {

// How late a request may arrive and still be granted for the next step.
constexpr s64 LateWindow = 90;

} // namespace

void DswobStateMachine::requestTransitionToStep(u8 state, u64 presenceDoid, s64 step)
{
    ZLOG(sLog, 5, u"StateMachine %08x: requestTransitionToStep pres %lld state %d step %lld (now=%lld)\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(presenceDoid), static_cast<int>(state), Ll(step),
         Ll(clock_->currentStepNumber));
    const PresRec& rec = current();
    const DynState* latest = rec.latest < 10 && rec.ring[rec.latest].effective != 0 ? &rec.ring[rec.latest] : nullptr;
    s64 at = step;
    u8 from = 0;
    if (latest) {
        // The request cannot take effect before the newest state began. If that state has ended by
        // then, the object counts as idle: with an end of 120 and a request for 130, from is 0.
        at = std::max(step, latest->start());
        from = latest->end == 0 || latest->end > at ? latest->current : 0;
    }
    u32 eventStep = NoStep;
    const bool untied = flagState_ != 255 && flagState_ == from && (flags_ & StateNotTiedToStep);
    // The source of truth decides its own request at once: a prediction would make that
    // decision judge the request against itself.
    if (step != 0 && !untied && diraType_ != DiraSourceOfTruth) {
        PiWobPresence* presence = lookUp(presenceDoid);
        // The same rules the source of truth applies, but without the permission check, which only
        // it makes.
        if (!legal(state, at, presence, presenceDoid, false))
            return;
        const s64 start = transitionStep(state, at, presence, presenceDoid);
        if (start == 0)
            return;
        // The step the prediction used is sent along, so the source of truth can decide for that
        // very step.
        eventStep = static_cast<u32>(start & 0xFFF);
        // Predicted here until the source of truth answers.
        setState(false, false, start, start, presenceDoid, from, state);
        // Kept as Predicted so that withdrawPrediction can find it if the decision falls on
        // another step.
        storeTransition(transitions_, start, state, presenceDoid, Predicted);
    } else if (step != 0 && !untied) {
        eventStep = static_cast<u32>(at & 0xFFF);
    }
    DswobStateMachineDeve deve{};
    // With step 0 or an untied state the request names no step, and the receiver chooses one from
    // the latency.
    deve.code = codeBase_ + 16;
    deve.transitionRequest = {latency_, eventStep, state, presenceDoid};
    if (diraType_ == DiraSourceOfTruth) {
        deve.code = 16;
        // Sender 1 passes the sender check in receiveDeve; nothing has to be sent to reach
        // oneself.
        receiveDeve(1, deve);
        return;
    }
    u8 bytes[32];
    const u32 n = DswobStateMachineDeveMarshal(deve, bytes, sizeof bytes);
    if (n)
        send(false, presenceDoid, bytes, n);
}

void DswobStateMachine::receiveDeve(u64 senderDoid, const DswobStateMachineDeve& deve)
{
    const InsideMachine inside(this, ownFid_);
    const DswobStateMachineTransitionRequest& r = deve.transitionRequest;
    // A presence may only ask for itself; 1 is the sender a source of truth gives for its own
    // requests.
    if (senderDoid != 1 && senderDoid != r.who) {
        ZLOG(sLog, 5, u"doid %lld sm %08x Received Deve from unauthoritative doid. Authdoid: %lld, PresDoid %lld\n",
             Ll(userDoid()), static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(senderDoid), Ll(r.who));
        return;
    }
    const s64 now = clock_->currentStepNumber;
    const bool noStep = r.step == NoStep;
    // Without a step the request is placed twice its latency ahead: now 1000 and latency 6 give
    // 1012.
    s64 at = noStep ? now + 2 * static_cast<s64>(r.latency) : widen(r.step);
    if (at <= now) {
        // A late request is granted for the next step if it is less than 90 steps late and newer
        // than the last late one. At 1000, one for 950 is moved to 1001; then another for 950 or
        // 940 is refused, and so is one for 910.
        if (at <= lastLateStep_ || at <= now - LateWindow) {
            ZLOG(sLog, 5, u"StateMachine %08x doid %lld: deve from doid %lld is too late\n",
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(userDoid()), Ll(r.who));
            return;
        }
        lastLateStep_ = at;
        at = now + 1;
    }
    const u8 state = static_cast<u8>(r.toState);
    PiWobPresence* presence = lookUp(r.who);
    // The check against the newest state's effective step is made only for requests without a step
    // of their own.
    if (!legal(state, at, presence, r.who, noStep)) {
        ZLOG(sLog, 5, u"doid %lld sm %08x Rejected Deve: Not legal transition\n", Ll(userDoid()),
             static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
        return;
    }
    if (noStep) {
        at = transitionStep(state, at, presence, r.who);
        if (at == 0) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Rejected Deve: Transition step NULL\n", Ll(userDoid()),
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
            return;
        }
        // Behind whoever borrows the machine's channels now.
        at += mastersDelay(now);
    }
    // The decision is sent as a record and the timeline is left alone here; it changes when
    // receiveDanim takes the record.
    DswobStateMachineDanim danim{};
    danim.code = codeBase_ + 32;
    danim.transition = {static_cast<u32>(at & 0xFFF), state, r.who};
    u8 bytes[32];
    const u32 n = DswobStateMachineDanimMarshal(danim, bytes, sizeof bytes);
    if (n)
        send(true, r.who, bytes, n);
}

bool DswobStateMachine::legal(u8 state, s64 step, PiWobPresence* presence, u64 doid, bool earliestCheck)
{
    const u32 self = static_cast<u32>(reinterpret_cast<uintptr_t>(this));
    const long long me = Ll(userDoid());
    const PresRec& rec = current();
    if (!presenceAt(step)) {
        if (state == 0) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Cannot transition from idle to idle.\n", me, self);
            return false;
        }
        // The object is idle at the step, but a record ends later than that, so the new presence
        // would overlap what is already laid out.
        if (rec.end != 0 && step < rec.end) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Transition %lld earlier than latest state end step %lld.\n",
                 me, self, Ll(step), Ll(rec.end));
            return false;
        }
    } else {
        const DynState* latest = rec.latest < 10 ? &rec.ring[rec.latest] : nullptr;
        const u8 latestState = latest ? latest->current : 0;
        // A state with an end is on its way to another and cannot be left in the middle; only an
        // open one can.
        if (!latest || latest->end != 0) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Not in infinite state. State is %d\n", me, self,
                 static_cast<int>(latestState));
            return false;
        }
        // One presence has to end before another begins, so a new one is refused while the object
        // is held.
        if (rec.doid != doid) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Cannot transition from old doid %lld to new %lld.\n",
                 me, self, Ll(rec.doid), Ll(doid));
            return false;
        }
        if (earliestCheck && step < latest->effective) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Transition %lld earlier than latest effectiveStep %lld.\n",
                 me, self, Ll(step), Ll(latest->effective));
            return false;
        }
        if (state == latestState) {
            ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Cannot transition from same state to same state %d.\n",
                 me, self, static_cast<int>(state));
            return false;
        }
    }
    const u8 from = stateAtStep(step).currentState;
    const WChar* message = nullptr;
    if (!askUser(false, [&] { return user_->canTransition(from, state, presence, &message); })) {
        ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: User refused transition from %d to %d\n", me, self,
             static_cast<int>(from), static_cast<int>(state));
        // The refused presence hears a reason only if the owner gave one and the presence still
        // answers its doid.
        if (const u64 who = PresenceDoidOf(presence); message && who != 0)
            refusalFeedback(who, message);
        return false;
    }
    // Asked last among the tests that concern the requester, and only by the source of truth, so a
    // permission service is not bothered with transitions already refused.
    if (diraType_ == DiraSourceOfTruth && !permitted(from, state, step, presence))
        return false;
    const PresRec& old = previous();
    // A new presence would need a third record while the previous one is still in the window.
    // Refusing here avoids the restart that restartIfPreviousInWindow would make.
    if (rec.active && (rec.end != 0 || rec.doid != doid) && old.active && (old.end == 0 || old.end > windowStart())) {
        ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Old state is still in window! %lld\n", me, self,
             Ll(old.end));
        return false;
    }
    return true;
}

// The earliest step the whole path to state can start at: 0 without a presence or when the
// owner's configuration cannot lead there.
s64 DswobStateMachine::transitionStep(u8 state, s64 step, PiWobPresence* presence, u64 doid)
{
    if (!presence)
        return 0;
    // The walk starts from the state held at step, as if it had begun there, and leaves the
    // timeline untouched.
    DswobStateQuery query{stateAtStep(step).currentState, step, presence, doid};
    // The walk is one call into the owner: between its questions only the answers are read, so a
    // fault in any of them ends the owner once and the walk answers 0.
    return askUser<s64>(0, [&]() -> s64 {
        u8 goal = state;
        bool reached = false;
        for (int n = 0; n < 16; ++n) {
            // Reaching the state is not enough: with the goal cleared the walk goes on until the
            // owner names an open-ended state. Answers 1 to 2, 2 to 3 and 3 to none make a request
            // for 3 good; a path that does not settle within 16 questions answers 0.
            if (query.currentState == state) {
                goal = 255;
                reached = true;
            }
            DswobStateConfig config{};
            config.nextState = 255;
            if (user_->stateConfig(query, goal, &config) != 0)
                return 0;
            if (config.kind != DswobStateKindInstant && config.kind != DswobStateKindBorrowing &&
                config.kind != DswobStateKindTeleblur)
                return 0;
            if (config.nextState == 255)
                return reached ? step : 0;
            query.currentState = config.nextState;
        }
        return 0;
    });
}

// --- Permissions --------------------------------------------------------------------------------

namespace {

constexpr s64 PermissionMemorySteps = 8;
constexpr s64 PeriodicRetrySteps = 40;
constexpr s64 FeedbackEverySteps = 60;
constexpr int SysMesgTypeInformation = 0;

} // namespace

void DswobStateMachine::setStatePermission(const DswobPermissionEntry& entry)
{
    // The first entry for a state stays; a second for the same state is ignored.
    if (permissionFor(entry.state))
        return;
    for (DswobPermissionEntry& e : permissions_)
        if (e.state == 255) {
            e = entry;
            anyPermission_ = true;
            return;
        }
}

const DswobPermissionEntry* DswobStateMachine::permissionFor(u8 state) const
{
    if (!anyPermission_)
        return nullptr;
    for (const DswobPermissionEntry& e : permissions_)
        if (e.state != 255 && e.state == state)
            return &e;
    return nullptr;
}

bool DswobStateMachine::permitted(u8 from, u8 state, s64 step, PiWobPresence* presence)
{
    const DswobPermissionEntry* entry = permissionFor(state);
    // An entry bound to one starting state does not apply to others, and a state without an entry
    // needs no permission.
    if (!entry || (entry->fromStateOnly && entry->fromState != from))
        return true;
    const u32 self = static_cast<u32>(reinterpret_cast<uintptr_t>(this));
    // The last answer for a state is reused for a few steps: checked at 500 it holds to 507, and
    // 508 asks again. A reused denial is not reported a second time.
    if (lastCheckStep_ != 0 && lastCheckState_ == state && step - lastCheckStep_ < PermissionMemorySteps) {
        if (lastCheckPassed_)
            return true;
        ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Step %lld Already checked permission to state %d at step %lld\n",
             Ll(userDoid()), self, Ll(step), static_cast<int>(state), Ll(lastCheckStep_));
        return false;
    }
    const bool passed = checkPermission(*entry, presence);
    lastCheckStep_ = step;
    lastCheckState_ = state;
    lastCheckPassed_ = passed;
    if (!passed) {
        reportDenial(*entry, presence);
        ZLOG(sLog, 5, u"doid %lld sm %08x Illegal transition: Permission check failed\n", Ll(userDoid()), self);
    }
    return passed;
}

// Without the permission, zone or avatar-information service, or without a presence, the entry's
// default decides. Each service is called in its own domain; one that faults leaves the default and
// is forgotten, with one line.
bool DswobStateMachine::checkPermission(const DswobPermissionEntry& entry, PiWobPresence* presence)
{
    if (entry.state == 255)
        return false;
    // The owner may refuse before any service is asked; its yes only lets the check go on.
    if (entry.ownerPreCheck && !askUser(false, [&] { return user_->approvePermission(entry.state, presence); }))
        return false;
    u32 result = entry.defaultResult;
    Triple where;
    // 1 means position unknown, which is also how it stays when a service is absent, and the
    // default result then stands.
    int placed = 1;
    if (presence && permMan_ && zoneMan_ && avInfoMan_ && entry.permission) {
        const s64 actionStep = askUser<s64>(0, [&] { return user_->actionStep(); });
        PiWobPresence* placedBy = presence;
        // With an action step the place is that of the owner's own presence, so the permission is
        // judged where the object is and not where the requester stands.
        if (actionStep != 0)
            placedBy = askUser<PiWobPresence*>(nullptr, [&] {
                return static_cast<PiWobPresence*>(user_->queryInterface(InterfaceStringId<PiWobPresence>(), -1));
            });
        placed = PermissionPositionOf(placedBy, actionStep, &where);
    }
    // An unknown position leaves the default; a presence that faulted is denied.
    if (placed < 0) {
        result = 0;
    } else if (placed == 0) {
        auto ask = [&](auto*& service, const auto& call) {
            if (FidGuardedCall(service, call))
                return true;
            // The reference reaches the member itself, so the faulted service is gone for later
            // checks too, and those fall back to the default.
            service = nullptr;
            ZLOG(sLog, 2, u"doid %lld sm %08x: a permission service faulted; it is not asked again\n",
                 Ll(userDoid()), static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
            return false;
        };
        const u64 presenceDoid = PresenceDoidOf(presence);
        PixZsAvInfo* av = nullptr;
        PixZsAvInfo* owner = nullptr;
        PixZone* zone = nullptr;
        // The calls are chained: if the avatar service faults the zones are not asked for, and the
        // permission service below is not called either.
        const bool asked = ask(avInfoMan_, [&] {
            av = avInfoMan_->getZsAvInfo(presenceDoid);
            owner = avInfoMan_->getZsAvInfo(ownerDoid_);
        }) && ask(zoneMan_, [&] {
            PixZoneIterator* it = zoneMan_->zonesAt(where);
            // Only the first zone at the place counts. The iterator must be released even when it
            // holds none.
            zone = it != nullptr ? it->next() : nullptr;
            if (it != nullptr)
                it->release();
        });
        const PermissionBinding bindings[] = {
            {"av", ScriptValue(static_cast<void*>(av))},
            {"productId", ScriptValue(static_cast<double>(productId_))},
            {"owner", ScriptValue(static_cast<void*>(owner))},
            {"zone", ScriptValue(static_cast<void*>(zone))},
            {"productType", ScriptValue("isSwob")},
        };
        if (entry.verbose)
            ZLOG(sLog, 4, u"DswobStateMachine::checkPerm[%llu] - Checking Permission\n",
                 static_cast<unsigned long long>(userDoid()));
        // Starts as the default, so it still stands when a service faults before answering.
        ScriptValue answer(entry.defaultResult);
        if (asked)
            ask(permMan_, [&] {
                answer = permMan_->checkPerm(entry.permission, where, 5, bindings, ScriptValue(entry.defaultResult),
                                             entry.verbose);
            });
        // Only the number 1 allows; any other number or an answer of another type denies.
        result = answer.isNumber() && static_cast<double>(answer) == 1.0 ? 1 : 0;
    }
    if (entry.verbose)
        ZLOG(sLog, 4, u"DswobStateMachine::checkPerm[%llu] - Permission returned [%s]\n",
             static_cast<unsigned long long>(userDoid()), result == 1 ? "Allow" : "Deny");
    return result == 1;
}

// The requester sees the owner's message and hears the refusal, at most once in 60 steps.
void DswobStateMachine::refusalFeedback(u64 presenceDoid, const WChar* message)
{
    const s64 now = clock_->currentStepNumber;
    if (lastFeedbackStep_ != 0 && now <= lastFeedbackStep_ + FeedbackEverySteps)
        return;
    if (sysMesgSender_)
        sysMesgSender_->sendSysMesg(presenceDoid, SysMesgTypeInformation, message);
    if (soundSender_)
        soundSender_->sendSoundMessage(presenceDoid, StringId(u"UiEffects/enddrag_noaccept.wav"), 1.0);
    lastFeedbackStep_ = now;
}

void DswobStateMachine::checkPermissionsNow()
{
    periodicCounter_ = 0;
    if (!anyPermission_)
        return;  // no entry to recheck
    const s64 now = clock_->currentStepNumber;
    const DswobStateInfo s = stateAtStep(now);
    const DswobPermissionEntry* entry = permissionFor(s.currentState);
    // The retest needs an entry that asks for it and a presence found. After a denial at 1000 the
    // next test is at 1041 at the earliest, which leaves time for the violation to take effect.
    if (!entry || !entry->recheck || !s.presence || now <= nextPeriodicStep_)
        return;
    if (checkPermission(*entry, s.presence))
        return;
    nextPeriodicStep_ = now + PeriodicRetrySteps;
    DswobStateMachineDanim danim{};
    danim.code = codeBase_ + 33;
    // Dated one step ahead and sent as a record, so the owner acts on it in stepStateChanging when
    // that step comes, not here.
    danim.violation = {static_cast<u32>((now + 1) & 0xFFF), s.currentState, s.presenceDoid};
    u8 bytes[32];
    const u32 n = DswobStateMachineDanimMarshal(danim, bytes, sizeof bytes);
    if (n)
        send(true, s.presenceDoid, bytes, n);
    reportDenial(*entry, s.presence);
}

// The denial fact and the presence's permission helper.
void DswobStateMachine::reportDenial(const DswobPermissionEntry& entry, PiWobPresence* presence)
{
    if (!presence)
        return;
    // The fact needs a position, so a presence that faults on being asked for one sends none.
    if (entry.factType != 0 && factSender_) {
        Triple at;
        const u64 who = PresenceDoidOf(presence);
        if (PresencePositionOf(presence, &at)) {
            const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()),
                                       static_cast<float>(at.z())};
            PoxHttpQuery query;
            query.setNumericValue(u"objectDoid", userDoid(), true);
            factSender_->sendDataWarehouseFact(entry.factType, who, position, PlatformDefaultTimeClock()->time(),
                                               &query);
        }
    }
    if (!entry.privilege)
        return;
    PixPermAvatarHelper* helper = nullptr;
    FidGuardedCall(presence, [&] {
        helper = static_cast<PixPermAvatarHelper*>(
            presence->presenceQueryInterface(StringId(PermAvatarHelperInterfaceName), 0));
    });
    if (helper)
        FidGuardedCall(helper, [&] { helper->reportPermissionViolation(entry.privilege); });
}

// --- Channels -----------------------------------------------------------------------------------

namespace {

// Must agree with the two records of ten states laid out in the constructor; the cookies are
// reckoned from these numbers.
constexpr u32 Records = 2;
constexpr u32 Ring = 10;
constexpr s64 StepsPerSecond = 30;

u32 Self(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

void* DswobStateMachine::DetailsHandle::detailsQueryInterface(const StringId& name, s32 index)
{
    // The handle answers for its own interface and passes every other name to the lent source,
    // whose answer stays null if it faults.
    if (index <= 0 && name.chars() && std::u16string_view(name.chars()) == u"PixDinDetails")
        return static_cast<PixDinDetails*>(this);
    void* answer = nullptr;
    if (source)
        FidGuardedCall(source, [&] { answer = source->detailsQueryInterface(name, index); });
    return answer;
}

void* DswobStateMachine::PointDetails::detailsQueryInterface(const StringId& name, s32 index)
{
    if (index <= 0 && name.chars() && std::u16string_view(name.chars()) == u"PixRovivOrientedPointSource")
        return static_cast<PixRovivOrientedPointSource*>(machine);
    return nullptr;
}

s64 DswobStateMachine::newestLogged() const
{
    // Without a state log the clock's current step stands in for the newest one logged.
    return stateMan_ ? stateMan_->latestLoggedStep() : clock_->currentStepNumber;
}

u32 DswobStateMachine::cookieOf(const PresRec& rec, const DynState& d) const
{
    // Numbers a state by record and entry, counted from 1 so that 0 stays invalid: entry 3 of
    // record 1 is 14.
    return 1 + static_cast<u32>(&rec - records_) * Ring + static_cast<u32>(&d - rec.ring);
}

bool DswobStateMachine::fromCookie(u32 cookie, PresRec** rec, DynState** d)
{
    // The reverse of cookieOf: 14 gives 13, hence record 1 and entry 3. A cookie for an entry that
    // has since been cleared answers false.
    if (cookie == 0 || cookie > Records * Ring)
        return false;
    *rec = &records_[(cookie - 1) / Ring];
    *d = &(*rec)->ring[(cookie - 1) % Ring];
    return (*d)->effective != 0;
}

// The dynamic state gives back its channels.
void DswobStateMachine::releaseDyn(DynState& d)
{
    d.hasBlur = false;
    if (!d.blocksUsed)
        return;
    d.blocksUsed = false;
    for (u32 b = 0; b < DswobChannelCount; ++b) {
        ChannelBlock& block = d.blocks[b];
        DinSlaveRequest* request = block.request;
        // The block is emptied before the request is deleted, so a call back into the machine
        // finds no request left here. The blocks pointer itself stays.
        block = ChannelBlock{};
        // After forgetPresence there is no skeleton, and its requests went with the object, so
        // nothing is returned.
        if (!request || !d.skeleton)
            continue;
        if (PixDinSlaveTemplate* t = d.skeleton->channelTemplate(channels_[b].kind(), channels_[b].part()))
            t->deleteRequest(request);
    }
}

// Back to an unused record. A dynamic state not in use (effective 0) is always in its initial form,
// so only those in use are reset (found from the record's mask, without reading the others): the
// records are large and a new presence must not pay for all.
void DswobStateMachine::resetRecord(PresRec& rec)
{
    timelineChanged();
    // used &= used - 1 drops the lowest set bit, so a mask of binary 1010 visits entries 1 and 3
    // only.
    for (u32 used = rec.inUse; used != 0; used &= used - 1)
        rec.ring[std::countr_zero(used)].clear();
    rec.inUse = 0;
    rec.active = false;
    rec.presence = nullptr;
    ++presenceEpoch_;
    // Stopped before the doid is cleared, so the end of the old object is not reported for whoever
    // uses the record next.
    if (rec.watch)
        rec.watch->cancelRequest();
    rec.watch = nullptr;
    rec.doid = 0;
    rec.start = 0;
    rec.end = 0;
    rec.pending = false;
    rec.changed = false;
    rec.latest = 10;
}

// Presences are watched in the doid map that finds them: the map tells when the object ends.
void DswobStateMachine::watchPresence(PresRec& rec)
{
    // One watch for each record is enough; it stays until the record is reset.
    if (rec.watch)
        return;
    PixDoidDiraMap* map = nullptr;
    if (lookup_)
        FidGuardedCall(lookup_, [&] { map = lookup_->presenceDoidMap(); });
    else if (cvp_)
        map = cvp_->doidDiraMap();
    if (!map)
        return;
    // The watch is stored before it is started, so that rec.watch is already set if the map
    // reports during the start.
    rec.watch = map->interfaceOf(rec.doid, InterfaceStringId<PiWobPresence>(), -1, &presenceWatch_);
    if (rec.watch)
        rec.watch->startRequest();
}

// The object has gone with what it lent: its channel requests went with it and are not handed
// back.
void DswobStateMachine::forgetPresence(PresRec& rec)
{
    timelineChanged();
    rec.presence = nullptr;
    ++presenceEpoch_;
    for (u32 used = rec.inUse; used != 0; used &= used - 1) {
        DynState& d = rec.ring[std::countr_zero(used)];
        d.skeleton = nullptr;
        for (u32 b = 0; d.blocksUsed && b < DswobChannelCount; ++b)
            d.blocks[b].request = nullptr;
    }
    // Configured again for the next object found: its skeleton and channels.
    if (rec.active && rec.start != 0 && rec.end == 0) {
        rec.changed = true;
        rec.pending = true;
    }
}

void DswobStateMachine::presenceChanged(u64 doid, PiWobPresence* object)
{
    if (doid == 0)
        return;
    // What is found under the doid counts: an object still found has not ended, whatever a map
    // without watches answers.
    if (!object)
        object = lookUp(doid);
    bool lost = false;
    for (PresRec& rec : records_) {
        // Both records may belong to the doid. One that already has this object is left alone, so
        // a repeated report does nothing.
        if (rec.doid != doid || rec.start == 0 || rec.presence == object)
            continue;
        if (rec.presence) {
            ZLOG(sLog, 4, u"doid %lld sm %08x: the object of presence %lld has ended\n", Ll(userDoid_),
                 static_cast<u32>(reinterpret_cast<uintptr_t>(this)), Ll(doid));
            forgetPresence(rec);
            lost = true;
        }
        // Null leaves the doid in place, and resolvePresence then looks for the object again.
        rec.presence = object;
        ++presenceEpoch_;
    }
    // Told once and after both records are settled, because the owner may ask the machine for its
    // state from inside the notice.
    if (lost)
        tellUser([&] { user_->onPresenceLost(doid); });
}

void DswobStateMachine::releaseRecord(PresRec& rec)
{
    // Only hands back the channels; the states stay in the record until resetRecord or the
    // destructor.
    for (u32 used = rec.inUse; used != 0; used &= used - 1)
        releaseDyn(rec.ring[std::countr_zero(used)]);
}

void DswobStateMachine::issueRequests(PresRec& rec)
{
    if (!rec.active || !rec.presence)
        return;
    if (!anyBlocksUsed_) {
        // No state has ever had a channel to lend: nothing to request.
        rec.pending = false;
        return;
    }
    // While this is set, lostSlave only notes the earliest step. Acting at once would rewrite the
    // ring that the loop below is walking.
    batching_ = true;
    earliestLost_ = 0;
    bool failed = false;
    const s64 low = windowStart();
    for (DynState& d : std::span(rec.ring, Ring)) {
        // No request is made for free entries, states without a skeleton, states that ended before
        // the window and those that last no step.
        if (d.effective == 0 || !d.skeleton || (d.end != 0 && (d.end < low || d.end == d.effective)))
            continue;
        for (u32 b = 0; b < DswobChannelCount; ++b) {
            ChannelBlock& block = d.blocks[b];
            // Blocks that already have a request are passed over, so the method can be repeated
            // until the failed ones succeed.
            if (!block.active || block.request)
                continue;
            DswobChannel& channel = channels_[b];
            PixDinSlaveTemplate* t = d.skeleton->channelTemplate(channel.kind(), channel.part());
            DinRequestDesc desc;
            desc.master = &channel;
            // The lender gives this number back in lostSlave and requestEnded, which is how they
            // find the state again.
            desc.cookie = cookieOf(rec, d);
            desc.start = static_cast<u64>(d.effective);
            desc.end = static_cast<u64>(d.end);
            desc.priority = static_cast<s32>(d.priority);
            DinSlaveRequest* request = nullptr;
            // The lender may report a loss from inside addRequest, before block.request is known.
            // lostSlave then leaves the end here, and it is applied once the request is stored.
            block.lostAt = 0;
            if (!t || t->addRequest(desc, &request) != 0 || !request) {
                failed = true;
                continue;
            }
            block.request = request;
            d.skeleton->setRequestDetails(channel.kind(), channel.part(), request, &channel);
            if (b == 0)
                d.skeleton->setPosOriFlag(request, block.flag);
            if (block.lostAt != 0)
                t->setRequestEnd(request, block.lostAt);
        }
    }
    batching_ = false;
    // With any failure the record stays pending and stepRequestsAndPresence tries again.
    rec.pending = failed;
    // The member is cleared before the call, which can lead back into this method through
    // setState.
    if (earliestLost_ != 0) {
        const s64 step = earliestLost_;
        earliestLost_ = 0;
        goToLostSlaveState(step);
    }
}

void DswobStateMachine::closeDynamicState(s64 step)
{
    timelineChanged();
    PresRec* rec = presenceAt(step);
    if (!rec) {
        ZLOG(sLog, 5, u"StateMachine %08x: closeDynamicState no presState doid %lld step %llu\n", Self(this),
             Ll(userDoid()), static_cast<unsigned long long>(step));
        return;
    }
    DynState* d = dynAt(rec, step);
    if (!d) {
        ZLOG(sLog, 5, u"StateMachine %08x: closeDynamicState no dynState doid %lld step %llu\n", Self(this),
             Ll(userDoid()), static_cast<unsigned long long>(step));
        return;
    }
    for (u32 b = 0; d->blocksUsed && b < DswobChannelCount; ++b) {
        DinSlaveRequest* request = d->blocks[b].request;
        if (!request || !d->skeleton)
            continue;
        if (b == 0)
            ZLOG(sLog, 5, u"StateMachine %08x: closeDynamicState killing posOri request doid %lld step %llu, slaveId %d\n",
                 Self(this), Ll(userDoid()), static_cast<unsigned long long>(step), 0);
        else if (b <= DinSkeletonParts)
            ZLOG(sLog, 5, u"StateMachine %08x: closeDynamicState killing subSkel request doid %lld step %llu, slaveId %d\n",
                 Self(this), Ll(userDoid()), static_cast<unsigned long long>(step), static_cast<int>(b - 1));
        // The request is shortened, not deleted: the steps before this one still need the channel
        // while they are in the window.
        if (PixDinSlaveTemplate* t = d->skeleton->channelTemplate(channels_[b].kind(), channels_[b].part()))
            t->setRequestEnd(request, static_cast<u64>(step));
    }
    // Shortening a request can call back and change the timeline, so the state is looked up again
    // before its end is written.
    d = dynAt(presenceAt(step), step);
    if (d)
        d->end = step;
    // Borrowers are not told from inside the log's own callback; onLatestStepNumberJump makes up
    // for it there.
    if (stateMan_ && stateMan_->inCallback()) {
        ZLOG(sLog, 5, u"Skipping notifyMasters CLOSE doid %lld step %lld\n", Ll(userDoid()), Ll(step));
        return;
    }
    notifyMasters();
}

// The end a borrower's request must get from the timeline: 0 when it may stay as it is.
s64 DswobStateMachine::requiredEnd(const DinRequestDesc& desc) const
{
    const s64 start = static_cast<s64>(desc.start);
    const s64 end = static_cast<s64>(desc.end);
    const PresRec* rec = presenceAt(start);
    if (!rec) {
        // Nothing holds at the start of the request, so it may run until a presence begins inside
        // it: a request from 100 to 200 must end at 150 if a record starts there. An open-ended
        // one is not cut here.
        for (const PresRec* r : {&records_[1 - current_], &records_[current_]})
            if (end != 0 && r->active && r->start > start && r->start < end)
                return r->start;
        return 0;
    }
    const DynState* d = dynAt(rec, start);
    // The presence has no state at the start, so the request may not last at all.
    if (!d)
        return start;
    u32 i = static_cast<u32>(d - rec->ring);
    for (u32 n = 0; n < Ring && i != rec->latest; ++n) {
        const u32 next = (i + 1) % Ring;
        const DynState& later = rec->ring[next];
        // Entries that follow with the same state count as one stretch, because a confirmed or
        // re-dated state is no change for the borrower. The stretch stops at a different state or
        // past the request's end.
        if (later.effective == 0 || later.current != d->current || (end != 0 && later.effective > end))
            break;
        d = &later;
        i = next;
    }
    return d->end;
}

void DswobStateMachine::notifyMasters()
{
    // Nothing has been lent yet, so there is nobody to tell.
    if (!channelsLent_)
        return;
    for (DswobChannel& channel : channels_) {
        DinSlaveTemplate<DswobBorrowedRequest>* requests = channel.requestsIfMade();
        if (!requests)
            continue;
        DinSlaveTemplateHelper& helper = requests->helper();
        // Each told master may shorten its request; the walk starts over after each.
        for (u32 n = 0, passes = 0; passes < 64;) {
            DinSlaveRequest* r = helper.nthRequest(n);
            if (!r)
                break;
            // Copied, as the request may be changed or gone once its master has been told.
            const DinRequestDesc desc = r->desc();
            const s64 end = requiredEnd(desc);
            // A request is only ever shortened: an end of 0 from the timeline leaves it alone, and
            // so does an end no earlier than its own.
            if (end != 0 && (desc.end == 0 || end < static_cast<s64>(desc.end)) && !r->finished() && desc.master) {
                FidGuardedCall(desc.master, [&] { desc.master->lostSlave(desc.cookie, static_cast<u64>(end)); });
                n = 0;
                // The limit of 64 keeps a master that does not shorten its request from holding
                // the loop for ever.
                ++passes;
                continue;
            }
            ++n;
        }
    }
}

void DswobStateMachine::lostSlave(u32 channel, u32 cookie, s64 winnerStart)
{
    PresRec* rec = nullptr;
    DynState* d = nullptr;
    // A cookie for a state no longer in use is ignored.
    if (!fromCookie(cookie, &rec, &d))
        return;
    ChannelBlock& block = d->blocks[channel];
    d->blocksUsed = true;
    anyBlocksUsed_ = true;
    if (block.request && d->skeleton) {
        if (PixDinSlaveTemplate* t = d->skeleton->channelTemplate(channels_[channel].kind(), channels_[channel].part()))
            t->setRequestEnd(block.request, static_cast<u64>(winnerStart));
    } else {
        // No request is stored yet, so this comes from inside addRequest; issueRequests applies
        // the end afterwards.
        block.lostAt = static_cast<u64>(winnerStart);
    }
    // The state already heads there, or the change is being made right now, so no second one is
    // started.
    if (d->goal == lostState_ || goingToLost_)
        return;
    const s64 step = lostSlaveStep(winnerStart);
    if (step == 0)
        return;
    if (batching_)
        earliestLost_ = earliestLost_ == 0 ? step : std::min(earliestLost_, step);
    else
        goToLostSlaveState(step);
}

s64 DswobStateMachine::lostSlaveStep(s64 winnerStart)
{
    // Counts back so that the way to the lost-slave state is done when the winner takes over. The
    // delay is part of both terms: with a winner at 500, a delay of 5 and a way of 12 steps, 500 +
    // 5 - 17 gives 488.
    const s64 step = winnerStart + mastersDelay(winnerStart) - stepsToLostSlaveState(winnerStart);
    const PresRec* atWinner = presenceAt(winnerStart);
    const PresRec* atStep = presenceAt(step);
    // If the reckoned step falls under another presence, or none, the winner's own record start is
    // used, so that the change touches only the presence that lost the channel. 0 means nothing to
    // do.
    if (atWinner == atStep)
        return atStep ? step : 0;
    return atWinner ? atWinner->start : 0;
}

// Steps from step until the lost-slave state is reached, the masters' delay included; 0 when the
// owner's configuration does not lead there.
s64 DswobStateMachine::stepsToLostSlaveState(s64 step)
{
    s64 total = mastersDelay(step);
    const PresRec* rec = presenceAt(step);
    const DswobStateInfo info = stateAtStep(step);
    DswobStateQuery query{info.currentState, info.startStep, rec ? rec->presence : nullptr, rec ? rec->doid : 0};
    for (int n = 0; n < 16; ++n) {
        if (query.currentState == lostState_)
            return total;
        DswobStateConfig config{};
        config.nextState = 255;
        if (askUser(1, [&] { return user_->stateConfig(query, lostState_, &config); }) != 0)
            return 0;
        s64 added = 0;
        if (config.kind == DswobStateKindTeleblur || config.kind == DswobStateKindBorrowing) {
            // A state without a priority or skeleton borrows nothing and adds no time to the way.
            if (config.priority != 0 && config.presenceSkeleton) {
                // An unlimited state does not lead on by itself, so there is no way to reckon.
                if (config.duration >= DswobUnlimitedDuration)
                    return 0;
                added = config.duration;
                // A state that has yet to begin adds the wait: a start of 110 seen from step 100
                // with a duration of 20 adds 30.
                if (added != 0 && query.startStep > step)
                    added += query.startStep - step;
            }
        } else if (config.kind != DswobStateKindInstant) {
            return 0;
        }
        if (config.nextState == 255)
            return 0;
        total += added;
        query.currentState = config.nextState;
        query.startStep += added;
    }
    return 0;
}

// What the borrowers of the machine's channels need before they let go, at step.
s64 DswobStateMachine::mastersDelay(s64 step)
{
    if (!channelsLent_)
        return 0;
    // The borrowers are asked about a step the log holds, the one nearest to that wanted.
    const s64 at = stateMan_ ? stateMan_->findLoggedStepNear(step) : step;
    s64 delay = 0;
    const auto ask = [&](DswobChannel& channel) {
        DinSlaveTemplate<DswobBorrowedRequest>* requests = channel.requestsIfMade();
        DinSlaveRequest* r = requests ? requests->helper().activeRequestAtStep(static_cast<u64>(at)) : nullptr;
        // True means only that a borrower is active on the channel; it ends the walk over the
        // parts even if that borrower faults.
        if (!r || !r->desc().master)
            return false;
        const DinRequestDesc desc = r->desc();
        u64 answer = 0;
        if (FidGuardedCall(desc.master, [&] { answer = desc.master->suggestedDelay(desc.cookie, static_cast<u64>(at)); }))
            delay = static_cast<s64>(answer);
        return true;
    };
    // The answers are not added up: the last borrower that answers decides, and the parts are
    // asked only up to the first one lent.
    ask(channels_[0]);
    for (u32 part = 0; part < DinSkeletonParts; ++part)
        if (ask(channels_[1 + part]))
            break;
    ask(channels_[5]);
    return delay;
}

void DswobStateMachine::goToLostSlaveState(s64 step)
{
    const s64 newest = newestLogged();
    // Steps already logged are not changed. With 500 logged, a step of 488 is too late and becomes
    // 501.
    const bool immediately = step < newest + 1;
    if (immediately)
        step = newest + 1;
    PresRec* rec = presenceAt(step);
    if (!rec) {
        ZLOG(sLog, 5, u"StateMachine %08x doid %lld: no presence at step %lld to take to the lostSlaveState\n",
             Self(this), Ll(userDoid()), Ll(step));
        return;
    }
    ZLOG(sLog, 5, u"StateMachine %08x doid %lld: going to lostSlaveState by step %lld %s\n", Self(this),
         Ll(userDoid()), Ll(step), immediately ? "immediately" : "gracefully");
    // Setting the state cuts channel requests, which can call lostSlave again; the flag stops it
    // from starting the same change once more.
    goingToLost_ = true;
    const DynState* d = dynAt(rec, step);
    // When late the object is put into the lost-slave state at once. Otherwise it keeps its state
    // and gets the other as goal, so configure lays out the normal way there.
    const u8 state = immediately || !d ? lostState_ : d->current;
    setState(false, false, step, step, rec->doid, state, lostState_);
    goingToLost_ = false;
    if (stateMan_)
        stateMan_->invalidate(step);
}

void DswobStateMachine::requestEnded(u32 channel, u32 cookie)
{
    PresRec* rec = nullptr;
    DynState* d = nullptr;
    // The request no longer exists at the lender, so the pointer is dropped and releaseDyn will
    // not delete it again.
    if (fromCookie(cookie, &rec, &d))
        d->blocks[channel].request = nullptr;
}

void DswobStateMachine::activeAt(s64 step)
{
    // The log is asked to make the step's state only when it has none there yet.
    if (stateMan_ && stateManIndex_ != 0xffff && !stateMan_->stateAtIfPresent(stateManIndex_, step))
        stateMan_->stateAt(rovivUserName(), stateManIndex_, step);
}

// --- Lending face -------------------------------------------------------------------------------

namespace {

u32 ChannelIndex(u32 channel, u32 part)
{
    if (channel == DinChannelPosOri)
        return 0;
    // The parts follow block 0, so part 2 is block 3. DswobChannelCount is the answer for a
    // channel that does not exist, and the callers test for it.
    if (channel == DinChannelPart)
        return part < DinSkeletonParts ? 1 + part : DswobChannelCount;
    return channel == DinChannelThird ? 5 : DswobChannelCount;
}

} // namespace

PixDinSlaveTemplate* DswobStateMachine::channelTemplate(u32 channel, u32 part)
{
    const u32 index = ChannelIndex(channel, part);
    if (index >= DswobChannelCount)
        return nullptr;
    // Called for its effect: notifyMasters and mastersDelay pass over a channel whose request
    // table has not been made.
    channels_[index].requests();
    return &channels_[index];
}

void DswobStateMachine::setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request, PixDinDetailsLookup* details)
{
    const u32 index = ChannelIndex(channel, part);
    if (index >= DswobChannelCount || !request || request->finished())
        return;
    const s64 start = static_cast<s64>(request->desc().start);
    const DynState* d = dynAt(presenceAt(start), start);
    // Details are taken only if the state at the request's start has something to lend, either its
    // own block or the presence's skeleton.
    if (d && (d->blocks[index].active || d->skeleton))
        DinSlaveTemplate<DswobBorrowedRequest>::payload(request)->details = details;
}

void DswobStateMachine::setPosOriFlag(DinSlaveRequest* request, u8 flag)
{
    if (!request || request->finished())
        return;
    const s64 start = static_cast<s64>(request->desc().start);
    const DynState* d = dynAt(presenceAt(start), start);
    const DswobBorrowedRequest* b = DinSlaveTemplate<DswobBorrowedRequest>::payload(request);
    // When the state drives block 0 itself its own flag counts. Only a request passed through to
    // the skeleton hands the borrower's flag on.
    if (d && !d->blocks[0].active && d->skeleton && b->forwarded)
        d->skeleton->setPosOriFlag(b->forwarded, flag);
}

// --- The teleport blur's point ------------------------------------------------------------------

bool DswobStateMachine::teleblurStart(s64 step, Triple* position, FastOri* orientation) const
{
    const DynState* d = dynAt(presenceAt(step), step);
    if (!d || !d->hasBlur)
        return false;
    // The answer speaks for the position alone; whether an orientation was known is not reported.
    if (orientation)
        blurOf(*d)->startOrientation(orientation);
    return blurOf(*d)->startPosition(position);
}

void DswobStateMachine::pointAt(s64 step, u32 flags, RovivOrientedPoint* out)
{
    *out = RovivOrientedPoint{};
    PresRec* rec = presenceAt(step);
    DynState* d = dynAt(rec, step);
    if (!d || !d->hasBlur)
        return;
    // Set before the owner is asked: if it has no target the point stays valid but carries no
    // flags, so a reader must test the flags for each value.
    out->valid = true;
    Triple start(0, 0, 0);
    const bool hasStart = blurOf(*d)->startPosition(&start);
    Triple target(0, 0, 0);
    FastOri orientation = FastOri::identity();
    if (askUser(1, [&] { return user_->teleblurTarget(d->current, step, rec->presence, hasStart, start, &target, &orientation); }) != 0)
        return;
    if (flags & RovivPointPosition) {
        out->position = blurOf(*d)->positionAt(step, target);
        out->flags |= RovivPointPosition;
    }
    if (flags & RovivPointOrientation) {
        out->orientation = blurOf(*d)->orientationAt(step, target, orientation);
        out->flags |= RovivPointOrientation;
    }
    if (flags & RovivPointVelocity) {
        // The flag is set on each step of the blur, with velocity zero where the branch below is
        // not taken.
        out->flags |= RovivPointVelocity;
        // Still on the first and the last step of the blur.
        if (step > d->effective && step < d->end - 1) {
            const Triple now = blurOf(*d)->positionAt(step, target);
            const Triple before = blurOf(*d)->positionAt(step - 1, target);
            // The way covered since the step before, times 30 steps in a second: 0.1 in one step
            // gives 3 per second. Both positions use the same target, so a moving target does not
            // add to it.
            out->velocity = Triple((now.x() - before.x()) * StepsPerSecond, (now.y() - before.y()) * StepsPerSecond,
                                   (now.z() - before.z()) * StepsPerSecond);
        }
    }
}

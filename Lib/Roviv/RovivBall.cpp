/*
 * Keeps a ball's state for each step in the root's state log and converts it to and from the
 * records sent to other hosts. The helper's active mode picks the record: Local holds a position
 * in the object's reference frame, Relative holds differences from the main body. Unpacking a
 * Relative record therefore takes two moves, decoding into relative_ and adding the main body in
 * initState(). When the log needs a new step, stepState() uses a pushed state if there is one and
 * otherwise has the root compute the whole object. State can be reached only after setRoot() has
 * won a user slot.
 */
#include "Roviv/RovivBall.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"

#include <cstdint>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Roviv");

u32 Identity(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

RovivBallState* AsState(void* p) { return static_cast<RovivBallState*>(p); }

} // namespace

PoxRovivBall* NewRovivBall() { return new PoxRovivBall(); }

PoxRovivBall::PoxRovivBall() : helper_(NewRovivBallHelper())
{
    helper_->setStateSink(this);
    reset();
}

// Leaves lead_ and pushed_ as they are; setting leadStep_ to 0 is what makes the lead copy
// unreadable.
void PoxRovivBall::reset()
{
    root_ = nullptr;
    relative_ = RovivBallRelative{};
    relative_.mode = 0xffff; // nothing decoded yet
    relativeStep_ = 0;
    debugLevel_ = 0;
    debugName_[0] = 0;
    leadStep_ = 0;
    runMode_ = RunModeReboot;
}

// A null root, or one without a log, also gives up the user index, unlike reset(), which drops
// only the root. A different log means a new registration and a fresh chance to log a missing
// slot.
void PoxRovivBall::setRoot(PixRovivBallOwnerRoot* root)
{
    root_ = root;
    helper_->setRoot(root);
    PixRovivStateMan* log = root ? root->stateMan() : nullptr;
    // The log keeps its users while it lives: given its log again, the ball keeps its place there.
    if (log && log == log_)
        return;
    log_ = log;
    userIndex_ = RovivStateManNoUser;
    noSlotLogged_ = false;
    if (!log_)
        return;
    userIndex_ = log_->registerUser(this, sizeof(RovivBallState));
    pushed_.helper().setSink(log_);
}

bool PoxRovivBall::hasSlot()
{
    // A stopped ball keeps its place in the log but reads and writes it only once given its root.
    if (!root_)
        return false;
    if (log_ && userIndex_ != RovivStateManNoUser)
        return true;
    if (log_ && !noSlotLogged_) {
        noSlotLogged_ = true;
        ZLOG(sLog, 4, u"%s.RovivBall: the state log has no free user slot; the ball keeps no state\n", rootName());
    }
    return false;
}

// Operating takes effect only from Reboot, so repeating it changes nothing here. Any other mode
// resets the ball and forgets the root, which has to be set again before state can be stored.
void PoxRovivBall::setStoreRunMode(RunMode mode)
{
    if (mode == RunModeOperating) {
        if (runMode_ == RunModeReboot) {
            relativeStep_ = 0;
            runMode_ = RunModeOperating;
        }
    } else {
        reset();
    }
    helper_->setRunMode(mode);
}

void PoxRovivBall::releaseStore()
{
    if (--refCount_ > 0)
        return;
    helper_->release();
    delete this;
}

void PoxRovivBall::setDebug(int level, const char* name)
{
    debugLevel_ = level;
    std::strncpy(debugName_, name ? name : "", sizeof debugName_ - 1);
    // strncpy() writes no terminator when the name fills the 63 bytes it may copy.
    debugName_[sizeof debugName_ - 1] = 0;
}

// Tries the log's cache before the full lookup. Null means the ball has no root or no slot.
RovivBallState* PoxRovivBall::stateAt(s64 step)
{
    if (!hasSlot())
        return nullptr;
    if (void* cached = log_->cachedStateAt(userIndex_, step))
        return AsState(cached);
    return AsState(log_->stateAt("RovivBall", userIndex_, step));
}

RovivBallState* PoxRovivBall::stateAtIfPresent(s64 step)
{
    if (!hasSlot())
        return nullptr;
    return AsState(log_->stateAtIfPresent(userIndex_, step));
}

RovivBallState* PoxRovivBall::pushedStateAt(s64 step)
{
    return const_cast<RovivBallState*>(pushed_.dataAtStep(step));
}

int PoxRovivBall::storeState(s64 step, const RovivBallState& state, bool pushed)
{
    if (!hasSlot())
        return 1;
    // While operating, a pushed state waits in pushed_ until stepState() or the helper's collide()
    // picks it up. In other modes, or when the state was computed, it goes straight into the log.
    if (pushed && runMode_ == RunModeOperating) {
        pushed_.addData(step, state);
        return 0;
    }
    return log_->setUserState(userIndex_, step, &state, sizeof state);
}

int PoxRovivBall::leadPositionAt(s64 step, Triple* position)
{
    // A leadStep_ of 0 stands for no lead copy. An inactive copy fails here, whereas
    // leadActiveAt() answers it with 0 and false.
    if (leadStep_ == 0 || step != leadStep_ || helper_->activeMode() != RovivBallActiveModeLocal || !lead_.active)
        return 1;
    *position = lead_.position;
    return 0;
}

int PoxRovivBall::leadActiveAt(s64 step, bool* active)
{
    if (leadStep_ == 0 || step != leadStep_ || helper_->activeMode() != RovivBallActiveModeLocal)
        return 1;
    *active = lead_.active != 0;
    return 0;
}

void PoxRovivBall::printState(const void* state)
{
    const RovivBallState& s = *static_cast<const RovivBallState*>(state);
    const bool local = helper_->activeMode() == RovivBallActiveModeLocal;
    if (!s.active) {
        if (local)
            ZLOG(sLog, 4, u"Local Inactive (RovivBallActiveMode: %d)\n", 0);
        else
            ZLOG(sLog, 4, u"Relative Inactive.(RovivBallActiveMode: %d)\n", 0);
        return;
    }
    const Triple& p = s.position;
    const Triple& v = s.velocity;
    if (local) {
        ZLOG(sLog, 4, u"LocalPos: %g %g %g\n", p.x(), p.y(), p.z());
        ZLOG(sLog, 4, u"LocalVel: %.20g %.20g %.20g\n", v.x(), v.y(), v.z());
    } else {
        ZLOG(sLog, 4, u"RelPos: %g %g %g\n", p.x(), p.y(), p.z());
        ZLOG(sLog, 4, u"RelVel: %.20g %.20g %.20g\n", v.x(), v.y(), v.z());
    }
}

// Returns 0 on success, 1 when nothing was written, and 3 when the position does not fit the
// reference frame. In the last case the record is still written, with a zero position and the true
// velocity.
int PoxRovivBall::marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length)
{
    const RovivBallState& s = *static_cast<const RovivBallState*>(state);
    int result = 0;
    u32 written = 0;
    if (helper_->activeMode() == RovivBallActiveModeLocal) {
        RovivBallLocal r{};
        r.mode = s.active ? 1 : 0;
        if (s.active) {
            const DobRefFrame* frame = helper_->dobRefFrame();
            Triple local(0, 0, 0);
            if (!frame || frame->needsRecentering(s.position))
                result = 3;
            else
                local = frame->toLocal(s.position);
            r.yes.lpos.localX = local.x();
            r.yes.lpos.localY = local.y();
            r.yes.lpos.localZ = local.z();
            r.yes.lvel.localVelX = s.velocity.x();
            r.yes.lvel.localVelY = s.velocity.y();
            r.yes.lvel.localVelZ = s.velocity.z();
        }
        written = RovivBallLocalMarshal(r, buffer, maximum);
    } else {
        relative_ = RovivBallRelative{};
        relative_.mode = s.active ? 1 : 0;
        if (s.active) {
            Triple p(0, 0, 0), v(0, 0, 0);
            // Without a main body p and v stay zero and the differences equal the global values.
            if (PixRovivPosVelQuery* main = helper_->mainBodySource())
                main->posVelAt(step, &p, &v);
            relative_.yes.dpos.deltaX = s.position.x() - p.x();
            relative_.yes.dpos.deltaY = s.position.y() - p.y();
            relative_.yes.dpos.deltaZ = s.position.z() - p.z();
            relative_.yes.dvel.deltaVelX = s.velocity.x() - v.x();
            relative_.yes.dvel.deltaVelY = s.velocity.y() - v.y();
            relative_.yes.dvel.deltaVelZ = s.velocity.z() - v.z();
        }
        written = RovivBallRelativeMarshal(relative_, buffer, maximum);
    }
    *length = written;
    return written == 0 ? 1 : result;
}

int PoxRovivBall::demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used)
{
    RovivBallState* s = AsState(state);
    *s = RovivBallState{};
    if (helper_->activeMode() == RovivBallActiveModeLocal) {
        RovivBallLocal r{};
        const Result e = RovivBallLocalDemarshal(buffer, remaining, &r, used);
        if (e != Ok)
            return static_cast<int>(e);
        if (r.mode == 1) {
            const DobRefFrame* frame = helper_->dobRefFrame();
            // The record holds frame coordinates, which mean nothing without a valid frame, and
            // the lines below use the frame unchecked.
            if (!frame || !frame->isValid())
                FidRestart();
            s->active = 1;
            s->position = frame->toGlobal(Triple(r.yes.lpos.localX, r.yes.lpos.localY, r.yes.lpos.localZ));
            s->velocity.set(r.yes.lvel.localVelX, r.yes.lvel.localVelY, r.yes.lvel.localVelZ);
            ZLOG(sLog, 5, u"%s.RovivBall: Demarshall lead rovivBall %08x step %lld %s: pos (%g, %g, %g)\n", rootName(),
                 Identity(this), static_cast<long long>(step), debugName_, s->position.x(), s->position.y(),
                 s->position.z());
        } else {
            ZLOG(sLog, 5, u"%s.RovivBall: Demarshall lead rovivBall %08x step %lld: inactive\n", rootName(),
                 Identity(this), static_cast<long long>(step));
        }
        // Inactive states are copied too, so that leadActiveAt() can report them.
        lead_ = *s;
        leadStep_ = step;
        return 0;
    }
    relativeStep_ = step;
    const Result e = RovivBallRelativeDemarshal(buffer, remaining, &relative_, used);
    if (e != Ok)
        return static_cast<int>(e);
    s->active = relative_.mode == 1 ? 1 : 0;
    // The log completes only the states a record does not hold; the main body, registered before
    // this ball, is already unpacked: complete the state from it now.
    if (s->active)
        initState(step, s);
    return 0;
}

// Rebuilds the state from relative_, the record decoded last, so it has to run before another is
// decoded. A ball sent as 2 ahead of a body at 10 lands at 12.5 if the receiver has that body at
// 10.5. The lead copy is dropped in either mode.
void PoxRovivBall::initState(s64 step, void* state)
{
    leadStep_ = 0;
    RovivBallState* s = AsState(state);
    if (s->active && helper_->activeMode() == RovivBallActiveModeRelative) {
        Triple p(0, 0, 0), v(0, 0, 0);
        if (PixRovivPosVelQuery* main = helper_->mainBodySource())
            main->posVelAt(step, &p, &v);
        s->position.set(p.x() + relative_.yes.dpos.deltaX, p.y() + relative_.yes.dpos.deltaY,
                        p.z() + relative_.yes.dpos.deltaZ);
        s->velocity.set(v.x() + relative_.yes.dvel.deltaVelX, v.y() + relative_.yes.dvel.deltaVelY,
                        v.z() + relative_.yes.dvel.deltaVelZ);
        if (debugLevel_ > 0)
            ZLOG(sLog, 5, u"%s.RovivBall: demFollow rovivBall %08x step %d %s: pos (%f, %f, %f)\n", rootName(),
                 Identity(this), static_cast<int>(step & 0xfff), debugName_, s->position.x(), s->position.y(),
                 s->position.z());
    }
    relativeStep_ = 0;
}

void PoxRovivBall::stepState(s64 step, const void* previous, void* state)
{
    RovivBallState* s = AsState(state);
    // A pushed state wins over physics, and the root is not asked to compute.
    if (const RovivBallState* p = pushed_.dataAtStep(step)) {
        *s = *p;
        ZLOG(sLog, 5, u"RovivBall %s: pushing pos (%f,%f,%f) into step %lld\n", debugName_, s->position.x(),
             s->position.y(), s->position.z(), static_cast<long long>(step));
        return;
    }
    const RovivBallState* before = static_cast<const RovivBallState*>(previous);
    if (before && before->active && root_) {
        // computeStep() takes the step before the wanted one: for step 101 it gets 100. The result
        // reaches the log through storeState(), called from the helper's unpack(), so the state is
        // not filled here.
        root_->computeStep(step - 1);
        return;
    }
    *s = RovivBallState{};
}

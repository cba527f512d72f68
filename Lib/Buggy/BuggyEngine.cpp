/*
 * Connects the gearbox rules to the physics state log, which calls back to initialise, step, print
 * and transfer one RovivBuggyState per step. Each state follows from the one before plus what the
 * owner reports, so the log can recompute a stretch of steps after a correction. Owner and log are
 * both optional: without a log, queries give the reset state, and without an owner, speed, pedals
 * and seat count as zero. Whenever a state is overwritten from outside the stepping, the owner is
 * told which step its derived data is stale from.
 */
#include "Buggy/BuggyEngine.h"

#include "Buggy/BuggyTuning.h"
#include "LogApi/Log.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Buggy");

// The log hands out untyped memory, so the state is copied out rather than accessed through a cast
// pointer.
RovivBuggyState Read(const void* state)
{
    RovivBuggyState s{};
    std::memcpy(&s, state, sizeof s);
    return s;
}

}  // namespace

BuggyEngine::BuggyEngine()
{
    // The engine's edprop defaults until the member arrives.
    setEngine(BuggyDefaultTuning().engine);
}

void BuggyEngine::setStateManager(PixRovivStateMan* manager)
{
    stateMan_ = manager;
    slot_ = manager ? manager->registerUser(this, sizeof(RovivBuggyState)) : RovivStateManNoUser;
}

// The engine is kept twice, whole for shift points, torque and rpm and as a ratio table; both must
// change together or the ratio and the shifts would disagree.
void BuggyEngine::setEngine(const BuggyDaspEngine& engine)
{
    engine_ = engine;
    ratios_.setEngine(engine);
}

RovivBuggyState BuggyEngine::stateAt(s64 step)
{
    if (!stateMan_ || slot_ == RovivStateManNoUser)
        return BuggyEngineResetState();
    // The cached state is tried first; stateAt() is the fallback when there is none.
    void* state = stateMan_->cachedStateAt(slot_, step);
    if (!state)
        state = stateMan_->stateAt(rovivUserName(), slot_, step);
    return state ? Read(state) : BuggyEngineResetState();
}

bool BuggyEngine::resetAt(s64 step)
{
    if (!stateMan_ || slot_ == RovivStateManNoUser)
        return false;
    const RovivBuggyState s = BuggyEngineResetState();
    // The owner is told before the write, so it hears of the reset even when the log then refuses
    // it.
    invalidateFrom(step);
    return stateMan_->setUserState(slot_, step, &s, sizeof s) == 0;
}

double BuggyEngine::ratioFrom(s64 step, const RovivBuggyState& previous)
{
    BuggyRatioInputs in;
    in.previous = previous;
    if (owner_) {
        // Speed comes from the step before, since the owner's own part of this step runs after the
        // engine's.
        in.forwardSpeed = owner_->forwardSpeedAt(step - 1);
        owner_->pedalsAt(step, &in.brake, &in.gasPedal);
    }
    return BuggyRevolutionRatio(ratios_, engine_, frontRadius_, in);
}

double BuggyEngine::revolutionRatioAt(s64 step)
{
    // Computed afresh: the log may have gone back and changed the inputs since.
    return ratioFrom(step, stateAt(step - 1));
}

void BuggyEngine::invalidateFrom(s64 step)
{
    if (owner_)
        owner_->engineInvalidated(step);
}

void BuggyEngine::printState(const void* state)
{
    const RovivBuggyState s = Read(state);
    ZLOG(sLog, 4, u"       engine time: %lld\n", static_cast<long long>(s.engineTime));
    static const WChar* const names[] = {
        u"       engine state: ignition\n",        u"       engine state: transition running\n",
        u"       engine state: running\n",         u"       engine state: transition stop\n",
        u"       engine state: stop\n",
    };
    // The test also guards the array index: a state above 4 prints no name.
    if (s.engineState <= BuggyEngineStop)
        ZLOG(sLog, 4, u"%s", names[s.engineState]);
    ZLOG(sLog, 4, u"         gear: %2d\n", static_cast<int>(s.gear));
}

int BuggyEngine::marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length)
{
    (void)step;
    *length = RovivBuggyStateMarshal(Read(state), buffer, maximum);
    // The wire form is exactly five bytes; any other length is reported as failure, with *length
    // already set.
    return *length == 5 ? 0 : 1;
}

int BuggyEngine::demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used)
{
    RovivBuggyState s{};
    unsigned taken = 0;
    const Result r = RovivBuggyStateDemarshal(buffer, remaining, &s, &taken);
    *used = taken;
    // On failure the log's state stays untouched, though *used has been written.
    if (r != Ok)
        return static_cast<int>(r);
    std::memcpy(state, &s, sizeof s);
    invalidateFrom(step);
    return 0;
}

void BuggyEngine::stepState(s64 step, const void* previous, void* state)
{
    const RovivBuggyState before = previous ? Read(previous) : BuggyEngineResetState();
    RovivBuggyState next = before;
    // While carried, the previous state is copied unchanged, so the start, stop and shift counters
    // freeze as well.
    if (!owner_ || !owner_->carriedAt(step)) {
        const double r = ratioFrom(step, before);
        const u32 seat = owner_ ? owner_->driverSeatStateAt(step - 1) : 0;
        next = BuggyEngineNextState(before, seat, r, engine_);
    }
    std::memcpy(state, &next, sizeof next);
    // Runs after the new state has been written to the log's buffer, so the owner's physics
    // follows a finished engine step.
    if (owner_ && !owner_->carriedAt(step))
        owner_->afterEngineStep(step);
}

void BuggyEngine::initState(s64 step, void* state)
{
    (void)step;
    const RovivBuggyState s = BuggyEngineResetState();
    std::memcpy(state, &s, sizeof s);
}

/*
 * Turns key presses into per-step input flags and those flags into movement speeds. On the pilot's
 * host step() samples the keys and writes flags to the tunnel for the step being prepared;
 * jumpKeyDown() adds to the same flags. stepState() later reads them back through inputFlagsAt()
 * and derives each state from the one before, and the advice methods report the result. The loop
 * is closed because step() looks at the current moving state to decide what a forward press means.
 * States are kept rounded to their wire form.
 */
#include "Av3/AvatarUi1.h"

#include "Dira/PoxSubthobMan.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Sui/PoxSuiTunnel.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <iterator>

static LogFacilityHandle sLog(u"Av3/Ui");

namespace {

// keyUpDelay must stay below this cap. At 60 or more, a forward key left up for any long time
// would still count as a double press.
constexpr u32 MaxReleaseCount = 60;
// stepsBeforeMovementDecay must not exceed this cap, or the counter never reaches it and the speed
// never decays.
constexpr u32 MaxEventCount = 60;

SuiAction FineAnalog(double value)
{
    SuiAction a{};
    a.type_ = SuiActionTypeFineAnalog;
    a.fineAnalog = value;
    return a;
}

} // namespace

AvatarUi1::AvatarUi1(PoxSuiTunnel* tunnel) : tunnel_(tunnel)
{
    if (!tunnel_) {
        tunnel_ = NewSuiTunnel();
        ownsTunnel_ = true;
    }
    // The order matters: the channels must line up with the constants for flags (0), heading (1)
    // and pitch (2).
    tunnel_->addChannel(SuiActionTypeLargeInt, SuiChannelTypeOneShot);
    tunnel_->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
    tunnel_->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
    autoPilot_ = ZAMTA_NEW(Av3AutoPilot)(this);
}

AvatarUi1::~AvatarUi1()
{
    // The autopilot was built with a pointer to this object, so it goes first, while the tunnel is
    // still there. A tunnel passed in by the caller is left alone.
    delete autoPilot_;
    if (ownsTunnel_ && tunnel_ && tunnel_->subthob())
        tunnel_->subthob()->releaseSubthob();
}

// The destructor is private, so this is how outside code ends the object. The pointer must not be
// used afterwards.
void AvatarUi1::release()
{
    delete this;
}

void AvatarUi1::setRovivStateMan(PixRovivStateMan* stateMan)
{
    stateMan_ = stateMan;
    // Without a log the index becomes RovivStateManNoUser, which makes stateAt() return null and
    // the speed advice 0.
    stateIndex_ = stateMan ? stateMan->registerUser(this, sizeof(AvatarUi1State)) : RovivStateManNoUser;
    tunnel_->setRovivStateMan(stateMan);
}

void AvatarUi1::setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource* source)
{
    hostSource_ = source;
    tunnel_->setRovivPilotHostAddrSource(source);
}

bool AvatarUi1::isPilotHostAt(s64 step)
{
    return hostSource_ && hostSource_->pilotHostAddr(step) == localHostAddr_;
}

// Left wins when both keys are down. With no turn key down the outputs are not written, so the
// caller must set them beforehand.
void AvatarUi1::turnKeys(s32* turn, s32* after)
{
    if (!keys_)
        return;
    if (keys_->keyDown(Av3KeyTurnLeft)) {
        *turn = -50;
        *after = 0;
    } else if (keys_->keyDown(Av3KeyTurnRight)) {
        *turn = 50;
        *after = 0;
    }
}

void AvatarUi1::setLookAtStep(s64 step, double heading, double pitch)
{
    // Angles beyond the range are cut off, not wrapped: a heading of 200 becomes 180. Both are
    // then scaled to -1..1, so heading 90 and pitch 45 are each sent as 0.5.
    heading = std::clamp(heading, -180.0, 180.0);
    pitch = std::clamp(pitch, -90.0, 90.0);
    tunnel_->addAction(static_cast<u64>(step), AvatarUi1HeadingChannel, FineAnalog(heading / 180.0));
    tunnel_->addAction(static_cast<u64>(step), AvatarUi1PitchChannel, FineAnalog(pitch / 90.0));
}

// Undoes the scaling of setLookAtStep(); a step without an analog action reads as straight ahead,
// 0 and 0.
void AvatarUi1::lookAtStep(s64 step, double* heading, double* pitch)
{
    const SuiAction h = tunnel_->action(static_cast<u64>(step), AvatarUi1HeadingChannel, false);
    const SuiAction p = tunnel_->action(static_cast<u64>(step), AvatarUi1PitchChannel, false);
    *heading = h.type_ == SuiActionTypeFineAnalog ? h.fineAnalog * 180.0 : 0.0;
    *pitch = p.type_ == SuiActionTypeFineAnalog ? p.fineAnalog * 90.0 : 0.0;
}

void AvatarUi1::setUiTuning(const AvatarUi1Tuning& tuning)
{
    tuning_ = tuning;
    // Backward values are stored negated, so a speed of 3.0 becomes -3.0 and backward motion is
    // simply negative speed. Passing the result of tuning() back in here would flip the signs
    // again.
    tuning_.backwardSpeed = -tuning.backwardSpeed;
    tuning_.backwardConstantDecay = -tuning.backwardConstantDecay;
    tuningReceived_ = true;
}

u64 AvatarUi1::preparedStep()
{
    return tunnel_->suggestedUiStepNumber();
}

bool AvatarUi1::mayMove(s64 step)
{
    // With no avatar attached nothing restricts movement. Otherwise the parking brake is asked
    // first and overrides the privilege bit.
    if (!avatar_)
        return true;
    if (avatar_->stepInParkingBrakeRange(step))
        return false;
    return (avatar_->privileges() & 0x4) != 0;
}

u32 AvatarUi1::inputFlagsAt(s64 step)
{
    const SuiAction a = tunnel_->action(static_cast<u64>(step), AvatarUi1FlagsChannel, false);
    // The block applies when flags are read, not when they are written. Flags recorded for a
    // blocked step stay in the tunnel but have no effect.
    if (a.type_ != SuiActionTypeLargeInt || !mayMove(step))
        return 0;
    return a.largeInt;
}

const AvatarUi1State* AvatarUi1::stateAt(s64 step)
{
    if (!stateMan_ || stateIndex_ == RovivStateManNoUser)
        return nullptr;
    if (void* cached = stateMan_->cachedStateAt(stateIndex_, step))
        return static_cast<const AvatarUi1State*>(cached);
    return static_cast<const AvatarUi1State*>(stateMan_->stateAt("AvatarUi1", stateIndex_, step));
}

void AvatarUi1::step()
{
    const u64 n = preparedStep();
    // Without a source the step before the prepared one is used.
    const s64 sourceStep = stepSource_ ? stepSource_->stepNumber() : static_cast<s64>(n) - 1;
    if (!isPilotHostAt(sourceStep)) {
        releaseCount_ = 0;
    } else {
        autoPilot_->step();
        const AvatarUi1State* state = stateAt(sourceStep);
        const u32 g = state ? state->movingState : Av3MovingStopped;
        const u32 c = releaseCount_;
        // The count is taken before a forward press clears it, so this can be true only on the
        // first step of a new press. With the default delay of 6, releasing forward for 2 to 6
        // steps and pressing again is a double press; 1 step or 7 is not.
        const bool doublePress = c >= 2 && c <= tuning_.keyUpDelay;
        u32 f = 0;
        const bool forward = keys_ && keys_->keyDown(Av3KeyForward);
        if (forward) {
            releaseCount_ = 0;
            switch (g) {
            case Av3MovingWalking:
                f = doublePress ? Av3InputRun : Av3InputWalk;
                running_ = doublePress;
                break;
            case Av3MovingRunning:
                f = doublePress ? Av3InputSprint : Av3InputRun;
                running_ = true;
                break;
            case Av3MovingBackward:
                f = Av3InputWalk;
                running_ = false;
                break;
            case Av3MovingSprinting:
                if (doublePress) {
                    if (panels_ && panelId_ != 0)
                        panels_->notifyPanel(panelId_, 3);
                    running_ = true;
                }
                f = Av3InputSprint;
                break;
            default:
                // running_ outlives the moving state while forward stays held. If the avatar is
                // stopped by a brake during a run, it runs again afterwards instead of starting at
                // a walk.
                f = running_ ? Av3InputRun : Av3InputWalk;
                break;
            }
        } else {
            if (keys_ && keys_->keyDown(Av3KeyBackward)) {
                // A backward press also clears the release count, so forward, backward, forward is
                // not a double press.
                releaseCount_ = 0;
                f = Av3InputBackward;
            } else if (releaseCount_ < MaxReleaseCount) {
                ++releaseCount_;
            }
            running_ = false;
        }
        if (keys_ && keys_->keyDown(Av3KeyStrafeLeft))
            f |= Av3InputStrafeLeft;
        else if (keys_ && keys_->keyDown(Av3KeyStrafeRight))
            f |= Av3InputStrafeRight;
        if (f != 0) {
            SuiAction a{};
            a.type_ = SuiActionTypeLargeInt;
            // Merges with what the step already holds; otherwise a jump recorded by jumpKeyDown()
            // for this step would be lost.
            a.largeInt = inputFlagsAt(static_cast<s64>(n)) | f;
            tunnel_->addAction(n, AvatarUi1FlagsChannel, a);
        }
    }
    // Runs on every host, not just the pilot's, and after the input above has been added.
    if (PixSubthob* sub = tunnel_->subthob())
        sub->step();
}

void AvatarUi1::jumpKeyDown(bool repeat)
{
    const u64 n = preparedStep();
    const s64 sourceStep = stepSource_ ? stepSource_->stepNumber() : static_cast<s64>(n) - 1;
    // Ignoring repeats means a held key asks for one jump only.
    if (repeat || !isPilotHostAt(sourceStep))
        return;
    SuiAction a{};
    a.type_ = SuiActionTypeLargeInt;
    a.largeInt = inputFlagsAt(static_cast<s64>(n)) | Av3InputJump;
    tunnel_->addAction(n, AvatarUi1FlagsChannel, a);
}

// Sends the state through marshal and demarshal so that the stored numbers equal what a receiver
// would decode. Without this, a host that computes a state and one that receives it could drift
// apart through rounding. If decoding fails, the state is left unchanged.
void AvatarUi1::quantise(AvatarUi1State* state)
{
    AvatarUi1StateDasp wire{state->movingState, state->stepsAfterMovementEvent, state->movementSpeed,
                            state->strafingSpeed};
    u8 bytes[16];
    const unsigned length = AvatarUi1StateDaspMarshal(wire, bytes, sizeof bytes);
    AvatarUi1StateDasp back{};
    unsigned used = 0;
    if (AvatarUi1StateDaspDemarshal(bytes, length, &back, &used) != Ok)
        return;
    state->movingState = back.movingState;
    state->stepsAfterMovementEvent = back.stepsAfterMovementEvent;
    state->movementSpeed = back.movementSpeed;
    state->strafingSpeed = back.strafingSpeed;
}

void AvatarUi1::printState(const void* state)
{
    const auto* s = static_cast<const AvatarUi1State*>(state);
    ZLOG(sLog, 4, u"     movementState: %u\n", s->movingState);
    ZLOG(sLog, 4, u"     stepsAfterKeypress %u\n", s->stepsAfterMovementEvent);
    ZLOG(sLog, 4, u"     movementSpeed: %.20f\n", s->movementSpeed);
    ZLOG(sLog, 4, u"     strafingSpeed: %.20f\n", s->strafingSpeed);
}

int AvatarUi1::marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length)
{
    AvatarUi1State s = *static_cast<const AvatarUi1State*>(state);
    quantise(&s);
    const AvatarUi1StateDasp wire{s.movingState, s.stepsAfterMovementEvent, s.movementSpeed, s.strafingSpeed};
    // The wire form is exactly 7 bytes; a smaller buffer is refused before anything is written.
    // The result is 0 for success and 1 for failure.
    if (maximum < 7)
        return 1;
    *length = AvatarUi1StateDaspMarshal(wire, buffer, maximum);
    return *length == 7 ? 0 : 1;
}

int AvatarUi1::demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used)
{
    AvatarUi1StateDasp wire{};
    unsigned n = 0;
    // On failure neither the state nor the used count is touched.
    if (AvatarUi1StateDaspDemarshal(buffer, remaining, &wire, &n) != Ok)
        return 1;
    *static_cast<AvatarUi1State*>(state) = {wire.movingState, wire.stepsAfterMovementEvent, wire.movementSpeed,
                                            wire.strafingSpeed};
    *used = n;
    return 0;
}

void AvatarUi1::initState(s64, void* state)
{
    *static_cast<AvatarUi1State*>(state) = AvatarUi1State{0, 0, 0.0, 0.0};
}

void AvatarUi1::stepState(s64 step, const void* previous, void* out)
{
    AvatarUi1State s = previous ? *static_cast<const AvatarUi1State*>(previous) : AvatarUi1State{0, 0, 0.0, 0.0};
    s.stepsAfterMovementEvent = std::min(s.stepsAfterMovementEvent + 1, MaxEventCount);
    // Any movement input resets the counter, so decay starts only after that many steps without
    // one. The constant part is taken first and stops at 0, then the fraction of what is left:
    // with 0.5 and 0.2, a speed of 5.0 becomes 4.5 and then 3.6. The default fraction of 1.0 stops
    // the avatar in a single step.
    if (s.stepsAfterMovementEvent >= tuning_.stepsBeforeMovementDecay) {
        double& v = s.movementSpeed;
        if (v > 0.0) {
            v = std::max(v - tuning_.forwardConstantDecay, 0.0);
            v = v - tuning_.forwardPercentDecay * v;
        } else if (v < 0.0) {
            // The constant is kept negated: subtracting it moves the speed toward 0.
            v = std::min(v - tuning_.backwardConstantDecay, 0.0);
            v = v - tuning_.backwardPercentDecay * v;
        }
    }
    // Ends the long tail of a fractional decay. Tuned speeds must be larger than 0.1, or the state
    // falls back to stopped on the next step.
    if (s.movementSpeed <= 0.1 && s.movementSpeed >= -0.1) {
        s.movingState = Av3MovingStopped;
        s.movementSpeed = 0.0;
    }
    const u32 flags = inputFlagsAt(step);
    const bool w = flags & Av3InputWalk, r = flags & Av3InputRun, sp = flags & Av3InputSprint,
               b = flags & Av3InputBackward;
    // The transition table: a row per moving state, a column per input (walk, else run, else
    // sprint, else backward).
    enum Speed { Zero, Walking, Running, Sprinting, Backward };
    struct Move
    {
        bool stay;
        u32 state;
        Speed speed;
    };
    // Keeps both state and speed; its other two members are not read.
    static constexpr Move Stay{true, 0, Zero};
    // State values have gaps, so they are looked up here to find the table row. This order must
    // match the rows of Table.
    static constexpr u32 Rows[] = {Av3MovingStopped, Av3MovingWalking, Av3MovingRunning, Av3MovingBackward,
                                   Av3MovingSprinting};
    // Backward from a walk, run or sprint first gives stopped with speed 0; if the key is still
    // held, the next step moves from stopped to backward.
    static constexpr Move Table[5][4] = {
        {{false, 1, Walking}, {false, 2, Running}, {false, 8, Sprinting}, {false, 5, Backward}},
        {Stay, {false, 2, Running}, {false, 8, Sprinting}, {false, 0, Zero}},
        {{false, 1, Walking}, Stay, {false, 8, Sprinting}, {false, 0, Zero}},
        {{false, 1, Walking}, {false, 2, Running}, {false, 8, Sprinting}, Stay},
        {{false, 1, Walking}, {false, 2, Sprinting}, Stay, {false, 0, Zero}},
    };
    const int column = w ? 0 : r ? 1 : sp ? 2 : b ? 3 : -1;
    const u32* row = std::find(std::begin(Rows), std::end(Rows), s.movingState);
    // A state value not in Rows ignores the input and leaves the event counter running.
    if (column >= 0 && row != std::end(Rows)) {
        const Move& m = Table[row - std::begin(Rows)][column];
        s.stepsAfterMovementEvent = 0;
        if (!m.stay) {
            // Indexed by Speed, so the order must follow that enum.
            const double speeds[] = {0.0, tuning_.walkingSpeed, tuning_.runningSpeed, tuning_.sprintingSpeed,
                                     tuning_.backwardSpeed};
            s.movingState = m.state;
            s.movementSpeed = speeds[m.speed];
        }
    }
    // Strafing has no decay: it is set afresh from each step's flags and drops to 0 as soon as
    // they are gone.
    if (flags & Av3InputStrafeLeft)
        s.strafingSpeed = -tuning_.strafeSpeed;
    else if (flags & Av3InputStrafeRight)
        s.strafingSpeed = tuning_.strafeSpeed;
    else
        s.strafingSpeed = 0.0;
    // Must come last, so the next step starts from the same rounded values on every host.
    quantise(&s);
    *static_cast<AvatarUi1State*>(out) = s;
}

double AvatarUi1::forwardAdvice(s64 step)
{
    const AvatarUi1State* s = stateAt(step);
    return s ? s->movementSpeed : 0.0;
}

double AvatarUi1::turnAdvice(s64 step)
{
    stateAt(step);
    return 0.0;
}

double AvatarUi1::strafeAdvice(s64 step)
{
    const AvatarUi1State* s = stateAt(step);
    return s ? s->strafingSpeed : 0.0;
}

bool AvatarUi1::jumpAdvice(s64 step)
{
    // Read from the input, not the state, so a jump lasts only for the step that carries the flag
    // and is suppressed when the avatar may not move.
    return (inputFlagsAt(step) & Av3InputJump) != 0;
}

bool AvatarUi1::secondFlag(s64 step)
{
    inputFlagsAt(step);
    return false;
}

void AvatarUi1::resetAt(s64 step)
{
    if (stateMan_ && stateIndex_ != RovivStateManNoUser) {
        const AvatarUi1State zero{0, 0, 0.0, 0.0};
        // Writes a stopped state at the step, so later steps do not carry on with the old speed;
        // the tunnel is then reset at the same step.
        stateMan_->setUserState(stateIndex_, step, &zero, sizeof zero);
    }
    tunnel_->resetTunnelState(static_cast<u64>(step));
}

// The constructor is private and this function is its friend. End the object with release().
AvatarUi1* NewAvatarUi1(PoxSuiTunnel* tunnel)
{
    return ZAMTA_NEW(AvatarUi1)(tunnel);
}

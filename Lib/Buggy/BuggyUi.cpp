/*
 * Turns the local driver's keys and pointer button into actions stamped with a tunnel step, and
 * computes each step's controls from the previous step's controls and that step's actions. Input
 * goes through record, which also drops the controls already computed from that step on, so they
 * are computed again when next asked for. With a physics log the log keeps the controls and calls
 * back through stepState; without one controlsAt fills a map of its own. Both ways end in
 * BuggyComputeControls, which depends on its arguments alone, so a step can be replayed with the
 * same result.
 */
#include "Buggy/BuggyUi.h"

#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Sui/PoxSuiTunnel.h"
#include "Ui/PiUiInputState.h"

namespace {

LogFacilityHandle sLog(u"Buggy");

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// An action that did not change leaves the bit as the previous step had it, which is how a held
// key stays held between actions.
void Follow(u32* bits, const BuggyKeyAction& action, u32 bit)
{
    if (action.changed)
        *bits = action.pressed ? (*bits | bit) : (*bits & ~bit);
}

// The pedal level after the present one.
double NextLevel(double pedal, const BuggyDaspUi& ui)
{
    // With the default levels and three speeds a pedal at 0 or in reverse goes to 0.3, 0.3 goes to
    // 0.6, and 0.6 goes to 0.9. With one speed it stays at 0.3, with none it does not move.
    if (pedal < ui.pedalAtLevel1 && ui.numberOfSpeeds != 0)
        return ui.pedalAtLevel1;
    if (pedal < ui.pedalAtLevel2 && ui.numberOfSpeeds > 1)
        return ui.pedalAtLevel2;
    if (ui.numberOfSpeeds == 3)
        return ui.pedalAtLevel3;
    return pedal;
}

// Compares the key bits of the previous step (p) with those of the step being computed (n). A
// press is a bit set in n but not in p, so holding a key raises the pedal once and then only keeps
// the countdown full. The key bits of n must be up to date before either method runs.
struct Pedals
{
    const BuggyUiDasp& p;
    BuggyUiDasp& n;
    const BuggyDaspUi& ui;

    bool held(const BuggyUiDasp& c, u32 bit) const { return (c.bits & bit) != 0; }
    void forward()
    {
        if (held(n, BuggyBitForward)) {
            n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
            if (!held(p, BuggyBitForward)) {
                n.gasPedal = NextLevel(n.gasPedal, ui);
                n.bits &= ~BuggyBitBraking;
            }
        } else if (held(p, BuggyBitForward)) {
            // The release step refills the countdown once more, so the pedal is kept for a short
            // while and a quick second press climbs from the present level.
            n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
        }
    }
    void reverse()
    {
        if (held(n, BuggyBitReverse)) {
            n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
            if (!held(p, BuggyBitReverse)) {
                n.gasPedal = ui.pedalAtReverse;
                n.bits &= ~BuggyBitBraking;
            }
        } else if (held(p, BuggyBitReverse)) {
            n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
        }
    }
};

}  // namespace

namespace {

// The same controls in the other form (the countdown and the flags fit a byte each).
template <class To, class From>
To CopyControls(const From& f)
{
    // Zeroes the whole record first, so the unused bytes of a log entry have a fixed value.
    To t{};
    t.heading = f.heading;
    t.headingDelta = f.headingDelta;
    t.gasPedal = f.gasPedal;
    t.brake = f.brake;
    t.elapsedTimeSinceGasPedalEvent =
        static_cast<decltype(t.elapsedTimeSinceGasPedalEvent)>(f.elapsedTimeSinceGasPedalEvent);
    t.bits = static_cast<decltype(t.bits)>(f.bits);
    return t;
}

}  // namespace

BuggyControlsEntry BuggyControlsToEntry(const BuggyUiDasp& c)
{
    return CopyControls<BuggyControlsEntry>(c);
}

BuggyUiDasp BuggyControlsFromEntry(const BuggyControlsEntry& e)
{
    return CopyControls<BuggyUiDasp>(e);
}

u32 BuggyControlsLog::join(PixRovivStateMan* log)
{
    // A log that was full is asked again at the next call, since the part is then still
    // RovivStateManNoUser; a different log always gets a new registration.
    if (log != log_ || part_ == RovivStateManNoUser) {
        log_ = log;
        part_ = log != nullptr ? log->registerUser(this, sizeof(BuggyControlsEntry)) : RovivStateManNoUser;
    }
    return part_;
}

void BuggyControlsLog::printState(const void* state)
{
    if (ui_ != nullptr)
        ui_->printControls(BuggyControlsFromEntry(*static_cast<const BuggyControlsEntry*>(state)));
}

int BuggyControlsLog::marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length)
{
    *length = BuggyUiDaspMarshal(BuggyControlsFromEntry(*static_cast<const BuggyControlsEntry*>(state)), buffer,
                                 maximum);
    // A length of 0 means the controls did not fit or could not be written, and is reported as
    // failure (1).
    return *length != 0 ? 0 : 1;
}

int BuggyControlsLog::demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used)
{
    BuggyUiDasp c{};
    unsigned consumed = 0;
    // Decodes into a local first, so a block that fails leaves the state and the used count
    // untouched.
    if (remaining == 0 || BuggyUiDaspDemarshal(buffer, remaining, &c, &consumed) != Ok)
        return 1;
    *static_cast<BuggyControlsEntry*>(state) = BuggyControlsToEntry(c);
    *used = consumed;
    return 0;
}

void BuggyControlsLog::stepState(s64 step, const void* previous, void* state)
{
    // The first step has no previous state and starts from all-zero controls.
    const BuggyUiDasp p =
        previous != nullptr ? BuggyControlsFromEntry(*static_cast<const BuggyControlsEntry*>(previous)) : BuggyUiDasp{};
    *static_cast<BuggyControlsEntry*>(state) = BuggyControlsToEntry(ui_ != nullptr ? ui_->stepControls(step, p) : p);
}

void BuggyControlsLog::initState(s64, void* state)
{
    *static_cast<BuggyControlsEntry*>(state) = BuggyControlsEntry{};
}

// Writes the controls to the wire form and reads them back, so the machine that computes them goes
// on with the same precision as one that receives them. If either half fails the result is
// all-zero controls.
BuggyUiDasp BuggyRoundControls(const BuggyUiDasp& controls)
{
    u8 buffer[48];
    BuggyUiDasp out{};
    const unsigned written = BuggyUiDaspMarshal(controls, buffer, sizeof buffer);
    unsigned consumed = 0;
    if (written == 0 || BuggyUiDaspDemarshal(buffer, written, &out, &consumed) != 0)
        return BuggyUiDasp{};
    return out;
}

BuggyUiDasp BuggyComputeControls(const BuggyUiDasp& p, const BuggyControlInputs& in, const BuggyDaspUi& ui)
{
    // While carried the controls are frozen: this step's actions are ignored and the previous
    // controls go through.
    if (in.carried)
        return BuggyRoundControls(p);
    BuggyUiDasp n = p;
    // A reset step centres the steering, opens the throttle and releases the brake. The flags and
    // the countdown are carried over, and this step's actions are not applied.
    if (in.resetStep != 0) {
        n.heading = 0.0;
        n.headingDelta = 0.0;
        n.gasPedal = 1.0;
        n.brake = 0.0;
        return BuggyRoundControls(n);
    }
    BuggyKeyAction a[BuggyChannelCount];
    for (u32 i = 0; i < BuggyChannelCount; ++i)
        a[i] = in.actions[i];
    // Without control, or inside the hold window, the driving keys have no effect, but horn and
    // pulse still work. A blanked action counts as no change, so it does not clear a bit that is
    // already set.
    if (!in.driverHasControl || in.held)
        a[BuggyChannelForward] = a[BuggyChannelReverse] = a[BuggyChannelNitro] = BuggyKeyAction{};

    Follow(&n.bits, a[BuggyChannelNitro], BuggyBitNitro);
    Follow(&n.bits, a[BuggyChannelHorn], BuggyBitHorn);
    Follow(&n.bits, a[BuggyChannelForward], BuggyBitForward);
    Follow(&n.bits, a[BuggyChannelReverse], BuggyBitReverse);
    // The pulse lasts one step: it is cleared each time and set again only by a press at this very
    // step.
    n.bits &= ~BuggyBitPulse;
    if (a[BuggyChannelPulse].changed && a[BuggyChannelPulse].pressed)
        n.bits |= BuggyBitPulse;

    // Nitro sets the top pedal level and refills the countdown before the keys are handled, so a
    // reverse press below can still override the pedal.
    if ((n.bits & BuggyBitNitro) != 0) {
        n.gasPedal = ui.pedalAtLevel3;
        n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
        n.bits &= ~BuggyBitBraking;
    }

    Pedals pedals{p, n, ui};
    // When both keys are pressed at the same step the later call wins, so forward wins while
    // rolling backward and reverse wins near standstill. Speeds from -0.5 to 0.5 count as
    // standstill.
    if (in.speed > 0.5) {  // rolling backward
        pedals.reverse();
        pedals.forward();
    } else if (in.speed < -0.5) {  // rolling forward: reverse held at the previous step brakes
        pedals.forward();
        // The reverse pedal is not applied here. This line also overrides what forward did to the
        // braking bit, so a held reverse key brakes even against a new forward press.
        n.bits = (p.bits & BuggyBitReverse) != 0 ? (n.bits | BuggyBitBraking) : (n.bits & ~BuggyBitBraking);
    } else {
        pedals.forward();
        pedals.reverse();
    }

    // With a timeout of 5 the release step leaves 4 on the countdown; the pedal holds for four
    // more steps and drops to 0 on the fifth.
    if (n.elapsedTimeSinceGasPedalEvent == 0)
        n.gasPedal = 0.0;
    else
        --n.elapsedTimeSinceGasPedalEvent;

    if ((n.bits & BuggyBitBraking) != 0)
        n.brake = n.brake > 0.0 ? n.brake + ui.brakeIncrement : ui.defaultBrakeLevel;
    else
        n.brake = 0.0;

    if (in.driverSeated) {
        const double k = MathInterpolateLinear(ui.wheelLowSpeed, ui.wheelHiSpeed, ui.wheelToGoalSensitivityAtLowSpeed,
                                               ui.wheelToGoalSensitivityAtHiSpeed, in.speed);
        // The goal heading becomes a share of the full steering angle, scaled by speed. With the
        // default sensitivities, both 1, the factor is 1 at any speed.
        n.heading = k * in.goalHeading / BuggySteeringDegrees;
    } else {
        // With nobody seated the keys are let go, the pedal is 0 and the default brake holds the
        // buggy. This comes after the key handling so that it overrides it.
        n.bits &= ~(BuggyBitForward | BuggyBitReverse | BuggyBitBraking | BuggyBitHorn | BuggyBitNitro);
        n.brake = ui.defaultBrakeLevel;
        n.elapsedTimeSinceGasPedalEvent = ui.keyReleaseTimeout;
        n.gasPedal = 0.0;
    }

    // The pedal goes below 0 because reverse is a negative level. The heading delta is not
    // computed here, only carried over and limited.
    n.brake = Clamp(n.brake, 0.0, 1.0);
    n.heading = Clamp(n.heading, -1.0, 1.0);
    n.gasPedal = Clamp(n.gasPedal, -1.0, 1.0);
    n.headingDelta = Clamp(n.headingDelta, -2.0, 2.0);
    return BuggyRoundControls(n);
}

// Channels are added in the order of BuggyChannel, and record and compute look them up by that
// index. Without a tunnel the index stands in as the channel number.
BuggyUi::BuggyUi(PixBuggyUiOwner* owner, PoxSuiTunnel* tunnel) : owner_(owner), tunnel_(tunnel)
{
    helper_.setUser(this);
    helper_.setCruiseMode(2);
    helper_.setAlternateAction(false);
    for (u32 i = 0; i < BuggyChannelCount; ++i)
        channels_[i] = tunnel_ != nullptr ? tunnel_->addChannel(SuiActionTypeBoolean, SuiChannelTypeContinuous) : i;
}

void BuggyUi::setStateManager(PixRovivStateMan* manager, u32 part)
{
    log_ = manager;
    part_ = part;
    // Controls computed without the log are dropped, since controlsAt asks the log from now on.
    controls_.clear();
    if (tunnel_ != nullptr)
        tunnel_->setRovivStateMan(manager);
}

void BuggyUi::setInputState(PiUiInputState* input)
{
    input_ = input;
    helper_.setInputState(input);
}

// The action must be in the tunnel before the step is forgotten and invalidated, or a new
// computation could miss it.
void BuggyUi::record(u64 step, u32 channel, bool pressed)
{
    if (tunnel_ == nullptr)
        return;
    SuiAction action{};
    action.type_ = SuiActionTypeBoolean;
    action.boolean = pressed ? 1 : 0;
    tunnel_->addAction(step, channels_[channel], action);
    forgetFrom(static_cast<s64>(step));
    // The log computes the step again with the action.
    if (log_ != nullptr && part_ != RovivStateManNoUser)
        log_->invalidate(static_cast<s64>(step));
}

void BuggyUi::forgetFrom(s64 step)
{
    controls_.erase(controls_.lower_bound(step), controls_.end());
}

void BuggyUi::pollKeys()
{
    if (tunnel_ == nullptr || tunnel_->pilotMode() != 2)
        return;
    const s64 s = owner_->currentStep();
    if (owner_->localSeatAt(s) != 0)
        return;
    const u64 u = tunnel_->suggestedUiStepNumber();
    // Read before any key is recorded, so the sounds below are chosen from the pedal as it was
    // before this poll.
    const BuggyUiDasp now = controlsAt(s);
    const bool forward = helper_.forwardHeld();
    // A new press when the pedal is already at 0.9 or more, and so has no higher default level to
    // go to, plays a sound. forwardOrReverse_ covers both keys, so a press while the other key was
    // already held stays silent.
    if (forward && !forwardOrReverse_ && now.gasPedal >= 0.9)
        owner_->playSound(4);
    record(u, BuggyChannelForward, forward);
    const bool reverse = helper_.backHeld();
    if (reverse && !forwardOrReverse_ && now.gasPedal <= -0.1)
        owner_->playSound(0);
    forwardOrReverse_ = forward || reverse;
    record(u, BuggyChannelReverse, reverse);
    // The helper binds no nitro key: shift is the nitro key.
    record(u, BuggyChannelNitro, input_ != nullptr && input_->shiftDown());
    // Lets the horn go when the controls still sound it but the pointer button is no longer held.
    if ((now.bits & BuggyBitHorn) != 0 && !hornHeld_)
        record(u, BuggyChannelHorn, false);
}

// Seat, control, speed and goal heading are taken from the step before, because the state of this
// step itself depends on the controls being computed.
BuggyUiDasp BuggyUi::compute(s64 step, const BuggyUiDasp& previous)
{
    BuggyControlInputs in;
    for (u32 i = 0; i < BuggyChannelCount; ++i) {
        if (tunnel_ == nullptr)
            break;
        const SuiAction a = tunnel_->action(static_cast<u64>(step), channels_[i], false);
        if (a.type_ == SuiActionTypeBoolean)
            in.actions[i] = BuggyKeyAction{true, a.boolean != 0};
    }
    in.carried = owner_->carriedAt(step);
    in.resetStep = owner_->resetStep();
    in.driverHasControl = owner_->driverHasControlAt(step - 1);
    in.held = owner_->heldAt(step);
    in.speed = owner_->speedAt(step - 1);
    in.driverSeated = owner_->driverStateAt(step - 1) == 3;
    in.goalHeading = in.driverSeated ? owner_->driverGoalHeadingAt(step - 1) : 0.0;
    return BuggyComputeControls(previous, in, owner_->uiValues());
}

BuggyUiDasp BuggyUi::controlsAt(s64 step)
{
    if (log_ != nullptr && part_ != RovivStateManNoUser) {
        const void* state = log_->stateAt("Buggy", part_, step);
        return state != nullptr ? BuggyControlsFromEntry(*static_cast<const BuggyControlsEntry*>(state)) : BuggyUiDasp{};
    }
    auto it = controls_.find(step);
    if (it != controls_.end())
        return it->second;
    // From the latest computed step before this one (or all zero), step by step.
    auto before = controls_.lower_bound(step);
    s64 from = step;
    BuggyUiDasp c{};
    if (before != controls_.begin()) {
        --before;
        // A gap of more than 256 steps is not replayed. With the latest controls at 290, asking
        // for 300 computes 291 to 300; with the latest at 10 it computes only 300, from all-zero
        // controls.
        if (step - before->first <= 256) {
            from = before->first + 1;
            c = before->second;
        }
    }
    for (s64 s = from; s <= step; ++s) {
        c = compute(s, c);
        controls_[s] = c;
    }
    // Keep a bounded history.
    while (controls_.size() > 512)
        controls_.erase(controls_.begin());
    return c;
}

void BuggyUi::printControls(const BuggyUiDasp& c)
{
    ZLOG(sLog, 3, u"      elapsedTimeSinceGasPedalEvent: %lld\n", static_cast<long long>(c.elapsedTimeSinceGasPedalEvent));
    ZLOG(sLog, 3, u"      gasPedal: %g\n", c.gasPedal);
    ZLOG(sLog, 3, u"      heading: %g\n", c.heading);
    ZLOG(sLog, 3, u"      headingDelta: %g\n", c.headingDelta);
    ZLOG(sLog, 3, u"      brake: %g\n", c.brake);
    // Flags are printed as their masked bit, so a sounding horn shows 8 and nitro 16, not 1.
    ZLOG(sLog, 3, u"      horn: %d\n", static_cast<int>(c.bits & BuggyBitHorn));
    ZLOG(sLog, 3, u"      nitro: %d\n", static_cast<int>(c.bits & BuggyBitNitro));
    ZLOG(sLog, 3, u"      forward: %d\n", static_cast<int>(c.bits & BuggyBitForward));
    ZLOG(sLog, 3, u"      reverse: %d\n", static_cast<int>(c.bits & BuggyBitReverse));
    ZLOG(sLog, 3, u"      braking: %d\n", static_cast<int>(c.bits & BuggyBitBraking));
    ZLOG(sLog, 3, u"\n");
}

void BuggyUi::getOff()
{
    const s64 s = owner_->currentStep();
    const int seat = owner_->localSeatAt(s);
    if (seat < 0)
        return;
    // A let-off needs a speed from -1 to 1; at -1.2 the rider is thrown, at the tunnel's suggested
    // step when there is a tunnel.
    if (BuggyGetOffThrows(owner_->speedAt(s)))
        owner_->throwOff(seat, tunnel_ != nullptr ? static_cast<s64>(tunnel_->suggestedUiStepNumber()) : s);
    else
        owner_->letOff(seat);
}

void BuggyUi::onPointerEvent(bool pressed, bool extra)
{
    if (tunnel_ == nullptr || tunnel_->pilotMode() != 2)
        return;
    // The pointer's own button (kind 1) is the horn; a press of any other kind resumes control.
    if (extra) {
        // pollKeys compares this with the horn bit to see whether a release still has to be
        // recorded.
        hornHeld_ = pressed;
        record(tunnel_->suggestedUiStepNumber(), BuggyChannelHorn, pressed);
    } else if (pressed) {
        resumeControl();
    }
}

void BuggyUi::resumeControl()
{
    const s64 s = owner_->currentStep();
    // Asks only for the local driver who has lost control, so repeated key presses while in
    // control send nothing.
    if (s != 0 && owner_->localSeatAt(s) == 0 && !owner_->driverHasControlAt(s))
        owner_->requestDriverControl();
}

void BuggyUi::cycleCamera(bool next)
{
    const int seat = owner_->localSeatAt(owner_->currentStep());
    if (seat >= 0)
        owner_->cycleCameraView(seat, next);
}

void BuggyUi::onBindingsGranted(bool granted)
{
    if (!granted)
        helper_.disengage();
}

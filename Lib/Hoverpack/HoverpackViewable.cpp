/*
 * Once initialize() has resolved the ids, sounds and effects, step() reads the control word and
 * the driver seat, drives the animation, blend axis and effects, and passes the turn amount on to
 * the sound mixing. The mixing works on volumes relative to masterSoundAmpScalar and compares the
 * ride with flags kept from the previous step, so that mounting, dismounting, nitro and lock
 * changes sound on the change only. The board height comes from the shared ball table. drawDebug()
 * stands apart from stepping: it reads the simulator's state and the same table and changes only
 * the drawer.
 */
#include "Hoverpack/HoverpackViewable.h"

#include "Hoverpack/HoverpackRecords.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Ren/PixRenderer.h"

#include <algorithm>

namespace {

// Volumes below this count as silence: ramp() stops a playing sound there, and oneShot() does not
// start one.
constexpr double kTiny = 1e-12;
// Indexed by the Sound enum, so the order must follow it: Idle has 35, Yaw and Ground have 20. A
// sound inserted in the enum needs its range at the same place here.
constexpr double kRanges[HoverpackViewable::SoundCount] = {100, 100, 35, 100, 100, 20, 20, 100, 100};

double Clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// The axes are right, up and backward, so a negative z lies in front of the origin.
Triple At(const Triple& origin, const Triple& r, const Triple& u, const Triple& b, double x, double y, double z)
{
    Triple p = origin;
    p.addScaled(r, x);
    p.addScaled(u, y);
    p.addScaled(b, z);
    return p;
}

// The contacts of one published ball: a line to the ball, the half normal as an arrow and a dot.
void DrawContacts(PixRenderer* r, const RovivBallContactState& ball)
{
    for (int i = 0; i < RovivContactSlotCount; ++i) {
        const RovivContactSlot& slot = ball.slots[i];
        if (slot.kind == 0 || slot.kind == 1)
            continue;
        r->setLineWidth(1.0f);
        // Compares addresses, not contents: only the very slot that deepest points at gets the
        // white line.
        if (ball.deepest == &slot)
            r->setColorRgb(255, 255, 255);
        else
            r->setColorRgb(255, 64, 64);
        r->drawLine(slot.point, ball.positionBefore);
        if (slot.kind == 2)
            r->setColorRgb(192, 192, 192);
        else if (slot.kind == 3)
            r->setColorRgb(255, 255, 255);
        else
            r->setColorRgb(255, 64, 64);
        // A zero normal has no direction to normalize, so such a slot gets its line and dot but no
        // arrow.
        if (slot.normal.length() > 1e-12) {
            const Triple tip = TripleSum(slot.point, TripleScaled(slot.normal, 0.5));
            Triple dir = slot.normal;
            dir.normalize();
            // The arrow head needs a vector across the normal. A normal near the y axis, such as
            // (0, 1, 0) on flat ground, would give a zero cross product with y, so the x axis is
            // used from 0.9 up.
            Triple side = TripleCross(dir, MathFabs(dir.y()) < 0.9 ? Triple(0, 1, 0) : Triple(1, 0, 0));
            side.normalize();
            r->setLineWidth(2.0f);
            r->drawLine(slot.point, tip);
            const Triple back = TripleDifference(tip, TripleScaled(dir, 0.05));
            r->drawLine(tip, TripleSum(back, TripleScaled(side, 0.1)));
            r->drawLine(tip, TripleDifference(back, TripleScaled(side, 0.1)));
        }
        r->drawSphere(slot.point, 0.05, 8, 8);
    }
}

struct Controls
{
    bool nitro = false, boosting = false, braking = false;
};

// The order of the tests decides mixed input: forward with brake counts as nitro, thrust with
// brake as plain boosting, and braking is reported only for the brake without any of the others.
// Without a control word all three stay false.
Controls Read(const u32* word)
{
    Controls c;
    if (!word)
        return c;
    const u32 w = *word;
    if ((w & HoverpackTurbo) || ((w & HoverpackForward) && (w & HoverpackBrake)))
        c.nitro = c.boosting = true;
    else if (w & (HoverpackThrust | HoverpackForward))
        c.boosting = true;
    else if (w & HoverpackBrake)
        c.braking = true;
    return c;
}

}  // namespace

double HoverpackStepToward(double current, double target, double step)
{
    target = Clamp(target, -1.0, 1.0);
    if (step == 0.0 || current == target)
        return target;
    const double s = MathFabs(step);
    return target > current ? std::min(target, current + s) : std::max(target, current - s);
}

void HoverpackViewable::initialize()
{
    ReadHoverpackParams(link_, &params_);
    seat_ = link_->seatByName(HoverpackDriverSeatName);
    board_ = link_->ballByName(HoverpackBoardBallName);
    hang_ = link_->ballByName(HoverpackHangBallName);
    for (u32 i = 0; i < SoundCount; ++i) {
        sounds_[i] = link_->findSound(HoverpackSoundNames[i]);
        if (sounds_[i]) {
            link_->setSoundRange(sounds_[i], kRanges[i]);
            link_->setSoundVolume(sounds_[i], 0.0);
        }
    }
    wasDriven_ = wasBraking_ = wasBoosting_ = wasNitro_ = false;
    wobble_ = wobbleTarget_ = 0.0;
    // NoHeight marks that there is no earlier height to compare with, so the first driven step
    // leaves the Ground sound alone and just records one.
    lastHeight_ = NoHeight;
    // Starts from the present lock state; otherwise a hoverpack that is already locked would play
    // the lock sound on its first step.
    lastLock_ = link_->locked();
    thrustEffect_ = link_->findEffect(u"thrust");
    idleEffect_ = link_->findEffect(u"idle");
}

// The inverse of the scaling in ramp(). A stopped sound counts as 0 whatever volume it still
// holds, so a fade-in begins from silence.
double HoverpackViewable::level(Sound s)
{
    void* h = sounds_[s];
    if (!h || !link_->soundPlaying(h))
        return 0.0;
    return link_->soundVolume(h) / params_.masterSoundAmpScalar;
}

// Moves the volume by at most one step and starts or stops the sound to match. With a step of 0
// the target is reached at once. From a level of 0.1 toward 0.35 by 0.012, the new level is 0.112.
void HoverpackViewable::ramp(Sound s, double target, double step, bool startIfSilent)
{
    void* h = sounds_[s];
    if (!h)
        return;
    const bool playing = link_->soundPlaying(h);
    // A silent sound that may not be started has nothing to fade, so its volume is simply set for
    // later.
    if (!startIfSilent && !playing)
        step = 0.0;
    if (MathFabs(step) > kTiny) {
        const double now = level(s);
        target = target > now ? std::min(target, now + step) : std::max(target, now - step);
    }
    const double volume = target * params_.masterSoundAmpScalar;
    link_->setSoundVolume(h, volume);
    if (playing && volume < kTiny)
        link_->playSound(h, false);
    else if (!playing && startIfSilent && volume > kTiny)
        link_->playSound(h, true);
}

void HoverpackViewable::oneShot(Sound s, double volume, bool restart)
{
    void* h = sounds_[s];
    if (!h || volume < kTiny)
        return;
    if (link_->soundPlaying(h)) {
        if (!restart)
            return;
        // Stopping first matters: ramp() asks again whether the sound plays and starts it only if
        // it does not.
        link_->playSound(h, false);
    }
    ramp(s, volume, 0.0, true);
}

// A step of 0 sets the pitch to the target directly, clamped to [-1, 1].
void HoverpackViewable::pitchRamp(Sound s, double target, double step)
{
    if (void* h = sounds_[s])
        link_->setSoundPitch(h, HoverpackStepToward(link_->soundPitch(h), target, step));
}

void HoverpackViewable::silenceAllButLock()
{
    for (u32 i = 0; i < SoundCount; ++i)
        if (i != Lock && sounds_[i] && link_->soundPlaying(sounds_[i]))
            link_->playSound(sounds_[i], false);
}

void HoverpackViewable::step()
{
    // This early return also skips the animation, the effects and the flags of the previous step,
    // which keep what the last full step gave them.
    if (link_->displayState() == 2) {
        silenceAllButLock();
        return;
    }
    const u32* word = link_->controlWord();
    const bool driven = seat_ != HoverVehicleNoId && link_->seatOccupant(seat_) != 0;
    if (driven) {
        // Checked first so that a running animation is not started anew on each step.
        if (!link_->animationActive(u"activated"))
            link_->startAnimation(u"activated");
    } else {
        link_->stopAnimation(u"activated");
    }

    double turn = 0.0;
    // Without a control word or a board ball the axis keeps its last value and turn stays 0, which
    // also lets the yaw sound fade.
    if (word && board_ != HoverVehicleNoId) {
        const HoverpackParams& q = params_;
        Triple p, v;
        link_->ballPositionVelocity(board_, &p, &v);
        const Triple n = link_->upAt(p);
        Triple r, u, b;
        link_->objectOrientation().rightUpBackward(&r, &u, &b);
        // The backward axis is negative along forward motion, so subtracting its product makes
        // forward speed raise the value. Roll counts by its size alone, so leaning left or right
        // has the same effect.
        const double vertical = Triple::dotProduct(v, n) * q.udAnimationScale - Triple::dotProduct(b, v) * q.fbAnimationScale +
                                MathFabs(Triple::dotProduct(r, n)) * q.rollUdEffect + q.udOffset;
        if (driven) {
            Triple gr, gu, gb;
            link_->occupantGoalOrientation(seat_).rightUpBackward(&gr, &gu, &gb);
            // The goal's forward direction measured along the present right axis: 0 when aligned,
            // 0.5 for a goal 30 degrees to the right, 1 at 90 degrees, and negative to the left.
            turn = -Triple::dotProduct(r, gb);
        }
        link_->setAxis(u"UiAxis", Clamp(turn, -1.0, 1.0), 0.0, Clamp(vertical, -1.0, 1.0));
    }

    const bool thrusting = word && (*word & (HoverpackThrust | HoverpackForward | HoverpackTurbo));
    if (idleEffect_ >= 0)
        link_->setEffect(idleEffect_, driven);
    if (thrustEffect_ >= 0)
        link_->setEffect(thrustEffect_, driven && thrusting);

    updateSounds(word, turn);
}

void HoverpackViewable::updateSounds(const u32* word, double turn)
{
    const HoverpackParams& q = params_;
    // Returns before the flags at the end are updated, as step() does for its display state.
    if (link_->currentUser() != 0) {
        silenceAllButLock();
        return;
    }
    const bool driven = seat_ != HoverVehicleNoId && link_->seatOccupant(seat_) != 0;
    const Controls c = Read(word);
    const double step = q.soundRampDefaultStepSize;
    if (driven) {
        const HoverpackBallStateTable::Entry* entry =
            board_ != HoverVehicleNoId ? HoverpackBallStateTable::Shared().find(link_->objectDoid(), board_) : nullptr;
        Triple v(0, 0, 0);
        if (board_ != HoverVehicleNoId)
            link_->ballPositionVelocity(board_, nullptr, &v);
        // Scales 16 units of speed to 1: a speed of 8 gives 0.5, and anything from 16 up is held
        // at 0.999.
        double speed = v.length() * 0.0625;
        if (speed >= 1.0)
            speed = 0.999;

        // The pitch is reset because the riderless branch below bends it, and Idle goes to its
        // full level without a fade.
        if (!wasDriven_) {
            oneShot(Start, q.startStopSoundAmp, false);
            if (sounds_[Idle])
                link_->setSoundPitch(sounds_[Idle], 0.0);
            ramp(Idle, q.idleSoundAmp, 0.0, true);
        }
        if (c.nitro && !wasNitro_)
            oneShot(Nitro, q.nitroSoundAmp, false);
        ramp(NitroLoop, c.nitro ? q.nitroLoopSoundAmp : 0.0, step, true);

        // While the board ball has no published entry, half the highest cruise height stands in
        // for the height.
        const double height = entry ? entry->state.height : q.cruiseHeightMax * 0.5;
        if (lastHeight_ != NoHeight) {
            const double a = MathInterpolateLinear(0.0, q.cruiseHeightMax, q.groundSoundAmpMax, 0.0, height);
            // Loudest near the ground, fading to 0 at cruiseHeightMax, and scaled by the larger of
            // speed and height change. A change of 0.1 in one step counts as 0.2, so hovering
            // still is silent while bobbing in place is heard.
            const double change = Clamp(MathInterpolateLinear(0.0, 0.5, 0.0, 1.0, MathFabs(height - lastHeight_)), 0.0, 1.0);
            ramp(Ground, a * std::max(Clamp(speed, 0.0, 1.0), change), step, true);
        }

        const double t = MathFabs(turn);
        if (sounds_[Yaw])
            link_->setSoundPitch(sounds_[Yaw], MathInterpolateLinear(0.0, 0.5, q.yawSoundPitchMin, q.yawSoundPitchMax, t));
        ramp(Yaw, MathInterpolateLinear(0.0, 0.5, 0.0, q.yawSoundAmpMax, t), step, true);

        if (c.boosting)
            updateEngine(speed);
        else
            ramp(Engine, 0.0, step, true);

        // Idle gives way to the loudest of the other loops. With an idleSoundAmp of 0.085 and an
        // engineSoundAmpMax of 0.35, an engine level of 0.175 allows 0.0475. This must follow the
        // ramps above, whose new levels it reads, and it moves at a quarter of their step.
        if (sounds_[Idle] && link_->soundPlaying(sounds_[Idle])) {
            const double i1 = MathInterpolateLinear(0.0, q.engineSoundAmpMax, q.idleSoundAmp, 0.01, level(Engine));
            const double i2 = MathInterpolateLinear(0.0, q.yawSoundAmpMax, q.idleSoundAmp, 0.01, level(Yaw));
            const double i3 = MathInterpolateLinear(0.0, q.groundSoundAmpMax, q.idleSoundAmp, 0.01, level(Ground));
            ramp(Idle, std::min({i1, i2, i3}), step * 0.25, true);
        }
        // Stored only after the Ground ramp has compared it with the previous step's height.
        lastHeight_ = height;
    } else {
        if (wasDriven_)
            oneShot(Stop, q.startStopSoundAmp, true);
        ramp(Ground, 0.0, step, true);
        ramp(Engine, 0.0, step, true);
        // An empty hoverpack still hums, at a share of the ridden level; 0.5 of 0.085 is 0.0425.
        // Its pitch drops at once, as the step is 0.
        ramp(Idle, q.soundNoRiderAmpScalar * q.idleSoundAmp, step, true);
        pitchRamp(Idle, q.soundNoRiderPitchScalar, 0.0);
    }

    // Outside both branches, so a lock change is heard with or without a rider. Its volume is
    // nitroSoundAmp, so tuning that moves both sounds.
    const bool lock = link_->locked();
    if (lock != lastLock_) {
        oneShot(Lock, q.nitroSoundAmp, true);
        lastLock_ = lock;
    }
    // Written last, since the tests above need the values of the previous step.
    wasDriven_ = driven;
    wasBraking_ = c.braking;
    wasBoosting_ = c.boosting;
    wasNitro_ = c.nitro;
}

void HoverpackViewable::updateEngine(double speed)
{
    const HoverpackParams& q = params_;
    const double pitch = MathInterpolateLinear(0.0, 1.0, q.engineSoundPitchMin, q.engineSoundPitchMax, speed);
    // A new random target is drawn once the wobble is within one step of the old one, which keeps
    // the pitch drifting.
    if (MathFabs(wobble_ - wobbleTarget_) < q.soundPitchBendRampDefaultStepSize)
        wobbleTarget_ = link_->randomUnit() * q.soundRandomPitchAmount;
    double k = q.soundPitchBendRampDefaultStepSize;
    // A draw below 0.1 triples the step for this call, for both the wobble and the engine pitch:
    // 0.012 becomes 0.036.
    if (link_->randomUnit() < 0.1)
        k *= 3.0;
    wobble_ = HoverpackStepToward(wobble_, wobbleTarget_, k);
    pitchRamp(Engine, pitch + wobble_, k);
    ramp(Engine, MathInterpolateLinear(0.0, 1.0, q.engineSoundAmpMin, q.engineSoundAmpMax, speed), q.soundRampDefaultStepSize,
         true);
}

void HoverpackViewable::drawDebug()
{
    PixRenderer* r = link_->debugRenderer();
    if (!r)
        return;
    if (params_.renderDebug != 0)
        drawPicture(r);
    r->resetState();
}

void HoverpackViewable::drawPicture(PixRenderer* r)
{
    r->resetState();
    // The state arrives untyped, so the cast holds only while the simulator part stores exactly
    // this struct there.
    const auto* state = static_cast<const HoverpackSimState*>(link_->simState());
    if (!state || !state->hasOrientation || board_ == HoverVehicleNoId || hang_ == HoverVehicleNoId)
        return;
    const HoverpackParams& q = params_;
    Triple board, hang;
    link_->ballPositionVelocity(board_, &board, nullptr);
    link_->ballPositionVelocity(hang_, &hang, nullptr);

    r->setColorRgb(208, 176, 96);
    r->drawSphere(hang, q.hangingBallRadius, 8, 8);
    if (state->latched)
        r->setColorRgb(255, 255, 255);
    else
        r->setColorRgb(255, 0, 0);
    r->drawSphere(board, q.boardBallRadius, 8, 8);
    r->setColorRgb(208, 176, 96);
    r->setLineWidth(2.0f);
    r->drawLine(hang, board);
    r->setColorRgb(0, 0, 0);
    r->drawSphere(hang, 0.05, 8, 8);
    r->drawSphere(board, 0.05, 8, 8);

    const HoverpackBallStateTable& table = HoverpackBallStateTable::Shared();
    for (u32 id : {board_, hang_})
        if (const HoverpackBallStateTable::Entry* e = table.find(link_->objectDoid(), id))
            DrawContacts(r, e->contact);

    // The lift field: from the ground below the board ball up to the cruise height's fade.
    Triple lr, lu, lb;
    const FastOri local = link_->localFrameOrientation(board);
    local.rightUpBackward(&lr, &lu, &lb);
    // Probes no further down than turboFieldHeightMax and follows the local frame's down, not the
    // board's.
    const Triple ground = At(board, lr, lu, lb, 0, -link_->groundDistance(board, q.turboFieldHeightMax), 0);
    // Measured from the ground point, not from the board ball.
    const double top = q.idleFieldDropOffHeight + state->cruise;
    r->setColorRgb(224, 192, 64);
    r->drawSphere(ground, 0.1, 8, 8);
    r->setLineWidth(1.0f);
    r->drawLine(ground, At(ground, lr, lu, lb, 0, top, 0));
    r->setColorRgb(192, 64, 32);
    r->drawQuad(At(ground, lr, lu, lb, -0.25, top, -0.25), At(ground, lr, lu, lb, -0.25, top, 0.25),
                At(ground, lr, lu, lb, 0.25, top, 0.25), At(ground, lr, lu, lb, 0.25, top, -0.25));

    // The board: a top face, a tip below and behind its centre, four sides.
    Triple br, bu, bb;
    state->orientation.rightUpBackward(&br, &bu, &bb);
    // The offset runs along the board's own up, so the outline swings around the ball as the board
    // tilts.
    const Triple centre = At(board, br, bu, bb, 0, -q.boardBallHeightAboveBoard, 0);
    const double half = q.boardPrototypeLength * 0.5, fw = q.boardPrototypeFrontWidth * 0.5,
                 bw = q.boardPrototypeBackWidth * 0.5;
    // Backward is positive, so the front corners lie at -half and the back corners at +half.
    const Triple fl = At(centre, br, bu, bb, -fw, 0, -half), fr = At(centre, br, bu, bb, fw, 0, -half);
    const Triple bl = At(centre, br, bu, bb, -bw, 0, half), brt = At(centre, br, bu, bb, bw, 0, half);
    const Triple tip = At(centre, br, bu, bb, 0, -q.boardPrototypeHeight, q.boardPrototypeTipBack);
    r->setColorRgb(192, 176, 80);
    r->drawQuad(fl, bl, brt, fr);
    r->setColorRgb(128, 112, 32);
    r->drawTriangle(fl, tip, bl);
    r->drawTriangle(brt, tip, fr);
    r->setColorRgb(96, 80, 16);
    r->drawTriangle(bl, tip, brt);
    r->setColorRgb(160, 144, 48);
    r->drawTriangle(fr, tip, fl);
}


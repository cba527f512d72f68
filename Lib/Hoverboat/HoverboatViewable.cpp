/*
 * Turns the simulator's published analysis and the control word into sounds, animation axes,
 * effects and a debug picture. initialize copies the tuning, finds the sounds and resets the
 * filters, so it must come before step. A step looks up the driver, then either fades to the idle
 * sound or passes the analysis to updateDriven. Volume changes go through rampVolume, which works
 * in levels before the master scalar and starts or stops a sound as needed. The previous driver is
 * remembered to notice boarding and leaving.
 */
#include "Hoverboat/HoverboatViewable.h"

#include "Hovercraft/HovercraftDebugPanel.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Ren/PixRenderer.h"

#include <algorithm>

namespace {

// Volumes below this count as silence, and divisors are kept from falling below it.
constexpr double kTiny = 1e-12;
// Initialize finds the sounds in this order; the phaser only when it is on.
constexpr const char16_t* kSoundNames[HoverboatViewable::SoundCount] = {
    u"startUp", u"shutDown", u"thrust", u"thrustBoost", u"rise", u"roll",
    u"pitch",   u"turn",     u"ambient", u"lock",       u"unlock", u"ambientPhaser"};

double Clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// Takes the colour as 0xRRGGBB.
void SetColor(PixRenderer* r, u32 rgb) { r->setColorRgb(u8(rgb >> 16), u8(rgb >> 8), u8(rgb)); }

// A frame at a point: positions given along its right, up and back axes.
struct Frame
{
    Triple origin, right, up, back;
    Triple at(double x, double y, double z) const
    {
        Triple p = origin;
        p.addScaled(right, x);
        p.addScaled(up, y);
        p.addScaled(back, z);
        return p;
    }
};

// A box of width w, height h and length l standing on the frame's origin (centred across and
// along); without its top face when open.
void DrawBox(PixRenderer* r, const Frame& f, double w, double h, double l, bool open)
{
    // The frame's z axis points backward, so negative z is the front face.
    const double x = w * 0.5, z = l * 0.5;
    auto q = [&](double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2, double z2,
                 double x3, double y3, double z3) {
        r->drawQuad(f.at(x0, y0, z0), f.at(x1, y1, z1), f.at(x2, y2, z2), f.at(x3, y3, z3));
    };
    q(-x, 0, -z, x, 0, -z, x, 0, z, -x, 0, z);      // bottom
    q(-x, 0, -z, -x, h, -z, x, h, -z, x, 0, -z);    // front
    q(-x, 0, z, x, 0, z, x, h, z, -x, h, z);        // back
    q(-x, 0, -z, -x, 0, z, -x, h, z, -x, h, -z);    // left
    q(x, 0, -z, x, h, -z, x, h, z, x, 0, z);        // right
    if (!open)
        q(-x, h, -z, -x, h, z, x, h, z, x, h, -z);  // top
}

// The flat ring between a rectangle of w by l and one shrunk by t on every side, at height h.
void DrawRim(PixRenderer* r, const Frame& f, double w, double l, double t, double h)
{
    // Outer and inner half sizes: a width of 2 with a thickness of 0.1 gives 1 and 0.9. Four quads
    // between the two rectangles form the ring.
    const double x = w * 0.5, z = l * 0.5, xi = x - t, zi = z - t;
    r->drawQuad(f.at(-x, h, -z), f.at(x, h, -z), f.at(xi, h, -zi), f.at(-xi, h, -zi));
    r->drawQuad(f.at(-xi, h, zi), f.at(xi, h, zi), f.at(x, h, z), f.at(-x, h, z));
    r->drawQuad(f.at(-x, h, -z), f.at(-xi, h, -zi), f.at(-xi, h, zi), f.at(-x, h, z));
    r->drawQuad(f.at(xi, h, -zi), f.at(x, h, -z), f.at(x, h, z), f.at(xi, h, zi));
}

}  // namespace

void HoverboatSoundFilter::reset(double s, double h, double maximum)
{
    scalar = s;
    hysteresis = h;
    // A maximum of zero makes later results zero instead of dividing by it.
    inverseMaximum = MathFabs(maximum) >= kTiny ? 1.0 / MathFabs(maximum) : 0.0;
    first = true;
    value = lastInput = 0.0;
}

// Responds to change and not to position: each step adds the weighted change to what is left of
// the old value. With 0.05, 0.95 and 0.007, an input going from 0 to 0.1 gives about 0.714, then
// 0.679 while it holds still, and so on toward zero.
double HoverboatSoundFilter::update(double x)
{
    value = (x - lastInput) * scalar + hysteresis * value;
    lastInput = x;
    // The first input has no real predecessor, so it is returned as it is.
    if (first) {
        first = false;
        return x;
    }
    return inverseMaximum * value;
}

// Works on a private copy of the tuning, which it may correct, and falls back to the defaults when
// the stored block is absent or of another size.
void HoverboatViewable::initialize()
{
    u32 length = 0;
    const void* bytes = link_->params(&length);
    params_ = bytes && length == sizeof(HoverboatParams) ? *static_cast<const HoverboatParams*>(bytes) : HoverboatParams();
    HoverboatParams& q = params_;
    // The floor above zero lets volume() divide by the scalar.
    q.soundMasterVolumeScalar = Clamp(q.soundMasterVolumeScalar, kTiny, 1.0);
    if (q.ambientSoundPhaserRandomPitchMin == 0.0 && q.ambientSoundPhaserRandomPitchMax == 0.0)
        q.ambientSoundPhaserOn = 0;
    // The index is both the Sound value and the place in the name table, so the two orders must
    // agree. The phaser has to stay last, because the loop ends there when it is off.
    for (u32 i = 0; i < SoundCount; ++i) {
        sounds_[i] = nullptr;
        if (i == Phaser && !q.ambientSoundPhaserOn)
            break;
        if ((sounds_[i] = link_->findSound(kSoundNames[i]))) {
            link_->setSoundRange(sounds_[i], q.soundRunningRadius);
            // Has to follow the assignment, as the offset is drawn only when the phaser sound is
            // present.
            if (i == Phaser)
                drawPhaserOffset();
            link_->setSoundVolume(sounds_[i], 0.0);
        }
    }
    pitchFilter_.reset(q.pitchSoundDifferentialScalar, q.pitchSoundHysteresisScalar, q.pitchSoundNaturalDifferentialMaximum);
    rollFilter_.reset(q.rollSoundDifferentialScalar, q.rollSoundHysteresisScalar, q.rollSoundNaturalDifferentialMaximum);
    // Zero means nobody was seated, so a driver present at the first step still triggers the
    // start-up sound.
    lastDriver_ = 0;
    boostArmed_ = true;
    thrustEffect_ = link_->findEffect(u"thrust");
    idleEffect_ = link_->findEffect(u"idle");
}

// Picks a pitch offset between the two bounds; with 0.09 and 0.12 a random 0.5 gives 0.105.
void HoverboatViewable::drawPhaserOffset()
{
    if (sounds_[Phaser])
        phaserOffset_ = MathInterpolateLinear(0.0, 1.0, params_.ambientSoundPhaserRandomPitchMin,
                                              params_.ambientSoundPhaserRandomPitchMax, link_->randomUnit());
}

// Takes the master scalar back out: a reported 0.1 under a scalar of 0.5 is a level of 0.2. Ramps
// compare their targets with this value.
double HoverboatViewable::volume(Sound s)
{
    return sounds_[s] ? link_->soundVolume(sounds_[s]) / params_.soundMasterVolumeScalar : 0.0;
}

// Moves the volume toward target by at most step: from 0.2 toward 0.5 with 0.05 it reaches 0.25. A
// step of zero jumps to the target. With start false a silent sound stays stopped, which suits
// fades.
void HoverboatViewable::rampVolume(Sound s, double target, double step, bool start)
{
    void* h = sounds_[s];
    if (!h)
        return;
    const bool playing = link_->soundPlaying(h);
    if ((playing || start) && MathFabs(step) > kTiny) {
        const double now = volume(s);
        target = target > now ? std::min(target, now + step) : std::max(target, now - step);
    }
    // The volume is set before the sound starts, so it begins at the right level, and a sound that
    // has faded out is stopped.
    const double applied = target * params_.soundMasterVolumeScalar;
    link_->setSoundVolume(h, applied);
    if (playing && applied < kTiny)
        link_->playSound(h, false);
    else if (!playing && start && applied > kTiny)
        link_->playSound(h, true);
}

// Restarts the sound at the given level. It is stopped first because rampVolume starts only sounds
// that are not playing.
void HoverboatViewable::playOnce(Sound s, double level)
{
    void* h = sounds_[s];
    if (!h || level < kTiny)
        return;
    if (link_->soundPlaying(h))
        link_->playSound(h, false);
    rampVolume(s, level, 0.0, true);
}

// The sign of step is ignored, and unlike in rampVolume a step of zero leaves the pitch where it
// is.
void HoverboatViewable::rampPitch(Sound s, double step, double target)
{
    void* h = sounds_[s];
    if (!h)
        return;
    target = Clamp(target, -1.0, 1.0);
    const double now = link_->soundPitch(h);
    const double k = MathFabs(step);
    link_->setSoundPitch(h, target > now ? std::min(target, now + k) : std::max(target, now - k));
}

void HoverboatViewable::step()
{
    const HoverboatParams& q = params_;
    const u32* controls = link_->controlWord();
    const u32 w = controls ? *controls : 0;
    const bool forward = (w & (HoverboatForward | HoverboatForward2)) != 0;
    const bool backward = (w & (HoverboatBackward | HoverboatBackward2)) != 0;

    u32 length = 0;
    const void* bytes = link_->sharedBlock(&length);
    const auto* block = bytes && length == sizeof(HoverboatSharedBlock) ? static_cast<const HoverboatSharedBlock*>(bytes)
                                                                        : nullptr;
    // Without the simulator's table there is no seat to read yet.
    if (!block)
        return;
    const HoverboatAnalysis& a = block->analysis;
    const u32 seat = block->seats[q.debugDriveFromBackRight != 0 ? HoverboatBackRightSeat : HoverboatDriverSeat].id;
    // Read from the seat now rather than taken from the analysis, so boarding and leaving follow
    // the seat itself.
    const u64 driver = seat != HoverVehicleNoId ? link_->seatOccupant(seat) : 0;

    double turnAxis = 0.0, thrustAxis = 0.0;
    if (driver == 0) {
        // True only on the step in which the driver has gone.
        if (lastDriver_ != 0)
            playOnce(ShutDown, q.shutDownSoundVolume);
        for (Sound s : {Thrust, Rise, Phaser, Roll, Pitch, Turn})
            rampVolume(s, 0.0, q.soundDefaultRampStepSize, false);
        rampVolume(Ambient, q.ambientSoundIdleVolume, q.soundDefaultRampStepSize, true);
        rampPitch(Ambient, 0.0, q.ambientSoundIdlePitchBend);
        if (sounds_[Ambient])
            link_->setSoundRange(sounds_[Ambient], q.soundIdleRadius);
    } else {
        // Forward wins when both directions are held; below, left wins over right in the same way.
        thrustAxis = forward ? 1.0 : backward ? -1.0 : 0.0;
        if (w & HoverboatLeft) {
            turnAxis = -1.0;
        } else if (w & HoverboatRight) {
            turnAxis = 1.0;
        } else {
            Triple r, u, b, gr, gu, gb;
            link_->objectOrientation().rightUpBackward(&r, &u, &b);
            link_->occupantGoalOrientation(seat).rightUpBackward(&gr, &gu, &gb);
            // Without turn keys the axis is the sine of how far the occupant's goal direction
            // points to the boat's right.
            turnAxis = Clamp(-Triple::dotProduct(r, gb), -1.0, 1.0);
        }
        if (lastDriver_ == 0)
            playOnce(StartUp, q.startUpSoundVolume);
        // The outer clamp holds the speed fraction at 0 or 1 outside the tuned range.
        const double t =
            Clamp(MathInterpolateLinear(q.soundPhysVelocityMin, q.soundPhysVelocityMax, 0.0, 1.0, a.levelSpeed), 0.0, 1.0);
        updateDriven(a, t);
    }

    link_->setAxis(u"UiAxis", turnAxis, 0.0, thrustAxis);
    link_->setAxis(u"TprAxis", Clamp(a.rollInput, -1.0, 1.0), Clamp(a.pitchTerm, -1.0, 1.0), Clamp(-a.rollTerm, -1.0, 1.0));
    if (link_->seatOccupant(seat) != 0 && seat != HoverVehicleNoId) {
        // Checked first so that the animation is not started again on each step.
        if (!link_->animationActive(u"activated"))
            link_->startAnimation(u"activated");
    } else {
        link_->stopAnimation(u"activated");
    }
    // Set after both comparisons above. A change from one driver straight to another plays neither
    // the start-up nor the shut-down sound.
    lastDriver_ = driver;
    // A negative index means the effect was not found.
    if (idleEffect_ >= 0)
        link_->setEffect(idleEffect_, driver != 0);
    if (thrustEffect_ >= 0)
        link_->setEffect(thrustEffect_, driver != 0 && forward);
    // Both pictures are drawn only in the render pass.
    if (link_->debugRenderer() != nullptr)
        drawDebug(*block);
}

void HoverboatViewable::drawDebug(const HoverboatSharedBlock& block)
{
    const HoverboatParams& q = params_;
    if (!link_->physicalMassAtStep())
        return;
    PixRenderer* r = link_->debugRenderer();
    if (q.debugRender) {
        r->resetState();
        r->setAlpha(128);
        r->setDrawMode(2);
        r->setColorRgb(208, 176, 96);
        // In the order of the shared table's ball indexes.
        const double radii[HoverboatBallCount] = {q.frontBallRadius, q.frontBallRadius, q.rearBallRadius};
        for (u32 k = 0; k < HoverboatBallCount; ++k)
            if (block.balls[k] != HoverVehicleNoId) {
                Triple p;
                link_->ballPositionVelocity(block.balls[k], &p, nullptr);
                r->drawSphere(p, radii[k], 8, 8);
            }
        r->setLineWidth(4.0f);
        Frame hull;
        link_->objectOrientation().rightUpBackward(&hull.right, &hull.up, &hull.back);
        hull.origin = link_->objectPosition();
        // The offsets run along the hull's own axes, so the picture turns with the boat.
        hull.origin = hull.at(q.debugBoatXOffset, q.debugBoatYOffset, q.debugBoatZOffset);
        const double t = q.debugBoatThickness;
        SetColor(r, 0x00C0C040);
        DrawBox(r, hull, q.debugBoatWidth, q.debugBoatHeight, q.debugBoatLength, true);
        Frame inner = hull;
        // With height 1 and thickness 0.1 the inner box reaches from 0.05 to 0.95, just under the
        // rim.
        inner.origin = hull.at(0, t * 0.5, 0);
        SetColor(r, 0x00905010);
        DrawBox(r, inner, q.debugBoatWidth - 2 * t, q.debugBoatHeight - t, q.debugBoatLength - 2 * t, true);
        SetColor(r, 0x00C0C040);
        DrawRim(r, hull, q.debugBoatWidth, q.debugBoatLength, t, q.debugBoatHeight);
        Frame engine = hull;
        engine.origin = hull.at(q.debugBoatEngineXOffset, q.debugBoatEngineYOffset, q.debugBoatEngineZOffset);
        SetColor(r, 0x00804020);
        DrawBox(r, engine, q.debugBoatEngineWidth, q.debugBoatEngineHeight, q.debugBoatEngineLength, false);
    }
    TwodRenderer* panelRenderer = link_->twodRenderer();
    if (panelRenderer && q.debugRenderHud) {
        HovercraftDebugPanel panel;
        panel.values[0] = block.analysis.levelSpeed;
        const auto* state = static_cast<const HoverboatSimState*>(link_->simState());
        // Shows a demand of 0 while no state is available.
        panel.values[1] = state ? state->heightBias : 0.0;
        panel.shown[0] = panel.shown[1] = true;
        panel.draw(panelRenderer);
    }
}

// Called once per step while someone drives; t is the speed fraction from 0 to 1. Thrust comes
// before the phaser, which reads the thrust sound's pitch and volume back.
void HoverboatViewable::updateDriven(const HoverboatAnalysis& a, double t)
{
    const HoverboatParams& q = params_;
    // Thrust.
    if (!a.thrusting) {
        rampVolume(Thrust, 0.0, q.soundDefaultRampStepSize, true);
        // Rearmed only when thrust ends, so the boost sounds once per push and not on each step of
        // it.
        boostArmed_ = true;
    } else {
        if (boostArmed_) {
            playOnce(ThrustBoost, q.thrustBoostSoundVolume);
            drawPhaserOffset();
            boostArmed_ = false;
        }
        // With the default bounds half speed aims for 0.3225.
        rampVolume(Thrust, MathInterpolateLinear(0.0, 1.0, q.thrustSoundVolumeMin, q.thrustSoundVolumeMax, t),
                   q.thrustSoundVolumeRampFactor, true);
        if (sounds_[Thrust])
            link_->setSoundPitch(sounds_[Thrust],
                                 MathInterpolateLinear(0.0, 1.0, q.thrustSoundPitchBendMin, q.thrustSoundPitchBendMax, t));
    }
    // Ambient.
    if (sounds_[Ambient])
        link_->setSoundPitch(sounds_[Ambient],
                             MathInterpolateLinear(0.0, 1.0, q.ambientSoundPitchBendMin, q.ambientSoundPitchBendMax, t));
    rampVolume(Ambient, q.ambientSoundVolumeMax, q.soundDefaultRampStepSize, true);
    // Undoes the smaller range that was set while the boat was empty.
    if (sounds_[Ambient])
        link_->setSoundRange(sounds_[Ambient], q.soundRunningRadius);
    // Phaser: shadows the thrust sound as the sound reports it.
    if (sounds_[Phaser] && q.ambientSoundPhaserOn) {
        const double thrustPitch = sounds_[Thrust] ? link_->soundPitch(sounds_[Thrust]) : 0.0;
        const double thrustVolume = sounds_[Thrust] ? link_->soundVolume(sounds_[Thrust]) : 0.0;
        // The offset, drawn anew with each boost, keeps the two sounds slightly apart in pitch.
        link_->setSoundPitch(sounds_[Phaser], thrustPitch + phaserOffset_);
        rampVolume(Phaser, thrustVolume, 0.0, true);
    }
    // Rise.
    if (!a.rising && !a.sinking) {
        rampVolume(Rise, 0.0, q.soundDefaultRampStepSize, true);
        // The bend is cleared only after the sound has faded out, so the reset is not heard and
        // the next rise starts from zero.
        if (sounds_[Rise] && !link_->soundPlaying(sounds_[Rise]))
            link_->setSoundPitch(sounds_[Rise], 0.0);
    } else {
        // Sinking bends the pitch down and rising bends it up, gradually in both cases.
        rampPitch(Rise, q.riseSoundPitchBendRampFactor, a.sinking ? q.riseSoundPitchBendMin : q.riseSoundPitchBendMax);
        rampVolume(Rise, q.riseSoundVolume, q.riseSoundVolumeRampFactor, true);
    }
    // Roll.
    const double roll = MathFabs(a.rollTerm);
    if (sounds_[Roll])
        link_->setSoundPitch(sounds_[Roll], MathInterpolateLinear(0.0, 1.0, q.rollSoundPitchBendMin, q.rollSoundPitchBendMax, roll));
    const double rd = rollFilter_.update(roll);
    // The filtered change may be negative when the boat levels out, so the curve is symmetric
    // about zero and its magnitude gives the volume.
    const double rv = std::min(
        MathFabs(MathInterpolateSigmoid(-1.0, 1.0, -q.rollSoundVolumeMax, q.rollSoundVolumeMax, rd)), q.rollSoundVolumeMax);
    // Needs no ramp, since the filter already lets the value decay smoothly.
    rampVolume(Roll, rv, 0.0, true);
    // Turn.
    const double turn = MathFabs(a.rollInput);
    if (turn > q.soundPhysTurnMin) {
        if (sounds_[Turn])
            link_->setSoundPitch(sounds_[Turn],
                                 MathInterpolateLinear(0.0, 1.0, q.turnSoundPitchBendMin, q.turnSoundPitchBendMax, turn));
        rampVolume(Turn, MathInterpolateLinear(0.0, 1.0, q.turnSoundVolumeMin, q.turnSoundVolumeMax, turn),
                   q.soundDefaultRampStepSize, true);
    } else {
        rampVolume(Turn, 0.0, q.soundDefaultRampStepSize, true);
    }
    // Pitch.
    const double p = a.pitchTerm;
    // Keeps the sign, unlike the roll sound: nose up and nose down bend the pitch in opposite
    // directions.
    if (sounds_[Pitch])
        link_->setSoundPitch(sounds_[Pitch], MathInterpolateLinear(-1.0, 1.0, q.pitchSoundPitchBendMin, q.pitchSoundPitchBendMax, p));
    const double pd = pitchFilter_.update(p);
    double pv = MathFabs(MathInterpolateSigmoid(-1.0, 1.0, -q.pitchSoundVolumeMax, q.pitchSoundVolumeMax, pd));
    if (pv > kTiny)
        pv *= t * q.pitchSoundVelocitySensitivity + 1.0;
    rampVolume(Pitch, std::min(pv, q.pitchSoundVolumeMax), 0.0, true);
}

/*
 * Turns the riders' keys and mouse steps into the control record, the camera's focus and
 * orientation, and the driver's goal orientation. The control update runs first in each step
 * because the view and goal updates read the record it fills, and the goal update also reads its
 * hold counter. Those two are skipped when the step has no physical mass. Jump arming, trick mode
 * and the smoothed view angles live in members that carry over between steps and are reset by
 * initialize.
 */
#include "Hovercraft/HovercraftInteractable.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"

namespace {

LogFacilityHandle sLog(u"Hovercraft");

// Builds a frame that keeps back as given and takes the roll out by making up perpendicular to it.
// back must have unit length, or the projection removes the wrong amount. If back is parallel to
// up, an arbitrary normal serves as up.
FastOri LevelFrame(const Triple& back, const Triple& up)
{
    Triple u = up;
    u.subtractScaled(back, Triple::dotProduct(up, back));
    u.normalizeOrSetToAnyVectorNormalTo(back);
    Triple r;
    r.setToCrossProduct(u, back);
    const double l = r.length();
    if (l > 1e-12)
        r.scale(1.0 / l);
    FastOri o;
    o.setRightUpBackward(r, u, back);
    return o;
}

double Limited(double delta, double limit) { return delta > limit ? limit : delta < -limit ? -limit : delta; }

// The angle grows faster than the count: 1 step gives -0.018, 10 steps give -10 * (0.018 + 0.009)
// = -0.27.
double MouseAngle(s32 n)
{
    const double d = n;
    return -d * (0.018 + 0.001 * (MathFabs(d) - 1.0));
}

}  // namespace

double HovercraftShapeMouse(double delta, double maximum, double exponent)
{
    double x = delta / maximum;
    // Catches NaN, as from 0/0 when both the movement and the maximum are zero. A nonzero movement
    // over a zero maximum is infinite and gets clamped to 1 or -1 below.
    if (!(x == x))
        return 0.0;
    x = x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x;
    const double shaped = MathInterpolateNthDegree(0, 1, 0, 1, MathFabs(x), exponent);
    return x < 0.0 ? -shaped : shaped;
}

void HovercraftInteractable::initialize()
{
    lastCenter_ = Triple(0, 0, 0);
    lastCenterValid_ = false;
    viewPitch_ = viewHeading_ = 0.0;
    viewHoldSteps_ = 0;
    trickBufferLeft_ = 0;
    trickActive_ = false;
    lastTrickKey_ = 0;
    armed_ = false;
    releasedSinceTakeoff_ = false;
    trickUsedThisFlight_ = false;
    headingSpeedLimit_ = link_->configDouble(u"headingSpeedLimit", 4.0);
    pitchSpeedLimit_ = link_->configDouble(u"pitchSpeedLimit", 1.5);
    inAirPitchSpeedLimit_ = link_->configDouble(u"inAirPitchSpeedLimit", 0.4);
    focusUpOffset_ = link_->configDouble(u"focusUpOffset", 0.2);
    trickBufferSteps_ = link_->configInteger(u"trickModeTimeBufferAfterKeyRelease", 15);
    mouseDeltaXMax_ = link_->configDouble(u"mouseDeltaXMax", 500.0);
    mouseDeltaYMax_ = link_->configDouble(u"mouseDeltaYMax", 500.0);
    mouseDeltaXExponent_ = link_->configDouble(u"mouseDeltaXExponent", 1.0);
    mouseDeltaYExponent_ = link_->configDouble(u"mouseDeltaYExponent", 1.0);
}

void HovercraftInteractable::step()
{
    updateControl();
    if (!link_->physicalMassAtStep())
        return;
    updateView(0);
    updateView(1);
    updateFocus();
}

bool HovercraftInteractable::airborne()
{
    // Both balls must be free, so one touching ball counts as grounded, and so do missing records.
    const HovercraftBallRecord* records = link_->ballRecords();
    return records && records[HovercraftFrontRecord].contact.kind == RovivContactFree &&
           records[HovercraftRearRecord].contact.kind == RovivContactFree;
}

u32 HovercraftInteractable::findTrick()
{
    const HovercraftTuning* t = link_->tuning();
    if (!t)
        return HovercraftNoTrick;
    // The held keys must equal a slot's mask exactly: forward with left gives 1 + 4 = 5 and
    // matches only a slot of mask 5. The action keys count only where the tuning enables them, and
    // the first matching slot wins.
    u32 c = (link_->isInputDown(1) ? 1u : 0u) + (link_->isInputDown(2) ? 2u : 0u) + (link_->isInputDown(4) ? 4u : 0u) +
            (link_->isInputDown(8) ? 8u : 0u);
    if (t->enableActionKeysForTricks)
        c += (link_->isInputDown(0x40) ? 0x40u : 0u) + (link_->isInputDown(0x80) ? 0x80u : 0u);
    for (u32 i = 0; i < HovercraftTrickSlots; ++i)
        if (t->tricks[i].defined && t->tricks[i].keyMask == c)
            return i;
    return HovercraftNoTrick;
}

void HovercraftInteractable::updateControl()
{
    HovercraftControl* r = link_->controlRecord();
    if (!r) {
        viewHoldSteps_ = 0;
        return;
    }
    const HovercraftTuning* tuning = link_->tuning();
    const HovercraftSimState* state = link_->simState();
    const u64 driver = tuning ? link_->seatOccupant(tuning->driverSeat) : 0;
    r->forward = link_->isInputDown(1);
    r->backward = link_->isInputDown(2);
    r->left = link_->isInputDown(4);
    r->right = link_->isInputDown(8);
    r->action1 = link_->isInputDown(0x80);
    r->action0 = link_->isInputDown(0x40);
    r->mouseX = r->mouseY = 0.0;
    // Cleared on every step, so trickStart and kickOff last for a single step.
    r->trickMode = r->airborneTrick = r->trickStart = r->kickOff = false;

    s32 dx = 0, dy = 0;
    if (tuning)
        if (const HovercraftGoalRecord* goal = link_->goalRecord(tuning->driverSeat)) {
            dx = goal->mouseX;
            dy = goal->mouseY;
        }
    const bool inAir = airborne();

    if (inAir) {
        // A forward or backward key still held from the takeoff does not count as an airborne
        // trick; both must have been up once during the flight.
        if (!r->forward && !r->backward)
            releasedSinceTakeoff_ = true;
        if (releasedSinceTakeoff_)
            r->airborneTrick = true;
    } else {
        releasedSinceTakeoff_ = false;
    }

    const bool b = r->action0;
    if (trickBufferLeft_ > 0)
        --trickBufferLeft_;
    // Tests armed_ as the previous step left it, after the countdown, so the buffer is refilled to
    // its full length on each step the jump stays armed with the key up. With 15 steps, a flight
    // may begin up to 14 steps after the last refill and still enter trick mode.
    if (armed_ && !b)
        trickBufferLeft_ = trickBufferSteps_ > 0 ? static_cast<u32>(trickBufferSteps_) : 0;
    // Holding action0 on the ground crouches; letting it go arms the jump. The check below disarms
    // it at once unless the state has a jump level above zero, so armed_ lasts only while that
    // level does.
    if (!inAir && !armed_ && !b)
        armed_ = true;
    if (!state || state->jumpLevel <= 0.0)
        armed_ = false;
    r->crouch = armed_ ? false : b;
    r->jump = armed_;

    if (inAir) {
        // Trick mode is entered from a jump at most once per flight. After that, holding action1
        // suspends it and reports an airborne trick instead, and releasing action1 resumes it.
        if (!trickUsedThisFlight_ && (armed_ || trickBufferLeft_ > 0)) {
            trickActive_ = true;
            trickUsedThisFlight_ = true;
        }
        if (trickActive_) {
            if (r->action1) {
                r->airborneTrick = true;
                trickActive_ = false;
            } else {
                r->airborneTrick = false;
            }
        } else if (trickUsedThisFlight_) {
            r->airborneTrick = r->action1;
            trickActive_ = !r->action1;
        }
    } else {
        // trickActive_ still holds the value from the last airborne step, so this test must come
        // before the reset below. A nonzero driver implies that tuning is present. Only a trick
        // whose keys are held at touchdown can throw the rider off.
        if (trickActive_ && driver != 0) {
            const u32 trick = findTrick();
            if (trick != HovercraftNoTrick && !tuning->tricks[trick].canLand) {
                ZLOG(sLog, 5, u"Cannot land with this trick, kicking off rider %llu\n",
                     static_cast<unsigned long long>(driver));
                r->kickOff = true;
            }
        }
        trickUsedThisFlight_ = false;
        trickActive_ = false;
    }
    if (driver == 0)
        trickActive_ = false;
    r->trickMode = trickActive_;

    // The record gets mouse values only in trick mode; otherwise the mouse steers the goal in
    // updateFocus.
    if (trickActive_) {
        r->mouseX = HovercraftShapeMouse(dx, mouseDeltaXMax_, mouseDeltaXExponent_);
        r->mouseY = HovercraftShapeMouse(dy, mouseDeltaYMax_, mouseDeltaYExponent_);
    }

    const u32 trick = trickActive_ ? findTrick() : HovercraftNoTrick;
    if (trick != HovercraftNoTrick) {
        // Holding the same keys does not start the trick again. Passing through no trick clears
        // the remembered mask, so the same trick can start once more.
        if (tuning->tricks[trick].keyMask != lastTrickKey_) {
            r->trickStart = true;
            lastTrickKey_ = tuning->tricks[trick].keyMask;
        }
    } else {
        lastTrickKey_ = 0;
    }

    // The counter stays at 15 during trick mode and then runs down, which keeps updateFocus from
    // steering for 14 more steps.
    if (r->trickMode)
        viewHoldSteps_ = 15;
    else if (viewHoldSteps_ > 0)
        --viewHoldSteps_;
}

void HovercraftInteractable::updateView(u32 seatIndex)
{
    const HovercraftTuning* t = link_->tuning();
    if (!t)
        return;
    void* seat = seatIndex == 0 ? t->driverSeat : t->passengerSeat;
    if (!seat || link_->seatOccupant(seat) == 0)
        return;
    const HovercraftSimState* state = link_->simState();
    const HovercraftControl* r = link_->controlRecord();
    const bool inAir = airborne();

    FastOri reference;
    const char16_t* local = link_->localSeatName();
    const std::u16string_view name = local ? local : u"";
    if (name == u"driver") {
        reference = link_->driverOrientation();
    } else if (name == u"passenger") {
        const HovercraftGoalRecord* g = t->passengerSeat ? link_->goalRecord(t->passengerSeat) : nullptr;
        if (!g)
            return;
        reference = g->current;
    } else {
        return;
    }

    Triple front, rear;
    link_->ballPositionVelocity(static_cast<u32>(t->frontBallIndex), &front, nullptr);
    link_->ballPositionVelocity(static_cast<u32>(t->rearBallIndex), &rear, nullptr);
    Triple center;
    center.setToAverage(front, rear);
    // The first call has no earlier center, so the movement stays zero and the pitch comes from
    // the craft's own orientation.
    Triple movement(0, 0, 0);
    if (lastCenterValid_)
        movement.setToDifference(center, lastCenter_);
    lastCenter_ = center;
    lastCenterValid_ = true;

    const FastOri base = link_->localFrameAt(center);
    const Triple up = link_->upAt(center);
    Triple focus = center;
    focus.addScaled(up, focusUpOffset_);

    double unusedPitch = 0.0, headingTarget = 0.0;
    MathRelativePitchHeading(base, reference, &unusedPitch, &headingTarget);

    // Three cases choose the pitch. In the air with a jump level left and the jump flag off, it is
    // held. Moving more than 0.05 since the last center, it follows the direction of travel.
    // Otherwise it follows the craft only outside a band around the view: with the view at 0, a
    // craft pitch of 10 changes nothing and 16 becomes the target.
    double pitchTarget = viewPitch_;
    if (state && state->jumpLevel != 0.0 && r && !r->jump && inAir) {
        pitchTarget = viewPitch_;
    } else if (movement.length() > 0.05) {
        Triple b = movement;
        b.scale(-1.0 / movement.length());
        double heading = 0.0;
        MathRelativePitchHeading(base, LevelFrame(b, up), &pitchTarget, &heading);
    } else if (state) {
        double p = 0.0, heading = 0.0;
        MathRelativePitchHeading(base, LevelFrame(state->orientation.back(), up), &p, &heading);
        if (p - viewPitch_ < -5.0 || p - viewPitch_ > 15.0)
            pitchTarget = p;
    }
    const double pitchDelta =
        Limited(HovercraftWrap180(pitchTarget - viewPitch_), inAir ? inAirPitchSpeedLimit_ : pitchSpeedLimit_);
    viewPitch_ = HovercraftWrap180(viewPitch_ + pitchDelta);
    // With the default limit of 4, a heading 10 away is reached in moves of 4, 4 and 2.
    const double headingDelta = Limited(HovercraftWrap180(headingTarget - viewHeading_), headingSpeedLimit_);
    viewHeading_ = HovercraftWrap180(viewHeading_ + headingDelta);

    FastOri view = base;
    view.preApplyRelativeHeadingPitchRoll(viewHeading_, viewPitch_, 0);
    link_->adviseCameraFocus(focus);
    link_->adviseCameraOrientation(view);
}

void HovercraftInteractable::updateFocus()
{
    const HovercraftTuning* t = link_->tuning();
    const HovercraftSimState* s = link_->simState();
    if (!t || !s)
        return;
    const HovercraftControl* r = link_->controlRecord();
    HovercraftGoalRecord* f = link_->goalRecord(t->driverSeat);
    if (!f || !s->hasOrientation)
        return;
    double a = MouseAngle(f->mouseY);
    double b = MouseAngle(f->mouseX) * t->goalOriSensitivity;
    double k = 0.0;
    // Left and right held together cancel out to zero.
    if (r) {
        if (r->left)
            k = t->keySensitivity;
        if (r->right)
            k -= t->keySensitivity;
    }
    // Angles are measured from the craft's facing without its roll, so the limits below bound how
    // far the goal may turn away from the craft.
    const FastOri level = LevelFrame(s->orientation.back(), link_->upAt(link_->objectPosition()));
    double pitch = 0.0, heading = 0.0;
    MathRelativePitchHeading(level, f->current, &pitch, &heading);
    // Zeroing all five makes H equal heading and P equal pitch, so the goal becomes the current
    // orientation and neither mouse nor keys steer.
    if ((r && (r->trickMode || (r->airborneTrick && findTrick() != HovercraftNoTrick))) || viewHoldSteps_ > 0)
        pitch = heading = a = b = k = 0.0;
    // The sum is limited, not just the input: at a limit of 30, a heading of 40 is pulled back to
    // 30 even without input.
    const double H = Limited(heading + b + k, t->goalOriHeadingLimit);
    const double P = Limited(pitch + a, t->goalOriPitchLimit);
    if (MathFabs(H - heading) >= 1e-12 || MathFabs(P - pitch) >= 1e-12) {
        FastOri goal = level;
        goal.preApplyRelativeHeadingPitchRoll(H, P, 0);
        f->goal = goal;
    } else {
        // Copying the current orientation keeps its roll, which a goal rebuilt from the two angles
        // would lose.
        f->goal = f->current;
    }
    f->mode = 1;
    f->flag = true;
}

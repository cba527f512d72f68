/*
 * Scores one trick at a time from the control record and the board's state. While the record has
 * trickMode or airborneTrick set, step() counts pose and no-land steps and trackRotation()
 * measures the turn; points go into total_ when a pose changes or a turn ends. The first step with
 * neither flag closes the turn, adds the no-land bonus, scales the sum by the landing and
 * publishes it. initialize() has to come before the first step, since it loads the parameters and
 * the tuning.
 */
#include "Hovercraft/HovercraftScoringBrainHelper.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Script/ScriptValue.h"

namespace {

LogFacilityHandle sLog(u"Hovercraft");

double Points(double x0, double x1, const HovercraftScoringBrainHelper::Curve& c, double x)
{
    return MathInterpolateNthDegree(x0, x1, c.pointsAtMinimum, c.pointsAtMaximum, x, c.exponent);
}

// A table's number replaces the default only when it is one.
void ReadNumber(const ScriptValue& table, const char* key, double* value)
{
    const ScriptValue v = table[key];
    if (v.isNumber())
        *value = static_cast<double>(v);
}

void ReadCount(const ScriptValue& table, const char* key, u32* value)
{
    const ScriptValue v = table[key];
    if (v.isNumber())
        *value = static_cast<u32>(static_cast<int>(v));
}

void ReadCurve(const ScriptValue& table, HovercraftScoringBrainHelper::Curve* curve)
{
    ReadNumber(table, "pointsAtMinimum", &curve->pointsAtMinimum);
    ReadNumber(table, "pointsAtMaximum", &curve->pointsAtMaximum);
    ReadNumber(table, "curveExponent", &curve->exponent);
}

}  // namespace

// trickComplete_ and completedScore_ are not touched, so step() can publish a result and reset
// right after it. axis_, flatYaw_ and reference_ may stay stale, because rotating_ and
// referenceSet_ keep them from being read before they are set again.
void HovercraftScoringBrainHelper::reset()
{
    accumulatedRotation_ = 0.0;
    total_ = 0.0;
    trickStarted_ = false;
    held_ = 0;
    pose_ = HovercraftNoTrick;
    referenceSet_ = false;
    rotating_ = false;
    noLandCountdown_ = p_.maxStepsToGetBonus;
    trickMode_ = false;
    // Member initialization leaves these at 0.0, which would cancel a pose's points, so a reset
    // has to come before any scoring.
    for (double& m : repeat_)
        m = 1.0;
}

void HovercraftScoringBrainHelper::initialize()
{
    reset();
    axis_ = Triple(0, 0, 0);
    flatYaw_ = false;
    reference_.setIdentity();
    p_ = Parameters();
    p_.trickFrequencyMultiplier = link_->readConfigNumber(u"trickFrequencyMultiplier", p_.trickFrequencyMultiplier);
    p_.landingScoreMultiplier = link_->readConfigNumber(u"landingScoreMultiplier", p_.landingScoreMultiplier);
    p_.landingScoreMinimum = link_->readConfigNumber(u"landingScoreMinimum", p_.landingScoreMinimum);
    p_.trickScoreMultiplier = link_->readConfigNumber(u"trickScoreMultiplier", p_.trickScoreMultiplier);
    p_.simpleTrickMultiplier = link_->readConfigNumber(u"simpleTrickMultiplier", p_.simpleTrickMultiplier);
    p_.flatYawMultiplier = link_->readConfigNumber(u"flatYawMultiplier", p_.flatYawMultiplier);
    trickMode_ = false;
    const ScriptValue* v = link_->readConfigValue(u"poseDesc");
    if (v && v->isTable()) {
        ReadCount(*v, "stepsAtMinimum", &p_.stepsAtMinimum);
        ReadCount(*v, "stepsAtMaximum", &p_.stepsAtMaximum);
        ReadCurve(*v, &p_.pose);
    }
    v = link_->readConfigValue(u"fixedRotationEval");
    if (v && v->isTable()) {
        ReadNumber(*v, "rotationsAtMinimum", &p_.rotationsAtMinimum);
        ReadNumber(*v, "rotationsAtMaximum", &p_.rotationsAtMaximum);
        ReadCurve(*v, &p_.rotation);
        ReadNumber(*v, "minimumAngleToRotateInOneStep", &p_.minimumAngleToRotateInOneStep);
        ReadNumber(*v, "axisAligmentMinimum", &p_.axisAligmentMinimum);
    }
    v = link_->readConfigValue(u"fixedRotationFinishEval");
    if (v && v->isTable()) {
        ReadNumber(*v, "scoringArcAtWhichRiderGetsMostPoints", &p_.scoringArc);
        ReadCurve(*v, &p_.finish);
    }
    v = link_->readConfigValue(u"noLandTrickBonus");
    if (v && v->isTable()) {
        ReadCount(*v, "maxStepsToGetBonus", &p_.maxStepsToGetBonus);
        ReadCurve(*v, &p_.noLand);
    }
    // reset() above loaded the limit held before the configuration was read, so the countdown is
    // loaded again.
    noLandCountdown_ = p_.maxStepsToGetBonus;
    tuning_ = link_->tuning();
}

u32 HovercraftScoringBrainHelper::matchTrickPose(const HovercraftControl* control) const
{
    if (!tuning_)
        return HovercraftNoTrick;
    return HovercraftFindTrick(*tuning_, control);
}

// held_ is 0 on the step a pose appears, so sixteen steps in a row give 15, the default minimum,
// worth 1 point; one step fewer is worth nothing. Closing a pose lowers its repeat factor even
// when it was too short to score: at the default 0.5, its third time within a trick pays a
// quarter. pose_ must be a real trick here, as it indexes repeat_.
void HovercraftScoringBrainHelper::endPose(u32 found)
{
    const double points =
        held_ < p_.stepsAtMinimum ? 0.0 : Points(p_.stepsAtMinimum, p_.stepsAtMaximum, p_.pose, held_);
    const double repeat = repeat_[pose_];
    const double type = typeMultiplier();
    total_ += repeat * type * points;
    repeat_[pose_] *= p_.trickFrequencyMultiplier;
    held_ = 0;
    pose_ = found;
    ZLOG(sLog, 5, u"Pose Evaluation score:%f typemult:%f mult:%f total:%f\n", points, type, repeat, total_);
}

void HovercraftScoringBrainHelper::step()
{
    if (link_->role() == 2) {
        reset();
        return;
    }
    const u64 rider = tuning_ ? link_->seatOccupant(tuning_->driverSeat) : 0;
    step(rider, link_->controlRecord(), link_->simState());
}

void HovercraftScoringBrainHelper::step(u64 rider, const HovercraftControl* control, const HovercraftSimState* state)
{
    // This also drops referenceSet_, so without a tuning trackRotation() compares the board with
    // itself on each step and finds no turn. It relies on that, since the start of a turn reads
    // tuning_.
    if (!tuning_ || rider == 0)
        reset();
    trickComplete_ = false;
    completedScore_ = 0.0;

    if (control && (control->trickMode || control->airborneTrick)) {
        if (!trickStarted_) {
            ZLOG(sLog, 5, u"Trick Start\n");
            reset();
            trickStarted_ = true;
        }
        // Kept for the closing evaluation, which runs when the record no longer has the flag but
        // still needs the type multiplier.
        trickMode_ = control->trickMode;
        // Without the board's state nothing in this step can be measured; it scores nothing.
        if (!state)
            return;
        const u32 found = matchTrickPose(control);
        if (found != HovercraftNoTrick && !tuning_->tricks[found].canLand)
            noLandCountdown_ = p_.maxStepsToGetBonus;
        else if (noLandCountdown_ > 0)
            --noLandCountdown_;
        if (pose_ == HovercraftNoTrick) {
            pose_ = found;
            held_ = 0;
        } else if (found == pose_) {
            ++held_;
        } else {
            endPose(found);
        }
        trackRotation(*state);
        return;
    }

    if (trickStarted_) {
        // The landing comes last because it multiplies all that was added before it, and the score
        // is copied out before reset() clears it.
        if (rotating_)
            evaluateFixedRotation(true);
        addNoLandTrickBonus();
        evaluateLanding();
        completedScore_ = total_;
        trickComplete_ = true;
        ZLOG(sLog, 5, u"Trick Complete total score:%f\n", total_);
        reset();
    }
    // Otherwise nothing has changed since the last reset: only a started trick moves the state.
}

void HovercraftScoringBrainHelper::trackRotation(const HovercraftSimState& state)
{
    if (!referenceSet_) {
        reference_ = state.orientation;
        referenceSet_ = true;
    }
    FastOri delta = reference_;
    delta.invert();
    delta.preApply(state.orientation);
    Triple axis;
    double angle = 0.0;
    delta.axisAngle(&axis, &angle);
    // Folds the angle into 0 to 180 degrees: 350 about an axis becomes -10 and then 10 about the
    // opposite axis. Without this the same small turn could arrive with either axis and fail the
    // alignment test below.
    double r = MathFmod(angle, 360.0);
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    if (r < 0.0) {
        axis.negate();
        r = -r;
    }
    angle = r;

    if (angle > p_.minimumAngleToRotateInOneStep) {
        if (rotating_) {
            // The axis is compared with the one the turn began with, so a slow drift ends the turn
            // too; the default 0.65 allows about 49 degrees. The new segment leaves out this
            // step's own angle.
            if (Triple::dotProduct(axis, axis_) < p_.axisAligmentMinimum) {
                evaluateFixedRotation(false);
                accumulatedRotation_ = 0.0;
                axis_ = axis;
            } else {
                // Degrees to whole turns: 12 degrees a step for 15 steps adds 0.5, the default
                // minimum that scores.
                accumulatedRotation_ += angle * 0.002777777777777778;
            }
        } else {
            accumulatedRotation_ = 0.0;
            axis_ = axis;
            const Triple up = link_->globalUpAt(link_->ballPosition(tuning_->frontBallIndex));
            flatYaw_ = Triple::dotProduct(up, axis_) > p_.axisAligmentMinimum &&
                       Triple::dotProduct(reference_.up(), axis_) > p_.axisAligmentMinimum;
        }
        rotating_ = true;
    } else {
        if (rotating_)
            evaluateFixedRotation(true);
        rotating_ = false;
    }
    reference_ = state.orientation;
}

// The finish pays for stopping near a multiple of twice scoringArc. With the default 0.25, both
// 1.1 and 1.4 turns are 0.1 away from one; a distance of 0 earns 1 point and 0.25 only 0.02. A
// turn cut off by a change of axis passes false and gets none. The flat yaw factor lowers the
// turn's points but not the finish.
void HovercraftScoringBrainHelper::evaluateFixedRotation(bool withFinish)
{
    if (accumulatedRotation_ < p_.rotationsAtMinimum)
        return;
    const double points = Points(p_.rotationsAtMinimum, p_.rotationsAtMaximum, p_.rotation, accumulatedRotation_);
    double finish = 0.0;
    const double a = p_.scoringArc;
    if (withFinish && a != 0.0) {
        const double r = MathFmod(accumulatedRotation_, 2.0 * a);
        const double d = r < a ? r : 2.0 * a - r;
        if (d <= a)
            finish = Points(0.0, a, p_.finish, d);
    }
    const double type = typeMultiplier();
    const double yaw = flatYaw_ ? p_.flatYawMultiplier : 1.0;
    total_ += type * (yaw * points + finish);
    if (withFinish)
        ZLOG(sLog, 5, u"Fixed Rotation score:%f finish:%f typemult:%f total:%f\n", points, finish, type, total_);
    else
        ZLOG(sLog, 5, u"Fixed Rotation score:%f typemult:%f total:%f\n", points, type, total_);
}

void HovercraftScoringBrainHelper::addNoLandTrickBonus()
{
    // m - c is the number of steps counted since the countdown was loaded: with the default 20, a
    // countdown of 15 gives 5. An expired countdown earns nothing.
    const u32 c = noLandCountdown_, m = p_.maxStepsToGetBonus;
    if (c == 0 || c > m)
        return;
    const double bonus = Points(0.0, m, p_.noLand, static_cast<double>(m - c));
    total_ += bonus;
    ZLOG(sLog, 5, u"No land trick bonus score:%f total:%f\n", bonus, total_);
}

void HovercraftScoringBrainHelper::evaluateLanding()
{
    const HovercraftBallRecord* records = link_->ballRecords();
    const HovercraftSimState* state = link_->simState();
    if (!records || !state || !state->hasOrientation || !tuning_) {
        ZLOG(sLog, 5, u"Missing state unable to evaluate landing\n");
        return;
    }
    auto point = [&](const HovercraftBallRecord& r, s32 ball) {
        return r.contact.kind == 1 ? link_->ballPosition(ball) : r.contact.point;
    };
    const Triple front = point(records[HovercraftFrontRecord], tuning_->frontBallIndex);
    const Triple rear = point(records[HovercraftRearRecord], tuning_->rearBallIndex);
    Triple axis;
    axis.setToDifference(rear, front);
    if (axis.lengthSquared() <= 1e-12) {
        ZLOG(sLog, 5, u"Bad Landing data total:%f\n", total_);
        return;
    }
    axis.normalize();
    Triple middle;
    middle.setToAverage(front, rear);
    const Triple up = link_->globalUpAt(middle);
    // n is global up without its part along the board, so a landing that follows a slope nose
    // first is not marked down for the slope.
    Triple n = up;
    n.subtractScaled(axis, Triple::dotProduct(up, axis));
    n.normalizeOrSetToAnyVectorNormalTo(axis);
    double s = Triple::dotProduct(state->orientation.up(), n);
    // The limit is tested before the blend: with a multiplier of 0.4, an s of 0.5 becomes 0.5 *
    // 0.4 + 0.6 = 0.8. At or under the limit the trick still completes, with a score of zero.
    if (s > p_.landingScoreMinimum) {
        const double m = p_.landingScoreMultiplier;
        if (m >= 0.0 && m <= 1.0)
            s = s * m + (1.0 - m);
        total_ = s * p_.trickScoreMultiplier * total_;
        ZLOG(sLog, 5, u"Landing score:%f total:%f\n", s, total_);
    } else {
        total_ = 0.0;
    }
}

#include "DummyDira/DummyDiraData.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivSingleBall.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"DummyDira");

constexpr double StopDistanceSquared = 0.09;
constexpr double JumpDistanceSquared = 1600.0;
constexpr double SlowSpeed = 0.1;
constexpr double RiseSpeed = 0.5;
constexpr float SeatBlendStep = 0.133f;
// Steps without news after which a dummy loses its position, at least.
constexpr u32 SilenceStepsMinimum = 900;
constexpr double DegreesPerRadian = 57.29577951308230155;
constexpr double Pi = 3.14159265358979323846;

Triple Sum(const Triple& a, const Triple& b)
{
    Triple t;
    t.setToSum(a, b);
    return t;
}

Triple Diff(const Triple& a, const Triple& b)
{
    Triple t;
    t.setToDifference(a, b);
    return t;
}

Triple Scaled(const Triple& a, double s)
{
    Triple t;
    t.setToScaled(a, s);
    return t;
}

// The horizontal radius, height and angle of p around the focus in the focus's frame.
struct Cylinder
{
    double radius, height, angle;
};

Cylinder AroundFocus(const Triple& p, const Triple& focus, const Triple& right, const Triple& up, const Triple& back)
{
    const Triple d = Diff(p, focus);
    Cylinder c;
    c.height = Triple::dotProduct(d, up);
    const double r = Triple::dotProduct(d, right), b = Triple::dotProduct(d, back);
    c.angle = MathAtan2(-b, r);
    c.radius = MathSqrt(r * r + b * b);
    return c;
}

}  // namespace

void DummyDiraData::resetMotion(double now, PixDummyDiraRandom* random)
{
    currentPosition = targetPosition = Triple(0, 0, 0);
    currentOrientation = targetOrientation = FastOri::identity();
    hasPosition = false;
    speed = 0.0;
    expectedInterval = 1.0;
    lastUpdateTime = now;
    lastProcessedStep = 0;
    walkPhase = idleSway = 0.0f;
    idleTarget = random != nullptr ? static_cast<float>(random->nextUnit()) : 0.5f;
    idleCounter = 0;
    seatBlend = 0.0f;
    seatState = DummyDiraSeatNone;
    morphWeight = 0.0f;
}

void DummyDiraData::onPositionUpdate(double now, const Triple& position, const FastOri& orientation)
{
    targetPosition = position;
    targetOrientation = orientation;
    if (seatState == DummyDiraSeatApproach)
        targetPosition.addScaled(targetOrientation.front(), 1.0);
    else if (seatState == DummyDiraSeatSettle)
        targetPosition.addScaled(targetOrientation.front(), 1.0 - seatBlend);
    lastProcessedStep = 0;
    const double dt = now - lastUpdateTime;
    lastUpdateTime = now;
    if (!hasPosition) {
        hasPosition = true;
        currentPosition = targetPosition;
        currentOrientation = targetOrientation;
        speed = 0.0;
        return;
    }
    if (dt > 0.0)
        expectedInterval = 0.8 * expectedInterval + 0.2 * dt;
    const double d2 = Triple::distanceSquared(currentPosition, targetPosition);
    if (d2 < StopDistanceSquared) {
        speed = 0.0;
        return;
    }
    speed = MathSqrt(d2) / expectedInterval;
    if (seatState == DummyDiraSeatSeated && speed > SlowSpeed)
        seatState = DummyDiraSeatRise;
}

void DummyDiraData::leaveSeat()
{
    if (seatState == DummyDiraSeatApproach) {
        seatState = DummyDiraSeatNone;
        seatBlend = 0.0f;
    } else if (seatState != DummyDiraSeatNone) {
        seatState = DummyDiraSeatRise;
    }
}

void DummyDiraData::advanceWalkPhase()
{
    float phase = walkPhase + static_cast<float>(speed * 0.0125);
    phase -= static_cast<float>(MathFloor(phase));
    if (phase >= 1.0f)
        phase -= 1.0f;
    walkPhase = phase;
}

bool DummyDiraData::advance(double now, const Triple& focusPosition, const FastOri& focusOrientation,
                            PixRovivCompass* compass, PixDummyDiraRandom* random)
{
    if (now < lastUpdateTime) {
        lastUpdateTime = now;
        return false;
    }
    // Sitting down and standing up.
    if (visual.objectState == DummyDiraObjectStateSeated) {
        switch (seatState) {
        case DummyDiraSeatNone:
            targetPosition.addScaled(targetOrientation.front(), 1.0);
            seatState = DummyDiraSeatApproach;
            break;
        case DummyDiraSeatApproach:
            if (speed < 1e-12) {
                if (seatBlend < 0.5f) {
                    seatBlend = 1.0f;
                } else if (Triple::dotProduct(currentOrientation.front(), targetOrientation.front()) > 0.95) {
                    seatState = DummyDiraSeatSettle;
                    seatBlend = 0.0f;
                }
            }
            break;
        case DummyDiraSeatSettle:
            targetPosition.addScaled(targetOrientation.front(), -(1.0 - seatBlend));
            seatBlend += SeatBlendStep;
            if (seatBlend >= 1.0f) {
                seatBlend = 1.0f;
                if (speed < SlowSpeed)
                    seatState = DummyDiraSeatSeated;
            } else {
                targetPosition.addScaled(targetOrientation.front(), 1.0 - seatBlend);
            }
            break;
        case DummyDiraSeatSeated:
            seatBlend = 0.1f * (0.9f + 0.1f * idleTarget) + 0.9f * seatBlend;
            break;
        default:
            break;
        }
    }
    if (seatState == DummyDiraSeatRise) {
        seatBlend -= SeatBlendStep;
        if (seatBlend <= 0.0f || speed > RiseSpeed) {
            seatState = DummyDiraSeatNone;
            seatBlend = 0.0f;
        }
    }

    const u32 c = static_cast<u32>(expectedInterval * DummyDiraStepsPerSecond);
    const double elapsed = (now - lastUpdateTime) * DummyDiraStepsPerSecond;
    const u32 d = elapsed >= 4294967295.0 ? 4294967295u : static_cast<u32>(elapsed);
    if (d < c) {
        if (idleCounter > 150 || (random != nullptr && random->nextUnit() < 0.01)) {
            idleTarget = random != nullptr ? static_cast<float>(random->nextUnit()) : idleTarget;
            idleCounter = 0;
        }
        ++idleCounter;
        const double d2 = Triple::distanceSquared(currentPosition, targetPosition);
        if (d2 < StopDistanceSquared) {
            if (speed < SlowSpeed) {
                FastOri turned;
                turned.slerp(currentOrientation, targetOrientation, 0.2);
                currentOrientation = turned;
            }
            return false;
        }
        if (d2 > JumpDistanceSquared) {
            speed = 0.0;
            currentPosition = targetPosition;
            currentOrientation = targetOrientation;
            return false;
        }
        const Triple right = focusOrientation.right(), up = focusOrientation.up(), back = focusOrientation.back();
        for (u32 i = lastProcessedStep + 1; i <= d; ++i) {
            advanceWalkPhase();
            Cylinder from = AroundFocus(currentPosition, focusPosition, right, up, back);
            Cylinder to = AroundFocus(targetPosition, focusPosition, right, up, back);
            if (MathFabs(from.angle - to.angle) > Pi) {
                if (to.angle < 0.0)
                    to.angle += 2.0 * Pi;
                else
                    from.angle += 2.0 * Pi;
            }
            const double share = 1.0 / static_cast<double>(c - i);
            const double radius = from.radius + (to.radius - from.radius) * share;
            const double height = from.height + (to.height - from.height) * share;
            const double angle = from.angle + (to.angle - from.angle) * share;
            FastOri turn;
            turn.setAxisAngle(Triple(0, 1, 0), angle * DegreesPerRadian);
            Triple turnedRight;
            FastOri::apply(right, turn, &turnedRight);
            const Triple next = Sum(Sum(focusPosition, Scaled(turnedRight, radius)), Scaled(up, height));
            Triple m = Diff(currentPosition, next);
            if (m.lengthSquared() > 1e-6 && seatState != DummyDiraSeatSettle && seatState != DummyDiraSeatSeated) {
                FastOri local = FastOri::identity();
                if (compass != nullptr)
                    compass->orientationAt(currentPosition, &local);
                const Triple localUp = local.up();
                m.subtractScaled(localUp, Triple::dotProduct(m, localUp));
                if (m.lengthSquared() > 1e-6) {
                    m.normalize();
                    Triple sideways;
                    sideways.setToCrossProduct(localUp, m);
                    FastOri facing;
                    facing.setRightUpBackward(sideways, localUp, m);
                    FastOri turned;
                    turned.slerp(currentOrientation, facing, 0.2);
                    currentOrientation = turned;
                }
            }
            currentPosition = next;
        }
    } else {
        bool lost = false;
        if (d - lastProcessedStep < 3 && d >= std::max<u32>(7 * c, SilenceStepsMinimum)) {
            hasPosition = false;
            ZLOG(sLog, 4, u"Making Doid %llu invisible since we haven't heard about it in over %f seconds.\n",
                 static_cast<unsigned long long>(doid), now - lastUpdateTime);
            lost = true;
        }
        speed = 0.0;
        lastProcessedStep = d;
        return lost;
    }
    lastProcessedStep = d;
    return false;
}

int DummyDiraData::selectMorph(int listIndex, int groupIndex, const int* morphIndices, float* weight)
{
    *weight = 0.0f;
    if (listIndex != 0 || groupIndex != 0)
        return -1;
    int morph;
    float w;
    if (visual.objectState == DummyDiraObjectStateSeated &&
        (seatState == DummyDiraSeatSettle || seatState == DummyDiraSeatSeated || seatState == DummyDiraSeatRise)) {
        morph = DummyDiraMorphSeated;
        w = seatBlend;
    } else {
        bool walking = speed >= SlowSpeed;
        if (!walking && walkPhase <= 0.0f) {
            idleSway = 0.9f * idleSway + 0.1f * idleTarget;
            if (idleSway < 0.5f) {
                morph = DummyDiraMorphLeft;
                w = 1.0f - 2.0f * idleSway;
            } else {
                morph = DummyDiraMorphRight;
                w = 2.0f * (idleSway - 0.5f);
            }
        } else {
            if (!walking) {
                // Finishing the step: the phase settles on the nearer end of the stride.
                const float goal = walkPhase < 0.5f ? 0.5f : 1.0f;
                walkPhase = 0.15f * goal + 0.85f * walkPhase;
                if (MathFabs(walkPhase - goal) < 0.01f) {
                    walkPhase = 0.0f;
                    idleSway = 0.5f;
                }
            }
            if (walkPhase < 0.5f) {
                morph = DummyDiraMorphWalk1;
                w = 1.0f - 4.0f * static_cast<float>(MathFabs(walkPhase - 0.25f));
            } else {
                morph = DummyDiraMorphWalk2;
                w = 1.0f - 4.0f * static_cast<float>(MathFabs(walkPhase - 0.75f));
            }
        }
    }
    if (morphIndices[morph] < 0)
        return -1;
    morphWeight = std::clamp(w, 0.0f, 1.0f);
    *weight = morphWeight;
    return morph;
}

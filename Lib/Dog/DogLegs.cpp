/*
 * Places the four legs for one frame and solves their joint orientations. DogLegStage is the
 * driver: it hangs the paws below shoulders and hip joints, moves them by posture weights and
 * gait, plants them on the ground, limits their reach and then bends the legs to fit. The later
 * stages rely on the paw positions left by the earlier ones, so the order matters. The gait state
 * and the four DogPawState records in DogLegs last from frame to frame; the rest is worked out
 * anew.
 */
#include "Dog/DogLegs.h"

#include "Dog/DogPoseInput.h"
#include "Dog/DogPosePipeline.h"
#include "Math/FastSqrt.h"
#include "Math/MathFunc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct SineTable
{
    // One turn in 256 entries, about 1.4 degrees apart, so the sines and cosines move in small
    // steps.
    double v[256];
    SineTable()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = std::sin(i * 2 * Pi / 256);
    }
};

const SineTable& sineTab()
{
    static const SineTable t;
    return t;
}

int tableIndex(double radians)
{
    // The half rounds a positive angle to the nearest entry, and the mask wraps whole turns: 2.5
    // pi gives 320, which becomes 64, the entry for a sine of 1. A negative index wraps too, -1 to
    // 255.
    return int(s64(radians * 256 / (2 * Pi) + 0.5) & 255);
}

// The rotation by the angle whose cosine is c about the unit axis u.
FastOri rotationAbout(const Triple& u, float c, float sign)
{
    // Half-angle formulas: c = 0 gives s and w of 0.7071, a quarter turn. A cosine does not tell
    // the direction, so sign does. The clamps keep a c just outside -1 to 1 from rounding into the
    // root of a negative number.
    const float s = sign * std::sqrt(std::max(0.0f, (1 - c) / 2));
    const float w = std::sqrt(std::max(0.0f, (1 + c) / 2));
    return FastOri(float(u.x() * s), float(u.y() * s), float(u.z() * s), w);
}

// o turned by q (about a world axis).
FastOri turned(const FastOri& o, const FastOri& q)
{
    FastOri out;
    FastOri::applyScalar(o, q, &out);
    return out;
}

// Written in place: a returned orientation would be read back before its fields reach memory.
void legFrame(const Triple& attach, const Triple& paw, const Triple& r, double* D, Triple* u, FastOri* g)
{
    // The leg runs from attach along minus v, and u is r made perpendicular to it. For a leg
    // straight down with r = (1, 0, 0), v is (0, 1, 0), n is (0, 0, -1), to the front, and u is
    // (1, 0, 0) again. The distance must be read before v is normalised.
    Triple v;
    v.setToDifference(attach, paw);
    *D = v.length();
    DogNormalize(&v);
    Triple n;
    n.setToCrossProduct(v, r);
    DogNormalize(&n);
    u->setToCrossProduct(n, v);
    g->setRightUpBackward(*u, n, v);
}

// n = normalise(r x (paw - attach)).
Triple bendNormal(const Triple& attach, const Triple& paw, const Triple& r)
{
    // For a paw straight below and r = (1, 0, 0) this gives (0, 0, -1), so n points to the front
    // of the leg.
    Triple d;
    d.setToDifference(paw, attach);
    Triple n;
    n.setToCrossProduct(r, d);
    DogNormalize(&n);
    return n;
}

}  // namespace

double DogSin(double radians)
{
    return sineTab().v[tableIndex(radians)];
}

double DogCos(double radians)
{
    // A cosine is the sine a quarter turn on, 64 of 256 entries.
    return sineTab().v[(tableIndex(radians) + 64) & 255];
}

double DogSinDegrees(double degrees)
{
    return DogSin(degrees * Pi / 180);
}

double DogCosDegrees(double degrees)
{
    return DogCos(degrees * Pi / 180);
}

void DogSolveFrontLeg(const Triple& attach, const Triple& paw, const Triple& r, double s1, double s2, FastOri* upperArm,
                      FastOri* forearm)
{
    // Law of cosines on the triangle of s1, s2 and D. c1 belongs to the angle between the upper
    // arm and the line to the paw, c2 to the turn at the elbow, where 1 means straight. With s1 =
    // s2 = D = 1, c1 is 0.5 and c2 is -0.5: 60 degrees off the line, then 120 back.
    double D;
    Triple u;
    FastOri g;
    legFrame(attach, paw, r, &D, &u, &g);
    float c1, c2;
    // This case also catches a distance of 0, so the division by D below is never reached with it.
    if (std::fabs(s1 - s2) + 1e-12 >= D) {
        // Folded: the forearm doubles back whichever segment is longer (the limit of the general
        // formula), so the chain still ends at the paw.
        c1 = s1 > s2 ? 1.0f : -1.0f;
        c2 = -1.0f;
    } else if (s1 + s2 - 1e-12 <= D) {
        // The paw is at or beyond full reach, so the leg points straight at it.
        c1 = c2 = 1.0f;
    } else {
        c1 = float((s1 * s1 + D * D - s2 * s2) / (2 * s1 * D));
        c2 = float((D * D - s1 * s1 - s2 * s2) / (2 * s1 * s2));
    }
    *upperArm = turned(g, rotationAbout(u, c1, -1));
    *forearm = turned(*upperArm, rotationAbout(u, c2, 1));
}

void DogSolveHindLeg(const Triple& attach, const Triple& paw, const Triple& r, double s1, double s2, double s3,
                     FastOri* thigh, FastOri* shin, FastOri* foot)
{
    double D;
    Triple u;
    FastOri g;
    legFrame(attach, paw, r, &D, &u, &g);
    // The foot is kept parallel to the thigh, so the two act as one side of length s1 + s3 in a
    // triangle with s2 and D. Scaling by t = s3 / (s1 + s3) shrinks that side to s3. With s1 = s3
    // = 1 and s2 = D = 2, t is 0.5, b and e are 1, c1 is 0.5 and c2 is -0.5; the segments then
    // cover 0.5 + 1 + 0.5 = 2 along the line.
    const double t = 1 / (s1 / s3 + 1), b = t * s2, e = t * D;
    float c1, c2;
    if (std::fabs(s1 - s2 + s3) + 1e-12 > D) {
        c1 = s1 - s2 + s3 > 0 ? 1.0f : -1.0f;
        c2 = -1.0f;
    } else if (s1 + s2 + s3 - 1e-12 <= D) {
        c1 = c2 = 1.0f;
    } else {
        c1 = float((s3 * s3 + e * e - b * b) / (2 * s3 * e));
        c2 = float((e * e - s3 * s3 - b * b) / (2 * s3 * b));
    }
    *thigh = turned(g, rotationAbout(u, c1, 1));
    *shin = turned(*thigh, rotationAbout(u, c2, -1));
    *foot = turned(*shin, rotationAbout(u, c2, 1));
}

Triple DogElbowPoint(const Triple& shoulder, const Triple& paw, const Triple& r, double F)
{
    const double d = Triple::distance(shoulder, paw);
    Triple elbow;
    elbow.setToAverage(shoulder, paw);
    // The elbow moves to the back as the leg shortens: with F = 1 and a distance of 0.6 it sits
    // 0.2 behind the midpoint. The distance must not exceed F, or the elbow would bend to the
    // front; DogLegStage limits the reach first.
    elbow.subtractScaled(bendNormal(shoulder, paw, r), (F - d) / 2);
    return elbow;
}

void DogKneeHockPoints(const Triple& hipJoint, const Triple& paw, const Triple& r, double H, Triple* knee, Triple* hock)
{
    Triple d;
    d.setToDifference(paw, hipJoint);
    // The knee goes forward and the hock back by a third of the slack: H = 0.9 and a distance of
    // 0.6 give 0.1 each. As at the elbow, the distance must not exceed H.
    const double k = (H - d.length()) / 3;
    const Triple n = bendNormal(hipJoint, paw, r);
    knee->setToScaledSum(hipJoint, d, 0.3333);
    knee->addScaled(n, k);
    hock->setToScaledSum(hipJoint, d, 0.6666);
    hock->subtractScaled(n, k);
}

void DogLimitReach(const Triple& attach, double length, Triple* paw)
{
    Triple d;
    d.setToDifference(*paw, attach);
    // A paw within reach is left alone. Beyond it the vector cannot be zero, so it can be
    // normalised.
    if (d.lengthSquared() <= length * length)
        return;
    DogNormalize(&d);
    paw->setToScaledSum(attach, d, length);
}

void DogIdleStepping(DogPawState paws[DogPawCount], s64 frame, double gaitAmplitude)
{
    if (gaitAmplitude >= 0.005)
        return;
    static const int thresholds[DogPawCount] = {12, 18, 0, 6};
    // Spreads the steps of a standing dog over 24 frames: the counters start to run six frames
    // apart, after frames 0, 6, 12 and 18. DogPlantPaw reads these counters to move each paw.
    const s64 m = frame % 24;
    for (int i = 0; i < DogPawCount; ++i)
        if (m > thresholds[i])
            ++paws[i].stepCounter;
}

bool DogPlantPaw(DogPawState* s, double pawLength, const Triple& up, double gaitAmplitude, Triple* paw)
{
    // The caller must have measured s->height for this frame. A paw that clears the ground by its
    // own length is in the air and moves freely.
    const double h = s->height - pawLength;
    if (h >= 0) {
        s->planted = false;
        return false;
    }
    bool footFall = false;
    if (!s->planted) {
        // Touching down counts as a footfall only while the gait runs, so a standing dog shifting
        // its paws makes none.
        footFall = gaitAmplitude > 0.01;
        s->stepCounter = 0;
        s->anchor.setToScaledSum(*paw, up, -h);
        s->planted = true;
    }
    // Lifts the wanted position to the ground surface before it is compared with the anchor.
    paw->addScaled(up, -h);
    const double d = Triple::distance(*paw, s->anchor);
    if (d < 0.01)
        s->stepCounter = 0;
    // At counter 0 the paw stays on its anchor however the body moves, and at 6 it has reached the
    // wanted place. In between it travels in an arc: with d = 0.3 and counter 3 it is halfway and
    // raised by 0.099.
    const double f = std::min(double(s->stepCounter) / 6, 1.0);
    Triple moved;
    moved.setToDifference(*paw, s->anchor);
    paw->setToScaledSum(s->anchor, moved, f);
    paw->addScaled(up, 0.33 * d * DogSin(Pi * f));
    return footFall;
}

void DogGaitStep(const DogGaitParams& p, const DogGaitFrame& f, DogGaitState* g, Triple paws[DogPawCount])
{
    // The body is too high above the ground for a gait, as in a jump, and the paws keep the
    // positions passed in.
    if (f.bodyHeight >= 3 * f.F) {
        g->amplitude = 0;
        return;
    }
    // The amplitude is full from a speed of 0.1, where the trot begins, so a trot runs at
    // amplitude 1. Turning on the spot gives a small one: a turn channel of 2 gives 0.2.
    const double a = std::min(0.1 * std::fabs(f.turnChannel) + 10 * f.horizontalSpeed, 1.0);
    g->amplitude = a;
    if (a <= 0.005)
        return;
    const bool trot = f.horizontalSpeed >= 0.1;
    // Phases are in degrees. In the walk, diagonal legs go together: left front with right hind at
    // phi, and the other two half a turn away, as +180 and -180 are the same phase. The trot
    // spreads the legs by +90 and -135 instead.
    const double phi = double(f.frame) * (trot ? p.trotPhaseRate : p.walkPhaseRate);
    const double phi1 = trot ? phi + 90 : phi + 180;
    const double phi2 = trot ? phi - 135 : phi - 180;

    const double wF = p.footSwing * a * f.F, wH = p.footSwing * a * f.H;
    paws[DogPawLeftFront].addScaled(f.bodyBack, DogSinDegrees(phi) * wF);
    paws[DogPawRightFront].addScaled(f.bodyBack, DogSinDegrees(phi1) * wF);
    paws[DogPawLeftHind].addScaled(f.hipBack, DogSinDegrees(phi2) * wH);
    paws[DogPawRightHind].addScaled(f.hipBack, DogSinDegrees(phi) * wH);

    const double lF = p.footLift * a * f.F, lH = p.footLift * a * f.H;
    // A paw is highest at phase 180, where its swing carries it forward. When the body moves
    // backward the lift is turned over, so that the raised paw travels back.
    const double sign = f.backwardMotion > 0.1 ? -1 : 1;
    paws[DogPawLeftFront].addScaled(f.bodyUp, 0.2 * a - sign * DogCosDegrees(phi) * lF);
    paws[DogPawRightFront].addScaled(f.bodyUp, 0.2 * a - sign * DogCosDegrees(phi1) * lF);
    paws[DogPawLeftHind].addScaled(f.hipUp, 0.2 * a - sign * DogCosDegrees(phi2) * lH);
    paws[DogPawRightHind].addScaled(f.hipUp, 0.2 * a - sign * DogCosDegrees(phi) * lH);

    if (f.horizontalSpeed > 0.1) {
        g->bodyBob = DogSinDegrees(phi) * p.trotBodyBob * a;
        g->hipBob = DogCosDegrees(phi2) * p.trotHipBob * a;
    } else {
        const double w = f.walkBobFactor;
        // The walk bobs the body twice per cycle, the trot once.
        g->bodyBob = DogSinDegrees(2 * phi) * p.walkBodyBob * a * w;
        g->hipBob = DogCosDegrees(2 * phi2) * p.walkHipBob * a * w;
        g->hipSwing = DogSinDegrees(phi2) * 10 * a * w;
        g->yaw = DogSinDegrees(phi) * p.walkYaw * a;
    }
}

namespace {

// A point moved toward target by the fraction t.
void moveToward(Triple* point, const Triple& target, double t)
{
    Triple d;
    d.setToDifference(target, *point);
    point->addScaled(d, t);
}

}  // namespace

void DogLegStage(const DogLegFrame& f, const DogBodyDimensions& b, const DogBreedParams& p, const DogGround& ground,
                 DogLegs* legs)
{
    // The steps below pass the paws on from one to the next, so a step moved elsewhere would work
    // from other positions.
    const double F = b.frontLegLength, H = b.hindLegLength, l = b.lyingHeight;
    const Triple bodyRight = f.body.right(), bodyUp = f.body.up(), bodyBack = f.body.back();
    const Triple hipRight = f.hip.right(), hipUp = f.hip.up(), hipBack = f.hip.back();
    DogFrontLeg* front = legs->front;
    DogHindLeg* hind = legs->hind;

    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? -1 : 1;
        Triple& shoulder = front[side].shoulder;
        shoulder.setToScaledSum(f.chest, bodyRight, sign * b.shoulderHalfWidth);
        shoulder.addScaled(bodyUp, b.shoulderHeight);
        shoulder.addScaled(bodyBack, -b.shoulderDepth);
        Triple& hipJoint = hind[side].hipJoint;
        hipJoint.setToScaledSum(f.hipPoint, hipRight, sign * b.hipHalfWidth);
        hipJoint.addScaled(hipUp, b.hipJointHeight);
        hipJoint.addScaled(hipBack, -b.hipDepth);
        // Each leg starts straight, at full length below its joint, and the later steps shift the
        // paw from there.
        front[side].paw.setToScaledSum(shoulder, bodyUp, -F);
        hind[side].paw.setToScaledSum(hipJoint, hipUp, -H);
    }
    Triple* paws[DogPawCount] = {&front[0].paw, &front[1].paw, &hind[0].paw, &hind[1].paw};

    if (f.w22 > 0) {
        // Swings all four paws sideways together; at 0.9 radians per frame a cycle takes about
        // seven frames.
        const double shift = -(DogSin(0.9 * double(f.frame)) * f.w22 * F);
        for (int side = 0; side < 2; ++side) {
            front[side].paw.addScaled(bodyRight, shift);
            hind[side].paw.addScaled(hipRight, shift);
        }
    }
    // The cap keeps the front paws from going further forward than one leg length when w15 and w23
    // are both up. w15 = 1 alone moves them 0.6 F forward and the hind paws 0.5 H under the body.
    const double lying = std::min(0.6 * f.w15 + f.w23, 1.0);
    const double tuck = (0.5 * f.w15 + 0.2 * (f.w20 + f.w21 + f.w14 + f.w19)) * H;
    for (int side = 0; side < 2; ++side) {
        front[side].paw.addScaled(f.forward, lying * F);
        hind[side].paw.addScaled(hipBack, -tuck);
    }
    // Brings each paw to the ground, so that a height measured later comes from the gait and the
    // postures that follow.
    for (Triple* paw : paws)
        paw->addScaled(f.up, -ground.heightAboveGround(*paw));

    const DogGaitFrame gf{f.frame,
                          ground.heightAboveGround(f.chest),
                          f.horizontalSpeed,
                          f.turnChannel,
                          Triple::dotProduct(f.horizontalDisplacement, bodyBack),
                          f.walkBobFactor,
                          F,
                          H,
                          bodyBack,
                          bodyUp,
                          hipBack,
                          hipUp};
    const DogGaitParams gp{p.trotPhaseRate, p.walkPhaseRate, p.footLift,   p.footSwing, p.walkBodyBob,
                           p.walkYaw,       p.trotBodyBob,   p.walkHipBob, p.trotHipBob};
    // DogGaitStep wants the paws in one array, while they live in separate leg records, so they
    // are copied there and back.
    Triple gaitPaws[DogPawCount] = {*paws[0], *paws[1], *paws[2], *paws[3]};
    DogGaitStep(gp, gf, &legs->gait, gaitPaws);
    for (int i = 0; i < DogPawCount; ++i)
        *paws[i] = gaitPaws[i];

    auto both = [&](double frontAlong, double hindAlong) {
        for (int side = 0; side < 2; ++side) {
            front[side].paw.addScaled(f.forward, frontAlong);
            hind[side].paw.addScaled(f.forward, hindAlong);
        }
    };
    // A point given from the chest in multiples of the lying height: at(1, 1.5, 1) lies one above,
    // one and a half ahead and one to the right.
    auto at = [&](double u, double fw, double r) {
        Triple t = f.chest;
        t.addScaled(f.up, u * l);
        t.addScaled(f.forward, fw * l);
        t.addScaled(bodyRight, r * l);
        return t;
    };
    if (f.w14 > 0) {
        const double a = f.w14 * F;
        both(-0.5 * a, -0.4 * a);
        front[0].paw.addScaled(bodyRight, 0.1 * a);
        front[1].paw.addScaled(bodyRight, -0.1 * a);
    }
    if (f.w20 > 0) {
        const double a = f.w20 * F;
        front[0].paw.addScaled(f.forward, -0.5 * a);
        front[0].paw.addScaled(bodyRight, 0.1 * a);
        for (int side = 0; side < 2; ++side)
            hind[side].paw.addScaled(f.forward, -0.4 * a);
        // Lifts just the right front paw; at w20 = 1 it lies exactly on the point.
        moveToward(&front[1].paw, at(1, 1.5, 1), f.w20);
    }
    if (f.w19 > 0) {
        for (int side = 0; side < 2; ++side)
            hind[side].paw.addScaled(f.forward, -0.4 * f.w19 * F);
        if (f.w19 > 0.5) {
            // The front paws leave the ground in the second half of the weight: e is 0 at 0.5 and
            // 1 at 1, so they start without a jump.
            const double e = 2 * (f.w19 - 0.5);
            moveToward(&front[0].paw, at(1.2, 1.1, -0.5), e);
            moveToward(&front[1].paw, at(1.5, 1.2, 0.3), e);
        }
    }
    if (f.w21 > 0) {
        const double a = f.w21 * F;
        both(-0.5 * a, -0.4 * a);
        front[0].paw.addScaled(bodyRight, 0.1 * a);
        front[1].paw.addScaled(bodyRight, -0.1 * a);
        Triple scratch = f.leftEarBase;
        scratch.addScaled(f.head.right(), -b.pawLength);
        // The left hind paw approaches a point beside the left ear base while the weight grows,
        // and once the weight reaches 1 it swings to and fro through that point.
        if (f.w21 < 1) {
            moveToward(&hind[0].paw, scratch, f.w21);
        } else {
            Triple shake = f.head.back();
            shake.add(f.head.up());
            hind[0].paw.setToScaledSum(scratch, shake, 1.5 * b.headLength * std::sin(0.9 * double(f.frame)));
        }
    }

    // Measured after the last posture move and before planting, since DogPlantPaw and the paw
    // pitch below both read these heights.
    for (int i = 0; i < DogPawCount; ++i)
        legs->paws[i].height = ground.heightAboveGround(*paws[i]);
    DogIdleStepping(legs->paws, f.frame, legs->gait.amplitude);
    legs->footFalls = 0;
    for (int i = 0; i < DogPawCount; ++i)
        if (DogPlantPaw(&legs->paws[i], b.pawLength, f.up, legs->gait.amplitude, paws[i]))
            ++legs->footFalls;

    for (int side = 0; side < 2; ++side) {
        // Planting can hold a paw on its anchor while the body moves on, so the reach is limited
        // afterwards. The elbow, knee and hock points need the limited paw.
        DogLimitReach(front[side].shoulder, F, &front[side].paw);
        DogLimitReach(hind[side].hipJoint, H, &hind[side].paw);
        front[side].elbow = DogElbowPoint(front[side].shoulder, front[side].paw, bodyRight, F);
        DogKneeHockPoints(hind[side].hipJoint, hind[side].paw, hipRight, H, &hind[side].knee, &hind[side].hock);
    }

    const bool fromInput = f.w22 > 0 || f.w14 > 0;
    for (int side = 0; side < 2; ++side) {
        FastOri& fp = front[side].pawOrientation;
        FastOri& hp = hind[side].pawOrientation;
        fp = fromInput ? f.inputBody : f.body;
        hp = fromInput ? f.inputBody : f.hip;
        // A raised paw tips by 150 degrees per unit of height down to -90: a height of 0.2 gives
        // -30, and from 0.6 the limit holds.
        DogTurn(DogPitch(std::max(-150 * legs->paws[side].height, -90.0)), &fp);
        DogTurn(DogPitch(std::max(-150 * legs->paws[2 + side].height, -90.0)), &hp);

        // Solved last, when the joints and paws have their final places.
        DogSolveFrontLeg(front[side].shoulder, front[side].paw, bodyRight, b.upperArmLength, b.forearmLength,
                         &front[side].upperArm, &front[side].forearm);
        DogSolveHindLeg(hind[side].hipJoint, hind[side].paw, hipRight, b.thighLength, b.shinLength, b.footLength,
                        &hind[side].thigh, &hind[side].shin, &hind[side].foot);
    }
}

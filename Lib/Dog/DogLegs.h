// The dog's legs: the procedural gait that swings and lifts the paws, paws planted where they were
// put down, the reach limit, the knee, hock and elbow points and the two- and three-segment leg
// solvers.
#pragma once

#include "Dog/DogBody.h"
#include "Math/FastSqrt.h"

// Sine and cosine of an angle in radians from the 256-entry table over one turn, indexed by the
// integer part of (angle x 256 / 2 pi + 0.5) modulo 256.
double DogSin(double radians);
double DogCos(double radians);
double DogSinDegrees(double degrees);
double DogCosDegrees(double degrees);

// Normalises with the fast inverse square root; a vector whose inverse length comes out exactly 1
// is left as it is. Inline, so callers keep the vector in registers.
inline void DogNormalize(Triple* v)
{
    // The tables are built once; a local flag spares the library's once-call on every vector.
    static const bool tablesReady = (FastSqrt::initialize(), true);
    (void)tablesReady;
    const double f = FastSqrt::invSqrt(float(v->lengthSquared()));
    if (f != 1.0)
        v->scale(f);
}

// Front leg (two segments s1, s2 from the shoulder): the upper arm and forearm orientations for the
// attach point and the paw, bent about the leg's right axis r.
void DogSolveFrontLeg(const Triple& attach, const Triple& paw, const Triple& r, double s1, double s2, FastOri* upperArm,
                      FastOri* forearm);
// Hind leg (thigh, shin, foot): the foot stays parallel to the thigh.
void DogSolveHindLeg(const Triple& attach, const Triple& paw, const Triple& r, double s1, double s2, double s3,
                     FastOri* thigh, FastOri* shin, FastOri* foot);

// The elbow point of a front leg of length F.
Triple DogElbowPoint(const Triple& shoulder, const Triple& paw, const Triple& r, double F);
// The knee and hock points of a hind leg of length H.
void DogKneeHockPoints(const Triple& hipJoint, const Triple& paw, const Triple& r, double H, Triple* knee, Triple* hock);
// A paw further than length from its attach point is put back on the same line at that distance.
void DogLimitReach(const Triple& attach, double length, Triple* paw);

enum DogPawIndex
{
    DogPawLeftFront,
    DogPawRightFront,
    DogPawLeftHind,
    DogPawRightHind,
    DogPawCount
};

struct DogPawState
{
    s64 stepCounter = 0;
    bool planted = false;
    double height = 0;  // above the ground, recorded before planting
    Triple anchor{0, 0, 0};
};

// While the gait is idle (amplitude below 0.005) each paw's step counter runs in its part of a
// 24-frame cycle: left hind, right hind, left front, right front.
void DogIdleStepping(DogPawState paws[DogPawCount], s64 frame, double gaitAmplitude);
// Plants a paw whose recorded height is below pawLength, keeping it on its anchor until its step
// counter runs, then swinging it in an arc to its new place within six counts. True in the first
// planted frame when a foot fall sounds (gait amplitude above 0.01).
bool DogPlantPaw(DogPawState* state, double pawLength, const Triple& up, double gaitAmplitude, Triple* paw);

struct DogGaitParams
{
    double trotPhaseRate, walkPhaseRate, footLift, footSwing;
    double walkBodyBob, walkYaw, trotBodyBob, walkHipBob, trotHipBob;
};

struct DogGaitState
{
    double amplitude = 0;
    double bodyBob = 0, hipBob = 0, hipSwing = 0, yaw = 0;
};

struct DogGaitFrame
{
    s64 frame;
    double bodyHeight;      // of the chest above the ground
    double horizontalSpeed;
    double turnChannel;
    double backwardMotion;  // the frame's horizontal displacement along the body's back axis
    double walkBobFactor;
    double F, H;            // front and hind leg lengths
    Triple bodyBack, bodyUp, hipBack, hipUp;
};

// Swings and lifts the four paws (in DogPawIndex order) and sets the gait's body motion.
void DogGaitStep(const DogGaitParams& p, const DogGaitFrame& f, DogGaitState* gait, Triple paws[DogPawCount]);

struct DogFrontLeg
{
    Triple shoulder{0, 0, 0}, elbow{0, 0, 0}, paw{0, 0, 0};
    FastOri upperArm{0, 0, 0, 1}, forearm{0, 0, 0, 1}, pawOrientation{0, 0, 0, 1};
};

struct DogHindLeg
{
    Triple hipJoint{0, 0, 0}, knee{0, 0, 0}, hock{0, 0, 0}, paw{0, 0, 0};
    FastOri thigh{0, 0, 0, 1}, shin{0, 0, 0, 1}, foot{0, 0, 0, 1}, pawOrientation{0, 0, 0, 1};
};

class DogGround;

// What the leg stage reads of the frame.
struct DogLegFrame
{
    s64 frame;
    Triple chest;
    FastOri body, hip;  // the body's and the hip's orientations
    Triple hipPoint;
    Triple forward;     // the body's forward direction
    Triple up;          // the pose input's
    FastOri inputBody;  // the pose input's body orientation
    double turnChannel;
    double horizontalSpeed;
    Triple horizontalDisplacement;
    double walkBobFactor;
    // Posture weights of modes 14, 15 and 16, 19, 20, 21, 22 and 23.
    double w14, w15, w19, w20, w21, w22, w23;
    Triple leftEarBase;  // for the scratch of mode 21
    FastOri head;
};

struct DogLegs
{
    DogFrontLeg front[2];  // left, right
    DogHindLeg hind[2];
    DogPawState paws[DogPawCount];
    DogGaitState gait;
    int footFalls = 0;  // foot-fall sounds of the last frame
};

// Places the four legs for the frame: attach points, rest paws, postures, grounding, gait, planted
// paws, reach, middle joints and the leg solvers.
void DogLegStage(const DogLegFrame& f, const DogBodyDimensions& b, const DogBreedParams& p, const DogGround& ground,
                 DogLegs* legs);

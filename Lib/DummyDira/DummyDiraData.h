// One dummy: a far-away person drawn from the dummy server's look and positions. It snaps to its
// first position, then walks towards each later one within the interval it expects the next in,
// sits down and stands up by its look's object state, and picks the morph its skin shows.
#pragma once

#include "Vis/DummyDiraDasp.h"

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivCompass;
class PixRequest;
class DummyDiraTypeRenderData;

enum DummyDiraSeatState : u8
{
    DummyDiraSeatNone = 0,
    DummyDiraSeatApproach = 1,
    DummyDiraSeatSettle = 2,
    DummyDiraSeatSeated = 3,
    DummyDiraSeatRise = 4,
};

// The five morphs of a dummy's skin, by index.
enum DummyDiraMorph
{
    DummyDiraMorphLeft = 0,
    DummyDiraMorphRight = 1,
    DummyDiraMorphWalk1 = 2,
    DummyDiraMorphWalk2 = 3,
    DummyDiraMorphSeated = 4,
    DummyDiraMorphCount = 5,
};

// The dummy's random numbers (idle sway targets), in [0, 1).
class PixDummyDiraRandom
{
public:
    virtual double nextUnit() = 0;

protected:
    ~PixDummyDiraRandom() = default;
};

// A look's object state that means seated.
constexpr u32 DummyDiraObjectStateSeated = 1;
// Steps per second of the motion.
constexpr double DummyDiraStepsPerSecond = 30.0;

struct DummyDiraData
{
    // Clears the motion, draws a new idle target and starts the update clock at now.
    void resetMotion(double now, PixDummyDiraRandom* random);
    // A position and orientation received at now: the target to walk to (the first one is taken at
    // once).
    void onPositionUpdate(double now, const Triple& position, const FastOri& orientation);
    // The look says the person no longer sits.
    void leaveSeat();
    // One frame at now; focus: the viewer's reference point. True when the dummy lost its position
    // because it was not heard from for too long.
    bool advance(double now, const Triple& focusPosition, const FastOri& focusOrientation, PixRovivCompass* compass,
                 PixDummyDiraRandom* random);
    void advanceWalkPhase();
    // The morph the skin shows for the first group of the first list (-1 for any other, and for a
    // morph the asset lacks: morphIndices[m] < 0), with its weight in 0..1.
    int selectMorph(int listIndex, int groupIndex, const int* morphIndices, float* weight);

    Triple currentPosition = Triple(0, 0, 0);
    FastOri currentOrientation = FastOri::identity();
    Triple targetPosition = Triple(0, 0, 0);
    FastOri targetOrientation = FastOri::identity();
    bool hasPosition = false;
    bool colorsUploaded = false;
    bool inUse = false;
    u8 visReferences = 0;
    double speed = 0.0;
    double expectedInterval = 1.0;
    double lastUpdateTime = 0.0;
    u32 lastProcessedStep = 0;
    float walkPhase = 0.0f;
    float idleSway = 0.0f;
    float idleTarget = 0.0f;
    u8 idleCounter = 0;
    float seatBlend = 0.0f;
    DummyDiraSeatState seatState = DummyDiraSeatNone;
    float morphWeight = 0.0f;

    int renderIndex = -1;
    DummyDiraTypeRenderData* owner = nullptr;
    u64 doid = 0;
    DummyDiraVisual visual{};
    // The doid's registration with the object map (null until registered).
    PixRequest* registration = nullptr;
};

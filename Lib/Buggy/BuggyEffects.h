// The buggy's exhaust effects, each on a subviewable of its viewable helper: two smoke trails at
// the exhausts and one for the skid (subviewables 4, 5 and 6) and two nitro flames at the
// exhausts (8 and 9). Each drawn frame sets them from the pose.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiFxFlames;
class PiFxSmokeTrail2;
class PixEnvironment;
class PoxViewableHelper1;

// What a frame's exhaust effects are set from.
struct BuggyEffectsFrame
{
    Triple exhausts[2]{};  // the exhaust points in the world
    Triple chassis{0, 0, 0};
    Triple up{0, 1, 0};
    u32 engineState = 4;
    double gasPedal = 0.0;
    double revolutionRatio = 0.0;
    bool nitro = false;
    bool skid = false;  // some wheel slides
};

// The exhaust smoke's density: 0.1, with the gas pedal down 0.1 + 0.3 x the revolution ratio.
double BuggyExhaustSmokeDensity(double gasPedal, double revolutionRatio);

class BuggyEffects
{
public:
    // Makes the effects on the helper's subviewables and enables the flames' (8 and 9).
    BuggyEffects(PoxViewableHelper1* helper, PixEnvironment* environment);
    ~BuggyEffects();
    BuggyEffects(const BuggyEffects&) = delete;
    BuggyEffects& operator=(const BuggyEffects&) = delete;

    // The smoke trails take the exhaust density, puff at the exhausts while the engine runs and at
    // the chassis while it skids; the flames burn while the engine runs with the nitro bit set.
    void frame(const BuggyEffectsFrame& f);
    // The two exhaust trails, then the skid's.
    PiFxSmokeTrail2* smoke(int i) const { return i >= 0 && i < 3 ? smoke_[i] : nullptr; }
    PiFxFlames* flame(int i) const { return i >= 0 && i < 2 ? flames_[i] : nullptr; }

private:
    PoxViewableHelper1* helper_;
    PiFxSmokeTrail2* smoke_[3] = {};
    PiFxFlames* flames_[2] = {};
};

// The buggy's effects, each on a subviewable of its viewable helper: its shadow (1), two smoke
// trails at the exhausts and one for the skid (4, 5 and 6), two nitro flames at the exhausts (8
// and 9), the terrain kicked up by the rear wheels (2 for the right, 3 for the left) and the
// splatter (7). Each drawn frame sets them from the pose.
#pragma once

#include "Fx/PiFxTerrainKickUp.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

class PiFxFlames;
class PiFxLiquidSplatter2;
class PiFxShadow;
class PixWobPresenceDirectory;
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
    s64 step = 0;
    // The rear wheels, right then left.
    Triple rearWheels[2]{};
    Triple rearVelocities[2]{};
    bool rearTouches[2] = {};
    bool rearSpins[2] = {};
    Triple back{0, 0, 1};
    double rearRadius = 0.0;
};

struct BuggyKickUpPlace
{
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
};
// Where a rear wheel kicks the terrain up: at the wheel moved rearRadius down the up axis,
// along back by along x rearRadius and along up by lift x 0.2 - 0.1 (along and lift random in
// 0..1); while the wheel touches a surface with the wheel's velocity, plus 20 along back while it
// spins; otherwise with none.
BuggyKickUpPlace BuggyKickUp(const Triple& wheel, const Triple& velocity, const Triple& up, const Triple& back,
                             double rearRadius, bool touches, bool spins, double along, double lift);

// The exhaust smoke's density: 0.1, with the gas pedal down 0.1 + 0.3 x the revolution ratio.
double BuggyExhaustSmokeDensity(double gasPedal, double revolutionRatio);

class BuggyEffects final : public PixFxKickUpContent
{
public:
    // Makes the effects on the helper's subviewables and enables the shadow's (1), the splatter's
    // (7), the flames' (8 and 9) and the kick-ups' (2 and 3); the kick-ups meet the presences of
    // the directory. random: a value in 0..1.
    BuggyEffects(PoxViewableHelper1* helper, PixEnvironment* environment, PixWobPresenceDirectory* directory,
                 std::function<double()> random);
    ~BuggyEffects();
    BuggyEffects(const BuggyEffects&) = delete;
    BuggyEffects& operator=(const BuggyEffects&) = delete;

    // The smoke trails take the exhaust density, puff at the exhausts while the engine runs and at
    // the chassis while it skids; the flames burn while the engine runs with the nitro bit set; the
    // kick-ups follow the rear wheels.
    void frame(const BuggyEffectsFrame& f);
    // Before a frame: the shadow of a chassis of that length at the position, turned by the heading
    // (degrees).
    void prepare(s64 step, double length, const Triple& position, double heading);
    PiFxShadow* shadow() const { return shadow_; }
    PiFxLiquidSplatter2* splatter() const { return splatter_; }
    // The kick-up of the rear right (0) or left (1) wheel, and where the last frame placed it.
    PiFxTerrainKickUp* kickUp(int i) const { return i >= 0 && i < 2 ? kickUps_[i] : nullptr; }
    const BuggyKickUpPlace& kickUpPlace(int i) const { return kickUpPlaces_[i < 0 || i > 1 ? 0 : i]; }

    // PixFxKickUpContent
    PixWobPresenceDirectory* presenceDirectory() override { return directory_; }
    s64 currentStep() override { return step_; }
    // The two exhaust trails, then the skid's.
    PiFxSmokeTrail2* smoke(int i) const { return i >= 0 && i < 3 ? smoke_[i] : nullptr; }
    PiFxFlames* flame(int i) const { return i >= 0 && i < 2 ? flames_[i] : nullptr; }

private:
    PoxViewableHelper1* helper_;
    PiFxSmokeTrail2* smoke_[3] = {};
    PiFxFlames* flames_[2] = {};
    PiFxTerrainKickUp* kickUps_[2] = {};
    PiFxShadow* shadow_ = nullptr;
    PiFxLiquidSplatter2* splatter_ = nullptr;
    BuggyKickUpPlace kickUpPlaces_[2];
    PixWobPresenceDirectory* directory_;
    std::function<double()> random_;
    s64 step_ = 0;
};

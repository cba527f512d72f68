/*
 * Builds a fixed set of visual effects in the constructor, drives them once per drawn frame and
 * deletes them in the destructor. A frame takes two calls in order: prepare() places the shadow,
 * then frame() feeds the pose to the other effects and renders the shadow last. The kick-ups hold
 * a pointer back to this object and can ask it for the directory and the current step, so it has
 * to outlive them. The two free functions hold the arithmetic for smoke density and kick-up
 * placement and keep no state.
 */
#include "Buggy/BuggyEffects.h"

#include "Fx/PiFxFlames.h"
#include "Fx/PiFxLiquidSplatter2.h"
#include "Fx/PiFxShadow.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "Fx/PiFxTerrainKickUp.h"
#include "Viewer/PixViewer.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/StringId.h"

namespace {

struct SmokeSettings
{
    double initialRadius;
    double growthRate;
    u32 color;
    double density;
    double lifespan;
};

// Row i configures smoke_[i]: two exhaust trails, then the skid trail. The density in the first
// two rows lasts only until the first frame(), which sets the exhaust density anew; the skid row
// keeps its 0.5.
const SmokeSettings kSmoke[3] = {
    {0.1, 0.6, 0x969696, 0.2, 0.8},
    {0.1, 0.6, 0x969696, 0.2, 0.8},
    {0.1, 1.0, 0x000000, 0.5, 2.0},
};

}  // namespace

// The pedal acts as a switch here and its depth does not count: at ratio 0.5 any positive pedal
// gives 0.1 + 0.15 = 0.25, while zero or a negative pedal gives 0.1.
double BuggyExhaustSmokeDensity(double gasPedal, double revolutionRatio)
{
    return gasPedal > 0.0 ? 0.1 + 0.3 * revolutionRatio : 0.1;
}

BuggyKickUpPlace BuggyKickUp(const Triple& wheel, const Triple& velocity, const Triple& up, const Triple& back,
                             double rearRadius, bool touches, bool spins, double along, double lift)
{
    BuggyKickUpPlace k;
    // Without contact the velocity keeps its zero default, and a spinning wheel in the air adds
    // nothing either.
    if (touches) {
        k.velocity = velocity;
        if (spins)
            k.velocity.addScaled(back, 20.0);
    }
    k.position = wheel;
    k.position.addScaled(up, -rearRadius);
    k.position.addScaled(back, along * rearRadius);
    // A lift of 0..1 becomes -0.1..0.1, so the point scatters evenly about the bottom of the
    // wheel.
    k.position.addScaled(up, lift * 0.2 - 0.1);
    return k;
}

BuggyEffects::BuggyEffects(PoxViewableHelper1* helper, PixEnvironment* environment, PixWobPresenceDirectory* directory,
                           std::function<double()> random)
    : helper_(helper), directory_(directory), random_(std::move(random))
{
    RenderSettingsBlock settings;
    helper_->renderSettings(&settings);
    shadow_ = NewFxShadow();
    shadow_->setTexture(GetStringId(u"Fx/buggyShadow.png"));
    shadow_->setLift(0.1, 10.0, 0.03);
    shadow_->setRenderSettings(settings);
    shadow_->setSubviewableDesc(helper_->subviewable(1));
    shadow_->setEnvironment(environment);
    shadow_->setRunMode(RunModeOperating);
    helper_->setSubviewableEnabled(1, 1);
    splatter_ = NewFxLiquidSplatter2();
    splatter_->setDropSizeSpread(0.1);
    splatter_->setDropsPerBurst(30);
    splatter_->setSpeedRange(1.0, 4.0);
    splatter_->setMemoryPool(5000);
    splatter_->setRenderSettings(settings);
    splatter_->setSubviewableDesc(helper_->subviewable(7));
    splatter_->setRunMode(RunModeOperating);
    helper_->setSubviewableEnabled(7, 1);
    for (int i = 0; i < 2; ++i) {
        PiFxTerrainKickUp* kickUp = NewFxTerrainKickUp();
        kickUp->setRenderSettings(settings);
        kickUp->setSubviewableDesc(helper_->subviewable(2 + i));
        // The kick-up gets this object as its content provider; directory_ is already set by the
        // initialiser list, and copying is deleted so the pointer stays valid.
        kickUp->setContentProvider(this);
        kickUp->setKickUpCone(15.0);
        kickUp->setParticlePerSecondAndSpeed(65.0, 20.0);
        kickUp->setRunMode(RunModeOperating);
        kickUps_[i] = kickUp;
        helper_->setSubviewableEnabled(2 + i, 1);
    }
    for (int i = 0; i < 2; ++i) {
        PiFxFlames* flame = NewFxFlames();
        flame->setRenderSettings(settings);
        flame->setSubviewableDesc(helper_->subviewable(8 + i));
        flame->setFlameAngle(3.5);
        flame->setRunMode(RunModeOperating);
        flames_[i] = flame;
        helper_->setSubviewableEnabled(8 + i, 1);
    }
    for (int i = 0; i < 3; ++i) {
        PiFxSmokeTrail2* trail = NewFxSmokeTrail2();
        trail->setEnvironment(environment);
        trail->setRenderSettings(settings);
        trail->setSubviewableDesc(helper_->subviewable(4 + i));
        trail->setPuffInitialRadius(kSmoke[i].initialRadius);
        trail->setPuffRadiusGrowthRate(kSmoke[i].growthRate);
        trail->setColor(kSmoke[i].color);
        trail->setDensity(kSmoke[i].density);
        trail->setPuffLifespan(kSmoke[i].lifespan);
        trail->setRunMode(RunModeOperating);
        smoke_[i] = trail;
    }
}

// Each effect stops operating as it goes.
BuggyEffects::~BuggyEffects()
{
    shadow_->deleteMe();
    shadow_ = nullptr;
    splatter_->deleteMe();
    splatter_ = nullptr;
    // The loop variable is a reference to the pointer, so the member itself is nulled and not a
    // copy of it.
    for (PiFxTerrainKickUp*& kickUp : kickUps_) {
        kickUp->deleteMe();
        kickUp = nullptr;
    }
    for (PiFxFlames*& flame : flames_) {
        flame->deleteMe();
        flame = nullptr;
    }
    for (PiFxSmokeTrail2*& trail : smoke_) {
        trail->deleteMe();
        trail = nullptr;
    }
}

void BuggyEffects::prepare(s64 step, double length, const Triple& position, double heading)
{
    // Half the length plus 30 percent: a chassis of length 4 passes 2.6.
    shadow_->update(step, length * 1.3 * 0.5, position, heading);
}

void BuggyEffects::frame(const BuggyEffectsFrame& f)
{
    // Stored before the kick-ups step, because currentStep() hands them this value.
    step_ = f.step;
    for (int i = 0; i < 2; ++i) {
        // Without a random source both values are 0, which puts the point straight below the wheel
        // at the low end of the lift range.
        const double along = random_ ? random_() : 0.0;
        const double lift = random_ ? random_() : 0.0;
        kickUpPlaces_[i] = BuggyKickUp(f.rearWheels[i], f.rearVelocities[i], f.up, f.back, f.rearRadius,
                                       f.rearTouches[i], f.rearSpins[i], along, lift);
        kickUps_[i]->setUpDirection(f.up);
        kickUps_[i]->setPosition(kickUpPlaces_[i].position);
        kickUps_[i]->setVelocity(kickUpPlaces_[i].velocity);
        kickUps_[i]->step();
    }
    // 2 is BuggyEngineRunning; ignition and the run-up or run-down do not count as running.
    const bool running = f.engineState == 2;
    const double density = BuggyExhaustSmokeDensity(f.gasPedal, f.revolutionRatio);
    for (int i = 0; i < 2; ++i) {
        smoke_[i]->setDensity(density);
        if (running)
            smoke_[i]->addPuff(f.exhausts[i]);
    }
    // The skid puffs come from the chassis, not from the sliding wheel, and need a running engine
    // too.
    if (running && f.skid)
        smoke_[2]->addPuff(f.chassis);
    // All three trails are stepped and rendered every frame, including those that got no new puff.
    for (PiFxSmokeTrail2* trail : smoke_) {
        trail->step();
        trail->render();
    }
    for (int i = 0; i < 2; ++i) {
        PiFxFlames* flame = flames_[i];
        // on() and off() are called just when the state changes; leaving the running state also
        // puts the flame out, even with nitro still set.
        if (running && f.nitro) {
            if (!flame->isOn())
                flame->on();
        } else if (flame->isOn()) {
            flame->off();
        }
        if (running) {
            flame->setParticleStartWidth(1.0);
            flame->setFlameHeight(2.7);
            flame->setFlameSpeed(20.0);
            flame->setParticlePerFrame(0.2f);
        }
        flame->setUpDirection(f.up);
        flame->setEmitterPosition(f.exhausts[i]);
        flame->step();
        flame->render();
    }
    splatter_->setUpDirection(f.up);
    splatter_->step();
    splatter_->render();
    // Uses the placement from the last prepare(); nothing in this method moves the shadow.
    shadow_->render();
}

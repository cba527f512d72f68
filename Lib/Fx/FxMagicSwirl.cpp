/*
 * Moves one particle emitter down a spiral around the up_ axis and aims its particles back along
 * the path. NewFxMagicSwirl() has the particle manager, settings and emitter built before it hands
 * the effect out. on() puts the path back at the top, and each step() then has update() work out
 * the next position before the manager advances. When the path reaches the bottom, update() ends
 * the emitter cycle and clears on_ itself, without a call to off().
 */
#include "Fx/FxMagicSwirl.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct SwirlFixed
{
    ParticleScriptParticle particle;
    ParticleEmitterSettings emitter;
    ParticleTextureCoord cell{0.0f, 0.5f, 0.0f, 1.0f};

    SwirlFixed()
    {
        particle.mass = 0.1f;
        particle.initQuadSize = 0.06f;
        particle.rgbaChoices[0] = 0x6400ffff;
        particle.numRgbaChoices = 1;
        particle.facingDirection = Triple(0, 0, 0);
        const double spin[3] = {360, 450, 270};
        const u32 colour[3] = {0x6400ffff, 0x0000ffff, 0x0000ffff};
        const u8 alpha[3] = {0, 64, 48};
        for (int i = 0; i < 3; ++i) {
            ParticleStageSettings& s = particle.stages[i];
            s.growthRate = 0;
            s.airFriction = 1;
            s.duration = 1;
            s.durationRandomAdd = 0.01;
            s.spinRate = spin[i];
            s.color = colour[i];
            s.alpha = alpha[i];
        }
        particle.stages[2].flags = ParticleStageLast;
        emitter.particlesPerFrame = 3;
    }
};

const SwirlFixed& Fixed()
{
    // Allocated once and never deleted, so the reference holds through static destruction; the
    // namespace-scope reference below gets it built during static initialisation.
    static const SwirlFixed* fixed = new SwirlFixed;
    return *fixed;
}

[[maybe_unused]] const SwirlFixed& sFixedAtStart = Fixed();

}  // namespace

PiFxMagicSwirl* NewFxMagicSwirl()
{
    auto* swirl = new FxMagicSwirl;
    swirl->setUpResources();
    swirl->clearConfiguredState();
    return swirl;
}

void FxMagicSwirl::setUpResources()
{
    const SwirlFixed& fixed = Fixed();
    manager_ = NewParticleManager();
    settings_ = manager_->addParticleSettings(fixed.particle);
    manager_->setTexture(StringId(u"fx/magicDust.png"));
    manager_->setTextureCoords(1, &fixed.cell);
    shape_ = 0;
    position_.clear();
    on_ = false;
    firstUpdate_ = true;
    centre_.clear();
    up_.set(0, 1, 0);
    right_.set(1, 0, 0);
    backward_.set(0, 0, 1);
    radius_ = 1.0;
    angularSpeed_ = 400.0 / 30.0;
    angle_ = 0.0;
    halfHeight_ = 0.5;
    height_ = 0.5;
    verticalSpeed_ = 0.4 / 30.0;
    emitterSettings_ = fixed.emitter;
    // The shared fixed settings carry no handle, so the copy gets this manager's own before
    // addEmitter() is given it.
    emitterSettings_.particleSettings = settings_;
    emitter_ = manager_->addEmitter(emitterSettings_);
    manager_->setMemoryPool(14000);
    update();
}

void FxMagicSwirl::releaseResources()
{
    if (manager_ != nullptr)
        manager_->deleteMe();
    manager_ = nullptr;
    on_ = false;
}

void FxMagicSwirl::setOrientation(const FastOri& ori)
{
    ori.rightUpBackward(&right_, &up_, &backward_);
    manager_->setUpDirection(up_);
}

void FxMagicSwirl::on()
{
    // Calling on() again while on restarts the path but does not start the emitter twice.
    if (!on_) {
        manager_->startEmitter(emitter_, nullptr);
        on_ = true;
    }
    height_ = halfHeight_;
    firstUpdate_ = true;
    angle_ = 0.0;
    update();
}

void FxMagicSwirl::off()
{
    if (!on_)
        return;
    manager_->endEmitterCycle(emitter_);
    on_ = false;
}

void FxMagicSwirl::step()
{
    if (on_) {
        update();
        manager_->setEmitterPosition(emitter_, position_);
    }
    manager_->step();
}

void FxMagicSwirl::update()
{
    const Triple previous = position_;
    position_ = centre_;
    double r = radius_;
    height_ -= verticalSpeed_;
    angle_ += angularSpeed_;
    // The overshoot is dropped, not carried over: 355 plus 13.3 gives 0, not 8.3.
    if (angle_ >= 360.0)
        angle_ = 0.0;
    if (height_ <= -halfHeight_) {
        height_ = halfHeight_;
        manager_->endEmitterCycle(emitter_);
        on_ = false;
    }
    position_.addScaled(up_, height_);
    // Shape 1 rounds the outline: at height 0.3 with half height 0.5 the ratio is 0.6, so the
    // radius is scaled by 0.8.
    if (shape_ == 1)
        r *= std::fabs(std::sin(std::acos(height_ / halfHeight_)));
    const double a = angle_ * Pi / 180.0;
    position_.addScaled(right_, r * std::cos(a));
    position_.addScaled(backward_, r * std::sin(a));
    if (firstUpdate_) {
        firstUpdate_ = false;
    } else {
        emitterSettings_.particleSpeedRandomAdd = 30.0 * Triple::distance(previous, position_);
        Triple direction;
        direction.setToDifference(previous, position_);
        // When the emitter has not moved there is nothing to normalize, and it keeps its last
        // direction.
        if (direction.lengthSquared() > 1e-24) {
            direction.normalize();
            manager_->setEmitterDirection(emitter_, direction);
        }
    }
    manager_->updateEmitter(emitter_, emitterSettings_);
}

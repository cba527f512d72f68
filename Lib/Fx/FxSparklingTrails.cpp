/*
 * Runs sparkle trails as emitters of a single particle manager, all started from the same emitter
 * template. A trail goes through addTrail, any number of moveTrail calls and endTrail, which stops
 * emission but leaves the emitter in place. The ended handle then waits in ended_ until
 * stepAndRender finds no live particle of that emitter in the pool, and only then is the emitter
 * removed. setUpResources has to run before any of this, since it creates the manager.
 */
#include "Fx/FxSparklingTrails.h"

#include <algorithm>

namespace {

struct SparkleFixed
{
    ParticleScriptParticle particle;
    ParticleEmitterSettings trail;
    // The first three cells are the same left half of the texture and the fourth is the right
    // half, so three of the four indexes show the same picture.
    ParticleTextureCoord cells[4] = {
        {0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f, 1.0f}};

    SparkleFixed()
    {
        particle.mass = 0.5f;
        particle.massRandomAdd = 0.01f;
        particle.initQuadSize = 0.015f;
        particle.initQuadSizeRandomAdd = 0.015f;
        particle.rgbaChoices[0] = 0xffffffff;
        particle.numRgbaChoices = 1;
        particle.facingDirection = Triple(0, 0, 0);
        const u8 alpha[8] = {0, 0, 0, 0, 16, 32, 48, 64};
        for (int i = 0; i < 8; ++i) {
            ParticleStageSettings& s = particle.stages[i];
            s.duration = 0.15625;
            s.durationRandomAdd = 0.05;
            s.airFriction = 0.1;
            s.growthRate = 0;
            s.spinRate = 0;
            s.color = i == 0 ? 0xffffffff : 0x0000ffff;
            s.alpha = alpha[i];
            // Stages 1 to 5 may use any of the four cells; stages 0, 6 and 7 have minimum and
            // maximum both at 3 and so show the right half.
            const bool wholeRange = i >= 1 && i <= 5;
            s.minIndex = wholeRange ? 0 : 3;
            s.maxIndex = 3;
        }
        particle.stages[7].flags = ParticleStageLast;
        trail.coneHalfAngleRandomAdd = 75;
        trail.particleInitSpeed = 0.05;
        trail.particleSpeedRandomAdd = 0.4;
        trail.particlesPerFrame = 0.9;
    }
};

// Built on the first call and never deleted, so the reference stays valid even during static
// destruction at exit.
const SparkleFixed& Fixed()
{
    static const SparkleFixed* fixed = new SparkleFixed;
    return *fixed;
}

[[maybe_unused]] const SparkleFixed& sFixedAtStart = Fixed();

}  // namespace

PiFxSparklingTrails* NewFxSparklingTrails()
{
    auto* trails = new FxSparklingTrails;
    trails->setUpResources();
    trails->clearConfiguredState();
    return trails;
}

void FxSparklingTrails::setUpResources()
{
    const SparkleFixed& fixed = Fixed();
    manager_ = NewParticleManager();
    sparkle_ = manager_->addParticleSettings(fixed.particle);
    manager_->setTexture(StringId(u"fx/magicDust.png"));
    manager_->setTextureCoords(4, fixed.cells);
    trail_ = fixed.trail;
    // The settings handle comes from this effect's own manager, so it goes into the copy and never
    // into the shared template.
    trail_.particleSettings = sparkle_;
    manager_->setMemoryPool(2000);
    manager_->setOverwrite(false);
}

void FxSparklingTrails::releaseResources()
{
    if (manager_ != nullptr)
        manager_->deleteMe();
    manager_ = nullptr;
    // These handles belong to the manager just deleted and must not reach a later one.
    ended_.clear();
}

ParticleEmitterHandle FxSparklingTrails::addTrail(const Triple& position, const Triple& direction)
{
    ParticleEmitterHandle trail = manager_->addEmitter(trail_);
    manager_->setEmitterPosition(trail, position);
    manager_->setEmitterDirection(trail, direction);
    manager_->startEmitter(trail, nullptr);
    return trail;
}

void FxSparklingTrails::endTrail(ParticleEmitterHandle trail)
{
    manager_->endEmitterCycle(trail);
    // A second endTrail for the same trail must not add it twice, or dropDeadTrails would remove
    // the same emitter twice.
    if (std::find(ended_.begin(), ended_.end(), trail) == ended_.end())
        ended_.push_back(trail);
}

void FxSparklingTrails::moveTrail(ParticleEmitterHandle trail, const Triple& position)
{
    manager_->setEmitterPosition(trail, position);
}

void FxSparklingTrails::stepAndRender()
{
    manager_->step();
    // Runs after the step, so particles that died in it no longer hold their emitter.
    dropDeadTrails();
    manager_->render();
}

void FxSparklingTrails::dropDeadTrails()
{
    if (ended_.empty())
        return;
    const Particle* pool = manager_->pool();
    const u32 count = pool != nullptr ? manager_->maxNumParticles() : 0;
    // The predicate also removes the emitter, which works because erase_if calls it exactly once
    // for each element.
    std::erase_if(ended_, [&](ParticleEmitterHandle trail) {
        // A particle counts as live while its stage is zero or more. With no pool the count is 0,
        // the loop is skipped and every ended trail is removed.
        for (u32 i = 0; i < count; ++i)
            if (pool[i].stage >= 0 && pool[i].emitter == trail->slot)
                return false;
        manager_->removeEmitter(trail);
        return true;
    });
}

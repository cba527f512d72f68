/*
 * Runs a flame as one particle emitter whose particles pass through eight stages while they rise.
 * Shape and speed setters store their value and set changed_, and the next step() sends the result
 * to the particle manager in one go; position, direction and texture go to a running manager at
 * once. The manager and its handles exist only between startOperating() and stopOperating(), so
 * values set earlier are kept in fields and handed over at start. The memory pool follows from
 * height, speed and emission rate, limited by a cap.
 */
#include "Fx/FxFlames.h"

#include "LogApi/Log.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"Fx");

const char16_t* const DefaultTexture = u"Fx/flames7.png";

struct FlamesFixed
{
    ParticleEmitterSettings emitter;
    ParticleScriptParticle particle;
    ParticleTextureCoord cells[16];
    float growth[FxFlames::Stages] = {1.1f, 1.3f, 1.5f, 1.7f, 2.2f, 4.4f, 8.9f, 14.7f};

    FlamesFixed()
    {
        emitter.coneHalfAngleRandomAdd = 15;
        emitter.particleInitSpeed = 0.84;
        emitter.particleSpeedRandomAdd = 0.72;
        emitter.particlesPerFrame = 1;
        particle.mass = 0.05f;
        particle.massRandomAdd = 0.15f;
        for (u32& c : particle.rgbaChoices)
            c = 0xaaffffff;
        particle.numRgbaChoices = 1;
        particle.flags = ParticleOverwritable;
        particle.facingDirection = Triple(0, 0, 0);
        struct Row
        {
            double spin;
            u32 color;
            u8 alpha;
            u8 flags;
            s8 cell;
        };
        const Row rows[FxFlames::Stages] = {
            {360, 0x00ffffff, 0, ParticleStageAdditiveBlend, 1},
            {450, 0x00ffffff, 96, ParticleStageAdditiveBlend, 3},
            {270, 0x00ffffff, 96, ParticleStageAdditiveBlend, 4},
            {500, 0x00ffffff, 96, ParticleStageAdditiveBlend, 6},
            {0, 0x00ffffff, 96, 0, 7},
            {0, 0x40707070, 32, ParticleStageTintEveryStep, 9},
            {0, 0x00000000, 32, ParticleStageTintEveryStep, 11},
            {0, 0x00000000, 32, ParticleStageTintEveryStep | ParticleStageLast, 15},
        };
        for (int i = 0; i < FxFlames::Stages; ++i) {
            ParticleStageSettings& s = particle.stages[i];
            s.spinRate = rows[i].spin;
            s.color = rows[i].color;
            s.alpha = rows[i].alpha;
            s.flags = rows[i].flags;
            // Equal bounds pin each stage to a single texture cell.
            s.minIndex = s.maxIndex = rows[i].cell;
        }
        for (int i = 0; i < 16; ++i) {
            // Cell 6 is column 2 of row 1, so u runs from 0.5 to 0.75 and v from 0.25 to 0.5.
            const float u = static_cast<float>(i % 4) * 0.25f;
            const float v = static_cast<float>(i / 4) * 0.25f;
            cells[i] = {u, u + 0.25f, v, v + 0.25f};
        }
    }
};

// Built once, never destroyed.
const FlamesFixed& Fixed()
{
    static const FlamesFixed* fixed = new FlamesFixed;
    return *fixed;
}

// Built at program start.
[[maybe_unused]] const FlamesFixed& sFixedAtStart = Fixed();

}  // namespace

const ParticleTextureCoord* FxFlames::cells()
{
    return Fixed().cells;
}

const float* FxFlames::growthTable()
{
    return Fixed().growth;
}

PiFxFlames* NewFxFlames()
{
    auto* flames = new FxFlames;
    flames->clearConfiguredState();
    return flames;
}

// Restores the defaults in the fields only and tells a manager nothing. It also overwrites the
// settings handle inside emitterSettings_, which apply() relies on, so call it while the effect is
// stopped. The cull record and render settings are left as they are.
void FxFlames::clearConfiguredState()
{
    emitterSettings_ = Fixed().emitter;
    particle_ = Fixed().particle;
    position_.set(0, 0, 0);
    up_.set(0, 1, 0);
    direction_.set(0, 1, 0);
    startWidth_ = 0.18f;
    budget_ = DefaultBudget;
    cap_ = DefaultCap;
    appliedPool_ = 0;
    perFrame_ = 1.0f;
    on_ = false;
    changed_ = false;
    height_ = 2.0;
    speed_ = static_cast<double>(1.2f);
    texture_ = StringId(DefaultTexture);
}

void FxFlames::startOperating()
{
    manager_ = NewParticleManager();
    manager_->setAdditiveRatio(0.625);
    applyPool();
    manager_->setTexture(texture_);
    manager_->setTextureCoords(16, Fixed().cells);
    rebuild();
    manager_->setRenderSettings(renderSettings_);
    if (record_ != nullptr)
        manager_->setCullRecord(record_);
    manager_->setRunMode(RunModeOperating);
}

void FxFlames::stopOperating()
{
    if (manager_ == nullptr)
        return;
    manager_->deleteMe();
    manager_ = nullptr;
    emitter_ = nullptr;
    // The handles belonged to the deleted manager and must not reach the next one.
    emitterSettings_.particleSettings = nullptr;
    // Makes applyPool() hand the size to the next manager even when the size itself has not
    // changed.
    appliedPool_ = 0;
}

double FxFlames::usableSpeed() const
{
    // A NaN speed fails this test too and takes the fallback.
    if (speed_ > 0.0)
        return speed_;
    static bool logged = false;
    if (!logged) {
        logged = true;
        ZLOG(sLog, 2, u"flame speed %f is not positive; the slowest speed that keeps the stages bounded is used\n", speed_);
    }
    // The slowest rise whose stages still fit a particle's stage counter (65535 steps).
    const double longestStage = 65535.0 / 30.0;
    // Height 2 gives 2 / (8 * 2184.5), about 0.000114, from which fillStages() gets back stages of
    // 2184.5 seconds. For a height of zero the quotient would be zero and fillStages() would
    // divide by it, hence the 1.0.
    return height_ > 0.0 ? height_ / (Stages * longestStage) : 1.0;
}

// Derives the stage times, quad size, growth and speed from the configured values. Each stage gets
// an eighth of the time needed to climb height_: height 2 at speed 1.2 gives r = 2 / 9.6, about
// 0.208 s, split into 0.146 s fixed and 0.0625 s random. With scaledGrowth the table value is
// multiplied by the start width, so 1.1 becomes 0.198 at width 0.18.
void FxFlames::fillStages(bool scaledGrowth)
{
    const double r = height_ / (Stages * usableSpeed());
    particle_.initQuadSize = (1.0f - 0.04f) * startWidth_;
    particle_.initQuadSizeRandomAdd = 0.04f * startWidth_ * 2.0f;
    for (int i = 0; i < Stages; ++i) {
        ParticleStageSettings& s = particle_.stages[i];
        s.duration = 0.7 * r;
        s.durationRandomAdd = 0.3 * r;
        const double g = Fixed().growth[i];
        s.growthRate = scaledGrowth ? g * startWidth_ : g;
    }
    const double speed = usableSpeed();
    // The random part is twice the 0.3 taken off here, which centres the range on the wanted
    // speed: 1.2 gives 0.84 plus a random add of 0.72.
    emitterSettings_.particleInitSpeed = (1.0 - 0.3) * speed;
    emitterSettings_.particleSpeedRandomAdd = static_cast<double>(0.3f) * speed * 2.0;
    emitterSettings_.particlesPerFrame = perFrame_;
}

// Starts over with an empty manager and needs manager_ to be set. The particle settings are added
// before the emitter because the emitter settings carry their handle. Up direction, position and
// direction are sent again at the end, since the setters could only store them while no manager
// existed.
void FxFlames::rebuild()
{
    changed_ = false;
    manager_->killAllParticles();
    manager_->removeAllParticleSettings();
    manager_->setOverwrite(true);
    fillStages(false);
    emitterSettings_.particleSettings = manager_->addParticleSettings(particle_);
    emitter_ = manager_->addEmitter(emitterSettings_);
    manager_->setUpDirection(up_);
    manager_->setEmitterPosition(emitter_, position_);
    manager_->setEmitterDirection(emitter_, direction_);
}

// Updates the existing settings and emitter through their handles, so unlike rebuild() it does not
// kill the particles in flight.
void FxFlames::apply()
{
    changed_ = false;
    fillStages(true);
    manager_->updateParticleSettings(emitterSettings_.particleSettings, particle_);
    manager_->updateEmitter(emitter_, emitterSettings_);
}

void FxFlames::step()
{
    if (manager_ == nullptr)
        return;
    if (changed_)
        apply();
    // After off() the stepping goes on until the last particle has died; then an idle flame costs
    // no manager step.
    if (on_ || manager_->hasLiveParticles())
        manager_->step();
}

void FxFlames::render()
{
    if (manager_ != nullptr)
        manager_->render();
}

void FxFlames::setSubviewableDesc(ViewerSubviewableDescNode* record)
{
    record_ = record;
    if (manager_ != nullptr)
        manager_->setCullRecord(record);
}

void FxFlames::setUpDirection(const Triple& up)
{
    up_ = up;
    if (manager_ != nullptr)
        manager_->setUpDirection(up);
}

// Ignored before startOperating(), and not remembered either: on_ stays false.
void FxFlames::on()
{
    if (manager_ == nullptr)
        return;
    on_ = true;
    manager_->startEmitter(emitter_, nullptr);
}

void FxFlames::off()
{
    if (manager_ == nullptr)
        return;
    on_ = false;
    manager_->endEmitterCycle(emitter_);
}

void FxFlames::setEmitterPosition(const Triple& position)
{
    position_ = position;
    if (manager_ != nullptr)
        manager_->setEmitterPosition(emitter_, position);
}

void FxFlames::setEmitterDirection(const Triple& direction)
{
    direction_ = direction;
    if (manager_ != nullptr)
        manager_->setEmitterDirection(emitter_, direction);
}

void FxFlames::setFlameAngle(double degrees)
{
    emitterSettings_.coneHalfAngleRandomAdd = degrees;
    changed_ = true;
}

void FxFlames::setFlameHeight(double height)
{
    height_ = height;
    changed_ = true;
    computeBudget();
}

void FxFlames::setFlameSpeed(double speed)
{
    speed_ = speed;
    changed_ = true;
    computeBudget();
}

void FxFlames::setParticlePerFrame(float perStep)
{
    perFrame_ = perStep;
    changed_ = true;
    computeBudget();
}

// The default height 2, speed 1.2 and rate 1 give (1.667 + 0.5) * 1920 = 4160. A speed of zero or
// below skips the division and gives 0.5 * 1920 = 960 at rate 1, which equals DefaultBudget.
void FxFlames::computeBudget()
{
    const double b = speed_ > 1e-12 ? perFrame_ * height_ / speed_ + 0.5 : perFrame_ * 0.5;
    budget_ = static_cast<u32>(64.0 * b * 30.0 + 0.5);
    applyPool();
}

void FxFlames::applyPool()
{
    const u32 pool = budget_ < cap_ ? budget_ : cap_;
    // Setters may run often, so the manager is told only when the size really differs.
    if (pool != appliedPool_ && manager_ != nullptr) {
        manager_->setMemoryPool(pool);
        appliedPool_ = pool;
    }
}

void FxFlames::setMemoryCap(u32 bytes)
{
    cap_ = bytes;
    applyPool();
}

void FxFlames::setFlameTexture(const StringId& name)
{
    if (name == texture_)
        return;
    texture_ = name;
    if (manager_ != nullptr)
        manager_->setTexture(name);
}

// The velocity is not kept in a field: a call before startOperating() is lost, and a restart needs
// it again.
void FxFlames::setVelocity(const Triple& velocity)
{
    if (manager_ != nullptr)
        manager_->setBaseVelocity(velocity);
}

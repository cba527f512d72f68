/*
 * Simulates a splash of liquid with five linked kinds of particle held by one manager. splat() and
 * splatAt() start two emitters, the next step() lets them emit once and then ends their cycle, and
 * drops that hit the collision plane go on to further stages. Setters for colour, size, speed and
 * lifetime only mark a change, which step() applies before it advances the particles. The manager
 * already exists after construction through NewFxLiquidSplatter2(), but the emitters exist only
 * after startOperating(), so the methods that emit test for an emitter handle.
 */
#include "Fx/FxLiquidSplatter2.h"

#include "Rnd/LxRandom.h"

#include <algorithm>

namespace {

using K = FxLiquidSplatter2;

// Unchanging templates for the five kinds. startOperating() and apply() work on copies, because
// the handles that link the kinds differ from one manager to the next and cannot be stored here.
struct SplatterFixed
{
    ParticleScriptParticle particles[K::Kinds];
    ParticleEmitterSettings emitters[K::Kinds];
    ParticleTextureCoord cells[13];

    // Writes the same colour into the first colours entries of the choice table, so that count
    // must not exceed the table's size; apply() later gives the entries of Drop and Droplet
    // different shades.
    static ParticleScriptParticle Base(float mass, float size, u32 colour, u32 colours, u16 flags)
    {
        ParticleScriptParticle p;
        p.mass = mass;
        p.initQuadSize = size;
        for (u32 i = 0; i < colours; ++i)
            p.rgbaChoices[i] = colour;
        p.numRgbaChoices = colours;
        p.flags = flags;
        p.facingDirection = Triple(0, 0, 0);
        return p;
    }

    SplatterFixed()
    {
        const u16 gravity = ParticleNormalGravity;
        ParticleScriptParticle& bounce = particles[K::BounceDrop];
        bounce = Base(0.2f, 0.3f, 0xc864ffff, 1,
                      gravity | ParticleOverwritable | ParticleBounceStageChange | ParticleInheritColor);
        bounce.stages[0] = {};
        bounce.stages[0].duration = 3.2;
        bounce.stages[0].durationRandomAdd = 0.1;
        bounce.stages[0].airFriction = 0.02;
        bounce.stages[0].alpha = 64;
        bounce.stages[0].numBounce = 2;
        bounce.stages[0].flags = ParticleStageLast;

        ParticleScriptParticle& flash = particles[K::ImpactFlash];
        flash = Base(0.2f, 0.9f, 0xc864ffff, 1, gravity | ParticleOverwritable | ParticleInheritColor);
        for (int i = 0; i < 3; ++i) {
            ParticleStageSettings& s = flash.stages[i];
            s.growthRate = 0.2;
            s.airFriction = 0.02;
            s.alpha = 128;
            // Three stages of 1/30 s make the flash last a tenth of a second, and the subtract
            // flag makes its growth rate shrink the quad.
            s.duration = 1.0 / 30.0;
            s.flags = ParticleStageGrowthRateSubtract;
        }
        flash.stages[2].flags |= ParticleStageLast;

        ParticleScriptParticle& drop = particles[K::Drop];
        // Stage 0 is the flight and ends at the first bounce or when its time runs out. The seven
        // stages after it add 7 * 0.1 = 0.7 s with full air friction and no mass carried over.
        drop = Base(0.2f, 0.04f, 0xc864ffff, 8, gravity | ParticleBounceStageChange);
        drop.initQuadSizeRandomAdd = 0.1f;
        drop.stages[0].duration = 3.2;
        drop.stages[0].durationRandomAdd = 0.1;
        drop.stages[0].airFriction = 0.02;
        drop.stages[0].alpha = 32;
        drop.stages[0].numBounce = 1;
        for (int i = 1; i < 8; ++i) {
            ParticleStageSettings& s = drop.stages[i];
            s.duration = 0.1;
            s.airFriction = 1;
            s.massScaleFromLastStage = 0;
            s.alpha = 48;
            s.minIndex = s.maxIndex = 1;
        }
        drop.stages[7].flags = ParticleStageLast;

        ParticleScriptParticle& droplet = particles[K::Droplet];
        droplet = Base(0.2f, 0.03f, 0xc864ffff, 8, gravity | ParticleBounceStageChange);
        droplet.stages[0].duration = 3.2;
        droplet.stages[0].durationRandomAdd = 0.1;
        droplet.stages[0].airFriction = 0.02;
        droplet.stages[0].alpha = 64;
        droplet.stages[0].numBounce = 2;
        droplet.stages[0].flags = ParticleStageLast;

        ParticleScriptParticle& drip = particles[K::Drip];
        // The one kind with inverse gravity and without a stage change on bounce. Its stages last
        // 4 * 0.067 + 4 * 0.2 = 1.068 s with the template times, and apply() replaces the first of
        // them.
        drip = Base(0.2f, 0.3f, 0xc8ff0000, 1, ParticleInverseGravity);
        drip.massRandomAdd = 0.3f;
        drip.initQuadSizeRandomAdd = 0.3f;
        struct Row
        {
            double growth, spin, mass;
            u8 alpha;
            double duration;
            u8 bounce, bounceAdd;
            s8 lo, hi;
        };
        const Row rows[8] = {
            {0.1, 120, 0.2, 0, 0.067, 3, 0, 2, 3},  {0.2, 120, 0.1, 64, 0.067, 0, 0, 4, 5},
            {0.2, 80, 0.1, 64, 0.067, 0, 0, 5, 6},  {0.4, 80, 0.2, 64, 0.067, 0, 1, 7, 8},
            {0.4, 40, 0.2, 64, 0.2, 0, 1, 9, 9},    {0.8, 30, 0.3, 64, 0.2, 0, 2, 10, 10},
            {0.8, 20, 0.4, 64, 0.2, 0, 2, 11, 11},  {0.8, 15, 0.4, 64, 0.2, 0, 0, 12, 12},
        };
        for (int i = 0; i < 8; ++i) {
            ParticleStageSettings& s = drip.stages[i];
            s.growthRate = rows[i].growth;
            s.spinRate = rows[i].spin;
            s.massScaleFromLastStage = rows[i].mass;
            s.alpha = rows[i].alpha;
            s.duration = rows[i].duration;
            s.numBounce = rows[i].bounce;
            s.numBounceRandomAdd = rows[i].bounceAdd;
            // These index cells[], where 2 to 12 are the first eleven squares of the texture grid.
            s.minIndex = rows[i].lo;
            s.maxIndex = rows[i].hi;
        }
        drip.stages[7].flags = ParticleStageLast;

        // Arguments are the cone half angle, its random add, the speed, its random add and the
        // particles per frame.
        auto emitter = [](double cone, double coneAdd, double speed, double speedAdd, double perFrame) {
            ParticleEmitterSettings e;
            e.coneHalfAngle = cone;
            e.coneHalfAngleRandomAdd = coneAdd;
            e.particleInitSpeed = speed;
            e.particleSpeedRandomAdd = speedAdd;
            e.particlesPerFrame = perFrame;
            return e;
        };
        emitters[K::BounceDrop] = emitter(0, 35, 0.2, 0.3, 4);
        emitters[K::ImpactFlash] = emitter(0, 0, 0, 0.1, 1);
        emitters[K::Drop] = emitter(15, 30, 3, 6, 50);
        emitters[K::Droplet] = emitter(0, 20, 6, 12, 50);
        emitters[K::Drip] = emitter(0, 0, 1, 0.2, 1);

        // The first two cells come from the right-hand column of the 4 x 4 grid, so the grid's own
        // order starts at index 2. For i = 10 the loop gives column 2, row 2, which is cells[12]
        // with u and v both from 0.5 to 0.75.
        cells[0] = {0.75f, 1.0f, 0.75f, 1.0f};
        cells[1] = {0.75f, 1.0f, 0.5f, 0.75f};
        for (int i = 0; i < 11; ++i) {
            const float u = 0.25f * (i % 4);
            const float v = 0.25f * (i / 4);
            cells[2 + i] = {u, u + 0.25f, v, v + 0.25f};
        }
    }
};

const SplatterFixed& Fixed()
{
    static const SplatterFixed* fixed = new SplatterFixed;
    return *fixed;
}

[[maybe_unused]] const SplatterFixed& sFixedAtStart = Fixed();

u32 WithoutAlpha(u32 c)
{
    return c & 0x00ffffffu;
}

// The colour's red, green and blue times 0.8 to 1.0, alpha 255.
u32 Jittered(u32 c)
{
    // One factor serves all three channels, so the shade varies but the hue stays nearly the same.
    // With a factor of 0.9, 0xff8000 becomes 0xffe57300: 229.5 and 115.2 are cut to 229 and 115.
    const double f = 0.8 + 0.2 * LxRandom::getRandomDouble();
    u32 out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double v = static_cast<double>((c >> shift) & 0xff) * f;
        out |= static_cast<u32>(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

}  // namespace

// Resources come first, so the manager, tester and plane exist as soon as the object is returned.
PiFxLiquidSplatter2* NewFxLiquidSplatter2()
{
    auto* s = new FxLiquidSplatter2;
    s->setUpResources();
    s->clearConfiguredState();
    return s;
}

void FxLiquidSplatter2::setUpResources()
{
    texture_ = StringId(u"Paintball/PaintSplat/paintballdrop.png");
    pool_ = 2000;
    makeManager();
}

// Reads pool_ and texture_, which therefore have to be set before the call. The plane starts at
// the origin facing up and is a placeholder that splat() moves to the surface that was hit.
void FxLiquidSplatter2::makeManager()
{
    manager_ = NewParticleManager();
    manager_->setMemoryPool(pool_);
    manager_->setTexture(texture_);
    tester_ = new ParticleCollisionTester;
    plane_ = tester_->addPlane(Triple(0, 0, 0), Triple(0, 1, 0));
    manager_->setCollisionTester(tester_);
}

// Resets fields only. Texture, pool size and render settings keep their values, and changed_ is
// cleared, so the templates stay in force until a setter is called.
void FxLiquidSplatter2::clearConfiguredState()
{
    minSpeed_ = 3.0;
    maxSpeed_ = 9.0;
    color_ = 0xff000000;
    dropsPerBurst_ = 50;
    spread_ = static_cast<double>(0.1f);
    up_.set(0, 1, 0);
    record_ = nullptr;
    dropLifetime_ = 3.2;
    burstPending_ = false;
    changed_ = false;
    dripLifetime_ = 0.067f;
    dripSize_ = 0.3f;
}

void FxLiquidSplatter2::startOperating()
{
    // True after a stopOperating(), which deletes the manager; on the first start the one from
    // setUpResources() is used.
    if (manager_ == nullptr)
        makeManager();
    const SplatterFixed& fixed = Fixed();
    manager_->setTextureCoords(13, fixed.cells);
    // These two go first because the stages of Drop refer to their emitters, whose handles must
    // exist by then.
    for (Kind k : {BounceDrop, ImpactFlash}) {
        particles_[k] = manager_->addParticleSettings(fixed.particles[k]);
        ParticleEmitterSettings e = fixed.emitters[k];
        e.particleSettings = particles_[k];
        emitters_[k] = manager_->addEmitter(e);
    }
    ParticleScriptParticle drop = fixed.particles[Drop];
    // Links the kinds: stage 0 of a drop, its flight, uses the flash emitter, and stage 1, after
    // the bounce, the emitter for bouncing drops.
    drop.stages[0].emitter = emitters_[ImpactFlash];
    drop.stages[1].emitter = emitters_[BounceDrop];
    particles_[Drop] = manager_->addParticleSettings(drop);
    for (Kind k : {Drop, Droplet, Drip}) {
        // Drop was registered above with its links; adding the plain template here would lose
        // them.
        if (k != Drop)
            particles_[k] = manager_->addParticleSettings(fixed.particles[k]);
        ParticleEmitterSettings e = fixed.emitters[k];
        e.particleSettings = particles_[k];
        emitters_[k] = manager_->addEmitter(e);
    }
    manager_->setRenderSettings(settings_);
    if (record_ != nullptr)
        manager_->setCullRecord(record_);
    manager_->setRunMode(RunModeOperating);
    tester_->setRunMode(RunModeOperating);
}

void FxLiquidSplatter2::stopOperating()
{
    if (manager_ != nullptr) {
        // Detaches the tester first, so the manager holds no pointer to it when the two are
        // deleted one after the other.
        manager_->setCollisionTester(nullptr);
        manager_->deleteMe();
    }
    if (tester_ != nullptr)
        tester_->deleteMe();
    manager_ = nullptr;
    tester_ = nullptr;
    plane_ = nullptr;
    // Null handles turn burst(), drip() and step() into no-ops until the next start. The plane
    // needs no delete of its own here, as it was made by the tester.
    std::fill(std::begin(emitters_), std::end(emitters_), nullptr);
    std::fill(std::begin(particles_), std::end(particles_), nullptr);
    burstPending_ = false;
}

void FxLiquidSplatter2::setSubviewableDesc(ViewerSubviewableDescNode* record)
{
    record_ = record;
    if (manager_ != nullptr)
        manager_->setCullRecord(record);
}

void FxLiquidSplatter2::setSpeedRange(double minimum, double maximum)
{
    minSpeed_ = minimum;
    maxSpeed_ = maximum;
    changed_ = true;
}

void FxLiquidSplatter2::setMemoryPool(u32 bytes)
{
    // Kept for makeManager() as well, so a restart uses the same size.
    pool_ = bytes;
    if (manager_ != nullptr)
        manager_->setMemoryPool(bytes);
}

void FxLiquidSplatter2::setTexture(const StringId& name)
{
    texture_ = name;
    if (manager_ != nullptr)
        manager_->setTexture(name);
}

// Nothing is stored, so the call has to be repeated after a stop and restart.
void FxLiquidSplatter2::setTemplateImportance(bool isTemplate, double importance)
{
    if (manager_ != nullptr)
        manager_->setTemplateImportance(isTemplate, importance);
}

// Starts both emitters but emits nothing itself. burstPending_ tells step() to end them after one
// step; a second burst before that step moves the same emitters, so only the later point is used.
void FxLiquidSplatter2::burst(const Triple& point, const Triple& direction)
{
    if (emitters_[Drop] == nullptr)
        return;
    manager_->setUpDirection(up_);
    for (Kind k : {Drop, Droplet}) {
        manager_->setEmitterPosition(emitters_[k], point);
        manager_->setEmitterDirection(emitters_[k], direction);
        manager_->startEmitter(emitters_[k], nullptr);
    }
    burstPending_ = true;
}

// Sends the drops off along the mirrored direction, d - 2 (d . n) n, which needs a normal of unit
// length. Incoming (1, -1, 0) on a floor with normal (0, 1, 0) becomes (0.707, -0.707, 0) and
// leaves as (0.707, 0.707, 0). There is a single plane, so drops still in flight from an earlier
// splat now collide with the new one.
void FxLiquidSplatter2::splat(const Triple& point, const Triple& incoming, const Triple& normal)
{
    if (tester_ == nullptr || emitters_[Drop] == nullptr)
        return;
    tester_->updatePlane(plane_, point, normal);
    Triple d = incoming;
    // A zero vector cannot be normalized; it stays zero and the burst gets no direction, as in
    // splatAt().
    if (d.lengthSquared() > 0.0)
        d.normalize();
    d.subtractScaled(normal, 2.0 * Triple::dotProduct(d, normal));
    burst(point, d);
}

// Leaves the collision plane where the last splat() put it.
void FxLiquidSplatter2::splatAt(const Triple& point)
{
    burst(point, Triple(0, 0, 0));
}

// Builds every setting afresh from the templates, so repeated changes never add up. The bouncing
// drop is not updated; its template has the flag to inherit colour.
void FxLiquidSplatter2::apply()
{
    changed_ = false;
    manager_->setOverwrite(true);
    const SplatterFixed& fixed = Fixed();
    ParticleScriptParticle flash = fixed.particles[ImpactFlash];
    // The stages have an alpha field of their own, so only the red, green and blue parts are
    // passed.
    for (ParticleStageSettings& s : flash.stages)
        s.color = WithoutAlpha(color_);
    ParticleScriptParticle drop = fixed.particles[Drop];
    for (u32& c : drop.rgbaChoices)
        c = Jittered(color_);
    drop.initQuadSizeRandomAdd = static_cast<float>(spread_ * 0.5);
    drop.stages[0].duration = dropLifetime_;
    // The templates hold no handles, so the links made in startOperating() must be set again or
    // the update would drop them.
    drop.stages[0].emitter = emitters_[ImpactFlash];
    drop.stages[1].emitter = emitters_[BounceDrop];
    ParticleScriptParticle droplet = fixed.particles[Droplet];
    for (u32& c : droplet.rgbaChoices)
        c = Jittered(color_);
    ParticleScriptParticle drip = fixed.particles[Drip];
    drip.initQuadSize = dripSize_;
    drip.stages[0].duration = dripLifetime_;
    drip.rgbaChoices[0] = color_;
    for (ParticleStageSettings& s : drip.stages)
        s.color = WithoutAlpha(color_);
    ParticleEmitterSettings dropEmitter = fixed.emitters[Drop];
    dropEmitter.particleSettings = particles_[Drop];
    dropEmitter.particleInitSpeed = maxSpeed_ - minSpeed_;
    dropEmitter.particlesPerFrame = dropsPerBurst_;
    ParticleEmitterSettings dropletEmitter = fixed.emitters[Droplet];
    dropletEmitter.particleSettings = particles_[Droplet];
    dropletEmitter.particleInitSpeed = 2.0 * (maxSpeed_ - minSpeed_);
    dropletEmitter.particlesPerFrame = dropsPerBurst_;
    manager_->updateParticleSettings(particles_[ImpactFlash], flash);
    manager_->updateParticleSettings(particles_[Drop], drop);
    manager_->updateParticleSettings(particles_[Droplet], droplet);
    manager_->updateParticleSettings(particles_[Drip], drip);
    manager_->updateEmitter(emitters_[Drop], dropEmitter);
    manager_->updateEmitter(emitters_[Droplet], dropletEmitter);
}

void FxLiquidSplatter2::step()
{
    if (manager_ == nullptr || emitters_[Drop] == nullptr)
        return;
    // Changes go in before the step, so a burst started after a setter already uses the new
    // values.
    if (changed_)
        apply();
    manager_->step();
    // Ending the cycle after the step gives the emitters exactly one step to emit in. Done earlier
    // it would end the burst before that step; left out, the emitters would not be told to stop.
    if (burstPending_) {
        manager_->endEmitterCycle(emitters_[Drop]);
        manager_->endEmitterCycle(emitters_[Droplet]);
        burstPending_ = false;
    }
}

void FxLiquidSplatter2::render()
{
    if (manager_ != nullptr)
        manager_->render();
}

// Emits one particle at once through emitParticles(), so it needs neither burstPending_ nor the
// end of a cycle in step().
void FxLiquidSplatter2::drip(const Triple& point)
{
    if (emitters_[Drip] == nullptr)
        return;
    manager_->setEmitterPosition(emitters_[Drip], point);
    manager_->setEmitterDirection(emitters_[Drip], up_);
    manager_->emitParticles(emitters_[Drip], 1);
}

bool FxLiquidSplatter2::isActive()
{
    // A burst counts as active before its first step, when no particle may be alive yet; otherwise
    // a caller that steps only active effects would never release it.
    return burstPending_ || (manager_ != nullptr && manager_->hasLiveParticles());
}

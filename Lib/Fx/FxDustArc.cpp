/*
 * Moves a spray of sparks and puffs from a start point to an end point. setUpResources() makes a
 * particle manager with one emitter for each kind, from templates shared by the whole process.
 * After on(), each step() finds the base point for the current count, places both emitters at a
 * random offset around it, aims them outwards and advances the manager. When delay, travel and
 * linger have passed, step() switches the effect off itself. The manager has to exist before the
 * setters that forward to it are called.
 */
#include "Fx/FxDustArc.h"

#include "Rnd/LxRandom.h"

#include <cmath>

namespace {

// Values for one particle stage. The tables below fill it by position, so the order of the members
// matters.
struct Row
{
    double growth;
    double spin;
    double friction;
    u32 color;
    u8 alpha;
};

// Reads ParticleMaxStages entries from rows, so a table must hold at least that many.
ParticleScriptParticle DustParticle(float size, u32 colour, s8 cell, const Row* rows)
{
    ParticleScriptParticle p;
    p.mass = 0.1f;
    p.initQuadSize = size;
    p.rgbaChoices[0] = colour;
    p.numRgbaChoices = 1;
    p.facingDirection = Triple(0, 0, 0);
    for (int i = 0; i < ParticleMaxStages; ++i) {
        ParticleStageSettings& s = p.stages[i];
        s.growthRate = rows[i].growth;
        s.spinRate = rows[i].spin;
        s.airFriction = rows[i].friction;
        s.color = rows[i].color;
        s.alpha = rows[i].alpha;
        s.duration = 0.0625;
        s.durationRandomAdd = 0.1;
        // Equal bounds pin the particle to a single texture cell through all its stages.
        s.minIndex = s.maxIndex = cell;
    }
    p.stages[ParticleMaxStages - 1].flags = ParticleStageLast;
    return p;
}

// One copy per process; setColors writes into the templates.
struct DustArcShared
{
    ParticleScriptParticle spark;
    ParticleScriptParticle puff;
    // These templates carry no particle settings handle. Each arc copies them and fills in the
    // handle from its own manager.
    ParticleEmitterSettings sparkEmitter;
    ParticleEmitterSettings puffEmitter;
    // The two cells split the texture into halves, 0 to 0.5 and 0.5 to 1. Their order has to match
    // the cell numbers given to DustParticle() below, 0 for the spark and 1 for the puff.
    ParticleTextureCoord cells[2] = {{0.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f, 1.0f}};

    DustArcShared()
    {
        const Row sparkRows[8] = {
            {0.01, 360, 0.7, 0x64ffffff, 0},   {0.01, 450, 0.2, 0xffffffff, 255},
            {0.01, 270, 0.3, 0x64ffffff, 255}, {0.01, 500, 0.2, 0xffffffff, 255},
            {0.01, 470, 0.2, 0x64ffffff, 64},  {0.01, 550, 0.2, 0xffffffff, 64},
            {0, 370, 0.2, 0x64ffffff, 255},    {0, 600, 0.2, 0xffffffff, 255},
        };
        const Row puffRows[8] = {
            {0.002, 280, 0.8, 0x00000000, 0}, {0.02, 360, 1, 0x50ffffff, 96}, {0.02, 450, 0, 0x50ffffff, 64},
            {0.02, 400, 0, 0x50ffffff, 32},   {0.02, 380, 0, 0x50ffffff, 32}, {0.02, 500, 0, 0x50ffffff, 32},
            {0.02, 470, 0, 0x50ffffff, 32},   {0.02, 390, 0, 0x50ffffff, 32},
        };
        spark = DustParticle(0.02f, 0x64ffffff, 0, sparkRows);
        puff = DustParticle(0.15f, 0xc8ffffff, 1, puffRows);
        sparkEmitter.coneHalfAngleRandomAdd = 90;
        sparkEmitter.particleSpeedRandomAdd = 15;
        sparkEmitter.particlesPerFrame = 1;
        puffEmitter.coneHalfAngleRandomAdd = 90;
        puffEmitter.particleSpeedRandomAdd = 1;
        puffEmitter.particlesPerFrame = 2;
    }
};

// Built once, never destroyed.
DustArcShared& Shared()
{
    // The local static is built on first use, so a call during static initialisation of another
    // source file works too. Holding it by pointer means no destructor runs at exit while
    // something may still use it.
    static DustArcShared* shared = new DustArcShared;
    return *shared;
}

// Forces the build at program start instead of when the first arc is made.
[[maybe_unused]] const DustArcShared& sSharedAtStart = Shared();

}  // namespace

PiFxDustArc* NewFxDustArc()
{
    auto* arc = new FxDustArc;
    arc->setUpResources();
    arc->clearConfiguredState();
    return arc;
}

// Overwrites manager_ without looking at it, so releaseResources() has to come first if this is
// run again.
void FxDustArc::setUpResources()
{
    DustArcShared& shared = Shared();
    manager_ = NewParticleManager();
    sparksOnly_ = false;
    // The particle settings have to be added before the emitters, which need the returned handles.
    puffSettings_ = manager_->addParticleSettings(shared.puff);
    sparkSettings_ = manager_->addParticleSettings(shared.spark);
    manager_->setTexture(StringId(u"fx/magicDust.png"));
    manager_->setTextureCoords(2, shared.cells);
    up_.clear();
    right_.clear();
    backward_.clear();
    base_.clear();
    start_.clear();
    end_.clear();
    delay_ = travel_ = linger_ = count_ = 0;
    radius_ = 0.0;
    // Works on a copy, because the handle belongs to this arc's manager and must not end up in the
    // shared template.
    ParticleEmitterSettings e = shared.sparkEmitter;
    e.particleSettings = sparkSettings_;
    spark_ = manager_->addEmitter(e);
    e = shared.puffEmitter;
    e.particleSettings = puffSettings_;
    puff_ = manager_->addEmitter(e);
    manager_->setMemoryPool(4160);
}

// The emitter and settings handles came from the manager and are of no use after this, until
// setUpResources() replaces them.
void FxDustArc::releaseResources()
{
    if (manager_ != nullptr)
        manager_->deleteMe();
    manager_ = nullptr;
}

void FxDustArc::startOperating()
{
    manager_->setRunMode(RunModeOperating);
}

void FxDustArc::setEndPoints(const Triple& start, const Triple& end)
{
    start_ = start;
    end_ = end;
}

void FxDustArc::setOrientation(const FastOri& ori)
{
    // step() spreads the spray along these three axes. Until this is called they are zero, and the
    // spray stays on the base point.
    ori.rightUpBackward(&right_, &up_, &backward_);
    manager_->setUpDirection(up_);
}

void FxDustArc::setTiming(int delay, int travel, int linger)
{
    delay_ = delay;
    travel_ = travel;
    linger_ = linger;
}

void FxDustArc::setColors(u32 puffColor, u32 sparkColor)
{
    DustArcShared& shared = Shared();
    // The colours go into the templates, so an arc set up later starts with whatever was set last
    // on any arc. Only this arc's manager is told of the change here.
    shared.puff.rgbaChoices[0] = puffColor;
    shared.spark.rgbaChoices[0] = sparkColor;
    manager_->updateParticleSettings(puffSettings_, shared.puff);
    manager_->updateParticleSettings(sparkSettings_, shared.spark);
}

void FxDustArc::on()
{
    if (on_)
        return;
    // count_ isn't reset here. step() zeroes it at the end of a full run, so a run cut short by
    // off() continues from the count it had reached.
    on_ = true;
    manager_->startEmitter(spark_, nullptr);
    if (!sparksOnly_)
        manager_->startEmitter(puff_, nullptr);
}

void FxDustArc::off()
{
    if (!on_)
        return;
    // render() and step() both test this flag, so particles still in flight stop being drawn and
    // moved as well.
    on_ = false;
    manager_->endEmitterCycle(spark_);
    if (!sparksOnly_)
        manager_->endEmitterCycle(puff_);
}

void FxDustArc::setSparksOnly(bool sparksOnly)
{
    sparksOnly_ = sparksOnly;
    // While the arc is off the flag is only stored, and on() reads it. While it is on, the puff
    // emitter has to follow at once.
    if (!on_)
        return;
    if (sparksOnly)
        manager_->endEmitterCycle(puff_);
    else
        manager_->startEmitter(puff_, nullptr);
}

void FxDustArc::render()
{
    if (on_)
        manager_->render();
}

void FxDustArc::step()
{
    if (!on_)
        return;
    ++count_;
    // With delay 2, travel 4 and linger 3, counts 1 and 2 stay at the start. Count 3 is a quarter
    // of the way, count 6 reaches the end, and counts 7 to 9 stay there.
    Triple base = end_;
    if (count_ <= delay_) {
        base = start_;
    } else if (count_ <= delay_ + travel_) {
        base.setToDifference(end_, start_);
        // travel_ can't be zero here: the delay test above would already have caught the count.
        base.scale(static_cast<double>(count_ - delay_) / travel_);
        base.add(start_);
    }
    setBasePoint(base);
    // In the example above this happens at count 10. The rest of the step still runs, so the
    // manager gets one last update.
    if (count_ > delay_ + travel_ + linger_) {
        count_ = 0;
        off();
    }
    const double e = LxRandom::getRandomDouble() * 180.0;
    const double a = LxRandom::getRandomDouble() * 360.0;
    const double c = radius_ * LxRandom::getRandomDouble();
    // The last factor lies between 0.5 and 1: e = 90 gives 0.5, e = 45 gives 0.75 and e = 0 gives
    // 1.
    const double k = c * (std::fabs(e - 90.0) / 180.0 + 0.5);
    Triple spray = base_;
    spray.addScaled(up_, k * std::cos(e));
    spray.addScaled(right_, k * std::sin(e) * std::cos(a));
    spray.addScaled(backward_, k * std::sin(e) * std::sin(a));
    // The puff emitter is moved even when only sparks are shown, so it is in place if
    // setSparksOnly(false) starts it during a run.
    manager_->setEmitterPosition(puff_, spray);
    manager_->setEmitterPosition(spark_, spray);
    Triple direction;
    direction.setToDifference(spray, base_);
    // With a zero radius the spray sits on the base point, and normalising would divide by zero.
    if (direction.lengthSquared() > 1e-24)
        direction.normalize();
    manager_->setEmitterDirection(puff_, direction);
    manager_->setEmitterDirection(spark_, direction);
    manager_->step();
}

/*
 * Turns the speed of a moving body into dust and stones thrown up from the ground, using two
 * emitters on one particle manager. setVelocity does the main work: it picks how many dust stages
 * to play, the stone direction, the rate and the stone speed, and hands them on through
 * applyRates. Rates reach the emitters only while a content provider is set. step() samples the
 * medium at the last position and passes its velocity to the manager before advancing the
 * particles. The ground plane is optional and has its own collision tester, created on first use.
 */
#include "Fx/FxTerrainKickUp.h"

#include "Roviv/RovivContact.h"

#include <algorithm>

namespace {

struct KickUpFixed
{
    ParticleScriptParticle dust;
    ParticleScriptParticle stone;
    ParticleTextureCoord cells[16];

    KickUpFixed()
    {
        dust.mass = 0.01f;
        dust.initQuadSize = 0.2f;
        dust.rgbaChoices[0] = 0x5082bebe;
        dust.numRgbaChoices = 1;
        dust.flags = ParticleOverwritable;
        dust.facingDirection = Triple(0, 0, 0);
        const double growth[8] = {3, 9, 3, 3, 3, 12, 18, 3};
        const u8 alpha[8] = {0, 96, 64, 32, 32, 32, 32, 248};
        const s8 cell[8] = {5, 6, 7, 8, 9, 10, 11, 0};
        for (int i = 0; i < 8; ++i) {
            ParticleStageSettings& s = dust.stages[i];
            s.spinRate = 360;
            s.duration = 1.0 / 14.0;
            s.growthRate = growth[i];
            s.airFriction = i == 0 ? 0.2 : 0.0;
            s.color = i == 0 ? 0x5082bebe : 0x0082bebe;
            s.alpha = alpha[i];
            s.durationRandomAdd = i == 7 ? 1.0 : 0.1;
            // Stages 0 to 6 play cells 5 to 11 in order, and stage 7 shows cell 0.
            s.minIndex = s.maxIndex = cell[i];
        }
        dust.stages[7].flags = ParticleStageLast;
        stone.mass = 0.1f;
        stone.initQuadSize = 0.03f;
        stone.rgbaChoices[0] = 0xff000000;
        stone.numRgbaChoices = 1;
        stone.flags = ParticleNormalGravity | ParticleOverwritable;
        stone.facingDirection = Triple(0, 0, 0);
        for (int i = 0; i < 5; ++i) {
            ParticleStageSettings& s = stone.stages[i];
            s.spinRate = 360;
            s.growthRate = 0;
            s.color = i < 4 ? 0xff000000 : 0;
            s.alpha = 0;
            // The first four stages have a negative base, so only the random addition can give
            // them a positive length; the fifth has a fixed duration of 20.
            s.duration = i < 4 ? -0.5 : 20;
            s.durationRandomAdd = i < 4 ? 2 : 0;
            s.minIndex = s.maxIndex = static_cast<s8>(i < 4 ? 12 + i : 0);
        }
        stone.stages[4].flags = ParticleStageLast;
        for (int i = 0; i < 4; ++i)
            cells[i] = {0.25f * i, 0.25f * (i + 1), 0.0f, 0.25f};
        cells[4] = {0.75f, 1.0f, 0.75f, 1.0f};
        // Cells 5 to 8 lie in the row from v 0.5 to 0.75 and cells 9 to 11 in the row below it;
        // cell 6, for example, spans u 0.25 to 0.5.
        for (int i = 0; i < 4; ++i)
            cells[5 + i] = {0.25f * i, 0.25f * (i + 1), 0.5f, 0.75f};
        for (int i = 0; i < 3; ++i)
            cells[9 + i] = {0.25f * i, 0.25f * (i + 1), 0.75f, 1.0f};
        // Stone stages 0 to 3 ask for cells 12 to 15, so all four show the picture of cell 5.
        for (int i = 12; i < 16; ++i)
            cells[i] = cells[5];
    }
};

const KickUpFixed& Fixed()
{
    static const KickUpFixed* fixed = new KickUpFixed;
    return *fixed;
}

// Forces the tables to be built during static initialisation instead of when the first effect is
// created.
[[maybe_unused]] const KickUpFixed& sFixedAtStart = Fixed();

}  // namespace

PiFxTerrainKickUp* NewFxTerrainKickUp()
{
    auto* k = new FxTerrainKickUp;
    k->setUpResources();
    k->clearConfiguredState();
    return k;
}

void FxTerrainKickUp::setUpResources()
{
    const KickUpFixed& fixed = Fixed();
    manager_ = NewParticleManager();
    dustSettings_ = manager_->addParticleSettings(fixed.dust);
    stoneSettings_ = manager_->addParticleSettings(fixed.stone);
    manager_->setTexture(StringId(u"fx/terrainKickUp.png"));
    manager_->setTextureCoords(16, fixed.cells);
    manager_->setOverwrite(true);
    emitters_[0] = ParticleEmitterSettings{};
    emitters_[0].particleSettings = dustSettings_;
    emitters_[1] = ParticleEmitterSettings{};
    emitters_[1].particleSettings = stoneSettings_;
    dust_ = manager_->addEmitter(emitters_[0]);
    stone_ = manager_->addEmitter(emitters_[1]);
    // Returns at once on a new object, whose content_ is null. After a release and a second set-up
    // content_ is still held, and the kept rates go to the new emitters.
    applyRates();
}

void FxTerrainKickUp::releaseResources()
{
    // Comes first because it detaches the tester from the manager, which must still exist for
    // that.
    removeGroundPlane();
    if (manager_ != nullptr)
        manager_->deleteMe();
    manager_ = nullptr;
    maxSpeed_ = 0.0;
    emitting_ = false;
}

void FxTerrainKickUp::clearConfiguredState()
{
    emitting_ = false;
    cone_ = 0.0;
    maxSpeed_ = baseRate_ = particleSpeed_ = rate_ = 0.0;
    content_ = nullptr;
    position_.clear();
    up_.set(0, 1, 0);
    dustStages_ = 7;
    previousVertical_ = 0.0;
}

void FxTerrainKickUp::applyRates()
{
    if (content_ == nullptr)
        return;
    // With rate_ at 10, dust gets 9.5 particles a frame and stones 5. The stone speed is only a
    // random addition, so stones differ in speed.
    emitters_[0].particlesPerFrame = rate_ * 0.95;
    emitters_[1].particlesPerFrame = rate_ * 0.5;
    emitters_[1].particleSpeedRandomAdd = particleSpeed_;
    manager_->updateEmitter(dust_, emitters_[0]);
    manager_->updateEmitter(stone_, emitters_[1]);
}

void FxTerrainKickUp::startEmitting()
{
    manager_->startEmitter(dust_, nullptr);
    manager_->startEmitter(stone_, nullptr);
    emitting_ = true;
}

void FxTerrainKickUp::setContentProvider(PixFxKickUpContent* content)
{
    content_ = content;
    if (!emitting_)
        startEmitting();
}

void FxTerrainKickUp::setPosition(const Triple& position)
{
    manager_->setEmitterPosition(dust_, position);
    manager_->setEmitterPosition(stone_, position);
    // Kept as well as forwarded, because step() samples the medium at this point.
    position_ = position;
}

void FxTerrainKickUp::setKickUpCone(double degrees)
{
    cone_ = degrees;
    applyRates();
}

void FxTerrainKickUp::setParticlePerSecondAndSpeed(double perSecond, double speed)
{
    maxSpeed_ = speed;
    baseRate_ = perSecond / 30.0;
    // Sized from the full rate, not the current one, so it need not change with speed. The bracket
    // is 0.575, so 300 particles a second give about 11040.
    manager_->setMemoryPool(static_cast<u32>(64.0 * (2.0 * 0.05 + 0.5 * 0.95) * baseRate_ * 30.0));
    applyRates();
}

void FxTerrainKickUp::setUpDirection(const Triple& up)
{
    up_ = up;
    manager_->setUpDirection(up);
}

void FxTerrainKickUp::setVelocity(const Triple& v)
{
    if (manager_ == nullptr)
        return;
    // Squared length, so anything up to 1e-12 long counts as standing still. Emission ends, while
    // particles already in flight are left to the manager.
    if (v.lengthSquared() <= 1e-24) {
        particleSpeed_ = 0.0;
        if (emitting_) {
            manager_->endEmitterCycle(dust_);
            manager_->endEmitterCycle(stone_);
            emitting_ = false;
        }
        return;
    }
    double s = std::min(v.length(), maxSpeed_);
    // Maps speed to a stage index from 0 to 6: with a maximum of 12, a speed of 5 gives 2.5 and so
    // 2, and full speed gives 6.
    int c = maxSpeed_ > 0.0 ? static_cast<int>(s / maxSpeed_ * 6.0) : 0;
    const double u = Triple::dotProduct(v, up_);
    // Catches a landing: the last call moved down along up_ by more than 0.1 and this one no
    // longer does. It plays the longest dust, and with a maximum of 10 a previous value of -0.3
    // gives s = 6, while -0.6 gives 12, above the maximum.
    if (previousVertical_ < -0.1 && u > -1e-12) {
        c = 6;
        s = previousVertical_ * maxSpeed_ * -2.0;
    }
    previousVertical_ = u;
    if (c != dustStages_) {
        // Starts from the full fixed description each time, so stages cut short by a slow call
        // come back on a faster one. For c = 2 the last-stage flag lands on stage 2 and stages 0
        // to 2 play.
        ParticleScriptParticle dust = Fixed().dust;
        for (int i = 0; i < c - 1 && i < ParticleMaxStages; ++i)
            dust.stages[i].flags = 0;
        if (c >= 0 && c < ParticleMaxStages)
            dust.stages[c].flags |= ParticleStageLast;
        manager_->updateParticleSettings(dustSettings_, dust);
        dustStages_ = c;
    }
    Triple t = v;
    // The velocity part is capped at length 2 against 6 of up, so stones fly mostly upwards: on
    // level ground they lean at most about 18 degrees.
    if (t.lengthSquared() > 4.0)
        t.scale(2.0 / t.length());
    t.addScaled(up_, 6.0);
    if (t.lengthSquared() > 1e-24)
        t.normalize();
    manager_->setEmitterDirection(dust_, up_);
    manager_->setEmitterDirection(stone_, t);
    // Only a landing can get here, since s was otherwise clamped to the maximum; it gets the full
    // base rate. Below that the rate falls with the square of the speed, so half speed gives a
    // quarter.
    if (s > maxSpeed_) {
        rate_ = baseRate_;
    } else {
        const double f = maxSpeed_ > 0.0 ? s / maxSpeed_ : 0.0;
        rate_ = baseRate_ * f * f;
    }
    if (rate_ < 0.2)
        rate_ = 0.0;
    particleSpeed_ = std::min(s, 7.0) * 0.5;
    // The new rates go in before a restart, so an emitter that was stopped does not begin with its
    // old ones.
    applyRates();
    if (!emitting_)
        startEmitting();
}

void FxTerrainKickUp::step()
{
    if (content_ != nullptr) {
        RovivMedium medium;
        u32 status = 0;
        RovivComputeContactResponse(content_->presenceDirectory(), content_->currentStep(), position_, &medium,
                                    &status);
        // Set before the manager steps, so this step's particles already feel the medium.
        manager_->setExternalForce(medium.velocity);
    }
    manager_->step();
}

void FxTerrainKickUp::setGroundPlane(const Triple& normal, const Triple& point)
{
    // The tester is made and attached once; later calls only move its plane. Note the argument
    // order: normal first here, point first in the tester.
    if (tester_ == nullptr) {
        tester_ = new ParticleCollisionTester;
        plane_ = tester_->addPlane(point, normal);
        tester_->setRunMode(RunModeOperating);
        manager_->setCollisionTester(tester_);
    } else {
        tester_->updatePlane(plane_, point, normal);
    }
}

void FxTerrainKickUp::removeGroundPlane()
{
    if (tester_ == nullptr)
        return;
    // The manager must let go of the tester before it is deleted. The plane came from the tester,
    // so its pointer is dropped too.
    if (manager_ != nullptr)
        manager_->setCollisionTester(nullptr);
    tester_->deleteMe();
    tester_ = nullptr;
    plane_ = nullptr;
}

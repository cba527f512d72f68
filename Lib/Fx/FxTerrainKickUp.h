// The terrain kick-up over one particle manager that lives as long as the effect.
#pragma once

#include "Fx/PiFxTerrainKickUp.h"
#include "Particle/ParticleManager.h"

// Keeps the state that links a body's motion to two emitters, dust and stone, which exist from
// setUpResources until releaseResources. Most setters pass straight through to the manager without
// testing it, so they need those resources in place; setVelocity does test and returns quietly.
// Stopping and restarting emission reuses the same emitter handles.
class FxTerrainKickUp final : public PiFxTerrainKickUp
{
public:
    FxTerrainKickUp() = default;

    void startOperating() override { manager_->setRunMode(RunModeOperating); }
    // Drops only the ground plane; the manager and its emitters stay until releaseResources.
    void stopOperating() override { removeGroundPlane(); }
    void clearConfiguredState() override;
    void setUpResources() override;
    void releaseResources() override;

    void setContentProvider(PixFxKickUpContent* content) override;
    void setVelocity(const Triple& velocity) override;
    void setPosition(const Triple& position) override;
    void setKickUpCone(double degrees) override;
    void setParticlePerSecondAndSpeed(double perSecond, double speed) override;
    void render() override { manager_->render(); }
    void step() override;
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { manager_->setCullRecord(record); }
    void setRenderSettings(const RenderSettingsBlock& settings) override { manager_->setRenderSettings(settings); }
    void setUpDirection(const Triple& up) override;
    void setGroundPlane(const Triple& normal, const Triple& point) override;
    void removeGroundPlane() override;

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    const ParticleEmitterSettings& dustEmitter() const { return emitters_[0]; }
    const ParticleEmitterSettings& stoneEmitter() const { return emitters_[1]; }
    ParticleEmitterHandle dustHandle() const { return dust_; }
    ParticleEmitterHandle stoneHandle() const { return stone_; }
    bool emitting() const { return emitting_; }
    double rate() const { return rate_; }
    double particleSpeed() const { return particleSpeed_; }
    // Gives the index of the last dust stage played, so 6 means seven stages.
    int dustStageCount() const { return dustStages_; }

private:
    void applyRates();
    void startEmitting();

    ParticleManager* manager_ = nullptr;
    ParticleEmitterHandle dust_ = nullptr;
    ParticleEmitterHandle stone_ = nullptr;
    ParticleSettingsHandle dustSettings_ = nullptr;
    ParticleSettingsHandle stoneSettings_ = nullptr;
    // Local copies, dust at 0 and stone at 1. Edits here take effect only when applyRates sends
    // them with updateEmitter.
    ParticleEmitterSettings emitters_[2];
    bool emitting_ = false;
    double cone_ = 0.0;
    ParticleCollisionTester* tester_ = nullptr;
    InternalParticlePlaneCollisionPrimitive* plane_ = nullptr;
    double maxSpeed_ = 0.0;
    double baseRate_ = 0.0;
    double particleSpeed_ = 0.0;
    // Particles per frame, before the separate dust and stone factors; setVelocity turns values
    // under 0.2 into zero.
    double rate_ = 0.0;
    PixFxKickUpContent* content_ = nullptr;
    Triple position_{0, 0, 0};
    Triple up_{0, 1, 0};
    int dustStages_ = 7;
    // Velocity along up_ at the last moving call, negative when falling. A call at rest leaves it
    // unchanged.
    double previousVertical_ = 0.0;
};

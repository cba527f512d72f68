// Sparkling trails over one particle manager that lives as long as the effect.
#pragma once

#include "Fx/PiFxSparklingTrails.h"

#include <vector>

// Forwards most calls straight to the particle manager and keeps only the emitter template and the
// list of ended trails itself. The forwarding methods use manager_ without a test, so they may be
// called only between setUpResources and releaseResources.
class FxSparklingTrails final : public PiFxSparklingTrails
{
public:
    FxSparklingTrails() = default;

    void startOperating() override { manager_->setRunMode(RunModeOperating); }
    void setUpResources() override;
    void releaseResources() override;

    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { manager_->setCullRecord(record); }
    void setRenderSettings(const RenderSettingsBlock& settings) override { manager_->setRenderSettings(settings); }
    void setMemoryPool(u32 bytes) override { manager_->setMemoryPool(bytes); }
    ParticleEmitterHandle addTrail(const Triple& position, const Triple& direction) override;
    void endTrail(ParticleEmitterHandle trail) override;
    void moveTrail(ParticleEmitterHandle trail, const Triple& position) override;
    // Only the up axis of the orientation reaches the manager; a turn about that axis changes
    // nothing.
    void setOrientation(const FastOri& ori) override { manager_->setUpDirection(ori.up()); }
    void stepAndRender() override;

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    ParticleSettingsHandle sparkleSettings() const { return sparkle_; }
    size_t endedTrails() const { return ended_.size(); }

private:
    void dropDeadTrails();

    ParticleManager* manager_ = nullptr;
    ParticleSettingsHandle sparkle_ = nullptr;
    ParticleEmitterSettings trail_;
    // Trails told to stop whose last particles may still be alive. Each handle appears once at
    // most.
    std::vector<ParticleEmitterHandle> ended_;
};

// The flame effect over one particle manager made at start and deleted at stop.
#pragma once

#include "Fx/PiFxFlames.h"
#include "Particle/ParticleManager.h"

// Holds the whole configuration in plain fields, so it can be set before a manager exists and
// survives a stop and restart. Pointers and handles are null while the effect is stopped, and most
// methods test manager_ before they forward anything.
class FxFlames final : public PiFxFlames
{
public:
    static constexpr int Stages = 8;
    static constexpr u32 DefaultBudget = 960;
    static constexpr u32 DefaultCap = 16000;

    FxFlames() = default;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    void render() override;
    void step() override;
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override;
    // Only stored; startOperating() is the one place that passes it on, so a change during a run
    // waits for the next start.
    void setRenderSettings(const RenderSettingsBlock& settings) override { renderSettings_ = settings; }
    void setUpDirection(const Triple& up) override;
    void on() override;
    void off() override;
    bool isOn() override { return on_; }
    void setEmitterPosition(const Triple& position) override;
    void setEmitterDirection(const Triple& direction) override;
    void setFlameAngle(double degrees) override;
    // Leaves changed_ alone, so the width reaches the manager the next time the stages are filled,
    // for example after setFlameHeight().
    void setParticleStartWidth(double width) override { startWidth_ = static_cast<float>(width); }
    void setFlameHeight(double height) override;
    void setFlameSpeed(double speed) override;
    void setParticlePerFrame(float perStep) override;
    void setMemoryCap(u32 bytes) override;
    void setFlameTexture(const StringId& name) override;
    void setVelocity(const Triple& velocity) override;

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    u32 memoryBudget() const { return budget_; }
    u32 appliedPool() const { return appliedPool_; }
    const StringId& flameTexture() const { return texture_; }
    ParticleSettingsHandle particleHandle() const { return emitterSettings_.particleSettings; }
    ParticleEmitterHandle emitterHandle() const { return emitter_; }
    const ParticleEmitterSettings& emitterSettings() const { return emitterSettings_; }
    double flameHeight() const { return height_; }
    double flameSpeed() const { return speed_; }

    // The 16 cells of the 4 x 4 grid, row by row from the top left.
    static const ParticleTextureCoord* cells();
    static const float* growthTable();

private:
    void computeBudget();
    void applyPool();
    void fillStages(bool scaledGrowth);
    void rebuild();
    void apply();
    double usableSpeed() const;

    ParticleManager* manager_ = nullptr;
    // Also carries the handle of the registered particle settings, which ties the emitter to
    // particle_.
    ParticleEmitterSettings emitterSettings_;
    ParticleScriptParticle particle_;
    Triple position_{0, 0, 0};
    Triple up_{0, 1, 0};
    Triple direction_{0, 1, 0};
    float startWidth_ = 0.18f;
    u32 budget_ = DefaultBudget;
    u32 cap_ = DefaultCap;
    // Size last given to the current manager; 0 means none yet.
    u32 appliedPool_ = 0;
    float perFrame_ = 1.0f;
    bool on_ = false;
    // Set by setters and cleared by apply() and rebuild(), so several changes between two steps
    // cost one update.
    bool changed_ = false;
    double height_ = 2.0;
    // The float 1.2 widened to double, which is slightly more than 1.2.
    double speed_ = static_cast<double>(1.2f);
    ViewerSubviewableDescNode* record_ = nullptr;
    RenderSettingsBlock renderSettings_;
    ParticleEmitterHandle emitter_ = nullptr;
    StringId texture_;
};

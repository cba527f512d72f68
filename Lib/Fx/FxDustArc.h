// The dust arc over one particle manager that lives as long as the effect.
#pragma once

#include "Fx/PiFxDustArc.h"
#include "Particle/ParticleManager.h"

// Setters that forward to manager_ don't test it, so they may be called only between
// setUpResources() and releaseResources().
class FxDustArc final : public PiFxDustArc
{
public:
    FxDustArc() = default;

    void startOperating() override;
    // End points, timing, radius and colours keep their values, and the emitters aren't told.
    void clearConfiguredState() override { on_ = false; }
    void setUpResources() override;
    void releaseResources() override;

    void setEndPoints(const Triple& start, const Triple& end) override;
    void setRadius(double radius) override { radius_ = radius; }
    void setOrientation(const FastOri& ori) override;
    void setTiming(int delay, int travel, int linger) override;
    void setColors(u32 puffColor, u32 sparkColor) override;
    void on() override;
    void off() override;
    // Differs from on_ alone: an arc switched on before it operates still reports false.
    bool isOn() override { return on_ && runMode() == RunModeOperating; }
    void getStartPoint(Triple* start) override { *start = start_; }
    void render() override;
    void step() override;
    void setSparksOnly(bool sparksOnly) override;
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { manager_->setCullRecord(record); }
    void setRenderSettings(const RenderSettingsBlock& settings) override { manager_->setRenderSettings(settings); }
    // Lasts only until the next step() while the arc is on, since step() sets the base point from
    // the end points.
    void setBasePoint(const Triple& point) override { base_ = point; }

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    const Triple& basePoint() const { return base_; }
    int stepCount() const { return count_; }
    ParticleEmitterHandle sparkEmitter() const { return spark_; }
    ParticleEmitterHandle puffEmitter() const { return puff_; }
    ParticleSettingsHandle sparkSettings() const { return sparkSettings_; }
    ParticleSettingsHandle puffSettings() const { return puffSettings_; }

private:
    // Made in setUpResources() and given up with deleteMe() in releaseResources(); null outside
    // that span.
    ParticleManager* manager_ = nullptr;
    // This handle and the three after it are issued by manager_ and mean nothing to another arc's
    // manager.
    ParticleEmitterHandle spark_ = nullptr;
    ParticleEmitterHandle puff_ = nullptr;
    ParticleSettingsHandle puffSettings_ = nullptr;
    ParticleSettingsHandle sparkSettings_ = nullptr;
    // The point between start_ and end_ that the spray is scattered around.
    Triple base_{0, 0, 0};
    Triple start_{0, 0, 0};
    Triple end_{0, 0, 0};
    int delay_ = 0;
    int travel_ = 0;
    int linger_ = 0;
    // Steps taken in the current run; it doesn't advance while the arc is off.
    int count_ = 0;
    double radius_ = 0.0;
    Triple up_{0, 0, 0};
    Triple right_{0, 0, 0};
    Triple backward_{0, 0, 0};
    // Decides whether on() and off() touch the puff emitter as well.
    bool sparksOnly_ = false;
    bool on_ = false;
};

// The magic swirl over one particle manager that lives as long as the effect.
#pragma once

#include "Fx/PiFxMagicSwirl.h"
#include "Particle/ParticleManager.h"

// Owns manager_ from setUpResources() until releaseResources(). The calls that go through it, such
// as render() and step(), do not test for null, so they belong between those two.
class FxMagicSwirl final : public PiFxMagicSwirl
{
public:
    FxMagicSwirl() = default;

    void startOperating() override { manager_->setRunMode(RunModeOperating); }
    void setUpResources() override;
    void releaseResources() override;

    void setCentre(const Triple& centre) override { centre_ = centre; }
    void setRadius(double radius) override { radius_ = radius; }
    void setOrientation(const FastOri& ori) override;
    // Stored as half because the path runs from plus to minus this value about the centre.
    void setHeight(double height) override { halfHeight_ = height * 0.5; }
    void on() override;
    void off() override;
    bool hasLiveParticles() override { return manager_->hasLiveParticles(); }
    void render() override { manager_->render(); }
    void step() override;
    void setShape(int shape) override { shape_ = shape; }
    // Taken off height_ once per update, hence the division: 0.4 becomes about 0.0133, so the
    // default height of 1 lasts about 75 updates.
    void setVerticalSpeed(double speed) override { verticalSpeed_ = speed / 30.0; }
    void setAngularSpeed(double speed) override { angularSpeed_ = speed / 30.0; }
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { manager_->setCullRecord(record); }
    void setRenderSettings(const RenderSettingsBlock& settings) override { manager_->setRenderSettings(settings); }

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    bool isOn() const { return on_; }
    double angle() const { return angle_; }
    double height() const { return height_; }
    const Triple& emitterPosition() const { return position_; }
    const ParticleEmitterSettings& emitterSettings() const { return emitterSettings_; }

private:
    // Advances the path by one step, so the calls from on() and setUpResources() use up some
    // height too.
    void update();

    int shape_ = 0;
    ParticleManager* manager_ = nullptr;
    ParticleSettingsHandle settings_ = nullptr;
    ParticleEmitterSettings emitterSettings_;
    Triple position_{0, 0, 0};
    bool on_ = false;
    // True while position_ is not yet a point of the current path, so no speed or direction is
    // taken from the jump.
    bool firstUpdate_ = true;
    ParticleEmitterHandle emitter_ = nullptr;
    Triple centre_{0, 0, 0};
    Triple up_{0, 1, 0};
    Triple right_{1, 0, 0};
    Triple backward_{0, 0, 1};
    double radius_ = 1.0;
    double angularSpeed_ = 400.0 / 30.0;
    double angle_ = 0.0;
    double halfHeight_ = 0.5;
    double height_ = 0.5;
    double verticalSpeed_ = 0.4 / 30.0;
};

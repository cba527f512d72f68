// The liquid splatter over one particle manager and collision tester; stopping deletes both and
// a later start makes them again.
#pragma once

#include "Fx/PiFxLiquidSplatter2.h"
#include "Particle/ParticleManager.h"

// Owns the manager and the tester, which are created together and deleted together. Configuration
// lives in the fields and is copied into the manager at start or by apply().
class FxLiquidSplatter2 final : public PiFxLiquidSplatter2
{
public:
    // Indexes the template arrays and both handle arrays, so the order must match nowhere else,
    // but Kinds has to stay last because it gives their size.
    enum Kind
    {
        BounceDrop,
        ImpactFlash,
        Drop,
        Droplet,
        Drip,
        Kinds
    };

    FxLiquidSplatter2() = default;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void setUpResources() override;

    void setSubviewableDesc(ViewerSubviewableDescNode* record) override;
    // Passed on by startOperating() only, so a change during a run shows after the next start.
    void setRenderSettings(const RenderSettingsBlock& settings) override { settings_ = settings; }
    // Needs no changed_, since burst() and drip() read up_ each time they emit.
    void setUpDirection(const Triple& up) override { up_ = up; }
    // Marks the change for the next step(); the same holds for the other setters that set
    // changed_.
    void setColor(u32 color) override { color_ = color; changed_ = true; }
    void setDropsPerBurst(int drops) override { dropsPerBurst_ = drops; changed_ = true; }
    void setDropSizeSpread(double spread) override { spread_ = spread; changed_ = true; }
    void setSpeedRange(double minimum, double maximum) override;
    void setDropLifetime(double seconds) override { dropLifetime_ = seconds; changed_ = true; }
    void setMemoryPool(u32 bytes) override;
    void setTexture(const StringId& name) override;
    void setDripSize(float size) override { dripSize_ = size; changed_ = true; }
    void setDripLifetime(float seconds) override { dripLifetime_ = seconds; changed_ = true; }
    void setTemplateImportance(bool isTemplate, double importance) override;
    void splat(const Triple& point, const Triple& incoming, const Triple& normal) override;
    void splatAt(const Triple& point) override;
    void step() override;
    void render() override;
    void drip(const Triple& point) override;
    bool isActive() override;

    // Inspection.
    ParticleManager* manager() const { return manager_; }
    ParticleCollisionTester* tester() const { return tester_; }
    ParticleEmitterHandle emitter(Kind k) const { return emitters_[k]; }
    ParticleSettingsHandle settings(Kind k) const { return particles_[k]; }

private:
    void makeManager();
    void burst(const Triple& point, const Triple& direction);
    void apply();

    ParticleManager* manager_ = nullptr;
    double minSpeed_ = 3.0;
    double maxSpeed_ = 9.0;
    u32 color_ = 0xff000000;
    int dropsPerBurst_ = 50;
    double spread_ = static_cast<double>(0.1f);
    RenderSettingsBlock settings_;
    Triple up_{0, 1, 0};
    ViewerSubviewableDescNode* record_ = nullptr;
    ParticleCollisionTester* tester_ = nullptr;
    // Made by tester_ and valid only as long as it is.
    InternalParticlePlaneCollisionPrimitive* plane_ = nullptr;
    double dropLifetime_ = 3.2;
    // True from a burst until the step that emits it.
    bool burstPending_ = false;
    bool changed_ = false;
    // Null before startOperating() and after stopOperating(); the Drop entry doubles as the test
    // for a started effect.
    ParticleEmitterHandle emitters_[Kinds] = {};
    ParticleSettingsHandle particles_[Kinds] = {};
    float dripLifetime_ = 0.067f;
    float dripSize_ = 0.3f;
    // Replaced by setUpResources() or setMemoryPool() and read whenever a manager is made.
    u32 pool_ = 2000;
    StringId texture_;
};

// A particle manager with a recording renderer, a system-memory vertex buffer factory and a fixed
// camera, reseeded random numbers, and helpers to describe particles and emitters.
#pragma once

#include "Particle/ParticleManager.h"
#include "RecordingRenderSettings.h"

#include <gtest/gtest.h>

#include <vector>

class ParticleFixture : public ::testing::Test, protected RecordingRenderSettings
{
protected:
    ParticleFixture() { manager = NewParticleManager(); }
    ~ParticleFixture() override { delete manager; }

    // Render settings, a pool of count particles, operating.
    void operate(u32 count, double additiveRatio = 0.0)
    {
        manager->setRenderSettings(settings);
        manager->setAdditiveRatio(additiveRatio);
        manager->setMemoryPool(count * 64);
        manager->setRunMode(RunModeOperating);
    }

    // One stage of the given seconds, last.
    static ParticleScriptParticle OneStage(double seconds)
    {
        ParticleScriptParticle p;
        p.initQuadSize = 0.5f;
        p.stages[0].duration = seconds;
        p.stages[0].flags = ParticleStageLast;
        return p;
    }

    ParticleEmitterHandle emitterFor(ParticleSettingsHandle s, double perStep = 0.0, double speed = 0.0)
    {
        ParticleEmitterSettings e;
        e.particleSettings = s;
        e.particlesPerFrame = perStep;
        e.particleInitSpeed = speed;
        return manager->addEmitter(e);
    }

    // Live slots in pool order.
    std::vector<u32> liveSlots() const
    {
        std::vector<u32> out;
        for (u32 i = 0; i < manager->maxNumParticles(); ++i)
            if (manager->pool()[i].stage >= 0)
                out.push_back(i);
        return out;
    }
    const Particle& only() const
    {
        const std::vector<u32> live = liveSlots();
        EXPECT_EQ(live.size(), 1u);
        return manager->pool()[live.empty() ? 0 : live[0]];
    }

    ParticleManager* manager = nullptr;
};

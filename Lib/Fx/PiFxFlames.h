// A flame: particles that rise from an emitter point, grow, turn from bright additive sprites into
// grey smoke and vanish. Its particle manager exists only while it operates.
#pragma once

#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiFxFlames : public RunModeMixIn
{
public:
    virtual void render() = 0;
    virtual void step() = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    // Reaches the manager at the next start.
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setUpDirection(const Triple& up) = 0;
    virtual void on() = 0;
    virtual void off() = 0;
    virtual bool isOn() = 0;
    virtual void setEmitterPosition(const Triple& position) = 0;
    virtual void setEmitterDirection(const Triple& direction) = 0;
    // Degrees of random spread about the emitter direction.
    virtual void setFlameAngle(double degrees) = 0;
    // Reaches the particles at the next change of another value or the next start.
    virtual void setParticleStartWidth(double width) = 0;
    virtual void setFlameHeight(double height) = 0;
    virtual void setFlameSpeed(double speed) = 0;
    virtual void setParticlePerFrame(float perStep) = 0;
    virtual void setMemoryCap(u32 bytes) = 0;
    virtual void setFlameTexture(const StringId& name) = 0;
    // Added to the velocity of every emitted particle; not kept over a restart.
    virtual void setVelocity(const Triple& velocity) = 0;
};

// Frozen, with the defaults.
PiFxFlames* NewFxFlames();

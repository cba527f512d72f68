// Dust and small stones thrown up where a moving body touches the ground: the faster it moves the
// more it emits, up to a configured speed; a hard landing gives a full burst.
#pragma once

#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

class PixWobPresenceDirectory;

// What the kick-up needs of its owner's world: the presences and the current step.
class PixFxKickUpContent
{
public:
    virtual PixWobPresenceDirectory* presenceDirectory() = 0;
    virtual s64 currentStep() = 0;

protected:
    ~PixFxKickUpContent() = default;
};

class PiFxTerrainKickUp : public RunModeMixIn
{
public:
    virtual void setContentProvider(PixFxKickUpContent* content) = 0;
    // The body's velocity over the ground; drives the emission.
    virtual void setVelocity(const Triple& velocity) = 0;
    virtual void setPosition(const Triple& position) = 0;
    // Kept only.
    virtual void setKickUpCone(double degrees) = 0;
    virtual void setParticlePerSecondAndSpeed(double perSecond, double speed) = 0;
    virtual void render() = 0;
    virtual void step() = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setUpDirection(const Triple& up) = 0;
    virtual void setGroundPlane(const Triple& normal, const Triple& point) = 0;
    virtual void removeGroundPlane() = 0;
};

// Frozen, not emitting, with its particle system.
PiFxTerrainKickUp* NewFxTerrainKickUp();

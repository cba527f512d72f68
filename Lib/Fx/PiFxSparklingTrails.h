// Several short trails of glittering specks from one particle system: each trail is an emitter
// that the owner adds at a position and direction, moves while it flies and ends when done.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Particle/ParticleManager.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

class PiFxSparklingTrails : public RunModeMixIn
{
public:
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setMemoryPool(u32 bytes) = 0;
    // A started trail; the handle stays the owner's until endTrail.
    virtual ParticleEmitterHandle addTrail(const Triple& position, const Triple& direction) = 0;
    // No new specks come from the trail; it is dropped once its specks have died.
    virtual void endTrail(ParticleEmitterHandle trail) = 0;
    virtual void moveTrail(ParticleEmitterHandle trail, const Triple& position) = 0;
    virtual void setOrientation(const FastOri& ori) = 0;
    virtual void stepAndRender() = 0;
};

// Frozen, with its particle system.
PiFxSparklingTrails* NewFxSparklingTrails();

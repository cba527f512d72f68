// The smoke a moving thing leaves behind: the owner drops one puff a step at the emitter; each
// puff grows and fades over its lifespan, and consecutive puffs are joined by textured streaks so
// the trail reads as one ribbon.
#pragma once

#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

// One cell of the streak texture: u runs from the streak's older end to its newer end.
struct FxStreakCell
{
    float uFrom, uTo, vFrom, vTo;
};

class PiFxSmokeTrail2 : public RunModeMixIn
{
public:
    // Moves to the next ring slot, which loses its puff.
    virtual void step() = 0;
    // Draws the trail and writes its bounds into the subviewable description.
    virtual void render() = 0;
    // Takes the world clock and the presence directory from it.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setPuffInitialRadius(double radius) = 0;
    // Radius growth per second.
    virtual void setPuffRadiusGrowthRate(double rate) = 0;
    // 0x00RRGGBB.
    virtual void setColor(u32 color) = 0;
    virtual void setDensity(double density) = 0;
    // Seconds; a puff lives that many whole steps.
    virtual void setPuffLifespan(double seconds) = 0;
    // In 1/32 steps.
    virtual void setPuffLifespanFixed(u32 fixed) = 0;
    // Chooses the ring slot the trail starts at.
    virtual void setTrailRandomSeed(u32 seed) = 0;
    virtual void setMaximumNodes(u32 nodes) = 0;
    virtual u32 maximumNodes() = 0;
    virtual void setMaximumRuns(u32 runs) = 0;
    virtual u32 maximumRuns() = 0;
    virtual void setPuffTexture(const StringId& name) = 0;
    virtual void setStreakTexture(const StringId& name) = 0;
    virtual void setStreakTextureCells(u32 count, const FxStreakCell* cells) = 0;
    virtual double puffInitialRadius() = 0;
    virtual double puffRadiusGrowthRate() = 0;
    virtual u32 color() = 0;
    virtual double density() = 0;
    virtual double puffLifespan() = 0;
    virtual u32 puffLifespanFixed() = 0;
    // A puff at position in the current ring slot.
    virtual void addPuff(const Triple& position) = 0;
    // True once every puff has lived out its lifespan.
    virtual bool isFinished() = 0;
    // While on, value goes to both textures every step.
    virtual void setTextureParameter(bool on, double value) = 0;

    // Ring size, textures and geometry take effect at the next start.
};

// Frozen, with the defaults.
PiFxSmokeTrail2* NewFxSmokeTrail2();

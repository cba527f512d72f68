// A short burst of magic dust from one point to another: it waits at the start, travels in a
// straight line to the end, lingers and switches itself off.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

class PiFxDustArc : public RunModeMixIn
{
public:
    virtual void setEndPoints(const Triple& start, const Triple& end) = 0;
    virtual void setRadius(double radius) = 0;
    virtual void setOrientation(const FastOri& ori) = 0;
    // Phases of one arc, in steps.
    virtual void setTiming(int delay, int travel, int linger) = 0;
    // The colours of every dust arc's puffs and sparks, from now on.
    virtual void setColors(u32 puffColor, u32 sparkColor) = 0;
    virtual void on() = 0;
    virtual void off() = 0;
    // False whenever the effect is not operating.
    virtual bool isOn() = 0;
    virtual void getStartPoint(Triple* start) = 0;
    virtual void render() = 0;
    virtual void step() = 0;
    virtual void setSparksOnly(bool sparksOnly) = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setBasePoint(const Triple& point) = 0;
};

// Frozen, off, with its particle system.
PiFxDustArc* NewFxDustArc();

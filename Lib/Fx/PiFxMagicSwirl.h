// A spiral of glowing specks: one emitter circles a vertical axis while it sinks from the top of
// a column to its bottom, where it stops by itself.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

class PiFxMagicSwirl : public RunModeMixIn
{
public:
    // Mid-point of the column's axis.
    virtual void setCentre(const Triple& centre) = 0;
    virtual void setRadius(double radius) = 0;
    virtual void setOrientation(const FastOri& ori) = 0;
    // The column's full height.
    virtual void setHeight(double height) = 0;
    // One descent from the top.
    virtual void on() = 0;
    virtual void off() = 0;
    virtual bool hasLiveParticles() = 0;
    virtual void render() = 0;
    virtual void step() = 0;
    // 1: the circle's radius follows a sphere; anything else: a cylinder.
    virtual void setShape(int shape) = 0;
    // Units per second.
    virtual void setVerticalSpeed(double speed) = 0;
    // Degrees per second.
    virtual void setAngularSpeed(double speed) = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
};

// Frozen, off, with its particle system.
PiFxMagicSwirl* NewFxMagicSwirl();

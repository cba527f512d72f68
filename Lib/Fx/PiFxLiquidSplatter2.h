// A splash of liquid where something hits a surface: one burst of drops and droplets reflected
// about the surface that fall, bounce and leave flashes and drops; and single drips.
#pragma once

#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiFxLiquidSplatter2 : public RunModeMixIn
{
public:
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setUpDirection(const Triple& up) = 0;
    virtual void setColor(u32 color) = 0;
    virtual void setDropsPerBurst(int drops) = 0;
    virtual void setDropSizeSpread(double spread) = 0;
    virtual void setSpeedRange(double minimum, double maximum) = 0;
    virtual void setDropLifetime(double seconds) = 0;
    virtual void setMemoryPool(u32 bytes) = 0;
    virtual void setTexture(const StringId& name) = 0;
    virtual void setDripSize(float size) = 0;
    virtual void setDripLifetime(float seconds) = 0;
    virtual void setTemplateImportance(bool isTemplate, double importance) = 0;
    // The surface becomes the collision plane; the burst leaves along the incoming direction
    // reflected about the normal.
    virtual void splat(const Triple& point, const Triple& incoming, const Triple& normal) = 0;
    virtual void splatAt(const Triple& point) = 0;
    virtual void step() = 0;
    virtual void render() = 0;
    virtual void drip(const Triple& point) = 0;
    virtual bool isActive() = 0;
};

// Frozen, with its manager and collision tester.
PiFxLiquidSplatter2* NewFxLiquidSplatter2();

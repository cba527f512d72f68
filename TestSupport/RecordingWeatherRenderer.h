// A weather renderer that records the terrain's and the atmosphere's calls and answers set values:
// its fog colours the view, its light and colour adjustments apply fixed values.
#pragma once

#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Viewer/PoxWeatherRenderer.h"

#include <string>
#include <vector>

// Logs the weather calls of a drawing pass in one ordered list, and changes the caller's view,
// light or colour only where the test has switched that effect on. With the default fields all
// three pass through untouched. The queries skyFogActive and hideDecorations answer from flags and
// leave no entry.
class RecordingWeatherRenderer final : public PoxWeatherRenderer
{
public:
    void applyWeatherFog(PixRenView* view, bool forSky) override
    {
        calls.push_back(forSky ? "fog sky" : "fog terrain");
        // The call is already logged here, so it shows even when fog is off or the view is null.
        if (!fogActive || view == nullptr)
            return;
        view->setFogColor(fogRed, fogGreen, fogBlue);
        view->setFogStart(forSky ? 10 : fogNear);
        view->setFogEnd(forSky ? skyFogEnd : fogFar);
        view->setFogEnabled(true);
    }
    bool skyFogActive() override { return fogActive && skyFog; }
    void setWeatherOn(bool on) override { calls.push_back(on ? "weather on" : "weather off"); }
    void setWaterOn(bool on) override { calls.push_back(on ? "water on" : "water off"); }
    void adjustLight(LightDesc* light) override
    {
        calls.push_back("light");
        // 0 means leave the ambient colour alone, so it cannot be used to ask for an ambient of 0.
        if (lightAmbient != 0)
            light->ambient = lightAmbient;
    }
    void adjustTerrainColor(u8* red, u8* green, u8* blue) override
    {
        calls.push_back("terrain colour");
        if (!tint)
            return;
        *red = tintRed;
        *green = tintGreen;
        *blue = tintBlue;
    }
    bool hideDecorations() override { return hide; }

    std::vector<std::string> calls;
    bool fogActive = false;
    bool skyFog = false;
    u8 fogRed = 0, fogGreen = 0, fogBlue = 0;
    double fogNear = 0, fogFar = 0, skyFogEnd = 120000;
    u32 lightAmbient = 0;
    bool tint = false;
    u8 tintRed = 0, tintGreen = 0, tintBlue = 0;
    bool hide = false;
};

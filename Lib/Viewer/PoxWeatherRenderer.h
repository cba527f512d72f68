// What the terrain, the atmosphere and the viewer's soundscapes ask of the local weather, and the
// user's switches, found with GetWeatherRenderer; the weather may be absent, and then nothing is
// adjusted.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixRenView;
struct LightDesc;

class PoxWeatherRenderer
{
public:
    // Sets the view's fog while the weather's fog is active: for the sky (forSky) or the terrain.
    virtual void applyWeatherFog(PixRenView* view, bool forSky) = 0;
    // The weather's fog is active and fogs the sky.
    virtual bool skyFogActive() = 0;
    // May change the world's directional light (lightning, darker skies).
    virtual void adjustLight(LightDesc* light) = 0;
    // May change the terrain's constant colour.
    virtual void adjustTerrainColor(u8* red, u8* green, u8* blue) = 0;
    // The sun and its flares are hidden.
    virtual bool hideDecorations() = 0;
    // The user's switches of the weather and of the water (the main menu's rows).
    virtual void setWeatherOn(bool on) { static_cast<void>(on); }
    virtual void setWaterOn(bool on) { static_cast<void>(on); }
    // The weather's soundscape (null or empty for none) and its nest level.
    virtual StringId soundscapeName() { return StringId(); }
    virtual u32 soundscapeNestLevel() { return 100; }

protected:
    ~PoxWeatherRenderer() = default;
};

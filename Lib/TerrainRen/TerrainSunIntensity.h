// The sun's intensity on the terrain near the ground: the physical environment's sun colour,
// blended from the previous one over the environment's blend steps, one step per frame.
#pragma once

#include "Gra/GraColorBlender.h"

class PixPhysEnv;

struct TerrainSunColour
{
    u8 red = 255;
    u8 green = 255;
    u8 blue = 255;
};

class TerrainSunIntensity
{
public:
    // Starts a blend to the environment's sun intensity.
    void onPhysEnvChanged(PixPhysEnv* env);
    // The frame's start: one blend step while steps remain (logged).
    void drawSetup();
    // The constant colour for the terrain: from the stored fractions when no blend runs (white
    // until a first change), else from the blender's current bytes.
    TerrainSunColour colour() const;

    const GraColorBlender& blender() const { return blender_; }

private:
    GraColorBlender blender_;
    u8 sun_[4] = {255, 255, 255, 255};  // master, red, green, blue
    double fraction_[4] = {1, 1, 1, 1};
};

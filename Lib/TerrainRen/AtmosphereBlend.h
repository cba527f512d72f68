// The atmosphere's blends: fog distances and colour, ambient and diffuse colours and the sun
// direction follow the physical environment over its blend steps (the first change at once), and
// give the world's directional light and the frame's fog. Also the space haze and space dome
// thresholds by height above the sphere.
#pragma once

#include "Gra/GraColorBlender.h"
#include "Math/Triple.h"
#include "Ren/PixRenderCore.h"

class PixPhysEnv;

struct AtmosphereFog
{
    u8 red = 0;
    u8 green = 0;
    u8 blue = 0;
    double start = 0;
    double end = 0;  // with the extra distance above 2,000 units
};

class AtmosphereBlend
{
public:
    void onPhysEnvChanged(PixPhysEnv* env, bool skipBlend);
    void skipPhysEnvBlend();
    // Steps the light's blends and answers the light record.
    const LightDesc& setupScene();
    // Steps the fog blend; a is the camera's height above the sphere.
    AtmosphereFog applyFog(double a);

    u32 ambientColor() const { return ambient_; }
    u32 diffuseColor() const { return diffuse_; }
    const Triple& lightDirection() const { return lightDirection_; }
    const GraColorBlender& fogBlender() const { return fogBlender_; }

private:
    GraColorBlender fogBlender_;
    GraColorBlender ambientBlender_;
    GraColorBlender diffuseBlender_;
    double fogStartFrom_ = 0, fogEndFrom_ = 0;
    double fogStartTarget_ = 0, fogEndTarget_ = 0;
    double fogStart_ = 0, fogEnd_ = 0;
    u8 fogColour_[3] = {};
    Triple sunStart_{0, 0, 0};
    Triple sunTarget_{0, 0, 0};
    Triple sunCurrent_{0, 0, 0};
    Triple lightDirection_{0, 0, -1};
    int32_t blendTotal_ = 0;
    int32_t sunMoveRemaining_ = 0;
    u32 ambient_ = 0;
    u32 diffuse_ = 0;
    bool firstChange_ = true;
    LightDesc light_;
};

// Opacity of the space haze at height a (0 below 145,000, full from 150,000).
double AtmosphereHazeOpacity(double a);

// What to do with the space dome at height a: request it above 145,000, release it below 140,000,
// keep whatever is held in between.
enum class AtmosphereSpaceDome
{
    Keep,
    Request,
    Release
};
AtmosphereSpaceDome AtmosphereSpaceDomeAction(double a);

// The flat terrain's renderer: draws no geometry; it is the world's directional light, following
// the physical environment and blending ambient colour, diffuse colour and sun direction over the
// environment's blend steps.
#pragma once

#include "Gra/GraColorBlender.h"
#include "Math/Triple.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/LightManager1.h"

class PlaneTerrainRenderer final : public PixPhysEnvListener, public PixSunLightProvider
{
public:
    // The physical environment changed (and once when registering).
    void physEnvChanged(PixPhysEnv* env) override;
    // Steps the light's blends and answers the light record.
    const LightDesc* sunLight() override;

    // The frame's start: one step of the sun-intensity blend, logged while it runs.
    void drawSetup();
    bool prepare() { return true; }
    void setWaterOn(u8 on);

    u32 ambientColor() const { return ambient_; }
    u32 diffuseColor() const { return diffuse_; }
    const Triple& sunDirection() const { return sunCurrent_; }
    const GraColorBlender& sunBlender() const { return sunBlender_; }
    const LightDesc& light() const { return light_; }

    // 0xFFBBGGRR with each channel scaled by (master + 1) / 256.
    static u32 PackLight(u8 red, u8 green, u8 blue, u8 master);

private:
    void setupScene();

    GraColorBlender sunBlender_;
    GraColorBlender ambientBlender_;
    GraColorBlender diffuseBlender_;
    u8 sun_[4] = {};  // master, red, green, blue
    double sunFraction_[4] = {};
    u32 ambient_ = 0;
    u32 diffuse_ = 0;
    Triple sunStart_{0, 0, 0};
    Triple sunTarget_{0, 0, 0};
    Triple sunCurrent_{0, 0, 0};
    int32_t blendTotal_ = 0;
    int32_t sunMoveRemaining_ = 0;
    bool firstChange_ = true;
    LightDesc light_;
};

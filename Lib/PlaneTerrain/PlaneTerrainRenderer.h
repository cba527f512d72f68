// The flat terrain's renderer: draws no geometry; it clears the sky, sets the frame's states and
// planes, and is the world's directional light, following the physical environment and blending
// ambient colour, diffuse colour and sun direction over the environment's blend steps.
#pragma once

#include "Gra/GraColorBlender.h"
#include "Math/Triple.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/LightManager1.h"
#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"

class PlaneTerrainRenderer final : public PixTerrainDrawable,
                                   public PixTerrainRenderer,
                                   public PixPhysEnvListener,
                                   public PixSunLightProvider
{
public:
    // PixTerrainRenderer
    void setClientData(void*) override {}
    void* getClientData() override { return nullptr; }
    void setView(PixRenView* view) override { view_ = view; }
    void setRenderer(PixRenSceneContext* renderer) override;
    void setClientData2(void* data) override { clientData2_ = data; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setRenderContext(const RenderSettingsBlock& context) override { context_ = context; }
    PixTerrainDrawable* drawable() override { return this; }
    void startOperating() override;
    // Unregisters when started, then destroys the renderer.
    void stopOperating() override;
    // The flat terrain has no database.
    void setTerrainDb(PixTerrainDb*) override {}
    PixTerrainRenderer* terrainRenderer() override { return this; }

    // PixTerrainDrawable
    void draw(const ViewerViewParams& view) override;
    bool prepare(const ViewerViewParams&) override { return true; }
    void setSunVisible(bool) override {}
    void releaseAll() override {}

    // The physical environment changed (and once when registering).
    void physEnvChanged(PixPhysEnv* env) override;
    // Steps the light's blends and answers the light record.
    const LightDesc* sunLight() override;

    // The frame's start: one step of the sun-intensity blend, logged while it runs.
    void drawSetup();
    void setWaterOn(u8 on) override;
    bool started() const { return started_; }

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

    PixRenView* view_ = nullptr;
    PixRenSceneContext* renderer_ = nullptr;
    PixRenderer* pixRenderer_ = nullptr;
    void* clientData2_ = nullptr;
    PixEnvironment* env_ = nullptr;
    RenderSettingsBlock context_;
    PixPhysEnv* physEnv_ = nullptr;
    PixLightManager* lights_ = nullptr;
    bool started_ = false;
};

// The renderer's set-up face; null if it cannot be made.
PixTerrainRenderer* NewPlaneTerrainRenderer();

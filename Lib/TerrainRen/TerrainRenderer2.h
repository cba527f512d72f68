// The planet's drawing: the render-block store built a little each frame, the sun's intensity on
// the ground, the atmosphere around it, and each frame's two depth passes.
#pragma once

#include "PhysEnv/PhysEnv1.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainRen/AtmosphereRenderer.h"
#include "TerrainRen/TerrainBlockStore.h"
#include "TerrainRen/TerrainSunIntensity.h"
#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"

#include <memory>

class PiTimeClock;
class PixTexAssetManager;
class TerrainGlBlocks;
class TerrainGlWater;

inline constexpr const WChar* TerrainTexAssetManagerEnvName = u"terrainTexAssetManager";
constexpr double TerrainFrameBudget = 0.004;
constexpr double TerrainPrepareBudget = 0.015;
constexpr double TerrainColourStreamRadius = 6050000;

class TerrainRenderer2 final : public PixTerrainChangeListener,
                               public PixTerrainDrawable,
                               public PixTerrainRenderer,
                               public PixPhysEnvListener
{
public:
    // clock: the building budget's and the water's time (the platform's default clock if null).
    explicit TerrainRenderer2(PiTimeClock* clock);
    ~TerrainRenderer2() override;
    TerrainRenderer2(const TerrainRenderer2&) = delete;
    TerrainRenderer2& operator=(const TerrainRenderer2&) = delete;

    // PixTerrainRenderer
    void setClientData(void* data) override { clientData_ = data; }
    void* getClientData() override { return clientData_; }
    void setView(PixRenView* view) override { view_ = view; }
    void setRenderer(PixRenSceneContext* renderer) override;
    void setClientData2(void* data) override { clientData2_ = data; }
    // Also finds the texture asset manager of the blocks ("terrainTexAssetManager").
    void setEnvironment(PixEnvironment* environment) override;
    void setRenderContext(const RenderSettingsBlock& context) override { context_ = context; }
    void setWaterOn(u8 on) override;
    PixTerrainDrawable* drawable() override { return this; }
    void startOperating() override;
    void stopOperating() override;
    void setTerrainDb(PixTerrainDb* db) override { db_ = db; }
    PixTerrainRenderer* terrainRenderer() override { return this; }

    // PixTerrainDrawable
    void draw(const ViewerViewParams& view) override;
    bool prepare(const ViewerViewParams& view) override;
    void setSunVisible(bool visible) override;
    void releaseAll() override;

    // PixTerrainChangeListener
    void onTerrainReset(PixTerrainDb* db) override;
    void onTerrainRectChanged(PixTerrainDb* db, const TerrainRect& rect) override;
    void onTerrainTexturesReset(PixTerrainDb* db) override;
    void onTerrainRectTexturesChanged(PixTerrainDb* db, const TerrainRect& rect) override;
    void onTerrainOther(PixTerrainDb*) override {}

    void physEnvChanged(PixPhysEnv* env) override { sun_.onPhysEnvChanged(env); }

    bool started() const { return started_; }
    TerrainBlockStore* store() const { return store_.get(); }
    AtmosphereRenderer* atmosphere() const { return atmosphere_.get(); }
    const TerrainSunIntensity& sunIntensity() const { return sun_; }
    bool colourStreams() const { return farViewStreams_; }
    u8 waterOn() const { return waterOn_; }
    double lastDrawSeconds() const { return drawSeconds_; }
    TerrainGlWater* water() const { return water_.get(); }

private:
    // True when the camera moved (then stored with its surface point).
    bool updateCamera(const Triple& camera);
    void readFrustum();
    void drawSetup(const ViewerViewParams& view);
    void cancelBuilding();

    PiTimeClock* clock_;
    void* clientData_ = nullptr;
    void* clientData2_ = nullptr;
    PixRenView* view_ = nullptr;
    PixRenSceneContext* renderer_ = nullptr;
    PixRenderer* pixRenderer_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixTexAssetManager* textures_ = nullptr;
    RenderSettingsBlock context_;
    u8 waterOn_ = 0;
    PixTerrainDb* db_ = nullptr;

    bool started_ = false;
    PixPhysEnv* physEnv_ = nullptr;
    // Looked up at start; may be absent (never released here).
    PoxWeatherRenderer* weather_ = nullptr;
    std::unique_ptr<TerrainGlBlocks> blocks_;
    std::unique_ptr<TerrainBlockStore> store_;
    std::unique_ptr<AtmosphereRenderer> atmosphere_;
    std::unique_ptr<TerrainGlWater> water_;
    TerrainSunIntensity sun_;
    Triple camera_{0, 0, 0};
    bool farViewStreams_ = false;
    float spaceLight_[3] = {0, 0, 0};
    double drawSeconds_ = 0;
};

// The renderer's set-up face; null if it cannot be made.
PixTerrainRenderer* NewTerrainRenderer2(PiTimeClock* clock = nullptr);

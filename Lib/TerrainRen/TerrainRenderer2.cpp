/*
 * Runs the terrain's frame: sky and fog, a time-limited slice of block building, then a far and a
 * near depth pass, with water quads gathered from the near one. startOperating hands the view,
 * renderer, environment, context and database on to the parts it makes, so those have to be set
 * before it. draw and prepare share the camera and the store, while the change listeners release
 * blocks in the store or mark them dirty.
 */
#include "TerrainRen/TerrainRenderer2.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Material/PixMaterialFactory.h"
#include "TerrainRen/TerrainGlBlocks.h"
#include "TerrainRen/TerrainGlWater.h"
#include "TerrainRen/TerrainLevelRange.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Viewer/PoxWeatherRenderer.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double PlanetRadius = 6000000.0;

} // namespace

TerrainRenderer2::TerrainRenderer2(PiTimeClock* clock) : clock_(clock != nullptr ? clock : PlatformDefaultTimeClock())
{
}

TerrainRenderer2::~TerrainRenderer2()
{
    stopOperating();
}

void TerrainRenderer2::setRenderer(PixRenSceneContext* renderer)
{
    renderer_ = renderer;
    pixRenderer_ = renderer != nullptr ? renderer->renderer() : nullptr;
}

void TerrainRenderer2::setEnvironment(PixEnvironment* environment)
{
    env_ = environment;
    textures_ = environment != nullptr
                    ? static_cast<PixTexAssetManager*>(environment->variable(GetStringId(TerrainTexAssetManagerEnvName)))
                    : nullptr;
}

// Makes the blocks before the store that points to them, and the store before the water and pool
// settings that need it. Does nothing when already started.
void TerrainRenderer2::startOperating()
{
    if (started_)
        return;
    // 64 texels unless the terrain knob asks for high resolution.
    PixPerfKnobManager* knobs = env_ != nullptr ? GetPerfKnobManager(env_) : nullptr;
    const int exponent = knobs != nullptr && knobs->terrainResolution() == 2 ? 3 : 2;

    // Without a vertex buffer factory blocks_ stays null; the store is still made, and the drawing
    // steps test for it.
    if (context_.vertexBufferFactory != nullptr)
        blocks_ = std::make_unique<TerrainGlBlocks>(context_.vertexBufferFactory, textures_, 16 << exponent);
    store_ = std::make_unique<TerrainBlockStore>(db_, blocks_.get(), clock_);

    physEnv_ = env_ != nullptr ? static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName))) : nullptr;
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);
    if (db_ != nullptr)
        db_->addListener(this);

    // Puts the stored camera at the planet's centre, so the first real position differs from it
    // and updateCamera passes it to the new store.
    camera_ = Triple(0, 0, 0);
    drawSeconds_ = 0;
    store_->setLevelRange(0, 0);

    weather_ = env_ != nullptr ? GetWeatherRenderer(env_) : nullptr;
    atmosphere_ = std::make_unique<AtmosphereRenderer>();
    atmosphere_->setView(view_);
    atmosphere_->setRenderer(renderer_);
    atmosphere_->setEnvironment(env_);
    atmosphere_->setRenderContext(context_);
    atmosphere_->setPlanetRadius(PlanetRadius);
    atmosphere_->setAtmosphereData(db_ != nullptr ? db_->terrainDbObject() : nullptr);
    atmosphere_->setRunMode(RunModeOperating);

    water_ = std::make_unique<TerrainGlWater>(context_.vertexBufferFactory,
                                              env_ != nullptr ? GetMaterialFactory(env_) : nullptr, view_, renderer_);
    setWaterOn(1);
    farViewStreams_ = false;
    const double length = std::sqrt(0.68 * 0.68 + 0.73 * 0.73);
    spaceLight_[0] = static_cast<float>(0.68 / length);
    spaceLight_[1] = 0;
    spaceLight_[2] = static_cast<float>(-0.73 / length);
    store_->setSpaceViewLight(spaceLight_);
    store_->buildPools(exponent);
    store_->setBusy();
    started_ = true;
}

void TerrainRenderer2::setWaterOn(u8 on)
{
    waterOn_ = on;
    if (store_ != nullptr)
        store_->setWaterOn(on != 0);
    if (water_ != nullptr)
        water_->setWaterOn(on != 0);
}

void TerrainRenderer2::stopOperating()
{
    if (started_) {
        water_.reset();
        atmosphere_->setRunMode(RunModeFrozen);
        atmosphere_.reset();
        if (physEnv_ != nullptr)
            physEnv_->removeListener(this);
        physEnv_ = nullptr;
        weather_ = nullptr;
        // The store goes before blocks_, to which it was given a plain pointer.
        store_->tearDownPools();
        store_.reset();
        blocks_.reset();
        started_ = false;
    }
    // Runs even when nothing was started, so a database still set here has to be alive when the
    // renderer is destroyed.
    if (db_ != nullptr)
        db_->removeListener(this);
}

// Compares the coordinates exactly, so the smallest change counts as a move. Needs store_, which
// draw and prepare ensure by testing started_ first.
bool TerrainRenderer2::updateCamera(const Triple& camera)
{
    if (camera.x() == camera_.x() && camera.y() == camera_.y() && camera.z() == camera_.z())
        return false;
    camera_ = camera;
    store_->setCamera(camera);
    return true;
}

void TerrainRenderer2::readFrustum()
{
    TerrainFrustum frustum;
    if (view_ != nullptr) {
        RenViewVolume volume;
        view_->getViewVolume(&volume);
        frustum.enabled = volume.perspective;
        frustum.origin = volume.position;
        for (int k = 0; k < 4; ++k)
            frustum.normals[k] = volume.sideNormals[k];
    }
    store_->setFrustum(frustum);
}

// Treats view.lookAt as the camera for terrain, atmosphere and water; view.position goes only to
// the sunlight view. The sun's blend step comes first so that colour() below gives this frame's
// value.
void TerrainRenderer2::drawSetup(const ViewerViewParams& view)
{
    sun_.drawSetup();
    const bool moved = updateCamera(view.lookAt);

    atmosphere_->setViewState(view.lookAt);
    // The view's field of view spans the width: the screen's top edge is at 1 / aspect.
    SunlightViewInput sunView;
    sunView.eye = view.position;
    sunView.orientation = view.orientation;
    sunView.nearDistance = view.nearClipDistance;
    sunView.fovDegrees = view.fieldOfView;
    // An aspect of 2 gives 0.5; zero or less falls back to 1 and avoids the division.
    sunView.verticalLimit = view.aspect > 0 ? 1.0 / view.aspect : 1.0;
    atmosphere_->setSunlightView(sunView);
    // The weather's fog, while active, fogs the sky and then replaces the atmosphere's.
    if (weather_ != nullptr)
        weather_->applyWeatherFog(view_, true);
    atmosphere_->drawSky();
    atmosphere_->applyFog();
    if (weather_ != nullptr)
        weather_->applyWeatherFog(view_, false);

    PixRenderer* r = pixRenderer_;
    r->resetState();
    r->setCullBackFaces(true);
    r->setDrawMode(RenDrawModeOpaque);
    r->setDepthMode(3);
    r->setLightingMode(0);

    // Switches the streams only when the camera crosses the radius, 50,000 above the planet's
    // 6,000,000; farViewStreams_ remembers the side. Below it the sun's colour is set as one
    // constant.
    if (camera_.length() >= TerrainColourStreamRadius) {
        if (!farViewStreams_ && blocks_ != nullptr)
            blocks_->setColourStreams(true);
        farViewStreams_ = true;
    } else {
        if (farViewStreams_ && blocks_ != nullptr)
            blocks_->setColourStreams(false);
        farViewStreams_ = false;
        TerrainSunColour c = sun_.colour();
        if (weather_ != nullptr)
            weather_->adjustTerrainColor(&c.red, &c.green, &c.blue);
        r->setColor(u32(c.red) << 16 | u32(c.green) << 8 | c.blue);
    }

    // Read on every drawn frame, because moved reports only a change of position and the view may
    // have turned in place.
    readFrustum();
    store_->budgetedBuilding(TerrainFrameBudget, moved);
    if (waterOn_ != 0)
        water_->beginFrame(camera_, clock_->time());
}

void TerrainRenderer2::draw(const ViewerViewParams& view)
{
    if (!started_ || renderer_ == nullptr || pixRenderer_ == nullptr || view_ == nullptr)
        return;
    const double begin = clock_->time();
    renderer_->beginScene();
    drawSetup(view);

    // With the camera at radius 6,000,000 the far pass spans 100 to about 73,096 and the near pass
    // ends at 4000, so the two ranges overlap.
    const TerrainDepthRanges depth = TerrainDepthRangesAt(camera_.length());
    view_->setNearFar(depth.nearPlane, depth.farPlane);
    std::vector<TerrainRenderBlock*> first;
    std::vector<TerrainRenderBlock*> second;
    store_->traverse(camera_, depth.nearPlane, depth.farThreshold, &first, &second);
    if (blocks_ != nullptr)
        blocks_->draw(pixRenderer_, first);

    // The range has to change before the second list is drawn. Only blocks of this list get water.
    view_->setNearFar(view.nearClipDistance, depth.farThreshold);
    for (TerrainRenderBlock* b : second) {
        if (blocks_ != nullptr)
            blocks_->drawBlock(pixRenderer_, *b);
        if (waterOn_ != 0)
            water_->addBlock(b->shape.cornerDirections, b->drawnQuadrants);
    }
    if (waterOn_ != 0)
        water_->endFrame();

    drawSeconds_ = clock_->time() - begin;
    atmosphere_->drawAfterTerrain();
    renderer_->endScene();
}

// Builds blocks without drawing, on a budget of 0.015 instead of draw's 0.004. True means the sky
// dome is unsettled, or the store is busy and its lowest changed level lies more than 2 below
// maxLevel: with maxLevel 22, 19 counts and 20 does not.
bool TerrainRenderer2::prepare(const ViewerViewParams& view)
{
    if (!started_)
        return false;
    const bool moved = updateCamera(view.lookAt);
    if (moved)
        readFrustum();
    store_->setLowestChangedLevel(store_->minLevel());
    store_->budgetedBuilding(TerrainPrepareBudget, moved);
    if (!atmosphere_->skyDomeSettled())
        return true;
    return store_->busy() && store_->maxLevel() - store_->lowestChangedLevel() > 2;
}

void TerrainRenderer2::setSunVisible(bool visible)
{
    if (atmosphere_ != nullptr)
        atmosphere_->setSunVisible(visible);
}

void TerrainRenderer2::releaseAll()
{
    onTerrainReset(db_);
}

// Ignores the database argument, so releaseAll can share it. Marks the store busy after emptying
// it, as prepare tests busy() for its answer.
void TerrainRenderer2::onTerrainReset(PixTerrainDb*)
{
    if (store_ == nullptr)
        return;
    store_->releaseAll();
    store_->setBusy();
}

void TerrainRenderer2::onTerrainRectChanged(PixTerrainDb*, const TerrainRect& rect)
{
    if (store_ == nullptr)
        return;
    store_->releaseInRect(rect);
    store_->setBusy();
}

// A texture change only marks blocks dirty, unlike the terrain changes above, which release them.
void TerrainRenderer2::onTerrainTexturesReset(PixTerrainDb*)
{
    if (store_ != nullptr)
        store_->markAllDirty();
}

void TerrainRenderer2::onTerrainRectTexturesChanged(PixTerrainDb*, const TerrainRect& rect)
{
    if (store_ != nullptr)
        store_->markDirtyInRect(rect);
}

// Answers null when the allocation fails. No reference is kept here, so the caller owns the
// object.
PixTerrainRenderer* NewTerrainRenderer2(PiTimeClock* clock)
{
    auto* renderer = new (std::nothrow) TerrainRenderer2(clock);
    return renderer != nullptr ? renderer->terrainRenderer() : nullptr;
}

// A viewable's fixed shadow on the terrain: the object drawn once from the light's direction into
// a small depth raster, turned into a mask and installed in the terrain database as a static
// shadow over the cells it shades. Also the terrain-grid helpers the terrain code shares.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Ren/PixRenderSystem.h"
#include "TerrainCoord/TerrainAddress.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixRenSceneContext;
class PixTerrainDb;
class PixViewable;
class TerrainDbStaticShadow;
struct ViewableDesc;

// The finest level of the shadow's cells and the largest side of its raster.
constexpr int TerrainShadowFinestLevel = 26;
constexpr int TerrainShadowMaxRaster = 128;

// The shadow's rectangle for inclusive cell bounds at the finest level: coarsened a level at a
// time (x, y, width and height halved) until both sides are at most 128 cells, and the raster side
// (the larger of the sides' next powers of two). False, with nothing written, for empty bounds or
// bounds that no level down to 0 brings within 128 cells.
bool TerrainShadowRectForCells(u16 face, int64_t minX, int64_t minY, int64_t maxX, int64_t maxY, TerrainRect* rect,
                               int* rasterSide);

// The same area at a finer or equal level: x, y, width and height shifted left by the difference.
void TerrainRectToLevel(const TerrainRect& in, int level, TerrainRect* out);

// Where a level map keeps a grid's cells, in the order TerrainGridCellIndex uses them.
struct TerrainGridLevelMap
{
    int64_t base = 0;
    int64_t rowOffset = 0;
    int levelShift = 0;
    int64_t rowPitch = 0;
    int64_t xOrigin = 0;
    int64_t yOrigin = 0;
    int64_t xOffset = 0;
    int64_t yOffset = 0;
};

// The index of cell (x, y) in a level map.
int64_t TerrainGridCellIndex(int64_t x, int64_t y, const TerrainGridLevelMap& map);

// A 16-bit 5-5-5-1 pixel (red in the top bits, alpha in bit 0) as 0xRRGGBB, each channel times 8.
u32 GraRgba5551ToRgb(u16 pixel);

class TerrainStaticShadow final : public PiEventHandler, public RunModeMixIn, public PixRenCameraSource
{
public:
    static constexpr double DepthLowering = 1.0;

    void setTerrainDb(PixTerrainDb* db) { terrainDb_ = db; }
    void setDescription(ViewableDesc* desc) { desc_ = desc; }
    void setObject(PixViewable* object) { object_ = object; }
    void setRenderer(PixRenSceneContext* renderer) { renderer_ = renderer; }
    void setRenderSystem(PixRenderSystem* system) { renderSystem_ = system; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // Where computations are scheduled; the default event queue when never set.
    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    void setLightDirection(const Triple& direction) { light_ = direction; }

    // Schedules a computation 5 to 10 seconds ahead when static shadows are allowed and none is
    // scheduled.
    void recompute();
    // Computes now (what the scheduled event does).
    void compute();

    bool installed() const { return installed_; }
    bool scheduled() const { return eventId_ != EventIdNull; }
    // The rectangle of the installed shadow.
    const TerrainRect& rectangle() const { return rect_; }
    // The installed shadow map; null when none.
    TerrainDbStaticShadow* shadowMap() const { return shadowMap_; }
    // The last computation's orthographic extent and the raster side it drew at.
    double orthographicWidth() const { return orthoWidth_; }
    double orthographicHeight() const { return orthoHeight_; }
    int rasterSide() const { return rasterSide_; }

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"TerrainStaticShadow"); }
    // PixRenCameraSource
    void getCamera(Triple* position, FastOri* orientation) override;
    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;

private:
    enum class Outcome
    {
        Done,
        Retry,
        Refused,
        Died,
    };
    Outcome computeShadow();
    void install(const u16* depth, int side, const TerrainRect& rect);
    void removeShadowMap();
    PiEventQueue* queue();
    void schedule(double delay);

    PixTerrainDb* terrainDb_ = nullptr;
    ViewableDesc* desc_ = nullptr;
    PixViewable* object_ = nullptr;
    PixRenSceneContext* renderer_ = nullptr;
    PixRenderSystem* renderSystem_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    Triple light_ = Triple(0, 0, -1);
    unsigned eventId_ = EventIdNull;
    TerrainRect rect_;
    bool installed_ = false;
    Triple cameraPosition_ = Triple(0, 0, 0);
    FastOri cameraOrientation_ = FastOri::identity();
    TerrainDbStaticShadow* shadowMap_ = nullptr;
    double orthoWidth_ = 0.0;
    double orthoHeight_ = 0.0;
    int rasterSide_ = 0;
};

TerrainStaticShadow* NewTerrainStaticShadow();

// One weather effect (rain, snow, splashes): up to 8,000 textured streaks spawned in a box around
// the camera, moved through up to eight states (falling, splashing, fading ...), stopped by the
// ground and drawn as camera-facing quads. Configured from one entry of a weather's "particles"
// table; time is in world-clock ticks (30 a second), velocities in the table per second.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixMaterial;
class PixMaterialFactory;
class PixRenderer;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PixWobPresenceDirectory;
class ScriptValue;

// Where the camera is and how the world is turned there, as the weather renderer last saw it.
struct WeatherCameraState
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    Triple right{1, 0, 0};
    Triple up{0, 1, 0};
    Triple backward{0, 0, 1};
    // The compass's frame and up direction at the camera; lift = 15 x up direction.
    FastOri localOrientation = FastOri::identity();
    Triple upDirection{0, 1, 0};
    Triple lift{0, 15, 0};
    bool known = false;
};

// What a particle list reads from the weather renderer that owns it.
class PixWeatherParticleOwner
{
public:
    virtual const WeatherCameraState& weatherCamera() = 0;
    // The world the ground probes look into; null: no ground but the planet's sphere.
    virtual PixWobPresenceDirectory* probeContext() = 0;
    virtual PixMaterialFactory* particleMaterialFactory() = 0;
    virtual PixRenVbufFactory* renderObjectFactory() = 0;

protected:
    ~PixWeatherParticleOwner() = default;
};

struct WeatherParticleState
{
    double widthMin = 0.02, widthMax = 0.02;
    double lengthMin = 0, lengthMax = 0;
    s64 timeout = 300;
    Triple velMin{0, 0, 0}, velMax{0, 0, 0};
    s32 stateOnHit = 0;
    s32 stateOnTimeout = 0;
    s32 alphaStart = 255, alphaStop = 255, alphaSteps = 0;
    s32 cellStart = 0, cellStartMax = 0, cellEnd = 0;
    s64 cellSteps = 300;
};

struct WeatherParticle
{
    s64 birth = 0; // 0: free
    s64 stateEnd = 0;
    s32 state = 0; // 0: dead
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0}; // per tick
    double width = 0;
    double length = 0;
    Triple streak{0, 0, 0};
    s32 alpha = 0;
    double groundRadiusSquared = 0;
    s32 cell = 0;
};

// Position, colour and one pair of texture coordinates.
struct WeatherParticleVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};
constexpr u32 WeatherParticleVertexFormat = 0x31;

class WeatherParticleList
{
public:
    static constexpr int MaxParticles = 8000;
    static constexpr int MaxStates = 8;
    static constexpr int MaxCells = 256;
    static constexpr int VertexCount = 32000;
    static constexpr int IndexCount = 48000;

    explicit WeatherParticleList(PixWeatherParticleOwner* owner);
    ~WeatherParticleList();
    WeatherParticleList(const WeatherParticleList&) = delete;
    WeatherParticleList& operator=(const WeatherParticleList&) = delete;

    void configure(const StringId& name, const ScriptValue& table);
    void step(s64 t);
    void draw(PixRenderer* renderer);

    void setStartTime(s64 t) { start_ = t; }
    void setEndTime(s64 t) { end_ = t; }
    s64 startTime() const { return start_; }
    s64 endTime() const { return end_; }
    const StringId& name() const { return name_; }
    s32 liveCount() const { return live_; }
    s32 maxParticles() const { return maxParticles_; }
    s32 spawnPerStep() const { return spawnPerStep_; }
    const Triple& spawnPosMin() const { return spawnMin_; }
    const Triple& spawnPosMax() const { return spawnMax_; }
    int cellCount() const { return cellCount_; }
    // Texture corners of cell i (0 for a cell outside the table).
    void cellCorners(int i, float* uMin, float* uMax, float* vMin, float* vMax) const;
    const WeatherParticleState& state(int n) const { return states_[n - 1]; }
    const WeatherParticle& particle(int slot) const { return particles_[slot]; }
    PixMaterial* material() const { return material_; }
    // Quads written by the last draw.
    int drawnQuads() const { return drawn_; }

private:
    void releaseRenderObjects();
    void readState(WeatherParticleState& state, const ScriptValue& table);
    void spawn(WeatherParticle& p, s64 t);
    void enterState(WeatherParticle& p, s32 state, s64 t);
    void newVelocity(WeatherParticle& p, const WeatherParticleState& s);
    s32 startCell(const WeatherParticleState& s);
    void move(WeatherParticle& p, s64 t);
    void age(WeatherParticle& p, s64 t);
    bool validState(s32 state) const { return state >= 1 && state <= MaxStates; }

    PixWeatherParticleOwner* owner_;
    StringId name_;
    PixMaterial* material_ = nullptr;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* geometry_ = nullptr;
    s32 maxParticles_ = 1000;
    s32 spawnPerStep_ = 10;
    Triple spawnMin_{0, 0, 0}, spawnMax_{0, 0, 0};
    s32 numCols_ = 1, numRows_ = 1;
    int cellCount_ = 1;
    float uMin_[MaxCells] = {}, uMax_[MaxCells] = {}, vMin_[MaxCells] = {}, vMax_[MaxCells] = {};
    double respawnDistanceSquared_ = 0;
    s64 start_ = 0, end_ = 0;
    s32 live_ = 0;
    int drawn_ = 0;
    WeatherParticleState states_[MaxStates];
    WeatherParticle particles_[MaxParticles];
};

// A new list (all fields cleared, one cell); deleting it releases its geometry, buffers and material.
WeatherParticleList* NewWeatherParticleList(PixWeatherParticleOwner* owner);

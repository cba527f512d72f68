// Roads: profiles (texture, width, length) and polylines on the planet read from
// "resources/terrain/roads/roadpoints.txt", kept in a loose octree and painted as textured strips
// into terrain textures at fine levels.
#pragma once

#include "Gra/Graster.h"
#include "Math/Triple.h"
#include "TerrainDb/TerrainRoadOctree.h"
#include "TerrainCoord/TerrainAddress.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class PixEnvironment;

// A cache of loaded rasters by name, shared through the environment variable "GrasterLoader".
class GrasterLoader
{
public:
    ~GrasterLoader();
    // The raster of "resources/" + name decoded as RGBA (format 5); null, logged, when it cannot
    // be loaded (the failure is cached too).
    PoGraster* grasterForName(const std::u16string& name);
    // Releases every raster and empties the cache.
    void clear();

    // The environment's loader; made and published when there is none (created then tells the
    // caller it owns it).
    static GrasterLoader* forEnvironment(PixEnvironment* env, bool* created);

private:
    std::vector<std::pair<std::u16string, PoGraster*>> cache_;
};

struct TerrainRoadProfile
{
    std::u16string name;  // lower-cased
    double width = 4.0;
    double length = 4.0;
    std::u16string textureName;
    PoGraster* texture = nullptr;  // owned by the loader
};

struct TerrainRoadSegment
{
    Triple start;
    Triple end;
    int profile = 0;
    float startSkew = 0;
    float endSkew = 0;
};

// The sea-level point of a coordinate.
using TerrainPointOf = std::function<void(const TerrainCoord&, Triple*)>;

// A raster area to paint roads into: the block's first painted texel and the area's layout.
struct TerrainRoadArea
{
    uint8_t* texel = nullptr;  // the block's first painted texel
    int strideTexels = 0;
    int column = 0;  // of that texel in the raster
    int row = 0;
    TerrainBlockAddr first;  // the painted rectangle's first block
    int width = 0;
    int height = 0;
    bool sixteenBit = false;
};

class TerrainRoadDefs
{
public:
    static constexpr size_t MaxSegments = 65536;

    explicit TerrainRoadDefs(GrasterLoader* loader) : loader_(loader) {}
    // Empties the texture cache, reads the road file and parses it.
    void reload();
    // Parses a road file's text (each byte one character).
    void parse(const std::u16string& text);
    // Every profile that is painted has its texture.
    bool ready() const { return ready_; }
    const std::vector<TerrainRoadProfile>& profiles() const { return profiles_; }
    const std::vector<TerrainRoadSegment>& segments() const { return segments_; }
    const TerrainRoadOctree& octree() const { return octree_; }

    // Paints every strip near the area; false when a strip needed a texture that is missing.
    bool paintArea(const TerrainPointOf& pointOf, const TerrainRoadArea& area);
    // One strip over the area whose corners are P0 .. P3 (raster (0,0), (W,0), (W,H), (0,H)).
    bool paintStrip(const TerrainRoadSegment& segment, const Triple corners[4], const TerrainRoadArea& area);

private:
    void parseLine(const std::u16string& line);
    void finishRoad(std::vector<TerrainRoadSegment>& road);

    GrasterLoader* loader_;
    std::vector<TerrainRoadProfile> profiles_;
    std::vector<TerrainRoadSegment> segments_;
    TerrainRoadOctree octree_;
    bool ready_ = false;
    bool loggedFull_ = false;
    std::vector<bool> loggedWaiting_;
};

// Parses a road point token: "(x,y,z)", "x,y,z" or "x y z"-less forms with optional commas
// before the second and third numbers; false when it is not a point.
bool TerrainParseRoadPoint(const std::u16string& token, Triple* out);

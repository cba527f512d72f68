// The shapes of an obstacle's zone: the square boundary of an activity zone with its corners and
// entry points, and the polygon given by a zone's "coordPoly" text.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

// Where avatars enter an activity zone of a square boundary: the activity root takes the entry as
// its arrival, the inside point as its entry and the outside point as its reject position.
struct ObstacleZonePoints
{
    Triple entryPosition{0, 0, 0};
    double entryHeading = 0.0;
    Triple insidePosition{0, 0, 0};
    double insideHeading = 0.0;
    Triple outsidePosition{0, 0, 0};
    double outsideHeading = 0.0;
};

// Degrees folded into -180..180.
double ObstacleFoldHeading(double degrees);

struct ObstacleSquareBoundary
{
    Triple corners[4];
    Triple inside{0, 0, 0};
    Triple outside{0, 0, 0};
};

// The square of side sideLength about position, its axes those of orientation; the inside point
// 0.7 of the half side in front, the outside point 3 m beyond the front edge.
ObstacleSquareBoundary ObstacleSquare(const Triple& position, const FastOri& orientation, double sideLength);

// Entry points of a square boundary: the entry is the inside point when the inside-entry rule
// holds, else the outside point; all headings are the local heading + 180. A set custom entry
// (used with the inside-entry rule) places the entry at position + orientation (custom) and
// turns its heading by the custom heading.
struct ObstacleCustomEntry
{
    bool isSet = false;
    Triple local{0, 0, 0};
    double heading = 0.0;
};
ObstacleZonePoints ObstacleActivobPoints(const ObstacleSquareBoundary& square, const Triple& position,
                                    const FastOri& orientation, double localHeading, bool insideEntry,
                                    const ObstacleCustomEntry& custom);

constexpr int ObstacleCoordPolyMaxNumbers = 34;
constexpr int ObstacleCoordPolyMaxChars = 200;

struct ObstacleCoordPolyPoint
{
    u16 selector = 0;
    u32 a = 0;
    u32 b = 0;
};

// Comma-separated unsigned numbers c, n, then n pairs; valid with more than 2 numbers whose count
// is exactly 2n + 2, and only polygons of more than 2 points are kept. Returns the point count
// (0: the polygon is switched off).
int ObstacleParseCoordPoly(const char16_t* text, ObstacleCoordPolyPoint* points, int capacity);

// The boundary rope: 18 vertices of format 33 (position relative to the obstacle, then u, v; 20
// bytes), a strip round the four corner posts and back (corners 0, 1, 2, 3, 0, 3, 2, 1, 0).
constexpr int ObstacleRopeVertexCount = 18;
constexpr u32 ObstacleRopeVertexFormat = 33;

struct ObstacleRopeVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(ObstacleRopeVertex) == 20, "the renderer's vertex format 33");

struct ObstacleRopeSettings
{
    double sideLength = 0.0;
    double ropeHeight = 0.0;
    double ropeThickness = 0.0;
    double ropeUvScale = 0.0;
};

// Pair i (lower 2i, upper 2i + 1) at the i-th corner of the order: the lower vertex ropeHeight x 5
// up from the post, the upper one ropeThickness above it; u = -(i x sideLength x ropeUvScale), v
// 0 below and -(ropeHeight x ropeUvScale) above.
void ObstacleRopeVertices(const Triple posts[4], const Triple& obstacle, const Triple& up,
                          const ObstacleRopeSettings& settings, ObstacleRopeVertex out[ObstacleRopeVertexCount]);

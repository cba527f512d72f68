// What a zone hands to its viewer: the wall's vertices (position relative to the zone, then a
// colour word 0xAARRGGBB), its line index list, the sphere and position that place it, and the
// draw call. The viewer owns the lists and draws them.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class ContentVp1;
class PixViewable;

// Vertices the wall list holds.
constexpr u32 ZoneWallVertexCapacity = 1024;

struct ZoneWallVertex
{
    float x, y, z;
    u32 colour;
};
static_assert(sizeof(ZoneWallVertex) == 16);

// Line pairs into the vertex list.
class PixZoneWallIndexList
{
public:
    // Room for count indices, written until unlock.
    virtual u16* lockIndices(u32 count) = 0;
    virtual void unlockIndices() = 0;

protected:
    ~PixZoneWallIndexList() = default;
};

class PixZoneViewer
{
public:
    virtual void setContentViewProvider(ContentVp1* provider) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setSphere(const Triple& centre, double radius) = 0;
    virtual void setPosition(const Triple& position) = 0;
    // Draws the wall; the argument is what the zone's own draw received.
    virtual void draw(u8* visible) = 0;
    virtual void setVertexCount(u32 count) = 0;
    virtual PixZoneWallIndexList* indexList() = 0;
    // ZoneWallVertexCapacity vertices.
    virtual ZoneWallVertex* vertexList() = 0;
    // The zone's face the viewer's viewable helper draws through.
    virtual void setViewable(PixViewable*) {}
    // Frees the viewer and its lists (its zone is done with it).
    virtual void releaseViewer() {}

protected:
    ~PixZoneViewer() = default;
};

// Makes the viewers of the zones that world objects carry.
class PixZoneViewerCreator
{
public:
    // Null when it cannot be made; the zone releases it.
    virtual PixZoneViewer* newZoneViewer() = 0;

protected:
    ~PixZoneViewerCreator() = default;
};

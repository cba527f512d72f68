// The viewer of one displayed zone: it owns the wall's vertex list (1,024 coloured vertices
// relative to the zone) and line index list (2,048 indices in pairs), made when a content view
// provider with a viewer is attached, and a viewable helper named "Zone" with one subviewable
// that the zone's sphere places. A draw renders the index pairs as lines of width 3 in their
// vertices' colours, then a grey sphere of half a metre at the zone's position.
#pragma once

#include "Math/Triple.h"
#include "ZoneApi/PixZoneViewer.h"

#include <vector>

class PixRenderer;
class PixViewable;
class PoxViewableHelper1;

constexpr u32 ZoneWallIndexCapacity = 2048;

class ZoneViewer final : public PixZoneViewer, private PixZoneWallIndexList
{
public:
    ZoneViewer() = default;
    ~ZoneViewer();
    ZoneViewer(const ZoneViewer&) = delete;
    ZoneViewer& operator=(const ZoneViewer&) = delete;

    // PixZoneViewer
    void setContentViewProvider(ContentVp1* provider) override;
    void setVisible(bool visible) override;
    void setSphere(const Triple& centre, double radius) override;
    void setPosition(const Triple& position) override { position_ = position; }
    // Draws with the viewable helper's renderer (nothing while hidden or without one).
    void draw(u8* visible) override;
    void setVertexCount(u32 count) override;
    PixZoneWallIndexList* indexList() override { return indices_.empty() ? nullptr : this; }
    ZoneWallVertex* vertexList() override { return vertices_.empty() ? nullptr : vertices_.data(); }

    // The face the viewable helper draws through (the zone's own).
    void setViewable(PixViewable* viewable) override;
    void releaseViewer() override { delete this; }
    // Draws on the given renderer (nothing while hidden).
    void drawWith(PixRenderer* renderer);

    bool visible() const { return visible_; }
    u32 vertexCount() const { return vertexCount_; }
    // Indices the last draw used (twice the vertex count).
    u32 indexCount() const { return indexCount_; }
    const u16* indices() const { return indices_.data(); }
    PoxViewableHelper1* viewableHelper() const { return helper_; }

private:
    // PixZoneWallIndexList
    u16* lockIndices(u32 count) override;
    void unlockIndices() override {}

    bool providerHasViewer() const;

    ContentVp1* provider_ = nullptr;
    PoxViewableHelper1* helper_ = nullptr;
    PixViewable* viewable_ = nullptr;
    std::vector<ZoneWallVertex> vertices_;
    std::vector<u16> indices_;
    Triple position_{0, 0, 0};
    u32 vertexCount_ = 0;
    u32 indexCount_ = 0;
    bool visible_ = false;
};

// Makes the zone viewers; the zone manager holds its creator face.
class ZoneViewerFactory : public PixZoneViewerCreator
{
public:
    // A new viewer, released by its zone (null when it cannot be made).
    ZoneViewer* newZoneViewer() override = 0;
    PixZoneViewerCreator* creator() { return this; }
    virtual void deleteMe() = 0;

protected:
    ~ZoneViewerFactory() = default;
};

ZoneViewerFactory* NewZoneViewerFactory();

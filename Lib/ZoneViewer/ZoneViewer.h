// The viewer of one displayed zone: it owns the wall's vertex buffer (1,024 coloured vertices
// relative to the zone), its line index buffer (2,048 indices in pairs) and the bundle that joins
// them, made by the render context's buffer factory when a content view provider with a viewer is
// attached, and a viewable helper named "Zone" with one subviewable that the zone's sphere places.
// A draw renders the bundle's line pairs with width 3 in their vertices' colours, then a grey
// sphere of half a metre at the zone's position.
#pragma once

#include "Math/Triple.h"
#include "ZoneApi/PixZoneViewer.h"

#include <vector>

class PixRenderer;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PixViewable;
class PoxViewableHelper1;

constexpr u32 ZoneWallIndexCapacity = 2048;
// Position and colour.
constexpr u32 ZoneWallVertexFormat = 17;

// The zone's colour word 0xAARRGGBB in the byte order the render core reads vertex colours
// (red, green, blue, alpha in memory).
u32 ZoneWallCoreColour(u32 argb);

class ZoneViewer final : public PixZoneViewer, private PixZoneWallIndexList
{
public:
    ZoneViewer() = default;
    // Releases the buffers and the viewable helper.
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
    // Stores the count; with the buffers made, copies that many of the zone's vertices into the
    // vertex buffer and sets its count.
    void setVertexCount(u32 count) override;
    PixZoneWallIndexList* indexList() override { return ibuf_ == nullptr ? nullptr : this; }
    // What the zone writes its wall into (its own colour words); null before the buffers exist.
    ZoneWallVertex* vertexList() override { return vbuf_ == nullptr ? nullptr : vertices_.data(); }

    // The face the viewable helper draws through (the zone's own).
    void setViewable(PixViewable* viewable) override;
    void releaseViewer() override { delete this; }
    // Draws on the given renderer (nothing while hidden).
    void drawWith(PixRenderer* renderer);

    bool visible() const { return visible_; }
    u32 vertexCount() const { return vertexCount_; }
    // The index buffer's count (set by each draw to twice the vertex count).
    u32 indexCount() const;
    const u16* indices() const;
    PixRenUpdatableVbuf* vertexBuffer() const { return vbuf_; }
    PixRenUpdatableIbuf* indexBuffer() const { return ibuf_; }
    PixRenMutableBbuf* bundle() const { return bbuf_; }
    PoxViewableHelper1* viewableHelper() const { return helper_; }

private:
    // PixZoneWallIndexList: the index buffer, locked until unlock (more than it holds, or a
    // second lock, is refused).
    u16* lockIndices(u32 count) override;
    void unlockIndices() override;

    bool providerHasViewer() const;
    void makeBuffers(PixRenVbufFactory* factory);
    void releaseBuffers();

    ContentVp1* provider_ = nullptr;
    PoxViewableHelper1* helper_ = nullptr;
    PixViewable* viewable_ = nullptr;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    std::vector<ZoneWallVertex> vertices_;
    Triple position_{0, 0, 0};
    u32 vertexCount_ = 0;
    bool visible_ = false;
    bool indicesLocked_ = false;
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

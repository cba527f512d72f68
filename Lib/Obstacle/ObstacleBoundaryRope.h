// The rope of a square boundary as the renderer draws it: its vertex and index buffers through the
// renderer's buffer factory, the render item that joins them, and its material.
#pragma once

#include "Obstacle/ObstacleZoneShape.h"

class PixMaterial;
class PixMaterialFactory;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

// The texture of a rope without one of its own.
constexpr const char16_t* ObstacleDefaultRopeTexture = u"tv/t060tv_minorpostwithropes.jpg";

class ObstacleBoundaryRope
{
public:
    ObstacleBoundaryRope() = default;
    // Releases what was made.
    ~ObstacleBoundaryRope();
    ObstacleBoundaryRope(const ObstacleBoundaryRope&) = delete;
    ObstacleBoundaryRope& operator=(const ObstacleBoundaryRope&) = delete;

    // Writes the rope's vertices (buffers, render item and material made on first use; a texture
    // name that leaves the texture root loads no material). False without a buffer factory.
    bool build(PixRenVbufFactory* buffers, PixMaterialFactory* materials, const Triple posts[4],
               const Triple& obstacle, const Triple& up, const ObstacleRopeSettings& settings,
               const char16_t* texture);

    bool needsRebuild() const { return rebuild_; }
    void setNeedsRebuild() { rebuild_ = true; }
    PixRenUpdatableVbuf* vertices() const { return vbuf_; }
    PixRenUpdatableIbuf* indexes() const { return ibuf_; }
    PixRenMutableBbuf* renderItem() const { return item_; }
    PixMaterial* material() const { return material_; }

private:
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* item_ = nullptr;
    PixMaterial* material_ = nullptr;
    bool rebuild_ = true;
};

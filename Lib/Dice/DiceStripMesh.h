// The result strip's buffers: a vertex and an index buffer sized for the display's quads (made
// again when the quad count changes) and the vertices uploaded whenever the display rewrote them.
#pragma once

#include "Dice/DiceDisplay.h"

class PixMaterial;
class PixRenderer;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

class DiceStripMesh
{
public:
    DiceStripMesh() = default;
    DiceStripMesh(const DiceStripMesh&) = delete;
    DiceStripMesh& operator=(const DiceStripMesh&) = delete;
    ~DiceStripMesh() { release(); }

    // Brings the buffers up to the display; false when the factory gives none.
    bool update(PixRenVbufFactory* factory, const DiceDisplay& display);
    // Draws the quads with the material, or in the renderer's current state without one.
    void draw(PixRenderer* renderer, PixMaterial* material);
    void release();

private:
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    u32 quads_ = 0;
    u32 uploadedEmits_ = 0;
};

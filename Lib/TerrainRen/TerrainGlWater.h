// The sea on the renderer: the water surface's quads in a vertex buffer with the fixed index
// pattern, drawn with the "water" material in a later pass of the view (after the opaque world).
#pragma once

#include "Ren/PixRenderSystem.h"
#include "TerrainRen/TerrainWaterSurface.h"

class PixMaterial;
class PixMaterialFactory;
class PixRenMutableBbuf;
class PixRenSceneContext;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

inline constexpr const WChar* TerrainWaterMap = u"terrain\\512-blue-waves.dds";

class TerrainGlWater final : public PixRenFrameListener
{
public:
    // Makes the buffers and the material and registers the pass with the view.
    TerrainGlWater(PixRenVbufFactory* buffers, PixMaterialFactory* materials, PixRenView* view,
                   PixRenSceneContext* renderer);
    // Removes the pass and releases everything.
    ~TerrainGlWater();
    TerrainGlWater(const TerrainGlWater&) = delete;
    TerrainGlWater& operator=(const TerrainGlWater&) = delete;

    void setWaterOn(bool on) { on_ = on; }
    void beginFrame(const Triple& camera, double seconds);
    void addBlock(const Triple cornerDirections[4], u8 drawnQuadrants);
    // Hands this frame's vertices to the buffer.
    void endFrame();

    // The pass: draws the quads when the water is on, the material has loaded and there are any.
    void onRenderPhase(u32 phase) override;

    const TerrainWaterSurface& surface() const { return surface_; }
    PixMaterial* material() const { return material_; }

private:
    PixRenView* view_;
    PixRenSceneContext* renderer_;
    TerrainWaterSurface surface_;
    PixRenUpdatableVbuf* vertices_ = nullptr;
    PixRenUpdatableIbuf* indexes_ = nullptr;
    PixRenMutableBbuf* binding_ = nullptr;
    PixMaterial* material_ = nullptr;
    int lastUsed_ = -1;
    bool on_ = true;
};

// Renders one frame into a raster instead of the window: making it begins a frame into the
// target, it hands out a deferred renderer for the drawing, and finish ends the frame (which reads
// the picture back into the target) and deletes both.
#pragma once

#include "Ren/PixRenderer.h"

class GrasterDesc;
class PixRenView;
class RenderSystem;

class GrasterRenderer
{
public:
    GrasterRenderer(GrasterDesc* target, unsigned callingFid, RenderSystem* system);
    GrasterRenderer(const GrasterRenderer&) = delete;
    GrasterRenderer& operator=(const GrasterRenderer&) = delete;

    PixRenSceneContext* renderer() { return scene_; }
    PixRenView* renderSystemView();
    // Ends the frame into the target, or, when the frame could not be begun, aborts it and leaves
    // the target untouched; then deletes the deferred renderer and this object.
    void finish();

    bool began() const { return began_; }
    unsigned callingFid() const { return callingFid_; }

private:
    ~GrasterRenderer() = default;

    GrasterDesc* target_;
    unsigned callingFid_;
    RenderSystem* system_;
    bool began_ = false;
    PixRenSceneContext* scene_ = nullptr;
};

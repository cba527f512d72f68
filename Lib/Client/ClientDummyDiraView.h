// The viewer's hook over the dummy manager: each frame's view draws the dummies through a deferred
// renderer of the viewer's render system, and the doid labels list the visible dummies.
#pragma once

#include "Viewer/PixViewerNeighbours.h"

#include <functional>

class DummyDiraManager;
class PixRenderSystem;
class PixRenSceneContext;
class FastOri;

class ClientDummyDiraView final : public PixViewerDummyDiraHook
{
public:
    // renderSystem: the viewer's, null until it has one; orientation: the view's this frame.
    ClientDummyDiraView(DummyDiraManager* manager, std::function<PixRenderSystem*()> renderSystem,
                        std::function<void(FastOri*)> orientation);
    ~ClientDummyDiraView();
    ClientDummyDiraView(const ClientDummyDiraView&) = delete;
    ClientDummyDiraView& operator=(const ClientDummyDiraView&) = delete;

    // --- PixViewerDummyDiraHook ---
    void setView(const Triple& position, const RenViewVolume& volume) override;
    int fillDoidLabels(const RenViewVolume& volume, double distanceSquared, ViewerDoidLabelEntry* out,
                       int capacity) override;

    // The render system ends: the renderer and the dummies' buffers go before it.
    void renderSystemStopping();

private:
    // The renderer follows the viewer's render system; false while there is none.
    bool followRenderSystem();
    void releaseContext();

    DummyDiraManager* manager_;
    std::function<PixRenderSystem*()> renderSystem_;
    std::function<void(FastOri*)> orientation_;
    PixRenderSystem* system_ = nullptr;
    PixRenSceneContext* context_ = nullptr;
};

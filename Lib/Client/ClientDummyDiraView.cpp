/*
 * Draws the dummy manager's billboards and lists its visible dummies, with a deferred renderer
 * that is made when first needed. Both hook methods first compare the viewer's current render
 * system with the one the renderer was made for and replace the renderer when they differ. The
 * manager borrows the renderer and render system from here, so it must outlive this view, whose
 * destructor still calls it.
 */
#include "Client/ClientDummyDiraView.h"

#include "DummyDira/DummyDiraManager.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"

#include <algorithm>
#include <vector>

ClientDummyDiraView::ClientDummyDiraView(DummyDiraManager* manager, std::function<PixRenderSystem*()> renderSystem,
                                         std::function<void(FastOri*)> orientation)
    : manager_(manager), renderSystem_(std::move(renderSystem)), orientation_(std::move(orientation))
{
}

ClientDummyDiraView::~ClientDummyDiraView() { releaseContext(); }

// If renderSystem_ still returns the ending system afterwards, the next view or label call makes a
// new renderer on it.
void ClientDummyDiraView::renderSystemStopping()
{
    releaseContext();
    if (manager_ != nullptr)
        manager_->dropRenderData();
}

void ClientDummyDiraView::releaseContext()
{
    // The manager lets go of the renderer before it is deleted, so it never holds a dangling
    // pointer. Calling this again does no harm.
    if (manager_ != nullptr) {
        manager_->setRenderer(nullptr);
        manager_->setRenderSystem(nullptr);
    }
    if (context_ != nullptr)
        context_->deleteMe();
    context_ = nullptr;
    system_ = nullptr;
}

bool ClientDummyDiraView::followRenderSystem()
{
    // Callers check manager_ first, as it is used here without a test.
    PixRenderSystem* system = renderSystem_ ? renderSystem_() : nullptr;
    if (system != system_) {
        releaseContext();
        // When no renderer can be made, system_ stays null, so the next call sees a difference and
        // tries again.
        if (system != nullptr && (context_ = system->newDeferredRenderer()) != nullptr) {
            system_ = system;
            manager_->setRenderSystem(system);
            manager_->setRenderer(context_->renderer());
        }
    }
    return context_ != nullptr;
}

void ClientDummyDiraView::setView(const Triple& position, const RenViewVolume& volume)
{
    if (manager_ == nullptr || !followRenderSystem())
        return;
    // Without an orientation function the view is drawn with the identity.
    FastOri orientation = FastOri::identity();
    if (orientation_)
        orientation_(&orientation);
    context_->beginScene();
    // The billboards carry their own colours: drawn untinted.
    context_->setTint(0xFFFFFF);
    manager_->render(position, orientation, volume);
    context_->endScene();
}

int ClientDummyDiraView::fillDoidLabels(const RenViewVolume& volume, double distanceSquared,
                                        ViewerDoidLabelEntry* out, int capacity)
{
    if (manager_ == nullptr || out == nullptr || capacity <= 0 || !followRenderSystem())
        return 0;
    std::vector<PixDummyDiraRenderer::VisibleDummy> found(static_cast<size_t>(capacity));
    // Keeps the loop inside both arrays: with a capacity of 8, a reported 12 becomes 8 and a
    // negative count becomes 0.
    const int n = std::clamp(manager_->listVisibleDummies(capacity, found.data(), volume, distanceSquared), 0, capacity);
    for (int i = 0; i < n; ++i)
        out[i] = {found[static_cast<size_t>(i)].doid, found[static_cast<size_t>(i)].position.x(),
                  found[static_cast<size_t>(i)].position.y(), found[static_cast<size_t>(i)].position.z()};
    return n;
}

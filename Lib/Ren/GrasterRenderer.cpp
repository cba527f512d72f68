/*
 * Brackets one off-screen frame, from the constructor that begins it to finish, which closes it.
 */
#include "Ren/GrasterRenderer.h"

#include "Ren/RenderSystem.h"

GrasterRenderer::GrasterRenderer(GrasterDesc* target, unsigned callingFid, RenderSystem* system)
    : target_(target), callingFid_(callingFid), system_(system)
{
    began_ = system_->beginFrameToTarget(target_, RenReadbackColor, false) == 0;
    scene_ = system_->newDeferredRenderer();
}

PixRenView* GrasterRenderer::renderSystemView()
{
    return system_->view();
}

void GrasterRenderer::finish()
{
    if (began_)
        system_->endFrame();
    else
        system_->abortFrame();
    if (scene_ != nullptr)
        scene_->deleteMe();
    // The object must come from new, and nothing may touch it after this.
    delete this;
}

/*
 * Connects the viewer to the window's render system and sees that terrain textures have a manager
 * while it is up. If shared texture services are started, they do the work and textures_ stays
 * null; otherwise a private manager is made for as long as the render system lasts.
 * renderSystemStopping() tells the two cases apart by textures_ alone.
 */
#include "Client/ClientWorldView.h"

#include "Client/ClientDummyDiraView.h"
#include "Client/ClientTextures.h"
#include "Env/PixEnvironment.h"
#include "Ren/PixRenderSystem.h"
#include "Tex/TexAssetManager.h"
#include "TerrainRen/TerrainRenderer2.h"
#include "Viewer/Viewer1.h"
#include "ZamtaCore/StringId.h"

ClientWorldView::ClientWorldView(PixEnvironment* env, PixViewerSetup* viewer, ClientTextures* textures)
    : env_(env), viewer_(viewer), shared_(textures)
{
}

// Detaches from the viewer if a system is still up, so the viewer must outlive this object.
ClientWorldView::~ClientWorldView() { renderSystemStopping(); }

PixRenScenePainter* ClientWorldView::renderSystemStarted(PixRenderSystem* system)
{
    renderSystemStopping();
    if (system == nullptr || viewer_ == nullptr)
        return nullptr;
    system_ = system;
    if (shared_ != nullptr && shared_->started()) {
        // The shared services come first, so the published managers can already make textures when
        // the viewer gets the system.
        shared_->renderSystemStarted(system);
        viewer_->setRenderSystem(system);
        return viewer_->scenePainter();
    }
    // The terrain renderer finds the manager when the viewer hands it the environment.
    textures_ = NewTexAssetManager();
    textures_->setName(u"TerrainTexAssetManager");
    textures_->setTextureFactory(system->textureFactory());
    textures_->setRunMode(RunModeOperating);
    if (env_ != nullptr)
        env_->setVariable(GetStringId(TerrainTexAssetManagerEnvName), textures_->manager(), true);
    viewer_->setRenderSystem(system);
    return viewer_->scenePainter();
}

void ClientWorldView::renderSystemStopping()
{
    if (system_ == nullptr)
        return;
    // viewer_ needs no check below: system_ is set only when there is a viewer.
    if (dummies_ != nullptr)
        dummies_->renderSystemStopping();
    // The viewer stops the terrain renderer, which releases its blocks' textures.
    viewer_->setRenderSystem(nullptr);
    system_ = nullptr;
    if (textures_ == nullptr) {
        if (shared_ != nullptr)
            shared_->renderSystemStopping();
        return;
    }
    if (env_ != nullptr && env_->variable(GetStringId(TerrainTexAssetManagerEnvName)) == textures_->manager())
        env_->setVariable(GetStringId(TerrainTexAssetManagerEnvName), nullptr, true);
    // Follows the viewer's release, so the terrain's textures are idle by now and can be purged.
    textures_->purgeAll();
    textures_->checkPurge();
    textures_->setRunMode(RunModeFrozen);
    textures_->deleteMe();
    textures_ = nullptr;
}

void ClientWorldView::step()
{
    // Does nothing with shared services, whose own step() purges their managers.
    if (textures_ != nullptr)
        textures_->checkPurge();
}

PixTexAssetManager* ClientWorldView::terrainTextures()
{
    if (textures_ != nullptr)
        return textures_->manager();
    return shared_ != nullptr ? shared_->terrainTextures() : nullptr;
}

// The world in the client window's viewport: once the window's render system is up, the viewer
// draws through it and the client's texture services make their textures over it; without them
// the terrain's block textures are kept by a texture asset manager of its own over it, published
// as "terrainTexAssetManager". All let go of the render system before it goes.
#pragma once

#include "Client/ClientScreenSubsystem.h"

class ClientDummyDiraView;
class ClientTextures;
class PixEnvironment;
class PixTexAssetManager;
class PixViewerSetup;
class PoxTexAssetManager;

class ClientWorldView final : public PixClientWorldDrawing
{
public:
    ClientWorldView(PixEnvironment* env, PixViewerSetup* viewer, ClientTextures* textures = nullptr);
    ~ClientWorldView();
    ClientWorldView(const ClientWorldView&) = delete;
    ClientWorldView& operator=(const ClientWorldView&) = delete;

    PixRenScenePainter* renderSystemStarted(PixRenderSystem* system) override;
    void renderSystemStopping() override;

    // Frees the block textures the terrain has let go of.
    void step();
    // Told when the render system stops, before the viewer lets it go (null: none).
    void setDummyView(ClientDummyDiraView* view) { dummies_ = view; }
    // Null while no render system is up.
    PixTexAssetManager* terrainTextures();

private:
    PixEnvironment* env_;
    PixViewerSetup* viewer_;
    ClientTextures* shared_;
    PoxTexAssetManager* textures_ = nullptr;
    PixRenderSystem* system_ = nullptr;
    ClientDummyDiraView* dummies_ = nullptr;
};

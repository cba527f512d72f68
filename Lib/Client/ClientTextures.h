// The client's texture services: the texture asset managers of the interface ("TAI", published as
// "interfaceTexAssetManager"), the content ("TAC", "contentTexAssetManager") and the terrain
// ("TAT", "terrainTexAssetManager"), the material factory over the content's and the model asset
// manager over the factory ("somAssetManager"). They are made
// with the client, so that the services made after them find them; they make textures once the
// client window's render system is up, which is then published as "renderSystem" (its vertex
// buffers as "renVbufFactory", also handed to the skin factory for the skins it makes; its view
// takes the light manager's lights), and let go of its textures before it goes.
#pragma once

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PixRenderSystem;
class PixSomAssetManager;
class PixTexAssetManager;
class ImpSkuteAggregateSkinFactory;
class PoxLightManager;
class PoxMaterialFactory;
class PoxTexAssetManager;

class ClientTextures final
{
public:
    ClientTextures() = default;
    ~ClientTextures() { stop(); }
    ClientTextures(const ClientTextures&) = delete;
    ClientTextures& operator=(const ClientTextures&) = delete;

    // Makes and publishes the managers and the material factory, operating; the textures' folder
    // (the full path of the resource root's "Resources") and file pattern are published with them.
    void start(PixEnvironment* env, PiEventQueue* queue, PiTfsFileSystem* resources, const char16_t* resourceRoot);
    // Withdraws and frees them; the render system went before.
    void stop();

    // The skin factory whose new skins draw through the render system's vertex buffers (none to
    // forget it); it gets them at once when the render system is up.
    void setSkinFactory(ImpSkuteAggregateSkinFactory* skins);
    // The light manager whose lights go to the render system's view (none to forget it).
    void setLightManager(PoxLightManager* lights);

    void renderSystemStarted(PixRenderSystem* system);
    void renderSystemStopping();

    // Once per drawn frame: the materials' update.
    void frame();
    // Once per step: released textures are freed, the models' loads go on.
    void step();

    PixTexAssetManager* interfaceTextures();
    PixTexAssetManager* contentTextures();
    PixTexAssetManager* terrainTextures();
    bool started() const { return env_ != nullptr; }

private:
    PixEnvironment* env_ = nullptr;
    // Interface, content, terrain.
    PoxTexAssetManager* managers_[3] = {};
    PoxMaterialFactory* materials_ = nullptr;
    PixSomAssetManager* models_ = nullptr;
    PixRenderSystem* system_ = nullptr;
    ImpSkuteAggregateSkinFactory* skins_ = nullptr;
    PoxLightManager* lights_ = nullptr;
};

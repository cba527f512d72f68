/*
 * Builds, wires, runs and tears down the components of a conversation's local world, each picked
 * by a component id. A component goes through make(), configure() and setOperating(), and
 * release() undoes that; the kit's destructor releases whatever is left. Components find each
 * other in two ways: through pointers the kit passes between them in configure(), and through
 * services it publishes in the shared environment, which outlives them. What configure() passes on
 * is what exists at that moment, so suppliers have to be made before the components that use them.
 * Once running, the owner drives the kit through stepWorld(), step(), updatePendingMaterials() and
 * lateStep().
 */
#include "ImLocalWorld/ImLocalWorldKit.h"

#include "Acc/AccFilterOverProfanityFilter.h"
#include "Acc/AccChatBalloons1.h"
#include "Acc/AccManager.h"
#include "Camera/CameraUserAdvisableManager.h"
#include "Camera/PixCameraAdvisor.h"
#include "Dob/DobDupSinkNull.h"
#include "Emotion/EmotionEngine.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Filter/ProfanityFilter.h"
#include "Host/HostMan.h"
#include "LogApi/Log.h"
#include "Material/PixMaterialFactory.h"
#include "Morph/MorphAssetManager.h"
#include "PlaneTerrain/PlaneTerrain.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderSystem.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Som/SomAssetManager.h"
#include "Tex/TexAssetManager.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/UiDistributor.h"
#include "Viewer/Viewer1.h"
#include "Wob/WobInteractableManager.h"
#include "World/PixWorld.h"
#include "World/WorldHostFace.h"
#include "ZamtaCore/StringId.h"

namespace {

LogFacilityHandle sLog(u"ImLocalWorldKit");

// A null render system passes through as null, so configure() tests the result before it asks for
// a texture or vertex buffer factory.
PixRenderSystem* RenderSystemOf(const SimInABoxSetup& setup)
{
    return static_cast<PixRenderSystem*>(setup.renderSystem);
}

// Takes a component out of Operating before it is deleted. A null component, or one in another run
// mode, is left alone, so release() can call this on a component that was made but never set
// operating.
template <typename T>
void Freeze(T* component)
{
    if (component != nullptr && component->runMode() == RunModeOperating)
        component->setRunMode(RunModeFrozen);
}

// A component's pointer is null until make() or configure() fills it and becomes null again in
// release(), so the null tests below double as "is it made" tests. The environment, event queue,
// vertex buffer factory, locatar and camera advisor are borrowed and never deleted here.
class ImLocalWorldKit final : public PoImLocalWorldKit
{
public:
    // The order comes from SimInABoxReleaseOrder(), not from the order of the fields. Components
    // that were never made need no special care, since release() tests their pointers first. The
    // class is final, so the virtual call made here reaches this class's own release().
    ~ImLocalWorldKit()
    {
        for (SimComponent component : SimInABoxReleaseOrder())
            release(component);
    }

    void deleteMe() override { delete this; }
    HostMan* objectHost() override { return host_; }

    // The previous instance is handed to release() before the new one is made. A new component is
    // still unconnected: configure() gives it its environment and partners, and setOperating()
    // starts it.
    void make(SimComponent component) override
    {
        release(component);
        switch (component) {
        case SimComponentWorld:
            world_ = NewWorld();
            break;
        case SimComponentViewer:
            viewer_ = NewViewer1(nullptr);
            break;
        case SimComponentHost:
            host_ = NewHostMan();
            break;
        case SimComponentChat:
            // The chat system types into balloons over the avatars, as the client's does.
            SetAccChatBalloonsFactory(AccChatBalloonsFactory());
            chat_ = NewAccManager();
            break;
        case SimComponentInteractables:
            interactables_ = NewWobInteractableManager();
            break;
        case SimComponentTextures:
            textures_ = NewTexAssetManager();
            break;
        case SimComponentMaterials:
            materials_ = NewImpMaterialFactory1();
            break;
        case SimComponentEmotions:
            emotions_ = NewEmotionEngine();
            break;
        case SimComponentMorphs:
            morphs_ = NewMorphAssetManager();
            break;
        case SimComponentModels:
            models_ = NewSomAssetManager();
            break;
        case SimComponentTerrain:
            terrain_ = NewPlaneTerrain();
            break;
        case SimComponentHotSpots:
            hotSpots_ = NewTwoduiManager();
            break;
        case SimComponentLights:
            lights_ = NewLightManager1();
            break;
        case SimComponentUiDistributor:
            ui_ = NewUiDistributor();
            break;
        case SimComponentFilter:
            filter_ = NewProfanityFilter();
            break;
        case SimComponentSkinFactory:
            // Made when configured: the factory needs its file system and environment at once.
            skinFactoryWanted_ = true;
            break;
        case SimComponentTerrainView:
            // The terrain creates its own renderer, so the terrain has to be made first. Without
            // one the view stays null, and the viewer is later configured with a null terrain
            // renderer.
            if (terrain_ != nullptr)
                terrainView_ = terrain_->newRenderer();
            break;
        case SimComponentDupSink:
            dupSink_ = NewDobDupSinkNull();
            break;
        case SimComponentCount:
            break;
        }
    }

    // The component must have been made: most cases use its pointer without a test. Order matters
    // between components too: textures come before materials, materials before models, the filter
    // before the chat, and the world, terrain and duplicate sink before the host.
    void configure(SimComponent component, const SimInABoxSetup& setup) override
    {
        // Kept beyond this call because release() needs the environment to take published services
        // out again.
        env_ = setup.environment;
        queue_ = setup.eventQueue;
        PixRenderSystem* system = RenderSystemOf(setup);
        switch (component) {
        case SimComponentUiDistributor:
            break;
        case SimComponentTextures:
            textures_->setName(setup.textureName);
            textures_->setEnvironment(env_);
            textures_->setPlaceholderColor(setup.textureColour);
            textures_->setEventQueue(queue_);
            textures_->setPresetSize(setup.textureLimits[0]);
            textures_->setPlaceholderSize(setup.textureLimits[1]);
            // Without a render system the manager is configured with a null texture factory rather
            // than skipped.
            textures_->setTextureFactory(system != nullptr ? system->textureFactory() : nullptr);
            break;
        case SimComponentMaterials:
            // Materials load through the kit's own texture manager, which is why release() keeps
            // that manager alive for as long as the material factory exists.
            materials_->setTexAssetManager(textures_ != nullptr ? textures_->manager() : nullptr);
            materials_->setRenTextureFactory(system != nullptr ? system->textureFactory() : nullptr);
            materials_->setRootPath(setup.materialPathPrefix);
            materials_->setEnvironment(env_);
            materials_->setFileSystem(setup.resourcesFileSystem);
            materials_->setEventQueue(queue_);
            // Published so that others can look the factory up; release() withdraws it if it is
            // still the one registered.
            SetMaterialFactory(materials_, env_);
            break;
        case SimComponentModels:
            models_->setEnvironment(env_);
            models_->setMaterialFactory(materials_ != nullptr ? materials_->factory() : nullptr);
            models_->setRenderSystem(system);
            models_->setEventQueue(queue_);
            models_->setFileSystem(setup.resourcesFileSystem);
            models_->setVbufFactory(system != nullptr ? system->vbufFactory() : nullptr);
            // Graphics need both the flag and a render system: a modelFlag of 1 with a null render
            // system still gives false.
            models_->setGraphicsEnabled(setup.modelFlag != 0 && system != nullptr);
            break;
        case SimComponentSkinFactory:
            // make() only noted the wish; the factory is created here, where its file system and
            // environment are known. The vertex buffer factory below is remembered even when no
            // skin factory was wanted, because face() hands it out.
            if (skinFactoryWanted_)
                skins_ = NewImpSkuteAggregateSkinFactory(setup.resourcesFileSystem,
                                                         system != nullptr ? system->vbufFactory() : nullptr, env_);
            vbufFactory_ = system != nullptr ? system->vbufFactory() : nullptr;
            break;
        case SimComponentEmotions:
            emotions_->setEnvironment(env_);
            break;
        case SimComponentFilter:
            // The file systems, dictionary names and replacement character are set before start()
            // and reload(), so both run with the complete configuration. The filter has no case in
            // setOperating(): it is started here.
            filter_->setEnvironment(env_);
            filter_->setSystemFileSystem(setup.resourcesFileSystem);
            filter_->setUserDataFileSystem(setup.localFileSystem);
            filter_->setSystemDictionaryName(setup.systemDictionary);
            filter_->setUserDictionaryName(setup.userDictionary);
            filter_->setReplacementCharacter(setup.replacementCharacter);
            filter_->start();
            filter_->reload();
            break;
        case SimComponentWorld:
            world_->setEnvironment(env_);
            world_->setEventQueue(queue_);
            world_->setPilotDoid(setup.pilotDoid);
            // These five services belong to the world and are reached by others through the
            // environment. A service added here needs a matching withdrawal in release(), or the
            // environment would keep a pointer into a deleted world.
            SetWobStepService(env_, world_->wobStepService());
            SetWobClock(env_, world_->wobClock());
            SetWobPresenceDirectory(env_, world_->wobPresenceDirectory());
            SetWobLocatarDirectory(env_, world_->wobLocatarDirectory());
            SetClusterTimeClock(env_, world_->clusterTimeClock());
            break;
        case SimComponentInteractables:
            interactables_->setEnvironment(env_);
            interactables_->setOwnerValue(setup.interactionValues[0]);
            interactables_->setPilotDoid(setup.pilotDoid);
            break;
        case SimComponentTerrain:
            terrain_->setEnvironment(env_);
            break;
        case SimComponentViewer:
            viewer_->setEnvironment(env_);
            viewer_->setEventQueue(queue_);
            // The terrain renderer, distributor and hot spots are passed as they are now. One that
            // is made later does not reach the viewer until the viewer is configured again.
            viewer_->setTerrainRenderer(terrainView_);
            viewer_->setRenderSystem(system);
            viewer_->setPilotDoid(setup.pilotDoid);
            // The viewer's debugging keys go through the conversation's distributor; the hot spots
            // follow the view and travel in the render settings.
            viewer_->setUiDistributor(ui_);
            viewer_->setTwoduiManager(hotSpots_);
            // The hot spots have no case of their own in configure(), so their focus distributor
            // and window are set with the viewer. They must therefore be made before the viewer is
            // configured.
            if (hotSpots_ != nullptr) {
                hotSpots_->setUiFocusDistributor(setup.uiFocusDistributor);
                hotSpots_->setUiWindow(setup.uiWindow);
            }
            SetViewer(env_, viewer_->viewer());
            break;
        case SimComponentLights:
            // The lights reach others through two separate environment entries, and release()
            // checks and clears each one on its own.
            SetLightManager(env_, lights_->lightManager());
            SetLightRegistrar(env_, lights_->lightRegistrar());
            break;
        case SimComponentHost:
            // A default name; setHostName() replaces it, but a name given before this call is
            // overwritten here.
            host_->setName(u"SimInABox");
            host_->setEnvironment(env_);
            host_->setEventQueue(queue_);
            // The host does not take the world directly but through this adapter. The kit owns the
            // adapter and deletes it when the world is released, so the world must exist by now.
            worldFace_ = NewWorldHostFace(world_);
            host_->setWorld(worldFace_);
            host_->setDistributor(dupSink_);
            if (setup.dobCluster != nullptr)
                host_->setCluster(static_cast<PoxDobCluster*>(setup.dobCluster));
            env_->setVariable(StringId(DoidDiraMapEnvName), host_->doidDiraMap(), true);
            // The terrain joins the host's objects only if it is already made; release() removes
            // it again while the host still exists.
            if (terrain_ != nullptr)
                host_->addHostObject(terrain_->hostObject());
            // Host and world now refer to each other: the host holds the world's adapter and the
            // world holds the host as its clock. Whichever is released first cuts the link that
            // would otherwise point to it.
            world_->setRemoteClock(host_);
            break;
        case SimComponentMorphs:
            morphs_->setEnvironment(env_);
            morphs_->setMemoryBudget(static_cast<u32>(setup.morphBudget));
            break;
        case SimComponentChat:
            chat_->setEnvironment(env_);
            chat_->setFileSystem(setup.localFileSystem);
            env_->setVariable(StringId(AccManagerEnvName), chat_->accManager(), true);
            env_->setVariable(StringId(AccMessageSenderEnvName), chat_->accMessageSender(), true);
            // The chat gets the filter through an adapter around its interface. If the filter has
            // not been made by now, the chat runs without one, even if a filter is made later.
            if (filter_ != nullptr)
                chat_->setProfanityFilter(NewAccFilterOverProfanityFilter(filter_->filterInterface()));
            break;
        default:
            break;
        }
    }

    // Expects a made component, as configure() does. The filter, skin factory, terrain view and
    // duplicate sink fall to the default case and nothing happens for them.
    void setOperating(SimComponent component) override
    {
        switch (component) {
        case SimComponentLights:
            lights_->setRunMode(RunModeOperating);
            break;
        case SimComponentTerrain:
            terrain_->setRunMode(RunModeOperating);
            break;
        case SimComponentModels:
            models_->setRunMode(RunModeOperating);
            break;
        case SimComponentInteractables:
            interactables_->setRunMode(RunModeOperating);
            break;
        case SimComponentTextures:
            textures_->setRunMode(RunModeOperating);
            break;
        case SimComponentMaterials:
            // The material factory is started with start() instead of a run mode, so the kit keeps
            // its own flag. operating() and updatePendingMaterials() rely on it.
            materials_->start();
            materialsStarted_ = true;
            break;
        case SimComponentUiDistributor:
            ui_->setRunMode(RunModeOperating);
            break;
        case SimComponentHost:
            host_->setRunMode(RunModeOperating);
            break;
        case SimComponentViewer:
            viewer_->setRunMode(RunModeOperating);
            break;
        case SimComponentWorld:
            // The world has a run mode enumeration of its own, so the qualified name is needed
            // here and in operating().
            world_->setRunMode(PixWorld::RunModeOperating);
            break;
        case SimComponentMorphs:
            morphs_->setRunMode(RunModeOperating);
            break;
        case SimComponentEmotions:
            emotions_->setRunMode(RunModeOperating);
            break;
        case SimComponentChat:
            chat_->setRunMode(RunModeOperating);
            break;
        case SimComponentHotSpots:
            hotSpots_->setRunMode(RunModeOperating);
            break;
        default:
            break;
        }
    }

    // Answers for five components only; for any other the result is false even while it runs.
    // After setOperating(SimComponentLights), for example, operating(SimComponentLights) is still
    // false.
    bool operating(SimComponent component) override
    {
        switch (component) {
        case SimComponentChat:
            return chat_ != nullptr && chat_->runMode() == RunModeOperating;
        case SimComponentWorld:
            return world_ != nullptr && world_->runMode() == PixWorld::RunModeOperating;
        case SimComponentViewer:
            return viewer_ != nullptr && viewer_->runMode() == RunModeOperating;
        case SimComponentHost:
            return host_ != nullptr && host_->runMode() == RunModeOperating;
        case SimComponentMaterials:
            return materials_ != nullptr && materialsStarted_;
        default:
            return false;
        }
    }

    // The usual sequence is to detach the component from those that hold it, withdraw its
    // published services, freeze it, delete it and null the pointer. Nulling makes a second
    // release harmless. Withdrawal has to come before deletion, because the comparison asks the
    // living component for its pointers.
    void release(SimComponent component) override
    {
        switch (component) {
        case SimComponentChat:
            if (chat_ != nullptr) {
                withdraw(StringId(AccManagerEnvName), chat_->accManager());
                withdraw(StringId(AccMessageSenderEnvName), chat_->accMessageSender());
                Freeze(chat_);
                chat_->deleteMe();
                chat_ = nullptr;
            }
            break;
        case SimComponentTerrainView:
            if (terrainView_ != nullptr) {
                // The viewer has to let go of the renderer before the renderer is destroyed.
                if (viewer_ != nullptr)
                    viewer_->setTerrainRenderer(nullptr);
                terrainView_->stopOperating();  // destroys it
                terrainView_ = nullptr;
            }
            break;
        case SimComponentTerrain:
            if (terrain_ != nullptr) {
                // The host must drop the terrain's object while that object still exists. If the
                // host was released earlier there is nothing left to detach.
                if (host_ != nullptr)
                    host_->removeHostObject(terrain_->hostObject());
                terrain_->deleteMe();
                terrain_ = nullptr;
            }
            break;
        case SimComponentFilter:
            if (filter_ != nullptr) {
                filter_->deleteMe();
                filter_ = nullptr;
            }
            break;
        case SimComponentHotSpots:
            if (hotSpots_ != nullptr) {
                // The viewer is cleared only if it still uses these hot spots; a manager set by
                // someone else stays.
                if (viewer_ != nullptr && viewer_->twoduiManager() == hotSpots_)
                    viewer_->setTwoduiManager(nullptr);
                if (hotSpots_->runMode() == RunModeOperating)
                    hotSpots_->setRunMode(RunModeFrozen);
                hotSpots_->deleteMe();
                hotSpots_ = nullptr;
            }
            break;
        case SimComponentUiDistributor:
            if (ui_ != nullptr) {
                if (viewer_ != nullptr)
                    viewer_->setUiDistributor(nullptr);
                Freeze(ui_);
                ui_->deleteMe();
                ui_ = nullptr;
            }
            break;
        case SimComponentViewer:
            if (viewer_ != nullptr) {
                // Runs while the viewer still exists, so its camera manager loses the advisor too.
                // The stored advisor is cleared as well: a viewer made later needs
                // setCameraAdvisor() again.
                setCameraAdvisor(nullptr);
                if (env_ != nullptr && GetViewer(env_) == viewer_->viewer())
                    SetViewer(env_, nullptr);
                viewer_->setTerrainRenderer(nullptr);
                viewer_->setRenderSystem(nullptr);
                viewer_->deleteMe();
                viewer_ = nullptr;
            }
            break;
        case SimComponentWorld:
            if (world_ != nullptr) {
                // The chain is taken apart from its outer end: the host drops the adapter, the
                // adapter is deleted, and the world it wraps goes last.
                if (host_ != nullptr)
                    host_->setWorld(nullptr);
                if (worldFace_ != nullptr) {
                    DeleteWorldHostFace(worldFace_);
                    worldFace_ = nullptr;
                }
                world_->setRemoteClock(nullptr);
                // The environment outlives the world: a later world must not find its services.
                if (env_ != nullptr) {
                    // Each service is compared before it is cleared, so an entry that something
                    // else has replaced since stays in place.
                    if (GetWobStepService(env_) == world_->wobStepService())
                        SetWobStepService(env_, nullptr);
                    if (GetWobClock(env_) == world_->wobClock())
                        SetWobClock(env_, nullptr);
                    if (GetWobPresenceDirectory(env_) == world_->wobPresenceDirectory())
                        SetWobPresenceDirectory(env_, nullptr);
                    if (GetWobLocatarDirectory(env_) == world_->wobLocatarDirectory())
                        SetWobLocatarDirectory(env_, nullptr);
                    if (GetClusterTimeClock(env_) == world_->clusterTimeClock())
                        SetClusterTimeClock(env_, nullptr);
                }
                world_->deleteMe();
                world_ = nullptr;
            }
            break;
        case SimComponentMorphs:
            if (morphs_ != nullptr) {
                Freeze(morphs_);
                morphs_->deleteMe();
                morphs_ = nullptr;
            }
            break;
        case SimComponentSkinFactory:
            // Clearing the wish means that a later configure() creates no factory unless make()
            // asks for it again. The vertex buffer factory belongs to the render system and is
            // merely forgotten.
            skinFactoryWanted_ = false;
            vbufFactory_ = nullptr;
            if (skins_ != nullptr) {
                Freeze(skins_);
                skins_->deleteMe();
                skins_ = nullptr;
            }
            break;
        case SimComponentEmotions:
            if (emotions_ != nullptr) {
                Freeze(emotions_);
                emotions_->deleteMe();
                emotions_ = nullptr;
            }
            break;
        case SimComponentModels:
            if (models_ != nullptr) {
                Freeze(models_);
                models_->deleteMe();
                models_ = nullptr;
            }
            break;
        // With both made, releasing the textures only sets the flag and textures_ stays valid; the
        // later release of the materials destroys the factory and then the manager. With the
        // factory already gone, the manager is released at once.
        case SimComponentTextures:
            // The material factory's own textures live in this manager: while the factory is
            // made, the manager goes with it.
            if (materials_ != nullptr)
                texturesFollowMaterials_ = true;
            else
                releaseTextures();
            break;
        case SimComponentInteractables:
            if (interactables_ != nullptr) {
                Freeze(interactables_);
                interactables_->deleteMe();
                interactables_ = nullptr;
            }
            break;
        case SimComponentMaterials:
            if (materials_ != nullptr) {
                if (env_ != nullptr && GetMaterialFactory(env_) == materials_->factory())
                    SetMaterialFactory(nullptr, env_);
                // Cached assets are purged while the factory and the texture manager behind it
                // still exist. The factory is then destroyed through its factory interface, not
                // with deleteMe() like most other components.
                materials_->purgeCachedAssets();
                materials_->factory()->destroy();
                materials_ = nullptr;
                materialsStarted_ = false;
            }
            if (texturesFollowMaterials_)
                releaseTextures();
            break;
        case SimComponentHost:
            if (host_ != nullptr) {
                // The world may have been given another clock, so only a link to this host is cut.
                // The cast yields the host's clock base, the same type that the world returns.
                if (world_ != nullptr && world_->remoteClock() == static_cast<PixRemoteClock*>(host_))
                    world_->setRemoteClock(nullptr);
                // The environment outlives the host: a later world must not find its map.
                if (env_ != nullptr && env_->variable(StringId(DoidDiraMapEnvName)) == static_cast<void*>(host_->doidDiraMap()))
                    env_->setVariable(StringId(DoidDiraMapEnvName), nullptr, true);
                // The host is put into Reboot whatever its present mode, where other components go
                // through Freeze().
                host_->setRunMode(RunModeReboot);
                host_->deleteMe();
                host_ = nullptr;
            }
            break;
        case SimComponentDupSink:
            if (dupSink_ != nullptr) {
                dupSink_->deleteMe();
                dupSink_ = nullptr;
            }
            break;
        case SimComponentLights:
            if (lights_ != nullptr) {
                if (env_ != nullptr && GetLightManager(env_) == lights_->lightManager())
                    SetLightManager(env_, nullptr);
                if (env_ != nullptr && GetLightRegistrar(env_) == lights_->lightRegistrar())
                    SetLightRegistrar(env_, nullptr);
                Freeze(lights_);
                lights_->deleteMe();
                lights_ = nullptr;
            }
            break;
        case SimComponentCount:
            break;
        }
    }

    // The result is untyped, so the caller must cast it back to exactly the type returned for that
    // face. Null means that the component behind it is not made. The pointers become invalid when
    // that component is released and should be asked for again after a new make().
    void* face(SimFace face) override
    {
        switch (face) {
        case SimFaceContentTextures:
            return textures_ != nullptr ? textures_->manager() : nullptr;
        case SimFaceModels:
            return models_ != nullptr ? models_->somFactory() : nullptr;
        // Null until the skin factory has been configured, since that is where the vertex buffer
        // factory is stored.
        case SimFaceVbufFactory:
            return vbufFactory_;
        case SimFaceEmotionInstances:
            return emotions_ != nullptr ? emotions_->instanceFactory() : nullptr;
        case SimFaceWorld:
            return world_;
        case SimFaceDiraFactories:
            return world_ != nullptr ? world_->diraFactoryManager() : nullptr;
        case SimFaceLightSource:
            return world_ != nullptr ? world_->renLightSource() : nullptr;
        case SimFaceClusterTimeClock:
            return world_ != nullptr ? world_->clusterTimeClock() : nullptr;
        case SimFaceViewer:
            return viewer_ != nullptr ? viewer_->viewer() : nullptr;
        case SimFaceSceneRenderer:
            return viewer_ != nullptr ? viewer_->sceneRenderer() : nullptr;
        case SimFaceDiraMan:
            return host_ != nullptr ? host_->diraMan() : nullptr;
        case SimFaceDoidDiraMap:
            return host_ != nullptr ? host_->doidDiraMap() : nullptr;
        case SimFaceHost:
            // Converted to the interface before it becomes void*: a base class may lie at another
            // address than the object, and a cast back from void* cannot correct that.
            return host_ != nullptr ? static_cast<PixHostMan*>(host_) : nullptr;
        case SimFaceMorphs:
            return morphs_ != nullptr ? morphs_->morphAssetManager() : nullptr;
        case SimFaceChat:
            return chat_;
        case SimFaceUiEventSink:
            return ui_ != nullptr ? ui_->uiEventSink() : nullptr;
        case SimFaceCount:
            break;
        }
        return nullptr;
    }

    // An id for a component that is not made is dropped, not remembered. The world, viewer and
    // interactables also take the id from the setup in configure(); the host gets it only here.
    void setPilotDoid(SimComponent component, u64 doid) override
    {
        switch (component) {
        case SimComponentHost:
            if (host_ != nullptr)
                host_->setPilotDoid(doid);
            break;
        case SimComponentWorld:
            if (world_ != nullptr)
                world_->setPilotDoid(doid);
            break;
        case SimComponentViewer:
            if (viewer_ != nullptr)
                viewer_->setPilotDoid(doid);
            break;
        case SimComponentInteractables:
            if (interactables_ != nullptr)
                interactables_->setPilotDoid(doid);
            break;
        default:
            break;
        }
    }
    // Replaces the distributor that the hot spots were given when the viewer was configured.
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override
    {
        if (hotSpots_ != nullptr)
            hotSpots_->setUiFocusDistributor(distributor);
    }
    // The pointer must have been a PixAccMessageTransportConfiguration before it became void*.
    // Without a chat it is dropped, so the chat has to be made first.
    void setAccMessageTransport(void* transport) override
    {
        if (chat_ != nullptr)
            chat_->setMessageTransport(static_cast<PixAccMessageTransportConfiguration*>(transport));
    }
    // The argument is ignored and the stored locatar is used, so setLocatar() has to be called
    // before this. Changing the locatar later does not update the chat; this must be called again.
    void setChatSource(PiWobPresence*) override
    {
        // The chat system speaks for the pilot's avatar: the locatar, whether or not the avatar
        // has a main presence of its own (the world's avatars have none).
        if (chat_ != nullptr)
            chat_->setChatSource(locatar_);
    }
    void setLocatar(PiWobAvatar* avatar) override
    {
        // Remembered even without a world, because setChatSource() reads it. A world made
        // afterwards is not given it automatically.
        locatar_ = avatar;
        if (world_ != nullptr)
            world_->setLocatar(avatar);
    }
    void setHostName(const std::u16string& name) override
    {
        if (host_ != nullptr)
            host_->setName(name.c_str());
    }
    // The avatar's advisor steers the viewer's camera. It is the world's only advisor, so it is the
    // camera's default one: an advisor merely added would wait for another to give up control,
    // and the camera would stay where the viewer made it.
    void setCameraAdvisor(void* advisor) override
    {
        // Null is accepted and removes the default advisor, which is how release() uses it.
        // Without a viewer or camera manager the advisor is stored but not applied, so this must
        // be called once the viewer is there.
        cameraAdvisor_ = static_cast<PixCameraAdvisor*>(advisor);
        if (viewer_ != nullptr && viewer_->cameraManager() != nullptr)
            viewer_->cameraManager()->setDefaultCameraAdvisor(cameraAdvisor_);
    }
    // An address of 0 stands for no host.
    u64 hostAddress() override { return host_ != nullptr ? host_->ownHostAddress() : 0; }
    void* uiDistributor() override { return ui_; }

    s64 stepWorld() override
    {
        if (world_ == nullptr)
            return 0;
        // The number is advanced first, so the step runs under its new number. The goal offset is
        // read after the step and therefore reflects it; without a world the result is 0.
        world_->advanceStepNumber();
        world_->step();
        return world_->goalOffset();
    }
    // Covers the components that are stepped singly. The world goes through stepWorld() and the
    // materials through updatePendingMaterials(); other ids do nothing. For textures a step is
    // just a purge check.
    void step(SimComponent component) override
    {
        switch (component) {
        case SimComponentViewer:
            if (viewer_ != nullptr)
                viewer_->step();
            break;
        case SimComponentChat:
            if (chat_ != nullptr)
                chat_->step();
            break;
        case SimComponentTextures:
            if (textures_ != nullptr)
                textures_->checkPurge();
            break;
        case SimComponentModels:
            if (models_ != nullptr)
                models_->step();
            break;
        default:
            break;
        }
    }
    double worldStepPeriod() override
    {
        const double period = world_ != nullptr ? world_->stepPeriod() : 0.0;
        // The result is always above zero, so callers can divide by it or advance time with it. A
        // period of 0.05 is returned as it is, while 0, a negative period or a missing world gives
        // 1/30 of a second.
        return period > 0.0 ? period : 1.0 / 30.0;
    }
    void updatePendingMaterials() override
    {
        // Does nothing between make() and setOperating(), when the factory exists but has not been
        // started.
        if (materials_ != nullptr && materialsStarted_)
            materials_->step();
    }
    void lateStep() override
    {
        // The renderer is asked of the viewer on each call and not kept, so releasing the viewer
        // leaves no stale pointer here.
        if (viewer_ != nullptr)
            viewer_->sceneRenderer()->notifyShownViewables();
    }

private:
    // Clears an environment variable this kit published, unless something else replaced it since.
    void withdraw(StringId name, const void* value)
    {
        // A null value is refused, since it would match a variable that is not set. If the
        // variable now holds another pointer, it was replaced and stays.
        if (env_ != nullptr && value != nullptr && env_->variable(name) == value)
            env_->setVariable(name, nullptr, true);
    }

    // Reached directly from the texture release, or from the material release when that was put
    // off. The flag is cleared first so that the postponed release cannot run a second time.
    void releaseTextures()
    {
        texturesFollowMaterials_ = false;
        if (textures_ == nullptr)
            return;
        if (env_ != nullptr && env_->variable(GetStringId(TexAssetManagerEnvVariable)) == textures_->manager())
            env_->setVariable(GetStringId(TexAssetManagerEnvVariable), nullptr, true);
        // The purge comes before the texture factory is taken away, so textures are dropped while
        // the manager still has its factory.
        textures_->purgeAll();
        textures_->checkPurge();
        textures_->setTextureFactory(nullptr);
        Freeze(textures_);
        textures_->deleteMe();
        textures_ = nullptr;
    }

    // Set by each configure() call and null before the first. It has to outlive the components,
    // because release() still reads and changes it.
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixWorld* world_ = nullptr;
    // Owned by the kit: made when the host is configured, deleted when the world is released.
    PixHostWorld* worldFace_ = nullptr;
    PixViewerSetup* viewer_ = nullptr;
    HostMan* host_ = nullptr;
    PoxAccManager* chat_ = nullptr;
    WobInteractableManager* interactables_ = nullptr;
    PoxTexAssetManager* textures_ = nullptr;
    // True while the texture manager waits for the material factory to be released before it.
    bool texturesFollowMaterials_ = false;
    PoxMaterialFactory* materials_ = nullptr;
    bool materialsStarted_ = false;
    EmotionEngine* emotions_ = nullptr;
    MorphAssetManager* morphs_ = nullptr;
    PixSomAssetManager* models_ = nullptr;
    PoxPlaneTerrain* terrain_ = nullptr;
    // Created by the terrain but destroyed by its own stopOperating(), so it is never passed to
    // deleteMe().
    PixTerrainRenderer* terrainView_ = nullptr;
    PixTwoduiManager* hotSpots_ = nullptr;
    PoxLightManager* lights_ = nullptr;
    PoUiDistributor* ui_ = nullptr;
    PoxProfanityFilter* filter_ = nullptr;
    bool skinFactoryWanted_ = false;
    ImpSkuteAggregateSkinFactory* skins_ = nullptr;
    PixRenVbufFactory* vbufFactory_ = nullptr;
    DobDupSinkNull* dupSink_ = nullptr;
    PiWobAvatar* locatar_ = nullptr;
    PixCameraAdvisor* cameraAdvisor_ = nullptr;
};

}  // namespace

// The kit starts empty and belongs to the caller, who ends it with deleteMe(); that also releases
// the components still made.
PoImLocalWorldKit* NewImLocalWorldKit()
{
    return new ImLocalWorldKit();
}

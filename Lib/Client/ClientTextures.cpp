/*
 * Builds three texture asset managers, a material factory over the second of them and a model
 * asset manager over that factory, and ties them all to a render system that comes and goes.
 * start() and stop() bracket the managers' lifetime; renderSystemStarted() and
 * renderSystemStopping() bracket the shorter span in which they hold its texture and vertex buffer
 * factories. A non-null env_ means that the managers exist, and system_ is set only while env_ is,
 * so teardown uses them without further null checks. Teardown frees users before what they use:
 * models, then materials, then textures.
 */
#include "Client/ClientTextures.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderSystem.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Som/SomAssetManager.h"
#include "Tex/TexAssetManager.h"
#include "TerrainRen/TerrainRenderer2.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Strings.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct ManagerNames
{
    const char16_t* name;
    const char16_t* variable;
};
// The order matters: start() gives entry 1 to the material factory, and the three accessors at the
// end return entries 0, 1 and 2 of managers_, which has the same indices.
constexpr ManagerNames Managers[3] = {{u"TAI", u"interfaceTexAssetManager"},
                                      {u"TAC", u"contentTexAssetManager"},
                                      {u"TAT", TerrainTexAssetManagerEnvName}};
constexpr int PresetSize = 1024;
constexpr int PlaceholderSize = 64;
constexpr const char16_t* TexturePattern = u"*.jpg;*.jpeg;*.png;*.dds;*.tga";

const StringId& RenderSystemName()
{
    // Made on the first call and never deleted here, so the reference stays valid even during
    // static destruction.
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"renderSystem");
    return *name;
}
const StringId& VbufFactoryName()
{
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"renVbufFactory");
    return *name;
}

}  // namespace

void ClientTextures::start(PixEnvironment* env, PiEventQueue* queue, PiTfsFileSystem* resources,
                           const char16_t* resourceRoot)
{
    // A repeated start() tears the earlier managers down first, so a null env leaves the object
    // stopped. skins_ and lights_ survive this, as neither start() nor stop() clears them.
    stop();
    if (env == nullptr)
        return;
    env_ = env;
    std::error_code error;
    const std::filesystem::path root(U16ToUtf8String(resourceRoot != nullptr ? resourceRoot : u"."));
    // The error_code overload does not throw; on failure it yields an empty path. With a null
    // resourceRoot and the working directory /game, "./Resources" becomes /game/Resources, the dot
    // being dropped without a look at the disk.
    const std::filesystem::path full = std::filesystem::absolute(root / "Resources", error).lexically_normal();
    env_->setStringVariable(TexAssetDirectoryEnvName, StringId(Utf8ToU16String(full.string().c_str()).c_str()), true);
    env_->setStringVariable(TexAssetExpectedFilePatternEnvName, StringId(TexturePattern), true);
    for (int i = 0; i < 3; ++i) {
        PoxTexAssetManager* manager = NewTexAssetManager();
        manager->setName(Managers[i].name);
        manager->setEnvironment(env_);
        manager->setEventQueue(queue);
        manager->setPresetSize(PresetSize);
        manager->setPlaceholderSize(PlaceholderSize);
        manager->setRunMode(RunModeOperating);
        // Published only after it is set up, so whoever finds it through the environment gets an
        // operating manager.
        env_->setVariable(GetStringId(Managers[i].variable), manager->manager(), true);
        managers_[i] = manager;
    }
    materials_ = NewImpMaterialFactory1();
    materials_->setRootPath(u"Resources/");
    materials_->setEnvironment(env_);
    materials_->setEventQueue(queue);
    materials_->setTexAssetManager(managers_[1]->manager());
    materials_->setFileSystem(resources);
    materials_->start();
    SetMaterialFactory(materials_, env_);
    // Models load their skeletons without a render system, their drawables once it is up.
    models_ = NewSomAssetManager();
    models_->setEnvironment(env_);
    models_->setEventQueue(queue);
    models_->setFileSystem(resources);
    models_->setMaterialFactory(materials_->factory());
    models_->setGraphicsEnabled(false);
    models_->setRunMode(RunModeOperating);
    SetSomAssetManager(models_->somFactory(), env_);
}

void ClientTextures::stop()
{
    if (env_ == nullptr)
        return;
    // Has to come first, because it still works on the models, materials and managers freed below.
    renderSystemStopping();
    // Withdrawn only if the published manager is still this one; a different one set in the
    // meantime stays.
    if (GetSomAssetManager(env_) == models_->somFactory())
        SetSomAssetManager(nullptr, env_);
    models_->setRunMode(RunModeFrozen);
    models_->deleteMe();
    models_ = nullptr;
    if (GetMaterialFactory(env_) == materials_->factory())
        SetMaterialFactory(nullptr, env_);
    materials_->factory()->destroy();
    materials_ = nullptr;
    // The managers go last, since the material factory destroyed above was using managers_[1].
    for (int i = 2; i >= 0; --i) {
        PoxTexAssetManager*& manager = managers_[i];
        const StringId name = GetStringId(Managers[i].variable);
        if (env_->variable(name) == manager->manager())
            env_->setVariable(name, nullptr, true);
        // start() does not set this variable, but it may point at one of these managers and must
        // not outlive it.
        if (env_->variable(GetStringId(TexAssetManagerEnvVariable)) == manager->manager())
            env_->setVariable(GetStringId(TexAssetManagerEnvVariable), nullptr, true);
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        manager = nullptr;
    }
    env_ = nullptr;
}

void ClientTextures::setSkinFactory(ImpSkuteAggregateSkinFactory* skins)
{
    // The previous factory loses the vertex buffers before the new one is stored. Setting the same
    // factory again clears and then restores them.
    if (skins_ != nullptr)
        skins_->setRenVbufFactory(nullptr);
    skins_ = skins;
    if (skins_ != nullptr && system_ != nullptr)
        skins_->setRenVbufFactory(system_->vbufFactory());
}

void ClientTextures::setLightManager(PoxLightManager* lights)
{
    if (lights_ != nullptr)
        lights_->setLightSink(nullptr);
    lights_ = lights;
    if (lights_ != nullptr && system_ != nullptr)
        lights_->setLightSink(system_->view());
}

void ClientTextures::renderSystemStarted(PixRenderSystem* system)
{
    // Lets go of an earlier system first, so a switch needs no separate stop, and a null system
    // just detaches the current one.
    renderSystemStopping();
    if (env_ == nullptr || system == nullptr)
        return;
    system_ = system;
    for (PoxTexAssetManager* manager : managers_)
        manager->setTextureFactory(system->textureFactory());
    materials_->setRenTextureFactory(system->textureFactory());
    env_->setVariable(RenderSystemName(), system, true);
    env_->setVariable(VbufFactoryName(), system->vbufFactory(), true);
    models_->setRenderSystem(system);
    models_->setVbufFactory(system->vbufFactory());
    // Enabled last, once the models have the render system, the vertex buffers and a material
    // factory that can make textures.
    models_->setGraphicsEnabled(true);
    if (skins_ != nullptr)
        skins_->setRenVbufFactory(system->vbufFactory());
    if (lights_ != nullptr)
        lights_->setLightSink(system->view());
}

void ClientTextures::renderSystemStopping()
{
    if (system_ == nullptr)
        return;
    // Both comparisons need system_, so the variables are withdrawn before it is cleared.
    if (env_->variable(VbufFactoryName()) == system_->vbufFactory())
        env_->setVariable(VbufFactoryName(), nullptr, true);
    if (env_->variable(RenderSystemName()) == system_)
        env_->setVariable(RenderSystemName(), nullptr, true);
    system_ = nullptr;
    if (skins_ != nullptr)
        skins_->setRenVbufFactory(nullptr);
    if (lights_ != nullptr)
        lights_->setLightSink(nullptr);
    // Reverses renderSystemStarted(): graphics go off while the models still have their render
    // system and vertex buffers.
    models_->setGraphicsEnabled(false);
    models_->setVbufFactory(nullptr);
    models_->setRenderSystem(nullptr);
    // The idle textures go with the render system that made them.
    materials_->purgeCachedAssets();
    materials_->setRenTextureFactory(nullptr);
    for (PoxTexAssetManager* manager : managers_) {
        // The materials were purged above, before the managers whose textures they use. The
        // texture factory is taken away only after the purge.
        manager->purgeAll();
        manager->checkPurge();
        manager->setTextureFactory(nullptr);
    }
}

void ClientTextures::frame()
{
    // Materials advance only while a render system is up; the call does nothing before that or
    // after stop().
    if (materials_ != nullptr && system_ != nullptr)
        materials_->step();
}

void ClientTextures::step()
{
    // Needs no render system, so model loads go on without one; the null checks allow calls before
    // start() and after stop().
    if (models_ != nullptr)
        models_->step();
    for (PoxTexAssetManager* manager : managers_)
        if (manager != nullptr)
            manager->checkPurge();
}

PixTexAssetManager* ClientTextures::interfaceTextures()
{
    return managers_[0] != nullptr ? managers_[0]->manager() : nullptr;
}
PixTexAssetManager* ClientTextures::contentTextures()
{
    return managers_[1] != nullptr ? managers_[1]->manager() : nullptr;
}
PixTexAssetManager* ClientTextures::terrainTextures()
{
    return managers_[2] != nullptr ? managers_[2]->manager() : nullptr;
}

// A lit GL scene on Mesa's llvmpipe for the test figure: the sun, the texture and material services
// a feature-coloured skin needs (files from `fs`, also the environment's local file system), the
// environment holding them, and the figure's skeleton and skin, made but not yet configured.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/RenVbuf.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Tex/TexAssetManager.h"

#include "MemFileSystem.h"
#include "RenReferenceRig.h"
#include "SkuteTestFigure.h"
#include "VirtualQueue.h"

#include <string>

// The figure's sun as light 0: ambient 0x40, diffuse 0xC0, from (-0.5, -0.3, -1).
inline void SkuteTestFigureSun(RenderSystem* system)
{
    LightDesc sun;
    sun.enabled = true;
    sun.ambient = RenRefLightColor(0x40, 0x40, 0x40);
    sun.diffuse = RenRefLightColor(0xC0, 0xC0, 0xC0);
    sun.direction = Triple(-0.5, -0.3, -1.0);
    system->view()->setLight(0, &sun);
}

struct SkuteTestFigureScene
{
    SkuteTestFigureScene() = default;
    SkuteTestFigureScene(const SkuteTestFigureScene&) = delete;
    SkuteTestFigureScene& operator=(const SkuteTestFigureScene&) = delete;

    // Empty when the scene is open, else why the GL peer is missing. The skeleton's head joint is
    // at `head` from its root.
    std::string open(int width, int height, const Triple& head)
    {
        const std::string why = gl.open(width, height);
        if (!why.empty())
            return why;
        system = gl.system();
        scene = system->newImmediateRenderer();
        SkuteTestFigureSun(system);

        henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        SetLocalFileSystem(env, &fs);
        PixRenTextureFactory* textures = system->renderCore()->textureFactory();
        tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(textures);
        tex->setEnvironment(env);
        tex->setRunMode(RunModeOperating);
        materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(tex->manager());
        materials->setRenTextureFactory(textures);
        materials->setFileSystem(&fs);
        materials->start();
        env->setVariable(MaterialFactoryEnvName, materials->factory());

        skeleton = NewSkuteTestFigureSkeleton(head);
        skin = NewImpSkuteAggregateSkin();
        skin->setEnvironment(env);
        skin->setVbufFactory(system->vbufFactory());
        return {};
    }

    ~SkuteTestFigureScene()
    {
        if (skin) {
            skin->setRunMode(RunModeFrozen);
            skin->setRunMode(RunModeReboot);
            skin->deleteMe();
        }
        if (skeleton)
            skeleton->release();
        if (materials)
            materials->factory()->destroy();
        if (tex)
            tex->deleteMe();
        if (henv)
            henv->deleteMe();
        if (scene)
            scene->deleteMe();
        RenFlushReleasedBuffers();
    }

    PixEnvironment* environment() { return henv->environment(); }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv = nullptr;
    PoxTexAssetManager* tex = nullptr;
    PoxMaterialFactory* materials = nullptr;
    PixSkeleton* skeleton = nullptr;
    ImpSkuteAggregateSkin* skin = nullptr;
    SkuteTestFigureConfig figure;
};

// A glob drawn through an immediate renderer of a render system, and one frame of it: the camera
// at the origin looking down -z with a 60-degree field of view, near 0.5 and far 200, the given
// clear colour, unlit and untinted.
#pragma once

#include "Glob/Glob.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"
#include "RenReferenceScene.h"
#include "Som/SomViewable.h"

// A new glob of the user in the environment (its models and materials there), drawn by the
// scene's renderer as the viewer's description asks.
inline Glob* NewDrawnGlob(PixGlobUser* user, PixEnvironment* env, PixMaterialFactory* materials,
                          ViewerSubviewableDesc* desc, PixRenSceneContext* scene)
{
    Glob* glob = NewGlob();
    glob->setUser(user);
    glob->setEnvironment(env);
    glob->setMaterialFactory(materials);
    glob->setSubviewableDesc(desc);
    glob->setRenderer(scene->renderer());
    glob->setRendererHolder(scene);
    return glob;
}

inline bool DrawGlobFrame(RenderSystem* system, PixRenSceneContext* scene, Glob* glob, u32 clearRgb)
{
    PixRenderer* renderer = BeginRenReferenceFrame(system, scene, clearRgb);
    if (!renderer)
        return false;
    renderer->setLightingMode(0);
    glob->draw();
    scene->endScene();
    system->endFrame();
    return true;
}

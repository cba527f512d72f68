// The texture asset manager and the material factory over a recording texture factory and an
// in-memory file system, started, with "Resources/" as the root of map files.
#pragma once

#include "Env/PixEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Tex/TexAssetManager.h"

#include "MemFileSystem.h"
#include "RecordingTextureFactory.h"

// Makes *tex and returns the started factory; the caller deletes both.
inline PoxMaterialFactory* StartMaterialFactory(PixEnvironment* env, PiEventQueue* queue, RecordingTextureFactory* textures,
                                                MemFileSystem* fs, PoxTexAssetManager** tex)
{
    *tex = NewTexAssetManager();
    (*tex)->setEventQueue(queue);
    (*tex)->setTextureFactory(textures);
    (*tex)->setEnvironment(env);
    (*tex)->setRunMode(RunModeOperating);
    PoxMaterialFactory* pox = NewImpMaterialFactory1();
    pox->setRootPath(u"Resources/");
    pox->setEnvironment(env);
    pox->setEventQueue(queue);
    pox->setTexAssetManager((*tex)->manager());
    pox->setRenTextureFactory(textures);
    pox->setFileSystem(fs);
    pox->start();
    return pox;
}

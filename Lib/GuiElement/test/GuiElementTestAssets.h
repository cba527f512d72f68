// A graphic asset manager for the element tests: operating, over an in-memory file system and a
// virtual event queue.
#pragma once

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/SolidPng.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

struct GuiElementTestAssets
{
    GuiElementTestAssets()
    {
        FidEnableFidsInThread();
        manager = NewGraAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setName(u"GuiTest");
        manager->setRunMode(RunModeOperating);
    }
    ~GuiElementTestAssets() { manager->deleteMe(); }
    GuiElementTestAssets(const GuiElementTestAssets&) = delete;
    GuiElementTestAssets& operator=(const GuiElementTestAssets&) = delete;
    PiGraAssetManager* assets() { return manager->manager(); }

    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* manager = nullptr;
};

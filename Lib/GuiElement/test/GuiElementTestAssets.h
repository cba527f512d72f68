// A graphic asset manager for the element tests: operating, over an in-memory file system and a
// virtual event queue.
#pragma once

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include <png.h>

#include <string>
#include <vector>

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

// An RGB PNG of one colour.
inline std::string SolidPng(int width, int height, u8 r, u8 g, u8 b)
{
    std::vector<u8> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

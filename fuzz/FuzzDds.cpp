// DDS images: the level walk and the raster decoder never read past the data they are given.
#include "Gra/GraDds.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    const std::vector<u8> image(data, data + size);
    const u8* p = image.data();
    for (int level = 0; level < 16; ++level) {
        const u8* levelData = nullptr;
        unsigned levelSize = 0;
        if (DdsMipLevelData(p, image.size(), level, &levelData, &levelSize) &&
            (levelData < p || levelData + levelSize > p + image.size()))
            std::abort();
    }
    if (PoGraster* g = GraDecodeDds(p, image.size())) {
        if (g->desc().width != DdsWidth(p) || g->desc().height != DdsHeight(p) || g->desc().format != 5)
            std::abort();
        g->deleteMe();
    }
    return 0;
}

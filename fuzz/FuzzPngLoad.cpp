// LoadGraster on PNG data: any input gives a raster or null, and a raster converts to format 8.
#include "Gra/GraImageFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    const std::vector<u8> file(data, data + size);
    GraLoadRequest request;
    request.fileName = u"fuzz.png";
    request.data = file.data();
    request.dataSize = file.size();
    request.targetFormat = 8;
    if (PoGraster* g = LoadGraster(request)) {
        if (g->desc().format != 8)
            std::abort();
        g->deleteMe();
    }
    return 0;
}

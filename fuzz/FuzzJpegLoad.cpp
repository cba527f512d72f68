// LoadGraster on JPEG data: corrupt data gives null without ending the process.
#include "Gra/GraImageFile.h"

#include <cstdlib>
#include <vector>

namespace {

// The declared size of the first frame header, or 0.
size_t DeclaredPixels(const u8* data, size_t size)
{
    for (size_t i = 0; i + 8 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
            data[i + 1] != 0xC8 && data[i + 1] != 0xCC)
            return static_cast<size_t>((data[i + 5] << 8) | data[i + 6]) * ((data[i + 7] << 8) | data[i + 8]);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Huge declared images decode to the end at full size; keep each run short.
    if (DeclaredPixels(data, size) > 1 << 20)
        return 0;
    const std::vector<u8> file(data, data + size);
    GraLoadRequest request;
    request.fileName = u"fuzz.jpg";
    request.data = file.data();
    request.dataSize = file.size();
    if (PoGraster* g = LoadGraster(request)) {
        if (g->desc().format != 5)
            std::abort();
        g->deleteMe();
    }
    return 0;
}

// The TGA reader: packets cut off by the end of the data and any header.
#include "Gra/GraImageFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Keep the declared size small enough for many runs a second.
    if (size >= 16 && static_cast<size_t>(data[12] | (data[13] << 8)) * (data[14] | (data[15] << 8)) > 1 << 20)
        return 0;
    const std::vector<u8> file(data, data + size);
    if (PoGraster* g = GraDecodeTga(file.data(), file.size(), StringIdNull)) {
        if (g->desc().format != 5)
            std::abort();
        g->deleteMe();
    }
    return 0;
}

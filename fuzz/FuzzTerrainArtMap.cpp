// Art maps and colour ramps from arbitrary decoded rasters: the art map keeps at most eight
// halving mips of palette indexes inside its palette of at most 256 colours, and the ramps keep
// at most 128 rows of colours.
#include "TerrainDb/TerrainArtMap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int width = 1 + data[0] % 200, height = 1 + data[1] % 160;
    const int declared = 16 << (data[2] & 3);
    data += 3;
    size -= 3;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0x00FFFFFF);
    if (size > 0)
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint32_t p = 0;
            for (int b = 0; b < 3; ++b)
                p = p << 8 | data[(i * 3 + size_t(b)) % size];
            pixels[i] = p;
        }
    GrasterDesc image;
    image.width = width;
    image.height = height;
    image.setFormat(6);
    image.stride = width * 4;
    image.data = reinterpret_cast<u8*>(pixels.data());

    TerrainArtMapRecord record;
    TerrainBuildArtMap(image, declared, &record);
    Check(record.paletteCount >= 1 && record.paletteCount <= 256);
    Check(record.mipCount >= 1 && record.mipCount <= 8);
    Check(record.width >= 1 && record.width <= 128 && record.width <= declared);
    for (int m = 0; m < record.mipCount; ++m) {
        const int w = record.width >> m;
        Check(record.mips[m].size() == size_t(w) * size_t(w));
        for (uint8_t index : record.mips[m])
            Check(index < record.paletteCount);
    }
    Check(record.average <= 0xFFFFFF);

    PoxTerrainCmap ramps;
    ramps.buildRamps(image);
    Check(ramps.rampCount() >= 0 && ramps.rampCount() <= 128);
    for (int r = 0; r <= ramps.rampCount(); ++r)
        for (int v = 0; v < 128; v += 7)
            Check(ramps.entry(r, v) <= 0xFFFFFF);
    return 0;
}

// Image import over arbitrary decoded images and areas: the import stays inside the image and its
// work rasters, and either refuses or leaves the tree consistent.
#include "TerrainEditor/TerrainImport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Stands in for the existing terrain: every sample gets one height and one attribute, both derived
// from the seed.
class Source final : public PixTerrainSampleSource
{
public:
    explicit Source(u8 seed) : seed_(seed) {}
    void copyTerrainSamples(const TerrainBlockAddr&, int columns, int rows, GrasterDesc* heights,
                            GrasterDesc* attributes) override
    {
        // A block is 16 samples on a side, so 2 columns by 3 rows fill 32 by 48 samples, and both
        // rasters must hold that many.
        for (int y = 0; y < rows * 16; ++y)
            for (int x = 0; x < columns * 16; ++x) {
                *reinterpret_cast<TerrainHeight*>(heights->pixel(x, y)) = TerrainHeight(seed_) * 0x01010101u;
                *reinterpret_cast<TerrainAttrId*>(attributes->pixel(x, y)) = TerrainAttrId(seed_ * 7);
            }
    }
    int floraCount() override { return 4; }
    // The four indexes give evenly spaced greys: 0, 0x404040, 0x808080 and 0xC0C0C0.
    uint32_t floraNominalColor(int index) override { return uint32_t(index) * 0x404040u; }

private:
    u8 seed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 16)
        return 0;
    // Header: image width and height (1 to 64), level, columns, rows, x, y, mode, low and high.
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const u16 level = u16(data[2] % 20);
    // Each count runs from 0 to 8, so areas with no blocks are tried too.
    const int columns = data[3] % 9, rows = data[4] % 9;
    const int32_t x = data[5] % 4, y = data[6] % 4;
    // Bit 0 of this byte picks the mode while the whole byte seeds the source below, so flora map
    // runs always have an odd seed.
    const TerrainImportMode mode = data[7] & 1 ? TerrainImportMode::FloraMap : TerrainImportMode::Heightmap;
    int32_t low, high;
    // The limits are copied raw, so they may be negative or in reverse order; memcpy avoids an
    // unaligned read.
    std::memcpy(&low, data + 8, 4);
    std::memcpy(&high, data + 12, 4);
    std::vector<u8> pixels(size_t(width) * size_t(height) * 4, 0);
    // Input shorter than the image leaves the remaining pixels zero, and bytes beyond the image
    // are ignored.
    for (size_t i = 16; i < size && i - 16 < pixels.size(); ++i)
        pixels[i - 16] = data[i];
    GrasterDesc image;
    image.width = width;
    image.height = height;
    image.format = 5;
    image.bytesPerPixel = 4;
    image.stride = width * 4;
    image.data = pixels.data();
    image.dataSize = int(pixels.size());
    Source source(data[7]);
    TerrainEditTree tree(nullptr, TerrainBlockAddr{0, 0, 0, 1}, 1);
    // The outcome is not examined, because the tree must be consistent after a refusal as well.
    TerrainImportImage(&tree, &source, image, mode, low, high, TerrainBlockAddr{x, y, level, 1}, columns, rows);
    uint32_t blocks = 0;
    tree.walk([&](TerrainEditBlock* b) {
        ++blocks;
        // A block without data must count no edits.
        if (b->editedCount != (b->data ? uint32_t(b->data->editedCount()) : 0u))
            std::abort();
    });
    if (blocks != tree.blockCount())
        std::abort();
    return 0;
}

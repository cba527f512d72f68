// Fetched large record files of a vector terrain modification: the digest check over arbitrary
// bytes, then the samples decoded from what follows the header into a one-block modification whose
// height coverage must match exactly the grid samples its heights are laid on.
#include "Swob/SwobLargeDaspFile.h"
#include "TerrainModifications/VtmTerrainSamples.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> file(data, data + size);
    u64 time = 0;
    const bool verified = SwobLargeDaspFileVerifies(file.data(), file.size(), &time);
    if (verified && file.size() < SwobLargeDaspHeaderSize)
        std::abort();
    if (file.size() < SwobLargeDaspHeaderSize)
        return 0;
    const TerrainBlockAddr block{5, 9, 12, 3};
    VtmTerrainSamples samples(1);
    if (!samples.setHeader(VtmHeader{block.face, block.level, u64(block.x), u64(block.y), 0, 0, time}))
        std::abort();
    samples.setSamples(file.data() + SwobLargeDaspHeaderSize, u32(file.size() - SwobLargeDaspHeaderSize));
    for (const TerrainBlockAddr& b : {block, TerrainBlockAddr{10, 18, 13, 3}, TerrainBlockAddr{2, 4, 11, 3}}) {
        TerrainCoverage cover;
        samples.coverage(b, &cover);
        std::vector<TerrainHeight> heights(361, 0x12345678u);
        std::vector<int32_t> cx(361, 1), cy(361, 1);
        samples.applyHeights(b, heights.data(), cx.data(), cy.data());
        for (int k = 0; k < 361; ++k) {
            const bool laid = cx[size_t(k)] == 0;
            if (laid != cover.test(k) || (laid && heights[size_t(k)] == VtmTerrainSamples::UndefinedHeight))
                std::abort();
        }
    }
    return 0;
}

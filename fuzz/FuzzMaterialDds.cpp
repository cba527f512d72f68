// DDS facts and the combination of colour and alpha images of materials: the input is split into
// up to three images; a combined image's header always describes levels its blocks hold.
#include "Gra/GraDds.h"
#include "Material/MaterialDds.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 4)
        return 0;
    // Two split points, then the images: colour, opacity (or cut-out when bit 0 of the first byte).
    const size_t rest = size - 4;
    const size_t a = rest == 0 ? 0 : (size_t(data[0]) << 8 | data[1]) % (rest + 1);
    const size_t b = rest == 0 ? 0 : (size_t(data[2]) << 8 | data[3]) % (rest + 1);
    const size_t first = a < b ? a : b, second = a < b ? b : a;
    const std::vector<u8> color(data + 4, data + 4 + first);
    const std::vector<u8> alpha(data + 4 + first, data + 4 + second);
    const u8* header = nullptr;
    const u8* block = nullptr;
    u32 count = 0, blockBytes = 0;
    int format = 0, mips = 0;
    if (InfoFromDdsData(color.data(), color.size(), &header, &block, &count, &blockBytes, &format, &mips) &&
        block + static_cast<size_t>(count) * blockBytes > color.data() + color.size())
        std::abort();
    MaterialDdsInput c, o, x;
    if (!color.empty())
        c = {color.data(), color.size(), u"c"};
    if (!alpha.empty()) {
        MaterialDdsInput in{alpha.data(), alpha.size(), u"a"};
        (data[0] & 1 ? x : o) = in;
    }
    const u8* out = nullptr;
    u32 outSize = 0;
    bool hasAlpha = false;
    if (CombineDiffuseAlphaDds(c, o, x, &out, &outSize, &hasAlpha)) {
        if (outSize > MaterialCombineBufferBytes || !DdsHeaderValid(out, outSize))
            std::abort();
        for (int level = 0; level < DdsMipLevelCount(out); ++level) {
            const u8* levelData = nullptr;
            unsigned levelSize = 0;
            if (!DdsMipLevelData(out, outSize, level, &levelData, &levelSize))
                std::abort();
        }
    }
    return 0;
}

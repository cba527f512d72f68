// The render cores' DXT decoder through its size-checked entry: the first bytes choose the kind,
// the sides and the row length; the rest are the blocks.
#include "Gra/RenDecompressDxt.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 5)
        return 0;
    const int kind = 1 + data[0] % 3;
    const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    const int rowLength = data[3] % 80;
    const bool skip = (data[4] & 1) != 0;
    const std::vector<u8> blocks(data + 5, data + size);
    std::vector<u32> out(static_cast<size_t>(data[4] >> 1) * 40);
    RenDecompressDxtChecked(blocks.data(), blocks.size(), width, height, kind, out.data(), out.size(), rowLength,
                            skip);
    return 0;
}

// Average-colour files over arbitrary bytes: the colour reader stays inside the data, and what it
// reads is one RGB colour.
#include "DummyDira/AveAssetManager.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy without a terminator, so that the sanitizer sees any read past the input.
    const std::vector<char> text(data, data + size);
    u32 color = 0xDEADBEEF;
    if (AveParseColor(text.data(), text.size(), &color) && color > 0xFFFFFF)
        std::abort();
    return 0;
}

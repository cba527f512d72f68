// Material-override buffers of a glob from arbitrary bytes: the check reads only within the
// buffer, and every entry of a buffer it accepts lies within it, back to back to the counted end.
#include "Glob/GlobOverrideBuffer.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 70000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    const u32 length = u32(bytes.size());
    if (!GlobOverrideBufferWellFormed(bytes.data(), length) || length < 2)
        return 0;
    u32 at = 2;
    for (u32 i = 0; i < bytes[1]; ++i) {
        const u8* entry = nullptr;
        u32 l = 0;
        if (!GlobNextOverrideEntry(bytes.data(), length, &at, &entry, &l))
            std::abort();
        if (entry < bytes.data() || entry + l > bytes.data() + length || at > length)
            std::abort();
    }
    return 0;
}

// Expression files from arbitrary bytes: the reader reads only within the data and every channel
// of an accepted file holds the weights it announces, each between 0 and 1.
#include "Expression/ExpressionFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 100000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    u32 loaded = 0;
    ExpressionData* e = ExpressionFileRead(bytes.data(), static_cast<u32>(bytes.size()), &loaded);
    if (!e)
        return 0;
    for (u32 c = 0; c < e->numChannels; ++c) {
        const ExpressionChannelData& channel = e->channels[c];
        if (channel.name[ExpressionChannelNameUnits - 1] != 0)
            std::abort();
        for (u32 i = 0; i < channel.numEntries; ++i)
            if (!(channel.weights[i] >= 0.0f && channel.weights[i] <= 1.0f))
                std::abort();
    }
    delete e;
    return 0;
}

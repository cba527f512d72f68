// Generated record codecs (the generator's sample schema) over arbitrary bytes and text: demarshal
// stays inside the data, parse inside the text, and whatever demarshals marshals again into as
// many bytes or fewer (a zero unit in a wire string ends the interned text).
#include "Daspc/SampleRecords.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    const unsigned n = static_cast<unsigned>(size);
    unsigned consumed = 0;
    SampleMixed mixed{};
    if (SampleMixedDemarshal(bytes.data(), n, &mixed, &consumed) == Ok) {
        if (consumed > n)
            std::abort();
        std::vector<u8> again(consumed);
        const unsigned n2 = SampleMixedMarshal(mixed, again.data(), consumed);
        if (n2 == 0 || n2 > consumed)
            std::abort();
    }
    SampleNibbles nibbles[4] = {};
    SampleNibblesDemarshal(bytes.data(), n, nibbles, 2, 4, &consumed);
    SampleLabel label{};
    SampleLabelDemarshal(bytes.data(), n, &label, &consumed);

    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (SampleMixedPrettyParse(text, n, &mixed) > n || SampleNibblesPrettyParse(text, n, &nibbles[0]) > n ||
        SampleLabelPrettyParse(text, n, &label) > n)
        std::abort();
    char printed[64];
    SampleMixedPrettyPrintToBuffer(printed, sizeof printed, &mixed);
    return 0;
}

// The physics position record over arbitrary bytes and text: the decoder stays inside the data and
// refuses state counts it cannot hold, whatever decodes marshals again into no more bytes than it
// consumed and prints, and the text parser stays inside the text.
#include "Roviv/RovivDasp.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    const unsigned n = static_cast<unsigned>(bytes.size());
    RovivDasp r{};
    unsigned consumed = 0;
    if (RovivDaspDemarshal(bytes.data(), n, &r, &consumed) == Ok) {
        if (r.local.rovivState.count > 255 || r.local.posMode > 3)
            std::abort();
        u8 again[512];
        const unsigned written = RovivDaspMarshal(r, again, sizeof again);
        if (consumed > n || written == 0 || written > consumed)
            std::abort();
        char text[8192];
        const int printed = RovivDaspPrettyPrintToBuffer(text, sizeof text, &r);
        RovivDasp back{};
        if (printed <= 0 ||
            RovivDaspPrettyParse(text, static_cast<unsigned>(printed), &back) > static_cast<unsigned>(printed))
            std::abort();
    }
    RovivDasp parsed{};
    if (RovivDaspPrettyParse(reinterpret_cast<const char*>(bytes.data()), n, &parsed) > n)
        std::abort();
    return 0;
}

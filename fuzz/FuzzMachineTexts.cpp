// The readers of the machine's text files: meminfo, os-release and the sound card list, and the
// version at the end of a GL version text. They must stay in bounds and give bounded results.
#include "Client/ClientMachineTexts.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ClientMeminfo m = ParseMeminfoText(text);
    for (u64 v : {m.memTotal, m.swapTotal, m.memAvailable, m.swapFree})
        if (v >= (u64(1) << 50))
            std::abort();
    if (ParseOsReleaseValue(text, "PRETTY_NAME").size() > size)
        std::abort();
    const std::vector<std::string> cards = ParseAsoundCardsText(text);
    if (cards.size() > 64)
        std::abort();
    s32 version[4];
    ParseTrailingVersion(text, version);
    for (s32 v : version)
        if (v < 0)
            std::abort();
    return 0;
}

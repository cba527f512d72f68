// Compact auction text reader: never reads past its input; a text it accepts has its thirteen
// fields, and a rejected text leaves the times as they were.
#include "AuctionsShared/PiItem.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    u64 a, b, c, d, e, f, g;
    u32 h, i, j;
    double s = -1, t = -1, u = -1;
    const bool ok = unpackXmlCompactData(text.c_str(), &a, &b, &c, &h, &i, &d, &e, &s, &t, &f, &j, &g, &u);
    if (!ok && (s != -1 || t != -1 || u != -1))
        std::abort();
    if (ok && (s < 0 || t < 0 || u < 0))
        std::abort();
    return 0;
}

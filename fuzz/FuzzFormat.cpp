// The wide formatting engine with fuzzed formats over a fixed argument list: it must stay inside
// its output, terminate it and count it right, whatever the format.
#include "UnicodeApi/StdlibU.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the output size; the rest, taken as units, is the format.
    const size_t outSize = data[0] % 80;
    std::vector<WChar> format((size - 1) / 2 + 1);
    for (size_t i = 0; i + 1 < format.size(); ++i)
        format[i] = static_cast<WChar>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    format.back() = 0;
    std::vector<WChar> out(outSize + 1, 0xBEEF);
    // A plain object pointer: "%t", "%T" and "%X" refuse it, so no format reads it as theirs.
    static int plain = 0;
    const int n = SnprintfU(out.data(), outSize, format.data(), -7, 123456789012LL, u"wide \"text\"", "narrow\xe9", 3.5,
                            nullptr, 0xFFFFFFFFu, 2, 1e300, ~0ULL, static_cast<const WChar*>(nullptr), 'c', &plain);
    if (outSize == 0) {
        if (n != 0 || out[0] != 0xBEEF)
            std::abort();
        return 0;
    }
    if (n < 0 || static_cast<size_t>(n) >= outSize || out[n] != 0 || out[outSize] != 0xBEEF)
        std::abort();
    return 0;
}

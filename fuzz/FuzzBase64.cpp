// Base64 decoders: the lenient ones must stay inside their output; whatever the strict one accepts
// must encode back to the same text and decode the same with the lenient one.
#include "ZamtaText/Base64.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::vector<char> text(data, data + size);
    const char* b = text.data();
    const char* e = b + text.size();
    std::vector<u8> out(3 * (size / 4) + 1);
    const size_t counted = Base64Decode(b, e, nullptr, nullptr);
    const size_t lenient = Base64Decode(b, e, out.data(), out.data() + out.size());
    if (counted != lenient || lenient > out.size())
        std::abort();
    // A short output must be refused, never overrun.
    std::vector<u8> small(size / 8);
    Base64Decode(b, e, small.data(), small.data() + small.size());

    std::vector<u8> strict(out.size());
    size_t written = 0;
    if (Base64DecodeStrict(b, e, strict.data(), strict.data() + strict.size(), &written)) {
        std::vector<char> again(4 * ((written + 2) / 3) + 1);
        const size_t n = Base64Encode(strict.data(), strict.data() + written, again.data(), again.data() + again.size());
        if (n != size || (size > 0 && std::memcmp(again.data(), b, size) != 0))
            std::abort();
        if (size > 0 && (lenient != written || std::memcmp(out.data(), strict.data(), written) != 0))
            std::abort();
    }

    // The UTF-16 forms over the input taken as units.
    std::vector<WChar> wide(size / 2 + 1);
    std::memcpy(wide.data(), data, (size / 2) * sizeof(WChar));
    wide.pop_back();
    std::vector<u8> wout(3 * (wide.size() / 4) + 1);
    Base64Decode(wide.data(), wide.data() + wide.size(), wout.data(), wout.data() + wout.size());
    Base64DecodeStrict(wide.data(), wide.data() + wide.size(), wout.data(), wout.data() + wout.size(), &written);
    std::vector<WChar> wenc(4 * ((size + 2) / 3) + 1);
    if (Base64Encode(data, data + size, wenc.data(), wenc.data() + wenc.size()) != wenc.size() - 1)
        std::abort();
    return 0;
}

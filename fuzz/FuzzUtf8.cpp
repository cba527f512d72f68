// UTF-8 checks and decoders: the terminated and buffer forms must agree, never read outside the
// input, and decoded text must encode back to the bytes it came from.
#include "ZamtaText/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Terminated form: the input up to its first zero byte, in its own allocation.
    size_t n = 0;
    while (n < size && data[n] != 0)
        ++n;
    std::vector<char> text(data, data + n);
    text.push_back(0);
    const bool valid = Utf8StringValid(text.data());
    const size_t glyphs = Utf8NumGlyphs(text.data());

    std::vector<u8> bytes(data, data + n);
    Buffer b{bytes.data(), bytes.data(), bytes.size()};
    if (Utf8StringValid(b) != valid || Utf8NumGlyphs(b) != glyphs)
        std::abort();

    std::vector<WChar> units(glyphs + 1);
    if (Utf8ToWchars(units.data(), units.size(), text.data()) != glyphs)
        std::abort();
    if (valid) {
        const size_t need = WcharsToUtf8NumBytes(units.data());
        std::vector<char> back(need + 1);
        if (WcharsToUtf8(back.data(), back.size(), units.data()) != need)
            std::abort();
        // Each unit encodes the way it was decoded, unless the input used an overlong form.
        if (need == n && std::memcmp(back.data(), text.data(), n) != 0)
            std::abort();
    }

    // Buffer decoder over the whole input (zero bytes included), into a small output.
    std::vector<u8> in(data, data + size);
    std::vector<WChar> out(size / 2 + 1);
    Buffer ib{in.data(), in.data(), in.size()};
    Buffer ob{reinterpret_cast<u8*>(out.data()), reinterpret_cast<u8*>(out.data()), out.size() * sizeof(WChar)};
    Utf8ToWchars(ob, ib);
    if (ib.position + ib.remaining != in.data() + in.size())
        std::abort();

    // Walk forwards and backwards through the terminated text.
    for (size_t i = 0; i < n;) {
        const size_t next = Utf8NextGlyph(text.data(), i);
        if (next <= i || next > n || Utf8PreviousGlyph(text.data(), i) > i)
            std::abort();
        i = next;
    }

    // Encoder over the input taken as units.
    std::vector<u8> w(data, data + (size & ~size_t{1}));
    Buffer wb{w.data(), w.data(), w.size()};
    std::vector<u8> enc(size + 1);
    Buffer eb{enc.data(), enc.data(), enc.size()};
    WcharsToUtf8(eb, wb);
    return 0;
}

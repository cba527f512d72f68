// Wire strings and the counted UTF-8 conversions: the reader never reads outside its input, takes
// what it reports, and a string it reads writes back to the same bytes when its UTF-8 was in the
// encoder's form; the counted decoders agree with each other and stop inside their output.
#include "UnicodeApi/UnicodeFunctions.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    const std::vector<u8> in(data, data + size);  // its own allocation, so overreads are caught
    const u32 n = static_cast<u32>(in.size());

    // Read a run of wire strings as a message reader would.
    u32 at = 0;
    bool ok = true;
    while (at < n && ok) {
        std::u16string text;
        const u32 taken = WcharStringDecodeBytes(in.data() + at, n - at, text, &ok);
        if (taken > n - at)
            std::abort();
        if (ok) {
            std::vector<u8> back;
            const bool fits = WcharToUtf8Length(text.data(), static_cast<u32>(text.size())) <= WireStringMaxBytes;
            // A text whose UTF-8 does not fit the length field is refused, never cut.
            if (WcharStringEncodeBytes(text.data(), static_cast<u32>(text.size()), back) != fits)
                std::abort();
            if (back.size() == taken && std::memcmp(back.data(), in.data() + at, taken) != 0) {
                // Same length: the bytes differ only where the input used a form the encoder
                // does not write (unchecked continuation bytes, long forms); decoding the written
                // form gives the same text.
                std::u16string again;
                bool ok2 = true;
                WcharStringDecodeBytes(back.data(), static_cast<u32>(back.size()), again, &ok2);
                if (!ok2 || again != text)
                    std::abort();
            }
        }
        if (taken == 0)
            break;
        at += taken;
    }

    // Counted decoding: the counter and the decoder agree, and a small output is never overrun.
    const char* bytes = reinterpret_cast<const char*>(in.data());
    const u32 units = Utf8ToWcharLength(bytes, n);
    std::vector<WChar> out(units + 1, 0xBEEF);
    if (ConvertUtf8ToWchar(out.data(), units, bytes, n) != units || out[units] != 0xBEEF)
        std::abort();
    const u32 small = units / 2;
    std::vector<WChar> part(small + 1, 0xBEEF);
    if (ConvertUtf8ToWchar(part.data(), small, bytes, n) != small || part[small] != 0xBEEF)
        std::abort();

    // Counted encoding of the input taken as UTF-16 units, into a tight buffer.
    std::vector<WChar> wide(n / 2);
    if (!wide.empty())
        std::memcpy(wide.data(), in.data(), wide.size() * sizeof(WChar));
    const u32 need = WcharToUtf8Length(wide.data(), static_cast<u32>(wide.size()));
    std::vector<char> enc(need + 1, 'Z');
    if (ConvertWcharToUtf8(enc.data(), need, wide.data(), static_cast<u32>(wide.size())) != need || enc[need] != 'Z')
        std::abort();
    if (Utf8ToWcharLength(enc.data(), need) != wide.size())
        std::abort();
    return 0;
}

// The "/client" script hooks' argument readers over any text (bytes taken as UTF-16 units): only
// the known flags come out, a key name is one of the four arrow keys or none, and a response
// name reads back the digits it was made from.
#include "ClientScreen/ClientScriptHookArguments.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const WChar* t = text.c_str();
    if ((ClientScriptHookFlags(t) & ~u32(1 | 2 | 16)) != 0)
        std::abort();
    const s32 key = ClientScriptHookKeyCode(t);
    if (key != 0 && key != 165 && key != 166 && key != 167 && key != 168)
        std::abort();
    const u32 index = ClientScriptHookResponseIndex(t);
    if (text.empty() && index != 0)
        std::abort();
    u32 named = 0;
    if (ClientScriptHookResponseName(t, &named)) {
        const std::u16string digits = text.substr(8);
        if (ClientScriptHookResponseIndex(digits.c_str()) != named)
            std::abort();
    }
    return 0;
}

// The text of a buffer chain that holds UTF-8 bytes.
#pragma once

#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <string>

// The chain's bytes read as UTF-8 (a null chain gives empty text); the chain is left as it is.
inline std::u16string TbufChainUtf8Text(const PoTbufChain* chain)
{
    const u32 bytes = TbufChainLength(chain);
    if (bytes == 0)
        return {};
    std::string utf8(bytes, '\0');
    chain->copyChainData(0, utf8.data(), bytes);
    std::u16string text(Utf8ToWcharLength(utf8.data(), bytes), u'\0');
    text.resize(ConvertUtf8ToWchar(text.data(), static_cast<u32>(text.size()), utf8.data(), bytes));
    return text;
}

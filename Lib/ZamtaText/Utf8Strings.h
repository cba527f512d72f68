// UTF-8 and UTF-16 texts as standard strings, through the converters of Utf8.h (the system's
// form: each UTF-16 unit is one to three bytes; decoding stops at the first invalid sequence).
#pragma once

#include "ZamtaText/Utf8.h"

#include <cstring>
#include <string>

// Empty for null.
inline std::u16string Utf8ToU16String(const char* utf8)
{
    if (utf8 == nullptr)
        return {};
    std::u16string out(std::strlen(utf8) + 1, u'\0');
    out.resize(Utf8ToWchars(out.data(), out.size(), utf8));
    return out;
}

// Empty for null.
inline std::string U16ToUtf8String(const WChar* text)
{
    if (text == nullptr)
        return {};
    std::string out(WcharsToUtf8NumBytes(text) + 1, '\0');
    out.resize(WcharsToUtf8(out.data(), out.size(), text));
    return out;
}

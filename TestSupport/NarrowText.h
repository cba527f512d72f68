// UTF-16 text as ASCII for test comparisons and messages ('?' for every other unit).
#pragma once

#include <string>

inline std::string NarrowText(const char16_t* text)
{
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return s;
}

// Small helpers shared by the movie files: bounded wide texts and the pointer form of log lines.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>
#include <string>

// Texts of playlists and slots hold at most this many characters (terminator excluded).
constexpr size_t MovieTextMax = 399;

// A copy of text cut to max characters; null gives the empty text.
inline std::u16string MovieBoundedText(const WChar* text, size_t max = MovieTextMax)
{
    if (text == nullptr)
        return std::u16string();
    std::u16string out;
    for (const WChar* p = text; *p != 0 && out.size() < max; ++p)
        out.push_back(*p);
    return out;
}

// The low 32 bits of an address, as log lines print objects with "0x%x".
inline unsigned MovieLogId(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

// A 64-bit count for "%llu".
inline unsigned long long MovieUll(u64 value)
{
    return value;
}

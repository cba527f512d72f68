// Small text helpers shared by the group module's sources.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>
#include <string>

namespace group_text {

// A formatted text of up to 511 units.
struct Text
{
    WChar buf[512] = {};
    template <class... A>
    void sprintf(const WChar* format, const A&... args)
    {
        SnprintfU(buf, 512, format, args...);
    }
    const WChar* text() const { return buf; }
};

inline unsigned long long Ull(u64 v)
{
    return v;
}

// The low bits of a pointer, as the log lines show objects.
inline unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The text cut to at most units code units (empty for null).
inline std::u16string Cut(const WChar* text, size_t units)
{
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    if (out.size() > units)
        out.resize(units);
    return out;
}

}  // namespace group_text

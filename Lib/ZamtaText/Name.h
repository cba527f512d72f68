// Name: a text of 128 UTF-16 units, always terminated; used for handler and task names.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZamtaBase/ZamtaBase.h"

class Name
{
public:
    static constexpr size_t Capacity = 128;

    Name() { text_[0] = 0; }
    explicit Name(const WChar* text) { sprintf(u"%s", text); }

    template <PrintfArgument... A>
    int sprintf(const WChar* format, const A&... args)
    {
        return SnprintfU(text_, Capacity, format, args...);
    }

    const WChar* text() const { return text_; }
    WChar* buffer() { return text_; }
    operator const WChar*() const { return text_; }

private:
    WChar text_[Capacity];
};

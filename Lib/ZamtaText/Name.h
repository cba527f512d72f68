// Name: a text of 128 UTF-16 units, always terminated; used for handler and task names.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZamtaBase/ZamtaBase.h"

class Name
{
public:
    static constexpr size_t Capacity = 128;

    Name() { text_[0] = 0; }
    // The text as "%s" would print it: cut to Capacity - 1 units, "(null)" for a null pointer.
    explicit Name(const WChar* text)
    {
        if (text == nullptr)
            text = u"(null)";
        size_t n = 0;
        while (n < Capacity - 1 && text[n] != 0) {
            text_[n] = text[n];
            ++n;
        }
        text_[n] = 0;
    }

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

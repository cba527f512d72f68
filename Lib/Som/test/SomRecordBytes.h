// The bytes and the text of one record, for the model file tests.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

using Bytes = std::vector<u8>;

// The record through its marshal into a buffer of room enough for any record.
template <class R>
Bytes marshal(const R& r, unsigned (*fn)(const R&, void*, unsigned))
{
    Bytes out(70000, 0xEE);
    out.resize(fn(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

template <class R>
std::string print(const R& r, int (*fn)(char*, unsigned, const R*))
{
    std::vector<char> text(400000);
    fn(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// A generated record's four coding functions, and the bytes its marshaller writes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

template <class R>
struct RecordCodec
{
    unsigned (*marshal)(const R&, void*, unsigned);
    Result (*demarshal)(const void*, unsigned, R*, unsigned*);
    int (*print)(char*, unsigned, const R*);
    unsigned (*parse)(const char*, unsigned, R*);
};

// The codec of a generated record type R from its functions' names.
#define ZAMTA_RECORD_CODEC(R) RecordCodec<R>{R##Marshal, R##Demarshal, R##PrettyPrintToBuffer, R##PrettyParse}

// The record's bytes, marshalled into a buffer larger than any record.
template <class R>
std::vector<u8> PackRecord(const RecordCodec<R>& c, const R& r)
{
    std::vector<u8> out(512, 0xEE);
    out.resize(c.marshal(r, out.data(), 512));
    return out;
}

// Bytes written as hexadecimal digit pairs ("0a1f" -> 0x0a, 0x1f).
inline std::vector<u8> RecordBytesFromHex(const std::string& hex)
{
    std::vector<u8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

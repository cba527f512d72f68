// A generated record's four coding functions, and the bytes its marshaller writes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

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

// Big-endian byte cursors: every wire record of the network library puts its integers on the wire
// through these.
//
// The five free functions work on a raw cursor passed by reference and advanced past what they
// read or write. They never check bounds: the writer sizes its buffer, the reader checks the
// remaining length. Readers of outside input use WireReader instead, which checks every read.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstring>

ZAMTA_NETCLIENT_API u16 ReadBigEndianUint16(const u8*& cursor);
ZAMTA_NETCLIENT_API u32 ReadBigEndianUint32(const u8*& cursor);
ZAMTA_NETCLIENT_API u64 ReadBigEndianUint64(const u8*& cursor);
ZAMTA_NETCLIENT_API void WriteBigEndianUint32(u8*& cursor, u32 value);
ZAMTA_NETCLIENT_API void WriteBigEndianUint64(u8*& cursor, u64 value);

// A double's 64 raw IEEE-754 bits, and back (no conversion).
inline u64 DoubleToWireBits(double value)
{
    u64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline double WireBitsToDouble(u64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A bounds-checked reading cursor over [begin, end). A read that would pass the end reads nothing,
// answers 0 and marks the cursor failed; once failed, every later read fails too, so a reader can
// read a whole record and check ok() once at the end.
class ZAMTA_NETCLIENT_API WireReader
{
public:
    WireReader(const u8* begin, size_t length) : at_(begin), end_(begin + length) {}
    WireReader(const u8* begin, const u8* end) : at_(begin), end_(end < begin ? begin : end) {}

    bool ok() const { return !failed_; }
    bool failed() const { return failed_; }
    // Bytes left to read (0 once failed).
    size_t remaining() const { return failed_ ? 0 : static_cast<size_t>(end_ - at_); }
    bool atEnd() const { return remaining() == 0; }
    // The next unread byte.
    const u8* position() const { return at_; }
    // Marks the cursor failed, for a value that reads well but is invalid.
    void fail() { failed_ = true; }

    u8 readUint8();
    u16 readUint16();
    u32 readUint32();
    u64 readUint64();
    double readDouble();
    // One byte: 0 false, anything else true.
    bool readBool();
    // Copies n bytes into out; on failure out is left untouched.
    bool readBytes(void* out, size_t n);
    // Skips n bytes; the address of the first of them, or null on failure.
    const u8* skip(size_t n);

private:
    bool take(size_t n);

    const u8* at_;
    const u8* end_;
    bool failed_ = false;
};

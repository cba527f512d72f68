/*
 * Turns integers into big-endian bytes and back, and puts a bounds check in front of the reading
 * half. Each WireReader read asks take() first and moves at_ only after it agrees; take() itself
 * never advances. Failure is kept in failed_, so it carries over to later reads.
 */
#include "AccCommon/WireBytes.h"

u16 ReadBigEndianUint16(const u8*& cursor)
{
    const u16 value = static_cast<u16>((cursor[0] << 8) | cursor[1]);
    cursor += 2;
    return value;
}

u32 ReadBigEndianUint32(const u8*& cursor)
{
    const u32 value = (static_cast<u32>(cursor[0]) << 24) | (static_cast<u32>(cursor[1]) << 16) |
                      (static_cast<u32>(cursor[2]) << 8) | static_cast<u32>(cursor[3]);
    cursor += 4;
    return value;
}

u64 ReadBigEndianUint64(const u8*& cursor)
{
    u64 value = 0;
    // Earlier bytes move up 8 bits a step, so the first ends in bits 56 to 63.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | cursor[i];
    cursor += 8;
    return value;
}

void WriteBigEndianUint32(u8*& cursor, u32 value)
{
    cursor[0] = static_cast<u8>(value >> 24);
    cursor[1] = static_cast<u8>(value >> 16);
    cursor[2] = static_cast<u8>(value >> 8);
    cursor[3] = static_cast<u8>(value);
    cursor += 4;
}

void WriteBigEndianUint64(u8*& cursor, u64 value)
{
    for (int i = 7; i >= 0; --i) {
        cursor[i] = static_cast<u8>(value);
        value >>= 8;
    }
    cursor += 8;
}

bool WireReader::take(size_t n)
{
    // Comparing n with the bytes left, instead of forming at_ + n, keeps a huge n from overflowing
    // the pointer.
    if (failed_ || static_cast<size_t>(end_ - at_) < n) {
        failed_ = true;
        return false;
    }
    return true;
}

u8 WireReader::readUint8()
{
    if (!take(1))
        return 0;
    return *at_++;
}

u16 WireReader::readUint16()
{
    return take(2) ? ReadBigEndianUint16(at_) : 0;
}

u32 WireReader::readUint32()
{
    return take(4) ? ReadBigEndianUint32(at_) : 0;
}

u64 WireReader::readUint64()
{
    return take(8) ? ReadBigEndianUint64(at_) : 0;
}

double WireReader::readDouble()
{
    return take(8) ? WireBitsToDouble(ReadBigEndianUint64(at_)) : 0.0;
}

bool WireReader::readBool()
{
    // A failed read also gives false; only ok() tells the two apart.
    return readUint8() != 0;
}

bool WireReader::readBytes(void* out, size_t n)
{
    if (!take(n))
        return false;
    // memcpy must not get a null pointer even for zero bytes, so an empty read skips it.
    if (n != 0)
        std::memcpy(out, at_, n);
    at_ += n;
    return true;
}

const u8* WireReader::skip(size_t n)
{
    if (!take(n))
        return nullptr;
    const u8* first = at_;
    at_ += n;
    return first;
}

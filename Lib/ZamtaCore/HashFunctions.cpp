/*
 * Reduces texts, names and fixed-size keys to 32-bit values by one of three routes: zlib's CRC-32,
 * a multiply-and-add step, or a shift-and-fold loop. The text functions settle a unit count first
 * and then hash that many units. The case-insensitive hash runs folded units through the same step
 * that the byte hash applies to raw bytes. No state is kept between calls.
 */
#include "ZamtaCore/HashFunctions.h"

#include "Os/OsLocale.h"
#include "ZamtaCore/StringId.h"

#include <zlib.h>

#include <bit>
#include <climits>

static_assert(std::endian::native == std::endian::little, "the hashes read units and keys low byte first");

namespace {

constexpr u32 PhongMultiplier = 1673936089u;
constexpr u32 PhongOffset = 1673936067u;

size_t UnitLength(const WChar* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// zlib takes a 32-bit length, so longer input goes in pieces, each continuing from the CRC so far.
// Zero bytes give 0, so an empty text hashes like a null one.
u32 Crc32Bytes(const void* bytes, size_t length)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(bytes);
    while (length > 0) {
        const uInt piece = length > UINT_MAX ? UINT_MAX : static_cast<uInt>(length);
        crc = crc32(crc, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<u32>(crc);
}

// Arithmetic wraps modulo 2^32, so a negative c is in effect subtracted.
inline u32 PhongStep(u32 h, s32 c)
{
    return h * PhongMultiplier + static_cast<u32>(c) - PhongOffset;
}

}  // namespace

u32 StringHash(const WChar* text, int length)
{
    if (!text)
        return 0;
    const size_t n = length < 0 ? UnitLength(text) : static_cast<size_t>(length);
    return Crc32Bytes(text, n * sizeof(WChar));
}

u32 StringHashPortable(const WChar* text, int length)
{
    if (!text)
        return 0;
    size_t n = 0;
    const size_t limit = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
    // The limit is tested before the unit is read, so a text of exactly length units needs no
    // terminator.
    while (n < limit && text[n])
        ++n;
    return Crc32Bytes(text, n * sizeof(WChar));
}

u32 StringIdHash(const StringId& id)
{
    return StringHash(id.chars() ? id.chars() : u"", -1);
}

WChar CaseInsensitiveFold(WChar c)
{
    if (c < 0x80) {
        if (c == u'\\')
            return u'/';
        return (c >= u'A' && c <= u'Z') ? static_cast<WChar>(c + 32) : c;
    }
    // The platform's lower case, as towlowerU gives it.
    const u32 lower = OsCharToLower(c);
    // A result too large for one unit is discarded for c, so folding keeps the unit count.
    return lower <= 0xFFFF ? static_cast<WChar>(lower) : c;
}

u32 CaseInsensitiveStringHash(const WChar* text, int length)
{
    if (!text)
        return 0;
    const size_t n = length < 0 ? UnitLength(text) : static_cast<size_t>(length);
    // The length can be the seed because matching texts have equal unit counts. Empty text gives
    // 0, as null does.
    u32 h = static_cast<u32>(n);
    for (size_t i = 0; i < n; ++i)
        h = PhongStep(h, CaseInsensitiveFold(text[i]));
    return h;
}

bool CaseInsensitiveStringMatch(const WChar* a, const WChar* b)
{
    if (!a)
        a = u"";
    if (!b)
        b = u"";
    for (;; ++a, ++b) {
        const WChar ca = CaseInsensitiveFold(*a);
        const WChar cb = CaseInsensitiveFold(*b);
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

u32 DragonHash(size_t length, const void* bytes)
{
    const signed char* p = static_cast<const signed char*>(bytes);
    u32 h = 0;
    for (size_t i = 0; i < length; ++i) {
        h = h * 16 + static_cast<u32>(static_cast<s32>(p[i]));
        // Folding the top four bits into bits 4 to 7 keeps h below 2^28, so the next
        // multiplication by 16 loses nothing. Byte 0x80 gives 0xFFFFFF80, then 0x0FFFFF70.
        const u32 g = h & 0xF0000000u;
        if (g != 0)
            h = h ^ g ^ (g >> 24);
    }
    return h;
}

u32 PhongHash(size_t length, const void* bytes)
{
    const signed char* p = static_cast<const signed char*>(bytes);
    u32 h = 0;
    for (size_t i = 0; i < length; ++i)
        h = PhongStep(h, p[i]);
    return h;
}

u32 DoidHash(u64 doid)
{
    return PhongHash(sizeof doid, &doid);
}

u32 HostAddrHash(u64 hostAddr)
{
    return PhongHash(sizeof hostAddr, &hostAddr);
}

u32 PointerHash(const void* pointer)
{
    return PhongHash(sizeof pointer, &pointer);
}

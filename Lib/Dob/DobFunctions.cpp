#include "Dob/DobFunctions.h"

#include "Daspc/Daspc.h"
#include "Dob/DobConstants.h"
#include "Dob/MarshalCodecs.h"
#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"

#include <zlib.h>

#include <cstring>

static LogFacilityHandle sLog(u"Dob");

namespace {

// The first bytes of a buffer (at most n), copied; their count.
u32 head(PoTbuf* tbuf, u32 offset, u8* out, u32 n)
{
    if (!tbuf)
        return 0;
    const u32 held = tbuf->length();
    if (offset >= held)
        return 0;
    const u32 take = held - offset < n ? held - offset : n;
    return tbuf->copyData(offset, out, take);
}

u32 codeOf(const u8* bytes, u32 length, u32* size)
{
    u32 code = 0;
    if (DaspCodeDemarshal(bytes, length, &code, size) != Ok)
        return DaspCodeNull;
    return code;
}

// The compact form's seven codes, by bit.
constexpr u32 CompactCodes[7] = {16, 24, 32, 33, 64, 65, 66};

struct RangeRef
{
    u32* flag;
    u32* byte;
};

// Range k (2 to 15) of the ranges form; null flag for ranges 0 and 1.
RangeRef range(DobInitializedRanges& r, u32 k)
{
    DobInitializedExt& e = r.ext[0];
    switch (k) {
    case 2: return {&r.range2, &r.dasps2[0]};
    case 3: return {&r.range3, &r.dasps3[0]};
    case 4: return {&r.range4, &r.dasps4[0]};
    case 5: return {&r.range5, &r.dasps5[0]};
    case 8: return {&r.range8, &r.dasps8[0]};
    case 9: return {&r.range9, &r.dasps9[0]};
    case 6: return {&e.range6, &e.dasps6[0]};
    case 7: return {&e.range7, &e.dasps7[0]};
    case 10: return {&e.range10, &e.dasps10[0]};
    case 11: return {&e.range11, &e.dasps11[0]};
    case 12: return {&e.range12, &e.dasps12[0]};
    case 13: return {&e.range13, &e.dasps13[0]};
    case 14: return {&e.range14, &e.dasps14[0]};
    case 15: return {&e.range15, &e.dasps15[0]};
    default: return {nullptr, nullptr};
    }
}

bool isExt(u32 k)
{
    return k == 6 || k == 7 || k >= 10;
}

bool anyExtRange(DobInitializedRanges& r)
{
    for (u32 k = 6; k <= 15; ++k)
        if (isExt(k) && *range(r, k).flag)
            return true;
    return false;
}

void toRanges(DobStandardDaspInitialized* set)
{
    const u32 bits = set->bits;
    DobInitializedRanges& r = set->ranges;
    r = DobInitializedRanges{};
    if (bits & 1u) {
        r.range2 = 1;
        r.dasps2[0] = 1;
    }
    if (bits & 2u) {
        r.range3 = 1;
        r.dasps3[0] = 1;
    }
    if (bits & 0xCu) {
        r.range4 = 1;
        r.dasps4[0] = (bits >> 2) & 3u;
    }
    if (bits & 0x70u) {
        r.range8 = 1;
        r.dasps8[0] = (bits >> 4) & 7u;
    }
    set->bits = 0;
    set->useRanges = 1;
}

}  // namespace

u32 DobDaspCodeFromTbuf(PoTbuf* tbuf, u32 offset)
{
    u8 bytes[4];
    u32 size = 0;
    return codeOf(bytes, head(tbuf, offset, bytes, 4), &size);
}

u32 DobDaspCodeFromBlock(PiTbufBlock* block)
{
    u32 size = 0;
    return block ? codeOf(block->roData(), block->length(), &size) : DaspCodeNull;
}

int DobDaspHeaderDemarshal(const void* bytes, u32 length, u32* step12)
{
    *step12 = 0;
    const u8* p = static_cast<const u8*>(bytes);
    u32 code = 0, size = 0;
    const Result result = DaspCodeDemarshal(p, length, &code, &size);
    if (result != Ok)
        return static_cast<int>(result);
    if (length - size < 2)
        return 3;
    *step12 = static_cast<u32>(p[size]) * 16u + p[size + 1] / 16u;
    return 0;
}

u64 DobExpandStepNumber(u32 step12, u64 reference)
{
    const u64 s = step12 & 4095u;
    const u64 base = (reference & ~u64{4095}) + s;
    const u64 r = reference & 4095u;
    if (r >= 2048 && s < r - 2048)
        return base + 4096;
    if (r < 2048 && s > r + 2048)
        return base - 4096;
    return base;
}

u64 DobGetStepNumber(const void* bytes, u32 length, u64 reference)
{
    u32 step12 = 0;
    if (DobDaspHeaderDemarshal(bytes, length, &step12) != 0)
        return 0;
    return DobExpandStepNumber(step12, reference);
}

u64 DobGetStepNumberFromTbuf(PoTbuf* tbuf, u64 reference)
{
    u8 bytes[6];
    return DobGetStepNumber(bytes, head(tbuf, 0, bytes, 6), reference);
}

u64 DobGetStepNumberFromBlock(PiTbufBlock* block, u64 reference)
{
    return block ? DobGetStepNumber(block->roData(), block->length(), reference) : 0;
}

void DobSetStepNumber(void* bytes, u32 length, u64 step)
{
    u8* p = static_cast<u8*>(bytes);
    u32 size = 0;
    if (codeOf(p, length, &size) == DaspCodeNull || length - size < 2)
        return;
    p[size] = static_cast<u8>((step >> 4) & 0xFFu);
    p[size + 1] = static_cast<u8>(((step & 0xFu) << 4) | (p[size + 1] & 0xFu));
}

void DobSetStepNumberInBlock(PiTbufBlock* block, u64 step)
{
    if (block)
        DobSetStepNumber(block->rwData(), block->length(), step);
}

void DobSetStepNumberInTbuf(PoTbuf* tbuf, u64 step)
{
    if (!tbuf || !tbuf->head())
        return;
    const u32 n = tbuf->length() < 6 ? tbuf->length() : 6;
    if (n == 0)
        return;
    DobSetStepNumber(tbuf->rwData(0, n, __FILE__, __LINE__), n, step);
}

u32 DobDaspUuVersion(const void* bytes, u32 length)
{
    const u8* p = static_cast<const u8*>(bytes);
    u32 size = 0;
    if (codeOf(p, length, &size) == DaspCodeNull || length - size < 1)
        return 0;
    return p[size];
}

bool DobSetDaspUuVersion(void* bytes, u32 length, u8 version)
{
    u8* p = static_cast<u8*>(bytes);
    u32 size = 0;
    if (codeOf(p, length, &size) == DaspCodeNull || length - size < 1)
        return false;
    p[size] = version;
    return true;
}

u32 DobDaspUuVersionFromTbuf(PoTbuf* tbuf)
{
    u8 bytes[5];
    return DobDaspUuVersion(bytes, head(tbuf, 0, bytes, 5));
}

u32 DobDaspUuVersionFromBlock(PiTbufBlock* block)
{
    return block ? DobDaspUuVersion(block->roData(), block->length()) : 0;
}

u32 TbufChainGetByte(PoTbuf* tbuf, u32 offset, int* flag)
{
    u8 byte = 0;
    head(tbuf, offset, &byte, 1);
    *flag = 1;
    return byte;
}

namespace {

u32 digestOf(uLong crc, u64 step)
{
    const u8 zeros[4] = {0, 0, 0, 0};
    crc = crc32(crc, zeros, 4);
    return static_cast<u32>((crc >> (2 * ((step >> 4) & 15u))) & 3u);
}

}  // namespace

u32 DobCcDaspCrc2(PoTbuf* tbuf, u64 step)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (tbuf) {
        u32 skip = tbuf->bytesAtFrontToSkip();
        if (skip != 0)
            ZLOG(sLog, 5, u"DobCcDaspCrc2: bytesAtFrontToSkip is %d\n", static_cast<int>(skip));
        for (int i = 0; i < tbuf->blocks(); ++i) {
            const PiTbufBlock* block = tbuf->block(i);
            u32 n = block->length();
            const u8* data = block->roData();
            const u32 leave = skip < n ? skip : n;
            skip -= leave;
            crc = crc32(crc, data + leave, n - leave);
        }
    }
    return digestOf(crc, step);
}

u32 DobCcDaspBlockCrc2(PiTbufBlock* block, u64 step)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (block)
        crc = crc32(crc, block->roData(), block->length());
    return digestOf(crc, step);
}

int DaspCodeDefaultDistType(u32 code)
{
    const u32 b0 = code & 0xFFu, b1 = (code >> 8) & 0xFFu, b2 = (code >> 16) & 0xFFu;
    if (b1 >= 0x90 || b1 == 0x84 || b1 == 0x8F || (b1 == 0x80 && b2 >= 0x81 && b2 <= 0x84))
        return DaspDistTypeAlwaysDelivered;
    if ((b0 & 0x40u) || (b0 & 0x20u) || !(b0 & 0x18u))
        return DaspDistTypeAlwaysDelivered;
    return b0 < 24 ? DaspDistTypeServerSecret : DaspDistTypeClientComputable;
}

bool DobIsDaspInitialized(u32 code, const DobStandardDaspInitialized& set)
{
    const u32 c = code & 127u, k = c / 8, j = c & 7u;
    if (set.useRanges == 0) {
        for (u32 bit = 0; bit < 7; ++bit)
            if (CompactCodes[bit] == c)
                return (set.bits >> bit) & 1u;
        return false;
    }
    DobInitializedRanges& r = const_cast<DobInitializedRanges&>(set.ranges);
    const RangeRef ref = range(r, k);
    if (!ref.flag || (isExt(k) && !r.extRanges))
        return false;
    return *ref.flag && ((*ref.byte >> j) & 1u);
}

void DobCompactInitialized(DobStandardDaspInitialized* set)
{
    if (set->useRanges == 0)
        return;
    const DobInitializedRanges& r = set->ranges;
    if (r.extRanges || r.range5 || r.range9)
        return;
    if ((r.range2 && r.dasps2[0] > 1) || (r.range3 && r.dasps3[0] > 1) || (r.range4 && r.dasps4[0] > 3) ||
        (r.range8 && r.dasps8[0] > 7))
        return;
    u32 bits = 0;
    if (r.range2)
        bits |= r.dasps2[0];
    if (r.range3)
        bits |= r.dasps3[0] << 1;
    if (r.range4)
        bits |= r.dasps4[0] << 2;
    if (r.range8)
        bits |= r.dasps8[0] << 4;
    set->ranges = DobInitializedRanges{};
    set->useRanges = 0;
    set->bits = bits;
}

bool DobSetDaspInitialized(u32 code, bool value, DobStandardDaspInitialized* set)
{
    const u32 c = code & 127u, k = c / 8, j = c & 7u;
    if (c < 16 || DobIsDaspInitialized(c, *set) == value)
        return false;
    if (set->useRanges == 0) {
        for (u32 bit = 0; bit < 7; ++bit) {
            if (CompactCodes[bit] == c) {
                set->bits = value ? (set->bits | (1u << bit)) : (set->bits & ~(1u << bit));
                return true;
            }
        }
        toRanges(set);
    }
    DobInitializedRanges& r = set->ranges;
    const RangeRef ref = range(r, k);
    if (isExt(k) && !r.extRanges) {
        r.extRanges = 1;
        r.ext[0] = DobInitializedExt{};
    }
    if (value) {
        *ref.flag = 1;
        *ref.byte |= 1u << j;
        return true;
    }
    *ref.byte &= ~(1u << j);
    if (*ref.byte == 0) {
        *ref.flag = 0;
        if (isExt(k) && !anyExtRange(r))
            r.extRanges = 0;
    }
    if (!isExt(k) || !r.extRanges)
        DobCompactInitialized(set);
    return true;
}

bool DobFilterInitialized(int distType, const DobStandardDaspInitialized& source,
                          DobStandardDaspInitialized* destination)
{
    *destination = DobStandardDaspInitialized{};
    if (distType == DaspDistTypeClientComputable) {
        if (source.useRanges == 0) {
            destination->bits = source.bits & 1u;
            return destination->bits != 0;
        }
        if (!source.ranges.range2 || source.ranges.dasps2[0] == 0)
            return false;
        // Range 2 with its byte; the compact bit 0 when that byte is 1.
        destination->useRanges = 1;
        destination->ranges.range2 = 1;
        destination->ranges.dasps2[0] = source.ranges.dasps2[0];
        DobCompactInitialized(destination);
        return true;
    }
    if (distType != DaspDistTypeUsuallyUniform)
        return false;
    if (source.useRanges == 0) {
        destination->bits = source.bits & 0x60u;
        return destination->bits != 0;
    }
    DobInitializedRanges& from = const_cast<DobInitializedRanges&>(source.ranges);
    DobInitializedRanges& to = destination->ranges;
    destination->useRanges = 1;
    bool kept = false;
    for (u32 k : {8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        const RangeRef a = range(from, k);
        if (!*a.flag || (isExt(k) && !from.extRanges))
            continue;
        if (isExt(k))
            to.extRanges = 1;
        const RangeRef b = range(to, k);
        *b.flag = 1;
        *b.byte = *a.byte;
        kept = true;
    }
    if (!to.extRanges)
        DobCompactInitialized(destination);
    if (!kept)
        *destination = DobStandardDaspInitialized{};
    return kept;
}

void DobListInitialized(const DobStandardDaspInitialized& set, std::vector<u32>* codes, u32 baseCode)
{
    if (set.useRanges == 0) {
        for (u32 bit = 0; bit < 7; ++bit)
            if ((set.bits >> bit) & 1u)
                codes->push_back(baseCode | CompactCodes[bit]);
        return;
    }
    DobInitializedRanges& r = const_cast<DobInitializedRanges&>(set.ranges);
    for (u32 k = 2; k <= 15; ++k) {
        const RangeRef ref = range(r, k);
        if (!*ref.flag || (isExt(k) && !r.extRanges))
            continue;
        for (u32 j = 0; j < 8; ++j)
            if ((*ref.byte >> j) & 1u)
                codes->push_back(baseCode | (8 * k + j));
    }
}

int DobFormatPathHosts(const DobStandardDasp& dasp, WChar* buffer, u32 size)
{
    if (size == 0)
        return 0;
    const DobPath& path = dasp.dStatic.path;
    const u32 count = path.count < 127 ? path.count : 127;
    if (count == 0)
        return SnprintfU(buffer, size, u"none");
    int written = 0;
    for (u32 i = 0; i < count; ++i) {
        const int n = SnprintfU(buffer + written, size - static_cast<u32>(written), i ? u",%d" : u"%d",
                                static_cast<int>(path.host[i]));
        if (n < 0 || static_cast<u32>(written + n) >= size)
            return written;
        written += n;
    }
    return written;
}

namespace {

int paramsOf(WChar kind)
{
    switch (kind) {
    case u'f': return 3;
    case u's': return 1;
    case u'u': return 2;
    default: return 0;
    }
}

bool isKindLetter(WChar c)
{
    return c == u'b' || MarshalKindKnown(c);
}

bool isNameChar(WChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

int DobFormatStringMarshal(void* buffer, u32 bufferSize, u32* bytesUsed, void* recordBase, u32* recordSize,
                           const Triple& origin, const WChar* format, PixDobFormatStringVisitor* visitor, int operation)
{
    MarshalBitStream s{static_cast<u8*>(buffer), static_cast<u8*>(buffer), 0, buffer ? bufferSize : 0};
    u8* base = recordBase ? static_cast<u8*>(recordBase) : MarshalLayoutBase();
    u8* cursor = base;
    if (visitor)
        visitor->begin(format);
    enum
    {
        Between,
        Field,
        Name,
        Done
    } state = Between;
    int result = MarshalOk;
    double params[3] = {};
    int numParams = 0;
    WChar name[DobFormatStringNameMax + 1] = {};
    u32 nameLength = 0;
    u32 count = 1;
    u32 elements = 0;
    const WChar* p = format ? format : u"";
    while (state != Done && result == MarshalOk) {
        if (p - format >= static_cast<ptrdiff_t>(DobFormatStringLengthMax)) {
            result = MarshalInvalid;
            break;
        }
        const WChar c = *p;
        if (state == Between) {
            if (c == 0) {
                state = Done;
            } else if (c == u' ' || c == u'\t') {
                ++p;
            } else if (c == u'%') {
                numParams = 0;
                nameLength = 0;
                name[0] = 0;
                count = 1;
                state = Field;
                ++p;
            } else {
                result = MarshalInvalid;
            }
        } else if (state == Name) {
            if (c == 0) {
                state = Done;
            } else if (c == u'}') {
                state = Field;
                ++p;
            } else if (isNameChar(c) && nameLength < DobFormatStringNameMax) {
                name[nameLength++] = c;
                name[nameLength] = 0;
                ++p;
            } else {
                result = MarshalInvalid;
            }
        } else if (c == 0) {
            result = MarshalInvalid;
        } else if (c == u' ' || c == u'\t') {
            ++p;
        } else if (c == u',') {
            if (numParams == 0)
                result = MarshalInvalid;
            ++p;
        } else if (c == u'{') {
            state = Name;
            ++p;
        } else if (c == u'[') {
            ++p;
            u32 n = 0;
            bool digits = false;
            while (*p >= u'0' && *p <= u'9' && n <= DobFormatStringElementsMax) {
                n = n * 10 + static_cast<u32>(*p - u'0');
                digits = true;
                ++p;
            }
            if (!digits || *p != u']' || n > DobFormatStringElementsMax)
                result = MarshalInvalid;
            count = n;
            ++p;
        } else if (isKindLetter(c)) {
            if (c == u'b' || numParams != paramsOf(c) || elements + count > DobFormatStringElementsMax ||
                (c == u's' && params[0] > DobFormatStringTextMax)) {
                result = MarshalInvalid;
                break;
            }
            elements += count;
            for (u32 k = 0; k < count && result == MarshalOk; ++k) {
                cursor = MarshalAlign(base, cursor, MarshalKindAlignment(c));
                result = MarshalRunCodec(c, &s, &cursor, base, operation, params, origin);
                if (result != MarshalOk || !visitor)
                    continue;
                WChar element[DobFormatStringNameMax + 12];
                if (count < 2)
                    SnprintfU(element, DobFormatStringNameMax + 1, u"%s", name);
                else
                    SnprintfU(element, DobFormatStringNameMax + 1, u"%s%d", name, static_cast<int>(k));
                visitor->field(format, c, numParams, params, element);
            }
            state = Between;
            ++p;
        } else {
            if (numParams == 3) {
                result = MarshalInvalid;
                break;
            }
            WChar* end = nullptr;
            const double v = StrtodU(p, &end);
            if (!end || end == p) {
                result = MarshalInvalid;
                break;
            }
            params[numParams++] = v;
            p = end;
        }
    }
    *bytesUsed = s.bytesUsed();
    *recordSize = static_cast<u32>(MarshalAlign(base, cursor, 8) - base);
    if (result == MarshalAbsent)
        result = MarshalInvalid;
    if (visitor)
        visitor->end(format, result);
    return result;
}

// Small shared functions of the kit: piece-class references and piece distances.
#include "GameKit/GameKitUtil.h"

#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "UnicodeApi/StdlibU.h"
#include "Unicode/UniString.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

// Room for the doid between the slashes; no 64-bit number needs more.
constexpr u32 kDoidTextMax = 32;

}  // namespace

// A text such as "/1234/5" gives doid 1234 and index 5. Both outputs are written after the two
// numbers have been read, so a refused text leaves them as they were.
bool isReferencePieceClass(const WChar* text, u64* doid, u8* index)
{
    if (!text || text[0] != u'/')
        return false;
    const WChar* second = text + 1;
    while (*second && *second != u'/')
        ++second;
    if (*second != u'/')
        return false;
    const size_t length = static_cast<size_t>(second - (text + 1));
    // At most 31 characters are copied, which leaves the last unit of the zeroed array as the
    // terminator.
    if (length >= kDoidTextMax) {
        ZLOG(sLog, 3, u"piece class reference with a doid of %d characters refused\n", static_cast<int>(length));
        return false;
    }
    WChar middle[kDoidTextMax] = {};
    for (size_t i = 0; i < length; ++i)
        middle[i] = text[1 + i];
    u64 kitDoid = 0;
    if (!StringToNumericValue(middle, &kitDoid) || kitDoid == 0)
        return false;
    u64 pieceIndex = 0;
    if (!StringToNumericValue(second + 1, &pieceIndex))
        return false;
    if (doid)
        *doid = kitDoid;
    // The cast keeps the low 8 bits, so an index of 261 comes out as 5.
    if (index)
        *index = static_cast<u8>(pieceIndex);
    return true;
}

StringId makeReferencePieceClass(u64 doid, u32 index)
{
    // The index is masked to the 8 bits that isReferencePieceClass gives back: 300 is written as
    // 44, while doid 1234 with index 5 becomes "/1234/5".
    return SprintfStringId(u"/%llu/%d", static_cast<unsigned long long>(doid), static_cast<int>(index & 0xFF));
}

double pieceDistance(PixGameKitFramework* kit, u8 a, u8 b)
{
    Triple pa(0, 0, 0), pb(0, 0, 0);
    // Two pieces at the same point also give 0.0, so a caller that must tell that from a missing
    // position has to ask componentHasPosition.
    if (!kit || !kit->componentPosition(a, &pa, nullptr) || !kit->componentPosition(b, &pb, nullptr))
        return 0.0;
    return Triple::distance(pa, pb);
}

bool componentHasPosition(PixGameKitFramework* kit, u8 code)
{
    return kit && kit->componentPosition(code, nullptr, nullptr);
}

namespace {

const WChar* PropertyText(PixGameKitFramework* kit, u8 code, const StringId& key)
{
    // The text handed back still belongs to the ScriptValue, so the callers here turn it into a
    // StringId or write it to their buffer before they return.
    const auto* value = kit != nullptr ? static_cast<const ScriptValue*>(kit->pieceProperty(code, key)) : nullptr;
    if (value == nullptr || !value->isString())
        return nullptr;
    return static_cast<const WChar*>(*value);
}

// Interned once for the program's life, on the system's heap whoever asks first.
const StringId* Interned(const WChar* text)
{
    FidSystemScope system;
    return new StringId(text);
}

}  // namespace

StringId piecePropertyStringId(PixGameKitFramework* kit, u8 code, const StringId& key)
{
    const WChar* text = PropertyText(kit, code, key);
    return text != nullptr ? StringId(text) : StringId();
}

int piecePropertyText(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size, const StringId& key)
{
    const WChar* text = PropertyText(kit, code, key);
    if (text == nullptr || buffer == nullptr || size == 0)
        return 0;
    return SnprintfU(buffer, size, u"%s", text);
}

StringId pieceNameProperty(PixGameKitFramework* kit, u8 code)
{
    // The key is made on the first call and held through a pointer that is not deleted, so no
    // destructor runs for it at exit. The three functions below keep their keys the same way.
    static const StringId* key = Interned(u"name");
    return piecePropertyStringId(kit, code, *key);
}

StringId pieceLayoutClassProperty(PixGameKitFramework* kit, u8 code)
{
    static const StringId* key = Interned(u"layoutClass");
    return piecePropertyStringId(kit, code, *key);
}

int pieceModelProperty(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size)
{
    static const StringId* key = Interned(u"model");
    return piecePropertyText(kit, code, buffer, size, *key);
}

int pieceCollProperty(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size)
{
    static const StringId* key = Interned(u"coll");
    return piecePropertyText(kit, code, buffer, size, *key);
}

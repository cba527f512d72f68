#include "Os/OsLocale.h"

#include "Os/OsCaseTables.h"

#include <cstdlib>
#include <locale.h>
#include <wctype.h>

namespace {

// UTF-8 character classes with the C locale's numbers; the plain C locale when the system has
// no C.UTF-8 (ASCII classes only).
locale_t CharLocale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

bool Surrogate(u32 c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Case from our own tables of the Unicode character data, the same on every machine; code points
// beyond Unicode map to themselves.
template <size_t Blocks>
u32 CaseMapped(u32 c, const u8* index, const s32 (&deltas)[Blocks][1u << OsCaseTables::BlockShift])
{
    if (c >= OsCaseTables::CodePoints)
        return c;
    const u32 block = index[c >> OsCaseTables::BlockShift];
    return static_cast<u32>(static_cast<s32>(c) + deltas[block][c & ((1u << OsCaseTables::BlockShift) - 1)]);
}

// A case class from our own tables of the Unicode character data; nothing beyond Unicode is in one.
template <size_t Blocks>
bool InCaseClass(u32 c, const u8* index, const u32 (&bits)[Blocks][(1u << OsCaseTables::BlockShift) / 32])
{
    if (c >= OsCaseTables::CodePoints)
        return false;
    const u32 low = c & ((1u << OsCaseTables::BlockShift) - 1);
    return ((bits[index[c >> OsCaseTables::BlockShift]][low >> 5] >> (low & 31)) & 1u) != 0;
}

}  // namespace

bool OsCharIsAlnum(u32 c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return !Surrogate(c) && iswalnum_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

bool OsCharIsAlpha(u32 c)
{
    if (c < 0x80)
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return !Surrogate(c) && iswalpha_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

bool OsCharIsPunct(u32 c)
{
    if (c < 0x80)
        return c > 0x20 && c < 0x7F && !OsCharIsAlnum(c);
    return !Surrogate(c) && iswpunct_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

bool OsCharIsSpace(u32 c)
{
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return !Surrogate(c) && iswspace_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

// Case classes come from our tables alone, so that folding does not depend on installed locales.
bool OsCharIsUpper(u32 c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    return InCaseClass(c, OsCaseTables::UpperClassIndex, OsCaseTables::UpperClassBits);
}

bool OsCharIsLower(u32 c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    return InCaseClass(c, OsCaseTables::LowerClassIndex, OsCaseTables::LowerClassBits);
}

u32 OsCharToLower(u32 c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return CaseMapped(c, OsCaseTables::LowerIndex, OsCaseTables::LowerDeltas);
}

u32 OsCharToUpper(u32 c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    return CaseMapped(c, OsCaseTables::UpperIndex, OsCaseTables::UpperDeltas);
}

double OsStrtodC(const char* text, char** end)
{
    return strtod_l(text, end, CharLocale());
}

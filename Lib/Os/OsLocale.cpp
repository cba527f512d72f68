#include "Os/OsLocale.h"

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

bool OsCharIsUpper(u32 c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    return !Surrogate(c) && iswupper_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

bool OsCharIsLower(u32 c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    return !Surrogate(c) && iswlower_l(static_cast<wint_t>(c), CharLocale()) != 0;
}

u32 OsCharToLower(u32 c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (Surrogate(c))
        return c;
    return static_cast<u32>(towlower_l(static_cast<wint_t>(c), CharLocale()));
}

u32 OsCharToUpper(u32 c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (Surrogate(c))
        return c;
    return static_cast<u32>(towupper_l(static_cast<wint_t>(c), CharLocale()));
}

double OsStrtodC(const char* text, char** end)
{
    return strtod_l(text, end, CharLocale());
}

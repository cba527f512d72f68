/*
 * Turns the ammunition count into label and counter text, reading 251 as unlimited instead of as a
 * number.
 */
#include "Paintgun4Texts.h"

#include "UnicodeApi/StdlibU.h"

std::u16string Paintgun4CarriedLabel(const WChar* base, bool hasAmmo, u32 count)
{
    // A null base gives " - 12 shots left".
    const WChar* text = base != nullptr ? base : u"";
    if (!hasAmmo)
        return text;
    WChar out[256];
    if (count == Paintgun4UnlimitedCount)
        SnprintfU(out, 256, u"%s - Unlimited shots left", text);
    else
        SnprintfU(out, 256, u"%s - %d shots left", text, static_cast<int>(count));
    return out;
}

bool Paintgun4ReloadOffered(bool hasAmmo, u32 count, bool actorCarriesGun)
{
    // Both a count of 250 and the unlimited 251 fail the comparison.
    return hasAmmo && count < 250 && actorCarriesGun;
}

std::u16string Paintgun4CounterText(bool hasAmmo, u32 count)
{
    if (!hasAmmo)
        return u"0";
    if (count == Paintgun4UnlimitedCount)
        return u"Unlimited";
    WChar out[16];
    SnprintfU(out, 16, u"%u", count);
    return out;
}

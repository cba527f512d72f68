// What the looks package calls beside the looks face's own operations.
#pragma once

#include "Av3/PixAvatarLooks.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"

inline double AvatarLooksSiblingWeight(PixAvatarLooks* looks, const StringId& name)
{
    return looks->siblingWeight(name.chars());
}
inline double AvatarLooksPhenomorphWeight(PixAvatarLooks* looks, const StringId& name)
{
    return looks->phenomorphWeight(name.chars());
}
inline int AvatarLooksNearestSkinShade(PixAvatarLooks* looks, int color)
{
    // The cast keeps the bit pattern: a colour whose top bit is set arrives as a negative int and
    // reaches the looks as the same 32 bits.
    return looks->nearestSkinShade(static_cast<u32>(color));
}
inline void AvatarLooksSetBodyFocus(PixAvatarLooks* looks, int focus)
{
    // A negative focus turns into a large unsigned value here.
    looks->setBodyFocus(static_cast<u32>(focus));
}

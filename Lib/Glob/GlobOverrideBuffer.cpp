/*
 * Walks length-prefixed entries in a byte buffer and checks that the counted ones all fit.
 */
#include "Glob/GlobOverrideBuffer.h"

bool GlobNextOverrideEntry(const u8* buffer, u32 length, u32* at, const u8** data, u32* entryLength)
{
    // Subtracting from length, rather than adding to *at, keeps the test from wrapping: with
    // length 10 and *at 9, one byte remains, too few.
    if (*at > length || length - *at < 2)
        return false;
    const u32 l = u32(buffer[*at]) | (u32(buffer[*at + 1]) << 8);
    if (length - *at - 2 < l)
        return false;
    *data = buffer + *at + 2;
    *entryLength = l;
    *at += 2 + l;
    return true;
}

bool GlobOverrideBufferWellFormed(const u8* buffer, u32 length)
{
    if (length == 0)
        return true;
    if (!buffer || length < 2)
        return false;
    u32 at = 2;
    for (u32 i = 0; i < buffer[1]; ++i) {
        const u8* data = nullptr;
        u32 l = 0;
        if (!GlobNextOverrideEntry(buffer, length, &at, &data, &l))
            return false;
    }
    return true;
}

/*
 * Turns a result code into its name by using it as a table index, so the table must keep the order
 * of the codes.
 */
#include "Inet/PiBsdlikeInetPlatform.h"

const WChar* InetResultName(int result)
{
    static const WChar* const names[] = {
        u"InetResultNull",        u"InetResultOk",           u"InetResultError",
        u"InetResultInvalid",     u"InetResultWouldBlock",   u"InetResultConnectionLost",
        u"InetResultAlreadyInUse", u"InetResultOutOfResource",
    };
    if (result < 0 || result >= static_cast<int>(ZAMTA_ARRAY_COUNT(names)))
        return nullptr;
    return names[result];
}

// Numbers of a HUD description.
#include "GameKit/GameKitHudSizes.h"

namespace {

// Turns HUD text into integers: both entry points hand a character range to ParseRange, which
// trims blanks, takes one sign and accumulates digits under a 32-bit limit. The list parser passes
// it one comma-delimited stretch at a time.
bool Blank(WChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Reads an integer from [begin, end); false unless the whole range is one.
bool ParseRange(const WChar* begin, const WChar* end, int* out)
{
    while (begin < end && Blank(*begin))
        ++begin;
    while (end > begin && Blank(end[-1]))
        --end;
    bool negative = false;
    if (begin < end && (*begin == u'-' || *begin == u'+'))
        negative = *begin++ == u'-';
    if (begin == end)
        return false;
    long long value = 0;
    for (const WChar* c = begin; c < end; ++c) {
        if (*c < u'0' || *c > u'9')
            return false;
        value = value * 10 + (*c - u'0');
        // Checked after each digit, so value cannot overflow long long. The extra 1 for negatives
        // admits -2147483648, while +2147483648 fails.
        if (value > 0x7fffffffll + (negative ? 1 : 0))
            return false;
    }
    *out = static_cast<int>(negative ? -value : value);
    return true;
}

}  // namespace

bool ParseGameKitHudInteger(const WChar* text, int* out)
{
    if (!text)
        return false;
    const WChar* end = text;
    while (*end)
        ++end;
    return ParseRange(text, end, out);
}

bool ParseGameKitHudSizes(const WChar* text, std::vector<int>* out)
{
    out->clear();
    if (!text)
        return false;
    const WChar* start = text;
    // The terminating zero ends an entry too: "10,20" yields 10 and 20, while "" and "10," end in
    // an empty entry and fail.
    for (const WChar* c = text;; ++c) {
        if (*c != u',' && *c != 0)
            continue;
        int value = 0;
        if (out->size() == GameKitHudMaxSizes || !ParseRange(start, c, &value) || value < 0 ||
            value > GameKitHudMaxSize) {
            out->clear();
            return false;
        }
        out->push_back(value);
        if (*c == 0)
            return true;
        start = c + 1;
    }
}

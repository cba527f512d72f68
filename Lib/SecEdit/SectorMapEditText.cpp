/*
 * Turns query text into a single 64-bit number, a number list, a triple of doubles or a bounded
 * index list. The functions share no state, and each scans one zero-terminated string from left to
 * right. SecEditParseU64 and SecEditParsePosition write their output only on success, while
 * SecEditHostIndexList clears its outputs first and may leave a partial list on failure.
 * SecEditNumberList has no failure result and puts a marker value in the list instead.
 */
#include "SecEdit/SectorMapEditText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Decimal digits only, without overflow.
bool SecEditParseU64(const WChar* text, u64* out)
{
    if (!text || !*text)
        return false;
    u64 v = 0;
    for (const WChar* p = text; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        const u64 d = static_cast<u64>(*p - u'0');
        // Tests before multiplying, as the sum itself would wrap. With v = 1844674407370955161 the
        // digit 5 still fits and gives UINT64_MAX, while 6 is refused.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// Decimal numbers separated by any other characters; a text that starts with another character
// yields a first 0.
std::vector<u64> SecEditNumberList(const WChar* text)
{
    std::vector<u64> out;
    if (!text || !*text)
        return out;
    const WChar* p = text;
    // Keeps a leading gap visible: ",5" gives 0 and 5, but "5,,7" gives just 5 and 7.
    if (*p < u'0' || *p > u'9')
        out.push_back(0);
    while (*p) {
        while (*p && (*p < u'0' || *p > u'9'))
            ++p;
        if (!*p)
            break;
        u64 v = 0;
        // Stays set until the number ends, because a later small digit could pass the test again;
        // the digits are still consumed.
        bool overflow = false;
        for (; *p >= u'0' && *p <= u'9'; ++p) {
            const u64 d = static_cast<u64>(*p - u'0');
            if (v > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                v = v * 10 + d;
        }
        out.push_back(overflow ? UINT64_MAX : v);
    }
    return out;
}

// "(x,y,z)": three decimal numbers after "(", the last followed by ")" or the end.
bool SecEditParsePosition(const WChar* text, Triple* out)
{
    if (!text)
        return false;
    const WChar* p = text;
    while (*p && *p != u'(')
        ++p;
    if (!*p)
        return false;
    ++p;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        std::string number;
        while (*p == u' ')
            ++p;
        while ((*p >= u'0' && *p <= u'9') || *p == u'-' || *p == u'+' || *p == u'.' || *p == u'e' || *p == u'E')
            number += static_cast<char>(*p++);
        if (number.empty())
            return false;
        char* end = nullptr;
        v[i] = std::strtod(number.c_str(), &end);
        // strtod must use up the whole word, which rejects "1-2" and a lone "e"; the finite test
        // rejects "1e999".
        if (end != number.c_str() + number.size() || !std::isfinite(v[i]))
            return false;
        while (*p == u' ')
            ++p;
        if (i < 2) {
            if (*p != u',')
                return false;
            ++p;
        } else if (*p != u')' && *p != 0) {
            return false;
        }
    }
    *out = Triple(v[0], v[1], v[2]);
    return true;
}

bool SecEditHostIndexList(const WChar* text, u32 maxIndex, size_t maxCount, std::vector<u32>* indexes,
                          std::u16string* badWord)
{
    indexes->clear();
    badWord->clear();
    for (const WChar* p = text; p && *p;) {
        while (*p && (*p < u'0' || *p > u'9'))
            ++p;
        if (!*p)
            break;
        const WChar* start = p;
        u64 v = 0;
        // Capped, so that a long run of digits neither overflows nor passes for a small index.
        for (; *p >= u'0' && *p <= u'9'; ++p)
            v = std::min<u64>(v * 10 + static_cast<u64>(*p - u'0'), u64(1) << 32);
        // The cap of 2^32 is above any u32 maxIndex, so 4294967297 fails here instead of being
        // cast to 1.
        if (v < 1 || v > maxIndex) {
            badWord->assign(start, p);
            return false;
        }
        indexes->push_back(static_cast<u32>(v));
        // Checked after the push, so a failure by count leaves maxCount + 1 entries in the list.
        if (indexes->size() > maxCount)
            return false;
    }
    return true;
}

/*
 * Checks text from outside before the cache code acts on it: a serial is parsed with overflow
 * detection, and a path is tested character by character, then component by component.
 */
#include "CacheRevision/CacheRevisionSerial.h"

bool CacheRevisionParseSerial(const std::string& bytes, u64* serial)
{
    size_t begin = 0;
    size_t end = bytes.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    if (begin == end)
        return false;
    unsigned base = 10;
    // "010" reads as 8. A lone "0" is too short for either prefix and stays decimal zero, while a
    // bare "0x" falls to the octal branch and fails at the x.
    if (end - begin > 2 && bytes[begin] == '0' && (bytes[begin + 1] == 'x' || bytes[begin + 1] == 'X')) {
        base = 16;
        begin += 2;
    } else if (end - begin > 1 && bytes[begin] == '0') {
        base = 8;
        begin += 1;
    }
    u64 n = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = bytes[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tests n * base + d for overflow without computing it. In decimal, 1844674407370955161
        // may be followed by 5, the 64-bit maximum, but not by 6.
        if (d >= base || n > (~u64(0) - d) / base)
            return false;
        n = n * base + d;
    }
    *serial = n;
    return true;
}

bool CacheRevisionPathBelowRoot(const std::u16string& path)
{
    if (path.empty() || path[0] != u'/')
        return false;
    for (char16_t c : path)
        if (c < 0x20 || c == 0x7f || c == u'\\')
            return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos)
            end = path.size();
        // Whole components are compared, so "/a/../b" is refused while "/a..b" passes.
        if (path.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

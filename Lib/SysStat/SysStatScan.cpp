/*
 * Matches one line of 8-bit text against a scanf-like format and walks a longer text line by line.
 * SysStatScan moves two cursors, one through the text and one through the format, and hands each
 * number to a helper that advances the text cursor and writes the target only on success. The
 * first mismatch ends the scan, so the result counts the targets filled up to there. SysStatLines
 * holds just a pointer into the caller's text, which must stay alive and unchanged while lines are
 * taken from it.
 */
#include "SysStat/SysStatScan.h"

#include <charconv>
#include <cstring>

namespace {

// Longest number taken (a double printed with "%f" can have over 300 digits).
constexpr size_t kMaxNumber = 400;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipBlanks(const char*& p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
}

bool IsNumberChar(char c)
{
    // Letters are let through for exponents such as "1e+05" and for "inf" and "nan"; from_chars
    // decides what is really a number.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+';
}

// Extent of the token a number conversion may read: [p, tokenEnd).
const char* NumberEnd(const char* p, const char* end)
{
    const char* q = p;
    // With "<=" the token can reach 401 characters, one more than allowed, which is how ScanDouble
    // tells a too long number from one of exactly 400.
    while (q < end && IsNumberChar(*q) && static_cast<size_t>(q - p) <= kMaxNumber)
        ++q;
    return q;
}

template <class T>
bool ScanUnsigned(const char*& p, const char* end, T max, T* out)
{
    u64 v = 0;
    const auto [next, ec] = std::from_chars(p, end, v);
    // The value is read in 64 bits and then compared with max, so 65536 for a 16-bit target fails
    // instead of becoming 0. A minus sign fails too, as from_chars takes none for unsigned types.
    if (ec != std::errc() || next == p || v > static_cast<u64>(max))
        return false;
    if (next < end && *next >= '0' && *next <= '9')
        return false;
    *out = static_cast<T>(v);
    p = next;
    return true;
}

bool ScanSigned(const char*& p, const char* end, s32* out)
{
    s32 v = 0;
    const auto [next, ec] = std::from_chars(p, end, v);
    // from_chars reports a value outside 32 bits, such as 2147483648, as an error, so nothing
    // wraps.
    if (ec != std::errc() || next == p)
        return false;
    *out = v;
    p = next;
    return true;
}

bool ScanDouble(const char*& p, const char* end, double* out)
{
    const char* start = p;
    if (start < end && *start == '+')
        ++start;  // from_chars takes no plus sign
    const char* tokenEnd = NumberEnd(start, end);
    if (static_cast<size_t>(tokenEnd - start) > kMaxNumber)
        return false;
    double v = 0;
    const auto [next, ec] = std::from_chars(start, tokenEnd, v);
    if (ec != std::errc() || next == start)
        return false;
    *out = v;
    // The cursor stops where the conversion did, not at tokenEnd: "1.5abc" gives 1.5 and leaves
    // "abc" to the format.
    p = next;
    return true;
}

// Parses "[set]" or "[^set]" at f (just after "%" and its width); *setEnd is past the "]".
bool InSet(const char* set, const char* setEnd, bool negate, char c)
{
    bool found = false;
    for (const char* s = set; s < setEnd; ++s) {
        // A "-" forms a range only with a character on both sides inside the set; as the last
        // character it stands for itself.
        if (s + 2 < setEnd && s[1] == '-') {
            if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(s[0]) &&
                static_cast<unsigned char>(c) <= static_cast<unsigned char>(s[2]))
                found = true;
            // Together with the loop's own step this passes all three characters of the range.
            s += 2;
        } else if (*s == c) {
            found = true;
        }
    }
    return found != negate;
}

}  // namespace

int SysStatScan(const char* begin, const char* end, const char* format, const SysStatScanArg* args, int count,
                bool* complete)
{
    // Cleared first, so each early return below reports an incomplete match.
    if (complete)
        *complete = false;
    if (!begin || !format)
        return 0;
    const char* p = begin;
    const char* f = format;
    int stored = 0;
    int next = 0;
    while (*f) {
        if (IsBlank(*f)) {
            while (IsBlank(*f))
                ++f;
            SkipBlanks(p, end);
            continue;
        }
        // "%%" takes the same path as an ordinary character, after stepping to the second "%".
        if (*f != '%' || f[1] == '%') {
            if (*f == '%')
                ++f;
            if (p >= end || *p != *f)
                return stored;
            ++p;
            ++f;
            continue;
        }
        ++f;
        size_t width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + static_cast<size_t>(*f++ - '0');
        // Only "u" looks at these: two "l" select 64 bits, one "l" stays at 32, and "h" selects
        // 16.
        int longs = 0;
        bool half = false;
        while (*f == 'l' || *f == 'h') {
            if (*f == 'l')
                ++longs;
            else
                half = true;
            ++f;
        }
        const char conv = *f;
        if (!conv || next >= count)
            return stored;
        ++f;
        const SysStatScanArg& a = args[next++];
        switch (conv) {
        case 'd':
            SkipBlanks(p, end);
            // The argument's kind is compared before the cast, so a format that disagrees with its
            // argument ends the scan instead of writing the wrong size.
            if (a.kind != SysStatScanArg::Kind::S32 || !ScanSigned(p, end, static_cast<s32*>(a.target)))
                return stored;
            break;
        case 'u':
            SkipBlanks(p, end);
            if (longs >= 2) {
                if (a.kind != SysStatScanArg::Kind::U64 ||
                    !ScanUnsigned<u64>(p, end, ~u64{0}, static_cast<u64*>(a.target)))
                    return stored;
            } else if (half) {
                if (a.kind != SysStatScanArg::Kind::U16 ||
                    !ScanUnsigned<u16>(p, end, 0xFFFF, static_cast<u16*>(a.target)))
                    return stored;
            } else if (a.kind != SysStatScanArg::Kind::U32 ||
                       !ScanUnsigned<u32>(p, end, 0xFFFFFFFFu, static_cast<u32*>(a.target))) {
                return stored;
            }
            break;
        case 'f':
            SkipBlanks(p, end);
            if (a.kind != SysStatScanArg::Kind::Double || !ScanDouble(p, end, static_cast<double*>(a.target)))
                return stored;
            break;
        case 'c':
            if (a.kind != SysStatScanArg::Kind::Char || p >= end)
                return stored;
            *static_cast<char*>(a.target) = *p++;
            break;
        case 's':
        case '[': {
            if (a.kind != SysStatScanArg::Kind::Text || a.size == 0)
                return stored;
            const char* set = nullptr;
            const char* setEnd = nullptr;
            bool negate = false;
            if (conv == '[') {
                if (*f == '^') {
                    negate = true;
                    ++f;
                }
                set = f;
                if (*f == ']')
                    ++f;  // a leading "]" belongs to the set
                while (*f && *f != ']')
                    ++f;
                if (!*f)
                    return stored;
                setEnd = f++;
            } else {
                SkipBlanks(p, end);
            }
            // One byte is kept for the terminator: an 81-byte buffer takes 80 characters. A width
            // in the format can lower this limit but not raise it.
            size_t limit = a.size - 1;
            if (width > 0 && width < limit)
                limit = width;
            const char* start = p;
            while (p < end && (conv == 's' ? !IsBlank(*p) : InSet(set, setEnd, negate, *p))) {
                // Tested only when a further character would match, so a field of exactly limit
                // characters still succeeds.
                if (static_cast<size_t>(p - start) == limit)
                    return stored;  // overlong
                ++p;
            }
            // A word needs at least one character, while a set may match none, as for "{}" with
            // "{%[^}]}".
            if (conv == 's' && p == start)
                return stored;
            char* out = static_cast<char*>(a.target);
            std::memcpy(out, start, static_cast<size_t>(p - start));
            out[p - start] = 0;
            break;
        }
        default:
            return stored;
        }
        ++stored;
    }
    // Reached when the format is used up; text left over on the line does not matter.
    if (complete)
        *complete = true;
    return stored;
}

bool SysStatLines::next(const char** begin, const char** end)
{
    // A text that ends with a line break gives no extra empty line after it.
    if (!p_ || !*p_)
        return false;
    const char* nl = std::strchr(p_, '\n');
    *begin = p_;
    if (nl) {
        *end = nl;
        p_ = nl + 1;
        hadBreak_ = true;
    } else {
        *end = p_ + std::strlen(p_);
        p_ = *end;
        hadBreak_ = false;
    }
    return true;
}

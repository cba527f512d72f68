/*
 * Runs text, number and file calls on 16-bit wide characters and passes the system work to the Os
 * layer. File and environment calls turn wide names into UTF-8 in fixed stack buffers, call the
 * matching Os function and widen what text comes back; failures show as -1, false or null. File
 * operations also turn "\" into "/" and look names up without regard to case. Two number parsers
 * stand side by side, ParseBounded for the 32-bit calls and OwnStrtoull for the 64-bit ones, and
 * they accept different input.
 */
#include "UnicodeApi/StdlibU.h"

#include "LogApi/Log.h"
#include "Os/OsEnvironment.h"
#include "Os/OsFile.h"
#include "Os/OsLocale.h"
#include "Os/OsProcess.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Lead.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

static LogFacilityHandle sLog(u"Unicode");

// The step through unsigned char keeps bytes above 0x7F positive: where char is signed, 0xE9 would
// otherwise widen to 0xFFE9 instead of 0x00E9.
static inline WChar Widen(char c) { return static_cast<WChar>(static_cast<unsigned char>(c)); }

// ---------------------------------------------------------------------------------------------
// Formatting with interned strings, and the engine's diagnostic
// ---------------------------------------------------------------------------------------------

namespace {

// The conversion comes as a pointer and a length, so it is printed through the precision of %.*s
// and needs no terminator of its own.
void LogPrintfMismatch(const WChar* percent, int length, const WChar* wanted, const WChar* given)
{
    ZLOG(sLog, 3, u"Format conversion \"%.*s\" takes %s, not %s: nothing printed\n", length, percent, wanted,
         given);
}

// The comma expression makes the call while this file's statics are initialised and then yields
// true. It must stay below sLog, which the reporter uses and which is constructed first because it
// is declared first.
const bool sMismatchReporterInstalled = (SetPrintfMismatchReporter(&LogPrintfMismatch), true);

}  // namespace

// Wraps the array in a PrintfArgSource from which the engine fetches texts by index through
// idText. A null ids counts as zero arguments, whatever count says.
int VsnprintfU(WChar* out, size_t size, const WChar* format, int count, const StringId* ids)
{
    PrintfArgSource src;
    src.isArgList = false;
    src.idCount = ids ? count : 0;
    src.ids = ids;
    src.idText = [](const StringId* array, int index) { return array[index].chars(); };
    return VsnprintfU(out, size, format, src);
}

// ---------------------------------------------------------------------------------------------
// Texts, characters and case
// ---------------------------------------------------------------------------------------------

size_t WcslenU(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Compares lower-cased units and returns their difference, so the sign gives the order: "ab"
// against "ABC" ends at 0 - 'c' = -99. The end test follows the difference test, so a zero there
// means that both texts ended together.
int WcsicmpU(const WChar* a, const WChar* b)
{
    for (;; ++a, ++b) {
        const int ca = towlowerU(*a);
        const int cb = towlowerU(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

// Stops at count units or at a common terminator, so count may exceed both lengths. A count of 0
// compares equal.
int WcsnicmpU(const WChar* a, const WChar* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int ca = towlowerU(a[i]);
        const int cb = towlowerU(b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

namespace {
bool IsDelimiter(WChar c, const WChar* delimiters)
{
    for (const WChar* d = delimiters; *d; ++d)
        if (*d == c)
            return true;
    return false;
}
}  // namespace

// Cuts the text in place, so it must be writable. With "a,,b" and ",", the first call zeroes index
// 1 and stores index 2; the next, with a null text, skips the second comma and returns "b". Runs
// of delimiters therefore yield no empty tokens.
WChar* WcstokU(WChar* text, const WChar* delimiters, WChar** context)
{
    WChar* p = text ? text : *context;
    if (!p)
        return nullptr;
    while (*p && IsDelimiter(*p, delimiters))
        ++p;
    // The context is left on the terminator, so further calls with a null text keep returning
    // null.
    if (*p == 0) {
        *context = p;
        return nullptr;
    }
    WChar* token = p;
    while (*p && !IsDelimiter(*p, delimiters))
        ++p;
    // Stepping past the new terminator is needed for the next call to go on; at the real end of
    // the text p stays put instead of running beyond it.
    if (*p) {
        *p = 0;
        ++p;
    }
    *context = p;
    return token;
}

bool iswalnumU(WChar c) { return OsCharIsAlnum(c); }
bool iswalphaU(WChar c) { return OsCharIsAlpha(c); }
bool iswpunctU(WChar c) { return OsCharIsPunct(c); }
bool iswspaceU(WChar c) { return OsCharIsSpace(c); }
bool iswupperU(WChar c) { return OsCharIsUpper(c); }
bool iswlowerU(WChar c) { return OsCharIsLower(c); }

// ASCII is mapped by arithmetic without asking the Os layer. A mapping above 0xFFFF does not fit
// one WChar, so the character is then returned unchanged.
WChar towlowerU(WChar c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c;
    const u32 r = OsCharToLower(c);
    return r <= 0xFFFF ? static_cast<WChar>(r) : c;
}

WChar towupperU(WChar c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<WChar>(c - 32) : c;
    const u32 r = OsCharToUpper(c);
    return r <= 0xFFFF ? static_cast<WChar>(r) : c;
}

// Changes A to Z only, in place, and leaves letters above 0x7F alone; struprU differs, as it maps
// every character through towupperU.
WChar* strlwrU(WChar* text)
{
    for (WChar* p = text; *p; ++p)
        if (*p >= u'A' && *p <= u'Z')
            *p = static_cast<WChar>(*p + 32);
    return text;
}

WChar* struprU(WChar* text)
{
    for (WChar* p = text; *p; ++p)
        *p = towupperU(*p);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

double StrtodU(const WChar* text, WChar** end)
{
    const WChar* p = text;
    while (iswspaceU(*p))
        ++p;
    // The number's characters are ASCII: copy the ASCII run and let the C-locale parser read it.
    char small[512];
    size_t len = 0;
    while (p[len] != 0 && p[len] < 0x80)
        ++len;
    // The array holds 511 characters and the terminator; a longer run moves to the heap and is
    // freed once the parser's stop position has been turned into a count.
    char* buf = small;
    if (len >= sizeof small)
        buf = new char[len + 1];
    for (size_t i = 0; i < len; ++i)
        buf[i] = static_cast<char>(p[i]);
    buf[len] = 0;
    char* stop = nullptr;
    const double v = OsStrtodC(buf, &stop);
    const size_t used = static_cast<size_t>(stop - buf);
    if (buf != small)
        delete[] buf;
    // One byte was copied per wide character, so the byte count also serves as an offset into p.
    // When nothing was read, end goes back to the very start, before the skipped white space.
    if (end)
        *end = const_cast<WChar*>(used ? p + used : text);
    return v;
}

namespace {

int DigitValue(WChar c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // 99 is above the largest base, 36, so any other character ends the digit loop without a
    // separate test.
    return 99;
}

// The C library's strtoul rules: white space, sign, "0x" and octal prefixes, saturation at max.
u64 ParseBounded(const WChar* text, WChar** end, int base, u64 max, bool& negative, bool& overflow)
{
    negative = false;
    overflow = false;
    const WChar* p = text;
    // An unusable base reads nothing: end is the start of the text, errno is EINVAL and the result
    // is 0 with both flags false.
    if (base < 0 || base == 1 || base > 36) {
        if (end)
            *end = const_cast<WChar*>(text);
        errno = EINVAL;
        return 0;
    }
    while (iswspaceU(*p))
        ++p;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    // The prefix is taken only when a hexadecimal digit follows it. In "0xg" the "0" is the whole
    // number and end points at the "x".
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading zero is not skipped here, so a plain "0" still counts as one digit read.
        base = p[0] == u'0' ? 8 : 10;
    }
    const WChar* digits = p;
    u64 v = 0;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        // Tests before multiplying, so v never passes max. With max 2147483648 and base 10, v =
        // 214748364 accepts the digit 8 (2147483640 / 10 is 214748364) but not 9 (2147483639 / 10
        // is 214748363). After an overflow the loop goes on, so that end lies behind the whole
        // number.
        if (v > (max - static_cast<u64>(d)) / static_cast<u64>(base))
            overflow = true;
        else
            v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    if (end)
        *end = const_cast<WChar*>(p == digits ? text : p);
    // A sign without digits is no number, so callers see a plain 0.
    if (p == digits)
        negative = false;
    return v;
}

// One body for char and wide text. It is narrower than ParseBounded: it skips spaces but no other
// white space, takes no "+", and recognises "0x", with a small x, only when base is 0. Digits go
// up to f.
template <class Ch>
u64 OwnStrtoull(const Ch* text, Ch** end, int base)
{
    const Ch* p = text;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (base == 0) {
        if (p[0] == '0' && p[1] == 'x') {
            base = 16;
            p += 2;
        } else if (p[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    u64 v = 0;
    bool overflow = false;
    for (;; ++p) {
        const Ch c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        // The same test before multiplying as in ParseBounded: from 1844674407370955161 in base 10
        // the digit 5 still fits and gives the largest u64, while 6 overflows.
        if (v > (UINT64_MAX - static_cast<u64>(d)) / static_cast<u64>(base))
            overflow = true;
        else
            v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    if (end)
        *end = const_cast<Ch*>(p);
    // Overflow wins over the sign, so a negative number that is too long also gives UINT64_MAX.
    // errno is written in this case alone and otherwise keeps its old value.
    if (overflow) {
        errno = ERANGE;
        return UINT64_MAX;
    }
    // Negation wraps modulo 2^64: "-1" gives 18446744073709551615.
    return negative ? 0 - v : v;
}

}  // namespace

s32 StrtolU(const WChar* text, WChar** end, int base)
{
    bool negative, overflow;
    // The limit is the magnitude of INT32_MIN, one more than INT32_MAX, so that "-2147483648"
    // parses without overflow; the next test turns away the same magnitude without a minus sign.
    const u64 limit = 0x80000000u;
    const u64 v = ParseBounded(text, end, base, limit, negative, overflow);
    if (!negative && (overflow || v > 0x7FFFFFFFu)) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (negative && overflow) {
        errno = ERANGE;
        return INT32_MIN;
    }
    // Negating as u32 avoids signed overflow: 0x80000000 negates to itself and becomes INT32_MIN.
    return negative ? static_cast<s32>(0 - static_cast<u32>(v)) : static_cast<s32>(v);
}

u32 StrtoulU(const WChar* text, WChar** end, int base)
{
    bool negative, overflow;
    const u64 v = ParseBounded(text, end, base, 0xFFFFFFFFu, negative, overflow);
    if (overflow) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    // A minus sign wraps modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
}

u64 StrtoullU(const WChar* text, WChar** end, int base)
{
    return OwnStrtoull(text, end, base);
}

u64 ZamtaStrtoull(const char* text, char** end, int base)
{
    return OwnStrtoull(text, end, base);
}

u64 StrtoullUFits(const WChar* text, WChar** end, int base, bool* fits)
{
    // The largest u64 is both a valid value and the overflow result, so only errno tells them
    // apart. It is cleared first, because a stale ERANGE would look like an overflow, and put back
    // afterwards, so the caller's errno is unchanged.
    const int saved = errno;
    errno = 0;
    const u64 v = OwnStrtoull(text, end, base);
    *fits = errno != ERANGE;
    errno = saved;
    return v;
}

// ---------------------------------------------------------------------------------------------
// 8-bit conversions (Latin-1)
// ---------------------------------------------------------------------------------------------

size_t WcstombsU(char* out, const WChar* text, size_t size)
{
    // With a null out nothing is stored and size is ignored: the call counts the bytes needed, or
    // gives size_t(-1) when a character above 0xFF has no single-byte form.
    size_t n = 0;
    for (; text[n]; ++n) {
        if (text[n] > 0xFF)
            return static_cast<size_t>(-1);
        if (out) {
            if (n >= size)
                break;
            out[n] = static_cast<char>(text[n]);
        }
    }
    // The terminator is written only if room is left: "abc" into 3 bytes stores three characters,
    // no terminator, and returns 3.
    if (out && n < size)
        out[n] = 0;
    return n;
}

// Follows the counting and termination rules of WcstombsU, but cannot fail, since every byte has a
// wide character.
size_t MbstowcsU(WChar* out, const char* text, size_t size)
{
    size_t n = 0;
    for (; text[n]; ++n) {
        if (out) {
            if (n >= size)
                break;
            out[n] = Widen(text[n]);
        }
    }
    if (out && n < size)
        out[n] = 0;
    return n;
}

int WctombU(char* out, WChar c)
{
    if (c > 0xFF)
        return -1;
    *out = static_cast<char>(c);
    return 1;
}

// Returns 0 for the terminator, which is still stored, and 1 for any other byte. A null text or a
// size of 0 gives -1.
int MbtowcU(WChar* out, const char* text, size_t size)
{
    if (!text || size == 0)
        return -1;
    if (out)
        *out = Widen(*text);
    return *text ? 1 : 0;
}

namespace {

bool HasLoneSurrogate(const WChar* text)
{
    // A high surrogate directly followed by a low one is stepped over as a pair; any other
    // surrogate is alone. Looking at text[i + 1] stays inside the text because text[i] is not the
    // terminator.
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (text[i] >= 0xD800 && text[i] <= 0xDFFF)
            return true;
    }
    return false;
}

// The UTF-8 bytes of a wide text; false with errno EINVAL (a lone surrogate) or ENAMETOOLONG.
bool Utf8Of(const WChar* text, char* out, size_t size)
{
    if (LocalPathToUtf8(text, WcslenU(text), out, size))
        return true;
    // The converter reports just success or failure, so the text is scanned again to choose
    // between the two errno values.
    errno = HasLoneSurrogate(text) ? EINVAL : ENAMETOOLONG;
    return false;
}

// The UTF-8 bytes of a wide name with "\" turned into "/".
bool PlainName8(const WChar* name, char* out, size_t size)
{
    if (!Utf8Of(name, out, size))
        return false;
    // Replacing bytes after the conversion cannot damage a character, since the bytes of a
    // multi-byte UTF-8 sequence are all 0x80 or above.
    for (char* p = out; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

// Widens UTF-8 bytes into out (size units); false when they do not fit.
bool WideOf(const char* text, WChar* out, size_t size)
{
    return LocalPathFromUtf8(text, out, size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------------------------

namespace {
constexpr size_t kEnvUnits = 200;
// Holds the result of GetenvU for one thread; the next successful call on that thread overwrites
// it, so callers that keep a value must copy it.
thread_local WChar tEnvBuffer[kEnvUnits];

bool ToEnv8(const WChar* text, char (&out)[kEnvUnits + 1])
{
    return LocalPathToUtf8(text, WcslenU(text), out, sizeof out);
}
}  // namespace

const WChar* GetenvU(const WChar* name)
{
    char name8[kEnvUnits + 1];
    if (!ToEnv8(name, name8))
        return nullptr;
    const char* value = OsGetenv(name8);
    if (!value)
        return nullptr;
    // Cut to the buffer at a character boundary.
    char cut[kEnvUnits];
    size_t n = 0;
    while (value[n] && n < kEnvUnits - 1)
        ++n;
    // If the first byte left out continues a character, the cut moves back to that character's
    // lead byte. When a two-byte character fills bytes 198 and 199, n goes from 199 to 198 and the
    // character is dropped whole.
    while (n > 0 && value[n] && Utf8Continuation(static_cast<u8>(value[n])))
        --n;
    std::memcpy(cut, value, n);
    cut[n] = 0;
    if (!WideOf(cut, tEnvBuffer, kEnvUnits))
        return nullptr;
    return tEnvBuffer;
}

int PutenvU(const WChar* name, const WChar* value)
{
    char name8[kEnvUnits + 1];
    char value8[kEnvUnits + 1];
    // A name that is empty or contains "=" is refused, since "=" separates name and value in the
    // environment. A name or value that does not convert into its buffer gives EINVAL too.
    if (!ToEnv8(name, name8) || !ToEnv8(value, value8) || name8[0] == 0 || std::strchr(name8, '=')) {
        errno = EINVAL;
        return -1;
    }
    // An empty value removes the variable instead of storing an empty one.
    return value8[0] == 0 ? OsUnsetenv(name8) : OsSetenv(name8, value8);
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

namespace {

// The 8-bit name of a file operation: plain conversion, then components that do not exist are
// looked up without regard to case.
bool FileName8(const WChar* name, char (&out)[OsFileNameMax])
{
    char plain[OsFileNameMax];
    if (!PlainName8(name, plain, sizeof plain))
        return false;
    return OsFileResolveNoCase(plain, out, sizeof out);
}

// As FileName8, for the operations that report a failed conversion in the log.
bool LoggedFileName8(const WChar* name, char (&out)[OsFileNameMax])
{
    if (FileName8(name, out))
        return true;
    // errno is kept across the log call, which might change it, because callers read it after the
    // -1.
    const int e = errno;
    if (e == ENAMETOOLONG)
        ZLOG(sLog, 4, u"filename too long\n");
    else
        ZLOG(sLog, 4, u"unable to convert filename to ascii\n");
    errno = e;
    return false;
}

u32 Seconds32(s64 t)
{
    // Keeps the low 32 bits, so -1 becomes 4294967295.
    return static_cast<u32>(t);
}

}  // namespace

FILE* FopenU(const WChar* name, const WChar* mode)
{
    char name8[OsFileNameMax];
    char mode8[32];
    if (!FileName8(name, name8) || !Utf8Of(mode, mode8, sizeof mode8))
        return nullptr;
    return OsFileOpen(name8, mode8);
}

// Fills info only after both the name lookup and the query succeed; on -1 it is untouched.
// creationTime is taken from the changeTime of the Os status.
int StatU(const WChar* name, StatInfo* info)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    OsFileStatus st;
    if (OsFileStat(name8, &st) != 0)
        return -1;
    info->size = static_cast<u32>(st.size);
    info->isDirectory = st.isDirectory;
    info->isRegularFile = st.isRegularFile;
    info->modificationTime = Seconds32(st.modificationTime);
    info->creationTime = Seconds32(st.changeTime);
    info->writable = st.ownerWritable;
    return 0;
}

int UtimeU(const WChar* name, const UtimeBuf* times)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    if (OsFileSetTimes(name8, times->accessTime, times->modificationTime) == 0)
        return 0;
    // Four errors are logged by name and others return -1 silently. errno is saved first and
    // restored, so that logging cannot hide the cause.
    const int e = errno;
    if (e == EACCES)
        ZLOG(sLog, 3, u"Utime Failed with EACCES\n");
    else if (e == EINVAL)
        ZLOG(sLog, 3, u"Utime Failed with EINVAL\n");
    else if (e == EMFILE)
        ZLOG(sLog, 3, u"Utime Failed with EMFILE\n");
    else if (e == ENOENT)
        ZLOG(sLog, 3, u"Utime Failed with ENOENT\n");
    errno = e;
    return -1;
}

int RenameU(const WChar* from, const WChar* to)
{
    char from8[OsFileNameMax];
    char to8[OsFileNameMax];
    if (!LoggedFileName8(from, from8) || !LoggedFileName8(to, to8))
        return -1;
    return OsFileRename(from8, to8);
}

int CopyU(const WChar* from, const WChar* to)
{
    char from8[OsFileNameMax];
    char to8[OsFileNameMax];
    if (!LoggedFileName8(from, from8) || !LoggedFileName8(to, to8))
        return -1;
    return OsFileCopy(from8, to8);
}

int MkdirU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileMakeDirectory(name8);
}

int RmdirU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileRemoveDirectory(name8);
}

int UnlinkU(const WChar* name)
{
    char name8[OsFileNameMax];
    if (!LoggedFileName8(name, name8))
        return -1;
    return OsFileUnlink(name8);
}

int ChdirU(const WChar* path)
{
    char name8[OsFileNameMax];
    if (!FileName8(path, name8))
        return -1;
    return OsFileChangeDirectory(name8);
}

WChar* GetCwdU(WChar* buffer, size_t size)
{
    if (size == 0) {
        errno = ERANGE;
        return nullptr;
    }
    // Emptied before anything can fail, and again after a failed widening, so a caller that
    // ignores the null result finds an empty text.
    buffer[0] = 0;
    char cwd[OsFileNameMax];
    if (!OsFileGetCwd(cwd, sizeof cwd))
        return nullptr;
    if (!WideOf(cwd, buffer, size)) {
        buffer[0] = 0;
        errno = ERANGE;
        return nullptr;
    }
    return buffer;
}

// Works on the text alone: the path need not exist and links are not followed. out is written at
// the very end, so it may be the same buffer as path and is unchanged on failure.
WChar* FullPathU(WChar* out, const WChar* path, size_t size)
{
    WChar joined[2 * OsFileNameMax];
    size_t n = 0;
    const bool absolute = path[0] == u'/' || path[0] == u'\\';
    if (!absolute) {
        char cwd[OsFileNameMax];
        if (!OsFileGetCwd(cwd, sizeof cwd))
            return nullptr;
        // The folder may use only half of joined, which leaves room for the separator added behind
        // it.
        if (!WideOf(cwd, joined, OsFileNameMax))
            return nullptr;
        n = WcslenU(joined);
        joined[n++] = u'/';
    }
    for (const WChar* p = path; *p; ++p) {
        // Keeps one unit free for the terminator written after the loop.
        if (n + 1 >= ZAMTA_ARRAY_COUNT(joined)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        joined[n++] = *p == u'\\' ? u'/' : *p;
    }
    joined[n] = 0;
    // Fold ".", ".." and repeated separators; ".." never climbs above the root.
    WChar result[2 * OsFileNameMax];
    size_t r = 0;
    size_t i = 0;
    while (i < n) {
        while (i < n && joined[i] == u'/')
            ++i;
        size_t e = i;
        while (e < n && joined[e] != u'/')
            ++e;
        const size_t len = e - i;
        if (len == 0)
            break;
        if (len == 1 && joined[i] == u'.') {
        } else if (len == 2 && joined[i] == u'.' && joined[i + 1] == u'.') {
            // Drops the last component and then its slash. For "/a/b/../c" result grows to "/a/b",
            // shrinks to "/a" and ends as "/a/c". At the root r is already 0 and both steps do
            // nothing.
            while (r > 0 && result[r - 1] != u'/')
                --r;
            if (r > 0)
                --r;
        } else {
            result[r++] = u'/';
            std::memcpy(result + r, joined + i, len * sizeof(WChar));
            r += len;
        }
        i = e;
    }
    // Components bring their own leading slash, so an empty result stands for the root.
    if (r == 0)
        result[r++] = u'/';
    if (r + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(out, result, r * sizeof(WChar));
    out[r] = 0;
    return out;
}

int MktempU(WChar* nameTemplate)
{
    char plain[OsFileNameMax];
    if (!PlainName8(nameTemplate, plain, sizeof plain))
        return -1;
    // Only the folder is looked up without regard to case; the last component is the pattern.
    char name8[OsFileNameMax];
    // A name without a slash, or with just a leading one, has no folder to look up and is used as
    // it stands. Otherwise the slash is zeroed for the lookup and put back, so that it is copied
    // along with the last component.
    char* slash = std::strrchr(plain, '/');
    if (slash && slash != plain) {
        *slash = 0;
        if (!OsFileResolveNoCase(plain, name8, sizeof name8))
            return -1;
        *slash = '/';
        const size_t folder = std::strlen(name8);
        std::memcpy(name8 + folder, slash, std::strlen(slash) + 1);
    } else {
        std::memcpy(name8, plain, std::strlen(plain) + 1);
    }
    if (OsFileCreateUnique(name8) != 0)
        return -1;
    // The name differs from the template only in its pattern letters and the case of folders.
    WideOf(name8, nameTemplate, WcslenU(nameTemplate) + 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------------------------

bool ParseStringForValidURL(const WChar* text, const WChar** end)
{
    *end = nullptr;
    while (iswspaceU(*text))
        ++text;
    size_t n = WcslenU(text);
    for (WChar sep : {u' ', u'\t', u'\n'}) {
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == sep) {
                n = i;
                *end = text + i;
                break;
            }
        }
    }
    static const WChar kHttp[] = u"http://";
    size_t k = 0;
    while (k < 7 && text[k] == kHttp[k])
        ++k;
    if (k == 7) {
        const WChar c = text[7];
        return c != 0 && (iswpunctU(c) || iswalnumU(c));
    }
    if (n > 8 && text[0] == u'w' && text[1] == u'w' && text[2] == u'w' && text[3] == u'.') {
        for (size_t i = 4; i < n - 4; ++i)
            if (!iswpunctU(text[i]) && !iswalnumU(text[i]))
                return false;
        return true;
    }
    return false;
}

// Wide-character runtime layer and the formatting engine.
//
// Formatting: SnprintfU(out, size, u"format", args...) formats typed arguments (PrintfArg.h) into
// out. Conversions: %d %u %x (32 bits; "ll", "L" or "q" before them for 64 bits), %e %f %g,
// %s (wide text), %a (8-bit text, bytes widened as Latin-1), %c, %p, %% and %h<c> (hashes the
// arguments of conversion c instead of printing them; "hash=%08x" follows). Flags "-", "+", "0",
// "'" (double quotes of a text become single quotes), width, "." precision and "*". %ts and %Ts
// print the bytes of a buffer or chain; the letters A to Z (but L and T) call the extension
// registered with SetStdioPrintfExtension. Any other conversion ends the output.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

class StringId;

// Where a conversion takes its arguments from: the typed argument list of a call, or an array of
// StringIds (then only %s takes arguments).
struct PrintfArgSource
{
    const PrintfArg* args = nullptr;
    int argCount = 0;
    int argNext = 0;
    int idCount = 0;
    const StringId* ids = nullptr;
    int idNext = 0;
    bool isArgList = true;
    // Text of ids[index]; set by the StringId-array form.
    const WChar* (*idText)(const StringId* ids, int index) = nullptr;

    // The next typed argument, or null when the list is used up (or the source is an array).
    const PrintfArg* next()
    {
        if (!isArgList || argNext >= argCount)
            return nullptr;
        return &args[argNext++];
    }
    bool exhausted() const { return isArgList ? argNext >= argCount : idNext >= idCount; }
};

// Handler of a conversion letter from "A" to "Z". format writes at most room characters at out
// (the terminator's place is not part of room) and returns how many it wrote. percent points at
// the "%" that opens the conversion; the handler takes its arguments from source.
class PixStdioPrintfExtension
{
public:
    virtual int format(WChar* out, int room, const WChar* percent, PrintfArgSource& source) = 0;

protected:
    ~PixStdioPrintfExtension() = default;
};

// Registers the handler of a letter (at most "Z"; null removes it). Meant for static initialisers;
// the table is not locked.
ZAMTA_KERNEL_API void SetStdioPrintfExtension(WChar letter, PixStdioPrintfExtension* extension);

// Reader of the bytes of a buffer (%ts, %ta) or a buffer chain (%Ts, %Ta), installed by the buffer
// module. forEachPiece calls visit for each contiguous piece of the object's data, in order, until
// visit returns false.
class PixPrintfByteSource
{
public:
    virtual void forEachPiece(const void* object, bool chain, bool (*visit)(const u8* data, size_t length, void* context),
                              void* context) = 0;

protected:
    ~PixPrintfByteSource() = default;
};

ZAMTA_KERNEL_API void SetPrintfByteSource(PixPrintfByteSource* source);

// The object of a conversion that takes one kind of pointer (%t, %T, an extension letter such as
// %X): true with *object set when a is of that kind, a bare null or missing (*object null then).
// Any other argument is refused with a log line naming the conversion (the length characters
// from percent): false, and the conversion prints nothing.
// Receives the refusal of PrintfObjectArgument: the conversion (length characters from percent),
// what it takes and what it was given. The runtime installs one that logs; without one the
// refusal is silent.
using PrintfMismatchReporter = void (*)(const WChar* percent, int length, const WChar* wanted, const WChar* given);
ZAMTA_KERNEL_API void SetPrintfMismatchReporter(PrintfMismatchReporter reporter);

ZAMTA_KERNEL_API bool PrintfObjectArgument(const PrintfArg* a, PrintfArg::Kind kind, const WChar* percent, int length,
                                           const void** object);

// Formats into out (size characters including the terminator); returns the characters written,
// not counting the terminator. Size 0 writes nothing.
ZAMTA_KERNEL_API int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgList args);
ZAMTA_KERNEL_API int VsnprintfU(WChar* out, size_t size, const WChar* format, PrintfArgSource& source);
// Only %s takes arguments: the texts of ids[0], ids[1], ... in order.
ZAMTA_KERNEL_API int VsnprintfU(WChar* out, size_t size, const WChar* format, int count, const StringId* ids);

template <PrintfArgument... A>
inline int SnprintfU(WChar* out, size_t size, const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VsnprintfU(out, size, format, pack.list());
}

// Characters of each of the two static buffers of StaticBufPrintfU.
constexpr size_t StaticBufPrintfSize = 51200;

// Formats into one of two static buffers, used in turn: the text stays valid until two further
// calls. For single-threaded diagnostics only.
ZAMTA_KERNEL_API const WChar* VStaticBufPrintfU(const WChar* format, PrintfArgList args);

template <PrintfArgument... A>
inline const WChar* StaticBufPrintfU(const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VStaticBufPrintfU(format, pack.list());
}

// Text helpers.
ZAMTA_KERNEL_API size_t WcslenU(const WChar* text);
// Case-insensitive comparison (towlowerU of each unit): <0, 0 or >0.
ZAMTA_KERNEL_API int WcsicmpU(const WChar* a, const WChar* b);
ZAMTA_KERNEL_API int WcsnicmpU(const WChar* a, const WChar* b, size_t count);
// Splits text into tokens separated by characters of delimiters. The first call passes the text
// (which is changed: a terminator ends each token), later calls null; *context keeps the place.
ZAMTA_KERNEL_API WChar* WcstokU(WChar* text, const WChar* delimiters, WChar** context);

// Characters and case.
inline int wctodigit(WChar c) { return static_cast<int>(c) - '0'; }
inline bool iswasciiU(WChar c) { return c < 128; }
// The value of a hexadecimal digit, -1 for any other unit.
inline int HexDigitValueU(WChar c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
inline bool iswprintableU(WChar c) { return c >= 32 && c <= 126; }
ZAMTA_KERNEL_API bool iswalnumU(WChar c);
ZAMTA_KERNEL_API bool iswalphaU(WChar c);
ZAMTA_KERNEL_API bool iswpunctU(WChar c);
ZAMTA_KERNEL_API bool iswspaceU(WChar c);
ZAMTA_KERNEL_API bool iswupperU(WChar c);
ZAMTA_KERNEL_API bool iswlowerU(WChar c);
ZAMTA_KERNEL_API WChar towlowerU(WChar c);
ZAMTA_KERNEL_API WChar towupperU(WChar c);
// In place: only "A" to "Z" become lower case.
ZAMTA_KERNEL_API WChar* strlwrU(WChar* text);
// In place, every character through towupperU.
ZAMTA_KERNEL_API WChar* struprU(WChar* text);

// Numbers, always with the C locale's rules. end (when not null) receives the first character
// not used. StrtolU and StrtoulU give 32-bit results and saturate with errno ERANGE.
ZAMTA_KERNEL_API double StrtodU(const WChar* text, WChar** end);
ZAMTA_KERNEL_API s32 StrtolU(const WChar* text, WChar** end, int base);
ZAMTA_KERNEL_API u32 StrtoulU(const WChar* text, WChar** end, int base);
// The kernel's 64-bit parser: spaces skipped, "-" negates ("+" is not taken), base 0 reads "0x"
// (hexadecimal) and a leading "0" (octal). A value beyond 2^64 - 1 gives 2^64 - 1 with errno
// ERANGE (the digits are still taken).
ZAMTA_KERNEL_API u64 StrtoullU(const WChar* text, WChar** end, int base);
ZAMTA_KERNEL_API u64 ZamtaStrtoull(const char* text, char** end, int base);
// StrtoullU that tells in fits whether the value fitted in 64 bits; errno is left as it was.
ZAMTA_KERNEL_API u64 StrtoullUFits(const WChar* text, WChar** end, int base, bool* fits);

// 8-bit conversions of the system's "local code page": Latin-1. Units above 255 do not convert.
// WcstombsU converts text into out (at most size bytes, terminated when there is room) and returns
// the bytes written without the terminator, or (size_t)-1 when a unit does not convert. With a
// null out it only counts.
ZAMTA_KERNEL_API size_t WcstombsU(char* out, const WChar* text, size_t size);
// Widens bytes of text into out (at most size units, terminated when there is room); returns the
// units written without the terminator. With a null out it only counts.
ZAMTA_KERNEL_API size_t MbstowcsU(WChar* out, const char* text, size_t size);
// One unit to one byte: 1, or -1 when it does not convert.
ZAMTA_KERNEL_API int WctombU(char* out, WChar c);
// One byte to one unit: 0 for the terminator, 1 otherwise, -1 for an empty or null input.
ZAMTA_KERNEL_API int MbtowcU(WChar* out, const char* text, size_t size);

// Environment (names and values in UTF-8, at most 200 bytes). GetenvU gives the value in the
// calling thread's buffer of 200 units (at most 199 characters; the next call on the thread
// overwrites it), or null when unset or the name does not convert.
ZAMTA_KERNEL_API const WChar* GetenvU(const WChar* name);
// Sets name to value (an empty value removes the variable); 0 or -1.
ZAMTA_KERNEL_API int PutenvU(const WChar* name, const WChar* value);

// Files by wide name. A name converts to UTF-8 ("\" becomes "/", case kept, a component that does
// not exist is looked up without regard to case); a name with a lone surrogate or one that does
// not fit in PATH_MAX bytes fails with errno EINVAL or ENAMETOOLONG.
struct StatInfo
{
    u32 size;  // low 32 bits
    bool isDirectory;
    bool isRegularFile;
    u32 modificationTime;  // seconds since 1970-01-01 00:00 UTC
    u32 creationTime;      // the status change time
    u32 accessTime;        // filled by the folder lister only
    bool writable;         // owner write permission
};

struct UtimeBuf
{
    u32 accessTime;
    u32 modificationTime;
};

ZAMTA_KERNEL_API FILE* FopenU(const WChar* name, const WChar* mode);
ZAMTA_KERNEL_API int StatU(const WChar* name, StatInfo* info);
ZAMTA_KERNEL_API int UtimeU(const WChar* name, const UtimeBuf* times);
// One atomic rename: an existing target is replaced; its permissions are left alone.
ZAMTA_KERNEL_API int RenameU(const WChar* from, const WChar* to);
// Copies a file, replacing an existing target: 0 or -1.
ZAMTA_KERNEL_API int CopyU(const WChar* from, const WChar* to);
ZAMTA_KERNEL_API int MkdirU(const WChar* name);
ZAMTA_KERNEL_API int RmdirU(const WChar* name);
ZAMTA_KERNEL_API int UnlinkU(const WChar* name);
ZAMTA_KERNEL_API int ChdirU(const WChar* path);
// The current folder into buffer (size units); null when it fails or does not fit.
ZAMTA_KERNEL_API WChar* GetCwdU(WChar* buffer, size_t size);
// The absolute form of path ("." and ".." folded, "\" as "/") into out (size units); null when it
// does not fit or the current folder is unknown.
ZAMTA_KERNEL_API WChar* FullPathU(WChar* out, const WChar* path, size_t size);
// The template's trailing "XXXXXX" is replaced and that file created, exclusively and with mode
// 0600; the name is written back into the template. 0, or -1 when no file could be made.
ZAMTA_KERNEL_API int MktempU(WChar* nameTemplate);

// Whether text (after leading white space) starts with a web address: "http://" and a letter,
// digit or punctuation, or "www." and more than four characters up to the first space, tab or
// line feed. *end points at that space, tab or line feed, or is null when the address runs to the
// end of the text.
ZAMTA_KERNEL_API bool ParseStringForValidURL(const WChar* text, const WChar** end);

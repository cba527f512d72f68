// A bounded scanner for the statistics texts and the kernel's information files: a small part of
// the scanf format language over one line of 8-bit text, where every field has a width limit and
// an overlong or out-of-range field fails the scan instead of spilling or wrapping.
//
// Format: a blank skips any blanks (none included); "%d" "%ld" (signed 32-bit), "%u" "%lu"
// (unsigned 32-bit), "%hu" (unsigned 16-bit), "%llu" (unsigned 64-bit), "%lf" (double), "%c" (one
// character, blanks not skipped), "%s" (a word), "%[set]" and "%[^set]" (a run of characters of
// or outside the set, possibly empty), "%%"; any other character must match itself. Numbers and
// words skip leading blanks. Text conversions take a buffer and its size; a longer field fails.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct SysStatScanArg
{
    enum class Kind : u8
    {
        S32,
        U32,
        U16,
        U64,
        Double,
        Char,
        Text,
    };
    Kind kind;
    void* target;
    size_t size;  // bytes of a text buffer, terminator included
};

inline SysStatScanArg ScanArg(s32* v) { return {SysStatScanArg::Kind::S32, v, 0}; }
inline SysStatScanArg ScanArg(u32* v) { return {SysStatScanArg::Kind::U32, v, 0}; }
inline SysStatScanArg ScanArg(u16* v) { return {SysStatScanArg::Kind::U16, v, 0}; }
inline SysStatScanArg ScanArg(u64* v) { return {SysStatScanArg::Kind::U64, v, 0}; }
inline SysStatScanArg ScanArg(double* v) { return {SysStatScanArg::Kind::Double, v, 0}; }
inline SysStatScanArg ScanArg(char* c) { return {SysStatScanArg::Kind::Char, c, 0}; }
template <size_t N>
inline SysStatScanArg ScanText(char (&buffer)[N])
{
    return {SysStatScanArg::Kind::Text, buffer, N};
}
inline SysStatScanArg ScanText(char* buffer, size_t size) { return {SysStatScanArg::Kind::Text, buffer, size}; }

// Scans [begin, end) with format. The number of fields stored; *complete (when not null) tells
// whether the whole format matched. A field is stored only when it converted in full.
int SysStatScan(const char* begin, const char* end, const char* format, const SysStatScanArg* args, int count,
                bool* complete);

template <class... A>
inline bool SysStatScanAll(const char* begin, const char* end, const char* format, const A&... args)
{
    const SysStatScanArg list[] = {args...};
    bool complete = false;
    return SysStatScan(begin, end, format, list, static_cast<int>(sizeof...(args)), &complete) ==
               static_cast<int>(sizeof...(args)) &&
           complete;
}

// Lines of a text: next() gives each line without its line break; false at the end.
class SysStatLines
{
public:
    SysStatLines(const char* text) : p_(text) {}
    bool next(const char** begin, const char** end);
    // True when the last line given ended with a line break.
    bool hadBreak() const { return hadBreak_; }
    const char* position() const { return p_; }

private:
    const char* p_;
    bool hadBreak_ = false;
};

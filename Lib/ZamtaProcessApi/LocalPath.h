// Local file names: wide names become UTF-8 path names, '\' becomes '/', case is kept, and a
// component that does not exist is looked up without regard to (ASCII) case.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Longest local path name in bytes, terminator included.
constexpr size_t LocalPathMax = 4096;

// UTF-16 to UTF-8 with surrogate pairs combined; false on a lone surrogate or when the text and
// its terminator do not fit in size bytes.
ZAMTA_KERNEL_API bool LocalPathToUtf8(const WChar* text, size_t count, char* out, size_t size);

// UTF-8 to UTF-16 (a malformed byte becomes U+FFFD); false when it does not fit in size units.
ZAMTA_KERNEL_API bool LocalPathFromUtf8(const char* text, WChar* out, size_t size);

// True when a name given below a root passes the one rule for names below a root (OsFile.h): not
// empty, valid UTF-16, not absolute (no leading '/' or '\', no drive "X:"), no ".." component
// (with either separator) and no NUL among its count units. Where the name then becomes a file,
// the Os forms that open, make or list below a root apply the whole rule, symbolic links included.
ZAMTA_KERNEL_API bool LocalPathNameStaysBelow(const WChar* name, size_t count);

// The same check, with the name's UTF-8 (terminated) into out (size bytes) when it passes.
ZAMTA_KERNEL_API bool LocalPathNameBelowUtf8(const WChar* name, size_t count, char* out, size_t size);

// Joins base (taken as it is; empty for the current folder) and relative, for paths the program
// chooses itself (names from data go through the below-root forms of OsFile.h): backslashes of relative
// become '/', and each component that does not exist is replaced by an entry of its folder that
// equals it without regard to case (the first in byte order). False when the result and its
// terminator do not fit in size bytes.
ZAMTA_KERNEL_API bool LocalPathResolveBelow(const char* base, const char* relative, char* out, size_t size);

enum class LocalPathKind
{
    Missing,
    File,
    Directory,
    Other,
};

// What lies at the 8-bit path (following symbolic links).
ZAMTA_KERNEL_API LocalPathKind LocalPathKindOf(const char* path);

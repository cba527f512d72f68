// Local file names: wide names become 8-bit path names in the local code page (Latin-1: a unit up
// to 255 is one byte, others do not convert), '\' becomes '/', case is kept, and a component that
// does not exist is looked up without regard to (ASCII) case. 8-bit names read from the system
// widen byte by byte, so every name the system gives converts back unchanged.
#pragma once

#include "Zamta/ZamtaBase.h"

// Longest local path name in bytes, terminator included.
constexpr size_t LocalPathMax = 4096;

// count units to 8-bit text (terminated); false when a unit is above 255 or when the text and its
// terminator do not fit in size bytes.
ZAMTA_KERNEL_API bool LocalPathNarrow(const WChar* text, size_t count, char* out, size_t size);

// 8-bit text widened byte by byte (terminated); false when it does not fit in size units.
ZAMTA_KERNEL_API bool LocalPathWiden(const char* text, WChar* out, size_t size);

// True when a name given below a root stays below it: not empty, not absolute (no leading '/' or
// '\', no drive "X:"), no ".." component (with either separator) and no NUL among its count units.
ZAMTA_KERNEL_API bool LocalPathNameStaysBelow(const WChar* name, size_t count);

// Joins base (taken as it is; empty for the current folder) and relative: backslashes of relative
// become '/', and each component that does not exist is replaced by an entry of its folder that
// equals it without regard to case (the first in byte order). False when the result and its
// terminator do not fit in size bytes.
ZAMTA_KERNEL_API bool LocalPathResolveBelow(const char* base, const char* relative, char* out, size_t size);

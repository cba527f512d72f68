// Shared objects: system libraries opened by name (a graphics driver, kept for the life of the
// process: its threads and exit handlers may still run), and plug-ins loaded from a folder the user
// trusts: below a root by the one path rule, owned by the user or root and writable by nobody else.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <string>

// Opens the library (searched as the dynamic loader searches), or returns null and, when error is
// given, the loader's reason.
ZAMTA_KERNEL_API void* OsLoadLibrary(const char* name, std::string* error = nullptr);

enum class OsTrust
{
    Trusted,
    Missing,           // absent, or refused by the path rule (outside the root)
    WrongType,         // not a regular file (or not a folder, where one is asked)
    ForeignOwner,      // owned by neither the user nor root
    WritableByOthers,  // writable by the group or by others
};

// "trusted", "missing or outside", "not a regular file", "not a folder", "owned by another user",
// "writable by group or others".
ZAMTA_KERNEL_API const char* OsTrustText(OsTrust trust, bool directory);

// How far relative below root (links followed, but never outside the root) may be trusted.
ZAMTA_KERNEL_API OsTrust OsFileTrustBelow(const char* root, const char* relative, bool directory);

// Loads relative below root as a shared object (resolved at once, symbols kept local) when it is a
// trusted regular file; the file checked is the file loaded. Null when refused (*trust says why)
// or when the loader fails (*trust is Trusted and error, size bytes, holds its message).
ZAMTA_KERNEL_API void* OsLibraryOpenBelow(const char* root, const char* relative, OsTrust* trust, char* error,
                                          size_t size);
// The address of the exported symbol, or null (also for a null library or name).
ZAMTA_KERNEL_API void* OsLibrarySymbol(void* library, const char* name);
ZAMTA_KERNEL_API bool OsLibraryClose(void* library);

// Shared libraries opened by name and kept for the life of the process (a graphics driver is
// never unloaded: its threads and exit handlers may still run).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// Opens the library (searched as the dynamic loader searches), or returns null and, when error is
// given, the loader's reason.
ZAMTA_KERNEL_API void* OsLoadLibrary(const char* name, std::string* error = nullptr);
// The address of a symbol of a library from OsLoadLibrary, or null when it exports none.
ZAMTA_KERNEL_API void* OsLibrarySymbol(void* library, const char* name);

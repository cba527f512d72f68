// Standard I/O streams on files that may hold user data.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

// Opens path like fopen with the given mode ("r", "w", "a", optionally "+" and "b"); a file that
// the call creates gets owner-only permissions (0600). A stream opened for appending is
// positioned at the end. Null when the file cannot be opened or the mode is not understood.
ZAMTA_KERNEL_API std::FILE* OsOpenPrivateStream(const char* path, const char* mode);

// Position of the stream in bytes; negative when it cannot be told.
ZAMTA_KERNEL_API s64 OsStreamTell(std::FILE* stream);

// Renames a file, replacing the target; 0 or the error number.
ZAMTA_KERNEL_API int OsRenameFile(const char* from, const char* to);

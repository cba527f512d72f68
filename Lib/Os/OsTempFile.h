// Private temporary files for libraries that read only from a path.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

// Writes length bytes of data into a new file "<folder>/<prefix>XXXXXX" (the X's made unique),
// folder being $TMPDIR, or "/tmp" when it is unset or empty. The file is created exclusively with
// mode 0600 and its descriptor is closed on exec and closed again before the return. Its name goes
// into path (size bytes, terminator included); the caller removes it with OsFileUnlink once done.
// 0, or -1 with errno set (ENAMETOOLONG when the name does not fit); a failure leaves no file.
ZAMTA_KERNEL_API int OsTempFileWrite(const void* data, size_t length, const char* prefix, char* path, size_t size);

// The kernel's 8-bit snprintf: always terminates.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdarg>

// Formats into buffer (size bytes). The length written; when the text does not fit (or would fill
// the buffer exactly), the last byte becomes the terminator and size - 1 is returned. Size 0
// writes nothing and returns 0; a format error gives an empty text and -1.
ZAMTA_KERNEL_API int ZamtaSnprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
ZAMTA_KERNEL_API int ZamtaVsnprintf(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

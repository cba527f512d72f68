#include "ZamtaText/ZamtaSnprintf.h"

#include <climits>
#include <cstdio>

int ZamtaVsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    const int r = std::vsnprintf(buffer, size, format, args);
    if (r < 0) {
        buffer[0] = 0;
        return -1;
    }
    if (static_cast<size_t>(r) >= size - 1) {
        buffer[size - 1] = 0;
        return size - 1 > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size - 1);
    }
    return r;
}

int ZamtaSnprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int r = ZamtaVsnprintf(buffer, size, format, args);
    va_end(args);
    return r;
}

/*
 * Finds the program's file name by reading the /proc/self/exe link.
 */
#include "Os/OsLocalFile.h"

#include <unistd.h>

bool OsExecutablePath(char* buffer, size_t size)
{
    if (size == 0)
        return false;
    const ssize_t n = readlink("/proc/self/exe", buffer, size);
    // readlink cuts a long name without saying so; a result that fills the buffer may be cut and
    // leaves no room for the terminator.
    if (n <= 0 || static_cast<size_t>(n) >= size)
        return false;
    buffer[n] = 0;
    return true;
}

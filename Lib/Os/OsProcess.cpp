#include "Os/OsProcess.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char* OsGetenv(const char* name)
{
    return std::getenv(name);
}

void OsExitProcess(int code)
{
    std::exit(code);
}

void OsTerminateProcess(int code)
{
    _exit(code);
}

void OsWriteStderr(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(2, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

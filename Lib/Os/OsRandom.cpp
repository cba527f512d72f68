/*
 * Repeats getrandom until the buffer is full, because one call may deliver fewer bytes or be
 * interrupted, and clears partial output on any other error.
 */
#include "Os/OsRandom.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

bool OsRandomBytes(void* buffer, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = getrandom(out + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::memset(buffer, 0, count);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gather and scatter I/O over pieces of buffers.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// One contiguous piece of memory for gather or scatter I/O.
struct Iovec
{
    void* data;
    u32 length;
};

// writev(2) / readv(2) of count pieces on a descriptor (at most 1024 pieces): the bytes moved, or
// -1 with errno set. Interrupted calls are retried.
ZAMTA_KERNEL_API s64 OsWriteIovecs(int fd, const Iovec* iovecs, int count);
ZAMTA_KERNEL_API s64 OsReadIovecs(int fd, const Iovec* iovecs, int count);
// A pipe (both ends closed on exec): 0, or -1 with errno set.
ZAMTA_KERNEL_API int OsPipe(int fds[2]);
ZAMTA_KERNEL_API int OsCloseFd(int fd);

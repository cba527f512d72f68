// Descriptor-level file I/O for the local file systems: positioned reads, checked writes, data
// syncs, exclusive creation, and polling of pipes (names below a root open through OsFile.h).
// Failures return -1 (or false) with errno set; interrupted calls are retried.
#pragma once

#include "Os/OsFile.h"
#include "Os/OsIovec.h"
#include "ZamtaBase/ZamtaBase.h"

// Opens an existing file for reading.
ZAMTA_KERNEL_API int OsFdOpenRead(const char* name);
// Opens a file named by another party for reading: no symbolic link at the last component, never
// blocking on a FIFO or device, and only a regular file (EINVAL otherwise).
ZAMTA_KERNEL_API int OsFdOpenRegularNoFollow(const char* name);
// Opens an existing file for writing in place (no truncation).
ZAMTA_KERNEL_API int OsFdOpenWrite(const char* name);
// Creates a new file for writing with the mode; fails with EEXIST when the name exists.
ZAMTA_KERNEL_API int OsFdCreateExclusive(const char* name, unsigned mode);
ZAMTA_KERNEL_API int OsFdClose(int fd);

// Reads up to size bytes at offset; the bytes read (0 at the end).
ZAMTA_KERNEL_API s64 OsFdReadAt(int fd, void* data, size_t size, u64 offset);
// Fills the pieces in order from offset until the end of the file; the bytes read.
ZAMTA_KERNEL_API s64 OsFdReadIovecsAt(int fd, const Iovec* iovecs, int count, u64 offset);
// Reads what is there (a pipe or a file at its position); 0 at the end of data.
ZAMTA_KERNEL_API s64 OsFdRead(int fd, void* data, size_t size);
ZAMTA_KERNEL_API int OsFdDataSync(int fd);
// Copies everything from the start of from to its end into to at to's position, inside the kernel
// where it can (copy_file_range), else through a buffer; *copied gets the bytes copied. 0 or -1.
ZAMTA_KERNEL_API int OsFdCopyAll(int from, int to, u64* copied);
// Starts writing the file's cached data to the disk without waiting, so that a later data sync of
// many such files finds most of the work done. 0 or -1 (nothing lost when it fails).
ZAMTA_KERNEL_API int OsFdStartWriteback(int fd);
// The size of the open file.
ZAMTA_KERNEL_API s64 OsFdSize(int fd);
// The file-status flags (O_APPEND, O_NONBLOCK, ...) of an open descriptor.
ZAMTA_KERNEL_API int OsFdStatusFlags(int fd);

ZAMTA_KERNEL_API int OsFdSetPermissions(int fd, unsigned mode);
// Creates a folder with the mode (before the umask).
ZAMTA_KERNEL_API int OsFileMakeDirectoryMode(const char* name, unsigned mode);

// A zero-timeout poll for reading: 1 data (or end) is ready, 0 nothing yet, -1 error. *hangUp
// tells whether the writer has gone.
ZAMTA_KERNEL_API int OsFdPollReadable(int fd, bool* hangUp);

// Limits the size of files the process may write (RLIMIT_FSIZE) and makes writes beyond it fail
// with EFBIG instead of raising SIGXFSZ.
ZAMTA_KERNEL_API int OsLimitFileSize(u64 bytes);
// Ends the calling process at once with SIGKILL.
ZAMTA_KERNEL_API void OsKillSelf();

// The system's text for an error number (thread-safe), into buffer; returns buffer.
ZAMTA_KERNEL_API const char* OsErrorText(int error, char* buffer, size_t size);
// The calling thread's last error number.
ZAMTA_KERNEL_API int OsLastError();

// Asks the kernel to drop the file's cached pages (for cold-read measurements); 0 or -1.
ZAMTA_KERNEL_API int OsFileDropCache(const char* name);

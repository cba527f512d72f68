// Whole-file reading, measuring and writing of local files, by a path name or by a name below the
// root folder. Names below the root (and paths into it) follow the one rule for names below a root
// (OsFile.h): absolute names, ".." components and NUL are refused, no symbolic link leads outside,
// backslashes become '/', and a component that does not exist is looked up without regard to case.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// True when the file opens for reading (folders do not count).
ZAMTA_KERNEL_API bool LocalFileExistsAsPathName(const WChar* path);
ZAMTA_KERNEL_API bool LocalFileExistsAsObjectName(const WChar* name);

// Length in bytes; 0 and a log line when the file is missing.
ZAMTA_KERNEL_API u64 LocalFileLengthAsPathName(const WChar* path);
ZAMTA_KERNEL_API u64 LocalFileLengthAsObjectName(const WChar* name);

// Reads the whole file into the caller's buffer; false (logged) when it is missing, empty, longer
// than the buffer, cannot be opened or is read short.
ZAMTA_KERNEL_API bool LocalFileBloadAsPathName(const WChar* path, void* buffer, u64 bufferSize);
ZAMTA_KERNEL_API bool LocalFileBloadAsObjectName(const WChar* name, void* buffer, u64 bufferSize);

// Reads the whole file into a new buffer of exactly its length (no terminator), released by the
// caller with delete[]; null (logged) when the file is missing or cannot be read. The length goes
// to *length when asked.
ZAMTA_KERNEL_API u8* LocalFileBloadAsPathName(const WChar* path, u64* length = nullptr);
ZAMTA_KERNEL_API u8* LocalFileBloadAsObjectName(const WChar* name, u64* length = nullptr);

// Makes the file's parent folder (one level), then writes the data to the file. False (logged)
// when the file cannot be opened or written.
ZAMTA_KERNEL_API bool LocalFileBsaveAsPathName(const WChar* path, const void* data, u64 length);
// Writes the data to root + "/" + name.
ZAMTA_KERNEL_API bool LocalFileBsaveAsObjectName(const WChar* name, const void* data, u64 length);

// The existence, length and whole-file read of a name below the given root folder (a setting),
// under the same rule as names below the root folder.
ZAMTA_KERNEL_API bool LocalFileExistsBelow(const WChar* root, const WChar* name);
ZAMTA_KERNEL_API u64 LocalFileLengthBelow(const WChar* root, const WChar* name);
ZAMTA_KERNEL_API bool LocalFileBloadBelow(const WChar* root, const WChar* name, void* buffer, u64 bufferSize);

// The characters after the last '/' that comes before the final character (the whole path when
// there is none). Points into path.
ZAMTA_KERNEL_API const WChar* LocalFileFileNameFromPathName(const WChar* path);

// True when both paths have the same text up to their last '/'.
ZAMTA_KERNEL_API bool LocalFileInSameParentDirectory(const WChar* a, const WChar* b);

// Ok with the name of the folder that holds the file ('/' and ':' separate), else Error.
ZAMTA_KERNEL_API Result LocalFileParentDirectory(const WChar* path, WChar* buffer, size_t units);

// True when a file or folder exists at the path.
ZAMTA_KERNEL_API bool LocalFileOrDirectoryExists(const WChar* path);

// The same operations on interned names.
ZAMTA_KERNEL_API bool LocalFileExistsAsPathName(const StringId& path);
ZAMTA_KERNEL_API bool LocalFileExistsAsObjectName(const StringId& name);
ZAMTA_KERNEL_API u64 LocalFileLengthAsPathName(const StringId& path);
ZAMTA_KERNEL_API u64 LocalFileLengthAsObjectName(const StringId& name);
ZAMTA_KERNEL_API bool LocalFileBloadAsPathName(const StringId& path, void* buffer, u64 bufferSize);
ZAMTA_KERNEL_API bool LocalFileBloadAsObjectName(const StringId& name, void* buffer, u64 bufferSize);
ZAMTA_KERNEL_API u8* LocalFileBloadAsPathName(const StringId& path, u64* length = nullptr);
ZAMTA_KERNEL_API u8* LocalFileBloadAsObjectName(const StringId& name, u64* length = nullptr);
ZAMTA_KERNEL_API bool LocalFileBsaveAsPathName(const StringId& path, const void* data, u64 length);
ZAMTA_KERNEL_API bool LocalFileBsaveAsObjectName(const StringId& name, const void* data, u64 length);
// An empty path gives itself.
ZAMTA_KERNEL_API StringId LocalFileFileNameFromPathName(const StringId& path);
ZAMTA_KERNEL_API bool LocalFileInSameParentDirectory(const StringId& a, const StringId& b);
ZAMTA_KERNEL_API Result LocalFileParentDirectory(const StringId& path, WChar* buffer, size_t units);

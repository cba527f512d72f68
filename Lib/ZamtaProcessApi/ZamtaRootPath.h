// The installation root folder (below which the resources, programs, tools and libraries lie)
// and the full path of the running program.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Units of the root-path and program-path buffers, terminator included.
constexpr size_t ZamtaPathUnits = 4096;

// The root path; found by PlatformDefaultZamtaRootPath on first use unless set before.
ZAMTA_KERNEL_API const WChar* ZamtaRootPath();

// Sets the root path. A path that does not fit the buffer is refused (false, logged).
ZAMTA_KERNEL_API bool SetZamtaRootPath(const WChar* path);

// The root path found from the environment variable ZamtaRootPath, else by searching from the
// current folder and then from the program's folder upwards; "../.." when nothing qualifies.
// Computed once.
ZAMTA_KERNEL_API const WChar* PlatformDefaultZamtaRootPath();

// The search itself, from the given current folder and program file name, into out (size
// units). A folder qualifies when it holds "Resources"; the current folder must also hold "Prog",
// "Tool" and "Dll".
ZAMTA_KERNEL_API void FindZamtaRootPath(const WChar* currentFolder, const WChar* executablePath, WChar* out,
                                        size_t size);

// Full file name of the running program.
ZAMTA_KERNEL_API const WChar* ZamtaExecutableFullPath();

// The absolute root, "/", and the relative path, with every backslash turned into '/'. The path
// must stay below the root (no absolute name, ".." component or NUL) and the result must fit
// ZamtaPathUnits; otherwise StringIdNull (logged).
ZAMTA_KERNEL_API StringId PartialPathToFullPath(const StringId& relativePath);

// Makes the root path the current folder; 0 or the error of the change. A root path beginning
// with '.' is replaced by the absolute current folder afterwards.
ZAMTA_KERNEL_API int ChangeToRootPath();

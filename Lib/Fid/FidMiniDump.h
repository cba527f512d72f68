// Writer of crash dumps in the minidump container: header "MDMP", stream directory, system
// information, the exception with its register context, the faulting thread with its stack memory
// and the module list. Uses only preallocated memory and plain system calls.
#pragma once

#include "Fid/FidExceptFilter.h"
#include "ZamtaBase/ZamtaBase.h"

// Minidump kinds.
constexpr u32 FidMiniDumpNormal = 0;
constexpr u32 FidMiniDumpWithIndirectlyReferencedMemory = 0x40;

// Stream types.
constexpr u32 FidMiniDumpThreadListStream = 3;
constexpr u32 FidMiniDumpModuleListStream = 4;
constexpr u32 FidMiniDumpMemoryListStream = 5;
constexpr u32 FidMiniDumpExceptionStream = 6;
constexpr u32 FidMiniDumpSystemInfoStream = 7;

constexpr u32 FidMiniDumpSignature = 0x504d444d;  // "MDMP"
constexpr u32 FidMiniDumpVersion = 0xa793;
constexpr u32 FidMiniDumpContextSize = 1232;      // x86-64 thread context
constexpr u32 FidMiniDumpContextFlags = 0x0010001f;

// Writes the dump of the calling thread's exception into fd; false when a write failed.
ZAMTA_KERNEL_API bool FidWriteMiniDump(int fd, const FidExceptionInfo& info, u32 kind);

// The process's memory mappings as the kernel lists them (/proc/self/maps), read without
// allocating so that crash reports can use it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct OsMapping
{
    uintptr_t begin;
    uintptr_t end;
    u64 offset;         // offset of the mapping in its file
    bool readable;
    bool executable;
    char path[240];     // the backing file, "" for anonymous memory
};

// Fills up to capacity mappings in address order; returns how many were read, -1 when the list
// cannot be opened.
ZAMTA_KERNEL_API int OsReadMappings(OsMapping* mappings, int capacity);

// Loaded file images (shared objects and the program), one per file: the lowest and highest
// address of its mappings.
struct OsModule
{
    uintptr_t base;
    uintptr_t end;
    char path[240];
};

// Groups the file-backed mappings of the process into modules, in address order; returns how
// many were found (at most capacity), -1 when the list cannot be opened.
ZAMTA_KERNEL_API int OsReadModules(OsModule* modules, int capacity);

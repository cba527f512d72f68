// Ends for programming errors and unrecoverable conditions.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Raises an access fault at once by storing to a reserved inaccessible page. Used where a
// programming error must end the active fault-isolation domain (a corrupt header, a node linked
// twice, ...). Never returns normally.
[[noreturn]] ZAMTA_KERNEL_API void RaiseAccessFault();

// Writes "fatal: <text>" with the source position to standard error and aborts the process.
[[noreturn]] ZAMTA_KERNEL_API void ZamtaFatal(const char* file, int line, const char* text);

#define ZAMTA_FATAL(text) ZamtaFatal(__FILE__, __LINE__, (text))

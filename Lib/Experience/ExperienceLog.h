// The priorities the experiences log at (each source file has its own "Experience" handle).
#pragma once

#include "LogApi/Log.h"
#include "ZamtaBase/ZamtaBase.h"

namespace experience_log {
constexpr int PriorityError = 3;
constexpr int PriorityRoutine = 4;
constexpr int PriorityDetail = 5;

inline unsigned long long Ull(u64 value)
{
    return value;
}
}  // namespace experience_log

// The kit's log facility and the width its 64-bit log arguments are passed with.
#pragma once

#include "LogApi/Log.h"
#include "ZamtaBase/ZamtaBase.h"

inline unsigned long long GameKitUll(u64 value)
{
    return value;
}

#include "Ren/PoDx8Platform.h"

#include "LogApi/Log.h"
#include "LogApi/SysLog.h"
#include "ZamtaCore/Heap.h"

#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Graphics");

}  // namespace

PoDx8Platform* NewDx8Platform()
{
    return ZAMTA_NEW_TAG("PoDx8Platform", SystemNew, false) PoDx8Platform;
}

int PoDx8Platform::openPlatform(void*, char* errorText, int errorTextSize, u32 flags)
{
    if (errorText && errorTextSize > 0) errorText[0] = 0;
    flags_ = flags;
    ZLOG(sLog, 1, u"Failed to dynamically load the Microsoft DirectX API\n");
    ZLOG(sLog, 1, u"d3d8.dll does not exist on Linux\n");
    SysLogWrite(SysLogSubsysAGP, "DIRECTX=failed\n");
    if (errorText && errorTextSize > 0)
        std::snprintf(errorText, static_cast<size_t>(errorTextSize), "%s", "DirectX 8 or higher is required");
    return 1;
}

void RenAppendPlatformName(WChar* buffer, int size, const WChar* suffix)
{
    if (!buffer || size <= 0) return;
    int length = 0;
    while (length < size && buffer[length]) ++length;
    if (length == size) return;  // not terminated: left alone
    for (int i = 0; suffix[i] && length + 1 < size; ++i) buffer[length++] = suffix[i];
    buffer[length] = 0;
}

void PoDx8Platform::appendName(WChar* buffer, int size)
{
    RenAppendPlatformName(buffer, size, u" (DX8)");
}

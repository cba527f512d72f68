#include "Asset/AssetFileRead.h"

#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalPath.h"

static LogFacilityHandle sLog(u"Asset");

int AssetNameLengthBelowRoot(const WChar* name, const WChar* owner)
{
    size_t n = 0;
    while (name != nullptr && name[n] != 0)
        ++n;
    if (!LocalPathNameStaysBelow(name, n)) {
        ZLOG(sLog, 3, u"%s refused name outside the resources: '%s'\n", owner, name != nullptr ? name : u"");
        return -1;
    }
    return static_cast<int>(n);
}

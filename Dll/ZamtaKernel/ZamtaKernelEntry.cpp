// Link unit of libZamtaKernel.so. The modules' static initialisers do the library's set-up, in
// the order the linker places the module objects; this unit only holds the entry point, the link
// function and the library's own static interned string.
#include "ZamtaBase/ZamtaBase.h"

#include "CluKeyMan/PoxCluKeyMan.h"
#include "Lua/Lua.h"
#include "SysStat/PixSysStat.h"
#include "SysStat/PoxSysStatServiceFactory.h"
#include "Tbuf/PoTbufBlockPoolMan.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaText/GreenwichTime.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaProcessApi/LocalFile.h"
#include "Zamta/MemoryBlockPool.h"
#include "Unicode/SHA1.h"
#include "ZamtaCore/TimedToidList.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "Zamta/UnicodeStringTable.h"
#include "ZamtaProcessApi/ZamtaExit.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "ZamtaUnit/TestSuite.h"

#include <zlib.h>

// Null at load; set back to StringIdNull when the library unloads.
static StringId sKernelStringId;

// Notifications of the library's entry point.
enum ZamtaKernelNotification
{
    ZamtaKernelProcessDetach = 0,
    ZamtaKernelProcessAttach = 1,
    ZamtaKernelThreadAttach = 2,
    ZamtaKernelThreadDetach = 3,
};

// Accepts every notification and reports success; the library needs no other start-up.
ZAMTA_EXPORT_C int ZamtaKernelEntry(void* module, unsigned notification, void* reserved)
{
    (void)module;
    (void)notification;
    (void)reserved;
    return 1;
}

// Names one operation of each part of the library, so that a build from separate static
// libraries keeps them all. Never called at run time; returns a + 3 x b.
ZAMTA_EXPORT_C int ZamtaKernelLink(int a, int b)
{
    static const void* volatile const kept[] = {
        reinterpret_cast<const void*>(&PlatformDefaultTimeClock),
        reinterpret_cast<const void*>(&MemoryBlockPoolBlocksPerChunk),
        reinterpret_cast<const void*>(&NewTbufBlockPoolMan),
        reinterpret_cast<const void*>(&TestMain),
        reinterpret_cast<const void*>(&adler32),
        reinterpret_cast<const void*>(&inflateInit_),
        reinterpret_cast<const void*>(&deflate),
        reinterpret_cast<const void*>(&compress),
        reinterpret_cast<const void*>(&uncompress),
        reinterpret_cast<const void*>(&lua_open),
        reinterpret_cast<const void*>(static_cast<bool (*)(const WChar*)>(&LocalFileExistsAsPathName)),
        reinterpret_cast<const void*>(&TTimeToString),
        reinterpret_cast<const void*>(&PixRequester::null),
        reinterpret_cast<const void*>(&PixTaskRequest::null),
        reinterpret_cast<const void*>(&PixTaskRequestAdapter::null),
        reinterpret_cast<const void*>(&PixCancelState::null),
        reinterpret_cast<const void*>(&PixSerializeState::null),
        reinterpret_cast<const void*>(&NewSeriesTask),
        reinterpret_cast<const void*>(&NewParallelTask),
        reinterpret_cast<const void*>(&NewNoCancelTaskRequestAdapter),
        reinterpret_cast<const void*>(&NewSerializeTaskRequestAdapter),
        reinterpret_cast<const void*>(&ZamtaVersionBuildMode),
        reinterpret_cast<const void*>(&ZamtaExitWithDelay),
        reinterpret_cast<const void*>(&InterfaceStringIdFromTypeInfo),
        reinterpret_cast<const void*>(&GlobalUnicodeStringTable),
        reinterpret_cast<const void*>(&NewCluKeyMan),
        reinterpret_cast<const void*>(&GetSysStat),
        reinterpret_cast<const void*>(&NewSysStatServiceFactory),
    };
    (void)kept;
    CSHA1 hasher;
    hasher.Reset();
    TimedToidList toids;
    toids.setBuckets(1);
    (void)sKernelStringId;
    return a + 3 * b;
}

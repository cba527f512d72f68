// Link unit of libZamtaNetClient.so. The library does no work when it is loaded: the modules'
// static initialisers make their log facilities and interned strings, and every module's objects
// are linked in whole, so none of those registrations is dropped. This unit holds the entry
// point and the functions that name a part of each module.
#include "ZamtaBase/ZamtaBase.h"

#include "AccCommon/WireBytes.h"
#include "AccMessage/AccMessage.h"
#include "AvManClient/AvManSessionExecutor.h"
#include "AvManSession/AvManSynchronous.h"
#include "CallMessage/CallMessage.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Counters/PoxCausalityCounters.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dns/DnsMessage.h"
#include "DobCluster/DobClusterConfig.h"
#include "Editor/EditableObjectFunctions.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "EtpConnection/PoxEtpServiceAndConnectionManager1.h"
#include "EtpConnection/PixEtpTaskRequestFactory.h"
#include "Fiber/FiberLock.h"
#include "Group/PoxGroupManager.h"
#include "GroupMessage/GroupMessage.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpAuthToken.h"
#include "ImCommon/ImEdprops.h"
#include "OidpropCommon/OidpropCommon.h"
#include "PobMessage/Pob.h"
#include "Popen/PixPopen.h"
#include "ProfilesCommon/ProfilesInvalidate.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "Sec/SimpleSectorMap.h"
#include "SslManager/SslManager.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Tfs/PoPipeTfsFileSystem.h"
#include "Tns/TnsHostId.h"
#include "TradeCommon/TradeCommonFunctions.h"
#include "Url/PoxUrlGenerator.h"
#include "WhosOnlineMessage/WhosOnlineMessage.h"

// Notifications of the library's entry point.
enum ZamtaNetClientNotification
{
    ZamtaNetClientProcessDetach = 0,
    ZamtaNetClientProcessAttach = 1,
    ZamtaNetClientThreadAttach = 2,
    ZamtaNetClientThreadDetach = 3,
};

// Accepts every notification and reports success; the library needs no other start-up.
ZAMTA_EXPORT_C int ZamtaNetClientEntry(void* module, unsigned notification, void* reserved)
{
    (void)module;
    (void)notification;
    (void)reserved;
    return 1;
}

// Names the synchronous object-home helpers so that they are part of the library. Not meant to
// be called.
ZAMTA_EXPORT_C void pullFunctions()
{
    static const void* volatile const kept[] = {
        reinterpret_cast<const void*>(&AvManSyncGetObHomeForToid),
        reinterpret_cast<const void*>(&AvManSyncIsObHomeForToidLocal),
    };
    (void)kept;
}

// Names one operation of each module, so that a build from separate static libraries keeps them
// all. Never called at run time; returns a + 3 x b.
ZAMTA_EXPORT_C int ZamtaNetClientLink(int a, int b)
{
    static const void* volatile const kept[] = {
        reinterpret_cast<const void*>(&NewAvManSessionExecutor),
        reinterpret_cast<const void*>(&NewAccMessageTypeMesg),
        reinterpret_cast<const void*>(&ReadBigEndianUint16),
        reinterpret_cast<const void*>(&NewCallMessageTypeNewConversation),
        reinterpret_cast<const void*>(&NewClientHealthMonitor),
        reinterpret_cast<const void*>(&NewCausalityCounters),
        reinterpret_cast<const void*>(&GetOrMakeDiraFactory),
        reinterpret_cast<const void*>(&BuildDnsQuery),
        reinterpret_cast<const void*>(&DobClusterUtcSeconds),
        reinterpret_cast<const void*>(&ResolveEdpropPathRecursive),
        reinterpret_cast<const void*>(&NewEtpConnection1),
        reinterpret_cast<const void*>(&NewEtpServiceAndConnectionManager1),
        reinterpret_cast<const void*>(&NewEtpTaskRequestFactory),
        reinterpret_cast<const void*>(&NewFiberLock),
        reinterpret_cast<const void*>(&NewGroupManager),
        reinterpret_cast<const void*>(&MakeTbufForGroupMessage),
        reinterpret_cast<const void*>(&NewHtmlPageBuilder),
        reinterpret_cast<const void*>(&HttpAuthTokenMac),
        reinterpret_cast<const void*>(&GetModifiableImEdpropsTable),
        reinterpret_cast<const void*>(&OidpropSplitPathIntoHeadAndRest),
        reinterpret_cast<const void*>(&NewPob),
        reinterpret_cast<const void*>(&GetPopen),
        reinterpret_cast<const void*>(&ProfilesInvalidateFireAndForget),
        reinterpret_cast<const void*>(&NewAnticipatoryTfs),
        reinterpret_cast<const void*>(&NewSimpleSectorMap),
        reinterpret_cast<const void*>(&NewSslManager),
        reinterpret_cast<const void*>(&NewEarthCoordSystem),
        reinterpret_cast<const void*>(&NewPipeTfsFileSystem),
        reinterpret_cast<const void*>(&ZivozHostId),
        reinterpret_cast<const void*>(&NewTradeMessageBeginTrade),
        reinterpret_cast<const void*>(&NewUrlGenerator),
        reinterpret_cast<const void*>(&EncodedWhosOnlineMessageLength),
    };
    (void)kept;
    return a + 3 * b;
}

/*
 * Joins a downloading and a caching file system into one chain: the cache is given the local
 * store, the downloader and the remote, and the downloader is given the same remote. The download
 * limits go to the downloader and also into environment variables, next to its status object. The
 * variable names are built once, on first use.
 */
#include "RemoteTfs/DownloadTfsWiring.h"

#include "Env/PixEnvironment.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

struct Names
{
    StringId downloadManagerCtrl{DownloadManagerCtrlEnvName};
    StringId activeDownloadsMax{u"DownloadTfsActiveDownloadsMax"};
    StringId bandwidthMax{u"DownloadTfsBandwidthMax"};
};

const Names& TheNames()
{
    // Never freed, so the names stay usable even while other static objects are destroyed at exit.
    static const Names* names = ZAMTA_NEW_LEAKY(Names)();
    return *names;
}

}  // namespace

void WireDownloadAndCachingTfs(PoxDownloadTfsFileSystem* download, PoxCachingTfsFileSystem* caching,
                               PixEnvironment* env, PiEventQueue* queue, PiTfsFileSystem* local,
                               PiTfsFileSystem* remote, int maxDownloads, int totalBandwidth)
{
    const Names& n = TheNames();
    download->setMaxActiveDownloads(maxDownloads);
    download->setTotalDownloadBandwidth(totalBandwidth);
    download->setRateControlDoid(0);
    download->setEnvironment(env);
    env->setVariable(n.downloadManagerCtrl, download->downloadStatus());
    // The limits should not be negative, as the cast would publish a huge number.
    env->setIntegerVariable(n.activeDownloadsMax, static_cast<u64>(maxDownloads));
    env->setIntegerVariable(n.bandwidthMax, static_cast<u64>(totalBandwidth));
    caching->setLocalFileSystem(local);
    caching->setDownloadFileSystem(download->tfsFileSystem());
    caching->tfsFileSystem()->setEventQueue(queue);
    caching->setEnvironment(env);
    download->setRemoteFileSystem(remote);
    caching->setRemoteFileSystem(remote);
}

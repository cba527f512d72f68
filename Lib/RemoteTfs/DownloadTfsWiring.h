// Wiring of a download file system and the caching file system over it, as every application
// that fetches content does it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PoxCachingTfsFileSystem;
class PoxDownloadTfsFileSystem;

// Sets the download file system's limits, clears its rate-control doid, gives it the environment
// and publishes its status as "downloadManagerCtrl" and the two limits as
// "DownloadTfsActiveDownloadsMax" and "DownloadTfsBandwidthMax". The caching file system reads
// through `local`, downloads through `download`, runs on `queue`; both fetch from `remote`.
ZAMTA_NETCLIENT_API void WireDownloadAndCachingTfs(PoxDownloadTfsFileSystem* download,
                                                   PoxCachingTfsFileSystem* caching, PixEnvironment* env,
                                                   PiEventQueue* queue, PiTfsFileSystem* local,
                                                   PiTfsFileSystem* remote, int maxDownloads,
                                                   int totalBandwidth);

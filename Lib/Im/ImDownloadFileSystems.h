// The HTTP, download and caching file systems that the messenger's application and its session
// each make: downloads limited by the settings "MAX_DOWNLOADS" (default 5) and "TOTAL_BANDWIDTH"
// (default 1000000), the caching file system published as the resources file system.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PixHttpClientFactory;
class PoxCachingTfsFileSystem;
class PoxDownloadTfsFileSystem;
class PoxHttpTfsFileSystem;

class ImDownloadFileSystems
{
public:
    ImDownloadFileSystems() = default;
    ~ImDownloadFileSystems() { release(); }
    ImDownloadFileSystems(const ImDownloadFileSystems&) = delete;
    ImDownloadFileSystems& operator=(const ImDownloadFileSystems&) = delete;

    // Makes the three, unconfigured (what there was is released first).
    void make();
    void setHttpClientFactory(PixHttpClientFactory* factory);
    // Configures the download file system and publishes its control ("downloadManagerCtrl") and
    // its two limits; wires the caching file system over the local one and publishes it as
    // "fileSystemAvMan" and "fileSystemResources"; both get the HTTP file system as their remote.
    void wire(PixEnvironment* env, PiEventQueue* queue, PiTfsFileSystem* local);
    // The caching file system authenticates its fetches as the signed-on pilot.
    void setPilotDoid(u64 doid);
    // Withdraws the publications and frees the three.
    void release();

    PoxDownloadTfsFileSystem* download() const { return download_; }
    PiTfsFileSystem* resources() const { return resources_; }

private:
    PixEnvironment* env_ = nullptr;
    PoxHttpTfsFileSystem* http_ = nullptr;
    PoxDownloadTfsFileSystem* download_ = nullptr;
    PoxCachingTfsFileSystem* caching_ = nullptr;
    PiTfsFileSystem* resources_ = nullptr;
};

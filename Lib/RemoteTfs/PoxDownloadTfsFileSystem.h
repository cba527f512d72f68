// A queue in front of a remote file system: at most a set number of downloads run at once, they
// share the total download bandwidth evenly, and a freed slot goes to the waiting download whose
// kind of file matters most, then to the one requested nearest the current view position.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixEnvironment;
class PoxHttpQuery;

// The queue's figures, for the prefetcher and diagnostics.
class PixTfsDownloadStatus
{
public:
    virtual int activeDownloads() = 0;
    virtual u64 bytesDownloaded() = 0;
    // Downloads queued, running or waiting.
    virtual int queueLength() = 0;

protected:
    ~PixTfsDownloadStatus() = default;
};

// Sender of one-way service requests that advise the file server of a download's rate.
class PixTfsRateControl
{
public:
    virtual void sendOneWayRequest(u64 targetDoid, const WChar* service, const WChar* command, PoxHttpQuery* query) = 0;

protected:
    ~PixTfsRateControl() = default;
};

// Where the user's view is now (false: no viewer).
class PixTfsViewPosition
{
public:
    virtual bool viewPosition(double position[3]) = 0;

protected:
    ~PixTfsViewPosition() = default;
};

// A diagnostic display of a few text lines.
class PixTfsDownloadHud
{
public:
    virtual void showHud(int lines, const WChar* hint) = 0;
    virtual void setHudLine(int line, const WChar* text) = 0;
    virtual void hideHud() = 0;

protected:
    ~PixTfsDownloadHud() = default;
};

class ZAMTA_NETCLIENT_API PoxDownloadTfsFileSystem
{
public:
    virtual void deleteMe() = 0;
    virtual PiTfsFileSystem* tfsFileSystem() = 0;
    virtual void setRemoteFileSystem(PiTfsFileSystem* remote) = 0;
    virtual void setMaxActiveDownloads(int limit) = 0;
    virtual void setTotalDownloadBandwidth(int bytesPerSecond) = 0;
    virtual void setRateControl(PixTfsRateControl* control) = 0;
    virtual void setRateControlDoid(u64 doid) = 0;
    // Keeps the environment, takes its event queue and starts the periodic tick.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixTfsDownloadStatus* downloadStatus() = 0;
    // Stand-ins for the viewer and the window manager until those services exist.
    virtual void setViewPosition(PixTfsViewPosition* view) = 0;
    virtual void setDownloadHud(PixTfsDownloadHud* hud) = 0;

protected:
    ~PoxDownloadTfsFileSystem() = default;
};

ZAMTA_NETCLIENT_API PoxDownloadTfsFileSystem* NewDownloadTfsFileSystem();

// Each "/../" removed with the folder name before it, except one at the very start.
ZAMTA_NETCLIENT_API std::u16string DownloadTfsCollapseName(const std::u16string& name);
// The queue type of a name: 1 ("model") to 14 ("dds"), 99999 for any other extension.
ZAMTA_NETCLIENT_API int DownloadTfsTypeOfName(const WChar* name);

constexpr int DownloadTfsTypeAnticipatory = 15;
constexpr int DownloadTfsTypeOther = 99999;

/*
 * Builds and takes down a chain of file systems in which a caching one works over a download one,
 * with HTTP and local file systems wired in. The order is make(), then setHttpClientFactory() and
 * wire(), then release(). Once wired, the caching file system is published in the environment
 * under two names, and release() withdraws it before deleting it.
 */
#include "Im/ImDownloadFileSystems.h"

#include "Env/EnvAccessors.h"
#include "RemoteTfs/DownloadTfsWiring.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <string>

namespace {

struct Names
{
    StringId maxDownloads{u"MAX_DOWNLOADS"};
    StringId totalBandwidth{u"TOTAL_BANDWIDTH"};
    StringId downloadManagerCtrl{DownloadManagerCtrlEnvName};
};

const Names& TheNames()
{
    static const Names* names = ZAMTA_NEW_LEAKY(Names)();
    return *names;
}

constexpr int DefaultMaxDownloads = 5;
constexpr int DefaultTotalBandwidth = 1000000;

// A download limit: the setting read as a decimal number when it is set, else the default.
int DownloadLimit(PixEnvironment* env, const StringId& name, int fallback)
{
    switch (env->variablePresence(name)) {
    case EnvVarInteger:
        return static_cast<int>(env->integerVariable(name));
    case EnvVarDouble:
        return static_cast<int>(env->doubleVariable(name));
    case EnvVarString: {
        const StringId text = env->stringVariable(name);
        int value = fallback;
        std::string digits;
        // At most 12 characters are read, and those outside ASCII become a question mark, which
        // ends the number. So "250x" gives 250, and "abc" gives the default.
        for (const WChar* p = text.chars(); p && *p && digits.size() < 12; ++p)
            digits += static_cast<char>(*p < 128 ? *p : '?');
        return std::sscanf(digits.c_str(), "%d", &value) == 1 ? value : fallback;
    }
    default:
        return fallback;
    }
}

}  // namespace

void ImDownloadFileSystems::make()
{
    // Calling make() again first takes down the earlier set, so nothing is left behind.
    release();
    http_ = NewHttpTfsFileSystem();
    download_ = NewDownloadTfsFileSystem();
    caching_ = NewCachingTfsFileSystem();
}

void ImDownloadFileSystems::setHttpClientFactory(PixHttpClientFactory* factory)
{
    http_->setHttpClientFactory(factory);
}

void ImDownloadFileSystems::wire(PixEnvironment* env, PiEventQueue* queue, PiTfsFileSystem* local)
{
    // Kept so that release() can clear the variables; the environment must therefore live until
    // then.
    env_ = env;
    const Names& n = TheNames();
    const int maxDownloads = DownloadLimit(env, n.maxDownloads, DefaultMaxDownloads);
    const int bandwidth = DownloadLimit(env, n.totalBandwidth, DefaultTotalBandwidth);
    WireDownloadAndCachingTfs(download_, caching_, env, queue, local, http_->tfsFileSystem(), maxDownloads,
                              bandwidth);
    resources_ = caching_->tfsFileSystem();
    env->setVariable(FileSystemAvManEnvName, resources_);
    env->setVariable(FileSystemResourcesEnvName, resources_);
}

void ImDownloadFileSystems::release()
{
    if (caching_ != nullptr) {
        // resources_ is set in wire(), so a set that was made but not wired has nothing to
        // withdraw.
        if (env_ != nullptr && resources_ != nullptr) {
            env_->setVariable(FileSystemAvManEnvName, nullptr);
            env_->setVariable(FileSystemResourcesEnvName, nullptr);
        }
        // The caching file system goes first because it was wired to the others, then the download
        // one, then HTTP.
        caching_->deleteMe();
    }
    caching_ = nullptr;
    resources_ = nullptr;
    if (download_ != nullptr) {
        if (env_ != nullptr)
            env_->setVariable(TheNames().downloadManagerCtrl, nullptr);
        download_->deleteMe();
    }
    download_ = nullptr;
    delete http_;
    http_ = nullptr;
    // With every pointer null again, a second release() does nothing.
    env_ = nullptr;
}

void ImDownloadFileSystems::setPilotDoid(u64 doid)
{
    // Before make() there is nothing to receive the doid, and it is not remembered for later.
    if (caching_ != nullptr)
        caching_->setDefaultAuthDoid(doid);
}

/*
 * Opens http and https URLs and refuses the rest. ImOpenUrl checks the URL, installs the handler
 * and calls QDesktopServices, which calls openUrl on the installed object; that passes the encoded
 * text to the replacement launch function, or to the platform's when none is set. The handler is
 * process-wide, so web links opened elsewhere through QDesktopServices arrive at openUrl too.
 */
#include "ImQt/ImUrlLauncher.h"

#include "LogApi/Log.h"
#include "UiWin32/Win32UiFunctions.h"
#include "ZamtaCore/Heap.h"

#include <QDesktopServices>

static LogFacilityHandle sLog(u"ImFunctions");

namespace {

ImUrlLaunchFunction gLaunch = nullptr;
ImUrlLauncher* gLauncher = nullptr;

// True for valid http and https URLs; anything else is logged and refused.
bool AcceptWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return true;
    ZLOG(sLog, 2, u"Refused to open a URL of scheme %s\n", reinterpret_cast<const WChar*>(url.scheme().utf16()));
    return false;
}

}  // namespace

void ImUrlLauncher::install()
{
    if (gLauncher != nullptr)
        return;
    // Lives until the process ends: QDesktopServices keeps the pointer.
    gLauncher = ZAMTA_NEW_LEAKY(ImUrlLauncher)();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), gLauncher, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), gLauncher, "openUrl");
}

void ImUrlLauncher::uninstall()
{
    if (gLauncher == nullptr)
        return;
    // The handlers are withdrawn before the delete, because QDesktopServices would otherwise keep
    // a pointer to a destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    delete gLauncher;
    gLauncher = nullptr;
}

void ImUrlLauncher::setLaunchFunction(ImUrlLaunchFunction launch)
{
    gLaunch = launch;
}

void ImUrlLauncher::openUrl(const QUrl& url)
{
    // Checked here as well, since QDesktopServices can call this slot without going through
    // ImOpenUrl.
    if (!AcceptWebUrl(url))
        return;
    // The fully encoded form turns a space into %20, for example. units points into text, so text
    // must outlive the launch call.
    const QString text = url.toString(QUrl::FullyEncoded);
    const WChar* units = reinterpret_cast<const WChar*>(text.utf16());
    if (gLaunch != nullptr)
        gLaunch(units);
    else
        PlatformDefaultUiLaunchBrowser(units);
}

bool ImOpenUrl(const QUrl& url)
{
    if (!AcceptWebUrl(url))
        return false;
    ImUrlLauncher::install();
    return QDesktopServices::openUrl(url);
}

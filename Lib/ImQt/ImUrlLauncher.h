// The one way the messenger opens URLs: QDesktopServices hands http and https URLs to the
// platform's browser launcher (an argument vector, no shell); other schemes are refused.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <QObject>
#include <QUrl>

// Takes the URL's text; the default is the platform's browser launch.
using ImUrlLaunchFunction = void (*)(const WChar* url);

class ImUrlLauncher : public QObject
{
    Q_OBJECT

public:
    // Registers the handler for "http" and "https" with QDesktopServices (once per process).
    static void install();
    // Withdraws and deletes the handler (before the Qt application goes).
    static void uninstall();
    // Replaces the launch (null: the platform's); tests record with it.
    static void setLaunchFunction(ImUrlLaunchFunction launch);

public slots:
    void openUrl(const QUrl& url);
};

// Opens the URL through QDesktopServices when it is http or https; false, with a log line, for
// anything else.
bool ImOpenUrl(const QUrl& url);

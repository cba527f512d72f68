/*
 * Hosts a web page inside a native window and reports what the page does to an event sink. The
 * maker hook creates a view and page over one shared disk profile; navigations and new windows are
 * put to the sink first, while load, title, progress and history signals flow back to it. An
 * address is reported only after its navigation was accepted, in whichever order the engine
 * announces the two. The profile is made lazily because it needs the application object, whereas
 * the hooks are installed during static initialisation.
 */
#include "UiQtWeb/UiQtWebBrowser.h"

#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/PiUiManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// The length is passed along, so a null character inside the string does not cut it short; Q does
// the same the other way.
std::u16string Text(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

QString Q(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// With HOME=/home/u and no usable XDG_DATA_HOME this gives /home/u/.local/share/zamta/browser.
QString ProfileFolder()
{
    const char* data = OsGetenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored, so the profile never depends on the current
    // directory through it.
    QString base = data != nullptr && data[0] == '/' ? QString::fromLocal8Bit(data) : QString();
    if (base.isEmpty()) {
        const char* home = OsGetenv("HOME");
        base = QString::fromLocal8Bit(home != nullptr ? home : "/tmp") + "/.local/share";
    }
    const QString folder = base + "/zamta/browser";
    QDir().mkpath(folder);
    // Set on each call, so a folder that already existed with wider permissions is narrowed too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

class BrowserPage;

// One page view and its page.
class QtWebBrowser final : public PiUiNativeBrowser
{
public:
    QtWebBrowser(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events);
    ~QtWebBrowser();

    void setGeometry(int x, int y, int width, int height) override { view_->setGeometry(x, y, width, height); }
    void setVisible(bool visible) override { view_->setVisible(visible); }
    bool visible() override { return view_->isVisible(); }
    bool navigate(const std::u16string& url) override
    {
        // True means that the load was handed to the view, not that it succeeded; the outcome
        // arrives later through the sink.
        const QUrl target(Q(url));
        if (!target.isValid())
            return false;
        view_->setUrl(target);
        return true;
    }
    void goBack() override { view_->back(); }
    void goForward() override { view_->forward(); }
    void stop() override { view_->stop(); }
    void reload() override { view_->reload(); }
    void setEnabled(bool enabled) override { view_->setEnabled(enabled); }
    std::u16string locationUrl() override { return Text(view_->url().toString()); }
    void setWindowName(const std::u16string& name) override;
    void* page() override;
    void setParent(PiUiNativeWindow* parent) override
    {
        view_->setParent(parent != nullptr ? UiQtNativeWidget(parent) : nullptr);
    }
    // The object frees itself, so it must have been made with new, and the caller may not touch it
    // afterwards.
    void releaseNativeBrowser() override { delete this; }

    QWebEnginePage* webPage();
    PiUiNativeBrowserEvents* events() const { return events_; }
    void reportHistory();
    // The main frame's URL changed; reported once its navigation is accepted (the view may
    // announce a URL before the navigation is asked for).
    void urlChanged(const QUrl& url);
    bool navigationRequested(const QUrl& url, bool mainFrame);

private:
    PiUiNativeBrowserEvents* events_;
    QWebEngineView* view_;
    // accepted_ is the last main frame URL the sink agreed to; pending_ is one the view announced
    // before that agreement, waiting for navigationRequested.
    QUrl accepted_;
    QUrl pending_;
};

// A page whose navigations and new windows the browser decides.
class BrowserPage final : public QWebEnginePage
{
public:
    BrowserPage(QWebEngineProfile* profile, QtWebBrowser* owner) : QWebEnginePage(profile), owner_(owner)
    {
        // Denying at once settles the request, so the page is not left waiting for an answer
        // nobody would give.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return owner_->navigationRequested(url, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override
    {
        // Starts as a refusal: a sink that leaves the flag alone gets no new window.
        bool cancel = true;
        PiUiNativeBrowser* into = owner_->events()->onNativeNewWindowRequested(&cancel);
        if (cancel)
            return nullptr;
        // The cast relies on the sink handing back a browser made by UiQtWebNewBrowser; the engine
        // then loads the new window's content into that browser's page.
        if (into != nullptr)
            return static_cast<QtWebBrowser*>(into)->webPage();
        // A window of the engine's own, gone when closed.
        auto* view = new QWebEngineView();
        view->setAttribute(Qt::WA_DeleteOnClose);
        // The view is the page's parent, so closing the window frees both.
        auto* page = new QWebEnginePage(UiQtWebBrowserProfile(), view);
        view->setPage(page);
        connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
        view->resize(800, 600);
        view->show();
        return page;
    }

private:
    QtWebBrowser* owner_;
};

QtWebBrowser::QtWebBrowser(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events) : events_(events)
{
    // The page is made without a parent, so the view does not own it and the destructor has to
    // delete it.
    view_ = new QWebEngineView(parent != nullptr ? UiQtNativeWidget(parent) : nullptr);
    auto* page = new BrowserPage(UiQtWebBrowserProfile(), this);
    view_->setPage(page);
    // view_ is the context object of these connections: once it is deleted, no lambda can run with
    // a dangling this.
    QObject::connect(page, &QWebEnginePage::urlChanged, view_, [this](const QUrl& url) { urlChanged(url); });
    QObject::connect(page, &QWebEnginePage::loadStarted, view_, [this] { events_->onNativeLoadStarted(); });
    // The success flag is dropped, so the sink hears of a finished load after a failure as well.
    QObject::connect(page, &QWebEnginePage::loadFinished, view_, [this](bool) {
        events_->onNativeLoadFinished(Text(view_->url().toString()));
        reportHistory();
    });
    QObject::connect(page, &QWebEnginePage::loadProgress, view_, [this](int p) { events_->onNativeProgress(p); });
    QObject::connect(page, &QWebEnginePage::titleChanged, view_,
                     [this](const QString& title) { events_->onNativeTitleChanged(Text(title)); });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, view_, [this] { events_->onNativeCloseRequested(); });
    QObject::connect(page, &QWebEnginePage::geometryChangeRequested, view_, [this](const QRect& r) {
        events_->onNativeGeometryRequested(r.x(), r.y(), r.width(), r.height());
    });
}

QtWebBrowser::~QtWebBrowser()
{
    // The page is fetched while the view still exists. Deleting the view first cuts the signal
    // connections before the page goes.
    QWebEnginePage* page = view_->page();
    delete view_;
    delete page;
}

QWebEnginePage* QtWebBrowser::webPage()
{
    return view_->page();
}

void* QtWebBrowser::page()
{
    return view_->page();
}

void QtWebBrowser::urlChanged(const QUrl& url)
{
    // If the view announces B while A is the accepted URL, B waits in pending_, and
    // navigationRequested reports it on acceptance. If B was accepted first, it is reported right
    // here.
    if (url != accepted_) {
        pending_ = url;
        return;
    }
    events_->onNativeUrlChanged(Text(url.toString()));
    reportHistory();
}

bool QtWebBrowser::navigationRequested(const QUrl& url, bool mainFrame)
{
    const bool accepted = events_->onNativeNavigationRequested(Text(url.toString()), u"", mainFrame);
    // Subframe decisions leave accepted_ and pending_ alone, since those follow the main frame's
    // address.
    if (!mainFrame)
        return accepted;
    if (!accepted) {
        // A refused address is forgotten, so a later acceptance cannot report it by mistake.
        pending_.clear();
        return false;
    }
    accepted_ = url;
    if (pending_ == url) {
        pending_.clear();
        events_->onNativeUrlChanged(Text(url.toString()));
        reportHistory();
    }
    return true;
}

void QtWebBrowser::reportHistory()
{
    QWebEngineHistory* history = view_->page()->history();
    events_->onNativeHistoryChanged(history->canGoBack(), history->canGoForward());
}

void QtWebBrowser::setWindowName(const std::u16string& name)
{
    // Runs asynchronously in the page that is current now; the name is quoted by the script
    // builder, so quotes in it cannot end the literal.
    view_->page()->runJavaScript(Q(UiQtWebWindowNameScript(name)));
}

// Cookies set by the program go to the browser profile.
class ProfileCookieStore final : public PiUiCookieStore
{
public:
    bool setCookie(const std::string& url, const std::string& cookie) override
    {
        const QUrl origin(QString::fromLatin1(url.c_str()));
        if (origin.scheme() != "http" && origin.scheme() != "https")
            return false;
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(QByteArray::fromStdString(cookie));
        if (cookies.isEmpty())
            return false;
        // Copied by value because a cookie without a domain is given the URL's host before it is
        // stored.
        for (QNetworkCookie c : cookies) {
            if (c.domain().isEmpty())
                c.setDomain(origin.host());
            UiQtWebBrowserProfile()->cookieStore()->setCookie(c, origin);
        }
        return true;
    }
};

// The engine is found by the browser through these hooks.
const bool sInstalled = [] {
    // Only pointers are handed over here. The profile is first touched when a browser is made or a
    // cookie set, after static initialisation.
    Win32SetNativeBrowserMaker(&UiQtWebNewBrowser);
    static ProfileCookieStore store;
    Win32SetUiCookieStore(&store);
    return true;
}();

}  // namespace

QWebEngineProfile* UiQtWebBrowserProfile()
{
    // Made once and never deleted, so pages and the cookie store can use it until the process
    // ends.
    static QWebEngineProfile* profile = [] {
        PlatformEnsureQtApplication();
        // A profile with a name is kept on disk; one made without a name would be off the record
        // and lose its cookies at exit.
        auto* p = new QWebEngineProfile(QStringLiteral("zamta"));
        const QString folder = ProfileFolder();
        p->setPersistentStoragePath(folder);
        p->setCachePath(folder + "/cache");
        p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        QWebEngineSettings* settings = p->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        QObject::connect(p, &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest* download) {
            ZLOG(sLog, 3, u"Win32UiBrowser: download of %s refused\n", Text(download->url().toString()).c_str());
            download->cancel();
        });
        return p;
    }();
    return profile;
}

PiUiNativeBrowser* UiQtWebNewBrowser(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events)
{
    // The constructor creates a widget before it asks for the profile, and widgets need the
    // application object, which this call ensures.
    UiQtWebBrowserProfile();
    return new QtWebBrowser(parent, events);
}

std::u16string UiQtWebWindowNameScript(const std::u16string& name)
{
    // A JSON document's top level is an array or object, so the name is wrapped in an array and
    // the brackets are cut off again: a"b becomes ["a\"b"], then "a\"b".
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{Q(name)}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    // Also safe inside an HTML script element.
    literal.replace(QStringLiteral("<"), QStringLiteral("\\u003c"));
    return u"window.name = " + Text(literal) + u";";
}

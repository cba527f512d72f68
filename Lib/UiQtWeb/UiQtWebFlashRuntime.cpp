/*
 * Plays Flash movies in an off-screen web page that runs a script player, and hands the pictures
 * to a host that draws them itself. Loading chooses the page and builds its configuration; when
 * the page is ready the movie starts, queued scripts run in order and a timer begins to grab
 * frames. The page reaches the host through a channel object, which asks for URLs and passes on
 * commands, while the host's calls go in as scripts. Drawing, frame access and hit tests all work
 * from the last grabbed frame. Scheme registration and the maker hook happen during static
 * initialisation.
 */
#include "UiQtWeb/UiQtWebFlashRuntime.h"

#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "UiQt/UiQtApplication.h"
#include "UiQtWeb/FancyAvManRequester.h"
#include "UiWin32/FancyMonikerUrl.h"
#include "UiWin32/FancyStream.h"
#include "UiWin32/FlashInvoke.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiFlashCommands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWidget>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

// One name serves registration, the handler, the interceptor and the navigation check; they have
// to agree or the page cannot load.
constexpr char kScheme[] = "zamta-flash";
constexpr char kOrigin[] = "zamta-flash://player";
// Caps the grab rate: 1000 / 30 gives a timer interval of 33 ms.
constexpr int kMaxFrameRate = 30;

std::u16string Text(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

QString Q(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

UiQtWebFlashSettings& Settings()
{
    // Allocated and never freed, so the settings can be used during static initialisation and at
    // exit.
    static auto* settings = new UiQtWebFlashSettings;
    return *settings;
}

// Gives a value as JavaScript source. QJsonDocument takes only arrays and objects at the top
// level, so the value travels in a one-element array whose brackets are then cut off: [true]
// becomes true.
QString JsonLiteral(const QJsonValue& value)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// Converts recursively, so nested arrays and objects keep their shape. Undefined and null both
// become JSON null.
QJsonValue ToJson(const FlashValue& value)
{
    switch (value.type) {
    case FlashValue::Type::Undefined:
    case FlashValue::Type::Null:
        return QJsonValue(QJsonValue::Null);
    case FlashValue::Type::False:
        return false;
    case FlashValue::Type::True:
        return true;
    case FlashValue::Type::Number:
        return value.number;
    case FlashValue::Type::String:
        return Q(value.text);
    case FlashValue::Type::Array: {
        // Members are taken in their stored order and their ids are dropped.
        QJsonArray array;
        for (const FlashMember& m : value.members)
            array.append(ToJson(m.value));
        return array;
    }
    case FlashValue::Type::Object: {
        QJsonObject object;
        // A repeated id replaces the earlier member, since a JSON object holds one value per key.
        for (const FlashMember& m : value.members)
            object.insert(Q(m.id), ToJson(m.value));
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

// The text an argument of a movie's call carries as a command's arguments.
std::u16string ArgumentText(const FlashValue& value)
{
    switch (value.type) {
    case FlashValue::Type::String:
        return value.text;
    case FlashValue::Type::Number:
        // Seventeen significant digits are enough to read the same double back: 3 stays "3", while
        // 0.1 becomes 0.10000000000000001.
        return Text(QString::number(value.number, 'g', 17));
    case FlashValue::Type::True:
        return u"true";
    case FlashValue::Type::False:
        return u"false";
    // Null, undefined, arrays and objects have no text form here and arrive as an empty string.
    default:
        return u"";
    }
}

// The page, its scripts and the player's files.
class SchemeHandler final : public QWebEngineUrlSchemeHandler
{
public:
    SchemeHandler(QString playerFolder, QString pagesFolder)
        : playerFolder_(std::move(playerFolder)), pagesFolder_(std::move(pagesFolder))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QString path = job->requestUrl().path();
        QString file;
        // Tested before the general prefix, because this script comes from Qt's built-in resources
        // and not from the pages folder.
        if (path == "/flash/qwebchannel.js")
            file = QStringLiteral(":/qtwebchannel/qwebchannel.js");
        else if (path.startsWith("/flash/") && FancyMonikerUrl::staysBelowRoot(Text(path.mid(7))))
            file = pagesFolder_ + "/" + path.mid(7);
        else if (path.startsWith("/ruffle/") && FancyMonikerUrl::staysBelowRoot(Text(path.mid(8))))
            file = playerFolder_ + "/" + path.mid(8);
        QFile in(file);
        // A path that matched no rule leaves file empty and is answered like a missing file.
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job is the buffer's parent: the data has to stay available while the engine reads it
        // and is freed with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(in.readAll());
        job->reply(MimeOf(path), buffer);
    }

private:
    static QByteArray MimeOf(const QString& path)
    {
        if (path.endsWith(".html"))
            return "text/html";
        if (path.endsWith(".js"))
            return "text/javascript";
        // Browsers compile WebAssembly while it streams in only if it is served with this type.
        if (path.endsWith(".wasm"))
            return "application/wasm";
        if (path.endsWith(".css"))
            return "text/css";
        return "application/octet-stream";
    }

    QString playerFolder_;
    QString pagesFolder_;
};

// Nothing leaves a movie's page except through its channel.
class BlockOtherRequests final : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        // Schemes other than these three are blocked, so the movie's web, file and service URLs
        // have to go through FlashBridge::request instead.
        if (scheme == kScheme || scheme == "data" || scheme == "blob")
            return;
        ZLOG(sLog, 3, u"Flash: request for %s blocked\n", Text(info.requestUrl().toString()).c_str());
        info.block(true);
    }
};

QString PagesFolder(const QString& playerFolder)
{
    if (!Settings().pagesFolder.empty())
        return QDir(QString::fromStdString(Settings().pagesFolder)).absolutePath();
    // Without a setting the pages lie beside the player: a player in /opt/app/ruffle has its pages
    // in /opt/app/flash.
    return QDir(playerFolder + "/../flash").absolutePath();
}

QWebEngineProfile* RuntimeProfile(const QString& playerFolder)
{
    // Shared by the movies of the process. The scheme handler keeps the folders of the first call,
    // so a pages folder has to be set before the first movie is loaded for its files to be served.
    static QWebEngineProfile* profile = [&] {
        PlatformEnsureQtApplication();
        auto* p = new QWebEngineProfile();  // off the record
        p->installUrlSchemeHandler(kScheme, new SchemeHandler(playerFolder, PagesFolder(playerFolder)));
        p->setUrlRequestInterceptor(new BlockOtherRequests);
        QWebEngineSettings* settings = p->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        return p;
    }();
    return profile;
}

class RuffleRuntime;

// The runtime's object on the page's channel.
class FlashBridge final : public QObject
{
    Q_OBJECT

public:
    explicit FlashBridge(RuffleRuntime* owner) : owner_(owner) {}

    // Answered by the answer signal carrying the same id, either at once or after a stream has
    // ended.
    Q_INVOKABLE void request(int id, const QString& url);
    Q_INVOKABLE void fsCommand(const QString& command, const QString& args);
    Q_INVOKABLE void externalCall(const QString& xml);
    Q_INVOKABLE void readyState(int state);
    Q_INVOKABLE void metadata(double frameRate);

signals:
    // status 0: refused.
    void answer(int id, int status, const QString& mime, const QString& base64);

private:
    RuffleRuntime* owner_;
};

class RuntimePage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override
    {
        ZLOG(sLog, 5, u"Flash page %s:%d: %s\n", Text(source).c_str(), line, Text(message).c_str());
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // Keeps the main page and its frames on the runtime's own pages; a link to anywhere else
        // is refused.
        return url.scheme() == kScheme;
    }
    // A null page tells the engine that no window is opened.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// One request for a local URL, bound through a request moniker.
class BridgeRequest final : public PiFancyBindStatus
{
public:
    // Owned by the runtime's requests_ under its id, which outlasts the binding by one turn of the
    // event loop.
    BridgeRequest(RuffleRuntime* owner, int id) : owner_(owner), id_(id) {}
    ~BridgeRequest()
    {
        if (stream_ != nullptr)
            stream_->release();
    }
    // Takes over the reference that FancyStream::start returned; the destructor releases it.
    void setStream(FancyStream* stream) { stream_ = stream; }
    bool stopped() const { return stopped_; }

    void onProgress(u32, u32, u32 statusCode, const WChar* text) override
    {
        // The type may never be announced, in which case the generic default stays.
        if (statusCode == FancyStream::StatusMimeTypeAvailable && text != nullptr)
            mime_ = QString::fromUtf16(text);
    }
    void onDataAvailable(u32, u32, u32, FancyStream* stream) override
    {
        u8 buffer[4096];
        u32 done = 0;
        // Drains what is there in pieces of up to 4096 bytes and appends them; the whole body is
        // sent in one answer when the binding stops.
        while (stream->read(buffer, sizeof buffer, &done) == FancyStream::SOk && done > 0)
            data_.append(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(done));
    }
    void onStopBinding(u32 result, const WChar*) override;

private:
    RuffleRuntime* owner_;
    int id_;
    QString mime_ = QStringLiteral("application/octet-stream");
    QByteArray data_;
    FancyStream* stream_ = nullptr;
    bool stopped_ = false;
};

class RuffleRuntime final : public PiFlashRuntime
{
public:
    explicit RuffleRuntime(const std::string& playerFolder)
        : playerFolder_(QDir(QString::fromStdString(playerFolder)).absolutePath()), bridge_(this)
    {
    }
    ~RuffleRuntime()
    {
        // Releases the running streams while the rest of the runtime still exists, since their
        // callbacks reach back into it.
        requests_.clear();
        if (view_ != nullptr) {
            QWebEnginePage* page = view_->page();
            // The view goes first, which ends the connections and the delayed calls bound to it.
            // The page has no parent and is deleted by hand, before the channel and bridge members
            // it uses are destroyed.
            delete view_;
            delete page;
        }
    }

    bool load(const std::u16string& url, const Variables& variables, PiFlashRuntimeSink* sink) override;
    // The view's picture becomes the last frame; the changed part is reported.
    void grabFrame();
    bool setRects(const UiNativeRect& position, const UiNativeRect& clip) override
    {
        // May come before load, which sizes the new view from the stored rectangle.
        position_ = position;
        clip_ = clip;
        // An empty or inverted rectangle still gives a view of one by one pixel, so there is
        // something to render.
        if (view_ != nullptr)
            view_->resize(std::max(1, position.right - position.left), std::max(1, position.bottom - position.top));
        return true;
    }
    bool setVariable(const std::u16string& key, const std::u16string& value) override;
    void callFunction(const std::u16string& xml) override;
    bool draw(const UiNativeRect& rect, u32 background, u8* pixels) override;
    bool frame(FlashFrame* out) override;
    bool forwardMessage(u32 message, u64 wParam, s64 lParam) override;
    bool hitTest(int x, int y) override
    {
        // Host coordinates become frame coordinates. With the movie at left 100, x = 99 gives -1
        // and misses, and so does a fully transparent pixel; before the first grab the frame is 0
        // by 0 and nothing hits.
        const int mx = x - position_.left;
        const int my = y - position_.top;
        return mx >= 0 && my >= 0 && mx < last_.width() && my < last_.height() && qAlpha(last_.pixel(mx, my)) != 0;
    }
    void releaseRuntime() override { delete this; }

    // From the page.
    void request(int id, const QString& url);
    // Only movies trusted with script access command their host.
    void fsCommand(const QString& command, const QString& args)
    {
        if (sink_ != nullptr && scriptAccess_)
            sink_->onRuntimeFsCommand(Text(command), Text(args));
    }
    void externalCall(const QString& xml)
    {
        FlashInvoke call;
        // The trust check stands before decoding, so XML from a movie without script access is not
        // parsed at all.
        if (sink_ == nullptr || !scriptAccess_ || !FlashInvokeCodec::decodeInvoke(Text(xml), &call))
            return;
        // A command carries one text, so the first argument is passed on and further ones are
        // dropped.
        sink_->onRuntimeFsCommand(call.name, call.arguments.empty() ? std::u16string() : ArgumentText(call.arguments[0]));
    }
    void readyState(int state)
    {
        // State 4 counts only once onPageLoaded has started the movie; other states pass at any
        // time.
        if (state == 4 && !started_)
            return;
        if (sink_ != nullptr)
            sink_->onRuntimeReadyState(state);
    }
    void metadata(double frameRate)
    {
        // A movie at 12 frames a second is grabbed every 83 ms, one at 60 is held to the cap and
        // grabbed every 33 ms. Zero or negative rates keep the present interval.
        if (frameRate > 0)
            timer_.setInterval(static_cast<int>(1000.0 / std::min<double>(frameRate, kMaxFrameRate)));
    }
    void answer(int id, int status, const QString& mime, const QByteArray& data)
    {
        // The channel carries JSON messages, which cannot hold raw bytes, hence the base64.
        emit bridge_.answer(id, status, mime, QString::fromLatin1(data.toBase64()));
    }
    void requestStopped(int id)
    {
        // Dropped once the stream's notification is over.
        QTimer::singleShot(0, view_, [this, id] { requests_.erase(id); });
    }

private:
    // Runs script once the page has started (in order).
    void run(const QString& script, const std::function<void(const QVariant&)>& done = {})
    {
        // Before the start the page has no movie to talk to; onPageLoaded plays the queue back in
        // order of arrival.
        if (!started_) {
            queued_.emplace_back(script, done);
            return;
        }
        if (done)
            view_->page()->runJavaScript(script, done);
        else
            view_->page()->runJavaScript(script);
    }
    void onPageLoaded(bool ok);
    void answerFile(int id, const QString& file, const QString& mime)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            answer(id, 0, QString(), QByteArray());
            return;
        }
        answer(id, 200, mime, in.readAll());
    }

    QString playerFolder_;
    // The page holds pointers to the bridge and the channel, so the destructor must delete the
    // page before these members go.
    FlashBridge bridge_;
    QWebChannel channel_;
    QWebEngineView* view_ = nullptr;
    PiFlashRuntimeSink* sink_ = nullptr;
    UiNativeRect position_;
    UiNativeRect clip_;
    // Decided in load; guards both the commands a movie sends to its host and the classification
    // of the URLs it asks for.
    bool scriptAccess_ = false;
    bool started_ = false;
    bool page_ = false;
    bool noSetVariableLogged_ = false;
    // Empty unless the movie was named by a local path or file URL; request then serves its bytes
    // from here.
    QString movieFile_;
    // Compared character by character with what the page asks for, so it must stay exactly as it
    // was sent in the configuration.
    QString movieUrl_;
    QJsonObject config_;
    std::vector<std::pair<QString, std::function<void(const QVariant&)>>> queued_;
    // Bindings in progress by the page's request id; erasing an entry also releases its stream.
    std::map<int, std::unique_ptr<BridgeRequest>> requests_;
    QTimer timer_;
    // The last good frame, null until the first grab. FlashFrame pointers given out by frame refer
    // to its pixels.
    QImage last_;
};

// The bridge's methods are defined down here because they call into RuffleRuntime, which is only
// declared where the bridge is.
void FlashBridge::request(int id, const QString& url)
{
    owner_->request(id, url);
}
void FlashBridge::fsCommand(const QString& command, const QString& args)
{
    owner_->fsCommand(command, args);
}
void FlashBridge::externalCall(const QString& xml)
{
    owner_->externalCall(xml);
}
void FlashBridge::readyState(int state)
{
    owner_->readyState(state);
}
void FlashBridge::metadata(double frameRate)
{
    owner_->metadata(frameRate);
}

void BridgeRequest::onStopBinding(u32 result, const WChar*)
{
    stopped_ = true;
    // Whatever was received goes out with the status: 200 for success, 0 for a failed binding. The
    // answer comes before requestStopped schedules the removal of this object.
    owner_->answer(id_, result == FancyStream::SOk ? 200 : 0, mime_, data_);
    owner_->requestStopped(id_);
}

bool RuffleRuntime::load(const std::u16string& url, const Variables& variables, PiFlashRuntimeSink* sink)
{
    sink_ = sink;
    const UiQtWebFlashSettings settings = UiQtWebFlashSettingsNow();
    // A starting value from the movie's address; a page installed with the program raises it to
    // true further down.
    scriptAccess_ = FancyMonikerUrl::movieMayBindLocal(url, settings.localPort, settings.trustedOrigins);
    const QString pages = PagesFolder(playerFolder_);
    QString text = Q(url);
    QString pageUrl = QString(kOrigin) + "/flash/host.html";
    // A local file: the movie's own bytes are read here; when it is missing, the page of its
    // base name stands in for it.
    if (text.startsWith('/') || text.startsWith("file:", Qt::CaseInsensitive)) {
        movieFile_ = text.startsWith('/') ? text : QUrl(text).toLocalFile();
        movieUrl_ = QUrl::fromLocalFile(movieFile_).toString(QUrl::FullyEncoded);
        if (!QFileInfo::exists(movieFile_)) {
            // Everything up to the last dot counts, so menu.v2.swf looks for menu.v2.html. The
            // name check comes before the path is built, which keeps separators out of it.
            const QString base = QFileInfo(movieFile_).completeBaseName();
            if (!FancyMonikerUrl::isName(Text(base)) || !QFileInfo::exists(pages + "/pages/" + base + ".html")) {
                ZLOG(sLog, 2, u"Flash: the movie %s is missing and has no page\n", Text(movieFile_).c_str());
                // No view exists yet at this point, so draw, frame and forwardMessage go on
                // returning false.
                return false;
            }
            page_ = true;
            pageUrl = QString(kOrigin) + "/flash/pages/" + base + ".html";
        }
    } else {
        movieUrl_ = text;
        // The system's own interface movies are not shipped: named by a bare name or by an
        // address, the page of the movie's base name stands in for it where we have one.
        const QString base = QFileInfo(QUrl(text).path()).completeBaseName();
        if (FancyMonikerUrl::isName(Text(base)) && QFileInfo::exists(pages + "/pages/" + base + ".html")) {
            page_ = true;
            pageUrl = QString(kOrigin) + "/flash/pages/" + base + ".html";
            // The page is installed with the program, whoever named the movie.
            scriptAccess_ = true;
        }
    }

    QUrlQuery parameters;
    for (const auto& [key, value] : variables)
        parameters.addQueryItem(Q(key), Q(value));
    QJsonArray commands;
    for (const std::u16string& name : Win32UiFlashCommands::commandNames())
        commands.append(Q(name));
    // Kept as a member because the page loads asynchronously; onPageLoaded passes it to
    // zamtaStart.
    config_ = QJsonObject{
        {"url", movieUrl_},
        {"parameters", parameters.toString(QUrl::FullyEncoded)},
        {"scriptAccess", scriptAccess_},
        {"wmode", "transparent"},
        {"renderer", QString::fromStdString(settings.renderer)},
        {"publicPath", QString(kOrigin) + "/ruffle/"},
        {"commands", commands},
        {"page", page_},
    };

    view_ = new QWebEngineView();
    auto* page = new RuntimePage(RuntimeProfile(playerFolder_));
    // The page, the view and its render widget are all made transparent; otherwise the grabbed
    // frames would be opaque and neither hitTest nor the blending in draw could see through the
    // movie.
    page->setBackgroundColor(Qt::transparent);
    // The channel is complete before the URL is set, so the page's script finds the host object
    // when it connects.
    channel_.registerObject(QStringLiteral("host"), &bridge_);
    page->setWebChannel(&channel_);
    view_->setPage(page);
    // The view must be shown for the engine to render it, and this attribute keeps it from
    // appearing on the screen.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->setAttribute(Qt::WA_TranslucentBackground);
    view_->resize(std::max(1, position_.right - position_.left), std::max(1, position_.bottom - position_.top));
    view_->show();
    if (QWidget* proxy = view_->focusProxy())
        proxy->setAttribute(Qt::WA_TranslucentBackground);
    QObject::connect(page, &QWebEnginePage::loadFinished, view_, [this](bool ok) { onPageLoaded(ok); });
    // Only prepared here: the timer starts in onPageLoaded and metadata may change its interval.
    timer_.setInterval(1000 / kMaxFrameRate);
    QObject::connect(&timer_, &QTimer::timeout, view_, [this] { grabFrame(); });
    // Last, so that the signals are connected before loading begins. The true returned below means
    // that loading has begun; a failure later is logged by onPageLoaded.
    view_->setUrl(QUrl(pageUrl));
    return true;
}

void RuffleRuntime::onPageLoaded(bool ok)
{
    // A further loadFinished must not start the movie a second time.
    if (started_)
        return;
    if (!ok) {
        ZLOG(sLog, 2, u"Flash: the movie's page did not load\n");
        return;
    }
    // Sent ahead of the queued scripts, which count on a movie that has been set up.
    view_->page()->runJavaScript("zamtaStart(" + JsonLiteral(config_) + ")");
    // Set before the queue is played back: otherwise run would append each script to the very
    // vector being walked.
    started_ = true;
    for (const auto& [script, done] : queued_)
        run(script, done);
    queued_.clear();
    timer_.start();
}

void RuffleRuntime::request(int id, const QString& qurl)
{
    const std::u16string url = Text(qurl);
    // The movie's own file is served directly, whatever classify would say of its URL.
    if (!movieFile_.isEmpty() && qurl == movieUrl_) {
        answerFile(id, movieFile_, QStringLiteral("application/x-shockwave-flash"));
        return;
    }
    // Read anew for each request, so that port, requester and queue are those of the moment.
    const UiQtWebFlashSettings settings = UiQtWebFlashSettingsNow();
    const FancyMonikerUrl target = FancyMonikerUrl::classify(url, settings.localPort, scriptAccess_);
    if (target.kind == FancyMonikerUrl::Kind::Service || target.kind == FancyMonikerUrl::Kind::Resource) {
        auto request = std::make_unique<BridgeRequest>(this, id);
        BridgeRequest* bound = request.get();
        // Stored before the binding starts, so the object has an owner when its callbacks arrive.
        // Removal after a stop is delayed, hence bound is still valid for setStream even if the
        // binding ends within start.
        requests_[id] = std::move(request);
        // Without an event queue nothing can be bound, and the page is answered with status 0 like
        // any other failure.
        FancyStream* stream = settings.queue != nullptr
                                  ? FancyStream::start(target, settings.requester, bound, settings.queue)
                                  : nullptr;
        if (stream == nullptr) {
            requests_.erase(id);
            answer(id, 0, QString(), QByteArray());
            return;
        }
        bound->setStream(stream);
        return;
    }
    ZLOG(sLog, 3, u"Flash: request for %s blocked\n", url.c_str());
    // A refusal is answered as well, since the page waits for its id.
    answer(id, 0, QString(), QByteArray());
}

bool RuffleRuntime::setVariable(const std::u16string& key, const std::u16string& value)
{
    // Both texts go in as JSON literals, so quotes and line breaks in them cannot alter the
    // script. The page's reply comes later: the true returned below does not tell whether the
    // movie took the variable, and a refusal is logged once per runtime.
    run("zamtaSetVariable(" + JsonLiteral(Q(key)) + "," + JsonLiteral(Q(value)) + ")", [this](const QVariant& taken) {
        if (!taken.toBool() && !noSetVariableLogged_) {
            noSetVariableLogged_ = true;
            ZLOG(sLog, 3, u"Flash: %s has no SetVariable callback; variables set after loading are lost\n",
                 Text(movieUrl_).c_str());
        }
    });
    return true;
}

void RuffleRuntime::callFunction(const std::u16string& xml)
{
    FlashInvoke call;
    // A call that cannot be decoded is dropped, and no result is reported for it.
    if (!FlashInvokeCodec::decodeInvoke(xml, &call))
        return;
    QJsonArray arguments;
    for (const FlashValue& value : call.arguments)
        arguments.append(ToJson(value));
    // A call of play with 1 and true runs zamtaCall("play",[1,true]). The result comes back
    // asynchronously as text; one without a text form, such as an object, arrives as an empty
    // string.
    run("zamtaCall(" + JsonLiteral(Q(call.name)) + "," + JsonLiteral(arguments) + ")", [this](const QVariant& result) {
        if (sink_ != nullptr)
            sink_->onRuntimeCallResult(Text(result.toString()));
    });
}

// One pixel's four bytes, least significant first.
inline void StorePixel(u8* out, u32 value)
{
    // Shifting makes the layout independent of the machine's byte order: 0x11223344 is stored as
    // 44 33 22 11.
    out[0] = static_cast<u8>(value);
    out[1] = static_cast<u8>(value >> 8);
    out[2] = static_cast<u8>(value >> 16);
    out[3] = static_cast<u8>(value >> 24);
}

// Columns run from from up to but not including to; an empty range writes nothing.
void FillPixels(u8* out, int from, int to, u32 value)
{
    for (int col = from; col < to; ++col)
        StorePixel(out + static_cast<size_t>(col) * 4, value);
}

// Needs the view that load creates; draw and frame check for it before they call this.
void RuffleRuntime::grabFrame()
{
    // The page's render widget reads its frame back itself; painting the whole view into a pixmap
    // would only copy that frame once more.
    auto* page = qobject_cast<QQuickWidget*>(view_->focusProxy());
    // The direct read is used only if the render widget fills the view exactly, as frame pixels
    // are taken as view positions; otherwise the whole view is painted.
    QImage frame = page != nullptr && page->size() == view_->size() ? page->grabFramebuffer() : view_->grab().toImage();
    // The render widget's premultiplied RGBA frame is kept in that order (the host composes it so);
    // anything else becomes premultiplied ARGB. The widget's frame can share the widget's own
    // buffer, which the widget frees when it renders again: the kept frame owns its pixels.
    if (frame.format() != QImage::Format_RGBA8888_Premultiplied)
        frame.convertTo(QImage::Format_ARGB32_Premultiplied);
    else
        frame = frame.copy();
    // Nothing could be grabbed: the previous frame stays in use and no change is reported.
    if (frame.isNull())
        return;
    // Also true for the first frame, since the null last_ has size 0 by 0.
    const bool whole = frame.size() != last_.size();
    const int width = frame.width();
    const int height = frame.height();
    // An inside-out box: any changed pixel pulls the edges in, and right staying at -1 means that
    // nothing changed.
    int left = width, top = height, right = -1, bottom = -1;
    if (!whole) {
        // Rows compared whole first; a changed row's first and last changed pixels widen the box.
        for (int y = 0; y < height; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(last_.constScanLine(y));
            if (std::memcmp(a, b, static_cast<size_t>(width) * sizeof(QRgb)) == 0)
                continue;
            int first = 0;
            // Neither this loop nor the one from the right needs a bound, because memcmp has shown
            // that the row differs somewhere.
            while (a[first] == b[first])
                ++first;
            int last = width - 1;
            while (a[last] == b[last])
                --last;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
    }
    // Replaced before the sink is told, so a host that draws from within the notification gets the
    // new picture.
    last_ = std::move(frame);
    if (sink_ == nullptr)
        return;
    if (whole) {
        // Null stands for the whole movie, as old and new pixels cannot be compared across sizes.
        sink_->onRuntimeInvalidate(nullptr);
    } else if (right >= 0) {
        // Right and bottom are exclusive: with the movie at left 100, changed columns 5 to 9 give
        // 105 to 110.
        const UiNativeRect changed{position_.left + left, position_.top + top, position_.left + right + 1,
                                   position_.top + bottom + 1};
        sink_->onRuntimeInvalidate(&changed);
    }
}

// Fills width times height pixels of four bytes at pixels, which the caller must have room for.
// Areas outside the movie get the plain background.
bool RuffleRuntime::draw(const UiNativeRect& rect, u32 background, u8* pixels)
{
    if (view_ == nullptr)
        return false;
    if (last_.isNull())
        grabFrame();
    // The kept frame may be in RGBA order; after this each pixel reads as a 0xAARRGGBB number,
    // which the shifts and masks below assume.
    const QImage last = last_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Each channel's share of the background behind a pixel, by its alpha's complement.
    u8 share[3][256];
    for (int inverse = 0; inverse < 256; ++inverse)
        for (int c = 0; c < 3; ++c)
            share[c][inverse] = static_cast<u8>(((static_cast<int>(background >> (8 * c)) & 0xff) * inverse + 127) / 255);
    const u32 outside = background & 0xffffffu;  // a pixel off the grab: the background itself
    const int dx = rect.left - position_.left;
    // Columns from..to lie over the movie, and column col shows frame column col + dx. With
    // rect.left 90, the movie at 100 and 50 wide, and a width of 80, dx is -10, from 10 and to 60.
    // Clamping to against from keeps the range valid when the two do not overlap.
    const int from = std::clamp(-dx, 0, std::max(width, 0));
    const int to = std::clamp(last.width() - dx, from, std::max(width, 0));
    for (int row = 0; row < height; ++row) {
        // Rows bottom-up.
        const int y = rect.bottom - 1 - row - position_.top;
        u8* out = pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        if (y < 0 || y >= last.height()) {
            FillPixels(out, 0, width, outside);
            continue;
        }
        FillPixels(out, 0, from, outside);
        FillPixels(out, to, width, outside);
        const QRgb* line = reinterpret_cast<const QRgb*>(last.constScanLine(y));
        // Premultiplied colour over the background (blue, green, red, unused), bytes wrapping.
        if (outside == 0) {
            // A black background adds nothing, so the premultiplied colour is already the result.
            for (int col = from; col < to; ++col)
                StorePixel(out + static_cast<size_t>(col) * 4, line[col + dx] & 0xffffffu);
        } else if (outside == 0xffffffu) {
            for (int col = from; col < to; ++col) {
                const u32 p = line[col + dx];
                // Over white each channel's share is the inverse alpha itself, and the
                // multiplication copies it into all three: alpha 192 gives 63, thus 0x3f3f3f.
                StorePixel(out + static_cast<size_t>(col) * 4, FlashAddBytes(p & 0xffffffu, (255 - (p >> 24)) * 0x010101u));
            }
        } else {
            for (int col = from; col < to; ++col) {
                const u32 p = line[col + dx];
                const u32 inverse = 255 - (p >> 24);
                const u32 behind = share[0][inverse] | (u32{share[1][inverse]} << 8) | (u32{share[2][inverse]} << 16);
                StorePixel(out + static_cast<size_t>(col) * 4, FlashAddBytes(p & 0xffffffu, behind));
            }
        }
    }
    return true;
}

bool RuffleRuntime::frame(FlashFrame* out)
{
    if (view_ == nullptr)
        return false;
    // Lets a host ask for a picture before the timer has fired for the first time. If that grab
    // fails too, the result has a position but no pixels.
    if (last_.isNull())
        grabFrame();
    *out = FlashFrame{};
    out->left = position_.left;
    out->top = position_.top;
    if (!last_.isNull()) {
        // Points into last_ without a copy, so it holds only until the next grab replaces the
        // frame or the runtime is released.
        out->pixels = reinterpret_cast<const u32*>(last_.constBits());
        out->rgba = last_.format() == QImage::Format_RGBA8888_Premultiplied;
        out->width = last_.width();
        out->height = last_.height();
        // Counted in pixels, not bytes: a line of 800 bytes gives 200.
        out->stride = static_cast<int>(last_.bytesPerLine() / 4);
    }
    return true;
}

Qt::Key KeyOf(u32 vk)
{
    // Digits and capital letters follow one another in both numberings, so the offset carries
    // over: 'C' becomes Key_A + 2.
    if (vk >= '0' && vk <= '9')
        return static_cast<Qt::Key>(Qt::Key_0 + static_cast<int>(vk - '0'));
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<Qt::Key>(Qt::Key_A + static_cast<int>(vk - 'A'));
    switch (vk) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0d: return Qt::Key_Return;
    case 0x10: return Qt::Key_Shift;
    case 0x11: return Qt::Key_Control;
    case 0x12: return Qt::Key_Alt;
    case 0x1b: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2e: return Qt::Key_Delete;
    default: return Qt::Key_unknown;
    }
}

bool RuffleRuntime::forwardMessage(u32 message, u64 wParam, s64 lParam)
{
    if (view_ == nullptr)
        return false;
    // The engine takes its input in the render widget, which is the view's focus proxy; the view
    // itself serves until there is one.
    QWidget* target = view_->focusProxy() != nullptr ? view_->focusProxy() : view_;
    // The low word is x and the high word y, both signed: 0x0032fffb means x = -5 and y = 50.
    // Without the cast a drag past the left edge would jump to 65531.
    const QPointF at(static_cast<s16>(lParam & 0xffff) - position_.left,
                     static_cast<s16>((lParam >> 16) & 0xffff) - position_.top);
    const QPointF global = target->mapToGlobal(at);
    std::unique_ptr<QEvent> event;
    switch (message) {
    case Win32Msg::MouseMove:
        event = std::make_unique<QMouseEvent>(QEvent::MouseMove, at, global, Qt::NoButton,
                                              (wParam & 1) != 0 ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        break;
    case Win32Msg::LButtonDown:
    // The second press of a double click is sent as an ordinary press, so the page sees two full
    // clicks.
    case Win32Msg::LButtonDblClk:
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                                              Qt::NoModifier);
        break;
    case Win32Msg::LButtonUp:
        // The set of buttons describes the state after the event, so a release names the button
        // but lists none as held.
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                              Qt::NoModifier);
        break;
    case Win32Msg::RButtonDown:
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                                              Qt::NoModifier);
        break;
    case Win32Msg::RButtonUp:
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                                              Qt::NoModifier);
        break;
    case Win32Msg::MouseWheel: {
        // The signed high word is the wheel's travel. Win32 and Qt both count 120 per notch, so it
        // passes unscaled.
        const int delta = static_cast<s16>((wParam >> 16) & 0xffff);
        event = std::make_unique<QWheelEvent>(at, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                                              Qt::NoScrollPhase, false);
        break;
    }
    case Win32Msg::KeyDown:
    case Win32Msg::KeyUp:
        event = std::make_unique<QKeyEvent>(message == Win32Msg::KeyDown ? QEvent::KeyPress : QEvent::KeyRelease,
                                            KeyOf(static_cast<u32>(wParam)), Qt::NoModifier);
        break;
    case Win32Msg::Char:
        // A typed character goes as a press with no key code, just its text; the key events above
        // carry a code and no text.
        event = std::make_unique<QKeyEvent>(QEvent::KeyPress, 0, Qt::NoModifier,
                                            QString(QChar(static_cast<char16_t>(wParam))));
        break;
    default:
        return false;
    }
    // Delivered synchronously, so the event may be destroyed on return. The true below says that
    // the message was translated, not that the page made use of it.
    QCoreApplication::sendEvent(target, event.get());
    return true;
}

// The scheme is registered before the application object exists, and the maker installed.
const bool sInstalled = [] {
    QWebEngineUrlScheme scheme(kScheme);
    // With this syntax the URL has a host part, the player of kOrigin, so page, scripts and player
    // files share one origin.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
    Win32SetFlashRuntimeMaker(&UiQtWebNewFlashRuntime);
    return true;
}();

}  // namespace

void UiQtWebSetFlashSettings(const UiQtWebFlashSettings& settings)
{
    // Replaces all settings at once. Loads and requests read them afresh, so a change reaches
    // movies already running at their next request.
    Settings() = settings;
}

UiQtWebFlashSettings UiQtWebFlashSettingsNow()
{
    // A copy is completed and returned while the stored settings stay as set, so values left open
    // are looked up again on each call and explicit ones win.
    UiQtWebFlashSettings now = Settings();
    PixEnvironment* env = Win32FlashEnvironment();
    if (env == nullptr)
        return now;
    const StringId port(u"clientAppPort");
    // A negative port means not set. The mask keeps the low 16 bits, so 70000 would become 4464; a
    // variable that is missing or no integer leaves the port negative.
    if (now.localPort < 0 && env->variablePresence(port) == EnvVarInteger)
        now.localPort = static_cast<int>(env->integerVariable(port) & 0xFFFF);
    if (now.requester == nullptr) {
        // One requester for the process, over the environment's factory of the moment.
        static auto* requester = new FancyAvManRequester(nullptr);
        // Set on each call, because the one requester outlives any single environment or factory.
        requester->setFactory(GetAvManClientFactory(env));
        now.requester = requester;
    }
    if (now.queue == nullptr)
        now.queue = static_cast<PiEventQueue*>(env->variable(EventQueueEnvName));
    return now;
}

PiFlashRuntime* UiQtWebNewFlashRuntime(const std::string& playerFolder)
{
    // The caller owns the runtime and gives it up through releaseRuntime; nothing is loaded yet.
    return new RuffleRuntime(playerFolder);
}

bool UiQtWebGrabFlashFrame(PiFlashRuntime* runtime)
{
    // Null or a runtime of another kind gives false. Otherwise a frame is taken at once instead of
    // at the next timer tick, which needs a movie that load has accepted.
    auto* ruffle = dynamic_cast<RuffleRuntime*>(runtime);
    if (ruffle == nullptr)
        return false;
    ruffle->grabFrame();
    return true;
}

#include "UiQtWebFlashRuntime.moc"

// The embedded browser on Qt WebEngine under Xvfb, against a loopback HTTP server of the test's:
// the events reach the user, pop-ups and schemes follow the browser's rules, permissions are denied,
// the window name keeps its text, and a cookie set through the UI manager reaches a page. Each case
// runs in a child process with its own Xvfb (one Qt application object per process).
#include "UiQtWeb/UiQtWebBrowser.h"

#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Os/OsThread.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/PiUiManager.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiBrowser.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiWindow.h"

#include "QtWebTestSupport.h"
#include "RunInChild.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the browser on the real web engine against a small HTTP server in the same process and
// checks what a recording user was told. Rig holds the parts together; its server answers only
// while Qt's events are pumped, so each wait has to go through PumpQtUntil. The cases are plain
// functions that return an empty string on success, or the failed condition with the calls and
// requests seen so far. The tests run them in child processes, except the last, which only
// compares the text of a script.
std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

// Serves fixed pages on 127.0.0.1 (HTTP/1.0, one request a connection).
class PageServer
{
public:
    PageServer()
    {
        // Port 0 lets the system choose a free port; url() reads the chosen number back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A request may arrive in pieces; nothing is answered until the blank line
                    // that ends its headers is there.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // From "GET /a?x=1 HTTP/1.1" the second word, "/a?x=1", is the path.
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    const std::string path = first.size() > 1 ? first[1].toStdString() : "/";
                    requests.push_back(path);
                    // The query is cut off for the lookup only: "/a?x=1" is recorded whole and
                    // served as "/a". Without a question mark, find gives npos and substr keeps
                    // the whole path.
                    const auto found = pages.find(path.substr(0, path.find('?')));
                    const std::string body = found != pages.end() ? found->second : "not found";
                    const std::string head = std::string(found != pages.end() ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") +
                                             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
                    socket->write((head + body).c_str(), static_cast<qint64>(head.size() + body.size()));
                    // Qt closes the connection after the pending bytes are written, so the body is
                    // not cut short.
                    socket->disconnectFromHost();
                    delete buffer;
                });
                // The signal comes from the socket itself, so its deletion is put off until
                // control is back in the event loop.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::u16string url(const std::string& path) const
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
        return std::u16string(text.begin(), text.end());
    }
    // Keyed by path without query; a path that is not listed gets a 404. Fill it before loading.
    std::map<std::string, std::string> pages;
    std::vector<std::string> requests;

private:
    QTcpServer server_;
};

// Keeps the browser's events as lines in one list, so that a case can check the order of different
// kinds. The flags are for waiting on and are not reset here; whoever waits clears them first.
class User final : public PixUiBrowserUser
{
public:
    std::vector<std::string> calls;
    std::string title;
    bool documentDone = false;
    bool closing = false;
    // While false, *cancel stays as the browser set it, which shows the browser's own default.
    bool clearCancel = false;
    // The browser that takes the new window's page; null offers none.
    PixUiBrowser* supply = nullptr;
    int newWindows = 0;
    bool onNavigateRequested(const std::u16string& url, const std::u16string&) override
    {
        calls.push_back("request " + Narrow(url));
        return true;
    }
    void onNavigateCompleted(const std::u16string& url) override { calls.push_back("navigated " + Narrow(url)); }
    void onDownloadBegin() override { calls.push_back("begin"); }
    void onDownloadCompleted() override { calls.push_back("complete"); }
    void onDocumentCompleted(const std::u16string& url) override
    {
        calls.push_back("document " + Narrow(url));
        documentDone = true;
    }
    void onWindowClosing() override { closing = true; }
    void onTitleChanged(const std::u16string& t) override { title = Narrow(t); }
    void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) override
    {
        ++newWindows;
        if (clearCancel)
            *cancel = false;
        *browser = supply;
    }
    void onForwardEnabled(bool on) override { calls.push_back(std::string("forward ") + (on ? "on" : "off")); }
    void onBackEnabled(bool on) override { calls.push_back(std::string("back ") + (on ? "on" : "off")); }
    void onProgressChanged(int p, int m) override
    {
        // Partial progress differs from load to load, so only the final value is kept, with its
        // maximum.
        if (p == 100)
            calls.push_back("progress 100/" + std::to_string(m));
    }
    void onHeightRequested(int) override {}
    void onWidthRequested(int) override {}
    void onLeftRequested(int) override {}
    void onTopRequested(int) override {}
};

// The application object, the engine's environment and a private profile folder.
void StartQt()
{
    // The folder's name holds the process id, so each case's child gets a profile of its own.
    StartQtWeb(QtWebScratchFolder("zamta-web"));
}

// A browser at the size of a small window, shown, reporting to user.
struct QtStarted
{
    // A constructor makes the start-up run as a member's initialisation, ahead of the members
    // declared after it.
    QtStarted() { StartQt(); }
};

struct Rig
{
    QtStarted qt;  // first: the server's sockets need the application object
    VirtualQueue queue;
    User user;
    PageServer server;
    // Declared last and so destroyed first, while the user, queue and server it works with still
    // exist.
    std::unique_ptr<Win32UiBrowser> browser;
    Rig()
    {
        browser = std::make_unique<Win32UiBrowser>(nullptr, queue.queue());
        browser->setWidth(400);
        browser->setHeight(300);
        browser->setOperating(true);
        browser->setUiBrowserUser(&user);
    }
    bool load(const std::string& path)
    {
        // Cleared before navigating, or the previous page's completion would end the wait at once.
        user.documentDone = false;
        browser->navigate(server.url(path));
        // False when no document completes within PumpQtUntil's default of 30 seconds.
        return PumpQtUntil([this] { return user.documentDone; });
    }
    // A script's answer on the page, as text.
    std::string evaluate(const char* script)
    {
        // The pointer comes back untyped, so the cast relies on "IDispatch" giving the
        // QWebEnginePage itself.
        auto* page = static_cast<QWebEnginePage*>(browser->queryInterface(u"IDispatch"));
        bool done = false;
        std::string answer;
        // The engine calls back later, during the pumping below. If no answer comes in 10 seconds
        // the result is empty text.
        page->runJavaScript(QString::fromUtf8(script), [&](const QVariant& v) {
            answer = v.toString().toStdString();
            done = true;
        });
        PumpQtUntil([&] { return done; }, 10);
        return answer;
    }
};

// What the user and the server saw, for a failure's message.
std::string Seen(const Rig& rig)
{
    // CHECK picks this up by name and passes it the local variable rig.
    std::string out = " (user:";
    for (const std::string& call : rig.user.calls)
        out += " [" + call + "]";
    out += "; server:";
    for (const std::string& request : rig.server.requests)
        out += " " + request;
    return out + ")";
}

// Returns from the enclosing function, so it works only where that function returns std::string
// and has a rig in scope; inside a lambda it would leave just the lambda.
#define CHECK(condition)                                                                                  \
    do {                                                                                                  \
        if (!(condition))                                                                                 \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition + Seen(rig);        \
    } while (0)

std::string EventTable()
{
    Rig rig;
    rig.server.pages["/a"] = "<html><head><title>Page A</title></head><body><iframe src=\"/inner\"></iframe></body></html>";
    rig.server.pages["/inner"] = "<html><body>inner</body></html>";
    rig.server.pages["/b"] = "<html><head><title>Page B</title></head><body>b</body></html>";
    CHECK(rig.load("/a"));
    // The title is reported separately from the document's completion, so it gets a wait of its
    // own.
    CHECK(PumpQtUntil([&] { return rig.user.title == "Page A"; }));
    const std::string a = Narrow(rig.server.url("/a"));
    // A reference, so calls recorded later show up in it too. Iterators into it are good only
    // until events are pumped again, since a new call may move the elements.
    std::vector<std::string>& calls = rig.user.calls;
    // The top-level navigation is put to the user; the frame's load is asked about but never
    // reported as a navigation or document of its own.
    const auto asked = std::find(calls.begin(), calls.end(), "request " + a);
    const auto navigated = std::find(calls.begin(), calls.end(), "navigated " + a);
    // Both positions are in the same list, so the smaller one came first: the user is asked before
    // the navigation is reported.
    CHECK(asked != calls.end() && navigated != calls.end() && asked < navigated);
    CHECK(std::find(calls.begin(), calls.end(), "document " + a) != calls.end());
    CHECK(std::find(calls.begin(), calls.end(), "progress 100/100") != calls.end());
    for (const std::string& call : calls)
        CHECK(call.find("/inner") == std::string::npos || call.rfind("request ", 0) == 0);
    // A second page gives the history an entry to go back to.
    CHECK(rig.load("/b"));
    CHECK(PumpQtUntil([&] { return rig.browser->canGoBack(); }));
    CHECK(std::find(calls.begin(), calls.end(), "back on") != calls.end());
    // Back and forward states follow the history.
    rig.user.documentDone = false;
    // goBack() does not pass through load(), which is why documentDone is cleared by hand before
    // it.
    rig.browser->goBack();
    CHECK(PumpQtUntil([&] { return rig.browser->canGoForward() && rig.user.documentDone; }));
    CHECK(Narrow(rig.browser->locationUrl()) == a);
    return "";
}

std::string PopupsAndClose()
{
    Rig rig;
    // go() is called twice below from the same page: the first window is refused, the second
    // handed to another browser.
    rig.server.pages["/opener"] = "<html><body><script>function go(){ window.open('/b', 'other'); }</script></body></html>";
    rig.server.pages["/b"] = "<html><head><title>Popped</title></head><body>b</body></html>";
    rig.server.pages["/closer"] = "<html><body><script>function bye(){ window.close(); }</script></body></html>";
    CHECK(rig.load("/opener"));
    // Cancelled by default.
    rig.evaluate("go(); 'ok'");
    // The count rises even when the window is cancelled, so this shows that the user was asked.
    CHECK(PumpQtUntil([&] { return rig.user.newWindows == 1; }));
    // Handed to a browser of the user's, made in a window of its own.
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    window->setVisible(true);
    PixUiBrowser* other = window->uiElementConstructor()->newUiBrowser();
    CHECK(other != nullptr);
    // A user of its own, so the title "Popped" can only have come through the second browser.
    User otherUser;
    other->setUiBrowserUser(&otherUser);
    // Both settings are needed: one lifts the cancellation, the other names the browser that
    // receives the page.
    rig.user.clearCancel = true;
    rig.user.supply = other;
    rig.evaluate("go(); 'ok'");
    CHECK(PumpQtUntil([&] { return otherUser.title == "Popped"; }));
    CHECK(Narrow(other->locationUrl()) == Narrow(rig.server.url("/b")));
    // A page closing its window tells the user.
    CHECK(rig.load("/closer"));
    otherUser.closing = false;
    // Runs in the popped window's page, as browsers let a script close a window that a script
    // opened.
    static_cast<QWebEnginePage*>(other->queryInterface(u"IDispatch"))->runJavaScript("window.close()");
    CHECK(PumpQtUntil([&] { return otherUser.closing; }, 10));
    // The browser is released before the window whose constructor made it.
    other->releaseUiBrowser();
    window->releaseUiWindow();
    return "";
}

std::string RulesNameAndCookies()
{
    // One rig serves all the checks, so page, title and recorded calls carry over from one to the
    // next.
    Rig rig;
    rig.server.pages["/p"] = "<html><head><title>P</title></head><body>p</body></html>";
    // The page reports through its title: "granted", or "denied" with the error's code.
    rig.server.pages["/geo"] =
        "<html><body><script>navigator.geolocation.getCurrentPosition(function(){ document.title = 'granted'; },"
        " function(e){ document.title = 'denied ' + e.code; });</script></body></html>";
    rig.server.pages["/cookie"] = "<html><body><script>document.title = 'cookie ' + document.cookie;</script></body></html>";
    CHECK(rig.load("/p"));
    const std::string p = Narrow(rig.server.url("/p"));
    // A file: URL at the top level is refused.
    rig.user.calls.clear();
    rig.browser->navigate(u"file:///etc/hostname");
    // The condition never holds, so this pumps for a full second: a load that must not happen
    // gives no event to wait for.
    PumpQtUntil([] { return false; }, 1);
    CHECK(Narrow(rig.browser->locationUrl()) == p);
    for (const std::string& call : rig.user.calls)
        CHECK(call.find("file:") == std::string::npos);  // neither asked nor reported
    // The window name keeps quotes, backslashes and "</script>".
    const std::u16string name = u"a \"quoted\" \\ name </script><b>";
    rig.browser->setWindowName(name);
    CHECK(rig.evaluate("window.name") == Narrow(name));
    // Feature permissions are denied.
    CHECK(rig.load("/geo"));
    CHECK(PumpQtUntil([&] { return rig.user.title.rfind("denied", 0) == 0; }, 10));
    // Code 1 is the geolocation API's PERMISSION_DENIED. An unavailable position or a timeout
    // would also make the title start with "denied", but with code 2 or 3.
    CHECK(rig.user.title == "denied 1");
    // A cookie set through the UI manager reaches the page.
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    PiUiManager* face = &manager;
    // Set for the root, so it covers "/cookie" as well.
    CHECK(face->setInternetCookie(u"flavour=oat", rig.server.url("/").c_str()));
    // The engine's cookie store works asynchronously; this gives it half a second before the page
    // is requested.
    PumpQtUntil([] { return false; }, 0.5);
    CHECK(rig.load("/cookie"));
    CHECK(PumpQtUntil([&] { return rig.user.title.rfind("cookie", 0) == 0; }, 10));
    // The exact match also shows that the page sees no other cookie.
    CHECK(rig.user.title == "cookie flavour=oat");
    return "";
}

TEST(UiQtWebBrowserXvfbTest, EventTable)
{
    // Made before the child starts, so the display is there when Qt connects to it.
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(EventTable);
}

TEST(UiQtWebBrowserXvfbTest, PopupsAndClose)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(PopupsAndClose);
}

TEST(UiQtWebBrowserXvfbTest, SchemesPermissionsWindowNameAndCookies)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(RulesNameAndCookies);
}

TEST(UiQtWebBrowserTest, WindowNameScriptIsAJsonLiteral)
{
    EXPECT_EQ(Narrow(UiQtWebWindowNameScript(u"a\"b\\c</script>\n")),
              "window.name = \"a\\\"b\\\\c\\u003c/script>\\n\";");
}

}  // namespace

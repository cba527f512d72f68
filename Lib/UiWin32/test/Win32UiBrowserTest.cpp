/*
 * Drives a Win32UiBrowser between two recorders, one in place of the native web view and one in
 * place of the browser's user, so no web engine or display is needed. The fixture installs the
 * recording maker, and setting the browser Operating makes the native view. Tests then push from
 * either end: they raise events through native->events and read the user's calls, or call the
 * browser and read native->calls. Timed rules run on a virtual queue whose time moves when a test
 * advances it. Both call lists keep their order, so comparing a whole list also checks the
 * sequence.
 */
#include "UiWin32/Win32UiBrowser.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include "RecordingNativeBrowser.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

// Answers as its fields are set and records each call as one line of text. A test changes allow,
// clearCancel or supply between events to play a different user.
class User final : public PixUiBrowserUser
{
public:
    std::vector<std::string> calls;
    bool allow = true;
    bool clearCancel = false;
    PixUiBrowser* supply = nullptr;

    bool onNavigateRequested(const std::u16string& url, const std::u16string& frame) override
    {
        calls.push_back("request " + Narrow(url) + " [" + Narrow(frame) + "]");
        return allow;
    }
    void onNavigateCompleted(const std::u16string& url) override { calls.push_back("navigated " + Narrow(url)); }
    void onDownloadBegin() override { calls.push_back("begin"); }
    void onDownloadCompleted() override { calls.push_back("complete"); }
    void onDocumentCompleted(const std::u16string& url) override { calls.push_back("document " + Narrow(url)); }
    void onWindowClosing() override { calls.push_back("closing"); }
    void onTitleChanged(const std::u16string& title) override { calls.push_back("title " + Narrow(title)); }
    // cancel is written only when clearCancel is set; otherwise the caller's own preset comes
    // back, which lets a test see it. The browser pointer is written in each case and is null
    // unless a test supplies one.
    void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) override
    {
        calls.push_back("new window");
        if (clearCancel)
            *cancel = false;
        *browser = supply;
    }
    void onForwardEnabled(bool on) override { calls.push_back(std::string("forward ") + (on ? "on" : "off")); }
    void onBackEnabled(bool on) override { calls.push_back(std::string("back ") + (on ? "on" : "off")); }
    void onProgressChanged(int p, int m) override
    {
        calls.push_back("progress " + std::to_string(p) + "/" + std::to_string(m));
    }
    void onHeightRequested(int v) override { calls.push_back("height " + std::to_string(v)); }
    void onWidthRequested(int v) override { calls.push_back("width " + std::to_string(v)); }
    void onLeftRequested(int v) override { calls.push_back("left " + std::to_string(v)); }
    void onTopRequested(int v) override { calls.push_back("top " + std::to_string(v)); }
};

class Win32UiBrowserTest : public ::testing::Test
{
protected:
    VirtualQueue queue;
    User user;
    Win32UiBrowser* browser = nullptr;
    RecordingNativeBrowser* native = nullptr;

    // The maker must be in place before setOperating, which is the call that makes the view. The
    // user is attached last, so its list holds nothing from the making of the view.
    void SetUp() override
    {
        RecordingBrowserMaker::clear();
        Win32SetNativeBrowserMaker(&RecordingBrowserMaker::make);
        browser = new Win32UiBrowser(nullptr, queue.queue());
        browser->setPosition(5, 6);  // stored while there is no view
        browser->setOperating(true);
        // Throws if no view was made, which fails the test here instead of at a null pointer
        // later.
        native = RecordingBrowserMaker::made().at(0);
        browser->setUiBrowserUser(&user);
    }
    // The browser goes first, while its queue, its user and the recorded views still exist; then
    // the maker is taken back and the records are dropped.
    void TearDown() override
    {
        delete browser;
        Win32SetNativeBrowserMaker(nullptr);
        RecordingBrowserMaker::clear();
    }
};

TEST_F(Win32UiBrowserTest, ViewMadeWithTheStoredGeometry)
{
    // The position is the one stored in SetUp before there was a view. No size was set, so 100x100
    // is the browser's default, and both arrive in a single call.
    EXPECT_EQ(native->calls, (std::vector<std::string>{"geometry 5,6 100x100"}));
    EXPECT_TRUE(browser->visible());
    EXPECT_EQ(browser->queryInterface(u"IDispatch"), native->page());
    EXPECT_EQ(browser->queryInterface(u"IUnknown"), nullptr);
    // Leaving Operating gives up the view, and the getters must then answer with false, empty or
    // null. The recorder is still read after its release, so it has to outlive it.
    browser->setOperating(false);
    EXPECT_TRUE(native->released);
    EXPECT_FALSE(browser->visible());
    EXPECT_EQ(browser->locationUrl(), u"");
    EXPECT_EQ(browser->queryInterface(u"IDispatch"), nullptr);
}

TEST_F(Win32UiBrowserTest, EventTable)
{
    PiUiNativeBrowserEvents* e = native->events;
    EXPECT_TRUE(e->onNativeNavigationRequested(u"http://127.0.0.1/a", u"", true));
    user.allow = false;
    EXPECT_FALSE(e->onNativeNavigationRequested(u"https://127.0.0.1/b", u"side", false));
    e->onNativeUrlChanged(u"http://127.0.0.1/a");
    e->onNativeTitleChanged(u"Title \"x\"");
    e->onNativeProgress(40);
    // The arguments are back and forward, and both start as off. This call therefore reports "back
    // on" alone, and the one with both true adds just "forward on".
    e->onNativeHistoryChanged(true, false);
    e->onNativeHistoryChanged(true, false);  // unchanged: not told again
    e->onNativeHistoryChanged(true, true);
    // One request reaches the user as four separate calls, in the order left, top, width, height.
    e->onNativeGeometryRequested(1, 2, 300, 400);
    e->onNativeCloseRequested();
    EXPECT_EQ(user.calls,
              (std::vector<std::string>{"request http://127.0.0.1/a []", "request https://127.0.0.1/b [side]",
                                        "navigated http://127.0.0.1/a", "title Title \"x\"", "progress 40/100",
                                        "back on", "forward on", "left 1", "top 2", "width 300", "height 400",
                                        "closing"}));
    EXPECT_TRUE(browser->canGoBack());
    EXPECT_TRUE(browser->canGoForward());

    // Without a user every navigation proceeds.
    browser->setUiBrowserUser(nullptr);
    EXPECT_TRUE(e->onNativeNavigationRequested(u"http://127.0.0.1/c", u"", true));
}

// For the top level the scheme is checked before the user is asked: a refused address leaves no
// call with the user and one line in the log. The scheme is compared without regard to case, so
// FILE: is refused like file: and HTTPS: passes like https:. An address with no scheme is refused
// too.
TEST_F(Win32UiBrowserTest, TopLevelSchemes)
{
    PiUiNativeBrowserEvents* e = native->events;
    TestLogCapture log(u"UiWin32");
    for (const std::u16string url : {u"file:///etc/passwd", u"FILE:///etc/passwd", u"javascript:alert(1)",
                                     u"data:text/html,x", u"zamta-res:/x", u"/relative"}) {
        EXPECT_FALSE(e->onNativeNavigationRequested(url, u"", true)) << Narrow(url);
    }
    EXPECT_TRUE(user.calls.empty());
    // One line for each of the six addresses above.
    EXPECT_EQ(log.lines.size(), 6u);
    EXPECT_TRUE(e->onNativeNavigationRequested(u"about:blank", u"", true));
    EXPECT_TRUE(e->onNativeNavigationRequested(u"HTTPS://example.com/", u"", true));
    // Frames are the user's to decide; the owner may allow a scheme for the top level.
    EXPECT_TRUE(e->onNativeNavigationRequested(u"data:text/html,x", u"f", false));
    browser->setAllowedSchemes({u"file"});
    EXPECT_TRUE(e->onNativeNavigationRequested(u"file:///tmp/page.html", u"", true));
}

TEST_F(Win32UiBrowserTest, NewWindows)
{
    PiUiNativeBrowserEvents* e = native->events;
    bool cancel = false;
    // cancel went in as false and this user does not touch it, so the true found below was set by
    // the browser before it asked.
    EXPECT_EQ(e->onNativeNewWindowRequested(&cancel), nullptr);
    EXPECT_TRUE(cancel);  // the user left cancel set
    user.clearCancel = true;
    EXPECT_EQ(e->onNativeNewWindowRequested(&cancel), nullptr);
    EXPECT_FALSE(cancel);  // the engine opens a window of its own
    // A browser of a window, handed back by the user, is set Operating and takes the page.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    // A new browser starts Frozen and has no view to offer yet. The request below must set it
    // Operating first, as a native view is what the engine needs back.
    PixUiBrowser* other = window->uiElementConstructor()->newUiBrowser();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->browserRunMode(), RunModeFrozen);
    user.supply = other;
    // clearCancel is still set from above, so cancel ends as false while the returned view
    // receives the page.
    PiUiNativeBrowser* into = e->onNativeNewWindowRequested(&cancel);
    EXPECT_FALSE(cancel);
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(other->browserRunMode(), RunModeOperating);
    ASSERT_NE(other->uiBrowser(), nullptr);
    EXPECT_EQ(into, other->uiBrowser()->nativeBrowser());
    EXPECT_EQ(other->queryInterface(u"IDispatch"), static_cast<RecordingNativeBrowser*>(into)->page());
    // With nobody to ask, the new window is refused: no view is returned and cancel is true.
    browser->setUiBrowserUser(nullptr);
    EXPECT_EQ(e->onNativeNewWindowRequested(&cancel), nullptr);
    EXPECT_TRUE(cancel);
    // The browser was made by the window's constructor object, so it is released before the
    // window.
    other->releaseUiBrowser();
    window->releaseUiWindow();
}

// While a load runs the view is disabled, and back and forward clicks are gathered into one
// pending step instead of being passed on. The step is replayed when the load ends or when the
// clicks have paused for 0.5 s, whichever comes first.
TEST_F(Win32UiBrowserTest, DownloadGuard)
{
    PiUiNativeBrowserEvents* e = native->events;
    native->calls.clear();
    e->onNativeLoadStarted();
    EXPECT_TRUE(browser->downloading());
    EXPECT_FALSE(native->enabled);
    browser->refresh();  // ignored while downloading
    // Two back clicks leave one step back; a forward click brings it to nothing.
    browser->goBack();
    browser->goBack();
    // The step is held between -1 and 1. Without that limit two back clicks would give -2, and the
    // forward click that follows would leave -1 instead of 0.
    EXPECT_EQ(browser->pendingStep(), -1);
    browser->goForward();
    EXPECT_EQ(browser->pendingStep(), 0);
    browser->goForward();
    EXPECT_EQ(browser->pendingStep(), 1);
    // One stop for each of the four clicks, and nothing from the refresh.
    EXPECT_EQ(native->calls, (std::vector<std::string>{"stop", "stop", "stop", "stop"}));
    // 0.5 s after the last click the timer replays the step.
    queue.advance(0.49);
    EXPECT_TRUE(browser->downloading());
    queue.advance(0.02);
    EXPECT_FALSE(browser->downloading());
    EXPECT_TRUE(native->enabled);
    EXPECT_EQ(native->calls.back(), "forward");
    EXPECT_EQ(browser->pendingStep(), 0);

    // A load that never ends gives the view back after 15 s.
    native->calls.clear();
    e->onNativeLoadStarted();
    // Again one check on each side, at 14.9 s and 15.1 s. No click was made during this load, so
    // there is no step to replay and the view receives no call.
    queue.advance(14.9);
    EXPECT_FALSE(native->enabled);
    queue.advance(0.2);
    EXPECT_TRUE(native->enabled);
    EXPECT_FALSE(browser->downloading());
    EXPECT_TRUE(native->calls.empty());

    // The end of the load replays the step at once.
    e->onNativeLoadStarted();
    browser->goBack();
    // Cleared after the load has started, so the comparison below covers what its end reports:
    // first the completed download, then the document.
    user.calls.clear();
    e->onNativeLoadFinished(u"http://127.0.0.1/p");
    EXPECT_EQ(native->calls.back(), "back");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"complete", "document http://127.0.0.1/p"}));
    // Reaches the view this time, because the load is over.
    browser->refresh();
    EXPECT_EQ(native->calls.back(), "reload");
}

TEST_F(Win32UiBrowserTest, NavigateAndWindowName)
{
    TestLogCapture log(u"UiWin32");
    browser->navigate(u"http://127.0.0.1:1/x");
    EXPECT_EQ(native->calls.back(), "navigate http://127.0.0.1:1/x");
    // Makes the recording view turn the next navigation down. The browser reports that as a log
    // line with the code -2147467259, which is E_FAIL, and the call returns normally.
    native->navigates = false;
    browser->navigate(u"http://127.0.0.1:1/y");
    EXPECT_TRUE(log.has(u"IWebBrowser::Navigate2 return -2147467259, not S_OK.\n"));
    // Holds a quote, a backslash and a closing script tag, characters that would need escaping
    // inside a script. The browser must hand the name on unchanged, with no escaping of its own.
    const std::u16string name = u"a\"b\\c</script>";
    browser->setWindowName(name);
    EXPECT_EQ(native->windowName, name);
}

}  // namespace

// The browser element over the platform browser on a recording web engine: made only in a native
// window, its stored address (1,024 units, null kept, empty goes home), navigation and queries
// without and with the browser's view, the notifications to its user (without one navigation
// allowed, new windows cancelled), its interface query, and its move into another GUI window,
// which empties its slot in the old page.
#include "GuiElement/GuiElementBrowser1.h"

#include "HttpTestSupport.h"
#include "NarrowText.h"
#include "NativeElementFixture.h"
#include "RunInChild.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "XvfbServer.h"
#include "RecordingNativeBrowser.h"
#include "UiWin32/PiUiNativeBrowser.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "Wig/GraContainerWidgit.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Writes the notifications down as lines of text in order of arrival, so a test can compare the
// whole sequence at once. The fields allow, cancelNew and supply set the answers it gives; the
// tool bar, resizable and status bar calls leave no trace.
struct BrowserUser final : PixGuiElementBrowserUser
{
    bool onNavigateRequested(const WChar* url, const WChar* frame) override
    {
        calls.push_back("navigate? " + NarrowText(url) + " " + NarrowText(frame));
        return allow;
    }
    void onNavigateCompleted(const WChar* url) override { calls.push_back("completed " + NarrowText(url)); }
    void onDownloadBegin() override { calls.push_back("download begin"); }
    void onDownloadCompleted() override { calls.push_back("download completed"); }
    void onDocumentCompleted(const WChar* url) override { calls.push_back("document " + NarrowText(url)); }
    void onWindowClosing() override { calls.push_back("closing"); }
    void onTitleChange(const WChar* title) override { calls.push_back("title " + NarrowText(title)); }
    // Both results are written on each call, so a supplied element is also handed back when the
    // answer is to cancel.
    void onNewWindowRequested(bool* cancel, PixGuiElementBrowser** browser) override
    {
        calls.push_back("new window");
        *cancel = cancelNew;
        *browser = supply;
    }
    void onForwardStateChange(bool on) override { calls.push_back("forward " + std::to_string(on)); }
    void onBackStateChange(bool on) override { calls.push_back("back " + std::to_string(on)); }
    void onProgressChange(int p, int m) override { calls.push_back("progress " + std::to_string(p) + "/" + std::to_string(m)); }
    void onWindowSetHeight(int v) override { calls.push_back("height " + std::to_string(v)); }
    void onWindowSetWidth(int v) override { calls.push_back("width " + std::to_string(v)); }
    void onWindowSetLeft(int v) override { calls.push_back("left " + std::to_string(v)); }
    void onWindowSetTop(int v) override { calls.push_back("top " + std::to_string(v)); }
    void onToolBar(bool) override {}
    void onWindowSetResizable(bool) override {}
    void onStatusBar(bool) override {}

    std::vector<std::string> calls;
    bool allow = true;
    bool cancelNew = true;
    PixGuiElementBrowser* supply = nullptr;
};

// The tests ask for interfaces by the same type-derived ids that the elements answer to, so no id
// is spelled out here.
StringId BrowserFaceName(const std::type_info& type)
{
    return InterfaceStringIdFromTypeInfo(type);
}

// The browser's address, at most 63 units.
std::string Location(PixGuiElementBrowser* b)
{
    // 64 units leave room for 63 and the terminator.
    WChar buffer[64];
    b->locationUrl(buffer, 64);
    return NarrowText(buffer);
}

// Replaces the platform browser by a recording one for the length of a test. The list of recorded
// engines is cleared on both sides of a test, so engine counts and indexes start from zero each
// time.
class BrowserElementTest : public NativeElementFixture
{
protected:
    void SetUp() override
    {
        NativeElementFixture::SetUp();
        RecordingBrowserMaker::clear();
        Win32SetNativeBrowserMaker(&RecordingBrowserMaker::make);
    }
    void TearDown() override
    {
        // The base fixture is taken down while the recording maker is still installed; the maker
        // and the list of engines go last.
        NativeElementFixture::TearDown();
        Win32SetNativeBrowserMaker(nullptr);
        RecordingBrowserMaker::clear();
    }
    // A browser element with its page view.
    PixGuiElementBrowser* make()
    {
        // Null is handed through unchanged, so callers check the result before using it.
        PixGuiElementBrowser* b = maker->createNewBrowserElement();
        if (b != nullptr)
            b->setBrowserRunMode(RunModeOperating);
        return b;
    }
    // Engines are numbered from 0 in the order the tests make them, so engine(1) is that of the
    // second element started.
    RecordingNativeBrowser* engine(size_t i = 0) { return RecordingBrowserMaker::made().at(i); }
};

TEST_F(BrowserElementTest, MadeOnlyInANativeWindowAndListedAsKindThirteen)
{
    // This container is given no native parent window, which is the one thing that makes it refuse
    // a browser element.
    PoGuiElementContainerHelper1* plain = NewGuiElementContainerHelper1();
    plain->setParentWidgitListener(&root);
    plain->setRunMode(RunModeOperating);
    EXPECT_EQ(plain->guiElementContainerHelper()->guiElementConstructor()->createNewBrowserElement(), nullptr);
    plain->deleteMe();

    PixGuiElementBrowser* b = maker->createNewBrowserElement();
    ASSERT_NE(b, nullptr);
    PiGuiElementBasicAttributes* basic = b->guiElementBasicAttributes();
    EXPECT_EQ((std::vector<int>{basic->width(), basic->height()}), (std::vector<int>{100, 100}));
    // getInterface returns an untyped pointer, so the cast must name exactly the type whose id was
    // asked for.
    auto* setup = static_cast<PoxGuiElementBrowser1*>(b->getInterface(BrowserFaceName(typeid(PoxGuiElementBrowser1)), 0));
    ASSERT_NE(setup, nullptr);
    // The scan keeps its position between calls, so it is reset before the first entry is read.
    container()->resetForwardScan();
    EXPECT_EQ(container()->getNext(), setup->guiElementUiWidgitAttributes());
    // No page view before the run mode 3: navigation does nothing, queries answer nothing.
    EXPECT_TRUE(RecordingBrowserMaker::made().empty());
    b->navigateTo(u"http://example.test/");
    EXPECT_EQ(Location(b), "");
    EXPECT_FALSE(b->canGoBack());
    // The page view is made by this step and not by createNewBrowserElement, hence no engine
    // before it and exactly one after it.
    b->setBrowserRunMode(RunModeOperating);
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 1u);
    b->deleteMe();
}

TEST_F(BrowserElementTest, TheStoredAddressIsKeptToItsBufferAndAnEmptyOneGoesHome)
{
    PixGuiElementBrowser* b = make();
    ASSERT_NE(b, nullptr);
    // Nothing has been stored yet, so this first call goes to about:blank, the first entry in the
    // list expected below.
    b->navigateToUrl();
    b->setUrl(u"http://example.test/a");
    // A null address leaves the stored one in place, so the next navigation still goes to page a.
    b->setUrl(nullptr);
    b->navigateToUrl();
    // navigateTo goes straight there and leaves the stored address.
    b->navigateTo(u"https://example.test/b");
    b->navigateToUrl();
    std::u16string longUrl = u"http://example.test/";
    // The prefix has 20 units, so the address is 2,020 units long. Storage for 1,024 units
    // including the terminator keeps 1,023 of them.
    longUrl.append(2000, u'x');
    b->setUrl(longUrl.c_str());
    b->navigateToUrl();
    std::vector<std::string> navigations;
    // Long entries are replaced by their length to keep a failure readable. The 9 taken off is the
    // length of the word navigate and its space, which leaves the units of the address.
    for (const std::string& c : engine()->calls)
        if (c.rfind("navigate ", 0) == 0)
            navigations.push_back(c.size() > 60 ? "navigate (" + std::to_string(c.size() - 9) + " units)" : c);
    EXPECT_EQ(navigations, (std::vector<std::string>{"navigate about:blank", "navigate http://example.test/a",
                                                     "navigate https://example.test/b",
                                                     "navigate http://example.test/a", "navigate (1023 units)"}));
    // The 1,023 units that reached the engine are cut a second time, by the 64-unit buffer in
    // Location.
    EXPECT_EQ(Location(b).size(), 63u);
    b->deleteMe();
}

TEST_F(BrowserElementTest, WithoutAUserNavigationIsAllowedAndNewWindowsCancelled)
{
    PixGuiElementBrowser* b = make();
    ASSERT_NE(b, nullptr);
    PiUiNativeBrowserEvents* events = engine()->events;
    EXPECT_TRUE(events->onNativeNavigationRequested(u"http://example.test/", u"", true));
    // Starts as false so that the true checked below must have been written by the element.
    bool cancel = false;
    EXPECT_EQ(events->onNativeNewWindowRequested(&cancel), nullptr);
    EXPECT_TRUE(cancel);
    // The browser's scheme rule holds whoever the user is.
    EXPECT_FALSE(events->onNativeNavigationRequested(u"file:///etc/passwd", u"", true));
    EXPECT_FALSE(events->onNativeNavigationRequested(u"javascript:alert(1)", u"", true));
    b->deleteMe();
}

TEST_F(BrowserElementTest, TheBrowsersNotificationsReachTheUser)
{
    PixGuiElementBrowser* b = make();
    ASSERT_NE(b, nullptr);
    BrowserUser u;
    b->setGuiElementBrowserUser(&u);
    PiUiNativeBrowserEvents* events = engine()->events;
    // The user's answer is what the engine gets back, first a refusal and then a permission. The
    // refused request is recorded as well, which is why the list below has two navigation lines.
    u.allow = false;
    EXPECT_FALSE(events->onNativeNavigationRequested(u"http://example.test/", u"main", true));
    u.allow = true;
    EXPECT_TRUE(events->onNativeNavigationRequested(u"http://example.test/", u"", true));
    events->onNativeUrlChanged(u"http://example.test/");
    events->onNativeTitleChanged(u"Example");
    events->onNativeCloseRequested();
    EXPECT_EQ(u.calls, (std::vector<std::string>{"navigate? http://example.test/ main", "navigate? http://example.test/ ",
                                                 "completed http://example.test/", "title Example", "closing"}));

    // A new window the user takes with another element: that element's engine takes the page.
    PixGuiElementBrowser* other = maker->createNewBrowserElement();
    ASSERT_NE(other, nullptr);
    u.cancelNew = false;
    u.supply = other;
    // Starts as true, the opposite of the expected answer, so that an untouched value would fail
    // the check.
    bool cancel = true;
    PiUiNativeBrowser* taker = events->onNativeNewWindowRequested(&cancel);
    EXPECT_FALSE(cancel);
    ASSERT_EQ(RecordingBrowserMaker::made().size(), 2u);
    EXPECT_EQ(taker, engine(1));
    // Cancelled by the user: nothing is handed over.
    u.cancelNew = true;
    EXPECT_EQ(events->onNativeNewWindowRequested(&cancel), nullptr);
    other->deleteMe();
    b->deleteMe();
}

// The element answers for two interfaces. The platform browser is found even with 5 as the second
// argument, while the element's own interface is found with 0 and -1 but not with 1. An interface
// it does not offer gives null.
TEST_F(BrowserElementTest, TheInterfaceQueryAnswersThePlatformBrowserAndTheElement)
{
    PixGuiElementBrowser* b = make();
    ASSERT_NE(b, nullptr);
    void* platform = b->getInterface(BrowserFaceName(typeid(PixUiBrowser)), 5);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(static_cast<PixUiBrowser*>(platform)->uiBrowser()->nativeBrowser(), engine());
    EXPECT_NE(b->getInterface(BrowserFaceName(typeid(PoxGuiElementBrowser1)), 0), nullptr);
    EXPECT_NE(b->getInterface(BrowserFaceName(typeid(PoxGuiElementBrowser1)), -1), nullptr);
    EXPECT_EQ(b->getInterface(BrowserFaceName(typeid(PoxGuiElementBrowser1)), 1), nullptr);
    EXPECT_EQ(b->getInterface(BrowserFaceName(typeid(PiUiEventSink)), 0), nullptr);
    b->deleteMe();
}

// A GUI window as the element sees it: a platform window and a page of its own.
struct TargetWindow final : PiGuiElementHostWindow
{
    PiGuiElementConstructor* guiElementConstructor() override { return constructor; }
    void* getInterface(StringId name, int) override
    {
        // The pointer is converted to PiUiWindow before it becomes untyped. The receiver casts it
        // back to that type, and with several base classes the address of the whole object could
        // differ from that of the base.
        return name == BrowserFaceName(typeid(PiUiWindow)) ? static_cast<PiUiWindow*>(platform) : nullptr;
    }
    // Null stands for a window that has no platform window; the conversion above then yields null
    // too.
    Win32UiWindow* platform = nullptr;
    PiGuiElementConstructor* constructor = nullptr;
};

TEST_F(BrowserElementTest, MovingToAnotherWindowRelistsTheElementThereAndEmptiesItsOldSlot)
{
    PixGuiElementBrowser* b = make();
    ASSERT_NE(b, nullptr);
    auto* setup = static_cast<PoxGuiElementBrowser1*>(b->getInterface(BrowserFaceName(typeid(PoxGuiElementBrowser1)), 0));
    PiGuiElementUiWidgitAttributes* element = setup->guiElementUiWidgitAttributes();
    PoGraContainerWidgit* oldPage = container()->graContainerWidgit();
    // Remembered before the move, because afterwards the element's index refers to its new page
    // and the old slot still has to be checked.
    const int oldIndex = element->widgitIndex();
    ASSERT_EQ(oldPage->widgit()->child(oldIndex), element->myWidgit());

    // A window without a platform window: nothing changes.
    TargetWindow bare;
    // A refused move must leave the old page untouched, so the slot is checked again straight
    // afterwards.
    EXPECT_FALSE(b->moveToWindow(&bare));
    EXPECT_EQ(oldPage->widgit()->child(oldIndex), element->myWidgit());

    Win32UiWindow* second = manager.newUiWindow();
    second->setUiWindowType(UiWindowTypeTopLevelWindow);
    second->setRunMode(RunModeOperating);
    // The second page needs its own native parent window before it runs, as the first one did;
    // otherwise it could hold no browser element.
    PoGuiElementContainerHelper1* page = NewGuiElementContainerHelper1();
    page->setParentWidgitListener(&root);
    page->setNativeParentWindow(second);
    page->setRunMode(RunModeOperating);
    TargetWindow target;
    target.platform = second;
    target.constructor = page->guiElementContainerHelper()->guiElementConstructor();
    EXPECT_TRUE(b->moveToWindow(&target));
    // Listed in the new page (kind 13), gone from the old one, the engine in the new window.
    PiGuiElementContainer* newList = page->guiElementContainerHelper()->guiElementContainer();
    newList->resetForwardScan();
    EXPECT_EQ(newList->getNext(), element);
    container()->resetForwardScan();
    EXPECT_EQ(container()->getNext(), nullptr);
    EXPECT_EQ(oldPage->widgit()->child(oldIndex), nullptr);
    // Index 0 is the engine made at the start, so the browser itself has moved to the second
    // window, with its page.
    EXPECT_EQ(engine()->parent, second->nativeWindow());

    // Deleted afterwards: the old page holds nothing of it (drawing it touches no freed memory).
    b->deleteMe();
    // Four bytes for each pixel, so a row takes 64 * 4 = 256 bytes and the buffer covers the whole
    // clip rectangle.
    std::vector<u8> pixels(64 * 64 * 4);
    GrasterDesc raster;
    raster.width = raster.height = 64;
    raster.setFormat(GraFormatRgba);
    raster.stride = 64 * 4;
    raster.data = pixels.data();
    WidgitRect clip{0, 0, 64, 64};
    oldPage->widgit()->render(&raster, &clip, 0);
    // Deleting the element must also take it off the list it was moved to.
    newList->resetForwardScan();
    EXPECT_EQ(newList->getNext(), nullptr);
    // The page goes before the window it was attached to.
    page->deleteMe();
    second->releaseUiWindow();
}

// --- On the web engine under Xvfb, against a page server on loopback -------------------------

std::string PageThroughTheEngine()
{
    // Runs the whole scenario against the real engine and reports a failure as a line of text
    // naming the step that went wrong.
    ChildPeer server;
    if (!server.start({"/usr/bin/python3", std::string(ZamtaTestDataDir("Lib/GuiElement/test/data")) + "/browser_pages.py"}))
        return "no page server";
    std::string port;
    StartQtWeb(QtWebScratchFolder("zamta-browserelement"));
    if (!PumpQtUntil([&] {
            server.pump();
            // The port is taken only once its line is complete. Output can arrive in pieces, and
            // reading 80 out of 8041 would give the wrong port.
            const size_t end = server.out.find('\n');
            if (end != std::string::npos)
                port = server.out.substr(0, end);
            return !port.empty();
        }, 20))
        return "the page server gave no port";
    const std::string page = "http://127.0.0.1:" + port + "/a";

    MyWin32UiManager ui{UiQtNativeDesktop()};
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* window = ui.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setClientSize(400, 300);
    window->setRunMode(RunModeOperating);
    window->setVisible(true);
    RecordingWidgitContainer root;
    PoGuiElementContainerHelper1* helper = NewGuiElementContainerHelper1();
    helper->setParentWidgitListener(&root);
    helper->setNativeParentWindow(window);
    helper->setRunMode(RunModeOperating);
    BrowserUser user;
    // The checks run inside a lambda so that an early return from them still reaches the clean-up
    // of helper and window below.
    const std::string failure = [&]() -> std::string {
        PixGuiElementBrowser* b = helper->guiElementContainerHelper()->guiElementConstructor()->createNewBrowserElement();
        if (b == nullptr)
            return "no browser element";
        b->setGuiElementBrowserUser(&user);
        b->setBrowserRunMode(RunModeOperating);
        // Widening character by character is correct because the address is plain ASCII.
        b->setUrl(std::u16string(page.begin(), page.end()).c_str());
        b->navigateToUrl();
        const auto saw = [&](const std::string& line) {
            return std::find(user.calls.begin(), user.calls.end(), line) != user.calls.end();
        };
        // Waits for the title notification and the address together. The address has at most 24
        // units with a five-digit port, so Location does not cut it.
        const bool loaded = PumpQtUntil([&] { return saw("title Page A") && Location(b) == page; }, 30);
        // A top-level file: address is refused by the browser before the user is asked.
        user.calls.clear();
        b->navigateTo(u"file:///etc/hostname");
        // The condition stays false, so events are pumped for the full time. That gives a late
        // navigation the chance to show up before the checks.
        PumpQtUntil([] { return false; }, 1.0);
        // Read while the element still exists; the results are judged after it has been deleted.
        const std::string where = Location(b);
        const bool askedForFile = std::any_of(user.calls.begin(), user.calls.end(), [](const std::string& c) {
            return c.rfind("navigate? file:", 0) == 0;
        });
        b->deleteMe();
        if (!loaded)
            return "the page did not load";
        // Collects what the server has printed since the wait for its port, so the request line
        // can be found.
        server.pump();
        if (server.out.find("GET /a\n") == std::string::npos)
            return "the server saw no request";
        if (where != page)
            return "the file: address was opened: " + where;
        if (askedForFile)
            return "the user was asked about a file: address";
        return "";
    }();
    helper->deleteMe();
    window->releaseUiWindow();
    return failure;
}

TEST(BrowserElementXvfb, APageFromALoopbackServerLoadsAndAFileAddressIsRefused)
{
    // The virtual display is created first and lives to the end of the test, since the scenario
    // opens a visible window.
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(PageThroughTheEngine);
}

}  // namespace

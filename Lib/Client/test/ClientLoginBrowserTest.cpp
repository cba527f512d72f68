// The login browser page on a recording browser window and a virtual clock.
#include "Client/ClientLoginBrowser.h"

#include "Client/ClientLoginGuiPeers.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

namespace {

struct RecordingWindows final : PixBrowserWindowMaker
{
    struct Window final : PixBrowserWindow
    {
        void navigate(const WChar* url) override { navigations.push_back(url); }
        void reload() override { ++reloads; }
        void setVisible(bool v) override
        {
            visible = v;
            shows += v ? 1 : 0;
        }
        void releaseBrowserWindow() override { released = true; }
        std::vector<std::u16string> navigations;
        int reloads = 0;
        int shows = 0;
        bool visible = false;
        bool released = false;
    };
    void viewportSize(int* w, int* h) override
    {
        *w = 800;
        *h = 600;
    }
    PixBrowserWindow* newBrowserWindow(int x, int y, int w, int h, bool visible, PixBrowserWindowListener* l) override
    {
        geometry = {x, y, w, h};
        madeVisible = visible;
        listener = l;
        return &window;
    }
    Window window;
    std::vector<int> geometry;
    bool madeVisible = true;
    PixBrowserWindowListener* listener = nullptr;
};

class ClientLoginBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        browser = NewClientLoginBrowser();
        browser->setLoginPageUrl(u"https://www.zamta.test/login");
        browser->setEventQueue(vq.queue());
        browser->setWindowMaker(&windows);
        browser->setRunMode(RunModeOperating);
    }
    void TearDown() override { browser->deleteMe(); }

    VirtualQueue vq;
    RecordingWindows windows;
    PoxClientLoginBrowser* browser = nullptr;
};

TEST_F(ClientLoginBrowserTest, LoadsHiddenOverTheViewport)
{
    EXPECT_EQ(windows.geometry, (std::vector<int>{0, 0, 800, 600}));
    EXPECT_FALSE(windows.madeVisible);
    ASSERT_EQ(windows.window.navigations.size(), 1u);
    EXPECT_EQ(windows.window.navigations[0], u"https://www.zamta.test/login");
    EXPECT_TRUE(windows.listener->onBeforeNavigate(u"https://anything"));
}

TEST_F(ClientLoginBrowserTest, PageCompletingInTimeShowsOnceWithoutFallback)
{
    browser->showClientLoginBrowser(true);
    EXPECT_EQ(windows.window.reloads, 1);
    vq.advance(60);
    windows.listener->onNavigateCompleted(u"https://www.zamta.test/login");
    windows.listener->onNavigateCompleted(u"https://www.zamta.test/login");
    EXPECT_TRUE(windows.window.visible);
    EXPECT_EQ(windows.window.shows, 1);
    vq.advance(200);
    EXPECT_EQ(windows.window.navigations.size(), 1u);
}

TEST_F(ClientLoginBrowserTest, NoCompletionShowsTheFallbackAt120Seconds)
{
    browser->showClientLoginBrowser(true);
    vq.advance(119.9);
    EXPECT_EQ(windows.window.navigations.size(), 1u);
    vq.advance(0.2);
    ASSERT_EQ(windows.window.navigations.size(), 2u);
    EXPECT_EQ(windows.window.navigations[1], std::u16string(ZamtaRootPath()) + u"/resources/outzamta/nologinpage.html");
    EXPECT_FALSE(windows.window.visible);
    windows.listener->onNavigateCompleted(windows.window.navigations[1].c_str());
    EXPECT_TRUE(windows.window.visible);
}

TEST_F(ClientLoginBrowserTest, HidingBeforeCompletionStaysHidden)
{
    browser->showClientLoginBrowser(true);
    browser->showClientLoginBrowser(false);
    windows.listener->onNavigateCompleted(u"https://www.zamta.test/login");
    EXPECT_FALSE(windows.window.visible);
    vq.advance(200);
    EXPECT_EQ(windows.window.navigations.size(), 1u);
}

TEST_F(ClientLoginBrowserTest, CredentialsAreEncodedAndGoOnlyToSafeUrls)
{
    TestLogCapture log;
    struct Case
    {
        const WChar* base;
        bool sent;
    };
    for (const Case& c : {Case{u"https://www.zamta.test/weblogin", true}, Case{u"http://127.0.0.1:8080/weblogin", true},
                          Case{u"http://localhost/weblogin", true}, Case{u"http://www.zamta.test/weblogin", false},
                          Case{u"http://127.0.0.1@evil.test/x", false}, Case{u"ftp://127.0.0.1/x", false}}) {
        const size_t before = windows.window.navigations.size();
        browser->navigateToLogin(c.base, u"Zo\u00eb b", 42, u"a&b");
        ASSERT_EQ(windows.window.navigations.size(), before + (c.sent ? 1 : 0)) << std::string(c.base, c.base + 10);
        if (c.sent) {
            EXPECT_EQ(windows.window.navigations.back(),
                      std::u16string(c.base) + u"?avname=Zo%c3%ab+b&avdoid=42&password=a%26b&sendAsLoginData=1&loginOverride=1");
        }
    }
    windows.listener->onNavigateCompleted(windows.window.navigations.back().c_str());
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.message.find(u"a%26b"), std::u16string::npos);
        EXPECT_EQ(line.message.find(u"password"), std::u16string::npos);
    }
    EXPECT_TRUE(log.has(u"ClientLoginBrowser::onNavigateCompleted: url http://localhost/weblogin\n"));
}

TEST_F(ClientLoginBrowserTest, StoppingReleasesTheWindow)
{
    browser->showClientLoginBrowser(true);
    browser->setRunMode(RunModeFrozen);
    EXPECT_TRUE(windows.window.released);
    vq.advance(200);
    EXPECT_EQ(windows.window.navigations.size(), 1u);
}

}  // namespace

// The UI manager's face for the program over the recording native backend: cookies, desktop
// sounds, screen metrics, the window under a point, the active window and the stored values.
#include "UiWin32/PiUiManager.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiMenuResource.h"
#include "UiWin32/Win32UiWindow.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps each cookie it is offered, including those it refuses; accept just sets the answer that
// setInternetCookie should pass on to its caller.
class RecordingCookieStore final : public PiUiCookieStore
{
public:
    std::vector<std::pair<std::string, std::string>> cookies;
    bool accept = true;
    bool setCookie(const std::string& url, const std::string& cookie) override
    {
        cookies.emplace_back(url, cookie);
        return accept;
    }
};

class RecordingPlayer final : public PiUiSoundPlayer
{
public:
    std::vector<std::string> played;
    void playSoundFile(const char* fileName) override { played.emplace_back(fileName); }
};

class ManagerFaceTest : public ::testing::Test
{
protected:
    // The members are destroyed in reverse order, so the manager goes before the desktop it points
    // to.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    PiUiManager* face = &manager;
    std::vector<Win32UiWindow*> windows;

    void SetUp() override { manager.setRunMode(RunModeOperating); }
    void TearDown() override
    {
        // Both setters store a pointer outside the fixture, and the tests pass objects from their
        // own stack. An assertion that ends a test early skips the test's own reset, so it is
        // repeated here for the next test.
        Win32SetUiCookieStore(nullptr);
        Win32SetUiSoundPlayer(nullptr);
        // Last opened, first released: a sub-window is opened after its parent and so goes before
        // it.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->releaseUiWindow();
    }
    // Type and parent must be set before the operating mode makes the native window. The rectangle
    // is then written straight into the recorded window; it is left, top, right, bottom, relative
    // to the parent for a sub-window.
    Win32UiWindow* open(UiWindowType type, Win32UiWindow* parent, UiNativeRect at)
    {
        Win32UiWindow* w = manager.newUiWindow();
        w->setUiWindowType(type);
        w->setParentUiWindow(parent);
        w->setRunMode(RunModeOperating);
        static_cast<RecordingDesktop::Window*>(w->nativeWindow())->rect = at;
        windows.push_back(w);
        return w;
    }
};

TEST_F(ManagerFaceTest, CookiesOnlyForWebUrlsIntoTheStore)
{
    RecordingCookieStore store;
    struct Case
    {
        const WChar* url;
        bool stored;
        int error;
    };
    // 19 + 1100 units, too long to be accepted. It is a named variable because the table below
    // keeps just a pointer to its text.
    const std::u16string longUrl = u"http://example.org/" + std::u16string(1100, u'a');
    // The scheme is compared without regard to case and must be followed by more than the colon.
    // Another scheme gives 12006, while a web URL that is too long or holds a character beyond one
    // byte gives 87.
    const Case cases[] = {
        {u"http://example.org/", true, 0},
        {u"HTTPS://example.org/path", true, 0},
        {u"ftp://example.org/", false, 12006},
        {u"file:///etc/passwd", false, 12006},
        {u"javascript:alert(1)", false, 12006},
        {u"http:", false, 12006},
        {u"http://example.org/\u0151", false, 87},
        {longUrl.c_str(), false, 87},
    };
    Win32SetUiCookieStore(&store);
    for (const Case& c : cases) {
        // A new capture for each case, so the single line expected after a failure cannot come
        // from an earlier one.
        TestLogCapture log(u"UiWin32");
        store.cookies.clear();
        EXPECT_EQ(face->setInternetCookie(u"name=value", c.url), c.stored) << std::string(c.url, c.url + 20);
        EXPECT_EQ(store.cookies.size(), c.stored ? 1u : 0u);
        if (c.error != 0) {
            // The count must be right before the first line is read. Each refused URL logs exactly
            // one line and does not reach the store.
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].priority, 3);
            const std::string code = std::to_string(c.error);
            const std::u16string expected = u"::setInternetCookie: error " +
                                            std::u16string(code.begin(), code.end()) +
                                            u" returned from InternetSetCookie\n";
            EXPECT_EQ(log.lines[0].message, expected);
        }
    }
    store.cookies.clear();
    // The face takes the cookie first and the URL second; the store is called with the URL first.
    // Swapping them would show in the two comparisons below.
    face->setInternetCookie(u"a=b", u"https://example.org/");
    ASSERT_EQ(store.cookies.size(), 1u);
    EXPECT_EQ(store.cookies[0].first, "https://example.org/");
    EXPECT_EQ(store.cookies[0].second, "a=b");

    // A store that refuses, and no store at all.
    store.accept = false;
    EXPECT_FALSE(face->setInternetCookie(u"a=b", u"https://example.org/"));
    Win32SetUiCookieStore(nullptr);
    // Capturing starts after the store's refusal, so the one line checked here belongs to the call
    // without a store.
    TestLogCapture log(u"UiWin32");
    EXPECT_FALSE(face->setInternetCookie(u"a=b", u"https://example.org/"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"::setInternetCookie: error 50 returned from InternetSetCookie\n");
}

TEST_F(ManagerFaceTest, DesktopSoundsByTheirIds)
{
    RecordingPlayer player;
    Win32SetUiSoundPlayer(&player);
    for (s32 id : {-1, 0, 1, 2, 7})
        face->playDesktopSound(id);
    // Five ids give three sounds, so two of them play nothing, and an id outside the known ones is
    // no error.
    EXPECT_EQ(player.played, (std::vector<std::string>{"ding.wav", "ding.wav", "start.wav"}));
    // Taken back before the player on this test's stack goes away.
    Win32SetUiSoundPlayer(nullptr);
    face->playDesktopSound(0);  // no player: logged only
}

TEST_F(ManagerFaceTest, MetricsButtonsAndStoredValues)
{
    EXPECT_EQ(face->screenWidth(), 1024);
    EXPECT_EQ(face->screenHeight(), 768);
    desktop.screenWidth = 0;
    // The width is read from the desktop on each call and a 0 is passed on as it is, so callers
    // must be ready for it.
    EXPECT_EQ(face->screenWidth(), 0);
    EXPECT_EQ(face->captionHeightAdjustment(), 1);

    EXPECT_FALSE(face->isMouseButtonDown(false));
    desktop.heldKeys.insert(Win32VkRButton);
    // True asks for the right button and false for the left; with just the right one held, the
    // second answer stays false.
    EXPECT_TRUE(face->isMouseButtonDown(true));
    EXPECT_FALSE(face->isMouseButtonDown(false));

    // The flag starts at 1, not at 0, and returns to 1 after the reset below, whereas value A goes
    // back to 0.
    EXPECT_EQ(face->applicationFlag(), 1);
    face->setApplicationFlag(7);
    face->setApplicationValueA(3);
    face->setApplicationValueB(4);
    EXPECT_EQ(face->applicationFlag(), 7);
    EXPECT_EQ(manager.applicationValueA(), 3);
    EXPECT_EQ(manager.applicationValueB(), 4);
    // Leaving Operating resets them.
    manager.setRunMode(RunModeReboot);
    EXPECT_EQ(face->applicationFlag(), 1);
    EXPECT_EQ(manager.applicationValueA(), 0);
    // A null second text is accepted, even outside the operating mode.
    face->noteTextPair(u"a", nullptr);
}

TEST_F(ManagerFaceTest, WindowsThroughTheFace)
{
    ASSERT_TRUE(face->canCreateUiWindow());
    PiUiWindow* w = face->newUiPlatformWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(manager.windowCount(), 1);
    // Handing the window to the list lets TearDown release it; the menu resource below is released
    // by the test itself.
    windows.push_back(static_cast<Win32UiWindow*>(w));
    PixUiMenuResource* menu = face->menuResource();
    ASSERT_NE(menu, nullptr);
    menu->releaseUiMenuResource();
}

TEST_F(ManagerFaceTest, ActiveWindowAndTheWindowUnderAPoint)
{
    Win32UiWindow* a = open(UiWindowTypeTopLevelWindow, nullptr, {0, 0, 200, 200});
    Win32UiWindow* b = open(UiWindowTypeTopLevelWindow, nullptr, {300, 0, 500, 200});
    Win32UiWindow* child = open(UiWindowTypeSubWindow, b, {50, 50, 100, 100});

    // No native window is active yet, which gives null. Once one is, the manager maps it back to
    // its own window object.
    EXPECT_EQ(face->activeUiWindow(), nullptr);
    desktop.active = b->nativeWindow();
    EXPECT_EQ(face->activeUiWindow(), b);

    // A click in a's client at (310, 20) is over b at (10, 20).
    UiEvent click;
    click.type = UiEventTypeLeftMouseButton;
    click.window = a;
    // A button event carries its point in value1 and value2, a move in value0 and value1, so the
    // event's type decides which pair is read. Window a sits at the screen's origin, so its client
    // coordinates are screen coordinates too.
    click.value1 = 310;
    click.value2 = 20;
    int x = 0, y = 0;
    EXPECT_EQ(face->uiWindowAtEventPoint(click, &x, &y), b);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    // A move (values 0 and 1) over the child: the child with its own coordinates.
    UiEvent move;
    move.type = UiEventTypeMousePositionChange;
    move.window = a;
    move.value0 = 360;
    move.value1 = 60;
    // The innermost window wins. On the screen the child starts at 300 + 50 = 350 across and 50
    // down, so (360, 60) is (10, 10) inside it.
    EXPECT_EQ(face->uiWindowAtEventPoint(move, &x, &y), child);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);

    // Off every window: null with the screen point.
    move.value0 = 250;
    move.value1 = 10;
    EXPECT_EQ(face->uiWindowAtEventPoint(move, &x, &y), nullptr);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 10);
}

}  // namespace

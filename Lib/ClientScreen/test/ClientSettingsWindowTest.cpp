// The "Settings Manager" window made by a real GUI window manager over scripted display modes: one
// button per resolution from 800 x 600 up, the current size and renderer highlighted, the refusals
// of too large and desktop-sized resolutions, a resolution applied, the renderer choice with the
// restart text, and Close.
#include "ClientScreen/ClientSettingsWindow.h"

#include "Client/ClientViewportSize.h"
#include "UiWin32/Win32DisplayModes.h"

#include "../../AdaPages/test/DialogScene.h"
#include "ScriptedDisplayModes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

// Records what the window asks of the screen without acting on it. setRendererChoice() leaves
// `choice` as it was, so a highlight that moves after a renderer button is pressed cannot come
// from reading the choice again.
struct RecordingSettingsScreen final : PixClientSettingsScreen
{
    PiUiWindow* settingsViewport() override { return nullptr; }
    int rendererChoice() override { return choice; }
    void setRendererChoice(int c) override { choices.push_back(c); }
    void resizeClientArea(int width, int height) override { resized.push_back({width, height}); }
    int choice = 1;
    std::vector<int> choices;
    std::vector<std::vector<int>> resized;
};

// Sets up a 1024 x 768 desktop with an 800 x 600 client area. The display modes and the client
// area size are global, so the destructor puts the former back and sets the latter to zero for the
// tests that follow.
struct SettingsWindowFixture : ::testing::Test
{
    SettingsWindowFixture()
    {
        monitor.current = {1024, 768, 32, 60};
        // The list holds a size below the minimum, repeats of one size with another rate or depth,
        // a size larger than the desktop, and one as wide as the desktop but lower.
        monitor.offered = {{640, 480, 32, 60},  {800, 600, 32, 60},   {800, 600, 32, 75},
                           {800, 600, 16, 60},  {1024, 768, 32, 60},  {1024, 768, 32, 85},
                           {1280, 1024, 32, 60}, {1024, 600, 32, 60}};
        previous = Win32SetDisplayModes(&monitor);
        SetViewportClientAreaWidth(800);
        SetViewportClientAreaHeight(600);
    }
    ~SettingsWindowFixture() override
    {
        // Runs before the members are destroyed, so the global pointer no longer refers to
        // `monitor` when that goes.
        Win32SetDisplayModes(previous);
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
    }
    std::vector<std::u16string> highlighted(const ClientSettingsWindow& w)
    {
        std::vector<std::u16string> names;
        for (const auto& b : w.buttons())
            if (b.highlighted)
                names.push_back(b.name);
        return names;
    }

    ScriptedDisplayModes monitor;
    PixDisplayModes* previous = nullptr;
    DialogScene scene;
    RecordingSettingsScreen screen;
    SettingsManager settings;
};

TEST_F(SettingsWindowFixture, OneButtonPerResolutionWithTheCurrentSizeAndRendererHighlighted)
{
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    // Constructing the object makes no GUI window; the first showSettingsDialog(true) does.
    EXPECT_EQ(window.standard(), nullptr);
    window.showSettingsDialog(true);
    ASSERT_NE(window.standard(), nullptr);
    PiGuiWindow* w = window.standard()->myGuiWindow();
    EXPECT_TRUE(window.shown());
    EXPECT_EQ(std::u16string(u"Settings Manager"), DialogScene::basic(w)->titleBarText());

    // Modes differing only in refresh rate or depth give one button; 640 x 480 is too small.
    std::vector<std::u16string> names, labels;
    for (const auto& b : window.buttons()) {
        names.push_back(b.name);
        labels.push_back(b.label);
    }
    // The resolutions keep the order in which the monitor offers them and are not sorted: 1024x600
    // comes last because it is offered last.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b800x600", u"b1024x768", u"b1280x1024", u"b1024x600",
                                                  u"bDirectX", u"bOpenGL", u"bDefault", u"bClose"}));
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"800x600", u"1024x768", u"1280x1024", u"1024x600", u"DirectX",
                                                   u"OpenGL", u"Default", u"Close"}));
    // Top to bottom in steps of 25.
    EXPECT_EQ(DialogScene::rect(w, u"b800x600"), (std::vector<int>{10, 10, 80, 20}));
    EXPECT_EQ(DialogScene::rect(w, u"b1024x768"), (std::vector<int>{10, 35, 80, 20}));
    // The fourth button, index 3, is at 10 + 3 * 25 = 85.
    EXPECT_EQ(DialogScene::rect(w, u"b1024x600"), (std::vector<int>{10, 85, 80, 20}));
    EXPECT_EQ(highlighted(window), (std::vector<std::u16string>{u"b800x600", u"bOpenGL"}));

    // Showing again keeps the one window.
    window.showSettingsDialog(true);
    EXPECT_EQ(window.standard()->myGuiWindow(), w);
    // Four resolutions, three renderers and Close; building the buttons a second time would change
    // the count.
    EXPECT_EQ(window.buttons().size(), 8u);
}

TEST_F(SettingsWindowFixture, AFullColumnStartsANewOneNinetyFurtherRight)
{
    monitor.offered.clear();
    // Nine widths from 800 to 880. The eighth, 870, is the last in the first column at 10 + 7 * 25
    // = 185; the ninth starts again at the top, with x at 10 + 90 = 100.
    for (int i = 0; i < 9; ++i)
        monitor.offered.push_back({800 + 10 * i, 600, 32, 60});
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    window.showSettingsDialog(true);
    PiGuiWindow* w = window.standard()->myGuiWindow();
    EXPECT_EQ(DialogScene::rect(w, u"b870x600"), (std::vector<int>{10, 185, 80, 20}));
    EXPECT_EQ(DialogScene::rect(w, u"b880x600"), (std::vector<int>{100, 10, 80, 20}));
}

TEST_F(SettingsWindowFixture, ResolutionsAreRefusedOrAppliedAgainstTheDesktop)
{
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    window.showSettingsDialog(true);
    PiGuiWindow* w = window.standard()->myGuiWindow();
    // The size check comes before the full-screen check: 1280 x 1024 gets the "too large" text in
    // either mode. All rows use the same window, so the empty text expected for 800x600 also shows
    // that the refusal before it has been cleared.
    const struct
    {
        const char16_t* button;
        bool fullscreen;
        const WChar* message;
        bool applied;
    } cases[] = {
        // The desktop's own size only in full screen.
        {u"b1024x768", false, ClientSettingsFullscreenOnlyText, false},
        // Reaching the desktop's width is enough to need full screen.
        {u"b1024x600", false, ClientSettingsFullscreenOnlyText, false},
        {u"b800x600", false, u"", true},
        // Larger than the desktop: refused whatever the mode.
        {u"b1280x1024", false, ClientSettingsTooLargeText, false},
        {u"b1280x1024", true, ClientSettingsTooLargeText, false},
        {u"b1024x768", true, u"", true},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        settings.setFullscreenFlag(c.fullscreen);
        // No button has the size 640 x 480, so an applied resolution always changes the size, and
        // after a refusal no resolution button can match it.
        SetViewportClientAreaWidth(640);
        SetViewportClientAreaHeight(480);
        screen.resized.clear();
        ASSERT_TRUE(window.press(c.button));
        EXPECT_EQ(window.message(), std::u16string(c.message));
        const WChar* shown = DialogScene::text(w, u"message");
        // A message element without text may give null, which counts as empty here.
        EXPECT_EQ(std::u16string(shown != nullptr ? shown : u""), std::u16string(c.message));
        const ClientSettingsWindow::Button* b = window.button(c.button);
        if (c.applied) {
            EXPECT_EQ(screen.resized, (std::vector<std::vector<int>>{{b->width, b->height}}));
            EXPECT_EQ(ViewportClientAreaWidth(), static_cast<unsigned>(b->width));
            EXPECT_EQ(ViewportClientAreaHeight(), static_cast<unsigned>(b->height));
            // Only the resolution highlight moves; the renderer keeps its own.
            EXPECT_EQ(highlighted(window), (std::vector<std::u16string>{c.button, u"bOpenGL"}));
        } else {
            EXPECT_TRUE(screen.resized.empty());
            EXPECT_EQ(ViewportClientAreaWidth(), 640u);
            // Every resolution button is un-highlighted.
            EXPECT_EQ(highlighted(window), (std::vector<std::u16string>{u"bOpenGL"}));
        }
    }
}

TEST_F(SettingsWindowFixture, TheRendererButtonsStoreTheChoiceForTheNextStart)
{
    // The buttons stand for 2, 1 and 0, so 7 belongs to none of them.
    screen.choice = 7;
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    window.showSettingsDialog(true);
    // An unknown choice shows as the default.
    EXPECT_EQ(highlighted(window), (std::vector<std::u16string>{u"b800x600", u"bDefault"}));
    const struct
    {
        const char16_t* button;
        int choice;
    } cases[] = {{u"bDirectX", 2}, {u"bOpenGL", 1}, {u"bDefault", 0}};
    for (const auto& c : cases) {
        screen.choices.clear();
        ASSERT_TRUE(window.press(c.button));
        EXPECT_EQ(screen.choices, std::vector<int>{c.choice});
        EXPECT_EQ(window.message(), std::u16string(u"You must restart the client for changes to take effect"));
        // The choice is stored and the highlight moves at once, while the message says that a
        // restart is needed. The resolution highlight stays where it was.
        EXPECT_EQ(highlighted(window), (std::vector<std::u16string>{u"b800x600", c.button}));
    }
}

TEST_F(SettingsWindowFixture, CloseAndTheStoreHideTheWindow)
{
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    // Connects the store to the window, so that showSettingsDialog() on the store shows and hides
    // it.
    settings.setSettingsDialog(&window);
    settings.showSettingsDialog(true);
    ASSERT_TRUE(window.shown());
    ASSERT_TRUE(window.press(u"bClose"));
    EXPECT_FALSE(window.shown());
    settings.showSettingsDialog(true);
    EXPECT_TRUE(window.shown());
    settings.showSettingsDialog(false);
    EXPECT_FALSE(window.shown());
    // press() returns false for a name that no button has.
    EXPECT_FALSE(window.press(u"b999x999"));
    // The window is a local and goes before `settings`, a member of the fixture, so the store must
    // let go of it here.
    settings.setSettingsDialog(nullptr);
}

// The window as drawn: title bar, the resolution column with 800 x 600 highlighted, the message
// line, the renderer row with OpenGL highlighted, and Close. The picture after the highlight moves
// to 1024 x 768 must not match it.
TEST_F(SettingsWindowFixture, LooksAsDrawn)
{
    ClientSettingsWindow window(scene.manager(), &screen, &settings);
    window.showSettingsDialog(true);
    PiGuiWindow* w = window.standard()->myGuiWindow();
    // Passed to page() as variables and changed by it: afterwards they hold the window's real
    // size, which the next check confirms.
    int width = 400, height = 400;
    const std::vector<u8> page = DialogScene::page(w, width, height);
    EXPECT_EQ(std::vector<int>({width, height}), DialogScene::size(w));
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(page, width, height, std::string(dir) + "/settings-window.png");
    EXPECT_EQ("", CompareWithGolden(page, width, height, "settings_window"));

    // 1024 x 768 is the desktop's own size, so without full screen the press would be refused and
    // the highlight would not move there.
    settings.setFullscreenFlag(true);
    ASSERT_TRUE(window.press(u"b1024x768"));
    ASSERT_EQ(highlighted(window), (std::vector<std::u16string>{u"b1024x768", u"bOpenGL"}));
    int otherWidth = width, otherHeight = height;
    const std::vector<u8> other = DialogScene::page(w, otherWidth, otherHeight);
    // The sizes must agree, so that the difference found below lies in the picture itself.
    ASSERT_EQ(std::vector<int>({width, height}), std::vector<int>({otherWidth, otherHeight}));
    EXPECT_NE("", DialogScene::DiffersFromGolden(other, width, height, "settings_window"));
}

TEST(ClientSettingsWindow, WithoutAWindowManagerNothingShows)
{
    // With a null window manager, showing does nothing: no window is made and no buttons are
    // built, and the null screen and store do no harm.
    ClientSettingsWindow window(nullptr, nullptr, nullptr);
    window.showSettingsDialog(true);
    EXPECT_FALSE(window.shown());
    EXPECT_TRUE(window.buttons().empty());
}

}  // namespace

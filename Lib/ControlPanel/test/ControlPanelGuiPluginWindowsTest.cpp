// The control panel's movie windows as plug-in windows of the real window manager over recording
// movies: made at the placement with the name asked, playing the address given; query strings
// become the movie's variables, the movie's commands and its close reach the user, and a deleted
// window goes 0.1 s later without a word to its user.
#include "ControlPanel/ControlPanelGuiPluginWindows.h"

#include "NarrowText.h"

#include "Gui/PluginWindowRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Deletes its window when it is told of the close, as the compass and the volume sliders do.
struct RecordingWindowUser final : PixControlPanelPluginWindowUser
{
    void onWindowCall(const WChar* name, const WChar* argument) override
    {
        calls.push_back(NarrowText(name) + " " + NarrowText(argument));
    }
    void onWindowClosed() override
    {
        calls.push_back("closed");
        if (deletesOnClose && window != nullptr) {
            PixControlPanelPluginWindow* w = window;
            window = nullptr;
            w->deleteWindow();
        }
    }
    Strings calls;
    PixControlPanelPluginWindow* window = nullptr;
    bool deletesOnClose = true;
};

struct MovieWindowsFixture : ::testing::Test
{
    PixControlPanelPluginWindow* open(const WChar* name)
    {
        ControlPanelPluginPlacement place;
        user.window = windows.createPluginWindow(1, u"http://127.0.0.1/compass.swf", &user, place, name);
        return user.window;
    }
    Strings variables()
    {
        Strings out;
        for (const auto& [key, value] : rig.movie().variables)
            out.push_back(key + "=" + value);
        return out;
    }

    PluginWindowRig rig;
    ControlPanelGuiPluginWindows windows{rig.manager()};
    RecordingWindowUser user;
};

TEST_F(MovieWindowsFixture, AWindowIsANamedPluginWindowAtThePlacementWhoseMovieTalksToTheUser)
{
    PixControlPanelPluginWindow* made = open(u"Zamta_CompassWindow");
    ASSERT_NE(made, nullptr);
    PiGuiWindow* window = rig.manager()->guiWindowName(u"Zamta_CompassWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rig.listed, std::vector<PiGuiWindow*>{window});
    EXPECT_EQ(ControlPanelGuiPluginWindows::pluginOf(made)->myGuiWindow(), window);
    EXPECT_EQ(PluginWindowRig::Place(window), (std::vector<int>{20, 20, 200, 200}));
    EXPECT_TRUE(window->guiWindowBasicAttributes()->guiWindowVisible());
    ASSERT_EQ(rig.viewport.movies.made.size(), 1u);
    EXPECT_EQ(rig.movie().url, "http://127.0.0.1/compass.swf");

    made->sendToMovie(u"Zamta_AvHeading=-90&Zamta_Mute=1");
    EXPECT_EQ(variables(), (Strings{"Zamta_AvHeading=-90", "Zamta_Mute=1"}));
    rig.movie().user->onFlashMessage(u"guiCommand", u"c=volume&v=0.5");
    EXPECT_EQ(user.calls, Strings{"guiCommand c=volume&v=0.5"});

    // The movie's close: the user deletes the window while it is told; it goes 0.1 s later.
    rig.movie().user->closeWindow(u"");
    EXPECT_EQ(user.calls.back(), "closed");
    EXPECT_EQ(user.window, nullptr);
    EXPECT_FALSE(window->guiWindowBasicAttributes()->guiWindowVisible());
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_CompassWindow"), nullptr);
}

TEST_F(MovieWindowsFixture, ADeletedWindowGoesWithoutAWordToItsUserAndAKeptOneStaysOpen)
{
    // A user that keeps the window on its movie's close keeps it open.
    user.deletesOnClose = false;
    PixControlPanelPluginWindow* made = open(u"Zamta_VolumeSlidersWindow");
    rig.movie().user->closeWindow(u"");
    rig.vq.advance(0.2);
    EXPECT_EQ(rig.listed.size(), 1u);
    EXPECT_FALSE(rig.movie().released);

    made->deleteWindow();
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
    EXPECT_EQ(user.calls, Strings{"closed"});
}

TEST_F(MovieWindowsFixture, AWindowClosedAtLogoutShowsNothingUntilItsUserDeletesIt)
{
    PixControlPanelPluginWindow* made = open(u"Zamta_CompassWindow");
    rig.movie().user->onFlashMessage(u"requestCloseOnLogout", u"");
    rig.logins.tell(0, u"", 0);
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_EQ(ControlPanelGuiPluginWindows::pluginOf(made), nullptr);
    made->sendToMovie(u"Zamta_AvHeading=10");
    EXPECT_TRUE(rig.movie().variables.empty());
    made->deleteWindow();
    EXPECT_EQ(user.calls, Strings{});
}

TEST_F(MovieWindowsFixture, NoWindowWithoutAnAddressOrAWindowManager)
{
    ControlPanelPluginPlacement place;
    EXPECT_EQ(windows.createPluginWindow(1, u"", &user, place, u"Zamta_CompassWindow"), nullptr);
    EXPECT_EQ(windows.createPluginWindow(1, nullptr, &user, place, u"Zamta_CompassWindow"), nullptr);
    ControlPanelGuiPluginWindows none(nullptr);
    EXPECT_EQ(none.createPluginWindow(1, u"http://127.0.0.1/compass.swf", &user, place, u"x"), nullptr);
    EXPECT_TRUE(rig.listed.empty());
}

}  // namespace

// The control panel's movie windows as plug-in windows of the real window manager over recording
// movies: made at the placement with the name asked, playing the address given; query strings
// become the movie's variables, the movie's commands and its close reach the user, and a deleted
// window goes 0.1 s later without a word to its user. The volume sliders open their window there.
#include "ControlPanel/ControlPanelGuiPluginWindows.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "ControlPanel/ControlPanelVolumeSliders.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "FakeClientPreferences.h"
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
    // Name and argument are joined by a space, so a call compares as one string.
    void onWindowCall(const WChar* name, const WChar* argument) override
    {
        calls.push_back(NarrowText(name) + " " + NarrowText(argument));
    }
    void onWindowClosed() override
    {
        calls.push_back("closed");
        if (deletesOnClose && window != nullptr) {
            PixControlPanelPluginWindow* w = window;
            // The member is cleared before the delete, so a further close finds no window and
            // cannot delete it twice. Tests also read the null as the sign that the user let go.
            window = nullptr;
            w->deleteWindow();
        }
    }
    Strings calls;
    PixControlPanelPluginWindow* window = nullptr;
    // When false, the close is only recorded and the window stays with the user.
    bool deletesOnClose = true;
};

struct MovieWindowsFixture : ::testing::Test
{
    PixControlPanelPluginWindow* open(const WChar* name)
    {
        // The placement keeps its default values, which the tests see as position 20, 20 and size
        // 200 x 200.
        ControlPanelPluginPlacement place;
        // The user needs the returned pointer to delete the window from within onWindowClosed, so
        // it is stored there as well as returned.
        user.window = windows.createPluginWindow(1, u"http://127.0.0.1/compass.swf", &user, place, name);
        return user.window;
    }
    // Pairs come out in the order the movie holds them, and a name sent twice appears twice.
    Strings variables()
    {
        Strings out;
        for (const auto& [key, value] : rig.movie().variables)
            out.push_back(key + "=" + value);
        return out;
    }

    // The rig comes before windows because windows is initialised with the rig's manager; the
    // reverse order of destruction then keeps the rig alive longest.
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

    // The query is split at the ampersand into two variables, while the movie's own message below
    // reaches the user with its argument unsplit.
    made->sendToMovie(u"Zamta_AvHeading=-90&Zamta_Mute=1");
    EXPECT_EQ(variables(), (Strings{"Zamta_AvHeading=-90", "Zamta_Mute=1"}));
    rig.movie().user->onFlashMessage(u"guiCommand", u"c=volume&v=0.5");
    EXPECT_EQ(user.calls, Strings{"guiCommand c=volume&v=0.5"});

    // The movie's close: the user deletes the window while it is told; it goes 0.1 s later.
    rig.movie().user->closeWindow(u"");
    EXPECT_EQ(user.calls.back(), "closed");
    EXPECT_EQ(user.window, nullptr);
    // The window is hidden at once, but it stays listed until the delay has run out.
    EXPECT_FALSE(window->guiWindowBasicAttributes()->guiWindowVisible());
    // Advancing 0.2 s passes the 0.1 s delay. After it the movie is released and the name no
    // longer finds a window.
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
    // The movie's close only tells the user; it does not remove the window by itself. Waiting past
    // the delay shows that no removal was scheduled either.
    rig.movie().user->closeWindow(u"");
    rig.vq.advance(0.2);
    EXPECT_EQ(rig.listed.size(), 1u);
    EXPECT_FALSE(rig.movie().released);

    made->deleteWindow();
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
    // The single entry comes from the movie's close above; deleteWindow added none.
    EXPECT_EQ(user.calls, Strings{"closed"});
}

TEST_F(MovieWindowsFixture, AWindowClosedAtLogoutShowsNothingUntilItsUserDeletesIt)
{
    PixControlPanelPluginWindow* made = open(u"Zamta_CompassWindow");
    // This request is handled by the plug-in window and is not passed on, as the empty call list
    // at the end shows.
    rig.movie().user->onFlashMessage(u"requestCloseOnLogout", u"");
    // Plays the logout, which makes the window close without its user's doing.
    rig.logins.tell(0, u"", 0);
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    // The user's pointer outlives the real window: pluginOf gives null for it, sendToMovie has no
    // effect, and the user still has to call deleteWindow to give it up.
    EXPECT_EQ(ControlPanelGuiPluginWindows::pluginOf(made), nullptr);
    made->sendToMovie(u"Zamta_AvHeading=10");
    EXPECT_TRUE(rig.movie().variables.empty());
    made->deleteWindow();
    EXPECT_EQ(user.calls, Strings{});
}

struct SliderUrls final : PixControlPanelUrls
{
    // Only the sliders' own name has an address, so opening their window also proves which name
    // they ask for.
    std::u16string urlFor(const WChar* name) override
    {
        return NarrowText(name) == "VolumeSlidersFlashUrl" ? u"http://127.0.0.1/volumesliders.swf" : u"";
    }
};

struct RecordingActions final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* query) override { commands.push_back(NarrowText(query->queryString())); }
    // Both entry points land in the same list, so a test need not know which one the sliders use.
    void performQueryFrom(const PoxHttpQuery* query, const WChar*) override { performQuery(query); }
    Strings commands;
};

TEST_F(MovieWindowsFixture, TheSlidersOpenOneNamedPluginWindowWhoseMovieTakesTheirValuesAndCommands)
{
    FakeClientPreferences prefs;
    // Three different values, so that a mix-up between the volumes would show.
    prefs.values = {{"EnvironmentVolume", "0.25"}, {"MusicVolume", "0.75"}, {"VoiceVolume", "0.5"}};
    SliderUrls urls;
    RecordingActions actions;
    // Declared after the preferences, addresses and actions it points to, so it is destroyed
    // before them.
    ControlPanelVolumeSliders sliders;
    ControlPanelVolumeSlidersServices services;
    services.preferences = &prefs;
    services.actions = &actions;
    services.windows = &windows;
    services.urls = &urls;
    sliders.setServices(services);
    sliders.setRunMode(RunModeOperating);
    sliders.showVolumeSliders(true);
    // The second call must find the window already open; the checks below expect one window and
    // one movie.
    sliders.showVolumeSliders(true);

    ASSERT_EQ(rig.listed.size(), 1u);
    ASSERT_EQ(rig.viewport.movies.made.size(), 1u);
    PiGuiWindow* window = rig.manager()->guiWindowName(u"Zamta_VolumeSlidersWindow");
    ASSERT_EQ(window, rig.listed[0]);
    EXPECT_EQ(PluginWindowRig::Place(window), (std::vector<int>{20, 20, 200, 200}));
    EXPECT_TRUE(window->guiWindowBasicAttributes()->guiWindowVisible());
    RecordingMovie& movie = rig.movie();
    EXPECT_EQ(movie.url, "http://127.0.0.1/volumesliders.swf");
    EXPECT_EQ(movie.env, rig.env());
    EXPECT_EQ((std::vector<int>{movie.x, movie.y, movie.width, movie.height}), (std::vector<int>{20, 20, 200, 200}));
    // Each query pair the sliders send is one variable of the movie.
    const Strings sent = variables();
    // Entries are checked by index because the music volume's name comes twice: 0.75 from the
    // preference at index 2 and 0.3 at index 6.
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(Strings(sent.begin(), sent.begin() + 3),
              (Strings{"Zamta_EnvironmentVolume=0.25", "Zamta_VoiceVolume=0.5", "Zamta_MusicVolume=0.75"}));
    EXPECT_EQ(sent[5], "Zamta_MuteAllSound=1");
    EXPECT_EQ(sent[6], "Zamta_MusicVolume=0.3");

    // The movie's GUI command reaches the facilitator.
    ASSERT_NE(movie.user, nullptr);
    // The message passes from the movie through its plug-in window to the sliders, which hand it
    // to the facilitator as a query.
    movie.user->onFlashMessage(u"guiCommand", u"action=setpreference&pref=MuteAllSound&value=1");
    ASSERT_EQ(actions.commands.size(), 1u);
    // The command is parsed again instead of compared as text, so the check does not depend on the
    // order of its pairs.
    PoxHttpQuery command;
    command.setCaseSensitive(true);
    // Copying character by character widens the text correctly only because the command is plain
    // ASCII.
    command.setQueryString(std::u16string(actions.commands[0].begin(), actions.commands[0].end()).c_str());
    EXPECT_EQ(NarrowText(command.value(u"pref")), "MuteAllSound");
    EXPECT_EQ(NarrowText(command.value(u"value")), "1");

    // The movie's close hides the sliders; the window and the movie go 0.1 s later.
    movie.user->closeWindow(u"");
    EXPECT_FALSE(sliders.shown());
    // The sliders count as hidden straight away, while the movie lives on until the delay has
    // passed.
    EXPECT_FALSE(movie.released);
    rig.vq.advance(0.2);
    EXPECT_TRUE(movie.released);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_VolumeSlidersWindow"), nullptr);
    sliders.setRunMode(RunModeFrozen);
}

TEST_F(MovieWindowsFixture, NoWindowWithoutAnAddressOrAWindowManager)
{
    ControlPanelPluginPlacement place;
    // An empty address, a null address and a null window manager each give a null result, so a
    // caller has to check the pointer before using it.
    EXPECT_EQ(windows.createPluginWindow(1, u"", &user, place, u"Zamta_CompassWindow"), nullptr);
    EXPECT_EQ(windows.createPluginWindow(1, nullptr, &user, place, u"Zamta_CompassWindow"), nullptr);
    ControlPanelGuiPluginWindows none(nullptr);
    EXPECT_EQ(none.createPluginWindow(1, u"http://127.0.0.1/compass.swf", &user, place, u"x"), nullptr);
    // The refused calls must leave no half-made window behind in the manager.
    EXPECT_TRUE(rig.listed.empty());
}

}  // namespace

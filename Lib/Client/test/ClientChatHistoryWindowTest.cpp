// The in-world chat's history window over the program's conversation window: shown, it takes the
// focus of the ring when the chat balloons could be typed into; hidden while it holds the focus,
// it gives the focus back to the balloons.
#include "Client/ClientChatHistoryWindow.h"

#include "Acc/PixAccChatBalloons.h"
#include "CommClient/CommUiFlashDisplay.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"

#include "ConfigureTestUrls.h"
#include "PublishedFocusRing.h"
#include "RecordingChatBalloons.h"
#include "RecordingFlashWindows.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ClientChatHistoryWindow, ShownItTakesTheFocusWhenTheBalloonsCanTypeAndHiddenGivesItBack)
{
    FidEnableFidsInThread();
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><CommClientFlash>http://movies.test/comm.swf</CommClientFlash>"
                      u"</UrlMappings></UrlConfig>");
    VirtualQueue vq;
    PiEventQueue* previousQueue = DefaultEventQueue();
    SetDefaultEventQueue(vq.queue());
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PixEnvironment* e = env->environment();
    SetEventTimeClock(e, &vq.clock);
    RecordingFlashWindows movies;
    e->setVariable(StringId(CommUiFlashWindowsVariableName), static_cast<PixCommUiFlashWindows*>(&movies), true);
    RecordingChatBalloons balloons;
    e->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons), true);
    Lines events;
    {
        PublishedFocusRing ring(e, events);
        ClientChatHistoryWindows windows(&NewCommUiFlashDisplay);
        PixAccChatWindow* window = windows.factory()->newAccChatWindow();
        ASSERT_NE(window, nullptr);
        window->setEnvironment(e);
        window->setGroupId(7);
        window->setPilotDoid(100);
        window->setMode(CommUiModeHistory);
        window->setVisible(false);
        window->setRunMode(RunModeOperating);
        ASSERT_EQ(movies.movies.size(), 1u);
        RecordingFlashWindows::Movie& movie = *movies.movies[0];
        // Joining the ring it took the focus; the movie hands it on.
        movie.command(u"requestNextFocus", u"");
        ASSERT_EQ(ring.face()->focusDistance(&ring.home), 0);
        events.clear();

        // The balloons cannot be typed into: shown, the window leaves the focus where it is.
        balloons.typing = false;
        window->setVisible(true);
        EXPECT_EQ(ring.face()->focusDistance(&ring.home), 0);
        window->setVisible(false);
        EXPECT_EQ(events, Lines{});

        balloons.typing = true;
        window->setVisible(true);
        EXPECT_EQ(ring.face()->focusDistance(&ring.home), 1);
        EXPECT_EQ(movie.variables["Zamta_InFocus"], "1");
        window->setVisible(true);  // shown already: nothing asked
        window->setVisible(false);
        EXPECT_EQ(ring.face()->focusDistance(&ring.home), 0);
        EXPECT_EQ(movie.variables["Zamta_InFocus"], "0");
        window->setVisible(false);
        EXPECT_EQ(events, (Lines{"balloons lost", "balloons gained"}));
        window->deleteMe();
    }
    e->setVariable(AccChatBalloonsEnvName, nullptr, true);
    e->setVariable(StringId(CommUiFlashWindowsVariableName), nullptr, true);
    env->deleteMe();
    SetDefaultEventQueue(previousQueue);
}

}  // namespace

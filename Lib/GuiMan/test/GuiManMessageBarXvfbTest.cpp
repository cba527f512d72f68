// The message bar end to end under Xvfb: the message manager's messages reach the installed page
// through the real versioned XML service, the page plays in the movie host inside Qt WebEngine,
// and what the user does on it (a click, a time-out) comes back through the manager to the
// message's user; the message's sound reaches the sound manager as an interface sound. The case runs in a child process with its own Xvfb.
#include "GuiMan/GuiManMessageManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManPageFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/FancyMonikerUrl.h"
#include "UiWin32/FancyStream.h"
#include "UiWin32/Win32UiFlashMovie.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include "InstalledPagePlayer.h"
#include "PageCommandsToUser.h"
#include "RecordingGuiManPages.h"
#include "RecordingNativeDesktop.h"
#include "RecordingUiSounds.h"
#include "RunInChild.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "UiQtWeb/test/VersionedXmlServiceBridge.h"
#include "UiQtWeb/test/RecordingFlashMovieUser.h"
#include "ViewWindow.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 4712;
constexpr int kWidth = 320;
constexpr int kHeight = 54;

using PageCommands = PageCommandsToUser;

struct Answers final : PixGuiManMessageUser
{
    std::vector<std::string> events;
    void onMessageShown(u64 id) override { events.push_back("shown " + std::to_string(id)); }
    void onMessageResponse(u64 id, int button) override
    {
        events.push_back("response " + std::to_string(id) + " " + std::to_string(button));
    }
    void onMessageTimedOut(u64 id) override { events.push_back("timedOut " + std::to_string(id)); }
    bool got(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

std::string Events(const Answers& answers, const RecordingFlashMovieUser& seen)
{
    std::string out = " (user:";
    for (const std::string& e : answers.events)
        out += " [" + e + "]";
    out += ") (page:";
    for (const std::string& m : seen.messages)
        out += " [" + m + "]";
    return out + ")";
}

#define EXPECT_OR_FAIL(condition)                                                                     \
    do {                                                                                              \
        if (!(condition))                                                                             \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition +               \
                   Events(answers, commands->seen);                                                   \
    } while (0)

std::string MessagesRoundTrip()
{
    // The bridge outlives the service, which answers the requests still waiting when it goes.
    VersionedXmlServiceBridge bridge;
    VirtualClock clock;
    VirtualQueue streams;
    VersionedXmlServiceFactory service;
    bridge.service = &service;
    ViewWindow view(800, 600);
    RecordingGuiManPageMaker pages;
    UiSoundManager sounds;
    Answers answers;
    std::unique_ptr<PageCommands> commands;

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    SetEventTimeClock(env, &clock);
    SetVersionedXmlServiceMan(env, &service);
    SetViewportWindow(env, &view);
    SetSoundManager3(env, &sounds);
    GuiManMessageManager* manager = NewGuiManMessageManager();
    manager->setEnvironment(env);
    manager->setPageMaker(&pages);
    manager->setRunMode(RunModeOperating);
    PixGuiManMessageManager* messages = manager->messageManager();

    manager->setPilotDoid(7);
    manager->step();
    RecordingGuiManPage* page = pages.last();
    EXPECT_OR_FAIL(page != nullptr && page->pluginName == u"MessageBar");
    commands = std::make_unique<PageCommands>(page);

    const WChar* summonButtons[] = {u"Go", u"Stay"};
    const WChar* imButtons[] = {u"Open"};
    const u64 summons = messages->showMessage(6, u"Bob summons you to <the Plaza>", summonButtons, 2, 0, &answers);
    const u64 im = messages->showMessage(4, u"Dee wants to talk", imButtons, 1, 0.5, &answers);
    const u64 island = messages->showMessage(1, u"A new island opens today");
    EXPECT_OR_FAIL(!messages->messageBarVisible());

    InstalledPagePlayer player(kPort, "zamta-messagebar", &bridge, streams.queue());
    Win32UiFlashMovie& host = *player.host;
    // The page's sounds reach the environment's sound manager.
    host.setEnvironment(env);
    EXPECT_OR_FAIL(player.play(page->pluginName, commands.get(), kWidth, kHeight));

    // The manager's step announces the messages; the page fetches them and shows three rows.
    const auto stepping = [&](const std::function<bool()>& done, double seconds) {
        return PumpQtUntil([&] {
            manager->step();
            return done();
        }, seconds);
    };
    EXPECT_OR_FAIL(stepping([&] { return messages->messageBarVisible(); }, 20));
    EXPECT_OR_FAIL(std::find(bridge.asked.begin(), bridge.asked.end(), "VersionedXmlSvc/messageBarData") !=
                   bridge.asked.end());
    // The messages came together and asked for a sound: the interface's message sound, once.
    EXPECT_OR_FAIL(PumpQtUntil([&] { return !sounds.sounds.queries.empty(); }, 5));
    EXPECT_OR_FAIL(sounds.sounds.queries == std::vector<std::string>{"uisoundselector=4108"});

    // The IM request had half a second: its time-out reaches the user.
    const std::string imTimedOut = "timedOut " + std::to_string(im);
    EXPECT_OR_FAIL(stepping([&] { return answers.got(imTimedOut); }, 10));

    // "Stay", the summons' second button at the right end of the first row.
    const std::string stay = "response " + std::to_string(summons) + " 1";
    for (int x = kWidth - 3; x > 200 && !answers.got(stay); x -= 3) {
        ClickMovie(host, x, 9);
        stepping([&] { return answers.got(stay); }, 0.3);
    }
    EXPECT_OR_FAIL(answers.got(stay));
    EXPECT_OR_FAIL(!answers.got("response " + std::to_string(summons) + " 0"));
    EXPECT_OR_FAIL(messages->messageBarVisible());

    // The marketing note cancelled: nothing is left, and the bar no longer counts as visible.
    messages->cancelMessage(island);
    EXPECT_OR_FAIL(stepping([&] { return !messages->messageBarVisible(); }, 10));
    EXPECT_OR_FAIL(answers.events.size() == 2);
    // The host leaves the environment before it goes.
    host.setEnvironment(nullptr);
    manager->deleteMe();
    store->deleteMe();
    return "";
}

TEST(GuiManMessageBarXvfbTest, MessagesReachThePageAndItsAnswersReachTheirUsers)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(MessagesRoundTrip);
}

} // namespace

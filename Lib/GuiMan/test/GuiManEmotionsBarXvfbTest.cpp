// The emotions bar end to end under Xvfb: a bank's emotions reach the installed page through the
// real versioned XML service, the page plays in the movie host inside Qt WebEngine, and a click on
// an emotion comes back through the bar to the GUI command handler, marked as coming from outside.
// The case runs in a child process with its own Xvfb.
#include "GuiMan/GuiManEmotionsBar.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/Win32UiFlashMovie.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include "FakeClientPreferences.h"
#include "NarrowText.h"
#include "RecordingGuiManMainMenu.h"
#include "PageCommandsToUser.h"
#include "RecordingGuiManPages.h"
#include "RecordingNativeDesktop.h"
#include "RunInChild.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "UiQtWeb/test/RecordingFlashMovieUser.h"
#include "UiQtWeb/test/VersionedXmlServiceBridge.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 4713;
constexpr int kWidth = 240;
constexpr int kHeight = 22;

using PageCommands = PageCommandsToUser;

struct Commands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { seen.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        seen.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    bool got(const std::string& command) const { return std::find(seen.begin(), seen.end(), command) != seen.end(); }
    std::vector<std::string> seen;
};

struct Owner
{
    int value = 0;
};

void ConfigureUrls()
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings><EmotionsBar>EmotionsBar</EmotionsBar></UrlMappings></UrlConfig>");
    doc->readFromTbufChain(chain.getTbufChain());
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

std::string Seen(const Commands& commands, const RecordingFlashMovieUser& page)
{
    std::string out = " (handler:";
    for (const std::string& c : commands.seen)
        out += " [" + c + "]";
    out += ") (page:";
    for (const std::string& m : page.messages)
        out += " [" + m + "]";
    return out + ")";
}

#define EXPECT_OR_FAIL(condition)                                                                     \
    do {                                                                                              \
        if (!(condition))                                                                             \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition +               \
                   Seen(commands, pageCommands ? pageCommands->seen : RecordingFlashMovieUser());     \
    } while (0)

std::string EmotionClickRoundTrip()
{
    // The bridge outlives the service, which answers the requests still waiting when it goes.
    VersionedXmlServiceBridge bridge;
    VirtualClock clock;
    VirtualQueue streams;
    VersionedXmlServiceFactory service;
    bridge.service = &service;
    RecordingGuiManPageMaker pages;
    RecordingGuiManMainMenu menu;
    FakeClientPreferences prefs;
    Commands commands;
    std::unique_ptr<PageCommands> pageCommands;
    Owner owner;

    ConfigureUrls();
    SetViewportClientAreaHeight(600);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    SetEventTimeClock(env, &clock);
    env->setVariable(EventQueueEnvName, streams.queue(), true);
    SetVersionedXmlServiceMan(env, &service);
    SetGuiManActionFacilitator(env, &commands);
    SetClientPreferencesManager(env, &prefs);
    GuiManEmotionsBar* bar = NewGuiManEmotionsBar();
    bar->setEnvironment(env);
    bar->setPageMaker(&pages);
    bar->setMainMenu(&menu);
    bar->setPilotDoid(7);
    bar->setRunMode(RunModeOperating);
    PixGuiManEmotionsGui* gui = bar->guiManEmotionsGui();
    RecordingGuiManPage* page = pages.last();
    EXPECT_OR_FAIL(page != nullptr && page->pluginName == u"EmotionsBar");
    pageCommands = std::make_unique<PageCommands>(page);

    // One launching bank: the strip shows with its emotion, a GUI command the page names "smile".
    const u32 bank = gui->addEmotionsBank(&owner, true);
    const u32 happy = gui->addBankEmotion(bank, u"Happy", true);
    gui->setNthBankEmotion(happy, 0, u"action=emotions&name=smile");
    EXPECT_OR_FAIL(page->visible);

    UiQtWebFlashSettings settings;
    settings.localPort = kPort;
    settings.renderer = "canvas";
    settings.pagesFolder = ZamtaTestDataDir("resources/flash");
    settings.requester = &bridge;
    settings.queue = streams.queue();
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(QtWebScratchFolder("zamta-emotionsbar"));
    RecordingDesktop desktop;
    Win32UiFlashMovie host(NewFlashRuntime(ZamtaBuildTreeDir("../resources/ruffle")), &desktop, streams.queue(),
                           nullptr);
    host.setUiFlashMovieUser(pageCommands.get());
    host.setPosition(0, 0);
    host.setWidth(kWidth);
    host.setHeight(kHeight);
    FlashInitialSource source;
    source.homeAvMan = u"http://127.0.0.1:4713/";
    host.setInitialSource(source);
    // The page of the plug-in's name stands in for the missing movie.
    host.loadMovie(Wide(QtWebScratchFolder("zamta-emotionsbar") + "/" + Narrow(page->pluginName) + ".swf"));
    EXPECT_OR_FAIL(host.activated() && PumpQtUntil([&] { return host.readyState() == 4; }, 60));

    // The bar's step announces its data; the page fetches "emotionBarData" and shows the button.
    const auto stepping = [&](const std::function<bool()>& done, double seconds) {
        return PumpQtUntil([&] {
            bar->step();
            return done();
        }, seconds);
    };
    EXPECT_OR_FAIL(stepping([&] {
        return std::find(bridge.asked.begin(), bridge.asked.end(), "VersionedXmlSvc/emotionBarData") !=
               bridge.asked.end();
    }, 20));
    stepping([] { return false; }, 1.0);

    // The emotion's button, after the title "Happy".
    const std::string wanted = "action=emotions&name=smile outside";
    for (int x = 30; x < 140 && !commands.got(wanted); x += 4) {
        ClickMovie(host, x, kHeight / 2);
        stepping([&] { return commands.got(wanted); }, 0.3);
    }
    EXPECT_OR_FAIL(commands.got(wanted));
    EXPECT_OR_FAIL(commands.seen.size() == 1);
    bar->deleteMe();
    store->deleteMe();
    return "";
}

TEST(GuiManEmotionsBarXvfbTest, AClickOnAnEmotionReachesTheHandlerFromOutside)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(EmotionClickRoundTrip);
}

} // namespace

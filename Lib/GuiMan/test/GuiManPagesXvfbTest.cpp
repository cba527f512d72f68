// The emotions bar and the communicator end to end under Xvfb: their data reaches the installed
// pages through the real versioned XML service, the pages play in the movie host inside Qt
// WebEngine, and a click on the page comes back through its owner to the GUI command handler,
// marked as coming from outside, or as chat. Each case runs in a child process with its own Xvfb.
#include "GuiMan/GuiManCommunicator.h"
#include "GuiMan/GuiManEmotionsBar.h"

// Before the pages' Qt headers, whose keyword macros the avatar's headers do not expect.
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include "CommunicatorDoubles.h"
#include "DataDrivenRow.h"
#include "FakeClientPreferences.h"
#include "InstalledPagePlayer.h"
#include "PageCommandsToUser.h"
#include "RecordingAccMessageSender.h"
#include "RecordingGuiManMainMenu.h"
#include "RecordingGuiManPages.h"
#include "RunInChild.h"
#include "UiQtWeb/test/VersionedXmlServiceBridge.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 7;

// The URL tag maps to its own name, so the page of that name stands in for the movie.
void MapUrlTagToItsName(const std::u16string& tag)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    const std::u16string config =
        u"<UrlConfig><UrlMappings><" + tag + u">" + tag + u"</" + tag + u"></UrlMappings></UrlConfig>";
    chain.appendString(config.c_str());
    doc->readFromTbufChain(chain.getTbufChain());
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// The services a page's owner finds in its environment, the real versioned XML service behind the
// bridge the movie host asks, and what the page and the handler saw.
struct PageRig
{
    PageRig()
    {
        bridge.service = &service;
        store = NewHashingEnvironment();
        env = store->environment();
        SetEventTimeClock(env, &clock);
        env->setVariable(EventQueueEnvName, streams.queue(), true);
        SetVersionedXmlServiceMan(env, &service);
        SetGuiManActionFacilitator(env, &commands);
        SetClientPreferencesManager(env, &prefs);
    }
    ~PageRig() { store->deleteMe(); }
    // The page the owner made, given to a host user that hands its commands to the owner.
    RecordingGuiManPage* takePage()
    {
        RecordingGuiManPage* page = pages.last();
        pageCommands = std::make_unique<PageCommandsToUser>(page);
        return page;
    }
    bool asked(const std::string& what) const
    {
        return std::find(bridge.asked.begin(), bridge.asked.end(), what) != bridge.asked.end();
    }

    // The bridge outlives the service, which answers the requests still waiting when it goes.
    VersionedXmlServiceBridge bridge;
    VirtualClock clock;
    VirtualQueue streams;
    VersionedXmlServiceFactory service;
    RecordingGuiManPageMaker pages;
    RecordingGuiManMainMenu menu;
    FakeClientPreferences prefs;
    OriginRecordingCommands commands;
    std::unique_ptr<PageCommandsToUser> pageCommands = std::make_unique<PageCommandsToUser>(nullptr);
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
};

#define EXPECT_OR_FAIL(condition)                                                                     \
    do {                                                                                              \
        if (!(condition))                                                                             \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition +               \
                   SeenByHandlerAndPage(rig.commands, rig.pageCommands->seen);                        \
    } while (0)

// Steps the owner while Qt runs, until done or the time is up.
bool Stepping(const std::function<void()>& step, const std::function<bool()>& done, double seconds)
{
    return PumpQtUntil([&] {
        step();
        return done();
    }, seconds);
}

// The emotions bar over the rig's services, operating for the pilot.
GuiManEmotionsBar* StartedEmotionsBar(PageRig& rig)
{
    MapUrlTagToItsName(u"EmotionsBar");
    SetViewportClientAreaHeight(600);
    GuiManEmotionsBar* bar = NewGuiManEmotionsBar();
    bar->setEnvironment(rig.env);
    bar->setPageMaker(&rig.pages);
    bar->setMainMenu(&rig.menu);
    bar->setPilotDoid(kPilot);
    bar->setRunMode(RunModeOperating);
    return bar;
}

// The bar's step announces its data; the page fetches "emotionBarData" and shows its buttons.
bool EmotionsFetched(PageRig& rig, GuiManEmotionsBar* bar)
{
    const auto step = [&] { bar->step(); };
    if (!Stepping(step, [&] { return rig.asked("VersionedXmlSvc/emotionBarData"); }, 20))
        return false;
    Stepping(step, [] { return false; }, 1.0);
    return true;
}

std::string EmotionClickRoundTrip()
{
    PageRig rig;
    GuiManEmotionsBar* bar = StartedEmotionsBar(rig);
    PixGuiManEmotionsGui* gui = bar->guiManEmotionsGui();
    RecordingGuiManPage* page = rig.takePage();
    EXPECT_OR_FAIL(page != nullptr && page->pluginName == u"EmotionsBar");

    // One launching bank: the strip shows with its emotion, a GUI command the page names "smile".
    int owner = 0;
    const u32 bank = gui->addEmotionsBank(&owner, true);
    const u32 happy = gui->addBankEmotion(bank, u"Happy", true);
    gui->setNthBankEmotion(happy, 0, u"action=emotions&name=smile");
    EXPECT_OR_FAIL(page->visible);

    const int width = 240, height = 22;
    InstalledPagePlayer player(4713, "zamta-emotionsbar", &rig.bridge, rig.streams.queue());
    EXPECT_OR_FAIL(player.play(page->pluginName, rig.pageCommands.get(), width, height));
    EXPECT_OR_FAIL(EmotionsFetched(rig, bar));
    const auto step = [&] { bar->step(); };

    // The emotion's button, after the title "Happy".
    const std::string wanted = "action=emotions&name=smile outside";
    for (int x = 30; x < 140 && !rig.commands.got(wanted); x += 4) {
        ClickMovie(*player.host, x, height / 2);
        Stepping(step, [&] { return rig.commands.got(wanted); }, 0.3);
    }
    EXPECT_OR_FAIL(rig.commands.got(wanted));
    EXPECT_OR_FAIL(rig.commands.seen.size() == 1);
    bar->deleteMe();
    return "";
}

// The user's own real avatar offers its skeleton's chat emotions; the user asks for the strip,
// which lists them, and a click on the emotion's text says it in chat.
std::string AvatarChatEmotionClickSaysIt()
{
    PageRig rig;
    RecordingAccMessageSender chat;
    rig.env->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&chat), true);
    GuiManEmotionsBar* bar = StartedEmotionsBar(rig);
    RecordingGuiManPage* page = rig.takePage();
    EXPECT_OR_FAIL(page != nullptr && page->pluginName == u"EmotionsBar");

    const u64 localHost = 0x0A000001ull | (7777ull << 32);
    StubDiraMan hosts;
    TestWobClock wobClock;
    wobClock.currentStepNumber = 500;
    rig.env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
    rig.env->setVariable(WobClockEnvName, static_cast<WobClock*>(&wobClock));
    rig.env->setIntegerVariable(GetStringId(u"localHostAddr"), static_cast<s64>(localHost));
    auto shown = std::make_unique<ShownAvatarServices>(rig.env, u"T :) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy\n");
    auto pilot = std::make_unique<ShownTestAvatar>(rig.env, hosts, kPilot, 2);
    pilot->avatar->setPilotMode(localHost, nullptr);
    EXPECT_OR_FAIL(pilot->avatar->chatEmotionsBank() != GuiManEmotionsNone);
    bar->guiManEmotionsGui()->setEmotionsBarShown(true);
    EXPECT_OR_FAIL(page->visible);

    const int width = 240, height = 22;
    InstalledPagePlayer player(4715, "zamta-emotionsbar-avatar", &rig.bridge, rig.streams.queue());
    EXPECT_OR_FAIL(player.play(page->pluginName, rig.pageCommands.get(), width, height));
    EXPECT_OR_FAIL(EmotionsFetched(rig, bar));
    const auto step = [&] { bar->step(); };

    // The emotion's button, after the title "happy".
    for (int x = 30; x < 140 && chat.texts.empty(); x += 4) {
        ClickMovie(*player.host, x, height / 2);
        Stepping(step, [&] { return !chat.texts.empty(); }, 0.3);
    }
    EXPECT_OR_FAIL(chat.texts == std::vector<std::u16string>{u":)"});
    EXPECT_OR_FAIL(rig.commands.seen.empty());
    pilot.reset();
    shown.reset();
    bar->deleteMe();
    return "";
}

std::string BuddyClickRoundTrip()
{
    PageRig rig;
    MapUrlTagToItsName(u"Communicator");
    LoadDataDrivenRow(GuiManCommunicatorBuddiesWord().handle()->portableId, u"My Buddies - Online");
    CommunicatorGroups groups;
    CommunicatorOnline online;
    CommunicatorNames names;
    CommunicatorOrganizer organizer;
    rig.env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
    rig.env->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(&online), true);
    SetAvatarDirectory(rig.env, &names);
    SetOrganizer(rig.env, &organizer);
    OrganizerStorage* storage = NewOrganizerStorage();
    storage->setClock(&rig.clock);
    PoxOrganizerFolder* root = NewOrganizerRootFolder();
    root->setEnvironment(rig.env);
    root->setStorage(storage->storageFace());
    root->setRunMode(RunModeOperating);
    organizer.buddies = root->folderFace();
    // Bob, an online buddy, in the pilot's buddy folder.
    const u64 bob = 30;
    groups.members[AvCustGroupTypeBuddy] = {bob};
    online.states = {{bob, 0}};
    names.names = {{bob, u"Bob"}};
    organizer.buddies->addItem(bob);

    GuiManCommunicator* communicator = NewGuiManCommunicator();
    communicator->setEnvironment(rig.env);
    communicator->setMainMenu(&rig.menu);
    communicator->setPageMaker(&rig.pages);
    communicator->setRunMode(RunModeOperating);
    rig.prefs.values["Communicator"] = "1";
    communicator->setPilotDoid(kPilot);
    RecordingGuiManPage* page = rig.takePage();
    EXPECT_OR_FAIL(page != nullptr && page->pluginName == u"Communicator");

    const int side = 200;
    InstalledPagePlayer player(4714, "zamta-communicator", &rig.bridge, rig.streams.queue());
    EXPECT_OR_FAIL(player.play(page->pluginName, rig.pageCommands.get(), side, side));

    // The communicator's step announces its data; the page fetches "communicatorData".
    const auto step = [&] { communicator->step(); };
    EXPECT_OR_FAIL(Stepping(step, [&] { return rig.asked("VersionedXmlSvc/communicatorData"); }, 20));
    Stepping(step, [] { return false; }, 1.0);

    // Bob's row, below the two folders' headings: a click opens an IM with him.
    const std::string wanted = "action=im&av=30 outside";
    for (int y = 4; y < side && !rig.commands.got(wanted); y += 3) {
        ClickMovie(*player.host, 40, y);
        Stepping(step, [&] { return rig.commands.got(wanted); }, 0.3);
    }
    EXPECT_OR_FAIL(rig.commands.got(wanted));
    EXPECT_OR_FAIL(rig.commands.seen.size() == 1);
    communicator->deleteMe();
    organizer.buddies->release();
    storage->deleteMe();
    return "";
}

TEST(GuiManPagesXvfbTest, AClickOnAnEmotionReachesTheHandlerFromOutside)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(EmotionClickRoundTrip);
}

TEST(GuiManPagesXvfbTest, ThePilotAvatarsChatEmotionIsListedAndAClickSaysIt)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(AvatarChatEmotionClickSaysIt);
}

TEST(GuiManPagesXvfbTest, ABuddyOfTheFolderIsListedAndHisRowOpensAnImFromOutside)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(BuddyClickRoundTrip);
}

} // namespace

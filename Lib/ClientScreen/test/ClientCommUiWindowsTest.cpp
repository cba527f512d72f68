// The conversation windows' movies as plug-in windows of the client window: the real conversation
// window over a scripted runtime opens its movie window at its default size, cascaded, and its
// movie's commands and close reach the conversation; windows whose plug-in windows went first stay
// silent faces. Under Xvfb the installed page in the web engine: a line typed into it is sent,
// comes back as the conversation's line, is shown to the page and written to the chat log.
#include "ClientScreen/ClientCommUiWindows.h"

#include "CallClient/PixCommUiDisplay.h"
#include "ChatLog/ChatLogManager.h"
#include "ClientScreen/ClientPluginWindows.h"
#include "CommClient/CommUiFlashDisplay.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Os/OsEnvironment.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/PiFlashRuntime.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include "../../AdaPages/test/DialogScene.h"
#include "GuiMan/test/FlashPagesStart.h"
#include "OperatingViewport.h"
#include "DomainRun.h"
#include "FakeFlashRuntime.h"
#include "NarrowText.h"
#include "RecordingHelperTags.h"
#include "RecordingNativeDesktop.h"
#include "RunInChild.h"
#include "ScopedVariable.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "UiQtWeb/test/VersionedXmlServiceBridge.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"
#include "GoldenImage.h"
#include "ZamtaTestDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr u64 kPilot = 200;
constexpr u64 kGroup = 4711;

void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    if (doc->readFromTbufChain(chain.getTbufChain()))
        DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// The conversation behind a window; its end frees the window, as the call manager's does, and a
// line the user sends comes back as the pilot's line.
struct Conversation final : PixCommUiConversation
{
    void userEnteredText(const WChar* text) override
    {
        events.push_back("send " + NarrowText(text));
        if (echo && display != nullptr)
            display->chatDisplay()->messageLine(text, kPilot);
    }
    u32 chatColor(u64) override { return 0x2060A0; }
    void invitePerson(u64, StringId&) override {}
    void removePerson(u64) override {}
    void end(bool leave) override
    {
        events.push_back(leave ? "end leave" : "end stay");
        if (display != nullptr) {
            display->setConversation(nullptr);
            display->setRunMode(RunModeFrozen);
            display->deleteMe();
            display = nullptr;
        }
    }
    void participantJoined(u64) override {}
    void participantLeft(u64) override {}
    void voiceActive() override { events.push_back("voice on"); }
    void voiceInactive() override { events.push_back("voice off"); }

    PoxCommUiDisplay* display = nullptr;
    bool echo = false;
    Lines events;
};

PoxCommUiDisplay* OpenDisplay(PixEnvironment* env, Conversation& conversation, const WChar* name)
{
    PoxCommUiDisplay* display = NewCommUiFlashDisplay();
    display->setEnvironment(env);
    display->setGroupId(kGroup);
    display->setPilotDoid(kPilot);
    display->setWindowName(name);
    display->setConversation(&conversation);
    display->setOwnerDoid(kPilot);
    display->setMode(CommUiModeIm);
    display->setRunMode(RunModeOperating);
    conversation.display = display;
    return display;
}

// Each movie the viewport makes plays one scripted runtime.
std::deque<FakeFlashRuntime>* sRuntimes = nullptr;
PiFlashRuntime* MakeRuntime(const std::string&)
{
    sRuntimes->emplace_back(230, 225);
    return &sRuntimes->back();
}

struct CommUiWindowsRig
{
    CommUiWindowsRig()
        : folder(std::filesystem::temp_directory_path() /
                 ("zamta-commuiwindows-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
    {
        // A player folder with the player's script, so the installed runtime maker is used.
        std::filesystem::create_directories(folder);
        if (FILE* f = std::fopen((folder / "ruffle.js").c_str(), "w"))
            std::fclose(f);
        Win32SetFlashPlayerFolder(folder.string());
        sRuntimes = &runtimes;
        Win32SetFlashRuntimeMaker(&MakeRuntime);
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(scene.vq.queue());
        SetEventTimeClock(scene.env(), &scene.vq.clock);
        ConfigureUrls(u"<UrlConfig><UrlMappings><Other>http://movies.test/other.swf</Other></UrlMappings></UrlConfig>");
        viewport = OpenViewport(ui);
        plugins = std::make_unique<ClientPluginWindows>(scene.env(), scene.manager(), viewport->uiElementConstructor(),
                                                        scene.vq.queue());
        plugins->setViewportSize(800, 600);
        windows = std::make_unique<ClientCommUiWindows>(plugins.get());
        scene.env()->setVariable(StringId(CommUiFlashWindowsVariableName),
                                 static_cast<PixCommUiFlashWindows*>(windows.get()), true);
    }
    ~CommUiWindowsRig()
    {
        scene.env()->setVariable(StringId(CommUiFlashWindowsVariableName), nullptr, true);
        windows.reset();
        plugins.reset();
        Win32SetFlashRuntimeMaker(nullptr);
        Win32SetFlashPlayerFolder(FlashPlayerFolder);
        sRuntimes = nullptr;
        viewport->releaseUiWindow();
        SetDefaultEventQueue(previousQueue);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::deque<FakeFlashRuntime> runtimes;
    DialogScene scene;
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* viewport = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::unique_ptr<ClientPluginWindows> plugins;
    std::unique_ptr<ClientCommUiWindows> windows;
};

std::u16string VariableOf(const FakeFlashRuntime& runtime, const std::u16string& key)
{
    std::u16string value;
    for (const auto& [k, v] : runtime.variables)
        if (k == key)
            value = v;
    return value;
}

TEST(ClientCommUiWindows, ConversationWindowsOpenCascadedAtTheirSizeAndTheirMoviesReachTheConversation)
{
    CommUiWindowsRig rig;
    Conversation first, second;
    // Every instant-message window has the call manager's one name.
    OpenDisplay(rig.scene.env(), first, u"Zamta_IM");
    OpenDisplay(rig.scene.env(), second, u"Zamta_IM");
    ASSERT_EQ(rig.windows->windowCount(), 2);
    ASSERT_EQ(rig.runtimes.size(), 2u);
    // Without a mapping the movie goes by its name: the host plays the installed page.
    EXPECT_EQ(rig.runtimes[0].loadedUrl, u"CommClientFlash");
    // The newest window of the name is the one the GUI finds.
    PiGuiWindow* newest = rig.scene.manager()->guiWindowName(u"Zamta_IM");
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(DialogScene::position(newest), (std::vector<int>{64, 64}));
    EXPECT_EQ(DialogScene::size(newest), (std::vector<int>{230, 225}));
    EXPECT_TRUE(DialogScene::basic(newest)->guiWindowVisible());
    for (int i = 0; i < 2; ++i) {
        const UiNativeRect& at = rig.runtimes[static_cast<size_t>(i)].position;
        EXPECT_EQ((std::vector<int>{at.left, at.top, at.right - at.left, at.bottom - at.top}),
                  (std::vector<int>{40 + 24 * i, 40 + 24 * i, 230, 225}));
    }
    // The window's variables reach its movie as they are, '&' and '=' included.
    EXPECT_EQ(VariableOf(rig.runtimes[0], u"Zamta_GroupId"), u"4711");
    EXPECT_EQ(VariableOf(rig.runtimes[0], u"Zamta_Mode"), u"Im");
    first.display->chatDisplay()->setTitle(u"a=b&c");
    EXPECT_EQ(VariableOf(rig.runtimes[0], u"Zamta_TitleText"), u"a=b&c");

    // The movie's line goes to its own conversation.
    rig.runtimes[1].sink->onRuntimeFsCommand(u"NewMessage", u"text=hello%20there");
    EXPECT_EQ(second.events, (Lines{"send hello there"}));
    EXPECT_TRUE(first.events.empty());

    // The movie's close leaves the conversation, which frees its window during the movie's call;
    // the movie goes once the call is over.
    rig.runtimes[0].sink->onRuntimeFsCommand(u"closeWindow", u"");
    EXPECT_EQ(first.events, (Lines{"end leave"}));
    EXPECT_EQ(first.display, nullptr);
    EXPECT_EQ(rig.windows->windowCount(), 1);
    EXPECT_FALSE(rig.runtimes[0].released);
    rig.scene.vq.advance(0.2);
    EXPECT_TRUE(rig.runtimes[0].released);
    EXPECT_EQ(rig.plugins->windowCount(), 1);

    second.end(false);
    EXPECT_EQ(rig.windows->windowCount(), 0);
    rig.scene.vq.advance(0.2);
    EXPECT_TRUE(rig.runtimes[1].released);
    EXPECT_EQ(rig.plugins->windowCount(), 0);
}

// The in-world chat's history window is made hidden and shows only when its owner shows it.
TEST(ClientCommUiWindows, AHiddenConversationWindowIsHiddenUntilShown)
{
    CommUiWindowsRig rig;
    Conversation conversation;
    PoxCommUiDisplay* display = NewCommUiFlashDisplay();
    display->setEnvironment(rig.scene.env());
    display->setPilotDoid(kPilot);
    display->setConversation(&conversation);
    display->setPartner(CommUiSystemDoid);
    display->chatDisplay()->setVisible(false);
    display->setMode(3);
    display->setWindowName(u"Zamta_ChatHistory");
    display->setRunMode(RunModeOperating);
    conversation.display = display;
    PiGuiWindow* window = rig.scene.manager()->guiWindowName(u"Zamta_ChatHistory");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(DialogScene::basic(window)->guiWindowVisible());
    display->chatDisplay()->setVisible(true);
    EXPECT_TRUE(DialogScene::basic(window)->guiWindowVisible());
    display->chatDisplay()->setVisible(false);
    EXPECT_FALSE(DialogScene::basic(window)->guiWindowVisible());
    conversation.end(false);
}

TEST(ClientCommUiWindows, WindowsWhoseGuiWentFirstStayQuietUntilReleased)
{
    CommUiWindowsRig rig;
    Conversation conversation;
    OpenDisplay(rig.scene.env(), conversation, u"Zamta_IM");
    ASSERT_EQ(rig.runtimes.size(), 1u);
    // The client window goes before the conversations (as at the program's end).
    rig.scene.env()->setVariable(StringId(CommUiFlashWindowsVariableName), nullptr, true);
    rig.windows.reset();
    EXPECT_TRUE(rig.runtimes[0].released);
    EXPECT_EQ(rig.plugins->windowCount(), 0);
    const size_t seen = rig.runtimes[0].variables.size();
    conversation.display->chatDisplay()->setTitle(u"later");
    conversation.display->chatDisplay()->refresh();
    EXPECT_EQ(rig.runtimes[0].variables.size(), seen);
    conversation.end(true);
    EXPECT_EQ(conversation.display, nullptr);
    // No second window is made without a maker.
    EXPECT_EQ(rig.runtimes.size(), 1u);
}

struct MovieUser final : PixUiFlashMovieUser
{
    void activate() override {}
    void closeWindow(const std::u16string&) override { ++closes; }
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override {}
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        messages.push_back(NarrowText(command.c_str()) + " " + NarrowText(args.c_str()));
    }
    Lines messages;
    int closes = 0;
};

// A window's helper tag is centred 30 pixels below it, one at a time, and goes with the window.
TEST(ClientCommUiWindows, AWindowsHelperTagShowsCentredBelowItOneAtATime)
{
    CommUiWindowsRig rig;
    RecordingHelperTags tags;
    SetLabelHelperTagManager(rig.scene.env(), &tags);
    MovieUser user;
    PixCommUiFlashWindow* window = rig.windows->newFlashWindow(u"Zamta_IM", u"CommClientFlash", &user);
    ASSERT_NE(window, nullptr);
    window->showHelperTag(u"first");
    window->showHelperTag(u"second");
    window->showHelperTag(nullptr);
    window->showHelperTag(u"third");
    window->release();
    EXPECT_EQ(tags.calls, (Lines{"add first", "remove 1 now", "add second", "remove 2 now", "add third",
                                 "remove 3 now"}));
    // The window lies at (40, 40), 230 x 225.
    ASSERT_EQ(tags.places.size(), 3u);
    for (const RecordingHelperTags::Place& p : tags.places) {
        EXPECT_EQ(p.x, 40.0f + 115.0f);
        EXPECT_EQ(p.y, 40.0f + 225.0f + 30.0f);
    }
    SetLabelHelperTagManager(rig.scene.env(), nullptr);
}

// A window asked for from an object's code is kept by the maker, not in that object's heap.
TEST(ClientCommUiWindows, AWindowAskedForInsideADomainOutlivesTheDomain)
{
    CommUiWindowsRig rig;
    MovieUser user;
    PixCommUiFlashWindow* window = nullptr;
    DomainRun object;
    object([&] { window = rig.windows->newFlashWindow(u"Zamta_IM", u"CommClientFlash", &user); });
    ASSERT_NE(window, nullptr);
    object.end();
    ASSERT_EQ(rig.runtimes.size(), 1u);
    rig.runtimes[0].sink->onRuntimeFsCommand(u"NewMessage", u"text=hi");
    EXPECT_EQ(user.messages, (Lines{"NewMessage text=hi"}));
    window->setFlashVariable(u"Zamta_Ready", u"1");
    EXPECT_EQ(VariableOf(rig.runtimes[0], u"Zamta_Ready"), u"1");
    EXPECT_EQ(rig.windows->windowCount(), 1);
    window->release();
    EXPECT_EQ(rig.windows->windowCount(), 0);
}

// --- The installed page in the web engine ----------------------------------------------------------

#define PAGE_CHECK(condition)                                                                         \
    do {                                                                                              \
        if (!(condition))                                                                             \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition + seen();       \
    } while (0)

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page's requests with their queries, handed on to the bridge.
struct QueryRecorder final : PiFancyRequester
{
    explicit QueryRecorder(PiFancyRequester* next) : next_(next) {}
    bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) override
    {
        asked.push_back(NarrowText(url.command.c_str()) + "?" + NarrowText(url.query.c_str()));
        return next_->startRequest(url, stream);
    }
    void cancelRequest(FancyStream* stream) override { next_->cancelRequest(stream); }
    std::vector<std::string> asked;

private:
    PiFancyRequester* next_;
};

// The band of the page's first line: below the title bar, inside the border.
constexpr int kBandWidth = 200;
constexpr int kBandHeight = 18;
std::vector<u8> FirstRow(PiGuiWindow* window)
{
    int width = 230, height = 225;
    const std::vector<u8> page = DialogScene::page(window, width, height);
    std::vector<u8> band;
    for (int y = 22; y < 22 + kBandHeight; ++y)
        band.insert(band.end(), page.begin() + (static_cast<size_t>(y) * width + 2) * 4,
                    page.begin() + (static_cast<size_t>(y) * width + 2 + kBandWidth) * 4);
    return band;
}

// Whether something dark is drawn in the band.
bool Inked(const std::vector<u8>& band)
{
    for (size_t i = 0; i + 3 < band.size(); i += 4)
        if (band[i] < 128 && band[i + 1] < 128 && band[i + 2] < 128)
            return true;
    return false;
}

std::string ALineTypedIntoThePageIsSentShownAndLogged()
{
    // The bridge outlives the service, which answers the requests still waiting when it goes.
    VersionedXmlServiceBridge bridge;
    VirtualClock clock;
    VirtualQueue streams;
    VersionedXmlServiceFactory service;
    bridge.service = &service;
    QueryRecorder requests(&bridge);
    DialogScene scene;
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* viewport = OpenViewport(ui);
    PiEventQueue* previousQueue = DefaultEventQueue();
    SetDefaultEventQueue(scene.vq.queue());

    PixEnvironment* env = scene.env();
    SetEventTimeClock(env, &clock);
    SetVersionedXmlServiceMan(env, &service);
    env->setStringVariable(StringId(u"avManAddrStringId"), StringId(u"http://127.0.0.1:4715/"), true);
    ConfigureUrls(u"<UrlConfig><UrlMappings><Other>http://movies.test/other.swf</Other></UrlMappings></UrlConfig>");
    const std::filesystem::path logs = QtWebScratchFolder("zamta-commuipage") + std::string("/ChatLogs");
    std::filesystem::remove_all(logs);
    PoxChatLogManager* chatLogs = NewChatLogManager();
    const std::string logsText = logs.string();
    chatLogs->setDirectory(std::u16string(logsText.begin(), logsText.end()).c_str());
    chatLogs->setEventQueue(scene.vq.queue());
    chatLogs->setEnvironment(env);
    chatLogs->setRunMode(RunModeOperating);
    env->setVariable(StringId(u"chatLogManager"), chatLogs->chatLogFactory(), true);

    StartFlashPages(4715, QtWebScratchFolder("zamta-commuipage"), &requests, streams.queue());
    Win32SetFlashPlayerFolder(ZamtaBuildTreeDir("../resources/ruffle"));

    Conversation conversation;
    conversation.echo = true;
    const auto seen = [&] {
        std::string out = " (conversation:";
        for (const std::string& e : conversation.events)
            out += " [" + e + "]";
        out += ") (asked:";
        for (const std::string& a : requests.asked)
            out += " [" + a + "]";
        return out + ")";
    };
    std::string failure;
    std::string logFile;
    std::vector<u8> emptyRow;
    {
        ClientPluginWindows plugins(env, scene.manager(), viewport->uiElementConstructor(), scene.vq.queue());
        plugins.setViewportSize(800, 600);
        ClientCommUiWindows windows(&plugins);
        env->setVariable(StringId(CommUiFlashWindowsVariableName), static_cast<PixCommUiFlashWindows*>(&windows), true);
        OpenDisplay(env, conversation, u"Zamta_IM");
        const auto stepping = [&](const std::function<bool()>& done, double seconds) {
            return PumpQtUntil([&] {
                if (conversation.display != nullptr)
                    conversation.display->chatDisplay()->refresh();
                scene.vq.advance(0.04);
                return done();
            }, seconds);
        };
        failure = [&]() -> std::string {
            PAGE_CHECK(windows.windowCount() == 1);
            PixUiFlashMovie* movie = windows.movieOf(0);
            PAGE_CHECK(movie != nullptr);
            // The page follows the window's message data by its group.
            PAGE_CHECK(stepping([&] {
                return std::find(bridge.asked.begin(), bridge.asked.end(), "VersionedXmlSvc/conversationData") !=
                       bridge.asked.end();
            }, 60));
            // A click into the input line at the window's foot (the window lies at 40, 40), then
            // the keys of the line and Enter.
            for (u32 message : {Win32Msg::MouseMove, Win32Msg::LButtonDown, Win32Msg::LButtonUp}) {
                UiEvent event;
                event.nativeMessage = message;
                event.nativeWParam = message == Win32Msg::LButtonDown ? 1 : 0;
                event.nativeLParam = static_cast<u32>(((40 + 225 - 12) << 16) | (40 + 100));
                plugins.uiEventSpy()->onUiEvent(event);
            }
            PAGE_CHECK(stepping([&] { return std::find(conversation.events.begin(), conversation.events.end(),
                                                       "voice on") != conversation.events.end(); }, 10));
            emptyRow = FirstRow(scene.manager()->guiWindowName(u"Zamta_IM"));
            PAGE_CHECK(!Inked(emptyRow));
            for (char c : std::string("hi <you> & me")) {
                UiEvent event;
                event.nativeMessage = Win32Msg::Char;
                event.nativeWParam = static_cast<u8>(c);
                movie->onUiEvent(event);
            }
            for (u32 message : {Win32Msg::KeyDown, Win32Msg::KeyUp}) {
                UiEvent event;
                event.nativeMessage = message;
                event.nativeWParam = 0x0d;
                movie->onUiEvent(event);
            }
            PAGE_CHECK(stepping([&] { return std::find(conversation.events.begin(), conversation.events.end(),
                                                       "send hi <you> & me") != conversation.events.end(); }, 10));
            // The line came back as the pilot's: the page took the data's first version, which
            // holds it, and waits for the next; the log keeps it.
            PAGE_CHECK(stepping([&] {
                return std::find(requests.asked.begin(), requests.asked.end(),
                                 "conversationData?Oid=4711&LastVer=1") != requests.asked.end();
            }, 10));
            PAGE_CHECK(conversation.display != nullptr);
            // The line shows in the page's first row, the author in the pilot's colour; the band
            // without it (as before the line came) is not the golden.
            PiGuiWindow* window = scene.manager()->guiWindowName(u"Zamta_IM");
            PAGE_CHECK(window != nullptr);
            PAGE_CHECK(stepping([&] { return Inked(FirstRow(window)); }, 10));
            stepping([] { return false; }, 0.5);
            const std::string differs = CompareWithGolden(FirstRow(window), kBandWidth, kBandHeight,
                                                          "commclient_page_line");
            PAGE_CHECK(differs.empty());
            if (OsGetenv("ZAMTA_UPDATE_GOLDENS") == nullptr)
                PAGE_CHECK(!CompareWithGolden(emptyRow, kBandWidth, kBandHeight, "commclient_page_line").empty());
            return "";
        }();
        // Leaving closes the window and the log (written at the manager's stop).
        if (conversation.display != nullptr)
            conversation.end(true);
        env->setVariable(StringId(CommUiFlashWindowsVariableName), nullptr, true);
    }
    chatLogs->setRunMode(RunModeFrozen);
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        logFile = ReadFile(entry.path());
    env->setVariable(StringId(u"chatLogManager"), nullptr, true);
    chatLogs->deleteMe();
    viewport->releaseUiWindow();
    Win32SetFlashPlayerFolder(FlashPlayerFolder);
    SetDefaultEventQueue(previousQueue);
    if (!failure.empty())
        return failure;
    const std::string row = "<tr><td><b>?\?\?</b></td><td><font color=#2060a0>hi (you> & me</font></td></tr>\n";
    if (logFile.find(row) == std::string::npos)
        return "the log lacks the line: " + logFile;
    return "";
}

TEST(ClientCommUiWindowsXvfb, ALineTypedIntoThePageIsSentShownAndLogged)
{
    // The tests after this one see the display they saw before, not the server that ended.
    const char* display = OsGetenv("DISPLAY");
    const std::string before = display != nullptr ? display : "";
    ScopedVariable keep("DISPLAY", before.c_str());
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(ALineTypedIntoThePageIsSentShownAndLogged);
}

}  // namespace

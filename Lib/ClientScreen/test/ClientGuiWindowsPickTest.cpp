// The viewport's picker over the GUI window manager, under Xvfb: the message bar's page opens
// through the GUI manager's pages in a plug-in window whose movie plays the installed page in the
// web engine and draws the message's row into the window's texture (compared with its golden,
// which the texture before the message fails); a press on its answer button, where the picker
// finds the movie, reaches the bar's user; the page's end closes the window.
#include "ClientScreen/ClientGuiWindowsPick.h"

#include "Env/EnvAccessors.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiMan/GuiManPluginPages.h"
#include "GuiElement/GuiElementPluginContainer.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "Gra/Graster.h"
#include "Zamta/InterfaceStringId.h"
#include "Os/OsEnvironment.h"
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/PiFlashRuntime.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include "../../AdaPages/test/DialogScene.h"
#include "GuiMan/test/FlashPagesStart.h"
#include "GoldenImage.h"
#include "OperatingViewport.h"
#include "RecordingTextureFactory.h"
#include "RecordingNativeDesktop.h"
#include "RunInChild.h"
#include "TestTextures.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "UiQtWeb/test/VersionedXmlServiceBridge.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"
#include "ZamtaTestDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

struct MessageAnswers final : PixGuiManMessageUser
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

#define PAGE_CHECK(condition)                                                                         \
    do {                                                                                              \
        if (!(condition))                                                                             \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition;                \
    } while (0)

std::string MessageBarPageInAPluginWindow()
{
    // The bridge outlives the service, which answers the requests still waiting when it goes.
    VersionedXmlServiceBridge bridge;
    VirtualClock clock;
    VirtualQueue streams;
    VersionedXmlServiceFactory service;
    bridge.service = &service;
    DialogScene scene;
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* viewport = OpenViewport(ui);

    PixEnvironment* env = scene.env();
    // The viewport's movie host plays the plug-in windows' movies, which find it, and the event
    // queue, through the manager's environment.
    SetViewportWindow(env, viewport);
    scene.managerSetup()->setEnvironment(env);
    SetEventTimeClock(env, &clock);
    SetVersionedXmlServiceMan(env, &service);
    env->setStringVariable(StringId(u"avManAddrStringId"), StringId(u"http://127.0.0.1:4714/"), true);
    StartFlashPages(4714, QtWebScratchFolder("zamta-guimanpages"), &bridge, streams.queue());
    Win32SetFlashPlayerFolder(ZamtaBuildTreeDir("../resources/ruffle"));

    // The plug-in windows' textures.
    RecordingTextureFactory factory;
    TestTextures textures(&factory);
    env->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);

    MessageAnswers answers;
    std::string failure;
    {
        GuiManPluginPages pages(scene.manager());
        ClientGuiWindowsPick pick(scene.manager());
        GuiManMessageManager* manager = NewGuiManMessageManager();
        manager->setEnvironment(env);
        manager->setPageMaker(&pages);
        manager->setRunMode(RunModeOperating);
        PixGuiManMessageManager* messages = manager->messageManager();
        manager->setPilotDoid(7);
        manager->step();
        const auto stepping = [&](const std::function<bool()>& done, double seconds) {
            return PumpQtUntil([&] {
                manager->step();
                scene.manager()->render();
                scene.vq.advance(0.04);
                return done();
            }, seconds);
        };
        // The first message row of the window's texture (the row's type, text and answers), from
        // the given texture row on, as red, green, blue, alpha; empty without a texture.
        constexpr int RowW = 640, RowH = 18;
        const auto firstRow = [&](int from = 0) -> std::vector<u8> {
            static const StringId movieFace(InterfaceStringIdFromTypeInfo(typeid(PixGuiElementPluginMovie)));
            auto* movie = scene.windows.empty() ? nullptr
                              : static_cast<PixGuiElementPluginMovie*>(scene.windows[0]->getInterface(movieFace, 0));
            const GrasterDesc* raster = movie != nullptr ? movie->textureRaster() : nullptr;
            if (raster == nullptr || raster->width < RowW || raster->height < from + RowH)
                return {};
            std::vector<u8> rgba;
            for (int y = from; y < from + RowH; ++y)
                for (int x = 0; x < RowW; ++x) {
                    const u8* p = raster->pixel(x, y);
                    rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
                }
            return rgba;
        };
        const auto inked = [](const std::vector<u8>& rgba) {
            for (size_t i = 0; i + 3 < rgba.size(); i += 4)
                if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0)
                    return true;
            return false;
        };
        const WChar* buttons[] = {u"Go", u"Stay"};
        const u64 summons = messages->showMessage(6, u"Bob summons you to the Plaza", buttons, 2, 0, &answers);
        failure = [&]() -> std::string {
            // The message bar's page made by name in a plug-in window, loaded in the engine, reaches
            // the bar's manager.
            PAGE_CHECK(pages.pageCount() == 1);
            PAGE_CHECK(scene.windows.size() == 1);
            PAGE_CHECK(stepping([&] { return messages->messageBarVisible(); }, 60));
            // The message's row is drawn into the window's texture.
            PAGE_CHECK(stepping([&] { return inked(firstRow()); }, 10));
            stepping([] { return false; }, 0.5);
            PAGE_CHECK(CompareWithGolden(firstRow(), RowW, RowH, "message_bar_plugin_row") == "");
            // The row one pixel lower is not that picture.
            if (OsGetenv("ZAMTA_UPDATE_GOLDENS") == nullptr)
                PAGE_CHECK(CompareWithGolden(firstRow(1), RowW, RowH, "message_bar_plugin_row") != "");
            // "Stay" at the right end of the first row of the page's 640-pixel window, which lies
            // 55 pixels above the viewport's foot, pressed where the viewport's picker finds the
            // movie.
            int left = 0, top = 0;
            scene.windows[0]->guiWindowBasicAttributes()->windowPositionWrtParent(left, top);
            PAGE_CHECK(top == viewport->clientHeight() - 55);
            PAGE_CHECK(scene.windows[0]->guiWindowBasicAttributes()->width() == 640);
            const std::string stay = "response " + std::to_string(summons) + " 1";
            int picks = 0;
            for (int x = left + 637; x > left + 500 && !answers.got(stay); x -= 3) {
                for (u32 message : {Win32Msg::MouseMove, Win32Msg::LButtonDown, Win32Msg::LButtonUp}) {
                    UiEvent event;
                    event.nativeMessage = message;
                    event.nativeLParam = static_cast<u32>(((top + 9) << 16) | x);
                    event.nativeWParam = message == Win32Msg::LButtonDown ? 1 : 0;
                    if (PixClientScreenPickable* picked = pick.pickableAt(x, top + 9)) {
                        ++picks;
                        picked->pickedUiEventSink()->onUiEvent(event);
                    }
                }
                stepping([&] { return answers.got(stay); }, 0.3);
            }
            PAGE_CHECK(picks > 0);
            PAGE_CHECK(answers.got(stay));
            PAGE_CHECK(!answers.got("response " + std::to_string(summons) + " 0"));
            // Answered, the message leaves the bar: the page's stage has no rows.
            PAGE_CHECK(stepping([&] { return !messages->messageBarVisible(); }, 10));
            return "";
        }();
        manager->deleteMe();
        if (failure.empty() && !scene.windows.empty() &&
            scene.windows[0]->guiWindowBasicAttributes()->guiWindowVisible())
            failure = "the page's window shows after its page closed";
        // The closed page's window goes before the viewport that hosts its movie.
        scene.vq.advance(0.2);
        if (failure.empty() && !scene.windows.empty() && scene.open(scene.windows[0]))
            failure = "the page's window outlived its page";
    }
    SetViewportWindow(env, nullptr);
    env->setVariable(StringId(u"interfaceTexAssetManager"), nullptr, true);
    viewport->releaseUiWindow();
    Win32SetFlashPlayerFolder(FlashPlayerFolder);
    return failure;
}

TEST(ClientGuiWindowsPickXvfb, TheMessageBarsPageOpensInAPluginWindowAndAPressedAnswerReachesTheUser)
{
    // The tests after this one see the display they saw before, not the server that ended.
    const char* display = OsGetenv("DISPLAY");
    const std::string before = display != nullptr ? display : "";
    const bool had = display != nullptr;
    {
        XvfbDisplay xvfb("1280x1024x24");
        ZAMTA_RUN_IN_CHILD(MessageBarPageInAPluginWindow);
    }
    if (had)
        OsSetenv("DISPLAY", before.c_str());
    else
        OsUnsetenv("DISPLAY");
}

}  // namespace

// A plug-in window playing a movie the test writes, through the viewport's movie host (Ruffle in
// the web engine, canvas renderer) under Xvfb: the movie asks for its size with "setWidthHeight",
// the window takes it, and the view the window manager draws (composed from its quads and the
// window's texture) shows the movie at the window's place: a cropped golden, which the view
// before the resize fails.
#include "GuiWindow/GuiWindowPlugin.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gui/CpuCompositor.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiElement/GuiElementPluginContainer.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "Os/OsEnvironment.h"
#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "Zamta/InterfaceStringId.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "OperatingViewport.h"
#include "RecordingNativeDesktop.h"
#include "RecordingTextureFactory.h"
#include "RunInChild.h"
#include "RunningTestManager.h"
#include "SavePng.h"
#include "SwfWriter.h"
#include "TestTextures.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0x202020;
// The window's place in the view, and the crop around it.
constexpr int X = 30;
constexpr int Y = 20;
const GoldenCrop Crop{"plugin_window_movie", 20, 10, 100, 80};

#define XVFB_CHECK(c)                                       \
    do {                                                    \
        if (!(c))                                           \
            return std::string("failed: ") + #c;           \
    } while (0)

// One frame of the view: the manager's quads over the clear colour, as RGBA rows.
std::vector<u8> Frame(PiGuiWindowManager* manager, RecordingGui2dRenderer& renderer, PixGuiElementPluginMovie* movie)
{
    renderer.quads.clear();
    manager->render();
    CpuCompositor picture(W, H, Clear);
    picture.addTexture(movie->frameTexture(), movie->textureRaster());
    picture.compose(renderer.quads);
    std::vector<u8> rgba;
    for (size_t i = 0; i < picture.rgb().size(); i += 3)
        rgba.insert(rgba.end(), {picture.rgb()[i], picture.rgb()[i + 1], picture.rgb()[i + 2], 255});
    return rgba;
}

std::string MovieInTheView()
{
    const std::string scratch = QtWebScratchFolder("zamta-pluginwindow");
    UiQtWebFlashSettings settings;
    settings.localPort = 4716;
    settings.renderer = "canvas";
    settings.pagesFolder = ZamtaTestDataDir("resources/flash");
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(scratch);
    Win32SetFlashPlayerFolder(ZamtaBuildTreeDir("../resources/ruffle"));

    // An 80 x 60 stage: red on the left half, blue on the right; its first frame asks for its size.
    SwfWriter swf(80, 60, 30);
    swf.rectangle(0, 0, 40, 60, 255, 0, 0, 255);
    swf.rectangle(40, 0, 40, 60, 0, 0, 255, 255);
    SwfActions a;
    a.pushString("width=80&height=60").fscommandOfTop("setWidthHeight");
    a.stop();
    swf.doAction(a);
    swf.showFrame();
    const std::string movieFile = scratch + "/halves.swf";
    {
        QFile out(QString::fromStdString(movieFile));
        XVFB_CHECK(out.open(QIODevice::WriteOnly));
        const std::string bytes = swf.finish();
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* viewport = OpenViewport(ui);
    RecordingTextureFactory factory;
    TestTextures textures(&factory);
    VirtualQueue vq;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    env->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
    env->setVariable(EventQueueEnvName, vq.queue(), true);
    SetViewportWindow(env, viewport);
    FakeFocusDistributor focus;
    RecordingGuiWindowScreen screen;
    RecordingGui2dRenderer renderer;
    PoxGuiWindowManager* setup = NewRunningTestManager(&focus, textures.manager(), &renderer, &screen, vq.queue(), env);
    PiGuiWindowManager* manager = setup->guiWindowManager();
    const std::string failure = [&]() -> std::string {
        PixGuiWindowPlugin* window = manager->createNewGuiWindowPlugin();
        XVFB_CHECK(window != nullptr);
        static const StringId movieName(InterfaceStringIdFromTypeInfo(typeid(PixGuiElementPluginMovie)));
        auto* movie = static_cast<PixGuiElementPluginMovie*>(window->myGuiWindow()->getInterface(movieName, 0));
        XVFB_CHECK(movie != nullptr);
        screen.tellViewportSize(W, H);
        window->setWidth(40);
        window->setHeight(30);
        window->setPosition(X, Y);
        window->setPluginName(StringId(std::u16string(movieFile.begin(), movieFile.end()).c_str()));
        PiGuiWindowBasicAttributes* basic = window->myGuiWindow()->guiWindowBasicAttributes();
        // The movie's command sizes the window.
        std::vector<u8> before;
        const bool sized = PumpQtUntil(
            [&] {
                std::vector<u8> frame = Frame(manager, renderer, movie);
                if (basic->width() != 80)
                    before = std::move(frame);
                return basic->width() == 80 && basic->height() == 60;
            },
            60);
        const auto closing = [&](std::string why) {
            window->close();
            vq.advance(0.2);
            return why;
        };
        if (!sized)
            return closing("the movie never sized its window");
        // Its frames at the new size reach the view: the window's far corner turns blue.
        std::vector<u8> view;
        const auto at = [&](int x, int y) { return &view[(static_cast<size_t>(y) * W + x) * 4]; };
        PumpQtUntil(
            [&] {
                view = Frame(manager, renderer, movie);
                const u8* p = at(X + 75, Y + 55);
                return p[2] > 200 && p[0] < 50;
            },
            20);
        PumpQtUntil([] { return false; }, 0.5);
        view = Frame(manager, renderer, movie);
        if (const char* dir = OsGetenv("ZAMTA_SCREENSHOT_DIR")) {
            SavePng(view, W, H, std::string(dir) + "/plugin-window-view.png");
            SavePng(before, W, H, std::string(dir) + "/plugin-window-before.png");
        }
        // Spot checks, then the golden of the window and its surroundings.
        const u8* left = at(X + 10, Y + 30);
        const u8* right = at(X + 70, Y + 30);
        const u8* outside = at(X + 90, Y + 30);
        if (!(left[0] > 240 && left[1] < 16 && left[2] < 16))
            return closing("left half not red");
        if (!(right[2] > 240 && right[0] < 16 && right[1] < 16))
            return closing("right half not blue");
        if (!(outside[0] == 0x20 && outside[1] == 0x20 && outside[2] == 0x20))
            return closing("drawn outside the window");
        const std::string golden = CompareWithGolden(CropRgba(view, W, Crop), Crop.width, Crop.height, Crop.name);
        if (!golden.empty())
            return closing(golden);
        // The view before the window took the movie's size does not match.
        if (before.size() != view.size())
            return closing("no view before the resize");
        if (OsGetenv("ZAMTA_UPDATE_GOLDENS") == nullptr &&
            CompareWithGolden(CropRgba(before, W, Crop), Crop.width, Crop.height, Crop.name).empty())
            return closing("the view before the resize matches the golden");
        return closing("");
    }();
    setup->setRunMode(1);
    setup->deleteMe();
    store->deleteMe();
    viewport->releaseUiWindow();
    Win32SetFlashPlayerFolder(FlashPlayerFolder);
    return failure;
}

TEST(GuiWindowPluginXvfb, AMoviesSizeAndFramesReachTheViewThroughItsPluginWindow)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(MovieInTheView);
}

}  // namespace

// Two overlapping windows of equal rank and a translucent HUD, drawn by the manager through the
// 2-D overlay and composed on the CPU the way the overlay draws: the raised older window in front,
// the HUD mixed at translucency 192.
#include "Client/ClientViewportSize.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/CpuCompositor.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/ImageCompare.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "RecordingTextureFactory.h"
#include "Tex/TexAssetManager.h"
#include "VirtualQueue.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace {

PoxGuiWindowStandard* SetupOf(PiGuiWindow* window)
{
    static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowStandard)));
    return static_cast<PoxGuiWindowStandard*>(window->getInterface(name, 0));
}

// The overlay's blend of one channel: source at alpha a over the destination.
u32 Mix(u32 src, u32 dst, double a)
{
    u32 out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= static_cast<u32>(std::lround(s * a + d * (1.0 - a))) << shift;
    }
    return out;
}

TEST(GuiWindowComposition, RaisedOlderWindowInFrontAndATranslucentHud)
{
    FidEnableFidsInThread();
    GridFontModule grid;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = NewTexAssetManager();
    textures->setEventQueue(vq.queue());
    textures->setTextureFactory(&factory);
    textures->setRunMode(RunModeOperating);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    SetViewportClientAreaWidth(320);
    SetViewportClientAreaHeight(240);

    PoxGuiWindowManager* setup = NewGuiWindowManager1();
    setup->setUiFocusDistributor(&focus);
    setup->setTexAssetManager(textures->manager());
    setup->set2dRenderer(&renderer);
    setup->setWindowScreen(&screen);
    setup->setRunMode(3);
    PiGuiWindowManager* manager = setup->guiWindowManager();
    SetGuiWindowManager(store->environment(), manager);

    auto window = [&](int x, int y, int w, int h, u32 background, bool title) {
        PiGuiWindowStandard* s = manager->createNewGuiWindowStandard();
        SetupOf(s->myGuiWindow())->viewportResized(320, 240);
        PiGuiWindowBasicAttributes* b = s->guiWindowBasicAttributes();
        b->setBorder(false);
        b->setTitleBar(title);
        b->setTitleBarText(u"AB");
        b->setWidth(w);
        b->setHeight(h);
        b->setGuiWindowBackgroundColor(background);
        s->setWindowPositionWrtParent(x, y);
        s->setGuiWindowStandardRunMode(3);
        return s;
    };
    PiGuiWindowStandard* a = window(20, 20, 120, 80, 0xFFFFFF, true);
    PiGuiWindowStandard* b = window(80, 60, 150, 160, 0x336699, false);
    // Equal ranks: the newer is in front until the older is raised.
    manager->setTopMostWindow(a->myGuiWindow());

    PixGuiWindowXmlHud* hud = NewGuiWindowXmlHud();
    hud->setEnvironment(store->environment());
    const int rows[] = {30};
    const int columns[] = {100};
    hud->setLayout(1, rows, 1, columns);
    hud->setPosition(-10, -10, u"hud");
    hud->addTextCell(0, 0, u"Hi");
    SetupOf(hud->window()->myGuiWindow())->viewportResized(320, 240);
    hud->onOutZamtaTransition(2);
    hud->setVisible(true);

    manager->render();
    ASSERT_EQ(3u, renderer.quads.size());
    CpuCompositor picture(320, 240, 0x000000);
    for (PiGuiWindowStandard* s : {a, b, hud->window()}) {
        PoxGuiWindowStandard* w = SetupOf(s->myGuiWindow());
        picture.addTexture(w->pageTexture(), w->pageRaster());
    }
    picture.compose(renderer.quads);
    ImageCompare::WritePng("/tmp/h71-composition.png", 320, 240, picture.rgb());

    EXPECT_EQ(0xFFFFFFu, picture.at(30, 60));    // A alone
    EXPECT_EQ(0x000080u, picture.at(22, 22));    // A's title bar
    EXPECT_EQ(0xFFFFFFu, picture.at(100, 90));   // A over B
    EXPECT_EQ(0x336699u, picture.at(150, 120));  // B alone
    EXPECT_EQ(0x000000u, picture.at(5, 5));      // nothing
    const double alpha = 192.0 / 255.0;
    EXPECT_EQ(Mix(0x404040, 0x000000, alpha), picture.at(260, 215));  // HUD over nothing
    EXPECT_EQ(Mix(0x404040, 0x336699, alpha), picture.at(220, 215));  // HUD over B
    EXPECT_EQ(Mix(0xC0FFC0, 0x336699, alpha), picture.at(211, 201));  // HUD text over B

    hud->deleteMe();
    a->releaseGuiWindowStandard();
    b->releaseGuiWindowStandard();
    setup->deleteMe();
    store->deleteMe();
    textures->checkPurge();
    textures->deleteMe();
}

}  // namespace

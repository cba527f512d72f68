// The HUD: its grid, cells and their limit, corner positions, the browser state hiding it, and
// how its texts look over the view.
#include "Client/ClientViewportSize.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/ImageCompare.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowMusicHud.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "RecordingTextureFactory.h"
#include "Tex/TexAssetManager.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Answers 1 (browser state) or 2 and remembers the notify.
struct Notifier final : PixOutZamtaTransitionNotifier
{
    int addTransitionNotify(PixOutZamtaTransitionNotify* n) override
    {
        // Only one listener is held: a second add would replace the first. The id is the constant
        // 1, and the removal below ignores its argument and just clears the pointer.
        notify = n;
        return 1;
    }
    void removeTransitionNotify(int) override { notify = nullptr; }
    int transitionState() override { return state; }
    void transition(int s)
    {
        // The state is stored before the call, so a listener that asks transitionState() from
        // inside the callback already gets the new value. The pointer is used unchecked, so
        // something must have registered before a test calls this.
        state = s;
        notify->onOutZamtaTransition(s);
    }
    PixOutZamtaTransitionNotify* notify = nullptr;
    // Every test starts in the browser state, so one that wants a HUD drawn has to call
    // transition(2) first.
    int state = 1;
};

// Puts a window manager, fed by recording fakes for renderer, screen and focus, into an
// environment and makes a 2 x 2 HUD from that environment. Tests act on the HUD and then read back
// the window's attributes, the recorded quads or the page raster.
class XmlHud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // The 800 x 600 view is what negative positions are counted back from.
        SetViewportClientAreaWidth(800);
        SetViewportClientAreaHeight(600);
        textures = NewTexAssetManager();
        textures->setEventQueue(vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        store = NewHashingEnvironment();
        managerSetup = NewGuiWindowManager1();
        managerSetup->setUiFocusDistributor(&focus);
        managerSetup->setTexAssetManager(textures->manager());
        managerSetup->set2dRenderer(&renderer);
        managerSetup->setWindowScreen(&screen);
        managerSetup->setOutZamtaTransitionNotifier(&notifier);
        managerSetup->setEventQueue(vq.queue());
        managerSetup->setRunMode(3);
        // The HUD is handed nothing but the environment, so the manager has to be in there before
        // the HUD is made and used.
        SetGuiWindowManager(store->environment(), managerSetup->guiWindowManager());
        hud = NewGuiWindowXmlHud();
        hud->setEnvironment(store->environment());
        // Rows add up to a height of 20 + 30 = 50 and columns to a width of 100 + 50 = 150. Cell
        // (1, 1) therefore starts at x 100, y 20.
        const int rows[] = {20, 30};
        const int columns[] = {100, 50};
        hud->setLayout(2, rows, 2, columns);
    }
    void TearDown() override
    {
        // Users go before what they use: the HUD, then the manager, then the environment both were
        // reached through. The textures go last because the manager was given their manager.
        hud->deleteMe();
        managerSetup->deleteMe();
        store->deleteMe();
        textures->checkPurge();
        textures->deleteMe();
    }

    PoxGuiWindowStandard* setup(PixGuiWindowXmlHud* of = nullptr)
    {
        // The lookup id is made from the same type the result is cast to. The two must be changed
        // together, since the static_cast checks nothing. Being static, the id is worked out once,
        // on the first call.
        static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowStandard)));
        return static_cast<PoxGuiWindowStandard*>(
            (of != nullptr ? of : hud)->window()->myGuiWindow()->getInterface(name, 0));
    }
    // The HUD window's page as drawn (written to png for viewing); null before it is drawn.
    const GrasterDesc* page(PixGuiWindowXmlHud* of, const char* png)
    {
        const GrasterDesc* raster = setup(of)->pageRaster();
        if (raster != nullptr)
            ImageCompare::WritePng(png, raster->width, raster->height, ImageCompare::ToRgb(*raster));
        return raster;
    }
    static u32 rgb(const GrasterDesc* raster, int x, int y)
    {
        // Packs the first three bytes as 0xRRGGBB, so bytes C0 FF C0 compare equal to 0xC0FFC0.
        // Nothing here checks x and y against the raster's size.
        const u8* p = raster->pixel(x, y);
        return u32(p[0]) << 16 | u32(p[1]) << 8 | u32(p[2]);
    }
    std::vector<int> position()
    {
        int x = 0, y = 0;
        hud->window()->windowPositionWrtParent(x, y);
        return {x, y};
    }

    // Not used by name in the tests. As the first member it is built before the other members and
    // destroyed after them, so it is there for the whole of a test.
    GridFontModule grid;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = nullptr;
    PoxHashingEnvironment* store = nullptr;
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    Notifier notifier;
    PoxGuiWindowManager* managerSetup = nullptr;
    PixGuiWindowXmlHud* hud = nullptr;
};

TEST_F(XmlHud, TheGridSizesTheWindowAndPlacesItsCells)
{
    // No window exists after setLayout alone. Asking for the size is enough to have one made, as
    // the second hasWindow() shows.
    EXPECT_FALSE(hud->hasWindow());
    EXPECT_EQ(150, hud->width());
    EXPECT_EQ(50, hud->height());
    EXPECT_TRUE(hud->hasWindow());
    // Handles start at 1, which leaves 0 free to mean that nothing was added.
    const int handle = hud->addTextCell(1, 1, u"t");
    ASSERT_EQ(1, handle);
    PiGuiElementBasicAttributes* cell = hud->textElement(handle)->guiElementBasicAttributes();
    EXPECT_EQ(50, cell->width());
    EXPECT_EQ(30, cell->height());
    PiWidgit* widgit = hud->textElement(handle)->guiElementUiWidgitAttributes()->myWidgit();
    PiWidgit* page = hud->window()->myGuiWindow()->guiElementContainer()->graContainerWidgit()->widgit();
    // The cell's place is found by looking for its widgit among the page's children. Starting from
    // -1 makes the comparison fail if the widgit is not a child at all.
    int x = -1, y = -1;
    for (int i = 0; i < page->numChildren(); ++i)
        if (page->child(i) == widgit)
            page->childPosition(i, &x, &y);
    EXPECT_EQ((std::vector<int>{100, 20}), (std::vector<int>{x, y}));
    // Row 2 and column 2 are each one past the end of the 2 x 2 grid. Both adds are refused and
    // use up no handle, so element 2 does not exist afterwards.
    EXPECT_EQ(0, hud->addTextCell(2, 0, u"t"));
    EXPECT_EQ(0, hud->addTextCell(0, 2, u"t"));
    EXPECT_EQ(nullptr, hud->textElement(2));
}

TEST_F(XmlHud, ThirtyTwoElementsAtMost)
{
    // Texts and pictures share one run of handles: odd ones are texts here, even ones pictures.
    // All 32 must succeed before the refusals below mean anything.
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(i, i % 2 != 0 ? hud->addText(0, 0, 10, 10, u"x") : hud->addPicture(0, 0, 10, 10, u"p.png"));
    // Capturing starts after the 32 good adds, so the message found must come from the two refused
    // ones.
    TestLogCapture log(u"Gui");
    EXPECT_EQ(0, hud->addText(0, 0, 10, 10, u"x"));
    EXPECT_EQ(0, hud->addPictureCell(0, 0, u"p.png"));
    EXPECT_TRUE(log.has(u"GuiWindowXmlHud unable to add any more elements.", 3));
    // Handle 32 is even and so a picture. Asking for it as a text gives null, which shows that the
    // lookup checks the kind as well as the number.
    EXPECT_NE(nullptr, hud->pictureElement(32));
    EXPECT_EQ(nullptr, hud->textElement(32));
}

TEST_F(XmlHud, LayoutsKeepThirtyTwoRowsAndNegativePositionsCountFromTheFarEdges)
{
    hud->setPosition(-10, -10, u"music");
    EXPECT_EQ(150, hud->width());
    // The gap is measured between the far edges of window and view: 800 - 10 - 150 = 640 and 600 -
    // 10 - 50 = 540.
    EXPECT_EQ((std::vector<int>{640, 540}), position());
    // A later call moves the window that already exists, and positive values count from the near
    // edges again.
    hud->setPosition(30, 40, nullptr);
    EXPECT_EQ((std::vector<int>{30, 40}), position());

    PixGuiWindowXmlHud* tall = NewGuiWindowXmlHud();
    tall->setEnvironment(store->environment());
    // Forty rows of 2 are offered but 32 are kept, giving a height of 32 * 2 = 64 instead of 80.
    // Row 31 is then the last that takes a cell.
    std::vector<int> rows(40, 2);
    const int column = 10;
    tall->setLayout(40, rows.data(), 1, &column);
    EXPECT_EQ(64, tall->height());
    EXPECT_NE(0, tall->addTextCell(31, 0, u"last"));
    EXPECT_EQ(0, tall->addTextCell(32, 0, u"beyond"));
    // TearDown deletes only the fixture's HUD, so this one has to go here, while the manager and
    // environment still exist.
    tall->deleteMe();
}

TEST_F(XmlHud, HiddenInTheBrowserStateUntilItEnds)
{
    // The wish to be visible is kept while the browser state hides the window: transition(2) below
    // shows it without a second setVisible call.
    hud->setVisible(true);
    PiGuiWindowBasicAttributes* basic = hud->window()->guiWindowBasicAttributes();
    EXPECT_FALSE(basic->guiWindowVisible());
    // transition() calls straight through this pointer, so the test stops here if the HUD has not
    // registered itself.
    ASSERT_NE(nullptr, notifier.notify);
    notifier.transition(2);
    EXPECT_TRUE(basic->guiWindowVisible());
    notifier.transition(1);
    EXPECT_FALSE(basic->guiWindowVisible());
    // With the browser state over, the HUD's own setting decides again, so setVisible(false) hides
    // the window.
    notifier.transition(2);
    hud->setVisible(false);
    EXPECT_FALSE(basic->guiWindowVisible());
}

TEST_F(XmlHud, TextsAreLightGreenOnDarkGreyAtTranslucency192)
{
    const int handle = hud->addTextCell(0, 0, u"AB");
    ASSERT_NE(0, handle);
    notifier.transition(2);
    hud->setVisible(true);
    // The page raster is there only after drawing, so rendering comes before any pixel is read.
    managerSetup->guiWindowManager()->render();
    // Background and text reach the renderer together as one blended quad, so the alpha of 192
    // applies to both.
    ASSERT_EQ(1u, renderer.quads.size());
    EXPECT_TRUE(renderer.quads[0].blended);
    EXPECT_EQ(192, renderer.quads[0].alpha);
    // Under the grid font a character is a 13-high cell 4 x 13 wide (one pixel narrower and lower).
    const GrasterDesc* raster = page(hud, "/tmp/h71-hud.png");
    ASSERT_NE(nullptr, raster);
    EXPECT_EQ(0xC0FFC0u, rgb(raster, 1, 1));
    // (120, 40) lies in cell (1, 1), which spans x 100 to 149 and y 20 to 49 and holds no text, so
    // only the background shows.
    EXPECT_EQ(0x404040u, rgb(raster, 120, 40));
    // 13 points: the cell's last row is 11, row 12 is the gap under it.
    EXPECT_EQ(0xC0FFC0u, rgb(raster, 1, 11));
    EXPECT_EQ(0x404040u, rgb(raster, 1, 12));
    // setText redraws only when the text changes.
    hud->setText(handle, u"AB");
    // Rendering has left nothing dirty, so a width of 0 here means the equal text was dropped
    // without marking anything.
    EXPECT_EQ(0, setup()->dirtyRect().width);
    hud->setText(handle, u"C");
    EXPECT_NE(0, setup()->dirtyRect().width);
}

// The music player's HUD: the window module hands the player its maker; station and song cells
// in the player's fonts over its background, at its translucency.
TEST_F(XmlHud, TheMusicHudIsAHudWindowInThePlayersLook)
{
    MusicHudMaker make = GetStreamingMusicHudMaker();
    ASSERT_NE(nullptr, make);
    PixMusicHud* music = make(store->environment());
    // The outer rows and columns of 3 form a border: 3 + 15 + 15 + 3 = 36 high and 3 + 50 + 100 +
    // 3 = 156 wide. Cell (1, 1) starts at (3, 3) and cell (1, 2) at (53, 3).
    const int rows[] = {3, 15, 15, 3};
    const int columns[] = {3, 50, 100, 3};
    music->setLayout(4, rows, 4, columns);
    music->setPosition(10, 35, u"Music Information");
    const int label = music->addTextCell(1, 1, u"Station");
    const int value = music->addTextCell(1, 2, u"AB");
    ASSERT_NE(0, label);
    ASSERT_NE(0, value);
    // The 48 is the text colour: 48 is 0x30, which is read back below as 0x000030.
    music->setCellFont(value, u"Tahoma", 48, -1, -1);
    music->setCellFont(label, u"Tahoma", 48, 2, 1);
    music->setLook(150, 0x9090FF);
    notifier.transition(2);
    music->setVisible(true);
    // The cast reaches the HUD inside the player's one and holds only while the maker returns a
    // GuiWindowMusicHud.
    PixGuiWindowXmlHud* xml = static_cast<GuiWindowMusicHud*>(music)->xmlHud();
    ASSERT_NE(nullptr, xml->window());
    EXPECT_TRUE(xml->window()->guiWindowBasicAttributes()->guiWindowVisible());
    EXPECT_EQ(156, xml->width());
    EXPECT_EQ(36, xml->height());
    int x = 0, y = 0;
    xml->window()->windowPositionWrtParent(x, y);
    EXPECT_EQ(10, x);
    EXPECT_EQ(35, y);
    managerSetup->guiWindowManager()->render();
    // The fixture's own HUD is never made visible in this test, so the single quad is the music
    // HUD's.
    ASSERT_EQ(1u, renderer.quads.size());
    EXPECT_TRUE(renderer.quads[0].blended);
    EXPECT_EQ(150, renderer.quads[0].alpha);
    const GrasterDesc* raster = page(xml, "/tmp/k127-music-hud.png");
    ASSERT_NE(nullptr, raster);
    // Outside the cells: the player's background; the value's first character in its colour.
    EXPECT_EQ(0x9090FFu, rgb(raster, 1, 1));
    // The far border covers x 153 to 155 and y 33 to 35, so (154, 34) is its middle. (54, 4) below
    // is one pixel inside the value's cell.
    EXPECT_EQ(0x9090FFu, rgb(raster, 154, 34));
    EXPECT_EQ(0x000030u, rgb(raster, 54, 4));
    music->setText(value, u"A Song");
    // The handle given out by the music HUD also finds the element in the inner one, so the two
    // share their numbering.
    EXPECT_EQ(u"A Song", std::u16string(xml->textElement(value)->textValue()));
    music->setVisible(false);
    EXPECT_FALSE(xml->window()->guiWindowBasicAttributes()->guiWindowVisible());
    // Deleted before TearDown takes away the manager and environment it was made from.
    music->deleteMe();
}

}  // namespace

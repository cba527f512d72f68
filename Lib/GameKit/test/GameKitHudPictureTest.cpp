// Kit HUDs drawn: descriptions built by a kit into real XML HUD windows of a window scene (the
// control panel's part played by a test panel), composed as the overlay draws them and compared
// with golden pictures cropped to the HUD.
#include "GameKit/GameKitFramework1.h"

#include "GameKitTestHost.h"
#include "Gra/GraAssetManager.h"
#include "GoldenImage.h"
#include "Gui/SolidPng.h"
#include "MemFileSystem.h"
#include "Gui/ImageCompare.h"
#include "RecordingTextureFactory.h"
#include "WindowScene.h"
#include "XmlHudControlPanel.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Two rows of two text cells: the first row in yellow (font 1), the second in cyan (font 2);
// colours are decimal numbers.
const WChar* const kGrid =
    u"<Hud><x>10</x><y>10</y><ColWidths>70,50</ColWidths><RowHeights>16,16</RowHeights>"
    u"<Fonts><Font><id>1</id><FontColor>16776960</FontColor></Font>"
    u"<Font><id>2</id><FontColor>65535</FontColor></Font></Fonts><Cells>"
    u"<Cell><id>0</id><Row>0</Row><Col>0</Col><FontId>1</FontId><Text>SCORE</Text></Cell>"
    u"<Cell><id>1</id><Row>0</Row><Col>1</Col><FontId>1</FontId><Text>12</Text></Cell>"
    u"<Cell><id>2</id><Row>1</Row><Col>0</Col><FontId>2</FontId><Text>TIME</Text></Cell>"
    u"<Cell><id>3</id><Row>1</Row><Col>1</Col><FontId>2</FontId><Text>0:42</Text></Cell></Cells></Hud>";

// One picture cell placed by rectangle over a one-cell grid.
const WChar* const kPicture =
    u"<Hud><x>10</x><y>60</y><ColWidths>64</ColWidths><RowHeights>32</RowHeights><Cells>"
    u"<Cell><id>4</id><Left>8</Left><Top>4</Top><Right>40</Right><Bottom>28</Bottom>"
    u"<Picture>hud/flag.png</Picture></Cell></Cells></Hud>";

// Pictures load from an in-memory file system through an operating asset manager.
struct PictureAssets
{
    PictureAssets()
    {
        FidEnableFidsInThread();
        fs.putFile(u"/resources/hud/flag.png", SolidPng(32, 24, 0xE0, 0x20, 0x20));
        manager = NewGraAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setName(u"KitHudTest");
        manager->setRunMode(RunModeOperating);
    }
    ~PictureAssets() { manager->deleteMe(); }
    PictureAssets(const PictureAssets&) = delete;
    PictureAssets& operator=(const PictureAssets&) = delete;
    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* manager = nullptr;
};

class GameKitHudPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene.setGraAssetManager(assets.manager->manager());
        host.env->setVariable(StringId(GameKitControlPanelEnvName), static_cast<PixGameKitControlPanel*>(&panel));
        kit = host.makeKit(GameKitClob);
        kit->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        kit->destroyAllHuds();
        kit->setRunMode(RunModeFrozen);
    }
    // The composed scene cropped to the rectangle, as RGBA.
    std::vector<u8> shot(int x, int y, int w, int h)
    {
        renderer.quads.clear();
        scene.manager()->render();
        const CpuCompositor picture = scene.compose(renderer.quads);
        ImageCompare::WritePng("/tmp/k165-kit-hud.png", kWidth, kHeight, picture.rgb());
        std::vector<u8> rgba;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) {
                const u32 c = picture.at(col, row);
                rgba.insert(rgba.end(), {static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c), 255});
            }
        return rgba;
    }

    PictureAssets assets;  // outlives the scene
    RecordingTextureFactory factory;
    RecordingGui2dRenderer renderer;
    WindowScene scene{kWidth, kHeight, &factory, &renderer};
    XmlHudControlPanel panel{&scene};  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;
};

TEST_F(GameKitHudPictures, AGridOfTextCellsWithAFont)
{
    kit->createHudFromDescription(0, kGrid);
    kit->updateHudAlpha(0, 1.0);
    kit->showHud(0, true);
    EXPECT_EQ(CompareWithGolden(shot(10, 10, 120, 32), 120, 32, "kit_hud_grid"), "");
}

TEST_F(GameKitHudPictures, APictureCellByRectangle)
{
    kit->createHudFromDescription(1, kPicture);
    kit->updateHudAlpha(1, 1.0);
    kit->showHud(1, true);
    for (int i = 0; i < 8; ++i)
        assets.vq.advance(0.1);
    EXPECT_EQ(CompareWithGolden(shot(10, 60, 64, 32), 64, 32, "kit_hud_picture"), "");
}

TEST_F(GameKitHudPictures, AHalfTranslucentHudIsNotTheOpaqueOne)
{
    kit->createHudFromDescription(0, kGrid);
    kit->updateHudAlpha(0, 0.5);
    kit->showHud(0, true);
    EXPECT_NE(CompareWithGolden(shot(10, 10, 120, 32), 120, 32, "kit_hud_grid"), "");
}

}  // namespace

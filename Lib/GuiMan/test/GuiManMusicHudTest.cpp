// The movie manager's music HUD in an XML HUD: registered for the process, its layout near the
// viewport's lower right corner, its cells, translucency, visibility and pin.
#include "GuiElement/GuiElementText1.h"
#include "GuiMan/GuiManMusicHud.h"
#include "RecordingTextureFactory.h"
#include "WindowScene.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds the music HUD over a fresh XML HUD in an 800 x 600 scene; the tests drive it through the
// HUD's interface and read the results back from the XML HUD's text elements, its window and the
// recorded quads.
class MusicHud : public ::testing::Test
{
protected:
    MusicHud()
    {
        xml = NewGuiWindowXmlHud();
        xml->setEnvironment(scene.environment());
        hud = NewGuiManMusicHud(xml);
    }
    // A missing element reads "(none)" and one with null text reads empty, so a test can tell an
    // absent cell from a blank one.
    std::u16string text(int handle)
    {
        PiGuiElementText* element = xml->textElement(handle);
        const WChar* value = element != nullptr ? element->textValue() : nullptr;
        return element == nullptr ? std::u16string(u"(none)") : value != nullptr ? std::u16string(value) : std::u16string();
    }
    u8 alpha()
    {
        scene.showHud(xml);
        // Drops quads of earlier renders, so the last one comes from this render; 0 means nothing
        // was drawn.
        renderer.quads.clear();
        scene.manager()->render();
        scene.forgetHud(xml);
        return renderer.quads.empty() ? 0 : renderer.quads.back().alpha;
    }

    // Declared before the scene, which holds their addresses, so they are destroyed after it.
    RecordingTextureFactory factory;
    RecordingGui2dRenderer renderer;
    WindowScene scene{800, 600, &factory, &renderer};
    PixGuiWindowXmlHud* xml = nullptr;
    std::unique_ptr<PiMovieMusicHud> hud;
};

TEST(MusicHudMaker, TheGuiModuleMakesTheMovieManagersMusicHud)
{
    EXPECT_EQ(GetMovieMusicHudEnvMaker(), &MakeGuiManMusicHud);
    EXPECT_EQ(MakeGuiManMusicHud(nullptr), nullptr);
}

TEST_F(MusicHud, ValueCellsAndLabelsFillTheGridInItsCorner)
{
    // Columns 3, 15, 15, 30, 3 and rows 3, 60, 160, 3.
    EXPECT_EQ(xml->width(), 66);
    // The rows add up: 3 + 60 + 160 + 3 = 226.
    EXPECT_EQ(xml->height(), 226);
    int x = 0, y = 0;
    xml->window()->windowPositionWrtParent(x, y);
    EXPECT_EQ(x, 800 - 246);
    EXPECT_EQ(y, 600 - 117);
    // The three value cells first, empty, then the labels.
    const std::u16string expected[] = {u"", u"", u"", u"Title", u"Duration", u"Info"};
    // Handles count from 1, hence the index handle - 1.
    for (int handle = 1; handle <= 6; ++handle)
        EXPECT_EQ(text(handle), expected[handle - 1]) << handle;
    EXPECT_EQ(xml->textElement(7), nullptr);
    hud->setCells(u"Blue Moon", u"1:05", u"Playing");
    EXPECT_EQ(text(1), u"Blue Moon");
    EXPECT_EQ(text(2), u"1:05");
    EXPECT_EQ(text(3), u"Playing");
    EXPECT_EQ(text(4), u"Title");
}

TEST_F(MusicHud, TranslucencyVisibilityAndPin)
{
    hud->setVisible(true);
    EXPECT_EQ(alpha(), 100);
    EXPECT_TRUE(xml->window()->guiWindowBasicAttributes()->guiWindowVisible());
    hud->setTranslucency(150);
    EXPECT_EQ(alpha(), 150);
    // Above the u8 range: it is held at 255, where plain narrowing would give 400 - 256 = 144.
    hud->setTranslucency(400);
    EXPECT_EQ(alpha(), 255);
    // A pinned HUD can still be hidden.
    hud->setPinned(true);
    hud->setVisible(false);
    EXPECT_FALSE(xml->window()->guiWindowBasicAttributes()->guiWindowVisible());
}
}  // namespace

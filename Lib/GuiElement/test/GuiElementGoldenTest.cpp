// Elements drawn with the pinned fonts: the button's sizes measured by the font module and its
// three images, and a text element sizing itself to a Tahoma text, compared with goldens.
#include "Font/FontFunctions.h"
#include "Font/FontWidgitFace.h"
#include "Font/test/FontTestFonts.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/ImageCompare.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiElementTestAssets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Golden(const char* name) { return std::string(ZAMTA_TEST_DATA_DIR) + "/" + name; }

class PinnedFontElements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PinTestFonts();
        previousFont = FontInstallWidgitFont();
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGraAssetManager(testAssets.assets());
        helper->setGrasterFormat(GraFormatRgba);
        helper->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        helper->deleteMe();
        WidgitSetFont(previousFont);
    }
    PiGuiElementConstructor* constructor() { return helper->guiElementContainerHelper()->guiElementConstructor(); }
    // Draws the widgit at (x, y) of the page.
    static void drawAt(PiWidgit* widgit, GrasterDesc& page, int x, int y)
    {
        GrasterDesc sub;
        GraSubDesc(page, sub, x, y, widgit->width(), widgit->height());
        WidgitRect clip{0, 0, widgit->width(), widgit->height()};
        widgit->render(&sub, &clip, 0);
    }

    GuiElementTestAssets testAssets;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiWidgitFont* previousFont = nullptr;
};

TEST_F(PinnedFontElements, ButtonOkInTahomaElevenSizesAndDrawsItsThreeImages)
{
    int tw = 0, th = 0;
    FontStringWidthHeight(u"OK", false, "Tahoma", FontAttributesDefault, 11, FontAlignmentTopLeft, &tw, &th);
    ASSERT_GT(tw, 0);

    PiGuiElementButton* centred = constructor()->createNewButtonElement();
    centred->guiElementFontAttributes()->setFontAlignment(FontAlignmentTopCenter);
    centred->setButtonText(u"OK");
    EXPECT_EQ(centred->guiElementBasicAttributes()->width(), tw + 14);
    EXPECT_EQ(centred->guiElementBasicAttributes()->height(), th + 8);

    // Rows: plain text, then anti-aliased text; columns: up, down, grey.
    PiGuiElementButton* buttons[2];
    for (int aa = 0; aa < 2; ++aa) {
        buttons[aa] = constructor()->createNewButtonElement();
        buttons[aa]->guiElementFontAttributes()->setFontUseAntiAliasStrings(aa == 1);
        buttons[aa]->setButtonText(u"OK");
    }
    PiGuiElementBasicAttributes* size = buttons[0]->guiElementBasicAttributes();
    ASSERT_EQ(size->width(), tw + 12);
    ASSERT_EQ(size->height(), th + 4);
    const int w = size->width(), h = size->height();
    PoGraster* page = NewGraster(3 * (w + 2), 2 * (h + 2), GraFormatRgba, StringIdNull);
    GraFill(page->desc(), 0x3060A0);
    for (int aa = 0; aa < 2; ++aa)
        for (int state = 0; state < 3; ++state) {
            buttons[aa]->setButtonDepressed(state == GuiElementButtonDown);
            buttons[aa]->setButtonUsability(state == GuiElementButtonGrey ? 1 : 0);
            drawAt(buttons[aa]->guiElementUiWidgitAttributes()->myWidgit(), page->desc(), state * (w + 2),
                   aa * (h + 2));
        }
    EXPECT_EQ(ImageCompare::CompareWithGolden(page->desc(), Golden("button-ok-tahoma11.png"),
                                              ImageCompare::Mode::Tolerant),
              "");
    page->deleteMe();
}

TEST_F(PinnedFontElements, TextSizesItselfToATahomaText)
{
    PiGuiElementText* text = constructor()->createNewTextElement();
    text->guiElementFontAttributes()->setFontColor(0x202080);
    text->setTextValue(u"Hello, world");
    int w = 0, h = 0;
    WChar laidOut[64];
    FontStringWidthHeightBounded(u"Hello, world", true, "Tahoma", FontAttributesDefault, 11, FontAlignmentTopLeft,
                                 65535, &w, &h, 64, laidOut, nullptr);
    PiGuiElementBasicAttributes* a = text->guiElementBasicAttributes();
    EXPECT_EQ(a->width(), w);
    EXPECT_EQ(a->height(), h);
    PoGraster* page = NewGraster(w + 4, h + 4, GraFormatRgba, StringIdNull);
    GraFill(page->desc(), 0xE0E0E0);
    drawAt(text->guiElementUiWidgitAttributes()->myWidgit(), page->desc(), 2, 2);
    EXPECT_EQ(ImageCompare::CompareWithGolden(page->desc(), Golden("text-hello-tahoma11.png"),
                                              ImageCompare::Mode::Tolerant),
              "");
    page->deleteMe();
}

}  // namespace

// The picture element: its three sources, drawn clipped and never scaled, keyed by the transparent
// colour, left clicks on release only, and file names that stay below the resource root.
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElementTestAssets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

struct ClickUser final : PiGuiElementUser
{
    // Only the three click calls are recorded. The text and tab calls are empty because the
    // interface demands them and no test here depends on them.
    void onElementStringEntered(const WChar*, const WChar*, PiGuiElementContainer*) override {}
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar*, PiGuiElementContainer*) override { calls.push_back("left"); }
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override { calls.push_back("right"); }
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override { calls.push_back("double"); }
    std::vector<std::string> calls;
};

class PictureElement : public ::testing::Test
{
protected:
    PictureElement() : m(GraFormatRgba)
    {
        // Each letter stands for one colour, both when a raster is painted from rows and when a
        // page is read back, so expected pictures can be written as text.
        m.rgb('.', 0xFFFFFF).rgb('r', 0xFF0000).rgb('g', 0x00FF00).rgb('b', 0x0000FF).rgb('k', 0x000000);
    }
    void SetUp() override
    {
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        // The click recorder goes in before the picture is made, so the element's clicks reach it
        // through the helper.
        helper->setGuiElementUser(&user);
        helper->setGraAssetManager(testAssets.assets());
        helper->setRunMode(RunModeOperating);
        picture = helper->guiElementContainerHelper()->guiElementConstructor()->createNewPictureElement();
        ASSERT_NE(picture, nullptr);
        picture->guiElementBasicAttributes()->setWidth(2);
        picture->guiElementBasicAttributes()->setHeight(2);
    }
    void TearDown() override
    {
        // The helper goes first and takes the picture with it, so no element is left that could
        // still refer to a raster when the rasters are deleted.
        helper->deleteMe();
        for (PoGraster* g : rasters)
            g->deleteMe();
    }
    const GrasterDesc* raster(const Rows& rows)
    {
        // The width comes from the first row, so rows must not be empty and all rows need the same
        // length.
        PoGraster* g = NewGraster(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), GraFormatRgba,
                                  StringIdNull);
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[0].size()); ++x) {
                // A fill paints a whole descriptor, so each pixel gets a descriptor of its own, 1
                // by 1 at (x, y).
                GrasterDesc one;
                GraSubDesc(g->desc(), one, x, y, 1, 1);
                m.fill(one, rows[y][x]);
            }
        // The returned descriptor belongs to the raster, so the fixture keeps the raster until
        // TearDown and the test need not free it.
        rasters.push_back(g);
        return &g->desc();
    }
    Rows drawn(int w = 3, int h = 3)
    {
        PoGraster* page = NewGraster(w, h, GraFormatRgba, StringIdNull);
        m.fill(page->desc(), '.');
        GrasterDesc sub;
        // The picture draws into the top left 2 by 2 of a larger white page. The remaining row and
        // column are read back too, so any drawing past the clip would replace their dots. The
        // page must be at least 2 by 2.
        GraSubDesc(page->desc(), sub, 0, 0, 2, 2);
        WidgitRect clip{0, 0, 2, 2};
        picture->guiElementUiWidgitAttributes()->myWidgit()->render(&sub, &clip, 0);
        Rows rows = m.map(page->desc());
        page->deleteMe();
        return rows;
    }
    // Events go straight to the widgit's sink without a hit test, so even points outside the
    // picture reach the element.
    void send(UiEvent e) { picture->guiElementUiWidgitAttributes()->myWidgit()->uiEventSink()->onUiEvent(e); }

    RasterMap m;
    GuiElementTestAssets testAssets;
    std::vector<PoGraster*> rasters;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    ClickUser user;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementPicture* picture = nullptr;
};

TEST_F(PictureElement, ARasterIsClippedNotScaledAndNullClearsIt)
{
    // Of the 3 by 3 raster only the top left 2 by 2 appears, pixel for pixel: "rgb" gives "rg" and
    // "gbr" gives "gb".
    picture->setPictureGraster(raster({"rgb", "gbr", "brg"}));
    EXPECT_EQ(drawn(), (Rows{"rg.", "gb.", "..."}));
    // With the raster taken away, the background colour fills the whole 2 by 2 area.
    picture->setBackgroundColor(0x0000FF);
    picture->setPictureGraster(nullptr);
    EXPECT_EQ(drawn(), (Rows{"bb.", "bb.", "..."}));
}

TEST_F(PictureElement, AnAssetIsShownAndTheKeyColourIsSkippedOnSixteenBitPages)
{
    RasterMap source(GraFormatBgrx);
    source.rgb('r', 0xFF0000).rgb('k', 0x000000);
    PoGraster* g = NewGraster(2, 2, GraFormatBgrx, StringIdNull);
    const char* rows[] = {"rk", "kr"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            GrasterDesc one;
            GraSubDesc(g->desc(), one, x, y, 1, 1);
            source.fill(one, rows[y][x]);
        }
    rasters.push_back(g);
    // The asset is set to take its pixels from memory, named and started, and only then handed the
    // raster. It has no name when created, so makeUniqueName gives it one.
    PiGraAsset* asset = testAssets.assets()->newAsset(0, StringIdNull);
    asset->setSourceKind(GraAssetFromPixels);
    asset->makeUniqueName();
    asset->start();
    asset->setGraster(&g->desc());
    // Black is the key, so the k pixels are left unpainted and the page's white shows there: "rk"
    // over "kr" comes out as "r." over ".r".
    picture->guiElementBasicAttributes()->setTransparentColor(0x000000);
    picture->setPictureGraAsset(asset);
    asset->releaseRef();  // the element holds its own

    // The page needs a map in its own format to be read back, apart from the one that painted the
    // source.
    RasterMap page16(GraFormat1555);
    page16.rgb('.', 0xFFFFFF).rgb('r', 0xFF0000).rgb('k', 0x000000);
    PoGraster* page = NewGraster(2, 2, GraFormat1555, StringIdNull);
    page16.fill(page->desc(), '.');
    WidgitRect clip{0, 0, 2, 2};
    picture->guiElementUiWidgitAttributes()->myWidgit()->render(&page->desc(), &clip, 0);
    EXPECT_EQ(page16.map(page->desc()), (Rows{"r.", ".r"}));
    page->deleteMe();
}

TEST_F(PictureElement, FileNamesStayBelowTheResourceRoot)
{
    // Accepted names come out with forward slashes. Two dots inside a longer part, as in
    // "a..b.png", are allowed, while a part that is just ".." is refused, as are leading slashes
    // of either kind and a drive letter.
    struct Case
    {
        const WChar* name;
        bool accepted;
        std::u16string result;
    } cases[] = {
        {u"Pictures/a.png", true, u"Pictures/a.png"},
        {u"Pictures\\b.png", true, u"Pictures/b.png"},
        {u"a..b.png", true, u"a..b.png"},
        {u"/etc/passwd", false, u""},
        {u"\\share\\a.png", false, u""},
        {u"C:/a.png", false, u""},
        {u"Pictures/../../a.png", false, u""},
        {u"..", false, u""},
        {u"", false, u""},
        {nullptr, false, u""},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a name accepted earlier cannot leave its result behind for a
        // refused one.
        std::u16string out;
        EXPECT_EQ(GuiElementResourceName(c.name, out), c.accepted);
        EXPECT_EQ(out, c.result);
    }
    // A refused name loads nothing: the background shows.
    picture->setPictureGraster(raster({"rg", "gr"}));
    // The red and green raster was set just before, so a picture left in place by the refusal
    // would show as r and g instead of k.
    picture->setPictureFile(u"../secret.png");
    // Starting gave the widgit a black background.
    EXPECT_EQ(drawn(), (Rows{"kk.", "kk.", "..."}));
}

TEST_F(PictureElement, LeftClickOnReleaseOnly)
{
    // The cases run in order on one element, so the first release follows a press. The double
    // click and the release with the extra flag report nothing, not even "double" or "right", and
    // (10, 10) lies outside the 2 by 2 picture.
    struct Case
    {
        UiEvent event;
        std::vector<std::string> expected;
    } cases[] = {
        {UiEventBuilder::press(1, 1), {}},
        {UiEventBuilder::release(1, 1), {"left"}},
        {UiEventBuilder::doubleClick(1, 1), {}},
        {UiEventBuilder::release(1, 1, true), {}},
        {UiEventBuilder::release(10, 10), {}},
    };
    for (Case& c : cases) {
        user.calls.clear();
        send(c.event);
        EXPECT_EQ(user.calls, c.expected);
    }
    // A press outside goes to the pass-on sink.
    focus.calls.clear();
    // The press is outside the picture, yet it is not dropped: the focus distributor's sink
    // records it. The list was cleared first because the earlier events may have left entries.
    send(UiEventBuilder::press(10, 10));
    EXPECT_EQ(focus.calls, (std::vector<std::string>{"passOn(7)"}));
    // In design mode a press and release move the element and click nothing.
    picture->guiElementUiWidgitAttributes()->setResizable(true);
    user.calls.clear();
    // The same press and release at (1, 1) gave "left" above; only setResizable has changed.
    send(UiEventBuilder::press(1, 1));
    send(UiEventBuilder::release(1, 1));
    EXPECT_TRUE(user.calls.empty());
}

TEST_F(PictureElement, BorderThicknessLeavesTheSizeAndStopResets)
{
    // The thickness is accepted but adds nothing to the width and creates no border constructor,
    // so callers must be ready for null there.
    picture->setBorderThickness(5);
    EXPECT_EQ(picture->guiElementBasicAttributes()->width(), 2);
    EXPECT_EQ(picture->guiElementBasicAttributes()->guiElementBorderConstructor(), nullptr);
    picture->setRunMode(RunModeReboot);
    EXPECT_EQ(picture->runMode(), RunModeReboot);
    picture->setRunMode(RunModeOperating);
    // The 2 from SetUp is gone after the two run mode changes, so a size has to be set again after
    // such a restart.
    EXPECT_EQ(picture->guiElementBasicAttributes()->width(), 0);
}

}  // namespace

// Elements of one kind in one domain show the same pictures from the asset manager: closing one
// leaves the others drawing them, and the pictures go with the last element that shows them.
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementResizeBox.h"
#include "GuiElement/GuiElementScrollBar.h"
#include "GuiElement/GuiElementScrollWheel.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "GuiElementTestAssets.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Window final : PixGuiWindowTitleBarUser
{
    bool minimized() override { return false; }
    void setMinimized(bool) override {}
    void requestClose() override {}
    void moveBy(int, int) override {}
    void setSize(int, int) override {}
};

struct Scroller final : PiGuiElementScrollerUser, PiWidgitScrollable
{
    void onScrollPositionChanged(int) override {}
    int maximumScrollPosition() override { return 300; }
    int minimumScrollPosition() override { return 0; }
    int extentAbove() override { return 0; }
    int extentBelow() override { return 0; }
    int viewHeight() override { return 0; }
    int viewWidth() override { return 0; }
    void setScrollPosition(int, int, bool) override {}
    int scrollPosition(int) override { return 0; }
};

struct Target final : PixGuiElementResizeTarget
{
    void resizeBy(int, int) override {}
};

// What every element of the table shares.
struct Services
{
    GridFontModule grid;
    GuiElementTestAssets assets;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    Window window;
    Scroller scroller;
    Target target;
};

// One element in a parent of its own: the widgit to draw, and how it closes.
struct Made
{
    PoGraContainerWidgit* parent = nullptr;
    PiWidgit* drawn = nullptr;
    std::function<void()> close;
};

PoGraContainerWidgit* Parent(Services& s)
{
    PoGraContainerWidgit* p = NewGraContainerWidgit();
    p->setWidth(120);
    p->setHeight(100);
    p->setNumStates(1);
    p->setBackgroundColor(0xFFFFFF, 0);
    p->setContainer(&s.root);
    p->setRunMode(RunModeOperating);
    return p;
}

Made TitleBar(Services& s)
{
    Made m;
    m.parent = Parent(s);
    PoGuiElementTitleBar1* bar = NewGuiElementTitleBar1(&s.window);
    bar->setUiFocusDistributor(&s.focus);
    bar->setParentWidgit(m.parent);
    m.parent->setNumChildren(1);
    m.parent->setChild(bar->titleWidgit(), 0);
    bar->setGraAssetManager(s.assets.assets());
    bar->setWidth(120);
    bar->setRunMode(3);
    m.drawn = m.parent->widgit();
    m.close = [bar, p = m.parent] {
        p->setChild(nullptr, 0);
        bar->deleteMe();
    };
    return m;
}

Made ScrollBar(Services& s)
{
    Made m;
    m.parent = Parent(s);
    PoGuiElementScrollBar* bar = NewGuiElementScrollBar();
    bar->setParentGraContainerWidgit(m.parent);
    bar->setWidgitScrollable(&s.scroller);
    bar->setGraAssetManager(s.assets.assets());
    bar->setUiFocusDistributor(&s.focus);
    bar->setEventQueue(s.assets.vq.queue());
    bar->setGuiElementScrollerUser(&s.scroller);
    bar->setGrasterFormat(GraFormatRgba);
    bar->setRunMode(RunModeOperating);
    m.drawn = m.parent->widgit();
    m.close = [bar] {
        bar->setRunMode(RunModeReboot);
        bar->deleteMe();
    };
    return m;
}

Made ScrollWheel(Services& s)
{
    Made m;
    m.parent = Parent(s);
    PoGuiElementScrollWheel* wheel = NewGuiElementScrollWheel();
    wheel->setScrollTarget(&s.scroller);
    wheel->setGraAssetManager(s.assets.assets());
    wheel->setUiFocusDistributor(&s.focus);
    wheel->setEventQueue(s.assets.vq.queue());
    wheel->setGuiElementScrollerUser(&s.scroller);
    wheel->setGrasterFormat(GraFormatRgba);
    wheel->setHostingMode(GuiScrollWheelHostWidgit);
    wheel->setParentGraContainerWidgit(m.parent);
    wheel->setWidth(16);
    wheel->setHeight(100);
    wheel->setRunMode(RunModeOperating);
    m.drawn = m.parent->widgit();
    m.close = [wheel] {
        wheel->setRunMode(RunModeReboot);
        wheel->deleteMe();
    };
    return m;
}

Made ResizeBox(Services& s)
{
    Made m;
    m.parent = Parent(s);
    PoGuiElementResizeBox* box = NewGuiElementResizeBox();
    box->setParentGraContainerWidgit(m.parent);
    box->setResizeTarget(&s.target);
    box->setGraAssetSource(s.assets.assets());
    box->setRunMode(RunModeOperating);
    m.drawn = m.parent->widgit();
    m.close = [box] { box->deleteMe(); };
    return m;
}

// Elements made by a container: a picture or a button showing a file, 4 x 4 at its top left.
Made InContainer(Services& s, bool button)
{
    Made m;
    PoGuiElementContainerHelper1* helper = NewGuiElementContainerHelper1();
    helper->setParentWidgitListener(&s.root);
    helper->setUiFocusDistributor(&s.focus);
    helper->setGraAssetManager(s.assets.assets());
    helper->setGrasterFormat(GraFormatRgba);
    helper->setRunMode(RunModeOperating);
    PiGuiElementConstructor* make = helper->guiElementContainerHelper()->guiElementConstructor();
    if (button) {
        PiGuiElementButton* b = make->createNewButtonElement();
        b->guiElementBasicAttributes()->setWidth(4);
        b->guiElementBasicAttributes()->setHeight(4);
        b->setButtonUpFile(u"Shared/picture.png");
        m.drawn = b->guiElementUiWidgitAttributes()->myWidgit();
    } else {
        PiGuiElementPicture* p = make->createNewPictureElement();
        p->guiElementBasicAttributes()->setWidth(4);
        p->guiElementBasicAttributes()->setHeight(4);
        p->setPictureFile(u"Shared/picture.png");
        m.drawn = p->guiElementUiWidgitAttributes()->myWidgit();
    }
    m.close = [helper] { helper->deleteMe(); };
    return m;
}

struct Case
{
    const char* kind;
    std::function<Made(Services&)> make;
    std::vector<const WChar*> files;  // loaded in raster format 5
    int format;
    int x, y;       // a point of the first file's picture in the drawn widgit
    u32 color;      // its colour, 0xRRGGBB
};

const Case Cases[] = {
    // Close button at 120 - 7 - 15, y 2.
    {"TitleBar", TitleBar, {u"GuiElement/CloseIcon.png", u"GuiElement/MinimizeIcon.png"}, GraFormatRgba, 105, 9,
     0xFF0000},
    // The up arrow at the top of the bar beside the parent's right edge.
    {"ScrollBar",
     ScrollBar,
     {u"GuiElement/UpArrow.png", u"GuiElement/UpArrow-down.png", u"GuiElement/UpArrow-disabled.png",
      u"GuiElement/DownArrow.png", u"GuiElement/DownArrow-down.png", u"GuiElement/DownArrow-disabled.png"},
     GraFormatRgba,
     108,
     8,
     0xFF0000},
    // Frame 0 at the parent's right edge.
    {"ScrollWheel", ScrollWheel, {u"Wheel/wheel_01.png", u"Wheel/wheel_02.png"}, GraFormatRgba, 110, 50, 0xFF0000},
    // Its icon is asked for in raster format 0, which no file decodes to: only its life is seen.
    {"ResizeBox", ResizeBox, {u"GuiElement/ResizeIcon.png"}, 0, -1, -1, 0},
    {"Picture", [](Services& s) { return InContainer(s, false); }, {u"Shared/picture.png"}, GraFormatRgba, 1, 1,
     0xFF0000},
    {"Button", [](Services& s) { return InContainer(s, true); }, {u"Shared/picture.png"}, GraFormatRgba, 1, 1,
     0xFF0000},
};

class SharedPictures : public ::testing::TestWithParam<Case>
{
};

TEST_P(SharedPictures, ClosingOneOfTwoElementsLeavesTheOtherItsPictures)
{
    const Case& c = GetParam();
    FidEnableFidsInThread();
    auto s = std::make_unique<Services>();
    for (const WChar* f : c.files)
        s->assets.fs.putFile(u"/resources/" + std::u16string(f), SolidPng(16, 100, 0xFF, 0, 0));
    auto alive = [&](const WChar* f) { return s->assets.assets()->findAsset(GetStringId(f), c.format, 0) != nullptr; };
    RasterMap m(GraFormatRgba);
    PoGraster* page = NewGraster(120, 100, GraFormatRgba, StringIdNull);
    auto draw = [&](PiWidgit* w) {
        GraFillRect(page->desc(), 0, 0, 120, 100, 0xFFFFFF);
        WidgitRect clip{0, 0, 120, 100};
        w->render(&page->desc(), &clip, 0);
        return c.x >= 0 ? RasterMap::read(page->desc(), c.x, c.y) : 0u;
    };
    const u32 expected = m.rawOf(GraRgbToRgba(c.color));

    Made first = c.make(*s), second = c.make(*s);
    if (c.x >= 0) {
        EXPECT_EQ(draw(first.drawn), expected);
        EXPECT_EQ(draw(second.drawn), expected);
    }
    first.close();
    for (const WChar* f : c.files)
        EXPECT_TRUE(alive(f)) << "the second still shows its pictures";
    // Drawn again after the first closed: from live pictures.
    const u32 shown = draw(second.drawn);
    if (c.x >= 0)
        EXPECT_EQ(shown, expected);
    second.close();
    for (const WChar* f : c.files)
        EXPECT_FALSE(alive(f)) << "the last element let go";
    page->deleteMe();
    for (Made* made : {&first, &second})
        if (made->parent != nullptr)
            made->parent->deleteMe();
}

INSTANTIATE_TEST_SUITE_P(GuiElementKinds, SharedPictures, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.kind); });

}  // namespace

// The statistics viewer's windows over a real GUI window manager: an object that starts drawing
// gets a borderless window at its position and size that shows its graph once drawn (golden), the
// window goes with the object's window state, and a manager taken away takes the windows along
// while the objects go on drawing into memory.
#include "ClientScreen/ClientStatViewerWindows.h"

#include "StatViewer/StatViewerManager.h"

#include "../../AdaPages/test/DialogScene.h"
#include "ProjectFonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u8> Rgba(const GrasterDesc& r)
{
    std::vector<u8> out;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const u8* p = r.pixel(x, y);
            out.insert(out.end(), {p[0], p[1], p[2], 255});
        }
    return out;
}

// A time graph of a 60 x 40 plot (margin 2 of 64 x 44) over the range -10 to 10 at (15, 25).
void SetUpTimeGraph(StatViewerObj& viewer)
{
    viewer.setPosition(15, 25);
    viewer.setSize(64, 44);
    viewer.setMargin(2);
    viewer.setVerticalRange(20.0);
    viewer.setRedrawPeriod(1.0);
    viewer.setGridLines(4);
    viewer.setTimeWindow(10.0);
    viewer.setWindowStyle(1);
    viewer.setTranslucency(200);
    StatViewerStream* s = viewer.newStatViewerStream();
    s->setColor(0x00FF00);
    for (int t = 0; t <= 10; ++t)
        s->addTimedSample(t, t % 2 == 0 ? 5.0 : -5.0);
}

TEST(ClientStatViewerWindows, ADrawingObjectShowsItsGraphInAWindowOfItsOwn)
{
    UseProjectFonts();
    DialogScene scene;
    ClientStatViewerUseWindows(scene.manager());
    StatViewerObj viewer;
    SetUpTimeGraph(viewer);
    const size_t before = scene.windows.size();
    viewer.setRunMode(3);
    ASSERT_EQ(scene.windows.size(), before + 1);
    PiGuiWindow* window = scene.last();
    EXPECT_EQ(DialogScene::position(window), (std::vector<int>{15, 25}));
    EXPECT_EQ(DialogScene::size(window), (std::vector<int>{64, 44}));
    EXPECT_TRUE(DialogScene::basic(window)->guiWindowVisible());
    EXPECT_FALSE(DialogScene::basic(window)->titleBar());

    viewer.updateStatViewer(10.0);
    ASSERT_EQ(viewer.redrawCount(), 1);
    int width = 64, height = 44;
    const std::vector<u8> page = DialogScene::page(window, width, height);
    ASSERT_EQ((std::vector<int>{width, height}), (std::vector<int>{64, 44}));
    // The window shows the surface as drawn.
    EXPECT_EQ(page, Rgba(*viewer.surface()));
    EXPECT_EQ("", CompareWithGolden(page, 64, 44, "stat_viewer_window"));
    // Another graph does not pass for it.
    viewer.nthStatViewerStream(0)->addTimedSample(11, 9.0);
    viewer.updateStatViewer(11.0);
    int w2 = 64, h2 = 44;
    EXPECT_NE("", DialogScene::DiffersFromGolden(DialogScene::page(window, w2, h2), 64, 44, "stat_viewer_window"));

    // Back to no window: the window goes; drawing again makes a new one.
    viewer.setRunMode(1);
    EXPECT_FALSE(scene.open(window));
    viewer.setRunMode(3);
    EXPECT_EQ(scene.windows.size(), before + 2);
    EXPECT_TRUE(scene.open(scene.last()));
    viewer.setRunMode(1);
    ClientStatViewerUseWindows(nullptr);
}

TEST(ClientStatViewerWindows, WithoutTheManagerTheWindowsGoAndTheObjectsDrawIntoMemory)
{
    UseProjectFonts();
    DialogScene scene;
    ClientStatViewerUseWindows(scene.manager());
    StatViewerObj viewer;
    SetUpTimeGraph(viewer);
    viewer.setRunMode(3);
    PiGuiWindow* window = scene.last();
    ClientStatViewerUseWindows(nullptr);
    EXPECT_FALSE(scene.open(window));
    // The object still draws into its surface.
    viewer.updateStatViewer(10.0);
    EXPECT_EQ(viewer.redrawCount(), 1);
    ASSERT_NE(viewer.surface(), nullptr);
    EXPECT_EQ(viewer.surface()->pixel(10, 10)[0], 0x50);
    // New objects get no window.
    const size_t before = scene.windows.size();
    StatViewerObj other;
    SetUpTimeGraph(other);
    other.setRunMode(3);
    EXPECT_EQ(scene.windows.size(), before);
    other.setRunMode(1);
    viewer.setRunMode(1);
}

TEST(ClientStatViewerWindows, ASizeTooLargeForARasterGetsAOnePixelWindow)
{
    DialogScene scene;
    ClientStatViewerUseWindows(scene.manager());
    StatViewerObj viewer;
    viewer.setSize(100000, 100000);
    viewer.setRunMode(3);
    EXPECT_EQ(DialogScene::size(scene.last()), (std::vector<int>{1, 1}));
    ASSERT_NE(viewer.surface(), nullptr);
    EXPECT_EQ((std::vector<int>{viewer.surface()->width, viewer.surface()->height}), (std::vector<int>{1, 1}));
    viewer.setRunMode(1);
    ClientStatViewerUseWindows(nullptr);
}

}  // namespace

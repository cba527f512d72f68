// Placement of relative elements around fixed ones, cascades, unknown keys and screen sizes.
#include "Fid/Fid.h"
#include "Layout/LayoutManager.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SizeRecorder final : PixLayoutSizeListener
{
    void layoutScreenSize(int width, int height) override { sizes.push_back({width, height}); }
    std::vector<std::pair<int, int>> sizes;
};

struct PositionRecorder final : PixLayoutPositionSink
{
    void layoutPosition(int x, int y) override { positions.push_back({x, y}); }
    std::pair<int, int> last() const { return positions.empty() ? std::pair<int, int>{-9, -9} : positions.back(); }
    std::vector<std::pair<int, int>> positions;
};

class LayoutFixture : public ::testing::Test
{
protected:
    LayoutFixture()
    {
        FidEnableFidsInThread();
        manager = NewLayoutManager();
        manager->setRunMode(3);
        layout = manager->layoutManager();
        manager->setScreenSize(800, 600);
    }
    ~LayoutFixture() override { manager->deleteMe(); }

    // Adds a relative element with its own sink and places it.
    std::pair<int, int> place(int key, int width, int height, int horizontal, int vertical)
    {
        sinks.emplace_back();
        layout->addRelativeElement(key, width, height, nullptr, &sinks.back());
        layout->RelativeVPos(key, width, height, horizontal, vertical);
        EXPECT_EQ(sinks.back().positions.size(), 1u);
        return sinks.back().last();
    }

    using P = std::pair<int, int>;
    PoxLayoutManager* manager;
    PixLayoutManager* layout;
    std::list<PositionRecorder> sinks;
};

TEST_F(LayoutFixture, RightBottomElementsStackUpwards)
{
    EXPECT_EQ(place(1, 200, 100, LayoutRight, LayoutBottom), P(595, 495));
    EXPECT_EQ(place(2, 200, 100, LayoutRight, LayoutBottom), P(595, 390));
    EXPECT_EQ(place(3, 200, 100, LayoutRight, LayoutBottom), P(595, 285));
}

TEST_F(LayoutFixture, PlacementsOnEachAxis)
{
    EXPECT_EQ(place(1, 200, 100, LayoutCentred, LayoutCentred), P(300, 250));
    EXPECT_EQ(place(2, 100, 50, 0, 0), P(5, 5));
    EXPECT_EQ(place(3, 100, 50, LayoutRight, LayoutTop), P(695, 5));
    EXPECT_EQ(place(4, 100, 50, LayoutLeft, LayoutBottom), P(5, 545));
}

TEST_F(LayoutFixture, TouchingRectanglesOverlap)
{
    layout->addFixedElement(1, 0, 0, 5, 5, nullptr);
    EXPECT_EQ(place(2, 10, 10, LayoutLeft, LayoutTop), P(5, 10));
}

TEST_F(LayoutFixture, LeavingTheBottomWrapsToTheTopOneColumnRight)
{
    // Covers everything but the right 100 pixels; the element is clamped to the right edge.
    layout->addFixedElement(1, 0, 0, 700, 600, nullptr);
    EXPECT_EQ(place(2, 200, 100, LayoutLeft, LayoutTop), P(595, 5));
}

TEST_F(LayoutFixture, LeavingTheTopWrapsToTheBottomOneColumnLeft)
{
    layout->addFixedElement(1, 500, 0, 300, 600, nullptr);
    // (595, 495) -> above the screen: (390, 495) -> again: (185, 495), clear.
    EXPECT_EQ(place(2, 200, 100, LayoutRight, LayoutBottom), P(185, 495));
}

TEST_F(LayoutFixture, TransientManagersBlockNothing)
{
    SizeRecorder transient;
    layout->addTransientManager(&transient);
    ASSERT_EQ(transient.sizes.size(), 1u);
    EXPECT_EQ(transient.sizes[0], P(800, 600));
    EXPECT_EQ(place(1, 10, 10, LayoutLeft, LayoutTop), P(5, 5));
    layout->removeTransientManager(&transient);
    manager->setScreenSize(640, 480);
    EXPECT_EQ(transient.sizes.size(), 1u);
}

TEST_F(LayoutFixture, NoRoomAfterTwiceTheElementCountOfMoves)
{
    TestLogCapture log(u"Layout");
    layout->addFixedElement(1, 0, 0, 800, 600, nullptr);
    // Two elements: the fifth move gives up. Each move wraps one 15-pixel column right.
    EXPECT_EQ(place(2, 10, 10, LayoutLeft, LayoutTop), P(80, 5));
    EXPECT_EQ(log.count(u"LayoutManager::relativeElementPositionRequest -- no room!\n", 4), 1);
}

TEST_F(LayoutFixture, Cascade)
{
    EXPECT_EQ(place(1, 100, 100, LayoutCascade, LayoutCascade), P(35, 35));
    EXPECT_EQ(place(2, 100, 100, LayoutCascade, LayoutCascade), P(53, 53));
    // Cascading without joining follows the newest cascaded element and stays off the list.
    EXPECT_EQ(place(3, 100, 100, LayoutCascadeOnce, LayoutCascadeOnce), P(71, 71));
    EXPECT_EQ(place(4, 100, 100, LayoutCascadeOnce, 0), P(71, 71));
    // The owner moves element 2 itself: it leaves the cascade.
    const int x = 400, y = 300;
    layout->relativeElementPositionAdjustment(2, &x, &y);
    EXPECT_EQ(place(5, 100, 100, LayoutCascade, LayoutCascade), P(53, 53));
    // Removing the newest cascaded element leaves element 1 at the head.
    layout->removeRelativeElement(5);
    EXPECT_EQ(place(6, 100, 100, 0, LayoutCascade), P(53, 53));
}

TEST_F(LayoutFixture, CascadeWrapsAtTheBottomAndTheRight)
{
    const P tall[] = {{35, 35}, {53, 53}, {71, 71}, {89, 89}, {53, 35}, {71, 53}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(place(10 + i, 100, 500, LayoutCascade, LayoutCascade), tall[i]) << i;

    PoxLayoutManager* narrow = NewLayoutManager();
    narrow->setRunMode(3);
    narrow->setScreenSize(300, 600);
    PixLayoutManager* l = narrow->layoutManager();
    const P wide[] = {{35, 35}, {53, 53}, {71, 71}, {89, 89}, {35, 53}};
    for (int i = 0; i < 5; ++i) {
        PositionRecorder sink;
        l->addRelativeElement(i, 200, 100, nullptr, &sink);
        l->RelativeVPos(i, 200, 100, LayoutCascade, LayoutCascade);
        EXPECT_EQ(sink.last(), wide[i]) << i;
    }
    narrow->deleteMe();
}

TEST_F(LayoutFixture, UnknownKeysAreLoggedAndChangeNothing)
{
    SizeRecorder listener;
    layout->addFixedElement(1, 100, 100, 50, 50, &listener);
    TestLogCapture log(u"Layout");
    const int x = 1, y = 1;
    SizeRecorder stranger;
    const std::pair<const char16_t*, std::function<void()>> cases[] = {
        {u"LayoutManager::updateFixedElement - could not find element.\n", [&] { layout->updateFixedElement(9, 0, 0, 1, 1); }},
        {u"LayoutManager::removeFixedElement - could not find element.\n", [&] { layout->removeFixedElement(9); }},
        {u"LayoutManager::RelativeVPos - could not find element.\n", [&] { layout->RelativeVPos(9, 1, 1, 1, 1); }},
        {u"LayoutManager::RelativeVPos - could not find element.\n", [&] { layout->setRelativeElementSize(9, 1, 1); }},
        {u"LayoutManager::relativeElementPositionAdjustment - could not find element.\n",
         [&] { layout->relativeElementPositionAdjustment(9, &x, &y); }},
        {u"LayoutManager::removeRelativeElement - could not find element.\n", [&] { layout->removeRelativeElement(9); }},
        {u"LayoutManager::removeTransientManager - could not find element.\n",
         [&] { layout->removeTransientManager(&stranger); }},
    };
    for (const auto& [message, call] : cases) {
        log.clear();
        call();
        ASSERT_EQ(log.lines.size(), 1u) << std::string(message, message + 20);
        EXPECT_EQ(log.lines[0].message, message);
        EXPECT_EQ(log.lines[0].priority, 4);
    }
    // The fixed element is where it was: a 10 x 10 element placed beside it moves below it.
    log.clear();
    layout->addFixedElement(2, 0, 0, 800, 95, nullptr);
    EXPECT_EQ(place(3, 10, 10, LayoutLeft, LayoutTop), P(5, 100));
    layout->removeFixedElement(2);
    EXPECT_EQ(place(4, 10, 10, 2, 1), P(785, 5));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LayoutFixture, UpdatedAndRemovedFixedElements)
{
    layout->addFixedElement(1, 0, 0, 800, 95, nullptr);
    layout->updateFixedElement(1, 0, 0, 800, 195);
    EXPECT_EQ(place(2, 10, 10, LayoutLeft, LayoutTop), P(5, 200));
    layout->removeFixedElement(1);
    EXPECT_EQ(place(3, 10, 10, LayoutLeft, LayoutTop), P(5, 5));
}

TEST_F(LayoutFixture, ScreenSizeIsToldOnlyWhenItChanges)
{
    SizeRecorder fixed, relative;
    layout->addFixedElement(1, 0, 0, 10, 10, &fixed);
    layout->addRelativeElement(2, 10, 10, &relative, nullptr);
    ASSERT_EQ(fixed.sizes.size(), 1u);
    EXPECT_EQ(fixed.sizes[0], P(800, 600));
    manager->setScreenSize(800, 600);
    EXPECT_EQ(fixed.sizes.size(), 1u);
    EXPECT_EQ(relative.sizes.size(), 1u);
    manager->setScreenSize(1024, 768);
    ASSERT_EQ(fixed.sizes.size(), 2u);
    EXPECT_EQ(fixed.sizes[1], P(1024, 768));
    EXPECT_EQ(relative.sizes[1], P(1024, 768));
}

TEST_F(LayoutFixture, ResetForgetsEverything)
{
    SizeRecorder listener;
    layout->addFixedElement(1, 0, 0, 10, 10, &listener);
    manager->setRunMode(3);
    EXPECT_EQ(manager->runMode(), 3);
    manager->setRunMode(1);
    EXPECT_EQ(manager->runMode(), 1);
    TestLogCapture log(u"Layout");
    layout->updateFixedElement(1, 0, 0, 1, 1);
    EXPECT_EQ(log.count(u"could not find element"), 1);
    // The screen size is 0 again, and nobody listens.
    manager->setScreenSize(800, 600);
    EXPECT_EQ(listener.sizes.size(), 1u);
    SizeRecorder later;
    layout->addFixedElement(2, 0, 0, 10, 10, &later);
    EXPECT_EQ(later.sizes[0], P(800, 600));
}

}  // namespace

// The client's window screen tells its viewport-size listeners the viewport's size: a new listener
// at once when the size is known, every listener at each change, nothing for an unchanged size or a
// side of 0; a listener that leaves, or another that leaves while the size is told, hears nothing
// more.
#include "ClientScreen/ClientGuiWindowScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SizeListener final : PixGuiWindowViewportSizeListener
{
    void onViewportSizeChanged(int width, int height) override
    {
        told.push_back(std::to_string(width) + "x" + std::to_string(height));
        if (leaving != nullptr)
            screen->removeViewportSizeListener(leaving);
    }
    std::vector<std::string> told;
    ClientGuiWindowScreen* screen = nullptr;
    // A listener this one takes off the list when it is told.
    PixGuiWindowViewportSizeListener* leaving = nullptr;
};

using Told = std::vector<std::string>;

TEST(ClientGuiWindowScreen, ANewListenerIsToldTheKnownSizeAtOnceAndEachChangeAfter)
{
    ClientGuiWindowScreen screen;
    SizeListener early, late;
    // Before the viewport has a size nothing is told.
    screen.addViewportSizeListener(&early);
    EXPECT_EQ(early.told, Told{});
    screen.setViewportSize(800, 600);
    EXPECT_EQ(early.told, Told{"800x600"});
    screen.addViewportSizeListener(&late);
    EXPECT_EQ(late.told, Told{"800x600"});
    // Listed twice, told once.
    screen.addViewportSizeListener(&late);
    screen.setViewportSize(1024, 768);
    EXPECT_EQ(early.told, (Told{"800x600", "1024x768"}));
    EXPECT_EQ(late.told, (Told{"800x600", "1024x768"}));
    EXPECT_EQ(screen.viewportWidth(), 1024);
    EXPECT_EQ(screen.viewportHeight(), 768);
    // One that left hears nothing more.
    screen.removeViewportSizeListener(&early);
    screen.setViewportSize(640, 480);
    EXPECT_EQ(early.told, (Told{"800x600", "1024x768"}));
    EXPECT_EQ(late.told, (Told{"800x600", "1024x768", "640x480"}));
}

TEST(ClientGuiWindowScreen, OnlyANewSizeWithBothSidesIsTold)
{
    struct Case
    {
        int width;
        int height;
        Told told;
    };
    // From 800 x 600: the same size, a side of 0 or less (a minimised viewport) change nothing.
    const Case cases[] = {
        {800, 600, {}},       {0, 600, {}},          {800, 0, {}},          {-1, -1, {}},
        {801, 600, {"801x600"}}, {800, 601, {"800x601"}},
    };
    for (const Case& c : cases) {
        ClientGuiWindowScreen screen;
        screen.setViewportSize(800, 600);
        SizeListener listener;
        screen.addViewportSizeListener(&listener);
        listener.told.clear();
        screen.setViewportSize(c.width, c.height);
        EXPECT_EQ(listener.told, c.told) << c.width << "x" << c.height;
        const bool changed = !c.told.empty();
        EXPECT_EQ(screen.viewportWidth(), changed ? c.width : 800) << c.width << "x" << c.height;
        EXPECT_EQ(screen.viewportHeight(), changed ? c.height : 600) << c.width << "x" << c.height;
    }
}

TEST(ClientGuiWindowScreen, AListenerTakenOffWhileTheSizeIsToldIsNotTold)
{
    ClientGuiWindowScreen screen;
    SizeListener first, second;
    first.screen = &screen;
    first.leaving = &second;
    screen.addViewportSizeListener(&first);
    screen.addViewportSizeListener(&second);
    screen.setViewportSize(320, 240);
    EXPECT_EQ(first.told, Told{"320x240"});
    EXPECT_EQ(second.told, Told{});
    // The one that is told may take itself off.
    first.leaving = &first;
    screen.setViewportSize(640, 480);
    screen.setViewportSize(800, 600);
    EXPECT_EQ(first.told, (Told{"320x240", "640x480"}));
}

}  // namespace

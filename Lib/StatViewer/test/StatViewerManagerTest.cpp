// The statistics viewer: redraws once per period counted from the previous due time, streams
// trimmed to the time window or the samples kept, a stacked graph of one sample drawing nothing,
// and the look of a time graph and a stacked graph.
#include "StatViewer/StatViewerManager.h"

#include "GoldenImage.h"
#include "Gra/Graster.h"
#include "ProjectFonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes three bytes per pixel and sets the fourth to 255, so the image comparison doesn't depend
// on the raster's own fourth byte.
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

TEST(StatViewer, RedrawsOncePerPeriodFromTheLastDueTime)
{
    StatViewerManager* manager = NewStatViewerManager();
    int reference = 0;
    manager->setReference(&reference);
    StatViewerObj* viewer = manager->newStatViewer();
    EXPECT_EQ(&reference, viewer->setupReference());
    EXPECT_EQ(1, viewer->runMode());
    viewer->setSize(40, 30);
    viewer->setRedrawPeriod(1.0);
    viewer->setRunMode(3);
    std::vector<int> redrawn;
    // Due times are 1, 2 and 3. 0.9 and 1.9 come too early, while 1.2, 2.1 and 3.5 each pass the
    // next due time.
    for (double now : {0.9, 1.2, 1.9, 2.1, 3.5}) {
        const int before = viewer->redrawCount();
        manager->updateStatViewers(now);
        if (viewer->redrawCount() != before)
            redrawn.push_back(static_cast<int>(now * 10));
    }
    EXPECT_EQ((std::vector<int>{12, 21, 35}), redrawn);
    // The due time is stored, not the 3.5 of the last update, so 3.9 below is still early.
    EXPECT_EQ(3.0, viewer->lastRedrawTime());
    manager->updateStatViewers(3.9);
    EXPECT_EQ(3, viewer->redrawCount());
    // An update exactly at the due time redraws, as only an earlier clock is turned away.
    manager->updateStatViewers(4.0);
    EXPECT_EQ(4, viewer->redrawCount());
    EXPECT_FALSE(manager->deleteStatViewer(1));
    EXPECT_TRUE(manager->deleteStatViewer(0));
    EXPECT_EQ(nullptr, manager->nthStatViewer(0));
    manager->deleteMe();
}

TEST(StatViewer, AClockFarAheadCatchesUpOnePeriodPerUpdate)
{
    StatViewerObj viewer;
    viewer.setSize(10, 10);
    viewer.setRedrawPeriod(1.0);
    viewer.setRunMode(3);
    // The clock is far past many due times, yet each update settles just one, moving the stored
    // time to 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        viewer.updateStatViewer(1000.0);
    EXPECT_EQ(3, viewer.redrawCount());
    EXPECT_EQ(3.0, viewer.lastRedrawTime());
}

TEST(StatViewer, StreamsDropAndKeepTheirSamples)
{
    StatViewerStream stream;
    for (int t = 1; t <= 5; ++t)
        stream.addTimedSample(t, t * 10);
    // The sample at exactly 2.0 goes as well, leaving 3, 4 and 5.
    stream.dropSamplesUntil(2.0);
    ASSERT_EQ(3, stream.sampleCount());
    EXPECT_EQ(3.0, stream.sample(0)->time);
    stream.keepLastSamples(2);
    ASSERT_EQ(2, stream.sampleCount());
    EXPECT_EQ(40.0, stream.sample(0)->value);
    EXPECT_EQ(nullptr, stream.sample(2));
    EXPECT_FALSE(stream.deleteSample(5));
    // No sample is later than 99, so the search reaches the end and the stream is emptied.
    stream.dropSamplesUntil(99.0);
    EXPECT_EQ(0, stream.sampleCount());
    // Not drawing, an object drops what lies before the last period.
    StatViewerObj viewer;
    // The viewer stays in its initial run mode 1. At time 10 the cutoff is 10 - 1 = 9, which
    // removes 8.5 and keeps 9.5.
    viewer.setRedrawPeriod(1.0);
    StatViewerStream* s = viewer.newStatViewerStream();
    s->addTimedSample(8.5, 1);
    s->addTimedSample(9.5, 1);
    viewer.updateStatViewer(10.0);
    EXPECT_EQ(1, s->sampleCount());
}

// A 60 x 40 plot (margin 2 of 64 x 44) over the range -10 to 10.
void SetUpPlot(StatViewerObj& viewer, int mode)
{
    viewer.setSize(64, 44);
    viewer.setMargin(2);
    viewer.setGraphMode(mode);
    viewer.setVerticalRange(20.0);
    viewer.setRedrawPeriod(1.0);
    viewer.setGridLines(4);
    // Comes after size and margin, because the plot rectangle is computed when the window is made.
    viewer.setRunMode(3);
}

TEST(StatViewer, AStackedGraphOfOneSampleDrawsNothingForThatStream)
{
    UseProjectFonts();
    StatViewerObj viewer;
    SetUpPlot(viewer, StatViewerStackedGraph);
    // Without this the kept count would be 0 and the stream would be emptied before the one-sample
    // rule came into play.
    viewer.setSamplesKept(10);
    viewer.setDrawStyle(StatViewerBars);
    StatViewerStream* s = viewer.newStatViewerStream();
    s->setColor(0x0000FF);
    s->addSample(5.0);
    viewer.updateStatViewer(1.0);
    ASSERT_EQ(1, viewer.redrawCount());
    // Only the plot's fill (0x50 is red 0x50) and the white grid ticks.
    const GrasterDesc& r = *viewer.surface();
    // The plot covers columns 2 to 61 and rows 2 to 41. A tick runs from column 60 to 61 (60 *
    // 0.02 cut to 1), so the check stops before column 60.
    for (int y = 2; y < 42; ++y)
        for (int x = 2; x < 60; ++x) {
            const u8* p = r.pixel(x, y);
            ASSERT_EQ(0x50, p[0]) << x << "," << y;
            ASSERT_EQ(0, p[1]);
            ASSERT_EQ(0, p[2]);
        }
}

TEST(StatViewer, ATimeGraphLooksAsDrawn)
{
    UseProjectFonts();
    StatViewerObj viewer;
    SetUpPlot(viewer, StatViewerTimeGraph);
    viewer.setTimeWindow(10.0);
    StatViewerStream* s = viewer.newStatViewerStream();
    s->setColor(0x00FF00);
    // At time 10 the window starts at 0, so the sample at 0 is dropped and the line begins at 1.
    // Values 5 and -5 fall on rows 12 and 32.
    for (int t = 0; t <= 10; ++t)
        s->addTimedSample(t, t % 2 == 0 ? 5.0 : -5.0);
    viewer.updateStatViewer(10.0);
    EXPECT_EQ("", CompareWithGolden(Rgba(*viewer.surface()), 64, 44, "time_graph"));
    // Another zigzag must not match.
    StatViewerObj other;
    SetUpPlot(other, StatViewerTimeGraph);
    other.setTimeWindow(10.0);
    StatViewerStream* o = other.newStatViewerStream();
    o->setColor(0x00FF00);
    for (int t = 0; t <= 10; ++t)
        o->addTimedSample(t, t % 2 == 0 ? -5.0 : 5.0);
    other.updateStatViewer(10.0);
    // With ZAMTA_UPDATE_GOLDENS set no comparison is made here, and the word "skip" satisfies the
    // check that follows.
    const std::string differs =
        std::getenv("ZAMTA_UPDATE_GOLDENS") ? "skip" : CompareWithGolden(Rgba(*other.surface()), 64, 44, "time_graph");
    EXPECT_NE("", differs);
}

TEST(StatViewer, AStackedGraphLooksAsDrawn)
{
    UseProjectFonts();
    StatViewerObj viewer;
    SetUpPlot(viewer, StatViewerStackedGraph);
    // Of the five samples the first, 2.0, is dropped: stream 0 then tops at 4, 6, 8, 3 and stream
    // 1 at 8, 12, 16, 6.
    viewer.setSamplesKept(4);
    viewer.setDrawStyle(StatViewerBars);
    // Shifts the range of 20 from -10..10 to 0..20, so value 0 lies at the plot's lower edge.
    viewer.setVerticalOffset(10.0);
    const u32 colours[] = {0x0000FF, 0xFF0000};
    for (u32 colour : colours) {
        StatViewerStream* s = viewer.newStatViewerStream();
        s->setColor(colour);
        for (double v : {2.0, 4.0, 6.0, 8.0, 3.0})
            s->addSample(v);
    }
    // Value 0 gives height 0, which puts the legend line on the plot's bottom row, 41.
    viewer.addLegendValue(0xFFFFFF, 0.0);
    viewer.updateStatViewer(1.0);
    // The trimming is done by the drawing itself, so it shows only after the update.
    EXPECT_EQ(4, viewer.nthStatViewerStream(0)->sampleCount());
    EXPECT_EQ("", CompareWithGolden(Rgba(*viewer.surface()), 64, 44, "stacked_graph"));
}

}  // namespace

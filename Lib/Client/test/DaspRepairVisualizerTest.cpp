// The repair visualiser: reports kept only while "showRepairs" is set, markers drawn at full size
// the frame after their report, fading by a fifth a second and gone after five seconds, and their
// colours by kind.
#include "Client/DaspRepairVisualizer.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Viewer/ViewableHelper1.h"

#include "RecordingRenderer.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the repair visualiser between a fake repair source, a hand-set clock and a renderer that
// records each drawing call as text. A report enters through the listener registered with this
// source, is kept if the switch is on, and becomes shapes when a frame updates and then draws.
// Markers age by the clock, which moves only when a test sets it. Environment, source and clock
// are handed over before start, and once start returns the source holds its listener.
class Source final : public PixDaspRepairSource
{
public:
    u32 addRepairListener(PixDaspRepairListener* added) override
    {
        listener = added;
        // The visualiser has to give this id back when it stops; the first test looks for it in
        // the removed list.
        return 42;
    }
    void removeRepairListener(u32 id) override
    {
        // Ids are collected rather than flagged, so a second removal or a wrong id would show.
        removed.push_back(id);
        listener = nullptr;
    }
    PixDaspRepairListener* listener = nullptr;
    std::vector<u32> removed;
};

DaspRepairRecord Record(s32 firstKind, bool second, s32 secondKind)
{
    DaspRepairRecord r;
    r.firstPosition[0] = 1.5;
    r.firstPosition[1] = -2;
    r.firstPosition[2] = 30;
    r.firstPresent = 1;
    r.firstKind = firstKind;
    r.secondPosition[0] = 4;
    r.secondPosition[1] = 5;
    r.secondPosition[2] = 6;
    // The low 32 bits of this value are zero, so a presence test that narrowed it to 32 bits would
    // lose the second marker. The second position is filled in either way, so a marker drawn in
    // error would appear at 4,5,6.
    r.secondPresent = second ? 0x100000000ull : 0;  // any non-zero value
    r.secondKind = secondKind;
    return r;
}

class RepairVisualizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
        visualizer = NewDaspRepairVisualizer();
        visualizer->setEnvironment(env);
        visualizer->setRepairSource(&source);
        visualizer->setClock(&clock);
        visualizer->start();
    }
    void TearDown() override
    {
        // The visualiser was given the store's environment, so it goes before the store does.
        visualizer->deleteMe();
        henv->deleteMe();
    }
    // One frame: the update, then the drawing; the shapes drawn.
    std::vector<std::string> frame()
    {
        visualizer->update();
        // A new renderer per frame keeps the shapes of earlier frames out of the result.
        RecordingRenderer renderer;
        visualizer->draw(&renderer);
        return renderer.shapes;
    }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    Source source;
    VirtualClock clock{500.0};
    DaspRepairVisualizer* visualizer = nullptr;
};

TEST_F(RepairVisualizerTest, WithoutShowRepairsReportsAreDroppedAndTheViewIsHidden)
{
    ASSERT_NE(source.listener, nullptr);
    source.listener->onRepair(Record(0, true, 1));
    EXPECT_TRUE(visualizer->repairs().empty());
    EXPECT_FALSE(visualizer->shown());
    EXPECT_FALSE(visualizer->viewableHelper()->shown());
    EXPECT_TRUE(frame().empty());

    EnvSetInteger(env, StringId(u"showRepairs"), 1);
    source.listener->onRepair(Record(0, true, 1));
    EXPECT_TRUE(visualizer->viewableHelper()->shown());
    EXPECT_EQ(visualizer->repairs().size(), 1u);
    // Switched off again: the next report is dropped and hides the view; nothing is drawn.
    EnvSetInteger(env, StringId(u"showRepairs"), 0);
    source.listener->onRepair(Record(0, true, 1));
    // Still the one repair from before: switching off neither adds the new report nor clears the
    // list, it only keeps the list from being drawn.
    EXPECT_EQ(visualizer->repairs().size(), 1u);
    EXPECT_FALSE(visualizer->viewableHelper()->shown());
    EXPECT_TRUE(frame().empty());

    visualizer->stop();
    EXPECT_EQ(source.removed, std::vector<u32>{42});
    // The helper is gone after stop, so a caller must not hold on to it across the call.
    EXPECT_EQ(visualizer->viewableHelper(), nullptr);
}

TEST_F(RepairVisualizerTest, MarkersStartAtFullSizeFadeAndGoAfterFiveSeconds)
{
    EnvSetInteger(env, StringId(u"showRepairs"), 1);
    source.listener->onRepair(Record(0, true, 1));
    // Each marker takes four entries: transform, colour, alpha and sphere. Kind 0 gives the first
    // marker 001414E6, and kind 1 gives the second 0014E614.
    const std::vector<std::string> full = {
        "transform 1.5,-2,30 identity s1", "color 001414E6", "alpha 160", "sphere 0,0,0 r1 5 5",
        "transform 4,5,6 identity s1",     "color 0014E614", "alpha 160", "sphere 0,0,0 r1 5 5",
    };
    EXPECT_EQ(frame(), full);  // the frame after the report: full size
    struct Step
    {
        double at;  // seconds after the first drawing
        const char* size;
    };
    // The radius is 1 - age / 5, so 1 s gives 0.8 and 2.5 s gives 0.5. At exactly 5 s the marker
    // is still drawn, with radius 0.
    for (const Step& s : {Step{1.0, "r0.8"}, Step{2.5, "r0.5"}, Step{4.0, "r0.2"}, Step{5.0, "r0"}}) {
        clock.now = 500.0 + s.at;
        const std::vector<std::string> shapes = frame();
        // Stops the test here on a short list, since the next line reads entry 3, the first
        // marker's sphere.
        ASSERT_EQ(shapes.size(), 8u) << s.at;
        EXPECT_EQ(shapes[3], std::string("sphere 0,0,0 ") + s.size + " 5 5") << s.at;
    }
    // Just past five seconds the frame itself drops the repair and hides the view, with no new
    // report needed.
    clock.now = 505.01;
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(visualizer->repairs().empty());
    EXPECT_FALSE(visualizer->viewableHelper()->shown());

    // A report without its second marker draws one sphere.
    source.listener->onRepair(Record(3, false, 0));
    // A new report brings back a view that hid itself when its list ran empty.
    EXPECT_TRUE(visualizer->viewableHelper()->shown());
    const std::vector<std::string> one = frame();
    EXPECT_EQ(one, (std::vector<std::string>{"transform 1.5,-2,30 identity s1", "color 00146414", "alpha 160",
                                             "sphere 0,0,0 r1 5 5"}));
}

TEST(DaspRepairMarkerColor, ByKindAndMarker)
{
    struct Case
    {
        s32 kind;
        u32 first, second;
    };
    // Kinds 0 and 2 share one pair of colours and kinds 1 and 3 another; a kind outside 0 to 3
    // gives 0 for both markers. The flag picks the marker: kind 1 gives 0x00146414 for the first
    // and 0x0014E614 for the second.
    for (const Case& c : {Case{0, 0x001414E6, 0x00E61414}, Case{2, 0x001414E6, 0x00E61414},
                          Case{1, 0x00146414, 0x0014E614}, Case{3, 0x00146414, 0x0014E614}, Case{4, 0, 0},
                          Case{-1, 0, 0}}) {
        EXPECT_EQ(DaspRepairMarkerColor(c.kind, false), c.first) << c.kind;
        EXPECT_EQ(DaspRepairMarkerColor(c.kind, true), c.second) << c.kind;
    }
}

}  // namespace

// The viewer's debugging aids over the real render system on a recording core: the hot keys that
// drive the statistics graph, the screen grabber and the doid-label overlay, and the overlay's
// selection, rotation, capacity and geometry as written into its vertex buffer.
#include "Viewer/Viewer1.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixObstaclette.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVertexFormat.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "Dira/PoxSubthobMan.h"
#include "ZamtaCore/StringId.h"

#include "RecordingEventQueue.h"
#include "RecordingRenderSystem.h"
#include "RecordingViewerDebugTargets.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr u32 kControlShift = UiModifierFlagsControl | UiModifierFlagsShift;

// A placed object's presence, offering the avatar or obstaclette-manager face when asked to.
class FacePresence final : public PiWobPresence
{
public:
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index != -1)
            return nullptr;
        if (avatar && name == InterfaceStringId<PiWobAvatar>())
            return this;
        if (obstaclettes && name == InterfaceStringId<PixObstacletteManager>())
            return this;
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = centre;
        *radius = 0.5;
        return placed ? 0 : 1;
    }
    Triple presencePosition() override { return centre; }

    u64 doid = 0;
    Triple centre = Triple(0, 0, 0);
    bool placed = true;
    bool avatar = false;
    bool obstaclettes = false;
};

// A shown viewable with a presence and any number of enabled subviewables at given centres.
class LabelledViewable final : public PixViewable
{
public:
    LabelledViewable(u64 doid, const Triple& at, std::vector<Triple> centres)
    {
        presence.doid = doid;
        presence.centre = at;
        desc.shown = 1;
        desc.activeSubviewables = &active;
        ViewerSubviewableDescNode** link = &active;
        for (const Triple& c : centres) {
            subs.emplace_back();
            ViewerSubviewableDescNode& s = subs.back();
            s.centre = c;
            s.radius = 0.1;
            s.back = link;
            *link = &s;
            link = &s.next;
        }
    }
    void* getInterface(const StringId& name, int index) override
    {
        return name == InterfaceStringId<PiWobPresence>() && index == -1 ? static_cast<PiWobPresence*>(&presence)
                                                                           : nullptr;
    }
    void prerender(const Triple&) override {}
    void render(u8*) override {}
    void onShownNotified() override {}

    FacePresence presence;
    ViewableDesc desc;
    // A deque keeps the nodes where the links point.
    std::deque<ViewerSubviewableDescNode> subs;
    ViewerSubviewableDescNode* active = nullptr;
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;
};

// Hands out the labels the test sets, reporting as many as it is told (at most capacity written).
class LabelHook final : public PixViewerDummyDiraHook
{
public:
    void setView(const Triple&, const RenViewVolume&) override {}
    int fillDoidLabels(const RenViewVolume&, double, ViewerDoidLabelEntry* out, int capacity) override
    {
        const int n = std::min(capacity, static_cast<int>(labels.size()));
        for (int i = 0; i < n; ++i)
            out[i] = labels[i];
        return reported >= 0 ? reported : n;
    }
    std::vector<ViewerDoidLabelEntry> labels;
    int reported = -1;
};

struct Vertex
{
    float x, y, z, u, v;
};

class ViewerDebug : public ::testing::Test
{
protected:
    ViewerDebug()
    {
        env = rs.henv->environment();
        SetEventTimeClock(env, &clock);
        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(rs.system);
        setup->setDummyDiraManager(&hook);
        setup->setRunMode(3);
        viewer = setup->viewer();
        viewer->setViewOverride(true);
        viewer->setOverridePosition(Triple(0, 0, 0));
        distributor.setRunMode(RunModeOperating);
        setup->setUiDistributor(&distributor);
    }
    ~ViewerDebug() override
    {
        for (LabelledViewable* v : added)
            viewer->registrar()->removeViewable(v->node);
        setup->deleteMe();
        // The overlay's buffers go before the render system that made them.
        RenFlushReleasedBuffers();
        distributor.setRunMode(RunModeFrozen);
        distributor.deleteMe();
    }

    void press(char key, u32 modifiers = kControlShift)
    {
        UiEvent e;
        e.type = UiEventTypeKeyDown;
        e.value0 = key;
        e.modifierFlags = modifiers;
        distributor.uiEventSink()->onUiEvent(e);
    }
    void setMode(int mode)
    {
        while (setup->doidOverlayMode() != mode)
            press('D');
    }
    // A viewable the fixture keeps, registered (the newest node is walked first).
    LabelledViewable& add(u64 doid, const Triple& at, std::vector<Triple> centres)
    {
        LabelledViewable& v = objects.emplace_back(doid, at, std::move(centres));
        viewer->registrar()->addViewable(&v, &v.desc, &v.node, &v.context);
        added.push_back(&v);
        return v;
    }
    // One frame as the window painter draws it; the overlay's vertices, none when it drew nothing.
    std::vector<Vertex> frame()
    {
        rs.core.lastBbuf = nullptr;
        rs.system->beginFrame();
        EXPECT_TRUE(setup->sceneRenderer()->renderScene(rs.system, 0.0));
        rs.system->endFrame();
        if (rs.core.lastBbuf == nullptr)
            return {};
        PixRenVbuf* vbuf = rs.core.lastBbuf->findVbuf(RenVertexPosition);
        auto* updatable = static_cast<PixRenUpdatableVbuf*>(Vbuf::from(vbuf));
        const auto* data = static_cast<const Vertex*>(updatable->data());
        return std::vector<Vertex>(data, data + updatable->numVertices());
    }
    // The digit of each quad, from its texture column.
    static std::string Digits(const std::vector<Vertex>& vertices)
    {
        std::string out;
        for (size_t i = 0; i < vertices.size(); i += 4)
            out += static_cast<char>('0' + static_cast<int>(vertices[i].u / 0.078125f + 0.5f));
        return out;
    }

    RecordingRenderSystem rs;
    PixEnvironment* env = nullptr;
    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    LabelHook hook;
    PoUiDistributor& distributor = *new PoUiDistributor;
    PixViewerSetup* setup = nullptr;
    PixViewer* viewer = nullptr;
    std::deque<LabelledViewable> objects;
    std::vector<LabelledViewable*> added;
};

TEST_F(ViewerDebug, HotKeysDriveTheGraphTheGrabberAndTheOverlayMode)
{
    std::vector<std::string> log;
    RecordingStatsGraph graph(&log);
    RecordingViewerScreenGrabber grabber(&log);
    // Without targets the keys do nothing.
    for (char key : {'P', 'G', 'C', 'R'})
        press(key);
    EXPECT_TRUE(log.empty());
    setup->setStatsGraph(&graph);
    setup->setScreenGrabber(&grabber);
    struct Case
    {
        char key;
        u32 modifiers;
        const char* logged;  // null: nothing
        int mode;
    } cases[] = {
        {'P', kControlShift, "graph shown", 0},
        {'P', kControlShift, "graph hidden", 0},
        {'P', UiModifierFlagsControl, nullptr, 0},
        {'G', kControlShift, "grabber start 0", 0},
        {'G', kControlShift, "grabber stop", 0},
        {'G', kControlShift, "grabber start 0", 0},
        {'C', kControlShift, "grabber off", 0},
        {'G', kControlShift, "grabber start 0", 0},
        {'R', kControlShift, "grabber reset", 0},
        {'R', UiModifierFlagsShift, nullptr, 0},
        {'D', kControlShift, nullptr, 1},
        {'D', UiModifierFlagsControl, nullptr, 1},
        {'D', kControlShift, nullptr, 2},
        {'D', kControlShift, nullptr, 3},
        {'D', kControlShift, nullptr, 0},
        {'D', kControlShift, nullptr, 1},
    };
    for (const Case& c : cases) {
        log.clear();
        press(c.key, c.modifiers);
        EXPECT_EQ(log, c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
            << c.key << " " << c.modifiers;
        EXPECT_EQ(setup->doidOverlayMode(), c.mode) << c.key;
    }
    // Control alone: the viewer swallows "A", "P", "S" and "W" without effect.
    log.clear();
    for (char key : {'A', 'P', 'S', 'W'})
        press(key, UiModifierFlagsControl);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(setup->doidOverlayMode(), 1);
}

TEST_F(ViewerDebug, ALabelIsOneQuadPerDigitSizedByItsDistanceAndFacingTheView)
{
    // Reference 5 away (the presence); the label sits at the subviewable's centre.
    add(7, Triple(0, 0, -3), {Triple(0, 0, -3)});
    add(42, Triple(0, 0, -5), {Triple(1, 2, -5)});  // walked first: index 0
    EXPECT_TRUE(frame().empty());  // overlay off
    press('D');
    // Frames 0 to 3 leave out the first entry (42), frames 4 to 7 the second (7), then again.
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(Digits(frame()), "7") << f;
    const std::vector<Vertex> v = frame();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(Digits(v), "42");
    // Factor (5 + 3) * 0.3 = 2.4: steps of 0.09375 right and 0.15 up, from (1, 2, -5) relative to
    // the view at the origin; digit 4 spans u 0.3125 to 0.390625, row 1 at the bottom.
    const Vertex expected[8] = {
        {1, 2, -5, 0.3125f, 1},          {1.09375f, 2, -5, 0.390625f, 1},
        {1.09375f, 2.15f, -5, 0.390625f, 0}, {1, 2.15f, -5, 0.3125f, 0},
        {1.09375f, 2, -5, 0.15625f, 1},  {1.1875f, 2, -5, 0.234375f, 1},
        {1.1875f, 2.15f, -5, 0.234375f, 0}, {1.09375f, 2.15f, -5, 0.15625f, 0},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].z, expected[i].z) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v) << i;
    }
    for (int f = 5; f < 8; ++f)
        EXPECT_EQ(Digits(frame()), "42") << f;
    EXPECT_EQ(Digits(frame()), "7");  // the counter is back at 0
    // Drawn white, through the immediate renderer translated by the view position.
    std::string colours;
    for (const std::string& call : rs.core.calls)
        if (call.find("setColor") == 0)
            colours += call + ";";
    EXPECT_NE(colours.find("setColor FFFFFFFF"), std::string::npos) << colours;
}

TEST_F(ViewerDebug, TheModeSelectsEveryObjectObstacletteManagersOrAvatars)
{
    add(1, Triple(0, 0, -4), {Triple(0, 0, -4)});
    add(2, Triple(0, 0, -4), {Triple(0, 0, -4)}).presence.avatar = true;
    add(3, Triple(0, 0, -4), {Triple(0, 0, -4)}).presence.obstaclettes = true;
    // Selected in every mode and walked first, so it is the entry each of these frames leaves out.
    LabelledViewable& both = add(9, Triple(0, 0, -4), {Triple(0, 0, -4)});
    both.presence.avatar = both.presence.obstaclettes = true;
    const struct
    {
        int mode;
        const char* digits;
        // The labels' colour, as the core is given it (alpha, blue, green, red from the top byte):
        // white, (255, 128, 128) for obstaclette managers, (128, 255, 128) for avatars.
        const char* colour;
    } cases[] = {{1, "321", "setColor FFFFFFFF"},
                 {2, "3", "setColor FF8080FF"},
                 {3, "2", "setColor FF80FF80"},
                 {0, "", nullptr}};
    for (const auto& c : cases) {
        setMode(c.mode);
        rs.core.calls.clear();
        const std::vector<Vertex> v = frame();
        std::string digits = Digits(v);
        EXPECT_EQ(digits, c.digits) << c.mode;
        if (c.colour != nullptr)
            EXPECT_NE(std::find(rs.core.calls.begin(), rs.core.calls.end(), c.colour), rs.core.calls.end()) << c.mode;
    }
}

TEST_F(ViewerDebug, TheTablesHoldAHundredAndFortyEntriesWhateverTheHookReports)
{
    for (int i = 0; i < 101; ++i)
        add(5, Triple(0, 0, -4), {Triple(0, 0, -4)});
    for (int i = 0; i < 50; ++i)
        hook.labels.push_back(ViewerDoidLabelEntry{6, 0.0, 0.0, -4.0});
    hook.reported = 50;
    press('D');
    const std::string digits = Digits(frame());
    // 100 of the objects and 40 of the hook's labels, the first of each table left out.
    EXPECT_EQ(digits, std::string(99, '5') + std::string(39, '6'));
    // An object beyond "renderDoidsDistance" gets no label.
    env->setDoubleVariable(StringId(u"renderDoidsDistance"), 3.0);
    hook.labels.clear();
    hook.reported = -1;
    EXPECT_TRUE(frame().empty());
}

TEST_F(ViewerDebug, ALabelThatNoLongerFitsTheVertexBufferIsSkippedAndTheOnesBeforeAreDrawn)
{
    // 400 labels of 20 digits (80 vertices each) but room for 29,600 vertices: 370 of them.
    std::vector<Triple> centres;
    for (int i = 0; i < 400; ++i)
        centres.push_back(Triple(0.001 * i, 0, -4));
    add(12345678901234567890ull, Triple(0, 0, -4), centres);
    add(8, Triple(0, 0, -4), {Triple(0, 0, -4)});  // index 0, left out
    hook.labels = {ViewerDoidLabelEntry{1, 0, 0, -4}, ViewerDoidLabelEntry{7, 0, 0, -4}};
    press('D');
    const std::vector<Vertex> v = frame();
    ASSERT_EQ(v.size(), 29600u);
    std::string expected;
    for (int i = 0; i < 370; ++i)
        expected += "12345678901234567890";
    EXPECT_EQ(Digits(v), expected);
    // The last one drawn is the 370th subviewable's.
    EXPECT_FLOAT_EQ(v[29600 - 80].x, 0.369f);
}

TEST_F(ViewerDebug, ARemovedViewableLeavesNoLabelBehind)
{
    add(3, Triple(0, 0, -4), {Triple(0, 0, -4)});
    LabelledViewable& second = add(4, Triple(0, 0, -4), {Triple(0, 0, -4)});
    add(6, Triple(0, 0, -4), {Triple(0, 0, -4)});
    press('D');
    // Collected while drawing, drawn after the overlay list: the node removed between the two is
    // no longer labelled.
    rs.core.lastBbuf = nullptr;
    rs.system->beginFrame();
    EXPECT_TRUE(setup->sceneRenderer()->renderScene(rs.system, 0.0));
    viewer->registrar()->removeViewable(second.node);
    added.erase(std::find(added.begin(), added.end(), &second));
    rs.system->endFrame();
    ASSERT_NE(rs.core.lastBbuf, nullptr);
    PixRenVbuf* vbuf = rs.core.lastBbuf->findVbuf(RenVertexPosition);
    auto* updatable = static_cast<PixRenUpdatableVbuf*>(Vbuf::from(vbuf));
    const auto* data = static_cast<const Vertex*>(updatable->data());
    EXPECT_EQ(Digits(std::vector<Vertex>(data, data + updatable->numVertices())), "3");
}

} // namespace

// The world viewer over the real render system on a recording core: registration, culling and
// drawing, the veil and readiness, stepping, the force march and the faces it offers.
#include "Viewer/Viewer1.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "HostApi/PiWobPresence.h"
#include "Perf/PerfKnobManager.h"
#include "Dira/PoxSubthobMan.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivSingleBall.h"
#include "StatViewer/StatViewerManager.h"
#include "Twodui/TwoduiButtonManager.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/StringId.h"

#include "DomainRun.h"
#include "ObjectInOwnDomain.h"
#include "RecordingEventQueue.h"
#include "RecordingRenderSystem.h"
#include "RecordingTerrainRenderer.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// The object's own place in the world as the readiness count sees it. A test sets the doid, the
// centre and whether the position is known.
class TestPresence final : public PiWobPresence
{
public:
    u64 presenceDoid() override { return doid; }
    // Returns 0 when the position is known and 1 when it is not. The outputs are written in both
    // cases, so a caller has to go by the result and not by the values.
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = centre;
        *radius = radius_;
        return known ? 0 : 1;
    }
    Triple presencePosition() override { return centre; }

    u64 doid = 0;
    Triple centre = Triple(0, 0, 0);
    double radius_ = 0.5;
    bool known = true;
};

// A viewable with its description and two subviewables, recording the viewer's calls.
class TestViewable final : public PixViewable
{
public:
    // Links the two subviewables by hand: active points to subs[0], which points to subs[1]. Each
    // back field holds the address of the pointer that leads to its node, so a node can be
    // unlinked without a special case for the head. These addresses lie inside the object, so it
    // must not be copied or moved once built.
    TestViewable(std::string name, Events* events) : name_(std::move(name)), events_(events)
    {
        desc.activeSubviewables = &active;
        desc.shown = 1;
        active = &subs[0];
        subs[0].back = &active;
        subs[0].next = &subs[1];
        subs[1].back = &subs[0].next;
    }
    // Answers only for the presence, and only with index -1, which stands for the whole object and
    // not for one of its pieces. Without a presence the answer is null and the viewer falls back
    // on the subviewables' spheres.
    void* getInterface(const StringId& name, int index) override
    {
        if (presence != nullptr && name == InterfaceStringId<PiWobPresence>() && index == -1)
            return static_cast<PiWobPresence*>(presence);
        return nullptr;
    }
    // The call is recorded before the fault or the hook, so a test sees the attempt even when
    // preparing fails.
    void prerender(const Triple&) override
    {
        events_->push_back("prerender " + name_);
        if (throwInPrerender)
            fail("prerender failed");
        if (onPrerender)
            onPrerender();
    }
    // The event ends with the byte the viewer passes, written as a number: "render A 1". As in
    // prerender, a planned fault comes before the hook, so a viewable told to throw does not run
    // onRender.
    void render(u8* visible) override
    {
        events_->push_back("render " + name_ + " " + std::to_string(*visible));
        if (throwInRender)
            fail("render failed");
        if (onRender)
            onRender();
    }
    void onShownNotified() override { events_->push_back("shown " + name_); }

    // Gives the description and both subviewables the same sphere. The description's sphere and
    // distance decide the culling; those of the subviewables give their measured distance and,
    // without a usable presence, their share in the readiness count.
    void placeSphere(const Triple& centre, double radius, double maxDistance)
    {
        desc.hasSphere = 1;
        desc.sphereCentre = centre;
        desc.sphereRadius = radius;
        desc.maxDrawDistance = maxDistance;
        for (ViewerSubviewableDescNode& s : subs) {
            s.centre = centre;
            s.radius = radius;
        }
    }

    ViewableDesc desc;
    ViewerSubviewableDescNode subs[2];
    ViewerSubviewableDescNode* active = nullptr;
    // Filled in by the registrar, which is handed the addresses of node and context in add().
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;
    TestPresence* presence = nullptr;
    bool throwInPrerender = false;
    bool throwInRender = false;
    // Leave by FidExit (a jump to the guard, as after a hardware fault) rather than by a throw.
    bool exitInsteadOfThrow = false;
    // Runs inside the viewer's call, so a test can look at the state in the middle of a frame or
    // change it there.
    std::function<void()> onPrerender;
    std::function<void()> onRender;

private:
    // Leaves the viewer's call in one of two ways, so that tests can check that the guard around
    // it catches both. FidExit does not come back, so the throw serves only the other mode.
    void fail(const char* what)
    {
        if (exitInsteadOfThrow)
            FidExit();
        throw std::runtime_error(what);
    }

    std::string name_;
    Events* events_;
};

// A viewable placed in a domain of its own, so that the domain can end under it.
using DomainViewable = ObjectInOwnDomain<TestViewable>;

class ViewerTest : public ::testing::Test
{
protected:
    // Builds the knob manager first and publishes it, then the viewer. The viewer gets its queue,
    // render system and terrain before it starts, because starting is what hands the terrain
    // renderer its services.
    ViewerTest()
    {
        env = rs.henv->environment();
        SetEventTimeClock(env, &clock);
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("zamta-viewer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        knobs = NewPerfKnobManager();
        knobs->setEnvironment(env);
        knobs->setEventQueue(&knobQueue);
        knobs->setFileFolder(folder.string());
        knobs->setMachine(512ull << 20, 1500);
        knobs->setRunMode(RunModeOperating);
        SetPerfKnobManager(env, knobs->perfKnobManager());
        // The readiness tests rest on these four values: objects count up to 100 away and need 60
        // % arrived, uu objects up to 50 away and need 50 %.
        knobs->perfKnobManagerController()->setVeilSensitivityDistance(100.0f);
        knobs->perfKnobManagerController()->setVeilUuSensitivityDistance(50.0f);
        knobs->perfKnobManagerController()->setVeilReadyPercentage(60.0f);
        knobs->perfKnobManagerController()->setVeilUuReadyPercentage(50.0f);

        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(rs.system);
        setup->setTerrainRenderer(&terrain);
        // A marker with no meaning here; the first test finds it again in the terrain renderer's
        // clientData2.
        setup->setTerrainParameter(7);
        setup->setRunMode(3);
        // Both are faces of the setup and are not deleted separately. Tests go on using them after
        // stopping and restarting the setup.
        viewer = setup->viewer();
        scene = setup->sceneRenderer();
    }
    ~ViewerTest() override
    {
        // The viewer goes before the knob manager whose settings it uses, and the folder goes
        // last, once its user is gone.
        setup->deleteMe();
        knobs->deleteMe();
        std::filesystem::remove_all(folder);
    }

    // The registrar receives the addresses of the viewable's fields and fills in node and context.
    // A viewable that is a local has to be taken out again by its node before it ends, which is
    // why most tests close with removeViewable.
    void add(TestViewable& v) { viewer->registrar()->addViewable(&v, &v.desc, &v.node, &v.context); }
    // The pilot's avatar (doid 77), its subviewables arrived.
    void addPilot(TestViewable& v, TestPresence& presence)
    {
        // Overwrites whatever doid the presence had. The viewer recognises the pilot by comparing
        // this doid with the one set below, so the two must agree.
        presence.doid = 77;
        v.presence = &presence;
        add(v);
        setup->setPilotDoid(77);
    }

    // Camera at position looking down -z (the identity).
    void placeCamera(const Triple& position)
    {
        // The override is switched on first and left on, so that the camera's own movement cannot
        // change the view during the test. A later call just moves the position.
        viewer->setViewOverride(true);
        viewer->setOverridePosition(position);
    }

    // One frame as the window painter draws it.
    bool frame(double orthoWidth = 0.0)
    {
        // The scene is drawn between beginFrame and endFrame. The result is false when a fault or
        // an ending domain broke off the walk. A width of 0.0 leaves the projection to the view.
        rs.system->beginFrame();
        const bool result = scene->renderScene(rs.system, orthoWidth);
        rs.system->endFrame();
        return result;
    }

    // Hands over the events so far and leaves the recorder empty, so that each expectation covers
    // only what happened since the last one.
    Events Take()
    {
        Events e;
        e.swap(events);
        return e;
    }

    // First among the members, so it is destroyed after the others; env belongs to it.
    RecordingRenderSystem rs;
    PixEnvironment* env = nullptr;
    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    // The knob manager has a queue of its own, so that tests can count the viewer's events in
    // queue without others mixed in.
    RecordingEventQueue knobQueue;
    RecordingTerrainRenderer terrain;
    std::filesystem::path folder;
    PoxPerfKnobManager* knobs = nullptr;
    PixViewerSetup* setup = nullptr;
    PixViewer* viewer = nullptr;
    PixRenSceneRenderer* scene = nullptr;
    Events events;
};

// The fixture has already started the viewer, so the calls are there when the test begins. They
// are compared as a whole: startOperating must come last, after all the services have been given.
TEST_F(ViewerTest, StartingHandsTheTerrainRendererItsServicesAndTheBlockItsSharedServices)
{
    const Events expected = {"setClientData",  "setRenderer",      "setClientData2", "setView",
                             "setEnvironment", "setRenderContext", "startOperating"};
    EXPECT_EQ(expected, terrain.calls);
    EXPECT_EQ(terrain.clientData2, reinterpret_cast<void*>(7));
    EXPECT_NE(terrain.settings.vertexBufferFactory, nullptr);
    // The terrain's block belongs to no viewable node, and only a node brings a renderer.
    EXPECT_EQ(terrain.settings.rendererHandle, nullptr);
    EXPECT_EQ(terrain.settings.environment, env);
    EXPECT_NE(terrain.settings.twodRenderer, nullptr);
    EXPECT_EQ(terrain.settings.advisableView, viewer->advisableView());
    EXPECT_NE(terrain.settings.currentViewProvider, nullptr);
    EXPECT_EQ(setup->runMode(), 3);
    EXPECT_NE(env->variable(StringId(u"cameraLookAroundTool")), nullptr);
}

// Before the camera gives its first view, the view stands at the compass's point above the z axis.
TEST_F(ViewerTest, StartingPutsTheViewAtTheCompasssPointAboveTheZAxis)
{
    // For a position on the z axis this gives (0, 0, 1), the direction in which the starting point
    // is then laid off.
    struct PlanetCompass final : PixRovivCompass
    {
        Triple* upAt(Triple* out, const Triple& position, s64) override
        {
            *out = position;
            out->normalize();
            return out;
        }
    } compass;
    Triple position;
    setup->viewPosition(&position);
    // The fixture started the viewer with no compass published, so the view stands at the origin.
    EXPECT_EQ((std::vector<double>{position.x(), position.y(), position.z()}), (std::vector<double>{0, 0, 0}));

    env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass), true);
    // The starting point is worked out when the viewer starts, so a compass published later shows
    // only after a stop and a new start.
    setup->setRunMode(1);
    setup->setRunMode(3);
    setup->viewPosition(&position);
    // 10,000 m above the planet's radius of 6,000,000 m.
    EXPECT_EQ((std::vector<double>{position.x(), position.y(), position.z()}),
              (std::vector<double>{0, 0, 6010000}));

    // The compass is a local. It is withdrawn and the viewer started afresh before it ends, so
    // that the fixture's teardown meets a viewer started without it.
    env->setVariable(RovivCompassEnvName, nullptr, true);
    setup->setRunMode(1);
    setup->setRunMode(3);
}

TEST_F(ViewerTest, TheRenderSettingsBlockCarriesTheNodesRenderer)
{
    RenderSettingsBlock empty;
    EXPECT_EQ(empty.rendererHandle, nullptr);
    EXPECT_EQ(empty.environment, nullptr);
    EXPECT_EQ(empty.advisableView, nullptr);

    TestViewable a("A", &events);
    add(a);
    ASSERT_NE(a.node, nullptr);
    ASSERT_NE(a.context, nullptr);
    // One block serves both calls, so the second has to overwrite the renderer with null and not
    // merely leave it alone.
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, a.node);
    EXPECT_EQ(block.rendererHandle, a.context->renderer());
    EXPECT_EQ(block.environment, env);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.rendererHandle, nullptr);
    viewer->registrar()->removeViewable(a.node);
}

TEST_F(ViewerTest, TheRenderSettingsBlockCarriesTheForceFeedbackDeviceTheClientPublishes)
{
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.forceFeedbackManager, nullptr);
    // Only the address of this variable matters; the block carries it as an untyped pointer.
    int device = 0;
    env->setVariable(StringId(u"forceFeedbackManager"), &device, true);
    // No restart comes between publishing and reading: the environment is asked each time a block
    // is filled.
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.forceFeedbackManager, &device);
    env->setVariable(StringId(u"forceFeedbackManager"), nullptr, true);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.forceFeedbackManager, nullptr);
}

// Effects, particles, the sky and the doid labels load their textures through the block's texture
// service: the manager the viewer is given, else the one the environment publishes.
TEST_F(ViewerTest, TheRenderSettingsBlockCarriesTheTextureAssetManager)
{
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.textureService, nullptr);
    // Two addresses to tell apart, with nothing behind them. The alignment makes them fit for the
    // pointer type they are cast to.
    alignas(8) char published = 0, given = 0;
    env->setVariable(StringId(u"texAssetManager"), &published, true);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.textureService, &published);
    // The terrain renderer's block too, as the viewer starts.
    EXPECT_EQ(terrain.settings.textureService, nullptr);
    // The terrain renderer got its block when the viewer started and keeps that copy, so it learns
    // of the published manager only at the next start.
    setup->setRunMode(1);
    setup->setRunMode(3);
    EXPECT_EQ(terrain.settings.textureService, &published);
    // Both sources are now set, and the given one wins.
    setup->setTexAssetManager(reinterpret_cast<PixTexAssetManager*>(&given));
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.textureService, &given);
    // Null means that none is given, which brings the published one back; so that is cleared as
    // well before the block can be empty.
    setup->setTexAssetManager(nullptr);
    env->setVariable(StringId(u"texAssetManager"), nullptr, true);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.textureService, nullptr);
}

// Records each drawing step of the HUD by name.
struct HudStep final : PixViewerHudRenderer, PixViewerLabels
{
    // The name is kept as a pointer, so it has to outlive the object; the tests pass literals.
    HudStep(const char* name, Events* events) : name(name), events(events) {}
    void renderHud(TwodRenderer*) override { events->push_back(name); }
    // Adds a word for each argument that is not null, so "labels twod view" shows that the viewer
    // passed both.
    void renderLabels(TwodRenderer* twod, PixViewerViewSource* view) override
    {
        events->push_back(std::string(name) + (twod != nullptr ? " twod" : "") + (view != nullptr ? " view" : ""));
    }
    const char* name;
    Events* events;
};

// Every shared service reaches the block: the one the viewer is given (the force-feedback device,
// else the one the client publishes); the statistics viewer manager is the viewer's own until
// another is given.
TEST_F(ViewerTest, TheRenderSettingsBlockCarriesEachServiceTheViewerIsGiven)
{
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.modelService, nullptr);
    EXPECT_EQ(block.soundManager, nullptr);
    EXPECT_EQ(block.interactableManager, nullptr);
    EXPECT_EQ(block.tooltipRenderer, nullptr);
    // The viewer's own manager is remembered here, to be recognised again once the given one is
    // taken away at the end.
    StatViewerManager* own = setup->statViewerManager();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(block.statViewerManager, own);

    // Addresses that only have to differ from each other. The device has two, one given and one
    // published, to show which of them wins.
    alignas(8) char givenModels = 0, givenSound = 0, givenDevice = 0, publishedDevice = 0, givenStats = 0;
    struct Interactables final : PixViewerInteractables
    {
        void setViewPosition(const Triple&) override {}
    } interactables;
    HudStep tooltips("tooltips", &events);
    env->setVariable(StringId(u"forceFeedbackManager"), &publishedDevice, true);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.forceFeedbackManager, &publishedDevice);
    EXPECT_EQ(setup->forceFeedbackManager(), &publishedDevice);

    setup->setModelAssetManager(reinterpret_cast<PixSomFactory*>(&givenModels));
    setup->setSoundManager(reinterpret_cast<PixSoundManager3*>(&givenSound));
    setup->setForceFeedbackManager(&givenDevice);
    setup->setInteractableManager(&interactables);
    setup->setTooltipRenderer(&tooltips);
    setup->setStatViewerManager(reinterpret_cast<StatViewerManager*>(&givenStats));
    viewer->renderSettingsBlock(&block, nullptr);
    // Each row pairs what the block holds with what was given, and its name is printed when they
    // differ. The tooltips are cast because HudStep has two bases and the block carries the
    // address of the one the viewer was given.
    const std::vector<std::pair<const char*, std::pair<const void*, const void*>>> fields = {
        {"modelService", {block.modelService, &givenModels}},
        {"soundManager", {block.soundManager, &givenSound}},
        {"forceFeedbackManager", {block.forceFeedbackManager, &givenDevice}},
        {"interactableManager", {block.interactableManager, &interactables}},
        {"tooltipRenderer", {block.tooltipRenderer, static_cast<PixViewerHudRenderer*>(&tooltips)}},
        {"statViewerManager", {block.statViewerManager, &givenStats}},
    };
    for (const auto& [name, field] : fields)
        EXPECT_EQ(field.first, field.second) << name;
    EXPECT_EQ(viewer->soundManager(), &givenSound);
    EXPECT_EQ(setup->forceFeedbackManager(), &givenDevice);
    EXPECT_EQ(setup->tooltipRenderer(), &tooltips);

    // A viewable's own copy carries them too.
    TestViewable a("A", &events);
    // The calls above pass no node; a node adds its renderer to the block without losing the
    // shared services.
    add(a);
    viewer->renderSettingsBlock(&block, a.node);
    EXPECT_EQ(block.soundManager, &givenSound);
    EXPECT_EQ(block.interactableManager, &interactables);
    viewer->registrar()->removeViewable(a.node);

    // The given objects are locals, so each is taken back before the test ends. For the statistics
    // manager null brings back the viewer's own, not an empty field.
    setup->setModelAssetManager(nullptr);
    setup->setSoundManager(nullptr);
    setup->setForceFeedbackManager(nullptr);
    setup->setInteractableManager(nullptr);
    setup->setTooltipRenderer(nullptr);
    setup->setStatViewerManager(nullptr);
    env->setVariable(StringId(u"forceFeedbackManager"), nullptr, true);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.modelService, nullptr);
    EXPECT_EQ(block.soundManager, nullptr);
    EXPECT_EQ(viewer->soundManager(), nullptr);
    EXPECT_EQ(block.forceFeedbackManager, nullptr);
    EXPECT_EQ(block.tooltipRenderer, nullptr);
    EXPECT_EQ(block.statViewerManager, own);
}

// Four viewables cover the cases: drawn, too far, out of view, and without a sphere. All four are
// prepared; culling only decides about drawing.
TEST_F(ViewerTest, CullsBySphereAndDistanceAndUpdatesSubviewablesOfViewablesInView)
{
    placeCamera(Triple(0, 0, 0));
    TestViewable near("near", &events), far("far", &events), behind("behind", &events), bare("bare", &events);
    near.placeSphere(Triple(0, 0, -10), 1.0, 100.0);
    far.placeSphere(Triple(0, 0, -200), 1.0, 100.0);      // in view, beyond its distance
    behind.placeSphere(Triple(0, 0, 50), 1.0, 100.0);     // out of view
    bare.subs[0].centre = Triple(0, 0, 30);                // no sphere: always drawn
    for (TestViewable* v : {&near, &far, &behind, &bare})
        add(*v);
    // Values other than 0, so that the frame is seen to reset them, although this viewable is too
    // far away to be drawn.
    far.subs[0].frameCount = 5;
    far.subs[1].frameFlag = 1;

    EXPECT_TRUE(frame());
    // Newest first.
    const Events expected = {"prerender bare", "render bare 1", "prerender behind", "prerender far",
                             "prerender near", "render near 1"};
    EXPECT_EQ(expected, Take());

    // In view speaks only of the viewing volume: at 200 the object is beyond its drawing distance
    // of 100, yet its subviewables are still updated and measured.
    EXPECT_EQ(far.subs[0].inView, 1);
    EXPECT_EQ(far.subs[0].frameCount, 0u);
    EXPECT_EQ(far.subs[1].frameFlag, 0);
    EXPECT_NEAR(far.subs[0].distance, 200.0, 0.5);
    EXPECT_NEAR(near.subs[1].distance, 10.0, 0.05);
    // When the whole object is out of view its subviewables are not measured either: the distance
    // stays 0 although the sphere stands 50 behind the camera.
    EXPECT_EQ(behind.subs[0].inView, 0);
    EXPECT_EQ(behind.subs[0].distance, 0.0);
    // Without a sphere the subviewables are still measured (one behind the camera is out of view).
    EXPECT_EQ(bare.subs[0].inView, 0);
    EXPECT_NEAR(bare.subs[0].distance, 30.0, 0.05);
    EXPECT_EQ(bare.subs[1].inView, 1);
    for (TestViewable* v : {&near, &far, &behind, &bare})
        viewer->registrar()->removeViewable(v->node);
}

TEST_F(ViewerTest, AHiddenViewableIsNeitherPreparedNorDrawnNorNotified)
{
    placeCamera(Triple(0, 0, 0));
    TestViewable a("A", &events), b("B", &events);
    add(a);
    add(b);
    // Changed after registration: the description is read again in each frame, so the viewable can
    // be hidden without telling the viewer.
    b.desc.shown = 0;
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"prerender A", "render A 1"}), Take());
    // The notice that the viewables were shown is a separate call from drawing and has to skip the
    // hidden one by itself.
    scene->notifyShownViewables();
    EXPECT_EQ((Events{"shown A"}), Take());
    viewer->registrar()->removeViewable(a.node);
    viewer->registrar()->removeViewable(b.node);
}

// One row of the projection table: the view's own type and width, the width passed to the frame,
// and how the resulting call must begin.
struct ProjectionCase
{
    const char* name;
    int projectionType;
    double viewOrthoWidth;
    double givenOrthoWidth;
    const char* expectedPrefix;
};

class ViewerProjectionTest : public ViewerTest, public ::testing::WithParamInterface<ProjectionCase>
{
};

TEST_P(ViewerProjectionTest, ChoosesThePerspectiveOrTheOrthographicWidth)
{
    const ProjectionCase& c = GetParam();
    PixAnimoCam* cam = setup->cameraManager()->animoCam();
    cam->setProjectionType(c.projectionType);
    cam->setOrthographicWidth(c.viewOrthoWidth);
    // Setting up has already made calls on the core; only those of this frame are to be looked at.
    rs.core.calls.clear();
    frame(c.givenOrthoWidth);
    std::string projection;
    // Remembers the last projection set before the frame ends, since that is the one still in
    // force; later calls are not looked at.
    for (const std::string& call : rs.core.calls)
        if (call == "endFrame")
            break;
        else if (call.rfind("setPerspective ", 0) == 0 || call.rfind("setOrthographic ", 0) == 0)
            projection = call;
    // Comparing at position 0 asks whether the call begins with the prefix. The space that ends
    // each prefix keeps "setOrthographic 4 " from matching a width of 40. Without any projection
    // call the string is empty and the check fails.
    EXPECT_EQ(projection.rfind(c.expectedPrefix, 0), 0u) << projection;
}

// A width above 0 passed to the frame wins over both the type and the width of the view; 0 and
// negative values count as not given. So type 1 with width 4 gives 4, or 2.5 when 2.5 is passed,
// and type 0 becomes orthographic when 3 is passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerProjectionTest,
    ::testing::Values(ProjectionCase{"PerspectiveWithNegativeWidth", 0, 4.0, -1.0, "setPerspective "},
                      ProjectionCase{"PerspectiveWithZeroWidth", 0, 4.0, 0.0, "setPerspective "},
                      ProjectionCase{"OrthographicTakesTheViewsWidth", 1, 4.0, 0.0, "setOrthographic 4 "},
                      ProjectionCase{"AGivenWidthWins", 1, 4.0, 2.5, "setOrthographic 2.5 "},
                      ProjectionCase{"AGivenWidthMakesPerspectiveOrthographic", 0, 4.0, 3.0, "setOrthographic 3 "}),
    [](const ::testing::TestParamInfo<ProjectionCase>& info) { return std::string(info.param.name); });

// Labels belong to objects in the world and go away with it under the veil, while the HUD
// renderers are drawn in both cases.
TEST_F(ViewerTest, LabelsAreDrawnBeforeTheHudRenderersWhileTheWorldIsShown)
{
    placeCamera(Triple(0, 0, 0));
    HudStep labels("labels", &events), a("A", &events), c("C", &events);
    setup->setLabelManager(&labels);
    setup->setHudRendererA(&a);
    setup->setHudRendererC(&c);
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"labels twod view", "A", "C"}), Take());
    viewer->setIgnoringWorld(true);
    frame();
    EXPECT_EQ((Events{"A", "C"}), Take());
    // The steps are locals and the viewer lives on until the fixture's destructor, so it must let
    // go of them here.
    setup->setLabelManager(nullptr);
    setup->setHudRendererA(nullptr);
    setup->setHudRendererC(nullptr);
}

TEST_F(ViewerTest, EachFrameTellsTheInteractableManagerTheViewPosition)
{
    struct Positions final : PixViewerInteractables
    {
        void setViewPosition(const Triple& p) override { seen.push_back(p); }
        std::vector<Triple> seen;
    } manager;
    setup->setInteractableManager(&manager);
    EXPECT_EQ(setup->interactableManager(), &manager);
    placeCamera(Triple(3, 4, 5));
    frame();
    placeCamera(Triple(-1, 0, 2));
    // Veiled frames too: the position is given before the world is drawn or not.
    viewer->setIgnoringWorld(true);
    frame();
    // Two frames give exactly two positions, so the manager is told once for each frame.
    ASSERT_EQ(manager.seen.size(), 2u);
    EXPECT_EQ((std::vector<double>{manager.seen[0].x(), manager.seen[0].y(), manager.seen[0].z()}),
              (std::vector<double>{3, 4, 5}));
    EXPECT_EQ((std::vector<double>{manager.seen[1].x(), manager.seen[1].y(), manager.seen[1].z()}),
              (std::vector<double>{-1, 0, 2}));
    setup->setInteractableManager(nullptr);
    // A frame without a manager has to work, and the old one must hear nothing more.
    frame();
    EXPECT_EQ(manager.seen.size(), 2u);
}

TEST_F(ViewerTest, EachFrameTellsTheTwoduiManagerTheView)
{
    // A real manager, not a recorder, so the test reads back what it stored.
    PixTwoduiManager* hotSpots = NewTwoduiManager();
    setup->setTwoduiManager(hotSpots);
    EXPECT_EQ(setup->twoduiManager(), hotSpots);
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.twoduiManager, hotSpots);

    struct Case
    {
        Triple position;
        bool veiled;
    } cases[] = {{Triple(3, 4, 5), false}, {Triple(-1, 0, 2), true}};
    for (const Case& c : cases) {
        placeCamera(c.position);
        viewer->setIgnoringWorld(c.veiled);
        frame();
        CameraView view;
        // The view source gives the orientation and field of view to compare with. They are
        // compared exactly, as the manager should hold the same values and not recomputed ones.
        viewer->viewSource()->currentView(&view);
        Triple position;
        FastOri orientation;
        hotSpots->cameraPos(&position);
        hotSpots->cameraOri(&orientation);
        EXPECT_EQ((std::vector<double>{position.x(), position.y(), position.z()}),
                  (std::vector<double>{c.position.x(), c.position.y(), c.position.z()}));
        EXPECT_EQ((std::vector<float>{orientation.x, orientation.y, orientation.z, orientation.w}),
                  (std::vector<float>{view.orientation.x, view.orientation.y, view.orientation.z,
                                      view.orientation.w}));
        EXPECT_EQ(hotSpots->cameraFov(), view.fieldOfView);
        // Without this the check above would also pass if both values were 0.
        EXPECT_GT(view.fieldOfView, 0.0);
    }
    // The viewer lets go of the manager before it is deleted, and the block stops carrying it.
    setup->setTwoduiManager(nullptr);
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.twoduiManager, nullptr);
    hotSpots->deleteMe();
}

// The 2-D buttons as a recording double: drawing them is one event.
struct RecordingButtons final : PixTwoduiButtonManager
{
    // Everything but the drawing is an empty answer: adding a button gives null and the setters
    // keep nothing.
    explicit RecordingButtons(Events* events) : events(events) {}
    void setTwodRenderer(PixTwodButtonOverlay*) override {}
    void setTwoduiManager(PixTwoduiManager*) override {}
    void setButtonHostValue(void*) override {}
    void setTextureFactory(PixTexTextureFactory*) override {}
    PixTexTextureFactory* textureFactory() override { return nullptr; }
    void setButtonHostValue2(void*) override {}
    TwodButtonDesc* addTwodTextButton(const WChar*, u32, int, PixTwodButtonUser*) override { return nullptr; }
    TwodButtonDesc* addTwodImageButton(int, int, const GrasterDesc*, const GrasterDesc*, const GrasterDesc*, int, int,
                                       int, PixTwodButtonUser*) override
    {
        return nullptr;
    }
    void removeTwodButton(TwodButtonDesc*) override {}
    void setTwodButtonState(TwodButtonDesc*, int) override {}
    PixTwodHotSpotUser* twodHotSpotUser() override { return nullptr; }
    void renderTwodButtons() override { events->push_back("buttons"); }
    void deleteMe() override {}
    void setRunMode(int) override {}
    int runMode() override { return 3; }
    Events* events;
};

// The order of the events is the order of drawing, so what comes later lies on top: tooltips,
// buttons, labels, then the HUD renderers.
TEST_F(ViewerTest, TheTooltipsThenTheTwodButtonsOpenTheHudVeiledOrNot)
{
    placeCamera(Triple(0, 0, 0));
    RecordingButtons buttons(&events);
    HudStep labels("labels", &events), a("A", &events);
    setup->setTwoduiButtonManager(&buttons);
    EXPECT_EQ(setup->twoduiButtonManager(), &buttons);
    RenderSettingsBlock block;
    viewer->renderSettingsBlock(&block, nullptr);
    EXPECT_EQ(block.twoduiButtonManager, &buttons);
    setup->setLabelManager(&labels);
    setup->setHudRendererA(&a);
    frame();
    EXPECT_EQ((Events{"buttons", "labels twod view", "A"}), Take());
    // The tooltips come before the buttons, with the two-dimensional renderer.
    HudStep tooltips("tooltips", &events);
    setup->setTooltipRenderer(&tooltips);
    frame();
    EXPECT_EQ((Events{"tooltips", "buttons", "labels twod view", "A"}), Take());
    // Taken away again so that the veiled frame shows the rest alone: the labels drop out, the
    // buttons stay.
    setup->setTooltipRenderer(nullptr);
    viewer->setIgnoringWorld(true);
    frame();
    EXPECT_EQ((Events{"buttons", "A"}), Take());
    // No HUD at all while "noRenderHud" is set.
    env->setIntegerVariable(StringId(u"noRenderHud"), 1, true);
    // The setting is looked up in each frame, so it takes effect without a restart.
    frame();
    EXPECT_EQ(Events{}, Take());
    env->setIntegerVariable(StringId(u"noRenderHud"), 0, true);
    setup->setLabelManager(nullptr);
    setup->setHudRendererA(nullptr);
    setup->setTwoduiButtonManager(nullptr);
    // With every part detached the frame has to get by with null for each of them.
    frame();
    EXPECT_EQ(Events{}, Take());
}

// Photos: a frame into a target that accepts it, without the HUD; nothing for a target that
// refuses; neither counts as a render call.
TEST_F(ViewerTest, RenderingToATargetDrawsTheWorldWithoutTheHudOnlyWhenTheTargetAccepts)
{
    struct Target final : PixViewerRenderTarget
    {
        explicit Target(Events* events) : events(events) {}
        // Returns 0 to accept the frame and anything else to refuse it. The event also tells
        // whether the caller's argument arrived unchanged.
        int beginTarget(void* argument) override
        {
            events->push_back(argument == &marker ? "begin" : "begin (another argument)");
            return answer;
        }
        void endTarget() override { events->push_back("end"); }
        Events* events;
        int answer = 0;
        int marker = 0;
    } target(&events);
    placeCamera(Triple(0, 0, 0));
    TestViewable a("A", &events);
    a.placeSphere(Triple(0, 0, -5), 1.0, 100.0);
    add(a);
    HudStep hud("hud", &events);
    setup->setHudRendererA(&hud);
    // The count is taken now, so that the later checks do not depend on frames drawn earlier.
    const u32 renders = viewer->stats()->renderCount();
    Take();

    EXPECT_TRUE(scene->renderSceneTo(&target, &target.marker, 0.0));
    EXPECT_EQ((Events{"begin", "prerender A", "render A 1", "end"}), Take());
    // After a refusal neither the world is drawn nor endTarget called, so a target must not count
    // on an end for a begin it turned down.
    target.answer = 1;
    EXPECT_FALSE(scene->renderSceneTo(&target, &target.marker, 0.0));
    EXPECT_EQ(Events{"begin"}, Take());
    // A null target is answered with false before anything else happens.
    EXPECT_FALSE(scene->renderSceneTo(nullptr, nullptr, 0.0));
    EXPECT_EQ(Events{}, Take());
    EXPECT_EQ(viewer->stats()->renderCount(), renders);

    // The window's own frame draws the HUD.
    frame();
    // The HUD's calls come before those of the world within a frame.
    EXPECT_EQ((Events{"hud", "prerender A", "render A 1"}), Take());
    EXPECT_EQ(viewer->stats()->renderCount(), renders + 1);
    setup->setHudRendererA(nullptr);
    viewer->registrar()->removeViewable(a.node);
}

// The frame's end tells the terrain whether the sun (its flare) shows: only while the world is
// drawn with its HUD.
TEST_F(ViewerTest, EachFrameEndsByTellingTheTerrainWhetherTheSunShows)
{
    struct Target final : PixViewerRenderTarget
    {
        int beginTarget(void*) override { return 0; }
        void endTarget() override {}
    } target;
    placeCamera(Triple(0, 0, 0));
    // Starting the viewer left calls in the recorder; from here on each list covers one frame.
    terrain.calls.clear();
    frame();
    EXPECT_EQ((Events{"draw", "setSunVisible 1"}), terrain.calls);
    terrain.calls.clear();
    EXPECT_TRUE(scene->renderSceneTo(&target, nullptr, 0.0));
    // The terrain is drawn for the target as usual, but the flare belongs to the HUD and is
    // switched off.
    EXPECT_EQ((Events{"draw", "setSunVisible 0"}), terrain.calls);
    terrain.calls.clear();
    viewer->setIgnoringWorld(true);
    frame();
    // Veiled: no terrain drawn, the sun hidden, then the readiness asks whether the terrain settles.
    ASSERT_GE(terrain.calls.size(), 2u);
    EXPECT_EQ((Events{"setSunVisible 0", "prepare"}), (Events{terrain.calls.end() - 2, terrain.calls.end()}));
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), std::string("draw")), 0);
}

TEST_F(ViewerTest, TheVeilHidesTheWorldButViewablesAreStillPreparedAndCounted)
{
    placeCamera(Triple(0, 0, 0));
    TestViewable a("A", &events);
    a.placeSphere(Triple(0, 0, -10), 1.0, 100.0);
    add(a);
    viewer->setIgnoringWorld(true);
    terrain.calls.clear();
    EXPECT_TRUE(frame());
    // Preparing goes on under the veil so that objects can finish arriving; only the drawing is
    // left out.
    EXPECT_EQ((Events{"prerender A"}), Take());
    // The viewer tells each subviewable about the veil, and takes it back below once the veil is
    // down.
    EXPECT_EQ(a.subs[0].veilUp, 1);
    // No terrain drawn and the sun hidden; the busy query belongs to the readiness evaluation.
    EXPECT_EQ((Events{"setSunVisible 0", "prepare"}), terrain.calls);

    viewer->setIgnoringWorld(false);
    terrain.calls.clear();
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"prerender A", "render A 1"}), Take());
    EXPECT_EQ(a.subs[0].veilUp, 0);
    // No "prepare" here: with the veil down the readiness is not worked out, so the terrain is not
    // asked.
    EXPECT_EQ((Events{"draw", "setSunVisible 1"}), terrain.calls);
    viewer->registrar()->removeViewable(a.node);
}

// Two things are checked apart: the reason, which can turn ready within one frame, and
// readyToLift, which also wants a run of ready frames.
TEST_F(ViewerTest, WithNoObjectsNearTheWorldIsReadyOnlyOnceThePilotIsSeen)
{
    placeCamera(Triple(0, 0, 0));
    viewer->setIgnoringWorld(true);
    // No objects and no pilot: the pilot is never seen.
    for (int i = 0; i < 15; ++i)
        frame();
    EXPECT_EQ(setup->notReadyReason(), ViewerWaitingOnPilot);
    EXPECT_FALSE(viewer->readyToLift());

    // Pilot doid 0 never counts as seen, even with an arrived object of doid 0.
    TestPresence zero;
    // Both this object's doid and the pilot doid still have their starting value 0, so a plain
    // comparison would take this object for the pilot.
    TestViewable z("zero", &events);
    z.presence = &zero;
    z.placeSphere(Triple(0, 0, -5), 1.0, 100.0);
    add(z);
    frame();
    EXPECT_EQ(setup->notReadyReason(), ViewerWaitingOnPilot);

    TestPresence pilotPresence;
    pilotPresence.doid = 77;
    pilotPresence.centre = Triple(0, 0, -5);
    TestViewable pilot("pilot", &events);
    pilot.presence = &pilotPresence;
    pilot.placeSphere(Triple(0, 0, -5), 1.0, 100.0);
    add(pilot);
    setup->setPilotDoid(77);
    // Ten ready frames in a row are not enough; the eleventh is the first with which the count
    // exceeds ten.
    for (int i = 0; i < 10; ++i) {
        frame();
        EXPECT_FALSE(viewer->readyToLift()) << "frame " << i + 1;
    }
    // The reason is ready already while the frames are still being counted.
    EXPECT_EQ(setup->notReadyReason(), ViewerReady);
    frame();
    EXPECT_TRUE(viewer->readyToLift());
    viewer->registrar()->removeViewable(z.node);
    viewer->registrar()->removeViewable(pilot.node);
}

TEST_F(ViewerTest, ADiraManagerLoadAboveThreeHoldsTheReadyFramesButNotTheReason)
{
    StubDiraMan dira;
    // Cast to the interface first, because the environment stores an untyped pointer.
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&dira));
    placeCamera(Triple(0, 0, 0));
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);
    viewer->setIgnoringWorld(true);

    // 3.0 itself holds nothing: ready after eleven frames.
    dira.load = 3.0;
    // The limit itself still passes; only a load greater than 3 starts the count again.
    for (int i = 0; i < 11; ++i)
        frame();
    EXPECT_TRUE(viewer->readyToLift());

    // Above it every frame starts the count again, while the reason stays ready.
    dira.load = 3.01;
    // Thirty frames are far more than the eleven needed, so a count that went on growing would
    // show.
    for (int i = 0; i < 30; ++i) {
        frame();
        EXPECT_FALSE(viewer->readyToLift()) << "frame " << i + 1;
    }
    EXPECT_EQ(setup->notReadyReason(), ViewerReady);

    dira.load = 0.5;
    // The count starts from 0 after the load drops, so again ten frames fall short and the next
    // one is enough.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(viewer->readyToLift());
    frame();
    EXPECT_TRUE(viewer->readyToLift());
    viewer->registrar()->removeViewable(pilot.node);
    // The stub is a local, so it is withdrawn before the viewer is torn down.
    env->setVariable(DiraManEnvName, nullptr);
}

TEST_F(ViewerTest, TheDiraManagerIsToldWhenTheViewOverrideStartsAndEnds)
{
    StubDiraMan dira;
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&dira));
    viewer->setViewOverride(true);
    viewer->setViewOverride(false);
    EXPECT_EQ((std::vector<bool>{true, false}), dira.overrides);

    // Lifting the veil by "removeVeil" ends an override too.
    viewer->setViewOverride(true);
    viewer->setIgnoringWorld(true);
    // Only raises the request; the viewer notices it in step(), and no sooner than its polling
    // period allows, hence the move of the clock.
    env->setIntegerVariable(StringId(u"removeVeil"), 1);
    clock.step(101.0);
    setup->step();
    EXPECT_FALSE(viewer->viewOverride());
    // The last false comes from lifting the veil, as the test did not switch the second override
    // off itself.
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), dira.overrides);
    env->setVariable(DiraManEnvName, nullptr);
}

// One row of the readiness table: whether the far object is marked uu, how many of its pieces have
// arrived, and the reason expected after one frame.
struct ReadinessCase
{
    const char* name;
    bool uu;
    int arrived;  // of the far object's two subviewables
    bool terrainBusy;
    ViewerNotReadyReason expected;
};

class ViewerReadinessTest : public ViewerTest, public ::testing::WithParamInterface<ReadinessCase>
{
};

// With one piece arrived the plain count is 3 of 4, or 75 %, above the 60 % needed; with none it
// is 2 of 4, or 50 %, and waits. Marked uu, the object is counted alone: 1 of 2 is exactly the 50
// % needed and passes, 0 of 2 waits.
TEST_P(ViewerReadinessTest, CountsArrivedSubviewablesAgainstTheRequiredFractions)
{
    const ReadinessCase& c = GetParam();
    placeCamera(Triple(0, 0, 0));
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);

    // 30 units away: inside both readiness distances (50 and 100). The pilot's two arrived
    // subviewables count with the others (60 % needed), the others alone with the uu (50 %).
    TestPresence otherPresence;
    otherPresence.doid = 88;
    otherPresence.centre = Triple(0, 0, -30);
    TestViewable other("other", &events);
    other.presence = &otherPresence;
    other.placeSphere(Triple(0, 0, -30), 1.0, 100.0);
    // Turns the number into flags: 0 gives none, 1 the first piece, 2 both.
    other.subs[0].arrived = c.arrived > 0 ? 1 : 0;
    other.subs[1].arrived = c.arrived > 1 ? 1 : 0;
    add(other);

    // The veil has to go up before the doid is marked, because raising it clears the set of uu
    // doids.
    viewer->setIgnoringWorld(true);
    if (c.uu)
        viewer->addUuDoid(88);
    // One busy answer is enough, since the frame below asks the terrain once. In that row both
    // pieces have arrived, so nothing but the terrain can hold the veil.
    terrain.busyAnswers = c.terrainBusy ? 1 : 0;
    frame();
    EXPECT_EQ(setup->notReadyReason(), c.expected);
    viewer->registrar()->removeViewable(pilot.node);
    viewer->registrar()->removeViewable(other.node);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerReadinessTest,
    ::testing::Values(ReadinessCase{"HalfOfTheOthersIsEnough", false, 1, false, ViewerReady},
                      ReadinessCase{"NoneOfTheOthersWaitsOnVis", false, 0, false, ViewerWaitingOnNonUuDobs},
                      ReadinessCase{"HalfOfTheUuObjectsIsEnough", true, 1, false, ViewerReady},
                      ReadinessCase{"NoneOfTheUuObjectsWaitsOnUu", true, 0, false, ViewerWaitingOnUuDobs},
                      ReadinessCase{"ABusyTerrainComesFirst", false, 2, true, ViewerWaitingOnTerrain}),
    [](const ::testing::TestParamInfo<ReadinessCase>& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, AnObjectBeyondTheReadinessDistanceIsNotCounted)
{
    placeCamera(Triple(0, 0, 0));
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);
    TestViewable far("far", &events);
    // The drawing distance of 1000 is beyond the object, so only the readiness distance of 100 can
    // leave it out.
    far.placeSphere(Triple(0, 0, -500), 1.0, 1000.0);
    far.subs[0].arrived = far.subs[1].arrived = 0;
    add(far);
    viewer->setIgnoringWorld(true);
    frame();
    // Counted, the two missing pieces would give 2 of 4, or 50 %, and the viewer would wait; left
    // out, it is 2 of 2.
    EXPECT_EQ(setup->notReadyReason(), ViewerReady);
    viewer->registrar()->removeViewable(pilot.node);
    viewer->registrar()->removeViewable(far.node);
}

// While veiled, a node counts once with its presence's own sphere when the presence has a doid and
// a position; otherwise each active subviewable's sphere counts all of the node's subviewables.
// The pilot's two arrived subviewables stand at the eye; the object's two have not arrived, so
// counting them once (by the presence) gives 2 of 4 arrived, by each of the two pieces 2 of 6 (the
// 60 % needed are missed either way), and not counting them 2 of 2.
TEST_F(ViewerTest, AViewableCountsByItsPresencesSphereElseByEachSubviewable)
{
    // The presence and the pieces stand at different distances, -30 within the limit of 100 and
    // -500 beyond it, so the result shows which of the two the viewer went by.
    const struct
    {
        const char* what;
        u64 doid;
        bool known;
        double presenceZ, subsZ;
        ViewerNotReadyReason expected;
    } cases[] = {
        {"presence far, pieces near: not counted", 88, true, -500, -30, ViewerReady},
        {"presence near, pieces far: counted", 88, true, -30, -500, ViewerWaitingOnNonUuDobs},
        {"presence without a position: the pieces near count", 88, false, -500, -30, ViewerWaitingOnNonUuDobs},
        {"presence without a doid: the pieces near count", 0, true, -500, -30, ViewerWaitingOnNonUuDobs},
        {"presence without a doid, pieces far: not counted", 0, true, -30, -500, ViewerReady},
    };
    placeCamera(Triple(0, 0, 0));
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);
    // Raised once for all the cases: the reason is worked out anew in every veiled frame, so
    // nothing carries over from one case to the next.
    viewer->setIgnoringWorld(true);
    for (const auto& c : cases) {
        TestPresence presence;
        presence.doid = c.doid;
        presence.known = c.known;
        presence.centre = Triple(0, 0, c.presenceZ);
        TestViewable object("object", &events);
        object.presence = &presence;
        object.placeSphere(Triple(0, 0, c.subsZ), 1.0, 1000.0);
        object.subs[0].arrived = object.subs[1].arrived = 0;
        add(object);
        frame();
        EXPECT_EQ(setup->notReadyReason(), c.expected) << c.what;
        // The object and its presence end with this pass of the loop, so the viewer must drop the
        // node first.
        viewer->registrar()->removeViewable(object.node);
    }
    viewer->registrar()->removeViewable(pilot.node);
}

TEST_F(ViewerTest, SettingRemoveVeilLiftsTheVeilAtTheNextStepWithItsLogLine)
{
    TestLogCapture log(u"Graphics");
    viewer->setIgnoringWorld(true);
    // A step without the setting leaves the veil up. The one event pending is the terrain's force
    // march, scheduled when the veil went up.
    setup->step();
    EXPECT_TRUE(viewer->ignoringWorld());
    ASSERT_EQ(queue.pending.size(), 1u);

    env->setIntegerVariable(StringId(u"removeVeil"), 1);
    clock.step(101.0);  // past the poller's period
    setup->step();
    EXPECT_FALSE(viewer->ignoringWorld());
    EXPECT_TRUE(log.has(u"veil lifting due to removeVeil environment Setting 1\n"));
    // Lifting the veil this way also removes the scheduled march, just as setIgnoringWorld(false)
    // does.
    EXPECT_TRUE(queue.pending.empty());
}

TEST_F(ViewerTest, StoppingIgnoringLogsTheReasonTheCountAndThePosition)
{
    TestLogCapture log(u"Graphics");
    placeCamera(Triple(1, 2, 3));
    viewer->addUuDoid(5);
    viewer->setIgnoringWorld(true);
    // One veiled frame works out the reason that is logged later. No pilot is set, so it is the
    // pilot that is waited for.
    frame();
    viewer->setIgnoringWorld(false);
    EXPECT_TRUE(log.has(u"Stopping ignoring 3d world.\n"));
    EXPECT_TRUE(log.has(u"Viewer reports waiting on pilot\n"));
    EXPECT_TRUE(log.has(u"# of consecutive ready frames = 0\n"));
    EXPECT_TRUE(log.has(u"position that view computes with: (1.000000, 2.000000, 3.000000)\n"));
    // With the world already shown there is nothing to wait for, so the answer is true although
    // the count logged is 0.
    EXPECT_TRUE(viewer->readyToLift());
}

TEST_F(ViewerTest, AFaultWhilePreparingOrDrawingIsLoggedEndsTheWalkAndRemovesTheObject)
{
    struct Case
    {
        bool inRender;
        bool byExit;
    };
    // Two places for the fault times two ways of leaving, each with fresh viewables and a fresh
    // log.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "in render " << c.inRender << ", by FidExit " << c.byExit);
        const bool inRender = c.inRender;
        TestLogCapture log(u"Graphics");
        placeCamera(Triple(0, 0, 0));
        TestViewable first("first", &events);
        add(first);
        // The fault ends the domain it happens in, so the faulty viewable gets one of its own; the
        // other two live on outside it.
        DomainViewable faulty("faulty", &events);
        (inRender ? faulty.object->throwInRender : faulty.object->throwInPrerender) = true;
        faulty.object->exitInsteadOfThrow = c.byExit;
        add(*faulty.object);
        TestViewable last("last", &events);
        add(last);

        // The walk runs newest first: last, faulty, then first is never reached.
        EXPECT_FALSE(frame());
        // A fault in render comes after the object was prepared, so its own prerender is in the
        // list; one in prerender keeps render from being called at all.
        const Events expected = inRender ? Events{"prerender last", "render last 1", "prerender faulty",
                                                  "render faulty 1"}
                                         : Events{"prerender last", "render last 1", "prerender faulty"};
        EXPECT_EQ(expected, Take());
        EXPECT_TRUE(log.has(inRender ? u"Viewer1: caught fault while rendering wob\n"
                                     : u"Viewer1: caught fault while prerendering wob\n"));
        // The faulty object's node is gone; the next frame draws the rest.
        EXPECT_TRUE(frame());
        EXPECT_EQ((Events{"prerender last", "render last 1", "prerender first", "render first 1"}), Take());
        // Only the two others are removed by hand: the viewer has already dropped the faulty one's
        // node.
        viewer->registrar()->removeViewable(first.node);
        viewer->registrar()->removeViewable(last.node);
    }
}

// Each call into a viewable runs in that viewable's own domain, with its renderer's scene begun,
// whichever domains the viewables before it in the walk belong to; what it draws reaches the
// frame. A fault in one ends only its own domain: the others go on in theirs.
TEST_F(ViewerTest, EachViewableIsCalledInItsOwnDomainWithItsSceneBegunAndAFaultEndsOnlyThatDomain)
{
    placeCamera(Triple(0, 0, 0));
    // Not placed in a domain of its own, so its calls are expected to run in the system domain.
    TestViewable plain("plain", &events);
    DomainViewable a("a", &events);
    DomainViewable b("b", &events);
    // The domain is found from the object's address, which gives the id to compare with while the
    // calls run.
    const unsigned idA = FidManagerFidIdFromAddress(a.object);
    const unsigned idB = FidManagerFidIdFromAddress(b.object);
    ASSERT_NE(idA, idB);
    ASSERT_NE(FidIdSystem, idA);
    ASSERT_NE(FidIdSystem, idB);
    // Who ran, in which domain, and whether its scene was begun. The hooks capture one pointer
    // each, so that they keep nothing on a heap (the domains' objects are never destroyed).
    std::vector<std::string> seen;
    struct Watch
    {
        std::vector<std::string>* seen;
        TestViewable* viewable;
        const char* call;
        unsigned expected;
        bool draws;
        // Notes the active domain and the state of the scene at the moment of the call, which
        // could not be seen after the frame. Drawing one triangle shows that output from inside a
        // domain gets through.
        void operator()() const
        {
            seen->push_back(std::string(call) + (FidActiveFidId() == expected ? " own" : " other") +
                            (viewable->context->inScene() ? " begun" : " not begun"));
            if (draws)
                viewable->context->renderer()->drawTriangle(Triple(0, 0, -5), Triple(1, 0, -5), Triple(0, 1, -5));
        }
    };
    // The hooks keep pointers into this array and into seen, so both have to stay in place as long
    // as frames are drawn. Only a's render draws, so exactly one triangle is expected.
    const Watch watches[] = {
        {&seen, &plain, "prerender plain", FidIdSystem, false}, {&seen, &plain, "render plain", FidIdSystem, false},
        {&seen, a.object, "prerender a", idA, false},           {&seen, a.object, "render a", idA, true},
        {&seen, b.object, "prerender b", idB, false},           {&seen, b.object, "render b", idB, false},
    };
    plain.onPrerender = [w = &watches[0]] { (*w)(); };
    plain.onRender = [w = &watches[1]] { (*w)(); };
    a.object->onPrerender = [w = &watches[2]] { (*w)(); };
    a.object->onRender = [w = &watches[3]] { (*w)(); };
    b.object->onPrerender = [w = &watches[4]] { (*w)(); };
    b.object->onRender = [w = &watches[5]] { (*w)(); };
    add(plain);
    add(*a.object);
    add(*b.object);

    rs.core.calls.clear();
    EXPECT_TRUE(frame());
    EXPECT_EQ((std::vector<std::string>{"prerender b own begun", "render b own begun", "prerender a own begun",
                                        "render a own begun", "prerender plain own begun", "render plain own begun"}),
              seen);
    // Each scene was begun for the calls and has to be ended again once the frame is over.
    for (PixRenSceneContext* context : {plain.context, a.object->context, b.object->context})
        EXPECT_FALSE(context->inScene());
    const auto triangles = std::count_if(rs.core.calls.begin(), rs.core.calls.end(),
                                         [](const std::string& call) { return call.rfind("drawTriangle", 0) == 0; });
    EXPECT_EQ(1, triangles);

    // b, first in the walk, faults: its domain ends, the walk ends; a and plain go on in theirs.
    b.object->throwInRender = true;
    seen.clear();
    Take();
    EXPECT_FALSE(frame());
    // The event is recorded although render fails, but the hook comes after the fault, so seen
    // gets only b's prerender in this frame.
    EXPECT_EQ((Events{"prerender b", "render b 1"}), Take());
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"prerender a", "render a 1", "prerender plain", "render plain 1"}), Take());
    EXPECT_EQ((std::vector<std::string>{"prerender b own begun", "prerender a own begun", "render a own begun",
                                        "prerender plain own begun", "render plain own begun"}),
              seen);
    // The node of b went with its domain, so only the other two are left to remove.
    viewer->registrar()->removeViewable(a.object->node);
    viewer->registrar()->removeViewable(plain.node);
}

TEST_F(ViewerTest, ADomainEndingDuringTheFrameRemovesItsNodeAndTheFrameAnswersFalse)
{
    placeCamera(Triple(0, 0, 0));
    DomainViewable dying("dying", &events);
    add(*dying.object);
    // Added after the dying one and so walked before it, which lets it end the domain of the very
    // next node in the list.
    TestViewable killer("killer", &events);
    killer.onRender = [&] { dying.end(); };
    add(killer);

    // The frame answers false because its list changed under the walk, even though no viewable
    // faulted.
    EXPECT_FALSE(frame());
    // The dying object, next in the walk, is not called after its domain ended.
    EXPECT_EQ((Events{"prerender killer", "render killer 1"}), Take());
    // The domain can end only once, so the hook is taken off before the next frame.
    killer.onRender = nullptr;
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"prerender killer", "render killer 1"}), Take());
    viewer->registrar()->removeViewable(killer.node);
}

// A viewable that registers itself from inside its domain (its code running there, allocations
// going to that domain's heap) can end: the viewer drops its node without touching that heap.
TEST_F(ViewerTest, AViewableRegisteredFromInsideItsDomainCanEnd)
{
    placeCamera(Triple(0, 0, 0));
    DomainViewable dying("dying", &events);
    PixStore* previous = DefaultStore();
    // Makes allocations go through the platform's store for the time of the registration, so that
    // those made inside the domain come from the domain's heap.
    SetDefaultStore(PlatformDefaultStore());
    {
        // Enters the domain that holds the object; the token is what FidPopEntry needs to return
        // to the caller's domain, so the two calls must stay paired.
        void* token = FidPushEntry(FidProcessManager()->rawIdFromAddress(reinterpret_cast<uintptr_t>(dying.object)));
        add(*dying.object);
        FidPopEntry(token);
    }
    // The store is put back before any drawing, so that the rest of this test and later ones
    // allocate as before.
    SetDefaultStore(previous);
    EXPECT_TRUE(frame());
    EXPECT_EQ((Events{"prerender dying", "render dying 1"}), Take());
    // Ended between two frames, not during one: the node is gone by the next walk, so that frame
    // still answers true.
    dying.end();
    EXPECT_TRUE(frame());
    EXPECT_TRUE(Take().empty());
}

TEST_F(ViewerTest, SteppingSmoothsTheFrameRateAndLeavesItAfterALongPause)
{
    setup->step();  // first step: dt is the whole clock
    EXPECT_DOUBLE_EQ(viewer->stats()->framesPerSecond(), 30.0);
    for (int i = 0; i < 10; ++i)
        frame();
    clock.step(0.5);
    setup->step();
    // The old rate keeps the share c and the measured one gets the rest. With 10 frames in 0.5 s,
    // c is about 0.705, so the rate goes from 30 to about 21.14 + 5.91 = 27.05.
    const double c = std::exp(-0.7 * 0.5);
    EXPECT_NEAR(viewer->stats()->framesPerSecond(), c * 30.0 + 10 * (1 - c) / 0.5, 1e-9);
    const double before = viewer->stats()->framesPerSecond();

    for (int i = 0; i < 4; ++i)
        frame();
    // A step after such a long pause says nothing about the speed of drawing, so the rate stays
    // exactly as it was.
    clock.step(10.0);
    setup->step();
    EXPECT_EQ(viewer->stats()->framesPerSecond(), before);
    // The frames keep counting into the next measured step.
    for (int i = 0; i < 2; ++i)
        frame();
    clock.step(1.0);
    setup->step();
    const double c1 = std::exp(-0.7);
    // The four frames before the long step and the two after it make 6, divided by the last second
    // only, without the pause.
    EXPECT_NEAR(viewer->stats()->framesPerSecond(), c1 * before + 6 * (1 - c1) / 1.0, 1e-9);
    // All frames so far: 10, then 4, then 2.
    EXPECT_EQ(viewer->stats()->renderCount(), 16u);
    EXPECT_EQ(viewer->stats()->worldFrameCount(), 16u);

    viewer->setIgnoringWorld(true);
    frame();
    // A veiled frame counts as a render but not as a frame of the world.
    EXPECT_EQ(viewer->stats()->renderCount(), 17u);
    EXPECT_EQ(viewer->stats()->worldFrameCount(), 16u);
}

// The march is an event that schedules itself again, so the test runs it by hand and reads the
// next delay each time.
TEST_F(ViewerTest, TheForceMarchReschedulesUntilTheTerrainIsNotBusy)
{
    TestLogCapture log(u"Graphics");
    viewer->setIgnoringWorld(true);
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending[0].delay, 0.0);
    // Without a pilot the march waits at the slow pace.
    terrain.calls.clear();
    // With no pilot known the event only puts itself off by 0.03 and does not ask the terrain.
    queue.runNext();
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending[0].delay, 0.03);
    EXPECT_TRUE(terrain.calls.empty());

    setup->setPilotDoid(77);
    // Two busy answers and then a free one: three runs, three "prepare" calls, and after the third
    // nothing is scheduled.
    terrain.busyAnswers = 2;
    queue.runNext();
    ASSERT_EQ(queue.pending.size(), 1u);
    // With a pilot the march goes on at the quicker pace.
    EXPECT_EQ(queue.pending[0].delay, 0.005);
    queue.runNext();
    ASSERT_EQ(queue.pending.size(), 1u);
    queue.runNext();
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ((Events{"prepare", "prepare", "prepare"}), terrain.calls);
    EXPECT_TRUE(log.has(u"Rescheduling terrain force march.\n"));
    EXPECT_TRUE(log.has(u"Terrain finished force marching.\n"));

    // Switching the veil off removes a scheduled march.
    viewer->setIgnoringWorld(false);
    // The veil was put down first because raising it again while it is up changes nothing and
    // would schedule no march.
    viewer->setIgnoringWorld(true);
    ASSERT_EQ(queue.pending.size(), 1u);
    const unsigned id = queue.pending[0].id;
    viewer->setIgnoringWorld(false);
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ(queue.removed.back(), id);
}

TEST_F(ViewerTest, TheCameraStartsWithTheUsersControlsAllowedInTheirDefaultGroups)
{
    PixCameraUserAdvisableManager* camera = setup->cameraManager();
    EXPECT_TRUE(camera->userCameraControlsAllowed());
    // Groups 0 to 3 are on from the start. Group 4 is off, so the zoom button can be used and the
    // field-of-view button cannot.
    for (int group = 0; group < 4; ++group)
        EXPECT_TRUE(camera->userControlGroupEnabled(group)) << group;
    EXPECT_FALSE(camera->userControlGroupEnabled(4)) << "the field-of-view buttons wait for group 4";
    EXPECT_TRUE(camera->userButtonUsable(CameraButtonZoomIn));
    EXPECT_FALSE(camera->userButtonUsable(CameraButtonFovUp));
}

TEST_F(ViewerTest, TheViewOverrideFreezesTheViewForTheRendererAndTheViewSource)
{
    viewer->setViewOverride(true);
    viewer->setOverridePosition(Triple(4, 5, 6));
    rs.core.calls.clear();
    // The frame has no scene in it, so the camera call found below can come only from the start or
    // end of the frame itself.
    rs.system->beginFrame();
    rs.system->endFrame();
    // The render system asks the viewer for the eye at the start of the frame.
    EXPECT_NE(std::find(rs.core.calls.begin(), rs.core.calls.end(), "setCamera 4 5 6"), rs.core.calls.end());
    Triple position;
    setup->viewPosition(&position);
    EXPECT_EQ(position.x(), 4.0);
    EXPECT_EQ(position.z(), 6.0);
    // Cleared first, so that a view left unfilled could not pass for the expected one.
    CameraView view{};
    viewer->viewSource()->currentView(&view);
    EXPECT_EQ(view.position.y(), 5.0);
    EXPECT_TRUE(viewer->viewOverride());

    // The override position was handed to the camera as its position and focus.
    EXPECT_EQ(setup->cameraManager()->requestedPos().y(), 5.0);
    EXPECT_EQ(setup->cameraManager()->requestedFocusPos().z(), 6.0);
    viewer->setViewOverride(false);
    EXPECT_FALSE(viewer->viewOverride());
}

// The camera panel opens once, however often the viewer is asked.
TEST_F(ViewerTest, ShowingTheCameraControlsOpensThePanelOnce)
{
    PixCameraUserAdvisableManager* camera = setup->cameraManager();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->userControlsShown());
    setup->showCameraControls();
    EXPECT_TRUE(camera->userControlsShown());
    // The second request finds the panel open and leaves it so; afterwards a single hide is enough
    // to close it.
    setup->showCameraControls();
    EXPECT_TRUE(camera->userControlsShown());
    camera->hideUserControls();
    EXPECT_FALSE(camera->userControlsShown());
}

TEST_F(ViewerTest, TheViewportInsetPushesOnceAndRestores)
{
    rs.core.calls.clear();
    // Only a change of state reaches the core. If the repeated call pushed a second time, a single
    // restore would not bring the first viewport back.
    setup->viewportInset()->setViewportInset(true);
    setup->viewportInset()->setViewportInset(true);
    setup->viewportInset()->setViewportInset(false);
    setup->viewportInset()->setViewportInset(false);
    EXPECT_EQ((Events{"pushViewport 24", "restoreViewPort"}), rs.core.calls);
}

// The uu-dob manager's hook hears when the veil goes up and when the override position is set.
TEST_F(ViewerTest, TheUuDobHookHearsTheVeilGoUpAndTheOverridePosition)
{
    struct Hook final : PixUuDobViewerHook
    {
        void onViewerIgnoringWorld() override { ++calls; }
        int calls = 0;
    } hook;
    setup->setUuDobManager(&hook);
    viewer->setIgnoringWorld(true);
    EXPECT_EQ(hook.calls, 1);
    viewer->setIgnoringWorld(true);  // no change
    EXPECT_EQ(hook.calls, 1);
    // Setting the position calls the hook even though the veil is already up.
    viewer->setOverridePosition(Triple(1, 2, 3));
    EXPECT_EQ(hook.calls, 2);
    viewer->setIgnoringWorld(false);
    EXPECT_EQ(hook.calls, 2);
    setup->setUuDobManager(nullptr);
    // Without a manager the veil must still go up; the old hook's count shows that it was really
    // let go.
    viewer->setIgnoringWorld(true);
    EXPECT_EQ(hook.calls, 2);
}

TEST_F(ViewerTest, UuDoidsAreKeptOnceAndClearedWhenTheVeilGoesUp)
{
    placeCamera(Triple(0, 0, 0));
    TestPresence p;
    p.doid = 88;
    p.centre = Triple(0, 0, -30);
    TestViewable other("other", &events);
    other.presence = &p;
    other.subs[0].arrived = other.subs[1].arrived = 0;
    other.placeSphere(Triple(0, 0, -30), 1.0, 100.0);
    add(other);
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);

    viewer->addUuDoid(88);
    viewer->addUuDoid(88);
    viewer->removeUuDoid(88);
    // Removed once: no longer uu, so it waits on vis.
    viewer->setIgnoringWorld(true);
    frame();
    EXPECT_EQ(setup->notReadyReason(), ViewerWaitingOnNonUuDobs);
    // The veil comes down first, since raising it again without a change would not clear the set.
    viewer->setIgnoringWorld(false);
    viewer->addUuDoid(88);
    viewer->setIgnoringWorld(true);  // clears the set
    frame();
    // Had the mark survived, 88 would count as uu. Cleared, it counts with the pilot, 2 of 4
    // arrived, below the 60 % needed.
    EXPECT_EQ(setup->notReadyReason(), ViewerWaitingOnNonUuDobs);
    viewer->registrar()->removeViewable(other.node);
    viewer->registrar()->removeViewable(pilot.node);
}

// The uu-dob service marks doids from inside an object's domain, with domain heaps as in the
// application: the set is none of that domain's heap and outlives it.
TEST_F(ViewerTest, UuDoidsMarkedInsideAnObjectsDomainOutliveIt)
{
    placeCamera(Triple(0, 0, 0));
    TestPresence p;
    p.doid = 88;
    p.centre = Triple(0, 0, -30);
    TestViewable other("other", &events);
    other.presence = &p;
    other.subs[0].arrived = other.subs[1].arrived = 0;
    other.placeSphere(Triple(0, 0, -30), 1.0, 100.0);
    add(other);
    TestPresence pilotPresence;
    TestViewable pilot("pilot", &events);
    addPilot(pilot, pilotPresence);

    // Up before the marking starts, as raising it later would empty the set.
    viewer->setIgnoringWorld(true);
    DomainRun service;
    service([&] {
        // Two hundred entries make the set grow while the domain is active, and 88 is among them.
        for (u64 doid = 1; doid <= 200; ++doid)
            viewer->addUuDoid(doid);
        viewer->removeUuDoid(7);
    });
    // Whatever the set had taken from this domain's heap would be gone from here on.
    service.end();
    // The set grows again and answers after the domain ended: 88 is uu, so the veil does not
    // wait on vis for it.
    for (u64 doid = 1000; doid <= 1400; ++doid)
        viewer->addUuDoid(doid);
    // Takes out a doid that was marked inside the ended domain, so the older entries are reached
    // too and not just the new ones.
    viewer->removeUuDoid(150);
    frame();
    EXPECT_NE(setup->notReadyReason(), ViewerWaitingOnNonUuDobs);
    viewer->registrar()->removeViewable(other.node);
    viewer->registrar()->removeViewable(pilot.node);
}

// The shadows' computations are the events scheduled 5 to 10 seconds ahead.
size_t ShadowEvents(const RecordingEventQueue& queue)
{
    // The range tells shadows from the force march, whose delays of 0, 0.005 and 0.03 lie well
    // below it.
    return size_t(std::count_if(queue.pending.begin(), queue.pending.end(),
                                [](const RecordingEventQueue::Entry& e) { return e.delay >= 5.0 && e.delay <= 10.0; }));
}

TEST_F(ViewerTest, AStaticShadowIsMadeWhileTheDescriptionWantsOneAndStaticShadowsAreOn)
{
    // The knob is one of two switches; the viewer's own, used further down, has to be on as well.
    knobs->perfKnobManagerController()->setShadowsViewable(1);
    placeCamera(Triple(0, 0, 0));
    TestViewable v("house", &events);
    v.placeSphere(Triple(0, 0, -10), 1.0, 100.0);
    v.desc.staticShadowWanted = 1;
    v.desc.staticShadowDirty = 1;
    add(v);
    frame();
    EXPECT_EQ(ShadowEvents(queue), 1u);
    // The viewer clears the flag once it has dealt with the change, so the object does not have
    // to.
    EXPECT_EQ(v.desc.staticShadowDirty, 0);
    // Dirty again: asked to recompute, already scheduled.
    v.desc.staticShadowDirty = 1;
    frame();
    EXPECT_EQ(ShadowEvents(queue), 1u);
    EXPECT_EQ(v.desc.staticShadowDirty, 0);
    // No longer wanted: the shadow goes with its computation.
    v.desc.staticShadowWanted = 0;
    v.desc.staticShadowDirty = 1;
    frame();
    EXPECT_EQ(ShadowEvents(queue), 0u);
    EXPECT_EQ(v.desc.staticShadowDirty, 0);
    // The computation still pending was taken off the queue, not left to run for a shadow that is
    // gone.
    EXPECT_EQ(queue.removed.size(), 1u);

    // Switched off in the viewer: none is made; a hidden description is not looked at.
    setup->setTerrainStaticShadows(false);
    // Wanted again, but not dirty: with the switch off no shadow is made for it.
    v.desc.staticShadowWanted = 1;
    frame();
    EXPECT_EQ(ShadowEvents(queue), 0u);
    setup->setTerrainStaticShadows(true);
    v.desc.shown = 0;
    frame();
    EXPECT_EQ(ShadowEvents(queue), 0u);
    // Shown again, then removed with its node.
    v.desc.shown = 1;
    // The flag is still 0 here, so a shadow that is wanted and missing is made even when nothing
    // is marked dirty.
    frame();
    EXPECT_EQ(ShadowEvents(queue), 1u);
    // Removing the node takes its shadow and the scheduled computation along.
    viewer->registrar()->removeViewable(v.node);
    EXPECT_EQ(ShadowEvents(queue), 0u);
}

TEST_F(ViewerTest, HotKeysWithControlAndShiftToggleTheHudSettingsAndControlAloneDoesNothing)
{
    // Made with new because deleteMe at the end of the test disposes of it; as a local it would be
    // destroyed twice.
    PoUiDistributor& distributor = *new PoUiDistributor;
    distributor.setRunMode(RunModeOperating);
    struct Keyboard final : PiUiEventSink
    {
        void onUiEvent(UiEvent& e) override { keys.push_back(char(e.value0)); }
        std::string keys;
    } keyboard;
    // Receives the keys that no one before it has taken, which shows what the viewer lets through.
    distributor.setKeyboardSink(&keyboard);
    setup->setUiDistributor(&distributor);
    // Sends an event the way the window would, as a key press unless told otherwise.
    auto press = [&](char key, u32 modifiers, s32 type = UiEventTypeKeyDown) {
        UiEvent e;
        e.type = type;
        e.value0 = key;
        e.modifierFlags = modifiers;
        distributor.uiEventSink()->onUiEvent(e);
    };
    // 99 is the answer for a variable that was not set, a value none of the hot keys writes.
    auto value = [&](const char16_t* name) { return EnvIntegerVariable(env, GetStringId(name), 99); };
    const u32 both = UiModifierFlagsControl | UiModifierFlagsShift;
    // The values expected after the first and the second press. Most keys switch between 1 and 0,
    // N goes on from 1 to 2, and U sets 2 each time.
    struct Case
    {
        char key;
        const char16_t* name;
        u64 first;
        u64 second;
    } cases[] = {
        {'F', u"flipHud", 1, 0}, {'H', u"hostHud", 1, 0}, {'M', u"musicHud", 1, 0},
        {'Q', u"downloadHud", 1, 0}, {'N', u"showNeighborhoodZones", 1, 2}, {'U', u"flipCamera", 2, 2},
    };
    for (const Case& c : cases) {
        // Control alone, shift alone, a key release: nothing.
        press(c.key, UiModifierFlagsControl);
        press(c.key, UiModifierFlagsShift);
        press(c.key, both, UiEventTypeKeyUp);
        // Still unset, so none of the three incomplete presses reached the setting.
        EXPECT_EQ(value(c.name), 99u) << c.key;
        press(c.key, both);
        EXPECT_EQ(value(c.name), c.first) << c.key;
        press(c.key, both);
        EXPECT_EQ(value(c.name), c.second) << c.key;
    }
    // "A", "P", "S" and "W" with control alone are taken by the viewer and do nothing; "B" is not
    // the viewer's and goes to the keyboard.
    std::vector<u64> before;
    // The settings as the presses above left them, to compare with after the keys that must change
    // nothing.
    for (const Case& c : cases)
        before.push_back(value(c.name));
    keyboard.keys.clear();
    for (char key : {'A', 'P', 'S', 'W', 'B'})
        press(key, UiModifierFlagsControl);
    // The other four are swallowed without effect: they neither reach the keyboard nor alter a
    // setting.
    EXPECT_EQ(keyboard.keys, "B");
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(value(cases[i].name), before[i]) << cases[i].key;
    distributor.setRunMode(RunModeFrozen);
    distributor.deleteMe();
}

} // namespace

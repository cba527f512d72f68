/*
 * Drives the object services as a running client would: first just their start and stop against a
 * bare environment, then mouse clicks sent through the client screen's distributor. In the fixture
 * an event goes from the distributor to the services' viewport stage, which picks an object
 * through the viewer's view, and whatever the stage does not take lands in a recording sink. The
 * tests therefore read two records side by side, the interactions the object ran and the events
 * the sink received. Viewer, presence directory and object map are published in the environment
 * before the services are made.
 */
#include "Client/ClientObjectServices.h"

#include "AnsweringDoidDiraMap.h"
#include "Camera/PixAnimoCam.h"
#include "ClientScreen/ClientScreenEventDistributor.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gui/UiEventBuilder.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "RecordingViewer.h"
#include "Ui/PiUiWindow.h"
#include "Wob/WobSelectionService.h"
#include "Wob/WobViewerScreenPick.h"
#include "WobTestObjects.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(WobClientStartUp, TheStartUpMakesThePublishedServicesAndStopsThem)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    ClientObjectServicesMaker make = GetClientObjectServicesMaker();
    ASSERT_NE(make, nullptr);
    PixClientObjectServices* services = make(env);
    ASSERT_NE(services, nullptr);
    // The environment's value carries no type, so the cast relies on the name and the type
    // belonging together.
    auto* selection = static_cast<PixWobSelectionService*>(env->variable(StringId(WobSelectionServiceEnvName)));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(env->variable(StringId(WobScreenPickEnvName)), static_cast<void*>(WobViewerScreenPick()));
    PixWobSelectionRequest* request = selection->newSelectionRequest();
    ASSERT_NE(request, nullptr);
    services->setPilotDoid(0);
    services->stop();
    // Stopping must take back both names, or later readers of the environment would still find
    // services that have ended. The store is deleted after these checks because the environment
    // comes from it.
    EXPECT_EQ(env->variable(StringId(WobSelectionServiceEnvName)), nullptr);
    EXPECT_EQ(env->variable(StringId(WobScreenPickEnvName)), nullptr);
    store->deleteMe();
}

}  // namespace

namespace {

constexpr u64 PilotDoid = 7;

// At the origin looking along -z, 90 degrees across the view.
class NinetyDegreeViewer final : public ViewerWithoutWorld, public PixViewerViewSource
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override { *out = RenderSettingsBlock{}; }
    PixViewableRegistrar* registrar() override { return nullptr; }
    // The viewer serves as its own view source, so the pick gets its camera from currentView()
    // below.
    PixViewerViewSource* viewSource() override { return this; }
    void updateView(CameraView&) override {}
    void currentView(CameraView* out) override
    {
        *out = CameraView{};
        out->orientation = FastOri::identity();
        // The tangent of half of 90 degrees is 1, so at depth 10 the view reaches 10 units to
        // either side. That keeps the pixel sums in the tests simple.
        out->fieldOfView = 90.0;
    }
};

class SizedViewport final : public PiUiWindow
{
public:
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return width; }
    int clientHeight() override { return height; }
    // Public so that a test can resize the viewport between two clicks.
    int width = 100;
    int height = 100;
};

// A clickable object placed in the world, the viewer's view, the pilot, and the client screen's
// distribution with the object services as its stage before the default sink.
class WobClientPointingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        db = NewWorldPresenceDatabase();
        SetWobPresenceDirectory(env, db->wobPresenceDirectory());
        SetViewer(env, &viewer);
        // Converted to the PixDoidDiraMap face before it is stored, so the stored address is that
        // of the face and not of the whole test map.
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        map.offer<PiWobAvatar>(PilotDoid, &pilot);

        object.centre = Triple(2, 1, -10);
        object.radius = 0.5;
        object.defaultIndex = 2;
        click.centre = object.centre;
        object.clickable = &click;
        PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
        // addPresence() gives a node without a place; updatePresence() then sets the position and
        // radius that the pick searches by.
        directory->updatePresence(directory->addPresence(&object), object.centre, object.radius);

        services = GetClientObjectServicesMaker()(env);
        services->setPilotDoid(PilotDoid);
        services->setClientWindows(&screen, &viewport);
        // The stage stands in front of the recording sink, so next receives just what the object
        // services let through.
        screen.setDefaultUiEventSink(services->viewportStage(&next));
        screen.setOperating(true);
    }
    // Works back from the users to what they use: the windows are detached and the services
    // stopped while the directory and viewer still exist, then the object leaves the directory
    // before its database is deleted. The store goes last, since env is still needed to clear the
    // viewer.
    void TearDown() override
    {
        services->setClientWindows(nullptr, nullptr);
        services->stop();
        db->wobPresenceDirectory()->removePresence(object.directoryNode);
        db->deleteMe();
        SetViewer(env, nullptr);
        store->deleteMe();
    }
    void deliver(UiEvent event) { screen.onUiEvent(event); }
    // Sends three events, so a click that nobody takes adds three entries to the sink and one that
    // the object takes adds two.
    void clickAt(int x, int y)
    {
        deliver(UiEventBuilder::move(x, y));
        deliver(UiEventBuilder::press(x, y));
        deliver(UiEventBuilder::release(x, y));
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxWorldPresenceDatabase* db = nullptr;
    NinetyDegreeViewer viewer;
    AnsweringDoidDiraMap map;
    TestPilot pilot{PilotDoid};
    TestObject object{11};
    CentreClick click;
    SizedViewport viewport;
    RecordingSink next;
    ClientScreenEventDistributor screen;
    PixClientObjectServices* services = nullptr;
};

TEST_F(WobClientPointingTest, ALeftClickOnAPlacedObjectRunsItsDefaultInteraction)
{
    // (2, 1, -10) seen at 90 degrees across 100 pixels projects to (60, 45): pixel (59.5, 44.5).
    clickAt(60, 44);
    // The pick looks through the middle of the pixel, (60.5, 44.5), which at depth 10 is the point
    // (2.1, 1.1). That is about 0.14 from the centre (2, 1) and so within the radius of 0.5.
    ASSERT_EQ(object.executed.size(), 1u);
    EXPECT_EQ(object.executed[0].first, 2);
    EXPECT_EQ(object.executed[0].second, &pilot);
    // The move and the press go on to the default sink; the release was the object's.
    ASSERT_EQ(next.events.size(), 2u);
    EXPECT_EQ(next.events[0].first, UiEventTypeMousePositionChange);
    EXPECT_EQ(next.events[1], (std::pair<s32, s32>(UiEventTypeLeftMouseButton, UiButtonStateDown)));
    EXPECT_EQ(screen.lastStage(), 10);
}

TEST_F(WobClientPointingTest, AClickBesideTheObjectGoesOnToTheDefaultSink)
{
    // Pixel (70, 44) passes 2.1 beside the centre at its depth; the radius is 0.5.
    clickAt(70, 44);
    EXPECT_TRUE(object.executed.empty());
    ASSERT_EQ(next.events.size(), 3u);
    EXPECT_EQ(next.events[2], (std::pair<s32, s32>(UiEventTypeLeftMouseButton, UiButtonStateUp)));
    // Keys pass through untouched.
    deliver(UiEventBuilder::key(65));
    EXPECT_EQ(next.events.size(), 4u);
}

TEST_F(WobClientPointingTest, TheViewFollowsTheViewportsSize)
{
    // Halved, the view puts the object at (25 + 25 * 2 / 10, 25 - 25 / 10) = (30, 22.5).
    viewport.width = 50;
    viewport.height = 50;
    clickAt(60, 44);
    EXPECT_TRUE(object.executed.empty());
    // The middle of this pixel is (30.5, 22.5), which at depth 10 is (2.2, 1): 0.2 from the
    // centre, a hit.
    clickAt(30, 22);
    EXPECT_EQ(object.executed.size(), 1u);
}

TEST_F(WobClientPointingTest, AMouseFocusHolderKeepsTheClickFromTheWorld)
{
    class Holder final : public PiUiFocusHolder
    {
    public:
        void onUiFocusLost() override {}
        PiUiEventSink* uiEventSink() override { return &sink; }
        RecordingSink sink;
    } holder;
    screen.setMouseFocus(&holder);
    clickAt(60, 44);
    EXPECT_TRUE(object.executed.empty());
    EXPECT_EQ(holder.sink.events.size(), 3u);
    EXPECT_TRUE(next.events.empty());
    // The holder is a local and ends with this test body, while the screen lives on into TearDown,
    // so the focus is given up first.
    screen.setMouseFocus(nullptr);
}

TEST_F(WobClientPointingTest, ARightClickOnAPlacedObjectOpensItsMenuAndTheChosenEntryRuns)
{
    // The GUI's menus start after the object services, as in the program.
    PinTestFonts();
    RecordingMenuPlatform platform;
    GuiMenuManager2* menus = NewGuiMenuManager2();
    menus->setEnvironment(env);
    menus->setPlatform(&platform);
    menus->setRunMode(RunModeOperating);
    object.names = {u"Sit", u"Hidden", u"Pick up", u"Wave"};
    // With index 1 hidden, the menu entries 0, 1 and 2 stand for the interactions 0, 2 and 3.
    // SetUp made 2 the default, which is why entries[1] is expected to be selected.
    object.shown = {true, false, true, true};

    deliver(UiEventBuilder::move(60, 44));
    deliver(UiEventBuilder::press(60, 44, true));
    deliver(UiEventBuilder::release(60, 44, true));
    EXPECT_TRUE(object.executed.empty());
    // The move and the press go on; the release opened the menu.
    ASSERT_EQ(next.events.size(), 2u);
    EXPECT_EQ(next.events[1], (std::pair<s32, s32>(UiEventTypeRightMouseButton, UiButtonStateDown)));
    ASSERT_EQ(platform.windows.size(), 1u);
    EXPECT_TRUE(platform.windows[0]->shown);

    // Three entries (the hidden one left out), the default one ("Pick up") selected.
    PixGuiMenuUiControls* controls = menus->menuUiControls();
    std::vector<u32> entries;
    // Walks the entries by their ids. It ends at id 0 or on coming round to the first entry, and
    // the limit of 8 keeps a faulty chain from looping forever.
    for (u32 id = controls->topSelection(); id != 0 && entries.size() < 8; id = controls->nextSelection(id)) {
        if (!entries.empty() && id == entries.front())
            break;
        entries.push_back(id);
    }
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(controls->selection(), entries[1]);

    // Choosing the entry after it runs "Wave" (index 3) for the pilot.
    controls->selectNext();
    EXPECT_TRUE(controls->activateMenuChoice(0));
    ASSERT_EQ(object.executed.size(), 1u);
    EXPECT_EQ(object.executed[0].first, 3);
    EXPECT_EQ(object.executed[0].second, &pilot);
    // The GUI takes its menus away (it unpublishes them first) while the adapter still holds the
    // one it made; stopping afterwards must not touch it.
    env->setVariable(StringId(u"guiMenuManager"), nullptr, true);
    menus->deleteMe();
}

TEST_F(WobClientPointingTest, ARightClickWithoutTheGuisMenusOpensNothing)
{
    deliver(UiEventBuilder::move(60, 44));
    deliver(UiEventBuilder::press(60, 44, true));
    deliver(UiEventBuilder::release(60, 44, true));
    EXPECT_TRUE(object.executed.empty());
    // The sink holds the move and the press. The release is still kept from it, although no menu
    // could be opened.
    EXPECT_EQ(next.events.size(), 2u);
}

}  // namespace

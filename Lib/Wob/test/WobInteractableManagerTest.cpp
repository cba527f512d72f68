/*
 * Tests the manager that turns a point in the view into a hovered object and mouse events into
 * interactions or menus. A test scripts which objects lie under a pixel, asks interactableAt() for
 * the event sink at that point and sends events to it; the outcome shows in the object's executed
 * list, the menus made and the events passed on to the next handler. The fixture wires the manager
 * up fully, with a pilot, a view of 200 by 100 and a camera. The last part checks the separate
 * search for a nearby presence by subtype, using a small directory of its own.
 */
#include "Wob/WobInteractableManager.h"

#include "AnsweringDoidDiraMap.h"
#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gui/UiEventBuilder.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "ObjectInOwnDomain.h"
#include "ScriptedScreenPick.h"
#include "Wob/PixWobScreenPick.h"
#include "WobTestObjects.h"
#include "World/PixWobPresenceDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 PilotDoid = 7;

class WobInteractableManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        PinTestFonts();
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        map.offer<PiWobAvatar>(PilotDoid, &pilot);
        menuManager = NewGuiMenuManager2();
        menuManager->setPlatform(&platform);
        menuManager->setRunMode(RunModeOperating);
        // Wraps the real menu manager and keeps a list of the menus made through it, which the
        // tests read as menus->made. The manager under test is given this wrapper.
        menus = std::make_unique<KeepingMenuManager>(menuManager->menuManager());

        manager = NewWobInteractableManager();
        manager->setEnvironment(env);
        manager->setMenuManager(menus.get());
        manager->setView(&view);
        manager->setScreenPick(&pick);
        manager->setNextEventHandler(&next);
        manager->setRunMode(RunModeOperating);
        // Starts the lookup of the pilot's object in the map, which already offers it, so clicks
        // have a pilot from the first test line on.
        manager->setPilotDoid(PilotDoid);
        CameraView camera{};
        camera.position = Triple(1, 2, 3);
        camera.orientation = FastOri::identity();
        // Given after setRunMode(), because going into operation forgets the camera view. Set
        // earlier, it would be lost and no point would hover anything.
        manager->setCameraView(camera);
    }
    // The manager goes first, as it was given the environment and the menus; the store that owns
    // the environment goes last.
    void TearDown() override
    {
        manager->deleteMe();
        menuManager->deleteMe();
        store->deleteMe();
    }
    // Hovers the point before delivering, so the event reaches the sink of whatever lies there
    // now. The point comes from hover()'s defaults, (50, 40), and not from the event; an event
    // elsewhere needs sendAt().
    void send(UiEvent event) { hover()->onUiEvent(event); }
    void sendAt(int x, int y, UiEvent event) { hover(x, y)->onUiEvent(event); }
    // A miss is recorded as a failure, and the recording sink stands in so that the test can go on
    // without a null pointer.
    PiUiEventSink* hover(int x = 50, int y = 40)
    {
        PiUiEventSink* sink = manager->interactableAt(x, y, &distance);
        EXPECT_NE(sink, nullptr);
        return sink != nullptr ? sink : &next;
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    AnsweringDoidDiraMap map;
    TestPilot pilot{PilotDoid};
    RecordingMenuPlatform platform;
    GuiMenuManager2* menuManager = nullptr;
    std::unique_ptr<KeepingMenuManager> menus;
    CountingViewSize view{200, 100};
    ScriptedScreenPick pick;
    RecordingSink next;
    WobInteractableManager* manager = nullptr;
    double distance = -1;
};

TEST_F(WobInteractableManagerTest, APointOverAnInteractableObjectHoversItThroughThePick)
{
    TestObject object(42);
    pick.place(50, 40, {{&object, 12.5}});
    // One call must do two things: give back the sink and remember the object as hovered. The call
    // recorded by the scripted pick then shows what the manager passed on: the view's size, the
    // camera, the environment's directory and a filter.
    PixWobInteractableHover* sink = manager->interactableAt(50, 40, &distance);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(manager->hoveredPresence(), static_cast<PiWobPresence*>(&object));
    EXPECT_EQ(manager->hoveredInteractable(), static_cast<PiWobInteractable*>(&object));
    EXPECT_DOUBLE_EQ(distance, 12.5);
    ASSERT_EQ(pick.calls.size(), 1u);
    const ScriptedScreenPick::Call& call = pick.calls[0];
    EXPECT_EQ(call.width, 200);
    EXPECT_EQ(call.height, 100);
    EXPECT_DOUBLE_EQ(call.maxDistance, 1000.0);
    EXPECT_EQ(call.directory, GetWobPresenceDirectory(env));
    EXPECT_TRUE(call.filtered);
    EXPECT_DOUBLE_EQ(call.cameraPosition.x(), 1.0);
    EXPECT_DOUBLE_EQ(call.cameraPosition.z(), 3.0);

    // The hover face gives itself as the event sink and the object's own faces by name.
    EXPECT_EQ(sink->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiEventSink)), 0),
              static_cast<PiUiEventSink*>(sink));
    EXPECT_EQ(sink->getInterface(StringId(u"TestExtraFace"), 0), &object.extraFace);
    EXPECT_EQ(sink->getInterface(StringId(u"NoSuchFace"), 0), nullptr);

    // Moving off the object clears the hover.
    EXPECT_EQ(manager->interactableAt(60, 40, &distance), nullptr);
    EXPECT_EQ(manager->hoveredInteractable(), nullptr);
}

TEST_F(WobInteractableManagerTest, PointsOutsideTheViewOrWithoutACameraHoverNothing)
{
    TestObject object(42);
    struct Case
    {
        int x, y;
    };
    // Each case lies one pixel past an edge of the 200 by 100 view, whose valid pixels run from 0
    // to 199 and from 0 to 99. An object is placed even there, so a null answer cannot come from
    // an empty spot.
    for (const Case c : {Case{200, 40}, Case{-1, 40}, Case{50, 100}, Case{50, -1}}) {
        pick.place(c.x, c.y, {{&object, 1.0}});
        pick.place(50, 40, {{&object, 1.0}});
        // Hovers a valid point first, so that the null check at the end of the loop shows the
        // hover being cleared and not merely never set.
        ASSERT_NE(manager->interactableAt(50, 40, &distance), nullptr);
        pick.calls.clear();
        EXPECT_EQ(manager->interactableAt(c.x, c.y, &distance), nullptr) << c.x << "," << c.y;
        // The point is refused before the pick is asked.
        EXPECT_TRUE(pick.calls.empty());
        EXPECT_EQ(manager->hoveredInteractable(), nullptr);
    }
    // The last point inside the view still picks.
    pick.place(199, 99, {{&object, 1.0}});
    EXPECT_NE(manager->interactableAt(199, 99, &distance), nullptr);

    // Operating again forgets the camera view until it is given anew.
    manager->setRunMode(RunModeReboot);
    EXPECT_EQ(manager->interactableAt(199, 99, &distance), nullptr);
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    pick.calls.clear();
    EXPECT_EQ(manager->interactableAt(199, 99, &distance), nullptr);
    // No call was recorded, so the missing camera stops the manager before the pick, even though
    // an object is placed at this pixel.
    EXPECT_TRUE(pick.calls.empty());
}

TEST_F(WobInteractableManagerTest, AFixedViewSizeIsUsedWithoutAskingTheView)
{
    TestObject object(42);
    // x = 250 lies beyond the view's own width of 200, so a hit here is possible only with the
    // fixed width of 300.
    pick.place(250, 40, {{&object, 1.0}});
    manager->setViewSize(300, 50);
    // Reset after setViewSize(), so that only questions asked during the pick are counted.
    view.asked = 0;
    EXPECT_NE(manager->interactableAt(250, 40, &distance), nullptr);
    EXPECT_EQ(view.asked, 0);
    ASSERT_FALSE(pick.calls.empty());
    EXPECT_EQ(pick.calls.back().width, 300);
    EXPECT_EQ(pick.calls.back().height, 50);
    // The fixed height is 50, so the last valid row is 49.
    EXPECT_EQ(manager->interactableAt(250, 50, &distance), nullptr);
}

TEST_F(WobInteractableManagerTest, ThePickPassesOverObjectsThatCannotBeUsed)
{
    TestObject plain(1);
    plain.interactable = false;
    TestCarriable carriable;
    TestObject unplaced(2);
    unplaced.carriable = &carriable;
    // The two carriable objects are set up alike except for the step: at step 0 the object is
    // passed over, while placed keeps its initial step and is accepted.
    unplaced.step = 0;
    TestObject placed(3);
    placed.carriable = &carriable;
    // All three lie under one pixel, nearest first. The filter must turn down the ones at 1.0 and
    // 2.0 for the pick to reach the one at 3.0.
    pick.place(50, 40, {{&plain, 1.0}, {&unplaced, 2.0}, {&placed, 3.0}});
    EXPECT_NE(manager->interactableAt(50, 40, &distance), nullptr);
    EXPECT_EQ(manager->hoveredPresence(), static_cast<PiWobPresence*>(&placed));

    // The nearest usable object refusing the manager's menu kind is not hovered, and nothing
    // behind it is either.
    TestObject refusing(4);
    // The menu kind is judged after the pick has chosen, not by the filter. The object at 1.0
    // therefore ends the search, and the usable one at 3.0 behind it stays out of reach.
    refusing.acceptedKind = 0;
    pick.place(51, 40, {{&refusing, 1.0}, {&placed, 3.0}});
    EXPECT_EQ(manager->interactableAt(51, 40, &distance), nullptr);
    EXPECT_EQ(manager->hoveredPresence(), nullptr);
}

TEST_F(WobInteractableManagerTest, ALeftClickRunsTheDefaultInteractionForThePilot)
{
    // SetUp's setPilotDoid() has already asked the map for the pilot.
    ASSERT_FALSE(map.asked.empty());
    EXPECT_EQ(map.asked.back().doid, PilotDoid);
    EXPECT_TRUE(map.asked.back().started);
    TestObject object(42);
    object.defaultIndex = 2;
    pick.place(50, 40, {{&object, 1.0}});
    send(UiEventBuilder::press(50, 40));
    // The press only remembers the object; the interaction waits for the release.
    EXPECT_EQ(manager->pressedInteractable(), static_cast<PiWobInteractable*>(&object));
    EXPECT_TRUE(object.executed.empty());
    send(UiEventBuilder::release(50, 40));
    ASSERT_EQ(object.executed.size(), 1u);
    EXPECT_EQ(object.executed[0].first, 2);
    EXPECT_EQ(object.executed[0].second, &pilot);
    // The press went on to the next handler, the release did not.
    ASSERT_EQ(next.events.size(), 1u);
    EXPECT_EQ(next.events[0], (std::pair<s32, s32>(UiEventTypeLeftMouseButton, UiButtonStateDown)));

    // A double click runs it again; a move passes on.
    send(UiEventBuilder::doubleClick(50, 40));
    EXPECT_EQ(object.executed.size(), 2u);
    send(UiEventBuilder::move(50, 40));
    EXPECT_EQ(next.events.back().first, UiEventTypeMousePositionChange);
}

TEST_F(WobInteractableManagerTest, WithoutAPilotAClickRunsNothing)
{
    manager->setPilotDoid(0);
    const size_t asked = map.asked.size();
    EXPECT_TRUE(map.asked.back().cancelled || map.asked.back().started);
    TestObject object(42);
    pick.place(50, 40, {{&object, 1.0}});
    // A left release runs the default interaction even without a press before it, so a single
    // release is enough to show whether a pilot is there.
    send(UiEventBuilder::release(50, 40));
    EXPECT_TRUE(object.executed.empty());
    EXPECT_EQ(map.asked.size(), asked);  // no lookup for doid 0

    // A pilot whose object is not found yet: the lookup is pending, clicks run nothing.
    map.hold = true;
    manager->setPilotDoid(PilotDoid);
    send(UiEventBuilder::release(50, 40));
    EXPECT_TRUE(object.executed.empty());
    map.answerHeld();
    // The same event that ran nothing before the answer now runs the interaction once. The earlier
    // release was dropped and not saved up.
    send(UiEventBuilder::release(50, 40));
    EXPECT_EQ(object.executed.size(), 1u);

    // A new pilot cancels the pending lookup of the old one.
    manager->setPilotDoid(8);
    manager->setPilotDoid(9);
    ASSERT_GE(map.asked.size(), 2u);
    // The last two lookups are those for 8 and 9 in that order, so the second from the end is the
    // one for 8.
    EXPECT_TRUE(map.asked[map.asked.size() - 2].cancelled);
}

TEST_F(WobInteractableManagerTest, AnObjectWithItsOwnMenuOpensItInsteadOfInteracting)
{
    TestPullDownProvider provider;
    TestObject object(42);
    object.provider = &provider;
    pick.place(50, 40, {{&object, 1.0}});
    // The provider takes the place of the default interaction: it receives the object's doid and
    // the point, and the executed list stays empty.
    send(UiEventBuilder::release(50, 40));
    EXPECT_TRUE(object.executed.empty());
    ASSERT_EQ(provider.opened.size(), 1u);
    EXPECT_EQ(provider.opened[0].doid, 42u);
    EXPECT_EQ(provider.opened[0].x, 50);
}

TEST_F(WobInteractableManagerTest, ARightClickOnAnObjectOpensItsInteractionMenu)
{
    TestObject object(42);
    pick.place(50, 40, {{&object, 1.0}});
    send(UiEventBuilder::press(50, 40, true));
    send(UiEventBuilder::release(50, 40, true));
    // The press goes on; the release is the object's.
    ASSERT_EQ(next.events.size(), 1u);
    EXPECT_EQ(next.events[0].second, UiButtonStateDown);
    EXPECT_TRUE(object.executed.empty());
    ASSERT_EQ(menus->made.size(), 1u);
    EXPECT_TRUE(menus->made[0]->isOpen());
    EXPECT_EQ(MenuTexts(menus->made[0]), (std::vector<std::u16string>{u"Action A", u"Action B", u"Action C"}));
    // The object becomes the target that a later menu choice runs on, while the pressed object is
    // cleared by the release.
    EXPECT_EQ(manager->menuTarget(), &object);
    EXPECT_EQ(manager->pressedInteractable(), nullptr);
}

TEST_F(WobInteractableManagerTest, ARightReleaseOverAnotherObjectOpensNoMenu)
{
    TestObject first(42);
    TestObject second(43);
    pick.place(50, 40, {{&first, 1.0}});
    pick.place(60, 40, {{&second, 1.0}});
    send(UiEventBuilder::press(50, 40, true));
    // Hovers the second object before the release arrives, so the pressed and the hovered object
    // differ and no menu opens. The release is still taken: next keeps only the press.
    sendAt(60, 40, UiEventBuilder::release(60, 40, true));
    EXPECT_TRUE(menus->made.empty());
    EXPECT_EQ(next.events.size(), 1u);
    // Released, the press is forgotten: the next right release goes on.
    sendAt(60, 40, UiEventBuilder::release(60, 40, true));
    EXPECT_EQ(next.events.size(), 2u);
}

TEST_F(WobInteractableManagerTest, AnObjectWhoseDomainEndsIsForgotten)
{
    ObjectInOwnDomain<TestObject> doomed(42, 0);  // nothing on the heap: its destructor never runs
    pick.place(50, 40, {{doomed.object, 1.0}});
    // The press makes the manager hold the object twice, as hovered and as pressed, so both
    // references are at stake when the domain ends.
    send(UiEventBuilder::press(50, 40));
    ASSERT_NE(manager->hoveredInteractable(), nullptr);
    doomed.end();
    // None of these may give back the old pointer, since the object behind it can no longer be
    // used.
    EXPECT_EQ(manager->hoveredInteractable(), nullptr);
    EXPECT_EQ(manager->pressedInteractable(), nullptr);
    EXPECT_EQ(manager->hoveredPresence(), nullptr);
}

TEST_F(WobInteractableManagerTest, TheInteractionMenuListsTheShownInteractionsAndRunsTheChoice)
{
    TestObject object(42, 15);
    object.shown[1] = false;
    // Index 13 is marked as shown and must still be missing from the menu, as it lies past the
    // limit of twelve.
    object.shown[13] = true;
    object.defaultIndex = 3;
    PixWobInteractionMenu* face = manager->interactionMenu();
    ASSERT_NE(face, nullptr);
    face->showInteractionMenu(&object, 30, 20, 0);
    ASSERT_EQ(menus->made.size(), 1u);
    PixGuiMenu* menu = menus->made[0];
    EXPECT_TRUE(menu->isOpen());
    // At most the first twelve, without the hidden one.
    std::vector<std::u16string> expected;
    // The limit counts the object's indices and not the entries shown: 0 to 11 are looked at, 1 is
    // hidden, and eleven entries remain. Index 12 does not move up to fill the gap.
    for (int i = 0; i < 12; ++i)
        if (i != 1)
            expected.push_back(u"Action " + std::u16string(1, char16_t(u'A' + i)));
    EXPECT_EQ(MenuTexts(menu), expected);
    EXPECT_EQ(object.askedFor, &pilot);
    // The default interaction is the one selected.
    EXPECT_EQ(std::u16string(menu->widgetText(menuManager->menuUiControls()->selection())), u"Action D");

    // A choice runs on the menu target. A right click sets it, but this test opens the menu
    // directly and sets it by hand.
    manager->setMenuTarget(&object);
    // The entries are A, C, D, E, F and so on, so widget 4 is F. The object must be given its own
    // index 5, not the widget's place.
    menu->activateMenuChoice(menu->nthWidget(4));  // "Action F", index 5
    ASSERT_EQ(object.executed.size(), 1u);
    EXPECT_EQ(object.executed[0].first, 5);
    EXPECT_EQ(object.executed[0].second, &pilot);
    // The choice uses up the target, which is why the second choice below runs nothing.
    EXPECT_EQ(manager->menuTarget(), nullptr);

    // A second choice after the first has nothing to run on.
    menu->activateMenuChoice(menu->nthWidget(0));
    EXPECT_EQ(object.executed.size(), 1u);
}

TEST_F(WobInteractableManagerTest, AMenuWithNothingShownIsNotOpened)
{
    TestObject object(42, 4);
    for (size_t i = 0; i < object.shown.size(); ++i)
        object.shown[i] = false;
    manager->interactionMenu()->showInteractionMenu(&object, 30, 20, 0);
    // The menu object is made all the same; what must not happen is that a window is shown for it.
    EXPECT_EQ(menus->made.size(), 1u);
    for (RecordingMenuWindow* window : platform.windows)
        EXPECT_FALSE(window->shown);
    EXPECT_TRUE(object.executed.empty());
}

TEST_F(WobInteractableManagerTest, NotOperatingItAnswersNothing)
{
    // This manager has an environment, a view and a pick but is never set to operate, so the run
    // mode is one reason for it to answer null.
    WobInteractableManager* idle = NewWobInteractableManager();
    idle->setEnvironment(env);
    idle->setView(&view);
    idle->setScreenPick(&pick);
    TestObject object(42);
    pick.place(50, 40, {{&object, 1.0}});
    EXPECT_EQ(idle->interactableAt(50, 40, &distance), nullptr);
    EXPECT_TRUE(pick.calls.empty());
    EXPECT_EQ(idle->interactionMenu(), nullptr);
    EXPECT_EQ(idle->runMode(), RunModeReboot);
    idle->setOwnerValue(0x1234);
    EXPECT_EQ(idle->ownerValue(), 0x1234u);
    idle->deleteMe();
}

}  // namespace

namespace {

// A presence with a subtype face.
class SubtypedPresence final : public PiWobPresence, public PixWobSubtype
{
public:
    SubtypedPresence(u64 doid, const WChar* subtype, const Triple& at) : doid_(doid), subtype_(subtype), at_(at) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // The cast matters: the subtype face is the second base, so its address differs from that
        // of the presence. Once the pointer is a void*, the caller has no way to correct it.
        return IsFace<PixWobSubtype>(name) ? static_cast<PixWobSubtype*>(this) : nullptr;
    }
    u64 presenceDoid() override { return doid_; }
    Triple presencePosition() override { return at_; }
    StringId subtypeId() override { return StringId(subtype_); }

private:
    u64 doid_;
    const WChar* subtype_;
    Triple at_;
};

// Answers its presences in the order listed, those whose position lies within the sphere, and
// counts the query results released.
class ListedDirectory final : public PixWobPresenceDirectory
{
public:
    // A query result with its own copy of the matches, so it does not change if the directory's
    // list does. releaseIterator() deletes it, so it must come from new and must not be used
    // afterwards.
    class Result final : public PixWobPresenceIterator
    {
    public:
        Result(ListedDirectory* owner, std::vector<PiWobPresence*> found) : owner_(owner), found_(std::move(found)) {}
        PiWobPresence* nextPresence() override { return at_ < found_.size() ? found_[at_++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override
        {
            ++owner_->released;
            delete this;
        }

    private:
        ListedDirectory* owner_;
        std::vector<PiWobPresence*> found_;
        size_t at_ = 0;
    };

    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    // Compares the positions stored with the list and asks no presence anything, so a presence
    // whose domain has ended can still be among the results. The radius is inclusive, and matches
    // keep the order listed, not the order of distance.
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        ++queries;
        std::vector<PiWobPresence*> found;
        for (const auto& [presence, at] : listed)
            if (TripleDifference(at, centre).length() <= radius)
                found.push_back(presence);
        return new Result(this, std::move(found));
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    void list(PiWobPresence* presence, const Triple& at) { listed.emplace_back(presence, at); }
    std::vector<std::pair<PiWobPresence*, Triple>> listed;
    int queries = 0;
    int released = 0;
};

TEST(FindPresenceWithSubtype, TheFirstPresenceOfTheSubtypeWithinTheRadius)
{
    FidEnableFidsInThread();
    SubtypedPresence table(1, u"Table", Triple(1, 0, 0));
    SubtypedPresence chair(2, u"Chair", Triple(2, 0, 0));
    SubtypedPresence secondChair(3, u"Chair", Triple(3, 0, 0));
    SubtypedPresence farLamp(4, u"Lamp", Triple(50, 0, 0));
    // Its domain ends before the search: asking it faults, and the search goes on past it.
    ObjectInOwnDomain<SubtypedPresence> doomed(5, u"Bench", Triple(0, 1, 0));
    SubtypedPresence bench(6, u"Bench", Triple(0, 2, 0));
    ListedDirectory directory;
    // The positions are read here, while the doomed presence can still answer; calling
    // doomed.end() before this loop would break it. The doomed one is listed first, so the search
    // for a bench meets it before the usable one.
    for (SubtypedPresence* p : {doomed.object, &table, &chair, &secondChair, &farLamp, &bench})
        directory.list(p, p->presencePosition());
    doomed.end();

    struct Case
    {
        const char* what;
        const WChar* subtype;
        double radius;
        PiWobPresence* expected;
    };
    // The lamp lies 50 away, outside a radius of 10 and inside one of 60. Both chairs lie within
    // 10, so only the order of the list decides between them.
    const Case cases[] = {
        {"the first chair in the directory's order", u"Chair", 10.0, &chair},
        {"a subtype nobody has", u"Sofa", 10.0, nullptr},
        {"a lamp beyond the radius", u"Lamp", 10.0, nullptr},
        {"the same lamp within a wider one", u"Lamp", 60.0, &farLamp},
        {"the bench past the one whose domain ended", u"Bench", 10.0, &bench},
    };
    int searches = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(FindPresenceWithSubtype(&directory, Triple(0, 0, 0), c.radius, StringId(c.subtype)), c.expected)
            << c.what;
        ++searches;
        // The query result is released whether a presence was found or not.
        EXPECT_EQ(directory.released, searches) << c.what;
    }
    // Without a directory the search answers null.
    EXPECT_EQ(FindPresenceWithSubtype(nullptr, Triple(0, 0, 0), 10.0, StringId(u"Chair")), nullptr);
}

}  // namespace

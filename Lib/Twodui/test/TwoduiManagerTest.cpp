// The 2-D UI manager: the pick over pixel and world hot spots, enter and leave, capture while a hot
// spot is pressed, the event override, tooltips, run modes and users whose domains end.
#include "Twodui/TwoduiManager.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementFaces.h"
#include "Tooltip/NativeWindowTooltipManager.h"
#include "ViewWindow.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// Log shared by the users and the event override below, in the order their callbacks run. Tests
// compare the whole vector, so a missing, extra or misplaced callback fails them; SetUp empties
// it, and a test clears it again before a step it wants to check alone.
std::vector<std::string> gCalls;

// Hot spot user that writes events, enters and leaves to gCalls under its name. An event reads
// name:event type/value0@value1,value2, then captured if that flag is set, then hit and the kind
// of the record. A move to (400, 300) sent to a pressed spot gives "a:event 4/400@300,0 captured
// hit0": a move carries x in value0 and y in value1, whereas a press or release carries its
// position in value1 and value2.
class User : public PixTwodHotSpotUser
{
public:
    explicit User(const char* name = "u") : name_(name) {}
    void onTwodHotSpotUiEvent(UiEvent& e, TwodHotSpot*, bool captured, TwodHotSpotHit& hit) override
    {
        gCalls.push_back(name_ + ":event " + std::to_string(e.type) + "/" + std::to_string(e.value0) + "@" +
                         std::to_string(e.value1) + "," + std::to_string(e.value2) + (captured ? " captured" : "") +
                         " hit" + std::to_string(hit.kind));
        if (onEvent)
            onEvent();
    }
    void onTwodHotSpotEnter(TwodHotSpot*) override
    {
        // Logged before the fault is raised, so the entry stays in gCalls as proof that the
        // callback was reached.
        gCalls.push_back(name_ + ":enter");
        if (fault)
            RaiseAccessFault();
    }
    void onTwodHotSpotLeave(TwodHotSpot*) override { gCalls.push_back(name_ + ":leave"); }
    const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int y) override
    {
        // Kept so that a test can see which pointer row the manager passed on.
        lastTooltipY = y;
        return tooltip;
    }
    std::function<void()> onEvent;
    const WChar* tooltip = nullptr;
    int lastTooltipY = -1;
    bool fault = false;

private:
    std::string name_;
};

// Tooltip service that counts the requests to hide and ignores the rest.
class RecordingTooltips final : public PixNativeWindowTooltips
{
public:
    int numShownTooltips() override { return 0; }
    void addTool(void*, int, PixTooltipGenerator*) override {}
    void relayEvent(void*, unsigned, unsigned, unsigned, int, int, int, PixTooltipGenerator*, double) override {}
    void hideTooltips() override { ++hides; }
    void removeTools() override {}
    int hides = 0;
};

// An object made inside a domain of its own, so that the domain can be ended under it.
template <class T>
struct InDomain
{
    // The domain is made and named first, then storage is taken from its own heap and T is built
    // there with its default constructor; a User made this way therefore logs as u. There is no
    // destructor, so the domain goes on until end() or a fault inside it ends it, and object must
    // not be used after that.
    explicit InDomain(const WChar* name)
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, name);
        object = new (m->allocateIn(id, sizeof(T))) T();
    }
    bool alive() const { return FidProcessManager()->isValidFid(id); }
    void end() { FidProcessManager()->terminateFid(id); }
    unsigned id = 0;
    T* object = nullptr;
};

class TwoduiManagerTest : public ::testing::Test
{
protected:
    // Domains are enabled for the thread before the manager exists, and the manager has its window
    // and focus distributor before mode 3 sets it operating. No camera is set here: entering mode
    // 3 again forgets it, so a test with world hot spots calls lookForward afterwards.
    void SetUp() override
    {
        FidEnableFidsInThread();
        gCalls.clear();
        // Room for 64 entries keeps the vector's array from being reallocated inside a callback,
        // as long as a test logs no more than that.
        gCalls.reserve(64);
        manager = NewTwoduiManager();
        manager->setUiWindow(&window);
        manager->setUiFocusDistributor(&focus);
        manager->setRunMode(3);
        spots = manager->twodHotSpotManager();
    }
    // GoogleTest calls this before the fixture's members are destroyed, so window and focus still
    // exist while the manager is taken down.
    void TearDown() override { manager->deleteMe(); }

    // Camera at the origin looking along -z (right +x, up +y), 90 degrees wide: the image plane lies
    // 320 pixels ahead.
    void lookForward(FastOri ori = FastOri(0.0f, 0.0f, 0.0f, 1.0f), Triple at = Triple(0.0, 0.0, 0.0))
    {
        manager->setCameraPos(at);
        manager->setCameraOri(ori);
        // Half the width, 320 pixels, divided by the tangent of half the angle, tan 45 = 1, gives
        // the distance of 320 that RayOf uses as well.
        manager->setCameraFov(90.0);
    }

    // The host's way of delivering a mouse event: the pick, then the event addressed to the presence
    // it found (or not delivered at all when nothing is there).
    bool deliver(UiEvent e, int x, int y)
    {
        double distance = -1.0;
        PiUiPresence* presence = manager->nearestUiPresence(x, y, &distance);
        if (presence == nullptr)
            return false;
        // The presence returned by the pick goes into the event as its target, as a reinterpreted
        // address and not a converted pointer; the sink is then asked of that same presence.
        e.target = reinterpret_cast<PiUiEventTarget*>(presence);
        auto* sink = static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0));
        sink->onUiEvent(e);
        return true;
    }
    // An event reaching the manager as the holder of the mouse focus.
    void captured(UiEvent e)
    {
        // ASSERT_NE leaves this helper but not the test that called it, so after a failure here
        // the test still runs on. No pick is made on this path, which is why a captured event can
        // carry a position far off the hot spot.
        ASSERT_NE(focus.mouseFocus(), nullptr);
        focus.mouseFocus()->uiEventSink()->onUiEvent(e);
    }

    ViewWindow window{640, 480};
    FakeFocusDistributor focus;
    PixTwoduiManager* manager = nullptr;
    PixTwodHotSpotManager* spots = nullptr;
};

// The ray of pixel (x, y) in the 640 x 480 view of lookForward, normalised.
Triple RayOf(int x, int y)
{
    // Half a pixel is added to aim at the pixel's centre, and y is turned over because rows count
    // downwards while the camera's y points up. Pixel (320, 240) gives (0.5, -0.5, -320) before
    // normalising, so even the middle pixel is slightly off the axis.
    Triple d((x + 0.5) - 320.0, 240.0 - (y + 0.5), -320.0);
    d.normalize();
    return d;
}

// Adds two overlapping shapes per case and confirms the winner by removing the one expected to
// win. A higher priority wins whatever the order of adding; at equal priority the older shape
// wins, whichever kind it is.
TEST_F(TwoduiManagerTest, PixelHotSpotsPickByPriorityThenAge)
{
    User a("a"), b("b");
    struct Case
    {
        const char* what;
        // Priorities in the order of adding, not by shape: triangleFirst decides which shape gets
        // the first one.
        float first, second;
        bool triangleFirst;
        const char* winner;
    };
    // Rectangle (100, 100)-(200, 200) and a triangle covering the point (150, 150).
    for (const Case& c : {Case{"equal, rectangle older", 1.0f, 1.0f, false, "first"},
                          Case{"equal, triangle older", 1.0f, 1.0f, true, "first"},
                          Case{"newer higher", 1.0f, 2.0f, false, "second"},
                          Case{"older higher", 2.0f, 1.0f, true, "first"},
                          Case{"newer higher, triangle older", 1.0f, 2.0f, true, "second"}}) {
        SCOPED_TRACE(c.what);
        auto addRect = [&](float p) { return spots->addTwodRectangleHotSpot(&a, 100, 100, 200, 200, p); };
        auto addTri = [&](float p) { return spots->addTwodTriangleHotSpot(&b, 100, 100, 300, 100, 100, 300, p); };
        TwodHotSpot* first = c.triangleFirst ? addTri(c.first) : addRect(c.first);
        TwodHotSpot* second = c.triangleFirst ? addRect(c.second) : addTri(c.second);
        double distance = -1.0;
        ASSERT_NE(manager->nearestUiPresence(150, 150, &distance), nullptr);
        EXPECT_EQ(distance, 0.0);
        TwodHotSpot* expected = std::string(c.winner) == "first" ? first : second;
        auto* priority = static_cast<PixRenTwodPrioritizedElement*>(
            dynamic_cast<PiUiPresence*>(manager)->getInterface(
                InterfaceStringIdFromTypeInfo(typeid(PixRenTwodPrioritizedElement)), 0));
        ASSERT_NE(priority, nullptr);
        EXPECT_EQ(priority->twodPriority(), c.first > c.second ? c.first : c.second);
        // The winner is the one whose removal changes the answer.
        spots->removeHotSpot(expected);
        // Removing the picked hot spot empties the pick at once, before another one is made. In
        // the two ties both priorities are 1.0, so this zero is the check that points at the
        // winner.
        EXPECT_EQ(priority->twodPriority(), 0.0f);
        manager->nearestUiPresence(150, 150, &distance);
        // The next pick falls to the shape that is left, hence the other priority: where the newer
        // shape won with 2.0, the answer is now 1.0.
        EXPECT_EQ(priority->twodPriority(), expected == first ? c.second : c.first);
        spots->removeHotSpot(expected == first ? second : first);
    }
}

// The recorder copies out the record that a hot spot's user receives with a delivered event.
// Coordinates are inclusive at both ends, so the rectangle from 100 to 200 is hit at 200 and
// missed at 201.
TEST_F(TwoduiManagerTest, PixelHitRecordsAndEdgesInside)
{
    TwodHotSpotHit seen;
    auto record = [&](TwodHotSpot*, int x, int y) {
        gCalls.clear();
        // Reset before each event so that a field left over from the last one cannot satisfy a
        // check.
        seen = TwodHotSpotHit();
        return deliver(UiEventBuilder::move(x, y), x, y);
    };
    struct Recorder final : User
    {
        TwodHotSpotHit* out;
        explicit Recorder(TwodHotSpotHit* o) : out(o) {}
        void onTwodHotSpotUiEvent(UiEvent&, TwodHotSpot*, bool, TwodHotSpotHit& hit) override { *out = hit; }
    } recorder(&seen);
    TwodHotSpot* rect = spots->addTwodRectangleHotSpot(&recorder, 100, 100, 200, 300, 1.0f);
    // u and v are the pointer's share of the way across and down: (150 - 100) / (200 - 100) = 0.5
    // and (150 - 100) / (300 - 100) = 0.25.
    ASSERT_TRUE(record(rect, 150, 150));
    EXPECT_EQ(seen.kind, 5);
    EXPECT_DOUBLE_EQ(seen.u, 0.5);
    EXPECT_DOUBLE_EQ(seen.v, 0.25);
    ASSERT_TRUE(record(rect, 200, 300));  // the corner is inside
    EXPECT_DOUBLE_EQ(seen.u, 1.0);
    EXPECT_DOUBLE_EQ(seen.v, 1.0);
    EXPECT_FALSE(record(rect, 201, 150));
    // A rectangle one pixel line thin reports 0.5 across.
    spots->updateTwodRectangleHotSpot(rect, 100, 100, 100, 300, 1.0f);
    // Left and right are both 100 here, so there is no width to divide by and u is expected at
    // 0.5, while v is still (250 - 100) / 200 = 0.75.
    ASSERT_TRUE(record(rect, 100, 250));
    EXPECT_DOUBLE_EQ(seen.u, 0.5);
    EXPECT_DOUBLE_EQ(seen.v, 0.75);
    spots->removeHotSpot(rect);

    // The slanted edge runs where x + y = 600: (450, 150) is on it and counts as inside, (451,
    // 150) sums to 601 and is out. The record's x and y are offsets from (400, 100), so that hit
    // gives 50 and 50.
    TwodHotSpot* tri = spots->addTwodTriangleHotSpot(&recorder, 400, 100, 500, 100, 400, 200, 1.0f);
    ASSERT_TRUE(record(tri, 450, 150));  // on the slanted edge
    EXPECT_EQ(seen.kind, 6);
    EXPECT_EQ(seen.x, 50);
    EXPECT_EQ(seen.y, 50);
    ASSERT_TRUE(record(tri, 400, 100));  // a corner
    EXPECT_FALSE(record(tri, 451, 150));
    EXPECT_FALSE(record(tri, 399, 150));
}

TEST_F(TwoduiManagerTest, WorldHotSpotPickTable)
{
    lookForward();
    User u;
    const Triple quad[4] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
    const Triple cube[8] = {{-1, -1, -9}, {1, -1, -9}, {1, 1, -9}, {-1, 1, -9},
                            {1, -1, -11}, {-1, -1, -11}, {-1, 1, -11}, {1, 1, -11}};
    double distance = -1.0;

    // A quad straight ahead: its distance is t along the unit ray, from either side.
    const Triple d = RayOf(320, 240);
    // The ray has unit length, so dividing the plane's z by the ray's z gives the distance along
    // it. Because the ray goes through a pixel's centre, t is about 5.000012 and not 5, a
    // difference the 1e-12 tolerance would show.
    const double t = -5.0 / d.z();
    for (bool reversed : {false, true}) {
        TwodHotSpot* q = reversed ? spots->addTwoSidedQuadHotSpot(&u, quad[3], quad[2], quad[1], quad[0])
                                  : spots->addTwoSidedQuadHotSpot(&u, quad[0], quad[1], quad[2], quad[3]);
        ASSERT_NE(manager->nearestUiPresence(320, 240, &distance), nullptr) << reversed;
        EXPECT_NEAR(distance, t, 1e-12);
        spots->removeHotSpot(q);
    }
    // Nearer than 0.1, behind the camera, or off to the side: missed; the distance stays unwritten.
    for (double z : {-0.05, 5.0}) {
        // One quad lies 0.05 ahead, closer than the limit, and the other 5 behind the camera.
        // distance is set again so that the check below shows that a miss leaves the caller's
        // variable alone.
        TwodHotSpot* q = spots->addTwoSidedQuadHotSpot(&u, {-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z});
        distance = -1.0;
        EXPECT_EQ(manager->nearestUiPresence(320, 240, &distance), nullptr) << z;
        EXPECT_EQ(distance, -1.0);
        spots->removeHotSpot(q);
    }

    // A sphere reports the distance to its centre, also near its rim; a point sphere is missed.
    TwodHotSpot* s = spots->addSphereHotSpot(&u, {0, 0, -10}, 1.0);
    // Pixel 348 looks 28.5 pixels off the axis, so its ray passes the centre at 10 * 28.5 / 321.3
    // = 0.89, inside the radius of 1; at pixel 352 it is 10 * 32.5 / 321.6 = 1.01, outside.
    ASSERT_NE(manager->nearestUiPresence(348, 240, &distance), nullptr);  // 0.89 off the centre line
    EXPECT_DOUBLE_EQ(distance, 10.0);
    EXPECT_EQ(manager->nearestUiPresence(352, 240, &distance), nullptr);  // 1.0 off
    // The camera is now inside the sphere, but the centre is 0.05 away, under the limit of 0.1, so
    // no hit is reported.
    spots->updateSphereHotSpot(s, {0, 0, -0.05}, 1.0);
    EXPECT_EQ(manager->nearestUiPresence(320, 240, &distance), nullptr);
    spots->removeHotSpot(s);

    // A box reports its centre distance; seen from behind, its far face.
    TwodHotSpot* box = spots->addBoxHotSpot(&u, cube);
    ASSERT_NE(manager->nearestUiPresence(320, 240, &distance), nullptr);
    EXPECT_DOUBLE_EQ(distance, 10.0);
    // This ray passes the centre at about 1.26, less than the bounding radius of 1.73, yet at the
    // front face it is already 9 * 40.5 / 320 = 1.14 to the side, beyond the face's edge at 1. A
    // test against the bounding sphere alone would wrongly hit.
    EXPECT_EQ(manager->nearestUiPresence(360, 240, &distance), nullptr);  // beside it, inside its bounding sphere
    spots->removeHotSpot(box);

    // A quad nearer than an older sphere wins.
    TwodHotSpot* far = spots->addSphereHotSpot(&u, {0, 0, -10}, 1.0);
    TwodHotSpot* near = spots->addTwoSidedQuadHotSpot(&u, quad[0], quad[1], quad[2], quad[3]);
    // The sphere is the older one, but among world shapes the distance decides: about 5 against
    // 10.
    manager->nearestUiPresence(320, 240, &distance);
    EXPECT_NEAR(distance, t, 1e-12);
    spots->removeHotSpot(near);
    spots->removeHotSpot(far);
}

TEST_F(TwoduiManagerTest, HitRecordsOfWorldShapes)
{
    lookForward();
    TwodHotSpotHit seen;
    struct Recorder final : User
    {
        TwodHotSpotHit* out;
        explicit Recorder(TwodHotSpotHit* o) : out(o) {}
        void onTwodHotSpotUiEvent(UiEvent&, TwodHotSpot*, bool, TwodHotSpotHit& hit) override { *out = hit; }
    } r(&seen);
    const Triple cube[8] = {{-1, -1, -9}, {1, -1, -9}, {1, 1, -9}, {-1, 1, -9},
                            {1, -1, -11}, {-1, -1, -11}, {-1, 1, -11}, {1, 1, -11}};

    // Quad: P0 + u (P1 - P0) + v (P3 - P0) is the hit point.
    TwodHotSpot* q = spots->addTwoSidedQuadHotSpot(&r, {-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5});
    // The ray through (340, 230) runs along (20.5, 9.5, -320); at z = -5 that is x = 0.320 and y =
    // 0.148, and with corners at -1 and 1 this gives u = 0.660 and v = 0.574.
    ASSERT_TRUE(deliver(UiEventBuilder::move(340, 230), 340, 230));
    const Triple d = RayOf(340, 230);
    const double scale = -5.0 / d.z();
    EXPECT_EQ(seen.kind, 1);
    EXPECT_NEAR(seen.u, (d.x() * scale + 1.0) / 2.0, 1e-12);
    EXPECT_NEAR(seen.v, (d.y() * scale + 1.0) / 2.0, 1e-12);
    spots->removeHotSpot(q);

    // Spheres: u = 0.5, v = 0 only with a radius of 0 or less (such a sphere is hit only dead on).
    TwodHotSpot* s = spots->addSphereHotSpot(&r, {0, 0, -10}, 1.0);
    // A value no hit would give, so the 0.0 below proves that the record was written.
    seen.u = 7;
    ASSERT_TRUE(deliver(UiEventBuilder::move(320, 240), 320, 240));
    EXPECT_EQ(seen.kind, 2);
    EXPECT_EQ(seen.u, 0.0);
    spots->removeHotSpot(s);

    // Box: the front face is 0, and from behind the far face 2.
    TwodHotSpot* box = spots->addBoxHotSpot(&r, cube);
    ASSERT_TRUE(deliver(UiEventBuilder::move(320, 240), 320, 240));
    EXPECT_EQ(seen.kind, 3);
    EXPECT_EQ(seen.face, 0);
    EXPECT_NEAR(seen.point.z(), -9.0, 1e-9);
    const FastOri back(0.0f, 1.0f, 0.0f, 0.0f);  // half a turn about y
    ASSERT_NEAR(back.front().z(), 1.0, 1e-6);
    // From z = -20 and facing +z, the ray meets the side at z = -11 first, so the record names
    // that face and a point on it.
    lookForward(back, Triple(0.0, 0.0, -20.0));
    ASSERT_TRUE(deliver(UiEventBuilder::move(320, 240), 320, 240));
    EXPECT_EQ(seen.face, 2);
    EXPECT_NEAR(seen.point.z(), -11.0, 1e-6);
    spots->removeHotSpot(box);

    // Background: the pointer's pixel.
    lookForward();
    spots->addBackgroundHotSpot(&r, 0.0f);
    ASSERT_TRUE(deliver(UiEventBuilder::move(17, 29), 17, 29));
    EXPECT_EQ(seen.kind, 4);
    EXPECT_EQ(seen.x, 17);
    EXPECT_EQ(seen.y, 29);
}

TEST_F(TwoduiManagerTest, BackgroundsLoseToAnyShapeAndNewestWinsTies)
{
    lookForward();
    User a("a"), b("b"), c("c"), neg("neg");
    double distance = -1.0;
    spots->addBackgroundHotSpot(&neg, -1.0f);
    EXPECT_EQ(manager->nearestUiPresence(10, 10, &distance), nullptr);  // a negative priority never wins

    spots->addBackgroundHotSpot(&a, 2.0f);
    spots->addBackgroundHotSpot(&b, 2.0f);
    spots->addBackgroundHotSpot(&c, 1.0f);
    // a and b share the highest priority and b came later, so b is entered; pixel hot spots settle
    // a tie the other way, for the older one. c is newer still but has a lower priority.
    ASSERT_TRUE(deliver(UiEventBuilder::move(10, 10), 10, 10));
    EXPECT_EQ(gCalls.front(), "b:enter");
    manager->nearestUiPresence(10, 10, &distance);
    // A background reports 1e12, so a shape at an ordinary distance is nearer whatever the
    // background's priority.
    EXPECT_EQ(distance, 1e12);

    // A sphere added before or after the backgrounds beats them.
    User sphereUser("sphere");
    for (bool first : {true, false}) {
        // A fresh manager per round leaves the order of adding as the one difference between the
        // rounds. The camera is set after the run mode because entering mode 3 forgets it.
        PixTwoduiManager* m = NewTwoduiManager();
        m->setUiWindow(&window);
        m->setRunMode(3);
        m->setCameraPos({0, 0, 0});
        m->setCameraOri(FastOri(0.0f, 0.0f, 0.0f, 1.0f));
        m->setCameraFov(90.0);
        if (first)
            m->addSphereHotSpot(&sphereUser, {0, 0, -10}, 1.0);
        m->twodHotSpotManager()->addBackgroundHotSpot(&a, 5.0f);
        if (!first)
            m->addSphereHotSpot(&sphereUser, {0, 0, -10}, 1.0);
        ASSERT_NE(m->nearestUiPresence(320, 240, &distance), nullptr);
        EXPECT_DOUBLE_EQ(distance, 10.0) << first;
        // Pixel (0, 0) looks past the sphere, which leaves the background as the pick.
        m->nearestUiPresence(0, 0, &distance);
        EXPECT_EQ(distance, 1e12) << first;
        m->deleteMe();
    }
}

TEST_F(TwoduiManagerTest, PicksWithoutWindowOrCameraOrOutsideTheView)
{
    User u;
    // Larger than the window on every side, so a miss below comes from the window's bounds and not
    // from the rectangle's. Columns run from 0 to 639, which makes 640 the first one outside.
    spots->addTwodRectangleHotSpot(&u, -100, -100, 1000, 1000, 1.0f);
    double distance = -1.0;
    // Outside the window only world hot spots count; without a camera there are none.
    EXPECT_EQ(manager->nearestUiPresence(-1, 5, &distance), nullptr);
    EXPECT_EQ(manager->nearestUiPresence(640, 5, &distance), nullptr);
    EXPECT_NE(manager->nearestUiPresence(639, 479, &distance), nullptr);
    // A background counts as a world hot spot: it needs a camera, and with one it is found even at
    // x = -1, where the rectangle is out of play.
    spots->addBackgroundHotSpot(&u, 0.0f);
    EXPECT_EQ(manager->nearestUiPresence(-1, 5, &distance), nullptr);
    lookForward();
    EXPECT_NE(manager->nearestUiPresence(-1, 5, &distance), nullptr);
    EXPECT_EQ(distance, 1e12);
    // Starting to operate again forgets the camera.
    manager->setRunMode(1);
    manager->setRunMode(3);
    EXPECT_EQ(manager->nearestUiPresence(-1, 5, &distance), nullptr);
    // Without a window nothing is picked, not even the rectangle under (5, 5), and distance keeps
    // its -1.
    manager->setUiWindow(nullptr);
    distance = -1.0;
    EXPECT_EQ(manager->nearestUiPresence(5, 5, &distance), nullptr);
    EXPECT_EQ(distance, -1.0);
}

// The second move stays on a, so it brings an event but no second enter. Crossing over gives a its
// leave before b its enter, and the second clearHover finds no hover and logs nothing.
TEST_F(TwoduiManagerTest, EnterAndLeaveFollowThePointer)
{
    User a("a"), b("b");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    spots->addTwodRectangleHotSpot(&b, 200, 0, 299, 99, 1.0f);
    deliver(UiEventBuilder::move(50, 50), 50, 50);
    deliver(UiEventBuilder::move(60, 50), 60, 50);
    deliver(UiEventBuilder::move(250, 50), 250, 50);
    manager->clearHover();
    manager->clearHover();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:enter", "a:event 4/50@50,0 hit5", "a:event 4/60@50,0 hit5",
                                                "a:leave", "b:enter", "b:event 4/250@50,0 hit5", "b:leave"}));
    // Moves alone do not take the mouse focus.
    EXPECT_EQ(focus.calls, std::vector<std::string>{});
}

// The press itself arrives uncaptured and makes the manager the holder of the mouse focus. The
// events sent to the holder then go to a even at (400, 300), where the record has kind 0 because
// the pointer is off the spot. The release gives the focus back, and no leave is logged in the
// whole sequence.
TEST_F(TwoduiManagerTest, PressedHotSpotCapturesTheDragAndItsRelease)
{
    User a("a");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    ASSERT_TRUE(deliver(UiEventBuilder::press(10, 10), 10, 10));
    EXPECT_EQ(focus.calls, std::vector<std::string>{"setMouseFocus(holder)"});
    captured(UiEventBuilder::move(50, 50));
    captured(UiEventBuilder::move(400, 300));
    captured(UiEventBuilder::release(400, 300));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:enter", "a:event 7/2@10,10 hit5", "a:event 4/50@50,0 captured hit5",
                                                "a:event 4/400@300,0 captured hit0",
                                                "a:event 7/1@400,300 captured hit0"}));
    EXPECT_EQ(focus.calls, (std::vector<std::string>{"setMouseFocus(holder)", "setMouseFocus(null)"}));
    EXPECT_EQ(focus.mouseFocus(), nullptr);
}

// The first press is still held when b is pressed. The hover changes first, then a gets a release
// made up from the second press, at its position and with an empty record, and b's own press comes
// last.
TEST_F(TwoduiManagerTest, SecondPressReleasesTheFirstHotSpot)
{
    User a("a"), b("b");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    spots->addTwodRectangleHotSpot(&b, 200, 0, 299, 99, 1.0f);
    deliver(UiEventBuilder::withFlags(UiEventBuilder::press(10, 10), 2), 10, 10);
    deliver(UiEventBuilder::withFlags(UiEventBuilder::press(250, 20), 1), 250, 20);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:enter", "a:event 7/2@10,10 hit5", "a:leave", "b:enter",
                                                "a:event 7/1@250,20 captured hit0", "b:event 7/2@250,20 hit5"}));
    EXPECT_EQ(focus.calls,
              (std::vector<std::string>{"setMouseFocus(holder)", "setMouseFocus(null)", "setMouseFocus(holder)"}));
    // Losing the mouse focus releases b with an empty record.
    gCalls.clear();
    focus.setMouseFocus(nullptr);
    EXPECT_EQ(gCalls, std::vector<std::string>{"b:event 7/1@0,0 captured hit0"});
}

// The number in passOn is the event's type. The stray move at (5, 5) lies over both of a's hot
// spots, yet a hears nothing, because a captured event without a pressed spot is passed on and not
// picked for.
TEST_F(TwoduiManagerTest, PressOverNothingAndStrayCapturedEventsPassOn)
{
    User a("a");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    spots->addBackgroundHotSpot(&a, 0.0f);
    // A key event goes to the pass-on sink; a captured event without a pressed hot spot gives the
    // focus up and passes on.
    UiEvent key = UiEventBuilder::key(65);
    manager->uiEventSink()->onUiEvent(key);
    focus.setMouseFocus(dynamic_cast<PiUiFocusHolder*>(manager));
    UiEvent stray = UiEventBuilder::move(5, 5);
    manager->uiEventSink()->onUiEvent(stray);
    EXPECT_EQ(focus.calls, (std::vector<std::string>{"passOn(1)", "setMouseFocus(holder)", "setMouseFocus(null)",
                                                     "passOn(4)"}));
    EXPECT_TRUE(gCalls.empty());
}

// The pointer stays at (50, 50), and updates are judged against that position. With its right edge
// at 60 a is still hovered; shrunk to (10, 10) it gets its leave at once, without waiting for a
// mouse event.
TEST_F(TwoduiManagerTest, UpdatingTheHoverOffThePointerLeavesAtOnce)
{
    User a("a"), b("b");
    TwodHotSpot* ha = spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    TwodHotSpot* hb = spots->addTwodRectangleHotSpot(&b, 300, 0, 399, 99, 1.0f);
    deliver(UiEventBuilder::move(50, 50), 50, 50);
    spots->updateTwodRectangleHotSpot(ha, 0, 0, 60, 99, 1.0f);  // still under the pointer
    spots->updateTwodRectangleHotSpot(hb, 0, 0, 99, 99, 1.0f);  // not the hover: no enter until the next event
    spots->updateTwodRectangleHotSpot(ha, 0, 0, 10, 10, 1.0f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:enter", "a:event 4/50@50,0 hit5", "a:leave"}));

    // The pressed hot spot hears nothing when moved away.
    gCalls.clear();
    // a now ends at (10, 10), so (50, 50) is b's, and the enter that its update did not bring
    // comes with this press.
    deliver(UiEventBuilder::press(50, 50), 50, 50);
    spots->updateTwodRectangleHotSpot(hb, 300, 0, 399, 99, 1.0f);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"b:enter", "b:event 7/2@50,50 hit5"}));
}

// Leaving mode 3 gives up the focus, which releases the pressed spot; a second release would show
// as another entry. Hover and press end with the stop, while the registered hot spots outlast it.
TEST_F(TwoduiManagerTest, RunModeStopEmptiesHoverAndPress)
{
    User a("a");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    manager->setRunMode(3);  // already operating: nothing
    EXPECT_EQ(manager->runMode(), 3);
    deliver(UiEventBuilder::press(10, 10), 10, 10);
    gCalls.clear();
    manager->setRunMode(1);
    EXPECT_EQ(manager->runMode(), 1);
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    // The release the focus loss gives still reaches the pressed hot spot once.
    EXPECT_EQ(gCalls, std::vector<std::string>{"a:event 7/1@0,0 captured hit0"});
    gCalls.clear();
    manager->setRunMode(3);
    // The hover was emptied: the same spot is entered afresh; hot spots stayed registered.
    deliver(UiEventBuilder::move(10, 10), 10, 10);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:enter", "a:event 4/10@10,0 hit5"}));
}

// Logs an event and, if back is set, hands the same event on; with back null the event ends here.
class EchoOverride final : public PiUiEventSink
{
public:
    void onUiEvent(UiEvent& e) override
    {
        gCalls.push_back("override " + std::to_string(e.type));
        if (back != nullptr)
            back->onUiEvent(e);
    }
    PiUiEventSink* back = nullptr;
};

TEST_F(TwoduiManagerTest, OverrideTakesEventsAndMaySendThemBackWithoutLoop)
{
    User a("a");
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    EchoOverride echo;
    // myUiEventSink leads to the manager's own handling behind the override. An event sent there
    // is not offered to the override again, so the log holds "override 4" once.
    echo.back = manager->myUiEventSink();
    manager->setUiEventOverride(&echo);
    EXPECT_EQ(manager->uiEventOverride(), &echo);
    deliver(UiEventBuilder::move(10, 10), 10, 10);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"override 4", "a:enter", "a:event 4/10@10,0 hit5"}));
    gCalls.clear();
    // With nowhere to send it, the event stops at the override: a hears nothing, though the
    // pointer is over it.
    echo.back = nullptr;
    deliver(UiEventBuilder::move(11, 10), 11, 10);
    EXPECT_EQ(gCalls, std::vector<std::string>{"override 4"});
    // Stopping drops the override.
    manager->setRunMode(1);
    EXPECT_EQ(manager->uiEventOverride(), nullptr);
}

TEST_F(TwoduiManagerTest, TooltipsAskTheLastPickAndHideOnChange)
{
    User a("a"), b("b");
    a.tooltip = u"alpha";
    b.tooltip = u"beta";
    RecordingTooltips tips;
    manager->setTooltipService(&tips);
    spots->addTwodRectangleHotSpot(&a, 0, 0, 99, 99, 1.0f);
    spots->addTwodRectangleHotSpot(&b, 200, 0, 299, 99, 1.0f);
    auto* presence = manager->nearestUiPresence(10, 10, nullptr);
    ASSERT_NE(presence, nullptr);
    auto* generator = static_cast<PixTooltipGenerator*>(presence->getInterface(GuiElementTooltipGeneratorName(), 0));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(presence->getInterface(GuiElementTooltipGeneratorName(), 1), nullptr);
    double delay = 0;
    // The text comes from the user of the last pick, and y reaches that user as given, 42,
    // although the pick was made at row 10.
    EXPECT_EQ(std::u16string(generator->tooltipText(nullptr, nullptr, &delay, 10, 42)), u"alpha");
    EXPECT_EQ(a.lastTooltipY, 42);
    EXPECT_EQ(generator->tooltipText(nullptr, nullptr, &delay, 10, 10), std::u16string(u"alpha"));
    // One hide per change of spot: from nothing to a here, with the repeated question adding none,
    // then from a to b, then from b to nothing.
    EXPECT_EQ(tips.hides, 1);
    manager->nearestUiPresence(250, 10, nullptr);
    EXPECT_EQ(generator->tooltipText(nullptr, nullptr, &delay, 250, 10), std::u16string(u"beta"));
    EXPECT_EQ(tips.hides, 2);
    manager->nearestUiPresence(150, 10, nullptr);
    EXPECT_EQ(generator->tooltipText(nullptr, nullptr, &delay, 150, 10), nullptr);
    EXPECT_EQ(tips.hides, 3);
}

TEST_F(TwoduiManagerTest, DomainEndRemovesHotSpotAndFaultsEndOnlyTheUser)
{
    InDomain<User> doomed(u"doomedHotSpotUser");
    spots->addTwodRectangleHotSpot(doomed.object, 0, 0, 99, 99, 1.0f);
    double distance = -1.0;
    ASSERT_NE(manager->nearestUiPresence(10, 10, &distance), nullptr);
    // Ending the domain takes the user's hot spot out of the manager without a removeHotSpot call,
    // so the next pick does not reach the dead object.
    doomed.end();
    EXPECT_EQ(manager->nearestUiPresence(10, 10, &distance), nullptr);

    // A user faulting in its enter: its domain ends, its hot spot goes, the manager goes on.
    InDomain<User> faulty(u"faultyHotSpotUser");
    faulty.object->fault = true;
    User other("other");
    spots->addTwodRectangleHotSpot(&other, 0, 0, 99, 99, 1.0f);
    // The same area at a higher priority, so the faulty user is picked first and other lies hidden
    // beneath it.
    spots->addTwodRectangleHotSpot(faulty.object, 0, 0, 99, 99, 2.0f);
    gCalls.clear();
    deliver(UiEventBuilder::move(10, 10), 10, 10);
    EXPECT_FALSE(faulty.alive());
    // The event that met the fault is not passed to other; it takes this second move for other to
    // be entered.
    deliver(UiEventBuilder::move(11, 10), 11, 10);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"u:enter", "other:enter", "other:event 4/11@10,0 hit5"}));
}

TEST_F(TwoduiManagerTest, OverrideIsDroppedWhenItsDomainEnds)
{
    InDomain<EchoOverride> doomed(u"doomedOverride");
    manager->setUiEventOverride(doomed.object);
    doomed.end();
    EXPECT_EQ(manager->uiEventOverride(), nullptr);
}

}  // namespace

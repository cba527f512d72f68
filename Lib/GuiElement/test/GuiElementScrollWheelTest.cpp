// The scroll wheel, as step traces on the virtual clock: drags, flings, bounces, detents passed,
// the twelve-step settle, limits with their overshoot, the fling window and the settings. The
// expected traces come from a separate model of the wheel's arithmetic (doubles truncated where
// they leave the wheel, mod toward zero, the sine settle), run step by step.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementScrollWheel.h"
#include "GuiElementTestAssets.h"
#include "VirtualQueue.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Drives a wheel hosted in a parent widgit by feeding pointer events to its event sink and
// advancing a virtual clock by hand. Each advance by this period lets a moving wheel take one
// step, and the recorders behind it keep what it reports: the scroller user a list of positions,
// the scroll target just the last one. As the tests use them, wheel states are 1 at rest, 2
// dragging, 3 spinning and 4 settling. Tests clear the recorded list after setting up a position,
// so that a trace holds only the steps under test.
constexpr double Step = 1.0 / 30;

// Supplies the limits and records each position told, repeats included. The limits count only when
// the wheel is not circular; several tests run below min on purpose.
struct ExtentUser final : PiGuiElementScrollerUser
{
    void onScrollPositionChanged(int p) override { told.push_back(p); }
    int maximumScrollPosition() override { return max; }
    int minimumScrollPosition() override { return min; }
    int max = 500;
    int min = 0;
    std::vector<int> told;
};

struct Target final : PiWidgitScrollable
{
    int extentAbove() override { return 0; }
    int extentBelow() override { return 0; }
    int viewHeight() override { return 0; }
    int viewWidth() override { return 0; }
    void setScrollPosition(int p, int, bool) override { last = p; }
    int scrollPosition(int) override { return last; }
    int last = 0;
};

// Settings store in memory. A missing key returns false and leaves the caller's value untouched,
// so a default set beforehand survives.
struct MapSettings final : PixGuiScrollWheelSettings
{
    bool readString(const char* key, std::u16string& value) override
    {
        auto it = strings.find(key);
        if (it == strings.end())
            return false;
        value = it->second;
        return true;
    }
    bool readNumber(const char* key, double& value) override
    {
        auto it = numbers.find(key);
        if (it == numbers.end())
            return false;
        value = it->second;
        return true;
    }
    void writeString(const char* key, const std::u16string& value) override { strings[key] = value; }
    void writeNumber(const char* key, double value) override { numbers[key] = value; }
    std::map<std::string, std::u16string> strings;
    std::map<std::string, double> numbers;
};

class ScrollWheel : public ::testing::Test
{
protected:
    // The parent is already operating when the wheel gets it. The wheel itself is left unstarted
    // so that a test can first change settings, pictures or the circular flag and then call
    // start().
    void SetUp() override
    {
        parent->setNumStates(1);
        parent->setWidth(100);
        parent->setHeight(200);
        parent->setContainer(&root);
        parent->setRunMode(RunModeOperating);
        wheel = NewGuiElementScrollWheel();
        wheel->setScrollTarget(&target);
        wheel->setGraAssetManager(assets.assets());
        wheel->setUiFocusDistributor(&focus);
        wheel->setEventQueue(vq.queue());
        wheel->setGuiElementScrollerUser(&user);
        wheel->setGrasterFormat(GraFormatRgba);
        wheel->setHostingMode(GuiScrollWheelHostWidgit);
        wheel->setParentGraContainerWidgit(parent);
        wheel->setWidth(16);
        wheel->setHeight(200);
    }
    // The wheel is stopped and deleted before the parent that hosts it.
    void TearDown() override
    {
        wheel->setRunMode(RunModeReboot);
        wheel->deleteMe();
        parent->deleteMe();
    }
    void start() { wheel->setRunMode(RunModeOperating); }
    void send(UiEvent e) { static_cast<PiUiEventSink*>(wheel->uiPresence()->getInterface(GuiElementEventSinkName(), 0))->onUiEvent(e); }
    // Press at y 100, moves up by each of dys 0.01 s apart, release after `wait` seconds.
    void drag(const std::vector<int>& dys, double wait)
    {
        int y = 100;
        send(UiEventBuilder::press(90, y));
        for (int dy : dys) {
            vq.advance(0.01);
            // Moving up lowers y and raises the scroll position, so a positive dy scrolls forward.
            y -= dy;
            send(UiEventBuilder::move(90, y));
        }
        // This wait is the time between the last move and the release, which decides between a
        // spin and a settle.
        vq.advance(wait);
        send(UiEventBuilder::release(90, y));
    }
    // Steps until the wheel rests; the number of steps taken.
    int runSteps(int limit = 500)
    {
        int steps = 0;
        while (wheel->wheelState() != 1 && steps < limit) {
            vq.advance(Step);
            ++steps;
        }
        return steps;
    }
    PiGuiElementScrollPosition* position() { return wheel->guiElementScrollWheel()->scrollPositionControl(); }

    RecordingWidgitContainer root;
    PoGraContainerWidgit* parent = NewGraContainerWidgit();
    GuiElementTestAssets assets;
    VirtualQueue vq;
    FakeFocusDistributor focus;
    ExtentUser user;
    Target target;
    PoGuiElementScrollWheel* wheel = nullptr;
};

TEST(ScrollWheelArithmetic, FramesAndDetents)
{
    // Two units make one frame and ten frames make a turn: 10 / 2 is frame 5, while 21.9 / 2
    // truncates to 10, which wraps to 0.
    EXPECT_EQ(GuiScrollWheelFrame(10), 5);
    EXPECT_EQ(GuiScrollWheelFrame(21.9), 0);
    EXPECT_EQ(GuiScrollWheelFrame(-2), 9);  // made non-negative
    // -1.5 / 2 truncates toward zero, so this stays on frame 0 and does not wrap to 9.
    EXPECT_EQ(GuiScrollWheelFrame(-1.5), 0);
    EXPECT_EQ(GuiScrollWheelNearestDetent(60, 50), 50);
    // A tie goes away from zero: 75 lies midway between 50 and 100 and gives 100, and -75 gives
    // -100.
    EXPECT_EQ(GuiScrollWheelNearestDetent(75, 50), 100);
    EXPECT_EQ(GuiScrollWheelNearestDetent(-75, 50), -100);
    EXPECT_EQ(GuiScrollWheelNearestDetent(-74, 50), -50);
}

TEST_F(ScrollWheel, SitsAtTheParentsRightEdgeAsTallAsIt)
{
    start();
    EXPECT_EQ(parent->numChildren(), 1);
    int x = 0, y = 0;
    parent->widgit()->childPosition(0, &x, &y);
    // The parent's width less the wheel's: 100 - 16 = 84. So x 90 below hits the wheel and x 80
    // misses it.
    EXPECT_EQ(x, 84);
    EXPECT_EQ(parent->widgit()->child(0)->height(), 200);
    EXPECT_EQ(wheel->nearestUiPresence(90, 10), wheel->uiPresence());
    EXPECT_EQ(wheel->nearestUiPresence(80, 10), nullptr);
    position()->setScrollBarShown(false);
    EXPECT_EQ(wheel->nearestUiPresence(90, 10), nullptr);
}

TEST_F(ScrollWheel, DragOfTenShowsFrameFiveAndTellsBoth)
{
    // File names count from 1 and frames from 0, so wheel_06 is frame 5. It is put in place before
    // the wheel starts.
    assets.fs.putFile(u"/resources/Wheel/wheel_06.png", SolidPng(16, 200, 0xFF, 0, 0));
    start();
    send(UiEventBuilder::press(90, 100));
    EXPECT_EQ(wheel->wheelState(), 2);
    EXPECT_NE(focus.mouseFocus(), nullptr);
    send(UiEventBuilder::move(90, 90));
    EXPECT_EQ(position()->scrollPosition(), 10);
    EXPECT_EQ(target.last, 10);
    EXPECT_EQ(user.told, std::vector<int>{10});
    EXPECT_EQ(parent->widgit()->child(0)->state(), 5);
    PoGraster* page = NewGraster(100, 200, GraFormatRgba, StringIdNull);
    WidgitRect clip{0, 0, 100, 200};
    parent->widgit()->render(&page->desc(), &clip, 0);
    RasterMap m(GraFormatRgba);
    // x 90 lies in the wheel's columns, 84 to 99, so a red pixel there shows that frame 5 was
    // really painted.
    EXPECT_EQ(RasterMap::read(page->desc(), 90, 50), m.rawOf(GraRgbToRgba(0xFF0000)));
    page->deleteMe();
}

TEST_F(ScrollWheel, AFlingOfTwentyLosesSpeedAtDetentsAndSettlesOnOne)
{
    start();
    // The default wheel is circular, so a position below the user's minimum of 0 is accepted.
    position()->setScrollPosition(-80);
    user.told.clear();
    drag({20, 20, 20, 20}, 0.05);  // to 0, released within the window: speed 20
    EXPECT_EQ(wheel->wheelState(), 3);
    EXPECT_DOUBLE_EQ(wheel->velocity(), 20);
    user.told.clear();
    // 73 spinning steps and then the 12 of the settle. The advance per step falls from 17 to 15
    // after 50 is passed and from 15 to 12 after 100. At 349 the spin bounces off the detent at
    // 350 and runs back to 331, from where the settle swings to 350, the nearest detent.
    EXPECT_EQ(runSteps(), 85);
    const std::vector<int> expected = {
        20,  37,  54,  69,  84,  99,  114, 126, 138, 150, 160, 170, 180, 190, 200, 208, 215, 222, 229, 236, 243, 250,
        255, 260, 265, 270, 275, 280, 285, 290, 295, 300, 303, 305, 307, 309, 311, 313, 315, 317, 319, 321, 323, 325,
        327, 329, 331, 333, 335, 337, 339, 341, 343, 345, 347, 349, 347, 346, 345, 344, 343, 342, 341, 340, 339, 338,
        337, 336, 335, 334, 333, 332, 331, 332, 336, 342, 347, 350, 352, 352, 350, 348, 347, 348, 350};
    EXPECT_EQ(user.told, expected);
    EXPECT_EQ(wheel->exactPosition(), 350);
    EXPECT_TRUE(vq.queue()->isEmpty());  // no work while idle
}

TEST_F(ScrollWheel, ASlowSpinBouncesBackFromADetent)
{
    start();
    position()->setScrollPosition(42);
    drag({3, 3}, 0.05);  // at 48 with speed 3
    ASSERT_EQ(wheel->wheelState(), 3);
    vq.advance(Step);
    // 48 + 3 passes the detent at 50: back by 2 * (3 - 1), speed -0.75 * 3, then 1 % friction
    EXPECT_EQ(wheel->exactPosition(), 47);
    EXPECT_DOUBLE_EQ(wheel->velocity(), -2.2275);
}

TEST_F(ScrollWheel, SettlingTakesTwelveStepsAndSwingsPast)
{
    // Each trace has twelve entries even where the truncated position repeats, as in 48, 48,
    // because the user is told at every step. From 60 the wheel swings to 48, back to 51 and ends
    // on 50. The last case mirrors the second.
    struct Case
    {
        int from;
        std::vector<int> trace;
    } cases[] = {
        {60, {59, 56, 54, 51, 49, 48, 48, 49, 50, 51, 51, 50}},
        {75, {77, 82, 89, 96, 101, 103, 102, 100, 98, 96, 97, 100}},
        {-75, {-77, -82, -89, -96, -101, -103, -102, -100, -98, -96, -97, -100}},
    };
    start();
    for (const Case& c : cases) {
        position()->setScrollPosition(c.from);
        send(UiEventBuilder::press(90, 100));  // a press and release without moving settles
        send(UiEventBuilder::release(90, 100));
        EXPECT_EQ(wheel->wheelState(), 4);
        user.told.clear();
        EXPECT_EQ(runSteps(), 12) << c.from;
        EXPECT_EQ(user.told, c.trace) << c.from;
    }
}

TEST_F(ScrollWheel, FlingsNeedAQuickReleaseAfterAMoveOfMoreThanFivePixels)
{
    struct Case
    {
        std::vector<int> dys;
        double wait;
        int state;
    } cases[] = {
        {{20, 20}, 0.10, 3},  // within 0.11 s: spins
        {{20, 20}, 0.12, 4},  // too late: settles
        {{2, 3}, 0.01, 4},    // five pixels in all: settles
        {{3, 3}, 0.01, 3},    // six: spins
    };
    start();
    for (const Case& c : cases) {
        // The position is not reset between cases, as only the resulting state matters here.
        drag(c.dys, c.wait);
        EXPECT_EQ(wheel->wheelState(), c.state) << c.wait << " " << c.dys[0];
        EXPECT_EQ(focus.mouseFocus(), nullptr);
        // Brings the wheel to rest so that the next press does not catch it still moving.
        runSteps();
    }
}

TEST_F(ScrollWheel, LimitsHoldWhileDraggingAndAFastSpinOvershootsByAtMost24)
{
    // Only a wheel that is not circular keeps to the user's limits, here 0 and 500.
    wheel->guiElementScrollWheel()->setCircular(false);
    start();
    // Asks for 600 from 0 and is held at 500. The half second before the release is past the fling
    // window, so no spin follows.
    drag({200, 200, 200}, 0.5);
    EXPECT_EQ(position()->scrollPosition(), 500);
    runSteps();
    drag({-300, -300, -300}, 0.5);
    EXPECT_EQ(position()->scrollPosition(), 0);
    runSteps();
    position()->setScrollPosition(370);
    drag({20, 20, 20, 20}, 0.05);  // at 450 with speed 20
    user.told.clear();
    EXPECT_EQ(runSteps(), 15);
    // Three spinning steps reach 524, which is 24 past the maximum; the twelve steps of the settle
    // then bring the wheel back to 500.
    EXPECT_EQ(user.told, (std::vector<int>{470, 489, 524, 522, 516, 509, 503, 498, 496, 497, 499, 501, 502, 502, 500}));
}

TEST_F(ScrollWheel, LosingTheFocusWhileDraggingSettles)
{
    start();
    position()->setScrollPosition(60);
    send(UiEventBuilder::press(90, 100));
    // Taking the focus away ends the drag without a release event; 60 then settles on its nearest
    // detent, 50.
    focus.setMouseFocus(nullptr);
    EXPECT_EQ(wheel->wheelState(), 4);
    runSteps();
    EXPECT_EQ(position()->scrollPosition(), 50);
}

TEST_F(ScrollWheel, SettingsReplaceFramesAndTimingAndAreWrittenBack)
{
    MapSettings settings;
    settings.strings["G1"] = u"Wheel/custom.png";
    settings.numbers["Friction"] = 0.5;
    settings.numbers["SpinSpeed"] = 0.25;
    settings.numbers["SpinThreshold"] = 99;  // written, never read
    // Values already stored are taken over, and the settings in use are written back in the same
    // call, so the store has to be filled first.
    wheel->setSettings(&settings);
    EXPECT_EQ(settings.strings["G1"], u"Wheel/custom.png");
    EXPECT_EQ(settings.strings["G2"], u"Wheel/wheel_02.png");
    EXPECT_EQ(settings.strings["G4"], u"Wheel/wheel_04.png");
    EXPECT_EQ(settings.numbers["Friction"], 0.5);
    EXPECT_EQ(settings.numbers["SpinSpeed"], 0.25);
    EXPECT_EQ(settings.numbers["SpinThreshold"], 1.5);
    // Three numbers leave four picture names, so no other key may be written.
    EXPECT_EQ(settings.strings.size() + settings.numbers.size(), 7u);
    start();
    drag({20, 20, 20, 20}, 0.05);
    ASSERT_EQ(wheel->wheelState(), 3);
    const int before = position()->scrollPosition();
    // Still short of the 0.25 s period, so no step is due; the further 0.05 s completes it.
    vq.advance(0.2);  // the step period is now a quarter second
    EXPECT_EQ(position()->scrollPosition(), before);
    vq.advance(0.05);
    EXPECT_NE(position()->scrollPosition(), before);
    // Friction of 0.5 alone would bring the fling's speed of 20 to exactly 10, so the strict
    // comparison asks for a further loss in that step.
    EXPECT_LT(wheel->velocity(), 10);  // half of the speed lost in one step
}

}  // namespace

// The hoverboat interactable over a recording rider link: the control word, the passenger's view
// keys, the driver's goal steering, the cameras of the views and the seat titles.
#include "Hoverboat/HoverboatInteractable.h"

#include "Animob/AnimobMouseLook.h"
#include "RecordingHoverVehicleLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids follow the order of the names in the fixture: backLeft is at index 3, so 500 + 3.
constexpr u32 kDriver = 500, kBackLeft = 503;

// The fixture sets up a boat with one passenger and no driver; tests change the link's seats, held
// controls or orientation, call step() and read back the word, view, goal or cameras.
class HoverboatInteractableTest : public ::testing::Test
{
protected:
    HoverboatInteractableTest()
    {
        // The offsets and distances differ where a test must tell them apart: a camera target 1.5
        // above the boat comes from the chase view, one 1.0 above it from a fixed view.
        params.keyboardTurnRate = 5.0;
        params.chaseOriNoDriverPitchDownDegrees = 12.0;
        params.chaseCameraUpOffset = 1.5;
        params.chaseCameraUpDistance = 2.0;
        params.chaseCameraBackDistance = 6.0;
        params.fixedCameraUpOffset = 1.0;
        params.fixedCameraForwardOffset = 0.5;
        // With both tightnesses at 1, the tests compare the camera with the full target
        // orientation after a single step.
        params.fixedCameraOriChaseTightness = 1.0;
        params.chaseCameraOriChaseTightness = 1.0;
        link.setParams(params);
        const char16_t* names[5] = {u"driver", u"frontLeft", u"frontRight", u"backLeft", u"backRight"};
        for (u32 i = 0; i < 5; ++i) {
            block.seats[i].id = kDriver + i;
            block.seats[i].name = StringIdToStringIdLeaky(GetStringId(names[i]));
        }
        // Back is +z, so forward is -z and a forward offset lowers z.
        block.analysis.up = Triple(0, 1, 0);
        block.analysis.back = Triple(0, 0, 1);
        link.setShared(block);
        link.position = Triple(10, 20, 30);
        // The local user rides in the back-left seat.
        link.seats[kBackLeft].occupant = 42;
        link.cameraSeat = u"backLeft";
        // Comes last, once the parameters, the shared block and the rider are in place.
        interactable.initialize();
    }
    // Taps each control for one step, with a step of nothing held after it.
    std::vector<s32> tap(std::initializer_list<u32> controls)
    {
        // Collects the view after each tap. The empty step between taps makes a repeated control a
        // new press, so {4, 4} moves two views.
        std::vector<s32> views;
        for (u32 c : controls) {
            link.hold({c});
            interactable.step();
            link.hold({});
            interactable.step();
            views.push_back(interactable.cameraView());
        }
        return views;
    }

    HoverboatParams params;
    HoverboatSharedBlock block;
    RecordingHoverVehicleRiderLink link;
    HoverboatInteractable interactable{&link};
};

TEST_F(HoverboatInteractableTest, TheControlWordHasTheBitOfEachHeldControl)
{
    const struct
    {
        // Control numbers and bits part ways after 8: 64 sets bit 16 and 128 sets bit 64, so the
        // word cannot be a plain OR of the controls.
        u32 control;
        u32 bit;
    } table[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {64, 16}, {128, 64}};
    for (const auto& row : table) {
        link.hold({row.control});
        interactable.step();
        EXPECT_EQ(link.word, row.bit) << row.control;
    }
    // Control 3 has no bit. Read as a mask it would add bit 2, but the word stays 1 + 64 + 32 =
    // 97, where 32 comes from hidden.
    link.hold({1, 128, 3});
    link.hidden = true;
    interactable.step();
    EXPECT_EQ(link.word, 1u | 64u | 32u);
    // Released controls clear their bits at the next step.
    link.hold({});
    link.hidden = false;
    interactable.step();
    EXPECT_EQ(link.word, 0u);
}

TEST_F(HoverboatInteractableTest, APassengerSwitchesViewsWithTheDirectionKeys)
{
    EXPECT_EQ(interactable.cameraView(), HoverboatChaseView);
    // The first press leaves the chase view for fixed view 0; the next ones count down the ring of
    // eight, wrapping from 0 to 7. Control 8 counts up and wraps from 7 to 0.
    EXPECT_EQ(tap({4, 4, 4, 4}), (std::vector<s32>{0, 7, 6, 5}));
    EXPECT_EQ(tap({8, 8, 8}), (std::vector<s32>{6, 7, 0}));
    // Control 1 from a fixed view: over the shoulder, and again keeps it; control 2 from there:
    // fixed view 0; control 2 from a fixed view: chase.
    EXPECT_EQ(tap({1, 1, 2, 2}), (std::vector<s32>{9, 9, 0, 8}));
    // Holding control 1 and pressing control 8: no change.
    link.hold({1});
    interactable.step();
    // Control 1 from the chase view gives fixed view 0.
    EXPECT_EQ(interactable.cameraView(), 0);
    link.hold({1, 8});
    interactable.step();
    // Had the held control 1 acted again the view would be 9, and control 8 alone would have given
    // 1.
    EXPECT_EQ(interactable.cameraView(), 0);
}

TEST_F(HoverboatInteractableTest, TheViewTable)
{
    const struct
    {
        // Keys 0 to 3 stand for controls 1, 2, 4 and 8, and -1 for no key, which keeps the view.
        // Views 0 to 7 are the fixed ones, 8 the chase view and 9 the one over the shoulder.
        s32 view, key, next;
    } table[] = {{3, 0, 9}, {8, 0, 0}, {9, 0, 9}, {3, 1, 8}, {8, 1, 8}, {9, 1, 0}, {3, 2, 2}, {0, 2, 7},
                 {8, 2, 0}, {9, 2, 0},  {3, 3, 4}, {7, 3, 0}, {8, 3, 0}, {9, 3, 0}, {5, -1, 5}};
    for (const auto& row : table)
        EXPECT_EQ(HoverboatNextView(row.view, row.key), row.next) << row.view << " " << row.key;
}

TEST_F(HoverboatInteractableTest, GettingOffReturnsToTheChaseView)
{
    // Moves off the chase view first, since that is also the starting view and the return would
    // not show otherwise.
    tap({4});
    EXPECT_EQ(interactable.cameraView(), 0);
    link.seats[kBackLeft].occupant = 0;
    interactable.step();
    EXPECT_EQ(interactable.cameraView(), HoverboatChaseView);
}

TEST_F(HoverboatInteractableTest, TheDriverPressingLeftAndRightTurnsLeft)
{
    RecordingHoverVehicleRiderLink::Seat& driver = link.seats[kDriver];
    driver.occupant = 7;
    driver.local = true;
    driver.record.current.setHpr(30, 0, 0);
    // Starts above zero so that the reset to 0 by a keyboard turn can be seen.
    driver.record.headingRate = 9.0;
    link.cameraSeat = u"driver";
    // Both turn keys are held and left wins: the heading goes from 30 to 30 + 5 = 35, where right
    // would give 25.
    link.hold({4, 8});
    interactable.step();
    FastOri expected, turn;
    turn.setHpr(5.0, 0, 0);
    FastOri::apply(turn, driver.record.current, &expected);
    EXPECT_TRUE(FastOri::equal(driver.record.goal, expected));
    double h = 0, p = 0, r = 0;
    driver.record.goal.hpr(&h, &p, &r);
    EXPECT_NEAR(h, 35.0, 1e-3);
    EXPECT_EQ(driver.record.headingRate, 0.0);
    EXPECT_TRUE(driver.record.goalChanged);
    EXPECT_TRUE(driver.record.ratesChanged);
    // For a passenger control 4 would have switched to view 0; for the driver it steers and leaves
    // the view alone.
    EXPECT_EQ(interactable.cameraView(), HoverboatChaseView);
    // Without a turn key the goal spring sets the goal from the pointer steps.
    link.hold({});
    driver.record.headingSteps = 4;
    interactable.step();
    FastOri spring;
    double pr = 0, hr = 0;
    // The expected goal comes from the same look function, given the boat's orientation, the
    // driver's current one, the four heading steps and the limits in the parameters.
    ApplyMouseLookWithLimits(link.orientation, driver.record.current, 4, 0, 0, 0,
                             AnimobLookLimits{params.goalOriPitchMin, params.goalOriPitchMax, 1.0, 0.1},
                             AnimobLookLimits{params.goalOriHeadingMin, params.goalOriHeadingMax, 1.0, 0.1}, &spring,
                             &pr, &hr);
    EXPECT_TRUE(FastOri::equal(driver.record.goal, spring));
    EXPECT_EQ(driver.record.headingRate, hr * 30.0);
}

TEST_F(HoverboatInteractableTest, AnEmptyBoatIsWatchedPitchedDown)
{
    // The boat is turned by 90 degrees so that the order of rotations matters: pitching before or
    // after the heading gives different cameras.
    link.orientation.setHpr(90, 0, 0);
    interactable.step();
    ASSERT_EQ(link.cameras.size(), 1u);
    const HoverVehicleCamera& c = link.cameras[0];
    FastOri expected, pitch;
    pitch.setHpr(0, 12.0, 0);
    expected = link.orientation;
    expected.preApply(pitch);
    EXPECT_TRUE(FastOri::equal(c.orientation, expected));
    // The boat's height of 20 plus the chase offset of 1.5.
    EXPECT_NEAR(c.target.y(), 21.5, 1e-12);
    EXPECT_EQ(c.upDistance, 2.0);
    EXPECT_EQ(c.backDistance, 6.0);
}

TEST_F(HoverboatInteractableTest, AFixedViewLooksAlongTheTurnedBoat)
{
    tap({4, 4});  // view 7
    // The taps stepped four times and left cameras behind; clearing them lets the size check count
    // the next step alone.
    link.cameras.clear();
    interactable.step();
    ASSERT_EQ(link.cameras.size(), 1u);
    const HoverVehicleCamera& c = link.cameras[0];
    EXPECT_NEAR(c.target.y(), 21.0, 1e-12);
    // The target moves forward along the boat, 30 - 0.5, although the view itself is turned by 7 *
    // 45 = 315 degrees.
    EXPECT_NEAR(c.target.z(), 29.5, 1e-12);
    FastOri expected, turn;
    turn.setHpr(7 * 45.0, 0, 0);
    expected = link.orientation;
    expected.postApply(turn);
    EXPECT_TRUE(FastOri::equal(c.orientation, expected));
}

TEST_F(HoverboatInteractableTest, WithoutTheMassOnlyTheControlWordIsWritten)
{
    // The control word must still reach the link without the mass, while no camera is set.
    link.mass = false;
    link.hold({1});
    interactable.step();
    EXPECT_EQ(link.word, 1u);
    EXPECT_TRUE(link.cameras.empty());
}

TEST_F(HoverboatInteractableTest, TheSeatsAreRetitledKeepingTheirState)
{
    interactable.updateInteractions();
    ASSERT_EQ(link.titles.size(), 5u);
    // Listed by interaction number, 1 to 5, which is not the order of the seats in the block: the
    // driver is seat 0 there but "Drive" is number 5.
    const char16_t* titles[5] = {u"Left front", u"Right back", u"Left back", u"Right front", u"Drive"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(link.titles[i].number, i + 1);
        EXPECT_EQ(link.titles[i].state, 255);
        EXPECT_EQ(link.titles[i].title, titles[i]);
    }
}

}  // namespace

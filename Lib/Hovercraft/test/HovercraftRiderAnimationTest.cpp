/*
 * Checks how the viewable turns the board's state into rider and board animations, without
 * drawing. A test changes the recording link's inputs (control flags, velocity, driver, contacts),
 * calls step, and reads what the link recorded: lean attributes, active emotions and stops. The
 * viewable keeps its trigger state between steps and the link keeps its inputs, so the order of
 * the steps within a test matters and a setting holds until it is changed.
 */
#include "Hovercraft/HovercraftViewable.h"

#include "Env/PoxHashingEnvironment.h"
#include "RecordingHovercraftScoringLink.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

StringIdLeaky Name(const char16_t* text) { return StringIdToStringIdLeaky(StringId(text)); }

// Members are built in declaration order, so the link exists before the viewable takes its
// address. The constructor fills in the environment, tuning and configuration first and calls
// initialize last.
class HovercraftRiderAnimationTest : public ::testing::Test
{
protected:
    HovercraftRiderAnimationTest()
    {
        link.env = store->environment();
        link.configureAllSounds();
        link.draws = false;
        HovercraftTuning& t = link.tuningRecord;
        t.riderEmotionAttributeName = Name(u"HcLean");
        t.inAirEmotionName = Name(u"HcInAir");
        // Trick 0 (forward) has both a rider and a board animation, trick 1 (right) has a rider
        // animation alone. Switching from 0 to 1 therefore has to leave the board trigger empty.
        t.tricks[0].defined = t.tricks[1].defined = true;
        t.tricks[0].keyMask = HovercraftKeyForward;
        t.tricks[0].riderTriggerName = Name(u"spin");
        t.tricks[0].objectTriggerName = Name(u"flip");
        t.tricks[1].keyMask = HovercraftKeyRight;
        t.tricks[1].riderTriggerName = Name(u"grab");
        link.config = script.make("{}");
        viewable.initialize();
    }
    ~HovercraftRiderAnimationTest() override { store->deleteMe(); }

    bool active(const char16_t* name) { return link.activeEmotions.count(name) != 0; }
    // A name without characters reads as an empty string, so tests can compare an unset trigger
    // with u"".
    std::u16string text(const StringIdLeaky& n) { return n.chars() ? n.chars() : u""; }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    ScriptConfigTable script;
    RecordingHovercraftViewableLink link;
    HovercraftViewable viewable{&link};
};

TEST_F(HovercraftRiderAnimationTest, TheLeanFollowsSpeedPitchAndTheRidersHeading)
{
    link.frontVelocity = Triple(0.9, 0, 0);
    viewable.step();
    ASSERT_EQ(link.attributes.size(), 1u);
    EXPECT_EQ(link.attributes[0].name, u"HcLean");
    EXPECT_NEAR(link.attributes[0].a, 0.0, 1e-6);
    EXPECT_NEAR(link.attributes[0].b, 0.0, 1e-6);
    EXPECT_NEAR(link.attributes[0].c, 0.9 * 0.33333 + 0.1, 1e-12);  // speed over max times influence, plus offset
    // The board's back facing the global up pitches the lean down by the whole influence; the rider
    // turned a quarter to the left faces against the board's right.
    link.up = Triple(0, 0, 1);
    // The quarter turn moves the rider's share into a, which goes from 0 to -1, while b stays 0.
    link.seat.setAxisAngle(Triple(0, 1, 0), 90.0);
    viewable.step();
    EXPECT_NEAR(link.attributes[1].a, -1.0, 1e-6);
    EXPECT_NEAR(link.attributes[1].b, 0.0, 1e-6);
    EXPECT_NEAR(link.attributes[1].c, 0.9 * 0.33333 + 0.1 - 1.0, 1e-12);
    // Far above the range: 30 * 0.33333 + 0.1 is about 10.1, which ends up as 1.
    link.frontVelocity = Triple(30, 0, 0);
    link.driver = 0;  // nobody rides: no side or up-down
    viewable.step();
    EXPECT_EQ(link.attributes[2].a, 0.0);
    EXPECT_EQ(link.attributes[2].c, 1.0);  // clamped
    link.hasControl = false;  // no record: no lean
    viewable.step();
    // A step with a lean appends one entry, so an unchanged count of 3 shows that this step sent
    // nothing.
    EXPECT_EQ(link.attributes.size(), 3u);
}

TEST_F(HovercraftRiderAnimationTest, ANewTricksAnimationsWaitUntilTheOldOnesHaveStopped)
{
    link.control.trickMode = true;
    link.control.forward = true;
    viewable.step();
    EXPECT_EQ(text(viewable.activeRiderTrigger()), u"spin");
    EXPECT_EQ(text(viewable.activeObjectTrigger()), u"flip");
    EXPECT_TRUE(active(u"spin") && active(u"flip"));
    link.slowStops[u"spin"] = 1;  // the spin takes a frame to stop
    link.control.forward = false;
    link.control.right = true;
    // The spin is still stopping in this step, so it remains the active rider trigger and the grab
    // is held back. The next step finds it stopped and starts the grab.
    viewable.step();
    EXPECT_EQ(text(viewable.activeRiderTrigger()), u"spin");
    EXPECT_FALSE(active(u"grab"));
    EXPECT_EQ(text(viewable.activeObjectTrigger()), u"");  // the flip stopped at once; no board animation
    viewable.step();
    EXPECT_EQ(text(viewable.activeRiderTrigger()), u"grab");
    EXPECT_TRUE(active(u"grab"));
    // The right key stays held, so it is the loss of trick mode alone that ends the grab.
    link.control.trickMode = false;  // flags off: stopped
    viewable.step();
    EXPECT_EQ(text(viewable.activeRiderTrigger()), u"");
    EXPECT_FALSE(active(u"grab"));
}

TEST_F(HovercraftRiderAnimationTest, ReadyWhenCrouchingInTheAirOtherwiseNeither)
{
    link.control.crouch = true;
    viewable.step();
    EXPECT_TRUE(active(u"HcReady"));
    link.control.crouch = false;
    // Both contact records must change for the in-air emotion; they keep this value for the rest
    // of the test.
    link.records[0].contact.kind = link.records[1].contact.kind = 1;
    viewable.step();
    EXPECT_FALSE(active(u"HcReady"));
    EXPECT_TRUE(active(u"HcInAir"));
    EXPECT_EQ(link.stops.back(), (std::pair<std::u16string, int>{u"HcReady", 1}));
    link.control.crouch = true;  // crouching again in the air: ready wins
    viewable.step();
    EXPECT_TRUE(active(u"HcReady"));
    EXPECT_FALSE(active(u"HcInAir"));
    link.control.trickMode = true;  // a rider trick animation: both stop
    // Forward together with trick mode selects trick 0, whose rider animation takes the place of
    // both emotions.
    link.control.forward = true;
    viewable.step();
    EXPECT_FALSE(active(u"HcReady") || active(u"HcInAir"));
    // Clears the trick flags but not the contacts, so crouching and being in the air both still
    // apply. The missing driver is then what keeps both emotions off.
    link.control = {};
    link.control.crouch = true;
    link.driver = 0;  // nobody rides
    viewable.step();
    EXPECT_FALSE(active(u"HcReady") || active(u"HcInAir"));
}

}  // namespace

/*
 * Checks how the viewable picks trick celebrations and switches effects, with a recording link in
 * place of the game, so nothing is rendered. Each test passes a config text to the fixture, which
 * initializes the viewable from it. The test then edits the link's control, state, seat or ball
 * records and calls step(). What the step did is read back from the emotions, sounds and effect
 * calls the link recorded, so a changed input shows only after another step().
 */
#include "Hovercraft/HovercraftViewable.h"

#include "Env/PoxHashingEnvironment.h"
#include "RecordingHovercraftScoringLink.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HovercraftEffectsTest : public ::testing::Test
{
protected:
    HovercraftEffectsTest()
    {
        link.env = store->environment();
        link.configureAllSounds();
        link.sounds[u"cheer"] = {};
        link.sounds[u"roar"] = {};
        // A name's position here is the index the tests use: flame 0, dust 1, glow 2.
        link.effects = {u"flame", u"dust", u"glow"};
        // A non-zero driver means the seat is taken; tests write 0 to empty it.
        link.driver = 5;
        link.tuningRecord.useNitro = true;
    }
    // This body runs before the members are destroyed, so link and viewable outlive the
    // environment and must not use it in their destructors.
    ~HovercraftEffectsTest() override { store->deleteMe(); }

    // Called by each test itself, as the config differs; gtest's own hook is spelled SetUp. The
    // config has to be in the link before initialize() reads it.
    void setUp(const std::string& config)
    {
        link.config = script.make(config);
        viewable.initialize();
    }
    // A short trick (one step in trick mode) and the frame that completes it: it scores the
    // short trick's bonus, 0.4775, scaled by the landing.
    void completeTrick()
    {
        link.control = {};
        link.control.trickMode = true;
        viewable.step();
        // Clearing trickMode is what ends the trick; the step after it does the scoring.
        link.control = {};
        viewable.step();
    }
    // The count comes first so that asking about an effect never driven adds no entry; tests use
    // count() to tell "never driven" from "switched off".
    bool on(int fx) { return link.fxOn.count(fx) && link.fxOn[fx]; }

    // Declaration order matters: the constructor body needs the store, and viewable is built from
    // the address of link.
    PoxHashingEnvironment* store = NewHashingEnvironment();
    ScriptConfigTable script;
    RecordingHovercraftViewableLink link;
    HovercraftViewable viewable{&link};
};

// Z, with the lowest threshold, stands between A and B so that the list needs sorting, while A and
// B tie at 10.
const char* const Celebrations =
    "{celebrations = {{name = 'A', threshold = 10, riderEmotionName = 'bowA', sound = 'cheer', volume = 0.8},"
    " {name = 'Z', threshold = 0, objectEmotionName = 'spark'},"
    " {name = 'B', threshold = 10, riderEmotionName = 'bowB', objectEmotionName = 'flash', sound = 'roar',"
    "  volume = 0.3}}}";

TEST_F(HovercraftEffectsTest, CelebrationsSortByThresholdAndTheLastOfEqualOnesWins)
{
    setUp(Celebrations);
    const auto& c = viewable.celebrations();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(std::u16string(c[0].name.chars()), u"Z");
    EXPECT_EQ(std::u16string(c[1].name.chars()), u"A");
    EXPECT_EQ(std::u16string(c[2].name.chars()), u"B");
    // The last entry whose threshold does not exceed the score is chosen: 9.999 still gives Z, 10
    // reaches A and B and takes B, and -1 is below them all.
    const struct { double score; const char16_t* name; } cases[] = {
        {10.0, u"B"}, {25.0, u"B"}, {5.0, u"Z"}, {0.0, u"Z"}, {-1.0, nullptr}, {9.999, u"Z"},
    };
    for (const auto& k : cases) {
        const HovercraftTrickCelebrationDesc* found = viewable.findCelebration(k.score);
        if (!k.name)
            EXPECT_EQ(found, nullptr) << k.score;
        else
            EXPECT_EQ(found ? std::u16string(found->name.chars()) : u"", k.name) << k.score;
    }
    EXPECT_EQ(c[0].sound, nullptr);
    // Comparing addresses shows that the celebration refers to the link's own sound entry.
    EXPECT_EQ(c[2].sound, &link.sounds[u"roar"]);
    EXPECT_EQ(c[2].volume, 0.3);
}

TEST_F(HovercraftEffectsTest, ACompletedTrickStartsItsEmotionsAndItsSoundAtTheNextDrawnFrame)
{
    setUp("{celebrations = {{threshold = 0.4775, riderEmotionName = 'bow', objectEmotionName = 'spark',"
          " sound = 'cheer', volume = 0.8}}}");
    // With no frame drawn, the emotions still start at once but the sound stays pending.
    link.draws = false;
    completeTrick();  // scored exactly at the threshold
    EXPECT_EQ(link.emotions, (std::vector<std::u16string>{u"bow", u"spark"}));
    EXPECT_TRUE(viewable.celebrationSoundPending());
    EXPECT_FALSE(link.sounds[u"cheer"].playing);
    link.draws = true;
    viewable.step();
    EXPECT_TRUE(link.sounds[u"cheer"].playing);
    EXPECT_DOUBLE_EQ(link.sounds[u"cheer"].volume, 0.8);
    EXPECT_EQ(link.sounds[u"cheer"].range, 20.0);
    EXPECT_FALSE(viewable.celebrationSoundPending());
    // Still playing: the next one re-levels it without a restart.
    link.draws = false;
    completeTrick();
    link.draws = true;
    viewable.step();
    EXPECT_EQ(link.sounds[u"cheer"].starts, 1);
}

TEST_F(HovercraftEffectsTest, AFailedLandingStillSelectsACelebrationAtZero)
{
    setUp(Celebrations);
    link.state.orientation.setAxisAngle(Triple(0, 0, 1), 180.0);  // lands upside down: score 0
    completeTrick();
    // Score 0 still reaches Z, which has only an object emotion, hence one emotion and no pending
    // sound.
    EXPECT_EQ(link.emotions, (std::vector<std::u16string>{u"spark"}));
    EXPECT_FALSE(viewable.celebrationSoundPending());
}

TEST_F(HovercraftEffectsTest, TheCelebrationSoundIsDroppedWhenTheRiderLeavesBeforeTheDrawnFrame)
{
    setUp("{celebrations = {{threshold = 0, sound = 'cheer', volume = 0.8}}}");
    link.draws = false;
    completeTrick();
    EXPECT_TRUE(viewable.celebrationSoundPending());
    EXPECT_EQ(viewable.celebrationSoundVolume(), 0.8);
    link.driver = 0;
    link.draws = true;
    viewable.step();
    EXPECT_FALSE(link.sounds[u"cheer"].playing);
    EXPECT_FALSE(viewable.celebrationSoundPending());
    // Dropping the sound also returns the volume from 0.8 to 0.5.
    EXPECT_EQ(viewable.celebrationSoundVolume(), 0.5);
}

TEST_F(HovercraftEffectsTest, TheSecondListForTheSameInputWinsAndOnlyOnOffEffectsAreDriven)
{
    setUp("{fxCtrls = {{input = 'HbThrust', output = {{fx = 'flame', onOff = 1}}},"
          " {input = 'HbThrust', output = {{fx = 'dust', onOff = 1}, {fx = 'glow', onOff = 0},"
          "  {fx = 'nothing', onOff = 1}, {fx = 'glow'}}},"
          " {input = 'HbSomethingElse', output = {{fx = 'glow', onOff = 1}}}}}");
    // The set-up makes the bank once, before any effect is looked up in it.
    EXPECT_EQ(link.fxBanksMade, 1);
    EXPECT_EQ(link.lookupsBeforeBank, 0);
    const auto& thrust = viewable.fxControls(HcFxThrust);
    // All four entries come from the second list, which replaces the first instead of extending
    // it.
    ASSERT_EQ(thrust.size(), 4u);
    EXPECT_EQ(thrust[0].fxIndex, 1);
    EXPECT_TRUE(thrust[0].onOff);
    EXPECT_FALSE(thrust[1].onOff);
    // An unknown effect name keeps its place in the list with index -1.
    EXPECT_EQ(thrust[2].fxIndex, -1);
    // A missing onOff counts as off.
    EXPECT_FALSE(thrust[3].onOff);
    // The unrecognised input name must not end up under another condition.
    for (u32 c = 0; c < HcFxConditionCount; ++c)
        if (c != HcFxThrust)
            EXPECT_TRUE(viewable.fxControls(static_cast<HovercraftFxCondition>(c)).empty()) << c;
    link.control.forward = true;
    viewable.step();
    EXPECT_TRUE(on(1));
    EXPECT_FALSE(link.fxOn.count(0));  // the first list's flame is not driven
    EXPECT_FALSE(link.fxOn.count(2));
    link.control.trickMode = true;  // tricks turn thrust off
    viewable.step();
    EXPECT_FALSE(on(1));
}

TEST_F(HovercraftEffectsTest, EachConditionFollowsTheRecords)
{
    setUp("{fxCtrls = {{input = 'HbNitro', output = {{fx = 'flame', onOff = 1}}},"
          " {input = 'HbEngine', output = {{fx = 'glow', onOff = 1}}},"
          " {input = 'HbDirtKick', output = {{fx = 'dust', onOff = 1}}}}}");
    link.state.nitroLevel = 0.5;
    link.state.mode = HovercraftThrusting;
    link.control.action1 = true;
    // Contact kinds 3 and 4 both switch the dust on in this test; kind 2, further down, switches
    // it off.
    link.records[0].contact.kind = 3;
    viewable.step();
    EXPECT_TRUE(on(0) && on(1) && on(2));
    EXPECT_TRUE(viewable.nitroActive());
    link.control.airborneTrick = true;  // no nitro in a trick
    viewable.step();
    EXPECT_FALSE(on(0));
    EXPECT_FALSE(viewable.nitroActive());
    // Without a control record the seat and the balls still count.
    link.control = {};
    link.control.action1 = true;
    // action1 is still set, so the nitro flame goes out because the control record is missing.
    link.hasControl = false;
    link.records[0].contact.kind = 4;
    viewable.step();
    EXPECT_FALSE(on(0));
    EXPECT_TRUE(on(1) && on(2));
    link.driver = 0;
    link.records[0].contact.kind = 2;
    viewable.step();
    // The empty seat puts out glow, and contact kind 2 puts out dust.
    EXPECT_FALSE(on(1) || on(2));
    // Grabbed: nothing is driven.
    const size_t calls = link.fxCalls.size();
    link.carrying = 2;
    link.driver = 5;
    viewable.step();
    // The count is unchanged, so a grabbed board sends not even "off" calls, although the driver
    // is back.
    EXPECT_EQ(link.fxCalls.size(), calls);
}

TEST_F(HovercraftEffectsTest, BrakeThrustOverridesThrustForAnEffectInBoth)
{
    // Both conditions drive effect 0, so the one handled later in the step decides its final
    // state.
    setUp("{fxCtrls = {{input = 'HbThrust', output = {{fx = 'flame', onOff = 1}}},"
          " {input = 'HbBrakeThrust', output = {{fx = 'flame', onOff = 1}}}}}");
    link.control.forward = true;
    viewable.step();
    EXPECT_FALSE(on(0));  // thrust on, then brake thrust off
    link.control.forward = false;
    link.control.backward = true;
    viewable.step();
    EXPECT_TRUE(on(0));
    // Backward is still held; having both balls at kind 1 is what stops the brake thrust.
    link.records[0].contact.kind = link.records[1].contact.kind = 1;  // in the air
    viewable.step();
    EXPECT_FALSE(on(0));
    link.hasRecords = false;  // missing records are not both in the air
    viewable.step();
    EXPECT_TRUE(on(0));
}

TEST_F(HovercraftEffectsTest, WithoutTheAnnotatingGlobalNoEffectIsBound)
{
    link.annotates = false;
    setUp("{fxCtrls = {{input = 'HbEngine', output = {{fx = 'glow', onOff = 1}}}}}");
    // The link does have a glow effect, so the empty list comes from the missing annotation and
    // not from a failed lookup.
    EXPECT_TRUE(viewable.fxControls(HcFxEngine).empty());
    viewable.step();
    EXPECT_TRUE(link.fxCalls.empty());
}

}  // namespace

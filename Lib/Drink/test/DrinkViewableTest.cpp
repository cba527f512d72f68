// The drink's viewable: smileys after sips, empty sips and reactions (special sip reactions from a
// model of the doid hash written in Python), the background effect until empty and the background
// sound while dropped or in hand.
#include "Drink/DrinkViewable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null id turns into the visible text <null>, so a smiley call without a name shows up in a
// failed comparison and chars() is not read for it.
std::u16string Text(StringIdLeaky n) { return n.isNull() ? u"<null>" : std::u16string(n.chars()); }

struct Link final : PixDrinkViewableLink
{
    // The vector is the whole message list of a step. Nothing here empties it, so the same
    // messages are seen again by each step until a test assigns a new list.
    u32 messageCount() override { return static_cast<u32>(kinds.size()); }
    u32 messageKind(u32 index) override { return kinds[index]; }
    u64 objectDoid() override { return 500; }
    u32 numSips() override { return sips; }
    u32 displayState() override { return state; }
    const DrinkParameters* parameters() override { return &params; }
    void adviseHolder(StringIdLeaky smiley) override { smileys.push_back(Text(smiley)); }
    // The one assignment both records and reports the start: with hasEffect false nothing is
    // marked as running and the caller gets false.
    bool startBackgroundEffect() override { return effect = hasEffect; }
    void stopBackgroundEffect() override
    {
        effect = false;
        // Counted apart from the flag, because the flag alone cannot tell one stop from a stop
        // repeated on each step.
        ++effectStops;
    }
    void stepEffects() override {}
    bool hasBackgroundSound() override { return true; }
    bool backgroundSoundPlaying() override { return playing; }
    void setBackgroundSound(bool on) override { playing = on; }

    std::vector<u32> kinds;
    u32 sips = 5;
    u32 state = 3;
    DrinkParameters params;
    std::vector<std::u16string> smileys;
    bool hasEffect = true;
    bool effect = false;
    int effectStops = 0;
    bool playing = false;
};

// The drink's own reaction is the key of entry 0, so a plain reaction shows grin. The smileys oops
// and wow appear only when another reaction is chosen.
DrinkParameters WithSmileys()
{
    DrinkParameters p;
    p.reaction = DrinkName(u"reaction");
    p.sipSmiley = DrinkName(u"sipFace");
    p.emptySmiley = DrinkName(u"emptyFace");
    p.reactionToSmileyMap[0] = {DrinkName(u"reaction"), DrinkName(u"grin")};
    p.reactionToSmileyMap[1] = {DrinkName(u"burp"), DrinkName(u"oops")};
    p.reactionToSmileyMap[2] = {DrinkName(u"fizz"), DrinkName(u"wow")};
    return p;
}

}  // namespace

TEST(DrinkViewableTest, SmileysForSipEmptySipAndReaction)
{
    Link link;
    link.params = WithSmileys();
    DrinkViewable v(&link);
    v.initialize();
    link.kinds = {DrinkSipMessage};
    v.step();
    link.kinds = {DrinkEmptySipMessage};
    v.step();
    link.kinds = {DrinkReactionMessage};
    v.step();
    EXPECT_EQ(link.smileys, (std::vector<std::u16string>{u"sipFace", u"emptyFace", u"grin"}));
    // A reaction missing from the map shows nothing; a drink with its own reaction shows its smiley.
    link.smileys.clear();
    // The list still holds the reaction message, so the next step looks up "reaction" again, now
    // without an entry for it.
    link.params.reactionToSmileyMap[0] = DrinkSmileyEntry();
    v.step();
    // "fizz" sits in entry 2, behind the emptied entry 0, so the lookup has to go on past a blank
    // entry.
    link.params.reaction = DrinkName(u"fizz");
    v.step();
    EXPECT_EQ(link.smileys, std::vector<std::u16string>{u"wow"});
}

// Doid 500, sample size 10: DoidHash(500 + n * n) % 10 is 1 for n = 0 and 3 or more for n = 1 to 7.
TEST(DrinkViewableTest, SpecialSipReactionsFollowTheDoidAndTheSipsLeft)
{
    DrinkParameters p = WithSmileys();
    p.sipSampleSize = 10;
    // With 0 sips left the remainder 1 lies below 3 and picks burpy, which the next table turns
    // into burp and the smiley map into oops. Remainders of 3 or more pick nothing special and
    // leave grin.
    p.sipSpecialBreakdown[0] = {DrinkName(u"burpy"), 3};
    p.sipSpecialHow[0] = {DrinkName(u"burpy"), DrinkName(u"burp")};
    EXPECT_EQ(Text(DrinkViewable::reactionSmiley(p, 500, 0)), u"oops");
    for (u32 n = 1; n < 8; ++n)
        EXPECT_EQ(Text(DrinkViewable::reactionSmiley(p, 500, n)), u"grin") << n;
    // A sample size of 0 leaves no remainder to take, so even the sip count that gave oops falls
    // back to grin.
    p.sipSampleSize = 0;
    EXPECT_EQ(Text(DrinkViewable::reactionSmiley(p, 500, 0)), u"grin");
}

TEST(DrinkViewableTest, TheBackgroundEffectStopsOnceEmpty)
{
    Link link;
    link.params = WithSmileys();
    DrinkViewable v(&link);
    v.initialize();
    EXPECT_TRUE(link.effect);
    v.step();
    EXPECT_TRUE(link.effect);
    link.sips = 0;
    v.step();
    // The second empty step would raise effectStops to 2 if the viewable stopped an effect that is
    // no longer running.
    v.step();
    EXPECT_FALSE(link.effect);
    EXPECT_EQ(link.effectStops, 1);
}

TEST(DrinkViewableTest, TheBackgroundSoundPlaysWhileDroppedOrInHandAndNotEmpty)
{
    struct Case
    {
        u32 state;
        u32 sips;
        bool playing;
    };
    const Case cases[] = {{1, 5, true}, {3, 5, true}, {2, 5, false}, {1, 0, false}, {3, 0, false}, {0, 5, false}};
    for (const Case& c : cases) {
        // Starting from both settings checks the switch in each direction: state 2 with 5 sips
        // must turn a playing sound off, and state 1 must turn a silent one on.
        for (bool before : {false, true}) {
            Link link;
            link.params = WithSmileys();
            link.state = c.state;
            link.sips = c.sips;
            link.playing = before;
            DrinkViewable v(&link);
            v.initialize();
            v.step();
            v.productOperation();
            EXPECT_EQ(link.playing, c.playing) << c.state << " " << c.sips << " " << before;
        }
    }
}

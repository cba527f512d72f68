// The drink's interactable: status texts (outside values only as arguments), the sip by Ctrl-click
// with its lockout and by the "Sip" entry, the empty sip, the entries for holder and others, and
// the hint.
#include "Drink/DrinkInteractable.h"

#include "DrinkTextDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the interactable alone, with Link playing the object, the local user's input and the
// screen. A test sets the sips, display state, pilot, mouse button or chosen action, runs step or
// updateInteractions, and compares the recorded messages, sounds, entries and hints. Link changes
// nothing in response to a sip: the count stays as the test set it. The part counts its lockout in
// steps, so the number of step calls is the clock here.
struct Link final : PixDrinkInteractableLink
{
    u32 numSips() override { return sips; }
    u32 displayState() override { return state; }
    const DrinkParameters* parameters() override { return &params; }
    u64 pilotDoid() override { return pilot; }
    u64 userDoid() override { return holder; }
    // Reading the action also takes it: it falls back to -1, which means none, so one choice is
    // acted on in one step.
    s32 pendingAction() override
    {
        const s32 a = action;
        action = -1;
        return a;
    }
    void handBackAction(s32 a) override { handedBack.push_back(a); }
    bool clickDown() override { return down; }
    void sendMessage(u32 kind) override { sent.push_back(kind); }
    void playSound(const WChar* name, double volume) override { sounds.push_back({name, volume}); }
    void setStatusText(const WChar* text) override { status = text; }
    void hideEntry(u32 index) override { hidden.push_back(index); }
    void addCustomAction(s32 id, u32 st, const WChar* label, bool isDefault) override
    {
        custom.push_back({id, st, label, isDefault});
    }
    bool hintsAllowed() override { return allowHints; }
    s32 showHint(const WChar* text) override
    {
        hints.push_back(text);
        // Ids follow the number of hints shown, 41 for the first and 42 for the second, so a
        // removal can be matched to its hint.
        return 40 + static_cast<s32>(hints.size());
    }
    void removeHint(s32 id, u32 flag) override { removedHints.push_back({id, flag}); }

    struct Custom
    {
        s32 id;
        u32 state;
        std::u16string label;
        bool isDefault;
    };
    u32 sips = 10;
    u32 state = 3;
    DrinkParameters params;
    // Pilot and holder are equal by default, which makes the local user the holder. A test for
    // somebody else changes one of them.
    u64 pilot = 7;
    u64 holder = 7;
    s32 action = -1;
    bool down = false;
    bool allowHints = true;
    std::vector<s32> handedBack;
    std::vector<u32> sent;
    std::vector<std::pair<std::u16string, double>> sounds;
    std::u16string status;
    std::vector<u32> hidden;
    std::vector<Custom> custom;
    std::vector<std::u16string> hints;
    std::vector<std::pair<s32, u32>> removedHints;
};

class DrinkInteractableTest : public ::testing::Test
{
protected:
    DrinkInteractableTest()
    {
        link.params = DrinkTextDefaults();
        part.initialize();
    }
    // A click costs two steps, one with the button down and one with it up. The second lets the
    // next call count as a new press.
    void click()
    {
        link.down = true;
        part.step();
        link.down = false;
        part.step();
    }
    Link link;
    DrinkInteractable part{&link};
};

}  // namespace

// Without static data a registered text reads as its description, marked "*NO DATA*: ".
TEST(DrinkStatusText, CountsWordsAndPlaces)
{
    const DrinkParameters p = DrinkTextDefaults();
    struct Case
    {
        u32 state;
        u32 sips;
        const char16_t* text;
    };
    // A count of 255 is shown as 254, while small counts are shown as they are. Just 1 takes the
    // singular word; 0 takes the plural. States 0 and 2 both read as in gear.
    const Case cases[] = {
        {3, 255, u"*NO DATA*: System Message: In hand - 254 sips left."},
        {3, 1, u"*NO DATA*: System Message: In hand - 1 sip left."},
        {1, 0, u"*NO DATA*: System Message: Dropped somewhere - 0 sips left."},
        {2, 5, u"*NO DATA*: System Message: In gear - 5 sips left."},
        {0, 5, u"*NO DATA*: System Message: In gear - 5 sips left."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrinkInteractable::statusText(c.state, c.sips, p), c.text) << c.state << " " << c.sips;
    DrinkParameters odd = p;
    // The configured word holds format marks and must appear in the text as written.
    odd.pluralLowercaseText = DrinkName(u"%n%s gulps");
    EXPECT_EQ(DrinkInteractable::statusText(2, 3, odd), u"*NO DATA*: System Message: In gear - 3 %n%s gulps left.");
}

TEST_F(DrinkInteractableTest, CtrlClicksSipOnceWithinTheLockout)
{
    click();
    click();  // within 60 steps
    EXPECT_EQ(link.sent, std::vector<u32>{DrinkSipMessage});
    // The first press is step 1 and the two clicks take four steps. After 60 idle steps the third
    // press is step 65, which is 64 steps after the first sip and past the lockout.
    for (int i = 0; i < 60; ++i)
        part.step();
    click();
    EXPECT_EQ(link.sent, (std::vector<u32>{DrinkSipMessage, DrinkSipMessage}));
}

TEST_F(DrinkInteractableTest, TheSipEntrySipsAtAnyTimeOtherActionsGoBack)
{
    // This click starts the lockout, so the entry chosen in the very next step shows that the
    // lockout does not apply to it.
    click();
    link.action = DrinkSipAction;
    part.step();
    // An action the drink does not know is handed back for others to handle and sends no message.
    link.action = 5;
    part.step();
    EXPECT_EQ(link.sent, (std::vector<u32>{DrinkSipMessage, DrinkSipMessage}));
    EXPECT_EQ(link.handedBack, std::vector<s32>{5});
}

TEST_F(DrinkInteractableTest, AnEmptyDrinkPlaysItsSoundAndSendsAnEmptySip)
{
    link.sips = 0;
    // The same click that would sip sends the empty sip instead when no sips are left, and the
    // part plays the sound itself.
    click();
    EXPECT_EQ(link.sent, std::vector<u32>{DrinkEmptySipMessage});
    ASSERT_EQ(link.sounds.size(), 1u);
    EXPECT_EQ(link.sounds[0].first, u"drink/drink_empty.ogg");
    EXPECT_DOUBLE_EQ(link.sounds[0].second, 0.1);
}

TEST_F(DrinkInteractableTest, EntriesForTheHolderAndForOthers)
{
    part.updateInteractions();
    EXPECT_EQ(link.hidden, std::vector<u32>{13});
    ASSERT_EQ(link.custom.size(), 1u);
    EXPECT_EQ(link.custom[0].id, 100);
    EXPECT_EQ(link.custom[0].state, 3u);
    EXPECT_EQ(link.custom[0].label, u"Sip");
    EXPECT_TRUE(link.custom[0].isDefault);

    Link other;
    other.params = DrinkTextDefaults();
    // Holder 7 and pilot 8: this client's user looks at a drink in another's hand. The entries are
    // hidden and no "Sip" is added, but the status text is still set.
    other.pilot = 8;
    DrinkInteractable theirs(&other);
    theirs.initialize();
    theirs.updateInteractions();
    EXPECT_EQ(other.hidden.size(), 16u);
    EXPECT_TRUE(other.custom.empty());
    EXPECT_EQ(other.status, u"*NO DATA*: System Message: In hand - 10 sips left.");
}

TEST_F(DrinkInteractableTest, TheHintWhileInHandGoesWithASipOrLeavingTheHand)
{
    part.step();
    ASSERT_EQ(link.hints.size(), 1u);
    EXPECT_EQ(link.hints[0], u"*NO DATA*: System Message: To drink, hold the Ctrl key and click the left mouse button, or "
                             u"click SIP on the Action Tag.");
    // The press sips and removes hint 41 with flag 1; the release step, still in hand, shows the
    // hint again as 42.
    click();
    ASSERT_EQ(link.removedHints.size(), 1u);
    EXPECT_EQ(link.removedHints[0], (std::pair<s32, u32>{41, 1}));
    EXPECT_EQ(link.hints.size(), 2u);  // shown again on the next step
    link.state = 2;
    part.step();
    // Leaving the hand removes the hint with flag 0, unlike the 1 used after a sip.
    EXPECT_EQ(link.removedHints.back(), (std::pair<s32, u32>{42, 0}));
    link.state = 3;
    // Back in hand, the hint would be due again, so the unchanged count of 2 comes from
    // hintsAllowed alone.
    link.allowHints = false;
    part.step();
    EXPECT_EQ(link.hints.size(), 2u);
}

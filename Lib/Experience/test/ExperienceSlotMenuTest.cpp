// A seat's action menu (which items each user sees and what they do), its titles, the occupant's
// own items after the seat's, and the pilot's keys.
#include "ExperienceRig.h"
#include "ExperienceTestEnvironment.h"
#include "RecordingAccExperienceControls.h"
#include "RecordingWobUiEvents.h"

#include "AppApi/PixActivityFlagClientManager.h"
#include "ControlPanel/SpeedControlPanelManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Experience/ExperienceTexts.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A user as the menu sees him: a doid and a pilot mode. The mode defaults to 2, which lets Look At
// run; the look-at test passes 1 for the same doid and is refused.
class MenuUser final : public PiWobAvatar
{
public:
    explicit MenuUser(u64 doid, int mode = 2) : doid_(doid), mode_(mode) {}
    u64 doid() override { return doid_; }
    int pilotMode() override { return mode_; }

private:
    u64 doid_;
    int mode_;
};

// Counts requests instead of acting on them. SetUp puts it in the environment, so a count that
// stays put proves that List Conversation never got this far.
class CountingFlagManager final : public PixActivityFlagClientManager
{
public:
    void onPilotRequestsActivityFlag() override { ++requests; }
    int requests = 0;
};

// The occupant avatar's own menu: two items, the second its default.
class OccupantMenu final : public PiWobInteractable
{
public:
    // With the seat's seven items in front, these two make a menu of 9, numbered 7 and 8.
    int numInteractions(PiWobAvatar*) override { return 2; }
    // Both items share the one showItems flag. The index is the occupant's own numbering, so the
    // seat's item 8 must arrive here as 8 - 7 = 1, "Profile".
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        *shown = showItems;
        return StringId(index == 0 ? u"Wave" : u"Profile");
    }
    // Keeps the index as it arrived, so a test can tell whether the seat took its seven items off
    // before passing the call on.
    bool executeNthInteraction(int index, PiWobAvatar*) override
    {
        executed.push_back(index);
        return true;
    }
    // Answers in the occupant's own numbering, where -1 stands for no default. The seat has to
    // keep -1 as it is: moved by seven it would become 6, a valid item of the seat.
    int defaultInteraction(PiWobAvatar*) override { return ownDefault; }
    // Titles kind 0 alone. The null id for the other kinds is what makes the seat show no title
    // for them to other users.
    StringId highlightTitle(int index, PiWobAvatar*) override { return index == 0 ? StringId(u"Ann Smith") : StringId(); }
    bool showItems = true;
    int ownDefault = 1;
    std::vector<int> executed;
};

// A third avatar beside the two pilots, added to the world in SetUp. He serves as the outsider who
// sits nowhere, and as the rider whose seat must leave the pilot's keys, gauge and tips alone.
constexpr u64 Carl = 0xC3;

// The speed gauge as a seat holds it: the steps it was held at, and its releases.
class HoldingSpeedGauge final : public PixSpeedControlPanelManager
{
public:
    void reportPanelLevel(SpeedControlPanel*, int) override {}
    void flashPanelLevel(SpeedControlPanel*, int) override {}
    SpeedControlPanel* currentSpeedControlPanel() override { return nullptr; }
    void setRequestedPanelLevel(SpeedControlPanel*, int) override {}
    SpeedControlPanel* newSpeedControlPanel(int, const WChar* const*) override { return nullptr; }
    // The result is the step at which the hold ends. The seat renews 10 steps before that: held at
    // step 100, the hold ends at 160 and is renewed at 150.
    s64 holdSpeedGauge(s64 step) override
    {
        holds.push_back(step);
        return step + 60;
    }
    void releaseSpeedGauge() override { ++releases; }
    bool speedometerVisible() override { return true; }
    void setSpeedometerVisible(bool) override {}
    bool speedGaugeEnabled() override { return true; }
    void setSpeedGaugeEnabled(bool) override {}
    SpeedControlPanel* speedControlPanelOfKind(u32, int, const WChar* const*) override { return nullptr; }
    std::vector<s64> holds;
    int releases = 0;
};

// The help tips as a seat puts them up: their texts by key, and the keys taken away.
class RecordingHelperTags final : public PixLabelHelperTagManager
{
public:
    // Ids start at 41, since the size is read after the text is added: 1 + 40. An id therefore
    // can't be mistaken for an index, a count or the -1 that means no tip.
    int addHelperTag(const WChar* text) override
    {
        added.emplace_back(text);
        return static_cast<int>(added.size()) + 40;
    }
    void placeHelperTag(int, float, float) override {}
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool) override { removed.push_back(id); }
    std::vector<std::u16string> added;
    std::vector<int> removed;
};

// A key going down or up through the source of a registered key table.
void Key(WobUiKeyTable* table, s32 code, bool down)
{
    UiEvent event;
    event.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
    event.value0 = code;
    // The event enters by the table's own source, past the manager, so the table must already be
    // registered by a seat and have its source set.
    table->source->uiEventSink()->onUiEvent(event);
}

class ExperienceSlotMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the framework gets this environment and before any step runs, so the menu can
        // find the manager from the start.
        SetActivityFlagClientManager(environment.env, &flags);
        two.world.addAvatar(Carl, u"Carl");
        two.sob.framework->subthob()->setEnvironment(environment.env);
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
        // Bob's look-at requests land in pilotControls, and its target field decides whom the
        // pilot counts as looking at.
        two.world.rider(ExperiencePilotB)->controls = &pilotControls;
    }
    // The source of truth seats the avatar now and lets the join finish.
    void seat(int slot, u64 who)
    {
        // The change takes effect two steps ahead, and the 40 steps run 38 past that point, enough
        // for a join without an animation. A who of 0 empties the seat the same way.
        two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(two.now() + 2));
        two.steps(40);
    }
    ExperienceSlotMenu* menu(int slot) { return two.sob.framework->slot(slot)->menu(); }
    // The shown flags of items 0 to 6 as a string of 0 and 1.
    std::string shownItems(int slot, PiWobAvatar* user)
    {
        std::string out;
        for (int i = 0; i < ExperienceSlotMenu::OwnItems; ++i) {
            // Reset for each item, so that one which leaves the flag unwritten counts as hidden
            // and doesn't inherit the answer of the item before it.
            bool shown = false;
            menu(slot)->interaction(i, user, &shown);
            out += shown ? '1' : '0';
        }
        return out;
    }

    TestEnvironment environment;
    CountingFlagManager flags;
    RecordingAccExperienceControls pilotControls;
    // Declared last and so destroyed first: the frameworks go while the environment, the flag
    // manager and the controls they were given still exist.
    ExperienceTwoCopies two;
};

// The position in the expected list is the item's index, so this test also pins the order that the
// other tests and the flag strings rely on. Names are given whether or not the item is shown; the
// shown flag is not looked at here.
TEST_F(ExperienceSlotMenuTest, ItemNamesFollowTheSeatAndTheSharedWords)
{
    MenuUser bob(ExperiencePilotB);
    // Leave, Remove and Ban are the shared GUI words, in whatever wording the static data gives.
    const std::u16string expected[] = {u"Sit",
                                       GuiConstantsCommonWordLeave.text(),
                                       u"List Conversation",
                                       u"Look At",
                                       u"Look At \u221A",
                                       GuiConstantsCommonWordRemove.text(),
                                       GuiConstantsCommonWordBan.text()};
    for (int i = 0; i < ExperienceSlotMenu::OwnItems; ++i) {
        bool shown = false;
        EXPECT_EQ(std::u16string(menu(0)->interaction(i, &bob, &shown).chars()), expected[i]) << i;
    }
    char name[32];
    EXPECT_STREQ(menu(0)->interactableName(name, sizeof name), "Experience");
    // Items run by index alone. Even "Sit", which Bob could execute as item 0 at this moment, is
    // refused by name.
    EXPECT_FALSE(menu(0)->executeNamedInteraction(StringId(u"Sit"), &bob));
}

// One arrangement of the world and the flag string Bob should then see. The flags are independent
// switches that the test applies in a fixed order: host, seats, look target.
struct ShownCase
{
    const char* what;
    bool userSeatedHere;    // Bob sits in slot 0
    bool userSeatedElsewhere;  // Bob sits in slot 1, Ann in slot 0
    bool pilotLooksAtAnn;
    bool bobHostsAndHosted;
    const char* shown;      // items 0 to 6 of slot 0, for Bob
};

TEST_F(ExperienceSlotMenuTest, ItemsShownToTheUserFollowWhereHeSitsAndWhatHeMayDo)
{
    // Character i of the string is item i. "0001011" has 1 at 3, 5 and 6, which are Look At,
    // Remove and Ban; Look At and its checked form at 4 replace one another and never show
    // together in these cases.
    const ShownCase cases[] = {
        {"an empty seat offers only the join", false, false, false, false, "1000000"},
        {"the seated user sees leave and list conversation", true, false, false, false, "0110000"},
        {"another member sees look at", false, true, false, false, "0001000"},
        {"after looking, the checked look at", false, true, true, false, "0000100"},
        {"the host of a hosted experience may remove and ban", false, true, false, true, "0001011"},
    };
    for (const ShownCase& c : cases) {
        // A new pair of copies for each case, so seats, owner and the hosted setting can't carry
        // over. The controls are still shared with the fixture, which is why the target is set
        // again in every round.
        ExperienceTwoCopies fresh;
        fresh.world.rider(ExperiencePilotB)->controls = &pilotControls;
        fresh.sob.framework->setScriptFileName(u"exp/chat.lua");
        fresh.steps(5);
        // Both settings are made together, before anyone sits: Bob owns the experience, and the
        // experience is hosted. The case does not tell which of the two would be enough by itself.
        if (c.bobHostsAndHosted) {
            fresh.sob.framework->setOwnerDoid(ExperiencePilotB);
            fresh.sob.framework->setExperienceIsHosted(true);
        }
        auto seatIn = [&](int slot, u64 who) {
            fresh.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(fresh.now() + 2));
            fresh.steps(40);
        };
        if (c.userSeatedHere)
            seatIn(0, ExperiencePilotB);
        if (c.userSeatedElsewhere) {
            // Bob must sit in the experience himself to be offered Look At on Ann's seat; as the
            // empty-seat case shows, a user who sits nowhere gets the join at most.
            seatIn(1, ExperiencePilotB);
            seatIn(0, ExperiencePilotA);
        }
        // A target of 0 means nobody. Without this write the target from the checked look-at case
        // would still stand in the host case and turn its item 3 into item 4.
        pilotControls.target = c.pilotLooksAtAnn ? ExperiencePilotA : 0;
        MenuUser bob(ExperiencePilotB);
        std::string got;
        for (int i = 0; i < ExperienceSlotMenu::OwnItems; ++i) {
            bool shown = false;
            fresh.sob.framework->slot(0)->menu()->interaction(i, &bob, &shown);
            got += shown ? '1' : '0';
        }
        EXPECT_EQ(got, c.shown) << c.what;
        // Checks the seat's own view of the look, so a wrong flag string can be traced either to
        // the look state or to the choice of items.
        EXPECT_EQ(fresh.sob.framework->slot(0)->isLookedAtByPilot(), c.pilotLooksAtAnn) << c.what;
    }
}

TEST_F(ExperienceSlotMenuTest, ListConversationReachesTheFlagManagerOnlyForTheSeatedUser)
{
    MenuUser bob(ExperiencePilotB);
    // Bob exists and has a rider, but does not ride this seat. The refusal comes before the
    // manager is reached, so the count stays 0.
    EXPECT_FALSE(menu(0)->executeNthInteraction(ExperienceSlotMenu::ListConversation, &bob));
    EXPECT_EQ(flags.requests, 0);
    seat(0, ExperiencePilotB);
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::ListConversation, &bob));
    EXPECT_EQ(flags.requests, 1);

    // Without a flag manager the item does nothing more.
    SetActivityFlagClientManager(environment.env, nullptr);
    // The result says that the item was Bob's to use, not that a request went out: it is true here
    // while the count stays at 1.
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::ListConversation, &bob));
    EXPECT_EQ(flags.requests, 1);
}

TEST_F(ExperienceSlotMenuTest, JoinAndLeaveSendTheirEventsWhenTheirConditionsHold)
{
    MenuUser bob(ExperiencePilotB);
    MenuUser stranger(0x999);
    // The doid 0x999 was never added to the world, so there is no rider to seat.
    EXPECT_FALSE(menu(0)->executeNthInteraction(ExperienceSlotMenu::Join, &stranger)) << "a user without a rider";
    const size_t before = two.sob.link.events.size();
    // Executing the item sends one event and returns. The seat changes hands only in the steps
    // that follow, so the occupant is checked after those.
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::Join, &bob));
    EXPECT_EQ(two.sob.link.events.size(), before + 1);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), ExperiencePilotB);

    // Bob does sit in the experience, in slot 0. Leave is tied to the seat whose menu is asked,
    // not to membership.
    EXPECT_FALSE(menu(1)->executeNthInteraction(ExperienceSlotMenu::Leave, &bob)) << "not his seat";
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::Leave, &bob));
    two.steps(60);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), 0u);
}

TEST_F(ExperienceSlotMenuTest, LookAtAsksThePilotsControlsForTheRiderAndCheckedLookAtForNone)
{
    seat(1, ExperiencePilotB);
    seat(0, ExperiencePilotA);
    MenuUser bob(ExperiencePilotB);
    MenuUser bobNotPiloting(ExperiencePilotB, 1);
    // Same doid, same seat, but pilot mode 1: the look goes through the local pilot's controls, so
    // being a member is not enough.
    EXPECT_FALSE(menu(0)->executeNthInteraction(ExperienceSlotMenu::LookAt, &bobNotPiloting));
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::LookAt, &bob));
    EXPECT_TRUE(menu(0)->executeNthInteraction(ExperienceSlotMenu::LookAtChecked, &bob));
    // Two entries in order: Ann's doid from Look At, then 0 from the checked item, which ends the
    // look. The refused call left no entry.
    EXPECT_EQ(pilotControls.lookAtRequests, (std::vector<u64>{ExperiencePilotA, 0}));
}

TEST_F(ExperienceSlotMenuTest, TheOccupantsItemsFollowTheSeatsFromSevenForSeatedUsersOnly)
{
    OccupantMenu annMenu;
    two.world.interactables[ExperiencePilotA] = &annMenu;
    seat(0, ExperiencePilotA);
    MenuUser bob(ExperiencePilotB);
    // The count includes the occupant's two items even for Bob, who may not see them yet. A caller
    // can't take an index below the count as an item that is offered; the null name and the shown
    // flag decide that.
    EXPECT_EQ(menu(0)->numInteractions(&bob), 9);
    // Starts as true to prove that the seat writes false itself when it withholds an item.
    bool shown = true;
    EXPECT_TRUE(menu(0)->interaction(8, &bob, &shown).isNull());
    EXPECT_FALSE(shown) << "Bob sits nowhere";

    seat(1, ExperiencePilotB);
    EXPECT_EQ(std::u16string(menu(0)->interaction(8, &bob, &shown).chars()), u"Profile");
    EXPECT_TRUE(shown);
    // Index 8 is past the seat's seven, so the call goes to Ann's menu as 8 - 7 = 1.
    EXPECT_TRUE(menu(0)->executeNthInteraction(8, &bob));
    EXPECT_EQ(annMenu.executed, std::vector<int>{1});
    // Look At is shown first.
    EXPECT_EQ(menu(0)->defaultInteractionIndex(0, &bob), ExperienceSlotMenu::LookAt);
}

TEST_F(ExperienceSlotMenuTest, WithNoItemShownTheDefaultIsTheOccupantsOwnMovedBySeven)
{
    // Bob holds slot 0 from a later step: he sits in the experience and is its occupant, but not
    // yet its rider, so none of the seat's items is his.
    OccupantMenu bobsOwn;
    two.world.interactables[ExperiencePilotB] = &bobsOwn;
    // The seat is given 30 steps ahead and looked at after 3. In between, the occupant is already
    // set while the rider is still 0, the state in which neither the join nor the leave applies.
    two.sob.framework->setWarehouseSlot(0, ExperiencePilotB, static_cast<u64>(two.now() + 30));
    two.steps(3);
    ASSERT_EQ(two.sob.framework->slot(0)->occupant(), ExperiencePilotB);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), 0u);
    MenuUser bob(ExperiencePilotB);
    EXPECT_EQ(shownItems(0, &bob), "0000000");
    // Bob's own default 1 moves to 1 + 7 = 8, the number that item has in the seat's menu.
    EXPECT_EQ(menu(0)->defaultInteractionIndex(0, &bob), 1 + ExperienceSlotMenu::OwnItems);
    bobsOwn.ownDefault = -1;
    // No default stays -1. Adding seven blindly would give 6, the seat's Ban.
    EXPECT_EQ(menu(0)->defaultInteractionIndex(0, &bob), -1);
    two.world.interactables.clear();
    // Puts a usable default back, so the -1 that follows can come only from the menu being gone
    // from the world.
    bobsOwn.ownDefault = 1;
    EXPECT_EQ(menu(0)->defaultInteractionIndex(0, &bob), -1) << "no occupant menu";

    // Carl sits nowhere: the occupant is not asked.
    two.world.interactables[ExperiencePilotB] = &bobsOwn;
    MenuUser carl(Carl);
    // Bob's menu is back and would answer 1, so the -1 shows that Carl's not sitting in the
    // experience is what stops the question.
    EXPECT_EQ(menu(0)->defaultInteractionIndex(0, &carl), -1);
}

// The kind picks the title: 0 names the seat, 2 gives the action, 3 and 4 are the lines of a chat
// prop. A false result means there is no title of that kind for this user now.
TEST_F(ExperienceSlotMenuTest, TitlesOfEachKind)
{
    MenuUser bob(ExperiencePilotB);
    StringId t;
    ASSERT_TRUE(menu(0)->interactionTitle(0, &bob, &t));
    EXPECT_EQ(std::u16string(t.chars()), u"Chat Group");
    ASSERT_TRUE(menu(0)->interactionTitle(2, &bob, &t));
    EXPECT_EQ(std::u16string(t.chars()), u"Sit");
    two.sob.framework->setJoinText(0, u"");
    ASSERT_TRUE(menu(0)->interactionTitle(2, &bob, &t));
    // An empty join text falls back to the lower-case "sit", which differs from the "Sit" in place
    // before any text was set.
    EXPECT_EQ(std::u16string(t.chars()), u"sit");
    EXPECT_FALSE(menu(0)->interactionTitle(3, &bob, &t)) << "not a chat prop";
    EXPECT_FALSE(menu(0)->interactionTitle(4, &bob, &t));
    EXPECT_FALSE(menu(0)->interactionTitle(5, &bob, &t));
    // Once seated, the join is no longer the default: no action title.
    seat(0, ExperiencePilotB);
    // The action title follows the default item. With Bob riding the seat, Join is not shown to
    // him and so can't be the default.
    EXPECT_FALSE(menu(0)->interactionTitle(2, &bob, &t));
}

// What the label highlights read of a seat: its titles by kind, the seated avatar's own title for
// the others, and the anchor for the pilot.
TEST_F(ExperienceSlotMenuTest, TheHighlightsShowTheSeatsTitlesTheOccupantsNameAndTheAnchor)
{
    MenuUser bob(ExperiencePilotB);
    MenuUser ann(ExperiencePilotA);
    // Held by its interface, the same one that occupants' menus implement, since the highlights
    // know a seat only as something to interact with.
    PiWobInteractable* seat0 = menu(0);
    // A title as text, "-" for none.
    auto title = [&](int kind, PiWobAvatar* user) {
        const StringId t = seat0->highlightTitle(kind, user);
        return t.isNull() ? std::u16string(u"-") : std::u16string(t.chars());
    };
    EXPECT_EQ(title(0, &bob), u"Chat Group");
    EXPECT_EQ(title(2, &bob), u"Sit");
    EXPECT_EQ(title(1, &bob), u"-");
    EXPECT_EQ(title(3, &bob), u"-") << "no chat line outside a chat prop";

    Triple point;
    // The anchor depends on the pilot's avatar, found through his rider, and not on the user
    // passed in, which is null throughout. It therefore fails until Bob's rider is given an
    // avatar.
    EXPECT_FALSE(seat0->highlightAnchor(0, nullptr, &point)) << "no pilot avatar: nothing to offer";
    two.world.rider(ExperiencePilotB)->avatar = &bob;
    ASSERT_TRUE(seat0->highlightAnchor(0, nullptr, &point)) << "the join is offered to the pilot";
    const Triple at = two.sob.framework->slot(0)->worldPosition();
    // The distance is squared, so 1e-12 allows the point to be a millionth of a unit off.
    EXPECT_NEAR(Triple::distanceSquared(point, at), 0.0, 1e-12) << "no compass: the seat itself";
    EXPECT_TRUE(seat0->highlightAnchor(1, nullptr, &point));
    EXPECT_FALSE(seat0->highlightAnchor(2, nullptr, &point));

    OccupantMenu annMenu;
    two.world.interactables[ExperiencePilotA] = &annMenu;
    seat(0, ExperiencePilotA);
    // Ann's title comes from her own menu, kind 0. She herself still gets the seat's title, as the
    // next check shows, so the answer depends on who asks.
    EXPECT_EQ(title(0, &bob), u"Ann Smith") << "others see who sits";
    EXPECT_EQ(title(0, &ann), u"Chat Group") << "she sees the seat's";
    EXPECT_EQ(title(2, &bob), u"-") << "an occupied seat offers no join";
}

TEST_F(ExperienceSlotMenuTest, AChatPropsEmptySeatHasNoMenuAndItsTitlesAreTheChatLines)
{
    const s32 part = two.sob.framework->slot(0)->partId();
    // The part hands out its menu while the seat is ordinary. The same query is repeated after the
    // switch to a chat prop, where an empty seat must answer null.
    EXPECT_EQ(two.sob.framework->queryPartInterface(InterfaceStringId<PiWobInteractable>(), part),
              static_cast<PiWobInteractable*>(menu(0)));
    two.sob.framework->setAutoChatGroup(true);
    two.steps(2);
    ASSERT_TRUE(two.sob.framework->isAutoChatGroup());
    EXPECT_EQ(two.sob.framework->queryPartInterface(InterfaceStringId<PiWobInteractable>(), part), nullptr);
    MenuUser bob(ExperiencePilotB);
    StringId t;
    // The menu object still exists and answers when reached directly; the chat prop only stops
    // handing it out as something to interact with.
    ASSERT_TRUE(menu(0)->interactionTitle(3, &bob, &t));
    EXPECT_EQ(std::u16string(t.chars()), u"----------------");
    ASSERT_TRUE(menu(0)->interactionTitle(4, &bob, &t));
    EXPECT_EQ(std::u16string(t.chars()), u"Use arrow keys for more views.");
    EXPECT_EQ(shownItems(0, &bob)[0], '0') << "no join item on a chat prop";
}

TEST_F(ExperienceSlotMenuTest, ArrowKeysReachTheControllerAndTheExitKeyLeavesOnRelease)
{
    seat(0, ExperiencePilotB);
    ExperienceSlotMenu* m = menu(0);
    two.sob.controller.events.clear();
    m->arrowKey(0, false);
    EXPECT_TRUE(two.sob.controller.events.empty()) << "a key going up is no arrow";
    m->arrowKey(0, true);
    m->arrowKey(1, true);
    m->arrowKey(2, true);
    m->arrowKey(3, true);
    const std::string b = std::to_string(ExperiencePilotB);
    // The total of four together with one of each direction rules out both a missing direction and
    // one reported twice.
    EXPECT_EQ(two.sob.controller.events.size(), 4u);
    EXPECT_EQ(two.sob.controller.only("up").size(), 1u);
    EXPECT_EQ(two.sob.controller.only("down").size(), 1u);
    EXPECT_EQ(two.sob.controller.only("left").size(), 1u);
    EXPECT_EQ(two.sob.controller.only("right").size(), 1u);
    // An arrow does more than notify the controller: it also leaves the framework marked for
    // another look at its camera.
    EXPECT_TRUE(two.sob.framework->cameraReevaluation());

    const size_t before = two.sob.link.events.size();
    // The exit key works the opposite way to the arrows, which act on going down. Holding it sends
    // nothing, and the release sends a single event.
    m->exitKey(true);
    EXPECT_EQ(two.sob.link.events.size(), before) << "exit key held: nothing";
    m->exitKey(false);
    EXPECT_EQ(two.sob.link.events.size(), before + 1);
}

TEST_F(ExperienceSlotMenuTest, ThePilotsSeatTakesTheKeysOfHisInputAndHoldsTheSpeedGaugeWhileHeSits)
{
    RecordingWobUiEventManager pilotInput;
    RecordingWobUiEventManager carlInput;
    HoldingSpeedGauge gauge;
    environment.env->setVariable(SpeedControlPanelManagerEnvName, &gauge, true);
    two.world.rider(ExperiencePilotB)->uiEvents = &pilotInput;
    two.world.rider(Carl)->uiEvents = &carlInput;
    seat(1, Carl);
    EXPECT_TRUE(carlInput.registered.empty()) << "another avatar's seat takes no keys";

    two.sob.framework->setWarehouseSlot(0, ExperiencePilotB, static_cast<u64>(two.now() + 2));
    // The steps are split 1 and 39 in place of the helper's 40, so that the step just before the
    // join at now + 2 can be noted as the lower bound for the first hold.
    two.steps(1);
    const s64 before = two.now();
    two.steps(39);
    ASSERT_EQ(pilotInput.registered.size(), 1u) << "the pilot's seat engages once";
    EXPECT_TRUE(two.sob.framework->slot(0)->vehicleUiAttached());
    ASSERT_EQ(gauge.holds.size(), 1u);
    EXPECT_GE(gauge.holds[0], before);
    // A hold lasts 60 steps and is renewed 10 early, hence 50 after it was taken.
    EXPECT_EQ(two.sob.framework->slot(0)->speedPanelRenewStep(), gauge.holds[0] + 50);
    // Runs exactly up to the renewal step. One step fewer would show a single hold still.
    two.steps(static_cast<int>(gauge.holds[0] + 50 - two.now()));
    ASSERT_EQ(gauge.holds.size(), 2u) << "the hold is renewed 10 steps before it ends";
    EXPECT_EQ(gauge.holds[1], gauge.holds[0] + 50);

    WobUiKeyTable* table = pilotInput.tables.begin()->second;
    // The seat watches its claim on the keys and is left if the bindings are lost, so they are
    // granted before any key is pressed.
    pilotInput.grantAll();
    two.sob.controller.events.clear();
    // The arrows and their alternates, down then up: each press once, in key order.
    for (s32 code : {SwobKeyForward, SwobKeyBack, SwobKeyLeft, SwobKeyRight, SwobKeyAltForward, SwobKeyAltRight}) {
        Key(table, code, true);
        Key(table, code, false);
    }
    const std::string slot = " 0 " + std::to_string(ExperiencePilotB) + " other";
    std::vector<std::string> arrows;
    for (const std::string& e : two.sob.controller.events)
        arrows.push_back(e.substr(0, e.find(" @")));
    // Six presses give six arrows although twelve key events were sent. The last two, "up" and
    // "right", come from the alternate keys. The step after " @" was cut off so the comparison
    // does not depend on timing.
    EXPECT_EQ(arrows,
              (std::vector<std::string>{"up" + slot, "down" + slot, "left" + slot, "right" + slot, "up" + slot,
                                        "right" + slot}));
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), ExperiencePilotB) << "granted bindings keep him seated";

    // The action key leaves on going down; no key-up is sent here, unlike with the exit key.
    Key(table, SwobKeyAction, true);
    two.steps(60);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), 0u) << "the action key leaves";
    // The seat must give back the very id it received on registering, and do so once.
    EXPECT_EQ(pilotInput.unregistered, std::vector<u32>{pilotInput.registered[0]});
    EXPECT_TRUE(pilotInput.tables.empty());
    EXPECT_FALSE(two.sob.framework->slot(0)->vehicleUiAttached());
    EXPECT_EQ(gauge.releases, 1);
    EXPECT_EQ(two.sob.framework->slot(0)->speedPanelRenewStep(), 0);
    const size_t held = gauge.holds.size();
    // 80 steps is longer than the 50 between renewals, so a renewal left pending would show up as
    // another hold.
    two.steps(80);
    EXPECT_EQ(gauge.holds.size(), held) << "no renewal after the seat is left";
    // The gauge is local to this test while the environment and the frameworks live on in the
    // fixture, so the pointer is taken out before it dangles.
    environment.env->setVariable(SpeedControlPanelManagerEnvName, nullptr, true);
}

TEST_F(ExperienceSlotMenuTest, LosingTheKeyBindingsLeavesTheSeat)
{
    RecordingWobUiEventManager pilotInput;
    two.world.rider(ExperiencePilotB)->uiEvents = &pilotInput;
    seat(0, ExperiencePilotB);
    ASSERT_EQ(pilotInput.tables.size(), 1u);
    // Passing false withdraws the bindings. The seat answers by leaving through the ordinary path,
    // which needs some steps before the occupant is 0.
    pilotInput.grantAll(false);
    two.steps(60);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), 0u);
    EXPECT_TRUE(pilotInput.tables.empty()) << "the seat's keys are given back";
}

TEST_F(ExperienceSlotMenuTest, APilotWhoseAvatarGoesLeavesNoKeysBehindAndNothingCallsHisInput)
{
    // Kept on the heap so that it can be destroyed in the middle of the test while the seat is
    // still attached to it.
    auto pilotInput = std::make_unique<RecordingWobUiEventManager>();
    two.world.rider(ExperiencePilotB)->uiEvents = pilotInput.get();
    seat(0, ExperiencePilotB);
    ASSERT_TRUE(two.sob.framework->slot(0)->vehicleUiAttached());
    // The avatar object and its input go together.
    two.world.riders.erase(ExperiencePilotB);
    pilotInput.reset();
    // The seat has to notice that the rider is gone and drop its attachment without unregistering,
    // because any call on the old input would now touch freed memory.
    two.steps(3);
    EXPECT_FALSE(two.sob.framework->slot(0)->vehicleUiAttached());
}

// Once his avatar rides a seat the user is told how to leave; the tip goes when no seat holds
// him, and another avatar's seat puts up none.
TEST_F(ExperienceSlotMenuTest, ThePilotIsToldHowToLeaveWhileHeSits)
{
    RecordingHelperTags tags;
    SetLabelHelperTagManager(environment.env, &tags);
    seat(1, Carl);
    EXPECT_TRUE(tags.added.empty());
    seat(0, ExperiencePilotB);
    ASSERT_EQ(tags.added.size(), 1u);
    // The registered text, marked as having no row of the server's data.
    EXPECT_EQ(tags.added[0],
              u"*NO DATA*: Helper Tag: To leave the chatgroup, choose Leave from the Action Tag over your avatar.");
    // The framework keeps the id it was handed, 41 for the first tip, and needs it later to remove
    // that same tip.
    EXPECT_EQ(two.sob.framework->helperTag(), 41);
    two.steps(10);
    EXPECT_TRUE(tags.removed.empty()) << "it stays while he sits";
    seat(0, 0);
    two.steps(40);
    EXPECT_EQ(tags.removed, std::vector<int>{41});
    // -1 means that no tip is up. Resetting it is what keeps the ten further steps from removing
    // id 41 a second time.
    EXPECT_EQ(two.sob.framework->helperTag(), -1);
    two.steps(10);
    EXPECT_EQ(tags.removed.size(), 1u) << "taken away once";
    // The tag manager is a local and would otherwise stay registered in an environment that
    // outlives it.
    SetLabelHelperTagManager(environment.env, nullptr);
}

TEST(ExperienceTexts, RegisteredWordsTextsAndFactTypes)
{
    EXPECT_EQ(std::u16string(ExperienceWordsInstance().lookAtChecked.chars()), u"Look At \u221A");
    EXPECT_EQ(std::u16string(ExperienceTexts().removed->sampleQuery.chars()), u"hostName=%s&avName=%s");
    EXPECT_EQ(std::u16string(ExperienceTexts().youAreBanned->shortDescription.chars()),
              u"System Message: You've been banned from the experience.");
    RegisteredFactData* camera = RegisteredFactTableInstance().findKey(259);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::u16string(camera->shortDescription.chars()), u"ExperienceFramework:Change Camera");
    EXPECT_EQ(std::u16string(camera->sampleQuery.chars()), u"experienceDoid=911&camera=Unknown&cameraType=0");
    EXPECT_EQ(camera->originType, 2);
    RegisteredFactData* left = RegisteredFactTableInstance().findKey(78);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(std::u16string(left->shortDescription.chars()), u"ExperienceFramework: Left Chatprop");
    const std::u16string q = left->sampleQuery.chars();
    // rfind with position 0 can match only at the very start, so this is a prefix test: the query
    // must begin with these fields, and whatever follows them is left open.
    EXPECT_EQ(q.rfind(u"avdoid=999&experienceDoid=999&experienceSlotId=2&experienceNumSlots=4&isAutoChatGrp=1&"
                      u"numParticipants=3&durationInMinutes=120",
                      0),
              0u)
        << std::string(q.begin(), q.end());
    EXPECT_EQ(left->originType, 1);
}

}  // namespace

namespace {

TEST_F(ExperienceSlotMenuTest, TheFloatingActionOffersTheJoinOrTheLeaveAndAClickDoesIt)
{
    auto* floating = static_cast<PixGuiManNotifierSource*>(
        two.sob.framework->queryPartInterface(InterfaceStringId<PixGuiManNotifierSource>(), two.sob.framework->slot(0)->partId()));
    // The floating action is served by the menu object itself through a second interface, so both
    // work from the same seat state.
    ASSERT_EQ(floating, static_cast<PixGuiManNotifierSource*>(menu(0)));
    MenuUser bob(ExperiencePilotB);
    MenuUser ann(ExperiencePilotA);
    MenuUser nobody(0x999);
    GuiManNotifierRecord r;
    EXPECT_FALSE(floating->notifier(&nobody, &r)) << "no rider";
    ASSERT_TRUE(floating->notifier(&bob, &r));
    // Style and flag tell the two offers apart: the join has style 1 and flag 1, the leave style 2
    // and flag 0.
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.range, 5.0);
    EXPECT_EQ(r.style, 1);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.secondFlag, 0);
    EXPECT_EQ(std::u16string(r.text.chars()), u"Sit");

    const size_t before = two.sob.link.events.size();
    // The click carries no choice of action. The menu works it out from the user's state, so the
    // same call joins here and leaves further down, once Bob rides the seat.
    floating->clicked(&bob);
    EXPECT_EQ(two.sob.link.events.size(), before + 1) << "the join";
    two.steps(40);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), ExperiencePilotB);
    ASSERT_TRUE(floating->notifier(&bob, &r));
    EXPECT_EQ(r.style, 2);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(std::u16string(r.text.chars()), std::u16string(GuiConstantsCommonWordLeave.text()));
    // Ann has a rider, unlike the first user asked, so this refusal comes from the seat being
    // occupied by someone else.
    EXPECT_FALSE(floating->notifier(&ann, &r)) << "the seat is taken";
    floating->clicked(&bob);
    two.steps(60);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), 0u) << "the leave";
}

}  // namespace

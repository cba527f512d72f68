// The drink's parts as the framework makes them, over its part links: the interactable offers the
// holder's client the "Sip" entry and the status text as the list's title, sends sips for the
// entry and for the holder's click, plays the empty sound through the environment's sound
// manager and shows the hint through its tag manager; the brain's special name reaches the
// framework; the viewable runs "backgroundFx" in an effects bank until the drink is empty.
#include "Drink/DrinkRoot.h"

#include "Animob/AnimobPilotInput.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Label/PixLabelHelperTagManager.h"

#include "DrinkTextDefaults.h"
#include "NullSoundManager3.h"
#include "RecordingAnimalRoot.h"
#include "RecordingAnimobPartLinks.h"
#include "RecordingViewableHelper.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the three part classes through the life the framework gives them: made with new, given
// their links (and the helper for the viewable), initialized, stepped and ended with release. The
// links answer for the object and record what the parts ask of it, the parameters come from the
// root's product configuration, and the sips from the state the links point to. Sound, tag and
// cursor managers are looked up in the environment. A test registers its own there and sets them
// back to null before they go out of scope.
constexpr u64 kHolder = 0x1000007;
constexpr u64 kOther = 0x1000008;

struct Sounds final : NullSoundManager3
{
    void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
    {
        played.push_back({name.chars(), volume});
    }
    std::vector<std::pair<std::u16string, double>> played;
};

struct Tags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        added.push_back(text);
        // Ids start at 71 for the first tag, which the hint test expects back on removal.
        return 70 + static_cast<int>(added.size());
    }
    void placeHelperTag(int, float, float) override {}
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool immediately) override { removed.push_back({id, immediately}); }
    std::vector<std::u16string> added;
    std::vector<std::pair<int, bool>> removed;
};

// Both mode queries return the same field, so a test switches hints off and on by setting mode.
struct Cursor final : PixGuiManCursorPreferenceManager
{
    void setDefaultCursorMode(int) override {}
    int defaultCursorMode() override { return mode; }
    void addCursorPreferenceUser(PixGuiManCursorPreferenceListener*, int, int, const WChar*) override {}
    void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener*) override {}
    int cursorMode() override { return mode; }
    int mode = 0;
};

struct DrinkParts : ::testing::Test
{
    DrinkParts()
    {
        keep(DrinkTextDefaults());
        links.simRoot = &root;
        // The links point at the fixture's own sips, so a test that changes sips.numSips changes
        // what the parts read next.
        links.state = &sips;
        links.holder = kHolder;
        // Holder and local user are the same here, so the parts act as on the holder's client
        // until a test sets localUser to kOther.
        links.localUser = kHolder;
        links.carryRole = DrinkInHand;
        links.env = henv->environment();
    }
    ~DrinkParts() override
    {
        // The script table is declared after the helper and so is destroyed before it. The
        // configuration value made by the table is dropped here, while the table still exists.
        helper.config = ScriptValue();
        henv->deleteMe();
    }
    void keep(const DrinkParameters& p) { root.setProductConfig(&p, sizeof p); }
    // The part is made with new and nothing in the fixture keeps it, so the test that asks for it
    // must end it with release().
    DrinkInteractableT* interactable()
    {
        auto* part = new DrinkInteractableT();
        part->setLinks(&links);
        part->initialize();
        return part;
    }
    // Gives the message kinds in the order sent, leaving the other recorded fields aside for short
    // comparisons.
    std::vector<u32> sentKinds() const
    {
        std::vector<u32> kinds;
        for (const auto& s : links.sent)
            kinds.push_back(s.type);
        return kinds;
    }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    RecordingAnimalRoot root;
    DrinkSipState sips{10, 0};
    RecordingAnimobPartLinks links;
    RecordingViewableHelper helper;
    ScriptConfigTable script;
};

TEST_F(DrinkParts, TheHoldersClientIsOfferedSipAndTheStatusAsTitle)
{
    DrinkInteractableT* part = interactable();
    part->updateInteractions();
    ASSERT_EQ(links.titles.size(), 1u);
    EXPECT_EQ(links.titles[0], u"*NO DATA*: System Message: In hand - 10 sips left.");
    ASSERT_EQ(links.offered.size(), 1u);
    EXPECT_EQ(links.offered[0].code, DrinkSipAction);
    EXPECT_EQ(links.offered[0].flags, 3u);
    EXPECT_EQ(links.offered[0].name, u"Sip");
    EXPECT_TRUE(links.offered[0].quick);

    // Another client's user sees the status only.
    links.localUser = kOther;
    // The offers pile up from call to call, so the earlier "Sip" must be cleared before the
    // absence of a new one means anything. The titles are not cleared, and the newest is read with
    // back().
    links.offered.clear();
    part->updateInteractions();
    EXPECT_TRUE(links.offered.empty());
    EXPECT_EQ(links.titles.back(), u"*NO DATA*: System Message: In hand - 10 sips left.");
    part->release();
}

TEST_F(DrinkParts, TheSipEntrySendsASipOtherChoicesGoBack)
{
    DrinkInteractableT* part = interactable();
    links.chosen = DrinkSipAction;
    part->step();
    EXPECT_EQ(sentKinds(), std::vector<u32>{DrinkSipMessage});
    EXPECT_FALSE(links.sent[0].toSource);
    links.chosen = 5;
    part->step();
    // A choice that is not the drink's own goes back to the framework, and the count of sent
    // messages stays at 1.
    EXPECT_EQ(links.handedBack, std::vector<s32>{5});
    EXPECT_EQ(links.sent.size(), 1u);
    part->release();
}

TEST_F(DrinkParts, OnlyTheHoldersClickSips)
{
    DrinkInteractableT* part = interactable();
    links.localUser = kOther;
    // The full Ctrl-click, pressed while the local user is not the holder. The button is then let
    // go, so the holder's tries below begin from a released button.
    links.inputDown = 64 | AnimobInputControlKey;
    part->step();
    links.inputDown = 0;
    part->step();
    EXPECT_TRUE(links.sent.empty());
    links.localUser = kHolder;
    // Without Ctrl the button does nothing.
    links.inputDown = 64;
    part->step();
    links.inputDown = 0;
    part->step();
    EXPECT_TRUE(links.sent.empty());
    links.inputDown = 64 | AnimobInputControlKey;
    part->step();
    // The sip is out after the step that saw the press; no release is needed for it.
    EXPECT_EQ(sentKinds(), std::vector<u32>{DrinkSipMessage});
    part->release();
}

TEST_F(DrinkParts, AnEmptyDrinkPlaysItsSoundThroughTheSoundManager)
{
    Sounds sounds;
    SetSoundManager3(henv->environment(), &sounds);
    sips.numSips = 0;
    DrinkInteractableT* part = interactable();
    // The menu entry takes the same path as a click: with no sips left it sends the empty sip and
    // plays the sound.
    links.chosen = DrinkSipAction;
    part->step();
    EXPECT_EQ(sentKinds(), std::vector<u32>{DrinkEmptySipMessage});
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].first, u"drink/drink_empty.ogg");
    EXPECT_DOUBLE_EQ(sounds.played[0].second, 0.1);
    part->release();
    // The sound manager is a local of this test while the environment lives until the fixture
    // ends, so the pointer is taken out before it dangles.
    SetSoundManager3(henv->environment(), nullptr);
}

TEST_F(DrinkParts, TheHintGoesThroughTheTagManagerUnlessTheCursorModeIsOne)
{
    Tags tags;
    Cursor cursor;
    SetLabelHelperTagManager(henv->environment(), &tags);
    SetGuiManCursorPreferenceManager(henv->environment(), &cursor);
    // Mode 1 holds the hint back without using it up: once the mode is 0 again the next step shows
    // it.
    cursor.mode = 1;
    DrinkInteractableT* part = interactable();
    part->step();
    EXPECT_TRUE(tags.added.empty());
    cursor.mode = 0;
    part->step();
    ASSERT_EQ(tags.added.size(), 1u);
    EXPECT_NE(tags.added[0].find(u"hold the Ctrl key and click the left mouse button"), std::u16string::npos);
    part->step();
    // A further step in hand adds no second tag, since the hint is already shown.
    EXPECT_EQ(tags.added.size(), 1u);
    // Put in gear: the hint goes.
    links.carryRole = DrinkInGear;
    part->step();
    ASSERT_EQ(tags.removed.size(), 1u);
    // 70 plus one tag added gives 71, so the tag removed is the one that was shown.
    EXPECT_EQ(tags.removed[0].first, 71);
    // The part is released while both managers are still registered, and they are taken out of the
    // environment afterwards.
    part->release();
    SetLabelHelperTagManager(henv->environment(), nullptr);
    SetGuiManCursorPreferenceManager(henv->environment(), nullptr);
}

TEST_F(DrinkParts, TheSpecialNameIsGivenToTheFrameworkOnce)
{
    DrinkParameters p = DrinkTextDefaults();
    p.specialName = DrinkName(u"Big Gulp");
    // Replaces the configuration the fixture stored, and must come before the brain is
    // initialized.
    keep(p);
    links.name = u"Drink";
    auto* brain = new DrinkBrainT();
    brain->setLinks(&links);
    brain->initialize();
    brain->step();
    brain->step();
    // Two steps, one name given: after the first step the framework's name already is the special
    // one.
    EXPECT_EQ(links.namesGiven, std::vector<std::u16string>{u"Big Gulp"});
    EXPECT_EQ(links.name, u"Big Gulp");
    brain->release();
}

TEST_F(DrinkParts, TheBackgroundEffectRunsInTheBankUntilTheDrinkIsEmpty)
{
    RecordingAnimobFxBank bank;
    // "backgroundFx" is second in the list, so it has index 1 in the checks below. The effect
    // before it shows that the drink finds its own by name and does not take the first.
    bank.effects = {u"splash", u"backgroundFx"};
    links.fxMaker = &bank;
    helper.config = script.make("{ fxDefs = { { name = 'backgroundFx', type = 'smokeTrail' } } }");
    auto* part = new DrinkViewableT();
    part->setLinks(&links);
    part->setHelper(&helper);
    part->initialize();
    // The bank is made during initialize with the helper as its host, and the effect is already
    // running before the first step.
    ASSERT_EQ(bank.hosts, std::vector<ViewableHelper*>{&helper});
    EXPECT_TRUE(bank.isEffectActive(1));
    part->step();
    EXPECT_TRUE(bank.isEffectActive(1));
    EXPECT_EQ(bank.updates, 1);
    sips.numSips = 0;
    part->step();
    EXPECT_FALSE(bank.isEffectActive(1));
    // The step that stops the effect still updates the bank, so the count goes from 1 to 2.
    EXPECT_EQ(bank.updates, 2);
    part->release();
    // The viewable owns its bank: releasing the part releases the bank, once.
    EXPECT_EQ(bank.releases, 1);

    // Without effect definitions no bank is made.
    helper.config = script.make("{ }");
    RecordingAnimobFxBank unused;
    links.fxMaker = &unused;
    // The first half of the test already asked for a bank, so the count starts again from 0 before
    // the part without definitions is made.
    links.banksAsked = 0;
    part = new DrinkViewableT();
    part->setLinks(&links);
    part->setHelper(&helper);
    part->initialize();
    part->step();
    EXPECT_EQ(links.banksAsked, 0);
    EXPECT_TRUE(unused.hosts.empty());
    part->release();
}

}  // namespace

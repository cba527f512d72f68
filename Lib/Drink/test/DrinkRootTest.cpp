// The drink as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, which fill the configured sips alike and
// refuse a sip from an avatar that does not hold the drink; the background sound each copy plays
// at the drink through the environment's sound manager.
#include "Drink/DrinkRoot.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobViewable1.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"

#include "AnimobCarryingAvatar.h"
#include "AnimobProductRig.h"
#include "RecordingSom.h"
#include "RecordingSoundManager3.h"
#include "RecordingEventQueue.h"
#include "RecordingViewer.h"
#include "ScriptedAnimobPilotInput.h"
#include "TextSysMesgSender.h"

#include "DrinkCupModel.h"
#include "ShippedModelFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr u64 kStranger = 0x1000900;

TEST(DrinkRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<DrinkAnimobF>(u"Drink", 491520u, u"drink/drink.aconf");
}

TEST(DrinkRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Drink"); }

TEST(DrinkRootTest, BothCopiesFillTheConfiguredSipsAndASipFromOneNotHoldingItIsRefused)
{
    AnimobProductPair<DrinkAnimob> drinks(u"Drink", "return { object = { productName = 'Drink' },"
                                                    " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                    " appKeys = { maxNumSips = 7 } }");
    drinks.start();
    ASSERT_TRUE(drinks.sob.copy.object->root()->settingsApplied());
    const auto sips = [&](AnimobProductCopy<DrinkAnimob>& c, s64 step) {
        DrinkSipState s;
        EXPECT_TRUE(c.state(step, &s, u"privateState"));
        return s.numSips;
    };
    EXPECT_EQ(sips(drinks.sob, drinks.now() - 3), 7u);
    EXPECT_EQ(sips(drinks.clone, drinks.now() - 3), 7u);

    EXPECT_EQ(drinks.request(DrinkSipMessage, nullptr, kStranger), 0);
    EXPECT_TRUE(drinks.sob.entry.danims.empty());
    for (s64 t = drinks.now() - 10; t <= drinks.now() - 3; ++t) {
        EXPECT_EQ(sips(drinks.sob, t), 7u) << t;
        EXPECT_EQ(sips(drinks.clone, t), 7u) << t;
    }
}

// An avatar picks the drink up through the grab helper: both copies name it the holder with the
// drink in its hand, its copy offers it "Sip", and its sip empties one sip on both copies while a
// stranger's is refused.
TEST(DrinkRootTest, AHeldDrinkTakesItsHoldersSipOnBothCopiesAndRefusesAStrangers)
{
    constexpr u64 kHolder = 7;
    AnimobCarryingAvatar holder(kHolder);
    AnimobProductPair<DrinkAnimob> drinks(u"Drink", "return { object = { productName = 'Drink' },"
                                                    " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                    " appKeys = { maxNumSips = 7 } }");
    holder.offerIn(drinks.envs.sob());
    holder.offerIn(drinks.envs.clone());
    // The clone's local user is the holder.
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kHolder, true);
    drinks.start();
    const auto sips = [&](AnimobProductCopy<DrinkAnimob>& c) {
        DrinkSipState s;
        EXPECT_TRUE(c.state(drinks.now() - 3, &s, u"privateState"));
        return s.numSips;
    };
    const auto offersSip = [&] {
        const std::vector<std::u16string> menu = AnimobMenu(drinks.clone.copy.object, static_cast<PiWobAvatar*>(&holder));
        return std::find(menu.begin(), menu.end(), u"Sip") != menu.end();
    };
    EXPECT_FALSE(offersSip());

    AnimobCarryRequest(drinks, kHolder, true);
    EXPECT_EQ(AnimobCarryOf(drinks.sob.copy.object), (AnimobCarry{kHolder, 3}));
    EXPECT_EQ(AnimobCarryOf(drinks.clone.copy.object), (AnimobCarry{kHolder, 3}));
    EXPECT_TRUE(offersSip());

    EXPECT_NE(drinks.request(DrinkSipMessage, nullptr, kHolder), 0);
    EXPECT_EQ(sips(drinks.sob), 6u);
    EXPECT_EQ(sips(drinks.clone), 6u);
    // A stranger's client asks the same (its copy predicts nothing for it: it holds nothing).
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kStranger, true);
    EXPECT_EQ(drinks.request(DrinkSipMessage, nullptr, kStranger), 0);
    EXPECT_EQ(sips(drinks.sob), 6u);
    EXPECT_EQ(sips(drinks.clone), 6u);
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kHolder, true);

    // Put down, nobody holds it: the holder's sip is refused too.
    AnimobCarryRequest(drinks, kHolder, false);
    EXPECT_EQ(AnimobCarryOf(drinks.clone.copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(drinks.request(DrinkSipMessage, nullptr, kHolder), 0);
    EXPECT_EQ(sips(drinks.sob), 6u);
    EXPECT_EQ(sips(drinks.clone), 6u);
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
}

struct SysMesgs final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override { sent.push_back({target, text}); }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::pair<u64, std::u16string>> sent;
};

// A drink in the hand of the clone's local user, who presses keys and buttons through the clone's
// pilot input; what the clone sends reaches the source of truth from the holder. The source of
// truth has an event queue the test runs and a system message sender.
struct HeldDrink
{
    static constexpr u64 kHolder = 7;
    explicit HeldDrink(const char* appKeys = "maxNumSips = 7")
        : drinks(u"Drink", (std::string("return { object = { productName = 'Drink' },"
                                        " balls = { root = { mass = 0.3, radius = 0.1 } }, appKeys = { ") +
                            appKeys + " } }")
                               .c_str())
    {
        holder.offerIn(drinks.envs.sob());
        holder.offerIn(drinks.envs.clone());
        drinks.envs.sob()->setVariable(EventQueueEnvName, &queue, true);
        SetSysMesgSender(drinks.envs.sob(), &mesgs);
        drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kHolder, true);
        SetAnimobPilotInput(drinks.envs.clone(), &input);
        drinks.start();
        AnimobCarryRequest(drinks, kHolder, true);
    }
    ~HeldDrink()
    {
        SetAnimobPilotInput(drinks.envs.clone(), nullptr);
        drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
        SetSysMesgSender(drinks.envs.sob(), nullptr);
        drinks.envs.sob()->setVariable(EventQueueEnvName, nullptr, true);
    }
    // Runs f on the clone and passes on what it sent from the holder.
    template <class F>
    void relayed(F f)
    {
        const size_t before = drinks.clone.entry.deves.size();
        f();
        for (size_t k = before; k < drinks.clone.entry.deves.size(); ++k)
            drinks.relay.requests.push_back({kHolder, drinks.clone.entry.deves[k]});
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) relayed([&] { drinks.host.step(); });
    }
    // Holds those keys down for 3 steps, then lets go for 30.
    void press(u32 keys)
    {
        input.keys = keys;
        steps(3);
        input.keys = 0;
        steps(30);
    }
    u32 sips(AnimobProductCopy<DrinkAnimob>& c)
    {
        DrinkSipState s;
        EXPECT_TRUE(c.state(drinks.now() - 3, &s, u"privateState"));
        return s.numSips;
    }

    AnimobCarryingAvatar holder{kHolder};
    ScriptedAnimobPilotInput input;
    RecordingEventQueue queue;
    SysMesgs mesgs;
    AnimobProductPair<DrinkAnimob> drinks;
};

// Held, the drink watches its holder's input at every step, with nothing chosen from its menu: a
// click without Ctrl does nothing; a Ctrl-click sips one sip on both copies; a second one within
// the lockout does not.
TEST(DrinkRootTest, TheHoldersCtrlClickSipsOnBothCopiesWithoutAMenuChoice)
{
    HeldDrink d;
    ASSERT_EQ(AnimobCarryOf(d.drinks.clone.copy.object), (AnimobCarry{HeldDrink::kHolder, 3}));
    for (u32 keys : {64u, AnimobInputControlKey}) {
        d.press(keys);
        EXPECT_EQ(d.sips(d.drinks.sob), 7u) << keys;
    }
    d.press(64 | AnimobInputControlKey);
    EXPECT_EQ(d.sips(d.drinks.sob), 6u);
    EXPECT_EQ(d.sips(d.drinks.clone), 6u);
    // Clicked again 33 steps after the sip: within the 60-step lockout.
    d.press(64 | AnimobInputControlKey);
    EXPECT_EQ(d.sips(d.drinks.sob), 6u);
    // After it: a sip.
    d.press(64 | AnimobInputControlKey);
    EXPECT_EQ(d.sips(d.drinks.sob), 5u);
    EXPECT_EQ(d.sips(d.drinks.clone), 5u);
}


// The last sip of a drink of one: once the source of truth's reaction timer has run, its brain's
// reaction message reaches its step and the holder is told, once, that the drink is empty. Empty
// in the hand it is kept; put away, the source of truth asks for its deletion.
TEST(DrinkRootTest, AnEmptiedDrinkTellsItsHolderOnceAndIsDeletedOncePutAway)
{
    HeldDrink d("maxNumSips = 1");
    RecordingEventQueue& queue = d.queue;
    SysMesgs& mesgs = d.mesgs;
    d.press(64 | AnimobInputControlKey);
    ASSERT_EQ(d.sips(d.drinks.sob), 0u);
    // The source of truth's brain waits the emotion time (3 s by default) for the reaction.
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_DOUBLE_EQ(queue.pending[0].delay, 3.0);
    EXPECT_TRUE(mesgs.sent.empty());
    queue.runNext();
    d.steps(10);
    ASSERT_EQ(mesgs.sent.size(), 1u);
    EXPECT_EQ(mesgs.sent[0].first, HeldDrink::kHolder);
    EXPECT_NE(mesgs.sent[0].second.find(u"is empty"), std::u16string::npos) << std::string(mesgs.sent[0].second.begin(), mesgs.sent[0].second.end());
    d.steps(30);
    EXPECT_EQ(mesgs.sent.size(), 1u);
    AnimobBrain1* brain = d.drinks.sob.copy.object->brainPart();
    ASSERT_NE(brain, nullptr);
    EXPECT_FALSE(brain->deletionRequested());
    d.relayed([&] { AnimobCarriable(d.drinks.clone.copy.object)->requestPutAway(HeldDrink::kHolder); });
    d.steps(40);
    ASSERT_EQ(AnimobCarryOf(d.drinks.sob.copy.object), (AnimobCarry{HeldDrink::kHolder, 2}));
    EXPECT_TRUE(brain->deletionRequested());
}

// The holder's menu on its client offers "Sip" and the grab helper's "Put Away" but not its
// "Drop" (the drink goes back into the holder's things, not onto the floor); "Sip" chosen there
// sips on both copies.
TEST(DrinkRootTest, TheHoldersMenuOffersSipAndPutAwayButNoDrop)
{
    HeldDrink d;
    PiWobAvatar* holder = &d.holder;
    const std::vector<std::u16string> menu = AnimobMenu(d.drinks.clone.copy.object, holder);
    const auto offers = [&](const char16_t* text) { return std::find(menu.begin(), menu.end(), text) != menu.end(); };
    EXPECT_TRUE(offers(u"Sip"));
    EXPECT_TRUE(offers(u"Put Away"));
    EXPECT_FALSE(offers(u"Drop"));
    d.relayed([&] { EXPECT_TRUE(AnimobPick(d.drinks.clone.copy.object, holder, u"Sip")); });
    d.steps(30);
    EXPECT_EQ(d.sips(d.drinks.sob), 6u);
    EXPECT_EQ(d.sips(d.drinks.clone), 6u);
}

// On a client whose user does not hold the drink its menu offers nothing: neither the framework's
// entries (its About page here) nor "Sip".
TEST(DrinkRootTest, AnotherUsersMenuOffersNothing)
{
    constexpr u64 kHolder = 7;
    AnimobCarryingAvatar holder(kHolder);
    AnimobCarryingAvatar stranger(kStranger);
    AnimobProductPair<DrinkAnimob> drinks(u"Drink", "return { object = { productName = 'Drink' },"
                                                    " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    holder.offerIn(drinks.envs.sob());
    holder.offerIn(drinks.envs.clone());
    drinks.start();
    AnimobCarryRequest(drinks, kHolder, true);
    ASSERT_EQ(AnimobCarryOf(drinks.clone.copy.object), (AnimobCarry{kHolder, 3}));
    // The clone's own user is not known there: its menu is built for the avatar that asks.
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kStranger, true);
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 0;
    record->dStatic.productId = 77;
    drinks.clone.copy.object->root()->receiveState(*record);
    drinks.host.step();
    EXPECT_EQ(AnimobMenu(drinks.clone.copy.object, static_cast<PiWobAvatar*>(&stranger)), std::vector<std::u16string>{});
    drinks.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
}

// A drink lying in the world offers no menu entry (not even "Pick Up"); "use" on it takes it into
// the user's hand on both copies.
TEST(DrinkRootTest, ALyingDrinkOffersNoEntryAndUseTakesItToTheHand)
{
    HeldDrink d;
    d.holder.dropAt = Triple(2.0, 6000000.0, 0.5);
    AnimobCarryRequest(d.drinks, HeldDrink::kHolder, false);
    AnimalRootObject* clone = d.drinks.clone.copy.object;
    ASSERT_EQ(AnimobCarryOf(clone), (AnimobCarry{0, 1}));
    EXPECT_EQ(AnimobMenu(clone, static_cast<PiWobAvatar*>(&d.holder)), std::vector<std::u16string>{});
    EXPECT_TRUE(clone->interactable()->executeNamedInteraction(StringId(u"use"), &d.holder));
    d.steps(40);
    EXPECT_EQ(AnimobCarryOf(d.drinks.sob.copy.object), (AnimobCarry{HeldDrink::kHolder, 3}));
    EXPECT_EQ(AnimobCarryOf(clone), (AnimobCarry{HeldDrink::kHolder, 3}));
}

// Both copies of a drink drawn on hosts with a viewer, the model's factory and (when given) a sound
// manager; each step the host draws both.
struct DrawnDrinks
{
    DrawnDrinks(const char* aconf, PixSoundManager3* sobSounds, PixSoundManager3* cloneSounds,
                const Triple& velocity = Triple(0, 0, 0))
        : drinks(u"Drink", aconf)
    {
        for (auto [environment, sounds] : {std::pair{drinks.envs.sob(), sobSounds}, std::pair{drinks.envs.clone(), cloneSounds}}) {
            SetViewer(environment, &viewer);
            environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
            SetSoundManager3(environment, sounds);
        }
        drinks.start(velocity);
        for (auto& model : models.made) model->becomeReady();
        steps(4);
    }
    ~DrawnDrinks()
    {
        for (PixEnvironment* environment : {drinks.envs.sob(), drinks.envs.clone()}) SetSoundManager3(environment, nullptr);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            drinks.host.step();
            for (AnimobProductCopy<DrinkAnimob>* c : {&drinks.sob, &drinks.clone}) {
                u8 visible = 1;
                if (AnimobViewable1* v = c->copy.object->viewable()) v->render(&visible);
            }
        }
    }
    RecordingViewer viewer;
    RecordingSomFactory models;
    AnimobProductPair<DrinkAnimob> drinks;
};

constexpr const char* kFizzyDrink =
    "return { object = { productName = 'Drink', appearance = { modelName = 'cup.som' } },"
    " balls = { root = { mass = 0.3, radius = 0.1 } },"
    " Sounds3d = { fizz = { soundName = 'fizz.ogg', volume = 1, radius = 40, looping = 1 } },"
    " appKeys = { maxNumSips = 7, backgroundSoundName = 'fizz', backgroundSoundVolume = 0.4,"
    " backgroundSoundRadius = 2.5 } }";

TEST(DrinkRootTest, AFullDrinkInTheWorldPlaysItsBackgroundSoundAtItsPositionOnEveryCopy)
{
    RecordingSoundManager3 sobSounds, cloneSounds;
    DrawnDrinks d(kFizzyDrink, &sobSounds, &cloneSounds);
    ASSERT_EQ(d.models.made.size(), 2u);
    for (RecordingSoundManager3* sounds : {&sobSounds, &cloneSounds}) {
        // One 3-D source for the configured sound, named relative to the configuration's folder.
        ASSERT_EQ(sounds->sources.size(), 1u);
        const RecordingSoundManager3::Source& fizz = *sounds->sources[0];
        EXPECT_EQ(fizz.name, u"test/fizz.ogg");
        EXPECT_EQ(fizz.mode, SoundMode3d);
        EXPECT_TRUE(fizz.loops);
        // Started once, with the drink's own volume and radius, where the drink stands.
        ASSERT_EQ(sounds->played.size(), 1u);
        EXPECT_EQ(fizz.plays, 1);
        EXPECT_FALSE(fizz.stopped);
        EXPECT_DOUBLE_EQ(sounds->played[0].volume, 0.4);
        EXPECT_DOUBLE_EQ(sounds->played[0].range, 2.5);
        EXPECT_NEAR(sounds->played[0].at.x(), 0.0, 0.5);
        EXPECT_NEAR(sounds->played[0].at.y(), 6000000.0, 0.5);
        EXPECT_NEAR(sounds->played[0].at.z(), 0.0, 0.5);
    }
    // It keeps playing (not restarted) while the drink is full.
    d.steps(20);
    EXPECT_EQ(sobSounds.sources[0]->plays, 1);
    EXPECT_EQ(cloneSounds.sources[0]->plays, 1);
    EXPECT_FALSE(cloneSounds.sources[0]->stopped);
}

TEST(DrinkRootTest, ThePlayingSoundFollowsAMovingDrink)
{
    RecordingSoundManager3 sobSounds, cloneSounds;
    DrawnDrinks d(kFizzyDrink, &sobSounds, &cloneSounds, Triple(3, 0, 0));
    ASSERT_EQ(sobSounds.sources.size(), 1u);
    ASSERT_EQ(cloneSounds.sources.size(), 1u);
    const Triple before = sobSounds.sources[0]->at;
    d.steps(30);
    for (auto [copy, sounds] : {std::pair{&d.drinks.sob, &sobSounds}, std::pair{&d.drinks.clone, &cloneSounds}}) {
        const Triple drink = copy->copy.object->mass()->bodyState(d.drinks.now()).position;
        EXPECT_GT(drink.x() - before.x(), 0.2);  // the drink has moved away
        const Triple at = sounds->sources[0]->at;
        EXPECT_NEAR(at.x(), drink.x(), 0.1);
        EXPECT_NEAR(at.y(), drink.y(), 0.1);
        EXPECT_NEAR(at.z(), drink.z(), 0.1);
        EXPECT_EQ(sounds->played.size(), 1u);  // moved, not restarted
    }
}

TEST(DrinkRootTest, WithoutASoundManagerOrASoundOfThatNameTheDrinkIsSilentAndStillFills)
{
    {
        DrawnDrinks d(kFizzyDrink, nullptr, nullptr);
        DrinkSipState s;
        ASSERT_TRUE(d.drinks.clone.state(d.drinks.now() - 3, &s, u"privateState"));
        EXPECT_EQ(s.numSips, 7u);
    }
    RecordingSoundManager3 sobSounds, cloneSounds;
    std::string other = kFizzyDrink;
    other.replace(other.find("backgroundSoundName = 'fizz'"), 28, "backgroundSoundName = 'hiss'");
    DrawnDrinks d(other.c_str(), &sobSounds, &cloneSounds);
    EXPECT_EQ(sobSounds.sources.size(), 1u);
    EXPECT_TRUE(sobSounds.played.empty());
    EXPECT_TRUE(cloneSounds.played.empty());
}

// The shipped default file names the shipped cup, which lies in the folder of the product's type
// name; its bytes are the written cup (ZAMTA_UPDATE_GOLDENS=1 writes them).
TEST(DrinkRootTest, TheShippedFileNamesTheShippedCup)
{
    EXPECT_EQ(ShippedModelName(ZAMTA_TEST_DATA_DIR, "drink/drink.aconf"), u"drink.model");
    std::string bytes;
    SomModelFile model;
    ExpectShippedModel(ZAMTA_TEST_DATA_DIR, "Drink/drink.model", DrinkCupModel(), &bytes, &model);
    EXPECT_EQ(model.numComponents, 1u);
}

}  // namespace

// The interactable part of an animated object over real seats and an action: the list built once
// per step, slot addressing, the product's own entries and their codes, the named interaction,
// choosing after the step, chat within range, About and the lock, owner-only seats.
#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobProductParts.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobCarriable.h"

#include "AnimobSeatRig.h"
#include "RecordingAccMessageSender.h"
#include "RecordingWobUiEvents.h"
#include "Swob/SwobToolUiHelper.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The product's interactable code: counts its hooks and adds what the test asks for.
struct Product final : PixAnimobProductInteractable
{
    void initialize() override
    {
        ++initialized;
        if (onInitialize)
            onInitialize();
    }
    void step() override
    {
        ++steps;
        if (onStep)
            onStep();
    }
    void updateInteractions() override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    void release() override {}
    int initialized = 0;
    int steps = 0;
    int updates = 0;
    std::function<void()> onInitialize;
    std::function<void()> onUpdate;
    std::function<void()> onStep;
};

std::u16string Text(const StringId& id)
{
    return id.chars() != nullptr ? std::u16string(id.chars()) : std::u16string();
}

// A grab helper's menu and carriable faces: each command offered under its own text, and what was
// asked of it.
struct FakeGrab final : PiWobInteractable, PiWobCarriable
{
    int numInteractions(PiWobAvatar*) override { return 4; }
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        static const char16_t* const texts[4] = {u"Pick Up", u"Drop", u"Put Away", u"To Hand"};
        *shown = index >= 0 && index < 4 && offered[index];
        return index >= 0 && index < 4 ? StringId(texts[index]) : StringId();
    }
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override
    {
        executed.push_back({index, avatar != nullptr ? avatar->doid() : 0});
        return true;
    }
    u64 doid() override { return 0x900; }
    char* name(char* buffer, u32) override { return buffer; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    s64 danimHoldStep() override { return 0; }
    s64 presentationStep() override { return 0; }
    void requestPickUp(u64 avatar) override { requests.push_back("pick up " + std::to_string(avatar)); }
    void requestDrop(u64 avatar) override { requests.push_back("drop " + std::to_string(avatar)); }
    void requestToHand(u64 avatar) override { requests.push_back("to hand " + std::to_string(avatar)); }
    void requestPutAway(u64 avatar) override { requests.push_back("put away " + std::to_string(avatar)); }
    bool carrierDoidAtIfKnown(s64, u64*) override { return false; }
    void statusText(u32, WChar*, u32) override {}

    bool offered[4] = {true, true, true, true};
    std::vector<std::pair<int, u64>> executed;
    std::vector<std::string> requests;
};

class AnimobInteractable1Test : public ::testing::Test, public AnimobSeatRig, public PixAnimobInteractableRoot
{
protected:
    AnimobInteractable1Test()
    {
        AnimobAconfSeat driver = AnimobRigSeatConfig(u"driver", true);
        driver.getOnTitle = u"Drive";
        driver.lockedTitle = u"Owner drives";
        driver.lockTitle = u"Lock";
        driver.unlockTitle = u"Unlock";
        seats[0]->read(driver);
        AnimobAconfAction wave;
        wave.name = u"wave";
        action.read(wave);
        component.startOperating(&product);
        component.step();
    }

    // One object step: the helpers, then the component.
    void stepAll(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            run(1);
            component.step();
        }
    }
    StringId name(int index, bool* offered = nullptr, u8* extra = nullptr)
    {
        bool o = false;
        u8 x = 0;
        const StringId n = component.nthInteraction(0, index, &second, &o, &x);
        if (offered)
            *offered = o;
        if (extra)
            *extra = x;
        return n;
    }

    // PixAnimobInteractableRoot
    s64 interactableStep() override { return clock.currentStepNumber; }
    PiWobAvatar* localAvatar() override { return &second; }
    bool interactableConfigured() override { return true; }
    bool interactionsAvailable() override { return true; }
    u32 interactableSeatCount() override { return static_cast<u32>(seats.size()); }
    AnimobSeat* interactableSeat(u32 index) override { return seats[index].get(); }
    u32 interactableActionCount() override { return 1; }
    AnimobAction* interactableAction(u32) override { return &action; }
    u64 interactableProductId() override { return productId; }
    u64 interactableOwner() override { return owner; }
    bool locked() override { return isLocked; }
    bool lockable() override { return isLockable; }
    bool doesUnlock() override { return unlocks; }
    bool seatOwnerOnly(u32 seat) override { return seat == 0 && driverOwnerOnly; }
    void requestLock(u32 value) override { lockRequests.push_back(value); }
    bool showAbout(u64 doid) override
    {
        aboutShown.push_back(doid);
        return true;
    }
    u64 interactableDoid() override { return 0x900; }
    bool interactableHeld() override { return held; }
    bool interactablePosition(Triple* p) override
    {
        *p = objectAt;
        return true;
    }
    bool positionOfDoid(u64 doid, Triple* p) override
    {
        auto it = speakers.find(doid);
        if (it == speakers.end())
            return false;
        *p = it->second;
        return true;
    }
    std::u16string interactableName() override { return u"boat"; }
    bool isTool() override { return tool; }
    bool hasDriverSeat() override { return true; }
    PixEnvironment* interactableEnvironment() override { return store->environment(); }
    void enterHook(const char* hook) override { hooks.push_back(hook); }
    void leaveHook() override { hooks.push_back("-"); }
    PiWobInteractable* grabInteractable() override { return hasGrab ? &grab : nullptr; }
    PiWobCarriable* grabCarriable() override { return hasGrab ? &grab : nullptr; }
    bool grabShownInHand() override { return inHand; }

    Product product;
    AnimobInteractable1 component{this};
    u64 productId = 0;
    u64 owner = 1;
    bool isLocked = false;
    bool isLockable = false;
    bool unlocks = false;
    bool driverOwnerOnly = false;
    bool held = false;
    bool tool = false;
    bool hasGrab = false;
    bool inHand = false;
    FakeGrab grab;
    std::vector<u32> lockRequests;
    std::vector<u64> aboutShown;
    std::map<u64, Triple> speakers;
    std::vector<std::string> hooks;
    Triple objectAt{0, 0, 0};
};

// The direction the label highlights give.
struct Highlights final : PixWobHighlightContext, PixWobHighlightDirection
{
    PixWobHighlightDirection* direction() override { return this; }
    Triple highlightDirection() override { return v; }
    Triple v{0, 0, 0};
};

TEST_F(AnimobInteractable1Test, ProductInitialisesOnceInsideItsHookContext)
{
    EXPECT_TRUE(component.initialized());
    EXPECT_EQ(product.initialized, 1);
    stepAll(3);
    EXPECT_EQ(product.initialized, 1);
    ASSERT_GE(hooks.size(), 2u);
    EXPECT_EQ(hooks[0], "initialize");
    EXPECT_EQ(hooks[1], "-");
}

TEST_F(AnimobInteractable1Test, TheListIsBuiltOncePerStep)
{
    const int n = component.numInteractions(&second);
    EXPECT_EQ(component.numInteractions(&second), n);
    bool offered = false;
    u8 extra = 0;
    component.nthInteraction(0, 1, &second, &offered, &extra);
    EXPECT_EQ(component.listBuilds(), 1u);
    EXPECT_EQ(product.updates, 1);
    stepAll();
    component.numInteractions(&second);
    EXPECT_EQ(component.listBuilds(), 2u);
    EXPECT_EQ(product.updates, 2);
}

TEST_F(AnimobInteractable1Test, WithoutQuickEntriesAnIndexIsItsSlot)
{
    productId = 5;
    // Slots 1 and 2 (the two seats), 6 (the action) and 14 (About); the others have no entry.
    EXPECT_EQ(component.numInteractions(&second), 15);
    struct Case
    {
        int index;
        bool offered;
        std::u16string name;
    };
    const Case cases[] = {{0, false, u""}, {1, true, u"Drive"}, {3, false, u""},
                          {6, true, u"wave"},  {13, false, u""}, {14, true, u"About"}, {15, false, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        bool offered = false;
        const StringId n = name(c.index, &offered);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(Text(n), c.name);
    }
    // The back seat has no title: the command and the seat's name.
    const std::u16string back = Text(name(2));
    ASSERT_GE(back.size(), 5u);
    EXPECT_EQ(back.substr(back.size() - 5), u" back");
    // Menu kinds other than 0 and 1 are offered nothing.
    bool offered = true;
    u8 extra = 9;
    EXPECT_TRUE(component.nthInteraction(2, 1, &second, &offered, &extra).isNull());
    EXPECT_FALSE(offered);
    EXPECT_FALSE(component.acceptsMenuKind(1));
    EXPECT_TRUE(component.acceptsMenuKind(0));
}

TEST_F(AnimobInteractable1Test, AboutOnlyForAnObjectWithAProductId)
{
    for (u64 id : {0ull, 77ull}) {
        productId = id;
        stepAll();
        bool offered = false;
        name(14, &offered);
        EXPECT_EQ(offered, id != 0) << id;
    }
    ASSERT_TRUE(component.executeNthInteraction(14, &second));
    EXPECT_EQ(aboutShown, (std::vector<u64>{0x900}));
}

TEST_F(AnimobInteractable1Test, ProductCodeOneHundredIsSlotSixteenAndComesBackAsOneHundred)
{
    product.onUpdate = [&] { component.addInteraction(100, 1, StringId(u"Honk"), false); };
    EXPECT_EQ(component.numInteractions(&second), 17);
    EXPECT_EQ(Text(name(16)), u"Honk");
    s32 taken = -2;
    PiWobAvatar* who = nullptr;
    product.onStep = [&] { taken = component.takeChosenInteraction(&who); };
    stepAll();
    ASSERT_TRUE(component.executeNthInteraction(16, &second));
    EXPECT_EQ(taken, 100);
    EXPECT_EQ(who, static_cast<PiWobAvatar*>(&second));
    // Taken once: cleared.
    EXPECT_EQ(component.takeChosenInteraction(&who), -1);
    EXPECT_EQ(who, nullptr);
}

TEST_F(AnimobInteractable1Test, AChoiceTheProductHandsBackIsPerformedByTheFramework)
{
    productId = 77;
    s32 taken = -2;
    product.onStep = [&] {
        PiWobAvatar* who = nullptr;
        taken = component.takeChosenInteraction(&who);
        component.handBackInteraction(taken, who);
    };
    stepAll();
    ASSERT_TRUE(component.executeNthInteraction(14, &second));
    EXPECT_EQ(taken, 14);
    EXPECT_EQ(aboutShown, (std::vector<u64>{0x900}));
    EXPECT_EQ(component.chosenCode(), -1);
}

TEST_F(AnimobInteractable1Test, TheProductsMenuTitleHoldsForOneBuildOfTheList)
{
    bool titled = true;
    product.onUpdate = [&] {
        if (titled) component.setMenuTitle(u"Dice (Enabled)");
    };
    stepAll();
    component.numInteractions(&second);
    EXPECT_EQ(Text(component.objectName(false)), u"Dice (Enabled)");
    EXPECT_TRUE(component.objectName(true).isNull());
    titled = false;
    stepAll();
    component.numInteractions(&second);
    EXPECT_EQ(Text(component.objectName(false)), u"boat");
}

TEST_F(AnimobInteractable1Test, FlagsTwoHundredFiftyFiveRenameAndFlagsZeroAddNothing)
{
    product.onUpdate = [&] {
        component.setInteraction(20, 255, StringId(u"Ghost"));
        component.setInteraction(1, 255, StringId(u"Take the wheel"));
        component.addInteraction(110, 0, StringId(u"Nothing"), true);
        component.setInteraction(21, 2, StringId(u"Menu only"));
    };
    EXPECT_EQ(component.numInteractions(&second), 22);
    EXPECT_EQ(component.quickCount(), 0u);
    bool offered = false;
    EXPECT_TRUE(name(20, &offered).isNull());
    // Renamed, still offered in the object's menu.
    EXPECT_EQ(Text(name(1, &offered)), u"Take the wheel");
    EXPECT_TRUE(offered);
    // Flags 2: offered in menu kind 1 only.
    EXPECT_TRUE(name(21, &offered).isNull());
    EXPECT_FALSE(offered);
    u8 extra = 0;
    EXPECT_EQ(Text(component.nthInteraction(1, 21, &second, &offered, &extra)), u"Menu only");
    EXPECT_TRUE(offered);
}

TEST_F(AnimobInteractable1Test, QuickEntriesComeFirstAndTheDefaultIsTheirFirst)
{
    EXPECT_EQ(component.defaultInteraction(&second), 1);
    stepAll();
    product.onUpdate = [&] { component.addInteraction(105, 1, StringId(u"Horn"), true); };
    EXPECT_EQ(component.numInteractions(&second), 1 + 22);
    EXPECT_EQ(Text(name(0)), u"Horn");
    // Index i past the quick list addresses slot i - 1.
    EXPECT_EQ(Text(name(2)), u"Drive");
    EXPECT_EQ(component.defaultInteraction(&second), 0);
}

TEST_F(AnimobInteractable1Test, FullTablesRefuseFurtherEntriesWithOneLine)
{
    product.onUpdate = [&] {
        for (s32 code = 100; code < 140; ++code)
            component.addInteraction(code, 1, StringId(u"x"), code < 125);
    };
    TestLogCapture log(u"Animob");
    component.numInteractions(&second);
    EXPECT_EQ(component.entryCount(), AnimobInteractionEntriesMax);
    EXPECT_EQ(component.quickCount(), AnimobQuickEntriesMax);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(AnimobInteractable1Test, OnlyUseIsTakenByName)
{
    TestLogCapture log(u"Animob");
    EXPECT_TRUE(component.executeNamedInteraction(StringId(u"use"), &second));
    EXPECT_FALSE(component.executeNamedInteraction(StringId(u"%n%s"), &second));
    EXPECT_TRUE(log.has(u"AnimobInteractable::executeNamedInteraction does not take interaction %n%s\n", 3));
    EXPECT_FALSE(component.acceptNamedInteraction(StringId(u"drive")));
    EXPECT_TRUE(component.acceptNamedInteraction(StringId(u"use")));
}

TEST_F(AnimobInteractable1Test, ChosenAfterTheStepIsPerformedInTheSameStep)
{
    stepAll();
    const int steps = product.steps;
    ASSERT_TRUE(component.executeNthInteraction(1, &second));
    // The component stepped again at once: the product saw the choice and the seat was asked.
    EXPECT_EQ(product.steps, steps + 1);
    EXPECT_EQ(component.chosenCode(), -1);
    stepAll(30);
    EXPECT_EQ(seats[0]->riderAt(now()), 8u);
    // Riding, the leave entry (slot 0) is offered and the seats are not.
    bool offered = false;
    name(0, &offered);
    EXPECT_TRUE(offered);
    name(2, &offered);
    EXPECT_FALSE(offered);
    ASSERT_TRUE(component.executeNthInteraction(0, &second));
    stepAll(30);
    EXPECT_EQ(seats[0]->riderAt(now()), 0u);
}

// Shown in a hand, the product steps at every step with nothing to perform; out of the hand it
// steps only for a choice.
TEST_F(AnimobInteractable1Test, TheProductStepsEveryStepWhileShownInAHand)
{
    stepAll(3);
    EXPECT_EQ(product.steps, 0);
    inHand = true;
    stepAll(5);
    EXPECT_EQ(product.steps, 5);
    inHand = false;
    stepAll(5);
    EXPECT_EQ(product.steps, 5);
}

TEST_F(AnimobInteractable1Test, ChatIsHeardWithinRange)
{
    product.onStep = [] {};
    component.enableChat();
    speakers[21] = Triple(30.0, 0.0, 40.0);  // 50.0 away
    speakers[22] = Triple(0.0, 0.0, 50.001);
    speakers[23] = Triple(6.0, 0.0, 8.0);    // 10.0 away
    speakers[24] = Triple(0.0, 10.001, 0.0);
    struct Case
    {
        double range;  // 0: the default
        u64 speaker;
        bool heard;
    };
    const Case cases[] = {{0, 21, true}, {0, 22, false}, {10, 23, true}, {10, 24, false}, {10, 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speaker);
        component.enableChat();
        if (c.range != 0)
            component.setChatRange(c.range);
        component.onChat(c.speaker, u"hello %s %n");
        std::u16string text;
        u64 who = 0;
        EXPECT_EQ(component.heardChat(&text, &who), c.heard);
        if (c.heard) {
            EXPECT_EQ(text, u"hello %s %n");
            EXPECT_EQ(who, c.speaker);
        }
    }
    // A line lives until the next step that runs the product.
    component.onChat(21, u"again");
    stepAll();
    std::u16string text;
    u64 who = 0;
    EXPECT_FALSE(component.heardChat(&text, &who));
    // Held, the object hears nothing.
    held = true;
    component.onChat(21, u"held");
    EXPECT_FALSE(component.heardChat(&text, &who));
}

// A product that asks for chat in its initialisation hears the lines of the environment's chat
// sender, within range and for one step; one that does not ask is not registered; the sender
// forgets the component when it goes, unless the environment no longer publishes the sender.
TEST_F(AnimobInteractable1Test, AProductThatAsksForChatHearsTheEnvironmentsChatSender)
{
    RecordingAccMessageSender sender;
    store->environment()->setVariable(StringId(AccMessageSenderEnvName), &sender, true);
    speakers[21] = Triple(30.0, 0.0, 40.0);  // 50.0 away
    speakers[22] = Triple(0.0, 0.0, 50.001);
    {
        Product quiet;
        AnimobInteractable1 other(this);
        other.startOperating(&quiet);
        other.step();
        EXPECT_TRUE(other.initialized());
        EXPECT_TRUE(sender.listeners.empty());
    }
    std::vector<std::pair<u64, std::u16string>> heard;
    Product listening;
    auto hearing = std::make_unique<AnimobInteractable1>(this);
    AnimobInteractable1* c = hearing.get();
    listening.onInitialize = [c] { c->enableChat(); };
    listening.onStep = [c, &heard] {
        std::u16string text;
        u64 who = 0;
        if (c->heardChat(&text, &who))
            heard.emplace_back(who, text);
    };
    hearing->startOperating(&listening);
    sender.say(21, u"too early");
    hearing->step();
    ASSERT_EQ(sender.listeners.size(), 1u);
    EXPECT_TRUE(hearing->listensToChat());
    sender.say(21, u"sit %s%n");
    run(1);
    hearing->step();
    sender.say(22, u"far off");
    run(1);
    hearing->step();
    run(1);
    hearing->step();
    const std::vector<std::pair<u64, std::u16string>> expected{{21, u"sit %s%n"}};
    EXPECT_EQ(heard, expected);
    hearing.reset();
    EXPECT_TRUE(sender.listeners.empty());

    // Gone from the environment, the sender is not called again.
    Product again;
    auto late = std::make_unique<AnimobInteractable1>(this);
    AnimobInteractable1* l = late.get();
    again.onInitialize = [l] { l->enableChat(); };
    late->startOperating(&again);
    late->step();
    ASSERT_EQ(sender.listeners.size(), 1u);
    store->environment()->setVariable(StringId(AccMessageSenderEnvName), nullptr, true);
    late.reset();
    EXPECT_EQ(sender.listeners.size(), 1u);
}

TEST_F(AnimobInteractable1Test, OwnerOnlySeatOfALockedObjectShowsItsRestrictedNameAndRefuses)
{
    isLocked = true;
    isLockable = true;
    driverOwnerOnly = true;
    bool offered = false;
    u8 extra = 0;
    EXPECT_EQ(Text(name(1, &offered, &extra)), u"Owner drives");
    EXPECT_TRUE(offered);
    EXPECT_EQ(extra, 1);
    ASSERT_TRUE(component.executeNthInteraction(1, &second));
    stepAll(30);
    EXPECT_EQ(seats[0]->riderAt(now()), 0u);
    // The owner gets the plain title and the seat.
    owner = 8;
    stepAll();
    EXPECT_EQ(Text(name(1, &offered, &extra)), u"Drive");
    EXPECT_EQ(extra, 0);
}

TEST_F(AnimobInteractable1Test, TheOwnerLocksAndUnlocks)
{
    unlocks = true;
    isLockable = true;
    bool offered = false;
    name(15, &offered);
    EXPECT_FALSE(offered);  // not the owner
    owner = 8;
    stepAll();
    EXPECT_EQ(Text(name(15, &offered)), u"Lock");
    ASSERT_TRUE(component.executeNthInteraction(15, &second));
    isLocked = true;
    stepAll();
    EXPECT_EQ(Text(name(15, &offered)), u"Unlock");
    ASSERT_TRUE(component.executeNthInteraction(15, &second));
    EXPECT_EQ(lockRequests, (std::vector<u32>{1, 0}));
}

TEST_F(AnimobInteractable1Test, UiInputAnswersFromTheActiveHelper)
{
    // A tool: the tool helper answers bit 64 only.
    tool = true;
    AnimobInteractable1 held{this};
    held.startOperating(&product);
    ASSERT_NE(held.toolUi(), nullptr);
    SettableUiInputState input;
    input.hidden = true;
    input.left = true;
    held.toolUi()->setInputState(&input);
    RecordingWobUiEventManager manager;
    EXPECT_EQ(held.uiInput(64), 0u);  // not active yet
    held.activateToolUi(&manager);
    for (u32 bit : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 3u})
        EXPECT_EQ(held.uiInput(bit), bit == 64 ? 1u : 0u) << bit;
    held.deactivateToolUi();
    EXPECT_EQ(held.uiInput(64), 0u);

    // An object with a driver seat: the vehicle helper, made at initialisation, answers the keys.
    ASSERT_NE(component.vehicleUi(), nullptr);
    component.vehicleUi()->setInputState(&input);
    component.activateVehicleUi(&manager);
    manager.grantAll();
    UiEvent back;
    back.type = UiEventTypeKeyDown;
    back.value0 = SwobKeyBack;
    component.vehicleUi()->eventSink()->onUiEvent(back);
    UiEvent left = back;
    left.value0 = SwobKeyLeft;
    component.vehicleUi()->eventSink()->onUiEvent(left);
    input.left = true;
    const std::pair<u32, u32> cases[] = {{1, 0}, {2, 1}, {4, 1}, {8, 0}, {32, 0}, {16, 0}, {128, 1}, {256, 0}};
    for (const auto& [bit, value] : cases)
        EXPECT_EQ(component.uiInput(bit), value) << bit;
    input.shift = true;
    EXPECT_EQ(component.uiInput(32), 1u);
    EXPECT_EQ(component.uiInput(4), 0u);
    component.deactivateVehicleUi();
    EXPECT_EQ(component.uiInput(2), 0u);
    EXPECT_EQ(manager.tables.size(), 0u);
}

// The vehicle helper made at initialisation works with the object's environment: engaged, it
// switches the environment's cruise control off, as it does at every engaging.
TEST_F(AnimobInteractable1Test, TheVehicleHelperTakesTheObjectsCruiseControl)
{
    RecordingCruiseControl cruise;
    cruise.on = true;
    SetGuiManCruiseControlMan(store->environment(), &cruise);
    AnimobInteractable1 fresh{this};
    fresh.startOperating(&product);
    fresh.step();
    ASSERT_NE(fresh.vehicleUi(), nullptr);
    RecordingWobUiEventManager manager;
    fresh.activateVehicleUi(&manager);
    EXPECT_EQ(cruise.switches, (std::vector<bool>{false}));
    EXPECT_FALSE(cruise.on);
    fresh.deactivateVehicleUi();
    SetGuiManCruiseControlMan(store->environment(), nullptr);
}

// The manager the vehicle helper is engaged with went with its rider's object: the helper forgets it
// without calling it, then or when the component ends, and answers no keys.
TEST_F(AnimobInteractable1Test, AVehicleHelperWhoseManagerWentNeverCallsIt)
{
    auto manager = std::make_unique<RecordingWobUiEventManager>();
    AnimobInteractable1 fresh{this};
    fresh.startOperating(&product);
    fresh.step();
    ASSERT_NE(fresh.vehicleUi(), nullptr);
    fresh.activateVehicleUi(manager.get());
    manager->grantAll();
    UiEvent forward;
    forward.type = UiEventTypeKeyDown;
    forward.value0 = SwobKeyForward;
    fresh.vehicleUi()->eventSink()->onUiEvent(forward);
    ASSERT_EQ(fresh.uiInput(1), 1u);
    fresh.forgetVehicleUi();
    EXPECT_TRUE(manager->unregistered.empty());
    EXPECT_EQ(fresh.uiInput(1), 0u);
    manager.reset();
    fresh.deactivateVehicleUi();
}

// The highlight stands at the object (kind 1) or half the highlights' direction beyond it (kind 0);
// other kinds, and an object without a current step, give none.
TEST_F(AnimobInteractable1Test, TheHighlightStandsAtTheObjectOrHalfTheDirectionBeyond)
{
    objectAt = Triple(4.0, 2.0, -1.0);
    Highlights context;
    context.v = Triple(2.0, 0.0, 6.0);
    struct Case
    {
        int kind;
        bool answered;
        Triple point;
    };
    const Case cases[] = {{0, true, Triple(5.0, 2.0, 2.0)}, {1, true, Triple(4.0, 2.0, -1.0)}, {2, false, Triple()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Triple point(9, 9, 9);
        ASSERT_EQ(component.highlightAnchor(c.kind, &context, &point), c.answered);
        if (c.answered) {
            EXPECT_EQ(point.x(), c.point.x());
            EXPECT_EQ(point.y(), c.point.y());
            EXPECT_EQ(point.z(), c.point.z());
        }
    }
    // Without a direction the object's own position.
    Triple point;
    ASSERT_TRUE(component.highlightAnchor(0, nullptr, &point));
    EXPECT_EQ(point.z(), -1.0);
    const s64 step = clock.currentStepNumber;
    clock.currentStepNumber = 0;
    EXPECT_FALSE(component.highlightAnchor(1, &context, &point));
    clock.currentStepNumber = step;
}

}  // namespace

// Slots 10 to 13 are the grab helper's Pick Up, Put Away, To Hand and Drop (its commands 0, 2, 3
// and 1), each offered when the helper offers it; choosing one asks the helper for that command.
TEST_F(AnimobInteractable1Test, TheGrabHelpersCommandsAreSlotsTenToThirteen)
{
    EXPECT_TRUE(name(10).isNull());
    hasGrab = true;
    stepAll();
    const std::pair<int, const char16_t*> slots[] = {{10, u"Pick Up"}, {11, u"Put Away"}, {12, u"To Hand"}, {13, u"Drop"}};
    for (auto [slot, text] : slots) {
        bool offered = false;
        EXPECT_EQ(Text(name(slot, &offered)), text) << slot;
        EXPECT_TRUE(offered) << slot;
    }
    for (int slot : {10, 11, 12, 13}) {
        component.executeNthInteraction(slot, &second);
        stepAll();
    }
    EXPECT_EQ(grab.executed, (std::vector<std::pair<int, u64>>{{0, 8}, {2, 8}, {3, 8}, {1, 8}}));
    grab.offered[2] = false;  // put away
    stepAll();
    bool offered = true;
    name(11, &offered);
    EXPECT_FALSE(offered);
}

// On a locked, lockable object only the owner, an administrator (doids 1 to 999999) or an avatar
// with the privilege 0x100000 is offered Pick Up (and choosing it does nothing for anyone else);
// the other commands stay offered.
TEST_F(AnimobInteractable1Test, OnALockedObjectPickUpIsForTheOwnerAnAdministratorOrThePrivileged)
{
    hasGrab = true;
    isLocked = true;
    isLockable = true;
    struct Case
    {
        u64 avatar;
        u64 owner;
        u32 privileges;
        bool offered;
    };
    const Case cases[] = {
        {1000008, 1, 0, false},        // a stranger
        {1000008, 1, 0x100000, true},  // holding the privilege
        {1000008, 1000008, 0, true},   // the owner
        {8, 1, 0, true},               // an administrator
        {999999, 1, 0, true},          // the last administrator
        {1000000, 1, 0, false},        // the first doid past them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.avatar << " " << c.owner << " " << c.privileges);
        second.id = c.avatar;
        owner = c.owner;
        second.privilegeWord = c.privileges;
        stepAll();
        bool offered = !c.offered;
        name(10, &offered);
        EXPECT_EQ(offered, c.offered);
        bool dropOffered = false;
        name(13, &dropOffered);
        EXPECT_TRUE(dropOffered);
        grab.executed.clear();
        component.executeNthInteraction(10, &second);
        stepAll();
        EXPECT_EQ(grab.executed.size(), c.offered ? 1u : 0u);
    }
    second.id = 8;
}

// "use" picks the object up for the avatar, or takes a tool into its hand, at the next step.
TEST_F(AnimobInteractable1Test, UseAsksTheGrabHelperToPickUpOrToTakeAToolToHand)
{
    hasGrab = true;
    EXPECT_TRUE(component.executeNamedInteraction(StringId(u"use"), &second));
    stepAll();
    tool = true;
    EXPECT_TRUE(component.executeNamedInteraction(StringId(u"use"), &second));
    stepAll();
    stepAll();
    EXPECT_EQ(grab.requests, (std::vector<std::string>{"pick up 8", "to hand 8"}));
}

// The grab helper on a source of truth and a clone: picking up, dropping, putting away and taking
// out walk the state tables; a drop ray that hits lands short of the obstacle; an avatar that may
// no longer carry has the object put away; every copy's local presentation passes through each
// intermediate state, and a copy that first sees the object already carried shows it without
// effects; carrying ends up in the avatar's inventory.
#include "Dswob/DswobGrabHelper.h"
#include "Dswob/DswobGrabHelperDasp.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "ActivityFlagTextRows.h"
#include "AnsweringDoidDiraMap.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DomainRun.h"
#include "NarrowText.h"
#include "DswobGrabOwner.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fx/FxDustArc.h"
#include "HostApi/PiWobSeat.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NullSoundManager3.h"
#include "RecordingAvPrivDenials.h"
#include "RecordingHelperTags.h"
#include "RecordingRenderSettings.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

std::ostream& operator<<(std::ostream& out, const DswobGrabOwner::Local& l)
{
    return out << int(l.state) << " by " << l.carrier << (l.skipped ? " skipped" : "");
}
std::ostream& operator<<(std::ostream& out, const DswobGrabOwner::Event& e)
{
    return out << e.step << ": " << e.event << " by " << e.carrier;
}

namespace {

// The helper tag is formatted once in a process: its row is read before the first test.
[[maybe_unused]] const ::testing::Environment* const sActivityFlagRows = AddActivityFlagTextRows();

using Local = DswobGrabOwner::Local;
using Event = DswobGrabOwner::Event;

constexpr u8 HelperCode = 128;

std::u16string Text(const StringId& id)
{
    return id.chars() ? std::u16string(id.chars()) : std::u16string();
}

// The machine's records wrapped as the helper's, under its code.
DswobGrabHelperDanim Wrapped(const std::vector<u8>& bytes)
{
    DswobGrabHelperDanim d{};
    d.code = HelperCode * 256u + 128u;
    unsigned used = 0;
    EXPECT_EQ(DswobStateMachineDanimDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1),
                                              &d.stateMachine, &used),
              Ok);
    return d;
}

// Decided records reach the host for the clone and the source of truth itself.
class Wire final : public PixDswobStateMachineSender, public PixDswobGrabDaspSender
{
public:
    void sendDeve(const u8*, u32) override {}
    void sendDanim(const u8* bytes, u32 length) override
    {
        std::vector<u8> record(bytes, bytes + length);
        if (host)
            host->send(TwoCopyRecordKind::Danim, 0, record);
        self->receiveDanim(Wrapped(record));
    }
    bool sendDasp(const u8* bytes, u32 length) override
    {
        if (host)
            host->send(TwoCopyRecordKind::Dasp, 0, std::vector<u8>(bytes, bytes + length));
        return true;
    }

    TwoCopyHost* host = nullptr;
    DswobGrabHelper* self = nullptr;
};

class FactRecorder final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery*) override
    {
        facts.push_back({code, doid});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    std::vector<std::pair<u32, u64>> facts;
};

struct ArcRecorder final : PixDswobDustArc
{
    void start(const Triple& f, const Triple& t, double r, const FastOri&, double a, double b, double c) override
    {
        ++starts;
        from = f;
        to = t;
        radius = r;
        params = {a, b, c};
    }
    void step() override { ++steps; }
    void stop() override { ++stops; }
    int starts = 0;
    int steps = 0;
    int stops = 0;
    Triple from{0, 0, 0};
    Triple to{0, 0, 0};
    double radius = 0;
    std::vector<double> params;
};

struct SoundRecorder final : PixDswobUiSounds
{
    void playUiSound(const WChar* name, double volume) override { played.push_back({name, volume}); }
    std::vector<std::pair<std::u16string, double>> played;
};

struct ToolRecorder final : PixDswobGrabTool
{
    void refreshTool() override { ++refreshes; }
    int refreshes = 0;
};

// A copy with its owner and effect recorders.
struct Copy
{
    explicit Copy(TestWobClock& clock) : helper(&owner, &clock, &owner)
    {
        owner.clock = &clock;
        owner.helper = &helper;
        helper.setHelperCode(HelperCode);
        helper.stateMachine().setLatency(2);
        helper.setFactSender(&facts);
        helper.setDustArc(&arc);
        helper.setUiSounds(&sounds);
        helper.setToolUi(&tool);
        // The first avatar is piloted from this client.
        helper.setLocalHostAddr(0x1007);
    }
    void step(s64 now)
    {
        helper.stateMachine().stepState(now, nullptr, nullptr);
        helper.step(now);
    }

    DswobGrabOwner owner;
    DswobGrabHelper helper;
    FactRecorder facts;
    ArcRecorder arc;
    SoundRecorder sounds;
    ToolRecorder tool;
};

// A source of truth at step 5000 whose decided records reach a clone 2 steps later.
struct Pair
{
    Pair()
    {
        host.clock().currentStepNumber = 5000;
        sob.helper.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        wire.host = &host;
        wire.self = &sob.helper;
        sob.helper.stateMachine().setSender(&wire);
        sob.helper.setDaspSender(&wire);
        host.setSob([this](s64 now) { sob.step(now); });
        host.setClone([this](s64 now) { clone.step(now); },
                      [this](const TwoCopyRecord& r) {
                          if (r.kind == TwoCopyRecordKind::Danim) {
                              clone.helper.receiveDanim(Wrapped(r.bytes));
                              return;
                          }
                          // Read from the arm byte, the owner's code byte left out.
                          DswobGrabHelperDasp d{};
                          unsigned used = 0;
                          ASSERT_EQ(DswobGrabHelperDaspDemarshal(r.bytes.data() + 1,
                                                                 static_cast<unsigned>(r.bytes.size() - 1), &d, &used),
                                    Ok);
                          clone.helper.receiveDasp(d);
                      });
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    void start()
    {
        sob.helper.setOperating(true);
        clone.helper.setOperating(true);
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            host.step();
    }
    // The replicated states on the source of truth from `from` to now, each with its first step.
    std::vector<std::pair<u8, s64>> stateRuns(s64 from)
    {
        std::vector<std::pair<u8, s64>> runs;
        for (s64 s = from; s <= host.clock().currentStepNumber; ++s) {
            const u8 state = sob.helper.stateAt(s, nullptr);
            if (runs.empty() || runs.back().first != state)
                runs.push_back({state, s});
        }
        return runs;
    }

    TwoCopyHost host{2};
    Copy sob{host.clock()};
    Copy clone{host.clock()};
    Wire wire;
};

class DswobGrabHelperTest : public ::testing::Test
{
protected:
    void start() { pair.start(); }
    void run(int steps) { pair.run(steps); }
    PiWobInteractable* interactable() { return sob.helper.interactable(); }

    void pickUp()
    {
        ASSERT_TRUE(interactable()->executeNthInteraction(0, &sob.owner.first));
        run(30);
    }
    // Both copies' first avatar (with a skeleton unless told otherwise) picks the object up, puts it
    // away and takes it out.
    void putAwayAndTakeOut(bool skeleton = true)
    {
        for (Copy* copy : {&sob, &clone})
            copy->owner.first.hasSkeleton = skeleton;
        start();
        pickUp();
        ASSERT_TRUE(interactable()->executeNthInteraction(2, &sob.owner.first));
        run(30);
        ASSERT_TRUE(interactable()->executeNthInteraction(3, &sob.owner.first));
        run(30);
    }

    Pair pair;
    TwoCopyHost& host = pair.host;
    Copy& sob = pair.sob;
    Copy& clone = pair.clone;
};

// The states of the runs, in order.
std::vector<u8> States(const std::vector<std::pair<u8, s64>>& runs)
{
    std::vector<u8> out;
    for (const auto& r : runs)
        out.push_back(r.first);
    return out;
}

TEST_F(DswobGrabHelperTest, PickingUpWalksThroughTheTimedStateIntoHandOrPossessions)
{
    struct Case
    {
        bool holdable;
        std::vector<u8> replicated;
    };
    const Case cases[] = {{true, {0, 1, 2}}, {false, {0, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdable);
        Pair p;
        for (Copy* copy : {&p.sob, &p.clone}) {
            copy->helper.setHoldable(c.holdable);
            copy->owner.first.hasSkeleton = true;
        }
        p.start();
        Copy& s = p.sob;
        Copy& k = p.clone;
        ASSERT_TRUE(s.helper.interactable()->executeNthInteraction(0, &s.owner.first));
        p.run(30);

        const std::vector<std::pair<u8, s64>> runs = p.stateRuns(5000);
        ASSERT_EQ(States(runs), c.replicated);
        // Ten steps in the timed state.
        EXPECT_EQ(runs[2].second - runs[1].second, 10);
        const u8 last = c.replicated.back();
        for (Copy* copy : {&s, &k}) {
            EXPECT_EQ(copy->helper.localState(), last);
            EXPECT_EQ(copy->helper.localCarrier(), static_cast<PiWobCarrier*>(&copy->owner.first));
            EXPECT_EQ(copy->owner.first.told.front(), "begin");
            // The arc runs from the object to the carrier, spread over its size / 7.
            EXPECT_EQ(copy->arc.starts, 1);
            EXPECT_NEAR(copy->arc.radius, 0.1, 1e-12);
            EXPECT_EQ(copy->arc.params, (std::vector<double>{0, 10, 5}));
            EXPECT_NEAR(copy->arc.from.z(), 1.0, 1e-12);
        }
        EXPECT_EQ(s.helper.carrierDoidAt(p.host.clock().currentStepNumber), 7u);
        // Facts only on the source of truth: 6 for picking up, 9 for putting away.
        const std::vector<std::pair<u32, u64>> facts =
            c.holdable ? std::vector<std::pair<u32, u64>>{{6, 7}} : std::vector<std::pair<u32, u64>>{{6, 7}, {9, 7}};
        EXPECT_EQ(s.facts.facts, facts);
        EXPECT_TRUE(k.facts.facts.empty());
        // Owner events: taken from the world, then into the hand or hidden into possessions.
        std::vector<int> events;
        for (const Event& e : s.owner.events)
            events.push_back(e.event);
        EXPECT_EQ(events, c.holdable ? (std::vector<int>{0, 4}) : (std::vector<int>{0, 2, 6}));
        // The tool is refreshed when the object reaches this client's hand: the local walk passes
        // the hand on the way into possessions too.
        EXPECT_EQ(s.tool.refreshes, 1);
    }
}

TEST_F(DswobGrabHelperTest, DropPutAwayAndTakeOutFollowTheTables)
{
    struct Case
    {
        const char* what;
        bool holdable;
        std::vector<int> interactions;  // after picking up
        std::vector<u8> replicated;     // from the held state on
        std::vector<u8> cloneLocals;    // the clone's local states after picking up
    };
    const Case cases[] = {
        {"drop from the hand", true, {1}, {2, 3, 0}, {3, 0}},
        {"put away, then to hand", true, {2, 3}, {2, 4, 5, 6, 2}, {4, 5, 6, 2}},
        {"take out of possessions", false, {1}, {5, 3, 0}, {6, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        for (Copy* copy : {&p.sob, &p.clone}) {
            copy->helper.setHoldable(c.holdable);
            copy->owner.first.hasSkeleton = true;
            copy->owner.knowsDrop = true;
        }
        p.start();
        Copy& s = p.sob;
        Copy& k = p.clone;
        auto run = [&](int n) { p.run(n); };
        ASSERT_TRUE(s.helper.interactable()->executeNthInteraction(0, &s.owner.first));
        run(30);
        const s64 held = p.host.clock().currentStepNumber;
        const size_t cloneSeen = k.owner.locals.size();
        for (int index : c.interactions) {
            // To hand is offered with no action step only; the interaction itself runs anyway.
            ASSERT_TRUE(s.helper.interactable()->executeNthInteraction(index, &s.owner.first));
            run(30);
        }
        EXPECT_EQ(States(p.stateRuns(held)), c.replicated);
        EXPECT_EQ(k.owner.statesFrom(cloneSeen), c.cloneLocals);
        EXPECT_EQ(k.helper.localState(), c.replicated.back());
    }
}

TEST_F(DswobGrabHelperTest, SoundsAndHidingFollowThePutAwayAndTakeOut)
{
    putAwayAndTakeOut();
    const std::vector<std::pair<std::u16string, double>> sounds = {{u"UiEffects/put_away.ogg", 0.5},
                                                                   {u"UiEffects/take_out.ogg", 0.5}};
    EXPECT_EQ(sob.sounds.played, sounds);
    EXPECT_EQ(clone.sounds.played, sounds);
    EXPECT_EQ(sob.owner.first.told, (std::vector<std::string>{"begin", "hide"}));
    // Facts: picked up, put away, taken out.
    EXPECT_EQ(sob.facts.facts, (std::vector<std::pair<u32, u64>>{{6, 7}, {9, 7}, {8, 7}}));

    // The put-away sound is this client's own avatar's only.
    Copy other{host.clock()};
    other.helper.setLocalHostAddr(0x2000);
    other.owner.first.hasSkeleton = true;
    other.helper.setOperating(true);
    other.helper.forceState(host.clock().currentStepNumber, 7, false);
    host.clock().advance();
    other.step(host.clock().currentStepNumber);
    other.helper.forceState(host.clock().currentStepNumber + 1, 7, true);
    for (int i = 0; i < 3; ++i) {
        host.clock().advance();
        other.step(host.clock().currentStepNumber);
    }
    EXPECT_EQ(other.helper.localState(), 5);
    EXPECT_TRUE(other.sounds.played.empty());
}

TEST_F(DswobGrabHelperTest, ACarrierWithoutASkeletonHidesTheObjectWithoutSounds)
{
    putAwayAndTakeOut(false);
    ASSERT_EQ(sob.helper.localState(), 2);
    ASSERT_EQ(clone.helper.localState(), 2);
    for (Copy* copy : {&sob, &clone}) {
        EXPECT_TRUE(copy->sounds.played.empty());
        EXPECT_EQ(copy->owner.first.told, (std::vector<std::string>{"begin", "hide"}));
    }
    EXPECT_EQ(sob.facts.facts, (std::vector<std::pair<u32, u64>>{{6, 7}, {9, 7}, {8, 7}}));
}

// One-shot direct sounds of the environment's sound manager.
struct OneShotRecorder final : NullSoundManager3
{
    void playOneShotDirect(const StringId& name, double volume, double pitchBend, double pan, s32 delay) override
    {
        played.push_back({name.chars() ? name.chars() : u"", volume, pitchBend, pan, delay});
    }
    struct Shot
    {
        std::u16string name;
        double volume, pitchBend, pan;
        s32 delay;
        bool operator==(const Shot&) const = default;
    };
    std::vector<Shot> played;
};

TEST_F(DswobGrabHelperTest, WithoutSoundsOfItsOwnTheEnvironmentsManagerPlaysThemAndHidingStillHappens)
{
    OneShotRecorder manager;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->setRunMode(RunModeOperating);
    SetSoundManager3(store->environment(), &manager);
    sob.helper.setUiSounds(nullptr);
    sob.helper.subthob()->setEnvironment(store->environment());
    sob.helper.setFactSender(&sob.facts);
    // The clone has neither sounds nor a sound manager.
    clone.helper.setUiSounds(nullptr);
    putAwayAndTakeOut();
    const std::vector<OneShotRecorder::Shot> shots = {{u"UiEffects/put_away.ogg", 0.5, 0, 0, 0},
                                                      {u"UiEffects/take_out.ogg", 0.5, 0, 0, 0}};
    EXPECT_EQ(manager.played, shots);
    for (Copy* copy : {&sob, &clone})
        EXPECT_EQ(copy->owner.first.told, (std::vector<std::string>{"begin", "hide"}));
    // Leaving operation forgets the environment's manager.
    sob.helper.subthob()->setRunMode(RunModeReboot);
    sob.helper.setOperating(true);
    sob.helper.forceState(host.clock().currentStepNumber + 1, 7, true);
    for (int i = 0; i < 3; ++i) {
        host.clock().advance();
        sob.step(host.clock().currentStepNumber);
    }
    EXPECT_EQ(manager.played.size(), 2u);
    store->deleteMe();
}

TEST_F(DswobGrabHelperTest, OwnDustArcTravelsFromTheObjectToTheCarrierAndGoesWhenTheHelperStops)
{
    RecordingRenderSettings render;
    ViewerSubviewableDescNode sobNode;
    ViewerSubviewableDescNode cloneNode;
    EXPECT_EQ(sob.helper.dustArcEffect(), nullptr);
    // A second start replaces the first effect.
    sob.helper.startArc(&sobNode, render.settings);
    sob.helper.startArc(&sobNode, render.settings);
    clone.helper.startArc(&cloneNode, render.settings);
    auto* sobArc = static_cast<FxDustArc*>(sob.helper.dustArcEffect());
    auto* cloneArc = static_cast<FxDustArc*>(clone.helper.dustArcEffect());
    ASSERT_NE(sobArc, nullptr);
    ASSERT_NE(cloneArc, nullptr);
    EXPECT_EQ(sobArc->runMode(), RunModeOperating);
    EXPECT_FALSE(sobArc->isOn());
    for (Copy* copy : {&sob, &clone})
        copy->owner.first.position = Triple(3, 0, 1);
    start();
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &sob.owner.first));
    for (int i = 0; i < 30 && sob.helper.localState() != 1; ++i)
        run(1);
    ASSERT_EQ(sob.helper.localState(), 1);
    // Started at the object, not yet moved.
    ASSERT_TRUE(sobArc->isOn());
    Triple start{9, 9, 9};
    sobArc->getStartPoint(&start);
    EXPECT_EQ(std::vector<double>({start.x(), start.y(), start.z()}), std::vector<double>({0, 0, 1}));
    // Travels a tenth of the way a step, lingers five steps at the carrier, then switches off.
    run(1);
    EXPECT_NEAR(sobArc->basePoint().x(), 0.3, 1e-12);
    EXPECT_NEAR(sobArc->basePoint().z(), 1.0, 1e-12);
    // The clone's arc is ended before it is done.
    ASSERT_TRUE(cloneArc->isOn());
    clone.helper.stopArc();
    EXPECT_FALSE(cloneArc->isOn());
    run(9);
    const Triple& end = sobArc->basePoint();
    EXPECT_EQ(std::vector<double>({end.x(), end.y(), end.z()}), std::vector<double>({3, 0, 1}));
    run(5);
    EXPECT_TRUE(sobArc->isOn());
    run(1);
    EXPECT_FALSE(sobArc->isOn());
    EXPECT_FALSE(cloneArc->isOn());
    // Leaving operation releases the helper's own effect.
    sob.helper.setOperating(false);
    EXPECT_EQ(sob.helper.dustArcEffect(), nullptr);
}

TEST_F(DswobGrabHelperTest, DropRayStopsShortOfAnObstacleByTheClearance)
{
    struct Case
    {
        double clearance;
        bool obstacle;
        double expectedZ;
    };
    // The avatar at the origin proposes (0, 0, 5); a box spans z 2..3.
    const Case cases[] = {{0.3, true, 1.7}, {0.0, true, 2.0}, {0.3, false, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearance);
        SCOPED_TRACE(c.obstacle);
        TestWobClock clock;
        clock.currentStepNumber = 5000;
        Copy s{clock};
        Wire w;
        w.self = &s.helper;
        s.helper.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        s.helper.stateMachine().setSender(&w);
        RovivTestBox box;
        box.lo.set(-1, -1, 2);
        box.hi.set(1, 1, 3);
        box.doid = 31;
        RovivTestDirectory directory;
        if (c.obstacle)
            directory.shapes = {&box};
        s.helper.setPresenceDirectory(&directory);
        s.helper.setDropClearance(c.clearance);
        s.helper.setOperating(true);
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                clock.advance();
                s.step(clock.currentStepNumber);
            }
        };
        ASSERT_TRUE(s.helper.interactable()->executeNthInteraction(0, &s.owner.first));
        run(30);
        ASSERT_EQ(s.helper.localState(), 2);
        ASSERT_TRUE(s.helper.interactable()->executeNthInteraction(1, &s.owner.first));
        run(30);
        EXPECT_EQ(s.helper.localState(), 0);
        ASSERT_TRUE(s.owner.dropKnownAtEvent);
        EXPECT_NEAR(s.owner.dropAtEvent.x(), 0.0, 1e-9);
        EXPECT_NEAR(s.owner.dropAtEvent.z(), c.expectedZ, 1e-9);
        // Cleared once the owner has read it.
        Triple p;
        FastOri o;
        EXPECT_FALSE(s.helper.validDropPose(&p, &o));
    }
}

TEST_F(DswobGrabHelperTest, DropWithoutAnyPlaceStaysInTheHand)
{
    // The scripted carrier does not yet carry the object when asked: no ray, no owner's place.
    start();
    pickUp();
    sob.owner.first.carrying.clear();
    clone.owner.first.carrying.clear();
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &sob.owner.first));
    run(30);
    EXPECT_EQ(sob.helper.localState(), 2);
    u8 suggested = 99;
    EXPECT_FALSE(sob.helper.stateMachineUser()->acceptTransition(2, 0, host.clock().currentStepNumber, 7, &suggested));
    EXPECT_EQ(suggested, 2);
}

TEST_F(DswobGrabHelperTest, AvatarThatMayNoLongerCarryHasTheObjectPutAwayWithinThirtySteps)
{
    start();
    pickUp();
    ASSERT_EQ(sob.helper.localState(), 2);
    sob.owner.first.privilegeWord = 0;
    clone.owner.first.privilegeWord = 0;
    const s64 lost = host.clock().currentStepNumber;
    // The request is made within 30 steps, for the next step.
    run(31);
    bool asked = false;
    for (s64 s = lost; s <= host.clock().currentStepNumber; ++s)
        asked = asked || sob.helper.stateAt(s, nullptr) == 4;
    EXPECT_TRUE(asked);
    run(20);
    EXPECT_EQ(sob.helper.localState(), 5);
    EXPECT_EQ(clone.helper.localState(), 5);
}

TEST_F(DswobGrabHelperTest, CloneShowsAHandOverAsDropAndPickUp)
{
    clone.helper.setOperating(true);
    host.clock().advance();
    clone.step(host.clock().currentStepNumber);
    const s64 t = host.clock().currentStepNumber;
    clone.helper.forceState(t + 1, 7, false);
    clone.helper.forceState(t + 5, 8, false);
    for (int i = 0; i < 8; ++i) {
        host.clock().advance();
        clone.step(host.clock().currentStepNumber);
    }
    const std::vector<Local> locals = {{1, 7, false}, {2, 7, false}, {3, 7, false},
                                       {0, 0, false}, {1, 8, false}, {2, 8, false}};
    EXPECT_EQ(clone.owner.locals, locals);
    EXPECT_EQ(clone.owner.first.told, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(clone.owner.second.told, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(clone.arc.starts, 2);
    // Leaving operation stops the running arc and forgets the presentation.
    clone.helper.setOperating(false);
    EXPECT_EQ(clone.arc.stops, 1);
    EXPECT_EQ(clone.helper.localState(), 0);
    EXPECT_EQ(clone.helper.localCarrier(), nullptr);
}

TEST_F(DswobGrabHelperTest, LateJoinerSeesTheObjectCarriedWithoutEffects)
{
    // A source-of-truth copy made after the object was taken into the hand.
    sob.owner.first.hasSkeleton = true;
    sob.helper.setOperating(true);
    sob.helper.forceState(host.clock().currentStepNumber + 1, 7, false);
    host.clock().advance();
    sob.step(host.clock().currentStepNumber);
    const std::vector<Local> locals = {{1, 7, true}, {2, 7, true}};
    EXPECT_EQ(sob.owner.locals, locals);
    EXPECT_EQ(sob.helper.localState(), 2);
    EXPECT_EQ(sob.arc.starts, 0);
    EXPECT_TRUE(sob.facts.facts.empty());
    EXPECT_TRUE(sob.sounds.played.empty());
    // The carrier still carries it.
    EXPECT_EQ(sob.owner.first.told, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(sob.owner.updates, 1);
}

TEST_F(DswobGrabHelperTest, InteractionsOfferedByHolderAndActionStep)
{
    start();
    struct Shown
    {
        DswobGrabOwner::Avatar* avatar;
        bool pickUp, drop, putAway, toHand;
    };
    auto check = [&](const std::vector<Shown>& expected) {
        for (const Shown& s : expected) {
            SCOPED_TRACE(s.avatar->id);
            EXPECT_EQ(interactable()->numInteractions(s.avatar), 4);
            bool shown = false;
            EXPECT_EQ(Text(interactable()->interaction(0, s.avatar, &shown)), u"Pick Up");
            EXPECT_EQ(shown, s.pickUp);
            EXPECT_EQ(Text(interactable()->interaction(1, s.avatar, &shown)), u"Drop");
            EXPECT_EQ(shown, s.drop);
            EXPECT_EQ(Text(interactable()->interaction(2, s.avatar, &shown)), u"Put Away");
            EXPECT_EQ(shown, s.putAway);
            EXPECT_EQ(Text(interactable()->interaction(3, s.avatar, &shown)), u"To Hand");
            EXPECT_EQ(shown, s.toHand);
            EXPECT_EQ(Text(interactable()->interaction(4, s.avatar, &shown)), u"???");
            EXPECT_FALSE(shown);
        }
    };
    check({{&sob.owner.first, true, false, true, false}, {&sob.owner.second, true, false, true, false}});
    EXPECT_EQ(interactable()->interactionState(&sob.owner.first), 0);
    pickUp();
    check({{&sob.owner.first, false, true, true, false}, {&sob.owner.second, false, false, false, false}});
    EXPECT_EQ(interactable()->interactionState(&sob.owner.first), 1);
    EXPECT_TRUE(interactable()->canPutAway(&sob.owner.first));
    EXPECT_FALSE(interactable()->canPutAway(&sob.owner.second));
    // With no action step: to hand for the holder only, and nothing is picked up.
    sob.owner.actionStepOverride = 0;
    check({{&sob.owner.first, false, true, false, true}, {&sob.owner.second, false, false, false, false}});
    EXPECT_EQ(interactable()->interactionState(&sob.owner.first), 3);
    EXPECT_EQ(interactable()->objectName(false), GetStringId(u"ball"));
    EXPECT_EQ(Text(interactable()->objectName(true)), u"");

    // Objects that are not held name the first two differently.
    sob.helper.setHoldable(false);
    bool shown = false;
    EXPECT_EQ(Text(interactable()->interaction(0, &sob.owner.first, &shown)), u"Pick Up And Put Away");
    EXPECT_EQ(Text(interactable()->interaction(1, &sob.owner.first, &shown)), u"Take Out");
}

// The floating menu offers one entry, the first shown of picking up (with its place), putting
// away and taking to hand; a click does what the entry offers.
TEST_F(DswobGrabHelperTest, MenuEntryFollowsTheInteractionsAndItsClickActs)
{
    RecordingAvPrivDenials denials;
    sob.helper.setPrivilegeAssistant(&denials);
    PixGuiManNotifierSource* menu = sob.helper.notifierSource();
    start();
    struct Entry
    {
        bool offered;
        int kind;
        std::u16string text;
        u8 flag, placed;
    };
    auto entry = [&](DswobGrabOwner::Avatar* avatar) {
        GuiManNotifierRecord r;
        r.kind = 9;
        r.flag = 9;
        r.secondFlag = 9;
        const bool offered = menu->notifier(avatar, &r);
        if (offered)
            EXPECT_EQ(r.range, 5.0);
        return Entry{offered, r.kind, Text(r.text), r.flag, r.secondFlag};
    };
    auto expectEntry = [&](DswobGrabOwner::Avatar* avatar, const Entry& want) {
        SCOPED_TRACE(avatar->id);
        const Entry got = entry(avatar);
        EXPECT_EQ(got.offered, want.offered);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.flag, want.flag);
        EXPECT_EQ(got.placed, want.placed);
    };
    // Lying in the world: picking up, placed where the owner says when it knows.
    expectEntry(&sob.owner.first, {true, 2, u"Pick Up", 1, 0});
    sob.owner.menuTargetKnown = true;
    sob.owner.menuTarget = Triple(1, 2, 3.5);
    expectEntry(&sob.owner.first, {true, 2, u"Pick Up", 1, 1});
    EXPECT_NEAR(menu->notifierPosition().z(), 3.5, 1e-12);
    // A piloted avatar whose carry privilege is suspended is refused the click; the assistant says so.
    sob.owner.first.mode = 2;
    sob.owner.first.privilegeWord = 0;
    menu->clicked(&sob.owner.first);
    run(30);
    EXPECT_EQ(sob.helper.localState(), 0);
    EXPECT_EQ(denials.denied, (std::vector<std::string>{"6/0/canPickUp"}));
    sob.owner.first.privilegeWord = 0x40;
    menu->clicked(&sob.owner.first);
    run(30);
    ASSERT_EQ(sob.helper.localState(), 2);
    // In the hand: the holder may put it away, the other avatar is offered nothing.
    expectEntry(&sob.owner.first, {true, 1, u"Put Away", 0, 0});
    expectEntry(&sob.owner.second, {false, 0, u"", 0, 0});
    menu->clicked(&sob.owner.first);
    run(30);
    ASSERT_EQ(sob.helper.localState(), 5);
    // Put away, with no action step: to the hand.
    sob.owner.actionStepOverride = 0;
    expectEntry(&sob.owner.first, {true, 1, u"To Hand", 0, 0});
    menu->clicked(&sob.owner.first);
    run(30);
    EXPECT_EQ(sob.helper.localState(), 2);
    EXPECT_EQ(clone.helper.localState(), 2);
    EXPECT_EQ(denials.denied.size(), 1u);
}

TEST_F(DswobGrabHelperTest, UseDropsAndOtherNamesAreRefusedWithALine)
{
    start();
    pickUp();
    TestLogCapture log(u"Dswob");
    EXPECT_FALSE(interactable()->executeNamedInteraction(GetStringId(u"throw"), &sob.owner.first));
    EXPECT_TRUE(log.has(u"DswobGrabHelper::executeNamedInteraction does not take interaction throw\n", 3));
    run(30);
    EXPECT_EQ(sob.helper.localState(), 2);
    sob.owner.knowsDrop = true;
    EXPECT_TRUE(interactable()->executeNamedInteraction(GetStringId(u"use"), &sob.owner.first));
    run(30);
    EXPECT_EQ(sob.helper.localState(), 0);
    EXPECT_EQ(clone.helper.localState(), 0);
}

// Dropping through the interaction (or "use") shows how to get the object back; the last tag is
// taken away when the helper stops.
TEST_F(DswobGrabHelperTest, DropShowsTheRepossessTagUntilTheHelperStops)
{
    RecordingHelperTags tags;
    sob.helper.setHelperTagManager(&tags);
    for (Copy* copy : {&sob, &clone})
        copy->owner.knowsDrop = true;
    start();
    pickUp();
    EXPECT_TRUE(tags.calls.empty());
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &sob.owner.first));
    run(30);
    ASSERT_EQ(sob.helper.localState(), 0);
    // The helper tag's message as the table words it.
    const std::string added = "add " + NarrowText(kTableRepossess);
    EXPECT_EQ(tags.calls, (std::vector<std::string>{added}));
    pickUp();
    ASSERT_TRUE(interactable()->executeNamedInteraction(GetStringId(u"use"), &sob.owner.first));
    run(30);
    EXPECT_EQ(tags.calls, (std::vector<std::string>{added, added}));
    sob.helper.setOperating(false);
    EXPECT_EQ(tags.calls, (std::vector<std::string>{added, added, "remove 2 now"}));
    sob.helper.setOperating(false);
    EXPECT_EQ(tags.calls.size(), 3u);
}

TEST_F(DswobGrabHelperTest, PilotedAvatarWithoutCarryPrivilegeIsRefusedButMayPutAway)
{
    RecordingAvPrivDenials denials;
    sob.helper.setPrivilegeAssistant(&denials);
    start();
    sob.owner.first.mode = 2;
    sob.owner.first.privilegeWord = 0;
    sob.owner.first.suspendedPrivilege = 6;
    sob.owner.first.suspendedUntil = 1234;
    EXPECT_FALSE(interactable()->executeNthInteraction(0, &sob.owner.first));
    EXPECT_FALSE(interactable()->executeNthInteraction(3, &sob.owner.first));
    EXPECT_FALSE(interactable()->executeNthInteraction(1, &sob.owner.first));
    EXPECT_TRUE(interactable()->executeNthInteraction(2, &sob.owner.first));
    EXPECT_FALSE(interactable()->executeNthInteraction(0, nullptr));
    // The assistant tells the user until when, naming the drop or the pick-up.
    EXPECT_EQ(denials.denied, (std::vector<std::string>{"6/1234/canPickUp", "6/1234/canPickUp", "6/1234/canDrop"}));
    // Not piloted, or with the privilege: nothing refused, nothing told.
    denials.denied.clear();
    sob.owner.second.privilegeWord = 0;
    EXPECT_TRUE(interactable()->executeNthInteraction(0, &sob.owner.second));
    sob.owner.first.privilegeWord = 0x40;
    EXPECT_TRUE(interactable()->executeNthInteraction(0, &sob.owner.first));
    EXPECT_TRUE(denials.denied.empty());
}

TEST_F(DswobGrabHelperTest, MissingPartnersAndUnknownStatesAreRefused)
{
    start();
    PixDswobStateMachineUser* user = sob.helper.stateMachineUser();
    const WChar* message = nullptr;
    EXPECT_FALSE(user->canTransition(0, 2, nullptr, &message));
    u8 suggested = 99;
    for (u8 to : {7, 8, 200}) {
        suggested = 99;
        EXPECT_FALSE(user->acceptTransition(2, to, 5001, 7, &suggested));
        EXPECT_EQ(suggested, 0);
    }
    // A state configured for a presence that is no carrier is an error.
    DswobGrabOwner::NoChannels notUsed;
    (void)notUsed;
    DswobStateQuery query{};
    query.currentState = 2;
    DswobStateConfig config{};
    EXPECT_EQ(user->stateConfig(query, 0, &config), 1);
    query.presence = &sob.owner.first;
    EXPECT_EQ(user->stateConfig(query, 0, &config), 0);
    EXPECT_EQ(config.nextState, 3);
    // Unknown doids carry nothing; no carrier gives no pilot.
    EXPECT_EQ(sob.helper.carrierByDoid(0), nullptr);
    EXPECT_EQ(sob.helper.carrierByDoid(99), nullptr);
    EXPECT_EQ(sob.helper.pilotHostAddrSource()->pilotHostAddr(5000), 0u);
    PixRovivVsnPeer* peers[1] = {nullptr};
    EXPECT_EQ(sob.helper.peerSource()->peers(peers, 1), 0);
    Triple p{1, 1, 1};
    FastOri o;
    EXPECT_FALSE(sob.helper.computeDropPose(5001, &p, &o));
    EXPECT_NEAR(p.length(), 0.0, 1e-12);
}

TEST_F(DswobGrabHelperTest, HolderGivesPilotPeerAndPossessor)
{
    start();
    sob.helper.setProductAndOwner(0x55, 0x901);
    pickUp();
    const s64 now = host.clock().currentStepNumber;
    EXPECT_EQ(sob.helper.pilotHostAddrSource()->pilotHostAddr(now), 0x1007u);
    PixRovivVsnPeer* peers[2] = {nullptr, nullptr};
    EXPECT_EQ(sob.helper.peerSource()->peers(peers, 2), 1);
    EXPECT_EQ(peers[0], reinterpret_cast<PixRovivVsnPeer*>(&sob.owner.first.peer));
    EXPECT_EQ(sob.helper.possessorUpdaterUser()->possessorDoid(), 7u);
    EXPECT_EQ(sob.helper.possessorUpdaterUser()->ownerDoid(), 0x901u);
    u64 doid = 0;
    EXPECT_TRUE(sob.helper.carriable()->carrierDoidAtIfKnown(now, &doid));
    EXPECT_EQ(doid, 7u);
    WChar text[8];
    sob.helper.carriable()->statusText(0, text, 8);
    EXPECT_EQ(std::u16string(text), u"On the ");
    sob.helper.setCarriedText(u"In Hand, and a very long text");
    WChar whole[40];
    sob.helper.carriable()->statusText(0, whole, 40);
    EXPECT_EQ(std::u16string(whole), u"In Hand, and a v");
}

TEST_F(DswobGrabHelperTest, IconIsSentByTheSourceOfTruthAndTakenByTheClone)
{
    start();
    EdpropValue value{};
    ASSERT_TRUE(sob.helper.editable()->defaultEdpropValue(0, &value));
    // Any accepted file name; the default is a valid one.
    ASSERT_EQ(sob.helper.editable()->setEdpropValue(0, value), EdpropSetResultOk);
    run(4);
    ASSERT_NE(clone.helper.icon().filename().chars(), nullptr);
    EXPECT_EQ(std::u16string(clone.helper.icon().filename().chars()), u"Icon/ico_blank.png");
    EXPECT_FALSE(clone.helper.icon().changed());
    // A record of another arm leaves the icon.
    DswobGrabHelperDasp other{};
    other.code = HelperCode * 256u + 33u;
    clone.helper.receiveDasp(other);
    EXPECT_EQ(std::u16string(clone.helper.icon().filename().chars()), u"Icon/ico_blank.png");
}

TEST_F(DswobGrabHelperTest, CarryingThroughTheInventoryBeginsAndEndsTheItem)
{
    for (Copy* copy : {&sob, &clone}) {
        copy->owner.first.useInventory = true;
        copy->owner.knowsDrop = true;
    }
    start();
    pickUp();
    ASSERT_EQ(sob.helper.localState(), 2);
    for (Copy* copy : {&sob, &clone}) {
        ASSERT_EQ(copy->owner.first.inventory->itemCount(), 1u);
        EXPECT_EQ(copy->owner.first.inventory->carriableAt(0), copy->helper.carriable());
        EXPECT_EQ(copy->owner.first.inventory->listenerRegistry()->carriableByDoid(0x500), copy->helper.carriable());
    }
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &sob.owner.first));
    run(30);
    for (Copy* copy : {&sob, &clone}) {
        EXPECT_EQ(copy->helper.localState(), 0);
        EXPECT_EQ(copy->owner.first.inventory->itemCount(), 0u);
    }
}

// An object that stops operating (or is released) while carried leaves its carrier's inventory
// on every copy, and comes back into it when it operates again; a carrier that has left is not
// called.
TEST_F(DswobGrabHelperTest, LeavingOperationEndsTheCarryingItBegan)
{
    for (Copy* copy : {&sob, &clone})
        copy->owner.first.useInventory = true;
    start();
    pickUp();
    for (Copy* copy : {&sob, &clone}) {
        ASSERT_EQ(copy->owner.first.inventory->itemCount(), 1u);
        copy->helper.setOperating(false);
        EXPECT_EQ(copy->owner.first.inventory->itemCount(), 0u);
        EXPECT_EQ(copy->helper.localCarrier(), nullptr);
        EXPECT_EQ(copy->helper.localState(), 0);
        copy->helper.setOperating(true);
    }
    run(3);
    for (Copy* copy : {&sob, &clone}) {
        EXPECT_EQ(copy->helper.localState(), 2);
        EXPECT_EQ(copy->owner.first.inventory->itemCount(), 1u);
    }
    sob.helper.subthob()->releaseSubthob();
    EXPECT_EQ(sob.owner.first.inventory->itemCount(), 0u);

    // The carrier left before the object stops: it is not called.
    clone.owner.gone.insert(7);
    clone.helper.setOperating(false);
    EXPECT_EQ(clone.owner.first.inventory->itemCount(), 1u);
    EXPECT_EQ(clone.helper.localCarrier(), nullptr);
}

// Stopping clears the machine's configuration; operating again, the put-away state is still not
// tied to a step (its records carry no start).
TEST_F(DswobGrabHelperTest, PutAwayStaysUntiedToAStepAfterARestart)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sob.helper.setOperating(true);
        const s64 now = host.clock().currentStepNumber + 1;
        sob.helper.forceState(now, 7, true);
        run(2);
        u8 bytes[64];
        u32 n = 0;
        ASSERT_EQ(sob.helper.stateMachine().marshalState(now, nullptr, bytes, sizeof bytes, &n), 0);
        DswobStateMachineDaspState part{};
        unsigned used = 0;
        ASSERT_EQ(DswobStateMachineDaspStateDemarshal(bytes, n, &part, &used), Ok);
        EXPECT_EQ(part.currentState, 5u);
        EXPECT_EQ(part.startStep, 8191u);
        sob.helper.setOperating(false);
    }
}

// A scripted carrier hears one end for each begin: when the object stops in the hand, and not
// again for an object already dropped.
TEST_F(DswobGrabHelperTest, StoppingEndsCarryingOnceAndNotAfterADrop)
{
    for (Copy* copy : {&sob, &clone})
        copy->owner.knowsDrop = true;
    start();
    pickUp();
    ASSERT_EQ(clone.helper.localState(), 2);
    clone.helper.setOperating(false);
    EXPECT_EQ(clone.owner.first.told, (std::vector<std::string>{"begin", "end"}));
    clone.helper.setOperating(true);
    run(3);
    ASSERT_EQ(clone.helper.localState(), 2);
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &sob.owner.first));
    run(30);
    ASSERT_EQ(clone.helper.localState(), 0);
    clone.helper.setOperating(false);
    EXPECT_EQ(clone.owner.first.told, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

}  // namespace

namespace {

TEST_F(DswobGrabHelperTest, PositionSourcesFollowTheCarrier)
{
    start();
    sob.owner.adjust = Triple(0, 0, 0.5);
    auto* carried = sob.helper.carriedPosOriSource();
    auto* inactive = sob.helper.inactivePosVelSource();
    PixDswobCarrierDelegate* delegate = sob.helper.delegateCarrierSource();
    EXPECT_EQ(carried->queryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0),
              static_cast<PixRovivPosOriContextSource*>(carried));
    EXPECT_EQ(carried->queryInterface(InterfaceStringId<PiWobCarriable>(), 0), nullptr);
    s64 now = host.clock().currentStepNumber;
    Triple p{9, 9, 9};
    FastOri o(0.0f, 1.0f, 0.0f, 0.0f);
    carried->positionAt(&p, now);
    carried->orientationAt(&o, now);
    // Nobody carries it: the origin and the identity, not adjusted.
    EXPECT_NEAR(p.length(), 0.0, 1e-12);
    EXPECT_NEAR(o.w, 1.0, 1e-6);
    u32 mode = 9;
    EXPECT_EQ(delegate->delegateCarrierAt(now, &mode), 0u);
    EXPECT_EQ(mode, 0u);

    pickUp();
    now = host.clock().currentStepNumber;
    carried->positionAt(&p, now);
    carried->orientationAt(&o, now);
    EXPECT_NEAR(p.x(), 1.0, 1e-12);
    EXPECT_NEAR(p.z(), 3.5, 1e-12);
    EXPECT_NEAR(o.z, 0.6, 1e-6);
    Triple v{1, 1, 1};
    EXPECT_TRUE(inactive->activeAt(now));
    EXPECT_EQ(inactive->posVelAt(now, &p, &v), 0);
    EXPECT_NEAR(p.y(), 2.0, 1e-12);
    EXPECT_NEAR(v.length(), 0.0, 1e-12);
    EXPECT_EQ(delegate->delegateCarrierAt(now, &mode), 7u);
    EXPECT_EQ(mode, 2u);
    EXPECT_NEAR(delegate->delegateOffset(now).length(), 0.0, 1e-12);
    // Attached to a skeleton point: of a humanoid carrier only (others hold it in the hand), the
    // point of the mode, adjusted; the origin for a point the skeleton lacks or another mode.
    struct AttachCase
    {
        u32 mode, point;
        bool humanoid;
        int skeletonPoints;  // -1: no skeleton
        double x, y, z, oriZ;
    };
    const AttachCase attachCases[] = {
        {1, 0, false, 4, 1, 2, 3.5, 0.6},        {1, 0, true, 4, 1, 10, 0.5, 0.70710678},
        {3, 2, true, 4, 2, 10, 0.5, 0.70710678}, {3, 5, true, 4, 0, 0, 0.5, 0},
        {1, 0, true, 1, 0, 0, 0.5, 0},           {2, 0, true, 4, 0, 0, 0.5, 0},
        {7, 0, true, 4, 0, 0, 0.5, 0},           {1, 0, true, -1, 0, 0, 0.5, 0},
        {3, 2, true, -1, 0, 0, 0.5, 0},
    };
    for (const AttachCase& c : attachCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " point " << c.point << " humanoid " << c.humanoid
                                        << " points " << c.skeletonPoints);
        sob.owner.first.humanoid = c.humanoid;
        sob.owner.first.hasSkeleton = c.skeletonPoints >= 0;
        sob.owner.first.skeleton.attachPoints = c.skeletonPoints;
        sob.helper.setAttachMode(c.mode);
        sob.helper.setAttachPoint(c.point);
        carried->positionAt(&p, now);
        carried->orientationAt(&o, now);
        EXPECT_NEAR(p.x(), c.x, 1e-12);
        EXPECT_NEAR(p.y(), c.y, 1e-12);
        EXPECT_NEAR(p.z(), c.z, 1e-12);
        EXPECT_NEAR(o.z, c.oriZ, 1e-6);
    }
    sob.owner.first.humanoid = false;
    sob.owner.first.hasSkeleton = false;
    sob.helper.setAttachMode(0);

    ASSERT_TRUE(interactable()->executeNthInteraction(2, &sob.owner.first));
    run(30);
    now = host.clock().currentStepNumber;
    ASSERT_EQ(sob.helper.stateAt(now, nullptr), 5);
    EXPECT_FALSE(inactive->activeAt(now));
    EXPECT_EQ(inactive->posVelAt(now, &p, &v), 1);
    EXPECT_TRUE(std::isnan(p.x()) && std::isnan(p.y()) && std::isnan(p.z()));
    EXPECT_EQ(delegate->delegateCarrierAt(now, &mode), 7u);
    EXPECT_EQ(mode, 3u);
}

TEST_F(DswobGrabHelperTest, LostPermissionOrChannelForcesTheObjectIntoPossessions)
{
    start();
    pickUp();
    PixDswobStateMachineUser* user = sob.helper.stateMachineUser();
    const s64 now = host.clock().currentStepNumber;
    // Only a lost carry permission (state 2) forces.
    user->onPermissionViolation(now + 1, 0, 7);
    EXPECT_TRUE(sob.owner.forced.empty());
    user->onPermissionViolation(now + 1, 2, 7);
    ASSERT_EQ(sob.owner.forced.size(), 1u);
    EXPECT_EQ(sob.owner.forced[0], (Event{now + 1, 0, 7}));
    run(3);
    EXPECT_EQ(sob.helper.stateAt(now + 2, nullptr), 5);
    EXPECT_EQ(sob.helper.localState(), 5);
    user->onChannelNotice(now + 5, 8);
    EXPECT_EQ(sob.owner.forced.size(), 2u);
    run(4);
    EXPECT_EQ(sob.helper.carrierDoidAt(now + 6), 8u);
    EXPECT_EQ(sob.helper.stateAt(now + 6, nullptr), 5);
}

}  // namespace

namespace {

TEST(DswobGrabHelperFactory, MadeInRebootRunsAsAPartWithItsPossessorUpdater)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    DswobGrabOwner owner;
    owner.clock = &clock;
    DswobGrabHelper* helper = NewDswobGrabHelper();
    helper->setUser(&owner);
    owner.helper = helper;
    PixSubthob* part = helper->subthob();
    EXPECT_EQ(part->runMode(), RunModeReboot);
    EXPECT_EQ(helper->possessorUpdater(), nullptr);
    helper->setUsesPossessorUpdater(true);
    PixSubthob* updater = helper->possessorUpdater();
    ASSERT_NE(updater, nullptr);
    helper->setUsesPossessorUpdater(true);
    EXPECT_EQ(helper->possessorUpdater(), updater);
    // Its own faces, then the owner's.
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobCarriable>(), 0), helper->carriable());
    EXPECT_NE(part->queryInterface(InterfaceStringId<PixRovivPilotHostAddrSource>(), -1), nullptr);
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobSeat>(), -1), nullptr);

    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->setRunMode(RunModeOperating);
    SetWobClock(store->environment(), &clock);
    FactRecorder facts;
    SetDataWarehouseFactSender(store->environment(), &facts);
    RecordingAvPrivDenials denials;
    store->environment()->setVariable(AvPrivClientAssistantEnvName, static_cast<PoxAvPrivClientAssistant1*>(&denials));
    part->setEnvironment(store->environment());
    part->setDoid(0x500);
    part->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    part->setRunMode(RunModeOperating);
    EXPECT_EQ(part->runMode(), RunModeOperating);
    EXPECT_EQ(updater->runMode(), RunModeOperating);
    EXPECT_EQ(helper->editable()->doid(), 0x500u);
    // A forced state is shown as the part steps; the clone-free copy sends no records.
    helper->forceState(5001, 7, false);
    for (int i = 0; i < 3; ++i) {
        clock.advance();
        part->step();
    }
    EXPECT_EQ(helper->localState(), 0);  // no presences in this environment: no carrier
    // The environment's privilege assistant hears of a refused pick-up.
    owner.first.mode = 2;
    owner.first.privilegeWord = 0;
    EXPECT_FALSE(helper->interactable()->executeNthInteraction(0, &owner.first));
    EXPECT_EQ(denials.denied, (std::vector<std::string>{"6/0/canPickUp"}));
    part->setRunMode(RunModeReboot);
    EXPECT_EQ(part->runMode(), RunModeReboot);
    EXPECT_NE(updater->runMode(), RunModeOperating);
    part->releaseSubthob();
    store->deleteMe();
}

// Made by the factory and asked before it is given its user: every face answers as for an owner
// that allows nothing and knows nothing (no interaction shown, no action step, no name).
TEST(DswobGrabHelperFactory, BeforeItsUserIsGivenItAnswersAsAnOwnerThatAllowsNothing)
{
    DswobGrabOwner avatars;
    DswobGrabHelper* helper = NewDswobGrabHelper();
    PixSubthob* part = helper->subthob();
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobCarriable>(), 0), helper->carriable());
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PiWobSeat>(), -1), nullptr);

    PiWobInteractable* interactable = helper->interactable();
    for (int index = 0; index < 4; ++index) {
        bool shown = true;
        interactable->interaction(index, &avatars.first, &shown);
        EXPECT_FALSE(shown) << index;
    }
    EXPECT_EQ(interactable->interactionState(&avatars.first), 3);  // no action step
    EXPECT_FALSE(interactable->canPutAway(&avatars.first));
    EXPECT_EQ(Text(interactable->objectName(false)), u"");
    GuiManNotifierRecord entry{};
    EXPECT_FALSE(helper->notifierSource()->notifier(&avatars.first, &entry));

    PiWobCarriable* carriable = helper->carriable();
    char name[16] = "unchanged";
    EXPECT_STREQ(carriable->name(name, sizeof name), "");
    EXPECT_EQ(carriable->doid(), 0u);
    EXPECT_EQ(carriable->presentationStep(), 0);
    WChar status[32] = {};
    carriable->statusText(0, status, 32);
    EXPECT_EQ(std::u16string(status), u"On the avatar");
    carriable->requestPickUp(7);
    EXPECT_EQ(helper->stateAtIfKnown(5000, nullptr), 0);
    EXPECT_EQ(helper->possessorUpdaterUser()->possessorDoid(), 0u);
    Triple at{1, 1, 1};
    helper->carriedPosOriSource()->positionAt(&at, 5000);
    EXPECT_EQ(at.x(), 0.0);
    EXPECT_EQ(at.z(), 0.0);

    // Without its user the part does not operate; stepping it does nothing.
    part->setRunMode(RunModeOperating);
    EXPECT_EQ(part->runMode(), RunModeReboot);
    EXPECT_EQ(part->step(), 1);
    part->releaseSubthob();
}

// A grab helper made by the factory finds its carrier through the host's doid map. When the
// carrier's object ends while it holds the object, neither the helper nor its machine calls it
// again: the object is shown lying (without effects), stopping does not tell the gone carrier,
// and a carrier that comes back under the doid holds it again.
TEST(DswobGrabHelperFactory, ACarrierWhoseObjectEndsIsNeverCalledAgain)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    AnsweringDoidDiraMap map;
    DswobGrabOwner owner;
    owner.clock = &clock;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->setRunMode(RunModeOperating);
    SetWobClock(store->environment(), &clock);
    store->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
    auto carrier = std::make_unique<DswobGrabOwner::Avatar>(7);
    map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(carrier.get()));

    DswobGrabHelper* helper = NewDswobGrabHelper();
    helper->setUser(&owner);
    owner.helper = helper;
    PixSubthob* part = helper->subthob();
    part->setEnvironment(store->environment());
    part->setDoid(0x500);
    part->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    part->setRunMode(RunModeOperating);
    const auto stepParts = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            helper->stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            part->step();
        }
    };
    helper->forceState(5001, 7, false);
    stepParts(3);
    ASSERT_EQ(helper->localState(), 2);
    ASSERT_EQ(carrier->told, (std::vector<std::string>{"begin"}));

    map.end(7);
    carrier.reset();
    const size_t seen = owner.locals.size();
    stepParts(3);
    EXPECT_EQ(helper->localState(), 0);
    EXPECT_EQ(helper->localCarrier(), nullptr);
    EXPECT_EQ(helper->carrierAt(clock.currentStepNumber), nullptr);
    EXPECT_EQ(std::vector<Local>(owner.locals.begin() + seen, owner.locals.end()), (std::vector<Local>{{0, 0, true}}));

    // Back under the same doid: looked up again, it takes the object into the hand.
    auto back = std::make_unique<DswobGrabOwner::Avatar>(7);
    map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(back.get()));
    stepParts(3);
    EXPECT_EQ(helper->localState(), 2);
    EXPECT_EQ(helper->localCarrier(), back->carrierFace());
    EXPECT_EQ(back->told, (std::vector<std::string>{"begin"}));

    // Gone again, then the helper stops: nothing is told to it.
    map.end(7);
    back.reset();
    part->setRunMode(RunModeReboot);
    EXPECT_EQ(helper->localCarrier(), nullptr);
    part->releaseSubthob();
    store->deleteMe();
}

// An owner's own presence lookup that names the doid map it finds presences in: the machine
// watches them there, so a carrier whose object ends is not called again either.
TEST(DswobGrabHelperPresences, ACarrierEndingUnderTheOwnersLookupIsNeverCalledAgain)
{
    struct MapLookup final : PixDswobPresenceLookup
    {
        PiWobPresence* findPresence(u64 doid) override
        {
            return static_cast<PiWobPresence*>(map->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1));
        }
        PixDoidDiraMap* presenceDoidMap() override { return map; }
        AnsweringDoidDiraMap* map = nullptr;
    };
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    AnsweringDoidDiraMap map;
    MapLookup lookup;
    lookup.map = &map;
    DswobGrabOwner owner;
    owner.clock = &clock;
    auto carrier = std::make_unique<DswobGrabOwner::Avatar>(7);
    map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(carrier.get()));
    DswobGrabHelper helper(&owner, &clock, &lookup);
    owner.helper = &helper;
    helper.setHelperCode(HelperCode);
    helper.setDiraType(DswobStateMachine::DiraSourceOfTruth);
    helper.setOperating(true);
    const auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            helper.stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            helper.step(clock.currentStepNumber);
        }
    };
    helper.forceState(5001, 7, false);
    run(3);
    ASSERT_EQ(helper.localState(), 2);
    map.end(7);
    carrier.reset();
    run(3);
    EXPECT_EQ(helper.localState(), 0);
    EXPECT_EQ(helper.carrierAt(clock.currentStepNumber), nullptr);
    helper.setOperating(false);
    owner.helper = nullptr;
}

}  // namespace

namespace {

// An object's code steps its grab helper inside the object's domain; what the carrier keeps of
// being told to begin carrying belongs to the carrier and stays when that domain ends.
TEST(DswobGrabHelperDomains, WhatTheCarrierKeepsOutlivesTheObjectsDomain)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    DswobGrabOwner owner;
    owner.clock = &clock;
    // The owner stands for the object, whose own records would go with its domain: the test's
    // copies of them are made room for outside it.
    owner.locals.reserve(64);
    owner.events.reserve(64);
    owner.forced.reserve(64);
    DomainRun object;
    object([&] {
        // Made in the object's domain, never freed: its heap goes with the domain.
        auto* helper = new DswobGrabHelper(&owner, &clock, &owner);
        owner.helper = helper;
        helper->setHelperCode(HelperCode);
        helper->setDiraType(DswobStateMachine::DiraSourceOfTruth);
        helper->setOperating(true);
        helper->forceState(5001, 7, false);
        for (int i = 0; i < 4; ++i) {
            clock.advance();
            helper->stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            helper->step(clock.currentStepNumber);
        }
        EXPECT_EQ(helper->localState(), 2);
    });
    owner.helper = nullptr;
    object.end();
    EXPECT_EQ(owner.first.told, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(owner.first.carrying.size(), 1u);
    owner.first.told.clear();
    owner.first.carrying.clear();
}

}  // namespace

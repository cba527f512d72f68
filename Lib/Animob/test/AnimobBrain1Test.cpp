// The brain part: the product brain initialised once the root is ready and stepped only on the
// source of truth, its danimands sent through the record's codec and served to the components from
// every copy's log, the sensing of nearby objects, and the self-deletion request with its retry.
#include "Animob/AnimobBrain1.h"

#include "Av3/PixHumanoid.h"
#include "DallocClient/PoxDallocMan1.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixAnimal.h"
#include "TimeApi/WobClock.h"
#include "Inet/InetAddr.h"
#include "World/PixWobPresenceDirectory.h"

#include "AvManFakes.h"
#include "RecordingAnimalRoot.h"
#include "RecordingEventQueue.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Tests write currentStepNumber and uiLead directly; nothing advances them. Any position gets the
// current step as its answer.
struct Clock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// A presence with the faces a test gives it.
struct Presence final : PiWobPresence, PixHumanoid, PixAnimal, PixAnimobSensible
{
    Presence(u64 d, bool h, u32 a, u32 s) : doid(d), humanoid(h), animal(a), sensible(s) {}
    // The cast to the asked face must come before the pointer turns into void*. With several base
    // classes each face can sit at its own address inside the object, so returning plain this
    // could hand the caller the wrong one.
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (humanoid && InterfaceQueryMatches<PixHumanoid>(name, index))
            return static_cast<PixHumanoid*>(this);
        if (animal != NoFace && InterfaceQueryMatches<PixAnimal>(name, index))
            return static_cast<PixAnimal*>(this);
        if (sensible != NoFace && InterfaceQueryMatches<PixAnimobSensible>(name, index))
            return static_cast<PixAnimobSensible*>(this);
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    u64 presenceCurrentStep() override { return step; }
    Triple presencePosition() override { return at; }
    const Av3SkeletonDescription* skeletonDescription() override { return nullptr; }
    void* humanoidQueryInterface(const StringId&, s32) override { return nullptr; }
    u32 animalKind() override { return animal; }
    u32 sensibleKind() override { return sensible; }
    double sensibleValue() override { return 0.25; }
    bool sensiblePositionAt(u64 s, Triple* p) override
    {
        // Noted before the located check, so a call that fails still leaves its step behind; on
        // failure *p stays untouched.
        asked = s;
        if (!located)
            return false;
        *p = at;
        return true;
    }

    // Marks a face the presence does not have. Zero cannot serve for that, because the sensing
    // test needs a presence that does answer as an animal and reports kind 0.
    static constexpr u32 NoFace = 0xFFFFFFFFu;
    u64 doid;
    bool humanoid;
    u32 animal;
    u32 sensible;
    u64 step = 700;
    bool located = true;
    u64 asked = 0;
    Triple at{1, 2, 3};
};

// The directory is its own iterator, so it supports one walk at a time: a second query rewinds
// next under the first. It borrows the presences; the test must keep them alive.
struct Directory final : PixWobPresenceDirectory, PixWobPresenceIterator
{
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    // Hands out every presence whatever the sphere. Only the centre and radius are recorded, so
    // tests can check what the brain asked for, not any filtering by distance.
    PixWobPresenceIterator* presencesInSphere(const Triple& c, double r) override
    {
        ++queries;
        centre = c;
        radius = r;
        next = 0;
        return this;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    PiWobPresence* nextPresence() override { return next < presences.size() ? presences[next++] : nullptr; }
    PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
    // Nothing to free, as the iterator is the directory itself; the count shows that the brain
    // gave it back.
    void releaseIterator() override { ++released; }

    std::vector<PiWobPresence*> presences;
    size_t next = 0;
    int queries = 0;
    int released = 0;
    Triple centre{0, 0, 0};
    double radius = 0;
};

// A product brain that counts its calls and leaves the danimands a test gives for a step.
struct Product final : PixAnimobProductBrain
{
    void setHelper(AnimobBrainHelper* h) override { helper = h; }
    void preinitialize() override { ++preinitialized; }
    void initialize() override { ++initialized; }
    // Looks up the root's current step in leave and passes each danimand listed there to the
    // helper, keeping the answers in order in accepted. Both root and helper must be set by then:
    // Copy sets the first, the brain the second through setHelper.
    void step() override
    {
        ++steps;
        auto it = leave.find(root->clockStep);
        if (it != leave.end())
            for (const AnimobDanimand& d : it->second)
                accepted.push_back(helper->addDanimand(d));
    }
    void release() override { ++released; }

    RecordingAnimalRoot* root = nullptr;
    AnimobBrainHelper* helper = nullptr;
    int preinitialized = 0, initialized = 0, steps = 0, released = 0;
    std::map<s64, std::vector<AnimobDanimand>> leave;
    std::vector<bool> accepted;
};

// Stands between the brain and its object. The root and product pointers are borrowed and have to
// be set before the brain gets its doid, since that is when the product brain is made.
struct World final : PixAnimobBrainWorld
{
    PixAnimobProductBrain* newProductBrain() override { return product; }
    bool rootReady() override { return ready; }
    bool rootActive() override { return true; }
    s64 rootCurrentStep() override { return root->clockStep; }
    // Twice the step, so a test can tell the computed value from the step number itself: step 102
    // gives 204.
    u32 rootStepValue(s64 step) override { return static_cast<u32>(step * 2); }
    bool heldAt(s64) override { return held; }
    Triple massPosition() override { return own; }
    FastOri massOrientation() override { return FastOri::identity(); }
    WobClock* clock() override { return &wobClock; }
    PixWobPresenceDirectory* presenceDirectory() override { return &directory; }
    // Through the record's codec to every listening copy, without the root's prefix.
    bool sendDanim(const AnimobBrain1Danim& record) override
    {
        // The high byte is the 0x81 that Copy sets as dasp code, the low byte the selector 0x20. A
        // brain set up with another dasp code fails here.
        EXPECT_EQ(record.code, 0x8120u);
        AnimobBrain1Danim bare = record;
        // Leaves 0x20, which is 32, the selector under which receiveDanim keeps a record.
        bare.code = record.code & 0xFF;
        u8 bytes[256];
        const unsigned n = AnimobBrain1DanimMarshal(bare, bytes, sizeof bytes);
        EXPECT_GT(n, 0u);
        // Keeps the record as the brain built it. Listeners get the decoded one, so a field lost
        // in the codec shows up only on their side.
        sent.push_back(record);
        AnimobBrain1Danim decoded{};
        unsigned used = 0;
        EXPECT_EQ(AnimobBrain1DanimDemarshal(bytes, n, &decoded, &used), Ok);
        // Delivery happens inside the sender's step: when the source's step returns, each listener
        // already has the record.
        for (AnimobBrain1* b : listeners)
            b->receiveDanim(decoded);
        return true;
    }
    PixAnimalFocusControl* focus() override { return nullptr; }
    PixAnimalSimRoot* services() override { return root; }

    RecordingAnimalRoot* root = nullptr;
    Product* product = nullptr;
    bool ready = true;
    bool held = false;
    Triple own{10, 0, 0};
    Clock wobClock;
    Directory directory;
    // Empty unless a test fills it; records are then encoded, decoded and kept in sent, but no
    // brain receives them.
    std::vector<AnimobBrain1*> listeners;
    std::vector<AnimobBrain1Danim> sent;
};

struct Copy
{
    // Type 1 makes this copy the source of truth, type 2 a replica. The world's pointers are
    // filled in before setDoid, which makes and preinitialises the product brain and so already
    // needs them.
    explicit Copy(u32 diraType) : brain(&root, &world)
    {
        world.root = &root;
        world.product = &product;
        product.root = &root;
        brain.setDiraType(diraType);
        brain.setDaspCode(0x81);
        brain.setDoid(0x77);
    }
    // Moves the root's step and the clock together, because the product brain looks up its
    // danimands by the first and the record is stamped from the second. Steps that are skipped
    // over are not run.
    void stepTo(s64 s)
    {
        root.clockStep = s;
        world.wobClock.currentStepNumber = s;
        brain.step();
    }
    // The components' question under the pass from step to step + 1.
    u32 danimandsAt(s64 step, u32 id, AnimobDanimandItem* out, u32 max, u32 kind = 2)
    {
        // The context tells the brain which pass is asking. A record for step 504 is served under
        // the pass that starts at 503, so callers give the step before the one they want.
        root.pushCallContext("pass", kind, step);
        const u32 n = brain.danimandsFor(id, out, max);
        root.popCallContext();
        return n;
    }

    RecordingAnimalRoot root;
    Product product;
    World world;
    // Declared last so that it is destroyed first: its destructor still releases the product
    // brain, which lives in this same object.
    AnimobBrain1 brain;
};

// The type picks the parameter member that receives value. Types 1 and 2 keep its low 32 bits,
// type 4 all 64, and a type without a case, such as 0, ignores it.
AnimobDanimand Danimand(u32 id, u32 kind, u32 state, u32 type, u64 value, u32 duration)
{
    AnimobDanimand d{};
    d.id = id;
    d.kind = kind;
    d.state = state;
    d.parameter.type = type;
    switch (type)
    {
    case 1: d.parameter.boolean = static_cast<u32>(value); break;
    case 2: d.parameter.integer = static_cast<u32>(value); break;
    case 4: d.parameter.doid = value; break;
    default: break;
    }
    d.duration = duration;
    return d;
}

TEST(AnimobBrain1Test, TheProductBrainIsMadeOnceAndInitialisedOnceTheRootIsReady)
{
    Copy c(1);
    // Already 1 before any step, as the constructor of Copy gave the brain its doid.
    EXPECT_EQ(c.product.preinitialized, 1);
    EXPECT_EQ(c.product.helper, c.brain.helper());
    ASSERT_FALSE(c.root.pushed.empty());
    EXPECT_EQ(c.root.pushed.back().name, "preinitialize");
    c.brain.setDoid(0x78); // a second doid makes nothing
    EXPECT_EQ(c.product.preinitialized, 1);
    c.world.ready = false;
    c.stepTo(100);
    EXPECT_EQ(c.product.initialized, 0);
    EXPECT_EQ(c.product.steps, 0);
    c.world.ready = true;
    // Initialising does not use up the step: this call both initialises and steps, which is why
    // steps 101 and 102 together count 2.
    c.stepTo(101);
    c.stepTo(102);
    EXPECT_EQ(c.product.initialized, 1);
    EXPECT_EQ(c.product.steps, 2);
    // The product brain steps under "step" of kind 1 and reads the step value the root computed.
    EXPECT_EQ(c.brain.stepValue(), 204u);
    // A step without danimands sends nothing.
    EXPECT_TRUE(c.world.sent.empty());
}

TEST(AnimobBrain1Test, AReplicaNeverStepsItsProductBrainButServesTheDanimandsItReceives)
{
    Copy source(1);
    Copy replica(2);
    source.world.listeners = {&replica.brain};
    source.world.wobClock.uiLead = 3;
    source.product.leave[500] = {Danimand(1, 2, 7, 2, 4000, 90), Danimand(0, 1, 1, 4, 0x99, 1800),
                                 Danimand(1, 3, 200, 1, 1, 2047)};
    // Set ahead of the loop because the record arrives while the source runs step 500, and the
    // replica widens its 12-bit step around its own clock. The loop moves only the replica's root,
    // so this clock stays at 500.
    replica.world.wobClock.currentStepNumber = 500;
    for (s64 s = 499; s <= 500; ++s)
    {
        // The source goes first, so the replica has the record by the time it runs the same step.
        source.stepTo(s);
        replica.root.clockStep = s;
        replica.brain.step();
    }
    // A replica initialises its product brain like the source does; only the stepping is withheld.
    EXPECT_EQ(replica.product.initialized, 1);
    EXPECT_EQ(replica.product.steps, 0);
    ASSERT_EQ(source.world.sent.size(), 1u);
    // For the clock's step plus its lead plus 1, on 12 bits.
    EXPECT_EQ(source.world.sent[0].danimand.step, (500u + 3 + 1) & 0xFFF);
    EXPECT_EQ(source.world.sent[0].danimand.numDanimands, 3u);

    // The pass from 503 to 504 reads them.
    AnimobDanimandItem out[5] = {};
    // Of the three danimands sent, two carry id 1, and they come back in the order the product
    // brain left them.
    ASSERT_EQ(replica.danimandsAt(503, 1, out, 5), 2u);
    EXPECT_EQ(out[0].kind, 2u);
    EXPECT_EQ(out[0].state, 7u);
    EXPECT_EQ(out[0].parameterType, 2u);
    EXPECT_EQ(out[0].parameter, 4000u);
    EXPECT_EQ(out[0].duration, 90u);
    EXPECT_EQ(out[1].parameterType, 1u);
    EXPECT_EQ(out[1].parameter, 1u);
    EXPECT_EQ(out[1].duration, 2047u);
    ASSERT_EQ(replica.danimandsAt(503, 0, out, 5), 1u);
    EXPECT_EQ(out[0].parameter, 0x99u);
    EXPECT_EQ(out[0].duration, 1800u);
    // At most max; another component, another step or another kind of context: none.
    EXPECT_EQ(replica.danimandsAt(503, 1, out, 1), 1u);
    EXPECT_EQ(out[0].state, 7u);
    EXPECT_EQ(replica.danimandsAt(503, 5, out, 5), 0u);
    EXPECT_EQ(replica.danimandsAt(502, 1, out, 5), 0u);
    EXPECT_EQ(replica.danimandsAt(503, 1, out, 5, 1), 0u);
    replica.root.pushCallContext("pass", 2, 503);
    // Takes no component id: it answers for the whole pass, true from 503 to 504 and false one
    // pass later.
    EXPECT_TRUE(replica.brain.hasDanimands());
    replica.root.popCallContext();
    replica.root.pushCallContext("pass", 2, 504);
    EXPECT_FALSE(replica.brain.hasDanimands());
    replica.root.popCallContext();
}

TEST(AnimobBrain1Test, AtMostFifteenDanimandsPerStepAndNoneOutsideTheProductsStep)
{
    Copy c(1);
    std::vector<AnimobDanimand> many;
    for (u32 i = 0; i < 16; ++i)
        many.push_back(Danimand(i & 0xF, 0, i, 0, 0, 1));
    // Sixteen danimands with the ids 0 to 15, all different, so the last is refused for the count
    // and not for a repeated id.
    c.product.leave[10] = many;
    c.stepTo(10);
    ASSERT_EQ(c.product.accepted.size(), 16u);
    for (u32 i = 0; i < 15; ++i)
        EXPECT_TRUE(c.product.accepted[i]) << i;
    EXPECT_FALSE(c.product.accepted[15]);
    // The refusal costs only the sixteenth: the step still sends one record with the fifteen
    // accepted before it.
    ASSERT_EQ(c.world.sent.size(), 1u);
    EXPECT_EQ(c.world.sent[0].danimand.numDanimands, 15u);
    // Called by the test after the step has returned, not from within Product::step, hence
    // refused.
    EXPECT_FALSE(c.brain.addDanimand(Danimand(0, 0, 0, 0, 0, 1)));
}

TEST(AnimobBrain1Test, ARecordIsKeptOnlyForAStepStillToComeAndOnlyUnderItsSelector)
{
    struct Case
    {
        const char* what;
        u32 code;
        // The low 12 bits of the step. 4101 is sent as 5 and 4200 as 104; with the clock at 4100
        // the brain must add 4096 again to get the full step.
        u32 step12;
        s64 expectAt; // 0: dropped
    };
    // The clock at 4100: 12-bit steps widen around it.
    for (const Case k : {Case{"next step", 32, 4101 & 0xFFF, 4101}, Case{"current step", 32, 4100 & 0xFFF, 0},
                         Case{"one step ago", 32, 4099 & 0xFFF, 0}, Case{"across the wrap", 32, 4200 & 0xFFF, 4200},
                         Case{"another selector", 16, 4101 & 0xFFF, 0}})
    {
        // A new copy for each case, so a record kept in one cannot answer in the next.
        Copy c(2);
        c.world.wobClock.currentStepNumber = 4100;
        AnimobBrain1Danim r{};
        r.code = k.code;
        r.danimand.step = k.step12;
        r.danimand.numDanimands = 1;
        r.danimand.danimands[0] = Danimand(0, 1, 2, 0, 0, 3);
        // Handed over directly, without the codec, so the case decides the selector and the step
        // bits.
        c.brain.receiveDanim(r);
        AnimobDanimandItem out[1];
        // All four steps are asked in every case, so a record filed under a wrong step fails just
        // as one wrongly dropped or kept.
        for (s64 at : {s64(4099), s64(4100), s64(4101), s64(4200)})
            EXPECT_EQ(c.danimandsAt(at - 1, 0, out, 1), at == k.expectAt ? 1u : 0u) << k.what << " " << at;
    }
}

TEST(AnimobBrain1Test, SensingKeepsThreeOfEachInTheFirstListThatTakesThemAndRefreshesEveryFiveSteps)
{
    Copy c(1);
    std::vector<std::unique_ptr<Presence>> all;
    // The vector owns the presences through pointers, so the raw addresses given to the directory
    // stay valid while it grows.
    auto add = [&](u64 doid, bool humanoid, u32 animal, u32 sensible) {
        all.push_back(std::make_unique<Presence>(doid, humanoid, animal, sensible));
        c.world.directory.presences.push_back(all.back().get());
        return all.back().get();
    };
    add(0x77, true, Presence::NoFace, Presence::NoFace); // the object itself
    add(1, true, 5, Presence::NoFace);                    // a humanoid that is also an animal
    add(2, true, Presence::NoFace, Presence::NoFace);
    add(3, false, 0, Presence::NoFace);                   // an animal of kind 0
    add(4, true, Presence::NoFace, Presence::NoFace);
    add(5, true, Presence::NoFace, Presence::NoFace);     // a fourth humanoid
    add(6, false, 9, Presence::NoFace);
    add(7, false, Presence::NoFace, 2)->located = false; // a sensible without a position
    add(8, false, Presence::NoFace, 4);

    // A reference to lists the brain keeps and refills. The later calls ignore their return value,
    // and s still shows what they did.
    const AnimobSensing& s = c.brain.nearbyObjects(100);
    EXPECT_EQ(c.world.directory.queries, 1);
    EXPECT_EQ(c.world.directory.released, 1);
    EXPECT_EQ(c.world.directory.radius, 5.0);
    // The query is centred on the world's massPosition, (10, 0, 0).
    EXPECT_EQ(c.world.directory.centre.x(), 10.0);
    ASSERT_EQ(s.humanoidCount, 3u);
    EXPECT_EQ(s.humanoids[0], 1u);
    EXPECT_EQ(s.humanoids[1], 2u);
    EXPECT_EQ(s.humanoids[2], 4u);
    // Doid 1 was taken as a humanoid and is not listed again here, and doid 3 is left out for its
    // kind 0. Only doid 6 remains.
    ASSERT_EQ(s.animalCount, 1u);
    EXPECT_EQ(s.animals[0].doid, 6u);
    EXPECT_EQ(s.animals[0].kind, 9u);
    // Doid 7 could not give a position and takes no place in the list.
    ASSERT_EQ(s.sensibleCount, 1u);
    EXPECT_EQ(s.sensibles[0].doid, 8u);
    EXPECT_EQ(s.sensibles[0].kind, 4u);
    EXPECT_EQ(s.sensibles[0].value, 0.25);
    EXPECT_EQ(s.sensibles[0].position.z(), 3.0);
    // Asked for the position at the presence's own step.
    EXPECT_EQ(all.back()->asked, 700u);

    // Four steps later the same lists; at five they are refreshed.
    c.world.directory.presences.erase(c.world.directory.presences.begin() + 1);
    // 104 - 100 is 4, so doid 1 stays listed although the directory no longer has it.
    c.brain.nearbyObjects(104);
    EXPECT_EQ(c.world.directory.queries, 1);
    EXPECT_EQ(s.humanoids[0], 1u);
    // Changes the radius for the next query only; it does not force a refresh.
    c.brain.setSensingRadius(8.0);
    c.brain.nearbyObjects(105);
    EXPECT_EQ(c.world.directory.queries, 2);
    EXPECT_EQ(c.world.directory.radius, 8.0);
    // With doid 1 gone, 2 and 4 move up and doid 5, which found the list full before, takes the
    // third place.
    EXPECT_EQ(s.humanoidCount, 3u);
    EXPECT_EQ(s.humanoids[0], 2u);
    EXPECT_EQ(s.humanoids[2], 5u);
    // An earlier step refreshes too.
    c.brain.nearbyObjects(90);
    EXPECT_EQ(c.world.directory.queries, 3);
    // Held by another: nothing sensed, nothing asked.
    c.world.held = true;
    c.brain.nearbyObjects(200);
    // Step 200 is long past the five-step limit, so the unchanged count is due to the hold and not
    // to lists still fresh. The lists are emptied, not left with old entries.
    EXPECT_EQ(c.world.directory.queries, 3);
    EXPECT_EQ(s.humanoidCount + s.animalCount + s.sensibleCount, 0u);
}

// The allocation service's client over the in-process service host, with the object's home there.
struct DallocService
{
    // The same host address is given to the service manager and as the home of 0x77, the doid of
    // every Copy, so a deletion request resolves to the fake service here. The factory gets its
    // queue, homes and manager before the client is built on it, and the client starts operating
    // last.
    DallocService()
    {
        const u64 local = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
        avMan.addresses.push_back(local);
        avMan.setAvManSessionFactory(u"dalloc", &service);
        home.homes[0x77] = local;
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setDobHomeService(&home);
        factory->setAvMan(&avMan);
        man = NewDallocMan1();
        man->setAvManClientFactory(factory);
        man->setRunMode(RunModeOperating);
    }
    ~DallocService()
    {
        // The client was given the factory, so it goes first. The queue and the fakes are members
        // and outlive both.
        man->deleteMe();
        factory->deleteMe();
    }
    // Runs the service's queue several times without moving time on, so work that queues further
    // work gets through. The brain's 300-second timer sits in the test's own RecordingEventQueue
    // and cannot fire here.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }
    PixDallocMan* face() { return man->castToPixDallocMan(); }

    VirtualQueue vq;
    FakeDobHome home;
    FakeAvMan avMan;
    FakeAvManService service{u"dalloc"};
    PoxAvManClientFactory* factory = nullptr;
    PoxDallocMan1* man = nullptr;
};

TEST(AnimobBrain1Test, ADeletionRequestStopsTheStepsAndIsRepeatedEveryThreeHundredSeconds)
{
    DallocService dalloc;
    // The service answers the call itself, but with Success 0: the deletion is refused.
    dalloc.service.answer = u"<Answer><Result>1</Result><Success>0</Success><Error>refused</Error></Answer>";
    RecordingEventQueue queue;
    Copy c(1);
    c.brain.startOperating(nullptr, dalloc.face(), &queue);
    c.stepTo(10);
    EXPECT_EQ(c.product.steps, 1);
    c.brain.requestDeletion();
    dalloc.settle();
    ASSERT_EQ(dalloc.service.calls.size(), 1u);
    const FakeServiceCall& call = dalloc.service.calls[0];
    EXPECT_EQ(call.command, u"deleteOid");
    EXPECT_EQ(call.authDoid, 1u);
    // 0x77 written in decimal is 119.
    EXPECT_EQ(call.query, u"oid=119&isdob=1");
    ASSERT_EQ(dalloc.home.lookups.size(), 1u);
    EXPECT_EQ(dalloc.home.lookups[0].first, 0x77u);
    // The retry is scheduled along with the first request, without waiting to learn how that one
    // ends.
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending[0].delay, 300.0);
    // The service refused: the brain still does not step.
    c.stepTo(11);
    c.stepTo(12);
    EXPECT_EQ(c.product.steps, 1);
    // The timer asks again, and schedules itself again.
    EXPECT_EQ(queue.runNext(), 300.0);
    dalloc.settle();
    EXPECT_EQ(dalloc.service.calls.size(), 2u);
    EXPECT_EQ(queue.pending.size(), 1u);
    c.stepTo(13);
    EXPECT_EQ(c.product.steps, 1);
}

TEST(AnimobBrain1Test, DeletionRequestsStillOutGoWithTheBrainPart)
{
    DallocService dalloc;
    // Requests are kept unanswered, so both sessions are still open when the brain goes.
    dalloc.service.hold = true;
    RecordingEventQueue queue;
    {
        // The inner scope destroys the brain while the service and the queue, declared outside,
        // are still there to be cancelled and inspected.
        Copy c(1);
        c.brain.startOperating(nullptr, dalloc.face(), &queue);
        c.stepTo(10);
        c.brain.requestDeletion();
        // The timer fires with the first request still unanswered and sends a second all the same,
        // which makes two held.
        queue.runNext();
        dalloc.settle();
        EXPECT_EQ(dalloc.service.held.size(), 2u);
    }
    // Both sessions were cancelled: nothing answers a brain part that is gone.
    EXPECT_EQ(dalloc.service.cancels, 2);
    EXPECT_TRUE(dalloc.service.held.empty());
}

TEST(AnimobBrain1Test, OnlyTheSourceOfTruthAsksForTheDeletion)
{
    DallocService dalloc;
    RecordingEventQueue queue;
    Copy c(2);
    c.brain.startOperating(nullptr, dalloc.face(), &queue);
    c.brain.requestDeletion();
    // Gives a request time to reach the service, so the empty call list means that none was sent.
    dalloc.settle();
    EXPECT_TRUE(dalloc.service.calls.empty());
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_FALSE(c.brain.deletionRequested());
}

TEST(AnimobBrain1Test, TheProductBrainIsReleasedWithTheBrainPart)
{
    // Built by hand instead of with Copy, where the product would vanish together with the brain
    // and its count could not be read.
    Product product;
    RecordingAnimalRoot root;
    World world;
    world.root = &root;
    world.product = &product;
    {
        AnimobBrain1 brain(&root, &world);
        // Without a doid no product brain is made, and there would be nothing to release.
        brain.setDoid(1);
    }
    EXPECT_EQ(product.released, 1);
}

TEST(AnimobBrain1Test, AMessageOfMoreThan240WordsIsRefused)
{
    // Selector 16, kind 7, then the length and the words, then the recipient bit.
    auto bytes = [](u32 words) {
        // The length is a single byte, and 241 still fits, so it reaches the decoder unchanged.
        std::vector<u8> b{16, 7, static_cast<u8>(words)};
        // Each word is four bytes with the highest first and holds its own index, so buffer[1]
        // must read 1.
        for (u32 i = 0; i < words; ++i)
            b.insert(b.end(), {0, 0, 0, static_cast<u8>(i)});
        // Only the top bit is the recipient; the other seven fill up the byte.
        b.push_back(0x80);
        return b;
    };
    auto d = std::make_unique<AnimobBrain1Deve>();
    unsigned used = 0;
    const std::vector<u8> two = bytes(2);
    ASSERT_EQ(AnimobBrain1DeveDemarshal(two.data(), static_cast<unsigned>(two.size()), d.get(), &used), Ok);
    EXPECT_EQ(d->message.code, 7u);
    EXPECT_EQ(d->message.length, 2u);
    EXPECT_EQ(d->message.buffer[1], 1u);
    EXPECT_EQ(d->message.recipient, 1u);
    // The first length over the limit, with all 241 words present: the refusal comes from the
    // limit and not from bytes running out.
    const std::vector<u8> long241 = bytes(241);
    EXPECT_NE(AnimobBrain1DeveDemarshal(long241.data(), static_cast<unsigned>(long241.size()), d.get(), &used), Ok);
}

} // namespace

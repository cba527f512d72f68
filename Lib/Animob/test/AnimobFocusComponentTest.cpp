// The focus controller: its per-step focus (pending focus taken in the pass, expiry by duration,
// danimands, a held object), measurements on the source of truth every 15 steps broadcast through
// the focus record's codec, and the answers every copy gives from its focus log.
#include "Animob/AnimobFocusComponent.h"

#include "Animob/AnimobLocomotionComponent1.h"
#include "Animob/AnimobObjectStates.h"

#include "Animob/AnimobRootDasp.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include "HeadAttachPointSkeleton.h"
#include "MapRovivStateMan.h"
#include "RecordingAnimalRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

namespace {

// A root whose danimands for the focus component (index 0) are set per step.
class DanimandRoot final : public RecordingAnimalRoot
{
public:
    bool hasDanimands(s64 step) override { return danimands.count(step) != 0; }
    u32 danimandsFor(u32 id, s64 step, AnimobDanimandItem* out, u32 room) override
    {
        auto it = danimands.find(step);
        if (id != 0 || it == danimands.end() || room == 0)
            return 0;
        out[0] = it->second;
        return 1;
    }
    std::map<s64, AnimobDanimandItem> danimands;
};

class World final : public PixAnimalFocusWorld
{
public:
    s64 rootCurrentStep() override { return root->clockStep; }
    bool heldAt(s64) override { return false; }
    u64 holderAt(s64 step) override { return step >= heldFrom && heldFrom != 0 ? 0x4444 : 0; }
    bool targetPose(u64 doid, Triple* p, FastOri* o) override
    {
        if (doid != target)
            return false;
        *p = targetPosition;
        *o = targetOrientation;
        return true;
    }
    bool withinReach(u64, const Triple& p) override
    {
        Triple d;
        d.setToDifference(p, own);
        return d.length() <= 127.75;
    }
    Triple massPosition() override { return own; }
    Triple terrainUp(const Triple&) override { return Triple(0, 1, 0); }
    // Through the record's codec to every listening copy; the root's prefix (0x81) goes with the
    // root's own record, the component's record carries its selector.
    bool sendDanim(const AnimalFocusControllerDanim& record) override
    {
        EXPECT_EQ(record.code, 0x8120u);
        AnimalFocusControllerDanim own = record;
        own.code = record.code & 0xFF;
        u8 bytes[64];
        const unsigned n = AnimalFocusControllerDanimMarshal(own, bytes, sizeof bytes);
        EXPECT_GT(n, 0u);
        sentLengths.push_back(n);
        AnimalFocusControllerDanim decoded{};
        unsigned used = 0;
        EXPECT_EQ(AnimalFocusControllerDanimDemarshal(bytes, n, &decoded, &used), Ok);
        for (AnimalFocusController* c : listeners)
            c->receiveDanim(decoded);
        return true;
    }
    s64 clockBaseStep() override { return root->clockStep; }
    PixAnimatableSkeleton* skeletonOf(u64 doid) override { return doid == target ? skeleton : nullptr; }

    RecordingAnimalRoot* root = nullptr;
    PixAnimatableSkeleton* skeleton = nullptr;
    u64 target = 0x99;
    Triple targetPosition{0, 0, 0};
    FastOri targetOrientation = FastOri::identity();
    Triple own{10, 0, 0};
    s64 heldFrom = 0;
    std::vector<AnimalFocusController*> listeners;
    std::vector<unsigned> sentLengths;
};

// Sets a focus from inside the pass (registered after the focus, so the focus has advanced).
struct Setter final : PixAnimobComponent
{
    void initState(void*) override {}
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override
    {
        if (root->currentStep() == at)
            focus->setFocus(doid, kind, duration);
    }
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}
    AnimalFocusController* focus = nullptr;
    RecordingAnimalRoot* root = nullptr;
    s64 at = -1;
    u64 doid = 0;
    u32 kind = 0;
    double duration = 0;
};

// One copy of an object: the focus and the setter over a component manager.
struct Copy
{
    explicit Copy(u32 dira) : manager(&root, &stateMan), focus(&root, &world)
    {
        world.root = &root;
        setter.focus = &focus;
        setter.root = &root;
        focus.setDiraType(dira);
        focus.setDaspCode(0x81);
        PixMarshaller* empty = NewFormatStringMarshaller(u"");
        format = empty;
        manager.openRegistration();
        focus.registerWith(&manager);
        manager.registerComponent(u"custom", &setter, empty, false);
        EXPECT_TRUE(manager.closeRegistration());
        manager.storeInitialStates(100, false);
        root.clockStep = 100;
    }
    ~Copy() { format->deleteMe(); }

    // Advances the state to the step, then runs the focus's step at it.
    void stepTo(s64 step)
    {
        stateMan.step(step);
        root.clockStep = step;
        focus.step();
    }
    AnimobFocusState state()
    {
        root.pushPhase(1, 0, "query", 0);
        const AnimobFocusState s = *static_cast<const AnimobFocusState*>(manager.componentState(focus.componentIndex()));
        root.popPhase();
        return s;
    }
    template <class F>
    auto query(F f)
    {
        root.pushPhase(1, 0, "query", 0);
        auto r = f();
        root.popPhase();
        return r;
    }

    DanimandRoot root;
    MapStateMan stateMan;
    World world;
    AnimobComponentManager manager;
    AnimalFocusController focus;
    Setter setter;
    PixMarshaller* format = nullptr;
};

} // namespace

TEST(AnimalFocusControllerTest, InitialStateAndLayout)
{
    PixMarshaller* f = NewFormatStringMarshaller(u"%D%0,2u%L%L");
    EXPECT_EQ(MarshallerStructSize(f), sizeof(AnimobFocusState));
    f->deleteMe();
    Copy c(1);
    const AnimobFocusState s = c.state();
    EXPECT_EQ(s.doid, 0u);
    EXPECT_EQ(s.kind, 0u);
    EXPECT_EQ(s.duration, 1800u);
    EXPECT_EQ(s.age, 1800u);
}

TEST(AnimalFocusControllerTest, PendingFocusIsTakenInThePassAndExpiresWithItsDuration)
{
    struct Case
    {
        double duration;
        s64 lastWithFocus; // the step after which it has expired
    };
    for (const Case k : {Case{10, 111}, Case{1800, 2000}})
    {
        Copy c(2);
        // Outside a pass the focus is not set.
        c.focus.setFocus(0x99, 2, k.duration);
        c.setter.at = 102;
        c.setter.doid = 0x99;
        c.setter.kind = 2;
        c.setter.duration = k.duration;
        for (s64 s = 101; s <= 2000; ++s)
        {
            c.stepTo(s);
            const AnimobFocusState st = c.state();
            if (s < 102 || s > k.lastWithFocus)
            {
                ASSERT_EQ(st.doid, 0u) << s;
                continue;
            }
            ASSERT_EQ(st.doid, 0x99u) << s;
            EXPECT_EQ(st.kind, 2u);
            EXPECT_EQ(st.duration, static_cast<u32>(k.duration));
            EXPECT_EQ(st.age, static_cast<u32>(std::min<s64>(s - 102, 1800))) << s;
        }
        u32 kind = 0;
        EXPECT_EQ(c.focus.lastFocus(&kind), k.duration == 10 ? 0u : 0x99u);
    }
}

TEST(AnimalFocusControllerTest, ASetFocusBeforeTheFocusAdvancedIsIgnored)
{
    // The setter registered first: the focus has not advanced when it asks.
    DanimandRoot root;
    MapStateMan stateMan;
    World world;
    world.root = &root;
    AnimobComponentManager manager(&root, &stateMan);
    AnimalFocusController focus(&root, &world);
    Setter setter;
    setter.focus = &focus;
    setter.root = &root;
    setter.at = 102;
    setter.doid = 0x99;
    setter.duration = 1800;
    PixMarshaller* empty = NewFormatStringMarshaller(u"");
    manager.openRegistration();
    manager.registerComponent(u"custom", &setter, empty, false);
    focus.registerWith(&manager);
    ASSERT_TRUE(manager.closeRegistration());
    manager.storeInitialStates(100, false);
    for (s64 s = 101; s <= 104; ++s)
        stateMan.step(s);
    root.clockStep = 104;
    root.pushPhase(1, 0, "query", 0);
    EXPECT_EQ(focus.focusTarget(nullptr, nullptr), 0u);
    root.popPhase();
    empty->deleteMe();
}

TEST(AnimalFocusControllerTest, DanimandsDecideAndAHeldObjectLosesItsFocus)
{
    Copy c(2);
    AnimobDanimandItem d{0, 0, 1, 0, 0x77, 40};
    c.root.danimands[103] = d;
    c.world.heldFrom = 107;
    for (s64 s = 101; s <= 108; ++s)
    {
        c.stepTo(s);
        const AnimobFocusState st = c.state();
        if (s < 103 || s >= 107)
        {
            EXPECT_EQ(st.doid, 0u) << s;
            continue;
        }
        EXPECT_EQ(st.doid, 0x77u) << s;
        EXPECT_EQ(st.kind, 1u);
        EXPECT_EQ(st.duration, 40u);
        EXPECT_EQ(st.age, static_cast<u32>(s - 103));
    }
    // The change stored an empty entry for its step.
    const AnimobFocusEntry* e = c.focus.entryAt(103);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->inRange, 0u);
}

TEST(AnimalFocusControllerTest, MeasurementsEveryFifteenStepsReachEveryCopyThroughTheRecord)
{
    Copy source(1);
    Copy replica(2);
    source.world.listeners = {&source.focus, &replica.focus};
    for (Copy* c : {&source, &replica})
    {
        c->setter.at = 102;
        c->setter.doid = 0x99;
        c->setter.duration = 1800;
    }
    // The target 3.3, 1.1, -2.6 from the object at (10, 0, 0), turned a quarter about up.
    source.world.targetPosition = Triple(13.3, 1.1, -2.6);
    source.world.targetOrientation.setHpr(90, 0, 0);
    const Triple front = source.world.targetOrientation.front();
    for (s64 s = 101; s <= 102; ++s)
    {
        source.stepTo(s);
        replica.stepTo(s);
    }
    // The change at 102 measured at once, for step 103: 8 bytes after the code.
    ASSERT_EQ(source.world.sentLengths.size(), 1u);
    EXPECT_EQ(source.world.sentLengths[0], 9u);
    for (Copy* c : {&source, &replica})
    {
        c->stepTo(103);
        // On the quarter grid from -127.75: 3.25, 1.0, -2.5 from the origin the entry recorded.
        Triple p;
        ASSERT_EQ(c->query([&] { return c->focus.focusPosition(&p); }), 0);
        EXPECT_EQ(p.x(), 13.25);
        EXPECT_EQ(p.y(), 1.0);
        EXPECT_EQ(p.z(), -2.5);
        double heading[3];
        ASSERT_EQ(c->query([&] { return c->focus.focusHeading(heading); }), 0);
        // On the twentieth grid from -1.
        EXPECT_NEAR(heading[0], std::round((front.x() + 1.0) * 20.0) / 20.0 - 1.0, 1e-12);
        EXPECT_NEAR(heading[1], std::round((front.y() + 1.0) * 20.0) / 20.0 - 1.0, 1e-12);
        double speed = -1;
        ASSERT_EQ(c->query([&] { return c->focus.focusSpeedValid(&speed); }), 0);
        EXPECT_EQ(speed, 0.0);
    }
    // 15 steps later the target has moved 3.0: 6.0 per second.
    source.world.targetPosition = Triple(16.3, 1.1, -2.6);
    for (s64 s = 104; s <= 118; ++s)
    {
        source.stepTo(s);
        replica.stepTo(s);
    }
    ASSERT_EQ(source.world.sentLengths.size(), 2u);
    source.world.targetPosition = Triple(66.3, 1.1, -2.6); // 50 in 15 steps: 100 per second
    for (s64 s = 119; s <= 133; ++s)
    {
        source.stepTo(s);
        replica.stepTo(s);
        if (s == 119)
        {
            for (Copy* c : {&source, &replica})
            {
                double speed = -1;
                ASSERT_EQ(c->query([&] { return c->focus.focusSpeedValid(&speed); }), 0);
                EXPECT_EQ(speed, 6.0);
            }
        }
    }
    for (Copy* c : {&source, &replica})
    {
        double speed = -1;
        ASSERT_EQ(c->query([&] { return c->focus.focusSpeedValid(&speed); }), 0);
        EXPECT_EQ(speed, 50.0);
    }
    // 200 away: out of range, every answer invalid.
    source.world.targetPosition = Triple(210, 0, 0);
    for (s64 s = 134; s <= 149; ++s)
    {
        source.stepTo(s);
        replica.stepTo(s);
    }
    EXPECT_EQ(source.world.sentLengths.back(), 3u); // 2 bytes after the code
    for (Copy* c : {&source, &replica})
    {
        Triple p;
        double h[3], speed;
        FastOri o;
        EXPECT_EQ(c->query([&] { return c->focus.focusPosition(&p); }), 1);
        EXPECT_EQ(c->query([&] { return c->focus.focusHeading(h); }), 1);
        EXPECT_EQ(c->query([&] { return c->focus.focusSpeedValid(&speed); }), 1);
        EXPECT_EQ(c->query([&] { return c->focus.focusGroundOrientation(&o); }), 1);
    }
    // The replica never measured.
    EXPECT_TRUE(replica.world.sentLengths.empty());
}

TEST(AnimalFocusControllerTest, GroundOrientationStandsOnTheTerrainFacingTheHeading)
{
    Copy c(1);
    c.world.listeners = {&c.focus};
    c.setter.at = 102;
    c.setter.doid = 0x99;
    c.setter.duration = 1800;
    c.world.targetPosition = Triple(12, 0, 0);
    // A heading of (0.6, 0.8) on the grid: its z is 0, so projected onto the ground plane (up +y)
    // the front is (1, 0, 0).
    c.world.targetOrientation = FastOri::identity();
    for (s64 s = 101; s <= 103; ++s)
        c.stepTo(s);
    // Replace the measured entry's heading through a record for step 104.
    AnimalFocusControllerDanim r{};
    r.code = 0x8120;
    r.focusUpdate.step = 104;
    r.focusUpdate.focusInfoOrOutOfRange.inRange = 1;
    r.focusUpdate.focusInfoOrOutOfRange.yes.heading.x = 0.6;
    r.focusUpdate.focusInfoOrOutOfRange.yes.heading.y = 0.8;
    c.focus.receiveDanim(r);
    c.stepTo(104);
    FastOri o;
    ASSERT_EQ(c.query([&] { return c.focus.focusGroundOrientation(&o); }), 0);
    const Triple up = o.up(), f = o.front();
    EXPECT_NEAR(up.y(), 1.0, 1e-6);
    EXPECT_NEAR(f.x(), 1.0, 1e-6);
    EXPECT_NEAR(f.y(), 0.0, 1e-6);
    double h[3];
    ASSERT_EQ(c.query([&] { return c.focus.focusHeading(h); }), 0);
    EXPECT_NEAR(h[2], 0.0, 1e-12);
}

TEST(AnimalFocusControllerTest, JointPositionOfTheTargetsHeadUnderAQueryContext)
{
    Copy c(1);
    HeadAttachPointSkeleton skeleton;  // the head at attach point 3, at (1, 2, 3)
    c.world.skeleton = &skeleton;
    c.setter.at = 102;
    c.setter.doid = 0x99;
    c.setter.kind = 2;
    c.setter.duration = 1800;
    for (s64 s = 101; s <= 103; ++s)
        c.stepTo(s);
    Triple p;
    FastOri o;
    auto joint = [&](const char16_t* name) { return c.query([&] { return c.focus.focusJointPosition(name, &p, &o); }); };
    EXPECT_EQ(joint(u"Head"), 0);
    EXPECT_EQ(p.x(), 1.0);
    EXPECT_EQ(p.z(), 3.0);
    // The joint is looked up once per target.
    EXPECT_EQ(joint(u"Head"), 0);
    EXPECT_EQ(skeleton.lookups, 1);
    // Any other joint, or outside a query context, fails.
    EXPECT_EQ(joint(u"Tail"), 1);
    c.root.pushPhase(2, 102, "nomethod", 0);
    EXPECT_EQ(c.focus.focusJointPosition(u"Head", &p, &o), 1);
    c.root.popPhase();
    // A failure forgets the cached joint: the next success looks it up again.
    EXPECT_EQ(joint(u"Head"), 0);
    EXPECT_EQ(skeleton.lookups, 2);
    skeleton.failQuery = true;
    EXPECT_EQ(joint(u"Head"), 1);
    skeleton.failQuery = false;
    skeleton.hasHead = false;
    EXPECT_EQ(joint(u"Head"), 1);
    // A target without a skeleton.
    c.world.skeleton = nullptr;
    skeleton.hasHead = true;
    EXPECT_EQ(joint(u"Head"), 1);
}

TEST(AnimalFocusControllerTest, TheManagerOwnsTheFocusAndRelaysItsRecords)
{
    DanimandRoot root;
    MapStateMan stateMan;
    World world;
    world.root = &root;
    root.clockStep = 100;
    AnimobComponentManager manager(&root, &stateMan);
    AnimalFocusController* focus = manager.makeFocus(&world);
    ASSERT_NE(focus, nullptr);
    manager.setDaspCode(0x83);
    EXPECT_EQ(manager.daspPrefix(), 0x8300u);
    Setter custom;
    PixMarshaller* empty = NewFormatStringMarshaller(u"");
    manager.openRegistration();
    EXPECT_EQ(manager.registerComponent(u"custom", &custom, empty, false), 1u);
    EXPECT_TRUE(manager.closeRegistration());
    EXPECT_EQ(focus->componentIndex(), 0u);
    EXPECT_EQ(manager.focusController(), focus);

    // A record of code 128 reaches the focus log at its step; any other code is ignored.
    AnimalControlManager1Danim r{};
    r.focusController.code = 32;
    r.focusController.focusUpdate.focusInfoOrOutOfRange.inRange = 0;
    for (const u32 code : {128u, 129u})
    {
        r.code = code;
        r.focusController.focusUpdate.step = code == 128 ? 105 : 106;
        manager.receiveDanim(r);
    }
    EXPECT_NE(focus->entryAt(105), nullptr);
    EXPECT_EQ(focus->entryAt(106), nullptr);
    empty->deleteMe();
}

// The manager lets its controllers register first, the locomotion controller before the focus, then
// the simulator's "custom" and the private state follow.
TEST(AnimalFocusControllerTest, TheComponentsRegisterLocomotionFocusCustomPrivateStateInThatOrder)
{
    struct Ground final : PixAnimalLocomotionWorld
    {
        bool massPositionAt(s64, Triple* p) override
        {
            *p = Triple(0, 0, 0);
            return true;
        }
        Triple groundUp(const Triple&) override { return Triple(0, 1, 0); }
    } ground;
    struct Case
    {
        bool locomotion;
        u32 locomotionIndex, focusIndex, customIndex, privateIndex, count;
    };
    PixMarshaller* empty = NewFormatStringMarshaller(u"");
    PixMarshaller* counter = NewFormatStringMarshaller(u"%0,1000u");
    for (const Case& c : {Case{false, AnimobNoComponent, 0, 1, 2, 3}, Case{true, 0, 1, 2, 3, 4}})
    {
        DanimandRoot root;
        MapStateMan stateMan;
        World world;
        world.root = &root;
        AnimobComponentManager manager(&root, &stateMan);
        AnimalFocusController* focus = manager.makeFocus(&world);
        if (c.locomotion)
        {
            ASSERT_NE(manager.makeLocomotion(&ground, &root), nullptr);
        }
        Setter custom;
        AnimobPrivateState privateState;
        // Records are laid out in whole 8-byte words.
        const u32 initial[2] = {0, 0};
        privateState.declarePrivateState(counter, initial);
        manager.openRegistration();
        manager.registerComponent(u"custom", &custom, empty, false);
        privateState.registerWith(&manager);
        ASSERT_TRUE(manager.closeRegistration());
        EXPECT_EQ(manager.componentCount(), c.count) << c.locomotion;
        EXPECT_EQ(manager.indexOfComponent(u"locomotion"), c.locomotionIndex) << c.locomotion;
        EXPECT_EQ(focus->componentIndex(), c.focusIndex) << c.locomotion;
        EXPECT_EQ(manager.componentAt(c.focusIndex), static_cast<PixAnimobComponent*>(focus)) << c.locomotion;
        EXPECT_EQ(manager.indexOfComponent(u"custom"), c.customIndex) << c.locomotion;
        EXPECT_EQ(manager.indexOfComponent(u"privateState"), c.privateIndex) << c.locomotion;
        EXPECT_EQ(privateState.componentIndex(), c.privateIndex) << c.locomotion;
    }
    empty->deleteMe();
    counter->deleteMe();
}

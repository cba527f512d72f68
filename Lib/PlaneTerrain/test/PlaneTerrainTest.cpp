// The flat terrain as a world object: its presence over everything while operating, the compass
// published (and left published), its faces by interface name, the step from the world clock, and
// the renderer it makes.
#include "PlaneTerrain/PlaneTerrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "TimeApi/WobClock.h"
#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"
#include "Zamta/InterfaceStringId.h"

#include "RecordingPresenceDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the same step for any position and time, so a step seen through the terrain can only be
// the number the test has set.
class StepClock final : public WobClock
{
public:
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// The environment holds the addresses of directory and clock, so an instance has to stay where it
// was built. Tests delete their terrain by hand before this object goes out of scope, while the
// directory and the environment still exist.
struct World
{
    World() : store(NewHashingEnvironment())
    {
        SetWobPresenceDirectory(store->environment(), &directory);
        store->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 4321;
    }
    ~World() { store->deleteMe(); }
    PixEnvironment* env() { return store->environment(); }
    PoxHashingEnvironment* store;
    RecordingPresenceDirectory directory;
    StepClock clock;
};

TEST(PlaneTerrain, OperatingAddsOnePresenceOverEverythingAndPublishesTheCompass)
{
    World w;
    PoxPlaneTerrain* t = NewPlaneTerrain();
    ASSERT_NE(t, nullptr);
    t->setEnvironment(w.env());
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->runMode(), RunModeOperating);
    ASSERT_EQ(w.directory.entries.size(), 1u);
    // The directory gets the terrain's own presence at the origin with radius 1e20. That is far
    // larger than the 6,000,000 which the presence reports about itself below.
    EXPECT_EQ(w.directory.entries[0].presence, t->presence());
    EXPECT_EQ(w.directory.entries[0].radius, 1e20);
    EXPECT_EQ(w.directory.entries[0].position.length(), 0.0);
    EXPECT_EQ(w.env()->variable(RovivCompassEnvName), static_cast<PixRovivCompass*>(t->ground()));
    t->setRunMode(RunModeOperating);  // unchanged: nothing more
    EXPECT_EQ(w.directory.entries.size(), 1u);

    // The presence: the origin with radius 6,000,000 at every step, doid 8, the clock's step.
    Triple position(1, 2, 3);
    // Both outputs start with values other than the expected ones, so a call that writes nothing
    // is caught.
    double radius = 0;
    EXPECT_EQ(t->presence()->presencePositionAt(99, &position, &radius), 0);
    EXPECT_EQ(position.length(), 0.0);
    EXPECT_EQ(radius, 6000000.0);
    // A unit quaternion other than the identity (4 x 0.25 = 1), so an orientation written by the
    // call would show. The return value differs too: 1 here, against 0 for the position that is
    // filled in.
    FastOri ori(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(t->presence()->presenceOrientationAt(99, &ori), 1);
    EXPECT_EQ(ori.x, 0.5f);  // left untouched
    EXPECT_EQ(t->presence()->presenceDoid(), 8u);
    // The terrain stores no step of its own here: 4321 comes from the clock in the environment.
    EXPECT_EQ(t->presence()->presenceCurrentStep(), 4321u);
    EXPECT_EQ(t->ground()->knownThroughStep(), 4321);

    // Leaving the operating mode withdraws the presence; the recording directory marks the entry
    // as removed and keeps it in the list.
    t->setRunMode(RunModeFrozen);
    EXPECT_TRUE(w.directory.entries[0].removed);
    // The compass stays published.
    EXPECT_EQ(w.env()->variable(RovivCompassEnvName), static_cast<PixRovivCompass*>(t->ground()));
    t->deleteMe();
}

TEST(PlaneTerrain, FacesByInterfaceNameUpToVersionZero)
{
    PoxPlaneTerrain* t = NewPlaneTerrain();
    PixHostObject* host = t->hostObject();
    // Wrapped in a string so that the text is compared and not the pointer.
    EXPECT_EQ(std::u16string(host->hostObjectName()), u"PlaneTerrain");
    EXPECT_EQ(host->hostObjectKind(), 8);
    const StringId presence = InterfaceStringIdFromTypeInfo(typeid(PiWobPresence));
    const StringId coll = InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester));
    const StringId target = InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester));
    const StringId compass = InterfaceStringIdFromTypeInfo(typeid(PixRovivCompass));
    EXPECT_EQ(host->hostObjectInterface(presence, 0), static_cast<void*>(t->presence()));
    EXPECT_EQ(host->hostObjectInterface(coll, 0), static_cast<void*>(static_cast<PixRovivCollTester*>(t->ground())));
    // Each face is cast to its own base before it becomes void*. An object with several bases can
    // hold them at different addresses, so converting the whole object directly could give another
    // pointer.
    EXPECT_EQ(host->hostObjectInterface(target, 0),
              static_cast<void*>(static_cast<PixRovivTargetTester*>(t->ground())));
    EXPECT_EQ(host->hostObjectInterface(presence, 1), nullptr);
    EXPECT_EQ(host->hostObjectInterface(compass, 0), nullptr);  // found in the environment instead
    // The presence answers with the same pointer as the host object and applies the same version
    // limit, so it does not matter which of the two a caller asks.
    EXPECT_EQ(t->presence()->presenceQueryInterface(coll, 0), host->hostObjectInterface(coll, 0));
    EXPECT_EQ(t->presence()->presenceQueryInterface(coll, 1), nullptr);
    t->deleteMe();
}

TEST(PlaneTerrain, RebootWithdrawsAndForgetsTheEnvironment)
{
    World w;
    PoxPlaneTerrain* t = NewPlaneTerrain();
    t->setEnvironment(w.env());
    t->setRunMode(RunModeOperating);
    t->setRunMode(RunModeReboot);
    // Reboot is a request and not a state that lasts: the mode read back is frozen.
    EXPECT_EQ(t->runMode(), RunModeFrozen);
    EXPECT_TRUE(w.directory.entries[0].removed);
    EXPECT_EQ(t->presence()->presenceCurrentStep(), 0u);  // no clock any more
    // Operating again has no environment: no second presence.
    t->setRunMode(RunModeOperating);
    // The list still counts the withdrawn entry, so a size of 1 means that no new presence was
    // added.
    EXPECT_EQ(w.directory.entries.size(), 1u);
    t->deleteMe();
}

// Each call makes a new renderer that the terrain does not share out again. Stopping is what
// destroys it, so both are stopped here although neither was started or given an environment.
TEST(PlaneTerrain, MakesRenderersThatEndThemselves)
{
    PoxPlaneTerrain* t = NewPlaneTerrain();
    PixTerrainRenderer* a = t->newRenderer();
    PixTerrainRenderer* b = t->newRenderer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->drawable()->prepare(ViewerViewParams{}));
    a->stopOperating();
    b->stopOperating();
    t->deleteMe();
}

} // namespace

TEST(PlaneTerrain, ItsGroundsContactsNameThePresenceAndCarryTheFlagsZeroAndOne)
{
    PoxPlaneTerrain* t = NewPlaneTerrain();
    RovivBallContactState state;
    // The centre is 0.5 above the ground and the contact radius is 1, which yields a contact in
    // the first slot.
    state.positionBefore = Triple(3, 6000000.5, -2);
    state.contactRadius = 1.0;
    state.hitRadius = 1.0;
    t->ground()->addContacts(&state, state.slots, RovivContactSlotCount);
    ASSERT_NE(state.slots[0].kind, static_cast<u32>(RovivContactFree));
    // A contact names the presence as the other party, not the ground object that computed it.
    EXPECT_EQ(state.slots[0].other, t->presence());
    EXPECT_EQ(state.slots[0].flag1, 0);
    EXPECT_EQ(state.slots[0].flag2, 1);
    t->deleteMe();
}

// The simple physical object: its ball's settings, and an item dropped into water floating at the
// height its density gives; the owner found through the helper's user.
#include "Roviv/RovivSimpleObject.h"

#include "Fid/Fid.h"
#include "RovivClockEnvironment.h"
#include "RovivTestTesters.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

TEST(RovivSimpleObjectTest, SettingsOfTheBall)
{
    FidEnableFidsInThread();
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    const RovivBallContactState* c = o->ball()->helper()->contactState();
    EXPECT_EQ(c->mass, 1.0);
    EXPECT_EQ(o->ball()->helper()->radius(), 0.1);
    EXPECT_EQ(c->density, 0.25);
    EXPECT_EQ(c->bounceFactor, 0.5);
    EXPECT_EQ(c->thinDragGain, 1.0);
    EXPECT_EQ(c->denseDragGain, 0.7);
    EXPECT_EQ(c->kineticFrictionGain, 0.1);
    EXPECT_EQ(c->staticFrictionGain, 0.2);
    EXPECT_EQ(o->root()->componentAt(0), o->ball()->component());
    EXPECT_EQ(o->ball()->helper()->activeMode(), RovivBallActiveModeLocal);
    o->subthob()->releaseSubthob();
}

TEST(RovivSimpleObjectTest, DroppedItemFloatsInWater)
{
    // Density 0.25 in water with air above: the water's share w of the ball balances
    // (0.0013 - 0.25)(1 - w) + (1 - 0.25) w = 0, w = 0.2487 / 0.9987, at height r (1 - 2w).
    FidEnableFidsInThread();
    RovivClockEnvironment world;
    struct Surface : RovivTestPlane
    {
        void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
    } surface;
    surface.doid = 4;
    surface.fillsMedia = true;
    surface.offset = 2990.0;
    RovivTestDirectory dir;
    dir.shapes = {&surface};
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    o->setPresenceDirectory(&dir);
    o->setCollisionClass(1);
    // Linear drag in the water only (a quadratic gain would cap the drag at 0.7).
    o->ball()->helper()->setQuadraticDragGain(0.0);
    o->setDenseMediumDragGain(10.0);
    o->subthob()->setEnvironment(world.env->environment());
    o->subthob()->setDoid(0x77);
    o->subthob()->setDiraType(1);
    o->subthob()->setRunMode(RunModeOperating);
    o->setPosVel(100, Triple(500, 2991, 200), Triple(0, 0, 0));
    for (int i = 0; i < 300; ++i) {
        world.clock.advance();
        o->subthob()->step();
    }
    Triple p;
    o->posVelSource()->positionAt(&p, world.clock.currentStepNumber);
    const double w = 0.2487 / 0.9987, r = 0.1;
    // The stored states are rounded to the record grid: positions to 2048 / 2097151 m (1e-3) and
    // velocities to 2048 / 262143 m/s (7.8e-3), so the ball stops once a step's velocity change
    // rounds to 0: within 3.9e-3 x 30 / k of the balance, k = (1 - 0.0013) x 4 x 9.8 / 0.2 = 196 N/m
    // (6e-4 m). The bound is the sum, 2e-3.
    EXPECT_NEAR(p.y() - 2990.0, r * (1 - 2 * w), 2e-3);
    o->subthob()->releaseSubthob();
}

namespace {

struct Positioner final : PixRovivPositionSource
{
    void repair(s64, const Triple&, const Triple&) override {}
    void stepHook(s64 step) override { hooked.push_back(step); }
    std::vector<s64> hooked;
};

// The object's owner: offers its simple-object face through the helper's user.
struct Owner final : PixSubthobUser, PixRovivSimpleObjectUser
{
    void* queryInterface(const StringId& name, s32 index) override
    {
        asked = name;
        return offer && index == 0 ? static_cast<PixRovivSimpleObjectUser*>(this) : nullptr;
    }
    void* simpleObjectQueryInterface(const StringId& name, s32 index) override
    {
        return name == InterfaceStringIdFromTypeInfo(typeid(Positioner)) && index == 2 ? &part : nullptr;
    }
    u64 simpleObjectDoid() override { return 0x77; }
    const char* simpleObjectName() override { return "owner"; }
    PixRovivPositionSource* simpleObjectUserPart() override { return &part; }

    bool offer = true;
    StringId asked;
    Positioner part;
};

} // namespace

TEST(RovivSimpleObjectTest, OwnerFoundThroughTheUserPositionsTheObjectAndAnswersItsQueries)
{
    FidEnableFidsInThread();
    RovivClockEnvironment world;
    RovivTestDirectory dir;
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    // A user without the face leaves the object ownerless.
    Owner stranger;
    stranger.offer = false;
    o->subthob()->setUser(&stranger);
    EXPECT_EQ(stranger.asked, InterfaceStringIdFromTypeInfo(typeid(PixRovivSimpleObjectUser)));
    EXPECT_EQ(o->simpleObjectUser(), nullptr);
    EXPECT_EQ(o->subthob()->queryInterface(InterfaceStringIdFromTypeInfo(typeid(Positioner)), 2), nullptr);

    Owner owner;
    o->subthob()->setUser(&owner);
    EXPECT_EQ(o->simpleObjectUser(), static_cast<PixRovivSimpleObjectUser*>(&owner));
    EXPECT_EQ(o->subthob()->queryInterface(InterfaceStringIdFromTypeInfo(typeid(Positioner)), 2), &owner.part);
    EXPECT_EQ(o->subthob()->queryInterface(InterfaceStringIdFromTypeInfo(typeid(Positioner)), 1), nullptr);

    // The owner's part is told every step the root computes.
    o->setPresenceDirectory(&dir);
    o->subthob()->setEnvironment(world.env->environment());
    o->subthob()->setDoid(0x77);
    o->subthob()->setDiraType(1);
    o->subthob()->setRunMode(RunModeOperating);
    o->setPosVel(100, Triple(0, 10, 0), Triple(0, 0, 0));
    world.clock.advance();
    o->subthob()->step();
    ASSERT_FALSE(owner.part.hooked.empty());
    EXPECT_EQ(owner.part.hooked.back(), 101);

    o->subthob()->setRunMode(RunModeReboot);
    o->subthob()->releaseSubthob();
}

namespace {

// Keeps what the root places in it.
struct PlacingDirectory final : RovivTestDirectory
{
    WobPresenceNode* addPresence(PiWobPresence* p) override
    {
        added = p;
        return reinterpret_cast<WobPresenceNode*>(&node);
    }
    void updatePresence(WobPresenceNode*, const Triple& at, double) override { placedAt = at; }
    int node = 0;  // stands for the directory's node
    PiWobPresence* added = nullptr;
    Triple placedAt{-1, -1, -1};
};

} // namespace

TEST(RovivSimpleObjectTest, PresencePlacesTheObjectWhereItsBallIs)
{
    FidEnableFidsInThread();
    RovivClockEnvironment world;
    PlacingDirectory dir;
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    Owner owner;
    o->subthob()->setUser(&owner);
    o->setPresenceDirectory(&dir);
    o->root()->setRegisterInSpace(true);
    o->subthob()->setEnvironment(world.env->environment());
    o->subthob()->setDoid(0x77);
    o->subthob()->setDiraType(1);
    o->subthob()->setRunMode(RunModeOperating);
    o->setPosVel(100, Triple(3, 10, -4), Triple(0, 0, 0));
    // The object is presented some steps behind the clock.
    for (int i = 0; i < 30; ++i) {
        world.clock.advance();
        o->subthob()->step();
    }
    ASSERT_EQ(dir.added, o->presence());
    EXPECT_EQ(o->presence()->presenceDoid(), 0x77u);
    // From rest with nothing around: x and z stay, nothing lifts it (positions are rounded to the
    // record grid, 2048 / 2097151 m).
    const Triple at = o->presence()->presencePosition();
    EXPECT_EQ(at.x(), dir.placedAt.x());
    EXPECT_EQ(at.y(), dir.placedAt.y());
    EXPECT_EQ(at.z(), dir.placedAt.z());
    EXPECT_NEAR(at.x(), 3.0, 1e-3);
    EXPECT_NEAR(at.z(), -4.0, 1e-3);
    EXPECT_LE(at.y(), 10.0 + 1e-3);
    // The presence's faces are the object's: the owner answers.
    EXPECT_EQ(o->presence()->presenceQueryInterface(InterfaceStringIdFromTypeInfo(typeid(Positioner)), 2),
              &owner.part);
    o->subthob()->setRunMode(RunModeReboot);
    o->subthob()->releaseSubthob();
}

TEST(RovivSimpleObjectTest, PresenceAnswersTheBallsLoggedPositionAtAStep)
{
    FidEnableFidsInThread();
    RovivClockEnvironment world;
    RovivTestDirectory dir;
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    o->setPresenceDirectory(&dir);
    o->setRadius(0.25);
    o->subthob()->setEnvironment(world.env->environment());
    o->subthob()->setDoid(0x77);
    o->subthob()->setDiraType(1);
    o->subthob()->setRunMode(RunModeOperating);
    const s64 start = world.clock.currentStepNumber;
    o->setPosVel(start, Triple(3, 10, -4), Triple(3, 0, 0));
    for (int i = 0; i < 10; ++i) {
        world.clock.advance();
        o->subthob()->step();
    }
    PiWobPresence* p = o->presence();
    EXPECT_EQ(p->presenceCurrentStep(), static_cast<u64>(world.clock.currentStepNumber));
    EXPECT_LE(p->presenceStep(), p->presenceCurrentStep());
    // Where it was let go, then further along +x as it moves (the record grid is 1e-3).
    Triple at;
    double r = 0;
    ASSERT_EQ(p->presencePositionAt(static_cast<u64>(start), &at, &r), 0);
    EXPECT_NEAR(at.x(), 3.0, 1e-3);
    EXPECT_NEAR(at.y(), 10.0, 1e-3);
    EXPECT_NEAR(at.z(), -4.0, 1e-3);
    EXPECT_EQ(r, 0.25);
    Triple later;
    ASSERT_EQ(p->presencePositionAt(static_cast<u64>(start + 10), &later, &r), 0);
    EXPECT_GT(later.x(), at.x() + 0.01);
    EXPECT_NEAR(later.z(), -4.0, 1e-3);
    // Before it was placed nothing is known; the orientation is always the identity.
    EXPECT_EQ(p->presencePositionAt(static_cast<u64>(start - 50), &at, &r), 1);
    FastOri o2;
    o2.setHpr(30, 0, 0);
    EXPECT_EQ(p->presenceOrientationAt(static_cast<u64>(start), &o2), 0);
    EXPECT_TRUE(FastOri::equal(o2, FastOri::identity()));
    o->subthob()->setRunMode(RunModeReboot);
    o->subthob()->releaseSubthob();
}
